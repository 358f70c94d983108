#pragma once
// A level material: the pair of textures of one map block, named by a small material file whose
// first two whitespace-separated words are the two texture paths. The map editor loads materials
// from these files; the compiled map carries the two paths and the game loads them directly.

#include <cstdint>
#include <string>
#include <string_view>

class CResource;

/// Largest material file read, in bytes; a larger one is refused and logged.
constexpr uint64_t kMaxMaterialFileBytes = 64 * 1024;

/// The words of a material file that name textures: the first two, each counted only when at least
/// one whitespace character follows it (a word that runs into the end of the text is not used).
/// Whitespace is the C locale's (space, tab, line feed, vertical tab, form feed, carriage return).
/// Returns 0, 1 or 2 paths in first, second.
int ParseMaterialText(std::wstring_view text, std::wstring& first, std::wstring& second);

/// True when the text reads as a material file: it names at least one texture (ParseMaterialText) and
/// holds no control character but whitespace, so that an image or another binary file is not taken
/// for one.
bool IsMaterialText(std::wstring_view text);

/// True when the word is the path of an image file as the game's textures are made: it ends in ".png",
/// in any case, after a name.
bool IsImagePath(std::wstring_view word);

/// True when the content file (a normalised path) is there: through the file sources, or on disk
/// without them.
bool ContentFileExists(const std::wstring& path);

/// The texture of an image path, with one renderer reference (CRenderer::LoadTexture), marked to repeat
/// across the geometry it covers; null for an empty path, without a renderer or when the renderer
/// refuses the path.
CResource* LoadLevelTexture(const std::wstring& path);

/// Gives one reference back to the renderer (while it exists) and sets the pointer to null.
void ReleaseLevelTexture(CResource*& texture);

/// Holds one renderer reference on each texture it has; releases them on destruction (while the
/// renderer exists). Move-only.
class CLevelMaterial
{
public:
    CLevelMaterial() = default;
    ~CLevelMaterial();
    CLevelMaterial(CLevelMaterial&& other) noexcept;
    CLevelMaterial& operator=(CLevelMaterial&& other) noexcept;
    CLevelMaterial(const CLevelMaterial&) = delete;
    CLevelMaterial& operator=(const CLevelMaterial&) = delete;

    /// Replaces both textures by those the material file at path names (relative to the game
    /// folder, read through the file sources). A missing file leaves the material without textures;
    /// a file with one properly ended word gives only the first texture.
    void LoadFromFile(const std::wstring& path);

    /// Releases both textures, then loads name1 and name2 (CRenderer::LoadTexture). An empty name
    /// leaves its texture absent.
    void Load(const std::wstring& name1, const std::wstring& name2);

    /// Gives each present texture back to the renderer.
    void Release();

    /// Loads each present texture now when it is not loaded yet.
    void Touch();

    /// True when every present texture is loaded; a material without textures is ready.
    bool IsReady() const;

    /// Binds the first texture to stage 0 and the second to stage 1, each when present.
    void Bind();

    CResource* texture1 = nullptr; ///< first (surface) texture, null when absent
    CResource* texture2 = nullptr; ///< second texture (normal map), null when absent
};

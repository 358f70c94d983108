#pragma once
// What texture coordinates need of a block's material: whether it names its two textures and the
// pixel size of the first, read from the material file and the image headers through the file
// sources. The map editor and the map compiler both take sizes from here, so they compute the same
// coordinates with or without a renderer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// A material's textures as texture coordinates see them.
struct SBlockTextureInfo
{
    bool hasFirst = false;      ///< the material names a first texture
    bool hasSecond = false;     ///< the material names a second texture
    bool firstReadable = false; ///< its image header reads
    bool secondReadable = false;
    uint32_t width = 1; ///< pixel size of the first texture; 1 x 1 without a readable one
    uint32_t height = 1;

    /// The coordinates are usable: every named texture reads (a material without textures is ready).
    bool IsReady() const { return (!hasFirst || firstReadable) && (!hasSecond || secondReadable); }
};

/// How a material's own file reads.
enum class EMaterialFile
{
    Missing,     ///< not there (or outside the game folder)
    NotMaterial, ///< there, but no material text (IsMaterialText), unreadable or too large
    Read,
};

/// A material file's texture paths and what texture coordinates know of them.
struct SMaterialTextures
{
    std::wstring first; ///< empty when the material names none
    std::wstring second;
    SBlockTextureInfo info;
    EMaterialFile file = EMaterialFile::Missing;
    bool firstThere = false; ///< the first texture's file is there (its header may still not read)
    bool secondThere = false;
};

/// What of a material a missing file is.
enum class EMaterialPart
{
    File,          ///< the material file itself: its blocks have no textures
    FirstTexture,  ///< its blocks are not drawn in the game
    SecondTexture, ///< its blocks are drawn without it
};

/// A file a material needs that does not read: the material file itself, or an image it names.
struct SMissingFile
{
    std::wstring file;
    std::wstring material; ///< the material that needs it (the file itself when it is the material)
    EMaterialPart part = EMaterialPart::File;
    bool there = false; ///< the file is there but does not read as a material or an image
};

/// The image file's pixel size from its first bytes, through the file sources (or the disk without
/// them). False when it does not read as a PNG image; `there` tells a missing file (or a path outside
/// the game folder) from one that is there but no PNG image.
bool ReadImageSize(const std::wstring& path, uint32_t& width, uint32_t& height, bool& there);

/// "<file> is missing", "<file> is not a material file" or "<file> is not a PNG image", with
/// " (named by <material>)" for a texture.
std::wstring DescribeMissingFile(const SMissingFile& file);

/// Reads the material file at the path (relative to the game folder) and the headers of the images it
/// names. A missing file, or one that is no material, gives no textures; an image that does not read
/// counts as not loaded.
SMaterialTextures ReadMaterialTextures(const std::wstring& materialPath);

/// The answers of ReadMaterialTextures by material path, each file read once.
class CBlockTextureCache
{
public:
    const SMaterialTextures& Get(const std::wstring& materialPath);

    void Clear() { m_entries.clear(); }

    /// Adds to `missing` each file the material needs that does not read and is not listed yet for
    /// that part (none for a block without a material).
    void NoteMissingFiles(const std::wstring& materialPath, std::vector<SMissingFile>& missing);

private:
    std::map<std::wstring, SMaterialTextures> m_entries;
};

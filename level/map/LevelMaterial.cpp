// Level materials: material files and the pair of textures they name.
#include "level/map/LevelMaterial.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <cwctype>
#include <filesystem>
#include <utility>
#include <vector>

namespace
{
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// Reads the next word from pos; true when one was found and whitespace follows it.
bool NextEndedWord(std::wstring_view text, size_t& pos, std::wstring& word)
{
    // Skip leading whitespace first, so a word may follow any run of blanks or line breaks.
    while (pos < text.size() && IsSpace(text[pos]))
    {
        ++pos;
    }
    const size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos]))
    {
        ++pos;
    }
    // A word that runs into the end of the text is not taken: in "a.png b.png" with no trailing
    // whitespace, the second scan stops at the text's size, so ParseMaterialText returns 1.
    if (pos == start || pos == text.size())
    {
        return false;
    }
    // The word is assigned only on success, so on failure the caller's string keeps what it had.
    word.assign(text.substr(start, pos - start));
    return true;
}

// C0 and C1 control characters and DEL (the whitespace among them included).
bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
} // namespace

bool ContentFileExists(const std::wstring& path)
{
    // With a file system only its sources are asked; otherwise the path is narrowed and checked on
    // disk, and the error_code overload makes a failing check answer false instead of throwing.
    if (g_FileSystem)
    {
        return g_FileSystem->Exists(path);
    }
    std::error_code error;
    return std::filesystem::is_regular_file(WideToNarrow(path), error);
}

CResource* LoadLevelTexture(const std::wstring& path)
{
    CResource* texture = nullptr;
    // Without a renderer or with an empty path no load is attempted and null is returned.
    if (!path.empty() && g_Renderer)
    {
        g_Renderer->LoadTexture(path, texture);
    }
    // Materials repeat across the polygons they cover.
    if (texture && texture->GetKind() == kResourceTexture)
    {
        static_cast<CTextureResource*>(texture)->SetTiles(true);
    }
    return texture;
}

void ReleaseLevelTexture(CResource*& texture)
{
    // The pointer is nulled even when the renderer is gone, so a second release of the same
    // variable does nothing.
    if (texture && g_Renderer)
    {
        g_Renderer->ReleaseResource(texture);
    }
    texture = nullptr;
}

int ParseMaterialText(std::wstring_view text, std::wstring& first, std::wstring& second)
{
    first.clear();
    second.clear();
    size_t pos = 0;
    if (!NextEndedWord(text, pos, first))
    {
        first.clear();
        return 0;
    }
    if (!NextEndedWord(text, pos, second))
    {
        second.clear();
        return 1;
    }
    return 2;
}

bool IsMaterialText(std::wstring_view text)
{
    for (wchar_t c : text)
    {
        // Whitespace controls are allowed, but any other control character, such as a zero byte in
        // an image header, rejects the text.
        if (IsControl(c) && !IsSpace(c))
        {
            return false;
        }
    }
    std::wstring first;
    std::wstring second;
    return ParseMaterialText(text, first, second) >= 1;
}

bool IsImagePath(std::wstring_view word)
{
    constexpr std::wstring_view kImageExtension = L".png";
    // find_last_of returns npos without a '/', and npos plus one wraps to 0.
    const size_t nameStart = word.find_last_of(L'/') + 1; // 0 without a folder
    // At least one name character must precede the extension: for "a/.png" nameStart is 2 and the
    // size is 6, so 6 <= 6 refuses it.
    if (word.size() <= nameStart + kImageExtension.size())
    {
        return false;
    }
    const std::wstring_view ending = word.substr(word.size() - kImageExtension.size());
    // Only the word's character is lowered; the extension constant is already lower case.
    return std::equal(ending.begin(), ending.end(), kImageExtension.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == static_cast<wint_t>(b); });
}

CLevelMaterial::~CLevelMaterial()
{
    Release();
}

// The source is left with null pointers, so its destructor releases nothing and each reference
// keeps a single owner.
CLevelMaterial::CLevelMaterial(CLevelMaterial&& other) noexcept
    : texture1(std::exchange(other.texture1, nullptr)), texture2(std::exchange(other.texture2, nullptr))
{
}

CLevelMaterial& CLevelMaterial::operator=(CLevelMaterial&& other) noexcept
{
    // Without this check a self-move would release both textures and then take back the nulls just
    // stored.
    if (this != &other)
    {
        Release();
        texture1 = std::exchange(other.texture1, nullptr);
        texture2 = std::exchange(other.texture2, nullptr);
    }
    return *this;
}

void CLevelMaterial::LoadFromFile(const std::wstring& path)
{
    // Old references are given back first, so every early return below leaves the material without
    // textures.
    Release();
    std::wstring normalised;
    // A path that NormaliseContentPath rejects is logged and loads nothing.
    if (!NormaliseContentPath(path, normalised))
    {
        LogPrintf("CLevelMaterial: Material file outside the game folder refused, '%ls'\n", path.c_str());
        return;
    }
    // A missing file returns silently, unlike a refused or unreadable one, which is logged.
    if (!ContentFileExists(normalised))
    {
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadContentFile(g_FileSystem, normalised, bytes, kMaxMaterialFileBytes))
    {
        LogPrintf("CLevelMaterial: Material file unreadable or larger than %llu bytes, '%ls'\n",
                  static_cast<unsigned long long>(kMaxMaterialFileBytes), normalised.c_str());
        return;
    }
    // The raw bytes are widened with NarrowToWide before parsing, so ParseMaterialText sees wide
    // characters.
    const std::wstring text = NarrowToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::wstring first;
    std::wstring second;
    const int count = ParseMaterialText(text, first, second);
    // A texture that fails to load stays null in its slot; the other one is still tried.
    if (count >= 1)
    {
        texture1 = LoadLevelTexture(first);
    }
    if (count >= 2)
    {
        texture2 = LoadLevelTexture(second);
    }
}

void CLevelMaterial::Load(const std::wstring& name1, const std::wstring& name2)
{
    Release();
    texture1 = LoadLevelTexture(name1);
    texture2 = LoadLevelTexture(name2);
}

void CLevelMaterial::Release()
{
    ReleaseLevelTexture(texture1);
    ReleaseLevelTexture(texture2);
}

void CLevelMaterial::Touch()
{
    for (CResource* texture : {texture1, texture2})
    {
        if (texture)
        {
            texture->EnsureLoaded(0);
        }
    }
}

bool CLevelMaterial::IsReady() const
{
    // Absent textures are skipped, so a material with only its first texture can still be ready.
    for (const CResource* texture : {texture1, texture2})
    {
        if (texture && !texture->IsLoaded())
        {
            return false;
        }
    }
    return true;
}

void CLevelMaterial::Bind()
{
    if (texture1)
    {
        texture1->Bind(0);
    }
    if (texture2)
    {
        texture2->Bind(1);
    }
}

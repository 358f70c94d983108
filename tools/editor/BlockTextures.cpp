// Material files and image headers read for texture coordinates, without a renderer.
#include "tools/editor/BlockTextures.h"

#include "core/app/FileSystem.h"
#include "core/render/ContentFile.h"
#include "core/render/Resource.h"
#include "level/map/LevelMaterial.h"
#include "platform/File.h"
#include "platform/Png.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <array>
#include <cstdio>
#include <vector>

// Sets `there` before anything else, so each early false return reports the file as missing rather
// than as an unreadable image.
bool ReadImageSize(const std::wstring& path, uint32_t& width, uint32_t& height, bool& there)
{
    there = false;
    std::wstring normalised;
    if (path.empty() || path.size() > kMaxContentPath || !NormaliseContentPath(path, normalised) ||
        !ContentFileExists(normalised))
    {
        return false;
    }
    // From here on the file exists, so a false result means it is there but does not read as a PNG
    // image, even when opening it fails below.
    there = true;
    std::array<uint8_t, plat::kPngHeaderBytes> header{};
    size_t got = 0;
    // With file sources the header is read through them; without them it comes straight from the
    // disk.
    if (g_FileSystem)
    {
        got = g_FileSystem->Read(normalised, header, 0, static_cast<uint32_t>(header.size()));
    }
    else
    {
        // A regular file only, found without waiting on a pipe; the header alone is read.
        uint64_t size = 0;
        const plat::FilePtr file = plat::OpenRegularFile(WideToNarrow(normalised), size);
        if (!file)
        {
            return false;
        }
        got = std::fread(header.data(), 1, header.size(), file.get());
    }
    // Only the `got` bytes actually read are passed on, so a file shorter than the header is
    // judged on what it holds.
    return plat::ReadPngSize(header.data(), got, width, height);
}

std::wstring DescribeMissingFile(const SMissingFile& file)
{
    // The material file itself gets no "named by" suffix, since it is its own material.
    if (file.part == EMaterialPart::File)
    {
        return file.file + (file.there ? L" is not a material file" : L" is missing");
    }
    return file.file + (file.there ? L" is not a PNG image" : L" is missing") + L" (named by " + file.material + L")";
}

SMaterialTextures ReadMaterialTextures(const std::wstring& materialPath)
{
    SMaterialTextures material;
    std::wstring normalised;
    // A path that does not normalise or is not there keeps the default Missing state, with no
    // textures.
    if (!NormaliseContentPath(materialPath, normalised) || !ContentFileExists(normalised))
    {
        return material;
    }
    // Marked NotMaterial before reading, so a failed read, a file over kMaxMaterialFileBytes, or
    // text that is no material all report NotMaterial.
    material.file = EMaterialFile::NotMaterial;
    std::vector<uint8_t> bytes;
    if (!ReadContentFile(g_FileSystem, normalised, bytes, kMaxMaterialFileBytes))
    {
        return material;
    }
    const std::wstring text = NarrowToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!IsMaterialText(text))
    {
        return material;
    }
    material.file = EMaterialFile::Read;
    // The count of texture paths parsed decides which are named: a count of 1 gives hasFirst but
    // not hasSecond.
    const int count = ParseMaterialText(text, material.first, material.second);
    SBlockTextureInfo& info = material.info;
    info.hasFirst = count >= 1;
    info.hasSecond = count >= 2;
    uint32_t width = 0;
    uint32_t height = 0;
    // The size is taken only from a readable first texture; otherwise info keeps its 1 x 1
    // default.
    if (info.hasFirst && ReadImageSize(material.first, width, height, material.firstThere))
    {
        info.firstReadable = true;
        info.width = width;
        info.height = height;
    }
    // The second texture's size lands in the same locals but is never stored; only whether it
    // reads counts.
    info.secondReadable = info.hasSecond && ReadImageSize(material.second, width, height, material.secondThere);
    return material;
}

const SMaterialTextures& CBlockTextureCache::Get(const std::wstring& materialPath)
{
    // Entries are keyed by the path as given, so two spellings of one file are read separately.
    const auto found = m_entries.find(materialPath);
    if (found != m_entries.end())
    {
        return found->second;
    }
    // The reference points into a std::map node, which stays valid until Clear.
    return m_entries.emplace(materialPath, ReadMaterialTextures(materialPath)).first->second;
}

void CBlockTextureCache::NoteMissingFiles(const std::wstring& materialPath, std::vector<SMissingFile>& missing)
{
    if (materialPath.empty())
    {
        return;
    }
    const SMaterialTextures& material = Get(materialPath);
    auto note = [&](const std::wstring& file, EMaterialPart part, bool there)
    {
        // Duplicates are matched on file and part, not material, so a missing image shared by two
        // materials is listed once, under the first material.
        const bool listed =
            std::any_of(missing.begin(), missing.end(),
                        [&](const SMissingFile& entry) { return entry.file == file && entry.part == part; });
        if (!listed)
        {
            missing.push_back({file, materialPath, part, there});
        }
    };
    // An unread material file gets one entry with `there` true only for NotMaterial, and its
    // textures are not checked.
    if (material.file != EMaterialFile::Read)
    {
        note(materialPath, EMaterialPart::File, material.file == EMaterialFile::NotMaterial);
        return;
    }
    if (material.info.hasFirst && !material.info.firstReadable)
    {
        note(material.first, EMaterialPart::FirstTexture, material.firstThere);
    }
    if (material.info.hasSecond && !material.info.secondReadable)
    {
        note(material.second, EMaterialPart::SecondTexture, material.secondThere);
    }
}

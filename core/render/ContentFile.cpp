// Content paths and file reading for textures and effects.
#include "core/render/ContentFile.h"

#include "core/app/FileSystem.h"
#include "platform/File.h"
#include "platform/GlDevice.h"
#include "platform/Png.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <filesystem>
#include <system_error>

bool NormaliseContentPath(const std::wstring& path, std::wstring& out)
{
    // Separators are unified first so that the absolute-path and ".." checks see only '/'. For
    // example, "a\..\b" becomes "a/../b" and is then refused.
    out = path;
    for (wchar_t& c : out)
    {
        if (c == L'\\')
        {
            c = L'/';
        }
    }
    // out[1] == ':' catches a drive letter such as "C:x". It also refuses any path whose second
    // character is a colon.
    if (out.empty() || out[0] == L'/' || (out.size() >= 2 && out[1] == L':'))
    {
        return false;
    }
    size_t start = 0;
    // Using <= lets the loop examine the empty component after a trailing '/' as well. When start
    // equals size, compare takes an empty substring, which is valid.
    while (start <= out.size())
    {
        size_t end = out.find(L'/', start);
        if (end == std::wstring::npos)
        {
            end = out.size();
        }
        // Only a component that is exactly ".." is refused. "..a", "a.." and "." pass, and
        // "x/../y" is refused at its second component.
        if (out.compare(start, end - start, L"..") == 0)
        {
            return false;
        }
        // After the last component, end equals size, so start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    return true;
}

bool ReadContentFile(CFileSystem* fileSystem, const std::wstring& path, std::vector<uint8_t>& bytes, uint64_t maxBytes,
                     SReadFailure* failure)
{
    // bytes is cleared first, so a failed read never leaves earlier contents behind.
    bytes.clear();
    std::wstring normalised;
    if (!NormaliseContentPath(path, normalised))
    {
        if (failure)
        {
            failure->reason = SReadFailure::EReason::Outside;
        }
        return false;
    }
    // When file sources are given, they alone decide; the disk is not tried as a fallback.
    if (fileSystem)
    {
        return fileSystem->ReadAll(normalised, bytes, maxBytes, failure);
    }
    // Straight from the disk: a regular file only, opened without waiting on a pipe.
    const std::string diskPath = WideToNarrow(normalised);
    plat::FileRead read = plat::ReadFileBytes(diskPath, static_cast<size_t>(maxBytes));
    if (read.outcome != plat::FileRead::Outcome::Read)
    {
        if (failure)
        {
            *failure = ReadFailureOf(read, diskPath);
        }
        return false;
    }
    // The bytes are copied into the caller's vector only after a full read succeeds.
    bytes.assign(read.bytes.begin(), read.bytes.end());
    return true;
}

bool ContentFileExists(CFileSystem* fileSystem, const std::wstring& path)
{
    std::wstring normalised;
    if (!NormaliseContentPath(path, normalised))
    {
        return false;
    }
    if (fileSystem)
    {
        return fileSystem->Exists(normalised);
    }
    std::error_code error;
    // The error_code overload makes an unreadable or missing path answer false instead of
    // throwing.
    return std::filesystem::is_regular_file(WideToNarrow(normalised), error);
}

uint32_t ImageTextureSideLimit(const plat::GlDevice& device)
{
    const uint32_t deviceLimit = device.MaxTextureSide();
    // A device limit of 0 means the device reports none, so the fixed cap applies. For example, a
    // device limit of 2048 gives 2048 and 8192 gives 4096.
    return deviceLimit == 0 ? kMaxImageTextureSide : std::min(kMaxImageTextureSide, deviceLimit);
}

bool DecodeTextureImage(const plat::GlDevice& device, const std::vector<uint8_t>& bytes, plat::PngImage& image,
                        std::string& error)
{
    uint32_t width = 0;
    uint32_t height = 0;
    const uint32_t limit = ImageTextureSideLimit(device);
    // A header the size reader does not take (not a PNG, a side beyond the decoder's own limit) is
    // left to the decoder, which refuses it without decoding.
    if (plat::ReadPngSize(bytes.data(), bytes.size(), width, height) && (width > limit || height > limit))
    {
        // The refusal names both the declared size and the limit, and nothing has been decoded at
        // this point.
        error = std::to_string(width) + " x " + std::to_string(height) + " is larger than the renderer's limit of " +
                std::to_string(limit) + " x " + std::to_string(limit);
        return false;
    }
    return plat::DecodePng(bytes.data(), bytes.size(), image, &error);
}

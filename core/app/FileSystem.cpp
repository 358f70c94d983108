// The file-source chain and the disk source.
#include "core/app/FileSystem.h"

#include "core/app/Log.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

CFileSystem* g_FileSystem = nullptr;

namespace
{
using plat::FilePtr;
} // namespace

bool CFileSource::ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    out.clear();
    if (!Exists(path))
    {
        return false;
    }
    const uint32_t size = GetSize(path);
    if (size == kUnknownSize || size > maxBytes)
    {
        return false;
    }
    if (size == 0)
    {
        return true;
    }
    out.resize(size);
    const uint32_t got = Read(path, out, 0, kToEnd);
    out.resize(got);
    return got > 0;
}

bool CFileSystem::AddSource(std::unique_ptr<CFileSource>&& source)
{
    if (!source)
    {
        return false;
    }
    const int32_t priority = source->Priority();
    for (const auto& existing : m_sources)
    {
        if (existing->Priority() == priority)
        {
            return false;
        }
    }
    const auto before = std::find_if(m_sources.begin(), m_sources.end(),
                                     [&](const auto& existing) { return existing->Priority() > priority; });
    m_sources.insert(before, std::move(source));
    return true;
}

bool CFileSystem::Exists(std::wstring_view path)
{
    return std::any_of(m_sources.begin(), m_sources.end(), [&](const auto& s) { return s->Exists(path); });
}

uint32_t CFileSystem::GetSize(std::wstring_view path)
{
    for (const auto& source : m_sources)
    {
        const uint32_t size = source->GetSize(path);
        if (size != kUnknownSize)
        {
            return size;
        }
    }
    return kUnknownSize;
}

bool CFileSystem::ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [&](const auto& source) { return source->ReadAll(path, out, maxBytes); });
}

uint32_t CFileSystem::Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count)
{
    for (const auto& source : m_sources)
    {
        const uint32_t got = source->Read(path, destination, offset, count);
        if (got != 0)
        {
            return got;
        }
    }
    return 0;
}

void CDiskFileSource::LogOnce(std::wstring_view path, const char* why)
{
    if (m_logged.insert(std::wstring(path)).second)
    {
        LogPrintf("FS: %s '%s'\n", why, WideToNarrow(path).c_str());
    }
}

std::string CDiskFileSource::ToDiskPath(std::wstring_view path)
{
    const std::filesystem::path p(WideToNarrow(path));
    bool refused = path.empty() || path.find(L'\0') != std::wstring_view::npos || p.has_root_path();
    for (const auto& part : p)
    {
        refused = refused || part == "..";
    }
    if (refused)
    {
        LogOnce(path, "refused path outside the game folder");
        return {};
    }
    return p.string();
}

plat::FilePtr CDiskFileSource::Open(std::wstring_view path, uint64_t& size)
{
    const std::string diskPath = ToDiskPath(path);
    if (diskPath.empty())
    {
        return nullptr;
    }
    // Only a regular file is content; the open never waits on a pipe, and a device or a folder there
    // is refused.
    FilePtr f = plat::OpenRegularFile(diskPath, size);
    if (!f)
    {
        std::error_code error;
        const std::filesystem::file_type type = std::filesystem::status(diskPath, error).type();
        LogOnce(path, error || type == std::filesystem::file_type::not_found ? "missing file"
                                                                             : "refused what is no plain file");
    }
    return f;
}

bool CDiskFileSource::Exists(std::wstring_view path)
{
    uint64_t size = 0;
    return Open(path, size) != nullptr;
}

uint32_t CDiskFileSource::GetSize(std::wstring_view path)
{
    uint64_t size = 0;
    if (!Open(path, size))
    {
        return kUnknownSize;
    }
    if (size >= kUnknownSize)
    {
        LogOnce(path, "file too large");
        return kUnknownSize;
    }
    return static_cast<uint32_t>(size);
}

uint32_t CDiskFileSource::Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count)
{
    if (offset == 0xFFFFFFFF || count == 0 || destination.empty())
    {
        return 0;
    }
    uint64_t end = 0;
    const FilePtr f = Open(path, end);
    if (!f || offset >= end || std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0)
    {
        return 0;
    }
    const uint64_t stop = std::min<uint64_t>(uint64_t{offset} + count, end);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(stop - offset, destination.size()));
    return static_cast<uint32_t>(std::fread(destination.data(), 1, wanted, f.get()));
}

bool CDiskFileSource::ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    out.clear();
    uint64_t size = 0;
    const FilePtr f = Open(path, size);
    if (!f)
    {
        return false;
    }
    if (size >= kUnknownSize)
    {
        LogOnce(path, "file too large");
        return false;
    }
    if (size > maxBytes)
    {
        return false;
    }
    out.resize(static_cast<size_t>(size));
    if (!out.empty() && std::fread(out.data(), 1, out.size(), f.get()) != out.size())
    {
        out.clear();
        return false;
    }
    return true;
}

std::wstring MakeGameRelativePath(std::wstring_view path)
{
    const std::filesystem::path full = std::filesystem::path(WideToNarrow(path)).lexically_normal();
    if (!full.is_absolute())
    {
        return std::wstring(path);
    }
    std::error_code ec;
    const std::filesystem::path game = std::filesystem::current_path(ec);
    if (ec)
    {
        return std::wstring(path);
    }
    const std::filesystem::path relative = full.lexically_relative(game.lexically_normal());
    if (relative.empty() || relative == "." || *relative.begin() == "..")
    {
        return std::wstring(path);
    }
    return NarrowToWide(relative.generic_string());
}

std::wstring RelativeToGameFolder(std::wstring_view chosen)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(std::filesystem::current_path(error), error);
    if (error)
    {
        return {};
    }
    const std::filesystem::path full = std::filesystem::weakly_canonical(WideToNarrow(chosen), error);
    if (error)
    {
        return {};
    }
    const std::filesystem::path relative = full.lexically_relative(base);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
    {
        return {};
    }
    return NarrowToWide(relative.generic_string());
}

std::wstring GameFolderPath(const std::wstring& chosen, const SOutsideFolderReport& report)
{
    std::wstring path = RelativeToGameFolder(chosen);
    if (path.empty())
    {
        const std::wstring rule = std::wstring(report.what) + L" must lie inside the game folder, " + report.why + L":";
        LogPrintf("%s: %ls %ls\n", report.logPrefix, rule.c_str(), chosen.c_str());
        plat::ShowMessageBox(rule + L"\n" + chosen + (report.next ? L"\n" + std::wstring(report.next) : L""),
                             report.caption, plat::MessageIcon::Warning);
    }
    return path;
}

// The file-source chain and the disk source.
#include "core/app/FileSystem.h"

#include "core/app/Log.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

CFileSystem* g_FileSystem = nullptr;

namespace
{
using plat::FilePtr;
using EReason = SReadFailure::EReason;

SReadFailure Failure(EReason reason)
{
    SReadFailure failure;
    failure.reason = reason;
    return failure;
}

SReadFailure TooLarge(uint64_t size)
{
    // Marking what was found as a regular file of this size lets DescribeRefusal word it as an
    // oversized file, not as a file of the wrong kind.
    SReadFailure failure = Failure(EReason::Refused);
    failure.found.outcome = plat::FileRead::Outcome::TooLarge;
    failure.found.type = std::filesystem::file_type::regular;
    failure.found.size = size;
    return failure;
}

// Answers false, telling the caller why when it asks.
bool Fail(SReadFailure* out, SReadFailure failure)
{
    if (out)
    {
        *out = std::move(failure);
    }
    return false;
}
} // namespace

std::wstring DescribeReadFailure(const SReadFailure& failure, uint64_t maxBytes, std::wstring_view kind)
{
    switch (failure.reason)
    {
    case EReason::Missing:
        return L"is missing";
    case EReason::Outside:
        return L"lies outside the game folder";
    case EReason::Unreadable:
        return L"cannot be read";
    case EReason::Refused:
        break;
    }
    // When DescribeRefusal has no words for what was found, the generic reason stands in, so
    // callers always get some text.
    const std::wstring refusal = plat::DescribeRefusal(failure.found, maxBytes, kind);
    return refusal.empty() ? L"cannot be read" : refusal;
}

SReadFailure ReadFailureOf(const plat::FileRead& read, const std::filesystem::path& path)
{
    if (read.IsRefused())
    {
        SReadFailure failure = Failure(EReason::Refused);
        failure.found.outcome = read.outcome;
        failure.found.type = read.type;
        failure.found.size = read.size;
        return failure;
    }
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as present and gives
    // Unreadable. Any error while probing is reported as Missing.
    const bool there = std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    return Failure(there && !error ? EReason::Unreadable : EReason::Missing);
}

// Shows the order a source without its own ReadAll is asked in. Sizes are compared as 64-bit, so a
// maxBytes above 32 bits never cuts anything. With maxBytes 100, a GetSize of 150 gives
// TooLarge(150). A size of 0 answers true with out empty and no Read call. A Read that gets fewer
// bytes than the size leaves out trimmed to what arrived.
bool CFileSource::ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes, SReadFailure* failure)
{
    out.clear();
    if (!Exists(path))
    {
        return Fail(failure, Failure(EReason::Missing));
    }
    const uint32_t size = GetSize(path);
    if (size == kUnknownSize)
    {
        return Fail(failure, Failure(EReason::Unreadable));
    }
    if (size > maxBytes)
    {
        return Fail(failure, TooLarge(size));
    }
    if (size == 0)
    {
        return true;
    }
    out.resize(size);
    const uint32_t got = Read(path, out, 0, kToEnd);
    out.resize(got);
    // Fail always answers false, so this answers true when bytes arrived; otherwise it records
    // Unreadable and answers false.
    return got > 0 || Fail(failure, Failure(EReason::Unreadable));
}

bool CFileSystem::AddSource(std::unique_ptr<CFileSource>&& source)
{
    if (!source)
    {
        return false;
    }
    // Duplicates are checked before anything moves, so a refused source is still the caller's.
    // Inserting before the first greater priority keeps the order ascending: with 1 and 5 present,
    // 3 goes between them, and a second 5 is refused.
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

bool CFileSystem::ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes, SReadFailure* failure)
{
    out.clear();
    // A source that does not have the file says nothing of it: the word is the first that found
    // something there (a refused path, a pipe, a file too large).
    SReadFailure told = Failure(EReason::Missing);
    for (const auto& source : m_sources)
    {
        SReadFailure found;
        if (source->ReadAll(path, out, maxBytes, &found))
        {
            return true;
        }
        // Only a Missing answer is replaced, so the first source that found something keeps its
        // word. If one source says Missing and the disk then finds a pipe, the caller hears
        // Refused.
        if (told.reason == EReason::Missing)
        {
            told = std::move(found);
        }
    }
    return Fail(failure, std::move(told));
}

uint32_t CFileSystem::Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count)
{
    for (const auto& source : m_sources)
    {
        const uint32_t got = source->Read(path, destination, offset, count);
        // A source answers 0 both when it lacks the file and when nothing lies past offset, so in
        // either case the next source is asked.
        if (got != 0)
        {
            return got;
        }
    }
    return 0;
}

void CDiskFileSource::LogOnce(std::wstring_view path, const char* why, const std::string& detail)
{
    // The name as far as its first NUL, as a C string shows it.
    const std::string name = WideToNarrow(path).c_str();
    const std::string line = std::string("FS: ") + why + " '" + name + "'" + detail + "\n";
    // The set is keyed on the whole line, detail included. The same path logs again when the
    // detail differs, for example a different size.
    if (m_logged.insert(line).second)
    {
        LogPrintf("%s", line.c_str());
    }
}

std::string CDiskFileSource::ToDiskPath(std::wstring_view path)
{
    const std::filesystem::path p(WideToNarrow(path));
    // An embedded NUL would end the narrow name early and point at another file, so such a path is
    // refused. A root path covers both "/x" and drive-rooted names.
    bool refused = path.empty() || path.find(L'\0') != std::wstring_view::npos || p.has_root_path();
    for (const auto& part : p)
    {
        // Any ".." component is refused, even one that would stay inside, such as "maps/../x".
        refused = refused || part == "..";
    }
    if (refused)
    {
        LogOnce(path, "refused path outside the game folder");
        return {};
    }
    return p.string();
}

plat::FilePtr CDiskFileSource::Open(std::wstring_view path, uint64_t maxBytes, uint64_t& size, SReadFailure& failure)
{
    const std::string diskPath = ToDiskPath(path);
    if (diskPath.empty())
    {
        failure = Failure(EReason::Outside);
        return nullptr;
    }
    // Only a regular file is content; the open never waits on a pipe, and a device or a folder there
    // is refused.
    plat::FileRead found;
    FilePtr f = plat::OpenRegularFile(diskPath, static_cast<size_t>(std::min<uint64_t>(maxBytes, SIZE_MAX)), found);
    // errno is taken right after the open, before the logging below can change it.
    const int reason = errno;
    if (f)
    {
        size = found.size;
        return f;
    }
    using Outcome = plat::FileRead::Outcome;
    if (found.outcome == Outcome::NotRegular)
    {
        LogOnce(path, "refused what is no plain file",
                std::string(": it is ") + WideToNarrow(plat::DescribeFileType(found.type)));
        failure = Failure(EReason::Refused);
        failure.found = found;
    }
    else if (found.outcome == Outcome::TooLarge)
    {
        LogOnce(path, "file too large",
                ": " + std::to_string(found.size) + " bytes, over its cap of " + std::to_string(maxBytes));
        failure = TooLarge(found.size);
    }
    else if (reason == ENOENT || reason == ENOTDIR)
    {
        LogOnce(path, "missing file");
        failure = Failure(EReason::Missing);
    }
    else
    {
        LogOnce(path, "cannot open file", ": " + std::error_code(reason, std::generic_category()).message());
        failure = Failure(EReason::Unreadable);
    }
    return nullptr;
}

bool CDiskFileSource::Exists(std::wstring_view path)
{
    uint64_t size = 0;
    SReadFailure failure;
    // With no size cap, this answers only whether a regular file opens here. Each call opens the
    // file again.
    return Open(path, UINT64_MAX, size, failure) != nullptr;
}

uint32_t CDiskFileSource::GetSize(std::wstring_view path)
{
    uint64_t size = 0;
    SReadFailure failure;
    if (!Open(path, UINT64_MAX, size, failure))
    {
        return kUnknownSize;
    }
    // 0xFFFFFFFF is the "unknown" answer, so a file of exactly 4294967295 bytes or more cannot
    // report its size and is logged as too large.
    if (size >= kUnknownSize)
    {
        LogOnce(path, "file too large",
                ": " + std::to_string(size) + " bytes, over its cap of " + std::to_string(kUnknownSize - 1));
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
    SReadFailure failure;
    const FilePtr f = Open(path, UINT64_MAX, end, failure);
    if (!f || offset >= end || std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0)
    {
        return 0;
    }
    // The sum is taken in 64 bits, so a count of kToEnd cannot wrap. With end 100, offset 90,
    // kToEnd and a 4-byte destination: stop is 100 and wanted is min(10, 4) = 4.
    const uint64_t stop = std::min<uint64_t>(uint64_t{offset} + count, end);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(stop - offset, destination.size()));
    return static_cast<uint32_t>(std::fread(destination.data(), 1, wanted, f.get()));
}

bool CDiskFileSource::ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes,
                              SReadFailure* failure)
{
    out.clear();
    // A size the chain's callers could not be told is no file of content either.
    const uint64_t cap = std::min<uint64_t>(maxBytes, kUnknownSize - 1);
    uint64_t size = 0;
    SReadFailure found;
    const FilePtr f = Open(path, cap, size, found);
    if (!f)
    {
        return Fail(failure, std::move(found));
    }
    out.resize(static_cast<size_t>(size));
    // A short read leaves nothing half-filled: out is cleared and the answer is Unreadable.
    if (!out.empty() && std::fread(out.data(), 1, out.size(), f.get()) != out.size())
    {
        out.clear();
        LogOnce(path, "cannot read file");
        return Fail(failure, Failure(EReason::Unreadable));
    }
    return true;
}

std::wstring MakeGameRelativePath(std::wstring_view path)
{
    // Normalizing first lets "./" and ".." pieces fold away before the comparison. The test is
    // purely lexical and leaves links alone. With the current directory /game, "/game/maps/a.map"
    // becomes "maps/a.map". "/other/a" and "/game" itself, which gives ".", come back unchanged.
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
    // Both sides go through weakly_canonical, so links resolve before the comparison. Any error,
    // on either side, answers empty.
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
    // A result that starts with "..", or stays absolute (as on another drive), lies outside the
    // game folder.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
    {
        return {};
    }
    return NarrowToWide(relative.generic_string());
}

std::wstring GameFolderPath(const std::wstring& chosen, const SOutsideFolderReport& report)
{
    std::wstring path = RelativeToGameFolder(chosen);
    // Only a refusal is reported; a path inside the game folder returns silently.
    if (path.empty())
    {
        const std::wstring rule = std::wstring(report.what) + L" must lie inside the game folder, " + report.why + L":";
        LogPrintf("%s: %ls %ls\n", report.logPrefix, rule.c_str(), chosen.c_str());
        plat::ShowMessageBox(rule + L"\n" + chosen + (report.next ? L"\n" + std::wstring(report.next) : L""),
                             report.caption, plat::MessageIcon::Warning);
    }
    return path;
}

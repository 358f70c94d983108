#pragma once
// File sources: a chain tried in ascending priority, so that another source (an archive, say) can
// stand in front of or behind the plain disk. Textures, level materials and map sources are read
// through it; paths are relative to the game folder with '/' as separator.

#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Why a file was not read whole: what the source found at its path.
struct SReadFailure
{
    enum class EReason
    {
        Missing,    ///< no source has the file
        Outside,    ///< the path leaves the game folder (absolute, "..", empty)
        Unreadable, ///< it is there, and opening or reading it failed
        Refused,    ///< no regular file, or more than the limit: found tells which
    };
    EReason reason = EReason::Missing;
    plat::FileRead found; ///< Refused: what was there as the shared reader tells it (no bytes)
};

/// What a failed read found, for a log line or a box after the file's name: "is missing", "lies
/// outside the game folder", "cannot be read", or DescribeRefusal's words for the kind of file asked
/// for ("is a pipe, not an animation", "is <n> bytes, more than the <maxBytes> of an animation").
std::wstring DescribeReadFailure(const SReadFailure& failure, uint64_t maxBytes, std::wstring_view kind);

/// The failure of a read straight from the disk (ReadFileBytes) that did not answer Read: a refusal
/// as it found it, else missing or unreadable as the path stands now.
SReadFailure ReadFailureOf(const plat::FileRead& read, const std::filesystem::path& path);

/// One place files can come from.
class CFileSource
{
public:
    /// GetSize's answer for a file the source does not know.
    static constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
    /// Read's count that means "to the end of the file".
    static constexpr uint32_t kToEnd = 0xFFFFFFFF;

    virtual ~CFileSource() = default;

    /// True when the source can read the file.
    virtual bool Exists(std::wstring_view path) = 0;

    /// The file's size in bytes, kUnknownSize when the source does not know it.
    virtual uint32_t GetSize(std::wstring_view path) = 0;

    /// Reads up to count bytes (kToEnd: the rest of the file) from offset into destination, never more
    /// than destination holds. Answers the bytes read; 0 when the source cannot read the file.
    virtual uint32_t Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count) = 0;

    /// The source's place in a chain: lower priorities are asked first.
    virtual int32_t Priority() const = 0;

    /// The whole file in one call (size, buffer and read together). False when no source has it or
    /// it holds more than maxBytes; failure (when given) then tells what was found. This one asks
    /// Exists, GetSize and Read in turn; a source that can answer with one opening of the file does so.
    virtual bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes, SReadFailure* failure);

    /// ReadAll without asking why it failed.
    bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes)
    {
        return ReadAll(path, out, maxBytes, nullptr);
    }

    /// ReadAll up to the largest size a source can tell.
    bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out) { return ReadAll(path, out, kUnknownSize - 1); }
};

/// A chain of sources, itself a source of priority 0 (so chains can nest). Owns its sources.
class CFileSystem : public CFileSource
{
public:
    /// Inserts the source before the first one of greater priority. A source whose priority is already
    /// present is refused: the call answers false and leaves it with the caller (source is untouched);
    /// otherwise the chain takes it (source is left empty).
    bool AddSource(std::unique_ptr<CFileSource>&& source);

    size_t GetSourceCount() const { return m_sources.size(); }

    CFileSource* GetSource(size_t index) const { return m_sources[index].get(); }

    /// True when any source, asked in order, answers true.
    bool Exists(std::wstring_view path) override;

    /// The first answer other than kUnknownSize, in order.
    uint32_t GetSize(std::wstring_view path) override;

    /// The first non-zero byte count, in order.
    uint32_t Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count) override;

    /// The first source, in order, that reads the whole file. When none does, the failure is the first
    /// source's that found something at the path, or Missing.
    bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes, SReadFailure* failure) override;
    using CFileSource::ReadAll;

    int32_t Priority() const override { return 0; }

private:
    std::vector<std::unique_ptr<CFileSource>> m_sources; ///< ascending priority
};

/// Files on disk, relative to the current directory (the game folder), priority 1. Content stays
/// under the game folder: absolute paths and ".." components are refused. A refused, missing or
/// oversized file answers "not there" and is logged once for each thing found there.
class CDiskFileSource : public CFileSource
{
public:
    bool Exists(std::wstring_view path) override;
    uint32_t GetSize(std::wstring_view path) override;
    uint32_t Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count) override;
    /// Opens the file once for its size and its bytes.
    bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes, SReadFailure* failure) override;
    using CFileSource::ReadAll;

    int32_t Priority() const override { return 1; }

private:
    /// Opens the file as a regular file of at most maxBytes for binary reading and answers its size;
    /// null, with what was found in failure (after logging once), when the path is refused, the file
    /// is missing, no regular file or too large.
    plat::FilePtr Open(std::wstring_view path, uint64_t maxBytes, uint64_t& size, SReadFailure& failure);
    /// The path as a file-system name, or empty (after logging once) when it is refused.
    std::string ToDiskPath(std::wstring_view path);
    /// Logs "FS: <why> '<path>'<detail>" unless that line was logged before.
    void LogOnce(std::wstring_view path, const char* why, const std::string& detail = std::string());

    std::set<std::string> m_logged; ///< the lines already logged
};

/// The application's chain (owned by the application), null outside its lifetime.
extern CFileSystem* g_FileSystem;

/// A path as the file sources take it: an absolute path inside the game folder (the current
/// directory), as the file dialogs give one, becomes relative to it with '/' separators; any other
/// path comes back unchanged (the disk source refuses absolute paths, so nothing outside is read).
std::wstring MakeGameRelativePath(std::wstring_view path);

/// A file chosen in a file dialog as the game reads its content: relative to the game folder (the
/// current directory) with '/' separators, symbolic links resolved. Empty when the file lies outside
/// the game folder.
std::wstring RelativeToGameFolder(std::wstring_view chosen);

/// How a tool reports a file its dialog gave that lies outside the game folder.
struct SOutsideFolderReport
{
    const char* logPrefix; ///< "AED", "CSE"...
    const wchar_t* what;   ///< the file as the message names it: "An animation file"
    const wchar_t* caption;
    const wchar_t* why; ///< why it must lie there: "as the game reads animations only from there"
    /// What the person can do next when the tool does not ask again by itself ("Press Backspace to
    /// ..."), or null.
    const wchar_t* next = nullptr;
};

/// RelativeToGameFolder for a file a tool's dialog gave. One outside the game folder is logged as
/// "<logPrefix>: <what> must lie inside the game folder, <why>: <chosen>" and shown in a warning box
/// under the caption, the chosen path on a line of its own and the next step, when given, on the line
/// after it; the answer is then empty.
std::wstring GameFolderPath(const std::wstring& chosen, const SOutsideFolderReport& report);

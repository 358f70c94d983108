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
    /// it holds more than maxBytes. This one asks Exists, GetSize and Read in turn; a source that
    /// can answer with one opening of the file does so.
    virtual bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes);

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

    /// The first source, in order, that reads the whole file.
    bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes) override;
    using CFileSource::ReadAll;

    int32_t Priority() const override { return 0; }

private:
    std::vector<std::unique_ptr<CFileSource>> m_sources; ///< ascending priority
};

/// Files on disk, relative to the current directory (the game folder), priority 1. Content stays
/// under the game folder: absolute paths and ".." components are refused. A refused or missing file
/// answers "not there" and is logged once.
class CDiskFileSource : public CFileSource
{
public:
    bool Exists(std::wstring_view path) override;
    uint32_t GetSize(std::wstring_view path) override;
    uint32_t Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset, uint32_t count) override;
    /// Opens the file once for its size and its bytes.
    bool ReadAll(std::wstring_view path, std::vector<uint8_t>& out, uint64_t maxBytes) override;
    using CFileSource::ReadAll;

    int32_t Priority() const override { return 1; }

private:
    /// Opens the file as a regular file for binary reading and answers its size; null (after logging
    /// once) when the path is refused or the file is missing.
    plat::FilePtr Open(std::wstring_view path, uint64_t& size);
    /// The path as a file-system name, or empty (after logging once) when it is refused.
    std::string ToDiskPath(std::wstring_view path);
    void LogOnce(std::wstring_view path, const char* why);

    std::set<std::wstring> m_logged; ///< paths already logged as refused or missing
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

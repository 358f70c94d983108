#pragma once
// INI files read and written key by key with the classic profile-string rules: section and key
// names match case-insensitively (ASCII), values are trimmed and lose one pair of enclosing quotes,
// a missing file, section or key gives the caller's default, and a write replaces the value in
// place (or appends the key to its section, or the section to the file) keeping every other line.
// Files are UTF-8, with or without the byte-order mark many editors put at their head (kept on
// write); LF and CR LF are read, LF is written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plat
{
/// An INI text in memory: parsed once from its bytes, read and changed key by key, and turned back
/// into bytes. The file functions below are this document loaded from and stored to a file.
class CIniText
{
public:
    CIniText() = default;

    /// Parses the bytes (UTF-8, other bytes taken as Latin-1; LF or CR LF line ends). A UTF-8
    /// byte-order mark at the head is no part of the first line.
    explicit CIniText(std::string_view bytes);

    /// The value of key in section, or defaultValue, cut to bufferChars - 1 characters (see
    /// IniReadString).
    std::wstring Read(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                      size_t bufferChars) const;

    /// Read without a copy: the answer lies in the text (or in defaultValue) and stays valid until the
    /// next Write.
    std::wstring_view ReadView(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                               size_t bufferChars) const;

    /// Sets key in section with IniWriteString's rules; false (nothing changed) for a refused name or
    /// value.
    bool Write(std::wstring_view section, std::wstring_view key, std::wstring_view value);

    /// The text as UTF-8 with LF line ends, headed by the byte-order mark when the parsed bytes were.
    std::string ToBytes() const;

private:
    /// One line without its line end, classified once when it is stored. Its text is kept apart (a run
    /// of m_chars), so that a line is a few plain numbers and a write that inserts a line moves no
    /// strings.
    struct SLine
    {
        enum EKind : uint8_t
        {
            kOther,
            kSection, ///< "[name]"
            kKey,     ///< "key=value"
        };

        size_t textStart = 0; ///< the line's text: where it lies in m_chars, and its length
        size_t textLength = 0;
        size_t nameStart = 0; ///< the section or key name in text, trimmed
        size_t nameLength = 0;
        size_t valueStart = 0; ///< a key line's value in text, trimmed and without its enclosing quotes
        size_t valueLength = 0;
        uint64_t nameHash = 0; ///< of the name with ASCII letters folded
        EKind kind = kOther;
        bool blank = false; ///< only blanks
    };
    static_assert(std::is_trivially_copyable_v<SLine>, "inserting a line moves the later ones");

    /// One entry of the lookup index: the first section with a name hash (owner kSectionOwner, value
    /// the section's number), or the first key line with a name hash in a section (owner the section's
    /// number, value the line's distance from the section line). A distance stays valid while the text
    /// changes, because a write only ever adds lines after a section's last key.
    struct SSlot
    {
        uint64_t hash = 0;
        size_t owner = 0;
        size_t value = 0;
        bool used = false;
    };

    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kSectionOwner = static_cast<size_t>(-1);

    /// Classifies the text stored at m_chars[textStart, textStart + textLength) as a line.
    SLine MakeLine(size_t textStart, size_t textLength) const;

    /// MakeLine of "name=value", stored at the end of m_chars, for a trimmed, non-empty name without '='
    /// whose hash is nameHash. name and value may lie in m_chars.
    SLine MakeKeyLine(std::wstring_view name, uint64_t nameHash, std::wstring_view value);

    /// The text of line.
    std::wstring_view TextOf(const SLine& line) const
    {
        return std::wstring_view(m_chars).substr(line.textStart, line.textLength);
    }

    /// Where text begins in m_chars, or kNone when it does not lie there.
    size_t OffsetInChars(std::wstring_view text) const;

    /// Stores the texts of the lines anew, without the ones replaced, once those are most of m_chars.
    void DropReplacedTexts();

    /// Inserts the line before index at, keeping the section list in step.
    void InsertLine(size_t at, SLine line);

    /// The number of the first section named section (kNone when there is none) and the first line of
    /// key in it (kNone when there is none); when the key is missing, also one past the section's last
    /// non-blank line, where a write adds it; keyHash is the key's name hash.
    size_t Find(std::wstring_view section, std::wstring_view key, size_t& sectionEnd, size_t& keyLine,
                uint64_t& keyHash) const;

    /// The first line of key in section number s, or kNone; scans the section's lines.
    size_t ScanKey(size_t s, std::wstring_view key, uint64_t keyHash) const;

    /// Makes the lookup index anew from the lines.
    void BuildIndex();

    /// Indexes line (a section or key line) as the last one of section number s.
    void IndexLine(size_t s, size_t line);

    /// The slot of (owner, hash): the one holding it, or the free one where it would go.
    size_t SlotOf(size_t owner, uint64_t hash) const;

    /// The value stored for (owner, hash), or kNone.
    size_t Lookup(size_t owner, uint64_t hash) const;

    /// Stores value for (owner, hash) unless an earlier line already holds it (the first one wins).
    void AddFirst(size_t owner, uint64_t hash, size_t value);

    std::vector<SLine> m_lines;
    std::wstring m_chars;               ///< the lines' texts, one after another as they were stored
    size_t m_replacedChars = 0;         ///< of them, in texts that a write replaced
    std::vector<size_t> m_sectionLines; ///< indices of the section lines, ascending
    std::vector<size_t> m_sectionEnds;  ///< per section: one past its last non-blank line, from its line
    std::vector<SSlot> m_slots;         ///< open addressing, a power of two long (or empty)
    size_t m_slotsUsed = 0;
    bool m_byteOrderMark = false; ///< the parsed bytes began with one
};

/// The INI text last parsed from a file's bytes, kept while the file holds the same bytes: a file read
/// key after key is parsed once, and every read still answers from the file as it is now. Not locked;
/// its owner serialises the calls.
class CIniParseCache
{
public:
    /// The text of bytes: the kept one when it was parsed from (or stored as) the same bytes, otherwise
    /// bytes parsed anew. The owner may change it with CIniText::Write and then call Keep or Forget.
    CIniText& Parse(std::string bytes);

    /// The kept text, as changed since Parse, now stands for these bytes (what was written of it).
    void Keep(std::string bytes);

    /// Drops the kept text (it was changed but not written): the next Parse parses anew.
    void Forget();

private:
    bool m_valid = false;
    std::string m_bytes;
    CIniText m_text;
};

/// The largest settings file IniReadString and IniWriteString read, bytes.
inline constexpr size_t kIniMaxBytes = 1024 * 1024;

/// Reads the value of key in section, or defaultValue when the file, section or key is missing, and
/// when the file is refused: no regular file (a device, a pipe, a folder) or over kIniMaxBytes.
/// Like a caller buffer of bufferChars characters with its terminator, the answer is cut to
/// bufferChars - 1 characters (empty for a buffer of 0). The file is read and parsed anew on every
/// call (the game's settings keep their parse: see CIniParseCache).
std::wstring IniReadString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                           std::wstring_view defaultValue, size_t bufferChars);

/// Sets key in section to value, creating the file, the section or the key when missing. The file is
/// written to "<file>.tmp" and renamed over the old one, so a failed write leaves the old file whole.
/// Refuses (answers false, changes nothing) names or values that would break the line structure:
/// line breaks anywhere, '=' in the key, ']' in the section, empty section or key names; and a file
/// that IniReadString refuses, which stays as it is.
bool IniWriteString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                    std::wstring_view value);
} // namespace plat

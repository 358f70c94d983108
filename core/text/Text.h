#pragma once
// Localised texts: tables of key -> text loaded from "text/<language>/<set>.txt", the "_default" set
// plus sets attached by a level, and the expansion of "$KEY" references in 8-bit strings.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The largest text set file read, bytes; a larger one, or one that is no regular file, is refused
/// with a log line and its table stays empty.
inline constexpr size_t kTextFileMaxBytes = 1024 * 1024;

/// One loaded text set.
class CTextTable
{
public:
    /// Stores the name and loads the set for the language; the table exists even when its file is missing.
    CTextTable(const std::wstring& name, const std::string& language);

    /// Stores the name and the language and takes the entries from a set file's content in memory.
    CTextTable(const std::wstring& name, const std::string& language, std::string_view content);

    /// Loads "text/<language>/<name>.txt", replacing every entry. False when the file cannot be opened
    /// or is refused (see kTextFileMaxBytes); the table is then empty.
    bool LoadFile(const std::string& language);

    /// Replaces every entry with those of a set file's content: pairs of lines (key, text), LF or
    /// CR LF; a key on the last line gets an empty text, and a later equal key replaces the text.
    void Parse(std::string_view content);

    /// True when the key is present; the text may be empty.
    bool Lookup(const std::string& key, std::wstring& text) const;

    const std::wstring& GetName() const { return m_name; }

private:
    std::map<std::string, std::wstring> m_entries;
    std::string m_language;
    std::wstring m_name;
};

class CText
{
public:
    /// Creates g_Text with the language unless it exists.
    static void Init(const std::string& language);

    explicit CText(const std::string& language);
    ~CText();
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    /// Stores the language and (re)loads every table for it. The empty language drops every table.
    /// False at the first table that fails to load.
    bool SetLanguage(const std::string& language);

    /// Attaches a new table of that name loaded for the current language; a missing file attaches an
    /// empty table. Adding a name twice attaches two tables.
    void AddTable(const std::wstring& name);

    /// Attaches a table that is already loaded, after the others (AddTable's second half).
    void AttachTable(std::unique_ptr<CTextTable> table);

    /// Removes the first attached table of that name; "_default" is never attached.
    void RemoveTable(const std::wstring& name);

    /// Attached tables in the order they were added, then "_default"; the first that has the key wins.
    bool Lookup(const std::string& key, std::wstring& text) const;

    const std::string& GetLanguage() const { return m_language; }

private:
    std::unique_ptr<CTextTable> m_default;
    std::vector<std::unique_ptr<CTextTable>> m_tables;
    std::string m_language;
};

extern CText* g_Text;

/// Deletes g_Text and clears it (application shutdown).
void TextShutdown();

bool Text_SetLanguage(const std::string& language);
bool Text_Lookup(const std::string& key, std::wstring& text);
void Text_AddTable(const std::wstring& name);
void Text_RemoveTable(const std::wstring& name);

/// Replaces every "$KEY" (ended by a space, which is consumed, or the end) with its text in the
/// current language, "$$" with "$", and a backslash followed by 'n' with a line feed. An unknown key,
/// or one with an empty text, stands as its own name. Other bytes widen as Latin-1.
std::wstring ExpandText(const std::string& text);

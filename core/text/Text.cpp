// Text sets and "$KEY" expansion for everything the player reads.
#include "core/text/Text.h"

#include "core/app/Log.h"
#include "platform/File.h"
#include "platform/StringUtil.h"

#include <algorithm>

CText* g_Text = nullptr;

namespace
{
// A set name comes from map file names, so it must stay a plain name inside text/.
bool IsSafeSetName(const std::wstring& name)
{
    // A leading separator would make the path absolute once it is joined under text/.
    if (name.empty() || name[0] == L'/' || name[0] == L'\\')
    {
        return false;
    }
    size_t start = 0;
    // The loop runs through start == size, so the empty part after a trailing separator is also
    // checked. Example: "a/../b" splits into "a", ".." and "b" and is refused at "..".
    while (start <= name.size())
    {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
        {
            end = name.size();
        }
        // Only a whole part equal to ".." is refused; a name such as "..a" passes.
        if (name.compare(start, end - start, L"..") == 0)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Takes one line of any length from the front of text; a LF or CR LF ends it. False at the end of
// the text with nothing taken.
bool TakeLine(std::string_view& text, std::string_view& line)
{
    if (text.empty())
    {
        return false;
    }
    // Example: "k\r\nv" gives the line "k" and leaves "v". When no LF is left, the rest becomes
    // the last line and the text becomes empty.
    const size_t end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
    {
        line.remove_suffix(1);
    }
    return true;
}

// Appends the bytes as Latin-1 characters, written in place.
void AppendLatin1(std::wstring& out, std::string_view text)
{
    const size_t at = out.size();
    out.resize(at + text.size());
    // Casting to unsigned char first keeps bytes 0x80..0xFF from turning negative, so each byte
    // becomes the code point with the same value.
    std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
}

std::wstring WidenLatin1(std::string_view text)
{
    std::wstring out;
    AppendLatin1(out, text);
    return out;
}
} // namespace

CTextTable::CTextTable(const std::wstring& name, const std::string& language) : m_name(name)
{
    LoadFile(language);
}

CTextTable::CTextTable(const std::wstring& name, const std::string& language, std::string_view content)
    : m_language(language), m_name(name)
{
    Parse(content);
}

bool CTextTable::LoadFile(const std::string& language)
{
    // The language is stored and the entries cleared before any check, so a set that is refused or
    // missing is left empty.
    m_language = language;
    m_entries.clear();
    // The language is checked too, because it is joined into the path.
    if (!IsSafeSetName(m_name) || !IsSafeSetName(NarrowToWide(language)))
    {
        return false;
    }
    // Example: set L"_default" with language "en" reads "text/en/_default.txt".
    const std::string path = "text/" + language + "/" + WideToNarrow(m_name) + ".txt";
    const plat::FileRead read = plat::ReadFileBytes(path, kTextFileMaxBytes);
    if (read.IsRefused())
    {
        LogPrintf("TEXT: %s %ls: it is not read, and its texts show as their keys\n", path.c_str(),
                  plat::DescribeRefusal(read, kTextFileMaxBytes, L"a text set").c_str());
        return false;
    }
    // Outcomes that are neither Read nor refused return false without a log line.
    if (read.outcome != plat::FileRead::Outcome::Read)
    {
        return false;
    }
    Parse(read.bytes);
    return true;
}

void CTextTable::Parse(std::string_view content)
{
    m_entries.clear();
    std::string_view key;
    std::string_view text;
    // Lines alternate between key and text. A repeated key keeps the text that comes later in the
    // file.
    while (TakeLine(content, key))
    {
        if (!TakeLine(content, text))
        {
            text = {}; // a key on the last line gets an empty text
        }
        m_entries[std::string(key)] = WidenLatin1(text);
    }
}

bool CTextTable::Lookup(const std::string& key, std::wstring& text) const
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
    {
        return false;
    }
    text = it->second;
    return true;
}

void CText::Init(const std::string& language)
{
    if (!g_Text)
    {
        // Only the first call creates the service; later calls ignore their language.
        g_Text = new CText(language);
    }
}

CText::CText(const std::string& language)
{
    SetLanguage(language);
}

CText::~CText()
{
    // An empty language frees the default set and every added set.
    SetLanguage("");
}

bool CText::SetLanguage(const std::string& language)
{
    // The language is stored even when a reload fails, so sets added later load in the new
    // language.
    m_language = language;
    if (language.empty())
    {
        m_default.reset();
        m_tables.clear();
        return true;
    }
    if (!m_default)
    {
        m_default = std::make_unique<CTextTable>(L"_default", language);
    }
    else if (!m_default->LoadFile(language))
    {
        return false;
    }
    // Stops at the first set that fails, and any sets after it are not reloaded.
    for (auto& table : m_tables)
    {
        if (!table->LoadFile(language))
        {
            return false;
        }
    }
    return true;
}

void CText::AddTable(const std::wstring& name)
{
    // The new set loads in the current language. The same name may be added twice, and each copy
    // is searched.
    AttachTable(std::make_unique<CTextTable>(name, m_language));
}

void CText::AttachTable(std::unique_ptr<CTextTable> table)
{
    if (table)
    {
        m_tables.push_back(std::move(table));
    }
}

void CText::RemoveTable(const std::wstring& name)
{
    for (auto it = m_tables.begin(); it != m_tables.end(); ++it)
    {
        if ((*it)->GetName() == name)
        {
            // Only the first set with that name is removed.
            m_tables.erase(it);
            return;
        }
    }
}

bool CText::Lookup(const std::string& key, std::wstring& text) const
{
    // Added sets are searched in the order they were added and the first hit wins; the default set
    // is searched last.
    for (const auto& table : m_tables)
    {
        if (table->Lookup(key, text))
        {
            return true;
        }
    }
    return m_default && m_default->Lookup(key, text);
}

void TextShutdown()
{
    delete g_Text;
    g_Text = nullptr;
}

bool Text_SetLanguage(const std::string& language)
{
    return g_Text && g_Text->SetLanguage(language);
}

bool Text_Lookup(const std::string& key, std::wstring& text)
{
    return g_Text && g_Text->Lookup(key, text);
}

void Text_AddTable(const std::wstring& name)
{
    if (g_Text)
    {
        g_Text->AddTable(name);
    }
}

void Text_RemoveTable(const std::wstring& name)
{
    if (g_Text)
    {
        g_Text->RemoveTable(name);
    }
}

// Example: "Hi $NAME there" becomes "Hi " + the text for NAME + "there", because the space that
// ends a key is consumed. "$$" becomes "$", and the two characters '\' 'n' become a newline.
std::wstring ExpandText(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const char c = text[i];
        if (c == '$')
        {
            // A '$' at the very end is copied as is.
            if (i + 1 == n)
            {
                out.push_back(L'$');
                ++i;
            }
            else if (text[i + 1] == '$')
            {
                out.push_back(L'$');
                i += 2;
            }
            else
            {
                size_t end = text.find(' ', i + 1);
                if (end == std::string::npos)
                {
                    end = n;
                }
                const std::string key = text.substr(i + 1, end - i - 1);
                std::wstring value;
                // An unknown key, or one whose text is empty, is written as the key itself without
                // its '$'.
                if (Text_Lookup(key, value) && !value.empty())
                {
                    out += value;
                }
                else
                {
                    AppendLatin1(out, key);
                }
                i = end < n ? end + 1 : n;
            }
        }
        else if (c == '\\' && i + 1 < n && text[i + 1] == 'n')
        {
            out.push_back(L'\n');
            i += 2;
        }
        else
        {
            // A run of plain characters up to the next '$' or '\\' goes over in one piece.
            size_t end = text.find_first_of("$\\", i + 1);
            if (end == std::string::npos)
            {
                end = n;
            }
            AppendLatin1(out, std::string_view(text).substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// Profile-string access to INI files. The files are tiny (a few dozen lines), so each call parses
// the whole file again; that keeps several writers and readers of one file consistent.
#include "platform/Ini.h"

#include "platform/File.h"
#include "platform/StringUtil.h"

#include <optional>
#include <vector>

namespace plat
{
namespace
{
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f';
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && IsBlank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
        {
            return false;
        }
    }
    return true;
}

// The file's lines without their line ends; nullopt when it cannot be opened.
std::optional<std::vector<std::wstring>> ReadLines(const std::filesystem::path& file)
{
    const std::optional<std::string> read = ReadFileBytes(file);
    if (!read)
    {
        return std::nullopt;
    }
    const std::string& bytes = *read;
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
        {
            end = bytes.size();
        }
        std::string_view line(bytes.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        lines.push_back(NarrowToWide(line));
        start = end + 1;
    }
    return lines;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::wstring_view> SectionName(std::wstring_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != L'[')
    {
        return std::nullopt;
    }
    const size_t close = line.find(L']');
    const std::wstring_view name = line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1);
    return Trim(name);
}

struct KeyLine
{
    std::wstring_view key;
    std::wstring_view value;
};

// The key and raw value of a "key=value" line, or nullopt for lines without '='.
std::optional<KeyLine> ParseKeyLine(std::wstring_view line)
{
    const size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos)
    {
        return std::nullopt;
    }
    return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::wstring_view StripQuotes(std::wstring_view value)
{
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
    {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

struct Location
{
    std::optional<size_t> sectionLine; // the "[section]" line
    std::optional<size_t> keyLine;     // the key's line inside that section
    size_t sectionEnd = 0;             // one past the section's last non-blank line
};

Location Find(const std::vector<std::wstring>& lines, std::wstring_view section, std::wstring_view key)
{
    Location loc;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto name = SectionName(lines[i]);
        if (name)
        {
            if (loc.sectionLine)
            {
                break; // the next section: the first matching section is the one that counts
            }
            if (SameName(*name, section))
            {
                loc.sectionLine = i;
                loc.sectionEnd = i + 1;
            }
            continue;
        }
        if (!loc.sectionLine)
        {
            continue;
        }
        if (!Trim(lines[i]).empty())
        {
            loc.sectionEnd = i + 1;
        }
        if (!loc.keyLine)
        {
            const auto parsed = ParseKeyLine(lines[i]);
            if (parsed && SameName(parsed->key, key))
            {
                loc.keyLine = i;
            }
        }
    }
    return loc;
}

bool HasLineBreak(std::wstring_view text)
{
    return text.find_first_of(L"\r\n") != std::wstring_view::npos;
}

bool WriteLinesAtomically(const std::filesystem::path& file, const std::vector<std::wstring>& lines)
{
    std::string bytes;
    for (const auto& line : lines)
    {
        bytes += WideToNarrow(line);
        bytes += '\n';
    }
    return WriteFileAtomically(file, bytes);
}
} // namespace

std::wstring IniReadString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                           std::wstring_view defaultValue, size_t bufferChars)
{
    std::wstring_view answer = defaultValue;
    const auto lines = ReadLines(file);
    if (lines)
    {
        const Location loc = Find(*lines, section, key);
        if (loc.keyLine)
        {
            answer = StripQuotes(ParseKeyLine((*lines)[*loc.keyLine])->value);
        }
    }
    const size_t room = bufferChars == 0 ? 0 : bufferChars - 1;
    return std::wstring(answer.substr(0, room));
}

bool IniWriteString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                    std::wstring_view value)
{
    const std::wstring_view sectionName = Trim(section);
    const std::wstring_view keyName = Trim(key);
    if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || keyName.find(L'=') != std::wstring_view::npos ||
        sectionName.find(L']') != std::wstring_view::npos)
    {
        return false;
    }
    std::vector<std::wstring> lines = ReadLines(file).value_or(std::vector<std::wstring>{});
    const Location loc = Find(lines, sectionName, keyName);
    if (loc.keyLine)
    {
        // Keep the key as the file spells it; only the value changes.
        std::wstring& line = lines[*loc.keyLine];
        const std::wstring existingKey(ParseKeyLine(line)->key);
        line = existingKey + L"=" + std::wstring(value);
    }
    else if (loc.sectionLine)
    {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loc.sectionEnd),
                     std::wstring(keyName) + L"=" + std::wstring(value));
    }
    else
    {
        lines.push_back(L"[" + std::wstring(sectionName) + L"]");
        lines.push_back(std::wstring(keyName) + L"=" + std::wstring(value));
    }
    return WriteLinesAtomically(file, lines);
}
} // namespace plat

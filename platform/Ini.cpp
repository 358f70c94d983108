// Profile-string access to INI text. The files are tiny (a few dozen lines), so each file call reads
// the whole file again; that keeps several writers and readers of one file consistent.
#include "platform/Ini.h"

#include "platform/File.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <mutex>
#include <optional>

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
    if (a == b)
    {
        return true; // names are mostly spelt as the program spells them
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

// A hash of the name as SameName compares it (ASCII letters folded), so that a search compares one
// number per line and the names themselves only when the numbers agree.
uint64_t NameHash(std::wstring_view name)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : name)
    {
        hash = (hash ^ static_cast<uint32_t>(FoldAscii(c))) * 0x100000001b3ull;
    }
    return hash;
}

bool HasLineBreak(std::wstring_view text)
{
    return text.find_first_of(L"\r\n") != std::wstring_view::npos;
}

} // namespace

CIniText::SLine CIniText::MakeLine(std::wstring text)
{
    SLine line;
    line.text = std::move(text);
    const std::wstring_view view = line.text;
    line.blank = Trim(view).empty();
    std::wstring_view name;
    if (const auto section = SectionName(view))
    {
        line.kind = SLine::kSection;
        name = *section;
    }
    else if (const auto keyLine = ParseKeyLine(view))
    {
        line.kind = SLine::kKey;
        name = keyLine->key;
    }
    line.nameStart = name.empty() ? 0 : static_cast<size_t>(name.data() - view.data());
    line.nameLength = name.size();
    line.nameHash = NameHash(name);
    return line;
}

CIniText::CIniText(std::string_view bytes)
{
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
        {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        InsertLine(m_lines.size(), MakeLine(NarrowToWide(line)));
        start = end + 1;
    }
}

void CIniText::InsertLine(size_t at, SLine line)
{
    const bool isSection = line.kind == SLine::kSection;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    const auto later = std::lower_bound(m_sectionLines.begin(), m_sectionLines.end(), at);
    for (auto it = later; it != m_sectionLines.end(); ++it)
    {
        ++*it;
    }
    if (isSection)
    {
        m_sectionLines.insert(later, at);
    }
}

size_t CIniText::Find(std::wstring_view section, std::wstring_view key, size_t& sectionEnd, size_t& keyLine) const
{
    // Every line was classified and its name hashed when it was stored, and the section lines are
    // listed apart, so a search compares one number per section and per line of the section it
    // wants; the names themselves are compared only when the numbers agree.
    const auto sameName = [](const SLine& line, std::wstring_view name)
    {
        return line.nameLength == name.size() &&
               SameName(std::wstring_view(line.text).substr(line.nameStart, line.nameLength), name);
    };
    keyLine = kNone;
    sectionEnd = 0;
    const uint64_t sectionHash = NameHash(section);
    const size_t sectionCount = m_sectionLines.size();
    size_t s = 0;
    while (s < sectionCount &&
           !(m_lines[m_sectionLines[s]].nameHash == sectionHash && sameName(m_lines[m_sectionLines[s]], section)))
    {
        ++s;
    }
    if (s == sectionCount)
    {
        return kNone;
    }
    // The first matching section is the one that counts: it ends at the next section line.
    const size_t sectionLine = m_sectionLines[s];
    const size_t end = s + 1 < sectionCount ? m_sectionLines[s + 1] : m_lines.size();
    sectionEnd = sectionLine + 1;
    const uint64_t keyHash = NameHash(key);
    for (size_t i = sectionLine + 1; i < end; ++i)
    {
        const SLine& line = m_lines[i];
        if (!line.blank)
        {
            sectionEnd = i + 1;
        }
        if (line.nameHash == keyHash && line.kind == SLine::kKey && sameName(line, key))
        {
            keyLine = i; // the section's end is only needed to add a missing key
            break;
        }
    }
    return sectionLine;
}

std::wstring CIniText::Read(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                            size_t bufferChars) const
{
    std::wstring_view answer = defaultValue;
    size_t sectionEnd = 0;
    size_t keyLine = kNone;
    Find(section, key, sectionEnd, keyLine);
    if (keyLine != kNone)
    {
        answer = StripQuotes(ParseKeyLine(m_lines[keyLine].text)->value);
    }
    const size_t room = bufferChars == 0 ? 0 : bufferChars - 1;
    return std::wstring(answer.substr(0, room));
}

bool CIniText::Write(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    const std::wstring_view sectionName = Trim(section);
    const std::wstring_view keyName = Trim(key);
    if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || keyName.find(L'=') != std::wstring_view::npos ||
        sectionName.find(L']') != std::wstring_view::npos)
    {
        return false;
    }
    size_t sectionEnd = 0;
    size_t keyLine = kNone;
    const size_t sectionLine = Find(sectionName, keyName, sectionEnd, keyLine);
    const auto keyValueLine = [value](std::wstring_view name)
    {
        std::wstring text;
        text.reserve(name.size() + 1 + value.size());
        text.append(name).append(1, L'=').append(value);
        return MakeLine(std::move(text));
    };
    if (keyLine != kNone)
    {
        // Keep the key as the file spells it; only the value changes (and the line stays a key line:
        // a key never starts with '[').
        SLine& line = m_lines[keyLine];
        line = keyValueLine(std::wstring_view(line.text).substr(line.nameStart, line.nameLength));
    }
    else if (sectionLine != kNone)
    {
        InsertLine(sectionEnd, keyValueLine(keyName));
    }
    else
    {
        InsertLine(m_lines.size(), MakeLine(L"[" + std::wstring(sectionName) + L"]"));
        InsertLine(m_lines.size(), keyValueLine(keyName));
    }
    return true;
}

std::string CIniText::ToBytes() const
{
    std::string bytes;
    for (const auto& line : m_lines)
    {
        bytes += WideToNarrow(line.text);
        bytes += '\n';
    }
    return bytes;
}

std::wstring IniReadString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                           std::wstring_view defaultValue, size_t bufferChars)
{
    // The text last parsed here, with the bytes it came from: callers read one settings file key
    // after key, and a parse depends on nothing but the bytes, so unchanged bytes are not parsed again.
    struct SLastParse
    {
        std::mutex mutex;
        bool valid = false;
        std::string bytes;
        CIniText text;
    };
    static SLastParse last;
    std::string bytes = ReadFileBytes(file).value_or(std::string());
    const std::lock_guard<std::mutex> lock(last.mutex);
    if (!last.valid || last.bytes != bytes)
    {
        last.valid = false;
        last.text = CIniText(bytes);
        last.bytes = std::move(bytes);
        last.valid = true;
    }
    return last.text.Read(section, key, defaultValue, bufferChars);
}

bool IniWriteString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                    std::wstring_view value)
{
    CIniText text(ReadFileBytes(file).value_or(std::string()));
    return text.Write(section, key, value) && WriteFileAtomically(file, text.ToBytes());
}
} // namespace plat

// Profile-string access to INI text. The files are tiny (a few dozen lines), so each file call reads
// the whole file again; that keeps several writers and readers of one file consistent.
#include "platform/Ini.h"

#include "platform/File.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace plat
{
namespace
{
// Many editors head a UTF-8 file with it; read as text it would hide the first line's section.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// A hash that names SameName takes as equal always share (each character is taken with bit 5 set,
// which an ASCII capital and its small letter differ in), so that a search compares one number per
// name and the names themselves only when the numbers agree. Other names can share it too; the
// comparison of the names sorts them out.
uint64_t NameHash(std::wstring_view name)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : name)
    {
        hash = (hash ^ (static_cast<uint32_t>(c) | 0x20u)) * 0x100000001b3ull;
    }
    return hash;
}

bool HasLineBreak(std::wstring_view text)
{
    return text.find(L'\n') != std::wstring_view::npos || text.find(L'\r') != std::wstring_view::npos;
}

} // namespace

CIniText::SLine CIniText::MakeLine(size_t textStart, size_t textLength) const
{
    SLine line;
    line.textStart = textStart;
    line.textLength = textLength;
    const std::wstring_view view = TextOf(line);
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
        const std::wstring_view value = StripQuotes(keyLine->value);
        line.valueStart = value.empty() ? 0 : static_cast<size_t>(value.data() - view.data());
        line.valueLength = value.size();
    }
    line.nameStart = name.empty() ? 0 : static_cast<size_t>(name.data() - view.data());
    line.nameLength = name.size();
    line.nameHash = NameHash(name);
    return line;
}

CIniText::SLine CIniText::MakeKeyLine(std::wstring_view name, uint64_t nameHash, std::wstring_view value)
{
    // Where the value lies in the line, worked out before anything is stored.
    const std::wstring_view stored = StripQuotes(Trim(value));
    const size_t valueStart = stored.empty() ? 0 : name.size() + 1 + static_cast<size_t>(stored.data() - value.data());
    const size_t valueLength = stored.size();
    // name and value may lie in m_chars, which the room made below can move: they are kept as offsets.
    const size_t nameAt = OffsetInChars(name);
    const size_t valueAt = OffsetInChars(value);
    const size_t textStart = m_chars.size();
    const size_t textLength = name.size() + 1 + value.size();
    m_chars.reserve(textStart + textLength);
    if (nameAt != kNone)
    {
        name = std::wstring_view(m_chars).substr(nameAt, name.size());
    }
    if (valueAt != kNone)
    {
        value = std::wstring_view(m_chars).substr(valueAt, value.size());
    }
    m_chars.append(name).append(1, L'=').append(value);
    if (name.front() == L'[')
    {
        return MakeLine(textStart, textLength); // read back, such a line opens a section
    }
    // A trimmed name without '=' and not starting with '[': the line is this key's, as MakeLine finds.
    SLine line;
    line.textStart = textStart;
    line.textLength = textLength;
    line.kind = SLine::kKey;
    line.nameLength = name.size();
    line.nameHash = nameHash;
    line.valueStart = valueStart;
    line.valueLength = valueLength;
    return line;
}

size_t CIniText::OffsetInChars(std::wstring_view text) const
{
    const std::less<const wchar_t*> before;
    const wchar_t* begin = m_chars.data();
    const bool inside = !text.empty() && !before(text.data(), begin) && before(text.data(), begin + m_chars.size());
    return inside ? static_cast<size_t>(text.data() - begin) : kNone;
}

void CIniText::DropReplacedTexts()
{
    if (m_replacedChars < 4096 || m_replacedChars * 2 < m_chars.size())
    {
        return;
    }
    std::wstring chars;
    chars.reserve(m_chars.size() - m_replacedChars);
    for (SLine& line : m_lines)
    {
        const size_t start = chars.size();
        chars.append(TextOf(line));
        line.textStart = start;
    }
    m_chars = std::move(chars);
    m_replacedChars = 0;
}

CIniText::CIniText(std::string_view bytes)
{
    if (bytes.starts_with(kByteOrderMark))
    {
        m_byteOrderMark = true;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    // Room for every line and a few written keys.
    size_t lineCount = 1;
    for (size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1))
    {
        ++lineCount;
    }
    m_lines.reserve(lineCount + 32);
    m_chars.reserve(bytes.size() + 512); // never more characters than bytes, and room for a few writes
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
        // Each line is decoded on its own, as a file of that one line would be.
        const size_t textStart = m_chars.size();
        AppendNarrowAsWide(m_chars, line);
        SLine parsed = MakeLine(textStart, m_chars.size() - textStart);
        if (parsed.kind == SLine::kSection)
        {
            m_sectionLines.push_back(m_lines.size());
        }
        m_lines.push_back(parsed);
        start = end + 1;
    }
    BuildIndex();
}

namespace
{
// Spreads a name hash and its owner over the slot numbers.
uint64_t SlotHash(size_t owner, uint64_t hash)
{
    uint64_t mixed = hash ^ ((static_cast<uint64_t>(owner) + 0x9e3779b97f4a7c15ull) * 0xff51afd7ed558ccdull);
    mixed ^= mixed >> 33;
    return mixed;
}
} // namespace

size_t CIniText::SlotOf(size_t owner, uint64_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    size_t i = static_cast<size_t>(SlotHash(owner, hash)) & mask;
    while (m_slots[i].used && !(m_slots[i].hash == hash && m_slots[i].owner == owner))
    {
        i = (i + 1) & mask;
    }
    return i;
}

size_t CIniText::Lookup(size_t owner, uint64_t hash) const
{
    if (m_slots.empty())
    {
        return kNone;
    }
    const SSlot& slot = m_slots[SlotOf(owner, hash)];
    return slot.used ? slot.value : kNone;
}

void CIniText::AddFirst(size_t owner, uint64_t hash, size_t value)
{
    if ((m_slotsUsed + 1) * 2 > m_slots.size())
    {
        // At most half full, so a search always meets a free slot soon.
        std::vector<SSlot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(16, old.size() * 2), SSlot{});
        for (const SSlot& slot : old)
        {
            if (slot.used)
            {
                m_slots[SlotOf(slot.owner, slot.hash)] = slot;
            }
        }
    }
    SSlot& slot = m_slots[SlotOf(owner, hash)];
    if (!slot.used)
    {
        slot = SSlot{hash, owner, value, true};
        ++m_slotsUsed;
    }
}

void CIniText::BuildIndex()
{
    // Sized for every line plus a few written keys, so that the writes seldom grow it.
    size_t slots = 16;
    while (slots < 2 * (m_lines.size() + 8))
    {
        slots *= 2;
    }
    m_slots.assign(slots, SSlot{});
    m_slotsUsed = 0;
    const size_t sectionCount = m_sectionLines.size();
    m_sectionEnds.assign(sectionCount, 1);
    for (size_t s = 0; s < sectionCount; ++s)
    {
        const size_t first = m_sectionLines[s];
        const size_t end = s + 1 < sectionCount ? m_sectionLines[s + 1] : m_lines.size();
        AddFirst(kSectionOwner, m_lines[first].nameHash, s);
        for (size_t i = first + 1; i < end; ++i)
        {
            const SLine& line = m_lines[i];
            if (!line.blank)
            {
                m_sectionEnds[s] = i - first + 1;
            }
            if (line.kind == SLine::kKey)
            {
                AddFirst(s, line.nameHash, i - first);
            }
        }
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

namespace
{
bool SameLineName(std::wstring_view text, size_t nameStart, size_t nameLength, std::wstring_view name)
{
    return nameLength == name.size() && SameName(text.substr(nameStart, nameLength), name);
}
} // namespace

size_t CIniText::ScanKey(size_t s, std::wstring_view key, uint64_t keyHash) const
{
    const size_t end = s + 1 < m_sectionLines.size() ? m_sectionLines[s + 1] : m_lines.size();
    for (size_t i = m_sectionLines[s] + 1; i < end; ++i)
    {
        const SLine& line = m_lines[i];
        if (line.nameHash == keyHash && line.kind == SLine::kKey &&
            SameLineName(TextOf(line), line.nameStart, line.nameLength, key))
        {
            return i;
        }
    }
    return kNone;
}

size_t CIniText::Find(std::wstring_view section, std::wstring_view key, size_t& sectionEnd, size_t& keyLine,
                      uint64_t& keyHash) const
{
    // The index holds, per name hash, the first section and the first key line of each section; the
    // names are compared only there. Where another name with the same hash came first (names that
    // differ only in bit 5 of a character that is no letter, like '@' and '`'), the lines are searched.
    keyLine = kNone;
    sectionEnd = 0;
    keyHash = NameHash(key);
    const uint64_t sectionHash = NameHash(section);
    size_t s = Lookup(kSectionOwner, sectionHash);
    if (s == kNone)
    {
        return kNone;
    }
    const size_t sectionCount = m_sectionLines.size();
    const auto sectionNamed = [&](size_t number)
    {
        const SLine& line = m_lines[m_sectionLines[number]];
        return line.nameHash == sectionHash && SameLineName(TextOf(line), line.nameStart, line.nameLength, section);
    };
    while (s < sectionCount && !sectionNamed(s))
    {
        ++s;
    }
    if (s == sectionCount)
    {
        return kNone;
    }
    // The first matching section is the one that counts: it ends at the next section line.
    const size_t sectionLine = m_sectionLines[s];
    sectionEnd = sectionLine + m_sectionEnds[s];
    const size_t offset = Lookup(s, keyHash);
    if (offset != kNone)
    {
        const SLine& line = m_lines[sectionLine + offset];
        keyLine = SameLineName(TextOf(line), line.nameStart, line.nameLength, key) ? sectionLine + offset
                                                                                : ScanKey(s, key, keyHash);
    }
    return s;
}

std::wstring_view CIniText::ReadView(std::wstring_view section, std::wstring_view key,
                                     std::wstring_view defaultValue, size_t bufferChars) const
{
    std::wstring_view answer = defaultValue;
    size_t sectionEnd = 0;
    size_t keyLine = kNone;
    uint64_t keyHash = 0;
    Find(section, key, sectionEnd, keyLine, keyHash);
    if (keyLine != kNone)
    {
        const SLine& line = m_lines[keyLine];
        answer = TextOf(line).substr(line.valueStart, line.valueLength);
    }
    const size_t room = bufferChars == 0 ? 0 : bufferChars - 1;
    return answer.substr(0, room);
}

std::wstring CIniText::Read(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                            size_t bufferChars) const
{
    return std::wstring(ReadView(section, key, defaultValue, bufferChars));
}

bool CIniText::Write(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    // A name or value may be a view of this text (a ReadView answer); storing lines can move the text,
    // so such a one is copied first.
    std::wstring sectionCopy;
    std::wstring keyCopy;
    std::wstring valueCopy;
    const auto keepApart = [this](std::wstring_view& text, std::wstring& copy)
    {
        if (OffsetInChars(text) != kNone)
        {
            copy.assign(text);
            text = copy;
        }
    };
    keepApart(section, sectionCopy);
    keepApart(key, keyCopy);
    keepApart(value, valueCopy);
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
    uint64_t keyHash = 0;
    const size_t s = Find(sectionName, keyName, sectionEnd, keyLine, keyHash);
    if (keyLine != kNone)
    {
        // Keep the key as the file spells it; only the value changes (and the line stays a key line:
        // a key never starts with '[').
        SLine& line = m_lines[keyLine];
        m_replacedChars += line.textLength;
        line = MakeKeyLine(TextOf(line).substr(line.nameStart, line.nameLength), line.nameHash, value);
    }
    else if (s != kNone)
    {
        // Only blank lines follow the section's last key, and no key line is indexed after it, so the
        // index keeps every distance; it learns the new key and the section's new end.
        SLine line = MakeKeyLine(keyName, keyHash, value);
        const bool isKey = line.kind == SLine::kKey;
        const uint64_t hash = line.nameHash;
        InsertLine(sectionEnd, std::move(line));
        if (isKey)
        {
            const size_t offset = sectionEnd - m_sectionLines[s];
            AddFirst(s, hash, offset);
            m_sectionEnds[s] = offset + 1;
        }
        else
        {
            BuildIndex(); // a key spelt "[..." opens a section of its own
        }
    }
    else
    {
        // The new section is the last one, so its lines are indexed as they are added.
        // sectionName may lie in m_chars too; it is not used once the header is stored.
        const size_t headerStart = m_chars.size();
        const std::wstring headerText = L"[" + std::wstring(sectionName) + L"]";
        m_chars.append(headerText);
        SLine header = MakeLine(headerStart, headerText.size());
        const uint64_t sectionHash = header.nameHash;
        InsertLine(m_lines.size(), std::move(header));
        SLine line = MakeKeyLine(keyName, keyHash, value);
        const bool isKey = line.kind == SLine::kKey;
        const uint64_t hash = line.nameHash;
        InsertLine(m_lines.size(), std::move(line));
        const size_t added = m_sectionLines.size() - 1;
        if (isKey && m_sectionEnds.size() == added)
        {
            m_sectionEnds.push_back(2);
            AddFirst(kSectionOwner, sectionHash, added);
            AddFirst(added, hash, 1);
        }
        else
        {
            BuildIndex();
        }
    }
    DropReplacedTexts();
    return true;
}

std::string CIniText::ToBytes() const
{
    std::string bytes(m_byteOrderMark ? kByteOrderMark : std::string_view());
    for (const auto& line : m_lines)
    {
        bytes += WideToNarrow(TextOf(line));
        bytes += '\n';
    }
    return bytes;
}

CIniText& CIniParseCache::Parse(std::string bytes)
{
    if (!m_valid || m_bytes != bytes)
    {
        m_valid = false;
        m_text = CIniText(bytes);
        m_bytes = std::move(bytes);
        m_valid = true;
    }
    return m_text;
}

void CIniParseCache::Keep(std::string bytes)
{
    m_bytes = std::move(bytes);
    m_valid = true;
}

void CIniParseCache::Forget()
{
    m_valid = false;
}

std::wstring IniReadString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                           std::wstring_view defaultValue, size_t bufferChars)
{
    return CIniText(ReadFileBytes(file, kIniMaxBytes).bytes).Read(section, key, defaultValue, bufferChars);
}

bool IniWriteString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                    std::wstring_view value)
{
    const FileRead read = ReadFileBytes(file, kIniMaxBytes);
    if (read.IsRefused())
    {
        return false; // whatever stands there is no settings file of ours to replace
    }
    CIniText text(read.bytes);
    return text.Write(section, key, value) && WriteFileAtomically(file, text.ToBytes());
}
} // namespace plat

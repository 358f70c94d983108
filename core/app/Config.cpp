// "config.cfg": the table of every key and the typed access that the application, the launcher, the
// main menu and the player-action table share.
#include "core/app/Config.h"

#include "core/app/FloatText.h"
#include "core/app/Log.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace
{
constexpr const wchar_t* kSound = L"Sound";
constexpr const wchar_t* kGraphics = L"Graphics";
constexpr const wchar_t* kControls = L"Controls";

using enum EConfigType;

constexpr SConfigEntry Key(const wchar_t* section, const wchar_t* key, EConfigType type, const wchar_t* value)
{
    return SConfigEntry{section, key, type, value, -1, 0.0f, 0.0f};
}

// A float key with the range its users can take: the main menu's sliders span the picture
// settings' ranges and the volumes' 0 to 1; a mouse speed of 0 or below would leave the menu without
// a cursor that moves.
constexpr SConfigEntry FloatKey(const wchar_t* section, const wchar_t* key, const wchar_t* value, float lowest,
                                float highest)
{
    return SConfigEntry{section, key, Float, value, -1, lowest, highest};
}

constexpr SConfigEntry Action(const wchar_t* key, int32_t code)
{
    return SConfigEntry{kControls, key, Integer, L"-1", code, 0.0f, 0.0f};
}

constexpr std::array kTable = {
    Key(kRenderer, L"Width", Integer, L"640"),
    Key(kRenderer, L"Height", Integer, L"480"),
    Key(kRenderer, L"RefreshRate", Integer, L"60"),
    Key(kRenderer, L"Fullscreen", Boolean, L"1"),
    Key(kRenderer, L"VSync", Boolean, L"0"),
    Key(kRenderer, L"Use32Bit", Boolean, L"1"),
    FloatKey(kRenderer, L"Brightness", L"0", -1.0f, 1.0f),
    FloatKey(kRenderer, L"Contrast", L"1", 0.0f, 2.0f),
    FloatKey(kRenderer, L"Gamma", L"1", 0.5f, 4.0f),
    Key(kOptWin, L"AutoRefreshRate", Boolean, L"1"),
    FloatKey(kSound, L"MasterVolume", L"1.0", 0.0f, 1.0f),
    FloatKey(kSound, L"MusicVolume", L"0.8", 0.0f, 1.0f),
    FloatKey(kSound, L"SoundVolume", L"0.9", 0.0f, 1.0f),
    FloatKey(kSound, L"VoiceVolume", L"1.0", 0.0f, 1.0f),
    Key(kGraphics, L"WorldShaderLevel", Integer, L"2"),
    FloatKey(kControls, L"MouseSpeed", L"2", 0.1f, 10.0f),
    Action(L"$ACT_MOVE_LF", 30),
    Action(L"$ACT_MOVE_RT", 32),
    Action(L"$ACT_MOVE_UP", 17),
    Action(L"$ACT_MOVE_DN", 31),
    Action(L"$ACT_CROUCH", 45),
    Action(L"$ACT_JUMP", 57),
    Action(L"$ACT_SHOOT_DODGE", 42),
    Action(L"$ACT_INTERACT", 18),
    Action(L"$ACT_ATTACK1", 240),
    Action(L"$ACT_ATTACK2", 241),
    Action(L"$ACT_HOLSTER", 242),
    Action(L"$ACT_WP_NEXT", 246),
    Action(L"$ACT_WP_PREV", 245),
    Action(L"$ACT_WP_PREVSEL", 16),
    Action(L"$ACT_RELOAD", 19),
    Action(L"$ACT_CHOOSE_WP1", 2),
    Action(L"$ACT_CHOOSE_WP2", 3),
    Action(L"$ACT_CHOOSE_WP3", 4),
    Action(L"$ACT_CHOOSE_WP4", 5),
    Action(L"$ACT_CHOOSE_WP5", 6),
};

bool SameAscii(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    if (a == b)
    {
        return true; // callers mostly pass the table's own spelling
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; };
        if (fold(a[i]) != fold(b[i]))
        {
            return false;
        }
    }
    return true;
}

std::wstring_view TableDefault(std::wstring_view section, std::wstring_view key)
{
    const SConfigEntry* entry = FindConfigEntry(section, key);
    return entry ? entry->defaultValue : L"0";
}

// Whether text starts (after blanks) with a decimal number by the _wtof rules: an optional sign, then a
// digit or a point and a digit. Text that does not would read as 0 without being a setting; nor are
// "inf" and "nan".
bool StartsWithNumber(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\n' || text[i] == L'\r'))
    {
        ++i;
    }
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    {
        ++i;
    }
    if (i < text.size() && text[i] == L'.')
    {
        ++i;
    }
    return i < text.size() && text[i] >= L'0' && text[i] <= L'9';
}

// The code an action's stored value stands for; writeBack tells whether that code must replace it.
int32_t ResolveActionKey(std::wstring_view key, std::wstring_view stored, int32_t defaultKey, bool& writeBack)
{
    const int32_t code = ParseInt(stored);
    writeBack = false;
    if (code == -1)
    {
        writeBack = true;
        return defaultKey;
    }
    if (code < kConfigMinKeyCode || code > kConfigMaxKeyCode)
    {
        LogPrintf("CFG: key code %d of %ls is outside 0-255, using %d\n", code, std::wstring(key).c_str(), defaultKey);
        writeBack = true;
        return defaultKey;
    }
    return code;
}
} // namespace

std::span<const SConfigEntry> ConfigTable()
{
    return kTable;
}

namespace
{
// A hash that names SameAscii takes as equal always share: each character with bit 5 set, which an
// ASCII capital and its small letter differ in.
uint64_t EntryHash(std::wstring_view section, std::wstring_view key)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : section)
    {
        hash = (hash ^ (static_cast<uint32_t>(c) | 0x20u)) * 0x100000001b3ull;
    }
    hash = (hash ^ 0x100u) * 0x100000001b3ull; // no character: keeps "ab"/"c" apart from "a"/"bc"
    for (const wchar_t c : key)
    {
        hash = (hash ^ (static_cast<uint32_t>(c) | 0x20u)) * 0x100000001b3ull;
    }
    return hash ^ (hash >> 29);
}

// The table's entries by hash, open addressing, made once: every typed read looks its default up.
struct SEntryIndex
{
    static constexpr size_t kSlots = 128; // over three times the table, so probes stay short
    std::array<int32_t, kSlots> entries{};

    SEntryIndex()
    {
        entries.fill(-1);
        for (size_t i = 0; i < kTable.size(); ++i)
        {
            size_t slot = EntryHash(kTable[i].section, kTable[i].key) % kSlots;
            while (entries[slot] >= 0)
            {
                slot = (slot + 1) % kSlots;
            }
            entries[slot] = static_cast<int32_t>(i);
        }
    }
};
} // namespace

const SConfigEntry* FindConfigEntry(std::wstring_view section, std::wstring_view key)
{
    static const SEntryIndex index;
    // Entries sit in table order along a probe run, so the first match is the table's first.
    for (size_t slot = EntryHash(section, key) % SEntryIndex::kSlots; index.entries[slot] >= 0;
         slot = (slot + 1) % SEntryIndex::kSlots)
    {
        const SConfigEntry& entry = kTable[static_cast<size_t>(index.entries[slot])];
        if (SameAscii(entry.key, key) && SameAscii(entry.section, section))
        {
            return &entry;
        }
    }
    return nullptr;
}

std::wstring ConfigReadString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue)
{
    return ConfigReadString(section, key, defaultValue, kConfigValueChars);
}

namespace
{
// The file as the last access found it. One lock serialises every access, so that a read never meets
// a write halfway.
struct SSettingsFile
{
    std::mutex mutex;
    plat::CIniParseCache parsed;
    // Why the file is refused, as the player is told it; empty while it is read.
    std::wstring refusal;
    // The last file refused, so that its refusal is logged once and not at every key.
    std::filesystem::path refusedPath;
    plat::FileRead::Outcome refusedOutcome = plat::FileRead::Outcome::Read;
    uintmax_t refusedSize = 0;
    int64_t refusedTime = 0;
    // Why the last write failed, as the player is told it.
    std::wstring writeProblem;
};

SSettingsFile& SettingsFile()
{
    static SSettingsFile file;
    return file;
}

// Notes why the file just read is refused, logging the first refusal of each such file. Called with
// the lock held.
void RefuseLocked(SSettingsFile& file, const plat::FileRead& read)
{
    const std::wstring why = plat::DescribeRefusal(read, kConfigMaxBytes, L"a settings file");
    file.refusal = std::wstring(kConfigFileName) + L" " + why + L".";
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(kConfigFileName, error);
    if (path == file.refusedPath && read.outcome == file.refusedOutcome && read.size == file.refusedSize &&
        read.modifiedNs == file.refusedTime)
    {
        return;
    }
    LogPrintf("CFG: config.cfg %ls: it is neither read nor written, and every setting takes its default\n",
              why.c_str());
    file.refusedPath = std::move(path);
    file.refusedOutcome = read.outcome;
    file.refusedSize = read.size;
    file.refusedTime = read.modifiedNs;
}

// The file's bytes: empty when it is missing or unreadable, nothing when it is refused (no regular
// file, or larger than a settings file however it grows). Called with the lock held.
std::optional<std::string> ReadBytesLocked(SSettingsFile& file)
{
    using Outcome = plat::FileRead::Outcome;
    plat::FileRead read = plat::ReadFileBytes(kConfigFileName, kConfigMaxBytes);
    if (read.IsRefused())
    {
        RefuseLocked(file, read);
        return std::nullopt;
    }
    file.refusal.clear();
    return read.outcome == Outcome::Read ? std::move(read.bytes) : std::string();
}

// Replaces the file with the bytes; a failure is noted for the player. Called with the lock held.
bool WriteBytesLocked(SSettingsFile& file, const std::string& bytes)
{
    plat::WriteFailure failure;
    if (plat::WriteFileAtomically(kConfigFileName, bytes, &failure))
    {
        return true;
    }
    // The path it stopped at: the settings are written to config.cfg.tmp first.
    file.writeProblem =
        std::wstring(kConfigFileName) + L" cannot be written: " + plat::DescribeWriteFailure(failure) + L".";
    return false;
}

// Answers read(the file's text), parsed once for as long as the file keeps its bytes.
template <typename Read> auto ReadSettings(Read&& read)
{
    SSettingsFile& file = SettingsFile();
    const std::lock_guard<std::mutex> lock(file.mutex);
    return read(std::as_const(file.parsed.Parse(ReadBytesLocked(file).value_or(std::string()))));
}
} // namespace

std::wstring ConfigReadString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                              size_t bufferChars)
{
    return ReadSettings([&](const plat::CIniText& settings)
                        { return settings.Read(section, key, defaultValue, bufferChars); });
}

bool ConfigWriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    SSettingsFile& file = SettingsFile();
    const std::lock_guard<std::mutex> lock(file.mutex);
    std::optional<std::string> bytes = ReadBytesLocked(file);
    if (!bytes)
    {
        file.writeProblem = file.refusal; // a refused file stays as it is
        return false;
    }
    plat::CIniText& settings = file.parsed.Parse(std::move(*bytes));
    if (!settings.Write(section, key, value))
    {
        file.writeProblem = L"The setting [" + std::wstring(section) + L"] " + std::wstring(key) +
                            L" cannot be written to " + kConfigFileName + L".";
    }
    else
    {
        std::string written = settings.ToBytes();
        if (WriteBytesLocked(file, written))
        {
            file.parsed.Keep(std::move(written));
            return true;
        }
    }
    file.parsed.Forget();
    LogPrintf("CFG: cannot write [%ls] %ls to config.cfg\n", std::wstring(section).c_str(),
              std::wstring(key).c_str());
    return false;
}

int32_t ConfigReadInt(std::wstring_view section, std::wstring_view key)
{
    return ReadSettings([&](const plat::CIniText& settings) { return ConfigReadInt(settings, section, key); });
}

float ConfigReadFloat(std::wstring_view section, std::wstring_view key)
{
    return ReadSettings([&](const plat::CIniText& settings) { return ConfigReadFloat(settings, section, key); });
}

bool ConfigWriteInt(std::wstring_view section, std::wstring_view key, int32_t value)
{
    return ConfigWriteString(section, key, std::to_wstring(value));
}

bool ConfigWriteFloat(std::wstring_view section, std::wstring_view key, float value)
{
    return ConfigWriteString(section, key, FloatToTrimmedWString(value));
}

int32_t ConfigReadActionKey(std::string_view actionName, int32_t defaultKey)
{
    const std::wstring key = NarrowToWide(actionName);
    bool writeBack = false;
    const int32_t code = ResolveActionKey(key, ConfigReadString(kControls, key, L"-1"), defaultKey, writeBack);
    if (writeBack)
    {
        ConfigWriteInt(kControls, key, code);
    }
    return code;
}

std::wstring ConfigRefusal()
{
    SSettingsFile& file = SettingsFile();
    const std::lock_guard<std::mutex> lock(file.mutex);
    return file.refusal;
}

std::wstring ConfigUnkeptChangeText()
{
    SSettingsFile& file = SettingsFile();
    const std::lock_guard<std::mutex> lock(file.mutex);
    return L"The change of the settings could not be kept:\n" + file.writeProblem;
}

std::string ConfigLoadBytes()
{
    SSettingsFile& file = SettingsFile();
    const std::lock_guard<std::mutex> lock(file.mutex);
    return ReadBytesLocked(file).value_or(std::string());
}

plat::CIniText ConfigLoadText()
{
    return ReadSettings([](const plat::CIniText& settings) { return settings; });
}

bool ConfigStoreText(const plat::CIniText& settings)
{
    SSettingsFile& file = SettingsFile();
    const std::lock_guard<std::mutex> lock(file.mutex);
    if (!ReadBytesLocked(file))
    {
        file.writeProblem = file.refusal;
        return false;
    }
    file.parsed.Forget();
    if (WriteBytesLocked(file, settings.ToBytes()))
    {
        return true;
    }
    LogPrintf("CFG: cannot write config.cfg\n");
    return false;
}

std::wstring ConfigReadString(const plat::CIniText& settings, std::wstring_view section, std::wstring_view key,
                              std::wstring_view defaultValue, size_t bufferChars)
{
    return settings.Read(section, key, defaultValue, bufferChars);
}

int32_t ConfigReadInt(const plat::CIniText& settings, std::wstring_view section, std::wstring_view key)
{
    return ParseInt(settings.ReadView(section, key, TableDefault(section, key), kConfigLongValueChars));
}

float ConfigReadFloat(const plat::CIniText& settings, std::wstring_view section, std::wstring_view key)
{
    std::wstring text(settings.ReadView(section, key, TableDefault(section, key), kConfigLongValueChars));
    return ConfigCheckFloat(section, key, text);
}

float ConfigCheckFloat(std::wstring_view section, std::wstring_view key, std::wstring& text)
{
    const SConfigEntry* entry = FindConfigEntry(section, key);
    const double number = StartsWithNumber(text) ? ParseDouble(text) : NAN;
    if (std::isfinite(number) && std::fabs(number) <= FLT_MAX)
    {
        const auto value = static_cast<float>(number);
        if (!entry || entry->type != Float || (value >= entry->minValue && value <= entry->maxValue))
        {
            return value;
        }
    }
    const std::wstring_view fallback = entry ? entry->defaultValue : L"0";
    if (entry && entry->type == Float)
    {
        LogPrintf("CFG: [%ls] %ls = \"%ls\" is not a number from %g to %g; using %ls\n", std::wstring(section).c_str(),
                  std::wstring(key).c_str(), text.c_str(), static_cast<double>(entry->minValue),
                  static_cast<double>(entry->maxValue), std::wstring(fallback).c_str());
    }
    else
    {
        LogPrintf("CFG: [%ls] %ls = \"%ls\" is not a finite number; using %ls\n", std::wstring(section).c_str(),
                  std::wstring(key).c_str(), text.c_str(), std::wstring(fallback).c_str());
    }
    text = fallback;
    return static_cast<float>(ParseDouble(text));
}

int32_t ConfigReadActionKey(plat::CIniText& settings, std::string_view actionName, int32_t defaultKey)
{
    // The table's action names are short ASCII: widened in place here, without a string of their own.
    std::array<wchar_t, 32> shortName;
    std::wstring longName;
    std::wstring_view key;
    if (actionName.size() <= shortName.size() &&
        std::all_of(actionName.begin(), actionName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    {
        std::copy(actionName.begin(), actionName.end(), shortName.begin());
        key = std::wstring_view(shortName.data(), actionName.size());
    }
    else
    {
        longName = NarrowToWide(actionName);
        key = longName;
    }
    bool writeBack = false;
    const int32_t code =
        ResolveActionKey(key, settings.ReadView(kControls, key, L"-1", kConfigValueChars), defaultKey, writeBack);
    if (writeBack)
    {
        settings.Write(kControls, key, std::to_wstring(code));
    }
    return code;
}

#pragma once
// The settings file "config.cfg" in the current directory: the one table of its sections, keys and
// defaults, and key-by-key access with the profile-string rules. Every read supplies a default, so a
// missing file or key is never an error; every access answers from the file as it is then, in the
// current directory (the parse is kept while the file keeps its bytes). A file larger than any
// settings file (kConfigMaxBytes), however it grows while it is read, and anything that is no regular
// file (a device, a pipe, a folder) is neither read nor written: every key takes its default. The same
// reads also work on the settings text already in memory (a plat::CIniText), which is what the file
// access runs on.

#include "platform/Ini.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class EConfigType
{
    Integer,
    Boolean,
    Float,
};

/// One key of "config.cfg".
struct SConfigEntry
{
    const wchar_t* section;
    const wchar_t* key;
    EConfigType type;
    const wchar_t* defaultValue; ///< the text a reader supplies when the key is missing
    int32_t actionDefaultKey;    ///< "Controls" action keys: the code that stands for "-1"; otherwise -1
    float minValue;              ///< float keys: the lowest value that is a setting
    float maxValue;              ///< float keys: the highest value that is a setting
};

/// The file's name, relative to the current directory.
inline constexpr const wchar_t* kConfigFileName = L"config.cfg";

/// The largest settings file read, in bytes; a larger one is refused with a log line, and no more than
/// one byte past it is ever read.
inline constexpr uintmax_t kConfigMaxBytes = 1024 * 1024;

/// ConfigReadString's caller buffer: values arrive cut to 31 characters.
inline constexpr size_t kConfigValueChars = 32;

/// The value buffer of the application's and the launcher's own reads: values cut to 126 characters.
inline constexpr size_t kConfigLongValueChars = 127;

/// The lowest and highest key code an action may hold; "-1" stands for the action's default.
inline constexpr int32_t kConfigMinKeyCode = 0;
inline constexpr int32_t kConfigMaxKeyCode = 255;

/// Every key of the file with its default, section by section.
std::span<const SConfigEntry> ConfigTable();

/// The table's entry for section and key (names match case-insensitively), or null.
const SConfigEntry* FindConfigEntry(std::wstring_view section, std::wstring_view key);

/// The value of key in section, or defaultValue; cut to 31 characters (a 32-character buffer).
std::wstring ConfigReadString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue);

/// The same with a caller-chosen buffer size: at most bufferChars - 1 characters.
std::wstring ConfigReadString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                              size_t bufferChars);

/// Sets key in section, creating the file, section or key when missing and keeping every other line.
/// A failed write logs one line and leaves the old file whole; answers whether it was written. A
/// refused file is not written.
bool ConfigWriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);

/// A table key read with its table default through a 127-character buffer and converted with the
/// _wtoi rules (leading digits, 0 when none). Keys outside the table read with default "0".
int32_t ConfigReadInt(std::wstring_view section, std::wstring_view key);

/// The same converted with the _wtof rules in the C locale, checked with ConfigCheckFloat.
float ConfigReadFloat(std::wstring_view section, std::wstring_view key);

/// The setting a float key's text stands for: the number it starts with (the _wtof rules). Text that
/// is no finite number within the key's range (no number at all, "nan", "inf", a value outside the
/// range) is logged and replaced by the key's default, which is what the caller then writes back.
/// Keys outside the table take any finite number, and 0 otherwise.
float ConfigCheckFloat(std::wstring_view section, std::wstring_view key, std::wstring& text);

/// Writes an integer as decimal text.
bool ConfigWriteInt(std::wstring_view section, std::wstring_view key, int32_t value);

/// Writes a float as trimmed "%f" text (0.8 as "0.8", 1.0 as "1").
bool ConfigWriteFloat(std::wstring_view section, std::wstring_view key, float value);

/// The key code of a player action from section "Controls" (the action's name is its key). A missing
/// key or "-1" gives defaultKey, which is then written back; text that is no number gives 0 (a code no
/// key produces). A code outside 0-255 is never handed out: it is logged, and defaultKey is used and
/// written back in its place.
int32_t ConfigReadActionKey(std::string_view actionName, int32_t defaultKey);

/// Why config.cfg is neither read nor written, as the player is told it ("config.cfg is a pipe, not a
/// settings file."), for the file as the last access found it; empty while the file is read.
std::wstring ConfigRefusal();

/// What the player is told when a change of the settings was not kept: the reason of the last failed
/// write (the file refused, or the system's reason it could not be written).
std::wstring ConfigUnkeptChangeText();

/// The settings file's bytes as they stand now; empty when the file is missing, unreadable or refused.
std::string ConfigLoadBytes();

/// The settings file's text as it stands now (ConfigLoadBytes parsed); empty when the file is missing
/// or unreadable.
plat::CIniText ConfigLoadText();

/// Replaces the settings file with the text (through "<file>.tmp" and a rename, as every write). A
/// failed write logs one line and leaves the old file whole; answers whether it was written. A refused
/// file is not replaced.
bool ConfigStoreText(const plat::CIniText& settings);

/// ConfigReadString, ConfigReadInt and ConfigReadFloat on settings text in memory.
std::wstring ConfigReadString(const plat::CIniText& settings, std::wstring_view section, std::wstring_view key,
                              std::wstring_view defaultValue, size_t bufferChars);
int32_t ConfigReadInt(const plat::CIniText& settings, std::wstring_view section, std::wstring_view key);
float ConfigReadFloat(const plat::CIniText& settings, std::wstring_view section, std::wstring_view key);

/// ConfigReadActionKey on settings text in memory: the write-back changes settings, not the file.
int32_t ConfigReadActionKey(plat::CIniText& settings, std::string_view actionName, int32_t defaultKey);

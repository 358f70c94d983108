#pragma once
// INI files read and written key by key with the classic profile-string rules: section and key
// names match case-insensitively (ASCII), values are trimmed and lose one pair of enclosing quotes,
// a missing file, section or key gives the caller's default, and a write replaces the value in
// place (or appends the key to its section, or the section to the file) keeping every other line.
// Files are UTF-8; LF and CR LF are read, LF is written.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat
{
/// Reads the value of key in section, or defaultValue when the file, section or key is missing.
/// Like a caller buffer of bufferChars characters with its terminator, the answer is cut to
/// bufferChars - 1 characters (empty for a buffer of 0). The file is parsed anew on every call.
std::wstring IniReadString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                           std::wstring_view defaultValue, size_t bufferChars);

/// Sets key in section to value, creating the file, the section or the key when missing. The file is
/// written to "<file>.tmp" and renamed over the old one, so a failed write leaves the old file whole.
/// Refuses (answers false, changes nothing) names or values that would break the line structure:
/// line breaks anywhere, '=' in the key, ']' in the section, empty section or key names.
bool IniWriteString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                    std::wstring_view value);
} // namespace plat

#pragma once
// Content paths and reading content files for the renderer's resources.

#include <cstdint>
#include <string>
#include <vector>

class CFileSystem;

/// Turns backslashes into '/' and refuses what could leave the game folder: an empty path, an
/// absolute path (a leading '/' or a drive letter) and any ".." component. Answers false when
/// refused; `out` is the normalised path otherwise.
bool NormaliseContentPath(const std::wstring& path, std::wstring& out);

/// Largest content file the renderer reads, in bytes.
constexpr uint64_t kMaxContentFileBytes = 256ull << 20;

/// Reads a whole content file (path relative to the game folder, checked as above) through the file
/// sources, or straight from disk when none are given. False when the path is refused, the file
/// does not exist, cannot be read or is larger than maxBytes.
bool ReadContentFile(CFileSystem* fileSystem, const std::wstring& path, std::vector<uint8_t>& bytes,
                     uint64_t maxBytes = kMaxContentFileBytes);

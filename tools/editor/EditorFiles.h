#pragma once
// Whole-file reads for the editor's files: content paths (relative to the game folder) through the
// file sources, paths the user chose elsewhere straight from the disk.

#include <cstddef>
#include <optional>
#include <string>

/// The file's bytes, or nullopt (logged) when it is missing, unreadable, larger than maxBytes or no
/// regular file (a device, a pipe, a folder: the open never waits on a pipe). refusal, when given,
/// then receives why, as the log line gives it ("missing or unreadable", "it is a pipe, not ...").
std::optional<std::string> ReadEditorFile(const std::wstring& path, size_t maxBytes, std::string* refusal = nullptr);

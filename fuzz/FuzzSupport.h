#pragma once
// Shared set-up for the fuzz targets: a private scratch folder as the current directory (the game
// reads its files relative to it) with the log open on /dev/null, so that every log line is still
// formatted but nothing piles up on disk.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support
{
/// Creates the scratch folder, makes it current and opens the log; call once from LLVMFuzzerInitialize.
/// The folder is removed at exit.
void EnterScratchFolder(const char* targetName);

/// Writes the bytes to a file (path relative to the scratch folder), creating its folders.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
} // namespace fuzz_support

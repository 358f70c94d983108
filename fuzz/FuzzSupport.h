#pragma once
// Shared set-up for the fuzz targets: a private scratch folder as the current directory (the game
// reads its files relative to it) with the log open on /dev/null, so that every log line is still
// formatted but nothing piles up on disk.

#include "level/map/MapData.h"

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

/// A small compiled map with a record in every chunk: one render block, a surface, a solid block, an
/// e-polygon owned by an entity record and a light.
SMapData SmallMap();

/// The level whose game map and level script the saved games of the fuzz targets name.
inline constexpr const char* kFuzzMapPath = "maps/fuzz.gcm";
inline constexpr const char* kFuzzScriptPath = "maps/fuzz.lua";

/// Writes that level into the current folder: SmallMap as its compiled map and a level script whose
/// globals hold a number, a string and a boolean.
void WriteFuzzLevel();
} // namespace fuzz_support

// Scratch folder and file helpers for the fuzz targets.
#include "fuzz/FuzzSupport.h"

#include "core/app/Log.h"
#include "level/map/CompiledMap.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fuzz_support
{
namespace
{
// Set by EnterScratchFolder and removed at exit by RemoveScratch.
std::filesystem::path s_scratch;

// The log's stream: it takes every line and keeps none, so each line is formatted in full as the game
// formats it, while the flush after each line costs no system call.
ssize_t DropLogBytes(void*, const char*, size_t size)
{
    // Reporting every byte as written keeps stdio from ever seeing a short write or setting the
    // stream's error flag.
    return static_cast<ssize_t>(size);
}

std::FILE* OpenDroppingLog()
{
    cookie_io_functions_t functions{};
    functions.write = &DropLogBytes;
    // Only a write function is given, and the cookie is null because DropLogBytes never reads it.
    return ::fopencookie(nullptr, "w", functions);
}

void RemoveScratch()
{
    // The log is closed first, then the folder is removed; the error code keeps a failed removal
    // from throwing during exit.
    LogClose();
    std::error_code ec;
    std::filesystem::remove_all(s_scratch, ec);
}
} // namespace

void EnterScratchFolder(const char* targetName)
{
    // The inputs themselves are parsed from memory; what the game still reads from its folder (the
    // settings, a test level) lives here, on memory-backed storage where there is one.
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    // Uses /dev/shm when it is a writable directory, otherwise the system temporary folder.
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0 ? shm
                                                                                   : std::filesystem::temp_directory_path();
    // The process id keeps parallel jobs of one target apart, e.g. "game_fuzz_config_1234".
    s_scratch = base / ("game_fuzz_" + std::string(targetName) + "_" + std::to_string(::getpid()));
    // Clears anything left from an earlier process with the same name; this overload throws on
    // failure rather than continuing in a dirty folder.
    std::filesystem::remove_all(s_scratch);
    std::filesystem::create_directories(s_scratch);
    // From here on, every relative path the game opens resolves inside the scratch folder.
    std::filesystem::current_path(s_scratch);
    g_LogFile = OpenDroppingLog();
    if (!g_LogFile)
    {
        g_LogFile = std::fopen("/dev/null", "w"); // the game's own log would make a file, not follow a link
    }
    std::atexit(&RemoveScratch);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const std::filesystem::path file(path);
    if (file.has_parent_path())
    {
        std::filesystem::create_directories(file.parent_path());
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
    {
        std::abort(); // the scratch folder is ours: failing to write there is a broken set-up
    }
    // An empty input skips fwrite and leaves an empty file.
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
    {
        std::abort();
    }
    std::fclose(out);
}

SMapData SmallMap()
{
    SMapData map;
    map.lightmap.Alloc(4, 2);
    map.lightmap2.Alloc(4, 2);
    map.ambientRect = CRectI(2, 0, 4, 2);
    map.viewpointHeight = 80.0f;
    SMapRenderBlock block;
    block.rect = CRect(0, 0, 700, 700);
    block.lightmapRect.texRect = CRectI(0, 0, 2, 2);
    block.lightmapRect.worldRect = CRect(-4, -4, 4, 4);
    map.renderBlocks.push_back(block);
    SMapSurface surface;
    SMapTriangle triangle;
    triangle.corners = {CVec2(0, 0), CVec2(8, 0), CVec2(8, 8)};
    surface.triangles = {triangle};
    surface.texTriangles = {triangle};
    surface.texture1 = L"textures/level/wall.png";
    map.surfaces.push_back(surface);
    SMapSolidBlock solid;
    solid.pointCount = 3;
    solid.points = {CVec2(0, 0), CVec2(8, 0), CVec2(8, 8)};
    solid.flags = 0x10001;
    map.solidBlocks.push_back(solid);
    SMapEPolygon polygon;
    polygon.pointCount = 4;
    polygon.points = {CVec2(0, 0), CVec2(4, 0), CVec2(4, 4), CVec2(0, 4)};
    polygon.texture2 = L"textures/level/wall_n.png";
    map.ePolygons.push_back(polygon);
    SMapEntity entity;
    entity.SetType("light");
    // The name matches the light's name set below, and blockCount 1 gives this entity the one
    // e-polygon added above.
    entity.params = "##name#lamp#";
    entity.blockCount = 1;
    map.entities.push_back(entity);
    SMapLight light;
    light.kind = 1;
    light.radius = 200.0f;
    light.colour = 0xFFFFEECC;
    light.SetName("lamp");
    CMapLightmapRect piece = block.lightmapRect;
    piece.texRect = CRectI(0, 0, 2, 2);
    light.rects.push_back(piece);
    map.lights.push_back(light);
    return map;
}

void WriteFuzzLevel()
{
    std::filesystem::create_directories("maps");
    // Saved games of the fuzz targets name this map, so a map that fails to write is a broken
    // set-up, not a finding.
    if (!WriteCompiledMap(NarrowToWide(kFuzzMapPath), SmallMap()))
    {
        std::abort();
    }
    // Setup changes every global the script starts with and adds ratio, so a saved game holds
    // values other than the initial ones.
    const std::string script = "-- The fuzz level: globals of every kept kind, and callbacks that use them.\n"
                               "count = 0\nname = \"fuzz\"\nflag = true\n"
                               "function OnInit() count = 0 end\n"
                               "function Setup() count = 3; name = \"saved\"; flag = false; ratio = -0.5 end\n"
                               "function OnFrameMove() count = count + 1 end\n"
                               "function OnGUIDraw() draw_text(name, 1, 2, color_rgb(1, 2, 3)) end\n";
    WriteFile(kFuzzScriptPath, reinterpret_cast<const uint8_t*>(script.data()), script.size());
}

void CMemoryFileSource::Set(const std::wstring& path, std::span<const uint8_t> bytes)
{
    // operator[] creates the entry or replaces its bytes; the bytes are copied, so the caller's
    // buffer may go away once Set returns.
    m_files[path].assign(bytes.begin(), bytes.end());
}

const std::vector<uint8_t>* CMemoryFileSource::Find(std::wstring_view path) const
{
    // The transparent hash with std::equal_to<> lets a wstring_view be looked up without building
    // a std::wstring.
    const auto found = m_files.find(path);
    return found == m_files.end() ? nullptr : &found->second;
}

bool CMemoryFileSource::Exists(std::wstring_view path)
{
    return Find(path) != nullptr;
}

uint32_t CMemoryFileSource::GetSize(std::wstring_view path)
{
    const std::vector<uint8_t>* file = Find(path);
    return file ? static_cast<uint32_t>(file->size()) : kUnknownSize;
}

uint32_t CMemoryFileSource::Read(std::wstring_view path, std::span<uint8_t> destination, uint32_t offset,
                                 uint32_t count)
{
    const std::vector<uint8_t>* file = Find(path);
    // A missing file or an offset at or past the end both give 0 bytes read.
    if (!file || offset >= file->size())
    {
        return 0;
    }
    // The smallest of the bytes left after offset, the destination's room and count: a 10-byte
    // file read at offset 4 into 16 bytes with count 100 gives 6.
    const size_t available = std::min<size_t>({file->size() - offset, destination.size(), count});
    std::copy_n(file->begin() + offset, available, destination.begin());
    return static_cast<uint32_t>(available);
}
} // namespace fuzz_support

// Writes seed inputs for the fuzz targets with the game's own writers, into <folder>/<target>/:
// entity parameter strings from the parameter encoder, compiled maps from the map writer, and saved
// games from the entity manager (maps and saved games stored uncompressed, as their targets take
// their input).
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "fuzz/FuzzProbeEntity.h"
#include "level/map/CompiledMap.h"
#include "platform/GzFile.h"
#include "platform/Png.h"
#include "platform/StringUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void WriteSeed(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string ReadUncompressed(const std::filesystem::path& path)
{
    plat::CGzFile file;
    std::string bytes;
    if (file.Open(NarrowToWide(path.string()), "rb"))
    {
        char chunk[4096];
        int64_t got = 0;
        while ((got = file.Read(chunk, sizeof chunk)) > 0)
        {
            bytes.append(chunk, static_cast<size_t>(got));
        }
    }
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <seed folder>\n");
        return 2;
    }
    const std::filesystem::path root = std::filesystem::absolute(argv[1]);

    const std::vector<EntityParamMap> maps = {
        {{"name", "door_1"}, {"target", "OnDoor"}, {"x", "12.5"}, {"y", "-3"}},
        {{"script", "maps/level1/level1.lua"}},
        {},
    };
    for (size_t i = 0; i < maps.size(); ++i)
    {
        WriteSeed(root / "entity_params", "params" + std::to_string(i) + ".txt", EncodeEntityParams(maps[i]));
    }

    // Small images from the PNG writer the content generators use: opaque, translucent, one pixel.
    struct SImage
    {
        uint32_t width;
        uint32_t height;
        uint8_t alpha;
    };

    for (const SImage& image : {SImage{4, 3, 255}, SImage{2, 5, 128}, SImage{1, 1, 0}})
    {
        std::vector<uint8_t> bgra(size_t{image.width} * image.height * 4);
        for (size_t i = 0; i < bgra.size(); ++i)
        {
            bgra[i] = (i % 4 == 3) ? image.alpha : static_cast<uint8_t>(i * 37);
        }
        std::vector<uint8_t> png;
        if (plat::EncodePng(image.width, image.height, bgra.data(), png))
        {
            WriteSeed(root / "png", std::to_string(image.width) + "x" + std::to_string(image.height) + ".png",
                      std::string(png.begin(), png.end()));
        }
    }

    // Compiled maps (decompressed, as the compiled-map target takes them): an empty one and a small
    // one with a record in every chunk.
    std::vector<uint8_t> mapBytes;
    WriteCompiledMapToMemory(SMapData(), mapBytes);
    WriteSeed(root / "compiled_map", "empty.bin", std::string(mapBytes.begin(), mapBytes.end()));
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
        mapBytes.clear();
        WriteCompiledMapToMemory(map, mapBytes);
        WriteSeed(root / "compiled_map", "small.bin", std::string(mapBytes.begin(), mapBytes.end()));
    }

    CEntityManager manager;
    g_EntityManager = &manager;
    WriteSeed(root / "saved_game", "empty.bin",
              [&]
              {
                  manager.SaveState(L"seed.gsf");
                  return ReadUncompressed("seed.gsf");
              }());
    for (int i = 0; i < 3; ++i)
    {
        EntityParamMap params{{"name", "probe" + std::to_string(i)},
                              {"counter", std::to_string(i * 7)},
                              {"text", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
                              {"target", "OnTrigger"}};
        auto* probe = static_cast<CFuzzProbeEntity*>(manager.Create("fuzz_probe", &params));
        if (probe)
        {
            probe->m_bytes = std::string("a\0b", 3);
            probe->m_values.assign(static_cast<size_t>(i), 0.25 * i);
        }
    }
    manager.SaveState(L"seed.gsf");
    WriteSeed(root / "saved_game", "probes.bin", ReadUncompressed("seed.gsf"));
    manager.Clear();

    // One entity of every type the game registers, each with the record its own Save writes.
    for (const CEntityType* type = g_EntityTypes.head; type; type = type->m_next)
    {
        manager.Create(type->m_name, nullptr);
    }
    manager.SaveState(L"seed.gsf");
    WriteSeed(root / "saved_game", "all_types.bin", ReadUncompressed("seed.gsf"));
    std::filesystem::remove("seed.gsf");
    manager.Clear();
    g_EntityManager = nullptr;
    return 0;
}

// Writes seed inputs for the fuzz targets with the game's own writers, into <folder>/<target>/:
// entity parameter strings from the parameter encoder, compiled maps from the map writer, and saved
// games from the entity manager (maps and saved games stored uncompressed, as their targets take
// their input).
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "fuzz/FuzzProbeEntity.h"
#include "fuzz/FuzzSupport.h"
#include "level/campaign/MissionPack.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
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
    // The files the seeds are made from (saved games, the fuzz level) go to a scratch folder.
    fuzz_support::EnterScratchFolder("seeds");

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
    mapBytes.clear();
    WriteCompiledMapToMemory(fuzz_support::SmallMap(), mapBytes);
    WriteSeed(root / "compiled_map", "small.bin", std::string(mapBytes.begin(), mapBytes.end()));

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
    manager.Clear();

    // A running level: the fuzz level's game map with a block in motion, its light off, position
    // nodes and a campaign position, and its level script with saved globals.
    {
        CPhysicsWorld physics(-4096.0f, -4096.0f, 4096.0f, 4096.0f);
        g_PhysicsWorld = &physics;
        g_B2World = physics.GetB2World();
        fuzz_support::WriteFuzzLevel();
        g_NextMapPath = NarrowToWide(fuzz_support::kFuzzMapPath);
        auto* map = static_cast<CGameMap*>(manager.Create("game_map", nullptr));
        EntityParamMap reload{{"reload", ""}};
        map->SetParams(&reload);
        if (!map->GetEPolygons().empty() && map->GetEPolygons()[0]->body)
        {
            b2Body* body = map->GetEPolygons()[0]->body;
            body->GetFixtureList()->SetDensity(2.0f);
            SetMassFromShapes(body);
            body->SetLinearVelocity(b2Vec2(1.5f, -2.0f));
        }
        if (!map->GetLights().empty())
        {
            map->GetLights()[0]->state = 0;
        }
        map->AddPosNode(SPosNode{"exit", 120.5f, -40.0f});
        g_MissionPackName = L"default";
        g_MissionIndex = 0;
        g_MissionCount = 2;
        EntityParamMap script{{"script", fuzz_support::kFuzzScriptPath}};
        if (CEntity* levelScript = manager.Create("level_script", &script))
        {
            EntityParamMap setup{{"__sfunc", "Setup"}};
            levelScript->SetParams(&setup);
        }
        manager.SaveState(L"seed.gsf");
        WriteSeed(root / "saved_game", "level.bin", ReadUncompressed("seed.gsf"));
        manager.Clear();
        ClearCampaign();
        g_PhysicsWorld = nullptr;
        g_B2World = nullptr;
    }
    std::filesystem::remove("seed.gsf");
    g_EntityManager = nullptr;

    // The saved-game target's dictionary: every registered type name as a saved record spells it,
    // ended by its first padding byte. Entity types are found through a name index, whose compares
    // tell the fuzzer nothing of the names.
    {
        std::ofstream dict(root / "saved_game.dict", std::ios::binary);
        for (const CEntityType* type = g_EntityTypes.head; type; type = type->m_next)
        {
            dict << '"';
            for (const char* c = type->m_name; *c; ++c)
            {
                const auto byte = static_cast<unsigned char>(*c);
                if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\')
                {
                    char escaped[5];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                    dict << escaped;
                }
                else
                {
                    dict << *c;
                }
            }
            dict << "\\x00\"\n";
        }
    }
    return 0;
}

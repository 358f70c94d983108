// The maps and level materials made by the content generators: every map reads and validates, names
// only entity types of the game and textures that exist, and is lit where its design says.
#include "level/map/CompiledMap.h"
#include "level/map/LevelMaterial.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The entity types the maps may place: those the game's levels and characters register.
const std::set<std::string> kPlaceableTypes = {
    "player",     "enemy",        "cschar",      "level_script",     "bgrobj",  "pos_node", "ladder",
    "trigger",    "trigger_once", "trigger_scr", "trigger_scr_once", "usable",  "light",    "brkbl_body",
    "rigid_body", "joint_rev",    "hltext",      "weapon",           "wpequip", "spawner",  "cutscene",
    "light_dir"};

std::vector<fs::path> GeneratedMaps()
{
    std::vector<fs::path> maps;
    for (const auto& entry : fs::recursive_directory_iterator(testing_support::DataDir() / "maps"))
    {
        if (entry.path().extension() == ".gcm")
        {
            maps.push_back(fs::relative(entry.path(), testing_support::DataDir()));
        }
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

std::multiset<std::string> TypesOf(const SMapData& map)
{
    std::multiset<std::string> types;
    for (const SMapEntity& entity : map.entities)
    {
        types.insert(entity.type);
    }
    return types;
}

// The colour-lightmap brightness (r + g + b) at a world position with every light on: the texel of
// the first render block holding the position, plus the pieces of the lights that reach it.
float BrightnessAt(const SMapData& map, CVec2 p)
{
    for (size_t b = 0; b < map.renderBlocks.size(); ++b)
    {
        const SMapRenderBlock& block = map.renderBlocks[b];
        if (!block.rect.Contains(p))
        {
            continue;
        }
        const CRect& world = block.lightmapRect.worldRect;
        const CRectI& texels = block.lightmapRect.texRect;
        const int dx =
            std::clamp(static_cast<int>((p.x - world.x1) / world.Width() * texels.Width()), 0, texels.Width() - 1);
        const int dy =
            std::clamp(static_cast<int>((p.y - world.y1) / world.Height() * texels.Height()), 0, texels.Height() - 1);
        CColorF sum = CColorF::FromARGB(*map.lightmap.PixelAddress(texels.x1 + dx, texels.y1 + dy));
        for (const SMapLight& light : map.lights)
        {
            for (const CMapLightmapRect& piece : light.rects)
            {
                if (piece.region == b)
                {
                    sum.Add(
                        CColorF::FromARGB(*map.lightmap.PixelAddress(piece.texRect.x1 + dx, piece.texRect.y1 + dy)));
                }
            }
        }
        return std::min(sum.r, 1.0f) + std::min(sum.g, 1.0f) + std::min(sum.b, 1.0f);
    }
    return -1.0f;
}

class GeneratedMapsTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::current_path(testing_support::DataDir()); }

    void TearDown() override { std::filesystem::current_path(m_previous); }

    SMapData Read(const std::string& path)
    {
        SMapData map;
        EXPECT_TRUE(ReadCompiledMap(NarrowToWide(path), map)) << path;
        return map;
    }

    fs::path m_previous = fs::current_path();
};
} // namespace

TEST_F(GeneratedMapsTest, EveryMapReadsValidatesAndNamesWhatExists)
{
    const std::vector<fs::path> maps = GeneratedMaps();
    ASSERT_GE(maps.size(), 9u);
    for (const fs::path& path : maps)
    {
        const SMapData map = Read(path.string());
        EXPECT_FALSE(map.renderBlocks.empty()) << path;
        EXPECT_LE(map.lightmap.Width(), 2048) << path;
        for (const std::string& type : TypesOf(map))
        {
            EXPECT_TRUE(kPlaceableTypes.count(type)) << path << ": " << type;
        }
        std::set<std::wstring> textures;
        for (const SMapSurface& surface : map.surfaces)
        {
            textures.insert({surface.texture1, surface.texture2});
        }
        for (const SMapEPolygon& polygon : map.ePolygons)
        {
            textures.insert({polygon.texture1, polygon.texture2});
        }
        textures.erase(L"");
        for (const std::wstring& texture : textures)
        {
            EXPECT_TRUE(fs::is_regular_file(WideToNarrow(texture))) << path << ": " << WideToNarrow(texture);
        }
        // Every switchable light belongs to a "light" or "light_dir" entity of its name.
        for (const SMapLight& light : map.lights)
        {
            const SMapEntity& owner = map.entities[light.entityIndex];
            EXPECT_TRUE(std::string(owner.type) == "light" || std::string(owner.type) == "light_dir") << path;
            EXPECT_NE(owner.params.find(std::string("#name#") + light.name + "#"), std::string::npos) << path;
        }
    }
}

TEST_F(GeneratedMapsTest, MapsHoldWhatTheirLevelsNeed)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> types; // each at least once
    };

    const Case cases[] = {
        {"maps/test/rooftops.gcm",
         {"player", "bgrobj", "light", "enemy", "ladder", "joint_rev", "rigid_body", "spawner", "brkbl_body", "cschar",
          "wpequip"}},
        {"maps/test/player_moves.gcm", {"player", "ladder"}},
        {"maps/test/player_items.gcm", {"player", "weapon", "usable", "level_script"}},
        {"maps/test/enemy_patrol.gcm", {"player", "enemy", "wpequip"}},
        {"maps/test/spawner.gcm", {"player", "spawner"}},
        {"maps/test/cutscene.gcm", {"player", "cschar", "enemy", "cutscene", "level_script"}},
    };
    for (const Case& c : cases)
    {
        const SMapData map = Read(c.path);
        const std::multiset<std::string> types = TypesOf(map);
        for (const std::string& type : c.types)
        {
            EXPECT_TRUE(types.count(type)) << c.path << " lacks " << type;
        }
        EXPECT_EQ(types.count("player"), 1u) << c.path;
    }
    // A few hundred render blocks for the lightmap's benchmarks.
    EXPECT_GE(Read("maps/test/many_regions.gcm").renderBlocks.size(), 300u);
}

TEST_F(GeneratedMapsTest, LightFallsWhereTheMapsPutIt)
{
    // The patrol map: the left half of the floor lit up to the spot 18 m left of the patrol, the
    // right half black from the patrol on.
    const SMapData patrol = Read("maps/test/enemy_patrol.gcm");
    EXPECT_GT(BrightnessAt(patrol, CVec2(300, 280)), 1.5f);
    EXPECT_GT(BrightnessAt(patrol, CVec2(100, 280)), 0.5f);
    EXPECT_GT(BrightnessAt(patrol, CVec2(800, 270)), 1.5f);
    EXPECT_EQ(BrightnessAt(patrol, CVec2(1210, 280)), 0.0f);
    EXPECT_EQ(BrightnessAt(patrol, CVec2(1580, 270)), 0.0f);
    EXPECT_EQ(BrightnessAt(patrol, CVec2(1400, 100)), 0.0f);

    // The compiled tutorial: brighter under the start room's lamp than at the far end of the gallery,
    // out of every lamp's reach, and never below ambient.
    const SMapData tutorial = Read("maps/tutorial.gcm");
    const float underLamp = BrightnessAt(tutorial, CVec2(220, 500));
    const float corner = BrightnessAt(tutorial, CVec2(2050, 300));
    EXPECT_GT(underLamp, corner + 0.5f);
    const CColorF ambient =
        CColorF::FromARGB(*tutorial.lightmap.PixelAddress(tutorial.ambientRect.x1, tutorial.ambientRect.y1));
    EXPECT_GE(corner, ambient.r + ambient.g + ambient.b - 0.02f);
}

TEST(GeneratedMaterials, EveryMaterialFileNamesItsTwoTextures)
{
    const fs::path folder = testing_support::DataDir() / "textures/level";
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        if (entry.path().extension() != ".mat")
        {
            continue;
        }
        ++count;
        const std::string text = testing_support::ReadFileText(entry.path());
        std::wstring first;
        std::wstring second;
        EXPECT_TRUE(IsMaterialText(NarrowToWide(text))) << entry.path();
        ASSERT_EQ(ParseMaterialText(NarrowToWide(text), first, second), 2) << entry.path();
        EXPECT_TRUE(fs::is_regular_file(testing_support::DataDir() / WideToNarrow(first))) << entry.path();
        EXPECT_TRUE(fs::is_regular_file(testing_support::DataDir() / WideToNarrow(second))) << entry.path();
    }
    EXPECT_GE(count, 10u);
}

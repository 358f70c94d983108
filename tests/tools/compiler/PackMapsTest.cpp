// The tutorial and the default pack's missions: their map sources as the editor reads and writes
// them, what they place across the pack, their level scripts and texts, the maps the build compiled
// from them (valid, loaded by the game without a failure or an unknown type, lit where their lights
// stand and shadowed behind solid blocks), and the tutorial compiled from the running map editor.
#include "characters/cutscene/CutsceneScript.h"
#include "core/entity/EntityType.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/MapData.h"
#include "level/map/MapValidation.h"
#include "platform/StringUtil.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tests/tools/editor/EditorRun.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/MapSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The maps the menu starts: the tutorial, then the default pack's missions in pack order.
const char* const kPackMaps[] = {"tutorial", "mission1", "mission2"};

std::vector<SEntityDecl> ShippedDeclarations()
{
    std::vector<SEntityDecl> decls;
    std::string error;
    EXPECT_TRUE(ParseDeclarations(testing_support::ReadFileText(testing_support::DataDir() / "editor/edlist.ged"),
                                  decls, error))
        << error;
    return decls;
}

std::string SourceText(const std::string& name)
{
    return testing_support::ReadFileText(testing_support::DataDir() / ("maps/src/" + name + ".gmf"));
}

// A map source read with the shipped declarations; an entity of an undeclared type fails the test.
struct SSource
{
    std::vector<SEntityDecl> decls = ShippedDeclarations();
    SMapContent content;
};

std::unique_ptr<SSource> ReadSource(const std::string& name)
{
    auto source = std::make_unique<SSource>();
    std::vector<std::string> skipped;
    EXPECT_TRUE(ReadMapSource(SourceText(name), source->decls, source->content, name, &skipped)) << name;
    EXPECT_TRUE(skipped.empty()) << name << " skips " << (skipped.empty() ? "" : skipped.front());
    return source;
}

std::string Param(const SEditorEntity& entity, const char* key)
{
    const auto found = entity.params.find(key);
    return found == entity.params.end() ? std::string() : found->second;
}

// The body of a Lua function, from "function Name(" to the first line that is "end".
std::string LuaFunctionBody(const std::string& script, const std::string& name)
{
    const size_t start = script.find("function " + name + "(");
    if (start == std::string::npos)
    {
        return std::string();
    }
    const size_t end = script.find("\nend", start);
    return script.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// True when a line of the text file is exactly the key.
bool TextFileHasKey(const fs::path& file, const std::string& key)
{
    if (!fs::is_regular_file(file))
    {
        return false;
    }
    const std::string text = testing_support::ReadFileText(file);
    size_t at = 0;
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line == key)
        {
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool SegmentsCross(CVec2 a, CVec2 b, CVec2 c, CVec2 d)
{
    auto side = [](CVec2 p, CVec2 q, CVec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const float d1 = side(c, d, a);
    const float d2 = side(c, d, b);
    const float d3 = side(a, b, c);
    const float d4 = side(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

bool Inside(const SEditorBlock& block, CVec2 p)
{
    bool in = false;
    const uint32_t n = std::min(block.vertexCount, kMaxBlockVertices);
    for (uint32_t i = 0, j = n - 1; i < n; j = i++)
    {
        const CVec2 a = block.vertices[i];
        const CVec2 b = block.vertices[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
        {
            in = !in;
        }
    }
    return in;
}

float Sum(const CColorF& c)
{
    return c.r + c.g + c.b;
}
} // namespace

TEST(PackSources, EachReadsWithNoEntitySkippedAndWritesBackByteIdentical)
{
    for (const char* name : kPackMaps)
    {
        const std::string text = SourceText(name);
        const std::unique_ptr<SSource> source = ReadSource(name);
        EXPECT_FALSE(source->content.blocks.empty()) << name;
        EXPECT_EQ(WriteMapSource(source->content.variables, source->content.blocks, source->content.entities), text)
            << name << ": not in the editor's exact form";
    }
}

TEST(PackSources, ThePackPlacesEveryTypeLightKindBlockFlagMaterialAndEPolygon)
{
    std::set<std::string> types;
    std::set<std::string> lightKinds; // "light", "light named", "light_dir", "light_dir named"
    uint32_t flags = 0;
    std::set<std::string> materials;
    std::set<size_t> ePolygonSizes;
    for (const char* name : kPackMaps)
    {
        const std::unique_ptr<SSource> source = ReadSource(name);
        for (const auto& block : source->content.blocks)
        {
            flags |= block->flags;
            materials.insert(WideToNarrow(block->material));
        }
        for (const auto& entity : source->content.entities)
        {
            types.insert(entity->type);
            if (entity->type == "light" || entity->type == "light_dir")
            {
                lightKinds.insert(entity->type + (Param(*entity, "name").empty() ? "" : " named"));
            }
            if (!entity->attachedBlocks.empty())
            {
                ePolygonSizes.insert(entity->attachedBlocks.size());
            }
        }
    }
    for (const char* type :
         {"level_script", "trigger", "trigger_once", "trigger_scr", "trigger_scr_once", "usable", "light", "ladder",
          "pos_node", "rigid_body", "joint_rev", "brkbl_body", "bgrobj", "hltext", "player", "enemy", "cschar",
          "weapon", "wpequip", "spawner", "cutscene", "light_ambient", "light_dir"})
    {
        EXPECT_TRUE(types.count(type)) << "no map places " << type;
    }
    EXPECT_EQ(lightKinds, (std::set<std::string>{"light", "light named", "light_dir", "light_dir named"}));
    for (const uint32_t flag : {kBlockSolid, kBlockAmbientOnly, kBlockAlphaBlend, kBlockInvisible, kBlockStatic,
                                kBlockConcrete, kBlockMetal, kBlockFlesh, kBlockWood})
    {
        EXPECT_TRUE(flags & flag) << "no block has the flag " << flag;
    }
    // Every level material the content generator makes.
    std::set<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(testing_support::DataDir() / "textures/level"))
    {
        if (entry.path().extension() == ".mat")
        {
            shipped.insert("textures/level/" + entry.path().filename().string());
        }
    }
    EXPECT_GE(shipped.size(), 10u);
    EXPECT_EQ(materials, shipped);
    EXPECT_TRUE(ePolygonSizes.count(1)) << "an e-polygon of one block";
    EXPECT_TRUE(ePolygonSizes.count(2)) << "an e-polygon of two blocks";
}

TEST(PackSources, EachMapHasOnePlayerItsScriptItsFunctionsItsTextsAndAnExitThatEndsIt)
{
    const fs::path data = testing_support::DataDir();
    for (const char* name : kPackMaps)
    {
        const std::unique_ptr<SSource> source = ReadSource(name);
        const std::string scriptPath = std::string("maps/") + name + ".lua";
        ASSERT_TRUE(fs::is_regular_file(data / scriptPath)) << scriptPath;
        const std::string script = testing_support::ReadFileText(data / scriptPath);
        int players = 0;
        int scripts = 0;
        bool exitEnds = false;
        std::set<std::string> names;
        for (const auto& entity : source->content.entities)
        {
            const std::string& type = entity->type;
            players += type == "player";
            if (type == "level_script")
            {
                ++scripts;
                EXPECT_EQ(Param(*entity, "script"), scriptPath) << name;
            }
            const std::string entityName = Param(*entity, "name");
            const std::string target = Param(*entity, "target");
            // Script-calling kinds name a function of the level script.
            if (type == "trigger_scr" || type == "trigger_scr_once" || type == "usable" ||
                (type == "brkbl_body" && !target.empty()))
            {
                EXPECT_FALSE(LuaFunctionBody(script, target).empty()) << name << ": " << type << " calls " << target;
            }
            if (type == "trigger_scr_once" && entityName == "exit")
            {
                exitEnds = LuaFunctionBody(script, target).find("mission_complete()") != std::string::npos;
            }
            if (type == "hltext" || type == "usable")
            {
                const std::string key = Param(*entity, type == "hltext" ? "text" : "aname");
                ASSERT_FALSE(key.empty()) << name;
                if (key[0] == '$')
                {
                    EXPECT_TRUE(TextFileHasKey(data / "text/en" / (std::string(name) + ".txt"), key.substr(1)) ||
                                TextFileHasKey(data / "text/en/_default.txt", key.substr(1)))
                        << name << ": no text " << key;
                }
            }
            for (const char* key : {"csfile", "texture"})
            {
                const std::string path = Param(*entity, key);
                if (!path.empty())
                {
                    EXPECT_TRUE(fs::is_regular_file(data / path)) << name << ": " << path;
                }
            }
            if (!entityName.empty() && type != "wpequip")
            {
                names.insert(entityName);
            }
        }
        // A cutscene's script reads, and the characters it directs stand in the map.
        for (const auto& entity : source->content.entities)
        {
            if (entity->type != "cutscene")
            {
                continue;
            }
            SCutsceneScript cutscene;
            const std::string path = Param(*entity, "csfile");
            ASSERT_TRUE(ParseCutsceneScript(testing_support::ReadFileText(data / path), cutscene, NarrowToWide(path)))
                << name << ": " << path;
            CompileCutsceneScript(cutscene, NarrowToWide(path));
            EXPECT_FALSE(cutscene.timed.empty()) << path;
            for (const std::string& character : cutscene.namedCharacters)
            {
                EXPECT_TRUE(names.count(character)) << path << " directs " << character;
            }
        }
        // The plain triggers hand "__trigger" to an entity of their map.
        for (const auto& entity : source->content.entities)
        {
            if (entity->type == "trigger" || entity->type == "trigger_once")
            {
                EXPECT_TRUE(names.count(Param(*entity, "target"))) << name << ": " << Param(*entity, "target");
            }
        }
        EXPECT_EQ(players, 1) << name;
        EXPECT_EQ(scripts, 1) << name;
        EXPECT_TRUE(exitEnds) << name << ": the exit trigger's function calls no mission_complete()";
    }
}

TEST(PackMaps, TheBuildCompiledEachMapValidAndSmall)
{
    for (const char* name : kPackMaps)
    {
        const fs::path path = testing_support::DataDir() / "maps" / (std::string(name) + ".gcm");
        SMapData map;
        ASSERT_TRUE(ReadCompiledMap(path.wstring(), map)) << path;
        std::string error;
        EXPECT_TRUE(ValidateMapData(map, &error)) << name << ": " << error;
        EXPECT_FALSE(map.lights.empty()) << name << " has named lights";
        // The tutorial 2 to 4 regions, a mission at most 12 (a render block per region).
        const size_t regions = map.renderBlocks.size();
        if (std::string(name) == "tutorial")
        {
            EXPECT_GE(regions, 2u);
            EXPECT_LE(regions, 4u);
        }
        else
        {
            EXPECT_LE(regions, 12u) << name;
        }
        map.Free();
    }
}

// Each compiled map in the running game, headless: no failed load, every entity type known (save
// those not built yet), each named point light brighter than the ambient near it, and behind a solid
// block darker than at the same distance in the open.
TEST(PackMaps, EachLoadsInTheGameAndIsLitWhereItsLightsStand)
{
    for (const char* name : kPackMaps)
    {
        SCOPED_TRACE(name);
        const std::unique_ptr<SSource> source = ReadSource(name);
        map_test::CMapApp app;
        for (const char* folder : {"maps", "textures", "anim", "player", "sound"})
        {
            fs::copy(testing_support::DataDir() / folder, folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        CGameMap* map = app.StartMap(NarrowToWide(std::string("maps/") + name + ".gcm"));
        ASSERT_NE(map, nullptr);
        app.Step();
        ASSERT_EQ(map->loaded, 1);
        const std::string log = map_test::CMapApp::Log();
        EXPECT_EQ(log.find("GMP: LOAD - failed"), std::string::npos) << log;
        // A type the game does not know is logged; only a declared type that later work registers
        // may be missing still (none, once every level entity is built).
        const std::string unknown = "EMGR: Entity doesn't exist: ";
        for (size_t at = log.find(unknown); at != std::string::npos; at = log.find(unknown, at + 1))
        {
            const std::string type = log.substr(at + unknown.size(), log.find('\n', at) - at - unknown.size());
            const bool declared = std::any_of(source->decls.begin(), source->decls.end(),
                                              [&](const SEntityDecl& decl) { return decl.Name() == type; });
            EXPECT_TRUE(declared && FindEntityType(type.c_str()) == nullptr) << "unknown type " << type;
        }
        // Every light on, whatever the level script did at the start.
        for (const std::unique_ptr<SGameMapLight>& light : map->lights)
        {
            light->state = 1;
        }
        map->UpdateLightmap(1);
        const float ambient = Sum(map->ambientColour);
        int shadowsSeen = 0;
        for (const auto& entity : source->content.entities)
        {
            if (entity->type != "light" || Param(*entity, "name").empty())
            {
                continue;
            }
            const std::string lampName = Param(*entity, "name");
            const CVec2 lamp(entity->x, entity->y);
            const float radius = std::stof(Param(*entity, "radius"));
            SGameMapLight* own = nullptr;
            for (const std::unique_ptr<SGameMapLight>& light : map->lights)
            {
                own = light->handle.x == lamp.x && light->handle.y == lamp.y ? light.get() : own;
            }
            ASSERT_NE(own, nullptr) << lampName;
            // Samples around the lamp at 0.2 and 0.5 of its reach: points on a backdrop (a drawn block
            // that is not solid) and inside no solid block, each seen directly or behind a solid
            // block. What the lamp adds there is the light with it on less the light with it off.
            for (const float reach : {0.2f, 0.5f})
            {
                std::vector<CVec2> points;
                std::vector<bool> behind;
                for (int step = 0; step < 72; ++step)
                {
                    const float angle = static_cast<float>(step) * std::numbers::pi_v<float> / 36.0f;
                    const CVec2 p(lamp.x + std::cos(angle) * radius * reach, lamp.y + std::sin(angle) * radius * reach);
                    bool onBackdrop = false;
                    bool inSolid = false;
                    bool blocked = false;
                    for (const auto& block : source->content.blocks)
                    {
                        const bool solid = (block->flags & kBlockSolid) != 0;
                        const bool owned = std::any_of(source->content.entities.begin(), source->content.entities.end(),
                                                       [&](const auto& e)
                                                       {
                                                           return std::find(e->attachedBlocks.begin(),
                                                                            e->attachedBlocks.end(),
                                                                            block.get()) != e->attachedBlocks.end();
                                                       });
                        if (Inside(*block, p))
                        {
                            inSolid = inSolid || solid;
                            onBackdrop = onBackdrop || (!solid && !owned &&
                                                        !(block->flags & (kBlockInvisible | kBlockAmbientOnly)));
                        }
                        if (solid && !owned)
                        {
                            const uint32_t n = std::min(block->vertexCount, kMaxBlockVertices);
                            for (uint32_t i = 0; i < n; ++i)
                            {
                                blocked = blocked ||
                                          SegmentsCross(lamp, p, block->vertices[i], block->vertices[(i + 1) % n]);
                            }
                        }
                    }
                    if (onBackdrop && !inSolid)
                    {
                        points.push_back(p);
                        behind.push_back(blocked);
                    }
                }
                std::vector<float> on;
                for (const CVec2& p : points)
                {
                    on.push_back(Sum(map->SampleLight(p)));
                }
                own->state = 0;
                map->UpdateLightmap(1);
                std::vector<float> open;
                std::vector<float> shadowed;
                for (size_t i = 0; i < points.size(); ++i)
                {
                    const float added = on[i] - Sum(map->SampleLight(points[i]));
                    if (!behind[i])
                    {
                        EXPECT_GT(on[i], ambient + 0.05f) << lampName << " at " << reach;
                    }
                    (behind[i] ? shadowed : open).push_back(added);
                }
                own->state = 1;
                map->UpdateLightmap(1);
                if (!open.empty() && !shadowed.empty())
                {
                    ++shadowsSeen;
                    // Soft edges and occlusion near walls vary single points; the means hold.
                    const auto mean = [](const std::vector<float>& v)
                    { return std::accumulate(v.begin(), v.end(), 0.0f) / static_cast<float>(v.size()); };
                    EXPECT_GT(mean(open), 0.05f) << lampName << " at " << reach;
                    EXPECT_LT(mean(shadowed), 0.5f * mean(open)) << lampName << " at " << reach;
                }
            }
        }
        EXPECT_GE(shadowsSeen, 1) << "a named light with a solid block in its reach";
    }
}

// The tutorial's source opened in the map editor and compiled from its options menu: the same map
// as the build's compile.
class PackEditorCompile : public editor_run::EditorRunTest
{
protected:
    void SetUp() override
    {
        EditorRunTest::SetUp();
        fs::copy_file(testing_support::DataDir() / "maps/src/tutorial.gmf", "maps/tutorial.gmf");
    }
};

TEST_F(PackEditorCompile, TheTutorialCompiledInTheEditorIsTheBuildsMap)
{
    const fs::path folder = fs::current_path();
    OpenEditor().Then(
        [this, folder]
        {
            m_script.boxAnswers.push_back(plat::MessageAnswer::No); // nothing to save first
            m_script.files.push_back((folder / "maps/tutorial.gmf").wstring());
        });
    ChooseOption(L"Open LEV File")
        .Then(
            [this, folder]
            {
                ASSERT_EQ(editor_run::Editor()->m_entities.size(), ReadSource("tutorial")->content.entities.size());
                m_script.files.push_back((folder / "maps/tutorial.gcm").wstring());
            });
    ChooseOption(L"Compile map")
        .Then(
            []
            {
                const std::vector<uint8_t> compiled = compiler_test::Gunzip("maps/tutorial.gcm");
                ASSERT_FALSE(compiled.empty());
                EXPECT_TRUE(compiled == compiler_test::Gunzip(testing_support::DataDir() / "maps/tutorial.gcm"));
            });
    m_run.Run();
}

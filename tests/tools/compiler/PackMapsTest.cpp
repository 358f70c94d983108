// The tutorial and the default pack's missions: their map sources as the editor reads and writes
// them, what they place across the pack, their level scripts and texts, the maps the build compiled
// from them (valid, loaded by the game without a failure or an unknown type, lit where their lights
// stand and shadowed behind solid blocks), and the tutorial compiled from the running map editor.
#include "characters/actors/Character.h"
#include "characters/actors/Player.h"
#include "characters/anim/CharBody.h"
#include "characters/cutscene/Cutscene.h"
#include "characters/cutscene/CutsceneScript.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/gui/GuiWidget.h"
#include "core/input/ActionBindings.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Camera.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptEngine.h"
#include "core/text/Text.h"
#include "level/entities/InfoBox.h"
#include "level/entities/LevelScript.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/MapData.h"
#include "level/map/MapValidation.h"
#include "platform/StringUtil.h"
#include "tests/core/text/ShownText.h"
#include "tests/level/map/MapTestSupport.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/compiler/CompilerTestSupport.h"
#include "tests/tools/editor/EditorRun.h"
#include "tools/compiler/MapCompiler.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/MapSource.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <numbers>
#include <regex>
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
    SMapReadReport report;
    EXPECT_TRUE(ReadMapSource(SourceText(name), source->decls, source->content, name, &report)) << name;
    EXPECT_TRUE(report.leftOut.empty()) << name << " leaves out "
                                        << (report.leftOut.empty() ? "" : report.leftOut.front().what);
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

// A block no entity owns: level geometry that stays where it is.
bool Owned(const SMapContent& content, const SEditorBlock* block)
{
    return std::any_of(content.entities.begin(), content.entities.end(),
                       [&](const auto& e)
                       {
                           return std::find(e->attachedBlocks.begin(), e->attachedBlocks.end(), block) !=
                                  e->attachedBlocks.end();
                       });
}

CRect Bounds(const SEditorBlock& block)
{
    CRect box(1e9f, 1e9f, -1e9f, -1e9f);
    const uint32_t n = std::min(block.vertexCount, kMaxBlockVertices);
    for (uint32_t i = 0; i < n; ++i)
    {
        box.x1 = std::min(box.x1, block.vertices[i].x);
        box.y1 = std::min(box.y1, block.vertices[i].y);
        box.x2 = std::max(box.x2, block.vertices[i].x);
        box.y2 = std::max(box.y2, block.vertices[i].y);
    }
    return box;
}

// The player's standing box across, in pixels.
constexpr float kPlayerWidth = (g_CharBoxStand.x2 - g_CharBoxStand.x1) * kPixelsPerMetre;
// How far from a ladder's middle the player climbs it, in pixels.
constexpr float kLadderSideOffset = 16.0f;

// The player's actions, held by the test as the input update would set them, for the object's life.
class CHeldActions
{
public:
    explicit CHeldActions(map_test::CMapApp& app) : m_app(app) { InitActionBindings(); }

    ~CHeldActions() { FreeActionBindings(); }

    CHeldActions(const CHeldActions&) = delete;
    CHeldActions& operator=(const CHeldActions&) = delete;

    /// Fixed steps with exactly these actions down.
    void Step(const std::vector<int32_t>& held, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            for (size_t a = 0; a < g_ActionBindings->size(); ++a)
            {
                SActionBinding& binding = (*g_ActionBindings)[a];
                binding.wasDown = binding.down;
                binding.down = std::find(held.begin(), held.end(), static_cast<int32_t>(a)) != held.end();
            }
            m_app.Step();
        }
    }

private:
    map_test::CMapApp& m_app;
};

// The ladder shapes of the running level, their bounds in metres.
std::vector<CRect> LadderShapes()
{
    std::vector<CRect> shapes;
    for (const b2Body* body = g_PhysicsWorld->GetB2World()->GetBodyList(); body; body = body->GetNext())
    {
        for (const b2Fixture* shape = body->GetFixtureList(); shape; shape = shape->GetNext())
        {
            CVec2 vertices[b2_maxPolygonVertices];
            int32_t count = 0;
            if (shape->GetFilterData().categoryBits != 2 || !GetWorldPolygon(shape, vertices, count))
            {
                continue;
            }
            CRect bounds(1e9f, 1e9f, -1e9f, -1e9f);
            for (int32_t v = 0; v < count; ++v)
            {
                bounds = CRect(std::min(bounds.x1, vertices[v].x), std::min(bounds.y1, vertices[v].y),
                               std::max(bounds.x2, vertices[v].x), std::max(bounds.y2, vertices[v].y));
            }
            shapes.push_back(bounds);
        }
    }
    return shapes;
}

// Whether a solid shape of the level holds the point (metres).
bool SolidAt(CVec2 p)
{
    for (const b2Body* body = g_PhysicsWorld->GetB2World()->GetBodyList(); body; body = body->GetNext())
    {
        if (body->GetType() != b2_staticBody)
        {
            continue;
        }
        for (const b2Fixture* shape = body->GetFixtureList(); shape; shape = shape->GetNext())
        {
            const b2Filter& filter = shape->GetFilterData();
            if (filter.categoryBits == 1 && filter.groupIndex == 0 && shape->TestPoint(b2Vec2(p.x, p.y)))
            {
                return true;
            }
        }
    }
    return false;
}

// A floor beside a ladder's top: the side it lies on (-1 left, 1 right) and the x of its edge toward
// the ladder's middle, in metres.
struct SLadderFloor
{
    int side;
    float edge;
};

// The floors beside the ladder's top of the running level: on each side, the first solid point out
// from its middle just below its top, within a player's width past its side, where the level is free
// just above the top.
std::vector<SLadderFloor> FloorsBesideTop(const CRect& ladder)
{
    constexpr float kStep = 0.05f; // a pixel
    const float middle = (ladder.x1 + ladder.x2) / 2.0f;
    const float width = g_CharBoxStand.x2 - g_CharBoxStand.x1;
    std::vector<SLadderFloor> floors;
    for (const int side : {-1, 1})
    {
        const float s = static_cast<float>(side);
        const float limit = (ladder.x2 - ladder.x1) / 2.0f + width;
        for (float d = kStep; d <= limit; d += kStep)
        {
            const float x = middle + s * d;
            if (SolidAt(CVec2(x, ladder.y1 + kStep)))
            {
                if (!SolidAt(CVec2(x + s * kStep, ladder.y1 - kStep)))
                {
                    floors.push_back({side, x - s * kStep});
                }
                break;
            }
        }
    }
    return floors;
}

// Puts the player on his feet at x on the floor whose top is at y (metres), facing as asked, and lets
// him settle. Jump first lets go of a ladder he may be on.
void PlacePlayer(CHPlayer& player, CHeldActions& held, float x, float floorY, bool facingRight)
{
    EntityParamMap place{{"x", std::to_string(x * kPixelsPerMetre)},
                         {"y", std::to_string((floorY - kCharFootOffset) * kPixelsPerMetre)},
                         {"dir", facingRight ? "1" : "0"}};
    held.Step({g_ActJump});
    player.SetParams(&place);
    held.Step({}, 15);
}

// Starts a shipped map with the game's own content copied beside it and runs its first step. Null
// unless it loaded.
CGameMap* StartShippedMap(map_test::CMapApp& app, const char* name)
{
    for (const char* folder : {"maps", "textures", "anim", "player", "sound"})
    {
        fs::copy(testing_support::DataDir() / folder, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    CGameMap* map = app.StartMap(NarrowToWide(std::string("maps/") + name + ".gcm"));
    if (!map)
    {
        return nullptr;
    }
    app.Step();
    return map->IsLoaded() ? map : nullptr;
}

// The game's own font, which lays out every text the pack shows. Whether it is ready.
bool CreateGameFont(CFont& font)
{
    font.Create(&g_Renderer->GetStateCache(), L"engine/e_font.png", L"engine/e_font.dat", 1.0f);
    return font.IsReady();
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

// No route leaves a map: the open space the player starts in, filled in cells of 4 pixels through
// everything but the level's fixed solid blocks, never reaches the left, right or bottom edge of the
// box round those blocks. Where it reaches the top (a map open to the sky), every spot to stand on
// that it reaches lies far enough below the top that no jump, lean, climb or crate stacked on
// another takes the player over the walls at the sides.
TEST(PackSources, NoRouteLeavesAnyMap)
{
    constexpr float kCell = 4.0f;
    constexpr float kReach = 200.0f; // more than a jump with its lean and a climb onto a ledge
    const auto check = [&](const char* name)
    {
        SCOPED_TRACE(name);
        const std::unique_ptr<SSource> source = ReadSource(name);
        std::vector<const SEditorBlock*> walls;
        CRect box(1e9f, 1e9f, -1e9f, -1e9f);
        for (const auto& block : source->content.blocks)
        {
            if ((block->flags & kBlockSolid) && !Owned(source->content, block.get()))
            {
                walls.push_back(block.get());
                const CRect b = Bounds(*block);
                box = CRect(std::min(box.x1, b.x1), std::min(box.y1, b.y1), std::max(box.x2, b.x2),
                            std::max(box.y2, b.y2));
            }
        }
        const int columns = static_cast<int>(std::ceil(box.Width() / kCell));
        const int rows = static_cast<int>(std::ceil(box.Height() / kCell));
        std::vector<uint8_t> solid(static_cast<size_t>(columns * rows), 0);
        for (int row = 0; row < rows; ++row)
        {
            for (int column = 0; column < columns; ++column)
            {
                const CVec2 centre(box.x1 + (static_cast<float>(column) + 0.5f) * kCell,
                                   box.y1 + (static_cast<float>(row) + 0.5f) * kCell);
                solid[static_cast<size_t>(row * columns + column)] =
                    std::any_of(walls.begin(), walls.end(), [&](const SEditorBlock* w) { return Inside(*w, centre); });
            }
        }
        CVec2 start;
        for (const auto& entity : source->content.entities)
        {
            start = entity->type == "player" ? CVec2(entity->x, entity->y) : start;
        }
        std::vector<uint8_t> reached(solid.size(), 0);
        std::vector<int> open{static_cast<int>((start.y - box.y1) / kCell) * columns +
                              static_cast<int>((start.x - box.x1) / kCell)};
        ASSERT_FALSE(solid[static_cast<size_t>(open.back())]) << "the player starts in a wall";
        reached[static_cast<size_t>(open.back())] = 1;
        bool sky = false;
        float highestStand = 1e9f;
        while (!open.empty())
        {
            const int cell = open.back();
            open.pop_back();
            const int row = cell / columns;
            const int column = cell % columns;
            const CVec2 at(box.x1 + static_cast<float>(column) * kCell, box.y1 + static_cast<float>(row) * kCell);
            ASSERT_GT(column, 0) << "the open space reaches the map's left edge at y " << at.y;
            ASSERT_LT(column, columns - 1) << "the open space reaches the map's right edge at y " << at.y;
            ASSERT_LT(row, rows - 1) << "the open space reaches the map's bottom at x " << at.x;
            sky = sky || row == 0;
            if (solid[static_cast<size_t>(cell + columns)])
            {
                highestStand = std::min(highestStand, at.y + kCell);
            }
            for (const int next : {cell - 1, cell + 1, row > 0 ? cell - columns : cell, cell + columns})
            {
                if (!solid[static_cast<size_t>(next)] && !reached[static_cast<size_t>(next)])
                {
                    reached[static_cast<size_t>(next)] = 1;
                    open.push_back(next);
                }
            }
        }
        if (sky)
        {
            EXPECT_GE(highestStand - box.y1, kReach) << "a spot under the open sky at y " << highestStand
                                                     << " lies too near the top of the walls at y " << box.y1;
        }
    };
    for (const char* name : kPackMaps)
    {
        check(name);
    }
}

// Every usable area and ladder is at least as wide as the player, so that he need not stand within a
// few pixels of one to use or climb it.
TEST(PackSources, UsableAreasAndLaddersAreAtLeastThePlayersWidth)
{
    int seen = 0;
    for (const char* name : kPackMaps)
    {
        const std::unique_ptr<SSource> source = ReadSource(name);
        for (const auto& entity : source->content.entities)
        {
            if (entity->type != "usable" && entity->type != "ladder")
            {
                continue;
            }
            for (const SEditorBlock* block : entity->attachedBlocks)
            {
                ++seen;
                EXPECT_GE(Bounds(*block).Width(), kPlayerWidth)
                    << name << ": " << entity->type << " " << Param(*entity, "name") << " at " << entity->x;
            }
        }
    }
    EXPECT_GE(seen, 5);
}

// The hints and goals a level script hands the info box, and the goal it draws: every function of the
// script that takes no arguments (its callbacks and the functions its triggers, usable areas and
// cutscenes call) is called twice in the running level, and every text the info box received is
// kept, as is every goal the script was to draw.
namespace
{
struct SScriptTexts
{
    std::set<std::string> hints;
    std::set<std::string> goals;
};

SScriptTexts CollectScriptTexts(const std::string& script)
{
    SScriptTexts texts;
    auto* level = static_cast<CLevelScript*>(g_EntityManager->FindByType("level_script"));
    auto* infoBox = static_cast<CInfoBox*>(g_EntityManager->FindByType("_ibox"));
    EXPECT_TRUE(level && level->GetEngine() && infoBox) << "the level's script and info box";
    if (!level || !level->GetEngine() || !infoBox)
    {
        return texts;
    }
    std::vector<std::string> functions;
    const std::regex function(R"(\bfunction (\w+)\(\))");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), function); it != std::sregex_iterator(); ++it)
    {
        functions.push_back((*it)[1]);
    }
    const auto collect = [&]
    {
        for (const SInfoBoxEntry& entry : infoBox->GetQueue())
        {
            texts.hints.insert(entry.text);
        }
        for (const SScriptGlobal& global : level->GetEngine()->CollectGlobals())
        {
            if (global.name == "sGoal" && !global.text.empty())
            {
                texts.goals.insert(global.text);
            }
        }
    };
    collect();
    for (int round = 0; round < 2; ++round)
    {
        for (const std::string& name : functions)
        {
            EntityParamMap call{{"__sfunc", name}};
            level->SetParams(&call);
            collect();
        }
    }
    EXPECT_TRUE(level->GetEngine()->IsOk()) << "a function of the script failed";
    return texts;
}
} // namespace

// Every text the pack shows is read whole at 640 x 480: each world hint in its box and each hint of
// the level script in the info box, laid out by the game's own font with its word wrap (as many lines
// as the box holds, no word wider than it), a hint in the info box as one paragraph; and each goal
// where the script's draw_text puts it, line under line from its point, every line whole on the
// screen below the HUD and clear of every line of the in-game menu, which opens over the goal.
TEST(PackMaps, EveryTextThePackShowsFitsWhereItIsDrawn)
{
    constexpr float kGoalTop = 396.0f; // the world hints end above it
    int checked = 0;
    for (const char* name : kPackMaps)
    {
        SCOPED_TRACE(name);
        map_test::CMapApp app;
        CGameMap* map = StartShippedMap(app, name);
        ASSERT_NE(map, nullptr);
        CFont font;
        ASSERT_TRUE(CreateGameFont(font));
        const auto expand = [](const std::string& text)
        {
            const std::wstring expanded = ExpandText(text);
            EXPECT_EQ(expanded.find(L'_'), std::wstring::npos) << text << ": a key without its text";
            return expanded;
        };
        const auto fits = [&](const std::string& source, float width, float height, float scale)
        {
            const std::wstring text = expand(source);
            std::wstring layout;
            int32_t lines = 0;
            ASSERT_TRUE(font.LayoutText(text, kFontWordWrap, width, 1e4f, scale, layout, lines)) << source;
            EXPECT_LE(static_cast<float>(lines) * kFontLineUnits * scale, height)
                << source << " takes " << lines << " lines:\n"
                << WideToNarrow(layout);
            float word = 0.0f;
            for (const wchar_t c : text + L" ")
            {
                word = c == L' ' || c == L'\n' ? 0.0f : word + font.GetAdvance(c) * scale;
                EXPECT_LT(word, width) << source << ": a word wider than its box";
            }
            ++checked;
        };
        const std::unique_ptr<SSource> source = ReadSource(name);
        for (const auto& entity : source->content.entities)
        {
            if (entity->type == "hltext")
            {
                fits(Param(*entity, "text"), 2.0f * std::stof(Param(*entity, "ext_x")),
                     2.0f * std::stof(Param(*entity, "ext_y")), 1.0f);
            }
        }
        const std::string script = testing_support::ReadFileText(fs::path(testing_support::DataDir()) / "maps" /
                                                                 (std::string(name) + ".lua"));
        const SScriptTexts texts = CollectScriptTexts(script);
        const float infoWidth = CInfoBox::kTextRight - CInfoBox::kTextLeft;
        const float infoHeight = CInfoBox::kTextBottom - CInfoBox::kTextTop;
        for (const std::string& hint : texts.hints)
        {
            fits(hint, infoWidth, infoHeight, 1.0f);
            // A line break of its own would end a line of the box early and leave a word or two alone.
            std::wstring layout;
            int32_t lines = 0;
            font.LayoutText(expand(hint), kFontWordWrap, infoWidth, infoHeight, 1.0f, layout, lines);
            EXPECT_EQ(expand(hint).find(L'\n'), std::wstring::npos)
                << hint << " is not one paragraph in the info box:\n"
                << WideToNarrow(layout);
        }
        EXPECT_GE(texts.hints.size(), 2u);
        // The goal, at the point of the draw_text call.
        std::smatch call;
        const std::regex drawText(R"(draw_text\(\w+, (\d+), (\d+), [^,]+\([^)]*\), ([\d.]+)\))");
        ASSERT_TRUE(std::regex_search(script, call, drawText)) << "the goal's draw_text";
        const float x = std::stof(call[1]);
        const float y = std::stof(call[2]);
        const float scale = std::stof(call[3]);
        for (const std::string& goal : texts.goals)
        {
            const std::wstring lines = expand(goal);
            float lineY = y;
            for (size_t start = 0; start <= lines.size(); lineY += kFontLineUnits * scale)
            {
                const size_t end = std::min(lines.find(L'\n', start), lines.size());
                float width = 0.0f;
                for (size_t i = start; i < end; ++i)
                {
                    width += font.GetAdvance(lines[i]) * scale;
                }
                const std::string line = WideToNarrow(lines.substr(start, end - start));
                EXPECT_TRUE(x >= 4.0f && x + width <= 636.0f) << "\"" << line << "\" runs from x " << x << " to "
                                                              << x + width;
                EXPECT_TRUE(lineY - 7.5f * scale >= kGoalTop && lineY + 7.5f * scale <= 476.0f)
                    << "\"" << line << "\" stands at y " << lineY;
                for (const auto& menuLine : CGameMapTestAccess(map).MenuRoot()->GetChildren())
                {
                    const bool clear = menuLine->m_caption.empty() || x + width <= menuLine->m_x ||
                                       x >= menuLine->m_x + menuLine->m_width ||
                                       lineY + 7.5f * scale <= menuLine->m_y ||
                                       lineY - 7.5f * scale >= menuLine->m_y + menuLine->m_height;
                    EXPECT_TRUE(clear) << "\"" << line << "\" at y " << lineY << " lies across the in-game menu's \""
                                       << WideToNarrow(menuLine->m_caption) << "\"";
                }
                start = end + 1;
            }
        }
        EXPECT_EQ(texts.goals.size(), 1u);
    }
    EXPECT_GE(checked, 20);
}

// What a person reads of every text the pack shows is, word for word, what the text files say: each
// world hint as its box lays it out in the level, each hint of the level script as the info box lays
// it out in front of its queue, and the goal as the script's draw_text puts it under the level, each
// caught from the game's font as its lines are drawn. In a text's source each "$KEY" stands for the
// words of its text in text/en/<map>.txt or _default.txt, whole, whatever stands beside the key.
TEST(PackMaps, EveryTextThePackShowsReadsWordForWordAsItsTextFile)
{
    int read = 0;
    for (const char* name : kPackMaps)
    {
        SCOPED_TRACE(name);
        map_test::CMapApp app;
        CGameMap* map = StartShippedMap(app, name);
        ASSERT_NE(map, nullptr);
        const std::map<std::string, std::wstring> texts = shown_text::ReadMapTexts(testing_support::DataDir(), name);
        shown_text::CShownText shown;
        // The text drawn inside the box (in the level, or on the overlay's virtual screen) reads as the
        // source's words.
        const auto readsAsWritten = [&](const std::string& source, const CRect& box, bool overlay, const char* what)
        {
            const std::vector<std::wstring> expected = shown_text::ExpectedWords(source, texts);
            std::string drawn;
            for (const shown_text::SShownBlock& block : shown.Blocks())
            {
                const CRect& b = block.bounds;
                if (block.OnOverlay() != overlay || b.x1 < box.x1 - 0.5f || b.x2 > box.x2 + 0.5f ||
                    b.y1 < box.y1 - 0.5f || b.y2 > box.y2 + 0.5f)
                {
                    continue;
                }
                if (block.Words() == expected)
                {
                    ++read;
                    return;
                }
                drawn += "\n  \"" + block.Shown() + "\"";
            }
            ADD_FAILURE() << what << " " << source << " is to read \"" << shown_text::Joined(expected)
                          << "\"; drawn there:" << (drawn.empty() ? " nothing" : drawn);
        };

        app.DrawFrame();
        const std::unique_ptr<SSource> source = ReadSource(name);
        for (const auto& entity : source->content.entities)
        {
            if (entity->type == "hltext")
            {
                const float extX = std::stof(Param(*entity, "ext_x"));
                const float extY = std::stof(Param(*entity, "ext_y"));
                readsAsWritten(Param(*entity, "text"),
                               CRect(entity->x - extX, entity->y - extY, entity->x + extX, entity->y + extY), false,
                               "the world hint");
            }
        }

        const std::string script = testing_support::ReadFileText(fs::path(testing_support::DataDir()) / "maps" /
                                                                 (std::string(name) + ".lua"));
        const SScriptTexts scriptTexts = CollectScriptTexts(script);
        auto* infoBox = static_cast<CInfoBox*>(g_EntityManager->FindByType("_ibox"));
        auto* level = static_cast<CLevelScript*>(g_EntityManager->FindByType("level_script"));
        ASSERT_TRUE(infoBox && level && level->GetEngine());
        for (const std::string& hint : scriptTexts.hints)
        {
            // The hint takes the front of the queue, as if it had come up in its turn.
            EntityParamMap front{{"text", hint}, {"time", "5"}, {"i", "3"}};
            infoBox->SetParams(&front);
            shown.Clear();
            app.DrawFrame();
            readsAsWritten(hint, CRect(CInfoBox::kTextLeft, CInfoBox::kTextTop, CInfoBox::kTextRight, CInfoBox::kTextBottom),
                           true, "the info box's hint");
        }
        EXPECT_FALSE(scriptTexts.hints.empty());
        for (const std::string& goal : scriptTexts.goals)
        {
            // The goal is drawn while its time lasts.
            for (const SScriptGlobal& global : {SScriptGlobal{kScriptTypeString, false, 0.0, goal, "sGoal"},
                                                SScriptGlobal{kScriptTypeNumber, false, 8.0, "", "fGoalTime"}})
            {
                ASSERT_TRUE(level->GetEngine()->SetGlobal(global)) << global.name;
            }
            shown.Clear();
            app.DrawFrame();
            readsAsWritten(goal, CRect(0.0f, 0.0f, 640.0f, 480.0f), true, "the goal");
        }
        EXPECT_EQ(scriptTexts.goals.size(), 1u);
    }
    EXPECT_GE(read, 20);
}

// The world hints stand clear of the HUD: with the player standing on the floor under a hint, at
// rest with the cursor in the middle (the camera a little above his waist, at the game's zoom), the
// hint's box lies below the weapon panel and the use box and above the goal line.
TEST(PackSources, WorldHintsStandClearOfTheHud)
{
    constexpr float kZoom = 0.75f;
    constexpr float kCameraAboveFloor = 25.0f;
    constexpr float kHudBottom = 130.0f; // the weapon panel and the open use box end above it
    constexpr float kGoalTop = 396.0f;   // the goal's lines begin below it
    int seen = 0;
    for (const char* name : kPackMaps)
    {
        const std::unique_ptr<SSource> source = ReadSource(name);
        for (const auto& entity : source->content.entities)
        {
            if (entity->type != "hltext")
            {
                continue;
            }
            ++seen;
            const float extY = std::stof(Param(*entity, "ext_y"));
            float floor = 1e9f;
            for (const auto& block : source->content.blocks)
            {
                const CRect b = Bounds(*block);
                if ((block->flags & kBlockSolid) && b.x1 <= entity->x && entity->x <= b.x2 && b.y1 >= entity->y)
                {
                    floor = std::min(floor, b.y1);
                }
            }
            const float camera = floor - kCameraAboveFloor;
            const float top = (entity->y - extY - camera) / kZoom + 240.0f;
            const float bottom = (entity->y + extY - camera) / kZoom + 240.0f;
            EXPECT_GE(top, kHudBottom) << name << ": " << Param(*entity, "text") << " at " << entity->x;
            EXPECT_LE(bottom, kGoalTop) << name << ": " << Param(*entity, "text") << " at " << entity->x;
        }
    }
    EXPECT_GE(seen, 8);
}

// The command-line compiler has nothing to warn of in a shipped map (every file its materials need,
// no part left out, a player start), and its last line says the map was written.
TEST(PackSources, EachCompilesWithoutAWarning)
{
    testing_support::ScopedTempDir out;
    for (const char* name : kPackMaps)
    {
        const std::string compiled = std::string(name) + ".gcm";
        const fs::path source = testing_support::DataDir() / "maps/src" / (std::string(name) + ".gmf");
        const compiler_test::SRun run = compiler_test::RunCompiler(
            MAP_COMPILE_PATH, compiler_test::Quoted(testing_support::DataDir()) + " " + compiler_test::Quoted(source) +
                                  " " + compiled + " --lq --no-ao");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\nmap_compile: " + compiled +
                                  " written with 0 warnings\n");
    }
}

// Where the player stops, to pick a weapon up, to use something or to take a ladder, he does not stand
// over a world hint: standing on the floor there, touching the weapon or the usable area's middle or
// beside the ladder's middle where he climbs it, his figure (from his feet to the top of his head)
// leaves every hint's box clear, so that the hint he is to read there stays readable.
TEST(PackSources, NoWorldHintIsCoveredByThePlayerWhereHeStops)
{
    const float figureHeight = (kCharFootOffset - g_CharBoxStand.y1) * kPixelsPerMetre;
    const float reach = kPlayerWidth + kLadderSideOffset;
    int stops = 0;
    for (const char* name : kPackMaps)
    {
        const std::unique_ptr<SSource> source = ReadSource(name);
        const SMapContent& content = source->content;
        for (const auto& stop : content.entities)
        {
            if (stop->type != "weapon" && stop->type != "usable" && stop->type != "ladder")
            {
                continue;
            }
            ++stops;
            // The floor he stands on there: the highest top of a fixed solid block at or below the place.
            float floor = 1e9f;
            for (const auto& block : content.blocks)
            {
                const CRect b = Bounds(*block);
                if ((block->flags & kBlockSolid) && !Owned(content, block.get()) && b.x1 <= stop->x &&
                    stop->x <= b.x2 && b.y1 >= stop->y - 1.0f)
                {
                    floor = std::min(floor, b.y1);
                }
            }
            ASSERT_LT(floor, 1e8f) << name << ": no floor under the " << stop->type << " at " << stop->x;
            const CRect figure(stop->x - reach, floor - figureHeight, stop->x + reach, floor);
            for (const auto& hint : content.entities)
            {
                if (hint->type != "hltext")
                {
                    continue;
                }
                const float extX = std::stof(Param(*hint, "ext_x")) + 5.0f;
                const float extY = std::stof(Param(*hint, "ext_y")) + 5.0f;
                const CRect box(hint->x - extX, hint->y - extY, hint->x + extX, hint->y + extY);
                EXPECT_FALSE(box.x1 < figure.x2 && figure.x1 < box.x2 && box.y1 < figure.y2 && figure.y1 < box.y2)
                    << name << ": the player at the " << stop->type << " at (" << stop->x << ", " << stop->y
                    << ") stands over " << Param(*hint, "text") << ", whose box reaches down to y " << box.y2
                    << "; his head is at y " << figure.y1;
            }
        }
    }
    EXPECT_GE(stops, 5);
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
        CGameMap* map = StartShippedMap(app, name);
        ASSERT_NE(map, nullptr);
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
        for (const std::unique_ptr<SGameMapLight>& light : map->GetLights())
        {
            light->state = 1;
        }
        map->UpdateLightmap(1);
        const float ambient = Sum(map->GetAmbientColour());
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
            for (const std::unique_ptr<SGameMapLight>& light : map->GetLights())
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

// Runs the check on every ladder of the pack's maps, each map started anew, with its player and the
// actions the test holds for him. Answers the number of ladders.
namespace
{
int ForEachPackLadder(const std::function<void(CHPlayer*, CHeldActions&, const CRect&)>& check)
{
    int ladders = 0;
    for (const char* name : kPackMaps)
    {
        SCOPED_TRACE(name);
        map_test::CMapApp app;
        CHPlayer* player = StartShippedMap(app, name) ? FindPlayer() : nullptr;
        EXPECT_NE(player, nullptr) << "the map and its player";
        if (!player)
        {
            continue;
        }
        CHeldActions held(app);
        for (const CRect& ladder : LadderShapes())
        {
            ++ladders;
            check(player, held, ladder);
        }
    }
    return ladders;
}
} // namespace

// Every ladder of the pack takes the player to its top whichever way he faces when he takes it: he
// stands on the ladder's floor touching it (at its left edge, its middle or its right edge, wherever
// he fits), faces left or right and holds up, and within a few seconds stands on the floor at the
// ladder's top, and stays there while up is still held. He climbs beside the ladder's middle on the
// side he faces it from, turned to the other side only where he does not fit; a side that lets him
// rise partway and then holds him under a floor keeps him there for as long as up is held.
TEST(PackMaps, EveryLadderTakesThePlayerToItsTopFacingEitherWay)
{
    constexpr int kSettleSteps = 15;
    constexpr int kClimbSteps = 300; // 10 s
    constexpr float kNear = 0.1f;    // metres
    const int ladders = ForEachPackLadder(
        [&](CHPlayer* player, CHeldActions& held, const CRect& ladder)
        {
            const float middle = (ladder.x1 + ladder.x2) / 2.0f;
            const float half = (g_CharBoxStand.x2 - g_CharBoxStand.x1) / 2.0f;
            int tried[2] = {0, 0};
            for (const bool facingRight : {false, true})
            {
                for (const float x : {ladder.x1 - half + 0.1f, middle, ladder.x2 + half - 0.1f})
                {
                    PlacePlayer(*player, held, x, ladder.y2, facingRight);
                    // Only where he stands on the ladder's floor, touching the ladder.
                    const CVec2 at = player->position;
                    if (player->airborne || std::fabs(at.y + kCharFootOffset - ladder.y2) > kNear ||
                        at.x + g_CharBoxStand.x2 <= ladder.x1 || at.x + g_CharBoxStand.x1 >= ladder.x2 ||
                        player->facingRight != facingRight)
                    {
                        continue;
                    }
                    ++tried[facingRight];
                    int steps = 0;
                    const auto atTop = [&]
                    {
                        return player->GetSpecialState() == kPlayerStateNone && !player->airborne &&
                               std::fabs(player->position.y + kCharFootOffset - ladder.y1) < kNear;
                    };
                    while (!atTop() && steps < kClimbSteps)
                    {
                        held.Step({g_ActMoveUp});
                        ++steps;
                    }
                    if (!atTop())
                    {
                        ADD_FAILURE() << "the ladder at x " << middle * kPixelsPerMetre << " taken facing "
                                      << (facingRight ? "right" : "left") << " from x " << at.x * kPixelsPerMetre
                                      << ": after " << kClimbSteps / 30 << " s of up the player is at ("
                                      << player->position.x * kPixelsPerMetre << ", "
                                      << player->position.y * kPixelsPerMetre << "), his feet "
                                      << (player->position.y + kCharFootOffset - ladder.y1) * kPixelsPerMetre
                                      << " px below its top";
                        continue;
                    }
                    held.Step({g_ActMoveUp}, kSettleSteps);
                    EXPECT_TRUE(atTop()) << "the ladder at x " << middle * kPixelsPerMetre << " taken facing "
                                         << (facingRight ? "right" : "left") << ": up held at its top takes the "
                                         << "player to (" << player->position.x * kPixelsPerMetre << ", "
                                         << player->position.y * kPixelsPerMetre << ")";
                }
            }
            EXPECT_GE(tried[0], 1) << "the ladder at x " << middle * kPixelsPerMetre << " was never taken facing left";
            EXPECT_GE(tried[1], 1) << "the ladder at x " << middle * kPixelsPerMetre << " was never taken facing right";
        });
    EXPECT_GE(ladders, 2);
}

// Every cutscene of the pack shows each line of speech whole on the screen, between the black bars,
// for as long as the line is shown: laid out by the game's font as the cutscene lays it out above the
// speaker's head, and seen through the camera as the cutscene moves it, at every step. Every cutscene
// script in the maps folder is played by one of the pack's maps.
TEST(PackMaps, EveryCutsceneShowsEachLineOfSpeechWholeOnTheScreen)
{
    constexpr int kStepLimit = 30 * 120;
    std::set<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(testing_support::DataDir() / "maps"))
    {
        if (entry.path().extension() == ".csc")
        {
            scripts.insert("maps/" + entry.path().filename().string());
        }
    }
    std::set<std::string> played;
    int lines = 0;
    for (const char* name : kPackMaps)
    {
        SCOPED_TRACE(name);
        map_test::CMapApp app;
        CGameMap* map = StartShippedMap(app, name);
        ASSERT_NE(map, nullptr);
        CFont font;
        ASSERT_TRUE(CreateGameFont(font));
        std::vector<CCutscene*> cutscenes;
        SEntityFindCursor cursor;
        while (CEntity* entity = g_EntityManager->FindNextByType("cutscene", &cursor))
        {
            cutscenes.push_back(static_cast<CCutscene*>(entity));
        }
        for (CCutscene* cutscene : cutscenes)
        {
            played.insert(cutscene->GetScriptPath());
            std::set<std::string> reported; // each line's first fault
            cutscene->Start();
            for (int i = 0; i < kStepLimit && cutscene->IsPlaying(); ++i)
            {
                app.Step();
                const SCamera& camera =
                    cutscene->GetScript().cameraPath.empty() ? map->GetLevelCamera() : cutscene->GetCamera();
                // World pixels to the 640 x 480 screen through the camera, turned by its up vector.
                const auto toScreen = [&camera](float x, float y)
                {
                    const float dx = x - camera.centreX;
                    const float dy = y - camera.centreY;
                    return CVec2(320.0f + (-camera.upY * dx + camera.upX * dy) * 640.0f / camera.viewWidth,
                                 240.0f + (-camera.upX * dx - camera.upY * dy) * 480.0f / camera.viewHeight);
                };
                for (const SCutsceneSpeech& speech : cutscene->GetSpeech())
                {
                    CEntity* speakerEntity =
                        speech.byPlayer ? FindPlayer() : g_EntityManager->FindByName(speech.speaker.c_str());
                    const auto* speaker = dynamic_cast<CHCharacter*>(speakerEntity);
                    ASSERT_NE(speaker, nullptr) << speech.text;
                    const b2Body* head = speaker->GetBody()->GetLimb(kLimbHead);
                    ASSERT_NE(head, nullptr) << speech.text;
                    const float x = head->GetPosition().x * kPixelsPerMetre;
                    const float bottom = head->GetPosition().y * kPixelsPerMetre - kCutsceneSpeechLift;
                    const std::wstring text = ExpandText(speech.text);
                    std::wstring layout;
                    int32_t count = 0;
                    ASSERT_TRUE(font.LayoutText(text, kCutsceneSpeechFlags, 2.0f * kCutsceneSpeechHalfWidth,
                                                kCutsceneSpeechHeight, 1.0f, layout, count));
                    // The lines stand on the box's bottom, each centred across it.
                    float top = bottom - static_cast<float>(count) * kFontLineUnits;
                    for (size_t start = 0; start <= layout.size(); top += kFontLineUnits)
                    {
                        const size_t end = std::min(layout.find(L'\n', start), layout.size());
                        float width = 0.0f;
                        for (size_t c = start; c < end; ++c)
                        {
                            width += font.GetAdvance(layout[c]);
                        }
                        start = end + 1;
                        bool whole = true;
                        for (const float cornerX : {x - width / 2.0f, x + width / 2.0f})
                        {
                            for (const float cornerY : {top, top + kFontLineUnits})
                            {
                                const CVec2 p = toScreen(cornerX, cornerY);
                                whole = whole && p.x >= 0.0f && p.x <= 640.0f && p.y >= kCutsceneBarHeight &&
                                        p.y <= 480.0f - kCutsceneBarHeight;
                            }
                        }
                        if (!whole && reported.insert(speech.text).second)
                        {
                            const CVec2 p = toScreen(x - width / 2.0f, top);
                            ADD_FAILURE()
                                << cutscene->GetScriptPath() << ": \"" << WideToNarrow(text)
                                << "\" is not whole on the screen at " << cutscene->GetTime()
                                << " s: a line starts at (" << p.x << ", " << p.y << ") and is " << width << " px wide";
                        }
                    }
                    ++lines;
                }
            }
            EXPECT_FALSE(cutscene->IsPlaying()) << cutscene->GetScriptPath() << " does not end";
        }
    }
    EXPECT_EQ(played, scripts);
    EXPECT_GT(lines, 0);
}

// Every ladder of the pack is climbed down from its top as the README and the tutorial's hint tell, from
// every floor beside its top, with keys held and let go at a person's pace: no change sooner than 0.2 s
// (6 steps) after what it answers, no press shorter than 0.1 s. The player climbs the ladder, which
// leaves him on the floor at one side of its top; a floor on the other side he walks to. There down
// alone does nothing (a ladder is only taken while up is held). He sneaks (crouch held while moving)
// toward the opening with up held, from before the drop or pressed as he sees himself drop: at the
// edge the sneak turns him to face the floor, up catches the ladder as he drops and holds him on it at
// its top for as long as it stays held. He lets go of the sneak once he sees himself drop, of up once
// he sees himself caught, soon or late, then holds down and is carried to the floor at the ladder's
// foot, where he steps off.
TEST(PackMaps, EveryLadderIsClimbedDownAtAPersonsPaceBySneakingIntoItsOpeningWithUpHeld)
{
    constexpr int kLimit = 300;   // 10 s
    constexpr int kReaction = 6;  // 0.2 s
    constexpr float kNear = 0.1f; // metres

    struct Case
    {
        const char* name;
        bool upBeforeTheDrop; // otherwise pressed a reaction after the drop starts
        int upAfterCatch;     // steps up stays held after the catch
        int downAfterUp;      // steps from letting go of up to pressing down
    };

    const Case cases[] = {
        {"up held from before the drop, let go at once", true, kReaction, 0},
        {"up held from before the drop, let go after a second", true, 30, kReaction},
        {"up pressed as the drop starts, let go at once", false, kReaction, 0},
        {"up pressed as the drop starts, let go after a second", false, 30, kReaction},
    };
    int floors = 0;
    const int ladders = ForEachPackLadder(
        [&](CHPlayer* player, CHeldActions& held, const CRect& ladder)
        {
            const float middle = (ladder.x1 + ladder.x2) / 2.0f;
            const float half = (g_CharBoxStand.x2 - g_CharBoxStand.x1) / 2.0f;
            const auto standsAt = [&](float floorY)
            {
                return player->GetSpecialState() == kPlayerStateNone && !player->airborne &&
                       std::fabs(player->position.y + kCharFootOffset - floorY) < kNear;
            };
            const auto where = [&]
            {
                return "; he is at (" + std::to_string(player->position.x * kPixelsPerMetre) + ", " +
                       std::to_string(player->position.y * kPixelsPerMetre) + ") in state " +
                       std::to_string(player->GetSpecialState());
            };
            const std::vector<SLadderFloor> beside = FloorsBesideTop(ladder);
            EXPECT_FALSE(beside.empty()) << "no floor beside the top of the ladder at x " << middle * kPixelsPerMetre;
            floors += static_cast<int>(beside.size());
            for (const SLadderFloor& floor : beside)
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE("the ladder at x " + std::to_string(middle * kPixelsPerMetre) +
                                 ", from the floor at its " + (floor.side < 0 ? "left" : "right") + " (its edge at x " +
                                 std::to_string(floor.edge * kPixelsPerMetre) + "), " + c.name);
                    // Up to the top, as every player gets there, from standing at the foot.
                    PlacePlayer(*player, held, middle, ladder.y2, true);
                    held.Step({}, 15);
                    for (int i = 0; i < kLimit && !standsAt(ladder.y1); ++i)
                    {
                        held.Step({g_ActMoveUp});
                    }
                    ASSERT_TRUE(standsAt(ladder.y1)) << "the climb up" << where();
                    held.Step({g_ActMoveUp}, kReaction);
                    held.Step({}, 15);
                    // The floor on the other side he walks to: there he stands a step from its edge.
                    if ((player->position.x > middle) != (floor.side > 0))
                    {
                        PlacePlayer(*player, held, floor.edge + static_cast<float>(floor.side) * (half + 0.5f),
                                    ladder.y1, floor.side < 0);
                        for (int i = 0; i < kLimit && !standsAt(ladder.y1); ++i)
                        {
                            held.Step({}); // down from the jump that let go of whatever he held
                        }
                    }
                    ASSERT_TRUE(standsAt(ladder.y1) && (player->position.x > middle) == (floor.side > 0))
                        << "on the floor" << where();
                    held.Step({g_ActMoveDn}, 30);
                    EXPECT_TRUE(standsAt(ladder.y1)) << "down alone took the player off the floor at the top";
                    held.Step({}, kReaction);
                    const int32_t toward = floor.side > 0 ? g_ActMoveLf : g_ActMoveRt;
                    for (int i = 0; i < kLimit && !player->airborne; ++i)
                    {
                        c.upBeforeTheDrop ? held.Step({g_ActCrouch, toward, g_ActMoveUp})
                                          : held.Step({g_ActCrouch, toward});
                    }
                    ASSERT_TRUE(player->airborne) << "sneaking never took the player into the opening" << where();
                    // From the drop on, step by step: the sneak until a reaction after it, up until a while
                    // after the catch, then down.
                    int caught = -1;
                    int upLetGo = -1;
                    bool thrownOut = false;
                    for (int step = 0; step < kLimit && !standsAt(ladder.y2); ++step)
                    {
                        const bool up = (c.upBeforeTheDrop || step >= kReaction) &&
                                        (caught < 0 || step < caught + 1 + c.upAfterCatch);
                        if (caught >= 0 && !up && upLetGo < 0)
                        {
                            upLetGo = step;
                            EXPECT_LT(player->position.y + kCharFootOffset, ladder.y2 - 1.0f)
                                << "caught only at its foot";
                        }
                        const bool down = upLetGo >= 0 && step >= upLetGo + c.downAfterUp;
                        if (upLetGo >= 0 && step == upLetGo + c.downAfterUp)
                        {
                            EXPECT_EQ(player->GetSpecialState(), kPlayerStateLadder)
                                << "letting go of up let go of the ladder" << where();
                        }
                        std::vector<int32_t> keys;
                        if (step < kReaction)
                        {
                            keys = {g_ActCrouch, toward};
                        }
                        if (up)
                        {
                            keys.push_back(g_ActMoveUp);
                        }
                        if (down)
                        {
                            keys.push_back(g_ActMoveDn);
                        }
                        held.Step(keys);
                        if (caught < 0 && player->GetSpecialState() == kPlayerStateLadder)
                        {
                            caught = step;
                        }
                        thrownOut = thrownOut ||
                                    (caught >= 0 && upLetGo < 0 && player->GetSpecialState() != kPlayerStateLadder);
                    }
                    ASSERT_GE(caught, 0) << "up did not catch the ladder" << where();
                    EXPECT_LT(caught, kReaction + 15) << "caught only half a second after up was held";
                    EXPECT_FALSE(thrownOut) << "up held after the catch threw the player back out over the top";
                    EXPECT_TRUE(standsAt(ladder.y2)) << "down did not take the player to the foot" << where();
                    held.Step({g_ActMoveDn}, kReaction);
                }
            }
        });
    EXPECT_GE(ladders, 2);
    EXPECT_GT(floors, ladders) << "a ladder whose top has floor on both sides";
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
    OpenEditor().Then([this, folder] { m_script.files.push_back((folder / "maps/tutorial.gmf").wstring()); });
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

// Damaged saved games loaded as a player loads them, in the real program with the Warehouse running:
// through the in-game menu's "Last save", through a failed mission and through the main menu's "Load
// last save". Each is refused whole, damaged records and sound records that make no level alike; the
// running game goes on exactly as it was, and the player is told in the game's own message box, whose
// text is read back from the screen. So are a save that cannot be written (a full disk, a folder that
// cannot be written to), a refused load from the main menu and a map that does not load.
#include "characters/actors/CsChar.h"
#include "characters/actors/Enemy.h"
#include "characters/actors/Player.h"
#include "characters/actors/Spawner.h"
#include "characters/combat/WeaponPickup.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityParams.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiWidget.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "geometry/WorldScale.h"
#include "level/campaign/MissionPack.h"
#include "level/entities/BackgroundObject.h"
#include "level/entities/BreakableBody.h"
#include "level/map/CompiledMap.h"
#include "level/map/GameMap.h"
#include "level/map/MapData.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tests/level/frontend/PackMissionTest.h"
#include "tests/support/GameMapAccess.h"
#include "tests/support/MainMenuAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using menu_test::CMenuRun;
using route_test::ByCaption;

constexpr size_t kHeadBytes = CEntityManager::kSavedGameHeadBytes;
constexpr size_t kEntityHeaderBytes = 75;

CGameMap* Map()
{
    return FindGameMap();
}

void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// Where each entity's record lies in a saved game: its header, then its own record.
struct SRecordSpan
{
    std::string type;
    size_t header = 0; ///< offset of the 75-byte entity header
    size_t data = 0;   ///< offset of the entity's own record
    size_t end = 0;
};

// The running set saved as the game saves it, with the span of each entity's record.
Bytes SaveRunningGame(std::vector<SRecordSpan>& spans)
{
    Bytes content;
    EXPECT_TRUE(g_EntityManager->SaveStateToMemory(content));
    spans.clear();
    size_t at = kHeadBytes;
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        Bytes own;
        CSaveStreamMemoryWriter stream(own);
        entity->Save(&stream);
        spans.push_back({entity->m_type->m_name, at, at + kEntityHeaderBytes, at + kEntityHeaderBytes + own.size()});
        at = spans.back().end;
    }
    EXPECT_EQ(at, content.size());
    return content;
}

const SRecordSpan* FirstOf(const std::vector<SRecordSpan>& spans, const std::string& type)
{
    for (const SRecordSpan& span : spans)
    {
        if (span.type == type)
        {
            return &span;
        }
    }
    ADD_FAILURE() << "the level has no " << type;
    return nullptr;
}

struct SDamage
{
    std::string what;
    Bytes content;
    std::vector<std::string> logged = {}; ///< what the log says of its refusal (when given)
};

SDamage Patched(const Bytes& good, const std::string& what, const std::function<void(Bytes&)>& patch)
{
    Bytes bytes = good;
    patch(bytes);
    return {what, std::move(bytes)};
}

// The table: the sound save cut at many points (in the head, in each kind of entity's header and
// record, most of all the player's), with wrong entity counts, unknown types and bad values.
std::vector<SDamage> Damages(const Bytes& good, const std::vector<SRecordSpan>& spans)
{
    std::vector<SDamage> damages;
    const auto cut = [&](const std::string& what, size_t length)
    { damages.push_back({"cut " + what + " (" + std::to_string(length) + " bytes)", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))}); };
    const auto patched = [&](const std::string& what, const std::function<void(Bytes&)>& patch)
    { damages.push_back(Patched(good, what, patch)); };

    cut("inside the head", 6);
    cut("after the head", kHeadBytes);
    for (const char* type : {"game_map", "level_script", "enemy", "rigid_body", "joint_rev",
                             "trigger_scr_once", "trigger", "usable", "light", "weapon", "bgrobj"})
    {
        if (const SRecordSpan* span = FirstOf(spans, type))
        {
            cut(std::string("inside a ") + type + "'s header", span->header + 40);
            if (span->end > span->data)
            {
                cut(std::string("inside a ") + type + "'s record", span->data + (span->end - span->data) / 2);
            }
        }
    }
    const SRecordSpan* player = FirstOf(spans, "player");
    const SRecordSpan* map = FirstOf(spans, "game_map");
    const SRecordSpan* enemy = FirstOf(spans, "enemy");
    if (!player || !map || !enemy)
    {
        return damages;
    }
    for (const size_t into : {size_t{1}, size_t{50}, size_t{92}, (player->end - player->data) / 2,
                              player->end - player->data - 1})
    {
        cut("inside the player's record", player->data + into);
    }
    cut("before the last byte", good.size() - 1);

    const uint32_t count = static_cast<uint32_t>(spans.size());
    patched("an entity count of 0", [](Bytes& b) { PutU32(b, 8, 0); });
    patched("an entity count one too low", [count](Bytes& b) { PutU32(b, 8, count - 1); });
    patched("an entity count one too high", [count](Bytes& b) { PutU32(b, 8, count + 1); });
    patched("an entity count of 0xFFFFFFFF", [](Bytes& b) { PutU32(b, 8, 0xFFFFFFFFu); });
    patched("an unknown first type", [&](Bytes& b) { std::memcpy(b.data() + spans[0].header, "no_such_type", 13); });
    patched("the player's type misspelt", [&](Bytes& b) { b[player->header] = 'P'; });
    patched("a byte after the last record", [](Bytes& b) { b.push_back(0); });
    const uint32_t nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    patched("the player's position not a number", [&](Bytes& b) { PutU32(b, player->data + 4, nan); });
    patched("the player's collision box inverted",
            [&](Bytes& b) { PutU32(b, player->data + 72, std::bit_cast<uint32_t>(1e6f)); });
    patched("an enemy's atlas path of 4 G units", [&](Bytes& b) { PutU32(b, enemy->data, 0xFFFFFFFFu); });
    patched("an enemy's difficulty not a number", [&](Bytes& b) { PutU32(b, enemy->end - 4, nan); });
    patched("a block's has-body of 2", [&](Bytes& b) { PutU32(b, map->data + 520 + 4 + 4, 2); });
    patched("a map path outside maps/", [&](Bytes& b) { b[map->data + 1] = 'X'; });
    return damages;
}

// An entity's header as the game writes it, for an entity of the type with no name: orders 0, updated
// and drawn.
Bytes EntityHeader(const std::string& type)
{
    Bytes header(kEntityHeaderBytes, 0);
    std::copy(type.begin(), type.end(), header.begin());
    header[72] = 1;
    header[73] = 1;
    return header;
}

// The second table: saves whose records each read whole but whose entities make no level, and a
// cutscene whose script path was damaged. The Warehouse's map record names "maps/mission2.gcm"; a
// cutscene's record is its script path (32-bit length, the bytes), whether it plays and the time it
// has run up to.
std::vector<SDamage> SetDamages(const Bytes& good, const std::vector<SRecordSpan>& spans)
{
    std::vector<SDamage> damages;
    const SRecordSpan* player = FirstOf(spans, "player");
    const SRecordSpan* map = FirstOf(spans, "game_map");
    const SRecordSpan* input = FirstOf(spans, "_einput");
    if (!player || !map || !input)
    {
        return damages;
    }
    const auto at = [](const SRecordSpan& span) { return static_cast<std::ptrdiff_t>(span.header); };
    const auto end = [](const SRecordSpan& span) { return static_cast<std::ptrdiff_t>(span.end); };
    const uint32_t count = static_cast<uint32_t>(spans.size());
    const auto without = [&](const std::string& what, const SRecordSpan& span)
    {
        damages.push_back(Patched(good, what,
                                  [&](Bytes& b)
                                  {
                                      b.erase(b.begin() + at(span), b.begin() + end(span));
                                      PutU32(b, 8, count - 1);
                                  }));
    };
    const auto with = [&](const std::string& type, const Bytes& record)
    {
        damages.push_back(Patched(good, "a \"" + type + "\" record added",
                                  [&](Bytes& b)
                                  {
                                      const Bytes header = EntityHeader(type);
                                      b.insert(b.end(), header.begin(), header.end());
                                      b.insert(b.end(), record.begin(), record.end());
                                      PutU32(b, 8, count + 1);
                                  }));
    };
    const auto pathUnit = [&](size_t unit) { return map->data + 2 * unit + 1; };
    if (good.at(pathUnit(12)) != '2' || good.at(pathUnit(17)) != 0)
    {
        ADD_FAILURE() << "the map record does not name maps/mission2.gcm";
        return damages;
    }

    without("the game map's record dropped", *map);
    without("the player's record dropped", *player);
    without("the input's record dropped", *input);
    Bytes onlyInput(good.begin(), good.begin() + kHeadBytes);
    onlyInput.insert(onlyInput.end(), good.begin() + at(*input), good.begin() + end(*input));
    PutU32(onlyInput, 8, 1);
    damages.push_back({"only the input's record kept", onlyInput});
    for (const char* type : {"main_menu", "title_scr", "game_editor"})
    {
        with(type, {});
    }
    damages.push_back(Patched(good, "the map path naming another map", [&](Bytes& b) { b[pathUnit(12)] = '1'; }));
    damages.push_back(Patched(good, "an empty map path", [&](Bytes& b) { b[pathUnit(0)] = 0; }));
    damages.push_back(Patched(good, "the player at x = 1e30",
                              [&](Bytes& b) { PutU32(b, player->data + 4, std::bit_cast<uint32_t>(1e30f)); }));
    const std::string damagedScript = "maps/mission1_intrO.csc";
    Bytes cutscene(4 + damagedScript.size() + 5, 0); // not playing, run up to 0 s
    cutscene[3] = static_cast<uint8_t>(damagedScript.size());
    std::copy(damagedScript.begin(), damagedScript.end(), cutscene.begin() + 4);
    with("cutscene", cutscene);
    return damages;
}

uint32_t GetU32(const Bytes& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        value = (value << 8) | bytes.at(at + i);
    }
    return value;
}

// The case of the last letter in [from, to) turned over: a name that differs from the game's own in
// one letter (files are looked up case-sensitively).
void GarbleLastLetter(Bytes& bytes, size_t from, size_t to)
{
    for (size_t at = to; at > from; --at)
    {
        if (std::isalpha(bytes.at(at - 1)))
        {
            bytes[at - 1] ^= 0x20;
            return;
        }
    }
    ADD_FAILURE() << "no letter to garble";
}

// A length-prefixed field (32-bit length, then that many units of unitBytes) at `at`: its text
// garbled, or cut to nothing.
void GarbleText(Bytes& bytes, size_t at, size_t unitBytes)
{
    GarbleLastLetter(bytes, at + 4, at + 4 + unitBytes * GetU32(bytes, at));
}

void EmptyText(Bytes& bytes, size_t at, size_t unitBytes)
{
    const size_t length = unitBytes * GetU32(bytes, at);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    PutU32(bytes, at, 0);
}

const SRecordSpan* FindSpan(const std::vector<SRecordSpan>& spans, const std::string& type)
{
    const auto found = std::find_if(spans.begin(), spans.end(), [&](const SRecordSpan& s) { return s.type == type; });
    return found == spans.end() ? nullptr : &*found;
}

// The map position a record of the type saves in its first four bytes (lights, rigid bodies,
// triggers): a position of another kind of entity than the one damaged.
uint32_t MapPositionOf(const Bytes& good, const std::vector<SRecordSpan>& spans, const std::string& type)
{
    const SRecordSpan* span = FindSpan(spans, type);
    return span ? GetU32(good, span->data) : 0xFFFFFFFFu;
}

// The third table: saves whose records each read whole and make a level, but one reference of one
// record does not resolve: a map position of the map's entity records that the map has not or that
// is another kind of entity, a block the entity does not own or whose body is gone, a target (a
// script function or an entity name) that is not the map's, a texture or weapon the game has not, a
// level script that is not the one the map declares. Each kind of entity of the level gives its rows.
std::vector<SDamage> ReferenceDamages(const Bytes& good, const std::vector<SRecordSpan>& spans)
{
    std::vector<SDamage> damages;
    // A row whose refusal the log gives with the record's type and the reason.
    const auto row = [&](const SRecordSpan& span, const std::string& what, const std::string& reason,
                         const std::function<void(Bytes&)>& patch)
    {
        damages.push_back(Patched(good, "a \"" + span.type + "\" with " + what, patch));
        damages.back().logged = {"saved game refused: its \"" + span.type + "\"", reason};
    };
    const uint32_t lightPosition = MapPositionOf(good, spans, "light");
    const uint32_t rigidPosition = MapPositionOf(good, spans, "rigid_body");

    // Triggers and usable areas: the map position, then the target in a 32-byte field.
    for (const char* type : {"trigger", "trigger_once", "trigger_scr", "trigger_scr_once", "usable"})
    {
        if (const SRecordSpan* span = FindSpan(spans, type))
        {
            const size_t at = span->data;
            row(*span, "map position -1", "names map entity -1, which the map has not",
                [at](Bytes& b) { PutU32(b, at, 0xFFFFFFFFu); });
            row(*span, "the map position of a light", "which is a \"light\"",
                [at, lightPosition](Bytes& b) { PutU32(b, at, lightPosition); });
            row(*span, "its target garbled", "is not its map entity's",
                [at](Bytes& b) { GarbleLastLetter(b, at + 4, at + 4 + 31); });
        }
    }
    // The breakable: map position, texture path (UTF-16), colour, health, 5 numbers, target (32
    // bytes), 12 numbers, the held block's slot.
    if (const SRecordSpan* span = FindSpan(spans, "brkbl_body"))
    {
        const size_t at = span->data;
        const size_t target = at + 8 + 2 * GetU32(good, at + 4) + 28;
        row(*span, "map position -1", "names map entity -1, which the map has not",
            [at](Bytes& b) { PutU32(b, at, 0xFFFFFFFFu); });
        row(*span, "map position -7", "names map entity -7, which",
            [at](Bytes& b) { PutU32(b, at, static_cast<uint32_t>(-7)); });
        row(*span, "a map position past the map's entities", "names map entity 5000, which",
            [at](Bytes& b) { PutU32(b, at, 5000); });
        row(*span, "the map position of a light", "which is a \"light\"",
            [at, lightPosition](Bytes& b) { PutU32(b, at, lightPosition); });
        row(*span, "no block held while it is whole", "is whole but holds no block",
            [span](Bytes& b) { PutU32(b, span->end - 4, 0xFFFFFFFFu); });
        row(*span, "a held block past its one block", "holds block 3 of its map entity, which has 1",
            [span](Bytes& b) { PutU32(b, span->end - 4, 3); });
        row(*span, "its target garbled", "is not its map entity's",
            [target](Bytes& b) { GarbleLastLetter(b, target, target + 31); });
        row(*span, "its texture garbled", "draws the texture", [at](Bytes& b) { GarbleText(b, at + 4, 2); });
    }
    // The spawner: map position, the enemies' texture and weapon (8-bit texts), then its numbers.
    if (const SRecordSpan* span = FindSpan(spans, "spawner"))
    {
        const size_t at = span->data;
        const size_t weapon = at + 8 + GetU32(good, at + 4);
        row(*span, "map position -1", "names map entity -1, which the map has not",
            [at](Bytes& b) { PutU32(b, at, 0xFFFFFFFFu); });
        row(*span, "the map position of a light", "which is a \"light\"",
            [at, lightPosition](Bytes& b) { PutU32(b, at, lightPosition); });
        row(*span, "its enemies' weapon garbled", "is no weapon of the game",
            [weapon](Bytes& b) { GarbleText(b, weapon, 1); });
    }
    // A joint that holds one: 1, its map position, the anchors.
    if (const SRecordSpan* span = FindSpan(spans, "joint_rev"); span && GetU32(good, span->data) == 1)
    {
        const size_t at = span->data + 4;
        row(*span, "map position -1", "names map entity -1, which the map has not",
            [at](Bytes& b) { PutU32(b, at, 0xFFFFFFFFu); });
        row(*span, "the map position of a rigid body", "which is a \"rigid_body\"",
            [at, rigidPosition](Bytes& b) { PutU32(b, at, rigidPosition); });
    }
    for (const char* type : {"light", "rigid_body"})
    {
        if (const SRecordSpan* span = FindSpan(spans, type))
        {
            const size_t at = span->data;
            row(*span, "a map position past the map's entities", "names map entity 5000, which",
                [at](Bytes& b) { PutU32(b, at, 5000); });
        }
    }
    if (const SRecordSpan* span = FindSpan(spans, "weapon"))
    {
        const size_t at = span->data;
        row(*span, "its weapon garbled", "is no weapon of the game",
            [at](Bytes& b) { GarbleLastLetter(b, at, at + 31); });
    }
    if (const SRecordSpan* span = FindSpan(spans, "bgrobj"))
    {
        const size_t at = span->data;
        row(*span, "its picture garbled", "draws the texture", [at](Bytes& b) { GarbleText(b, at, 2); });
    }
    // Characters: an enemy's and a scripted character's record begins with the limb atlas; an armed
    // enemy's ends with its weapon (32 bytes), its rounds and its difficulty.
    for (const char* type : {"enemy", "cschar"})
    {
        if (const SRecordSpan* span = FindSpan(spans, type))
        {
            const size_t at = span->data;
            row(*span, "its limb atlas garbled", "draws the texture", [at](Bytes& b) { GarbleText(b, at, 2); });
        }
    }
    if (const SRecordSpan* span = FindSpan(spans, "enemy"); span && good.at(span->end - 41) == 1)
    {
        const size_t weapon = span->end - 40;
        row(*span, "its weapon garbled", "is no weapon of the game",
            [weapon](Bytes& b) { GarbleLastLetter(b, weapon, weapon + 31); });
    }
    if (const SRecordSpan* span = FindSpan(spans, "player"))
    {
        const std::string pistol = "pistol";
        const auto begin = good.begin() + static_cast<std::ptrdiff_t>(span->data);
        const auto found =
            std::search(begin, good.begin() + static_cast<std::ptrdiff_t>(span->end), pistol.begin(), pistol.end());
        const size_t name = static_cast<size_t>(found - good.begin());
        row(*span, "a weapon of its slots garbled", "is no weapon of the game",
            [name](Bytes& b) { GarbleLastLetter(b, name, name + 31); });
    }
    // The level script: its first-update flag, then its path (UTF-16).
    if (const SRecordSpan* span = FindSpan(spans, "level_script"))
    {
        const size_t at = span->data + 4;
        row(*span, "its script garbled", "does not declare", [at](Bytes& b) { GarbleText(b, at, 2); });
        damages.push_back(Patched(good, "the level script's record dropped",
                                  [span, count = static_cast<uint32_t>(spans.size())](Bytes& b)
                                  {
                                      b.erase(b.begin() + static_cast<std::ptrdiff_t>(span->header),
                                              b.begin() + static_cast<std::ptrdiff_t>(span->end));
                                      PutU32(b, 8, count - 1);
                                  }));
        damages.back().logged = {"saved game refused: it holds no level script"};
    }
    return damages;
}

// One of the values the game writes itself where there is nothing to name, as a recipe for the sound
// save: it must load.
struct SNoneValue
{
    std::string what;
    std::string type; ///< the entity whose record is changed
    std::function<void(Bytes&, const SRecordSpan&)> patch;
};

// The game's own "none" values of a level's entities.
const std::vector<SNoneValue>& NoneValues()
{
    static const std::vector<SNoneValue> values = {
        {"a backdrop without a picture", "bgrobj", [](Bytes& b, const SRecordSpan& s) { EmptyText(b, s.data, 2); }},
        {"an unarmed enemy", "enemy",
         [](Bytes& b, const SRecordSpan& s)
         {
             // armed 0, then the difficulty: the weapon's name and rounds go.
             ASSERT_EQ(b.at(s.end - 41), 1);
             b[s.end - 41] = 0;
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(s.end - 40),
                     b.begin() + static_cast<std::ptrdiff_t>(s.end - 4));
         }},
        {"a spawner whose enemies come unarmed", "spawner",
         [](Bytes& b, const SRecordSpan& s) { EmptyText(b, s.data + 8 + GetU32(b, s.data + 4), 1); }},
        {"a breakable block without a texture", "brkbl_body",
         [](Bytes& b, const SRecordSpan& s) { EmptyText(b, s.data + 4, 2); }},
        {"a joint whose blocks came apart", "joint_rev",
         [](Bytes& b, const SRecordSpan& s)
         {
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(s.data), b.begin() + static_cast<std::ptrdiff_t>(s.end));
             const Bytes none(4, 0);
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(s.data), none.begin(), none.end());
         }},
    };
    return values;
}

// The game's message box, asked in the engine's own box (the system's box cannot open headless):
// every frame it draws is read back, and Enter closes it.
class CBoxOnScreen
{
public:
    explicit CBoxOnScreen(CMenuRun& run) : m_run(run)
    {
        plat::SetSystemMessageBox(
            [](const plat::MessageBoxRequest&, std::string& failure) -> std::optional<plat::MessageAnswer>
            {
                failure = "headless";
                return std::nullopt;
            });
        SetGuiDialogFrameHook(
            [this]
            {
                g_Renderer->FlushStates();
                g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, m_frame);
                ++m_frames;
                if (m_frames == 2)
                {
                    m_run.PushKeyNow(SDL_SCANCODE_RETURN, true);
                    m_run.PushKeyNow(SDL_SCANCODE_RETURN, false);
                }
            });
    }

    ~CBoxOnScreen()
    {
        SetGuiDialogFrameHook({});
        plat::SetSystemMessageBox({});
    }

    /// The last frame a box drew, and how many frames boxes drew since the last call.
    std::vector<uint32_t> Take(int& frames)
    {
        frames = m_frames;
        m_frames = 0;
        return std::move(m_frame);
    }

private:
    CMenuRun& m_run;
    std::vector<uint32_t> m_frame;
    int m_frames = 0;
};

// A folder the game cannot write to while this lives: its write permissions taken away and, for the
// root user whom permissions do not stop, the main thread's file access made an ordinary user's.
class CReadOnlyFolder
{
public:
    explicit CReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        std::filesystem::permissions(m_folder, kWrite, std::filesystem::perm_options::remove);
        m_root = ::geteuid() == 0;
        if (m_root)
        {
            ::setfsuid(kNobody);
        }
    }

    ~CReadOnlyFolder()
    {
        if (m_root)
        {
            ::setfsuid(0);
        }
        std::filesystem::permissions(m_folder, kWrite, std::filesystem::perm_options::add);
    }

    CReadOnlyFolder(const CReadOnlyFolder&) = delete;
    CReadOnlyFolder& operator=(const CReadOnlyFolder&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    static constexpr auto kWrite = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write;
    std::filesystem::path m_folder;
    bool m_root = false;
};

// The box's window (400 x 168, centred), inside its frame: its caption, text and button.
bool SameBox(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int& differing)
{
    differing = 0;
    if (a.size() != 640u * 480u || b.size() != a.size())
    {
        return false;
    }
    for (int y = 156 + 4; y < 156 + 168 - 4; ++y)
    {
        for (int x = 120 + 4; x < 120 + 400 - 4; ++x)
        {
            const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            differing += (a[at] & 0xFFFFFFu) != (b[at] & 0xFFFFFFu) ? 1 : 0;
        }
    }
    return differing == 0;
}

// Pixels of the box's text colour (the error red) inside its window.
int TextPixels(const std::vector<uint32_t>& frame)
{
    int count = 0;
    for (int y = 156; y < 156 + 120 && !frame.empty(); ++y)
    {
        for (int x = 120; x < 520; ++x)
        {
            const uint32_t p = frame[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
            count += ((p >> 16) & 0xFF) > 120 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80 ? 1 : 0;
        }
    }
    return count;
}

class DamagedSaveTest : public CPackMissionTest
{
protected:
    void TearDown() override
    {
        plat::SetMessageBoxHook({});
        CPackMissionTest::TearDown();
    }

    // The Warehouse from the title screen, played a little.
    void StartWarehouse() { StartMission(L"The Warehouse", 20); }

    void OpenMenu()
    {
        m_run.Key(SDL_SCANCODE_ESCAPE).Then([] { ASSERT_TRUE(Map() && Map()->IsMenuShown()); });
    }

    /// The message boxes shown from now on are kept in m_boxes and answered OK.
    void CaptureBoxes()
    {
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                m_boxes.push_back(request);
                return plat::MessageAnswer::Ok;
            });
    }

    /// One box was shown since m_boxes was emptied: the refusal of the pack's saved game as damaged.
    void ExpectOneDamagedRefusal() const
    {
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].caption, kLoadRefusedCaption);
        EXPECT_EQ(m_boxes[0].text,
                  SavedGameRefusalText(L"profile/default.gsf", CEntityManager::ESavedGameProblem::Damaged));
    }

    /// Appends one round per case, each refused: the menu opened afresh (the refused load hid "Last
    /// save"), the game's state taken, the damaged save written, "Last save" clicked, the state
    /// compared. The cases are made by the run; at most maxCases rounds are appended.
    void RefuseEach(const std::shared_ptr<std::vector<SDamage>>& damages, size_t maxCases)
    {
        auto before = std::make_shared<Bytes>();
        auto entities = std::make_shared<std::vector<CEntity*>>();
        for (size_t i = 0; i < maxCases; ++i)
        {
            m_run.Then(
                [this, damages, i]
                {
                    if (i >= damages->size())
                    {
                        m_run.Abort();
                    }
                });
            m_run.Key(SDL_SCANCODE_ESCAPE).Key(SDL_SCANCODE_ESCAPE);
            m_run.Then(
                [damages, before, entities, this, i]
                {
                    ASSERT_TRUE(Map()->IsMenuShown());
                    ASSERT_TRUE(CGameMapTestAccess(Map()).LastSaveButton()->m_visible);
                    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(*before));
                    *entities = g_EntityManager->GetEntities();
                    route_test::WritePackSavedGame((*damages)[i].content);
                    m_boxes.clear();
                    m_logged = testing_support::ReadFileText("last_run.log").size();
                });
            m_run.FollowGameCursor().ClickOn([] { return CGameMapTestAccess(Map()).LastSaveButton(); });
            m_run.Then(
                [damages, before, entities, this, i]
                {
                    SCOPED_TRACE((*damages)[i].what);
                    ASSERT_NE(Map(), nullptr);
                    EXPECT_EQ(g_EntityManager->GetEntities(), *entities);
                    Bytes after;
                    ASSERT_TRUE(g_EntityManager->SaveStateToMemory(after));
                    EXPECT_TRUE(after == *before) << "the running game changed";
                    EXPECT_TRUE(Map()->IsMenuShown());
                    EXPECT_FALSE(CGameMapTestAccess(Map()).LastSaveButton()->m_visible);
                    ExpectOneDamagedRefusal();
                    const std::string log = testing_support::ReadFileText("last_run.log");
                    for (const std::string& text : (*damages)[i].logged)
                    {
                        EXPECT_NE(log.find(text, m_logged), std::string::npos) << "not logged: " << text;
                    }
                });
        }
    }

    /// RefuseEach on the running game's save with each reference of each record broken in turn. The
    /// cases, made when the run reaches them, are returned to be counted after the run.
    std::shared_ptr<std::vector<SDamage>> RefuseEachBrokenReference(size_t maxCases)
    {
        auto damages = std::make_shared<std::vector<SDamage>>();
        m_run.Then(
            [damages]
            {
                std::vector<SRecordSpan> spans;
                *damages = ReferenceDamages(SaveRunningGame(spans), spans);
            });
        RefuseEach(damages, maxCases);
        return damages;
    }

    std::vector<plat::MessageBoxRequest> m_boxes;
    size_t m_logged = 0; ///< the log's length before the round's load
};
} // namespace

TEST_F(DamagedSaveTest, LastSaveRefusesEachDamagedSaveAndTheGameGoesOnAsItWas)
{
    CaptureBoxes();
    StartWarehouse();
    OpenMenu();
    auto damages = std::make_shared<std::vector<SDamage>>();
    m_run.Then(
        [damages]
        {
            std::vector<SRecordSpan> spans;
            const Bytes good = SaveRunningGame(spans);
            *damages = Damages(good, spans);
            for (SDamage& damage : SetDamages(good, spans))
            {
                damages->push_back(std::move(damage));
            }
        });
    constexpr size_t kMaxCases = 80;
    RefuseEach(damages, kMaxCases);
    m_run.Run();
    EXPECT_GE(damages->size(), 40u);
    EXPECT_LE(damages->size(), kMaxCases);
}

// Saves whose records each read whole and make a level, but in which one reference of one record
// does not resolve: each would load into a level that cannot be played as it was (a skylight that no
// bullet reaches, a trigger without its area, an exit that calls no function, a guard without his
// pistol). Each is refused with the box and the game goes on as it was. Each mission gives the rows
// of the kinds of entities it has.
namespace
{
class ReferenceTest : public DamagedSaveTest, public ::testing::WithParamInterface<const wchar_t*>
{
};
} // namespace

TEST_P(ReferenceTest, LastSaveRefusesEachReferenceThatDoesNotResolve)
{
    CaptureBoxes();
    StartMission(GetParam(), 20);
    OpenMenu();
    constexpr size_t kMaxCases = 30;
    const auto damages = RefuseEachBrokenReference(kMaxCases);
    m_run.Run();
    EXPECT_GE(damages->size(), 18u);
    EXPECT_LE(damages->size(), kMaxCases);
}

// What the game writes itself where an entity has nothing to name loads: a backdrop without a
// picture, an unarmed enemy, a spawner whose enemies come unarmed, a breakable block without a
// texture, a joint whose blocks came apart, and a broken breakable (it holds no block, its block has
// no body and its target was called).
TEST_P(ReferenceTest, TheGamesOwnNoneValuesLoad)
{
    CaptureBoxes();
    StartMission(GetParam(), 20);
    auto rows = std::make_shared<std::vector<SDamage>>();
    m_run.Then(
        [rows]
        {
            std::vector<SRecordSpan> spans;
            const Bytes good = SaveRunningGame(spans);
            for (const SNoneValue& value : NoneValues())
            {
                if (const SRecordSpan* span = FindSpan(spans, value.type))
                {
                    Bytes row = good;
                    value.patch(row, *span);
                    rows->push_back({value.what, std::move(row)});
                }
            }
            // A breakable broken by the game: saved while its pieces fly.
            if (auto* breakable = dynamic_cast<CBreakableBody*>(g_EntityManager->FindByType("brkbl_body")))
            {
                breakable->health = -1.0f;
            }
        });
    m_run.Wait(2).Then(
        [rows]
        {
            if (const auto* breakable = dynamic_cast<const CBreakableBody*>(g_EntityManager->FindByType("brkbl_body")))
            {
                EXPECT_EQ(breakable->GetBody(), nullptr);
                std::vector<SRecordSpan> spans;
                rows->push_back({"a broken breakable", SaveRunningGame(spans)});
            }
        });
    constexpr size_t kRows = 6;
    for (size_t i = 0; i < kRows; ++i)
    {
        m_run.Then(
            [this, rows, i]
            {
                if (i >= rows->size())
                {
                    m_run.Abort();
                    return;
                }
                route_test::WritePackSavedGame((*rows)[i].content);
                m_boxes.clear();
            });
        OpenMenu();
        m_run.FollowGameCursor().ClickOn([] { return CGameMapTestAccess(Map()).LastSaveButton(); });
        m_run.Then(
            [this, rows, i]
            {
                SCOPED_TRACE((*rows)[i].what);
                EXPECT_TRUE(m_boxes.empty()) << WideToNarrow(m_boxes.empty() ? L"" : m_boxes[0].text);
                ASSERT_NE(Map(), nullptr);
                EXPECT_TRUE(Map()->IsLoaded());
                EXPECT_FALSE(Map()->IsMenuShown());
                EXPECT_NE(FindPlayer(), nullptr);
            });
    }
    m_run.Run();
    EXPECT_GE(rows->size(), 3u);
    EXPECT_LE(rows->size(), kRows);
}

INSTANTIATE_TEST_SUITE_P(Missions, ReferenceTest, ::testing::Values(L"Rooftops", L"The Warehouse"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& mission)
                         { return mission.index == 0 ? std::string("Rooftops") : std::string("TheWarehouse"); });

namespace
{
// What a level maker's map may name that the game has not: a missing texture only warns its maker,
// and such a map plays.
constexpr const char* kLackedWeapon = "bazooka";
constexpr const char* kLackedAtlas = "player/no_such_atlas.png";
constexpr const char* kLackedBackdrop = "textures/bg/no_such_backdrop.png";
const std::wstring kLackedBlockTexture = L"textures/level/no_such_glass.png";

struct SLackingMission
{
    const wchar_t* caption;
    const wchar_t* map;
    int enemies;         ///< at the checkpoint, spawned ones too
    bool spawnerAndDrop; ///< it has a spawner, whose enemy the drop's checkpoint saves
};

// The mission's map in the scratch folder rewritten so that every weapon its entities name ("wpname",
// an enemy's or a spawner's "weapon") and every texture ("texname", a backdrop's "texture", the first
// texture of a breakable's block) is one the game has not; its spawner sends its enemy at once.
void NameWhatTheGameLacks(const std::wstring& path)
{
    SMapData data;
    ASSERT_TRUE(ReadCompiledMap(path, data));
    for (SMapEntity& entity : data.entities)
    {
        const std::string type(entity.type, strnlen(entity.type, sizeof(entity.type)));
        EntityParamMap params;
        if (!DecodeEntityParams(entity.params, params))
        {
            continue; // none to name ("#")
        }
        for (auto& [key, value] : params)
        {
            if (key == "wpname" || (key == "weapon" && (type == "enemy" || type == "spawner")))
            {
                value = kLackedWeapon;
            }
            else if (key == "texname")
            {
                value = kLackedAtlas;
            }
            else if (key == "texture" && type == "bgrobj")
            {
                value = kLackedBackdrop;
            }
            else if (key == "minsndlev")
            {
                value = "-1";
            }
        }
        entity.params = EncodeEntityParams(params);
        if (type == "brkbl_body")
        {
            for (uint32_t b = 0; b < entity.blockCount; ++b)
            {
                data.ePolygons.at(entity.blocks[b]).texture1 = kLackedBlockTexture;
            }
        }
    }
    ASSERT_TRUE(WriteCompiledMap(path, data));
}

template <class T> std::vector<T*> AllOf(const char* type)
{
    std::vector<T*> found;
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        if (std::strcmp(entity->m_type->m_name, type) == 0 && dynamic_cast<T*>(entity))
        {
            found.push_back(dynamic_cast<T*>(entity));
        }
    }
    return found;
}

// The running level's entities still name what the map gave them, none dropped for the game's own.
void ExpectTheMapsNames(const SLackingMission& mission)
{
    const std::wstring atlas = NarrowToWide(kLackedAtlas);
    const std::vector<CHEnemy*> enemies = AllOf<CHEnemy>("enemy");
    EXPECT_EQ(static_cast<int>(enemies.size()), mission.enemies);
    for (const CHEnemy* enemy : enemies)
    {
        EXPECT_EQ(enemy->texturePath, atlas) << enemy->LogName();
        EXPECT_EQ(enemy->weapon, nullptr) << enemy->LogName(); // the map's weapon is none the game has
    }
    for (const CHCsChar* character : AllOf<CHCsChar>("cschar"))
    {
        EXPECT_EQ(character->texturePath, atlas);
    }
    for (const CWeaponPickup* pickup : AllOf<CWeaponPickup>("weapon"))
    {
        EXPECT_STREQ(pickup->weaponName, kLackedWeapon);
    }
    const std::vector<CBackgroundObject*> backdrops = AllOf<CBackgroundObject>("bgrobj");
    ASSERT_EQ(backdrops.size(), 1u);
    ASSERT_NE(backdrops[0]->texture, nullptr);
    EXPECT_EQ(static_cast<CTextureResource*>(backdrops[0]->texture)->GetPath(), NarrowToWide(kLackedBackdrop));
    for (const CBreakableBody* breakable : AllOf<CBreakableBody>("brkbl_body"))
    {
        EXPECT_EQ(breakable->texturePath, kLackedBlockTexture);
    }
    const std::vector<CSpawner*> spawners = AllOf<CSpawner>("spawner");
    EXPECT_EQ(spawners.size(), mission.spawnerAndDrop ? 1u : 0u);
    for (const CSpawner* spawner : spawners)
    {
        EXPECT_EQ(spawner->weapon, kLackedWeapon);
        EXPECT_EQ(spawner->texname, kLackedAtlas);
    }
}

class LackingMapTest : public DamagedSaveTest, public ::testing::WithParamInterface<SLackingMission>
{
protected:
    /// The boxes and the log from now on: a load that follows refuses nothing.
    void Mark()
    {
        m_boxes.clear();
        m_logged = testing_support::ReadFileText("last_run.log").size();
    }

    void ExpectNothingRefused(const char* load)
    {
        SCOPED_TRACE(load);
        EXPECT_TRUE(m_boxes.empty()) << WideToNarrow(m_boxes.empty() ? L"" : m_boxes[0].text);
        const std::string log = testing_support::ReadFileText("last_run.log");
        const size_t refused = log.find("saved game refused", m_logged);
        EXPECT_EQ(refused, std::string::npos) << log.substr(std::min(refused, log.size()), 300);
        ASSERT_NE(Map(), nullptr);
        EXPECT_TRUE(Map()->IsLoaded());
        EXPECT_EQ(Map()->GetMissionState(), 0);
        EXPECT_FALSE(Map()->IsMenuShown());
        ASSERT_NE(FindPlayer(), nullptr);
        ExpectTheMapsNames(GetParam());
    }
};
} // namespace

// A map whose entities name weapons and textures the game has not plays, and every save the game
// writes of it loads back: its checkpoints are taken by "Last save" (Escape, the button clicked) and
// by a failed mission, with no box and nothing dropped. A save that names neither what the map gave
// nor what the game has is still refused, each reference of each record in turn.
TEST_P(LackingMapTest, ItsCheckpointsLoadBackAndOtherNamesAreStillRefused)
{
    const SLackingMission& mission = GetParam();
    NameWhatTheGameLacks(mission.map);
    CaptureBoxes();
    StartMission(mission.caption, 20); // its script saved the game at the level's start
    auto savedAt = std::make_shared<CVec2>();
    route_test::SRouteProgress progress;
    if (mission.spawnerAndDrop)
    {
        // Played as a person plays it to the drop to the lower roof, a checkpoint, while the spawner's
        // enemy is out.
        std::vector<route_test::SRouteStep> route;
        std::string error;
        const std::filesystem::path file =
            std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/fixtures/routes/mission1.route";
        ASSERT_TRUE(route_test::ParseRoute(testing_support::ReadFileText(file), route, error)) << error;
        const auto drop = std::find_if(route.begin(), route.end(),
                                       [](const route_test::SRouteStep& step)
                                       { return step.condition == route_test::ERouteCondition::YAbove; });
        ASSERT_NE(drop, route.end());
        route.erase(drop + 1, route.end());
        auto before = std::make_shared<std::string>();
        m_run.Then([before] { *before = testing_support::ReadFileText("profile/default.gsf"); });
        route_test::AppendRoute(m_run, "lacking_names", route, progress, route_test::ShotFolder());
        m_run.Until([before] { return testing_support::ReadFileText("profile/default.gsf") != *before; }, 150);
    }
    m_run.Wait(2).Then(
        [this]
        {
            ExpectTheMapsNames(GetParam());
            Mark();
        });

    // "Last save", as a person takes it.
    OpenMenu();
    m_run.FollowGameCursor().ClickOn([] { return CGameMapTestAccess(Map()).LastSaveButton(); });
    m_run.Then(
        [this, savedAt]
        {
            ExpectNothingRefused("last save");
            *savedAt = FindPlayer()->position;
        });

    // The mission fails: its last save loads.
    m_run.Then(
        [this]
        {
            FindPlayer()->position.x += 200.0f * kMetresPerPixel; // moved on since the checkpoint
            CGameMapTestAccess(Map()).SetMissionEnd(2, 0.0f);
            Mark();
        });
    m_run.Wait(2).Then(
        [this, savedAt]
        {
            ExpectNothingRefused("failed mission");
            EXPECT_LT(std::fabs(FindPlayer()->position.x - savedAt->x), 60.0f * kMetresPerPixel);
        });

    // Each reference of each record broken in turn, the names garbled among them (neither the map's
    // nor the game's): each refused.
    OpenMenu();
    constexpr size_t kMaxCases = 30;
    const auto damages = RefuseEachBrokenReference(kMaxCases);
    m_run.Run();
    EXPECT_EQ(progress.failure, "");
    EXPECT_GE(damages->size(), 10u);
    EXPECT_LE(damages->size(), kMaxCases);
}

INSTANTIATE_TEST_SUITE_P(Missions, LackingMapTest,
                         ::testing::Values(SLackingMission{L"Rooftops", L"maps/mission1.gcm", 2, true},
                                           SLackingMission{L"The Warehouse", L"maps/mission2.gcm", 2, false}),
                         [](const ::testing::TestParamInfo<SLackingMission>& mission)
                         { return mission.index == 0 ? std::string("Rooftops") : std::string("TheWarehouse"); });

namespace
{
// Counts the openings of files while it lives (Linux's inotify): an opening and its closing are two
// events, so that two openings one after the other are not merged into one.
class COpenCounter
{
public:
    explicit COpenCounter(const std::vector<std::string>& paths) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        EXPECT_GE(m_fd, 0) << "inotify is not available";
        for (const std::string& path : paths)
        {
            m_watches.push_back(m_fd >= 0 ? inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) : -1);
            EXPECT_GE(m_watches.back(), 0) << path;
        }
    }

    ~COpenCounter()
    {
        if (m_fd >= 0)
        {
            close(m_fd);
        }
    }

    COpenCounter(const COpenCounter&) = delete;
    COpenCounter& operator=(const COpenCounter&) = delete;

    /// Openings of each path (in the order given) since the last call.
    std::vector<int> Take()
    {
        std::vector<int> opens(m_watches.size(), 0);
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got = 0; m_fd >= 0 && (got = read(m_fd, buffer, sizeof buffer)) > 0;)
        {
            for (ssize_t at = 0; at < got;)
            {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const auto watch = std::find(m_watches.begin(), m_watches.end(), event.wd);
                if ((event.mask & IN_OPEN) != 0 && watch != m_watches.end())
                {
                    ++opens[static_cast<size_t>(watch - m_watches.begin())];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
        return opens;
    }

private:
    int m_fd = -1;
    std::vector<int> m_watches;
};
} // namespace

// The check of a saved level reads the map file and the cutscene's script once each, as often as the
// load that follows it: it judges the records by what their own checks read and noted, without a
// second reading of the map or a second run of the records' checks.
TEST_F(DamagedSaveTest, TheCheckOfASavedLevelReadsTheMapAndTheCutscenesScriptOnce)
{
    CaptureBoxes();
    StartMission(L"Rooftops", 20);
    m_run.Then(
        []
        {
            ASSERT_NE(g_EntityManager->FindByType("cutscene"), nullptr);
            COpenCounter opens({"maps/mission1.gcm", "maps/mission1_intro.csc"});
            ASSERT_TRUE(CheckSavedLevel(L"profile/default.gsf"));
            const std::vector<int> checked = opens.Take();
            ASSERT_TRUE(LoadSavedLevel(L"profile/default.gsf"));
            const std::vector<int> loaded = opens.Take();
            ASSERT_EQ(checked.size(), 2u);
            ASSERT_EQ(loaded.size(), 2u);
            for (size_t i = 0; i < 2; ++i)
            {
                // The load checks the saved game first, then reads what it loads: the check opens each
                // file as often as the load's own read (a script is opened to ask its size, then read).
                EXPECT_GT(checked[i], 0) << i;
                EXPECT_EQ(loaded[i], 2 * checked[i]) << i;
            }
        });
    m_run.Wait(2).Then([this] { EXPECT_TRUE(m_boxes.empty()); });
    m_run.Run();
}

// The main menu's "Load last save" takes a level only: a save whose entities make no level is not
// offered when its pack is chosen, and one that became such after the pack was chosen is refused with
// the same box, the menu running on.
TEST_F(DamagedSaveTest, TheMainMenuOffersAndLoadsOnlyASaveThatIsALevel)
{
    CaptureBoxes();
    StartWarehouse();
    auto good = std::make_shared<Bytes>();
    auto damages = std::make_shared<std::vector<SDamage>>();
    m_run.Then(
        [good, damages]
        {
            std::vector<SRecordSpan> spans;
            *good = SaveRunningGame(spans);
            *damages = SetDamages(*good, spans);
        });
    OpenMenu();
    m_run.FollowGameCursor()
        .ClickOn([] { return CGameMapTestAccess(Map()).QuitButton(); })
        .Until([] { return menu_test::Menu() != nullptr && Map() == nullptr; })
        .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).GameButton(); });
    const auto choosePack = [this]
    { m_run.ClickOn([] { return ByCaption(CMainMenuTestAccess(menu_test::Menu()).PackRows(), L"Main campaign"); }); };
    const auto loadButton = [] { return CMainMenuTestAccess(menu_test::Menu()).LoadButton(); };
    constexpr size_t kMaxCases = 20;
    for (size_t i = 0; i < kMaxCases; ++i)
    {
        m_run.Then(
            [this, damages, i]
            {
                if (i >= damages->size())
                {
                    m_run.Abort();
                    return;
                }
                route_test::WritePackSavedGame((*damages)[i].content);
            });
        choosePack();
        m_run.Then(
            [damages, good, loadButton, i]
            {
                EXPECT_FALSE(loadButton()->m_visible) << (*damages)[i].what;
                route_test::WritePackSavedGame(*good);
            });
        choosePack();
        m_run.Then(
            [damages, loadButton, this, i]
            {
                ASSERT_TRUE(loadButton()->m_visible);
                route_test::WritePackSavedGame((*damages)[i].content);
                m_boxes.clear();
            });
        m_run.ClickOn(loadButton)
            .Then(
                [damages, loadButton, this, i]
                {
                    SCOPED_TRACE((*damages)[i].what);
                    ASSERT_NE(menu_test::Menu(), nullptr);
                    EXPECT_EQ(Map(), nullptr);
                    EXPECT_FALSE(loadButton()->m_visible);
                    ExpectOneDamagedRefusal();
                });
    }
    m_run.Run();
    EXPECT_GE(damages->size(), 10u);
    EXPECT_LE(damages->size(), kMaxCases);
}

TEST_F(DamagedSaveTest, TheRefusalIsShownInTheGamesOwnBoxAndAFailedMissionStartsAgain)
{
    StartWarehouse();
    OpenMenu();
    CBoxOnScreen box(m_run);
    auto shown = std::make_shared<std::vector<uint32_t>>();
    auto before = std::make_shared<Bytes>();
    m_run.Then(
        [before]
        {
            std::vector<SRecordSpan> spans;
            const Bytes good = SaveRunningGame(spans);
            const SRecordSpan* player = FirstOf(spans, "player");
            ASSERT_NE(player, nullptr);
            // Cut inside the player's record: the load that took it gave a level without a player.
            route_test::WritePackSavedGame(
                Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(player->data + 20)));
            *before = good;
        });
    m_run.FollowGameCursor().ClickOn([] { return CGameMapTestAccess(Map()).LastSaveButton(); });
    m_run.Then(
        [&box, shown, before]
        {
            int frames = 0;
            *shown = box.Take(frames);
            EXPECT_GE(frames, 2) << "no box was drawn";
            Bytes after;
            ASSERT_TRUE(g_EntityManager->SaveStateToMemory(after));
            EXPECT_TRUE(after == *before) << "the running game changed";
            EXPECT_NE(FindPlayer(), nullptr);
            // The box on the screen holds this text: the same box drawn with it gives the same pixels,
            // and a box with another text does not.
            const std::wstring text =
                SavedGameRefusalText(L"profile/default.gsf", CEntityManager::ESavedGameProblem::Damaged);
            plat::ShowMessageBox(text, kLoadRefusedCaption, plat::MessageIcon::Error);
            const std::vector<uint32_t> expected = box.Take(frames);
            plat::ShowMessageBox(SavedGameRefusalText(L"profile/default.gsf",
                                                      CEntityManager::ESavedGameProblem::CannotOpen),
                                 kLoadRefusedCaption, plat::MessageIcon::Error);
            const std::vector<uint32_t> other = box.Take(frames);
            int differing = 0;
            EXPECT_TRUE(SameBox(*shown, expected, differing)) << differing << " pixels differ";
            EXPECT_FALSE(SameBox(*shown, other, differing));
            EXPECT_GT(TextPixels(*shown), 400);
        });
    // The mission fails with the damaged save as its last: it is refused, told, and the mission
    // starts again from its map.
    m_run.Key(SDL_SCANCODE_ESCAPE).Then([] { CGameMapTestAccess(Map()).SetMissionEnd(2, 0.0f); }).Wait(2);
    m_run.Then(
        [&box]
        {
            int frames = 0;
            const std::vector<uint32_t> frame = box.Take(frames);
            EXPECT_GE(frames, 2) << "no box was drawn";
            EXPECT_GT(TextPixels(frame), 400);
            ASSERT_NE(Map(), nullptr);
            EXPECT_EQ(Map()->GetMissionState(), 0);
            EXPECT_NE(FindPlayer(), nullptr);
        });
    m_run.Run();
}

namespace
{
// The box on the screen holds this caption and text: the same box drawn with them gives the same
// pixels.
void ExpectBoxShows(CBoxOnScreen& box, const std::wstring& caption, const std::wstring& text)
{
    int frames = 0;
    const std::vector<uint32_t> shown = box.Take(frames);
    EXPECT_GE(frames, 2) << "no box was drawn for: " << WideToNarrow(text);
    plat::ShowMessageBox(text, caption, plat::MessageIcon::Error);
    const std::vector<uint32_t> expected = box.Take(frames);
    int differing = 0;
    EXPECT_TRUE(SameBox(shown, expected, differing)) << differing << " pixels differ: " << WideToNarrow(text);
    EXPECT_GT(TextPixels(shown), 400);
}

// The level saves while a failure lasts, which lives as long as the answer of begin (none where this
// system cannot make it: nothing is saved then). The box gives the system's reason; the save before
// stays whole.
void SaveFailsAndIsShown(CMenuRun& run, CBoxOnScreen& box, const std::wstring& reason,
                         const std::function<std::shared_ptr<void>()>& begin)
{
    auto failing = std::make_shared<std::shared_ptr<void>>();
    auto saved = std::make_shared<std::string>();
    run.Then(
        [failing, saved, begin]
        {
            *saved = testing_support::ReadFileText("profile/default.gsf");
            *failing = begin();
            if (*failing)
            {
                Map()->RequestSave();
            }
        });
    run.Wait(1).Then(
        [failing, saved, &box, reason]
        {
            if (!*failing)
            {
                return;
            }
            failing->reset();
            ExpectBoxShows(box, L"Save game", L"The game could not be saved to\nprofile/default.gsf\n" + reason + L".");
            EXPECT_EQ(testing_support::ReadFileText("profile/default.gsf"), *saved);
            EXPECT_FALSE(std::filesystem::exists("profile/default.gsf.tmp"));
        });
}
} // namespace

// A save on a full disk is told in the game's own box with the system's reason. The disk is a file
// system that is really full, made in a namespace of its own: where none can be made, this test alone
// is skipped.
TEST_F(DamagedSaveTest, ASaveOnAFullDiskIsShownInTheGamesOwnBox)
{
    StartWarehouse();
    CBoxOnScreen box(m_run);
    SaveFailsAndIsShown(m_run, box, L"profile/default.gsf.tmp: No space left on device",
                        []() -> std::shared_ptr<void>
                        {
                            auto full = std::make_shared<testing_support::ScopedFullFolder>("profile");
                            return full->IsFull() ? full : nullptr;
                        });
    m_run.Run();
}

// The other failures a player meets, each told in the game's own box and read back from the screen: a
// save into a folder that cannot be written to, with the system's reason, a "Load last save" of the
// main menu whose file was damaged after the pack was chosen, and a mission whose map does not load,
// which falls back to the main menu.
TEST_F(DamagedSaveTest, AFailedSaveARefusedLoadAndAMapThatFailsAreShownInTheGamesOwnBox)
{
    StartWarehouse();
    CBoxOnScreen box(m_run);
    const auto shows = [&box](const std::wstring& caption, const std::wstring& text)
    { ExpectBoxShows(box, caption, text); };

    // The save fails while the level saves: the saves' folder cannot be written to.
    SaveFailsAndIsShown(m_run, box, L"profile/default.gsf.tmp: Permission denied",
                        [] { return std::make_shared<CReadOnlyFolder>("profile"); });

    // Back in the main menu, the pack's save is offered; it is damaged before the click.
    OpenMenu();
    m_run.FollowGameCursor()
        .ClickOn([] { return CGameMapTestAccess(Map()).QuitButton(); })
        .Until([] { return menu_test::Menu() != nullptr && Map() == nullptr; })
        .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).GameButton(); })
        .Then(
            []
            {
                ASSERT_TRUE(CMainMenuTestAccess(menu_test::Menu()).LoadButton()->m_visible);
                testing_support::WriteFileText("profile/default.gsf", "not a saved game\n");
            })
        .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).LoadButton(); })
        .Then(
            [shows]
            {
                shows(kLoadRefusedCaption, L"The saved game is damaged and was not loaded:\nprofile/default.gsf");
                ASSERT_NE(menu_test::Menu(), nullptr);
                EXPECT_EQ(Map(), nullptr);
                EXPECT_FALSE(CMainMenuTestAccess(menu_test::Menu()).LoadButton()->m_visible);
                // The Warehouse's map is damaged before it is started.
                testing_support::WriteFileText("maps/mission2.gcm", "not a map\n");
            });

    // The mission whose map does not load: the game comes back to the main menu and says why.
    m_run.ClickOn([] { return ByCaption(CMainMenuTestAccess(menu_test::Menu()).MissionRows(), L"The Warehouse"); })
        .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).StartButton(); })
        .Until([] { return menu_test::Menu() != nullptr && Map() == nullptr; })
        .Wait(2)
        .Then(
            [shows]
            {
                shows(L"Back to the main menu",
                      L"The map could not be loaded:\nmaps/mission2.gcm\nIt is no compiled map, "
                      L"or a damaged one: chunk \"SRBS\": found \"not \" in its place.");
            });
    m_run.Run();
}

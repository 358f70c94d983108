#include "core/entity/EntityType.h"

#include "core/entity/Entity.h"
#include "core/entity/SaveStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
CEntity* MakePlainEntity()
{
    return new CEntity();
}

CEntityType g_longNamedType("abcdefghijklmnopqrstuvwxyz01234", &MakePlainEntity); // 31 characters

TEST(CEntityType, LookupWithin32BytesIsCaseSensitive)
{
    struct Case
    {
        std::string name;
        bool found;
    };

    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz01234", true},
        {"abcdefghijklmnopqrstuvwxyz012345", false},  // 32 characters
        {"abcdefghijklmnopqrstuvwxyz0123456", false}, // 33 characters
        {"abcdefghijklmnopqrstuvwxyz0123", false},
        {"test_probe", true},
        {"Test_probe", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindEntityType(c.name.c_str()) != nullptr, c.found);
    }
    EXPECT_EQ(FindEntityType("abcdefghijklmnopqrstuvwxyz01234"), &g_longNamedType);
}

// A type registered after names were looked up is found from then on; of two types of one name, the
// first registered is the one found.
TEST(CEntityType, LookupFollowsLaterRegistrations)
{
    EXPECT_EQ(FindEntityType("late_probe"), nullptr);
    static CEntityType first("late_probe", &MakePlainEntity);
    EXPECT_EQ(FindEntityType("late_probe"), &first);
    static CEntityType second("late_probe", &MakePlainEntity);
    EXPECT_EQ(FindEntityType("late_probe"), &first);
    EXPECT_EQ(FindEntityType("abcdefghijklmnopqrstuvwxyz01234"), &g_longNamedType);
}

TEST(CEntityType, ListIsLinkedInRegistrationOrder)
{
    int32_t count = 0;
    const CEntityType* last = nullptr;
    for (const CEntityType* type = g_EntityTypes.head; type; type = type->m_next)
    {
        ++count;
        last = type;
    }
    EXPECT_EQ(count, g_EntityTypes.count);
    EXPECT_EQ(last, g_EntityTypes.tail);
}

// The types the game creates by name must be registered by the linked program, whatever the link
// order. Each engine type joins this list when it is built; the probe stands for a type registered
// from another translation unit.
TEST(CEntityType, EveryTypeTheGameNeedsIsRegistered)
{
    const std::vector<const char*> required = {
        "test_probe",
        "_einput",
        "loader_entity",
        "title_scr",
        "_ssys",
        "_mstor",
        "trigger", "trigger_once", "trigger_scr", "trigger_scr_once", "usable", "light", "light_dir", "ladder",
        "pos_node", "rigid_body", "joint_rev", "brkbl_body",
        "grenade_exp",
        "game_map",
        "level_script",
        "anim_editor",
        "cutscene",
        "csc_editor",
        "player",
        "enemy",
        "spawner",
        "weapon",
        "wpequip",
    };
    for (const char* name : required)
    {
        EXPECT_NE(FindEntityType(name), nullptr) << name;
    }
}

TEST(CEntity, BaseDefaultsAndOperationsDoNothing)
{
    CEntity entity;
    EXPECT_EQ(entity.m_type, nullptr);
    EXPECT_EQ(entity.m_updateOrder, 0);
    EXPECT_EQ(entity.m_drawOrder, 0);
    EXPECT_TRUE(entity.m_updateEnabled);
    EXPECT_TRUE(entity.m_drawEnabled);
    EXPECT_FALSE(entity.m_removePending);
    EXPECT_EQ(std::string(entity.m_name, sizeof(entity.m_name)), std::string(32, '\0'));
    entity.Update();
    entity.Draw();
    entity.DrawOverlay();
    entity.Precache();
    entity.Reserved(nullptr);
    EntityParamMap params{{"name", "x"}};
    entity.SetParams(&params);
    CSaveStream stream;
    entity.Save(&stream);
    entity.Load(&stream);
    EXPECT_EQ(entity.m_name[0], '\0');

    entity.SetName("a name that is far longer than thirty-one characters");
    EXPECT_EQ(std::string(entity.m_name), "a name that is far longer than ");
}
} // namespace

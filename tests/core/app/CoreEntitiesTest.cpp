/*
 * Checks the entity that starts a game. Creating "loader_entity" through the entity manager makes
 * an "_einput" entity and a global table of 20 action bindings, and the loader is gone after the
 * next update. The fixture opens the log in a scratch folder and points g_EntityManager at its own
 * manager, then undoes both. A second test saves and reloads the state and checks that exactly one
 * input entity and one table exist afterwards.
 */
#include "core/app/CoreEntities.h"

#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/input/ActionBindings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CoreEntitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogOpen();
        g_EntityManager = &m_manager;
    }

    void TearDown() override
    {
        m_manager.Clear();
        g_EntityManager = nullptr;
        LogClose();
    }

    testing_support::ScopedTempDir m_dir;
    CEntityManager m_manager;
};
} // namespace

TEST_F(CoreEntitiesTest, LoaderStartsTheGameAndRemovesItself)
{
    CEntity* loader = m_manager.Create("loader_entity", nullptr);
    ASSERT_NE(loader, nullptr);
    // The loader marks itself for removal as soon as it is made; the manager's next Update carries
    // that out.
    EXPECT_EQ(loader->m_drawOrder, 1000000);
    EXPECT_TRUE(loader->m_removePending);

    CEntity* input = m_manager.FindByType("_einput");
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->m_updateEnabled);
    EXPECT_FALSE(input->m_drawEnabled);
    ASSERT_NE(g_ActionBindings, nullptr);
    EXPECT_EQ(g_ActionBindings->size(), 20u);
    // The action keys were completed in config.cfg by building the table.
    EXPECT_NE(testing_support::ReadFileText("config.cfg").find("$ACT_JUMP=57"), std::string::npos);

    m_manager.Update();
    EXPECT_EQ(m_manager.FindByType("loader_entity"), nullptr);
    EXPECT_EQ(m_manager.FindByType("_einput"), input);

    // Clearing the manager also drops the action table, so the global goes back to null.
    m_manager.Clear();
    EXPECT_EQ(g_ActionBindings, nullptr);
}

TEST_F(CoreEntitiesTest, LoadingASaveRebuildsExactlyOneActionTable)
{
    m_manager.Create("loader_entity", nullptr);
    m_manager.Update();
    ASSERT_TRUE(m_manager.SaveState(L"save.gsf"));

    ASSERT_TRUE(m_manager.LoadState(L"save.gsf"));
    SEntityFindCursor cursor{};
    int count = 0;
    while (m_manager.FindNextByType("_einput", &cursor))
    {
        ++count;
    }
    EXPECT_EQ(count, 1);
    ASSERT_NE(g_ActionBindings, nullptr);
    EXPECT_EQ(g_ActionBindings->size(), 20u);
}

#include "core/entity/EntityManager.h"

#include "core/app/Log.h"
#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "tests/core/entity/ProbeEntity.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// Two types registered under one name: the manager creates by the first, whose factory here makes an
// entity of the later one.
CEntity* MakeOfTheLaterSharedType();
CEntityType g_sharedFirst("shared_probe", &MakeOfTheLaterSharedType);
CEntityType g_sharedLater("shared_probe", &MakeOfTheLaterSharedType);
CEntity* MakeOfTheLaterSharedType()
{
    CEntity* entity = new CEntity();
    entity->m_type = &g_sharedLater;
    return entity;
}

// A third type for the lookups by type.
CEntityType g_otherType("index_other",
                        []() -> CEntity*
                        {
                            CEntity* entity = new CEntity();
                            entity->m_type = &g_otherType;
                            return entity;
                        });

// The entities' names, one after the other.
std::string NamesOf(const std::vector<CEntity*>& list)
{
    std::string text;
    for (const CEntity* entity : list)
    {
        text += entity->m_name;
    }
    return text;
}

// The creation, update and draw lists by their entities' names.
std::string ListsOf(const CEntityManager& manager)
{
    return NamesOf(manager.GetEntities()) + " " + NamesOf(manager.GetUpdateList()) + " " +
           NamesOf(manager.GetDrawList());
}

// Lookups by type as a walk over the creation list does them: the entities whose type record has the
// name, from the creation index after the cursor's.
CEntity* ScanNextByType(const CEntityManager& manager, const char* typeName, SEntityFindCursor* cursor)
{
    const std::vector<CEntity*>& all = manager.GetEntities();
    for (size_t i = cursor->entity ? static_cast<size_t>(cursor->index) + 1 : 0; i < all.size(); ++i)
    {
        if (all[i]->m_type && std::strcmp(all[i]->m_type->m_name, typeName) == 0)
        {
            *cursor = {static_cast<int32_t>(all.size()), static_cast<int32_t>(i), all[i]};
            return all[i];
        }
    }
    return nullptr;
}

class CEntityManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProbeCalls().clear();
        CProbeEntity::s_onSetParams = nullptr;
        LogOpen();
        g_EntityManager = &manager;
    }

    void TearDown() override
    {
        manager.Clear();
        g_EntityManager = nullptr;
        CProbeEntity::s_onSetParams = nullptr;
        LogClose();
    }

    CProbeEntity* Make(const std::string& name, int updateOrder = 0, int drawOrder = 0)
    {
        EntityParamMap params{
            {"name", name}, {"uorder", std::to_string(updateOrder)}, {"dorder", std::to_string(drawOrder)}};
        return static_cast<CProbeEntity*>(manager.Create("test_probe", &params));
    }

    // The recorded calls of one kind ('U', 'D', 'O' or '~'), names only.
    static Calls Take(char kind)
    {
        Calls picked;
        for (const std::string& call : ProbeCalls())
        {
            if (call[0] == kind)
            {
                picked.push_back(call.substr(kind == '~' ? 1 : 2));
            }
        }
        return picked;
    }

    static std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    struct SRowPasses
    {
        Calls first;     ///< update calls of the first pass
        Calls second;    ///< update calls of the second pass
        Calls destroyed; ///< during the first pass
    };

    SRowPasses RunRowTwice(const std::function<void()>& duringX);

    testing_support::ScopedTempDir dir;
    CEntityManager manager;
};

TEST_F(CEntityManagerTest, EqualOrdersRunNewestFirst)
{
    Make("A");
    Make("B");
    Make("C");
    Make("low", -1, 7);
    manager.Update();
    manager.Draw();
    manager.DrawOverlay();
    EXPECT_EQ(Take('U'), (Calls{"low", "C", "B", "A"}));
    EXPECT_EQ(Take('D'), (Calls{"C", "B", "A", "low"}));
    EXPECT_EQ(Take('O'), (Calls{"C", "B", "A", "low"}));
}

// A row P(0), X(5), S(7), T(20): X does something once in its update, then two update passes run.
// Answers the update calls of each pass.
CEntityManagerTest::SRowPasses CEntityManagerTest::RunRowTwice(const std::function<void()>& duringX)
{
    manager.Clear();
    Make("P", 0);
    CProbeEntity* x = Make("X", 5);
    Make("S", 7);
    Make("T", 20);
    x->onUpdate = [&](CProbeEntity* self)
    {
        duringX();
        self->onUpdate = nullptr;
    };
    ProbeCalls().clear();
    manager.Update();
    SRowPasses passes{Take('U'), {}, Take('~')};
    ProbeCalls().clear();
    manager.Update();
    passes.second = Take('U');
    return passes;
}

// Entities created together take the places in the update and draw lists that entering them one by
// one, each read at once, gives them: before the entities of equal order, the newest first.
TEST_F(CEntityManagerTest, EntitiesCreatedTogetherTakeThePlacesOfOneByOne)
{
    const int orders[][2] = {{3, 1}, {0, 0}, {3, 1}, {-2, 5}, {0, 0}, {3, -1}, {0, 5}, {-2, 1}, {7, 0}, {3, 5}};
    CEntityManager together;
    for (size_t i = 0; i < std::size(orders); ++i)
    {
        EntityParamMap params{{"name", std::string(1, static_cast<char>('a' + i))},
                              {"uorder", std::to_string(orders[i][0])},
                              {"dorder", std::to_string(orders[i][1])}};
        manager.Create("test_probe", &params);
        manager.GetUpdateList();
        manager.GetDrawList();
        together.Create("test_probe", &params);
    }
    EXPECT_EQ(NamesOf(manager.GetUpdateList()), "hdgebjfcai");
    EXPECT_EQ(NamesOf(manager.GetDrawList()), "fiebhcajgd");
    EXPECT_EQ(NamesOf(together.GetUpdateList()), NamesOf(manager.GetUpdateList()));
    EXPECT_EQ(NamesOf(together.GetDrawList()), NamesOf(manager.GetDrawList()));
    together.Clear();
}

// An entity created during an update runs in the same pass only when its order places it after the
// running entity; nothing else is skipped or run twice.
TEST_F(CEntityManagerTest, CreateDuringUpdate)
{
    struct Case
    {
        int newOrder;
        Calls firstPass;
        Calls secondPass;
    };

    const Case cases[] = {
        {10, {"P", "X", "S", "N", "T"}, {"P", "X", "S", "N", "T"}},
        {5, {"P", "X", "S", "T"}, {"P", "N", "X", "S", "T"}},
        {0, {"P", "X", "S", "T"}, {"N", "P", "X", "S", "T"}},
        {-3, {"P", "X", "S", "T"}, {"N", "P", "X", "S", "T"}},
    };
    for (const Case& c : cases)
    {
        // A modal dialog draws frames of the game (both draw passes) inside the running update, for
        // example in the constructor of the entity being created.
        for (const bool drawnFirst : {false, true})
        {
            SCOPED_TRACE(c.newOrder);
            SCOPED_TRACE(drawnFirst);
            const auto passes = RunRowTwice(
                [&]
                {
                    if (drawnFirst)
                    {
                        manager.Draw();
                        manager.DrawOverlay();
                    }
                    Make("N", c.newOrder);
                });
            EXPECT_EQ(passes.first, c.firstPass);
            EXPECT_EQ(passes.second, c.secondPass);
        }
    }
}

// Entities deleted during an update, one by Delete or several by DeleteEach: those before the running
// entity were updated, those after it are not, the running entity itself is refused, and an entity
// the first victim's destructor makes runs in the same pass only when its order places it after the
// running entity.
TEST_F(CEntityManagerTest, DeleteDuringUpdate)
{
    struct Case
    {
        bool each; ///< DeleteEach; otherwise Delete of the one victim
        std::vector<std::string> victims;
        std::optional<int> madeOrder; ///< the order of N, made by the first victim's destructor
        Calls firstPass;
        Calls secondPass;
        Calls destroyed;
    };

    const Case cases[] = {
        // Later: not updated in this pass; earlier: the pass goes on with X's successor.
        {false, {"S"}, {}, {"P", "X", "T"}, {"P", "X", "T"}, {"S"}},
        {false, {"P"}, {}, {"P", "X", "S", "T"}, {"X", "S", "T"}, {"P"}},
        {true, {"S", "P"}, {}, {"P", "X", "T"}, {"X", "T"}, {"S", "P"}},
        {true, {"X", "S"}, {}, {"P", "X", "T"}, {"P", "X", "T"}, {"S"}},
        {true, {"P", "S"}, 3, {"P", "X", "T"}, {"N", "X", "T"}, {"P", "S"}},
        {true, {"P", "S"}, 10, {"P", "X", "N", "T"}, {"X", "N", "T"}, {"P", "S"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.victims.front() + (c.each ? " and more" : "") +
                     (c.madeOrder ? " making N " + std::to_string(*c.madeOrder) : ""));
        const size_t logged = Log().size();
        const auto passes = RunRowTwice(
            [&]
            {
                std::vector<CEntity*> victims;
                for (const std::string& name : c.victims)
                {
                    victims.push_back(manager.FindByName(name.c_str()));
                }
                CProbeEntity::s_onDestroy = [&](CProbeEntity* dying)
                {
                    if (c.madeOrder && dying == victims.front())
                    {
                        Make("N", *c.madeOrder);
                    }
                };
                if (c.each)
                {
                    manager.DeleteEach(victims);
                }
                else
                {
                    manager.Delete(victims.front());
                }
                CProbeEntity::s_onDestroy = nullptr;
            });
        EXPECT_EQ(passes.first, c.firstPass);
        EXPECT_EQ(passes.second, c.secondPass);
        EXPECT_EQ(passes.destroyed, c.destroyed);
        EXPECT_EQ(Log().find("EM: Error! Can't delete yourself this way!\n", logged) != std::string::npos,
                  c.victims.front() == "X");
    }
}

TEST_F(CEntityManagerTest, SelfDeleteIsRefusedAndRemovePendingRemovesBeforeTheDraw)
{
    CProbeEntity* self = Make("self", 1);
    Make("next", 2);
    self->onUpdate = [&](CProbeEntity* e)
    {
        manager.Delete(e);
        EXPECT_TRUE(Take('~').empty());
        e->m_removePending = true;
    };
    manager.Update();
    EXPECT_NE(Log().find("EM: Error! Can't delete yourself this way!\n"), std::string::npos);
    EXPECT_EQ(Take('U'), (Calls{"self", "next"}));
    EXPECT_EQ(Take('~'), Calls{"self"});
    ProbeCalls().clear();
    manager.Draw();
    EXPECT_EQ(Take('D'), Calls{"next"});
}

// The running entity deleted from inside another create (a newcomer's SetParams) is still refused:
// its update is on the stack.
TEST_F(CEntityManagerTest, NestedSelfDeleteIsRefused)
{
    CProbeEntity* runner = Make("X", 5);
    Make("S", 7);
    runner->onUpdate = [&](CProbeEntity* self)
    {
        CProbeEntity::s_onSetParams = [&](CProbeEntity* created, EntityParamMap*)
        {
            if (std::string(created->m_name) == "N")
            {
                manager.Delete(runner);
            }
        };
        Make("N", 0);
        CProbeEntity::s_onSetParams = nullptr;
        self->onUpdate = nullptr;
    };
    manager.Update();
    EXPECT_NE(Log().find("EM: Error! Can't delete yourself this way!\n"), std::string::npos);
    EXPECT_EQ(Take('U'), (Calls{"X", "S"}));
    EXPECT_TRUE(Take('~').empty());
    EXPECT_EQ(manager.GetEntities().size(), 3u);
}

TEST_F(CEntityManagerTest, DeleteOfAnUnknownPointerDoesNothing)
{
    CProbeEntity* kept = Make("kept");
    CEntity* stray = CProbeEntity::Create(); // made by the factory, never filed
    manager.Delete(stray);
    EXPECT_TRUE(Take('~').empty());
    EXPECT_NE(Log().find("EMGR: Delete of an entity that does not exist\n"), std::string::npos);
    delete stray;

    CProbeEntity* gone = Make("gone");
    manager.Delete(gone);
    manager.Delete(gone); // stale: compared, never touched
    EXPECT_EQ(Take('~'), (Calls{"", "gone"}));
    EXPECT_EQ(manager.GetEntities(), std::vector<CEntity*>{kept});
}

TEST_F(CEntityManagerTest, FlagsSelectThePasses)
{
    CProbeEntity* hidden = Make("hidden");
    hidden->m_drawEnabled = false;
    CProbeEntity* frozen = Make("frozen");
    frozen->m_updateEnabled = false;
    manager.Update();
    manager.Draw();
    manager.DrawOverlay();
    EXPECT_EQ(Take('U'), Calls{"hidden"});
    EXPECT_EQ(Take('D'), Calls{"frozen"});
    EXPECT_EQ(Take('O'), (Calls{"frozen", "hidden"}));

    frozen->m_removePending = true;
    manager.Update();
    EXPECT_EQ(Take('~'), Calls{"frozen"});
}

// Creates join the lists without being visited by the running draw or overlay pass; deletes wait for
// the next removal sweep.
TEST_F(CEntityManagerTest, CreateAndDeleteDuringDrawAndOverlay)
{
    CProbeEntity* victim = Make("victim", 0, 9);
    CProbeEntity* drawer = Make("drawer", 0, 0);
    drawer->onDraw = [&](CProbeEntity* self)
    {
        Make("fromDraw", 0, 5);
        manager.Delete(victim);
        self->onDraw = nullptr;
    };
    drawer->onOverlay = [&](CProbeEntity* self)
    {
        Make("fromOverlay", 0, -5);
        self->onOverlay = nullptr;
    };
    manager.Draw();
    manager.DrawOverlay();
    EXPECT_EQ(Take('D'), (Calls{"drawer", "victim"}));
    EXPECT_EQ(Take('O'), (Calls{"drawer", "fromDraw", "victim"}));
    EXPECT_TRUE(Take('~').empty());

    ProbeCalls().clear();
    manager.Update();
    EXPECT_EQ(Take('~'), Calls{"victim"});
    manager.Draw();
    EXPECT_EQ(Take('D'), (Calls{"fromOverlay", "drawer", "fromDraw"}));
}

TEST_F(CEntityManagerTest, CreateHandsParamsAfterTheTypeIsSet)
{
    auto* plain = static_cast<CProbeEntity*>(manager.Create("test_probe", nullptr));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->typeSeenInSetParams, &CProbeEntity::s_entityType);
    EXPECT_EQ(plain->paramCountSeen, 0u);

    EXPECT_EQ(manager.Create("no_such_type", nullptr), nullptr);
    EXPECT_NE(Log().find("EMGR: Entity doesn't exist: no_such_type\n"), std::string::npos);
    EXPECT_EQ(manager.GetEntities().size(), 1u);
    EXPECT_EQ(manager.GetUpdateList().size(), 1u);
    EXPECT_EQ(manager.GetDrawList().size(), 1u);
}

TEST_F(CEntityManagerTest, FindsByNameAndType)
{
    CProbeEntity* a = Make("a");
    CProbeEntity* b = Make("b");
    CProbeEntity* c = Make("c");
    EXPECT_EQ(manager.FindByName("b"), b);
    EXPECT_EQ(manager.FindByName("B"), nullptr);
    EXPECT_EQ(manager.FindByType("test_probe"), a);
    EXPECT_EQ(manager.FindByType("test_prob"), nullptr);

    SEntityFindCursor cursor;
    std::vector<CEntity*> visited;
    while (CEntity* e = manager.FindNextByType("test_probe", &cursor))
    {
        visited.push_back(e);
    }
    EXPECT_EQ(visited, (std::vector<CEntity*>{a, b, c}));
    EXPECT_EQ(cursor.entity, c);
    EXPECT_EQ(cursor.index, 2);
    EXPECT_EQ(cursor.count, 3);
}

// A find by type name sees every entity whose type has that name, of whichever type registered under it.
TEST_F(CEntityManagerTest, FindsByTypeNameSharedByTwoTypes)
{
    CProbeEntity* probe = Make("a");
    CEntity* shared = manager.Create("shared_probe", nullptr);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->m_type, &g_sharedLater);
    EXPECT_EQ(manager.FindByType("shared_probe"), shared);
    EXPECT_EQ(manager.FindByType("test_probe"), probe);
    SEntityFindCursor cursor;
    EXPECT_EQ(manager.FindNextByType("shared_probe", &cursor), shared);
    EXPECT_EQ(manager.FindNextByType("shared_probe", &cursor), nullptr);
    EXPECT_EQ(manager.FindByType(""), nullptr);
    EXPECT_EQ(manager.FindByType("shared_probe_and_more_than_32_characters"), nullptr);
}

namespace
{
constexpr const char* kIndexedTypes[] = {"test_probe", "shared_probe", "index_other", "no_such_type"};

// Every lookup by type the manager answers now equals the walk over the creation list: the first
// entity, each step of a whole walk with its cursor, and a walk resumed with a cursor taken before
// the last change (held cursors outlive deletions).
void ExpectLookupsMatchTheScan(CEntityManager& manager, const std::string& where,
                               const std::vector<SEntityFindCursor>& heldCursors = {})
{
    for (const char* type : kIndexedTypes)
    {
        SCOPED_TRACE(where + " type " + type);
        SEntityFindCursor scan;
        EXPECT_EQ(manager.FindByType(type), ScanNextByType(manager, type, &scan));
        SEntityFindCursor found;
        scan = {};
        for (;;)
        {
            CEntity* expected = ScanNextByType(manager, type, &scan);
            ASSERT_EQ(manager.FindNextByType(type, &found), expected);
            ASSERT_EQ(found.entity, scan.entity);
            ASSERT_EQ(found.index, scan.index);
            ASSERT_EQ(found.count, scan.count);
            if (!expected)
            {
                break;
            }
        }
        for (SEntityFindCursor held : heldCursors)
        {
            SEntityFindCursor reference = held;
            EXPECT_EQ(manager.FindNextByType(type, &held), ScanNextByType(manager, type, &reference));
            EXPECT_EQ(held.index, reference.index);
        }
    }
}

// One step of a history: "p", "s" or "o" creates a probe, a shared-name entity or one of the other
// type; "dK" deletes the entity at creation index K (modulo the count); "tK" gives that entity the
// other type.
void Apply(CEntityManager& manager, const std::string& step)
{
    const std::vector<CEntity*>& all = manager.GetEntities();
    const size_t at = step.size() > 1 && !all.empty() ? std::stoul(step.substr(1)) % all.size() : 0;
    switch (step[0])
    {
    case 'p': manager.Create("test_probe", nullptr); break;
    case 's': manager.Create("shared_probe", nullptr); break;
    case 'o': manager.Create("index_other", nullptr); break;
    case 'd':
        if (!all.empty())
        {
            manager.Delete(all[at]);
        }
        break;
    case 't':
        if (!all.empty())
        {
            manager.SetEntityType(all[at], &g_otherType);
        }
        break;
    default: FAIL() << "unknown step " << step;
    }
}
} // namespace

// The index behind the lookups by type stays right through creations, deletions anywhere in the
// list, type changes and saved games, and answers what the walk over the creation list would.
TEST_F(CEntityManagerTest, LookupsByTypeMatchTheCreationListThroughEveryChange)
{
    const char* histories[] = {
        "p p p d0 d0 d0 p",                      // from the front until empty, then again
        "p s o p s o d5 d4 d3 d2 d1 d0",         // from the back
        "p s p o p s d2 p d2 s d0 o d3",         // from the middle, interleaved with creations
        "s s s p d1 s t0 d0 t1 p",               // a type change moves an entity between lists
        "p o p o p o p o d1 d2 d3 d4 p p d0 d9", // every other one
    };
    for (const char* history : histories)
    {
        manager.Clear();
        std::istringstream steps(history);
        std::string step;
        std::vector<SEntityFindCursor> held;
        while (steps >> step)
        {
            // A cursor held from before the change, on the middle entity of each type.
            for (const char* type : kIndexedTypes)
            {
                SEntityFindCursor cursor;
                for (size_t i = 0; i < manager.GetEntities().size() / 2 && manager.FindNextByType(type, &cursor); ++i)
                {
                }
                held.push_back(cursor);
            }
            Apply(manager, step);
            ExpectLookupsMatchTheScan(manager, std::string(history) + " after " + step, held);
            held.clear();
        }
    }

    // Every order of deleting six entities of three types.
    std::vector<int> order(6);
    std::iota(order.begin(), order.end(), 0);
    do
    {
        manager.Clear();
        std::vector<CEntity*> made;
        for (const char* type : {"test_probe", "shared_probe", "index_other", "test_probe", "index_other", "shared_probe"})
        {
            made.push_back(manager.Create(type, nullptr));
        }
        std::string where = "deleting";
        for (int k : order)
        {
            manager.Delete(made[static_cast<size_t>(k)]);
            where += " " + std::to_string(k);
            ExpectLookupsMatchTheScan(manager, where);
        }
    } while (std::next_permutation(order.begin(), order.end()));

    // A saved game's entities are found by type as created ones are.
    manager.Clear();
    for (const char* step : {"p", "o", "p", "d0", "p"})
    {
        Apply(manager, step);
    }
    ASSERT_TRUE(manager.SaveState(L"index.sav"));
    manager.Clear();
    ASSERT_TRUE(manager.LoadState(L"index.sav"));
    EXPECT_EQ(manager.GetEntities().size(), 3u);
    ExpectLookupsMatchTheScan(manager, "after a load");
}

// While Clear destroys the set, each dying entity and those after it are still found by type.
TEST_F(CEntityManagerTest, LookupsByTypeDuringClearMatchTheCreationList)
{
    for (int i = 0; i < 4; ++i)
    {
        Make("p" + std::to_string(i));
        manager.Create("index_other", nullptr);
    }
    int checked = 0;
    CProbeEntity::s_onDestroy = [&](CProbeEntity* dying)
    {
        EXPECT_EQ(manager.FindByType("test_probe"), dying);
        ExpectLookupsMatchTheScan(manager, std::string("destroying ") + dying->m_name);
        ++checked;
    };
    manager.Clear();
    CProbeEntity::s_onDestroy = nullptr;
    EXPECT_EQ(checked, 4);
    EXPECT_EQ(manager.FindByType("test_probe"), nullptr);
}

TEST_F(CEntityManagerTest, ClearDestroysInCreationOrderWhileStillListed)
{
    Make("first");
    Make("second");
    Make("third");
    std::vector<bool> selfStillListed;
    CProbeEntity::s_onDestroy = [&](CProbeEntity* dying)
    { selfStillListed.push_back(manager.FindByName(dying->m_name) == dying); };
    manager.Clear();
    CProbeEntity::s_onDestroy = nullptr;
    EXPECT_EQ(Take('~'), (Calls{"first", "second", "third"}));
    EXPECT_EQ(selfStillListed, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(manager.GetEntities().empty());
    EXPECT_TRUE(manager.GetUpdateList().empty());
    EXPECT_TRUE(manager.GetDrawList().empty());
}

// Each entity Clear destroys sees the three lists hold itself and the entities not yet destroyed, in
// their order, also after a destructor deleted a later entity and created a new one.
TEST_F(CEntityManagerTest, ListsDuringClearHoldTheEntitiesNotYetDestroyed)
{
    Make("a", 2, 1);
    Make("b", 0, 3);
    Make("c", 1, 0);
    Make("d", 0, 0);
    Make("e", 2, 2);
    std::vector<std::string> seen;
    CProbeEntity::s_onDestroy = [&](CProbeEntity* dying)
    {
        seen.push_back(std::string(dying->m_name) + ": " + ListsOf(manager));
        ExpectLookupsMatchTheScan(manager, std::string("destroying ") + dying->m_name);
        if (std::string(dying->m_name) == "b")
        {
            manager.Delete(manager.FindByName("d"));
            Make("n", 1, 1);
        }
    };
    manager.Clear();
    CProbeEntity::s_onDestroy = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "a: abcde dbcea dcaeb",
                        "b: bcde dbce dceb",
                        "d: bce bce ceb", // deleted: already unlisted
                        "c: cen nce cne",
                        "e: en ne ne",
                        "n: n n n",
                    }));
    EXPECT_TRUE(manager.GetEntities().empty());
    EXPECT_TRUE(manager.GetUpdateList().empty());
    EXPECT_TRUE(manager.GetDrawList().empty());
    EXPECT_EQ(manager.FindByType("test_probe"), nullptr);
}

// DeleteEach deletes in turn: each dying entity sees the three lists hold the entities not yet
// deleted, in their order; one that a destructor took along is passed over, one the manager never
// held is logged and left alone, and what a destructor makes stays. Within Clear (a destructor that
// deletes more) it deletes the same way, and during the draw pass it only marks the entities.
TEST_F(CEntityManagerTest, DeleteEachDeletesInTurnAndPassesOverWhatWentAlready)
{
    std::vector<std::string> seen;
    const auto see = [&](CProbeEntity* dying)
    {
        seen.push_back(std::string(dying->m_name) + ": " + ListsOf(manager));
        ExpectLookupsMatchTheScan(manager, std::string("destroying ") + dying->m_name);
    };
    CProbeEntity* a = Make("a", 2, 1);
    CProbeEntity* b = Make("b", 0, 3);
    CProbeEntity* c = Make("c", 1, 0);
    CProbeEntity* d = Make("d", 0, 0);
    CProbeEntity* e = Make("e", 2, 2);
    Make("k", 5, 5);
    CEntity* stray = CProbeEntity::Create(); // made by the factory, never filed
    CProbeEntity::s_onDestroy = [&](CProbeEntity* dying)
    {
        see(dying);
        if (dying == a)
        {
            manager.Delete(d);
        }
        if (dying == b)
        {
            Make("n", 1, 1);
        }
    };
    manager.DeleteEach(std::vector<CEntity*>{c, a, b, d, stray, e});
    CProbeEntity::s_onDestroy = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "c: abdek dbeak daebk",
                        "a: bdek dbek debk",
                        "d: bek bek ebk", // deleted by a's destructor: passed over later
                        "b: ek ek ek",
                        "e: kn nk nk",
                    }));
    EXPECT_EQ(Take('~'), (Calls{"c", "d", "a", "b", "e"})); // a destructor's hook runs first
    EXPECT_NE(Log().find("EMGR: Delete of an entity that does not exist\n"), std::string::npos);
    EXPECT_EQ(ListsOf(manager), "kn nk nk");
    ExpectLookupsMatchTheScan(manager, "after the deletions");
    delete stray;

    // Within Clear: the first entity's destructor deletes the entities after the next one.
    manager.Clear();
    ProbeCalls().clear();
    seen.clear();
    CProbeEntity* first = Make("f", 1, 1);
    Make("g", 0, 2);
    std::vector<CEntity*> later{Make("h", 2, 0), Make("i", 0, 0)};
    Make("j", 1, 1);
    CProbeEntity::s_onDestroy = [&](CProbeEntity* dying)
    {
        see(dying);
        if (dying == first)
        {
            manager.DeleteEach(later);
        }
    };
    manager.Clear();
    CProbeEntity::s_onDestroy = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "f: fghij igjfh ihjfg",
                        "h: fgij igjf ijfg",
                        "i: fgj gjf jfg",
                        "g: gj gj jg",
                        "j: j j j",
                    }));
    EXPECT_TRUE(manager.GetEntities().empty() && manager.GetUpdateList().empty() && manager.GetDrawList().empty());

    // During the draw pass the entities are only marked; the next removal sweep deletes them.
    ProbeCalls().clear();
    CProbeEntity* drawer = Make("drawer");
    std::vector<CEntity*> marked{Make("m1"), Make("m2")};
    drawer->onDraw = [&](CProbeEntity* self)
    {
        manager.DeleteEach(marked);
        self->onDraw = nullptr;
    };
    manager.Draw();
    EXPECT_TRUE(Take('~').empty());
    manager.Update();
    EXPECT_EQ(Take('~'), (Calls{"m1", "m2"}));
    EXPECT_EQ(manager.GetEntities(), std::vector<CEntity*>{drawer});
}

TEST_F(CEntityManagerTest, SortKeepsNewestFirstAmongEquals)
{
    CProbeEntity* a = Make("a", 3, 1);
    CProbeEntity* b = Make("b", 1, 1);
    CProbeEntity* c = Make("c", 3, 0);
    manager.SortUpdateList();
    manager.SortDrawList();
    EXPECT_EQ(manager.GetUpdateList(), (std::vector<CEntity*>{b, c, a}));
    EXPECT_EQ(manager.GetDrawList(), (std::vector<CEntity*>{c, b, a}));
}
} // namespace

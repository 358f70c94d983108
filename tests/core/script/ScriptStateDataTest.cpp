#include "core/script/ScriptStateData.h"

#include "core/app/Log.h"
#include "core/script/ScriptEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
lua_State* g_state = nullptr;

int Capture(lua_State* state)
{
    g_state = state;
    return 0;
}

// Counts its own deletions.
class CCounted : public CScriptStateData
{
public:
    explicit CCounted(int* deleted) : m_deleted(deleted) {}

    ~CCounted() override { ++*m_deleted; }

private:
    int* m_deleted;
};

const char kKeyA = 0;
const char kKeyB = 0;

// Runs "capture()" on a fresh state of the engine and answers that state.
lua_State* OpenState(CScriptEngine& engine)
{
    testing_support::WriteFileText("s.lua", "function Run() capture() end");
    g_state = nullptr;
    EXPECT_TRUE(engine.RunFile(L"s.lua"));
    engine.RegisterFunction("capture", &Capture);
    EXPECT_TRUE(engine.CallFunction("Run"));
    return g_state;
}
} // namespace

TEST(ScriptStateData, ObjectsLiveAsLongAsTheirStateAndNoLonger)
{
    testing_support::ScopedTempDir dir;
    LogOpen();
    int deleted = 0;
    CScriptEngine first;
    auto second = std::make_unique<CScriptEngine>();
    lua_State* a = OpenState(first);
    lua_State* b = OpenState(*second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    auto* data = AttachScriptStateData(a, &kKeyA, std::make_unique<CCounted>(&deleted));
    EXPECT_EQ(FindScriptStateData(a, &kKeyA), data);
    EXPECT_EQ(FindScriptStateData(a, &kKeyB), nullptr);
    EXPECT_EQ(FindScriptStateData(b, &kKeyA), nullptr);
    AttachScriptStateData(a, &kKeyA, std::make_unique<CCounted>(&deleted)); // replaces and deletes the first
    EXPECT_EQ(deleted, 1);
    AttachScriptStateData(a, &kKeyB, std::make_unique<CCounted>(&deleted));
    AttachScriptStateData(b, &kKeyA, std::make_unique<CCounted>(&deleted));

    first.Close();
    EXPECT_EQ(deleted, 3); // both objects of the closed state, not the other state's
    EXPECT_NE(FindScriptStateData(b, &kKeyA), nullptr);

    lua_State* c = OpenState(*second); // a new script in the same engine closes the old state
    EXPECT_EQ(deleted, 4);
    // A new state starts empty, even one that the allocator put where a closed one stood.
    EXPECT_EQ(FindScriptStateData(c, &kKeyA), nullptr);
    EXPECT_EQ(FindScriptStateData(OpenState(first), &kKeyB), nullptr);
    AttachScriptStateData(c, &kKeyA, std::make_unique<CCounted>(&deleted));
    second.reset();
    EXPECT_EQ(deleted, 5); // and deleting the engine closes it too
    LogClose();
}

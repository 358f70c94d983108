#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"
#include "core/entity/SaveStream.h"
#include "platform/GzFile.h"
#include "tests/core/entity/ProbeEntity.h"
#include "tests/support/SavedGameHead.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::SavedGameHead;

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes ReadGzip(const std::wstring& path)
{
    plat::CGzFile file;
    Bytes bytes;
    if (!file.Open(path, "rb"))
    {
        return bytes;
    }
    uint8_t chunk[4096];
    int64_t got = 0;
    while ((got = file.Read(chunk, sizeof(chunk))) > 0)
    {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void WriteGzip(const std::wstring& path, const Bytes& bytes)
{
    plat::CGzFile file;
    ASSERT_TRUE(file.Open(path, "wb"));
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(file.Close());
}

Bytes ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One entity record as a save holds it: type, name, orders, flags, then the probe's own data.
Bytes ProbeRecord(const char* type, const std::string& name, bool withProbeData = true)
{
    Bytes record(64, 0);
    std::memcpy(record.data(), type, std::min<size_t>(std::strlen(type), 32));
    std::memcpy(record.data() + 32, name.data(), std::min<size_t>(name.size(), 32));
    const Bytes header = {0, 0, 0, 1, 0, 0, 0, 2, 1, 7, 0};
    record.insert(record.end(), header.begin(), header.end());
    if (withProbeData)
    {
        const Bytes data = {0, 0, 0, 42, 0, 0, 0, 1, 0, 'z'};
        record.insert(record.end(), data.begin(), data.end());
    }
    return record;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A type whose record is one 32-bit value that its record check refuses when it is 0xBAD.
class CCheckedEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Save(CSaveStream* stream) override { TransferU32(stream, value); }

    void Load(CSaveStream* stream) override { TransferU32(stream, value); }

    static bool CheckSavedRecord(CSaveStream* stream)
    {
        uint32_t loaded = 0;
        TransferU32(stream, loaded);
        return loaded != 0xBAD;
    }

    uint32_t value = 0;
};

REGISTER_ENTITY_TYPE(CCheckedEntity, "test_checked");

// A type that saves nothing of its own.
class CRecordlessEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();
};

REGISTER_ENTITY_TYPE(CRecordlessEntity, "test_recordless");

Bytes CheckedRecord(const std::string& name, uint32_t value)
{
    Bytes record = ProbeRecord("test_checked", name, false);
    const Bytes data = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

// Set by an entity's update that loads: a loading entity is destroyed by its own load, so it keeps
// nothing of its own after the call.
bool g_loadAnswer = false;

class CSavedGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProbeCalls().clear();
        LogOpen();
        g_EntityManager = &manager;
    }

    void TearDown() override
    {
        manager.Clear();
        g_EntityManager = nullptr;
        LogClose();
    }

    CProbeEntity* Make(const std::string& name, int updateOrder = 0, int drawOrder = 0)
    {
        EntityParamMap params{
            {"name", name}, {"uorder", std::to_string(updateOrder)}, {"dorder", std::to_string(drawOrder)}};
        return static_cast<CProbeEntity*>(manager.Create("test_probe", &params));
    }

    // A set whose save takes long enough to be cut off, saved whole at path.
    void SaveLargeSet(const std::wstring& path)
    {
        for (int i = 0; i < 300; ++i)
        {
            Make("e" + std::to_string(i))->text = std::wstring(2000, static_cast<wchar_t>(L'a' + i % 26));
        }
        ASSERT_TRUE(manager.SaveState(path));
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const CEntity* e : manager.GetEntities())
        {
            names.push_back(e->m_name);
        }
        return names;
    }

    static std::string Log() { return testing_support::ReadFileText("last_run.log"); }

    testing_support::ScopedTempDir dir;
    CEntityManager manager;
};

TEST_F(CSavedGameTest, SaveThenLoadRestoresEveryHeaderAndTheEntitiesData)
{
    CProbeEntity* a = Make("alpha", -5, 3);
    a->payload = 11;
    a->text = L"caf\u00e9";
    CProbeEntity* b = Make("beta", 2, -1);
    b->m_updateEnabled = false;
    b->m_removePending = true;
    CProbeEntity* c = Make("gamma", 2, 0);
    c->m_drawEnabled = false;
    c->payload = -1;

    ASSERT_TRUE(manager.SaveState(L"profile/pack.gsf"));
    EXPECT_FALSE(std::filesystem::exists("profile/pack.gsf.tmp"));

    const Bytes content = ReadGzip(L"profile/pack.gsf");
    // The 12-byte head, 3 x 75 header bytes, then each probe's payload (4) and text (4 + 2 per code
    // unit).
    EXPECT_EQ(content.size(), 12u + 3 * 75 + (4 + 4 + 8) + (4 + 4) + (4 + 4));
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 12), (Bytes{'G', 'S', 'A', 'V', 0, 0, 0, 3, 0, 0, 0, 3}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data() + 12)), "test_probe");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data() + 44)), "alpha");
    EXPECT_EQ(Bytes(content.begin() + 76, content.begin() + 87), (Bytes{0xFF, 0xFF, 0xFF, 0xFB, 0, 0, 0, 3, 1, 1, 0}));

    Make("extra");
    ProbeCalls().clear();
    ASSERT_TRUE(manager.LoadState(L"profile/pack.gsf"));
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"~alpha", "~beta", "~gamma", "~extra"}));
    ASSERT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    auto* la = static_cast<CProbeEntity*>(manager.GetEntities()[0]);
    auto* lb = static_cast<CProbeEntity*>(manager.GetEntities()[1]);
    auto* lc = static_cast<CProbeEntity*>(manager.GetEntities()[2]);
    EXPECT_EQ(la->m_type, &CProbeEntity::s_entityType);
    EXPECT_EQ(la->typeSeenInSetParams, nullptr); // SetParams is not called on load
    EXPECT_EQ(la->m_updateOrder, -5);
    EXPECT_EQ(la->m_drawOrder, 3);
    EXPECT_EQ(la->payload, 11);
    EXPECT_EQ(la->text, L"caf\u00e9");
    EXPECT_FALSE(lb->m_updateEnabled);
    EXPECT_TRUE(lb->m_removePending);
    EXPECT_FALSE(lc->m_drawEnabled);
    EXPECT_EQ(lc->payload, -1);
    EXPECT_EQ(manager.GetUpdateList(), (std::vector<CEntity*>{la, lc, lb}));
    EXPECT_EQ(manager.GetDrawList(), (std::vector<CEntity*>{lb, lc, la}));

    // Outside a pass the load does not cut the next update pass short; the sweep then takes "beta".
    ProbeCalls().clear();
    manager.Update();
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"U:alpha", "U:gamma", "~beta"}));
}

TEST_F(CSavedGameTest, LoadFromAnUpdateEndsThatPass)
{
    Make("saved", 3);
    ASSERT_TRUE(manager.SaveState(L"s.gsf"));
    manager.Clear();

    CProbeEntity* loader = Make("loader", 0);
    Make("later", 1);
    loader->onUpdate = [](CProbeEntity*) { g_loadAnswer = g_EntityManager->LoadState(L"s.gsf"); };
    ProbeCalls().clear();
    manager.Update();
    EXPECT_TRUE(g_loadAnswer);
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"U:loader", "~loader", "~later"}));
    ProbeCalls().clear();
    manager.Update();
    EXPECT_EQ(ProbeCalls(), (std::vector<std::string>{"U:saved"}));
}

TEST_F(CSavedGameTest, AFileThatFailsItsCheckLeavesTheGameUntouched)
{
    Make("one");
    Make("two");
    ASSERT_TRUE(manager.SaveState(L"good.gsf"));
    const Bytes good = ReadRaw("good.gsf");
    const std::vector<CEntity*> running = manager.GetEntities();

    struct Case
    {
        std::string what;
        std::function<void()> write;
    };

    std::vector<Case> cases = {
        {"missing file", [] {}},
        {"not gzip",
         [] {
             WriteRaw("bad.gsf", Bytes{0, 0, 0, 1, 'x', 'y'});
         }},
        {"empty", [] { WriteGzip(L"bad.gsf", {}); }},
        {"huge count",
         [] {
             WriteGzip(L"bad.gsf", Concat({{0xFF, 0xFF, 0xFF, 0xFF}, ProbeRecord("test_probe", "x")}));
         }},
        {"count beyond the content",
         [] {
             WriteGzip(L"bad.gsf", Concat({SavedGameHead(2), ProbeRecord("test_probe", "x")}));
         }},
    };
    // Cut at every byte: the gzip check value and length never match.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        cases.push_back({"cut at " + std::to_string(cut), [&good, cut] {
                             WriteRaw("bad.gsf", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
                         }});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("bad.gsf");
        c.write();
        ProbeCalls().clear();
        EXPECT_FALSE(manager.LoadState(L"bad.gsf"));
        EXPECT_EQ(manager.GetEntities(), running);
        EXPECT_TRUE(ProbeCalls().empty());
    }
    EXPECT_NE(Log().find("EMGR: Can't open saved game: bad.gsf\n"), std::string::npos);
}

// A small file whose content inflates past the cap is refused as too large once the cap is passed;
// content of exactly the cap is read whole (and then refused for what it holds).
TEST_F(CSavedGameTest, ContentPastTheCapIsRefusedAsTooLarge)
{
    Make("running");
    const std::vector<CEntity*> running = manager.GetEntities();
    struct Case
    {
        uint64_t size;
        CEntityManager::ESavedGameProblem problem;
    };
    for (const Case& c : {Case{CEntityManager::kMaxSavedGameBytes, CEntityManager::ESavedGameProblem::Damaged},
                          Case{CEntityManager::kMaxSavedGameBytes + 1, CEntityManager::ESavedGameProblem::TooLarge}})
    {
        SCOPED_TRACE(c.size);
        Bytes content = Concat({SavedGameHead(1), ProbeRecord("test_probe", "x")});
        content.resize(c.size, 0);
        WriteGzip(L"big.gsf", content);
        EXPECT_LT(std::filesystem::file_size("big.gsf"), 200u * 1024);
        EXPECT_FALSE(manager.LoadState(L"big.gsf"));
        EXPECT_EQ(manager.GetLoadRefusal(), c.problem);
        EXPECT_EQ(manager.GetEntities(), running);
    }
    EXPECT_NE(Log().find("EMGR: Saved game is too large (more than 67108864 bytes): big.gsf\n"), std::string::npos);
}

// Content that cannot be read whole is refused before anything of the running set is touched: every
// record is walked by its type's check, the types must be known, and the entity count must be exactly
// the records the content holds.
TEST_F(CSavedGameTest, ContentThatCannotBeReadWholeIsRefused)
{
    EXPECT_TRUE(CProbeEntity::s_entityType.m_hasRecord);
    EXPECT_NE(CProbeEntity::s_entityType.m_checkRecord, nullptr);
    EXPECT_FALSE(CRecordlessEntity::s_entityType.m_hasRecord);
    EXPECT_TRUE(CCheckedEntity::s_entityType.m_hasRecord);
    EXPECT_NE(CCheckedEntity::s_entityType.m_checkRecord, nullptr);

    struct Case
    {
        std::string what;
        Bytes content;
        std::string logLine;
    };

    const Bytes two = Concat({ProbeRecord("test_probe", "x"), ProbeRecord("test_probe", "y")});
    const Case cases[] = {
        {"unknown first type",
         Concat({SavedGameHead(2), ProbeRecord("no_such", "x"), ProbeRecord("test_probe", "y")}),
         "EMGR: Entity doesn't exist: no_such\n"},
        {"unknown second type",
         Concat({SavedGameHead(2), ProbeRecord("test_probe", "x"), ProbeRecord("Test_probe", "y", false)}),
         "EMGR: Entity doesn't exist: Test_probe\n"},
        {"record cut short",
         Concat({SavedGameHead(2), ProbeRecord("test_probe", "x"), ProbeRecord("test_probe", "y", false)}),
         "EMGR: Saved game holds a damaged \"test_probe\" record of \"y\" (record 2 of 2): bad.gsf\n"},
        {"text length over its cap",
         Concat({SavedGameHead(1), ProbeRecord("test_probe", "x", false), {0, 0, 0, 1, 0x7F, 0, 0, 0}, Bytes(80, 0)}),
         "EMGR: Saved game holds a damaged \"test_probe\" record of \"x\" (record 1 of 1): bad.gsf\n"},
        {"a count of 0", Concat({SavedGameHead(0), two}), "EMGR: Saved game holds a bad entity count (0): bad.gsf\n"},
        {"a count one too low", Concat({SavedGameHead(1), two}),
         "EMGR: Saved game holds more than its 1 entities (85 bytes after them): bad.gsf\n"},
        {"a count one too high", Concat({SavedGameHead(3), two, ProbeRecord("test_probe", "z", false)}),
         "EMGR: Saved game holds a damaged \"test_probe\" record of \"z\" (record 3 of 3): bad.gsf\n"},
        {"a count one too high for the headers", Concat({SavedGameHead(3), two}),
         "EMGR: Saved game holds a bad entity count (3): bad.gsf\n"},
        {"a byte after the last record", Concat({SavedGameHead(2), two, {0}}),
         "EMGR: Saved game holds more than its 2 entities (1 bytes after them): bad.gsf\n"},
        {"an unsound record after a sound one", Concat({SavedGameHead(2), CheckedRecord("a", 7), CheckedRecord("b", 0xBAD)}),
         "EMGR: Saved game holds a damaged \"test_checked\" record of \"b\" (record 2 of 2): bad.gsf\n"},
        {"a checked record cut short", Concat({SavedGameHead(1), ProbeRecord("test_checked", "a", false), Bytes(3, 0)}),
         "EMGR: Saved game holds a damaged \"test_checked\" record of \"a\" (record 1 of 1): bad.gsf\n"},
        {"an unsound record after a recordless one",
         Concat({SavedGameHead(2), ProbeRecord("test_recordless", "a", false), CheckedRecord("b", 0xBAD)}),
         "EMGR: Saved game holds a damaged \"test_checked\" record of \"b\" (record 2 of 2): bad.gsf\n"},
        {"an unsound record behind a probe record",
         Concat({SavedGameHead(2), ProbeRecord("test_probe", "a"), CheckedRecord("", 0xBAD)}),
         "EMGR: Saved game holds a damaged \"test_checked\" record (record 2 of 2): bad.gsf\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Make("running")->payload = 5;
        const std::vector<CEntity*> running = manager.GetEntities();
        WriteGzip(L"bad.gsf", c.content);
        ProbeCalls().clear();
        EXPECT_FALSE(manager.LoadState(L"bad.gsf"));
        EXPECT_EQ(manager.GetLoadRefusal(), CEntityManager::ESavedGameProblem::Damaged);
        EXPECT_EQ(manager.GetEntities(), running);
        EXPECT_EQ(manager.GetUpdateList(), running);
        EXPECT_EQ(static_cast<CProbeEntity*>(running[0])->payload, 5);
        EXPECT_TRUE(ProbeCalls().empty());
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
        // The same content is refused by the check alone, as the main menu asks it.
        EXPECT_FALSE(manager.CheckState(L"bad.gsf"));
        manager.Clear();
    }

    // Sound records of every kind load.
    Make("running");
    WriteGzip(L"good.gsf", Concat({SavedGameHead(3), ProbeRecord("test_recordless", "a", false), CheckedRecord("b", 1),
                                   ProbeRecord("test_probe", "c")}));
    EXPECT_TRUE(manager.CheckState(L"good.gsf"));
    ASSERT_TRUE(manager.LoadState(L"good.gsf"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(manager.GetLoadRefusal(), CEntityManager::ESavedGameProblem::None);
}

// Each entity loads from its own record only: one whose Load reads other than its check did is left
// out, and the entities after it load as they were saved.
TEST_F(CSavedGameTest, AnEntityThatLoadsAmissIsLeftOutAlone)
{
    Make("before")->payload = 1;
    Make("amiss")->text = L"xy";
    Make("after")->payload = 3;
    Bytes content;
    ASSERT_TRUE(manager.SaveStateToMemory(content));
    CProbeEntity::s_loadExtra = "amiss"; // its Load reads one more byte than its record holds
    const bool loaded = manager.LoadStateFromMemory(content, L"memory");
    CProbeEntity::s_loadExtra.clear();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Names(), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(static_cast<CProbeEntity*>(manager.GetEntities()[1])->payload, 3);
    EXPECT_NE(Log().find("EMGR: The \"test_probe\" record of \"amiss\" did not load as its check read it; the "
                         "entity is left out: memory\n"),
              std::string::npos);
}

TEST_F(CSavedGameTest, FieldsFromTheFileAreMadeSafe)
{
    Bytes record = ProbeRecord("test_probe", std::string(32, 'n'));
    WriteGzip(L"s.gsf", Concat({SavedGameHead(1), record}));
    ASSERT_TRUE(manager.LoadState(L"s.gsf"));
    const CEntity* e = manager.GetEntities().at(0);
    EXPECT_EQ(std::string(e->m_name), std::string(31, 'n'));
    EXPECT_TRUE(e->m_drawEnabled); // the byte 7 loads as a plain true
    EXPECT_FALSE(e->m_removePending);
}

// The content in memory is the file's content: a save to memory holds the bytes the file holds, and
// a load from memory restores the set as a load from the file does, with the same checks.
TEST_F(CSavedGameTest, ContentInMemoryIsTheFileContent)
{
    Make("alpha", 4, -2)->payload = 7;
    Make("beta")->text = L"caf\u00e9";
    ASSERT_TRUE(manager.SaveState(L"s.gsf"));
    Bytes content;
    ASSERT_TRUE(manager.SaveStateToMemory(content));
    EXPECT_EQ(content, ReadGzip(L"s.gsf"));

    manager.Clear();
    Make("running");
    ASSERT_TRUE(manager.LoadStateFromMemory(content, L"memory"));
    ASSERT_EQ(Names(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(static_cast<CProbeEntity*>(manager.GetEntities()[0])->payload, 7);
    EXPECT_EQ(manager.GetEntities()[0]->m_updateOrder, 4);
    EXPECT_EQ(static_cast<CProbeEntity*>(manager.GetEntities()[1])->text, L"caf\u00e9");

    struct Case
    {
        std::string what;
        Bytes content;
        std::string logLine;
    };

    const Case cases[] = {
        {"too short for a count", {'G', 'S', 'A', 'V', 0, 0, 0, 2, 0, 0, 1}, "EMGR: Saved game is damaged: memory\n"},
        {"a game saved before versions (the count first)", Concat({{0, 0, 0, 1}, ProbeRecord("test_probe", "x")}),
         "EMGR: Saved game is of an older version, or damaged: memory\n"},
        {"another version", Concat({{'G', 'S', 'A', 'V', 0, 0, 0, 1, 0, 0, 0, 1}, ProbeRecord("test_probe", "x")}),
         "EMGR: Saved game is of version 1; this game reads versions 2 to 3: memory\n"},
        {"a later version", Concat({{'G', 'S', 'A', 'V', 0, 0, 0, 4, 0, 0, 0, 1}, ProbeRecord("test_probe", "x")}),
         "EMGR: Saved game is of version 4; this game reads versions 2 to 3: memory\n"},
        {"count beyond the content", Concat({SavedGameHead(3), ProbeRecord("test_probe", "x")}),
         "EMGR: Saved game holds a bad entity count (3): memory\n"},
    };
    const std::vector<CEntity*> running = manager.GetEntities();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(manager.LoadStateFromMemory(c.content, L"memory"));
        EXPECT_EQ(manager.GetEntities(), running);
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
    }

    // A save that fails part-way answers false.
    Make("broken")->failSave = true;
    EXPECT_FALSE(manager.SaveStateToMemory(content));
}

TEST_F(CSavedGameTest, AFailedSaveKeepsThePreviousSave)
{
    Make("first")->payload = 1;
    ASSERT_TRUE(manager.SaveState(L"profile/p.gsf"));
    const Bytes previous = ReadRaw("profile/p.gsf");

    // The disk fills up in the middle of the save.
    Make("second")->failSave = true;
    EXPECT_FALSE(manager.SaveState(L"profile/p.gsf"));
    EXPECT_NE(Log().find("EMGR: Can't write saved game: profile/p.gsf\n"), std::string::npos);
    EXPECT_FALSE(manager.GetSaveError()) << "no reason of the system's";
    EXPECT_EQ(ReadRaw("profile/p.gsf"), previous);
    EXPECT_FALSE(std::filesystem::exists("profile/p.gsf.tmp"));

    // The program died after writing the temporary file, before the rename.
    WriteRaw("profile/p.gsf.tmp", Bytes(100, 0xAB));
    ASSERT_TRUE(manager.LoadState(L"profile/p.gsf"));
    EXPECT_EQ(Names(), std::vector<std::string>{"first"});
    EXPECT_EQ(static_cast<CProbeEntity*>(manager.GetEntities()[0])->payload, 1);
    ASSERT_TRUE(manager.SaveState(L"profile/p.gsf"));
    EXPECT_FALSE(std::filesystem::exists("profile/p.gsf.tmp"));

    // A folder that cannot be made.
    WriteRaw("blocked", Bytes{1});
    EXPECT_FALSE(manager.SaveState(L"blocked/p.gsf"));
    EXPECT_TRUE(manager.GetSaveError());
    EXPECT_EQ(manager.GetSaveFailure().path, "blocked");
    EXPECT_NE(Log().find("EMGR: Can't create the folder of saved game: blocked/p.gsf (blocked: " +
                         manager.GetSaveError().message() + ")\n"),
              std::string::npos);
}

// The program killed in the middle of saves, again and again: the saved game on disk is always whole
// (the previous one or a finished one), and the temporary file of a save that was cut off is removed
// by the next save.
TEST_F(CSavedGameTest, AProgramKilledMidSaveLeavesAWholeSaveAndTheNextSaveClearsUp)
{
    ASSERT_NO_FATAL_FAILURE(SaveLargeSet(L"profile/k.gsf"));
    for (int kill = 0; kill < 20; ++kill)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (;;)
            {
                manager.SaveState(L"profile/k.gsf");
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * kill % 40));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(manager.CheckState(L"profile/k.gsf")) << "after kill " << kill;
    }

    // A kill may have left a cut-off save's temporary file: what follows starts without one.
    std::filesystem::remove("profile/k.gsf.tmp");
    const Bytes whole = ReadRaw("profile/k.gsf");
    WriteRaw("profile/k.gsf.tmp", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    const size_t logged = Log().size();
    ASSERT_TRUE(manager.SaveState(L"profile/k.gsf"));
    EXPECT_FALSE(std::filesystem::exists("profile/k.gsf.tmp"));
    EXPECT_NE(
        Log().find("EMGR: Removing the temporary file of a save that did not finish: profile/k.gsf.tmp\n", logged),
        std::string::npos);
}

// What someone left at the save's temporary path (a pipe no one reads, a link to a file elsewhere or to
// nothing yet, an empty folder) is neither waited on nor followed: it goes, the save is written, and
// what a link named is untouched.
TEST_F(CSavedGameTest, WhatStandsAtTheTemporaryPathIsNeitherWaitedOnNorFollowed)
{
    Make("first")->payload = 7;
    std::filesystem::create_directories("profile");
    std::filesystem::create_directories("elsewhere");

    struct SCase
    {
        const char* name;
        std::function<void()> make;
    };

    const SCase cases[] = {
        {"a pipe no one reads", [] { ASSERT_EQ(::mkfifo("profile/s.gsf.tmp", 0600), 0); }},
        {"a link to a file elsewhere",
         [] { std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/kept.txt"), "profile/s.gsf.tmp"); }},
        {"a link to nothing yet",
         [] { std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/made.txt"), "profile/s.gsf.tmp"); }},
        {"an empty folder", [] { std::filesystem::create_directory("profile/s.gsf.tmp"); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing_support::WriteFileText("elsewhere/kept.txt", "kept");
        std::filesystem::remove("profile/s.gsf");
        c.make();
        bool saved = false;
        {
            testing_support::ScopedHangGuard guard(std::string("a save beside ") + c.name, 10);
            saved = manager.SaveState(L"profile/s.gsf");
        }
        EXPECT_TRUE(saved);
        EXPECT_TRUE(manager.CheckState(L"profile/s.gsf"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("profile/s.gsf.tmp")));
        EXPECT_EQ(testing_support::ReadFileText("elsewhere/kept.txt"), "kept");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("elsewhere/made.txt")));
    }
}

// A save that fails on a full disk leaves the saved game as it was and nothing beside it. The disk is
// a file system that is really full, made in a namespace of its own: where none can be made, this
// test alone is skipped.
TEST_F(CSavedGameTest, ASaveThatFailsOnAFullDiskLeavesTheSavedGameAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(SaveLargeSet(L"profile/k.gsf"));
    const Bytes whole = ReadRaw("profile/k.gsf");
    Make("later");
    {
        testing_support::ScopedFullFolder full("profile");
        if (!full.IsFull())
        {
            return;
        }
        EXPECT_FALSE(manager.SaveState(L"profile/k.gsf"));
    }
    EXPECT_EQ(ReadRaw("profile/k.gsf"), whole);
    EXPECT_FALSE(std::filesystem::exists("profile/k.gsf.tmp"));
}
} // namespace

// The check of the set as a whole that a caller gives is told of each entity before its record
// check runs, and then sees every entity with its type, name and own record once each record has
// passed its own check. Its refusal refuses the saved game as damaged and changes nothing, in
// LoadState, LoadStateFromMemory and CheckState alike.
TEST_F(CSavedGameTest, ASetCheckSeesEveryRecordAndItsRefusalChangesNothing)
{
    struct CSetCheck : ISavedSetCheck
    {
        void BeginRecord(size_t index) override { seen.push_back("record " + std::to_string(index)); }

        bool CheckSet(std::span<const SSavedEntityRecord> entities, uint32_t version) override
        {
            for (const SSavedEntityRecord& entity : entities)
            {
                seen.push_back(std::string(entity.type->m_name) + " " + entity.name + " " +
                               std::to_string(entity.record.size()));
            }
            seen.push_back("version " + std::to_string(version));
            return answer;
        }

        std::vector<std::string> seen;
        bool answer = false;
    };

    CSetCheck check;
    const Bytes content = Concat({SavedGameHead(3), ProbeRecord("test_recordless", "a", false), CheckedRecord("b", 1),
                                  ProbeRecord("test_probe", "c")});
    WriteGzip(L"set.gsf", content);
    Make("running")->payload = 5;
    const std::vector<CEntity*> running = manager.GetEntities();

    EXPECT_FALSE(manager.CheckState(L"set.gsf", &check));
    EXPECT_EQ(check.seen, (std::vector<std::string>{"record 0", "record 1", "record 2", "test_recordless a 0",
                                                    "test_checked b 4", "test_probe c 10", "version 3"}));
    check.seen.clear();
    EXPECT_FALSE(manager.LoadState(L"set.gsf", &check));
    EXPECT_EQ(manager.GetLoadRefusal(), CEntityManager::ESavedGameProblem::Damaged);
    EXPECT_FALSE(manager.LoadStateFromMemory(content, L"memory", &check));
    EXPECT_EQ(manager.GetEntities(), running);
    EXPECT_EQ(static_cast<CProbeEntity*>(running[0])->payload, 5);
    EXPECT_NE(Log().find("EMGR: Saved game's entities do not make a whole game: set.gsf\n"), std::string::npos);

    // A record that fails its own check is refused before the set is looked at.
    check.seen.clear();
    WriteGzip(L"bad.gsf", Concat({SavedGameHead(1), CheckedRecord("b", 0xBAD)}));
    EXPECT_FALSE(manager.LoadState(L"bad.gsf", &check));
    EXPECT_EQ(check.seen, std::vector<std::string>{"record 0"});

    check.answer = true;
    ASSERT_TRUE(manager.LoadState(L"set.gsf", &check));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

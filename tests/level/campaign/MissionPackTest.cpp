// Mission packs, progress files and saved-game paths, on files in a scratch game folder.
#include "level/campaign/MissionPack.h"

#include "core/app/Log.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using Missions = std::vector<std::pair<std::wstring, std::wstring>>;

Missions MissionsOf(const SMissionPack& pack)
{
    Missions out;
    for (const SPackMission& m : pack.missions)
    {
        out.emplace_back(m.title, m.mapPath);
    }
    return out;
}

// Puts the campaign globals back as they are at start.
class CampaignTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        ClearCampaign();
        g_NextMapPath.clear();
    }

    testing_support::ScopedTempDir m_dir;
};
} // namespace

TEST(MissionPackFile, ParsesTitlesAndMapPaths)
{
    const std::string longField(1024, 'x');
    struct Case
    {
        const char* what;
        std::string bytes;
        std::wstring displayName;
        Missions missions;
    };
    const Case cases[] = {
        {"one entry per line", "Operation\n\"First\" \"maps/a.gcm\"\n\"Second\" \"maps/b.gcm\"\n", L"Operation",
         {{L"First", L"maps/a.gcm"}, {L"Second", L"maps/b.gcm"}}},
        {"two entries on one line", "Operation\n\"First\" \"maps/a.gcm\", \"Second\" \"maps/b.gcm\"", L"Operation",
         {{L"First", L"maps/a.gcm"}, {L"Second", L"maps/b.gcm"}}},
        {"CR LF reads as LF", "Operation\r\n\"First\" \"maps/a.gcm\"\r\n\"Second\"\r\n\"maps/b.gcm\"\r\n",
         L"Operation", {{L"First", L"maps/a.gcm"}, {L"Second", L"maps/b.gcm"}}},
        {"an empty map path is no mission",
         "P\n\"A\" \"a.gcm\"\n\"B\" \"b.gcm\"\n\"Note\" \"\"\n\"C\" \"c.gcm\"\n", L"P",
         {{L"A", L"a.gcm"}, {L"B", L"b.gcm"}, {L"C", L"c.gcm"}}},
        {"an empty title is kept", "P\n\"\" \"a.gcm\"", L"P", {{L"", L"a.gcm"}}},
        {"a byte that is not UTF-8 reads as Latin-1", "Caf\xE9\n\"R\xE9sum\xE9\" \"a.gcm\"", L"Caf\u00E9",
         {{L"R\u00E9sum\u00E9", L"a.gcm"}}},
        {"UTF-8 reads as UTF-8", "Caf\xC3\xA9\n\"x\" \"a.gcm\"", L"Caf\u00E9", {{L"x", L"a.gcm"}}},
        {"an unfinished entry does not count", "P\n\"A\" \"a.gcm\"\n\"B\" \"b.gcm", L"P", {{L"A", L"a.gcm"}}},
        {"a missing quote joins the fields", "P\n\"A\" \"a.gcm\n\"B\" \"b.gcm\"\n", L"P",
         {{L"A", L"a.gcm\n"}}},
        {"empty file", "", L"", {}},
        {"display name only", "Just a name\n", L"Just a name", {}},
        {"no line break", "Name", L"Name", {}},
        {"an over-long field ends the reading", "P\n\"A\" \"a.gcm\"\n\"" + longField + "\" \"b.gcm\"\n\"C\" \"c.gcm\"",
         L"P", {{L"A", L"a.gcm"}}},
        {"a field of the longest length still counts", "P\n\"" + std::string(1023, 'y') + "\" \"b.gcm\"", L"P",
         {{std::wstring(1023, L'y'), L"b.gcm"}}},
    };
    for (const Case& c : cases)
    {
        const SMissionPack pack = ParseMissionPack(c.bytes);
        EXPECT_EQ(pack.displayName, c.displayName) << c.what;
        EXPECT_EQ(MissionsOf(pack), c.missions) << c.what;
    }

    // The display name is cut at 1023 characters.
    const SMissionPack longName = ParseMissionPack(std::string(1500, 'n') + "\n");
    EXPECT_EQ(longName.displayName.size(), kMissionPackNameChars);
}

TEST_F(CampaignTest, PackListIsSortedAndHoldsOnlyTxtFiles)
{
    std::filesystem::create_directories("mpacks/folder.txt");
    for (const char* name : {"zeta.txt", "default.txt", "alpha.txt", "notes.TXT", "readme.md", "txt"})
    {
        testing_support::WriteFileText(std::filesystem::path("mpacks") / name, "x\n");
    }
    EXPECT_EQ(ListMissionPacks(), (std::vector<std::wstring>{L"alpha.txt", L"default.txt", L"zeta.txt"}));
    EXPECT_EQ(PackNameFromFileName(L"default.txt"), L"default");

    std::filesystem::remove_all("mpacks");
    EXPECT_TRUE(ListMissionPacks().empty());
}

// A pack's name that stands for no file of content (a folder, a pipe, a link to a device) is not
// listed, and the log says what stands there, once a listing.
TEST_F(CampaignTest, PackNamesThatAreNoFilesAreLeftOutWithTheirReason)
{
    std::filesystem::create_directories("mpacks");
    testing_support::WriteFileText("mpacks/default.txt", "Pack\n");
    std::vector<std::string> expected;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        const std::string name = "mpacks/" + std::to_string(expected.size()) + ".txt";
        c.make(name);
        expected.push_back("PACK: " + name + " is " + WideToNarrow(c.typeName) +
                           ", not a mission pack: it is not listed\n");
    }
    LogOpen();
    EXPECT_EQ(ListMissionPacks(), std::vector<std::wstring>{L"default.txt"});
    LogClose();
    const std::string log = testing_support::ReadFileText("last_run.log");
    for (const std::string& line : expected)
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
}

TEST_F(CampaignTest, ProgressIsOnlyEverRaised)
{
    struct Case
    {
        const char* stored; // null: no file
        int32_t raiseTo;
        const char* expected;
    };
    const Case cases[] = {
        {"5", 2, "5"}, {"1", 2, "2"}, {nullptr, 2, "2"}, {"abc", 2, "2"}, {"2", 2, "2"},
        {"  \n 7 missions", 3, "  \n 7 missions"}, {"-4", 0, "0"}, {"99999999999", 5, "99999999999"},
    };
    g_MissionPackName = L"default";
    for (const Case& c : cases)
    {
        std::filesystem::remove_all("profile");
        if (c.stored)
        {
            testing_support::WriteFileText("profile/default", c.stored);
        }
        UpdatePackProgress(c.raiseTo);
        EXPECT_EQ(testing_support::ReadFileText("profile/default"), c.expected) << (c.stored ? c.stored : "none");
        EXPECT_FALSE(std::filesystem::exists("profile/default.tmp"));
    }
    EXPECT_EQ(ReadPackProgress(L"default"), 2147483647);
    EXPECT_EQ(ReadPackProgress(L"missing"), 0);
    EXPECT_EQ(ReadPackProgress(L""), 0);

    // Without a pack nothing is written, not even the folder.
    std::filesystem::remove_all("profile");
    g_MissionPackName.clear();
    UpdatePackProgress(4);
    EXPECT_FALSE(std::filesystem::exists("profile"));
}

// A progress file or a pack file that is no file (a device without end, a pipe no one writes, a
// folder) or one past its cap is refused at once, and the log says so: the pack's missions count as
// not completed. A mission completed then keeps its progress where the refused thing stood, unless it
// is a folder; what stands at the progress's temporary path is no hindrance.
TEST_F(CampaignTest, AProgressOrPackThatIsNoFileIsRefusedAndLogged)
{
    // Past the cap: the progress file's cap, or the pack file's.
    const auto capOf = [](const std::filesystem::path& path)
    { return path == "profile/default" ? kMaxPackProgressBytes : kMaxPackFileBytes; };
    struct SCase
    {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        std::function<std::string(const std::filesystem::path&)> why; ///< up to the kind of file
    };

    std::vector<SCase> cases;
    for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
    {
        const std::string why = "is " + WideToNarrow(c.typeName) + ", not a ";
        cases.push_back({c.name, c.make, [why](const std::filesystem::path&) { return why; }});
    }
    cases.push_back({"past the cap",
                     [capOf](const std::filesystem::path& path)
                     { testing_support::WriteFileText(path, "1\n" + std::string(capOf(path), ' ')); },
                     [capOf](const std::filesystem::path& path)
                     {
                         return "is " + std::to_string(capOf(path) + 2) + " bytes, more than the " +
                                std::to_string(capOf(path)) + " of a ";
                     }});
    g_MissionPackName = L"default";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("profile");
        std::filesystem::remove_all("mpacks");
        std::filesystem::create_directories("profile");
        std::filesystem::create_directories("mpacks");
        c.make("profile/default");
        c.make("mpacks/default.txt");
        ASSERT_EQ(::mkfifo("profile/default.tmp", 0600), 0);
        SMissionPack pack;
        bool readPack = true;
        int32_t progress = -1;
        bool raised = false;
        LogOpen();
        {
            testing_support::ScopedHangGuard guard("the progress and the pack of " + c.name, 10);
            progress = ReadPackProgress(L"default");
            readPack = ReadMissionPack(L"default.txt", pack);
            raised = UpdatePackProgress(2);
        }
        LogClose();
        EXPECT_EQ(progress, 0);
        EXPECT_FALSE(readPack);
        EXPECT_TRUE(pack.missions.empty());
        const std::string log = testing_support::ReadFileText("last_run.log");
        EXPECT_NE(log.find("PACK: profile/default " + c.why("profile/default") +
                           "progress file: it is not read, and no mission of the pack counts as completed\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(
            log.find("PACK: mpacks/default.txt " + c.why("mpacks/default.txt") + "mission pack: it is not read\n"),
            std::string::npos)
            << log;
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status("profile/default"));
        EXPECT_EQ(raised, !folder);
        if (!folder)
        {
            EXPECT_EQ(testing_support::ReadFileText("profile/default"), "2");
            EXPECT_EQ(ReadPackProgress(L"default"), 2);
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("profile/default.tmp")));
    }
}

TEST_F(CampaignTest, MissionEntriesAreFoundByIndexAmongRealMissions)
{
    testing_support::WriteFileText("mpacks/default.txt",
                                   "Default\n\"One\" \"maps/one.gcm\"\n\"Intermission\" \"\"\n"
                                   "\"Two\" \"maps/two.gcm\"\n\"Three\" \"maps/three.gcm\"\n");
    testing_support::WriteFileText("mpacks/long.txt", "Long\n\"One\" \"" + std::string(260, 'm') + "\"\n");
    g_MissionPackName = L"default";
    g_MissionCount = 3;
    struct Case
    {
        int32_t index;
        bool found;
        std::wstring path;
    };
    const Case cases[] = {
        {0, true, L"maps/one.gcm"}, {1, true, L"maps/two.gcm"}, {2, true, L"maps/three.gcm"},
        {3, false, L""},           {-1, false, L""},           {-7, false, L""},
    };
    for (const Case& c : cases)
    {
        g_MissionIndex = c.index;
        std::wstring path = L"stale";
        EXPECT_EQ(GetPackMissionEntry(path), c.found) << c.index;
        EXPECT_EQ(path, c.path) << c.index;
    }

    std::wstring path = L"stale";
    g_MissionIndex = 0;
    g_MissionCount = -1;
    EXPECT_FALSE(GetPackMissionEntry(path));
    EXPECT_TRUE(path.empty());

    g_MissionCount = 1;
    g_MissionPackName = L"missing";
    EXPECT_FALSE(GetPackMissionEntry(path));

    // A map path that does not fit the game map's path is handed out whole, never cut: taking it as
    // the next map refuses it.
    g_MissionPackName = L"long";
    EXPECT_TRUE(GetPackMissionEntry(path));
    EXPECT_EQ(path, std::wstring(260, L'm'));
}

TEST_F(CampaignTest, SavePathFollowsThePackName)
{
    std::wstring path = L"stale";
    g_MissionPackName = L"default";
    EXPECT_TRUE(GetPackSavePath(path));
    EXPECT_EQ(path, L"profile/default.gsf");
    EXPECT_EQ(GetPackProgressPath(L"default"), L"profile/default");

    ClearCampaign();
    EXPECT_FALSE(GetPackSavePath(path));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(g_MissionIndex, -1);
    EXPECT_EQ(g_MissionCount, -1);
}

TEST_F(CampaignTest, NextMapPathRefusesWhatDoesNotFit)
{
    EXPECT_TRUE(SetNextMapPath(L"maps/" + std::wstring(254, L'a')));
    EXPECT_EQ(g_NextMapPath.size(), 259u);
    EXPECT_FALSE(SetNextMapPath(L"maps/" + std::wstring(255, L'b')));
    EXPECT_EQ(g_NextMapPath, L"maps/" + std::wstring(254, L'a'));
}

// A map path from a pack (or from a level script, or a saved game) reaches the game map only when it
// lies under the game's maps/ folder, judged by where it leads: a pack naming a system file, a path
// that climbs out, or a symbolic link in maps/ to a map elsewhere in the game folder, outside it or to
// a system file (or a path through a linked folder that leads out of maps/) is refused and the next
// map stays as it was; links that stay inside maps/ are followed, and the next map is where they lead,
// so a link changed or removed between the check and the open cannot change what is opened. A link
// that points at nothing yet is judged by where it points, and one whose target is too long for the
// game map is refused as a path too long.
TEST_F(CampaignTest, MapPathsStayUnderTheMapsFolder)
{
    namespace fs = std::filesystem;
    fs::create_directories("maps/sub");
    fs::create_directories("levels");
    testing_support::WriteFileText("maps/real.gcm", "map");
    testing_support::WriteFileText("maps/sub/deep.gcm", "map");
    testing_support::WriteFileText("levels/other.gcm", "map");
    testing_support::WriteFileText("maps/" + std::string(255, 'l'), "map");
    // Beside the game folder, named after it: other test processes use the same temporary folder.
    const fs::path outside = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_outside.gcm");
    const fs::path notYet = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_not_yet");
    testing_support::WriteFileText(outside, "outside");
    fs::create_symlink("real.gcm", "maps/in.gcm");
    fs::create_directory_symlink("sub", "maps/linked");
    fs::create_symlink("../levels/other.gcm", "maps/game.gcm");
    fs::create_symlink(outside, "maps/outside.gcm");
    fs::create_symlink("/etc/passwd", "maps/passwd.gcm");
    fs::create_directory_symlink("../levels", "maps/levels");
    fs::create_symlink(notYet, "maps/not_yet.gcm");
    fs::create_directory_symlink(notYet, "maps/not_yet");
    fs::create_symlink("later.gcm", "maps/later_link.gcm");
    fs::create_symlink("loop.gcm", "maps/loop.gcm");
    fs::create_symlink(std::string(255, 'l'), "maps/long.gcm");
    fs::create_symlink("real.gcm", "maps/relinked.gcm");
    fs::create_symlink("real.gcm", "maps/removed.gcm");

    // What becomes of the path's link between the check and the open.
    enum class EChange
    {
        None,
        Relinked, ///< it then points out of the game folder
        Removed,
    };
    struct Case
    {
        std::wstring path;
        std::wstring next;    ///< the next map once the path is taken; empty: refused
        std::wstring problem; ///< why it is refused
        EChange change = EChange::None;
    };
    const std::wstring kOutside = L"It does not lie in the game's maps/ folder.";
    const std::wstring kTooLong = L"The path is longer than 259 characters.";
    const auto allowed = [](const std::wstring& path) { return Case{path, path, L""}; };
    const auto refused = [](const std::wstring& path, const std::wstring& problem) { return Case{path, L"", problem}; };

    const Case cases[] = {
        allowed(L"maps/m1.gcm"),
        allowed(L"maps/test/enemy_patrol.gcm"),
        allowed(L"maps/..x.gcm"),
        allowed(L"maps/" + std::wstring(254, L'a')),
        refused(L"/etc/passwd", kOutside),
        refused(L"maps/../../etc/passwd", kOutside),
        refused(L"maps/x/../../y.gcm", kOutside),
        refused(L"maps/..", kOutside),
        refused(L"../maps/m1.gcm", kOutside),
        refused(L"./maps/m1.gcm", kOutside),
        refused(L"maps/", kOutside),
        refused(L"maps\\m1.gcm", kOutside),
        refused(L"maps/a\\..\\..\\b.gcm", kOutside),
        refused(L"textures/m1.gcm", kOutside),
        refused(L"m1.gcm", kOutside),
        refused(L"C:/maps/m1.gcm", kOutside),
        refused(L"MAPS/m1.gcm", kOutside),
        refused(std::wstring(L"maps/a\0b.gcm", 12), kOutside),
        refused(L"maps/" + std::wstring(255, L'a'), kTooLong),
        allowed(L"maps/real.gcm"),
        {L"maps/in.gcm", L"maps/real.gcm", L""},
        {L"maps/linked/deep.gcm", L"maps/sub/deep.gcm", L""},
        refused(L"maps/game.gcm", kOutside),
        refused(L"maps/outside.gcm", kOutside),
        refused(L"maps/passwd.gcm", kOutside),
        refused(L"maps/levels/other.gcm", kOutside),
        refused(L"maps/levels/not_there.gcm", kOutside),
        refused(L"maps/not_yet.gcm", kOutside),
        refused(L"maps/not_yet/m1.gcm", kOutside),
        {L"maps/later_link.gcm", L"maps/later.gcm", L""},
        refused(L"maps/loop.gcm", kOutside),
        refused(L"maps/long.gcm", kTooLong),
        {L"maps/relinked.gcm", L"maps/real.gcm", L"", EChange::Relinked},
        {L"maps/removed.gcm", L"maps/real.gcm", L"", EChange::Removed},
    };
    g_MissionPackName = L"paths";
    g_MissionIndex = 0;
    g_MissionCount = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WideToNarrow(c.path));
        EXPECT_EQ(IsMapPathAllowed(c.path), c.problem.empty());
        // As the menu's "Start game" and the advance to the next mission take it from the pack.
        testing_support::WriteFileText("mpacks/paths.txt", "Paths\n\"Mission\" \"" + WideToNarrow(c.path) + "\"\n");
        std::wstring path;
        ASSERT_TRUE(GetPackMissionEntry(path));
        EXPECT_EQ(path, c.path);
        g_NextMapPath = L"maps/before.gcm";
        std::wstring problem;
        EXPECT_EQ(SetNextMapPath(path, &problem), c.problem.empty());
        EXPECT_EQ(g_NextMapPath, c.problem.empty() ? c.next : L"maps/before.gcm");
        EXPECT_EQ(problem, c.problem);
        if (c.change != EChange::None)
        {
            const fs::path link = WideToNarrow(c.path);
            fs::remove(link);
            if (c.change == EChange::Relinked)
            {
                fs::create_symlink(outside, link);
            }
            // The game map opens the next map by its path: the map that was checked.
            EXPECT_EQ(testing_support::ReadFileText(WideToNarrow(g_NextMapPath)), "map");
        }
    }
    // A link that pointed at nothing when it was refused stays refused once its target is there.
    testing_support::WriteFileText(notYet, "outside");
    EXPECT_FALSE(IsMapPathAllowed(L"maps/not_yet.gcm"));
    EXPECT_FALSE(IsMapPathAllowed(L""));
    fs::remove(outside);
    fs::remove(notYet);
}

// A map the player picks in a file dialog starts wherever it lies, named as picked: inside the game
// folder it is taken relative to it, outside with its full path. What is no file, or a path too long for the game
// map, is refused with its reason and the next map stays as it was.
TEST_F(CampaignTest, APickedMapStartsWhereverItLies)
{
    namespace fs = std::filesystem;
    fs::create_directories("maps");
    fs::create_directories("levels");
    testing_support::WriteFileText("custom.gcm", "map");
    testing_support::WriteFileText("levels/my.gcm", "map");
    testing_support::WriteFileText("maps/real.gcm", "map");
    fs::create_symlink("real.gcm", "maps/link.gcm");
    const fs::path outside = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_picked.gcm");
    testing_support::WriteFileText(outside, "map");
    const fs::path outsideLink = m_dir.Path().parent_path() / (m_dir.Path().filename().string() + "_link.gcm");
    fs::remove(outsideLink);
    fs::create_symlink(m_dir.Path() / "maps/real.gcm", outsideLink);
    // A file whose path inside the game folder is longer than the game map takes.
    const fs::path deep = fs::path(std::string(120, 'a')) / std::string(120, 'b') / (std::string(20, 'c') + ".gcm");
    fs::create_directories(deep.parent_path());
    testing_support::WriteFileText(deep, "map");
    const std::wstring folder = m_dir.Path().wstring() + L"/";
    const std::wstring notAFile = L"It is not a file.";

    struct Case
    {
        std::wstring chosen;
        std::wstring path; ///< the next map; empty: refused with the problem
        std::wstring problem;
    };

    const Case cases[] = {
        {folder + L"custom.gcm", L"custom.gcm", L""},
        {folder + L"levels/my.gcm", L"levels/my.gcm", L""},
        {L"levels/my.gcm", L"levels/my.gcm", L""},
        // A link is named as the player picked it, not by its target.
        {folder + L"maps/link.gcm", L"maps/link.gcm", L""},
        {outsideLink.wstring(), outsideLink.wstring(), L""},
        {outside.wstring(), outside.wstring(), L""},
        {folder + L"levels/../custom.gcm", L"custom.gcm", L""},
        {folder + L"missing.gcm", L"", notAFile},
        {folder + L"levels", L"", notAFile},
        {L"", L"", notAFile},
        {folder + deep.wstring(), L"", L"The path is longer than 259 characters."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WideToNarrow(c.chosen));
        g_NextMapPath = L"maps/before.gcm";
        std::wstring problem = L"stale";
        EXPECT_EQ(SetPickedMapPath(c.chosen, problem), !c.path.empty());
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(g_NextMapPath, c.path.empty() ? L"maps/before.gcm" : c.path);
    }
    fs::remove(outside);
    fs::remove(outsideLink);
}

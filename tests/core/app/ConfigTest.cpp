#include "core/app/Config.h"

#include "core/app/Log.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>

using testing_support::ReadFileText;
using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

namespace
{
// What one run of the game does to the file: each reader takes its key with the table default and
// writes it back (the application's display and sound keys, the menu's keys, every action).
void CompleteLikeOneRun()
{
    for (const auto& entry : ConfigTable())
    {
        if (entry.actionDefaultKey >= 0)
        {
            ConfigReadActionKey(WideToNarrow(entry.key), entry.actionDefaultKey);
        }
        else if (entry.type == EConfigType::Float)
        {
            ConfigWriteFloat(entry.section, entry.key, ConfigReadFloat(entry.section, entry.key));
        }
        else
        {
            ConfigWriteInt(entry.section, entry.key, ConfigReadInt(entry.section, entry.key));
        }
    }
}

// Keeps the log open in the scratch folder for one test.
struct ScopedLog
{
    ScopedLog() { LogOpen(); }
    ~ScopedLog() { LogClose(); }
};
} // namespace

TEST(Config, TableHoldsEveryKeyOnce)
{
    const auto table = ConfigTable();
    EXPECT_EQ(table.size(), 36u); // 9 Renderer, 1 OptWin, 4 Sound, 1 Graphics, 1 + 20 Controls
    std::set<std::wstring> seen;
    for (const auto& entry : table)
    {
        EXPECT_TRUE(seen.insert(std::wstring(entry.section) + L"/" + entry.key).second) << entry.key;
        EXPECT_EQ(FindConfigEntry(entry.section, entry.key), &entry);
        // Found in any letter case, and only under its own section.
        for (const bool upper : {false, true})
        {
            std::wstring section = entry.section;
            std::wstring key = entry.key;
            for (std::wstring* name : {&section, &key})
            {
                for (wchar_t& c : *name)
                {
                    c = static_cast<wchar_t>(upper ? std::towupper(c) : std::towlower(c));
                }
            }
            EXPECT_EQ(FindConfigEntry(section, key), &entry) << section << L"/" << key;
        }
        const std::wstring other = std::wstring_view(entry.section) == L"Sound" ? L"Renderer" : L"Sound";
        EXPECT_EQ(FindConfigEntry(other, entry.key), nullptr) << entry.key;
    }
    EXPECT_EQ(FindConfigEntry(L"Rendere", L"rWidth"), nullptr);
    EXPECT_EQ(FindConfigEntry(L"Renderer", L"Width2"), nullptr);
    const SConfigEntry* jump = FindConfigEntry(L"controls", L"$act_jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->actionDefaultKey, 57);
    EXPECT_STREQ(jump->defaultValue, L"-1");
    EXPECT_EQ(FindConfigEntry(L"Renderer", L"Nothing"), nullptr);
}

TEST(Config, OneRunFromNothingWritesEveryKey)
{
    ScopedTempDir dir;
    CompleteLikeOneRun();
    const std::string text = ReadFileText("config.cfg");
    for (const auto& entry : ConfigTable())
    {
        std::wstring expected = entry.defaultValue;
        if (entry.actionDefaultKey >= 0)
        {
            expected = std::to_wstring(entry.actionDefaultKey);
        }
        EXPECT_EQ(ConfigReadString(entry.section, entry.key, L"<missing>"),
                  entry.type == EConfigType::Float ? std::wstring(expected == L"1.0" ? L"1" : expected) : expected)
            << entry.key;
    }
    // Floats are written trimmed: "1.0" from the table comes back as 1.
    EXPECT_NE(text.find("[Sound]\nMasterVolume=1\nMusicVolume=0.8\nSoundVolume=0.9\nVoiceVolume=1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("$ACT_MOVE_LF=30\n"), std::string::npos);
    // A second run changes nothing.
    CompleteLikeOneRun();
    EXPECT_EQ(ReadFileText("config.cfg"), text);
}

// The first run writes its settings though a pipe or a link was left at the temporary file's path:
// the pipe is not waited on, the link not followed, and what it named is untouched.
TEST(Config, TheFirstRunWritesThoughAPipeOrALinkStandsAtTheTemporaryPath)
{
    ScopedTempDir dir;
    WriteFileText("elsewhere.txt", "kept");
    struct SCase
    {
        const char* name;
        void (*make)();
    };
    const SCase cases[] = {
        {"a pipe no one reads", [] { ASSERT_EQ(::mkfifo("config.cfg.tmp", 0600), 0); }},
        {"a link to a file elsewhere",
         [] { std::filesystem::create_symlink(std::filesystem::absolute("elsewhere.txt"), "config.cfg.tmp"); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("config.cfg");
        c.make();
        {
            testing_support::ScopedHangGuard guard(std::string("the first run beside ") + c.name, 30);
            CompleteLikeOneRun();
        }
        EXPECT_NE(ReadFileText("config.cfg").find("$ACT_MOVE_LF=30\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("config.cfg.tmp")));
        EXPECT_EQ(ReadFileText("elsewhere.txt"), "kept");
    }
}

TEST(Config, ActionKeysTakeTheirDefaultForMinusOneAndOutOfRange)
{
    ScopedTempDir dir;
    ScopedLog log;
    WriteFileText("config.cfg", "[Controls]\r\n"
                                "$ACT_JUMP=-1\r\n"
                                "$ACT_CROUCH=44\r\n"
                                "$ACT_RELOAD=abc\r\n"
                                "$ACT_INTERACT=300\r\n"
                                "$ACT_HOLSTER=-7\r\n"
                                "$ACT_ATTACK1=99999999999\r\n");
    struct Case
    {
        const char* action;
        int32_t defaultKey;
        int32_t expected;
        const wchar_t* inFile;
    };
    const Case cases[] = {
        {"$ACT_JUMP", 57, 57, L"57"},       // "-1" stands for the default, written back
        {"$ACT_CROUCH", 45, 44, L"44"},     // another code stays
        {"$ACT_RELOAD", 19, 0, L"abc"},     // no number: code 0, which no key produces
        {"$ACT_INTERACT", 18, 18, L"18"},   // outside 0-255: the default, written back
        {"$ACT_HOLSTER", 242, 242, L"242"},
        {"$ACT_ATTACK1", 240, 240, L"240"}, // saturates, still out of range
        {"$ACT_MOVE_LF", 30, 30, L"30"},    // missing: the default, written back
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ConfigReadActionKey(c.action, c.defaultKey), c.expected) << c.action;
        EXPECT_EQ(ConfigReadString(L"Controls", NarrowToWide(c.action), L""), c.inFile) << c.action;
    }
    const std::string logText = ReadFileText("last_run.log");
    EXPECT_NE(logText.find("CFG: key code 300 of $ACT_INTERACT is outside 0-255, using 18\n"), std::string::npos)
        << logText;
}

TEST(Config, ReadsAreCutAndConvertedLikeTheProfileFunctions)
{
    ScopedTempDir dir;
    const std::string forty(40, '7');
    WriteFileText("config.cfg", "; hand-edited\r\n"
                                "[renderer]\r\n"
                                "WIDTH = 800\r\n"
                                "Height=abc\r\n"
                                "RefreshRate= 75Hz\r\n"
                                "Contrast=1,5\r\n"
                                "Gamma=" + forty + "\r\n");
    EXPECT_EQ(ConfigReadString(L"Renderer", L"Gamma", L""), std::wstring(31, L'7'));
    EXPECT_EQ(ConfigReadString(L"Renderer", L"Gamma", L"", kConfigLongValueChars), std::wstring(40, L'7'));
    EXPECT_EQ(ConfigReadInt(L"Renderer", L"Width"), 800);        // names match case-insensitively
    EXPECT_EQ(ConfigReadInt(L"Renderer", L"Height"), 0);         // garbage: no digits, 0
    EXPECT_EQ(ConfigReadInt(L"Renderer", L"RefreshRate"), 75);   // leading digits
    EXPECT_EQ(ConfigReadInt(L"Renderer", L"Use32Bit"), 1);       // missing: table default
    EXPECT_FLOAT_EQ(ConfigReadFloat(L"Renderer", L"Contrast"), 1.0f); // '.' is the only decimal point
    EXPECT_FLOAT_EQ(ConfigReadFloat(L"Sound", L"MusicVolume"), 0.8f); // missing section

    ASSERT_TRUE(ConfigWriteFloat(L"Renderer", L"Brightness", 0.25f));
    ASSERT_TRUE(ConfigWriteInt(L"Renderer", L"Width", 1024));
    const std::string text = ReadFileText("config.cfg");
    EXPECT_EQ(text.substr(0, 47), "; hand-edited\n[renderer]\nWIDTH=1024\nHeight=abc\n");
    EXPECT_NE(text.find("Brightness=0.25\n"), std::string::npos);
}

TEST(Config, FollowsTheCurrentDirectory)
{
    ScopedTempDir first;
    ASSERT_TRUE(ConfigWriteString(L"Graphics", L"WorldShaderLevel", L"0"));
    {
        ScopedTempDir second;
        EXPECT_EQ(ConfigReadInt(L"Graphics", L"WorldShaderLevel"), 2);
        ASSERT_TRUE(ConfigWriteString(L"Graphics", L"WorldShaderLevel", L"1"));
        EXPECT_EQ(ConfigReadInt(L"Graphics", L"WorldShaderLevel"), 1);
    }
    EXPECT_EQ(ConfigReadInt(L"Graphics", L"WorldShaderLevel"), 0);
}

TEST(Config, UnwritableFileKeepsItsValueAndLogs)
{
    ScopedTempDir dir;
    ScopedLog log;
    WriteFileText("config.cfg", "[Sound]\nMasterVolume=0.5\n");
    std::filesystem::create_directory("config.cfg.tmp");
    EXPECT_FALSE(ConfigWriteFloat(L"Sound", L"MasterVolume", 1.0f));
    EXPECT_FLOAT_EQ(ConfigReadFloat(L"Sound", L"MasterVolume"), 0.5f);
    EXPECT_NE(ReadFileText("last_run.log").find("CFG: cannot write [Sound] MasterVolume"), std::string::npos);
}

// The reads on settings text in memory answer what the file reads answer, and the action keys' write
// back leaves in memory the file that the file reads write.
TEST(Config, SettingsInMemoryAgreeWithTheFile)
{
    ScopedTempDir dir;
    ScopedLog log;
    const std::string bytes = "[Renderer]\r\n"
                              "width=1024\r\n"
                              "Contrast=1.5x\r\n"
                              "[Controls]\r\n"
                              "$ACT_JUMP=-1\r\n"
                              "$ACT_CROUCH=44\r\n"
                              "$ACT_INTERACT=300\r\n";
    WriteFileText("config.cfg", bytes);
    plat::CIniText settings(bytes);
    EXPECT_EQ(ConfigLoadText().ToBytes(), settings.ToBytes());
    for (const auto& entry : ConfigTable())
    {
        if (entry.actionDefaultKey >= 0)
        {
            EXPECT_EQ(ConfigReadActionKey(settings, WideToNarrow(entry.key), entry.actionDefaultKey),
                      ConfigReadActionKey(WideToNarrow(entry.key), entry.actionDefaultKey))
                << entry.key;
        }
        else if (entry.type == EConfigType::Float)
        {
            EXPECT_EQ(ConfigReadFloat(settings, entry.section, entry.key), ConfigReadFloat(entry.section, entry.key))
                << entry.key;
        }
        else
        {
            EXPECT_EQ(ConfigReadInt(settings, entry.section, entry.key), ConfigReadInt(entry.section, entry.key))
                << entry.key;
        }
    }
    EXPECT_EQ(settings.ToBytes(), ReadFileText("config.cfg"));
    EXPECT_EQ(ConfigReadInt(settings, L"Renderer", L"Width"), 1024);
    EXPECT_EQ(ConfigReadActionKey(settings, "$ACT_INTERACT", 18), 18);

    // Storing the text replaces the file as a whole; a failed store keeps the old file and logs.
    ASSERT_TRUE(settings.Write(L"Graphics", L"WorldShaderLevel", L"0"));
    ASSERT_TRUE(ConfigStoreText(settings));
    EXPECT_EQ(ConfigReadInt(L"Graphics", L"WorldShaderLevel"), 0);
    std::filesystem::create_directory("config.cfg.tmp");
    ASSERT_TRUE(settings.Write(L"Graphics", L"WorldShaderLevel", L"1"));
    EXPECT_FALSE(ConfigStoreText(settings));
    EXPECT_EQ(ConfigReadInt(L"Graphics", L"WorldShaderLevel"), 0);
    EXPECT_NE(ReadFileText("last_run.log").find("CFG: cannot write config.cfg\n"), std::string::npos);
}

// Every read answers from the file as it is at that moment, whether another program rewrote it (to the
// same size, too), a write of the game's changed it, or it is gone.
TEST(Config, ReadsFollowTheFileAsItIsNow)
{
    ScopedTempDir dir;

    struct Step
    {
        const char* text;   // written first; null leaves the file as it is, "-" removes it
        int32_t writeWidth; // then written through the settings functions unless 0
        int32_t width;      // what a read answers then
    };

    const Step steps[] = {
        {"[Renderer]\nWidth=800\n", 0, 800},
        {nullptr, 0, 800},
        {"[Renderer]\nWidth=900\n", 0, 900},
        {nullptr, 1024, 1024},
        {"[Renderer]\nWidth=1000\n", 0, 1000},
        {"-", 0, 640},
        {nullptr, 720, 720},
        {"[Renderer]\nWidth=800\n", 0, 800},
    };
    int index = 0;
    for (const Step& step : steps)
    {
        if (step.text && std::string_view(step.text) == "-")
        {
            std::filesystem::remove("config.cfg");
        }
        else if (step.text)
        {
            WriteFileText("config.cfg", step.text);
        }
        if (step.writeWidth != 0)
        {
            ASSERT_TRUE(ConfigWriteInt(L"Renderer", L"Width", step.writeWidth));
        }
        EXPECT_EQ(ConfigReadInt(L"Renderer", L"Width"), step.width) << "step " << index;
        EXPECT_EQ(ConfigReadString(L"Renderer", L"Width", L"640"), std::to_wstring(step.width)) << "step " << index;
        ++index;
    }
}

// A file far larger than any settings file (a log or a download saved under its name) is not read:
// every setting takes its default, one log line tells why, and the file is left as it is.
TEST(Config, FileTooLargeForSettingsIsRefusedAndKept)
{
    ScopedTempDir dir;
    ScopedLog log;
    std::string big = "[Renderer]\nWidth=800\n[Sound]\nMasterVolume=0.5\n[Controls]\n$ACT_JUMP=44\n";
    const std::string filler = "; " + std::string(97, 'x') + "\n";
    while (big.size() <= kConfigMaxBytes)
    {
        big += filler;
    }
    WriteFileText("config.cfg", big);
    EXPECT_EQ(ConfigReadInt(L"Renderer", L"Width"), 640);
    EXPECT_FLOAT_EQ(ConfigReadFloat(L"Sound", L"MasterVolume"), 1.0f);
    EXPECT_EQ(ConfigReadString(L"Renderer", L"Width", L"<missing>"), L"<missing>");
    EXPECT_EQ(ConfigReadActionKey("$ACT_JUMP", 57), 57);
    EXPECT_EQ(ConfigLoadBytes(), "");
    EXPECT_EQ(ConfigLoadText().ToBytes(), "");
    EXPECT_FALSE(ConfigWriteInt(L"Renderer", L"Width", 1024));
    EXPECT_FALSE(ConfigStoreText(plat::CIniText("[Renderer]\nWidth=1024\n")));
    EXPECT_EQ(ReadFileText("config.cfg"), big);
    const std::string logText = ReadFileText("last_run.log");
    const std::string line = "CFG: config.cfg is " + std::to_string(big.size()) +
                             " bytes, more than the 1048576 of a settings file: it is neither read nor written, and "
                             "every setting takes its default\n";
    const size_t first = logText.find(line);
    ASSERT_NE(first, std::string::npos) << logText;
    EXPECT_EQ(logText.find(line, first + 1), std::string::npos) << "logged once per file";

    // A file of the largest size is read.
    big.resize(kConfigMaxBytes);
    WriteFileText("config.cfg", big);
    EXPECT_EQ(ConfigReadInt(L"Renderer", L"Width"), 800);
    EXPECT_EQ(ConfigReadActionKey("$ACT_JUMP", 57), 44);
}

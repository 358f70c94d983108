/*
 * Tests the platform dialogs without showing any. Each test installs a handler that records the
 * request it is given and returns a scripted answer. It then checks what the dialog function makes
 * of that answer: a menu index, a full path or a colour. Handlers are shared across the process,
 * so each test holds a HandlerReset that clears all three when the test ends. Without a handler,
 * the popup menu gives no choice and the colour chooser reports cancellation.
 */
#include "platform/Dialogs.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using testing_support::ScopedTempDir;
using testing_support::WriteFileText;

namespace
{
// Removes every dialog handler when a test ends, whatever it installed.
struct HandlerReset
{
    // An empty handler removes the installed one, so a handler one test set cannot answer in a
    // later test.
    ~HandlerReset()
    {
        plat::SetPopupMenuHandler({});
        plat::SetFileDialogHandler({});
        plat::SetColorDialogHandler({});
    }
};
} // namespace

TEST(Dialogs, PopupMenuAnswersIndexOrNoChoice)
{
    HandlerReset reset;
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Copy", L"Paste"}), plat::kPopupMenuNoChoice); // no handler

    plat::PopupMenuRequest seen;
    int answer = 1;
    plat::SetPopupMenuHandler(
        [&](const plat::PopupMenuRequest& request)
        {
            seen = request;
            return answer;
        });
    EXPECT_EQ(plat::ShowPopupMenu(nullptr, {L"Copy", L"Paste"}), 1);
    EXPECT_EQ(seen.items, (std::vector<std::wstring>{L"Copy", L"Paste"}));
    answer = 0;
    const std::vector<std::wstring> items = {L"a", L"b", L"c"};
    EXPECT_EQ(plat::ShowPopupMenuEx(nullptr, items), 0);
    // Closed without a choice, or an answer that is no item: no index.
    for (const int bad : {plat::kPopupMenuNoChoice, -1, 3, 100})
    {
        // With three items only 0, 1 and 2 are indexes. The answers -1, 3 and 100, and the
        // no-choice value itself, all come back as no choice.
        answer = bad;
        EXPECT_EQ(plat::ShowPopupMenuEx(nullptr, items), plat::kPopupMenuNoChoice) << bad;
    }
}

TEST(Dialogs, FileDialogsAnswerFullPathsAndKeepTheCurrentDirectory)
{
    HandlerReset reset;
    ScopedTempDir dir;
    const auto home = std::filesystem::current_path();
    std::filesystem::create_directory("maps");
    WriteFileText("maps/a.gcm", "x");

    plat::FileDialogRequest seen;
    std::optional<std::wstring> answer;
    plat::SetFileDialogHandler(
        [&](const plat::FileDialogRequest& request)
        {
            seen = request;
            std::filesystem::current_path("maps"); // dialogs wander; the caller's folder must come back
            return answer;
        });

    answer = L"maps/a.gcm";
    // The handler's relative answer is made full against the directory the call started in, not
    // the one the handler moved to, and that directory is current again afterwards.
    EXPECT_EQ(plat::OpenFileDialog({{L"Map File", L"*.gcm"}}), (home / "maps/a.gcm").wstring());
    EXPECT_EQ(std::filesystem::current_path(), home);
    EXPECT_EQ(seen.title, L"Open");
    EXPECT_TRUE(seen.fileMustExist);
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].pattern, L"*.gcm");
    EXPECT_EQ(seen.currentDirectory, home.wstring());

    struct Case
    {
        plat::FileDialogKind kind;
        std::optional<std::wstring> answer;
        std::wstring expected;
    };
    const Case cases[] = {
        {plat::FileDialogKind::Open, std::nullopt, L""},                  // cancelled
        {plat::FileDialogKind::Open, L"maps/new.gcm", L""},               // Open needs an existing file
        {plat::FileDialogKind::Open, L"maps", L""},                       // a folder is no file
        {plat::FileDialogKind::Save, L"maps/new.gcm", (home / "maps/new.gcm").wstring()}, // Save takes new names
        {plat::FileDialogKind::Save, (home / "b.gmf").wstring(), (home / "b.gmf").wstring()},
        {plat::FileDialogKind::Save, std::nullopt, L""},
        {plat::FileDialogKind::Save, std::wstring(2000, L'x'), L""},     // longer than the path buffer
    };
    for (const auto& c : cases)
    {
        answer = c.answer;
        // These calls pass no filters; the request's title shows which kind was asked for.
        const std::wstring got = c.kind == plat::FileDialogKind::Open ? plat::OpenFileDialog({})
                                                                       : plat::SaveFileDialog({});
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(seen.title, c.kind == plat::FileDialogKind::Open ? L"Open" : L"Save");
        EXPECT_EQ(std::filesystem::current_path(), home);
    }
}

TEST(Dialogs, ASaveDialogAddsTheToolsExtensionUnlessTheNameEndsWithIt)
{
    HandlerReset reset;
    ScopedTempDir dir;
    const auto home = std::filesystem::current_path();
    std::optional<std::wstring> answer;
    plat::SetFileDialogHandler([&](const plat::FileDialogRequest&) { return answer; });
    struct Case
    {
        const wchar_t* extension;
        const wchar_t* typed;
        const wchar_t* written;
    };
    // The extension is added unless the name already ends with it, compared without regard to
    // case. Trailing dots are dropped first, so "trail.." becomes "trail.gmf", and a dot in a
    // folder name, as in maps.v2, is no ending.
    const Case cases[] = {
        {L".gmf", L"room", L"room.gmf"},
        {L".gmf", L"room.gmf", L"room.gmf"},
        {L".gmf", L"ROOM.GMF", L"ROOM.GMF"},           // the Open dialog's filter ignores case too
        {L".gmf", L"weird.level", L"weird.level.gmf"}, // another ending: the filter would hide it
        {L".gmf", L"trail.", L"trail.gmf"},            // a name ending in '.' has no ending yet
        {L".gmf", L"trail..", L"trail.gmf"},
        {L".gmf", L"room.gmf.bak", L"room.gmf.bak.gmf"},
        {L".gmf", L"maps.v2/room", L"maps.v2/room.gmf"},
        {L".gmf", L"roomgmf", L"roomgmf.gmf"},
        {L".anm", L"walk.gmf", L"walk.gmf.anm"},
        {L".anm", L"walk", L"walk.anm"},
        {L".gcm", L"level.gcm", L"level.gcm"},
        {L".gcm", L"level.compiled", L"level.compiled.gcm"},
    };
    // The folder that the maps.v2 case saves into exists.
    std::filesystem::create_directory("maps.v2");
    for (const Case& c : cases)
    {
        answer = c.typed;
        EXPECT_EQ(plat::SaveFileDialog({}, {c.extension, {}}), (home / c.written).wstring()) << c.typed;
    }
}

TEST(Dialogs, ColorChooserStoresOpaqueColourOnlyWhenConfirmed)
{
    HandlerReset reset;
    uint32_t color = 0x12345678;
    EXPECT_FALSE(plat::ChooseColorDialog(color)); // no handler: cancelled
    EXPECT_EQ(color, 0x12345678u);

    // The handler answers red 10, green 20, blue 30, packed as 0x0A141E.
    std::optional<uint32_t> answer = (10u << 16) | (20u << 8) | 30u;
    uint32_t seenInitial = 0;
    plat::SetColorDialogHandler(
        [&](const plat::ColorDialogRequest& request)
        {
            seenInitial = request.initialRgb;
            (*request.customColors)[3] = 0x00ABCDEF;
            return answer;
        });
    EXPECT_TRUE(plat::ChooseColorDialog(color));
    // The starting colour reaches the handler without its top byte, and the answer is stored with
    // that byte set to 0xFF.
    EXPECT_EQ(seenInitial, 0x00345678u);
    EXPECT_EQ(color, 0xFF0A141Eu);
    EXPECT_EQ(plat::ColorDialogCustomColors()[3], 0x00ABCDEFu); // kept for the next call

    answer.reset();
    // A cancelled choice returns false and leaves the colour as it was.
    EXPECT_FALSE(plat::ChooseColorDialog(color));
    EXPECT_EQ(color, 0xFF0A141Eu);
}

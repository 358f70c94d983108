// The scripted editor run: the scratch game folder, the dialog answers and the steps a level maker's
// hands take.
#include "tests/support/MainMenuAccess.h"
#include "tests/tools/editor/EditorRun.h"

#include "core/entity/EntityManager.h"
#include "core/gui/GuiWidget.h"
#include "level/frontend/MainMenu.h"
#include "platform/Png.h"
#include "platform/StringUtil.h"
#include "tests/core/render/RenderTestSupport.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace editor_run
{
CGameEditor* Editor()
{
    // The editor is looked up by type on every call rather than kept, so a lambda that runs in a
    // later frame sees the editor that exists then; with no entity manager the answer is null.
    return g_EntityManager ? static_cast<CGameEditor*>(g_EntityManager->FindByType("game_editor")) : nullptr;
}

uint32_t Pixel(int x, int y)
{
    // Reads the frame that the menu run read back last, so a Screenshot step must come before any
    // check.
    return menu_test::CMenuRun::Pixel(x, y);
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    // The back buffer's alpha is whatever blending left there: only the colour counts.
    return render_test::Near(a | 0xFF000000u, b | 0xFF000000u, tolerance);
}

uint32_t Over(uint32_t below, uint32_t colour)
{
    // Alpha of the top colour as a fraction: an alpha byte of 0x80 gives 128 / 255, about 0.502.
    const float a = static_cast<float>(colour >> 24) / 255.0f;
    // The result is always opaque, since the colour below is taken as opaque.
    uint32_t out = 0xFF000000u;
    // Shifts 0, 8 and 16 walk blue, green and red; the alpha byte is never blended.
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float s = static_cast<float>((colour >> shift) & 0xFF);
        const float d = static_cast<float>((below >> shift) & 0xFF);
        // Worked example: 0x80FF0000 over 0xFF0000FF gives red 255 * 0.502 = 128 and blue 255 *
        // 0.498 = 127, so the result is 0xFF80007F.
        out |= static_cast<uint32_t>(std::lround(s * a + d * (1.0f - a))) << shift;
    }
    return out;
}

uint32_t MeanPixel(int x, int y, int r)
{
    // Sums stay within 32 bits: a square of side 2 r + 1 holds (2 r + 1)^2 values of at most 255
    // each.
    uint32_t sums[3] = {};
    uint32_t count = 0;
    // Both bounds are inclusive, so r = 0 reads the single pixel and r = 1 averages nine.
    for (int py = y - r; py <= y + r; ++py)
    {
        for (int px = x - r; px <= x + r; ++px)
        {
            const uint32_t c = Pixel(px, py);
            sums[0] += (c >> 16) & 0xFF;
            sums[1] += (c >> 8) & 0xFF;
            sums[2] += c & 0xFF;
            ++count;
        }
    }
    // Each channel mean is truncated by integer division: channel values 255 and 0 average to 127,
    // not 128.
    return 0xFF000000u | ((sums[0] / count) << 16) | ((sums[1] / count) << 8) | (sums[2] / count);
}

void EditorRunTest::SetUp()
{
    // Made before any copy, because the relative destinations below are meant for the scratch game
    // folder.
    m_dir = std::make_unique<testing_support::ScopedTempDir>();
    menu_test::PrepareGameFolder();
    const std::filesystem::path data = testing_support::DataDir();
    std::filesystem::copy(data / "editor", "editor", std::filesystem::copy_options::recursive);
    // The parent folder is created first: a recursive directory copy makes its target folder but
    // not that folder's missing parents.
    std::filesystem::create_directories("textures");
    std::filesystem::copy(data / "textures/level", "textures/level", std::filesystem::copy_options::recursive);
    // An empty maps folder exists from the start, so the editor can save there.
    std::filesystem::create_directories("maps");

    plat::SetPopupMenuHandler(
        [this](const plat::PopupMenuRequest& request)
        {
            // Every menu shown is recorded, even one nobody expected.
            m_script.menusShown.push_back(request.items);
            if (m_script.popupChoices.empty())
            {
                ADD_FAILURE() << "a popup menu nobody expected";
                // An unexpected popup fails the test but still returns no choice, so the run goes
                // on.
                return plat::kPopupMenuNoChoice;
            }
            const std::wstring choice = m_script.popupChoices.front();
            m_script.popupChoices.pop_front();
            const auto found = std::find(request.items.begin(), request.items.end(), choice);
            // An empty choice is how the script closes a menu, so only a non-empty text missing
            // from the menu is reported; both cases return no choice.
            if (!choice.empty() && found == request.items.end())
            {
                ADD_FAILURE() << "the menu has no item " << WideToNarrow(choice);
            }
            // The answer is the item's index in the request: choosing L"Save" from {L"Open",
            // L"Save"} returns 1.
            return found == request.items.end() ? plat::kPopupMenuNoChoice
                                                : static_cast<int>(found - request.items.begin());
        });
    plat::SetFileDialogHandler(
        [this](const plat::FileDialogRequest& request) -> std::optional<std::wstring>
        {
            // The request is recorded before the answer is taken, so tests can check the dialogs
            // asked for even when one was unexpected.
            m_script.fileDialogsShown.push_back(request);
            if (m_script.files.empty())
            {
                ADD_FAILURE() << "a file dialog nobody expected";
                return std::nullopt;
            }
            const std::wstring file = m_script.files.front();
            m_script.files.pop_front();
            // An empty scripted path stands for Cancel and becomes nullopt.
            if (file.empty())
            {
                return std::nullopt;
            }
            return file;
        });
    plat::SetColorDialogHandler(
        [this](const plat::ColorDialogRequest&) -> std::optional<uint32_t>
        {
            // Colour requests are not recorded; a scripted nullopt passes through as Cancel.
            if (m_script.colours.empty())
            {
                ADD_FAILURE() << "a colour dialog nobody expected";
                return std::nullopt;
            }
            const std::optional<uint32_t> colour = m_script.colours.front();
            m_script.colours.pop_front();
            return colour;
        });
    plat::SetMessageBoxHook(
        [this](const plat::MessageBoxRequest& request)
        {
            m_script.boxesShown.push_back(request);
            if (m_script.boxAnswers.empty())
            {
                // Unscripted boxes never fail the test: an Ok-only box answers Ok and any other
                // button set answers Cancel.
                return request.buttons == plat::MessageButtons::Ok ? plat::MessageAnswer::Ok
                                                                   : plat::MessageAnswer::Cancel;
            }
            const plat::MessageAnswer answer = m_script.boxAnswers.front();
            m_script.boxAnswers.pop_front();
            return answer;
        });
}

void EditorRunTest::TearDown()
{
    // The handlers capture this fixture, so they are removed before the fixture goes away.
    plat::SetPopupMenuHandler({});
    plat::SetFileDialogHandler({});
    plat::SetColorDialogHandler({});
    plat::SetMessageBoxHook({});
    // Only popup and file answers must be used up; leftover box answers and colours are not
    // checked.
    EXPECT_TRUE(m_script.popupChoices.empty()) << "popup answers left over";
    EXPECT_TRUE(m_script.files.empty()) << "file answers left over";
    // The scratch folder is removed last, after no hook can touch it.
    m_dir.reset();
}

menu_test::CMenuRun& EditorRunTest::OpenEditor()
{
    // Each ClickOn takes a lambda so the widget is looked up when that frame runs, after the menu
    // has changed page; the editor check is a later step for the same reason.
    return m_run.ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).OptionsButton(); })
        .ClickOn([] { return CMainMenuTestAccess(menu_test::Menu()).MapEditorButton(); })
        .Then([] { ASSERT_NE(Editor(), nullptr); });
}

menu_test::CMenuRun& EditorRunTest::ChooseMode(int mode)
{
    // Editor() and its mode button are read when the click runs, so the editor must already exist
    // by then.
    return m_run.ClickOn([mode] { return Editor()->m_modeButtons[static_cast<size_t>(mode)]; });
}

menu_test::CMenuRun& EditorRunTest::ChooseOption(const std::wstring& item)
{
    // The answer is queued by a step of the run rather than now, so it joins the script just
    // before this click opens the popup.
    m_run.Then([this, item] { m_script.popupChoices.push_back(item); });
    return m_run.ClickOn([] { return Editor()->m_optionsButton; });
}

menu_test::CMenuRun& EditorRunTest::MoveToWorld(float x, float y)
{
    return m_run.MoveTo(
        [x, y](float& sx, float& sy)
        {
            const SCamera& camera = Editor()->m_editorCamera;
            // World to the 640 x 480 virtual screen: with a view 320 wide centred at x 160, world
            // x 100 maps to (100 - 160 + 160) * 640 / 320 = 200.
            sx = (x - camera.centreX + camera.viewWidth * 0.5f) * 640.0f / camera.viewWidth;
            sy = (y - camera.centreY + camera.viewHeight * 0.5f) * 480.0f / camera.viewHeight;
        });
}

menu_test::CMenuRun& EditorRunTest::CtrlKey(int scancode)
{
    // Three queued steps: Left Ctrl down, the key, Left Ctrl up.
    return m_run.KeyDown(SDL_SCANCODE_LCTRL).Key(scancode).KeyUp(SDL_SCANCODE_LCTRL);
}

menu_test::CMenuRun& EditorRunTest::Shot(const std::string& name)
{
    // The screenshot is queued first so the following step reads the frame it captured.
    m_run.Screenshot();
    return m_run.Then(
        [name]
        {
            const char* folder = std::getenv("EDITOR_TEST_SHOTS");
            const std::vector<uint32_t>& pixels = menu_test::CMenuRun::Pixels();
            // Nothing is written without the environment variable or when the read-back is not
            // exactly 640 x 480.
            if (!folder || pixels.size() != 640u * 480u)
            {
                return;
            }
            // Converts each 0xAARRGGBB pixel to the bytes blue, green, red, alpha; alpha is forced
            // to 255 because back-buffer alpha holds only blending leftovers.
            std::vector<uint8_t> bgra(pixels.size() * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
            {
                const uint32_t c = pixels[i];
                bgra[i * 4 + 0] = static_cast<uint8_t>(c & 0xFF);
                bgra[i * 4 + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
                bgra[i * 4 + 2] = static_cast<uint8_t>((c >> 16) & 0xFF);
                bgra[i * 4 + 3] = 0xFF;
            }
            std::vector<uint8_t> png;
            // A failed encode writes no file; the file is named name + ".png" inside the folder.
            if (plat::EncodePng(640, 480, bgra.data(), png))
            {
                std::ofstream(std::filesystem::path(folder) / (name + ".png"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            }
        });
}
} // namespace editor_run

// The script of a person's hands at the engine's own dialogs, taken one change at a time as the
// dialog's frames pass.
#include "tests/level/frontend/DialogHands.h"

#include "core/app/GameApp.h"
#include "core/app/Window.h"
#include "core/gui/Gui.h"
#include "core/gui/GuiDialogs.h"
#include "core/gui/GuiWidget.h"
#include "platform/StringUtil.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace menu_test
{
namespace
{
// A dialog frame counts as one of the game's frames, and the waits of a person's pace in dialog frames.
constexpr double kDialogFrameSeconds = 1.0 / 30.0;
const int kReactFrames = static_cast<int>(std::ceil(0.2 / kDialogFrameSeconds));
const int kHoldFrames = static_cast<int>(std::ceil(0.1 / kDialogFrameSeconds));
// Between two keys of a typed text: the next key does not react to the last, a typist's rhythm.
const int kTypeGapFrames = static_cast<int>(std::ceil(0.1 / kDialogFrameSeconds));
// A dialog left open this long after the last step fails the test and is closed with the window.
const int kGiveUpFrames = static_cast<int>(std::ceil(5.0 / kDialogFrameSeconds));
// The main loop's frames of a click at a person's pace (a frame is a little over 1/30 s).
constexpr int kMenuReactFrames = 6;

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

const CGuiWidget* FindIn(const CGuiWidget& widget, const std::function<bool(const CGuiWidget&)>& wanted)
{
    if (!widget.m_visible)
    {
        return nullptr;
    }
    if (wanted(widget))
    {
        return &widget;
    }
    for (const std::unique_ptr<CGuiWidget>& child : widget.GetChildren())
    {
        if (const CGuiWidget* found = FindIn(*child, wanted))
        {
            return found;
        }
    }
    return nullptr;
}

const CGuiWidget* Find(const CGui& dialog, const std::function<bool(const CGuiWidget&)>& wanted)
{
    for (const std::unique_ptr<CGuiWidget>& widget : dialog.GetWidgets())
    {
        if (const CGuiWidget* found = FindIn(*widget, wanted))
        {
            return found;
        }
    }
    return nullptr;
}

uint32_t WindowId()
{
    return g_GameApp && g_GameApp->GetWindow() ? g_GameApp->GetWindow()->GetNativeWindow().GetId() : 0;
}

void PushText(char c)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId();
    e.text.text[0] = c;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The key a character is typed with on a US keyboard, and whether Shift is held for it.
SDL_Scancode KeyOf(char c, bool& shift)
{
    static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    static const char kPlain[] = "`1234567890-=[]\\;',./";
    shift = (c >= 'A' && c <= 'Z') || std::strchr(kShifted, c) != nullptr;
    char plain = c;
    if (c >= 'A' && c <= 'Z')
    {
        plain = static_cast<char>(c - 'A' + 'a');
    }
    else if (const char* at = shift ? std::strchr(kShifted, c) : nullptr)
    {
        plain = kPlain[at - kShifted];
    }
    return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(plain));
}
} // namespace

const CGuiWidget* FindDialogText(const CGui& dialog, const std::wstring& text)
{
    // Only what holds no other widget: the window's title is no button.
    return Find(dialog,
                [&text](const CGuiWidget& w) { return w.GetChildren().empty() && Trimmed(w.m_caption) == text; });
}

std::wstring DialogTextStartingWith(const CGui& dialog, const std::wstring& lead)
{
    const CGuiWidget* found = Find(dialog, [&lead](const CGuiWidget& w) { return w.m_caption.starts_with(lead); });
    return found ? found->m_caption : std::wstring();
}

CMenuRun& ClickAtPace(CMenuRun& run, std::function<const CGuiWidget*()> widget)
{
    run.MoveTo(
           [widget](float& x, float& y)
           {
               const CGuiWidget* target = widget();
               ASSERT_NE(target, nullptr);
               CentreOf(target, x, y);
           })
        .Wait(kMenuReactFrames - 2);
    // Click(): the button is held three frames, 0.1 s, and the hand rests two frames after.
    return run.Click().Wait(kMenuReactFrames - 2);
}

CDialogHands::CDialogHands(CMenuRun& run) : m_run(run), m_dialog(CountGuiDialogsOpened())
{
    SetGuiDialogFrameHook([this] { OnDialogFrame(); });
}

CDialogHands::~CDialogHands()
{
    SetGuiDialogFrameHook({});
}

void CDialogHands::Add(std::function<void(const CGui& dialog)> act, int restFrames, bool release)
{
    m_steps.push_back({std::move(act), restFrames, release});
}

void CDialogHands::OnDialogFrame()
{
    const CGui* dialog = GetOpenGuiDialog();
    if (!dialog)
    {
        return;
    }
    // A dialog that has just opened is looked at before anything is done in it.
    if (CountGuiDialogsOpened() != m_dialog)
    {
        if (!m_steps.empty() && m_steps.front().release)
        {
            ADD_FAILURE() << "a dialog answered while a button or a key was still held";
            m_steps.clear();
        }
        m_dialog = CountGuiDialogsOpened();
        m_restLeft = kReactFrames;
        m_idleFrames = 0;
    }
    if (m_restLeft > 0)
    {
        --m_restLeft;
        return;
    }
    if (m_steps.empty())
    {
        // Nothing left to do, yet the dialog waits: the test fails, and the window's close box ends it.
        if (++m_idleFrames == kGiveUpFrames)
        {
            ADD_FAILURE() << "a dialog stayed open after the last step";
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = WindowId();
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
        }
        return;
    }
    m_idleFrames = 0;
    SStep step = std::move(m_steps.front());
    m_steps.pop_front();
    step.act(*dialog);
    m_restLeft = step.restFrames;
}

CDialogHands& CDialogHands::Click(const std::wstring& text)
{
    Add(
        [this, text](const CGui& dialog)
        {
            const CGuiWidget* target = FindDialogText(dialog, text);
            if (!target)
            {
                ADD_FAILURE() << "the dialog shows no " << WideToNarrow(text);
                m_steps.clear();
                return;
            }
            float x = 0.0f;
            float y = 0.0f;
            CentreOf(target, x, y);
            m_run.PushMotionNow(static_cast<int>(std::lround(x - m_run.ScriptCursorX())),
                                static_cast<int>(std::lround(y - m_run.ScriptCursorY())));
        },
        kReactFrames);
    Add([this](const CGui&) { m_run.PushButtonNow(SDL_BUTTON_LEFT, true); }, kHoldFrames);
    Add([this](const CGui&) { m_run.PushButtonNow(SDL_BUTTON_LEFT, false); }, kReactFrames, true);
    return *this;
}

CDialogHands& CDialogHands::Type(const std::string& text)
{
    for (const char c : text)
    {
        bool shift = false;
        const SDL_Scancode key = KeyOf(c, shift);
        Add(
            [this, c, key, shift](const CGui&)
            {
                if (shift)
                {
                    m_run.PushKeyNow(SDL_SCANCODE_LSHIFT, true);
                }
                if (key != SDL_SCANCODE_UNKNOWN)
                {
                    m_run.PushKeyNow(key, true);
                }
                PushText(c);
            },
            kHoldFrames);
        Add(
            [this, key, shift](const CGui&)
            {
                if (key != SDL_SCANCODE_UNKNOWN)
                {
                    m_run.PushKeyNow(key, false);
                }
                if (shift)
                {
                    m_run.PushKeyNow(SDL_SCANCODE_LSHIFT, false);
                }
            },
            kTypeGapFrames, true);
    }
    // What was typed is looked at before the next key.
    if (!m_steps.empty())
    {
        m_steps.back().restFrames = kReactFrames;
    }
    return *this;
}

CDialogHands& CDialogHands::Key(int scancode)
{
    Add([this, scancode](const CGui&) { m_run.PushKeyNow(scancode, true); }, kHoldFrames);
    Add([this, scancode](const CGui&) { m_run.PushKeyNow(scancode, false); }, kReactFrames, true);
    return *this;
}

CDialogHands& CDialogHands::Check(std::function<void(const CGui& dialog)> check)
{
    Add(std::move(check), 0);
    return *this;
}
} // namespace menu_test

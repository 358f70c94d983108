#pragma once
// A person's hands at the engine's own dialogs (the file dialogs, the popup menus) while the real
// program runs under a CMenuRun: every frame a dialog draws, the next step of a script may move the
// mouse to what the dialog shows, press or release the button or a key, or type a character, at a
// person's pace. A dialog frame counts as one of the game's frames, 1/30 s; no button or key changes
// sooner than 0.2 s after what it reacts to (the dialog opening, the mouse arriving, the last
// release), no press is shorter than 0.1 s, and typed keys follow each other 0.1 s apart.

#include "tests/level/frontend/MenuRun.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class CGui;
class CGuiWidget;

namespace menu_test
{
/// The widget of the dialog that shows the text (its caption without the blanks around it) and holds
/// no other widget (a row, a button, a label), or null.
const CGuiWidget* FindDialogText(const CGui& dialog, const std::wstring& text);
/// The caption of the dialog's first widget whose caption starts with the lead ("Folder: "), or empty.
std::wstring DialogTextStartingWith(const CGui& dialog, const std::wstring& lead);

/// Clicks the widget of the main loop's GUI as a person does: the mouse moves onto it and rests
/// there for 0.2 s, the button is held for 0.1 s, and the hand rests 0.2 s after letting go.
CMenuRun& ClickAtPace(CMenuRun& run, std::function<const CGuiWidget*()> widget);

class CDialogHands
{
public:
    /// Takes the dialogs' frame hook for as long as it lives.
    explicit CDialogHands(CMenuRun& run);
    ~CDialogHands();
    CDialogHands(const CDialogHands&) = delete;
    CDialogHands& operator=(const CDialogHands&) = delete;

    /// Moves onto what shows the text in the open dialog (a row "maps/", a file, a button "Open", a
    /// menu item) and clicks it. The test fails when the dialog shows no such text.
    CDialogHands& Click(const std::wstring& text);
    /// Types the text into the dialog, one key after another (printable ASCII).
    CDialogHands& Type(const std::string& text);
    /// Presses and releases a key (an SDL scancode): Enter on a folder's name, Backspace. The dialog
    /// must stay open until the key is let go: to answer a dialog, click its button, which answers on
    /// the release.
    CDialogHands& Key(int scancode);
    /// Looks at the open dialog once the hands have come to rest.
    CDialogHands& Check(std::function<void(const CGui& dialog)> check);

    /// Every step has been taken. A dialog still open 5 s after the last step fails the test and is
    /// closed by the window's close box (the program then ends).
    bool Finished() const { return m_steps.empty(); }

private:
    /// One change of the hands; the next waits frames of the same dialog after it.
    struct SStep
    {
        std::function<void(const CGui& dialog)> act;
        int restFrames = 0;
        bool release = false; ///< lets go of what the step before pressed
    };

    void OnDialogFrame();
    void Add(std::function<void(const CGui& dialog)> act, int restFrames, bool release = false);

    CMenuRun& m_run;
    std::deque<SStep> m_steps;
    uint32_t m_dialog = 0; ///< CountGuiDialogsOpened() of the dialog the hands last saw
    int m_restLeft = 0;    ///< frames to wait before the next step
    int m_idleFrames = 0;  ///< dialog frames since the last step
};
} // namespace menu_test

#pragma once
// Message boxes for survivable and fatal failures. With a display they are SDL message boxes; when
// SDL's box cannot open (no core fonts and no dialog helper on the machine), the engine's own box
// installed by the GUI asks the same question. Without a display the text goes to stderr. Tests
// install a hook that captures and answers them.
//
// SDL's box is as wide as the longest line of its text and breaks none, so the text it is given is
// wrapped first, measured with the font that box draws in, to keep the box on the screen.

#include <functional>
#include <optional>
#include <string>

namespace plat
{
enum class MessageIcon
{
    Info,
    Warning,
    Error,
};

enum class MessageButtons
{
    Ok,
    YesNo,
    YesNoCancel,
};

enum class MessageAnswer
{
    Ok,
    Yes,
    No,
    Cancel,
};

struct MessageBoxRequest
{
    std::wstring text;
    std::wstring caption;
    MessageIcon icon = MessageIcon::Info;
    MessageButtons buttons = MessageButtons::Ok;
    /// Why the system's box could not open, for the box that stands in for it; empty otherwise.
    std::string systemFailure;
};

using MessageBoxHook = std::function<MessageAnswer(const MessageBoxRequest&)>;

/// Shows a modal message box and answers the button chosen.
MessageAnswer ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                             MessageIcon icon = MessageIcon::Info, MessageButtons buttons = MessageButtons::Ok);

/// Replaces how message boxes are shown (tests); an empty hook restores the default.
void SetMessageBoxHook(MessageBoxHook hook);

/// The engine's own message box, asked when the system's box cannot open; an empty function removes
/// it. Without one such a box prints its text to stderr and answers as closed (OK, or Cancel).
void SetInEngineMessageBox(MessageBoxHook box);

/// The system's box: answers the button chosen, or nothing (and the reason) when it cannot open.
using SystemMessageBox = std::function<std::optional<MessageAnswer>(const MessageBoxRequest&, std::string& failure)>;

/// Replaces the system's box (tests force its failure on a headless driver); an empty function
/// restores SDL's box, which is only tried where a display exists.
void SetSystemMessageBox(SystemMessageBox box);

/// How the system's box lays out its text: the width of one line of it (UTF-8) and the height of a
/// line, in pixels, and the width of the screen the box shows on.
struct SystemBoxFont
{
    std::function<int(const std::string& utf8Line)> lineWidth;
    int lineHeight = 0;
    int screenWidth = 0;
};

/// The text as the system's box is given it: every line broken (plat::WrapTextLines) so that the box,
/// as wide as its longest line plus a line's height on each side, fits the screen with as much again
/// to spare for a window frame.
std::wstring WrapForSystemBox(const std::wstring& text, const SystemBoxFont& font);

/// Finds the system box's font for a box about to show; nothing when it cannot be told.
using SystemBoxFontSource = std::function<std::optional<SystemBoxFont>()>;

/// Replaces how the system box's font is found (tests measure where no display is); an empty
/// function restores the platform's: on X11 the font set SDL's box draws with, elsewhere none, and
/// without a font the text is handed over as it is.
void SetSystemMessageBoxFont(SystemBoxFontSource source);

/// Shows the message box, then ends the process with the given code (8 bits on Linux).
[[noreturn]] void FatalExitWithMessage(const std::wstring& text, const std::wstring& caption, int exitCode);
} // namespace plat

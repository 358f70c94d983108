#pragma once
// Message boxes for survivable and fatal failures. With a display they are SDL message boxes; when
// SDL's box cannot open (no core fonts and no dialog helper on the machine), the engine's own box
// installed by the GUI asks the same question. Without a display the text goes to stderr. Tests
// install a hook that captures and answers them.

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

/// Shows the message box, then ends the process with the given code (8 bits on Linux).
[[noreturn]] void FatalExitWithMessage(const std::wstring& text, const std::wstring& caption, int exitCode);
} // namespace plat

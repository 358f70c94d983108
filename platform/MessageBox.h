#pragma once
// Message boxes for survivable and fatal failures. With a display they are SDL message boxes;
// without one the text goes to stderr. Tests install a hook that captures and answers them.

#include <functional>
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
};

using MessageBoxHook = std::function<MessageAnswer(const MessageBoxRequest&)>;

/// Shows a modal message box and answers the button chosen.
MessageAnswer ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                             MessageIcon icon = MessageIcon::Info, MessageButtons buttons = MessageButtons::Ok);

/// Replaces how message boxes are shown (tests); an empty hook restores the default.
void SetMessageBoxHook(MessageBoxHook hook);

/// Shows the message box, then ends the process with the given code (8 bits on Linux).
[[noreturn]] void FatalExitWithMessage(const std::wstring& text, const std::wstring& caption, int exitCode);
} // namespace plat

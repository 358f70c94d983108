// Message boxes over SDL, with a stderr fallback when no display exists and a hook for tests.
#include "platform/MessageBox.h"

#include "platform/Dialogs.h"
#include "platform/StringUtil.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat
{
namespace
{
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

bool HasDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
    {
        return false;
    }
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

MessageBoxHook& InEngineBox()
{
    static MessageBoxHook box;
    return box;
}

SystemMessageBox& SystemBoxOverride()
{
    static SystemMessageBox box;
    return box;
}

// SDL's own box; nothing when it cannot open (SDL's reason in failure).
std::optional<MessageAnswer> ShowSdlMessageBox(const MessageBoxRequest& request, std::string& failure)
{
    const std::string narrowText = WideToNarrow(request.text);
    const std::string narrowCaption = WideToNarrow(request.caption);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (request.icon == MessageIcon::Warning)
    {
        flags = SDL_MESSAGEBOX_WARNING;
    }
    else if (request.icon == MessageIcon::Error)
    {
        flags = SDL_MESSAGEBOX_ERROR;
    }
    SDL_MessageBoxButtonData buttonData[3] = {};
    int count = 0;
    auto add = [&](MessageAnswer answer, const char* label, Uint32 buttonFlags)
    {
        buttonData[count].buttonid = static_cast<int>(answer);
        buttonData[count].text = label;
        buttonData[count].flags = buttonFlags;
        ++count;
    };
    switch (request.buttons)
    {
    case MessageButtons::Ok:
        add(MessageAnswer::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MessageButtons::YesNo:
        add(MessageAnswer::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(MessageAnswer::No, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case MessageButtons::YesNoCancel:
        add(MessageAnswer::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(MessageAnswer::No, "No", 0);
        add(MessageAnswer::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    }
    SDL_MessageBoxData data = {};
    // A window that holds the pointer would keep every click from the box: let go while it is up.
    SDL_Window* grabbed = SDL_GetGrabbedWindow();
    if (grabbed)
    {
        SDL_SetWindowGrab(grabbed, SDL_FALSE);
    }
    data.window = grabbed;
    data.flags = flags;
    data.title = narrowCaption.c_str();
    data.message = narrowText.c_str();
    data.numbuttons = count;
    data.buttons = buttonData;
    int chosen = -1;
    const int shown = SDL_ShowMessageBox(&data, &chosen);
    if (grabbed)
    {
        SDL_SetWindowGrab(grabbed, SDL_TRUE);
    }
    if (shown != 0)
    {
        failure = SDL_GetError();
        return std::nullopt;
    }
    if (chosen < 0)
    {
        // Closed without a button (the window's close box): the box's escape answer.
        return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok
               : request.buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                          : MessageAnswer::Cancel;
    }
    return static_cast<MessageAnswer>(chosen);
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

void SetInEngineMessageBox(MessageBoxHook box)
{
    InEngineBox() = std::move(box);
}

void SetSystemMessageBox(SystemMessageBox box)
{
    SystemBoxOverride() = std::move(box);
}

MessageAnswer ShowMessageBox(const std::wstring& text, const std::wstring& caption, MessageIcon icon,
                             MessageButtons buttons)
{
    // Whatever the hands did while the box was up stays with the box.
    struct SEndNotice
    {
        ~SEndNotice() { NotifyModalEnded(); }
    } endNotice;

    MessageBoxRequest request{text, caption, icon, buttons, {}};
    if (Hook())
    {
        return Hook()(request);
    }
    const SystemMessageBox system = SystemBoxOverride();
    if (system || HasDisplay())
    {
        const std::optional<MessageAnswer> answer =
            system ? system(request, request.systemFailure) : ShowSdlMessageBox(request, request.systemFailure);
        if (answer)
        {
            return *answer;
        }
        if (request.systemFailure.empty())
        {
            request.systemFailure = "the system message box did not open";
        }
        // A question is never answered for the player: the engine's own box asks it instead.
        if (const MessageBoxHook inEngine = InEngineBox())
        {
            return inEngine(request);
        }
        std::fprintf(stderr, "Message box: the system box failed (%s)\n", request.systemFailure.c_str());
    }
    std::fprintf(stderr, "%s: %s\n", WideToNarrow(caption).c_str(), WideToNarrow(text).c_str());
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

void FatalExitWithMessage(const std::wstring& text, const std::wstring& caption, int exitCode)
{
    ShowMessageBox(text, caption, MessageIcon::Error);
    std::_Exit(exitCode & 0xFF);
}
} // namespace plat

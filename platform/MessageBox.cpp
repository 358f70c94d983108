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
} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

MessageAnswer ShowMessageBox(const std::wstring& text, const std::wstring& caption, MessageIcon icon,
                             MessageButtons buttons)
{
    // Whatever the hands did while the box was up stays with the box.
    struct SEndNotice
    {
        ~SEndNotice() { NotifyModalEnded(); }
    } endNotice;

    if (Hook())
    {
        return Hook()(MessageBoxRequest{text, caption, icon, buttons});
    }
    // UTF-8 only for what is printed or shown: a hook takes the wide texts.
    const std::string narrowText = WideToNarrow(text);
    const std::string narrowCaption = WideToNarrow(caption);
    if (!HasDisplay())
    {
        std::fprintf(stderr, "%s: %s\n", narrowCaption.c_str(), narrowText.c_str());
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }

    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MessageIcon::Warning)
    {
        flags = SDL_MESSAGEBOX_WARNING;
    }
    else if (icon == MessageIcon::Error)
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
    switch (buttons)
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
    if (shown != 0 || chosen < 0)
    {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    return static_cast<MessageAnswer>(chosen);
}

void FatalExitWithMessage(const std::wstring& text, const std::wstring& caption, int exitCode)
{
    ShowMessageBox(text, caption, MessageIcon::Error);
    std::_Exit(exitCode & 0xFF);
}
} // namespace plat

// The edit box: focus by press and the character filter of typed text.
#include "core/gui/GuiEditBox.h"

CGuiEditBox::CGuiEditBox(CRenderer* renderer, CInput* input, CGui* gui) : CGuiWidget(renderer, input, gui)
{
    m_normalSkin = LoadSkin(L"gui/editbox/1.png");
    m_focusedSkin = LoadSkin(L"gui/editbox/2.png");
}

CGuiEditBox::~CGuiEditBox()
{
    ReleaseSkin(m_normalSkin);
    ReleaseSkin(m_focusedSkin);
}

void CGuiEditBox::UpdateLayout()
{
    // The client area is the rectangle inset by 2 pixels on each side: a rectangle from 10,10 to
    // 110,30 gives 12,12 to 108,28.
    m_clientRect = {m_rect.x1 + 2, m_rect.y1 + 2, m_rect.x2 - 2, m_rect.y2 - 2};
}

void CGuiEditBox::HandleMessage(int32_t message, uintptr_t param)
{
    if (!m_visible)
    {
        return;
    }
    SGuiMouseRules rules;
    rules.overHoverArea = IsInside(GetMousePos());
    // Releases are not acted on: a pressed edit box stays pressed.
    rules.release = EGuiRelease::Ignored;
    HandleMouse(message, param, rules);
    if (message == kGuiMsgChar && m_focused)
    {
        // Only a focused box takes characters. A left press sets focus through HandleMouse, and
        // because releases are ignored it stays set until ClearFocus runs.
        TypeCharacter(param);
    }
}

void CGuiEditBox::TypeCharacter(uintptr_t c)
{
    constexpr uintptr_t kBackspace = 8;
    // Backspace skips the length test, so a full box can still shrink.
    if (static_cast<int64_t>(m_caption.size()) > m_maxLength && c != kBackspace)
    {
        return;
    }
    // Codes above 127 are dropped, so only ASCII reaches the class tests.
    if (c > 127)
    {
        return;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    // Space through slash, then the ASCII gaps between digits, upper-case letters and lower-case
    // letters, up to 126; 127 falls in no class.
    const bool punctuation = (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
                             (c >= 123 && c <= 126);
    // The three classes do not overlap, so each character appends at most once and raises at most
    // one text-changed event.
    if ((m_allowed & kEditAllowLetters) && letter)
    {
        m_caption.push_back(static_cast<wchar_t>(c));
        PushEvent(kGuiEventTextChanged);
    }
    if ((m_allowed & kEditAllowDigits) && digit)
    {
        m_caption.push_back(static_cast<wchar_t>(c));
        PushEvent(kGuiEventTextChanged);
    }
    if ((m_allowed & kEditAllowPunctuation) && punctuation)
    {
        m_caption.push_back(static_cast<wchar_t>(c));
        PushEvent(kGuiEventTextChanged);
    }
    // A backspace on empty text changes nothing and raises no event.
    if ((m_allowed & kEditAllowBackspace) && c == kBackspace && !m_caption.empty())
    {
        m_caption.pop_back();
        PushEvent(kGuiEventTextChanged);
    }
}

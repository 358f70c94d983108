// The one table between the game's key codes (PC set-1 scan codes) and SDL's scancodes, with names.
#include "platform/KeyCodes.h"

#include <array>

namespace plat
{
namespace
{
// One row of the key table, pairing a game key code with its SDL scancode and the name shown for
// it. The name points at a string literal, so it stays valid for the whole run.
struct SKeyRow
{
    // Each code must lie in 0..255. The lookup constructor indexes rowOfCode with it unchecked and
    // narrows it to unsigned char.
    int code;
    // Must be below SDL_NUM_SCANCODES, since it indexes codeOfScancode unchecked.
    SDL_Scancode scancode;
    const wchar_t* name;
};

// One row per key code; a code appears once. SDL scancodes that mean the same physical key as an
// earlier row are in kAliases below, which map one way only.
constexpr SKeyRow kKeys[] = {
    {kKeyEscape, SDL_SCANCODE_ESCAPE, L"Esc"},
    {kKey1, SDL_SCANCODE_1, L"1"},
    {kKey2, SDL_SCANCODE_2, L"2"},
    {kKey3, SDL_SCANCODE_3, L"3"},
    {kKey4, SDL_SCANCODE_4, L"4"},
    {kKey5, SDL_SCANCODE_5, L"5"},
    {kKey6, SDL_SCANCODE_6, L"6"},
    {kKey7, SDL_SCANCODE_7, L"7"},
    {kKey8, SDL_SCANCODE_8, L"8"},
    {kKey9, SDL_SCANCODE_9, L"9"},
    {kKey0, SDL_SCANCODE_0, L"0"},
    {kKeyMinus, SDL_SCANCODE_MINUS, L"-"},
    {kKeyEquals, SDL_SCANCODE_EQUALS, L"="},
    {kKeyBackspace, SDL_SCANCODE_BACKSPACE, L"Backspace"},
    {kKeyTab, SDL_SCANCODE_TAB, L"Tab"},
    {kKeyQ, SDL_SCANCODE_Q, L"Q"},
    {kKeyW, SDL_SCANCODE_W, L"W"},
    {kKeyE, SDL_SCANCODE_E, L"E"},
    {kKeyR, SDL_SCANCODE_R, L"R"},
    {kKeyT, SDL_SCANCODE_T, L"T"},
    {kKeyY, SDL_SCANCODE_Y, L"Y"},
    {kKeyU, SDL_SCANCODE_U, L"U"},
    {kKeyI, SDL_SCANCODE_I, L"I"},
    {kKeyO, SDL_SCANCODE_O, L"O"},
    {kKeyP, SDL_SCANCODE_P, L"P"},
    {kKeyLeftBracket, SDL_SCANCODE_LEFTBRACKET, L"["},
    {kKeyRightBracket, SDL_SCANCODE_RIGHTBRACKET, L"]"},
    {kKeyEnter, SDL_SCANCODE_RETURN, L"Enter"},
    {kKeyLeftCtrl, SDL_SCANCODE_LCTRL, L"Left Ctrl"},
    {kKeyA, SDL_SCANCODE_A, L"A"},
    {kKeyS, SDL_SCANCODE_S, L"S"},
    {kKeyD, SDL_SCANCODE_D, L"D"},
    {kKeyF, SDL_SCANCODE_F, L"F"},
    {kKeyG, SDL_SCANCODE_G, L"G"},
    {kKeyH, SDL_SCANCODE_H, L"H"},
    {kKeyJ, SDL_SCANCODE_J, L"J"},
    {kKeyK, SDL_SCANCODE_K, L"K"},
    {kKeyL, SDL_SCANCODE_L, L"L"},
    {kKeySemicolon, SDL_SCANCODE_SEMICOLON, L";"},
    {kKeyApostrophe, SDL_SCANCODE_APOSTROPHE, L"'"},
    {kKeyGrave, SDL_SCANCODE_GRAVE, L"`"},
    {kKeyLeftShift, SDL_SCANCODE_LSHIFT, L"Left Shift"},
    {kKeyBackslash, SDL_SCANCODE_BACKSLASH, L"\\"},
    {kKeyZ, SDL_SCANCODE_Z, L"Z"},
    {kKeyX, SDL_SCANCODE_X, L"X"},
    {kKeyC, SDL_SCANCODE_C, L"C"},
    {kKeyV, SDL_SCANCODE_V, L"V"},
    {kKeyB, SDL_SCANCODE_B, L"B"},
    {kKeyN, SDL_SCANCODE_N, L"N"},
    {kKeyM, SDL_SCANCODE_M, L"M"},
    {kKeyComma, SDL_SCANCODE_COMMA, L","},
    {kKeyPeriod, SDL_SCANCODE_PERIOD, L"."},
    {kKeySlash, SDL_SCANCODE_SLASH, L"/"},
    {kKeyRightShift, SDL_SCANCODE_RSHIFT, L"Right Shift"},
    {kKeyPadMultiply, SDL_SCANCODE_KP_MULTIPLY, L"Num *"},
    {kKeyLeftAlt, SDL_SCANCODE_LALT, L"Left Alt"},
    {kKeySpace, SDL_SCANCODE_SPACE, L"Space"},
    {kKeyCapsLock, SDL_SCANCODE_CAPSLOCK, L"Caps Lock"},
    {kKeyF1, SDL_SCANCODE_F1, L"F1"},
    {kKeyF2, SDL_SCANCODE_F2, L"F2"},
    {kKeyF3, SDL_SCANCODE_F3, L"F3"},
    {kKeyF4, SDL_SCANCODE_F4, L"F4"},
    {kKeyF5, SDL_SCANCODE_F5, L"F5"},
    {kKeyF6, SDL_SCANCODE_F6, L"F6"},
    {kKeyF7, SDL_SCANCODE_F7, L"F7"},
    {kKeyF8, SDL_SCANCODE_F8, L"F8"},
    {kKeyF9, SDL_SCANCODE_F9, L"F9"},
    {kKeyF10, SDL_SCANCODE_F10, L"F10"},
    {kKeyNumLock, SDL_SCANCODE_NUMLOCKCLEAR, L"Num Lock"},
    {kKeyScrollLock, SDL_SCANCODE_SCROLLLOCK, L"Scroll Lock"},
    {kKeyPad7, SDL_SCANCODE_KP_7, L"Num 7"},
    {kKeyPad8, SDL_SCANCODE_KP_8, L"Num 8"},
    {kKeyPad9, SDL_SCANCODE_KP_9, L"Num 9"},
    {kKeyPadMinus, SDL_SCANCODE_KP_MINUS, L"Num -"},
    {kKeyPad4, SDL_SCANCODE_KP_4, L"Num 4"},
    {kKeyPad5, SDL_SCANCODE_KP_5, L"Num 5"},
    {kKeyPad6, SDL_SCANCODE_KP_6, L"Num 6"},
    {kKeyPadPlus, SDL_SCANCODE_KP_PLUS, L"Num +"},
    {kKeyPad1, SDL_SCANCODE_KP_1, L"Num 1"},
    {kKeyPad2, SDL_SCANCODE_KP_2, L"Num 2"},
    {kKeyPad3, SDL_SCANCODE_KP_3, L"Num 3"},
    {kKeyPad0, SDL_SCANCODE_KP_0, L"Num 0"},
    {kKeyPadPeriod, SDL_SCANCODE_KP_PERIOD, L"Num ."},
    {kKeyNonUsBackslash, SDL_SCANCODE_NONUSBACKSLASH, L"<>"},
    {kKeyF11, SDL_SCANCODE_F11, L"F11"},
    {kKeyF12, SDL_SCANCODE_F12, L"F12"},
    {kKeyF13, SDL_SCANCODE_F13, L"F13"},
    {kKeyF14, SDL_SCANCODE_F14, L"F14"},
    {kKeyF15, SDL_SCANCODE_F15, L"F15"},
    {kKeyKana, SDL_SCANCODE_INTERNATIONAL2, L"Kana"},
    {kKeyRo, SDL_SCANCODE_INTERNATIONAL1, L"Ro"},
    {kKeyConvert, SDL_SCANCODE_INTERNATIONAL4, L"Convert"},
    {kKeyNoConvert, SDL_SCANCODE_INTERNATIONAL5, L"No Convert"},
    {kKeyYen, SDL_SCANCODE_INTERNATIONAL3, L"Yen"},
    {kKeyPadEquals, SDL_SCANCODE_KP_EQUALS, L"Num ="},
    {kKeyPrevTrack, SDL_SCANCODE_AUDIOPREV, L"Prev Track"},
    {kKeyNextTrack, SDL_SCANCODE_AUDIONEXT, L"Next Track"},
    {kKeyPadEnter, SDL_SCANCODE_KP_ENTER, L"Num Enter"},
    {kKeyRightCtrl, SDL_SCANCODE_RCTRL, L"Right Ctrl"},
    {kKeyMute, SDL_SCANCODE_MUTE, L"Mute"},
    {kKeyCalculator, SDL_SCANCODE_CALCULATOR, L"Calculator"},
    {kKeyPlayPause, SDL_SCANCODE_AUDIOPLAY, L"Play/Pause"},
    {kKeyMediaStop, SDL_SCANCODE_AUDIOSTOP, L"Media Stop"},
    {kKeyVolumeDown, SDL_SCANCODE_VOLUMEDOWN, L"Volume -"},
    {kKeyVolumeUp, SDL_SCANCODE_VOLUMEUP, L"Volume +"},
    {kKeyWebHome, SDL_SCANCODE_AC_HOME, L"Web Home"},
    {kKeyPadComma, SDL_SCANCODE_KP_COMMA, L"Num ,"},
    {kKeyPadDivide, SDL_SCANCODE_KP_DIVIDE, L"Num /"},
    {kKeyPrintScreen, SDL_SCANCODE_PRINTSCREEN, L"Print Screen"},
    {kKeyRightAlt, SDL_SCANCODE_RALT, L"Right Alt"},
    {kKeyPause, SDL_SCANCODE_PAUSE, L"Pause"},
    {kKeyHome, SDL_SCANCODE_HOME, L"Home"},
    {kKeyUp, SDL_SCANCODE_UP, L"Up"},
    {kKeyPageUp, SDL_SCANCODE_PAGEUP, L"Page Up"},
    {kKeyLeft, SDL_SCANCODE_LEFT, L"Left"},
    {kKeyRight, SDL_SCANCODE_RIGHT, L"Right"},
    {kKeyEnd, SDL_SCANCODE_END, L"End"},
    {kKeyDown, SDL_SCANCODE_DOWN, L"Down"},
    {kKeyPageDown, SDL_SCANCODE_PAGEDOWN, L"Page Down"},
    {kKeyInsert, SDL_SCANCODE_INSERT, L"Insert"},
    {kKeyDelete, SDL_SCANCODE_DELETE, L"Delete"},
    {kKeyLeftWin, SDL_SCANCODE_LGUI, L"Left Win"},
    {kKeyRightWin, SDL_SCANCODE_RGUI, L"Right Win"},
    {kKeyApps, SDL_SCANCODE_APPLICATION, L"Menu"},
    {kKeyPower, SDL_SCANCODE_POWER, L"Power"},
    {kKeySleep, SDL_SCANCODE_SLEEP, L"Sleep"},
    {kKeyWebSearch, SDL_SCANCODE_AC_SEARCH, L"Web Search"},
    {kKeyWebFavorites, SDL_SCANCODE_AC_BOOKMARKS, L"Web Favorites"},
    {kKeyWebRefresh, SDL_SCANCODE_AC_REFRESH, L"Web Refresh"},
    {kKeyWebStop, SDL_SCANCODE_AC_STOP, L"Web Stop"},
    {kKeyWebForward, SDL_SCANCODE_AC_FORWARD, L"Web Forward"},
    {kKeyWebBack, SDL_SCANCODE_AC_BACK, L"Web Back"},
    {kKeyMyComputer, SDL_SCANCODE_COMPUTER, L"My Computer"},
    {kKeyMail, SDL_SCANCODE_MAIL, L"Mail"},
    {kKeyMediaSelect, SDL_SCANCODE_MEDIASELECT, L"Media Select"},
};

// A second SDL scancode for a key already in kKeys. It only feeds scancode-to-code lookups, so
// ScancodeFromKeyCode keeps answering the kKeys scancode.
struct SAlias
{
    SDL_Scancode scancode;
    int code;
};

// Other SDL names for keys already in the table (ISO '#' is the US backslash position; SysRq is
// Print Screen with Alt; some drivers report the mute and web-home keys under these names).
constexpr SAlias kAliases[] = {
    {SDL_SCANCODE_NONUSHASH, kKeyBackslash},
    {SDL_SCANCODE_SYSREQ, kKeyPrintScreen},
    {SDL_SCANCODE_AUDIOMUTE, kKeyMute},
    {SDL_SCANCODE_WWW, kKeyWebHome},
};

// Two flat tables built once from kKeys and kAliases, so each lookup is a single array index
// instead of a search of the rows.
struct SLookup
{
    // Value-initialised to zero, so a scancode that no row or alias names reads as 0.
    std::array<unsigned char, SDL_NUM_SCANCODES> codeOfScancode{};
    // Null for every code without a row; RowOfCode's callers turn that into SDL_SCANCODE_UNKNOWN
    // or a null name.
    std::array<const SKeyRow*, 256> rowOfCode{};

    // Rows are entered first and aliases after, so an alias overrides any row that used the same
    // scancode. Aliases never touch rowOfCode. For example, SDL_SCANCODE_NONUSHASH and
    // SDL_SCANCODE_BACKSLASH both map to kKeyBackslash, while rowOfCode[kKeyBackslash] still
    // points at the SDL_SCANCODE_BACKSLASH row.
    SLookup()
    {
        for (const SKeyRow& row : kKeys)
        {
            codeOfScancode[row.scancode] = static_cast<unsigned char>(row.code);
            // Points into kKeys, which has static storage, so the pointer never dangles.
            rowOfCode[row.code] = &row;
        }
        for (const SAlias& alias : kAliases)
        {
            // The alias's own code is not checked against kKeys here; it is only stored.
            codeOfScancode[alias.scancode] = static_cast<unsigned char>(alias.code);
        }
    }
};

// A function-local static, built on the first call. C++ constructs it exactly once, even when
// several threads make that first call together.
const SLookup& Lookup()
{
    static const SLookup lookup;
    return lookup;
}

// Guards the 256-entry table: a code below 0 or above 255 answers nullptr instead of indexing
// outside rowOfCode.
const SKeyRow* RowOfCode(int code)
{
    if (code < 0 || code > 255)
    {
        return nullptr;
    }
    return Lookup().rowOfCode[static_cast<size_t>(code)];
}
} // namespace

// Translates SDL input into a game key code. A scancode outside the table's range answers
// kKeyNone, and one inside the range with no row or alias answers the table's 0. An alias resolves
// to its key, so SDL_SCANCODE_WWW gives kKeyWebHome.
int KeyCodeFromScancode(SDL_Scancode scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
    {
        return kKeyNone;
    }
    return Lookup().codeOfScancode[static_cast<size_t>(scancode)];
}

// The inverse direction only ever yields the scancode from the code's kKeys row. For example,
// kKeyPrintScreen gives SDL_SCANCODE_PRINTSCREEN, never its alias SDL_SCANCODE_SYSREQ. A code
// without a row gives SDL_SCANCODE_UNKNOWN.
SDL_Scancode ScancodeFromKeyCode(int code)
{
    const SKeyRow* row = RowOfCode(code);
    return row ? row->scancode : SDL_SCANCODE_UNKNOWN;
}

// Returns the row's literal, which callers can keep without copying. Codes without a row give
// nullptr, which callers must check before use.
const wchar_t* KeyCodeName(int code)
{
    const SKeyRow* row = RowOfCode(code);
    return row ? row->name : nullptr;
}
} // namespace plat

// The key-code table is the format of config.cfg's "Controls": it must agree with the PC set-1 codes
// and cover a whole standard keyboard.
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>
#include <SDL_keyboard.h>

#include <set>

// Each case is checked both ways: scancode to code and code back to the same scancode. Keys
// sharing a base code differ by 128 in the table, for example Return 28 and keypad Enter
// 28+128=156, left Ctrl 29 and right Ctrl 29+128=157.
TEST(KeyCodes, KnownKeysHaveTheirSetOneCodes)
{
    struct Case
    {
        SDL_Scancode scancode;
        int code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},         {SDL_SCANCODE_5, 6},
        {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_E, 18},        {SDL_SCANCODE_R, 19},
        {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_LCTRL, 29},    {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_S, 31},         {SDL_SCANCODE_D, 32},        {SDL_SCANCODE_G, 34},
        {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_Z, 44},        {SDL_SCANCODE_X, 45},
        {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},   {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_RALT, 184},     {SDL_SCANCODE_HOME, 199},    {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},   {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_INSERT, 210},   {SDL_SCANCODE_DELETE, 211},  {SDL_SCANCODE_LGUI, 219},
    };
    for (const Case& c : cases)
    {
        // The streamed scancode name or code labels which case failed.
        EXPECT_EQ(plat::KeyCodeFromScancode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(plat::ScancodeFromKeyCode(c.code), c.scancode) << c.code;
    }
}

// Walks SDL's two contiguous scancode runs, A through Application and the eight modifiers LCTRL
// through RGUI. Every key in them needs a code other than kKeyNone and a name.
TEST(KeyCodes, EveryKeyOfAStandardKeyboardHasACode)
{
    std::set<int> codes;
    auto check = [&codes](int scancode)
    {
        const int code = plat::KeyCodeFromScancode(static_cast<SDL_Scancode>(scancode));
        EXPECT_NE(code, plat::kKeyNone) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        EXPECT_NE(plat::KeyCodeName(code), nullptr) << code;
        // The non-US hash key still needs a code and a name but is exempt from the uniqueness
        // check, so its code may repeat another key's.
        if (scancode != SDL_SCANCODE_NONUSHASH)
        {
            // std::set::insert returns false in .second when the code is already present, which
            // marks a duplicate.
            EXPECT_TRUE(codes.insert(code).second) << "code " << code << " used twice";
        }
    };
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_APPLICATION; ++s)
    {
        check(s);
    }
    for (int s = SDL_SCANCODE_LCTRL; s <= SDL_SCANCODE_RGUI; ++s)
    {
        check(s);
    }
}

// Scans every code from -1 to 256. A code the table maps to a scancode must map back to itself and
// have a name, and an unmapped code must have no name.
TEST(KeyCodes, TableRoundTripsAndLeavesTheMouseCodesFree)
{
    int named = 0;
    for (int code = -1; code <= 256; ++code)
    {
        const SDL_Scancode scancode = plat::ScancodeFromKeyCode(code);
        if (scancode == SDL_SCANCODE_UNKNOWN)
        {
            EXPECT_EQ(plat::KeyCodeName(code), nullptr) << code;
            continue;
        }
        ++named;
        EXPECT_EQ(plat::KeyCodeFromScancode(scancode), code);
        EXPECT_NE(plat::KeyCodeName(code), nullptr);
        // Codes 240 through 246 must stay unmapped, per the message, because they belong to the
        // mouse.
        EXPECT_TRUE(code < 240 || code > 246) << "code " << code << " belongs to the mouse";
    }
    // At least 105 codes must map to a scancode.
    EXPECT_GT(named, 104);
    // The unknown scancode, one past the last (SDL_NUM_SCANCODES) and a negative value all give
    // kKeyNone.
    EXPECT_EQ(plat::KeyCodeFromScancode(SDL_SCANCODE_UNKNOWN), plat::kKeyNone);
    EXPECT_EQ(plat::KeyCodeFromScancode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), plat::kKeyNone);
    EXPECT_EQ(plat::KeyCodeFromScancode(static_cast<SDL_Scancode>(-3)), plat::kKeyNone);
}

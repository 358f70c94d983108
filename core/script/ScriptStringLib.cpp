// Budgeted pattern matching for level scripts. The rules are Lua 5.1's (patterns end at their first
// zero byte, '^' anchors find, match and gsub but not gmatch, "%z" is the zero byte); what differs is
// that every step of the matcher and every byte it walks is charged to the call's budget, and that
// nesting deeper than kMaxMatchDepth is refused as "pattern too complex" instead of overflowing the C
// stack. Lua's own functions that build long strings are charged for what they build.
// Any function here may raise a Lua error, which jumps over these frames: they hold plain data only.
#include "core/script/ScriptStringLib.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace
{
constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Recursion of the matcher: one level per pattern item that may backtrack.
constexpr int kMaxMatchDepth = 200;
// A step of the budget is one pattern item tried, or this many bytes walked one at a time (a set, a
// balance, a replacement, a string built through Lua's buffer), or this many bytes that memchr, memcmp
// or memcpy go through: each near the time of one instruction of the virtual machine.
constexpr int64_t kWalkedBytesPerStep = 8;
constexpr int64_t kScannedBytesPerStep = 64;
// The meter counts in walked bytes; work is gathered and charged in blocks of 1,024 steps, so the
// budget (and with it the clock) is consulted rarely.
constexpr int64_t kCostPerStep = kWalkedBytesPerStep;
constexpr int64_t kScannedBytesPerCost = kScannedBytesPerStep / kWalkedBytesPerStep;
constexpr int64_t kCostPerCharge = 1024 * kCostPerStep;

// Work done but not yet charged to the running call.
struct SWorkMeter
{
    lua_State* state;
    int64_t cost; // in walked bytes
};

struct SCapture
{
    const char* init;
    ptrdiff_t length;
};

struct SMatchState
{
    const char* sourceBegin;
    const char* sourceEnd;
    lua_State* state;
    int level; // captures opened so far, finished or not
    int depthLeft;
    SWorkMeter meter;
    SCapture captures[LUA_MAXCAPTURES];
};

void InitMatchState(SMatchState& ms, lua_State* state, const char* source, size_t length)
{
    ms.sourceBegin = source;
    ms.sourceEnd = source + length;
    ms.state = state;
    ms.level = 0;
    ms.depthLeft = kMaxMatchDepth;
    ms.meter = {state, 0};
}

void AddCost(SWorkMeter& meter, int64_t cost)
{
    meter.cost += cost;
    if (meter.cost >= kCostPerCharge)
    {
        const int64_t steps = meter.cost / kCostPerStep;
        meter.cost -= steps * kCostPerStep;
        ChargeScriptWork(meter.state, steps);
    }
}

// Charges what is left, a part of a step as a whole one; the meter is then empty.
void ChargeRest(SWorkMeter& meter)
{
    const int64_t steps = (meter.cost + kCostPerStep - 1) / kCostPerStep;
    meter.cost = 0;
    ChargeScriptWork(meter.state, steps);
}

void Step(SMatchState& ms, int64_t count = 1)
{
    AddCost(ms.meter, count * kCostPerStep);
}

// Bytes walked one at a time.
void Walk(SWorkMeter& meter, size_t bytes)
{
    AddCost(meter, static_cast<int64_t>(bytes));
}

void Walk(SMatchState& ms, size_t bytes)
{
    Walk(ms.meter, bytes);
}

// Bytes memchr, memcmp or memcpy went through.
void Scan(SMatchState& ms, size_t bytes)
{
    AddCost(ms.meter, static_cast<int64_t>(bytes) / kScannedBytesPerCost);
}

void ChargeRest(SMatchState& ms)
{
    ChargeRest(ms.meter);
}

int Uchar(char c)
{
    return static_cast<unsigned char>(c);
}

int CheckCapture(SMatchState& ms, int index)
{
    index -= '1';
    if (index < 0 || index >= ms.level || ms.captures[index].length == kCaptureUnfinished)
    {
        return luaL_error(ms.state, "invalid capture index");
    }
    return index;
}

int CaptureToClose(SMatchState& ms)
{
    for (int level = ms.level - 1; level >= 0; --level)
    {
        if (ms.captures[level].length == kCaptureUnfinished)
        {
            return level;
        }
    }
    return luaL_error(ms.state, "invalid pattern capture");
}

// The end of the single-character class that starts at p.
const char* ClassEnd(SMatchState& ms, const char* p)
{
    switch (*p++)
    {
    case kEscape:
        if (*p == '\0')
        {
            luaL_error(ms.state, "malformed pattern (ends with '%%')");
        }
        return p + 1;
    case '[': {
        const char* setStart = p;
        if (*p == '^')
        {
            ++p;
        }
        do // the first character of the set is never its end, so "[]]" holds ']'
        {
            if (*p == '\0')
            {
                luaL_error(ms.state, "malformed pattern (missing ']')");
            }
            if (*(p++) == kEscape && *p != '\0')
            {
                ++p;
            }
        } while (*p != ']');
        Walk(ms, static_cast<size_t>(p - setStart));
        return p + 1;
    }
    default:
        return p;
    }
}

bool MatchClass(int c, int classChar)
{
    bool result = false;
    switch (std::tolower(classChar))
    {
    case 'a':
        result = std::isalpha(c) != 0;
        break;
    case 'c':
        result = std::iscntrl(c) != 0;
        break;
    case 'd':
        result = std::isdigit(c) != 0;
        break;
    case 'l':
        result = std::islower(c) != 0;
        break;
    case 'p':
        result = std::ispunct(c) != 0;
        break;
    case 's':
        result = std::isspace(c) != 0;
        break;
    case 'u':
        result = std::isupper(c) != 0;
        break;
    case 'w':
        result = std::isalnum(c) != 0;
        break;
    case 'x':
        result = std::isxdigit(c) != 0;
        break;
    case 'z':
        result = c == 0;
        break;
    default:
        return classChar == c;
    }
    return std::islower(classChar) ? result : !result;
}

// Whether c is in the set from p to the end of its items; stops at the first item that holds c.
bool InSetItems(int c, const char*& p, const char* setEnd)
{
    while (++p < setEnd)
    {
        if (*p == kEscape)
        {
            ++p;
            if (MatchClass(c, Uchar(*p)))
            {
                return true;
            }
        }
        else if (*(p + 1) == '-' && p + 2 < setEnd)
        {
            p += 2;
            if (Uchar(*(p - 2)) <= c && c <= Uchar(*p))
            {
                return true;
            }
        }
        else if (Uchar(*p) == c)
        {
            return true;
        }
    }
    return false;
}

// p is the set's '[', setEnd its ']'. The set is walked up to the item that holds c, and charged so.
bool MatchBracketClass(SMatchState& ms, int c, const char* p, const char* setEnd)
{
    const char* setStart = p;
    bool inSet = true;
    if (*(p + 1) == '^')
    {
        inSet = false;
        ++p;
    }
    const bool held = InSetItems(c, p, setEnd);
    Walk(ms, static_cast<size_t>(p - setStart));
    return held == inSet;
}

bool SingleMatch(SMatchState& ms, int c, const char* p, const char* classEnd)
{
    switch (*p)
    {
    case '.':
        return true;
    case kEscape:
        return MatchClass(c, Uchar(*(p + 1)));
    case '[':
        return MatchBracketClass(ms, c, p, classEnd - 1);
    default:
        return Uchar(*p) == c;
    }
}

const char* Match(SMatchState& ms, const char* s, const char* p);

const char* MatchBalance(SMatchState& ms, const char* s, const char* p)
{
    if (*p == '\0' || *(p + 1) == '\0')
    {
        luaL_error(ms.state, "unbalanced pattern");
    }
    if (s >= ms.sourceEnd || *s != *p)
    {
        return nullptr;
    }
    const char open = *p;
    const char close = *(p + 1);
    const char* start = s;
    int depth = 1;
    while (++s < ms.sourceEnd)
    {
        if (*s == close)
        {
            if (--depth == 0)
            {
                Walk(ms, static_cast<size_t>(s - start));
                return s + 1;
            }
        }
        else if (*s == open)
        {
            ++depth;
        }
    }
    Walk(ms, static_cast<size_t>(s - start));
    return nullptr;
}

// '*' and '+': as many repetitions as match, then fewer until the rest matches.
const char* MaxExpand(SMatchState& ms, const char* s, const char* p, const char* classEnd)
{
    ptrdiff_t count = 0;
    while (s + count < ms.sourceEnd && SingleMatch(ms, Uchar(s[count]), p, classEnd))
    {
        Step(ms);
        ++count;
    }
    for (; count >= 0; --count)
    {
        if (const char* result = Match(ms, s + count, classEnd + 1))
        {
            return result;
        }
    }
    return nullptr;
}

// '-': as few repetitions as let the rest match.
const char* MinExpand(SMatchState& ms, const char* s, const char* p, const char* classEnd)
{
    for (;;)
    {
        if (const char* result = Match(ms, s, classEnd + 1))
        {
            return result;
        }
        if (s < ms.sourceEnd && SingleMatch(ms, Uchar(*s), p, classEnd))
        {
            ++s;
        }
        else
        {
            return nullptr;
        }
    }
}

const char* StartCapture(SMatchState& ms, const char* s, const char* p, ptrdiff_t what)
{
    const int level = ms.level;
    if (level >= LUA_MAXCAPTURES)
    {
        luaL_error(ms.state, "too many captures");
    }
    ms.captures[level].init = s;
    ms.captures[level].length = what;
    ms.level = level + 1;
    const char* result = Match(ms, s, p);
    if (!result)
    {
        --ms.level;
    }
    return result;
}

const char* EndCapture(SMatchState& ms, const char* s, const char* p)
{
    const int level = CaptureToClose(ms);
    ms.captures[level].length = s - ms.captures[level].init;
    const char* result = Match(ms, s, p);
    if (!result)
    {
        ms.captures[level].length = kCaptureUnfinished;
    }
    return result;
}

const char* MatchCapture(SMatchState& ms, const char* s, int index)
{
    index = CheckCapture(ms, index);
    if (ms.captures[index].length == kCapturePosition)
    {
        return nullptr; // a position holds no text to repeat: as in Lua, the reference never matches
    }
    const auto length = static_cast<size_t>(ms.captures[index].length);
    Scan(ms, length);
    if (static_cast<size_t>(ms.sourceEnd - s) >= length && std::memcmp(ms.captures[index].init, s, length) == 0)
    {
        return s + length;
    }
    return nullptr;
}

// The pattern from p against the subject from s: the end of the match, or null.
const char* MatchItems(SMatchState& ms, const char* s, const char* p)
{
    for (;;)
    {
        Step(ms);
        switch (*p)
        {
        case '(':
            if (*(p + 1) == ')')
            {
                return StartCapture(ms, s, p + 2, kCapturePosition);
            }
            return StartCapture(ms, s, p + 1, kCaptureUnfinished);
        case ')':
            return EndCapture(ms, s, p + 1);
        case '\0':
            return s;
        case '$':
            if (*(p + 1) == '\0')
            {
                return s == ms.sourceEnd ? s : nullptr;
            }
            break; // an ordinary character
        case kEscape:
            if (*(p + 1) == 'b')
            {
                s = MatchBalance(ms, s, p + 2);
                if (!s)
                {
                    return nullptr;
                }
                p += 4;
                continue;
            }
            if (*(p + 1) == 'f')
            {
                p += 2;
                if (*p != '[')
                {
                    luaL_error(ms.state, "missing '[' after '%%f' in pattern");
                }
                const char* classEnd = ClassEnd(ms, p);
                const char previous = s == ms.sourceBegin ? '\0' : *(s - 1);
                // At the subject's end *s is the terminating zero every Lua string has.
                if (MatchBracketClass(ms, Uchar(previous), p, classEnd - 1) ||
                    !MatchBracketClass(ms, Uchar(*s), p, classEnd - 1))
                {
                    return nullptr;
                }
                p = classEnd;
                continue;
            }
            if (std::isdigit(Uchar(*(p + 1))))
            {
                s = MatchCapture(ms, s, Uchar(*(p + 1)));
                if (!s)
                {
                    return nullptr;
                }
                p += 2;
                continue;
            }
            break; // a character class
        default:
            break;
        }

        const char* classEnd = ClassEnd(ms, p);
        const bool matched = s < ms.sourceEnd && SingleMatch(ms, Uchar(*s), p, classEnd);
        switch (*classEnd)
        {
        case '?':
            if (matched)
            {
                if (const char* result = Match(ms, s + 1, classEnd + 1))
                {
                    return result;
                }
            }
            p = classEnd + 1;
            continue;
        case '*':
            return MaxExpand(ms, s, p, classEnd);
        case '+':
            return matched ? MaxExpand(ms, s + 1, p, classEnd) : nullptr;
        case '-':
            return MinExpand(ms, s, p, classEnd);
        default:
            if (!matched)
            {
                return nullptr;
            }
            ++s;
            p = classEnd;
            continue;
        }
    }
}

const char* Match(SMatchState& ms, const char* s, const char* p)
{
    if (ms.depthLeft == 0)
    {
        luaL_error(ms.state, "pattern too complex");
    }
    --ms.depthLeft;
    const char* result = MatchItems(ms, s, p);
    ++ms.depthLeft;
    return result;
}

// Whether the two byte runs are equal. They are compared in blocks that double in size, and each block
// is charged: a run that differs early costs what was compared up to there, not its whole length,
// while a long equal run still goes at memcmp's pace.
bool EqualBytes(SMatchState& ms, const char* a, const char* b, size_t length)
{
    size_t block = 16;
    for (size_t done = 0; done < length; done += block, block *= 2)
    {
        const size_t count = length - done < block ? length - done : block;
        Scan(ms, count);
        if (std::memcmp(a + done, b + done, count) != 0)
        {
            return false;
        }
    }
    return true;
}

// The first place of needle in the subject, or null; an empty needle is found at once.
const char* FindPlain(SMatchState& ms, const char* subject, size_t subjectLength, const char* needle,
                      size_t needleLength)
{
    if (needleLength == 0)
    {
        return subject;
    }
    if (needleLength > subjectLength)
    {
        return nullptr;
    }
    const size_t restLength = needleLength - 1;
    size_t left = subjectLength - restLength; // places where the needle could start
    const char* from = subject;
    while (left > 0)
    {
        const auto* candidate = static_cast<const char*>(std::memchr(from, needle[0], left));
        if (!candidate)
        {
            Scan(ms, left);
            return nullptr;
        }
        Step(ms);
        Scan(ms, static_cast<size_t>(candidate - from));
        if (EqualBytes(ms, candidate + 1, needle + 1, restLength))
        {
            return candidate;
        }
        left -= static_cast<size_t>(candidate + 1 - from);
        from = candidate + 1;
    }
    return nullptr;
}

// A negative position counts back from the end; the result is never below 0.
ptrdiff_t RelativePosition(ptrdiff_t position, size_t length)
{
    if (position < 0)
    {
        position += static_cast<ptrdiff_t>(length) + 1;
    }
    return position >= 0 ? position : 0;
}

void PushOneCapture(SMatchState& ms, int index, const char* s, const char* e)
{
    if (index >= ms.level)
    {
        if (index != 0)
        {
            luaL_error(ms.state, "invalid capture index");
        }
        Scan(ms, static_cast<size_t>(e - s));
        lua_pushlstring(ms.state, s, static_cast<size_t>(e - s)); // the whole match
        return;
    }
    const ptrdiff_t length = ms.captures[index].length;
    if (length == kCaptureUnfinished)
    {
        luaL_error(ms.state, "unfinished capture");
    }
    if (length == kCapturePosition)
    {
        lua_pushinteger(ms.state, ms.captures[index].init - ms.sourceBegin + 1);
    }
    else
    {
        Scan(ms, static_cast<size_t>(length));
        lua_pushlstring(ms.state, ms.captures[index].init, static_cast<size_t>(length));
    }
}

// Pushes the captures, or the whole match when there are none and s is given.
int PushCaptures(SMatchState& ms, const char* s, const char* e)
{
    const int count = (ms.level == 0 && s) ? 1 : ms.level;
    luaL_checkstack(ms.state, count, "too many captures");
    for (int i = 0; i < count; ++i)
    {
        PushOneCapture(ms, i, s, e);
    }
    return count;
}

// Whether the pattern holds a special character before its first zero byte: find then matches it as
// a pattern instead of plain text.
bool HasSpecials(SMatchState& ms, const char* pattern, size_t patternLength)
{
    const char* special = std::strpbrk(pattern, kSpecials);
    Scan(ms, special ? static_cast<size_t>(special - pattern) : patternLength);
    return special != nullptr;
}

int FindOrMatch(lua_State* state, bool find)
{
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = luaL_checklstring(state, 1, &subjectLength);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    ptrdiff_t init = RelativePosition(luaL_optinteger(state, 3, 1), subjectLength) - 1;
    if (init < 0)
    {
        init = 0;
    }
    else if (static_cast<size_t>(init) > subjectLength)
    {
        init = static_cast<ptrdiff_t>(subjectLength);
    }
    SMatchState ms;
    InitMatchState(ms, state, subject, subjectLength);
    if (find && (lua_toboolean(state, 4) || !HasSpecials(ms, pattern, patternLength)))
    {
        const char* found = FindPlain(ms, subject + init, subjectLength - static_cast<size_t>(init), pattern,
                                      patternLength);
        ChargeRest(ms);
        if (found)
        {
            lua_pushinteger(state, found - subject + 1);
            lua_pushinteger(state, found - subject + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
        lua_pushnil(state);
        return 1;
    }
    const bool anchored = *pattern == '^';
    if (anchored)
    {
        ++pattern;
    }
    const char* start = subject + init;
    do
    {
        ms.level = 0;
        if (const char* end = Match(ms, start, pattern))
        {
            int results = 0;
            if (find)
            {
                lua_pushinteger(state, start - subject + 1);
                lua_pushinteger(state, end - subject);
                results = PushCaptures(ms, nullptr, nullptr) + 2;
            }
            else
            {
                results = PushCaptures(ms, start, end);
            }
            ChargeRest(ms);
            return results;
        }
    } while (start++ < ms.sourceEnd && !anchored);
    ChargeRest(ms);
    lua_pushnil(state);
    return 1;
}

int StringFind(lua_State* state)
{
    return FindOrMatch(state, true);
}

int StringMatch(lua_State* state)
{
    return FindOrMatch(state, false);
}

// The iterator gmatch returns; its upvalues are the subject, the pattern and the next start.
int GmatchNext(lua_State* state)
{
    size_t subjectLength = 0;
    const char* subject = lua_tolstring(state, lua_upvalueindex(1), &subjectLength);
    const char* pattern = lua_tostring(state, lua_upvalueindex(2));
    SMatchState ms;
    InitMatchState(ms, state, subject, subjectLength);
    for (const char* start = subject + static_cast<size_t>(lua_tointeger(state, lua_upvalueindex(3)));
         start <= ms.sourceEnd; ++start)
    {
        ms.level = 0;
        if (const char* end = Match(ms, start, pattern))
        {
            lua_Integer next = end - subject;
            if (end == start)
            {
                ++next; // an empty match moves on by one
            }
            lua_pushinteger(state, next);
            lua_replace(state, lua_upvalueindex(3));
            const int results = PushCaptures(ms, start, end);
            ChargeRest(ms);
            return results;
        }
    }
    ChargeRest(ms);
    return 0;
}

int StringGmatch(lua_State* state)
{
    luaL_checkstring(state, 1);
    luaL_checkstring(state, 2);
    lua_settop(state, 2);
    lua_pushinteger(state, 0);
    lua_pushcclosure(state, &GmatchNext, 3);
    return 1;
}

// A replacement string: "%0" the whole match, "%1"-"%9" a capture, '%' before anything else that
// character. The text is walked whole at every match.
void AddReplacementText(SMatchState& ms, luaL_Buffer* buffer, const char* s, const char* e)
{
    size_t length = 0;
    const char* text = lua_tolstring(ms.state, 3, &length);
    Walk(ms, length);
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != kEscape)
        {
            luaL_addchar(buffer, text[i]);
            continue;
        }
        ++i; // a '%' at the end takes the string's terminating zero, as Lua 5.1 does
        if (!std::isdigit(Uchar(text[i])))
        {
            luaL_addchar(buffer, text[i]);
        }
        else if (text[i] == '0')
        {
            Step(ms);
            Walk(ms, static_cast<size_t>(e - s)); // Lua's buffer adds a string byte by byte
            luaL_addlstring(buffer, s, static_cast<size_t>(e - s));
        }
        else
        {
            Step(ms); // a capture is made a Lua value before it is added
            PushOneCapture(ms, text[i] - '1', s, e);
            luaL_addvalue(buffer);
        }
    }
}

void AddReplacement(SMatchState& ms, luaL_Buffer* buffer, const char* s, const char* e)
{
    lua_State* state = ms.state;
    switch (lua_type(state, 3))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddReplacementText(ms, buffer, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(state, 3);
        const int count = PushCaptures(ms, s, e);
        lua_call(state, count, 1);
        break;
    }
    default: // a table, as gsub has checked
        PushOneCapture(ms, 0, s, e);
        lua_gettable(state, 3);
        break;
    }
    if (!lua_toboolean(state, -1))
    {
        lua_pop(state, 1);
        lua_pushlstring(state, s, static_cast<size_t>(e - s)); // nil or false keeps the original text
    }
    else if (!lua_isstring(state, -1))
    {
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    }
    Scan(ms, lua_objlen(state, -1));
    luaL_addvalue(buffer);
}

int StringGsub(lua_State* state)
{
    size_t subjectLength = 0;
    const char* source = luaL_checklstring(state, 1, &subjectLength);
    const char* pattern = luaL_checkstring(state, 2);
    const int replacementType = lua_type(state, 3);
    const int maxReplacements = luaL_optint(state, 4, static_cast<int>(subjectLength + 1));
    luaL_argcheck(state,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchored = *pattern == '^';
    if (anchored)
    {
        ++pattern;
    }
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    SMatchState ms;
    InitMatchState(ms, state, source, subjectLength);
    int replacements = 0;
    while (replacements < maxReplacements)
    {
        ms.level = 0;
        const char* end = Match(ms, source, pattern);
        if (end)
        {
            ++replacements;
            AddReplacement(ms, &buffer, source, end);
        }
        if (end && end > source)
        {
            source = end;
        }
        else if (source < ms.sourceEnd)
        {
            luaL_addchar(&buffer, *source++);
        }
        else
        {
            break;
        }
        if (anchored)
        {
            break;
        }
    }
    Walk(ms, static_cast<size_t>(ms.sourceEnd - source));
    ChargeRest(ms);
    luaL_addlstring(&buffer, source, static_cast<size_t>(ms.sourceEnd - source));
    luaL_pushresult(&buffer);
    lua_pushinteger(state, replacements);
    return 2;
}

// Lua 5.1's string.rep adds the empty string n times, up to two thousand million calls that the
// budget never sees: an empty result is given at once. Every byte of the result is charged as it is
// added.
int StringRep(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    int count = luaL_checkint(state, 2);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    SWorkMeter meter{state, 0};
    while (length > 0 && count-- > 0)
    {
        Walk(meter, length);
        luaL_addlstring(&buffer, text, length);
    }
    ChargeRest(meter);
    luaL_pushresult(&buffer);
    return 1;
}

// Runs the Lua library function held as upvalue 1 in this call's own frame (so that its argument
// errors name the function as the script called it) and charges the strings it answers, and its
// first argument when that is walked too (a format): such a function's work grows with those bytes,
// and building the same long string again allocates nothing, so neither the allocator nor the
// instruction count would see it.
template <int64_t BytesPerStep, bool WalksFirstArgument>
int ChargeBuiltStrings(lua_State* state)
{
    size_t bytes = WalksFirstArgument && lua_type(state, 1) == LUA_TSTRING ? lua_objlen(state, 1) : 0;
    const lua_CFunction function = lua_tocfunction(state, lua_upvalueindex(1));
    const int results = function(state);
    const int top = lua_gettop(state);
    for (int i = top - results + 1; i <= top; ++i)
    {
        if (lua_type(state, i) == LUA_TSTRING)
        {
            bytes += lua_objlen(state, i);
        }
    }
    if (bytes >= static_cast<size_t>(BytesPerStep))
    {
        ChargeScriptWork(state, static_cast<int64_t>(bytes) / BytesPerStep);
    }
    return results;
}

void SetStringFunction(lua_State* state, const char* name, lua_CFunction function)
{
    lua_pushcfunction(state, function);
    lua_setfield(state, -2, name);
}

// Puts the charging wrapper around the library's own function of that name, when there is one.
void ChargeStringFunction(lua_State* state, const char* name, lua_CFunction wrapper)
{
    lua_getfield(state, -1, name);
    if (!lua_iscfunction(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    lua_pushcclosure(state, wrapper, 1);
    lua_setfield(state, -2, name);
}
} // namespace

int ReplaceStringFunctions(lua_State* state)
{
    lua_getfield(state, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return 0;
    }
    SetStringFunction(state, "find", &StringFind);
    SetStringFunction(state, "match", &StringMatch);
    SetStringFunction(state, "gmatch", &StringGmatch);
    SetStringFunction(state, "gsub", &StringGsub);
    SetStringFunction(state, "rep", &StringRep);
    // These build their result byte by byte through Lua's buffer, format as it walks its format; sub
    // copies its result at once.
    ChargeStringFunction(state, "format", &ChargeBuiltStrings<kWalkedBytesPerStep, true>);
    for (const char* name : {"lower", "upper", "reverse"})
    {
        ChargeStringFunction(state, name, &ChargeBuiltStrings<kWalkedBytesPerStep, false>);
    }
    ChargeStringFunction(state, "sub", &ChargeBuiltStrings<kScannedBytesPerStep, false>);
    lua_getfield(state, -1, "gfind");
    const bool hasOldName = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (hasOldName)
    {
        SetStringFunction(state, "gfind", &StringGmatch);
    }
    lua_pop(state, 1);
    return 0;
}

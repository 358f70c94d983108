// The animated model of a character: its ".anc" animation set, the state flags and the selection.

#include "characters/anim/AnimCharObject.h"

#include "core/app/FileSystem.h"
#include "core/app/Log.h"
#include "platform/BlankTokenReader.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory_resource>

namespace
{
// One selection row: flags a row needs all of, flags it needs none of, and the animation name it
// picks.
struct SSelectionRow
{
    uint32_t required;
    uint32_t forbidden;
    const char* name;
};

// The first row whose required flags are all set and forbidden flags all clear wins.
constexpr SSelectionRow kSelection[] = {
    {ANIMSTATE_HANG | ANIMSTATE_HANGRTJ, 0, "hangrtj"},
    {ANIMSTATE_HANG, 0, "hangon"},
    {ANIMSTATE_LADDER | ANIMSTATE_MOVING | ANIMSTATE_LADDERUP, 0, "ldr_up"},
    {ANIMSTATE_LADDER | ANIMSTATE_MOVING, 0, "ldr_dn"},
    {ANIMSTATE_LADDER, 0, "ldr_st"},
    {ANIMSTATE_PRONE | ANIMSTATE_LIE, 0, "lie"},
    {ANIMSTATE_PRONE, 0, "crawl"},
    {ANIMSTATE_MOVING | ANIMSTATE_GRB, 0, "grb_wk"},
    {ANIMSTATE_MOVING | ANIMSTATE_GBD, 0, "gbd_wk"},
    {ANIMSTATE_MOVING | ANIMSTATE_AIR, 0, "airrun"},
    {ANIMSTATE_MOVING | ANIMSTATE_STEALTH, ANIMSTATE_CROUCH, "stealthwalk"},
    {ANIMSTATE_MOVING | ANIMSTATE_STEALTH, 0, "stealthcrouch"},
    {ANIMSTATE_MOVING | ANIMSTATE_CROUCH, 0, "crouchrun"},
    {ANIMSTATE_MOVING | ANIMSTATE_SLOWWALK, 0, "slow_walk"},
    {ANIMSTATE_MOVING | ANIMSTATE_SLIDE, 0, "sslide"},
    {ANIMSTATE_MOVING, 0, "run"},
    {ANIMSTATE_GRB, 0, "grb_st"},
    {ANIMSTATE_GBD, 0, "gbd_st"},
    {ANIMSTATE_AIR, 0, "fly"},
    {ANIMSTATE_CROUCH | ANIMSTATE_SHOOT, 0, "crouchshoot"},
    {ANIMSTATE_CROUCH, 0, "crouch"},
    {ANIMSTATE_SHOOT, 0, "standshoot"},
    {0, 0, "stand"},
};
constexpr size_t kSelectionRows = sizeof(kSelection) / sizeof(kSelection[0]);

size_t SelectRow(uint32_t flags)
{
    for (size_t row = 0; row < kSelectionRows; ++row)
    {
        // Worked: MOVING, STEALTH and CROUCH fails "stealthwalk", which forbids CROUCH, and
        // matches "stealthcrouch" next.
        if ((flags & kSelection[row].required) == kSelection[row].required && (flags & kSelection[row].forbidden) == 0)
        {
            return row;
        }
    }
    // The last row requires nothing and matches any flags; this return gives that same row.
    return kSelectionRows - 1;
}

// White-space separated tokens, each cut to kMaxAnimationSetToken bytes; they look into the text.
class CSetReader
{
public:
    explicit CSetReader(std::string_view text) : m_text(text) {}

    bool Next(std::string_view& token)
    {
        const std::string_view next = m_reader.Next();
        if (next.empty())
        {
            token = {};
            return false;
        }
        // The reader's copy and the text hold the same bytes at the same places.
        const size_t start = static_cast<size_t>(next.data() - m_reader.Data());
        token = m_text.substr(start, std::min(next.size(), kMaxAnimationSetToken));
        return true;
    }

private:
    std::string_view m_text;
    // Initialised from m_text, so m_text must stay declared first: members are built in
    // declaration order.
    CBlankTokenReader m_reader{m_text};
};
} // namespace

std::string ParseAnimationSet(std::string_view text, std::vector<SAnimationSetEntry>& entries)
{
    entries.clear();
    CSetReader reader(text);
    std::string_view token;
    int32_t count = 0;
    if (!reader.Next(token))
    {
        return "no entry count";
    }
    // from_chars takes no leading '+', so one is stepped over; a lone "+" then leaves nothing to
    // parse and is refused.
    const char* begin = token.data() + (token.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, token.data() + token.size(), count);
    // Trailing characters ("12x") or a count beyond int32 refuse the set, leaving no entries.
    if (error != std::errc() || end != token.data() + token.size())
    {
        return "the entry count is not a number";
    }
    std::string problem;
    // Each entry takes at least two tokens and a blank between them.
    const int64_t room = std::min<int64_t>(kMaxAnimationSetEntries, static_cast<int64_t>(text.size() / 3 + 1));
    entries.reserve(static_cast<size_t>(std::clamp<int64_t>(count, 0, room)));
    // Too many entries are not refused: the first kMaxAnimationSetEntries are read, and this note
    // is returned unless a later error replaces it.
    if (count > kMaxAnimationSetEntries)
    {
        problem = "only the first " + std::to_string(kMaxAnimationSetEntries) + " of " + std::to_string(count) +
                  " entries are read";
        count = kMaxAnimationSetEntries;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        SAnimationSetEntry entry;
        if (!reader.Next(entry.path))
        {
            // Entries read so far stay in the vector, and the caller still loads them.
            return "the set ends after " + std::to_string(i) + " of " + std::to_string(count) + " entries";
        }
        const bool named = reader.Next(entry.name);
        // An entry with a path but no name is kept, with an empty name, before the error is
        // returned.
        entries.push_back(std::move(entry));
        if (!named)
        {
            return "entry " + std::to_string(i) + " has no name";
        }
    }
    return problem;
}

const char* SelectAnimationName(uint32_t stateFlags)
{
    return kSelection[SelectRow(stateFlags)].name;
}

AnimCharObject::AnimCharObject(const CVec2* position, const std::wstring& texturePath, const std::wstring& setPath,
                               CEntity* owner)
    : m_animChar(std::make_unique<AnimChar>(position, kCharacterScale, texturePath, -2, owner))
{
    LogPrintf("AnimCharObject: AnimChar created\n");
    // The set must be loaded before the table is filled, as FindAnimation looks in the names it
    // records.
    LoadSet(setPath);
    m_selectionIndices.resize(kSelectionRows);
    for (size_t row = 0; row < kSelectionRows; ++row)
    {
        // A row whose name the set lacks gets -1, and SelectAnimation then leaves the base
        // animation as it is.
        m_selectionIndices[row] = FindAnimation(kSelection[row].name);
    }
}

AnimCharObject::~AnimCharObject() = default;

void AnimCharObject::LoadSet(const std::wstring& setPath)
{
    std::vector<uint8_t> bytes;
    bool read = false;
    SReadFailure failure;
    if (g_FileSystem)
    {
        read = g_FileSystem->ReadAll(setPath, bytes, kMaxAnimationSetFileBytes, &failure);
    }
    else
    {
        const std::string diskPath = WideToNarrow(setPath);
        const plat::FileRead file = plat::ReadFileBytes(diskPath, kMaxAnimationSetFileBytes);
        read = file.outcome == plat::FileRead::Outcome::Read;
        if (!read)
        {
            failure = ReadFailureOf(file, diskPath);
        }
        bytes.assign(file.bytes.begin(), file.bytes.end());
    }
    // An unreadable set is reported in the log and a message box, and adds no animations or names.
    if (!read)
    {
        const std::wstring why = DescribeReadFailure(failure, kMaxAnimationSetFileBytes, L"an animation set");
        LogPrintf("AnimCharObject: %ls %ls: it is not read\n", setPath.c_str(), why.c_str());
        LogPrintf("Failed to open animation map file: %ls, ERRNO: %d\n", setPath.c_str(), ENOENT);
        plat::ShowMessageBox(setPath + L"\nIt " + why + L".", L"Failed to open animation map file",
                             plat::MessageIcon::Error);
        return;
    }
    std::vector<SAnimationSetEntry> entries;
    // Paths and names in entries are views into bytes, which must stay unchanged until the loop
    // below ends.
    const std::string problem =
        ParseAnimationSet(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), entries);
    if (!problem.empty())
    {
        LogPrintf("AnimCharObject: animation set %ls: %s\n", setPath.c_str(), problem.c_str());
    }
    m_animChar->m_animations.reserve(m_animChar->m_animations.size() + entries.size());
    m_animationNames.reserve(m_animationNames.size() + entries.size());
    // A file named again is taken from its first load, which read and parsed it, and logged alike.
    struct SLoaded
    {
        size_t index = 0;
        AnimChar::SLoadNote note;
    };
    // A set names up to kMaxAnimationSetEntries files: the table's nodes come from one block that
    // grows with the set instead of one allocation each.
    std::pmr::monotonic_buffer_resource nodes(entries.size() * 128 + 64);
    std::pmr::unordered_map<std::string_view, SLoaded> loaded(&nodes);
    loaded.reserve(entries.size());
    std::wstring path; // the entry's path, widened afresh for each entry into the same buffer
    for (const SAnimationSetEntry& entry : entries)
    {
        // The animation count so far is the index the next appended animation gets, whether loaded
        // or copied.
        const int32_t index = static_cast<int32_t>(m_animChar->m_animations.size());
        // fresh is true only for the first entry with this path.
        const auto [first, fresh] = loaded.try_emplace(entry.path);
        SLoaded& file = first->second;
        path.clear();
        AppendNarrowAsWide(path, entry.path);
        if (fresh)
        {
            file.index = static_cast<size_t>(index);
            file.note = m_animChar->LoadAnimation(path);
        }
        else
        {
            m_animChar->RepeatAnimation(file.index, path, file.note);
        }
        // An unnamed entry still takes its index but cannot be found by name.
        if (!entry.name.empty())
        {
            const auto named = m_animationNames.find(entry.name);
            if (named != m_animationNames.end())
            {
                // A name given twice keeps the later entry's index: "x.anm a" then "y.anm a" in an
                // empty player point "a" at index 1.
                named->second = index;
            }
            else
            {
                m_animationNames.emplace(entry.name, index);
            }
        }
    }
    m_animationCount = static_cast<int32_t>(entries.size());
}

void AnimCharObject::Update()
{
    // Only reads the body's pose back; nothing here advances the layers.
    m_animChar->GetBody()->ReadBackPose();
}

void AnimCharObject::Precache()
{
    m_animChar->Precache();
}

int32_t AnimCharObject::FindAnimation(std::string_view name) const
{
    const auto it = m_animationNames.find(name);
    return it == m_animationNames.end() ? -1 : it->second;
}

void AnimCharObject::PlayByName(std::string_view name)
{
    const int32_t index = FindAnimation(name);
    if (index >= 0)
    {
        m_animChar->SetBaseAnimation(index);
    }
}

void AnimCharObject::StartAnimation(int32_t index, bool oneShot, bool overlay)
{
    if (!m_animChar->GetAnimation(index))
    {
        return;
    }
    if (!overlay)
    {
        // A base one-shot restarts from 0 on every call, even for the animation already playing,
        // which then replays without a blend.
        if (oneShot)
        {
            m_stateFlags |= ANIMSTATE_BASEONESHOT;
            m_animChar->m_baseOneShot = true;
            m_animChar->m_baseTime = 0.0f;
        }
        // A looping start leaves a running base one-shot mode in place until StopBaseOneShot ends
        // it.
        m_animChar->SetBaseAnimation(index);
        return;
    }
    // A running overlay one-shot keeps its time: a second request only switches the overlay
    // animation.
    if (oneShot && (m_stateFlags & ANIMSTATE_OVERLAYONESHOT) == 0)
    {
        m_stateFlags |= ANIMSTATE_OVERLAYONESHOT;
        m_animChar->m_overlayOneShot = true;
        m_animChar->m_overlayTime = 0.0f;
    }
    m_animChar->m_overlayIndex = index;
}

void AnimCharObject::StopBaseOneShot()
{
    m_stateFlags &= ~ANIMSTATE_BASEONESHOT;
    m_animChar->m_baseOneShot = false;
}

void AnimCharObject::StopOverlayOneShot()
{
    m_stateFlags &= ~ANIMSTATE_OVERLAYONESHOT;
    m_animChar->m_overlayOneShot = false;
}

void AnimCharObject::SelectAnimation()
{
    // While a base one-shot runs nothing else is chosen; once it finishes, or its animation is
    // missing, the mode ends and selection goes on this same step.
    if (m_stateFlags & ANIMSTATE_BASEONESHOT)
    {
        if (!m_animChar->IsBaseFinished())
        {
            return;
        }
        StopBaseOneShot();
    }
    if ((m_stateFlags & ANIMSTATE_OVERLAYONESHOT) && m_animChar->IsOverlayFinished())
    {
        StopOverlayOneShot();
        m_animChar->m_overlayIndex = -1;
    }
    // Hold keeps the current base animation, yet the one-shots above still end.
    if (m_stateFlags & ANIMSTATE_HOLD)
    {
        return;
    }
    // The first matching row's index was looked up once, in the constructor.
    const int32_t index = m_selectionIndices[SelectRow(m_stateFlags)];
    if (index >= 0)
    {
        m_animChar->SetBaseAnimation(index);
    }
}

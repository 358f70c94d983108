// "_ibox": the queue of timed hints and the "hint_add" script function that feeds it.
#include "level/entities/InfoBox.h"

#include "core/app/GameApp.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/text/Text.h"
#include "platform/StringUtil.h"

#include <cctype>

REGISTER_ENTITY_TYPE(CInfoBox, "_ibox");

uint32_t ParseInfoBoxColour(const std::string& text)
{
    // Blanks and one sign are skipped, and digits are read up to the first non-digit: "-1" gives
    // 0u - 1 = 0xFFFFFFFF, and "abc" gives 0.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    {
        negative = text[at] == '-';
        ++at;
    }
    uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
        // Checking after each digit keeps the 64-bit total below 0xFFFFFFFF * 10 + 9, so it can
        // never overflow before the early return.
        if (magnitude > 0xFFFFFFFFull)
        {
            return 0xFFFFFFFFu; // out of range saturates, whatever the sign
        }
    }
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

CInfoBox::CInfoBox()
{
    m_drawOrder = 150000;
}

void CInfoBox::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    SInfoBoxEntry entry;
    int mode = 0;
    // counted tracks how many of text and time were given; color and i are optional and not
    // counted.
    int counted = 0;
    for (const auto& [key, value] : *params)
    {
        if (key == "text")
        {
            entry.text = value;
            ++counted;
        }
        else if (key == "time")
        {
            entry.time = static_cast<float>(ParseDouble(value));
            ++counted;
        }
        else if (key == "color")
        {
            entry.colour = ParseInfoBoxColour(value);
        }
        else if (key == "i")
        {
            if (!value.empty() && value[0] >= '1' && value[0] <= '3')
            {
                mode = value[0] - '0';
            }
        }
    }
    if (counted == 0)
    {
        return;
    }
    // When only one of the two is given, the hint is rejected and logged. When neither is given,
    // the call is ignored silently.
    if (counted == 1)
    {
        LogPrintf("INFOBOX: Error - argument count too small\n");
        return;
    }
    if (entry.time < 0.0f)
    {
        // Length counts UTF-16 units of the expanded text: a time of -2 with 30 units gives 2 *
        // 0.1 * 30 = 6 seconds.
        const size_t units = WideToUtf16(ExpandText(entry.text)).size();
        entry.time = -entry.time * 0.1f * static_cast<float>(units);
    }

    switch (mode)
    {
    case 1:
        if (m_queue.empty())
        {
            return; // nothing shows, so there is no "next" place
        }
        // begin() + 1 is valid here because the queue holds at least the front.
        m_queue.insert(m_queue.begin() + 1, std::move(entry));
        break;
    case 2:
        m_queue.insert(m_queue.begin(), std::move(entry));
        break;
    case 3:
        // Replacing removes the showing hint, if there is one, so the new hint is shown next with
        // its full time.
        if (!m_queue.empty())
        {
            m_queue.erase(m_queue.begin());
        }
        m_queue.insert(m_queue.begin(), std::move(entry));
        break;
    default:
        m_queue.push_back(std::move(entry));
        break;
    }
    // One call adds at most one entry, so one pop_back brings the queue back to kMaxQueue. When
    // appending, the dropped entry is the new hint itself.
    if (m_queue.size() > kMaxQueue)
    {
        LogPrintf("INFOBOX: Queue full (%zu hints), the last one is dropped\n", kMaxQueue);
        m_queue.pop_back();
    }
}

void CInfoBox::Update()
{
    float carry = 0.0f;
    while (!m_queue.empty())
    {
        SInfoBoxEntry& front = m_queue.front();
        // Only the first front loses the step time; each later front absorbs the negative leftover
        // of the one before. Step 0.1 with a front of 0.04 and a next hint of 2.0 leaves the next
        // at 1.94.
        if (carry == 0.0f)
        {
            front.time -= g_DeltaTime;
        }
        else
        {
            front.time += carry;
        }
        if (front.time > 0.0f)
        {
            break;
        }
        carry = front.time;
        m_queue.erase(m_queue.begin());
    }
}

void CInfoBox::DrawOverlay()
{
    if (m_queue.empty() || !g_Renderer)
    {
        return;
    }
    DrawFilledBox(CVec2((kPanelLeft + kPanelRight) * 0.5f, (kPanelTop + kPanelBottom) * 0.5f),
                  CVec2((kPanelRight - kPanelLeft) * 0.5f, (kPanelBottom - kPanelTop) * 0.5f), kPanelColour);
    m_expanded.clear();
    m_expanded = ExpandText(m_queue.front().text);
    // Words that do not fit on a line move to the next one; a text too long for the box (a single
    // word wider than it, or more lines than it holds) is cut at its edges rather than spilling over
    // the screen.
    g_Renderer->SetScissorRectVirtual(CRect(kTextLeft, kTextTop, kTextRight, kTextBottom));
    g_Renderer->DrawTextFormatted(nullptr, m_expanded, m_queue.front().colour, kFontWordWrap, kTextLeft, kTextRight,
                                  kTextTop, kTextBottom, 1.0f);
    g_Renderer->DisableScissor();
}

namespace
{
// hint_add(text [, time [, colour [, mode]]]): hands the first "_ibox" one hint. An argument that is
// neither a string nor a number counts as absent.
int ScriptHintAdd(lua_State* state)
{
    // At most four arguments are read, as text, time, color and i; any beyond those are ignored,
    // and a null text marks an argument as absent.
    const int count = ScriptArgCount(state);
    if (count < 1)
    {
        return 0;
    }
    static const char* const kKeys[4] = {"text", "time", "color", "i"};
    const char* values[4] = {};
    size_t lengths[4] = {};
    for (int i = 0; i < 4 && i < count; ++i)
    {
        values[i] = ScriptArgText(state, i + 1, &lengths[i]);
    }
    CEntity* infoBox = g_EntityManager ? g_EntityManager->FindByType("_ibox") : nullptr;
    if (!infoBox)
    {
        return 0;
    }
    {
        EntityParamMap params;
        for (int i = 0; i < 4; ++i)
        {
            // Only present arguments become keys, so hint_add("Hi") reaches SetParams with one
            // counted key and is logged as too few.
            if (values[i])
            {
                params[kKeys[i]] = std::string(values[i], lengths[i]);
            }
        }
        infoBox->SetParams(&params);
    }
    return 0;
}

const SScriptFunctionRegistration s_hintAdd("hint_add", &ScriptHintAdd);
} // namespace

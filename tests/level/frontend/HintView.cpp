/*
 * Judges whether world hints can be read where the player stops. ReadingMoment names the player's
 * pose only when it is a moment to read. CoveredHintLines gathers every "hltext" entity and a list
 * of covers: the HUD panels, the info box panel while its queue holds a hint, and the player's
 * body bounds in pixels. It then matches each on-screen world block to the hints of the player's
 * storey whose box holds it. Each drawn line of those blocks is tested against every cover on the
 * 640 x 480 screen.
 */
#include "tests/level/frontend/HintView.h"

#include "characters/actors/Player.h"
#include "characters/anim/CharBody.h"
#include "core/entity/EntityManager.h"
#include "geometry/WorldScale.h"
#include "level/entities/HLText.h"
#include "level/entities/InfoBox.h"

#include <cmath>
#include <utility>

namespace hint_view
{
namespace
{
// Slower than this across (metres per second) he stands.
constexpr float kStill = 0.05f;
// The hints he is to read are those of the storey he is on: their middle lies within this of his
// position's height (pixels). A hint of the floor above or below, seen through the level, is read
// there.
constexpr float kStorey = 100.0f;

// Strict comparisons: rectangles that only share an edge (a.x2 == b.x1 == 10) do not overlap.
bool Overlap(const CRect& a, const CRect& b)
{
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// The half-pixel slack absorbs rounding: a block ending at x = 640.4 still counts as inside a
// 640-wide screen.
bool Within(const CRect& inner, const CRect& outer)
{
    constexpr float kSlack = 0.5f;
    return inner.x1 >= outer.x1 - kSlack && inner.x2 <= outer.x2 + kSlack && inner.y1 >= outer.y1 - kSlack &&
           inner.y2 <= outer.y2 + kSlack;
}

// Code points 0 to 255 keep their own byte; any other character becomes '?'.
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (const wchar_t c : text)
    {
        narrow.push_back(c >= 0 && c < 256 ? static_cast<char>(c) : '?');
    }
    return narrow;
}

} // namespace

const char* ReadingMoment(const CHPlayer& player)
{
    const int32_t state = player.GetSpecialState();
    // The ladder and lying checks come before the airborne test, so those poses count as reading
    // moments even when the player is not on the ground.
    if (state == kPlayerStateLadder)
    {
        return "climbs the ladder";
    }
    if (player.lying || state == kPlayerStateDiveRoll || state == kPlayerStateGettingUp ||
        state == kPlayerStateLandingRoll)
    {
        return "lies or gets up";
    }
    // Any special state except none, use or pick-up ends the reading moment.
    if (player.airborne || (state != kPlayerStateNone && state != kPlayerStateUse && state != kPlayerStatePickUp))
    {
        return nullptr;
    }
    if (player.crouching)
    {
        return "crawls";
    }
    return std::fabs(player.velocity.x) < kStill ? "stands" : nullptr;
}

std::vector<SCoveredLine> CoveredHintLines(const std::vector<shown_text::SShownBlock>& blocks, const CHPlayer& player,
                                           const CInfoBox* infoBox)
{
    std::vector<SCoveredLine> covered;
    std::vector<const CHLText*> hints;
    SEntityFindCursor cursor{};
    while (const CEntity* entity = g_EntityManager->FindNextByType("hltext", &cursor))
    {
        hints.push_back(static_cast<const CHLText*>(entity));
    }
    // What the HUD puts over the level.
    std::vector<std::pair<std::string, CRect>> panels;
    for (const CRect& panel : player.GetHudPanels())
    {
        panels.emplace_back("a panel of the HUD", panel);
    }
    if (infoBox && !infoBox->GetQueue().empty())
    {
        const CRect panel(CInfoBox::kPanelLeft, CInfoBox::kPanelTop, CInfoBox::kPanelRight, CInfoBox::kPanelBottom);
        panels.emplace_back("the info box", panel);
    }
    CRect body;
    if (player.GetBody())
    {
        player.GetBody()->GetBounds(body);
    }
    // Body bounds are in metres; scaling them puts the figure in the same pixel space as the hints
    // and lines.
    const CRect figure(body.x1 * kPixelsPerMetre, body.y1 * kPixelsPerMetre, body.x2 * kPixelsPerMetre,
                       body.y2 * kPixelsPerMetre);
    const CRect screen(0.0f, 0.0f, 640.0f, 480.0f);

    for (const shown_text::SShownBlock& block : blocks)
    {
        if (block.OnOverlay() || !Within(block.OnScreen(), screen))
        {
            continue;
        }
        for (const CHLText* hint : hints)
        {
            const CRect box(hint->x - hint->extX, hint->y - hint->extY, hint->x + hint->extX, hint->y + hint->extY);
            // The storey test compares the hint's middle with the player's height in pixels: a
            // hint at y 300 with the player at 420 differs by 120 and is skipped.
            if (!Within(block.bounds, box) || std::fabs(hint->y - player.position.y * kPixelsPerMetre) > kStorey)
            {
                continue;
            }
            // The list is copied per hint because the figure's screen rectangle depends on each
            // block's camera.
            std::vector<std::pair<std::string, CRect>> covers = panels;
            const CRect figureOnScreen = shown_text::ToScreen(block.camera, figure);
            covers.emplace_back("the player's figure", figureOnScreen);
            for (const STextLineDrawn& line : block.lines)
            {
                const CRect lineOnScreen =
                    shown_text::ToScreen(block.camera, CRect(line.left, line.top, line.right, line.bottom));
                for (const auto& [name, cover] : covers)
                {
                    if (Overlap(lineOnScreen, cover))
                    {
                        // One entry is added per line and cover, so a line under both a panel and
                        // the figure is reported twice.
                        covered.push_back({hint->text, Narrow(line.text), name, lineOnScreen, cover});
                    }
                }
            }
        }
    }
    return covered;
}
} // namespace hint_view

#pragma once
// Whether the world hints of a running level can be read where a person stops to read them: each line
// of a hint, as the level drawn last showed it, against what the screen puts over it, the HUD's panels
// and the player's own figure.

#include "geometry/Rect.h"
#include "tests/core/text/ShownText.h"

#include <string>
#include <vector>

class CHPlayer;
class CInfoBox;

namespace hint_view
{
/// What the player is doing when it is a moment to read: standing still, climbing a ladder, crawling
/// crouched, or lying and getting up after a dive or a fall. Null while he walks, runs or is in the
/// air.
const char* ReadingMoment(const CHPlayer& player);

/// A line of a world hint that something covers on the screen.
struct SCoveredLine
{
    std::string hint;  ///< the hint's text as the map gives it
    std::string line;  ///< the line's characters
    std::string cover; ///< what lies over it: a panel of the HUD, the info box or the player's figure
    CRect lineOnScreen;
    CRect coverOnScreen;
};

/// The lines of the world hints drawn in the level (the blocks caught while the level was drawn once),
/// of each hint of the player's storey that stands wholly on the screen, that a panel of the HUD (the player's, and the info
/// box's while it shows a hint) or the player's figure (his body's bounds) overlaps on the virtual
/// 640 x 480 screen.
std::vector<SCoveredLine> CoveredHintLines(const std::vector<shown_text::SShownBlock>& blocks, const CHPlayer& player,
                                           const CInfoBox* infoBox);
} // namespace hint_view

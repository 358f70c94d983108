#pragma once
// The level-entity tests: the game-map test application with the effect and backdrop textures in its
// scratch folder, a frame drawn through both passes and read back, and a test entity that paints a
// pattern where the level would be drawn.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "tests/level/map/MapTestSupport.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace hud_test
{
class CHudApp : public map_test::CMapApp
{
public:
    /// The map test application, plus textures/fx/ and textures/bg/ of the game's content.
    CHudApp();

    /// Clears the back buffer to the colour, runs the draw pass and the overlay pass under the main
    /// loop's default camera, reads the frame back (640 x 480, rows from the top) and presents.
    std::vector<uint32_t> DrawFullFrame(uint32_t clearColour = 0xFF000000u);
};

/// Draws whatever its painter paints, in the draw pass at draw order 0 (where the level draws);
/// type "test_painter".
class CPainter : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Draw() override
    {
        if (paint)
        {
            paint();
        }
    }

    std::function<void()> paint;
};

/// Makes a painter that fills the screen with `left` left of x = split and `right` from there on.
CPainter* PaintSplit(float split, uint32_t left, uint32_t right);

/// Channels of a colour.
inline int RedOf(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFFu);
}

inline int GreenOf(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFFu);
}

inline int BlueOf(uint32_t c)
{
    return static_cast<int>(c & 0xFFu);
}
} // namespace hud_test

#pragma once
// The display's modes and a trial GL context, for the launcher's settings dialog.

#include <cstdint>
#include <vector>

namespace plat
{
/// One display mode: size in pixels, refresh rate in Hz (0 when unknown), colour depth in bits.
struct DisplayMode
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
    int32_t bitsPerPixel = 32;
};

/// The modes the first display lists; empty when video cannot start.
std::vector<DisplayMode> ListDisplayModes();

/// The first display's desktop mode, or 640 x 480 x 32 at 60 Hz when video cannot start.
DisplayMode DesktopDisplayMode();

/// Whether a hidden window of the size with a GL 3.3 core context can be made (full screen asks for
/// a full-screen window; vsync asks for swap interval 1 and tolerates a driver without it).
bool CanCreateGlContext(int32_t width, int32_t height, bool fullScreen, bool vsync);
} // namespace plat

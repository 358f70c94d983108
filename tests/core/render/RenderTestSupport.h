#pragma once
// A hidden SDL window with an OpenGL 3.3 core context and a renderer on it, for the render tests:
// they draw through real GL (Mesa under SDL's offscreen driver) and read the pixels back.

#include "core/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace render_test
{
/// Writes a PNG of 0xAARRGGBB pixels (rows top first) at a path relative to the current folder.
void WriteImage(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

/// Writes a text file (effects).
void WriteText(const std::string& path, const std::string& text);

/// True when the two colours differ by at most `tolerance` in every channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 2);

class RenderFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Creates the renderer on a window of the size (a 32-bit back buffer of the same size), or on a
    /// window of its own size when one is given.
    void CreateRenderer(uint32_t width, uint32_t height, int windowWidth = 0, int windowHeight = 0);

    /// One pixel of the back buffer as 0xAARRGGBB (rows from the top).
    uint32_t Pixel(int x, int y);

    CRenderer& R() { return *m_renderer; }

    SDL_Window* m_window = nullptr;
    std::unique_ptr<CRenderer> m_renderer;
    std::vector<WindowMessageRecord> m_messages;
};
} // namespace render_test

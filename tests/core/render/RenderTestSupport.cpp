// The render tests' window, renderer and image helpers.
#include "RenderTestSupport.h"

#include "platform/Png.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace render_test
{
void WriteImage(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    std::string error;
    ASSERT_TRUE(plat::WritePngFile(path, width, height, reinterpret_cast<const uint8_t*>(pixels.data()), &error))
        << error;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
        {
            return false;
        }
    }
    return true;
}

void RenderFixture::SetUp()
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // One extra hold on the GL library for the whole process (see TearDown).
    static const bool glLibraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    ASSERT_TRUE(glLibraryHeld) << SDL_GetError();
}

void RenderFixture::TearDown()
{
    m_renderer.reset();
    if (m_window)
    {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    // The video subsystem and the GL library stay loaded: unloading the GL driver would leave the
    // driver's own allocations (llvmpipe's compiled shaders) looking like leaks of ours.
}

void RenderFixture::CreateRenderer(uint32_t width, uint32_t height, int windowWidth, int windowHeight)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_window = SDL_CreateWindow("render test", 0, 0, windowWidth > 0 ? windowWidth : static_cast<int>(width),
                                windowHeight > 0 ? windowHeight : static_cast<int>(height),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    SRendererCreateInfo info;
    info.window = m_window;
    info.width = width;
    info.height = height;
    info.flags = kRenderer32Bit;
    info.messageLog = &m_messages;
    m_renderer = std::make_unique<CRenderer>(nullptr, info);
    g_Renderer = m_renderer.get();
}

uint32_t RenderFixture::Pixel(int x, int y)
{
    std::vector<uint32_t> out;
    m_renderer->FlushStates();
    m_renderer->GetDevice().ReadPixels(x, y, 1, 1, out);
    return out.empty() ? 0 : out[0];
}
} // namespace render_test

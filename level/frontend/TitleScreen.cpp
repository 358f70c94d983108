// "title_scr": the splash images before the main menu.
#include "level/frontend/TitleScreen.h"

#include "core/app/GameApp.h"
#include "core/entity/EntityManager.h"
#include "core/input/Input.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "core/render/Vertices.h"

// Registers CTitleScreen under "title_scr", the same name by which other code creates entities,
// such as the "main_menu" created in Update.
REGISTER_ENTITY_TYPE(CTitleScreen, "title_scr");

// Shown in index order. Update steps m_imageIndex until it equals m_imageCount, so that count must
// not exceed the entries here.
const wchar_t* const g_SplashImages[] = {L"gui/splash.png"};

namespace
{
constexpr float kImageSeconds = 5.0f;
constexpr float kFadeSeconds = 1.0f;
} // namespace

// Loads the first image at once and gives it the full kImageSeconds. At that timer value OpacityAt
// returns 0, so the image starts fully transparent.
CTitleScreen::CTitleScreen()
{
    LoadImage();
    m_timer = kImageSeconds;
}

CTitleScreen::~CTitleScreen()
{
    if (m_imageTexture && g_Renderer)
    {
        g_Renderer->ReleaseResource(m_imageTexture);
    }
}

// The previous texture is released before the next load. Without a renderer nothing is released or
// loaded, and the handle stays as it was.
void CTitleScreen::LoadImage()
{
    if (!g_Renderer)
    {
        return;
    }
    if (m_imageTexture)
    {
        g_Renderer->ReleaseResource(m_imageTexture);
    }
    g_Renderer->LoadTexture(g_SplashImages[m_imageIndex], m_imageTexture);
    if (m_imageTexture)
    {
        m_imageTexture->EnsureLoaded(0);
    }
}

void CTitleScreen::Update()
{
    if (m_timer > 0.0f)
    {
        m_timer -= g_DeltaTime;
    }
    // A key press only shortens the timer, to the start of the fade-out. A press during the
    // fade-out leaves the timer alone. A press during the fade-in jumps straight to full opacity.
    if (g_Input && g_Input->AnyKeyPressed() && m_timer > kFadeSeconds)
    {
        m_timer = kFadeSeconds;
    }
    if (m_timer <= 0.0f)
    {
        ++m_imageIndex;
        if (m_imageIndex == m_imageCount)
        {
            if (g_EntityManager)
            {
                g_EntityManager->Create("main_menu", nullptr);
            }
            m_removePending = true;
        }
        else
        {
            m_timer = kImageSeconds;
            LoadImage();
        }
    }
}

// Worked values: timer 4.5 gives 0.5 (fading in), 2.0 gives 1, and 0.3 gives 0.3 (fading out). A
// timer above kImageSeconds gives a negative value, which Draw clamps.
float CTitleScreen::OpacityAt(float timer)
{
    if (timer > kImageSeconds - kFadeSeconds)
    {
        return kImageSeconds - timer;
    }
    if (timer > kFadeSeconds)
    {
        return 1.0f;
    }
    return timer;
}

void CTitleScreen::Draw()
{
    if (!g_Renderer)
    {
        return;
    }
    // Opaque black behind the quad, so the fades go to and from black.
    g_Renderer->Clear(0xFF000000);
    float a = OpacityAt(m_timer);
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    // Alpha goes in the top byte with white colour channels. For example, a = 0.5 gives 127 (127.5
    // truncated), so the colour is 0x7FFFFFFF.
    const uint32_t colour = (static_cast<uint32_t>(a * 255.0f) << 24) | 0x00FFFFFFu;
    if (m_imageTexture)
    {
        m_imageTexture->Bind(0);
    }
    // A 640 x 480 quad with texture coordinates 0 to 1, drawn as a fan of two triangles from its
    // four corners.
    const SColourTexturedVertex quad[4] = {
        {0.0f, 0.0f, 0.0f, colour, 0.0f, 0.0f},
        {640.0f, 0.0f, 0.0f, colour, 1.0f, 0.0f},
        {640.0f, 480.0f, 0.0f, colour, 1.0f, 1.0f},
        {0.0f, 480.0f, 0.0f, colour, 0.0f, 1.0f},
    };
    g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, quad, 2, 0x13);
}

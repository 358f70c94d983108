// The renderer's device life cycle, frame, camera, gamma and resource list.
#include "core/render/Renderer.h"

#include "core/app/Log.h"
#include "core/render/ContentFile.h"
#include "core/render/FontResource.h"
#include "core/render/TextureResource.h"
#include "platform/MessageBox.h"
#include "platform/NativeWindow.h"

#include <algorithm>
#include <cmath>

// Runs the renderer's device from creation to destruction, the frame loop, window and fullscreen
// switches, the camera, the gamma ramp and the list of shared resources. The constructor fixes the
// presentation settings, creates the device, the state cache and the resource loader in that
// order, and then makes the engine font; the destructor takes them down in reverse. Each frame,
// HandleFocus replays the logged window messages into m_canDraw before BeginFrameClear clears and
// EndFrame presents. m_resources owns every resource, and each is counted by reference:
// CreateResource reuses a matching entry, and ReleaseResource deletes an entry once its count
// falls to zero.
CRenderer* g_Renderer = nullptr;

namespace
{
constexpr const wchar_t* kEngineFontImage = L"engine/e_font.png";
constexpr const wchar_t* kEngineFontMetrics = L"engine/e_font.dat";
} // namespace

CRenderer::CRenderer(CGameApp* app, const SRendererCreateInfo& info)
    : m_app(app), m_window(info.window), m_messageLog(info.messageLog), m_fileSystem(info.fileSystem)
{
    m_pendingPresentation.backBufferWidth = info.width;
    m_pendingPresentation.backBufferHeight = info.height;
    // Any flags without kRenderer32Bit give a 16-bit back buffer.
    m_pendingPresentation.backBufferFormat = (info.flags & kRenderer32Bit) ? kBackBufferA8R8G8B8 : kBackBufferR5G6B5;
    m_pendingPresentation.windowed = (info.flags & kRendererFullscreen) ? 0 : 1;
    m_pendingPresentation.refreshRate = info.refreshRate;
    m_pendingPresentation.presentationInterval =
        (info.flags & kRendererVSync) ? kPresentIntervalOne : kPresentIntervalImmediate;
    ClampPresentation(m_pendingPresentation);
    // The pending settings keep the requested refresh rate; only the active copy drops it to 0
    // when windowed.
    m_activePresentation = m_pendingPresentation;
    if (m_activePresentation.windowed)
    {
        m_activePresentation.refreshRate = 0;
    }

    std::string detail;
    const plat::GlCreateResult result =
        m_device.Create(static_cast<SDL_Window*>(m_window), m_activePresentation.backBufferWidth,
                        m_activePresentation.backBufferHeight,
                        m_activePresentation.backBufferFormat != kBackBufferR5G6B5, &detail);
    // Running out of memory is told apart from other failures by its own message and exit code.
    if (result == plat::GlCreateResult::OutOfMemory)
    {
        LogPrintf("R: Out of video memory (%s)\n", detail.c_str());
        plat::FatalExitWithMessage(L"Out of video memory", L"Error", kExitOutOfVideoMemory);
    }
    if (result != plat::GlCreateResult::Ok)
    {
        LogPrintf("R: CreateDevice failed (%s)\n", detail.c_str());
        plat::FatalExitWithMessage(L"CreateDevice failed", L"Renderer Error", kExitCreateDeviceFailed);
    }
    ApplyWindowMode();
    m_device.SetSwapInterval(m_activePresentation.presentationInterval == kPresentIntervalOne);

    SetDefaultStates();
    // The cache needs the device and the loader needs the cache, so this order is fixed; the
    // destructor resets them in reverse.
    m_stateCache = std::make_unique<CRenderStateCache>(&m_device);
    m_stateCache->m_wantedRenderTarget = m_device.BackBuffer();
    m_loader = std::make_unique<CResourceLoader>(m_stateCache.get(), m_fileSystem);
    m_loader->Start();
    m_deviceLost = false;
    m_canDraw = true;
    // Only the first renderer made becomes the global one, and the destructor clears the global
    // only while it is still this renderer.
    if (!g_Renderer)
    {
        g_Renderer = this;
    }
    LogPrintf("R: Renderer initialized, loading engine resources...\n");

    SFontDesc font;
    font.loadNow = 1;
    font.background = 0;
    font.keep = 1;
    font.imagePath = kEngineFontImage;
    font.metricsPath = kEngineFontMetrics;
    font.scale = 1.0f;
    // The engine font is created last, because a font resource makes no font without a state
    // cache.
    CreateResource(font, kResourceFont, m_defaultFont);
    ConfineCursorIfFocused();
}

CRenderer::~CRenderer()
{
    UnloadAllResources();
    // Resources are unloaded first, then this renderer's own reference to the engine font is
    // dropped.
    ReleaseResource(m_defaultFont);
    int unfreed = 0;
    // Entries still listed here were never released down to zero; they are deleted without Release
    // and counted for the log.
    while (!m_resources.empty())
    {
        m_resources.pop_back();
        ++unfreed;
    }
    LogPrintf("There were %d unfreed resources\n", unfreed);
    // The loader holds a pointer to the cache, so it is stopped and destroyed before the cache,
    // and the device goes last.
    m_loader->Stop();
    m_loader.reset();
    m_stateCache.reset();
    m_device.Destroy();
    if (g_Renderer == this)
    {
        g_Renderer = nullptr;
    }
}

void CRenderer::ClampPresentation(SPresentParams& params)
{
    params.backBufferWidth = std::clamp(params.backBufferWidth, kMinBackBufferSide, kMaxBackBufferSide);
    params.backBufferHeight = std::clamp(params.backBufferHeight, kMinBackBufferSide, kMaxBackBufferSide);
}

void CRenderer::ConfineCursorIfFocused()
{
    // The input service keeps the mouse relative and the window grabs it; nothing else to clip.
}

void CRenderer::SetDefaultStates()
{
    SetCamera(SCamera());
    m_device.SetWireframe(false);
    m_device.SetAdditiveBlend(false);
    m_device.SetModulate2x(false);
    m_device.SetBorderAddressU(false);
    m_device.SetFvf(0x102);
}

void CRenderer::OnWindowMessage(uint32_t message, uintptr_t wParam)
{
    switch (message)
    {
    case kMsgSize:
        // Minimising stops drawing; any other size message allows it again.
        m_canDraw = wParam != kSizeMinimized;
        if (wParam != kSizeMinimized)
        {
            ConfineCursorIfFocused();
        }
        break;
    case kMsgSetFocus:
    case kMsgExitSizeMove:
        m_canDraw = true;
        break;
    case kMsgKillFocus:
    case kMsgEnterSizeMove:
        m_canDraw = false;
        break;
    default:
        break;
    }
}

bool CRenderer::HandleFocus()
{
    if (m_messageLog)
    {
        for (const WindowMessageRecord& record : *m_messageLog)
        {
            OnWindowMessage(record.message, record.wParam);
        }
    }
    // Answers false while minimised, unfocused, moving or resizing, or after the device is lost;
    // the scene opens only when none of these holds.
    if (!m_canDraw || m_deviceLost || m_device.IsWindowMinimised())
    {
        return false;
    }
    m_sceneOpen = true;
    return true;
}

bool CRenderer::BeginFrameClear(uint32_t colour)
{
    if (!HandleFocus())
    {
        return false;
    }
    Clear(colour);
    return true;
}

void CRenderer::Present()
{
    m_sceneOpen = false;
    m_device.Present();
}

void CRenderer::EndFrame()
{
    ResetRenderTarget();
    Present();
    // Re-reads the message log after presenting and, when drawing may go on, marks the scene open
    // again.
    HandleFocus();
}

void CRenderer::ApplyWindowMode()
{
    const uint32_t width = m_activePresentation.backBufferWidth;
    const uint32_t height = m_activePresentation.backBufferHeight;
    const plat::GlWindowMode made = m_device.SetWindowMode(m_activePresentation.windowed == 0, width, height);
    if (!made.fullscreen)
    {
        LogPrintf("R: Window of %dx%d\n", made.width, made.height);
    }
    else if (made.fallbackReason.empty())
    {
        LogPrintf("R: Fullscreen at %dx%d\n", made.width, made.height);
    }
    else
    {
        // When fullscreen falls back to the desktop size, FitFrame gives the size at which the
        // requested frame is drawn inside it; here it is used only for the log.
        const plat::ScreenRect frame = plat::FitFrame(made.width, made.height, static_cast<int32_t>(width),
                                                      static_cast<int32_t>(height));
        LogPrintf("R: Fullscreen at %ux%u is not available (%s): using the desktop's %dx%d, the frame scaled to "
                  "%dx%d with bars\n",
                  width, height, made.fallbackReason.c_str(),
                  made.width, made.height, frame.width, frame.height);
    }
}

void CRenderer::SetFullscreen()
{
    ClampPresentation(m_pendingPresentation);
    // The open-scene state is saved so the scene can be reopened after the switch.
    const bool sceneWasOpen = m_sceneOpen;
    m_device.Flush();
    m_sceneOpen = false;
    const SPresentParams previous = m_activePresentation;
    m_activePresentation = m_pendingPresentation;
    if (m_activePresentation.windowed)
    {
        m_activePresentation.refreshRate = 0;
    }
    ApplyWindowMode();

    // Resources are unloaded and the cache is forgotten before the resize, so the cache holds
    // nothing bound while the back buffer changes.
    UnloadAllResources();
    m_stateCache->Forget();
    const bool colour32 = m_activePresentation.backBufferFormat != kBackBufferR5G6B5;
    // On failure, the previous size is written back and tried again, so the active settings keep
    // describing the buffer that was actually made.
    if (!m_device.ResizeBackBuffer(m_activePresentation.backBufferWidth, m_activePresentation.backBufferHeight,
                                   colour32))
    {
        LogPrintf("R: Back buffer of %ux%u failed, keeping %ux%u\n", m_activePresentation.backBufferWidth,
                  m_activePresentation.backBufferHeight, previous.backBufferWidth, previous.backBufferHeight);
        m_activePresentation.backBufferWidth = previous.backBufferWidth;
        m_activePresentation.backBufferHeight = previous.backBufferHeight;
        if (!m_device.ResizeBackBuffer(previous.backBufferWidth, previous.backBufferHeight, colour32))
        {
            plat::FatalExitWithMessage(L"Out of video memory", L"Error", kExitOutOfVideoMemory);
        }
    }
    m_device.SetSwapInterval(m_activePresentation.presentationInterval == kPresentIntervalOne);
    m_stateCache->m_wantedRenderTarget = m_device.BackBuffer();
    // The applied target is set to null, so the next Apply sends the back buffer to the device
    // even if its pointer is unchanged.
    m_stateCache->m_appliedRenderTarget = nullptr;
    SetDefaultStates();
    // A lost device also reopens the scene, and the lost flag is cleared afterwards.
    if (sceneWasOpen || m_deviceLost)
    {
        m_sceneOpen = true;
    }
    m_deviceLost = false;
    ReloadAllResources();
}

uint32_t CRenderer::GetWidth()
{
    // Width and height come from the pending settings, which can differ from the active ones until
    // SetFullscreen applies them.
    return m_pendingPresentation.backBufferWidth;
}

uint32_t CRenderer::GetHeight()
{
    return m_pendingPresentation.backBufferHeight;
}

void CRenderer::ApplyGammaRamp()
{
    // Values from "config.cfg": a gamma that is not a positive finite number means no correction.
    const float gamma = (std::isfinite(m_gamma) && m_gamma > 0.0f) ? m_gamma : 1.0f;
    const float contrast = std::isfinite(m_contrast) ? m_contrast : 1.0f;
    const float brightness = std::isfinite(m_brightness) ? m_brightness : 0.0f;
    for (int i = 0; i < 256; ++i)
    {
        const float x = static_cast<float>(i) / 255.0f;
        const float p = std::pow(x, 1.0f / gamma);
        // Example: gamma 1, contrast 1 and brightness 0 map i = 0 to 0 and i = 255 to 65535, an
        // identity ramp; brightness adds that fraction of the full 16-bit range.
        float v = (p * 65535.0f - 32767.0f) * contrast + 32767.0f + brightness * 65536.0f;
        if (!(v >= 0.0f)) // also catches NaN
        {
            v = 0.0f;
        }
        v = std::min(v, 65535.0f);
        m_gammaRamp[static_cast<size_t>(i)] = static_cast<uint16_t>(v);
    }
    m_device.SetGammaRamp(m_gammaRamp.data());
}

float CRenderer::GetViewScaleX()
{
    // Back-buffer pixels per view unit; for example, 1024 pixels over a 512-unit view gives 2.
    return static_cast<float>(m_activePresentation.backBufferWidth) / m_camera.viewWidth;
}

float CRenderer::GetViewScaleY()
{
    return static_cast<float>(m_activePresentation.backBufferHeight) / m_camera.viewHeight;
}

float CRenderer::GetViewScale()
{
    return std::max(GetViewScaleX(), GetViewScaleY());
}

void CRenderer::SetCamera(const SCamera& camera)
{
    m_camera = camera;
    BuildCameraMatrices(m_camera);
    const SMatrix4 identity;
    // SetCamera always sets the world transform to identity, so draws are placed by the view and
    // projection alone.
    m_device.SetTransforms(identity.Data(), m_camera.view.Data(), m_camera.projection.Data());
}

void CRenderer::GetCamera(SCamera& out)
{
    out = m_camera;
}

void CRenderer::ApplyStateCache()
{
    m_stateCache->Apply();
}

bool CRenderer::FindResource(const SResourceDesc& desc, uint32_t kind, CResource*& out)
{
    for (const auto& resource : m_resources)
    {
        // The first listed resource of the same kind whose Matches accepts the descriptor wins.
        if (resource->GetKind() == kind && resource->Matches(desc))
        {
            out = resource.get();
            return true;
        }
    }
    return false;
}

void CRenderer::CreateResource(SResourceDesc& desc, uint32_t kind, CResource*& out)
{
    if (kind == kResourceNone)
    {
        return;
    }
    // The owner is set before the search and before creation, so a newly made resource sees the
    // loader in its descriptor.
    desc.owner = m_loader.get();
    CResource* found = nullptr;
    if (FindResource(desc, kind, found))
    {
        // A matching resource is shared: its count goes up and no second copy is made.
        found->AddRef();
        out = found;
        return;
    }
    std::unique_ptr<CResource> created = CreateResourceByKind(kind, desc);
    if (!created)
    {
        // A null from CreateResourceByKind is logged only when the descriptor's kind disagrees
        // with the kind asked for.
        if (desc.kind != kind)
        {
            LogPrintf("RM: Descriptor of kind %u asked for as kind %u\n", desc.kind, kind);
        }
        out = nullptr;
        return;
    }
    created->AddRef();
    out = created.get();
    m_resources.push_back(std::move(created));
}

void CRenderer::ReleaseResource(CResource*& resource)
{
    if (!resource)
    {
        return;
    }
    auto listed = std::find_if(m_resources.begin(), m_resources.end(),
                               [&](const std::unique_ptr<CResource>& r) { return r.get() == resource; });
    if (listed == m_resources.end())
    {
        LogPrintf("RM: Release of a resource that is not listed\n");
        resource = nullptr;
        return;
    }
    // A resource whose count reaches zero is unbound and removed before it is deleted; the
    // caller's pointer is cleared in every case.
    if (resource->Release() <= 0)
    {
        resource->Unbind();
        // The entry is moved out and erased first, so the list no longer holds it while its
        // destructor runs.
        std::unique_ptr<CResource> owned = std::move(*listed);
        m_resources.erase(listed);
        owned.reset();
    }
    resource = nullptr;
}

void CRenderer::LoadTexture(const std::wstring& path, CResource*& out)
{
    if (path.size() > kMaxContentPath)
    {
        LogPrintf("Path too long, '%ls'", path.c_str());
        out = nullptr;
        return;
    }
    std::wstring normalised;
    if (!NormaliseContentPath(path, normalised))
    {
        LogPrintf("Only local paths are supported, not '%ls'", path.c_str());
        out = nullptr;
        return;
    }
    STextureDesc desc;
    // Textures load in the background rather than at once, unlike the engine font.
    desc.loadNow = 0;
    desc.background = 1;
    desc.keep = 1;
    desc.textureFlags = 0;
    desc.path = normalised;
    CreateResource(desc, kResourceTexture, out);
}

void CRenderer::UnloadAllResources()
{
    for (const auto& resource : m_resources)
    {
        resource->EnsureUnloaded(0);
    }
}

void CRenderer::ReloadAllResources()
{
    for (const auto& resource : m_resources)
    {
        resource->EnsureLoaded(0);
    }
}

#pragma once
// The drawing service: device life cycle, frame, camera, gamma, the render-state cache, the
// resource list with its loader thread, and the 33 drawing and state operations. One instance,
// created by the application after the window and published as g_Renderer.

#include "core/app/WindowMessage.h"
#include "core/render/Camera.h"
#include "core/render/RenderStateCache.h"
#include "core/render/Resource.h"
#include "core/render/ResourceLoader.h"
#include "core/render/VertexFormat.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"
#include "platform/GlDevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameApp;
class CFileSystem;

/// Creation flags.
constexpr uint32_t kRendererFullscreen = 1;
constexpr uint32_t kRenderer32Bit = 2;
constexpr uint32_t kRendererVSync = 4;

/// Back-buffer format codes and presentation intervals as the settings write them.
constexpr uint32_t kBackBufferA8R8G8B8 = 21;
constexpr uint32_t kBackBufferX8R8G8B8 = 22;
constexpr uint32_t kBackBufferR5G6B5 = 23;
constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

/// Back-buffer sizes are kept within these bounds, whatever "config.cfg" says (pixels).
constexpr uint32_t kMinBackBufferSide = 64;
constexpr uint32_t kMaxBackBufferSide = 8192;

/// Exit codes of a device that cannot start.
constexpr int kExitOutOfVideoMemory = -2;
constexpr int kExitCreateDeviceFailed = -3;

/// Filled by the application and handed to the constructor.
struct SRendererCreateInfo
{
    void* window = nullptr; ///< the main window's SDL_Window (created with SDL_WINDOW_OPENGL)
    uint32_t width = 640;   ///< back-buffer size ("Width", "Height")
    uint32_t height = 480;
    uint32_t refreshRate = 0;             ///< full-screen refresh rate in Hz ("RefreshRate")
    uint32_t flags = 0;                   ///< kRendererFullscreen | kRenderer32Bit | kRendererVSync
    CFileSystem* fileSystem = nullptr;    ///< where textures are read
    /// The window's message log of the current frame, read at every frame begin (may be null).
    const std::vector<WindowMessageRecord>* messageLog = nullptr;
};

/// Presentation settings: what the settings code edits (pending) and what is in use (active).
struct SPresentParams
{
    uint32_t backBufferWidth = 640;
    uint32_t backBufferHeight = 480;
    uint32_t backBufferFormat = kBackBufferR5G6B5;
    uint32_t windowed = 1;
    uint32_t refreshRate = 0;
    uint32_t presentationInterval = kPresentIntervalImmediate;
};

/// Primitive types of the draws (classic numbers).
enum EPrimitive : uint32_t
{
    kPrimitiveLineList = 2,
    kPrimitiveLineStrip = 3,
    kPrimitiveTriangleList = 4,
    kPrimitiveTriangleFan = 6,
};

class CRenderer
{
public:
    /// Creates the device on the window; ends the process with "Out of video memory" (-2) or
    /// "CreateDevice failed" (-3) when it cannot. Loads the engine font.
    CRenderer(CGameApp* app, const SRendererCreateInfo& info);
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // The 33 operations, in slot order.
    /// Slot 0: draws from the bound vertex buffer.
    virtual void DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    /// Slot 1: draws vertices from caller memory (layout from the format).
    virtual void DrawPrimitiveUP(uint32_t type, const void* vertices, uint32_t primitiveCount, SVertexFormat format);
    /// Slot 2: copies the camera, rebuilds its matrices and makes it the view.
    virtual void SetCamera(const SCamera& camera);
    /// Slot 3: the current camera, matrices included.
    virtual void GetCamera(SCamera& out);
    /// Slot 4: text laid out in a box with the font (null: the engine font).
    virtual void DrawTextFormatted(CResource* font, const std::wstring& text, uint32_t colour, uint32_t flags,
                                   float left, float right, float top, float bottom, float scale);
    /// Slot 5: one line of text whose vertical middle is y.
    virtual void DrawText(CResource* font, const std::wstring& text, float x, float y, uint32_t colour, float scale);
    /// Slot 6: the whole texture over the rectangle.
    virtual void DrawTexturedRect(CResource* texture, const CRect* rect);
    /// Slot 7: the texture rectangle {u0, vt, u1, vb} over the rectangle.
    virtual void DrawTexturedRectUV(CResource* texture, const CRect* rect, const CRect* uv);
    /// Slot 8: frame n of a horizontal strip {u, vt, frame width, vb}.
    virtual void DrawTexturedRectFrame(CResource* texture, const CRect* rect, const CRect* strip, int32_t frame);
    /// Slot 9: a nine-cell frame with a border in rectangle units and in texture coordinates.
    virtual void DrawNinePatch(CResource* texture, const CRect* rect, float border, float textureBorder);
    /// Slot 10: the texture rotated by degrees about the pivot, optionally mirrored.
    virtual void DrawTexturedRectRotated(CResource* texture, const CRect* rect, float pivotX, float pivotY,
                                         float degrees, bool mirror);
    /// Slot 11: a filled polygon (a fan from the first point); nothing for fewer than 3 points.
    virtual void DrawPolygon(const CVec2* points, int32_t count, uint32_t colour);
    /// Slot 12: hands out a matching resource or a new one, with one reference added.
    virtual void CreateResource(SResourceDesc& desc, uint32_t kind, CResource*& out);
    /// Slot 13: drops one reference; the last one unbinds, unlists and deletes the resource. The
    /// caller's pointer is set to null.
    virtual void ReleaseResource(CResource*& resource);
    /// Slot 14: the texture of an image file, loaded on first use; null when the path is refused.
    virtual void LoadTexture(const std::wstring& path, CResource*& out);
    /// Slot 15.
    virtual void UnbindTexture(uint32_t stage);
    /// Slot 16.
    virtual void UnbindAllTextures();
    /// Slot 17: the wanted render target becomes the back buffer.
    virtual void ResetRenderTarget();
    /// Slot 18: no effect wanted.
    virtual void ClearEffect();
    /// Slot 19: applies the state cache now.
    virtual void FlushStates();
    /// Slot 20: 1 wireframe, 2 additive blending, 3 modulate x2, 4 border addressing on U.
    virtual void SetRenderMode(int32_t mode, int32_t value);
    /// Slot 21: the last value of modes 1-4 (0 before any set); false for other modes.
    virtual bool GetRenderMode(int32_t mode, int32_t& value);
    /// Slot 22: the render target to the colour, depth 1, stencil 0.
    virtual void Clear(uint32_t colour);
    /// Slot 23: the whole render target in one colour.
    virtual void FillScreen(uint32_t colour);
    /// Slot 24: a filled rectangle.
    virtual void FillRect(uint32_t colour, const CRect* rect);
    /// Slot 25: ends the scene, presents and begins the next frame.
    virtual void EndFrame();
    /// Slot 26: scissor from camera units, each axis by its own scale.
    virtual void SetScissorRect(const CRectI& rect);
    /// Slot 27: scissor from camera units, rounded outwards to whole units, each axis by its own scale.
    virtual void SetScissorRectVirtual(const CRect& rect);
    /// Slot 28: scissor from a world rectangle: its place from the camera's top-left corner, as slot 27.
    virtual void SetScissorRectWorld(const CRect& rect);
    /// Slot 29.
    virtual void DisableScissor();
    /// Slot 30: applies the pending presentation settings (window mode, back buffer, vsync) and
    /// resets: resources unloaded and reloaded, cache forgotten, default states and camera.
    virtual void SetFullscreen();
    /// Slots 31, 32: the pending back-buffer size.
    virtual uint32_t GetWidth();
    virtual uint32_t GetHeight();

    virtual ~CRenderer();

    /// The frame begin: false when nothing may be drawn now (window minimised or not ready).
    bool HandleFocus();
    /// A frame begin that clears the target with the colour (nothing calls it).
    bool BeginFrameClear(uint32_t colour);
    /// Ends the scene and presents, without beginning the next frame (the main loop's end).
    void Present();
    /// Builds the gamma ramp from brightness, contrast and gamma and hands it to the present pass.
    void ApplyGammaRamp();
    /// The ramp ApplyGammaRamp built last.
    const std::array<uint16_t, 256>& GetGammaRamp() const { return m_gammaRamp; }
    /// The larger of back-buffer width / view width and back-buffer height / view height.
    float GetViewScale();
    float GetViewScaleX();
    float GetViewScaleY();
    /// The default camera and the device's fixed states.
    void SetDefaultStates();
    /// Updates the can-draw flag and the client rectangle from one window message.
    void OnWindowMessage(uint32_t message, uintptr_t wParam);
    /// Sends the wanted states that changed to the device (every draw calls it).
    void ApplyStateCache();

    /// First listed resource of the kind matching the descriptor.
    bool FindResource(const SResourceDesc& desc, uint32_t kind, CResource*& out);
    void UnloadAllResources();
    void ReloadAllResources();
    size_t GetResourceCount() const { return m_resources.size(); }
    CResource* GetResource(size_t index) const { return m_resources[index].get(); }

    CResource* GetDefaultFont() const { return m_defaultFont; }
    bool CanDraw() const { return m_canDraw; }
    plat::GlDevice& GetDevice() { return m_device; }
    CRenderStateCache& GetStateCache() { return *m_stateCache; }
    const SPresentParams& GetActivePresentation() const { return m_activePresentation; }

    float m_brightness = 0.0f;
    float m_contrast = 1.0f;
    float m_gamma = 1.0f;
    /// What the settings code edits; applied by SetFullscreen.
    SPresentParams m_pendingPresentation;

private:
    /// Puts the window in the active presentation's mode and logs the mode used.
    void ApplyWindowMode();
    void ClampPresentation(SPresentParams& params);
    void ConfineCursorIfFocused();
    void DrawQuad(CResource* texture, const CRect& rect, const float uv[8]);
    bool PrepareTexture(CResource* texture);

    CResource* m_defaultFont = nullptr;
    CGameApp* m_app = nullptr;
    plat::GlDevice m_device;
    bool m_deviceLost = false;
    bool m_canDraw = true;
    bool m_sceneOpen = false;
    void* m_window = nullptr;
    const std::vector<WindowMessageRecord>* m_messageLog = nullptr;
    SPresentParams m_activePresentation;
    std::unique_ptr<CRenderStateCache> m_stateCache;
    std::unique_ptr<CResourceLoader> m_loader;
    CFileSystem* m_fileSystem = nullptr;
    std::vector<std::unique_ptr<CResource>> m_resources;
    SCamera m_camera;
    std::array<int32_t, 4> m_renderModes{};
    std::array<uint16_t, 256> m_gammaRamp{};
    std::vector<uint8_t> m_scratchVertices;
};

/// The renderer of the running application (null before it is created and after it is deleted).
extern CRenderer* g_Renderer;

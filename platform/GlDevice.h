#pragma once
// The drawing device over OpenGL 3.3 core: one context on the main thread, an offscreen back
// buffer presented through a gamma pass, and the classic fixed-function behaviour the renderer
// relies on (alpha test at 1/255, source-alpha blending, clockwise-on-screen front faces, vertex
// colours as 0xAARRGGBB words, a missing stage-0 texture reading as opaque white, modulate and
// modulate-2x, border addressing on U), emulated by a small GLSL program.
//
// Render targets store row 0 at the top (texture coordinate v = 0), like the images. Matrices are
// row-vector 4 x 4 arrays of 16 floats (translation in elements 12-14). Draws from caller memory
// are gathered into one streaming buffer and sent as few GL draws as the state allows; every state
// change, clear, read-back and present sends what is pending first.

#include "platform/GlEffect.h"
#include "platform/GlObjects.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace plat
{
/// A colour target: the back buffer or level 0 of a render-target texture.
struct GlSurface
{
    GlFramebufferName framebuffer;
    GlRenderbufferName depthStencil;
    const GlTexture* colour = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

enum class GlCreateResult
{
    Ok,
    NoContext,   ///< no OpenGL 3.3 core context could be made
    OutOfMemory, ///< the GL ran out of memory creating the back buffer
};

/// Primitive types by their classic numbers.
enum EPrimitiveType : uint32_t
{
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

/// Number of vertices a draw of `primitives` primitives of a type reads (0 for unknown types).
uint32_t PrimitiveVertexCount(uint32_t type, uint32_t primitives);

/// Counters of device calls, for tests and benchmarks.
struct GlDeviceStats
{
    uint64_t textureSets = 0;
    uint64_t effectBegins = 0;
    uint64_t effectEnds = 0;
    uint64_t streamSourceSets = 0;
    uint64_t fvfSets = 0;
    uint64_t renderTargetSets = 0;
    uint64_t scissorSets = 0;
    uint64_t glDrawCalls = 0;
    uint64_t gammaPasses = 0; ///< presents that corrected the picture through the gamma ramp
};

/// What SetWindowMode made of the window.
struct GlWindowMode
{
    bool fullscreen = false;
    bool switchedMode = false;  ///< the display runs at the asked size
    int32_t width = 0;          ///< the window's client size
    int32_t height = 0;
    std::string fallbackReason; ///< why full screen uses the desktop's size instead; empty otherwise
};

class GlDevice
{
public:
    GlDevice();
    ~GlDevice();
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    /// Makes the context on the window (created with SDL_WINDOW_OPENGL) and the back buffer.
    GlCreateResult Create(SDL_Window* window, uint32_t width, uint32_t height, bool colour32, std::string* detail);
    void Destroy();

    bool IsCreated() const { return m_context != nullptr; }

    /// The largest width and height of a texture the GL takes, texels (0 before Create).
    uint32_t MaxTextureSide() const { return m_maxTextureSide; }

    /// Re-creates the back buffer at a new size or depth; false when the GL runs out of memory.
    bool ResizeBackBuffer(uint32_t width, uint32_t height, bool colour32);

    GlSurface* BackBuffer() { return &m_backBuffer; }

    /// Builds a surface over level 0 of a texture.
    bool CreateSurface(const GlTexture& texture, GlSurface& out);

    /// Full screen at the size when the display offers that mode and switches to it; otherwise (or
    /// when the switch fails) a borderless window over the whole desktop, the back buffer scaled onto
    /// it with bars. Without full screen, a framed window of the size. Answers what was made.
    GlWindowMode SetWindowMode(bool fullscreen, uint32_t width, uint32_t height);
    void SetSwapInterval(bool waitForVerticalSync);
    /// Whether the window is currently minimised or hidden.
    bool IsWindowMinimised() const;

    /// Gamma ramp applied by the present pass (256 entries, 0..65535).
    void SetGammaRamp(const uint16_t* ramp);
    /// Sends pending draws, draws the back buffer onto the window through the gamma ramp
    /// (aspect kept, bars black) and swaps.
    void Present();
    /// Called by Present with the window's own framebuffer bound, after the frame is drawn onto it and
    /// before the swap (tests read the window's pixels back); an empty function removes it.
    void SetBeforeSwapHook(std::function<void()> hook) { m_beforeSwap = std::move(hook); }

    // States. Each one sends the pending draws first when it changes anything.
    void SetRenderTarget(GlSurface* surface);

    GlSurface* RenderTarget() const { return m_target; }

    void SetScissorEnable(bool on);
    /// Scissor in target pixels, rows counted from the top; right and bottom exclusive.
    void SetScissorRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetTexture(uint32_t stage, const GlTexture* texture);
    void SetFvf(uint32_t fvf);
    void SetStreamSource(const GlVertexBuffer* buffer, uint32_t stride);
    void SetTransforms(const float* world, const float* view, const float* projection);
    void SetWorldTransform(const float* world);
    void SetWireframe(bool on);
    void SetAdditiveBlend(bool on);
    void SetModulate2x(bool on);
    void SetBorderAddressU(bool on);

    /// Begins one technique of an effect (its pass states apply until EndEffect).
    void BeginEffect(const GlEffect* effect, size_t technique);
    void EndEffect();

    const GlEffect* CurrentEffect() const { return m_effect; }

    /// Whether the current technique reads texture stage `stage` ("Tex" + stage).
    bool EffectHasTexture(uint32_t stage) const;
    /// Stores a named effect value; reaches the program at once when the effect is in use.
    void SetEffectParameter(GlEffect& effect, const std::string& name, const float* values, uint32_t count,
                            bool isMatrix);

    /// Colour to every pixel of the target (inside the scissor when it is on), depth 1, stencil 0.
    void Clear(uint32_t argb);
    /// Draws vertices from caller memory in the current layout (SetFvf).
    void DrawUser(uint32_t type, uint32_t primitives, const void* vertices);
    /// Draws from the stream source.
    void DrawStream(uint32_t type, uint32_t startVertex, uint32_t primitives);
    /// Sends pending draws to the GL.
    void Flush();
    /// Flushes and waits until the GL has finished.
    void Finish();

    /// Reads pixels of the current target as 0xAARRGGBB words, rows from the top.
    void ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>& out);

    GlDeviceStats stats;

private:
    void FlushPending();
    void ApplyScissor();
    void ApplyBlend();
    void ApplyCull();
    void ApplySamplers();
    uint32_t Stage0Sampler() const;
    void BindStageTexture(uint32_t stage, const GlTexture* texture);
    void UploadTransform();
    uint32_t SamplerFor(const GlSamplerDecl& decl);
    void UseStreamLayout(uint32_t fvf);
    void RestoreAfterPresent();

    SDL_Window* m_window = nullptr;
    std::function<void()> m_beforeSwap;
    void* m_context = nullptr;
    GlSurface m_backBuffer;
    GlTexture m_backBufferColour;
    GlSurface* m_target = nullptr;

    GlProgramName m_fixedProgram;
    int m_fixedTransformLocation = -1;
    int m_fixedModulateLocation = -1;
    int m_fixedAlphaRefLocation = -1;
    GlProgramName m_presentProgram;
    GlProgramName m_copyProgram;
    GlTexture m_white;
    GlTextureName m_gammaLut;
    std::array<uint16_t, 256> m_gammaRamp{};
    bool m_gammaDirty = true;
    bool m_gammaIdentity = true; ///< the ramp changes no 8-bit level
    uint32_t m_maxTextureSide = 0;

    // Stage 0 without an effect's own sampler: a tiled texture wraps, a picture clamps to its edge;
    // border addressing on U replaces either on U.
    GlSamplerName m_stage0Wrap;
    GlSamplerName m_stage0Border;
    GlSamplerName m_stage0Clamp;
    GlSamplerName m_stage0BorderClamp;
    GlSamplerName m_pointWrap;
    GlSamplerName m_presentSampler;
    std::array<GlSamplerName, 6> m_effectSamplers;
    GlVertexArrayName m_emptyVertexArray;

    // Streaming draws from caller memory.
    GlBufferName m_userBuffer;
    std::array<GlVertexArrayName, 8> m_userVertexArrays;
    std::array<uint32_t, 8> m_userFvfs{};
    std::vector<uint8_t> m_pending;
    uint32_t m_pendingFvf = 0;
    uint32_t m_pendingMode = 0;
    uint32_t m_pendingVertices = 0;

    // Draws from a vertex buffer.
    GlVertexArrayName m_streamVertexArray;
    const GlVertexBuffer* m_streamBuffer = nullptr;
    uint32_t m_streamStride = 0;
    uint32_t m_streamLayoutFvf = 0;
    const GlVertexBuffer* m_streamLayoutBuffer = nullptr;

    uint32_t m_fvf = 0;
    std::array<const GlTexture*, 8> m_textures{};
    std::array<float, 16> m_world{};
    std::array<float, 16> m_view{};
    std::array<float, 16> m_projection{};
    bool m_transformDirty = true;
    bool m_scissorOn = false;
    std::array<int32_t, 4> m_scissor{};
    bool m_wireframe = false;
    bool m_additive = false;
    bool m_modulate2x = false;
    bool m_borderU = false;
    const GlEffect* m_effect = nullptr;
    size_t m_technique = 0;
};
} // namespace plat

// The GL device: context, back buffer, fixed-function emulation, streaming draws and present.
#include "platform/GlDevice.h"

#include "platform/GlVertexLayout.h"
#include "platform/NativeWindow.h"

#include <SDL.h>
#include <algorithm>
#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace plat
{
namespace
{
// Half a level, so alpha 0 is discarded and alpha 1/255 (about 0.0039) passes.
constexpr float kAlphaRef = 0.5f / 255.0f; // alpha test "at least 1 of 255"

// Uses the combined world, view and projection matrix that UploadTransform writes. The y flip puts
// the picture's top row into GL row 0 of the target; ApplyScissor depends on that mirror, and the
// present quad undoes it.
constexpr const char* kFixedVertex = R"(#version 330 core
in vec3 inPosition;
in vec4 inDiffuse;
in vec2 inTex0;
uniform mat4 engineTransform;
out vec4 vDiffuse;
out vec2 vTex;
void main()
{
    gl_Position = engineTransform * vec4(inPosition, 1.0);
    gl_Position.y = -gl_Position.y;
    vDiffuse = inDiffuse;
    vTex = inTex0;
}
)";

// The texel times the diffuse colour, scaled by engineModulate (1, or 2 after SetModulate2x) and
// clamped to 1; alpha is never scaled. Example: texel 0.6 times diffuse 0.8 gives 0.48 at 1x and
// 0.96 at 2x, while 0.7 times 0.8 at 2x gives 1.12, clamped to 1.0.
constexpr const char* kFixedFragment = R"(#version 330 core
uniform sampler2D Tex0;
uniform float engineModulate;
uniform float engineAlphaRef;
in vec4 vDiffuse;
in vec2 vTex;
out vec4 fragColour;
void main()
{
    vec4 texel = texture(Tex0, vTex);
    vec4 colour = vec4(min(texel.rgb * vDiffuse.rgb * engineModulate, vec3(1.0)), texel.a * vDiffuse.a);
    if (colour.a < engineAlphaRef) discard;
    fragColour = colour;
}
)";

// Needs no vertex buffer: gl_VertexID 0 to 3 picks the corners of a strip that covers clip space.
// The texture coordinate flips y, so the top corner (p.y = 1) reads v = 0, the back buffer's GL
// row 0, which holds the picture's top.
constexpr const char* kPresentVertex = R"(#version 330 core
out vec2 vTex;
void main()
{
    vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    vec2 p = corners[gl_VertexID];
    gl_Position = vec4(p, 0.0, 1.0);
    vTex = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
)";

// Each channel is rounded to an index from 0 to 255 and looked up in the 256 x 1 ramp. Example:
// 0.5 gives 127.5 + 0.5 = 128. texelFetch reads exact texels, so no filtering blends neighbouring
// ramp entries.
constexpr const char* kPresentFragment = R"(#version 330 core
uniform sampler2D picture;
uniform sampler2D ramp;
in vec2 vTex;
out vec4 fragColour;
void main()
{
    vec3 c = texture(picture, vTex).rgb;
    ivec3 i = ivec3(clamp(c, 0.0, 1.0) * 255.0 + 0.5);
    fragColour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 0), 0).r,
                      texelFetch(ramp, ivec2(i.b, 0), 0).r, 1.0);
}
)";

// The present without a colour correction: the picture as it is.
constexpr const char* kCopyFragment = R"(#version 330 core
uniform sampler2D picture;
in vec2 vTex;
out vec4 fragColour;
void main()
{
    fragColour = vec4(texture(picture, vTex).rgb, 1.0);
}
)";

// A ramp that gives every 8-bit level back as itself on an 8-bit screen: correcting through it
// would change no pixel.
bool IsIdentityRamp(const std::array<uint16_t, 256>& ramp)
{
    // Rounds each 16-bit entry to 8 bits. The constructor's ramp i * 257 passes: for i = 1, (257 *
    // 255 + 32767) / 65535 = 98302 / 65535 = 1.
    for (size_t i = 0; i < ramp.size(); ++i)
    {
        if ((static_cast<uint32_t>(ramp[i]) * 255u + 32767u) / 65535u != i)
        {
            return false;
        }
    }
    return true;
}

// Row-major 4 x 4 product a * b. Entries of out are written while a and b are still being read, so
// out must be separate from both.
void Multiply(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                             a[r * 4 + 3] * b[3 * 4 + c];
        }
    }
}

void Identity(std::array<float, 16>& m)
{
    m.fill(0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Unknown kinds map to triangles, but DrawStream never draws them because PrimitiveVertexCount
// answers 0 for them.
GLenum GlMode(uint32_t type)
{
    switch (type)
    {
    case kPrimPointList:
        return GL_POINTS;
    case kPrimLineList:
        return GL_LINES;
    case kPrimLineStrip:
        return GL_LINE_STRIP;
    case kPrimTriangleList:
        return GL_TRIANGLES;
    case kPrimTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case kPrimTriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// Vertices a draw from caller memory adds to the batch once strips and fans become lists.
uint32_t BatchVertexCount(uint32_t type, uint32_t primitives)
{
    // Example: a fan or strip of 4 triangles takes 6 source vertices and adds 12; a line strip of
    // 3 segments takes 4 and adds 6.
    switch (type)
    {
    case kPrimTriangleFan:
    case kPrimTriangleStrip:
        return primitives * 3;
    case kPrimLineStrip:
        return primitives * 2;
    default:
        return PrimitiveVertexCount(type, primitives);
    }
}

// Draws from caller memory are gathered as independent primitives of one of these modes.
GLenum BatchMode(uint32_t type)
{
    // Because strips and fans become plain lists, draws of different source kinds that share a
    // result mode can sit in one batch. Unknown kinds never get here, since DrawUser stops at a
    // vertex count of 0.
    switch (type)
    {
    case kPrimPointList:
        return GL_POINTS;
    case kPrimLineList:
    case kPrimLineStrip:
        return GL_LINES;
    default:
        return GL_TRIANGLES;
    }
}

// The border colour is transparent black, so reads outside a CLAMP_TO_BORDER edge have alpha 0 and
// fall under the alpha test.
void MakeSampler(GlSamplerName& sampler, GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT)
{
    sampler = GlSamplerName::Generate();
    const GLuint s = sampler.Get();
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magFilter);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrapS);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrapT);
    const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
}
} // namespace

// Example: a strip of 4 triangles uses 6 vertices and a line strip of 3 lines uses 4. Zero
// primitives or an unknown kind gives 0, which every draw treats as nothing to draw.
uint32_t PrimitiveVertexCount(uint32_t type, uint32_t primitives)
{
    if (primitives == 0)
    {
        return 0;
    }
    switch (type)
    {
    case kPrimPointList:
        return primitives;
    case kPrimLineList:
        return primitives * 2;
    case kPrimLineStrip:
        return primitives + 1;
    case kPrimTriangleList:
        return primitives * 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
        return primitives + 2;
    default:
        return 0;
    }
}

GlDevice::GlDevice()
{
    Identity(m_world);
    Identity(m_view);
    Identity(m_projection);
    for (size_t i = 0; i < m_gammaRamp.size(); ++i)
    {
        // i * 257 spreads 0 to 255 over 0 to 65535 (255 * 257 = 65535): the identity ramp.
        m_gammaRamp[i] = static_cast<uint16_t>(i * 257);
    }
}

GlDevice::~GlDevice()
{
    Destroy();
}

// Steps run in order and any failure undoes everything through Destroy. Context attributes are set
// before the context is made, the version is checked before any GL call, the programs are compiled
// and their sampler units assigned, then the fixed textures, samplers and vertex arrays are made,
// the default state is set, the back buffer is built last (its failure alone reports OutOfMemory),
// and every stage texture is bound.
GlCreateResult GlDevice::Create(SDL_Window* window, uint32_t width, uint32_t height, bool colour32, std::string* detail)
{
    Destroy();
    m_window = window;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Without a window no context is attempted, and detail says "no window".
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        if (detail)
        {
            *detail = window ? SDL_GetError() : "no window";
        }
        return GlCreateResult::NoContext;
    }
    m_context = context;
    SDL_GL_MakeCurrent(window, context);
    // epoxy reports the version as major * 10 + minor, so 33 means 3.3.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33)
    {
        if (detail)
        {
            *detail = "OpenGL 3.3 core is not available";
        }
        Destroy();
        return GlCreateResult::NoContext;
    }
    // Clears errors left from before, so the error check in ResizeBackBuffer sees only its own.
    TakeGlError();
    GLint maxTextureSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSide);
    // A zero or negative answer is stored as 0.
    m_maxTextureSide = maxTextureSide > 0 ? static_cast<uint32_t>(maxTextureSide) : 0;

    std::string log;
    m_fixedProgram = CompileGlProgram(kFixedVertex, kFixedFragment, &log);
    m_presentProgram = CompileGlProgram(kPresentVertex, kPresentFragment, &log);
    m_copyProgram = CompileGlProgram(kPresentVertex, kCopyFragment, &log);
    if (!m_fixedProgram.IsValid() || !m_presentProgram.IsValid() || !m_copyProgram.IsValid())
    {
        if (detail)
        {
            *detail = log;
        }
        Destroy();
        return GlCreateResult::NoContext;
    }
    // A uniform can be set only on the current program, so each program is made current in turn.
    // The fixed program is left current, as EndEffect and RestoreAfterPresent also leave it.
    glUseProgram(m_presentProgram.Get());
    glUniform1i(glGetUniformLocation(m_presentProgram.Get(), "picture"), 0);
    glUniform1i(glGetUniformLocation(m_presentProgram.Get(), "ramp"), 1);
    glUseProgram(m_copyProgram.Get());
    glUniform1i(glGetUniformLocation(m_copyProgram.Get(), "picture"), 0);
    glUseProgram(m_fixedProgram.Get());
    // Cached, because SetModulate2x, EndEffect and UploadTransform write these uniforms on every
    // change.
    m_fixedTransformLocation = glGetUniformLocation(m_fixedProgram.Get(), "engineTransform");
    m_fixedModulateLocation = glGetUniformLocation(m_fixedProgram.Get(), "engineModulate");
    m_fixedAlphaRefLocation = glGetUniformLocation(m_fixedProgram.Get(), "engineAlphaRef");
    glUniform1i(glGetUniformLocation(m_fixedProgram.Get(), "Tex0"), 0);
    glUniform1f(m_fixedModulateLocation, 1.0f);
    glUniform1f(m_fixedAlphaRefLocation, kAlphaRef);

    // Stage 0 falls back to this texture when empty, so an untextured draw shows its diffuse
    // colour: a texel of 1 times diffuse.
    const uint32_t whitePixel = 0xFFFFFFFFu;
    m_white.Create(1, 1, 1, GlTextureFormat::Bgra8);
    m_white.Upload(0, &whitePixel);

    m_gammaLut = GlTextureName::Generate();
    // Unit 15 lies outside the 8 stage units, so building the ramp disturbs no stage binding.
    glActiveTexture(GL_TEXTURE15);
    glBindTexture(GL_TEXTURE_2D, m_gammaLut.Get());
    // R16 with unsigned shorts reads normalised, so an entry of 65535 reads 1.0 in the shader.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 1, 0, GL_RED, GL_UNSIGNED_SHORT, m_gammaRamp.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    m_gammaDirty = false;

    // Stage 0 has four samplers: tiling or clamped, each with or without a border on U.
    // Stage0Sampler picks among them.
    MakeSampler(m_stage0Wrap, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    MakeSampler(m_stage0Border, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER, GL_REPEAT);
    MakeSampler(m_stage0Clamp, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    MakeSampler(m_stage0BorderClamp, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE);
    MakeSampler(m_pointWrap, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT);
    MakeSampler(m_presentSampler, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    // Index i means filtering (linear from 3 upwards) plus GlAddress value i % 3; SamplerFor
    // computes the same index. Example: i = 4 gives linear filtering with address value 1.
    for (size_t i = 0; i < m_effectSamplers.size(); ++i)
    {
        const bool linear = i >= 3;
        const GlAddress address = static_cast<GlAddress>(i % 3);
        const GLint wrap = address == GlAddress::Wrap    ? GL_REPEAT
                           : address == GlAddress::Clamp ? GL_CLAMP_TO_EDGE
                                                         : GL_CLAMP_TO_BORDER;
        MakeSampler(m_effectSamplers[i], linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST, linear ? GL_LINEAR : GL_NEAREST,
                    wrap, wrap);
    }

    m_emptyVertexArray = GlVertexArrayName::Generate();
    m_streamVertexArray = GlVertexArrayName::Generate();
    m_userBuffer = GlBufferName::Generate();
    // 1 MiB of room for batched vertex bytes before DrawUser has to grow it.
    m_pending.reserve(1u << 20);
    SetDefaultVertexAttributes();

    // The same state that ApplyBlend and ApplyCull produce with no effect and additive blending
    // off. The back face and counter-clockwise winding are set only here.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    if (!ResizeBackBuffer(width, height, colour32))
    {
        if (detail)
        {
            *detail = "out of video memory";
        }
        Destroy();
        return GlCreateResult::OutOfMemory;
    }
    // Binding null to all 8 stages leaves stage 0 on the white texture and the others unbound.
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        BindStageTexture(stage, nullptr);
    }
    ApplySamplers();
    return GlCreateResult::Ok;
}

// Does nothing without a context, so the destructor after a failed Create is harmless. The context
// is made current first, so each GL name is released in its own context. Queued draws are dropped,
// not drawn. Stage textures and the effect are only forgotten.
void GlDevice::Destroy()
{
    if (!m_context)
    {
        return;
    }
    SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context));
    m_pending.clear();
    m_pendingVertices = 0;
    m_backBuffer = GlSurface{};
    m_backBufferColour.Destroy();
    m_target = nullptr;
    m_fixedProgram.Reset();
    m_presentProgram.Reset();
    m_copyProgram.Reset();
    m_white.Destroy();
    m_gammaLut.Reset();
    m_stage0Wrap.Reset();
    m_stage0Border.Reset();
    m_stage0Clamp.Reset();
    m_stage0BorderClamp.Reset();
    m_pointWrap.Reset();
    m_presentSampler.Reset();
    for (auto& sampler : m_effectSamplers)
    {
        sampler.Reset();
    }
    m_emptyVertexArray.Reset();
    m_streamVertexArray.Reset();
    m_userBuffer.Reset();
    for (auto& vertexArray : m_userVertexArrays)
    {
        vertexArray.Reset();
    }
    m_userFvfs.fill(0);
    m_streamBuffer = nullptr;
    m_streamLayoutBuffer = nullptr;
    m_streamLayoutFvf = 0;
    m_effect = nullptr;
    m_textures.fill(nullptr);
    // Deleted last, after every name that belonged to it.
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    m_context = nullptr;
}

// Queued draws are flushed first, so they land in the old buffer. m_backBuffer keeps its address
// while it is rebuilt, so the target pointer is cleared below; otherwise SetRenderTarget would see
// the same pointer and skip the rebind. With colour32 off the colour texture is RGB 565.
bool GlDevice::ResizeBackBuffer(uint32_t width, uint32_t height, bool colour32)
{
    FlushPending();
    const bool targetWasBackBuffer = m_target == nullptr || m_target == &m_backBuffer;
    m_backBuffer = GlSurface{};
    TakeGlError();
    if (!m_backBufferColour.Create(width, height, 1, colour32 ? GlTextureFormat::Bgra8 : GlTextureFormat::Rgb565) ||
        !CreateSurface(m_backBufferColour, m_backBuffer))
    {
        return false;
    }
    m_backBuffer.depthStencil = GlRenderbufferName::Generate();
    glBindRenderbuffer(GL_RENDERBUFFER, m_backBuffer.depthStencil.Get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                          static_cast<GLsizei>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, m_backBuffer.framebuffer.Get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_backBuffer.depthStencil.Get());
    // Errors were cleared just before, so any error here, such as the renderbuffer storage
    // failing, fails the resize and leaves no back buffer.
    const uint32_t error = TakeGlError();
    if (error != 0 || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        m_backBuffer = GlSurface{};
        m_backBufferColour.Destroy();
        return false;
    }
    SetWindowFrameSize(m_window, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (targetWasBackBuffer)
    {
        m_target = nullptr;
        SetRenderTarget(&m_backBuffer);
    }
    else
    {
        // Another surface is the target; CreateSurface rebound its framebuffer, but this function
        // bound the back buffer's, so the target's is bound again.
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->framebuffer.Get());
    }
    return true;
}

// Attaches level 0 of the texture to a new framebuffer, then rebinds the current target's
// framebuffer (0 when there is none) so the check does not redirect later draws. out keeps only a
// pointer to the texture, which must therefore outlive the surface; on failure out is empty.
bool GlDevice::CreateSurface(const GlTexture& texture, GlSurface& out)
{
    FlushPending();
    out = GlSurface{};
    if (!texture.IsValid())
    {
        return false;
    }
    out.framebuffer = GlFramebufferName::Generate();
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, m_target ? m_target->framebuffer.Get() : 0);
    if (!complete)
    {
        out = GlSurface{};
        return false;
    }
    out.colour = &texture;
    out.width = texture.Width();
    out.height = texture.Height();
    return true;
}

// Windowed: leaves full screen and centres a bordered window of the size. Full screen has three
// outcomes. When the desktop already has the size, a borderless window covers the desktop with no
// reason given. When the size is listed, the mode is switched. Otherwise a borderless window is
// used and fallbackReason says why. Example: on a 1920 x 1080 desktop, a listed 1280 x 720
// switches; an unlisted 1366 x 768 gives a 1920 x 1080 borderless window and a reason.
GlWindowMode GlDevice::SetWindowMode(bool fullscreen, uint32_t width, uint32_t height)
{
    GlWindowMode made;
    if (!m_window)
    {
        return made;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // A failed display query (negative) counts as display 0.
    const int display = std::max(SDL_GetWindowDisplayIndex(m_window), 0);
    if (!fullscreen)
    {
        SDL_SetWindowFullscreen(m_window, 0);
        SDL_SetWindowBordered(m_window, SDL_TRUE);
        SDL_SetWindowSize(m_window, w, h);
        SDL_SetWindowPosition(m_window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                              static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
        made.width = w;
        made.height = h;
        return made;
    }
    made.fullscreen = true;
    SDL_DisplayMode desktop{};
    // Used as is when the desktop mode cannot be read: the requested size at 0, 0.
    SDL_Rect bounds{0, 0, w, h};
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0)
    {
        SDL_GetDisplayBounds(display, &bounds);
    }
    // A real mode switch only where the display lists the exact size and it is not the desktop's;
    // a switch that leaves the display at another size counts as failed.
    SDL_DisplayMode listed{};
    bool offered = false;
    // Stops at the first listed mode of the exact size; its refresh rate and format are whatever
    // that entry holds.
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count && !offered; ++i)
    {
        offered = SDL_GetDisplayMode(display, i, &listed) == 0 && listed.w == w && listed.h == h;
    }
    SDL_DisplayMode current{};
    if (desktop.w == w && desktop.h == h)
    {
        // The desktop already has the size: nothing to switch.
    }
    else if (!offered)
    {
        made.fallbackReason = "the display offers no " + std::to_string(w) + "x" + std::to_string(h) + " mode";
    }
    else if (SDL_SetWindowDisplayMode(m_window, &listed) != 0 || SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0)
    {
        made.fallbackReason = std::string("the display cannot switch to it: ") + SDL_GetError();
        SDL_SetWindowFullscreen(m_window, 0);
    }
    else if (SDL_GetCurrentDisplayMode(display, &current) != 0 || current.w != w || current.h != h)
    {
        // When the query itself failed, current stays zeroed and the reason reads "0x0".
        made.fallbackReason = "the display stayed at " + std::to_string(current.w) + "x" + std::to_string(current.h);
        SDL_SetWindowFullscreen(m_window, 0);
    }
    else
    {
        made.switchedMode = true;
        // The size answered is the one SDL reports afterwards, not the one requested.
        SDL_GetWindowSize(m_window, &made.width, &made.height);
        return made;
    }
    // A borderless window over the whole desktop, placed by hand: it needs no window manager to honour
    // a full-screen request, and SDL's idea of its size stays the size it has.
    SDL_SetWindowBordered(m_window, SDL_FALSE);
    SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
    SDL_SetWindowSize(m_window, bounds.w, bounds.h);
    SDL_GetWindowSize(m_window, &made.width, &made.height);
    return made;
}

void GlDevice::SetSwapInterval(bool waitForVerticalSync)
{
    if (m_context)
    {
        SDL_GL_SetSwapInterval(waitForVerticalSync ? 1 : 0);
    }
}

bool GlDevice::IsWindowMinimised() const
{
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

// ramp must hold 256 entries. An unchanged ramp does nothing. A new one is uploaded at the next
// Present, and the identity test chooses between the copy and the corrected present.
void GlDevice::SetGammaRamp(const uint16_t* ramp)
{
    if (std::memcmp(ramp, m_gammaRamp.data(), sizeof(uint16_t) * 256) != 0)
    {
        std::memcpy(m_gammaRamp.data(), ramp, sizeof(uint16_t) * 256);
        m_gammaDirty = true;
        m_gammaIdentity = IsIdentityRamp(m_gammaRamp);
    }
}

// Flushes queued draws, uploads a changed ramp, clears the whole window to black (the bars around
// the picture), then draws the back buffer into the fitted frame through the ramp or the plain
// copy. m_beforeSwap runs with the window's framebuffer bound and the picture already drawn.
// RestoreAfterPresent then rebuilds the state this changed.
void GlDevice::Present()
{
    if (!m_context)
    {
        return;
    }
    FlushPending();
    if (m_gammaDirty)
    {
        glActiveTexture(GL_TEXTURE15);
        glBindTexture(GL_TEXTURE_2D, m_gammaLut.Get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RED, GL_UNSIGNED_SHORT, m_gammaRamp.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_gammaDirty = false;
    }
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Scissor off, so the clear reaches the whole drawable.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_backBuffer.width > 0 && m_backBuffer.height > 0 && drawableWidth > 0 && drawableHeight > 0)
    {
        // The same fit the pointer is mapped through (GetWindowFrameRect); GL counts rows from the bottom.
        const ScreenRect frame = FitFrame(drawableWidth, drawableHeight, static_cast<int32_t>(m_backBuffer.width),
                                          static_cast<int32_t>(m_backBuffer.height));
        // The frame's y counts from the top. Example: drawable height 1000, frame y 100 and height
        // 800 gives GL y = 1000 - 100 - 800 = 100.
        glViewport(frame.x, drawableHeight - frame.y - frame.height, frame.width, frame.height);
        // The quad must copy opaquely and whole: blending would mix it with the black clear,
        // culling could drop it, and wireframe would outline it.
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // An identity ramp would change nothing: the picture is copied without the correction.
        glUseProgram(m_gammaIdentity ? m_copyProgram.Get() : m_presentProgram.Get());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_backBufferColour.Name());
        glBindSampler(0, m_presentSampler.Get());
        if (!m_gammaIdentity)
        {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, m_gammaLut.Get());
            // Sampler 0 leaves the ramp texture's own nearest filtering in force.
            glBindSampler(1, 0);
            ++stats.gammaPasses;
        }
        // The core profile needs a bound vertex array even for a draw with no attributes.
        glBindVertexArray(m_emptyVertexArray.Get());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++stats.glDrawCalls;
    }
    if (m_beforeSwap)
    {
        m_beforeSwap();
    }
    SDL_GL_SwapWindow(m_window);
    RestoreAfterPresent();
}

void GlDevice::RestoreAfterPresent()
{
    // Reinstates everything Present changed. The viewport is reset only for a surface; with no
    // target it stays the drawable's. Textures are rebound on units 0 and 1, the two units Present
    // used.
    glBindFramebuffer(GL_FRAMEBUFFER, m_target ? m_target->framebuffer.Get() : 0);
    if (m_target)
    {
        glViewport(0, 0, static_cast<GLsizei>(m_target->width), static_cast<GLsizei>(m_target->height));
    }
    ApplyScissor();
    ApplyBlend();
    ApplyCull();
    glPolygonMode(GL_FRONT_AND_BACK, m_wireframe ? GL_LINE : GL_FILL);
    glUseProgram(m_effect ? m_effect->Technique(m_technique).program.Get() : m_fixedProgram.Get());
    BindStageTexture(0, m_textures[0]);
    BindStageTexture(1, m_textures[1]);
    ApplySamplers();
    // Forgetting the stream layout makes the next DrawStream set its attributes again.
    m_streamLayoutBuffer = nullptr;
    m_streamLayoutFvf = 0;
}

void GlDevice::SetRenderTarget(GlSurface* surface)
{
    // A null surface or the current one is ignored. Queued draws are flushed first, so they go to
    // the old target.
    if (!surface || surface == m_target)
    {
        return;
    }
    FlushPending();
    m_target = surface;
    glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer.Get());
    glViewport(0, 0, static_cast<GLsizei>(surface->width), static_cast<GLsizei>(surface->height));
    // The scissor is reapplied because its rows are counted in the new target.
    ApplyScissor();
    ++stats.renderTargetSets;
}

void GlDevice::SetScissorEnable(bool on)
{
    if (on == m_scissorOn)
    {
        return;
    }
    // The scissor clips queued draws too, so they are flushed under the old setting.
    FlushPending();
    m_scissorOn = on;
    ApplyScissor();
    ++stats.scissorSets;
}

void GlDevice::SetScissorRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const std::array<int32_t, 4> rect{left, top, right, bottom};
    if (rect == m_scissor)
    {
        return;
    }
    FlushPending();
    m_scissor = rect;
    ApplyScissor();
    ++stats.scissorSets;
}

void GlDevice::ApplyScissor()
{
    if (!m_scissorOn)
    {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // A right edge left of the left edge gives width 0, which clips everything.
    const int32_t width = std::max(0, m_scissor[2] - m_scissor[0]);
    const int32_t height = std::max(0, m_scissor[3] - m_scissor[1]);
    // GL counts scissor rows from its row 0 upwards; our targets keep the picture's top row in GL
    // row 0 (the clip-space mirror), so rows counted from the top are GL's rows as they stand.
    glScissor(m_scissor[0], m_scissor[1], width, height);
}

// Stages past the array are ignored. The call always flushes, even when the texture is unchanged.
void GlDevice::SetTexture(uint32_t stage, const GlTexture* texture)
{
    if (stage >= m_textures.size())
    {
        return;
    }
    FlushPending();
    // Example: going from a tiling texture to none is true versus false, so the stage 0 sampler
    // switches from wrap to clamp, unless the effect declares its own stage 0 sampler.
    const bool tilingChanged = stage == 0 && (m_textures[0] && m_textures[0]->Tiles()) != (texture && texture->Tiles());
    m_textures[stage] = texture;
    BindStageTexture(stage, texture);
    if (tilingChanged && !(m_effect && m_effect->Technique(m_technique).samplers[0].declared))
    {
        glBindSampler(0, Stage0Sampler());
    }
    ++stats.textureSets;
}

// Leaves the active texture unit at this stage.
void GlDevice::BindStageTexture(uint32_t stage, const GlTexture* texture)
{
    glActiveTexture(GL_TEXTURE0 + stage);
    GLuint name = texture ? texture->Name() : 0;
    if (name == 0 && stage == 0)
    {
        name = m_white.Name(); // an empty stage reads as opaque white
    }
    glBindTexture(GL_TEXTURE_2D, name);
}

// Only recorded, with no flush: DrawUser flushes when the batch's FVF differs, and DrawStream
// reads the current value.
void GlDevice::SetFvf(uint32_t fvf)
{
    if (fvf == m_fvf)
    {
        return;
    }
    m_fvf = fvf;
    ++stats.fvfSets;
}

// The stream layout is forgotten, so the next DrawStream points the attributes at this buffer
// again.
void GlDevice::SetStreamSource(const GlVertexBuffer* buffer, uint32_t stride)
{
    FlushPending();
    m_streamBuffer = buffer;
    m_streamStride = stride;
    m_streamLayoutBuffer = nullptr;
    ++stats.streamSourceSets;
}

// Each pointer must hold 16 floats (64 bytes). A byte-identical set costs nothing. Otherwise
// queued draws are flushed under the old matrices, and the product is uploaded only at the next
// draw.
void GlDevice::SetTransforms(const float* world, const float* view, const float* projection)
{
    if (std::memcmp(world, m_world.data(), 64) == 0 && std::memcmp(view, m_view.data(), 64) == 0 &&
        std::memcmp(projection, m_projection.data(), 64) == 0)
    {
        return;
    }
    FlushPending();
    std::memcpy(m_world.data(), world, 64);
    std::memcpy(m_view.data(), view, 64);
    std::memcpy(m_projection.data(), projection, 64);
    m_transformDirty = true;
}

// Keeps the current view and projection.
void GlDevice::SetWorldTransform(const float* world)
{
    SetTransforms(world, m_view.data(), m_projection.data());
}

void GlDevice::SetWireframe(bool on)
{
    if (on == m_wireframe)
    {
        return;
    }
    FlushPending();
    m_wireframe = on;
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void GlDevice::SetAdditiveBlend(bool on)
{
    if (on == m_additive)
    {
        return;
    }
    FlushPending();
    m_additive = on;
    ApplyBlend();
}

// While an effect runs, only the flag changes; EndEffect applies it to the fixed program.
void GlDevice::SetModulate2x(bool on)
{
    if (on == m_modulate2x)
    {
        return;
    }
    FlushPending();
    m_modulate2x = on;
    if (!m_effect)
    {
        glUniform1f(m_fixedModulateLocation, on ? 2.0f : 1.0f);
    }
}

void GlDevice::SetBorderAddressU(bool on)
{
    if (on == m_borderU)
    {
        return;
    }
    FlushPending();
    m_borderU = on;
    // Border addressing on U changes which stage 0 sampler applies, so every stage's sampler is
    // rebound.
    ApplySamplers();
}

// The technique's blend wins unless it is Inherit. Inherit then follows the additive flag: Add
// uses source alpha and one, Alpha uses source alpha and one minus source alpha. None turns
// blending off.
void GlDevice::ApplyBlend()
{
    GlBlendState state = m_effect ? m_effect->Technique(m_technique).blend : GlBlendState::Inherit;
    if (state == GlBlendState::Inherit)
    {
        state = m_additive ? GlBlendState::Add : GlBlendState::Alpha;
    }
    if (state == GlBlendState::None)
    {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, state == GlBlendState::Add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

// Only None disables culling; every other state, Inherit included, culls the face set in Create.
void GlDevice::ApplyCull()
{
    const GlCullState state = m_effect ? m_effect->Technique(m_technique).cull : GlCullState::Inherit;
    if (state == GlCullState::None)
    {
        glDisable(GL_CULL_FACE);
    }
    else
    {
        glEnable(GL_CULL_FACE);
    }
}

// A tiling texture wraps and anything else clamps; an empty stage counts as not tiling. The border
// flag changes only U.
uint32_t GlDevice::Stage0Sampler() const
{
    if (m_textures[0] && m_textures[0]->Tiles())
    {
        return m_borderU ? m_stage0Border.Get() : m_stage0Wrap.Get();
    }
    return m_borderU ? m_stage0BorderClamp.Get() : m_stage0Clamp.Get();
}

// Example: a linear sampler with address value 2 is entry 3 + 2 = 5.
uint32_t GlDevice::SamplerFor(const GlSamplerDecl& decl)
{
    return m_effectSamplers[(decl.linear ? 3u : 0u) + static_cast<uint32_t>(decl.address)].Get();
}

// For each of the 8 stages: the effect's declared sampler, else the stage 0 choice, else nearest
// filtering with wrapping.
void GlDevice::ApplySamplers()
{
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        GLuint sampler = 0;
        if (m_effect && m_effect->Technique(m_technique).samplers[stage].declared)
        {
            sampler = SamplerFor(m_effect->Technique(m_technique).samplers[stage]);
        }
        else if (stage == 0)
        {
            sampler = Stage0Sampler();
        }
        else
        {
            sampler = m_pointWrap.Get();
        }
        glBindSampler(stage, sampler);
    }
}

void GlDevice::BeginEffect(const GlEffect* effect, size_t technique)
{
    // A null effect or a technique out of range is ignored, and the current state stays.
    if (!effect || technique >= effect->TechniqueCount())
    {
        return;
    }
    FlushPending();
    m_effect = effect;
    m_technique = technique;
    const GlEffectTechnique& t = effect->Technique(technique);
    // The program must be current before its alpha reference and parameters are set. The transform
    // is marked dirty because the technique has its own transform location.
    glUseProgram(t.program.Get());
    if (t.alphaRefLocation >= 0)
    {
        glUniform1f(t.alphaRefLocation, kAlphaRef);
    }
    effect->UploadParameters(technique);
    m_transformDirty = true;
    ApplyBlend();
    ApplyCull();
    ApplySamplers();
    ++stats.effectBegins;
}

// Does nothing when no effect runs. Otherwise the modulate uniform is rewritten, since
// SetModulate2x skipped it while the effect ran.
void GlDevice::EndEffect()
{
    if (!m_effect)
    {
        return;
    }
    FlushPending();
    m_effect = nullptr;
    glUseProgram(m_fixedProgram.Get());
    glUniform1f(m_fixedModulateLocation, m_modulate2x ? 2.0f : 1.0f);
    m_transformDirty = true;
    ApplyBlend();
    ApplyCull();
    ApplySamplers();
    ++stats.effectEnds;
}

bool GlDevice::EffectHasTexture(uint32_t stage) const
{
    return m_effect && stage < 8 && m_effect->Technique(m_technique).textureLocations[stage] >= 0;
}

// The value is always stored. It is uploaded now only when this effect is the one in use, after a
// flush so queued draws keep the old value.
void GlDevice::SetEffectParameter(GlEffect& effect, const std::string& name, const float* values, uint32_t count,
                                  bool isMatrix)
{
    const bool active = m_effect == &effect;
    if (active)
    {
        FlushPending();
    }
    effect.StoreParameter(name, values, count, isMatrix);
    if (active)
    {
        effect.UploadParameter(m_technique, name);
    }
}

// The product is world * view * projection in row-major order. A technique without a transform
// uniform (location -1) gets no upload, but the dirty flag still clears.
void GlDevice::UploadTransform()
{
    if (!m_transformDirty)
    {
        return;
    }
    float worldView[16];
    float all[16];
    Multiply(m_world.data(), m_view.data(), worldView);
    Multiply(worldView, m_projection.data(), all);
    const GLint location = m_effect ? m_effect->Technique(m_technique).transformLocation : m_fixedTransformLocation;
    if (location >= 0)
    {
        // Row-vector data read column-major is the transpose: `m * v` in GLSL is `v * M`.
        glUniformMatrix4fv(location, 1, GL_FALSE, all);
    }
    m_transformDirty = false;
}

void GlDevice::Clear(uint32_t argb)
{
    if (!m_context)
    {
        return;
    }
    FlushPending();
    // Example: 0x80FF0000 clears to red 1, green 0, blue 0 and alpha 128 / 255, about 0.502. With
    // the scissor on, GL clears only the scissor rectangle.
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The vertices are copied into the batch now, so the caller's memory may change as soon as this
// returns. Nothing is drawn until a flush. The batch is flushed first when the FVF or the result
// mode differs.
void GlDevice::DrawUser(uint32_t type, uint32_t primitives, const void* vertices)
{
    const uint32_t stride = FvfStride(m_fvf);
    const uint32_t count = PrimitiveVertexCount(type, primitives);
    if (!m_context || !vertices || stride == 0 || count == 0)
    {
        return;
    }
    const uint32_t mode = BatchMode(type);
    if (m_pendingVertices > 0 && (m_pendingFvf != m_fvf || m_pendingMode != mode))
    {
        FlushPending();
    }
    m_pendingFvf = m_fvf;
    m_pendingMode = mode;
    const uint8_t* source = static_cast<const uint8_t*>(vertices);
    const uint32_t added = BatchVertexCount(type, primitives);
    size_t at = m_pending.size();
    if (m_pending.capacity() < at + static_cast<size_t>(added) * stride)
    {
        // Capacity at least doubles, so a long run of appends copies the batch only a few times.
        m_pending.reserve(std::max(m_pending.capacity() * 2, at + static_cast<size_t>(added) * stride));
    }
    m_pending.resize(at + static_cast<size_t>(added) * stride);
    // Taken after the resize, which may have moved the storage.
    uint8_t* target = m_pending.data();
    auto append = [&](uint32_t index)
    {
        std::memcpy(target + at, source + static_cast<size_t>(index) * stride, stride);
        at += stride;
    };
    switch (type)
    {
    case kPrimTriangleFan:
        // Example: 3 triangles over vertices 0 to 4 become (0,1,2), (0,2,3) and (0,3,4).
        for (uint32_t i = 0; i < primitives; ++i)
        {
            append(0);
            append(i + 1);
            append(i + 2);
        }
        m_pendingVertices += primitives * 3;
        break;
    case kPrimTriangleStrip:
        for (uint32_t i = 0; i < primitives; ++i)
        {
            // Odd triangles of a strip swap their first two corners to keep the winding.
            append((i & 1) ? i + 1 : i);
            // Example: i = 0 gives 0,1,2; i = 1 gives 2,1,3; i = 2 gives 2,3,4.
            append((i & 1) ? i : i + 1);
            append(i + 2);
        }
        m_pendingVertices += primitives * 3;
        break;
    case kPrimLineStrip:
        for (uint32_t i = 0; i < primitives; ++i)
        {
            append(i);
            append(i + 1);
        }
        m_pendingVertices += primitives * 2;
        break;
    default:
        // Lists are copied as one block of count vertices.
        std::memcpy(target + at, source, static_cast<size_t>(count) * stride);
        m_pendingVertices += count;
        break;
    }
}

// Uploads the batch into the one user buffer, then picks a vertex array slot: the first slot with
// this FVF, else the first empty one. When every slot holds another layout, the last slot is
// rebuilt for this one. Then it draws and empties the batch.
void GlDevice::FlushPending()
{
    if (m_pendingVertices == 0)
    {
        return;
    }
    const size_t bytes = m_pending.size();
    glBindBuffer(GL_ARRAY_BUFFER, m_userBuffer.Get());
    // Fresh storage with the data in one call (the driver's cheapest path): draws still reading the
    // previous block keep it, so nothing waits.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), m_pending.data(), GL_STREAM_DRAW);
    size_t slot = 0;
    while (slot < m_userFvfs.size() && m_userFvfs[slot] != m_pendingFvf && m_userFvfs[slot] != 0)
    {
        ++slot;
    }
    if (slot == m_userFvfs.size())
    {
        slot = m_userFvfs.size() - 1; // more layouts than slots: re-point the last one
        m_userFvfs[slot] = 0;
    }
    if (m_userFvfs[slot] == 0)
    {
        m_userVertexArrays[slot] = GlVertexArrayName::Generate();
        glBindVertexArray(m_userVertexArrays[slot].Get());
        // The attributes point at m_userBuffer at offset 0. glBufferData keeps the buffer's name,
        // so the vertex array stays right across flushes.
        SetVertexAttributes(m_pendingFvf, 0);
        m_userFvfs[slot] = m_pendingFvf;
    }
    else
    {
        glBindVertexArray(m_userVertexArrays[slot].Get());
    }
    // A different vertex array and array buffer are now bound, so the next stream draw sets its
    // layout again.
    m_streamLayoutBuffer = nullptr;
    UploadTransform();
    glDrawArrays(m_pendingMode, 0, static_cast<GLsizei>(m_pendingVertices));
    ++stats.glDrawCalls;
    m_pending.clear();
    m_pendingVertices = 0;
}

// When the buffer and FVF are the same as last time, binding the stream vertex array is enough.
void GlDevice::UseStreamLayout(uint32_t fvf)
{
    glBindVertexArray(m_streamVertexArray.Get());
    if (m_streamLayoutBuffer == m_streamBuffer && m_streamLayoutFvf == fvf)
    {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer->Name());
    SetVertexAttributes(fvf, 0);
    m_streamLayoutBuffer = m_streamBuffer;
    m_streamLayoutFvf = fvf;
}

void GlDevice::DrawStream(uint32_t type, uint32_t startVertex, uint32_t primitives)
{
    const uint32_t count = PrimitiveVertexCount(type, primitives);
    if (!m_context || !m_streamBuffer || !m_streamBuffer->IsValid() || count == 0 || FvfStride(m_fvf) == 0)
    {
        return;
    }
    // Measured with the FVF's stride. Example: start 10 plus a list of 3 triangles is 19 vertices;
    // at 24 bytes each that is 456 bytes, which must not exceed the buffer's size.
    const uint64_t end = (static_cast<uint64_t>(startVertex) + count) * FvfStride(m_fvf);
    if (end > m_streamBuffer->Size())
    {
        return; // never read past the buffer
    }
    // Batched user draws go first, so they stay in order before this draw.
    FlushPending();
    UseStreamLayout(m_fvf);
    UploadTransform();
    glDrawArrays(GlMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    ++stats.glDrawCalls;
}

void GlDevice::Flush()
{
    FlushPending();
}

// Blocks until the GPU has done every queued command.
void GlDevice::Finish()
{
    FlushPending();
    if (m_context)
    {
        glFinish();
    }
}

// out becomes width * height zeroed pixels (a negative size counts as 0) even when nothing can be
// read. BGRA with 8_8_8_8_REV packs each pixel as 0xAARRGGBB, and x and y are GL coordinates of
// the bound framebuffer.
void GlDevice::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>& out)
{
    out.assign(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)), 0);
    if (!m_context || out.empty())
    {
        return;
    }
    FlushPending();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
}
} // namespace plat

// Renderer hot paths on real GL: an empty frame, shared texture references, and 10,000 sprites a
// frame through DrawPrimitiveUP against a minimal hand-written GL loop that sends the same quads in
// one buffer and one draw. Run from an optimised build with SDL_VIDEODRIVER=offscreen.
#include "core/render/Renderer.h"
#include "platform/GlObjects.h"
#include "platform/GlVertexLayout.h"
#include "platform/Png.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// The number of sprites drawn in each frame by both quad benchmarks.
constexpr int kQuads = 10000;

// One sprite vertex: a screen position, a packed 32-bit colour and texture coordinates, laid out
// in the same way for the renderer path and the raw GL path.
struct SSpriteVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A hidden window with the renderer on it, for one benchmark.
class CBenchRenderer
{
public:
    CBenchRenderer()
    {
        // The last argument 0 keeps any SDL_VIDEODRIVER already set, so the offscreen driver is
        // only a default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_LoadLibrary(nullptr); // held for the process, as in the tests
        // A 640 x 480 window matches the renderer's size below and the shader's divisors of 320
        // and 240.
        m_window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SRendererCreateInfo info;
        info.window = m_window;
        info.width = 640;
        info.height = 480;
        info.flags = kRenderer32Bit;
        m_renderer = std::make_unique<CRenderer>(nullptr, info);
    }
    ~CBenchRenderer()
    {
        // The renderer is destroyed first, while the window it was created on still exists.
        m_renderer.reset();
        SDL_DestroyWindow(m_window);
    }
    CRenderer& R() { return *m_renderer; }

private:
    SDL_Window* m_window = nullptr;
    std::unique_ptr<CRenderer> m_renderer;
};

// 10,000 quads of 4 x 4 pixels spread over the screen, as fans of four vertices each.
std::vector<SSpriteVertex> MakeQuads()
{
    std::vector<SSpriteVertex> vertices;
    vertices.reserve(kQuads * 4);
    for (int i = 0; i < kQuads; ++i)
    {
        // The modulo keeps each 4-pixel quad on screen: i = 100 gives x = 700 % 636 = 64 and y =
        // 1300 % 476 = 348, so the quad reaches at most 639 and 479.
        const float x = static_cast<float>((i * 7) % 636);
        const float y = static_cast<float>((i * 13) % 476);
        // The multiplication wraps in unsigned arithmetic, and shifting right by 8 clears the top
        // byte, so the OR sets alpha to 0xFF and every sprite is opaque.
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        // The corners go round in fan order, with texture coordinates from 0 to 1 across the quad.
        vertices.push_back({x, y, 0, colour, 0, 0});
        vertices.push_back({x + 4, y, 0, colour, 1, 0});
        vertices.push_back({x + 4, y + 4, 0, colour, 1, 1});
        vertices.push_back({x, y + 4, 0, colour, 0, 1});
    }
    return vertices;
}

CResource* MakeTexture(CRenderer& renderer)
{
    // Sixteen opaque white pixels make the 4 x 4 texture, so the sampled colour times the vertex
    // colour is just the vertex colour.
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
    const std::string path = (std::filesystem::temp_directory_path() / "bench_sprite.png").string();
    plat::WritePngFile(path, 4, 4, reinterpret_cast<const uint8_t*>(pixels.data()));
    // The working directory moves to the temporary directory, where the PNG was written, and stays
    // there for the rest of the process.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    CResource* texture = nullptr;
    renderer.LoadTexture(L"bench_sprite.png", texture);
    texture->EnsureLoaded(0);
    return texture;
}
} // namespace

static void BM_FrameBeginEndEmptyScene(benchmark::State& state)
{
    CBenchRenderer bench;
    for (auto _ : state)
    {
        // The result of HandleFocus goes through DoNotOptimize so the call is kept in each timed
        // frame.
        benchmark::DoNotOptimize(bench.R().HandleFocus());
        bench.R().Present();
    }
}
BENCHMARK(BM_FrameBeginEndEmptyScene);

static void BM_SharedTextureReferences1000(benchmark::State& state)
{
    CBenchRenderer bench;
    // The same path is loaded into 1,000 separate references and then released, so each iteration
    // times taking and dropping shared references to one texture.
    std::vector<CResource*> references(1000, nullptr);
    for (auto _ : state)
    {
        for (CResource*& reference : references)
        {
            bench.R().LoadTexture(L"textures/shared.png", reference);
        }
        for (CResource*& reference : references)
        {
            bench.R().ReleaseResource(reference);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SharedTextureReferences1000);

static void BM_Quads10000DrawPrimitiveUP(benchmark::State& state)
{
    CBenchRenderer bench;
    CRenderer& r = bench.R();
    CResource* texture = MakeTexture(r);
    const std::vector<SSpriteVertex> quads = MakeQuads();
    // The frame is split into three parts: issuing the 10,000 draws on the CPU, Flush, and Finish,
    // which waits until the GPU has done the work.
    double submit = 0, flush = 0, finish = 0;
    for (auto _ : state)
    {
        r.Clear(0xFF000000);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kQuads; ++i)
        {
            texture->Bind(0); // every sprite binds its texture, as the game's do
            // A fan of four vertices gives two triangles, hence the primitive count of 2.
            r.DrawPrimitiveUP(kPrimitiveTriangleFan, &quads[static_cast<size_t>(i) * 4], 2, 0x13);
        }
        auto t1 = std::chrono::steady_clock::now();
        r.GetDevice().Flush();
        auto t2 = std::chrono::steady_clock::now();
        r.GetDevice().Finish();
        auto t3 = std::chrono::steady_clock::now();
        submit += std::chrono::duration<double>(t1 - t0).count();
        flush += std::chrono::duration<double>(t2 - t1).count();
        finish += std::chrono::duration<double>(t3 - t2).count();
    }
    // The sums are divided by the iteration count, giving milliseconds per frame.
    state.counters["submitMs"] = submit * 1000 / state.iterations();
    state.counters["flushMs"] = flush * 1000 / state.iterations();
    state.counters["finishMs"] = finish * 1000 / state.iterations();
    // The device's draw-call counter divided by the number of frames shows how many GL draws the
    // 10,000 calls became.
    state.counters["glDrawsPerFrame"] =
        static_cast<double>(r.GetDevice().stats.glDrawCalls) / static_cast<double>(state.iterations());
    r.ReleaseResource(texture);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_Quads10000DrawPrimitiveUP)->Unit(benchmark::kMillisecond);

static void BM_Quads10000MinimalGl(benchmark::State& state)
{
    CBenchRenderer bench;
    CRenderer& r = bench.R();
    CResource* texture = MakeTexture(r);
    texture->Bind(0); // the same texture and sampler on stage 0 as the renderer's sprites
    // The renderer's pending state is applied to GL before the raw calls below draw with the
    // texture bound on stage 0.
    r.FlushStates();
    const std::vector<SSpriteVertex> quads = MakeQuads();
    // Rows from the top, like the renderer's targets, so the same quads face the front and are drawn.
    const char* vertexSource = "#version 330 core\n"
                               "in vec3 inPosition; in vec4 inDiffuse; in vec2 inTex0;\n"
                               "out vec4 d; out vec2 t;\n"
                               "void main() { gl_Position = vec4(inPosition.x / 320.0 - 1.0, inPosition.y / 240.0 - 1.0,"
                               " 0.0, 1.0); d = inDiffuse; t = inTex0; }\n";
    // Fragments whose alpha is almost zero are discarded, and all others are the texture colour
    // multiplied by the vertex colour.
    const char* fragmentSource = "#version 330 core\nuniform sampler2D Tex0; in vec4 d; in vec2 t; out vec4 c;\n"
                                 "void main() { c = texture(Tex0, t) * d; if (c.a < 0.002) discard; }\n";
    std::string log;
    plat::GlProgramName program = plat::CompileGlProgram(vertexSource, fragmentSource, &log);
    plat::GlVertexArrayName vertexArray = plat::GlVertexArrayName::Generate();
    plat::GlBufferName buffer = plat::GlBufferName::Generate();
    glBindVertexArray(vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, buffer.Get());
    // The attribute layout is set while this vertex array and buffer are bound, so the vertex
    // array keeps it for the draws below.
    plat::SetVertexAttributes(0x142, 0);
    std::vector<SSpriteVertex> list;
    // Six vertices per quad, because each fan becomes two separate triangles.
    list.reserve(kQuads * 6);
    for (auto _ : state)
    {
        r.Clear(0xFF000000);
        // The same quads, as triangles, into one buffer and one draw.
        list.clear();
        for (int i = 0; i < kQuads; ++i)
        {
            const SSpriteVertex* q = &quads[static_cast<size_t>(i) * 4];
            // Triangles (0, 1, 2) and (0, 2, 3) cover the same area as the four-vertex fan.
            list.insert(list.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        }
        // The program, vertex array and buffer are bound again in every frame, so GL state changed
        // by r.Clear cannot affect the draw.
        glUseProgram(program.Get());
        glBindVertexArray(vertexArray.Get());
        glBindBuffer(GL_ARRAY_BUFFER, buffer.Get());
        // The whole buffer is given new data in every frame, and one glDrawArrays call then draws
        // all 60,000 vertices.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(SSpriteVertex)), list.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(list.size()));
        // glFinish makes the timed frame include the GPU's work, as Finish does in the
        // DrawPrimitiveUP benchmark.
        glFinish();
    }
    r.ReleaseResource(texture);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_Quads10000MinimalGl)->Unit(benchmark::kMillisecond);


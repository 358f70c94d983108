// One particle emitter of 10,000 living particles, stepped and drawn on real GL, against a plain GL
// loop that writes, uploads and draws the same 60,000 vertices in one call. Run from an optimised
// build with SDL_VIDEODRIVER=offscreen.
#include "characters/combat/ParticleEmitter.h"
#include "core/app/GameApp.h"
#include "core/app/Random.h"
#include "core/render/Renderer.h"
#include "platform/GlObjects.h"
#include "platform/GlVertexLayout.h"
#include "platform/Png.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// Each particle is drawn as 6 vertices, so 10,000 particles make the 60,000 vertices of the plain
// loop.
constexpr uint32_t kParticles = 10000;

// A hidden window with the renderer on it, published as g_Renderer for the emitter.
class CBenchRenderer
{
public:
    CBenchRenderer()
    {
        // The last argument 0 keeps any video driver that the caller has already chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_LoadLibrary(nullptr);
        m_window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SRendererCreateInfo info;
        info.window = m_window;
        info.width = 640;
        info.height = 480;
        info.flags = kRenderer32Bit;
        m_renderer = std::make_unique<CRenderer>(nullptr, info);
        g_Renderer = m_renderer.get();
        // A 4×4 white texture is written to the temp folder, and the working directory moves
        // there, so the emitter's relative name "bench_particle.png" resolves to it.
        const std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        plat::WritePngFile((folder / "bench_particle.png").string(), 4, 4,
                           reinterpret_cast<const uint8_t*>(pixels.data()));
        std::filesystem::current_path(folder);
        g_DeltaTime = 1.0f / 30.0f;
    }

    ~CBenchRenderer()
    {
        // g_Renderer is unpublished first, then the renderer is destroyed while its window still
        // exists, and only then the window.
        g_Renderer = nullptr;
        m_renderer.reset();
        SDL_DestroyWindow(m_window);
    }

    CRenderer& R() { return *m_renderer; }

private:
    SDL_Window* m_window = nullptr;
    std::unique_ptr<CRenderer> m_renderer;
};

// 10,000 small squares spread over the screen, drifting slowly and living for the whole run.
std::unique_ptr<CParticleEmitter> MakeEmitter()
{
    // With a fixed seed, both benchmarks start from the same particle places and velocities. The
    // plain loop copies them, so the two workloads match.
    GameSeedRand(1);
    auto e = std::make_unique<CParticleEmitter>(L"bench_particle.png", kParticles);
    e->emitPeriod = 0.0f;
    e->spawnBoxMin = CVec2(0, 0);
    // Spawn centres stop 4 px short of 640×480, so a square of half-width 2 stays inside the
    // screen; for example, x = 636 reaches 638.
    e->spawnBoxMax = CVec2(636, 476);
    e->velocityBoxMin = CVec2(-2, -2);
    e->velocityBoxMax = CVec2(2, 2);
    // A life of a million seconds at 1/30 s per step would last 30 million steps, so no particle
    // dies or respawns during a run.
    e->lifeRange = {1e6f, 1e6f};
    e->startSizeRange = e->endSizeRange = {4.0f, 4.0f};
    e->startColorMin = {0.2f, 0.2f, 0.2f, 1.0f};
    // Fills the whole capacity at once, so every particle is alive from the first timed step.
    e->Emit(kParticles);
    return e;
}
} // namespace

static void BM_Emitter10000UpdateAndDraw(benchmark::State& state)
{
    CBenchRenderer bench;
    CRenderer& r = bench.R();
    std::unique_ptr<CParticleEmitter> emitter = MakeEmitter();
    for (auto _ : state)
    {
        r.Clear(0xFF000000);
        emitter->Update();
        emitter->Draw();
        // Waits for the GPU, so the draw's full cost falls inside the timed step rather than
        // leaking into the next one.
        r.GetDevice().Finish();
    }
    emitter.reset();
    state.SetItemsProcessed(state.iterations() * kParticles);
}

BENCHMARK(BM_Emitter10000UpdateAndDraw)->Unit(benchmark::kMillisecond);

static void BM_Emitter10000PlainGl(benchmark::State& state)
{
    CBenchRenderer bench;
    CRenderer& r = bench.R();
    std::unique_ptr<CParticleEmitter> emitter = MakeEmitter();
    // Binds the emitter's texture on stage 0 and flushes the renderer's states, so the plain
    // shader samples the same texture as the emitter.
    emitter->GetTexture()->Bind(0); // the same texture and sampler on stage 0
    r.FlushStates();

    // The particles as the plain loop keeps them: place, velocity, colour.
    struct SPlain
    {
        CVec2 position;
        CVec2 velocity;
        uint32_t colour;
    };

    std::vector<SPlain> particles;
    for (uint32_t i = 0; i < emitter->GetCapacity(); ++i)
    {
        const SParticle& p = emitter->GetParticles()[i];
        particles.push_back({p.position, p.velocity, 0xFF333333});
    }
    const char* vertexSource =
        "#version 330 core\n"
        "in vec3 inPosition; in vec4 inDiffuse; in vec2 inTex0;\n"
        "out vec4 d; out vec2 t;\n"
        "void main() { gl_Position = vec4(inPosition.x / 320.0 - 1.0, inPosition.y / 240.0 - 1.0,"
        " 0.0, 1.0); d = inDiffuse; t = inTex0; }\n";
    const char* fragmentSource = "#version 330 core\nuniform sampler2D Tex0; in vec4 d; in vec2 t; out vec4 c;\n"
                                 "void main() { c = texture(Tex0, t) * d; if (c.a < 0.002) discard; }\n";
    std::string log;
    plat::GlProgramName program = plat::CompileGlProgram(vertexSource, fragmentSource, &log);
    plat::GlVertexArrayName vertexArray = plat::GlVertexArrayName::Generate();
    plat::GlBufferName buffer = plat::GlBufferName::Generate();
    glBindVertexArray(vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, buffer.Get());
    plat::SetVertexAttributes(0x142, 0);
    // Allocated once outside the loop, so the timed steps only overwrite it.
    std::vector<SParticleVertex> vertices(static_cast<size_t>(kParticles) * 6);
    const float dt = 1.0f / 30.0f;
    for (auto _ : state)
    {
        r.Clear(0xFF000000);
        SParticleVertex* out = vertices.data();
        for (SPlain& p : particles)
        {
            p.position += p.velocity * dt;
            const float x = p.position.x;
            const float y = p.position.y;
            out[0] = {x - 2, y - 2, 0, p.colour, 0, 0};
            out[1] = {x + 2, y - 2, 0, p.colour, 1, 0};
            out[2] = {x + 2, y + 2, 0, p.colour, 1, 1};
            // Two triangles per square that share the corners (x+2, y+2) and (x-2, y-2), with
            // texture coordinates running from 0 to 1 across the square.
            out[3] = out[2];
            out[4] = {x - 2, y + 2, 0, p.colour, 0, 1};
            out[5] = out[0];
            out += 6;
        }
        // Program, vertex array and buffer are bound again on every step, so the draw does not
        // rely on whatever Clear leaves bound.
        glUseProgram(program.Get());
        glBindVertexArray(vertexArray.Get());
        glBindBuffer(GL_ARRAY_BUFFER, buffer.Get());
        // Re-specifies the whole buffer with all 60,000 vertices on every step, then draws them in
        // a single call.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SParticleVertex)),
                     vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        // Matches the emitter benchmark's Finish, so both times include the GPU's work.
        glFinish();
    }
    emitter.reset();
    state.SetItemsProcessed(state.iterations() * kParticles);
}

BENCHMARK(BM_Emitter10000PlainGl)->Unit(benchmark::kMillisecond);

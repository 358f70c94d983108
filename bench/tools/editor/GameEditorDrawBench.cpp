// The map editor's view of a large map on real GL: 5,000 textured blocks (4 to 8 vertices, 20
// materials) and 500 entities of 10 types with icons and 2 without, all in view. Goal: under 10 ms a
// frame. The first argument is how many consecutive blocks share a material: 25 as a level maker
// draws (a material is chosen, then several blocks are drawn with it), 1 for a map whose every block
// differs from the one before. The second is the view's width: 2,000 shows the whole map, 640 a
// quarter of it as when editing. Run from an optimised build with SDL_VIDEODRIVER=offscreen.
#include "bench/tools/editor/ScratchFolder.h"
#include "core/render/Renderer.h"
#include "platform/MessageBox.h"
#include "platform/Png.h"
#include "tools/editor/GameEditor.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBlocks = 5000;
constexpr int kEntities = 500;
constexpr int kMaterials = 20;
constexpr int kIconTypes = 10;
constexpr int kTypes = kIconTypes + 2;

// The materials and icons of the map, written into the current (scratch) folder.
void WriteMaterialsAndIcons()
{
    std::filesystem::create_directories("mat");
    for (int i = 0; i < kMaterials; ++i)
    {
        const std::vector<uint32_t> pixels(128 * 128, 0xFF000000u | static_cast<uint32_t>(i * 0x0A0B0C));
        const std::string name = "mat/t" + std::to_string(i);
        plat::WritePngFile(name + ".png", 128, 128, reinterpret_cast<const uint8_t*>(pixels.data()));
        plat::WritePngFile(name + "_n.png", 128, 128, reinterpret_cast<const uint8_t*>(pixels.data()));
        std::ofstream(name + ".mat") << name << ".png " << name << "_n.png\n";
    }
    for (int i = 0; i < kIconTypes; ++i)
    {
        const std::vector<uint32_t> icon(32 * 32, 0xFF000000u | static_cast<uint32_t>(0xCC3322 + i * 0x101010));
        plat::WritePngFile("icon" + std::to_string(i) + ".png", 32, 32, reinterpret_cast<const uint8_t*>(icon.data()));
    }
}

// A hidden 640 x 480 window with the renderer on it.
class CBenchRenderer
{
public:
    CBenchRenderer()
    {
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
    }
    ~CBenchRenderer()
    {
        m_renderer.reset();
        SDL_DestroyWindow(m_window);
    }
    CRenderer& R() { return *m_renderer; }

private:
    SDL_Window* m_window = nullptr;
    std::unique_ptr<CRenderer> m_renderer;
};

void BuildLargeMap(CGameEditor& editor, int materialRun, float viewWidth)
{
    std::string list = "GMED";
    for (int i = 0; i < kTypes; ++i)
    {
        const std::string icon = i < kIconTypes ? "icon" + std::to_string(i) + ".png" : "null";
        list += " type" + std::to_string(i) + " 8 16 " + icon + " 2 x \"0\" xpos y \"0\" ypos";
    }
    std::string error;
    ParseDeclarations(list, editor.m_declarations, error);
    LoadDeclarationIcons(editor.m_declarations);
    // 100 x 50 blocks over a view of 2,000 x 1,500 world pixels, drawn in the order of the map.
    for (int i = 0; i < kBlocks; ++i)
    {
        auto block = std::make_unique<SEditorBlock>();
        block->material = L"mat/t" + std::to_wstring((i / materialRun) % kMaterials) + L".mat";
        block->texRotation = static_cast<float>(i % 7) * 12.5f;
        block->vertexCount = 4 + static_cast<uint32_t>(i % 5);
        const float cx = static_cast<float>(i % 100) * 20.0f + 10.0f;
        const float cy = static_cast<float>(i / 100) * 30.0f + 15.0f;
        for (uint32_t v = 0; v < block->vertexCount; ++v)
        {
            const float a = 6.2831853f * static_cast<float>(v) / static_cast<float>(block->vertexCount);
            block->vertices[v] = {cx + 12.0f * std::cos(a), cy + 12.0f * std::sin(a)};
        }
        block->LoadMaterial(editor.m_textureCache);
        editor.m_blocks.push_back(std::move(block));
    }
    for (int i = 0; i < kEntities; ++i)
    {
        auto entity = std::make_unique<SEditorEntity>();
        const SEntityDecl& decl = editor.m_declarations[static_cast<size_t>(i % kTypes)];
        entity->type.assign(decl.Name());
        entity->decl = &decl;
        entity->SetPosition({static_cast<float>(i % 25) * 80.0f + 40.0f, static_cast<float>(i / 25) * 75.0f + 30.0f});
        editor.m_entities.push_back(std::move(entity));
    }
    editor.m_editorCamera.centreX = 1000.0f;
    editor.m_editorCamera.centreY = 750.0f;
    editor.m_editorCamera.viewWidth = viewWidth;
    editor.m_editorCamera.viewHeight = viewWidth * 0.75f;
}
} // namespace

static void BM_EditorDraw5000Blocks500Entities(benchmark::State& state)
{
    CScratchFolder folder("editor_draw_bench_");
    WriteMaterialsAndIcons();
    CBenchRenderer bench;
    // The scratch folder has no declaration list: the editor's complaint is answered silently.
    plat::SetMessageBoxHook([](const plat::MessageBoxRequest&) { return plat::MessageAnswer::Ok; });
    {
        CGameEditor editor;
        BuildLargeMap(editor, static_cast<int>(state.range(0)), static_cast<float>(state.range(1)));
        editor.Draw(); // loads every texture once
        bench.R().GetDevice().Finish();
        const uint64_t drawsBefore = bench.R().GetDevice().stats.glDrawCalls;
        for (auto _ : state)
        {
            editor.Draw();
            bench.R().GetDevice().Finish();
        }
        state.counters["glDrawsPerFrame"] =
            static_cast<double>(bench.R().GetDevice().stats.glDrawCalls - drawsBefore) /
            static_cast<double>(state.iterations());
    }
    plat::SetMessageBoxHook({});
    state.SetItemsProcessed(state.iterations() * (kBlocks + kEntities));
}
BENCHMARK(BM_EditorDraw5000Blocks500Entities)
    ->Args({25, 2000})
    ->Args({1, 2000})
    ->Args({25, 640})
    ->Unit(benchmark::kMillisecond);

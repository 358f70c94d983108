// The level-entity test application and pattern painter.
#include "tests/level/entities/HudTestSupport.h"

#include "core/entity/EntityManager.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

namespace hud_test
{
// "test_painter" is the name PaintSplit and the tests pass to Create.
REGISTER_ENTITY_TYPE(CPainter, "test_painter");

CHudApp::CHudApp()
{
    std::filesystem::create_directories("textures");
    for (const char* folder : {"textures/fx", "textures/bg"})
    {
        // Without overwrite options, the copy reports an error when a file already exists at the
        // target, so the working directory must not already hold these textures.
        std::filesystem::copy(testing_support::DataDir() / folder, folder, std::filesystem::copy_options::recursive);
    }
}

std::vector<uint32_t> CHudApp::DrawFullFrame(uint32_t clearColour)
{
    std::vector<uint32_t> pixels;
    g_Renderer->HandleFocus();
    g_Renderer->ResetRenderTarget();
    g_Renderer->FlushStates();
    g_Renderer->Clear(clearColour);
    // Each pass starts from the default camera, so a camera set during Draw, as a painter may do,
    // does not carry into the overlay pass.
    g_Renderer->SetCamera(SCamera());
    g_EntityManager->Draw();
    g_Renderer->SetCamera(SCamera());
    g_EntityManager->DrawOverlay();
    g_Renderer->FlushStates();
    // Pixels are read after the flush and before Present.
    g_Renderer->GetDevice().ReadPixels(0, 0, 640, 480, pixels);
    g_Renderer->Present();
    return pixels;
}

CPainter* PaintSplit(float split, uint32_t left, uint32_t right)
{
    auto* painter = static_cast<CPainter*>(g_EntityManager->Create("test_painter", nullptr));
    // The values are captured by copy, so the painter keeps them after PaintSplit returns.
    painter->paint = [split, left, right]
    {
        g_Renderer->SetCamera(SCamera());
        // With split 100, x 0 to 100 takes `left` and x 100 to 640 takes `right`.
        const CRect leftRect(0.0f, 0.0f, split, 480.0f);
        const CRect rightRect(split, 0.0f, 640.0f, 480.0f);
        g_Renderer->FillRect(left, &leftRect);
        g_Renderer->FillRect(right, &rightRect);
    };
    return painter;
}
} // namespace hud_test

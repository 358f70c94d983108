// The editor modes' shared reading of keys and of the view's scale.
#include "tools/editor/EditorInput.h"

#include "core/input/Input.h"
#include "core/render/Camera.h"
#include "core/render/Renderer.h"

namespace
{
constexpr float kVirtualScreenWidth = 640.0f;
} // namespace

int EditorKeyState(int code)
{
    return g_Input ? g_Input->GetKeyState(code) : 0;
}

float EditorPixelScale(const SCamera& fallback)
{
    SCamera camera = fallback;
    if (g_Renderer)
    {
        g_Renderer->GetCamera(camera);
    }
    return camera.viewWidth / kVirtualScreenWidth;
}

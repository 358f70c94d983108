#pragma once
// What every editor mode reads of the input service and the view: key states that read as up without
// an input service, and the size of one virtual-screen pixel in the world.

struct SCamera;

/// 0 up, 1 pressed in the last update, 2 held, 3 released in the last update (g_Input; 0 without it).
int EditorKeyState(int code);

inline bool EditorKeyPressed(int code)
{
    return EditorKeyState(code) == 1;
}

inline bool EditorKeyHeld(int code)
{
    return EditorKeyState(code) == 2;
}

inline bool EditorKeyReleased(int code)
{
    return EditorKeyState(code) == 3;
}

/// World pixels per virtual-screen pixel through the renderer's current camera (the fallback camera
/// without a renderer).
float EditorPixelScale(const SCamera& fallback);

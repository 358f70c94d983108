#pragma once
// The three level effects that draw a level's geometry, one per world-lighting level, held in
// process-wide slots shared by the game map and the map editor.

class CResource;

/// Effect files of levels 1, 2 and 3.
inline constexpr const wchar_t* kLevelShaderPaths[3] = {
    L"shaders/lev_diff.fx",           // 1: surface texture times the colour lightmap
    L"shaders/lev_diff_bump.fx",      // 2: plus normal mapping along the light-vector lightmap
    L"shaders/lev_diff_bump_spec.fx", // 3: plus specular highlights
};

/// Shader model asked for when a level effect is begun (3.0).
constexpr int kLevelShaderModel = 30;

/// Takes the slots for one user: creates the effect of every empty slot (levels 1, 2, 3 in this
/// order) through the renderer. Each call must be matched by one ReleaseLevelShaders; the slots stay
/// filled until the last user has released them.
void LoadLevelShaders();

/// Gives one user's hold back; the last one returns every effect to the renderer and empties the
/// slots. Without a user it does nothing.
void ReleaseLevelShaders();

/// Makes the effect of level 1, 2 or 3 the wanted one (loaded first when needed) with its best
/// technique up to shader model 3.0, and answers the bind's result. Any other level, or a level
/// whose slot is empty, draws without a level effect: the effect is cleared and the answer is true.
bool BeginLevelShader(int level);

/// The effect of level 1, 2 or 3; null for any other level or an empty slot.
CResource* GetLevelShader(int level);

/// Users currently holding the slots.
int GetLevelShaderUsers();

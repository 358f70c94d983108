#pragma once
// One entity of a map source: its declared type, position, creation parameters and the blocks it
// owns in the map.

#include "core/entity/EntityParams.h"
#include "geometry/Vec2.h"

#include <string>
#include <vector>

struct SEditorBlock;
struct SEntityDecl;

struct SEditorEntity
{
    SEditorEntity();
    ~SEditorEntity();

    /// Sets the position, and every parameter that a declared property of kind "xpos" or "ypos"
    /// names to the new x or y, written as the shortest text that reads back to the same float.
    void SetPosition(const CVec2& point);

    std::string type;                          ///< the declaration's name
    std::vector<SEditorBlock*> attachedBlocks; ///< blocks of the map the entity owns; not owned here
    EntityParamMap params;                     ///< creation parameters
    float x = 0.0f;                            ///< world position of the editor symbol's centre
    float y = 0.0f;
    const SEntityDecl* decl = nullptr; ///< the entity's type record
};

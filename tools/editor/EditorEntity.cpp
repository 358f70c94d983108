// Editor entities: position and the parameters that mirror it.
#include "tools/editor/EditorEntity.h"

#include "tools/editor/EntityDecl.h"
#include "tools/editor/TextTokens.h"

SEditorEntity::SEditorEntity() = default;

SEditorEntity::~SEditorEntity() = default;

void SEditorEntity::SetPosition(const CVec2& point)
{
    x = point.x;
    y = point.y;
    // Without a declaration no parameter is known to mirror the position, so only x and y change.
    if (!decl)
    {
        return;
    }
    const std::string textX = FormatShortestFloat(x);
    const std::string textY = FormatShortestFloat(y);
    // Every property of the position kinds is written, so several parameters can mirror one
    // coordinate.
    for (const SEntityDeclProp& prop : decl->properties)
    {
        if (prop.kind == kEdPropXPos)
        {
            params[prop.name] = textX;
        }
        else if (prop.kind == kEdPropYPos)
        {
            params[prop.name] = textY;
        }
    }
}

// "cschar", the scripted character: parameters, its step, its lit drawing and its record.

#include "characters/actors/CsChar.h"

#include "characters/anim/CharBody.h"
#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/text/Text.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"

#include <cmath>

// Runs the scripted character's step, its drawing and its save record. Update builds the model on
// first need, moves the box through MoveAndCollide, then hands facing and base position to the
// body before the animation step. Draw lights the body by the level light at its position. Save
// writes the limb-atlas path ahead of the character record, and Load and CheckSavedRecord read in
// that same order, so the three must change together.
REGISTER_ENTITY_TYPE(CHCsChar, "cschar")

namespace
{
// The level light for the sprites at a world point (pixels), as a vertex colour; the texture's own
// colours while no level is loaded.
uint32_t LightColourAt(const CVec2& point)
{
    const CGameMap* map = FindGameMap();
    if (!map || !map->IsLoaded())
    {
        return kCsCharNeutralLight;
    }
    return GetLightAt(map, point).ToARGB();
}
} // namespace

CHCsChar::CHCsChar()
{
    m_updateOrder = -100;
    m_drawOrder = 1;
    collisionBox = g_CharBoxCrouch;
    position = CVec2(0.0f, 0.0f);
    previousPosition = position;
    health = 100.0f;
    ragdoll = false;
    // Chooses the physics mode for a live character before any model exists; BuildChar chooses
    // again once the model is there.
    UpdatePhysicsMode();
    AllocateQueryBuffer();
}

CHCsChar::~CHCsChar()
{
    model.reset();
}

void CHCsChar::BuildChar()
{
    // A second call keeps the existing model, so Precache and Update may both call it.
    if (model)
    {
        return;
    }
    model = std::make_unique<AnimCharObject>(&position, texturePath, kCsCharAnimationSet, this);
    UpdatePhysicsMode();
}

void CHCsChar::Precache()
{
    BuildChar();
    model->Precache();
}

void CHCsChar::Update()
{
    if (!model)
    {
        BuildChar();
    }
    MoveAndCollide();
    CCharBody* body = GetBody();
    if (!scripted)
    {
        body->SetFaceExpression(0); // a cutscene's expression lasts only while it runs
    }
    body->SetFacing(facingRight);
    body->SetBase(position);
    model->SelectAnimation();
    model->GetAnimChar()->Update();
    model->Update();
}

void CHCsChar::Draw()
{
    if (!model || !g_Renderer)
    {
        return;
    }
    // Positions are in metres while the light is looked up in pixels, hence the scaling by
    // kPixelsPerMetre.
    GetBody()->Draw(kPixelsPerMetre, LightColourAt(position * kPixelsPerMetre), true, false);
}

void CHCsChar::SetParams(EntityParamMap* params)
{
    if (params)
    {
        SetPlacementParams(*params, "CHCsChar", kCsCharMaxSavedPath, texturePath);
    }
}

void CHCsChar::Save(CSaveStream* stream)
{
    TransferWideString(stream, texturePath, kCsCharMaxSavedPath);
    CHCharacter::Save(stream);
}

bool CHCsChar::CheckSavedRecord(CSaveStream* stream)
{
    std::wstring path;
    TransferWideString(stream, path, kCsCharMaxSavedPath);
    if (stream->HasFailed() || !CheckCharacterRecord(stream))
    {
        return false;
    }
    NoteSavedTexture(path, false, {"texname"});
    return true;
}

void CHCsChar::Load(CSaveStream* stream)
{
    std::wstring path;
    TransferWideString(stream, path, kCsCharMaxSavedPath);
    if (stream->HasFailed())
    {
        LogPrintf("CHCsChar: limb atlas path of %s refused\n", LogName().c_str());
        // A refused path stops here, before the character record is read, so texturePath and all
        // the rest keep their values.
        return;
    }
    texturePath = path;
    // A model that is already built switches to the loaded atlas; otherwise BuildChar builds it
    // later with texturePath.
    if (model)
    {
        SetTexture(texturePath);
    }
    CHCharacter::Load(stream);
}

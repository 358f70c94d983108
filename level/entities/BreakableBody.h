#pragma once
// "brkbl_body": makes one e-polygon of the compiled map breakable. Bullet hits ("__hdata") and hard
// contacts with other bodies take its health away; at zero or below it destroys the block's body (the
// map then neither draws nor collides it), throws debris pieces that fly, fade and vanish, and may
// have the level script call a function. The entity leaves once its last piece has vanished. The
// script function "breakable_kill" breaks one by name.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"
#include "level/entities/BlockBodies.h"
#include "level/entities/BreakableDebris.h"

#include <cstdint>
#include <memory>
#include <string>

class CGameMap;
class CSaveStream;
class CSound;
struct SGameMapBlockInfo;
struct SHitData;

/// Most pieces one break makes, whatever the block's area and "ppsqu" ask for.
inline constexpr int32_t kMaxPiecesPerBreak = 64;

/// Most units of the texture path a saved record may hold.
inline constexpr uint32_t kMaxBreakableTexturePath = 1024;

/// Piece shape defaults for maps that leave them out.
inline constexpr int32_t kDefaultPieceVertices = 6;
inline constexpr float kDefaultPieceRadius = 4.0f; ///< pixels
/// Smallest extent of a piece along any axis (pixels); smaller ones are not made.
inline constexpr float kMinPieceExtent = 2.0f;

/// The collision category of debris pieces; the block a breakable binds stops colliding with it.
inline constexpr uint16_t kBreakablePieceCategory = 0x0100;

/// Contact points looked at per step.
inline constexpr int32_t kBreakableContactPoints = 10;

class CBreakableBody : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Draw order 2000; loads the hit sound.
    CBreakableBody();
    /// Unloads the hit sound, releases the debris and points its block's body at nobody.
    ~CBreakableBody() override;

    /// Contact damage, ageing the pieces, and breaking once the health is gone (or leaving once the
    /// pieces have vanished).
    void Update() override;
    /// The pieces.
    void Draw() override;
    /// "__hdata", "__block", "__enum", "health", "ppsqu", "name", "target", "gvcnt", "grandstch",
    /// "gext", and the twelve debris keys (only beside "__block").
    void SetParams(EntityParamMap* params) override;
    void Save(CSaveStream* stream) override;
    void Load(CSaveStream* stream) override;

    static bool CheckSavedRecord(CSaveStream* stream);

    /// A bullet hit: stops the bullet, takes its speed from the health, plays the hit sound there.
    void TakeHit(SHitData& hit);

    b2Body* GetBody() const { return body.At(0); }
    /// The place of the bound block among the entity's blocks in the running map, or kNoBoundBlock
    /// (broken, or no map).
    int32_t BoundBlockSlot() const;
    static constexpr int32_t kNoBoundBlock = -1;

    float health = 1.0f;
    CGameMap* map = nullptr;
    std::wstring texturePath;
    int32_t entityIndex = -1;
    std::unique_ptr<SBreakableDebris> debris;
    CSound* hitSound = nullptr;
    float ppsqu = 0.01f; ///< pieces per square pixel
    float area = 100.0f; ///< square pixels
    int32_t gvcnt = kDefaultPieceVertices;
    float grandstch = 0.0f;           ///< stretch of a piece along its direction, pixels
    float gext = kDefaultPieceRadius; ///< radius of a piece, pixels
    char target[32] = {};
    CBlockBodies body; ///< one slot: the block's body; null once broken

private:
    /// Steps 1 to 3 of binding a block (the debris state follows after every key was read).
    void BindBlock(const SGameMapBlockInfo& block);
    /// A new debris state with these parameters, the map's ambient colour and the block's texture.
    void MakeDebris(const SDebrisParams& params, uint32_t colour);
    void TakeContactDamage();
    /// The pieces, the block's body destroyed, the target called.
    void Break();
    /// Shapes and makes one piece from the block's first shape.
    void MakePiece(b2Body* block);
    /// Points a body this entity pointed at itself at nobody.
    void ReleaseBody(b2Body* released);
};

/// "gvcnt" within what a piece can hold (3 to 8).
int32_t ClampPieceVertices(int32_t count);

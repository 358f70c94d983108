// Breakable bodies: damage from bullets and contacts, breaking into pieces, the saved record and
// "breakable_kill".
#include "level/entities/BreakableBody.h"

#include "core/app/Log.h"
#include "core/app/Random.h"
#include "core/entity/EntityManager.h"
#include "core/entity/HitData.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/render/Renderer.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptFunctionRegistry.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundSystem.h"
#include "geometry/PolygonContact.h"
#include "geometry/ScalarMath.h"
#include "level/entities/ParamNumbers.h"
#include "level/entities/ScriptCall.h"
#include "level/map/GameMap.h"
#include "level/map/LevelMaterial.h"

#include <algorithm>
#include <box2d/box2d.h>

#include <cmath>
#include <cstring>

// Ties this class to the entity type name "brkbl_body".
REGISTER_ENTITY_TYPE(CBreakableBody, "brkbl_body");

namespace
{
// This prefix goes on every log line and parse message from this file.
constexpr const char* kLogOwner = "BREAKABLE";

// Health a broken-by-name breakable gets.
constexpr float kKilledHealth = -123.0f;

// Impacts up to this much do no harm.
constexpr float kHarmlessImpact = 1.0f;
} // namespace

int32_t ClampPieceVertices(int32_t count)
{
    // A count below 3 becomes 3 and one above kMaxPieceVertices becomes that maximum, so a piece
    // always fits the vertex array in MakePiece.
    return std::clamp(count, 3, kMaxPieceVertices);
}

CBreakableBody::CBreakableBody()
{
    m_drawOrder = 2000;
    m_updateOrder = 0;
    if (g_SoundSystem)
    {
        // Without a sound system hitSound stays null, and TakeHit then plays nothing.
        g_SoundSystem->LoadSound(L"sound/breakable_hit.wav", false, &hitSound, true, kSoundCategoryEffect);
    }
}

CBreakableBody::~CBreakableBody()
{
    if (g_SoundSystem && hitSound)
    {
        g_SoundSystem->UnloadSound(&hitSound);
    }
    debris.reset();
    // Run last: it clears the body's user data only while that data still points here, so a body
    // bound to another entity is left alone.
    ReleaseBody(GetBody());
}

void CBreakableBody::ReleaseBody(b2Body* released)
{
    if (released && GetBodyUserData(released) == this)
    {
        SetBodyUserData(released, nullptr);
    }
}

void CBreakableBody::SetParams(EntityParamMap* params)
{
    // The debris state is built only after every key has been read, so debris keys are collected
    // wherever they appear in the map. It is built only when "__block" was present.
    bool bound = false;
    SDebrisParams debrisParams;
    for (const auto& [key, value] : *params)
    {
        // A hit delivered through the parameter map takes effect at once, in key order.
        if (key == kMsgKeyHitData && params->refs.hitData)
        {
            TakeHit(*params->refs.hitData);
        }
        else if (key == kMsgKeyBlock && params->refs.block)
        {
            BindBlock(*params->refs.block);
            bound = true;
        }
        else if (key == kMsgKeyEnum)
        {
            ParseParamInt(kLogOwner, key, value, entityIndex);
        }
        else if (key == "health")
        {
            ParseParamFloat(kLogOwner, key, value, health);
        }
        else if (key == "ppsqu")
        {
            ParseParamFloat(kLogOwner, key, value, ppsqu);
        }
        else if (key == "name")
        {
            SetName(value.c_str());
        }
        else if (key == "target")
        {
            CopyName32(target, value);
        }
        else if (key == "gvcnt")
        {
            // Starting from the current value means a failed parse leaves gvcnt unchanged. "12"
            // becomes the clamped maximum and is logged.
            int32_t count = gvcnt;
            if (ParseParamInt(kLogOwner, key, value, count))
            {
                gvcnt = ClampPieceVertices(count);
                if (gvcnt != count)
                {
                    LogPrintf("%s: gvcnt %d is not 3 to 8; %d is used\n", kLogOwner, count, gvcnt);
                }
            }
        }
        else if (key == "grandstch")
        {
            ParseParamFloat(kLogOwner, key, value, grandstch);
        }
        else if (key == "gext")
        {
            ParseParamFloat(kLogOwner, key, value, gext);
        }
        else if (float* field = debrisParams.Find(key))
        {
            ParseParamFloat(kLogOwner, key, value, *field);
        }
    }
    // Both gext and gext plus grandstch must reach the minimum. With gext 3 and grandstch -2 the
    // sum is 1, so gext stays 3, grandstch becomes max(-2, 2-3) = -1, and the sum becomes 2.
    if (gext < kMinPieceExtent || gext + grandstch < kMinPieceExtent)
    {
        LogPrintf("%s: pieces of gext %g and grandstch %g are under %g pixels across; they are made larger\n",
                  kLogOwner, static_cast<double>(gext), static_cast<double>(grandstch),
                  static_cast<double>(kMinPieceExtent));
        gext = std::max(gext, kMinPieceExtent);
        grandstch = std::max(grandstch, kMinPieceExtent - gext);
    }
    if (bound)
    {
        // Debris fields that fail IsSound are all replaced by the defaults, not only the bad ones.
        if (!debrisParams.IsSound())
        {
            LogPrintf("%s: debris parameters out of range; the defaults are used\n", kLogOwner);
            debrisParams = SDebrisParams();
        }
        // The debris colour is the map's ambient colour turned into a lightmap texel, or 0 without
        // a map.
        MakeDebris(debrisParams, map ? LightmapTexel(map->GetAmbientColour()) : 0u);
    }
}

void CBreakableBody::BindBlock(const SGameMapBlockInfo& block)
{
    // Only the last block bound breaks: an earlier one no longer leads bullets to this entity.
    b2Body* previous = GetBody();
    // Rebinding the same block keeps its user data; a different earlier block is pointed at
    // nobody.
    if (previous && previous != block.body)
    {
        ReleaseBody(previous);
    }
    body.Clear();
    body.Add(block.body);
    if (b2Fixture* fixture = block.body ? block.body->GetFixtureList() : nullptr)
    {
        b2Filter filter = fixture->GetFilterData();
        // Break makes the pieces inside the block's outline before its body is destroyed. Clearing
        // the piece category from the block's mask keeps them from colliding with it.
        filter.maskBits &= static_cast<uint16_t>(~kBreakablePieceCategory);
        SetShapeFilter(fixture, filter);
        // The body's user data now leads back to this entity.
        SetBodyUserData(block.body, this);
        if (fixture->GetType() == b2Shape::e_polygon)
        {
            const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
            CVec2 local[b2_maxPolygonVertices];
            for (int32_t k = 0; k < polygon->m_count; ++k)
            {
                local[k] = CVec2(polygon->m_vertices[k].x, polygon->m_vertices[k].y);
            }
            // The area is computed from the shape's local vertices in square pixels. A shape that
            // is not a polygon keeps the previous area, which defaults to 100.
            area = PolygonAreaPixels(local, polygon->m_count);
        }
    }
    map = block.map;
    texturePath = block.texture1;
}

void CBreakableBody::MakeDebris(const SDebrisParams& params, uint32_t colour)
{
    debris = std::make_unique<SBreakableDebris>();
    debris->params = params;
    debris->colour = colour;
    // The block's material, repeated over the pieces as over the block.
    debris->texture = LoadLevelTexture(texturePath);
}

void CBreakableBody::TakeHit(SHitData& hit)
{
    hit.stop = 1;
    // Health drops by the bullet's speed: a velocity of (3, 4) takes away 5.
    health -= hit.velocity.Length();
    if (hitSound)
    {
        // Sounds are placed in world pixels; the hit point is in metres.
        hitSound->Stop();
        hitSound->SetPosition(hit.point.x * kPixelsPerMetre, hit.point.y * kPixelsPerMetre);
        hitSound->Play();
    }
}

void CBreakableBody::TakeContactDamage()
{
    b2Body* block = GetBody();
    b2Fixture* own = block ? block->GetFixtureList() : nullptr;
    if (!own || !g_PhysicsWorld)
    {
        return;
    }
    const SContactPoint* points[kBreakableContactPoints];
    // At most kBreakableContactPoints contacts of the block's first fixture are looked at per
    // step.
    const int count = g_PhysicsWorld->GetContacts(own, points, kBreakableContactPoints);
    for (int i = 0; i < count; ++i)
    {
        const SContactPoint& point = *points[i];
        const b2Fixture* other = point.shape1 == own ? point.shape2 : point.shape1;
        if (!other)
        {
            continue;
        }
        // The impact is the normal speed times the other body's mass. A normal speed of 0.5
        // against mass 4 gives 2 and costs 2 health, while 0.2 against mass 4 gives 0.8 and is
        // ignored.
        const float along = std::fabs(b2Dot(point.velocity, point.normal));
        const float impact = along * g_PhysicsWorld->GetBodyMassData(other->GetBody()).mass;
        if (impact > kHarmlessImpact)
        {
            health -= impact;
        }
    }
}

void CBreakableBody::Update()
{
    // Contact damage applies only while the block is whole and bound.
    if (health > 0.0f && GetBody())
    {
        TakeContactDamage();
    }
    if (debris)
    {
        UpdateBreakablePieces(*debris);
    }
    // The entity waits until its health is gone and every piece has vanished.
    if (health > 0.0f || (debris && !debris->pieces.empty()))
    {
        return;
    }
    // No body here means the block has already broken and its pieces are gone, or the entity was
    // never bound. In either case it leaves the running map and is marked for removal without
    // making pieces.
    if (!GetBody())
    {
        if (CGameMap* running = FindGameMap())
        {
            running->RemoveEntity(this);
        }
        m_removePending = true;
        return;
    }
    // Break clears the body slot, so it runs once, and later updates reach the branch above.
    Break();
}

void CBreakableBody::Break()
{
    b2Body* block = GetBody();
    // The piece count is ceil(area × ppsqu). The defaults of 100 × 0.01 give 1 piece; an area of
    // 10000 gives 100, which is then cut to 64. The 1.0e6 bound keeps the cast to int in range.
    const double wanted = std::ceil(static_cast<double>(area) * static_cast<double>(ppsqu));
    int32_t count = wanted > 0.0 ? static_cast<int32_t>(std::min(wanted, 1.0e6)) : 0;
    if (count > kMaxPiecesPerBreak)
    {
        LogPrintf("%s: \"%s\" would break into %d pieces; %d are made\n", kLogOwner, m_name, count, kMaxPiecesPerBreak);
        count = kMaxPiecesPerBreak;
    }
    if (!debris)
    {
        // A breakable without a debris state gets one with default parameters, so the pieces have
        // somewhere to live.
        MakeDebris(SDebrisParams(), map ? LightmapTexel(map->GetAmbientColour()) : 0u);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        MakePiece(block);
    }

    CGameMap* running = FindGameMap();
    // The body is destroyed only when it belongs to the running map and that map destroys it;
    // otherwise only the user data is cleared.
    if (!running || running != map || !running->DestroyEPolygonBody(block))
    {
        // Not a block of the running map: this entity only lets go of it.
        ReleaseBody(block);
    }
    // After this, GetBody returns null, which Update relies on.
    body.Clear();

    if (target[0] != 0)
    {
        CallLevelScriptFunction(target);
        std::memset(target, 0, sizeof(target));
    }
}

void CBreakableBody::MakePiece(b2Body* block)
{
    const b2Fixture* fixture = block->GetFixtureList();
    if (!fixture || fixture->GetType() != b2Shape::e_polygon)
    {
        return;
    }
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    const int32_t corners = polygon->m_count;
    if (corners < 1)
    {
        return;
    }
    // Random numbers in this order: direction, edge, point on the edge, point towards the origin.
    const float a = RandomUnit() * kTwoPi;
    const CVec2 d(std::cos(a), std::sin(a));
    // The edge runs from corner i to the next corner, and the last corner wraps to the first.
    const int32_t i = GameRand() % corners;
    const int32_t j = (i + 1) % corners;
    const b2Vec2 vi = block->GetWorldPoint(polygon->m_vertices[i]);
    const b2Vec2 vj = block->GetWorldPoint(polygon->m_vertices[j]);
    // The point p lies on that edge, and q lies between p and the body's origin. Both are in
    // metres until centre scales q to pixels.
    const CVec2 p = CVec2(vi.x, vi.y) + (CVec2(vj.x, vj.y) - CVec2(vi.x, vi.y)) * RandomUnit();
    const b2Vec2 origin = block->GetPosition();
    const CVec2 q = p + (CVec2(origin.x, origin.y) - p) * RandomUnit();
    const CVec2 centre = q * kPixelsPerMetre;

    const int32_t n = ClampPieceVertices(gvcnt);
    CVec2 vertices[kMaxPieceVertices];
    for (int32_t k = 0; k < n; ++k)
    {
        const float t = static_cast<float>(k) * (kTwoPi / static_cast<float>(n));
        const CVec2 e(std::cos(t), std::sin(t));
        // Each vertex sits on a circle of radius gext, stretched along d by grandstch times its
        // alignment with d. With n 4, gext 4, grandstch 2 and d (1, 0), vertex 0 lands at centre +
        // (6, 0) and vertex 1 at centre + (0, 4).
        vertices[k] = centre + e * gext + d * (grandstch * (d.x * e.x + d.y * e.y));
    }
    // The debris state is never null here, because Break makes one before any piece.
    CreateBreakablePiece(*debris, vertices, n);
}

void CBreakableBody::Draw()
{
    if (debris)
    {
        DrawBreakablePieces(*debris);
    }
}

namespace
{
// Fields 6 to 23 of the saved record: everything after the health.
struct SBreakableTail
{
    float ppsqu = 0.0f;
    float area = 0.0f;
    int32_t gvcnt = 0;
    float grandstch = 0.0f;
    float gext = 0.0f;
    char target[32] = {};
    // The fields are kept in the order TransferTail reads and writes them.
    SDebrisParams params;
};

void TransferHead(CSaveStream* stream, int32_t& entityIndex, std::wstring& path, uint32_t& colour, float& health)
{
    TransferI32(stream, entityIndex);
    // The path is limited to kMaxBreakableTexturePath units.
    TransferWideString(stream, path, kMaxBreakableTexturePath);
    if (stream->IsLoading())
    {
        // Taken up to its first zero unit.
        path.resize(std::min(path.size(), path.find(L'\0')));
    }
    // On load the path "abc\0x" becomes "abc"; a path with no zero stays whole, because the npos
    // from find loses to size in the min.
    TransferU32(stream, colour);
    TransferFloat(stream, health);
}

void TransferTail(CSaveStream* stream, SBreakableTail& tail)
{
    TransferFloat(stream, tail.ppsqu);
    TransferFloat(stream, tail.area);
    TransferI32(stream, tail.gvcnt);
    TransferFloat(stream, tail.grandstch);
    TransferFloat(stream, tail.gext);
    TransferName32(stream, tail.target);
    // The debris floats follow in the order that Fields yields them.
    for (float* field : tail.params.Fields())
    {
        TransferFloat(stream, *field);
    }
}

bool IsBoundSlot(int32_t slot)
{
    // A valid slot is either -1 or an index within the body list of a freshly made
    // SEntityBlockSet.
    return slot == CBreakableBody::kNoBoundBlock || (slot >= 0 && slot < static_cast<int32_t>(SEntityBlockSet().bodies.size()));
}

bool IsSoundRecord(float health, const SBreakableTail& tail)
{
    // Every float must be finite. gvcnt is not checked here because Load clamps it.
    const float values[] = {health, tail.ppsqu, tail.area, tail.grandstch, tail.gext};
    return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }) &&
           tail.params.IsSound();
}
} // namespace

void CBreakableBody::Save(CSaveStream* stream)
{
    // Without a debris state, colour 0 and default debris parameters are saved.
    uint32_t colour = debris ? debris->colour : 0u;
    TransferHead(stream, entityIndex, texturePath, colour, health);
    SBreakableTail tail;
    tail.ppsqu = ppsqu;
    tail.area = area;
    tail.gvcnt = gvcnt;
    tail.grandstch = grandstch;
    tail.gext = gext;
    std::memcpy(tail.target, target, sizeof(target));
    if (debris)
    {
        tail.params = debris->params;
    }
    TransferTail(stream, tail);
    // The bound block is saved as its position among the entity's blocks, so Load can find it
    // again in the rebuilt map.
    int32_t bound = BoundBlockSlot();
    TransferI32(stream, bound);
}

int32_t CBreakableBody::BoundBlockSlot() const
{
    CGameMap* running = FindGameMap();
    if (!GetBody() || !running)
    {
        return kNoBoundBlock;
    }
    SEntityBlockSet set;
    running->GetEntityBlocks(set, entityIndex);
    const auto found = std::find(set.bodies.begin(), set.bodies.end(), GetBody());
    // A body found third in the set is saved as slot 2.
    return found == set.bodies.end() ? kNoBoundBlock : static_cast<int32_t>(found - set.bodies.begin());
}

void CBreakableBody::Load(CSaveStream* stream)
{
    uint32_t colour = 0;
    TransferHead(stream, entityIndex, texturePath, colour, health);
    SBreakableTail tail;
    TransferTail(stream, tail);
    int32_t bound = CBreakableBody::kNoBoundBlock;
    TransferI32(stream, bound);
    // A bad record fails the stream before the bound body or the tail fields are touched, though
    // the head fields are already overwritten.
    if (stream->HasFailed() || !IsSoundRecord(health, tail) || !IsBoundSlot(bound))
    {
        stream->Fail();
        return;
    }

    // The block it held before saving, at its place among the entity's blocks; none once broken.
    ReleaseBody(GetBody());
    body.Clear();
    map = FindGameMap();
    if (map && bound != kNoBoundBlock)
    {
        SEntityBlockSet set;
        map->GetEntityBlocks(set, entityIndex);
        // An empty slot leaves the entity unbound.
        if (b2Body* held = set.bodies[static_cast<size_t>(bound)])
        {
            body.Add(held);
            SetBodyUserData(held, this);
        }
    }

    ppsqu = tail.ppsqu;
    area = tail.area;
    gvcnt = ClampPieceVertices(tail.gvcnt);
    grandstch = tail.grandstch;
    gext = tail.gext;
    std::memcpy(target, tail.target, sizeof(target));
    // The debris state is rebuilt from the saved parameters and colour and starts with no pieces,
    // since the record holds none.
    MakeDebris(tail.params, colour);
    if (map)
    {
        map->AddEntity(this);
    }
}

bool CBreakableBody::CheckSavedRecord(CSaveStream* stream)
{
    // The record is read into locals, so checking it changes no entity.
    int32_t entityIndex = 0;
    std::wstring path;
    uint32_t colour = 0;
    float health = 0.0f;
    TransferHead(stream, entityIndex, path, colour, health);
    SBreakableTail tail;
    TransferTail(stream, tail);
    int32_t bound = CBreakableBody::kNoBoundBlock;
    TransferI32(stream, bound);
    if (stream->HasFailed() || !IsSoundRecord(health, tail) || !IsBoundSlot(bound))
    {
        return false;
    }
    NoteSavedMapPosition(entityIndex);
    if (bound != kNoBoundBlock)
    {
        NoteSavedHeldBlock(bound);
    }
    else if (health > 0.0f)
    {
        NoteSavedNoHeldBlock(); // whole without its block, it could never break
    }
    NoteSavedMapParameter("target", tail.target, sizeof(tail.target) - 1, true); // emptied once it was called
    NoteSavedTexture(path, true, {});                                            // its block's, or none
    return true;
}

namespace
{
// breakable_kill(name)
int ScriptBreakableKill(lua_State* state)
{
    // A call with the wrong number of arguments does nothing and returns no values to the script.
    if (ScriptArgCount(state) != 1)
    {
        return 0;
    }
    const char* name = ScriptArgText(state, 1);
    // A name that is not found, or that names an entity of another type, is ignored.
    CEntity* entity = name && g_EntityManager ? g_EntityManager->FindByName(name) : nullptr;
    if (auto* breakable = dynamic_cast<CBreakableBody*>(entity))
    {
        // The negative health makes the next Update break the block, as long as a body is still
        // bound.
        breakable->health = kKilledHealth;
    }
    return 0;
}

// This registers "breakable_kill" with the script function table when the program starts.
const SScriptFunctionRegistration s_breakableKill("breakable_kill", &ScriptBreakableKill);
} // namespace

// The character base: start values, the save record, the switch between animated body and ragdoll,
// and the small physics helpers the character types share.

#include "characters/actors/Character.h"

#include "characters/anim/CharBody.h"
#include "core/app/Log.h"
#include "core/entity/EntityManager.h"
#include "core/entity/SaveStream.h"
#include "core/physics/BodyHelpers.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/SegmentTests.h"
#include "core/render/Renderer.h"
#include "core/text/Text.h"
#include "geometry/WorldScale.h"
#include "level/map/GameMapLink.h"
#include "platform/StringUtil.h"

#include <box2d/box2d.h>

#include <cmath>

namespace
{
// Collects fixtures whose broad-phase bounds overlap the box, stopping when the buffer is full.
class CBoxCollector : public b2QueryCallback
{
public:
    // Keeps the caller's buffer and its room; the collector owns neither, and count starts at zero
    // for each new collector.
    CBoxCollector(b2Fixture** buffer, int32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    // Box2D calls this once for each fixture whose bounds overlap the query box; returning false
    // ends the whole query.
    bool ReportFixture(b2Fixture* fixture) override
    {
        // Guards a capacity of zero or less: nothing is written and the query ends at the first
        // report.
        if (count >= m_capacity)
        {
            return false;
        }
        m_buffer[count++] = fixture;
        // Stops the query as soon as the buffer is full. With capacity 100, the 100th fixture is
        // stored, count becomes 100 and false is returned, so no later fixture is dropped without
        // ending the query.
        return count < m_capacity;
    }

    // Public so that QueryBox can read how many entries were filled once QueryAABB returns.
    int32_t count = 0;

private:
    b2Fixture** m_buffer;
    int32_t m_capacity;
};

// Everything the record holds before the limb state, read first so that a refused record changes
// nothing.
struct SCharacterRecord
{
    uint32_t scripted = 0;
    CVec2 position;
    CVec2 velocity;
    uint32_t facingRight = 1;
    uint32_t airborne = 1;
    uint32_t lying = 0;
    int32_t crouching = 0;
    float health = 0.0f;
    uint32_t godMode = 0;
    float previousVelocityX = 0.0f;
    float landingSpeed = 0.0f;
    uint32_t gravityOff = 0;
    float groundStepTarget = 0.0f;
    float groundStepCurrent = 0.0f;
    int32_t moveMode = 0;
    float actionTime = 0.0f;
    CRect box;
    uint32_t ragdoll = 0;

    // One routine serves both directions: Save writes through it and ReadCharacterRecord reads
    // through it. The order of these calls is therefore the record's layout, and reordering it
    // would make older saves unreadable.
    void Transfer(CSaveStream* stream)
    {
        TransferU32(stream, scripted);
        TransferFloat(stream, position.x);
        TransferFloat(stream, position.y);
        TransferFloat(stream, velocity.x);
        TransferFloat(stream, velocity.y);
        TransferU32(stream, facingRight);
        TransferU32(stream, airborne);
        TransferU32(stream, lying);
        TransferI32(stream, crouching);
        TransferFloat(stream, health);
        TransferU32(stream, godMode);
        TransferFloat(stream, previousVelocityX);
        TransferFloat(stream, landingSpeed);
        TransferU32(stream, gravityOff);
        TransferFloat(stream, groundStepTarget);
        TransferFloat(stream, groundStepCurrent);
        TransferI32(stream, moveMode);
        TransferFloat(stream, actionTime);
        TransferFloat(stream, box.x1);
        TransferFloat(stream, box.y1);
        TransferFloat(stream, box.x2);
        TransferFloat(stream, box.y2);
        TransferU32(stream, ragdoll);
    }

    // Only the float fields are checked; the flags and the two integers are taken as read.
    bool IsFiniteRecord() const
    {
        for (float value : {position.x, position.y, velocity.x, velocity.y, health, previousVelocityX, landingSpeed,
                            groundStepTarget, groundStepCurrent, actionTime, box.x1, box.y1, box.x2, box.y2})
        {
            if (!std::isfinite(value))
            {
                return false;
            }
        }
        return true;
    }
};

// Reads the record before the limb state: null when it is sound, else why not (the stream failed).
const char* ReadCharacterRecord(CSaveStream* stream, SCharacterRecord& record)
{
    // The whole record is read into this struct before anything is judged, so a refused record
    // never touches a character.
    record.Transfer(stream);
    if (stream->HasFailed())
    {
        return "it ends early";
    }
    // The finite test must come first. Every comparison with NaN is false, so the inverted-box
    // test alone would let a NaN box through.
    if (!record.IsFiniteRecord() || record.box.x1 > record.box.x2 || record.box.y1 > record.box.y2)
    {
        // Marks the stream failed so the callers read no further and never register the character.
        stream->Fail();
        // If every value is finite, the only reason left is the box. For example, x1 = 2 and x2 =
        // 1 gives "inverted collision box".
        return record.IsFiniteRecord() ? "inverted collision box" : "a value is not finite";
    }
    return nullptr;
}

// Saved flags are exactly 0 or 1, whatever the bool's storage.
uint32_t Flag(bool value)
{
    return value ? 1u : 0u;
}

// Changes the collision filter of the first shape of each limb; Box2D refilters the shape itself.
template <class TChange> void ChangeLimbFilters(CCharBody* body, TChange&& change)
{
    // Without a built body there are no limbs to change, so filter calls on an unbuilt character
    // do nothing.
    if (!body || !body->IsBuilt())
    {
        return;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        // Only the first fixture of each limb gets the new filter; any further fixtures keep
        // theirs.
        b2Fixture* shape = body->GetLimb(i)->GetFixtureList();
        b2Filter filter = shape->GetFilterData();
        change(filter);
        SetShapeFilter(shape, filter);
    }
}
} // namespace

CHCharacter::CHCharacter()
{
    // Members are initialised before this body runs, so this copies position's start value.
    previousPosition = position;
    // With no entity manager the lookup is skipped and soundEvents stays null.
    if (g_EntityManager)
    {
        soundEvents = g_EntityManager->FindByType("_ssys");
    }
}

CHCharacter::~CHCharacter() = default;

void CHCharacter::SetScripted(bool value)
{
    scripted = value;
}

void CHCharacter::TakeImpactDamage(b2Body* /*body*/, float /*amount*/) {}

void CHCharacter::TakeDamage(float amount, int32_t /*a*/, int32_t /*b*/)
{
    // Health is neither clamped nor checked against zero here, so this never triggers Die. A
    // negative amount raises health.
    health -= amount;
}

CCharBody* CHCharacter::GetBody() const
{
    return model ? model->GetAnimChar()->GetBody() : nullptr;
}

void CHCharacter::SetAnimState(uint32_t flag, bool on)
{
    if (!model)
    {
        return;
    }
    if (on)
    {
        // `flag` may hold several bits; all of them are set or cleared together.
        model->m_stateFlags |= flag;
    }
    else
    {
        model->m_stateFlags &= ~flag;
    }
}

bool CHCharacter::HasAnimState(uint32_t flag) const
{
    // True when any bit of `flag` is set.
    return model && (model->m_stateFlags & flag) != 0;
}

CVec2 CHCharacter::LimbPosition(int limb) const
{
    const CCharBody* body = GetBody();
    if (!body || !body->IsBuilt())
    {
        return position;
    }
    const b2Vec2 p = body->GetLimb(limb)->GetPosition();
    return CVec2(p.x, p.y);
}

float CHCharacter::LimbAngle(int limb) const
{
    const CCharBody* body = GetBody();
    return body && body->IsBuilt() ? body->GetLimb(limb)->GetAngle() : 0.0f;
}

CVec2 CHCharacter::JointAnchor(int joint) const
{
    const CCharBody* body = GetBody();
    if (!body || !body->IsBuilt())
    {
        return position;
    }
    // The joint's anchor on its first body, in world metres.
    const b2Vec2 p = body->GetJoint(joint)->GetAnchorA();
    return CVec2(p.x, p.y);
}

void CHCharacter::UpdatePhysicsMode()
{
    CCharBody* body = GetBody();
    if (!body)
    {
        return;
    }
    if (ragdoll)
    {
        // The mask is set before the group changes. The category is left as the animated branch
        // set it.
        SetLimbMask(kLimbMaskRagdoll);
        SetRagdollCollisionGroup(body, true);
        if (body->IsBuilt())
        {
            // Only the torso's spin is stopped; the other limbs keep their motion.
            body->GetWorld()->SetBodyAngularVelocity(body->GetLimb(kLimbTorso), 0.0f);
        }
        if (lying)
        {
            // The launch factor is changed only for a lying character; otherwise it keeps whatever
            // value it had.
            body->m_launchFactor = 0.1f;
        }
        body->SetAnimated(false);
        return;
    }
    // Undoes the ragdoll group first, then restores category and mask, so the filters match the
    // animated mode before the body is switched back and its limbs are stopped.
    SetRagdollCollisionGroup(body, false);
    SetLimbCategory();
    SetLimbMask(kLimbMaskAnimated);
    body->SetAnimated(true);
    ResetRagdollParts();
}

void CHCharacter::AllocateQueryBuffer()
{
    // The old buffer is freed before the new one is made. queryCount is reset so Probe never reads
    // entries from the old buffer.
    queryBuffer.reset();
    queryBuffer = std::make_unique<b2Fixture*[]>(kCharQueryCapacity);
    queryCapacity = kCharQueryCapacity;
    queryCount = 0;
}

void CHCharacter::QueryBox(float halfWidth, float halfHeight)
{
    // Zeroed first so that every early return leaves Probe with no shapes.
    queryCount = 0;
    if (!g_PhysicsWorld || !g_PhysicsWorld->GetB2World() || !queryBuffer || queryCapacity <= 0)
    {
        return;
    }
    b2AABB box;
    // position is in metres and the half extents are in pixels. At 20 pixels per metre, halfWidth
    // 20 spans 1 metre either side.
    box.lowerBound.Set(position.x - halfWidth * kMetresPerPixel, position.y - halfHeight * kMetresPerPixel);
    box.upperBound.Set(position.x + halfWidth * kMetresPerPixel, position.y + halfHeight * kMetresPerPixel);
    CBoxCollector collector(queryBuffer.get(), queryCapacity);
    g_PhysicsWorld->GetB2World()->QueryAABB(&collector, box);
    queryCount = collector.count;
}

float CHCharacter::Probe(const CVec2& a, const CVec2& b) const
{
    // 1.0 means the whole segment is clear. best also goes to TestSegment as the limit for each
    // following shape, and every reported lambda replaces it.
    float best = 1.0f;
    const b2Vec2 p1(a.x, a.y);
    const b2Vec2 p2(b.x, b.y);
    for (int32_t i = 0; i < queryCount; ++i)
    {
        const b2Fixture* shape = queryBuffer[static_cast<size_t>(i)];
        // Ragdoll limbs and flesh never block a probe, so bodies do not stop it.
        if (shape->GetFilterData().groupIndex == kLimbGroup || GetShapeUserData(shape) == kMaterialFlesh)
        {
            continue;
        }
        float lambda = 0.0f;
        b2Vec2 normal;
        const int hit = TestSegment(shape, p1, p2, best, &lambda, &normal);
        if (hit < 0)
        {
            // A start inside any shape ends the probe at once, whatever nearer hits were already
            // found.
            return -1.0f;
        }
        if (hit > 0)
        {
            best = lambda;
        }
    }
    return best;
}

void CHCharacter::SetLimbCategory()
{
    ChangeLimbFilters(GetBody(), [](b2Filter& filter) { filter.categoryBits = kLimbCategoryAnimated; });
}

void CHCharacter::SetLimbMask(uint16_t mask)
{
    ChangeLimbFilters(GetBody(), [mask](b2Filter& filter) { filter.maskBits = mask; });
}

void CHCharacter::ResetRagdollParts()
{
    CCharBody* body = GetBody();
    if (!body || !body->IsBuilt())
    {
        return;
    }
    for (int i = 0; i < kLimbCount; ++i)
    {
        body->GetWorld()->SetBodyLinearVelocity(body->GetLimb(i), b2Vec2(0.0f, 0.0f));
        body->GetWorld()->SetBodyAngularVelocity(body->GetLimb(i), 0.0f);
    }
}

void CHCharacter::SetTexture(const std::wstring& path)
{
    CCharBody* body = GetBody();
    if (path.empty() || !body || !g_Renderer)
    {
        return;
    }
    // The old atlas is released before the handle is reused for the new one.
    if (body->m_limbTexture)
    {
        g_Renderer->ReleaseResource(body->m_limbTexture);
    }
    g_Renderer->LoadTexture(path, body->m_limbTexture);
}

void CHCharacter::SetPlacementParams(const EntityParamMap& params, const char* owner, uint32_t maxPathUnits,
                                     std::wstring& storedPath)
{
    // Each key is optional; a missing key leaves its field as it was.
    if (const auto it = params.find("x"); it != params.end())
    {
        ReadCoordinateParam(owner, "x", it->second, position.x);
    }
    if (const auto it = params.find("y"); it != params.end())
    {
        ReadCoordinateParam(owner, "y", it->second, position.y);
    }
    if (const auto it = params.find("texname"); it != params.end())
    {
        const std::wstring path = ExpandText(it->second);
        // The length is measured after expansion, in UTF-16 units, so the limit applies to what
        // would be saved.
        if (Utf16Length(path) > maxPathUnits)
        {
            LogPrintf("%s: texname longer than %u units ignored\n", owner, maxPathUnits);
        }
        else if (!path.empty())
        {
            if (!model)
            {
                storedPath = path;
            }
            else
            {
                SetTexture(path); // the stored path stays: a save keeps the first atlas
            }
        }
    }
    // An empty "dir" is ignored and keeps the current facing. Any non-zero integer means facing
    // right.
    if (const auto it = params.find("dir"); it != params.end() && !it->second.empty())
    {
        facingRight = ParseInt(it->second) != 0;
    }
    if (const auto it = params.find("name"); it != params.end())
    {
        SetName(it->second.c_str());
    }
}

bool CHCharacter::ReadCoordinateParam(const char* owner, const char* key, const std::string& text, float& metres)
{
    // 0.05 is one twentieth, the pixel-to-metre factor: "300" gives 15 metres. The range test runs
    // on the double, so a value such as 1e300 is refused before it is narrowed to float.
    const double value = ParseDouble(text) * 0.05; // pixels to metres, in double as the parameter
    if (!std::isfinite(value) || std::fabs(value) > kMaxCharCoordinate)
    {
        LogPrintf("%s: parameter %s out of range: %s\n", owner, key, text.c_str());
        return false;
    }
    metres = static_cast<float>(value);
    return true;
}

void CHCharacter::Save(CSaveStream* stream)
{
    SCharacterRecord record;
    record.scripted = Flag(scripted);
    record.position = position;
    record.velocity = velocity;
    record.facingRight = Flag(facingRight);
    record.airborne = Flag(airborne);
    record.lying = Flag(lying);
    record.crouching = crouching;
    record.health = health;
    record.godMode = Flag(godMode);
    record.previousVelocityX = previousVelocityX;
    record.landingSpeed = landingSpeed;
    record.gravityOff = Flag(gravityOff);
    record.groundStepTarget = groundStep.target;
    record.groundStepCurrent = groundStep.current;
    record.moveMode = moveMode;
    record.actionTime = actionTime;
    record.box = collisionBox;
    record.ragdoll = Flag(ragdoll);
    // Uses the same Transfer as loading, so the layout written here is exactly the one
    // ReadCharacterRecord expects.
    record.Transfer(stream);
    // The limb state follows only for a ragdoll; an animated character's record ends with the
    // ragdoll flag.
    if (ragdoll)
    {
        if (CCharBody* body = GetBody(); body && body->IsBuilt())
        {
            body->Save(stream);
        }
        else
        {
            // A ragdoll without a body (no physics world) still writes a record of the same size.
            std::array<uint8_t, kCharBodyRecordSize> empty{};
            // The 4-byte values are written most significant byte first, so offset +3 is the low
            // byte of the value that starts at byte 12 × kLimbCount. That value reads as the
            // facing flag, 0 or 1, and every other byte stays zero.
            empty[12 * kLimbCount + 3] = Flag(facingRight);
            stream->Transfer(empty.data(), empty.size());
        }
    }
}

bool CHCharacter::CheckCharacterRecord(CSaveStream* stream)
{
    SCharacterRecord record;
    if (const char* problem = ReadCharacterRecord(stream, record))
    {
        LogPrintf("CHCharacter: saved record refused (%s)\n", problem);
        return false;
    }
    // Reports the saved place in pixels, converted back from the record's metres.
    NoteSavedPlace(record.position * kPixelsPerMetre);
    CCharBody::SRecord limbs;
    // An animated record is complete here. For a ragdoll, the limb record must also read cleanly
    // for the check to pass.
    return !record.ragdoll || CCharBody::ReadRecord(stream, limbs);
}

void CHCharacter::Load(CSaveStream* stream)
{
    SCharacterRecord record;
    if (const char* problem = ReadCharacterRecord(stream, record))
    {
        LogPrintf("CHCharacter: record of %s refused (%s)\n", LogName().c_str(), problem);
        return;
    }
    // Whatever was saved, a loaded character is not scripted.
    scripted = false;
    position = record.position;
    // Starts the next movement step from the loaded place rather than a stale one.
    previousPosition = record.position;
    velocity = record.velocity;
    facingRight = record.facingRight != 0;
    airborne = record.airborne != 0;
    lying = record.lying != 0;
    crouching = record.crouching;
    health = record.health;
    godMode = record.godMode != 0;
    previousVelocityX = record.previousVelocityX;
    landingSpeed = record.landingSpeed;
    gravityOff = record.gravityOff != 0;
    groundStep.target = record.groundStepTarget;
    groundStep.current = record.groundStepCurrent;
    moveMode = record.moveMode;
    actionTime = record.actionTime;
    collisionBox = record.box;
    ragdoll = record.ragdoll != 0;

    // Every field is set first, so building the model and applying the physics mode see the loaded
    // ragdoll flag.
    BuildChar();
    UpdatePhysicsMode();
    if (ragdoll)
    {
        CCharBody* body = GetBody();
        if (body)
        {
            if (!body->Load(stream))
            {
                // A failed limb read returns before registration, so the character never joins the
                // map.
                return;
            }
        }
        else
        {
            // Without a body the limb record is still read and discarded. This keeps the stream at
            // the start of whatever follows.
            CCharBody::SRecord skipped;
            if (!CCharBody::ReadRecord(stream, skipped))
            {
                return;
            }
        }
    }
    // Catches failures from any read above, not only the limb reads.
    if (!stream->HasFailed())
    {
        AddToGameMapList(this);
    }
}

void PlayCharAnim(AnimCharObject* model, const char* name, bool upperLayer)
{
    if (!model || !name)
    {
        return;
    }
    // An unknown name gives a negative index and nothing starts.
    const int32_t index = model->FindAnimation(name);
    if (index < 0)
    {
        return;
    }
    model->StartAnimation(index, true, upperLayer);
}

CHCharacter* AsCharacter(CEntity* entity)
{
    // A null entity also gives null.
    return dynamic_cast<CHCharacter*>(entity);
}

#pragma once
// A character's physical body: twelve limb bodies joined by eleven revolute joints. Animated, the limbs
// are frozen in the physics world and placed from the animation's pose every step; as a ragdoll they
// fall freely, held by the joints' limits and a few leg torques. The body mirrors itself when the
// character turns, reports limb contacts and hit zones, saves its limb state and draws its sprites.
// Lengths are metres (y down), angles radians growing clockwise on the screen.

#include "characters/anim/Pose.h"
#include "geometry/Interpolation.h"
#include "geometry/Rect.h"
#include "geometry/Vec2.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class b2Body;
class b2Fixture;
class b2RevoluteJoint;
class CEntity;
class CPhysicsWorld;
class CResource;
class CSaveStream;
struct SColourTexturedVertex;
struct SContactPoint;

/// Limb slots of the body's limb array.
enum ELimb : int
{
    kLimbHead = 0,
    kLimbTorso,
    kLimbBackUpperLeg,
    kLimbFrontUpperLeg,
    kLimbBackLowerLeg,
    kLimbFrontLowerLeg,
    kLimbBackFoot,
    kLimbFrontFoot,
    kLimbBackUpperArm,
    kLimbFrontUpperArm,
    kLimbBackLowerArm,
    kLimbFrontLowerArm,
    kLimbCount
};

/// Joints of the body's joint array, each joining a parent (body A) and a child (body B).
enum EBodyJoint : int
{
    kJointNeck = 0,
    kJointBackHip,
    kJointFrontHip,
    kJointBackKnee,
    kJointFrontKnee,
    kJointBackAnkle,
    kJointFrontAnkle,
    kJointBackShoulder,
    kJointFrontShoulder,
    kJointBackElbow,
    kJointFrontElbow,
    kJointCount
};

/// Hit-zone bits of the limbs.
constexpr int kZoneHead = 1;
constexpr int kZoneTorso = 2;
constexpr int kZoneBackArm = 4;
constexpr int kZoneFrontArm = 8;
constexpr int kZoneLeg = 16;
constexpr int kZoneFoot = 32;

/// The hit-material tag of flesh, the user value of every limb shape.
constexpr uintptr_t kMaterialFlesh = 4;

/// Size of a character body in the game and in the animation editor.
constexpr float kCharacterScale = 3.1f;

/// Bytes of the limb-state record that Save writes.
constexpr size_t kCharBodyRecordSize = 436;

/// Four texture corners (u, v) of one sprite: top-left, top-right, bottom-right, bottom-left.
struct SUVQuad
{
    std::array<CVec2, 4> corners;
};

/// The texture rectangles of one facing; 0 to 11 are used.
using UVSet = std::array<SUVQuad, 16>;

/// Four sprite corners in a limb's frame (metres), in the same order as the texture corners.
using SpriteQuad = std::array<CVec2, 4>;

class CCharBody
{
public:
    /// Builds the body around the position (metres; read once) at the scale (3.1 for characters, 3.2 in
    /// the animation editor) in the physics world of g_PhysicsWorld, with the limb shapes in the
    /// collision group, the owner as every limb body's user data, and the limb atlas at texturePath.
    /// The body starts animated (its limbs frozen) and facing right. Without a physics world it logs and
    /// stays empty: every operation then does nothing.
    CCharBody(const CVec2* position, float scale, const std::wstring& texturePath, int16_t collisionGroup,
              CEntity* owner);
    ~CCharBody();
    CCharBody(const CCharBody&) = delete;
    CCharBody& operator=(const CCharBody&) = delete;

    /// Loads the vertex buffer, the limb texture and the highlight texture.
    void Precache();

    bool IsAnimated() const { return m_animated; }

    /// previousBase := base; base := position + baseOffset. Called by the owner once per step.
    void SetBase(const CVec2& position);

    /// Switches between the animated mode (true: limbs frozen and placed from the pose) and the ragdoll
    /// (false). Turning into a ragdoll gives the torso the motion of its last animated step, scaled once
    /// by launchFactor when that is set; no push at all while the step time is 0.
    void SetAnimated(bool animated);

    /// previousPose := targetPose; targetPose := pose, mirrored when facing left.
    void SetTargetPose(const SPose& pose);

    /// Once per step after the animation step: keeps each limb's transform for drawn interpolation,
    /// then places the limbs from targetPose (animated) or applies the ragdoll's leg torques.
    void ReadBackPose();

    /// Places every limb from a pose: the torso at base + (xpos, ypos) in metres, each child hanging
    /// from its joint at its parent's angle plus the pose value of the joint.
    void ApplyPose(const SPose& pose);

    /// The pose the limbs show now (mirrored back when facing left).
    void ComputePose(SPose& pose) const;

    /// Turns the body to face right (true) or left: the feet are mirrored, the joint limits flipped and
    /// the other UV set chosen. Nothing when it already faces that way.
    void SetFacing(bool facingRight);

    bool IsFacingRight() const { return m_facingRight; }

    /// The zone bit of the limb whose shape it is, 0 for any other shape.
    int HitZoneOf(const b2Fixture* shape) const;

    /// The first limb with a contact point (head, torso, back arm, front arm, back leg, front leg, back
    /// foot, front foot): its zone bit, with its first point copied to out; 0 when none touches.
    int FindContact(SContactPoint& out) const;

    /// As FindContact, keeping only points that pred accepts: up to maximum of the first such limb's
    /// points go to out. Answers that limb's zone bit, 0 when none.
    int FindContactFiltered(const std::function<bool(const SContactPoint&)>& pred, const SContactPoint** out,
                            int maximum) const;

    /// The OR of the zone bits of every limb that has a contact point.
    int GetContactZones() const;

    /// The union of the twelve limb shapes' boxes at their current placement (metres).
    void GetBounds(CRect& box) const;

    /// Writes the limb-state record (436 bytes): each limb's velocities, the facing, each limb's
    /// transform (which also becomes its interpolation start).
    void Save(CSaveStream* stream);

    /// Reads the record Save wrote and leaves a ragdoll in that state. A record that holds a value that
    /// is not finite, or a stream that fails, is refused (logged, stream failed, body unchanged).
    bool Load(CSaveStream* stream);

    /// The limb-state record as read.
    struct SRecord
    {
        std::array<float, kLimbCount * 3> velocities{}; ///< per limb: x, y, angular
        uint32_t facing = 1;
        std::array<SPhysicsTransform, kLimbCount> transforms{};
    };

    /// Reads the limb-state record; false (logged, the stream failed) when it is cut short or holds a
    /// value that is not finite. Load reads through this, and so do the characters' record checks.
    static bool ReadRecord(CSaveStream* stream, SRecord& record);

    // --- Drawing ---

    /// Fills both UV sets from the atlas layout (face expression 0).
    void SetupLimbUVs();

    /// Chooses face cell 0..3 of the atlas (bit 0 the column, bit 1 the row) in both UV sets.
    void SetFaceExpression(int expression);

    /// Draws the twelve limb sprites between their previous and current placement (g_InterpolationFactor)
    /// at scale pixels per metre, every vertex in colour (0xAARRGGBB, 0xFF7F7F7F shows the texture as it
    /// is). drawFrontArm false leaves the front arm for DrawFrontArm; highlight draws the highlight atlas.
    /// Nothing when the torso lies more than 64 pixels outside the view or a resource is not loaded.
    void Draw(float scale, uint32_t colour, bool drawFrontArm, bool highlight);

    /// Draws only the front lower and upper arm with the limb atlas, as Draw would have.
    void DrawFrontArm(uint32_t colour);

    // --- Parts the characters read and write ---

    b2Body* GetLimb(int slot) const { return m_limbs[static_cast<size_t>(slot)]; }
    b2RevoluteJoint* GetJoint(int joint) const { return m_joints[static_cast<size_t>(joint)]; }
    bool IsBuilt() const { return m_world != nullptr; }
    CPhysicsWorld* GetWorld() const { return m_world; }

    CResource* m_limbTexture = nullptr;
    CResource* m_highlightTexture = nullptr;
    CResource* m_vertexBuffer = nullptr;
    UVSet* m_activeUVs = nullptr;
    UVSet m_leftUVs{};
    UVSet m_rightUVs{};
    CVec2 m_base;
    CVec2 m_previousBase;
    SPose m_previousPose;
    SPose m_targetPose;
    SpriteQuad m_headQuad{};
    SpriteQuad m_torsoQuad{};
    SpriteQuad m_footQuad{};
    SpriteQuad m_lowerArmQuad{};
    std::array<SPhysicsTransform, kLimbCount> m_limbTransforms{};
    int32_t m_faceExpression = 0;
    float m_metresPerPixel = 0.05f;
    CVec2 m_baseOffset;
    float m_launchFactor = 0.0f; ///< scales the push of the next switch to ragdoll once (0: none)
    std::array<float, 3> m_legLengths{}; ///< hip to knee, knee to ankle, ankle to sole (metres)

private:
    void CreateLimbs(const CVec2& position, float scale, int16_t collisionGroup, CEntity* owner);
    void CreateJoints(const CVec2& position, float scale);
    void AdjustMassAndMaterials();
    SPhysicsTransform CurrentTransform(int slot) const;
    int FillSprite(SColourTexturedVertex* out, int slot, int uvRect, float scale, uint32_t colour) const;

    CPhysicsWorld* m_world = nullptr;
    bool m_facingRight = true;
    bool m_animated = true;
    std::array<b2Body*, kLimbCount> m_limbs{};
    std::array<b2RevoluteJoint*, kJointCount> m_joints{};
};

/// Puts the twelve limb shapes in collision category 4 (ragdoll) or 0; mask and group stay.
void SetRagdollCollisionGroup(CCharBody* body, bool ragdoll);

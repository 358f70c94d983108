#pragma once
// The saved record of one physics body with its shapes, as the game map writes the bodies of its
// e-polygons into a saved game: the body's motion and mass, then each shape with its filter, tag and
// geometry. A record read from a file is checked whole before anything of it reaches the physics
// library, which ends the program on values it cannot take.

#include "geometry/Vec2.h"

#include <array>
#include <cstdint>
#include <vector>

class b2Body;
class CSaveStream;

/// Shapes one body record may hold.
inline constexpr uint32_t kMaxSavedBodyShapes = 16;
/// Vertices of a saved polygon shape, at most.
inline constexpr uint32_t kMaxSavedPolygonVertices = 8;

/// Shape kinds of the record.
inline constexpr uint32_t kSavedShapeCircle = 0;
inline constexpr uint32_t kSavedShapePolygon = 1;

/// Bits of the body's flag word.
inline constexpr uint16_t kSavedBodyDisabled = 0x0002; ///< left the world box; written, not read
inline constexpr uint16_t kSavedBodySleeping = 0x0008;
inline constexpr uint16_t kSavedBodyAllowSleep = 0x0010;
inline constexpr uint16_t kSavedBodyBullet = 0x0020;
inline constexpr uint16_t kSavedBodyFixedRotation = 0x0040;

/// One shape of a body record (metres, body coordinates).
struct SSavedShape
{
    uint32_t kind = kSavedShapePolygon;
    float density = 0.0f;
    uint16_t category = 0x0001;
    uint16_t mask = 0xFFFF;
    int16_t group = 0;
    float friction = 0.2f;
    float restitution = 0.0f;
    uint8_t sensor = 0;
    uint32_t userData = 0; ///< the shape's tag (block flags or material bits), a plain number
    CVec2 centre;          ///< circle
    float radius = 1.0f;   ///< circle
    uint32_t vertexCount = 0;
    std::array<CVec2, kMaxSavedPolygonVertices> vertices{};
};

/// One body record. Velocities in metres (radians) per second; inertia about the centre of mass.
struct SSavedBody
{
    float angularDamping = 0.0f;
    float linearDamping = 0.0f;
    float angularVelocity = 0.0f;
    CVec2 linearVelocity;
    CVec2 force;         ///< always 0: forces do not outlive a step
    float torque = 0.0f; ///< always 0
    float inertia = 0.0f;
    float inverseInertia = 0.0f;
    float mass = 0.0f; ///< 0: a static body
    float inverseMass = 0.0f;
    CVec2 centre; ///< centre of mass, body coordinates
    uint16_t flags = 0;
    float sleepTime = 0.0f; ///< not kept by the physics library: 0 written, ignored when read
    uint32_t userData = 0;  ///< 0 written (bodies hold only their owner's address there), ignored when read
    CVec2 position;         ///< the body's origin
    float angle = 0.0f;     ///< radians
    std::vector<SSavedShape> shapes;
};

/// Moves a body record through the stream in the order of the file, shapes in list order. Loading
/// fails the stream on a shape count above kMaxSavedBodyShapes, an unknown shape kind or a vertex
/// count above kMaxSavedPolygonVertices.
void TransferBodyRecord(CSaveStream* stream, SSavedBody& body);

/// True when the physics library can take the record: finite values within the world's reach,
/// damping, mass, density and friction not negative, valid mass data, circles with a radius above 0
/// and polygons of 3 to 8 vertices that are convex in the standard orientation.
bool IsValidBodyRecord(const SSavedBody& body);

/// The record of a body as it is now (held velocities and mass data of a frozen body).
SSavedBody BodyRecordOf(b2Body* body);

/// A new body in the physics world from a record IsValidBodyRecord accepts (null otherwise, and
/// without a physics world): static when its mass is 0, dynamic otherwise, with the saved mass data
/// (not recomputed from the shapes), its shapes in the record's list order, and its velocities and
/// sleep state. A body outside the world box is frozen there. Its user data is 0.
b2Body* CreateBodyFromRecord(const SSavedBody& record);

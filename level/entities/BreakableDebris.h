#pragma once
// The debris of a breakable block: small textured pieces, each with a physics body of its own, that
// fly, fade out and vanish. Positions of pieces are world pixels (20 to the metre).

#include "core/render/Vertices.h"
#include "geometry/Vec2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class b2Body;
class CResource;

/// Most vertices of a piece (and of a polygon shape).
inline constexpr int32_t kMaxPieceVertices = 8;

struct SBreakablePiece
{
    float prevAge = 0.0f; ///< seconds, before the last step
    float age = 0.0f;     ///< seconds since the piece was made
    SColourTexturedVertex vertices[kMaxPieceVertices]; ///< as drawn: world pixels, z 0
    int32_t vertexCount = 0;
    b2Body* body = nullptr; ///< owned by the piece's debris state
};

/// The twelve parameters of the pieces, with their defaults.
struct SDebrisParams
{
    float timeout = 4.0f;        ///< "gtimeout": seconds a piece lives
    float fadeTime = 3.0f;       ///< "gfadetime": age at which a piece starts to fade
    float randomVelocity = 1.0f; ///< "grandvel": largest speed on each axis, metres per second
    float randomSpin = 1.0f;     ///< "grandavel": largest angular speed, turns per second
    float density = 1.0f;        ///< "gdensity"
    float friction = 0.5f;       ///< "gfriction"
    float restitution = 0.2f;    ///< "grestitution"
    float texShiftX = 0.0f;      ///< "tshift_x"
    float texShiftY = 0.0f;      ///< "tshift_y"
    float texScaleX = 0.25f;     ///< "tscale_x"
    float texScaleY = 0.25f;     ///< "tscale_y"
    float texAngle = 0.0f;       ///< "tangle", degrees

    /// The parameter of a key, or null for another key.
    float* Find(const std::string& key);
    /// The fields in the order of the saved record.
    std::array<float*, 12> Fields();
    /// True when the pieces can be built from these values: finite, density, friction and
    /// restitution not negative, both texture scales not 0.
    bool IsSound() const;
};

/// The pieces of one breakable and what they share.
struct SBreakableDebris
{
    SDebrisParams params;
    uint32_t colour = 0;          ///< 0xAARRGGBB: the map's ambient colour
    CResource* texture = nullptr; ///< one reference held
    std::vector<std::unique_ptr<SBreakablePiece>> pieces;

    SBreakableDebris() = default;
    SBreakableDebris(const SBreakableDebris&) = delete;
    SBreakableDebris& operator=(const SBreakableDebris&) = delete;

    ~SBreakableDebris() { Release(); }

    /// Gives the texture back, destroys every piece's body and frees the pieces.
    void Release();
};

/// Makes one piece from a convex polygon of n vertices (world pixels) in the standard orientation:
/// its vertex colours and texture coordinates, and a dynamic body at the vertices' average with a
/// random velocity and spin (three random numbers). A polygon the physics cannot take (fewer than 3
/// or more than 8 vertices, not convex, too small) makes no piece and draws no random numbers.
/// True when the piece was made.
bool CreateBreakablePiece(SBreakableDebris& debris, const CVec2* vertices, int32_t n);

/// Ages the pieces by the step time; a piece older than the timeout vanishes with its body.
void UpdateBreakablePieces(SBreakableDebris& debris);

/// Draws the pieces, fading between the fade time and the timeout.
void DrawBreakablePieces(SBreakableDebris& debris);

/// The colour of a piece at interpolated age t: unchanged before the fade time, then its alpha
/// falling linearly to 0 at the timeout (0 throughout when they are equal). `made` is the colour it
/// was made with.
uint32_t PieceColourAt(const SDebrisParams& params, uint32_t made, float t);

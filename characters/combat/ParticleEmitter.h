#pragma once
// The particle system behind every visual effect: a fixed array of particles, one texture and one
// dynamic vertex buffer. The owner sets the emission parameters, asks for bursts, steps the emitter
// once per fixed step and draws it once per frame in world coordinates (pixels, y down).

#include "core/render/Vertices.h"
#include "geometry/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

class CResource;

/// A (min, max) pair that a value is drawn from: min + (max - min) x r, r uniform in 0..1.
struct SParticleRange
{
    float min = 0.0f;
    float max = 0.0f;
};

/// A colour as four floats red, green, blue, alpha, nominally 0..1.
struct SParticleColor
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

/// One living or free particle.
struct SParticle
{
    CVec2 position;          ///< pixels
    CVec2 velocity;          ///< pixels per second
    float startHalfSize = 0; ///< half the edge length at birth, pixels
    float endHalfSize = 0;   ///< half the edge length at death, pixels
    SParticleColor startColor;
    SParticleColor endColor;
    float lifeTotal = 0; ///< seconds
    float lifeLeft = 0;  ///< seconds
    bool alive = false;
};

/// One vertex as the emitter writes it: format 0x13 (position, diffuse 0xAARRGGBB, one uv pair).
using SParticleVertex = SColourTexturedVertex;

/// Ways a particle becomes a quad.
constexpr int32_t kQuadSquare = 0;         ///< a square around the particle
constexpr int32_t kQuadStreakTrailing = 1; ///< a streak whose front edge is at the particle
constexpr int32_t kQuadStreakLeading = 3;  ///< a streak whose back edge is at the particle

/// The vertex format the emitter's buffer holds.
constexpr uint8_t kParticleVertexFormat = 0x13;

class CParticleEmitter
{
public:
    /// Loads the texture (a path relative to the game folder) and sizes the emitter for capacity
    /// particles (at least 1); the parameters take their defaults.
    CParticleEmitter(const std::wstring& texturePath, uint32_t capacity);
    /// Frees the particles and gives the texture and the vertex buffer back to the renderer.
    ~CParticleEmitter();
    CParticleEmitter(const CParticleEmitter&) = delete;
    CParticleEmitter& operator=(const CParticleEmitter&) = delete;

    /// New capacity (at least 1): a new vertex buffer of capacity x 6 vertices, the first particles
    /// kept. Shrinking keeps the cursor inside the array and recounts the living particles.
    void Resize(uint32_t capacity);

    /// Replaces the texture; it is loaded at once.
    void SetTexture(const std::wstring& path);

    /// Defaults of the ranges, boxes and colours.
    void ResetParams();

    /// Defaults of acceleration, damping, streak factor, quad mode, emission period and count.
    void ResetState();

    /// Emits count particles into free slots; those that find none are dropped.
    void Emit(uint32_t count);

    /// One fixed step of g_DeltaTime seconds: continuous emission, then ageing and motion.
    void Update();

    /// Draws every living particle with the texture under the current camera and render states.
    void Draw();

    /// Makes the texture and the vertex buffer loaded ahead of use.
    void Precache();

    /// A point drawn from the box (y drawn first, then x) plus (cos angle, sin angle) x length.
    static void RandomVector(CVec2& out, const CVec2& boxMin, const CVec2& boxMax, float length, float angle);

    /// The vertex builders of quad modes 0, 1 and 3: six vertices per living particle, in array
    /// order, into out (room for the living count x 6).
    static void BuildQuads(SParticleVertex* out, const CParticleEmitter& emitter);
    static void BuildQuadsRotated(SParticleVertex* out, const CParticleEmitter& emitter);
    static void BuildQuadsRotated2(SParticleVertex* out, const CParticleEmitter& emitter);

    /// A colour channel as a byte: 255 from 1 up, 0 from 0 down (and for NaN), else rounded.
    static uint32_t ChannelToByte(float channel);

    /// The capacity's slots, living and free.
    const SParticle* GetParticles() const
    {
        AllocateParticles();
        return m_particles.data();
    }

    uint32_t GetCapacity() const { return m_capacity; }

    uint32_t GetCursor() const { return m_cursor; }

    uint32_t GetAliveCount() const { return m_aliveCount; }

    float GetEmitTimer() const { return m_emitTimer; }

    CResource* GetTexture() const { return m_texture; }

    CResource* GetVertexBuffer() const { return m_vertexBuffer; }

    // The emission parameters, set directly by the owner. Positions in pixels, velocities in pixels
    // per second, angles in radians, times in seconds; sizes are full edge lengths.
    CVec2 spawnBoxMin;
    CVec2 spawnBoxMax;
    SParticleRange spawnRadius;
    SParticleRange spawnAngle;
    SParticleColor startColorMin;
    SParticleColor startColorMax;
    SParticleColor endColorMin;
    SParticleColor endColorMax;
    SParticleRange lifeRange;
    CVec2 velocityBoxMin;
    CVec2 velocityBoxMax;
    SParticleRange speedRange;
    SParticleRange velocityAngle;
    SParticleRange startSizeRange;
    SParticleRange endSizeRange;
    CVec2 acceleration;
    float damping = 0.0f;      ///< linear velocity damping per second
    float streakFactor = 0.0f; ///< a streak spans velocity x streakFactor
    int32_t quadMode = kQuadSquare;
    float emitPeriod = 1.0f; ///< continuous emission period; 0 or less turns it off
    float emitCount = 1.0f;  ///< particles per elapsed period (the product is truncated)

private:
    /// Makes the array of capacity free slots if it is not there yet.
    void AllocateParticles() const;

    mutable std::vector<SParticle> m_particles; ///< empty until first needed; then capacity slots
    uint32_t m_capacity = 0;
    uint32_t m_cursor = 0;     // the slot used last
    uint32_t m_aliveCount = 0; // the slots whose alive flag is set
    float m_emitTimer = 0.0f;
    CResource* m_vertexBuffer = nullptr;
    CResource* m_texture = nullptr;
};

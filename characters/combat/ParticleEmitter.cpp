// Particle emission, ageing and the vertex builders of the three quad modes. The random values are
// drawn in a fixed order so that a seeded sequence always gives the same particles.
#include "characters/combat/ParticleEmitter.h"

#include "core/app/GameApp.h"
#include "core/app/Random.h"
#include "core/render/Renderer.h"
#include "core/render/VertexBufferResource.h"

#include <algorithm>

#include <cmath>

namespace
{
// A random fraction is GameRand() x the single-precision 1/32767.
constexpr float kRandScale = 1.0f / 32767.0f;

// The streak corners lie at +-45 degrees from the direction of motion.
constexpr float kQuarterPi = 0.7853981852531433f;

// One quad is two triangles of three vertices each, which is why Draw asks for 2 x m_aliveCount
// primitives.
constexpr uint32_t kVerticesPerParticle = 6;

float RandomIn(float min, float max)
{
    const float r = static_cast<float>(GameRand()) * kRandScale;
    // Linear in r, so min 2, max 6 and r 0.5 give 4. When min and max are equal, that value is
    // always returned.
    return min + (max - min) * r;
}

float RandomIn(const SParticleRange& range)
{
    return RandomIn(range.min, range.max);
}

// What the three builders share: the colour and the half size at the particle's age.
struct SQuadLook
{
    uint32_t colour;
    float halfSize;
};

SQuadLook LookAtAge(const SParticle& p)
{
    // A particle that was never updated may have no life at all; it is drawn as at its death.
    const float t = p.lifeTotal > 0.0f ? 1.0f - p.lifeLeft / p.lifeTotal : 1.0f;
    const float r = p.startColor.r + (p.endColor.r - p.startColor.r) * t;
    const float g = p.startColor.g + (p.endColor.g - p.startColor.g) * t;
    const float b = p.startColor.b + (p.endColor.b - p.startColor.b) * t;
    const float a = p.startColor.a + (p.endColor.a - p.startColor.a) * t;
    SQuadLook look;
    // The colour is packed as ARGB, one byte per channel, with alpha in the top byte.
    look.colour = CParticleEmitter::ChannelToByte(a) << 24 | CParticleEmitter::ChannelToByte(r) << 16 |
                  CParticleEmitter::ChannelToByte(g) << 8 | CParticleEmitter::ChannelToByte(b);
    look.halfSize = p.startHalfSize + (p.endHalfSize - p.startHalfSize) * t;
    return look;
}

SParticleVertex MakeVertex(const CVec2& at, uint32_t colour, float u, float v)
{
    return SParticleVertex{at.x, at.y, 0.0f, colour, u, v};
}

// A streak between the front point and the back point, its edges at +-45 degrees of the motion;
// v = 0 at the front.
SParticleVertex* WriteStreak(SParticleVertex* out, const CVec2& front, const CVec2& back, const CVec2& velocity,
                             const SQuadLook& look)
{
    // atan2 gives 0 for a still particle, so a zero velocity is drawn as if moving along +x.
    const float angle = std::atan2(velocity.y, velocity.x);
    const float dx = look.halfSize * std::cos(angle - kQuarterPi);
    const float dy = look.halfSize * std::sin(angle - kQuarterPi);
    const SParticleVertex f1 = MakeVertex(front + CVec2(dx, dy), look.colour, 0.0f, 0.0f);
    // (-dy, dx) is (dx, dy) turned 90 degrees, so front corners sit at +-45 degrees of the motion
    // and back corners at +-135 degrees. For motion along +x and half size h, f1 is front +
    // (0.71h, -0.71h) and f2 is front + (0.71h, 0.71h).
    const SParticleVertex f2 = MakeVertex(front + CVec2(-dy, dx), look.colour, 1.0f, 0.0f);
    const SParticleVertex r1 = MakeVertex(back - CVec2(dx, dy), look.colour, 1.0f, 1.0f);
    const SParticleVertex r2 = MakeVertex(back + CVec2(dy, -dx), look.colour, 0.0f, 1.0f);
    // Two triangles: f1, f2, r1 and r1, r2, f1.
    out[0] = f1;
    out[1] = f2;
    out[2] = r1;
    out[3] = r1;
    out[4] = r2;
    out[5] = f1;
    return out + kVerticesPerParticle;
}

// Calls write(particle) for every living particle in array order.
template <class Write> void ForEachLiving(const CParticleEmitter& emitter, Write&& write)
{
    const SParticle* particles = emitter.GetParticles();
    uint32_t left = emitter.GetAliveCount();
    // Stops once every living particle has been visited, which relies on m_aliveCount matching the
    // alive flags. With no living particles the array is never read, even if it was never
    // allocated.
    for (uint32_t i = 0; i < emitter.GetCapacity() && left > 0; ++i)
    {
        if (particles[i].alive)
        {
            --left;
            write(particles[i]);
        }
    }
}
} // namespace

CParticleEmitter::CParticleEmitter(const std::wstring& texturePath, uint32_t capacity)
{
    // The capacity is set first: SetTexture needs no particles, and the parameter resets only fill
    // fields.
    Resize(capacity);
    SetTexture(texturePath);
    ResetParams();
    ResetState();
}

CParticleEmitter::~CParticleEmitter()
{
    // Without a renderer its resources are gone with it.
    if (g_Renderer)
    {
        if (m_texture)
        {
            g_Renderer->ReleaseResource(m_texture);
        }
        if (m_vertexBuffer)
        {
            g_Renderer->ReleaseResource(m_vertexBuffer);
        }
    }
}

void CParticleEmitter::Resize(uint32_t capacity)
{
    // At least one slot, so the vertex buffer is never empty and capacity - 1 below cannot wrap.
    capacity = std::max(capacity, 1u);
    if (m_vertexBuffer && g_Renderer)
    {
        g_Renderer->ReleaseResource(m_vertexBuffer);
    }
    // Without a renderer the emitter keeps no vertex buffer, and Draw returns early.
    m_vertexBuffer = nullptr;
    if (g_Renderer)
    {
        SVertexBufferDesc desc;
        desc.loadNow = 1;
        desc.format = kParticleVertexFormat;
        desc.dynamic = 1;
        desc.writeOnly = 1;
        desc.vertexCount = capacity * kVerticesPerParticle;
        g_Renderer->CreateResource(desc, kResourceVertexBuffer, m_vertexBuffer);
    }
    const bool shrunk = capacity < m_capacity;
    m_capacity = capacity;
    if (!m_particles.empty())
    {
        // A particle array that has not yet been allocated stays empty; AllocateParticles later
        // sizes it to the new capacity.
        m_particles.resize(capacity); // the first particles kept, new slots free
    }
    if (shrunk)
    {
        // The slot search and the living count must stay within the smaller array.
        m_cursor = std::min(m_cursor, capacity - 1);
        m_aliveCount = static_cast<uint32_t>(
            std::count_if(m_particles.begin(), m_particles.end(), [](const SParticle& p) { return p.alive; }));
    }
}

void CParticleEmitter::AllocateParticles() const
{
    // Until the first emission every slot is free, so the array is made only then (most effects of a
    // level never emit, and each holds a thousand slots).
    if (m_particles.empty())
    {
        m_particles.resize(m_capacity);
    }
}

void CParticleEmitter::SetTexture(const std::wstring& path)
{
    if (!g_Renderer)
    {
        return;
    }
    // The old texture is released before the new one loads. Without a renderer the old pointer is
    // kept unchanged.
    if (m_texture)
    {
        g_Renderer->ReleaseResource(m_texture);
    }
    g_Renderer->LoadTexture(path, m_texture);
    if (m_texture)
    {
        m_texture->EnsureLoaded(0);
    }
}

void CParticleEmitter::ResetParams()
{
    // After this reset every particle starts at the origin, stays white, lives 1 s, does not move
    // and is 1 unit wide.
    const SParticleColor white{1.0f, 1.0f, 1.0f, 1.0f};
    spawnBoxMin = CVec2();
    spawnBoxMax = CVec2();
    spawnRadius = SParticleRange{};
    spawnAngle = SParticleRange{};
    startColorMin = white;
    startColorMax = white;
    endColorMin = white;
    endColorMax = white;
    lifeRange = SParticleRange{1.0f, 1.0f};
    velocityBoxMin = CVec2();
    velocityBoxMax = CVec2();
    speedRange = SParticleRange{};
    velocityAngle = SParticleRange{};
    startSizeRange = SParticleRange{1.0f, 1.0f};
    endSizeRange = SParticleRange{1.0f, 1.0f};
}

void CParticleEmitter::ResetState()
{
    acceleration = CVec2();
    damping = 0.0f;
    streakFactor = 0.0f;
    // Square quads and one particle per second until an effect sets otherwise.
    quadMode = kQuadSquare;
    emitPeriod = 1.0f;
    emitCount = 1.0f;
}

void CParticleEmitter::RandomVector(CVec2& out, const CVec2& boxMin, const CVec2& boxMax, float length, float angle)
{
    // y is drawn before x, and this order is part of the fixed sequence of random draws.
    out.y = RandomIn(boxMin.y, boxMax.y);
    out.x = RandomIn(boxMin.x, boxMax.x);
    // A box offset plus a polar offset of the given length and angle.
    out += CVec2(std::cos(angle), std::sin(angle)) * length;
}

void CParticleEmitter::Emit(uint32_t count)
{
    // Particles beyond the free slots are dropped without drawing any random value, so the request
    // can be cut to them at once.
    count = std::min(count, m_capacity - m_aliveCount);
    if (count > 0)
    {
        AllocateParticles();
    }
    for (uint32_t n = 0; n < count; ++n)
    {
        uint32_t slot = m_capacity;
        // The search begins just after the last slot used and wraps to the start. With capacity 4,
        // cursor 2, slot 3 alive and slot 0 free, slot 0 is chosen.
        for (uint32_t i = m_cursor + 1; i < m_capacity; ++i)
        {
            if (!m_particles[i].alive)
            {
                slot = i;
                break;
            }
        }
        if (slot == m_capacity)
        {
            for (uint32_t i = 0; i <= m_cursor && i < m_capacity; ++i)
            {
                if (!m_particles[i].alive)
                {
                    slot = i;
                    break;
                }
            }
        }
        if (slot == m_capacity)
        {
            // No free slot is left, so the remaining requests are dropped.
            return;
        }
        m_cursor = slot;
        SParticle& p = m_particles[slot];
        p.alive = true;
        ++m_aliveCount;

        // The draws come in a fixed order: start colour r, g, b, a; end colour r, g, b, a; life;
        // spawn angle and radius; spawn box y and x; velocity angle and speed; velocity box y and
        // x; start size; end size. Reordering them changes every seeded effect.
        p.startColor.r = RandomIn(startColorMin.r, startColorMax.r);
        p.startColor.g = RandomIn(startColorMin.g, startColorMax.g);
        p.startColor.b = RandomIn(startColorMin.b, startColorMax.b);
        p.startColor.a = RandomIn(startColorMin.a, startColorMax.a);
        p.endColor.r = RandomIn(endColorMin.r, endColorMax.r);
        p.endColor.g = RandomIn(endColorMin.g, endColorMax.g);
        p.endColor.b = RandomIn(endColorMin.b, endColorMax.b);
        p.endColor.a = RandomIn(endColorMin.a, endColorMax.a);
        p.lifeTotal = RandomIn(lifeRange);
        p.lifeLeft = p.lifeTotal;
        const float offsetAngle = RandomIn(spawnAngle);
        const float offsetLength = RandomIn(spawnRadius);
        RandomVector(p.position, spawnBoxMin, spawnBoxMax, offsetLength, offsetAngle);
        const float direction = RandomIn(velocityAngle);
        const float speed = RandomIn(speedRange);
        RandomVector(p.velocity, velocityBoxMin, velocityBoxMax, speed, direction);
        // The ranges give full sizes; halving them gives the half sizes the builders use.
        p.startHalfSize = RandomIn(startSizeRange) * 0.5f;
        p.endHalfSize = RandomIn(endSizeRange) * 0.5f;
    }
}

void CParticleEmitter::Update()
{
    const float dt = g_DeltaTime;
    uint32_t periods = 0;
    // A period of zero or less turns off timed emission; Emit can still be called directly.
    if (emitPeriod > 0.0f)
    {
        m_emitTimer -= dt;
        // Catches up on every period that passed in a long step. With period 0.1, timer 0.05 and
        // step 0.33, the timer reaches -0.28, and three additions bring it to 0.02, so periods is
        // 3.
        while (m_emitTimer < 0.0f)
        {
            ++periods;
            m_emitTimer += emitPeriod;
        }
    }
    // Fractions are cut off: 3 periods x 0.5 gives 1.5, so one particle. A single period gives
    // 0.5, so none.
    const float wanted = static_cast<float>(periods) * emitCount;
    // More than the capacity could never fit; the cut also keeps the conversion defined.
    Emit(wanted >= 1.0f ? static_cast<uint32_t>(std::min(wanted, static_cast<float>(m_capacity))) : 0u);

    // Particles born above also age in this same step.
    uint32_t left = m_aliveCount;
    for (uint32_t i = 0; i < m_capacity && left > 0; ++i)
    {
        SParticle& p = m_particles[i];
        if (!p.alive)
        {
            continue;
        }
        --left;
        p.lifeLeft -= dt;
        // A particle that dies is not moved in its last step.
        if (p.lifeLeft <= 0.0f)
        {
            p.alive = false;
            --m_aliveCount;
            continue;
        }
        p.velocity += acceleration * dt;
        // Damping removes the fraction damping x dt: with damping 2 and a 0.1 s step, the velocity
        // keeps 0.8 of itself.
        p.velocity -= p.velocity * damping * dt;
        // The position moves with the velocity just updated.
        p.position += p.velocity * dt;
    }
}

void CParticleEmitter::Draw()
{
    if (m_aliveCount == 0 || !g_Renderer || !m_texture || !m_vertexBuffer)
    {
        return;
    }
    if (quadMode != kQuadSquare && quadMode != kQuadStreakTrailing && quadMode != kQuadStreakLeading)
    {
        return; // no builder: nothing to show
    }
    m_texture->EnsureLoaded(0);
    if (!m_texture->IsLoaded() || m_vertexBuffer->GetKind() != kResourceVertexBuffer)
    {
        return;
    }
    // The cast is made only after the kind check above.
    auto* buffer = static_cast<CVertexBufferResource*>(m_vertexBuffer);
    buffer->EnsureLoaded(0);
    if (buffer->GetVertexBufferDesc().dynamic == 0)
    {
        return;
    }
    void* memory = nullptr;
    // If the buffer cannot be locked, nothing is drawn this frame.
    if (!buffer->Lock(&memory, true))
    {
        return;
    }
    auto* vertices = static_cast<SParticleVertex*>(memory);
    if (quadMode == kQuadSquare)
    {
        BuildQuads(vertices, *this);
    }
    else if (quadMode == kQuadStreakTrailing)
    {
        BuildQuadsRotated(vertices, *this);
    }
    else
    {
        BuildQuadsRotated2(vertices, *this);
    }
    buffer->Unlock();
    buffer->Bind(0);
    m_texture->Bind(0);
    // Each builder wrote exactly one quad per living particle, which gives 2 triangles each.
    g_Renderer->DrawPrimitive(kPrimitiveTriangleList, 0, 2 * m_aliveCount);
}

void CParticleEmitter::Precache()
{
    if (m_texture)
    {
        m_texture->EnsureLoaded(0);
    }
    if (m_vertexBuffer)
    {
        m_vertexBuffer->EnsureLoaded(0);
    }
}

uint32_t CParticleEmitter::ChannelToByte(float channel)
{
    if (channel >= 1.0f)
    {
        return 255;
    }
    // Written as !(channel > 0) so a NaN becomes 0 along with negatives.
    if (!(channel > 0.0f))
    {
        return 0;
    }
    // Rounded to the nearest byte: 0.5 gives 128, and 0.2 gives 51.
    return static_cast<uint32_t>(channel * 255.0f + 0.5f);
}

void CParticleEmitter::BuildQuads(SParticleVertex* out, const CParticleEmitter& emitter)
{
    ForEachLiving(emitter,
                  [&out](const SParticle& p)
                  {
                      const SQuadLook look = LookAtAge(p);
                      const float h = look.halfSize;
                      const float x = p.position.x;
                      const float y = p.position.y;
                      // An axis-aligned square of side 2h around the position, with uv (0, 0) at
                      // the corner x - h, y - h.
                      out[0] = SParticleVertex{x - h, y - h, 0.0f, look.colour, 0.0f, 0.0f};
                      out[1] = SParticleVertex{x + h, y - h, 0.0f, look.colour, 1.0f, 0.0f};
                      out[2] = SParticleVertex{x + h, y + h, 0.0f, look.colour, 1.0f, 1.0f};
                      // Repeating corners 2 and 0 gives the two triangles 0-1-2 and 2-4-0.
                      out[3] = out[2];
                      out[4] = SParticleVertex{x - h, y + h, 0.0f, look.colour, 0.0f, 1.0f};
                      out[5] = out[0];
                      out += kVerticesPerParticle;
                  });
}

void CParticleEmitter::BuildQuadsRotated(SParticleVertex* out, const CParticleEmitter& emitter)
{
    const float streak = emitter.streakFactor;
    ForEachLiving(emitter, [&out, streak](const SParticle& p)
                  { out = WriteStreak(out, p.position, p.position - p.velocity * streak, p.velocity, LookAtAge(p)); });
}

void CParticleEmitter::BuildQuadsRotated2(SParticleVertex* out, const CParticleEmitter& emitter)
{
    const float streak = emitter.streakFactor;
    ForEachLiving(emitter, [&out, streak](const SParticle& p)
                  { out = WriteStreak(out, p.position + p.velocity * streak, p.position, p.velocity, LookAtAge(p)); });
}

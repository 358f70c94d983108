// Debris pieces of breakable blocks: their making, ageing, fading and drawing.
#include "level/entities/BreakableDebris.h"

#include "core/app/GameApp.h"
#include "core/app/Random.h"
#include "core/physics/PhysicsWorld.h"
#include "core/physics/PolygonShape.h"
#include "core/render/Renderer.h"
#include "core/render/Resource.h"
#include "geometry/Color.h"
#include "geometry/ScalarMath.h"
#include "level/map/GameMap.h"

#include <box2d/box2d.h>

#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// Pieces collide only with the level (category 1): never with one another, nor with e-polygons
// (group -2), nor with the block they came from (its mask loses the piece category).
constexpr uint16_t kPieceCategory = 0x0100;
constexpr uint16_t kPieceMask = 0x0001;
constexpr int16_t kPieceGroup = kLimbGroup;
} // namespace

// Scans the twelve keys in turn; a key's index in kKeys is its field's index in Fields(), so
// "grandvel" (index 2) yields &randomVelocity. The pointer aims into this object and lasts as long
// as it does.
float* SDebrisParams::Find(const std::string& key)
{
    static const char* const kKeys[12] = {"gtimeout",     "gfadetime", "grandvel", "grandavel", "gdensity", "gfriction",
                                          "grestitution", "tshift_x",  "tshift_y", "tscale_x",  "tscale_y", "tangle"};
    const std::array<float*, 12> fields = Fields();
    for (size_t i = 0; i < 12; ++i)
    {
        if (key == kKeys[i])
        {
            return fields[i];
        }
    }
    return nullptr;
}

std::array<float*, 12> SDebrisParams::Fields()
{
    return {&timeout,     &fadeTime,  &randomVelocity, &randomSpin, &density,   &friction,
            &restitution, &texShiftX, &texShiftY,      &texScaleX,  &texScaleY, &texAngle};
}

// Every field must be finite first. The last test then rejects values the pieces cannot use, such
// as a texture scale of 0, which CreateBreakablePiece divides by when it works out u and v.
bool SDebrisParams::IsSound() const
{
    const float values[12] = {timeout,     fadeTime,  randomVelocity, randomSpin, density,   friction,
                              restitution, texShiftX, texShiftY,      texScaleX,  texScaleY, texAngle};
    for (float value : values)
    {
        if (!std::isfinite(value))
        {
            return false;
        }
    }
    return density >= 0.0f && friction >= 0.0f && restitution >= 0.0f && texScaleX != 0.0f && texScaleY != 0.0f;
}

void SBreakableDebris::Release()
{
    if (texture && g_Renderer)
    {
        g_Renderer->ReleaseResource(texture);
    }
    texture = nullptr;
    // Freeing a piece does not destroy its body, so each body goes back to the world before the
    // vector is cleared. A second call finds no texture and no pieces and does nothing.
    for (const std::unique_ptr<SBreakablePiece>& piece : pieces)
    {
        if (piece->body && g_B2World)
        {
            g_B2World->DestroyBody(piece->body);
        }
    }
    pieces.clear();
}

bool CreateBreakablePiece(SBreakableDebris& debris, const CVec2* vertices, int32_t n)
{
    if (!g_B2World || n < 3 || n > kMaxPieceVertices)
    {
        return false;
    }
    // The centre is the plain average of the vertices. The square (0,0), (40,0), (40,40), (0,40)
    // gives (20,20), and at 20 pixels to the metre its local vertices become (-1,-1), (1,-1),
    // (1,1), (-1,1).
    CVec2 centre;
    for (int32_t k = 0; k < n; ++k)
    {
        centre += vertices[k];
    }
    centre = centre * (1.0f / static_cast<float>(n));
    b2Vec2 local[kMaxPieceVertices];
    for (int32_t k = 0; k < n; ++k)
    {
        local[k].Set((vertices[k].x - centre.x) * kMetresPerPixel, (vertices[k].y - centre.y) * kMetresPerPixel);
    }
    b2PolygonShape shape;
    // Every check runs before anything is allocated or any random number is drawn, so a rejected
    // polygon leaves the debris and the random sequence as they were.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !IsValidPolygon(local, n) ||
        !SetPolygonInOrder(&shape, local, n))
    {
        return false;
    }

    auto piece = std::make_unique<SBreakablePiece>();
    const SDebrisParams& p = debris.params;
    piece->vertexCount = n;
    // With texAngle 0 the turned vertex is the vertex itself. Then for tshift_x 0, tscale_x 0.25
    // and centre x 20, h.x is 20 and fmod(20, 0.25) is 0, so a vertex at x 40 gets u = (0 + 40 -
    // 20) / 0.25 = 80.
    const float angle = p.texAngle * kDegreesToRadians;
    const CVec2 h(centre.x - p.texShiftX, centre.y - p.texShiftY);
    for (int32_t k = 0; k < n; ++k)
    {
        const CVec2& v = vertices[k];
        // The vertex turned by -texAngle about the world origin.
        const float alpha = std::atan2(v.y, v.x) - angle;
        const float r = std::sqrt(v.x * v.x + v.y * v.y);
        const CVec2 turned(r * std::cos(alpha), r * std::sin(alpha));
        SColourTexturedVertex& out = piece->vertices[k];
        out.x = v.x;
        out.y = v.y;
        out.z = 0.0f;
        out.colour = debris.colour;
        out.u = p.texShiftX + (std::fmod(h.x, p.texScaleX) + (turned.x - h.x)) / p.texScaleX;
        out.v = p.texShiftY + (std::fmod(h.y, p.texScaleY) + (turned.y - h.y)) / p.texScaleY;
    }

    b2BodyDef def;
    def.type = b2_dynamicBody;
    // The body starts at the centre with angle 0, so the local shape lands back on the given world
    // vertices.
    def.position.Set(centre.x * kMetresPerPixel, centre.y * kMetresPerPixel);
    def.angle = 0.0f;
    def.allowSleep = true;
    def.linearDamping = 0.0f;
    def.angularDamping = 0.0f;
    def.bullet = false;
    def.fixedRotation = false;
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = p.density;
    fixture.friction = p.friction;
    fixture.restitution = p.restitution;
    fixture.isSensor = false;
    fixture.filter.categoryBits = kPieceCategory;
    fixture.filter.maskBits = kPieceMask;
    fixture.filter.groupIndex = kPieceGroup;
    piece->body = g_B2World->CreateBody(&def);
    piece->body->CreateFixture(&fixture);

    // The draws come in a fixed order: s1, s2, s3. s2 sets the x speed and s1 the y speed. Each 2s
    // - 1 spreads a draw over -1 to 1, so a draw of 0.75 gives half of grandvel. kTwoPi turns the
    // spin from turns into radians per second.
    const float s1 = RandomUnit();
    const float s2 = RandomUnit();
    piece->body->SetLinearVelocity(
        b2Vec2(p.randomVelocity * (2.0f * s2 - 1.0f), p.randomVelocity * (2.0f * s1 - 1.0f)));
    const float s3 = RandomUnit();
    piece->body->SetAngularVelocity((2.0f * s3 - 1.0f) * p.randomSpin * kTwoPi);
    debris.pieces.push_back(std::move(piece));
    return true;
}

void UpdateBreakablePieces(SBreakableDebris& debris)
{
    // prevAge keeps the age before this step for the draw's interpolation; a piece goes only once
    // its age is strictly past the timeout.
    size_t i = 0;
    while (i < debris.pieces.size())
    {
        SBreakablePiece& piece = *debris.pieces[i];
        piece.prevAge = piece.age;
        piece.age += g_DeltaTime;
        if (piece.age > debris.params.timeout)
        {
            if (piece.body && g_B2World)
            {
                g_B2World->DestroyBody(piece.body);
            }
            // Erasing shifts the next piece into index i, so the loop continues without advancing.
            debris.pieces.erase(debris.pieces.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

uint32_t PieceColourAt(const SDebrisParams& params, uint32_t made, float t)
{
    // The test is written negated so that a NaN age also keeps the made colour.
    if (!(t > params.fadeTime))
    {
        return made;
    }
    // Equal times would divide by zero below, so the piece is fully clear (0) at once.
    if (params.timeout == params.fadeTime)
    {
        return 0;
    }
    // With fadeTime 3 and timeout 4, t 3.5 gives s 0.5: the RGB stays and the alpha is halved.
    const float s = (t - params.fadeTime) / (params.timeout - params.fadeTime);
    const CColorF c = CColorF::FromARGB(made);
    CColorF c0 = c;
    c0.a = 0.0f;
    return LightmapTexel(CColorF::Lerp(s, c, c0));
}

void DrawBreakablePieces(SBreakableDebris& debris)
{
    if (!debris.texture || !g_Renderer)
    {
        return;
    }
    // The texture is loaded on demand; until it reports loaded, nothing is drawn.
    debris.texture->EnsureLoaded(0);
    if (!debris.texture->IsLoaded())
    {
        return;
    }
    g_Renderer->UnbindAllTextures();
    debris.texture->Bind(0);
    for (const std::unique_ptr<SBreakablePiece>& piece : debris.pieces)
    {
        const b2Fixture* fixture = piece->body ? piece->body->GetFixtureList() : nullptr;
        if (!fixture)
        {
            continue;
        }
        // The age is interpolated between prevAge and age by the frame's interpolation factor, so
        // fading moves smoothly between steps.
        const float t = piece->prevAge + g_InterpolationFactor * (piece->age - piece->prevAge);
        // Before the fade time the vertices keep their made colour, so they are rewritten only
        // while fading.
        if (t > debris.params.fadeTime)
        {
            const uint32_t colour = PieceColourAt(debris.params, debris.colour, t);
            for (int32_t k = 0; k < piece->vertexCount; ++k)
            {
                piece->vertices[k].colour = colour;
            }
        }
        // The shape keeps the vertices in the order they were made (set in order).
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        // Positions are rebuilt every draw from the body's transform, in pixels again. n is capped
        // so the indices stay inside both arrays.
        const int32_t n = std::min(piece->vertexCount, static_cast<int32_t>(polygon->m_count));
        for (int32_t k = 0; k < n; ++k)
        {
            const b2Vec2 world = piece->body->GetWorldPoint(polygon->m_vertices[k]);
            piece->vertices[k].x = world.x * kPixelsPerMetre;
            piece->vertices[k].y = world.y * kPixelsPerMetre;
        }
        if (n >= 3)
        {
            // A fan of n vertices makes n - 2 triangles: 5 vertices give 3.
            g_Renderer->DrawPrimitiveUP(kPrimitiveTriangleFan, piece->vertices, static_cast<uint32_t>(n - 2), 0x13);
        }
    }
}

#pragma once
// A fixed pool of bullets owned by whatever shoots (each firearm; each character for its close-range
// blows). Each step a bullet moves along its velocity, finds the first shape on the way, tells the
// entity behind it with a hit record ("__hdata"), plays the surface's hit effect through "_mstor",
// pushes the body, and either stops or passes through that entity. Bullets live in metres and metres
// per second (y down); they are not physics bodies.

#include "geometry/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

class CEntity;
class CMaterialStore;
class CResource;
class b2Fixture;

/// One bullet record.
struct SBullet
{
    CVec2 position;        ///< metres
    CVec2 velocity;        ///< metres per second
    float timeLeft = 0.0f; ///< seconds; it dies at an update that finds it at or below 0
    bool alive = false;
    CEntity* shooter = nullptr;
    float impulseFactor = 0; ///< scales the push given to the body that is hit
};

/// Pool kinds, copied into every hit record.
constexpr uint32_t kBulletKindFirearm = 1;
constexpr uint32_t kBulletKindBlow = 2;

/// Shapes one step of one bullet considers at most.
constexpr int32_t kBulletQueryShapes = 100;

class CBulletPool
{
public:
    /// Loads the texture, makes capacity (at least 1) free records and looks up "_mstor".
    CBulletPool(const std::wstring& texturePath, int32_t capacity, uint32_t kind);
    ~CBulletPool();
    CBulletPool(const CBulletPool&) = delete;
    CBulletPool& operator=(const CBulletPool&) = delete;

    /// Fills the first free record; with every record in use the bullet is lost.
    void Spawn(const CVec2& position, const CVec2& velocity, float timeLeft, CEntity* shooter, float impulseFactor);

    /// One fixed step of every live bullet (g_DeltaTime seconds).
    void Update();

    /// Each live bullet as a 2 x 2 pixel square turned along its flight, in the current camera.
    void Draw();

    int32_t GetLiveCount() const { return m_liveCount; }

    int32_t GetCapacity() const { return static_cast<int32_t>(m_bullets.size()); }

    int32_t GetLastSpawned() const { return m_lastSpawned; }

    uint32_t GetKind() const { return m_kind; }

    const std::vector<SBullet>& GetBullets() const { return m_bullets; }

    /// The first "_mstor" entity at the last look-up (at creation and at each hit).
    CMaterialStore* materialStore = nullptr;

private:
    void Kill(SBullet& bullet);
    void StepBullet(SBullet& bullet);
    CMaterialStore* FindMaterialStore();

    std::vector<SBullet> m_bullets;
    CResource* m_texture = nullptr;
    int32_t m_liveCount = 0;
    int32_t m_lastSpawned = 0;
    uint32_t m_kind = kBulletKindFirearm;
    b2Fixture* m_queryShapes[kBulletQueryShapes] = {};
};

// "cschar" with the game's content: its parameters, a fall and a landing, a bullet that flies through
// it, its limb atlas set before and after it is built, a save and load through the entity manager,
// and its drawing read back from a real GL back buffer.
#include "characters/actors/CsChar.h"

#include "characters/anim/CharBody.h"
#include "characters/combat/BulletPool.h"
#include "characters/combat/HitData.h"
#include "core/render/TextureResource.h"
#include "tests/characters/actors/ActorTestSupport.h"
#include "tests/core/render/RenderTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using actor_test::CActorScene;
using actor_test::kStep;

namespace
{
// Builds a "cschar" through the entity manager's factory and casts the result without checking it.
// The map is taken by value, so the pointer passed to Create points at this call's own copy and is
// good only during the call.
CHCsChar* Create(CActorScene& scene, EntityParamMap params)
{
    return static_cast<CHCsChar*>(scene.manager.Create("cschar", &params));
}

// Reads the path of the texture the body's limb texture field points to, treated as a texture
// resource. The static empty string lets both branches return a reference when the body has no
// limb texture yet.
const std::wstring& LimbAtlasPath(const CHCsChar& character)
{
    static const std::wstring none;
    const CResource* texture = character.GetBody()->m_limbTexture;
    return texture ? static_cast<const CTextureResource*>(texture)->GetPath() : none;
}
} // namespace

TEST(CsChar, ParametersAndStartValues)
{
    // One scene serves every case. Each character is deleted at the end of its case, so nothing
    // carries over to the next.
    CActorScene scene;

    struct Case
    {
        const char* name;
        EntityParamMap params;
        CVec2 position;
        bool facingRight;
        const char* entityName;
        const wchar_t* texture;
    };

    // Positions are pixels divided by 20: x 100 gives 5 m and y -30.5 gives -1.525 m. A
    // 40-character name keeps its first 31 characters, and the 1500-character texname leaves the
    // default atlas in place.
    const Case cases[] = {
        {"none", {}, CVec2(0.0f, 0.0f), true, "", kCsCharDefaultTexture},
        {"pixels to metres", {{"x", "100"}, {"y", "-30.5"}}, CVec2(5.0f, -1.525f), true, "", kCsCharDefaultTexture},
        {"dir 0 faces left", {{"dir", "0"}}, CVec2(), false, "", kCsCharDefaultTexture},
        {"dir 1 faces right", {{"dir", "1"}}, CVec2(), true, "", kCsCharDefaultTexture},
        {"an empty dir changes nothing", {{"dir", ""}}, CVec2(), true, "", kCsCharDefaultTexture},
        {"a dir without digits is 0", {{"dir", "left"}}, CVec2(), false, "", kCsCharDefaultTexture},
        {"a name is cut to 31 characters",
         {{"name", std::string(40, 'n')}},
         CVec2(),
         true,
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
         kCsCharDefaultTexture},
        {"texname before the model",
         {{"texname", "textures/char/enemy_default_tex.png"}},
         CVec2(),
         true,
         "",
         L"textures/char/enemy_default_tex.png"},
        {"an empty texname changes nothing", {{"texname", ""}}, CVec2(), true, "", kCsCharDefaultTexture},
        {"a texname longer than a save holds is ignored",
         {{"texname", std::string(1500, 'a')}},
         CVec2(),
         true,
         "",
         kCsCharDefaultTexture},
        {"positions that are not finite are ignored",
         {{"x", "inf"}, {"y", "nan"}},
         CVec2(),
         true,
         "",
         kCsCharDefaultTexture},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CHCsChar* character = Create(scene, c.params);
        EXPECT_EQ(character->position, c.position);
        EXPECT_EQ(character->facingRight, c.facingRight);
        EXPECT_STREQ(character->m_name, c.entityName);
        EXPECT_EQ(character->texturePath, c.texture);
        // These start values are the same in every case: the model stays null until the first
        // update, and the collision box begins with the crouch box's bottom edge.
        EXPECT_EQ(character->m_updateOrder, -100);
        EXPECT_EQ(character->m_drawOrder, 1);
        EXPECT_EQ(character->health, 100.0f);
        EXPECT_EQ(character->collisionBox.y2, g_CharBoxCrouch.y2);
        EXPECT_EQ(character->model, nullptr);
        EXPECT_EQ(character->queryCapacity, kCharQueryCapacity);
        scene.manager.Delete(character);
    }
    // The log is searched once, after all cases. The case with x set to "inf" is the one expected
    // to write this line.
    EXPECT_NE(scene.Log().find("CHCsChar: parameter x out of range"), std::string::npos);
}

TEST(CsChar, FallsUnderItsGravityAndLandsOnItsFeet)
{
    CActorScene scene;
    // The floor's top is at y = 10 m and y grows downward, so a character starting at 3 m falls
    // toward larger y.
    scene.AddBox(-20.0f, 10.0f, 20.0f, 11.0f);
    CHCsChar* character = Create(scene, {{"name", "civ"}, {"x", "40"}, {"y", "60"}}); // 3 m up, feet 5.55 m above
    std::vector<float> speeds;
    bool landed = false;
    for (int step = 0; step < 60; ++step)
    {
        scene.manager.Update();
        scene.StepWorld();
        // Landing is the first step on which airborne is false. Requiring it after step 10 shows
        // the fall took time and did not start on the floor.
        if (!landed && !character->airborne)
        {
            landed = true;
            EXPECT_GT(step, 10);
        }
        if (!landed)
        {
            // Only airborne steps are recorded, so the contact step cannot break the
            // constant-increase check below.
            speeds.push_back(character->velocity.y);
        }
    }
    ASSERT_GE(speeds.size(), 3u);
    for (size_t i = 1; i < speeds.size(); ++i)
    {
        // Each step adds 40 × kStep to the vertical speed, a constant 40 m/s² from the character's
        // own gravity, to within 1e-4.
        EXPECT_NEAR(speeds[i] - speeds[i - 1], 40.0f * kStep, 1e-4f) << i;
    }
    EXPECT_TRUE(landed);
    EXPECT_NEAR(character->position.y, 10.0f - kCharFootOffset, 1e-3f);
    // x 40 px is 2 m and stays there, because the fall is straight down.
    EXPECT_NEAR(character->position.x, 2.0f, 1e-4f);
    EXPECT_GT(character->landingSpeed, 15.0f);
    // The body stands on the floor with the character: the base follows, the feet near the floor.
    const CCharBody& body = *character->GetBody();
    EXPECT_TRUE(body.IsAnimated());
    const float foot = body.GetLimb(kLimbFrontFoot)->GetPosition().y;
    EXPECT_NEAR(foot, 10.0f, 0.3f);
}

TEST(CsChar, BulletsFlyThroughAndHitsChangeNothing)
{
    CActorScene scene;
    CHCsChar* character = Create(scene, {{"name", "civ"}});
    // Gravity is off so the character stays where it was created. The two updates give it a body
    // whose limbs the bullet can reach.
    character->gravityOff = true;
    character->Update();
    character->Update();

    SHitData hit;
    hit.velocity = CVec2(100.0f, 0.0f);
    EntityParamMap message = MakeHitMessage(&hit);
    // A hit arrives as a parameter message. The handler must leave health untouched, must not stop
    // the bullet (stop 0) and must still ask for the impact effect.
    character->SetParams(&message);
    EXPECT_EQ(character->health, 100.0f);
    EXPECT_EQ(hit.stop, 0u);
    EXPECT_EQ(hit.showEffect, 1u);

    // A real bullet through the torso: it reaches the character, which takes nothing, and flies on.
    const b2Vec2 torso = character->GetBody()->GetLimb(kLimbTorso)->GetPosition();
    // A four-bullet pool spawns one round 1 m left of the torso, moving 60 m/s to the right. After
    // one pool update the round must still be live and more than 0.5 m past the torso centre, so
    // it went through.
    CBulletPool pool(L"textures/weapons/bullet.png", 4, kBulletKindFirearm);
    pool.Spawn(CVec2(torso.x - 1.0f, torso.y), CVec2(60.0f, 0.0f), 1.0f, nullptr, 1.0f);
    pool.Update();
    ASSERT_EQ(pool.GetLiveCount(), 1);
    EXPECT_GT(pool.GetBullets()[0].position.x, torso.x + 0.5f);
    EXPECT_EQ(character->health, 100.0f);
    EXPECT_FALSE(character->ragdoll);
    // The limb it hit was pushed: the push waits in the frozen limb for a ragdoll.
    float pushed = 0.0f;
    // Summing x velocity over all limbs catches the push whichever limb the round crossed.
    for (int limb = 0; limb < kLimbCount; ++limb)
    {
        pushed += scene.world.GetBodyLinearVelocity(character->GetBody()->GetLimb(limb)).x;
    }
    EXPECT_GT(pushed, 0.0f);
}

TEST(CsChar, SavedAndLoadedWithTheEntitySet)
{
    // The save buffer outlives the first scene, so the load below starts from a fresh manager and
    // world.
    std::vector<uint8_t> content;
    {
        CActorScene scene;
        scene.AddBox(-20.0f, 10.0f, 20.0f, 11.0f);
        // (20 px, 140 px) is (1 m, 7 m), above the floor. dir 0 makes "standing" face left, which
        // lets the load be checked for keeping the facing.
        CHCsChar* standing = Create(scene, {{"name", "standing"}, {"x", "20"}, {"y", "140"}, {"dir", "0"}});
        CHCsChar* fallen = Create(scene, {{"name", "fallen"}, {"x", "-40"}, {"y", "140"}});
        for (int step = 0; step < 20; ++step)
        {
            scene.manager.Update();
            scene.StepWorld();
        }
        // Zero health plus the ragdoll flag, followed by UpdatePhysicsMode, switches "fallen" to a
        // ragdoll. The 120 steps below let it come to rest on the floor.
        fallen->health = 0.0f;
        fallen->ragdoll = true;
        fallen->UpdatePhysicsMode();
        for (int step = 0; step < 120; ++step)
        {
            scene.manager.Update();
            scene.StepWorld();
        }
        // scripted is set just before saving, and the load expects it false, so this flag does not
        // come back from a save.
        standing->scripted = true;
        ASSERT_TRUE(scene.manager.SaveStateToMemory(content));
    }
    CActorScene scene;
    // The new scene gets the same floor, so the loaded characters have something to stand and lie
    // on.
    scene.AddBox(-20.0f, 10.0f, 20.0f, 11.0f);
    ASSERT_TRUE(scene.manager.LoadStateFromMemory(content, L"memory"));
    auto* standing = dynamic_cast<CHCsChar*>(scene.manager.FindByName("standing"));
    auto* fallen = dynamic_cast<CHCsChar*>(scene.manager.FindByName("fallen"));
    ASSERT_NE(standing, nullptr);
    ASSERT_NE(fallen, nullptr);
    EXPECT_FALSE(standing->scripted);
    EXPECT_FALSE(standing->facingRight);
    EXPECT_FALSE(standing->ragdoll);
    EXPECT_NEAR(standing->position.y, 10.0f - kCharFootOffset, 1e-3f);
    EXPECT_TRUE(fallen->ragdoll);
    EXPECT_FALSE(fallen->GetBody()->IsAnimated());
    EXPECT_GT(fallen->GetBody()->GetLimb(kLimbTorso)->GetPosition().y, 9.0f); // lying on the floor
    // Ten more steps check that the loaded standing character stays on the floor rather than
    // dropping.
    for (int step = 0; step < 10; ++step)
    {
        scene.manager.Update();
        scene.StepWorld();
    }
    EXPECT_NEAR(standing->position.y, 10.0f - kCharFootOffset, 1e-3f);
    EXPECT_FALSE(standing->airborne);
}

namespace
{
class CsCharDrawTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_scene = std::make_unique<CActorScene>();
        CreateRenderer(128, 128);
        g_InterpolationFactor = 1.0f;
    }

    // The scene is released first, while the fixture's renderer still exists. The global renderer
    // pointer is cleared after the fixture's teardown.
    void TearDown() override
    {
        m_scene.reset();
        RenderFixture::TearDown();
        g_Renderer = nullptr;
    }

    // The frame with the camera on the character (64 x 64 world pixels over 128 x 128).
    std::vector<uint32_t> Frame(const std::function<void()>& draw, float centreX = 0.0f)
    {
        // A 64 × 64 view over 128 × 128 pixels gives each world unit 2 × 2 screen pixels. centreX
        // moves the view onto characters placed away from 0.
        SCamera camera;
        camera.centreX = centreX;
        camera.centreY = 0.0f;
        camera.viewWidth = 64.0f;
        camera.viewHeight = 64.0f;
        // Clearing to opaque black makes 0xFF000000 the background that Drawn counts against.
        R().Clear(0xFF000000u);
        R().SetCamera(camera);
        draw();
        std::vector<uint32_t> out;
        // Flushing first makes queued draws reach the back buffer before it is read.
        R().FlushStates();
        R().GetDevice().ReadPixels(0, 0, 128, 128, out);
        return out;
    }

    // Counts pixels of a that are not within 3 of the same pixel in b. b must be at least as long
    // as a.
    static size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            n += render_test::Near(a[i], b[i], 3) ? 0 : 1;
        }
        return n;
    }

    // Counts every pixel that differs from the clear colour.
    static size_t Drawn(const std::vector<uint32_t>& frame)
    {
        size_t n = 0;
        for (uint32_t p : frame)
        {
            n += p != 0xFF000000u ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<CActorScene> m_scene;
};
} // namespace

TEST_F(CsCharDrawTest, WithoutALevelItDrawsInTheAtlasOwnColours)
{
    CHCsChar* character = Create(*m_scene, {{"name", "civ"}});
    // Before any update there is no model, so Draw puts nothing on screen.
    const auto nothing = Frame([&] { character->Draw(); });
    EXPECT_EQ(Drawn(nothing), 0u); // no model yet
    character->gravityOff = true;
    character->Update();
    character->Update();
    const auto drawn = Frame([&] { character->Draw(); });
    // Without a level, the character's own draw must match the body drawn with kCsCharNeutralLight
    // pixel for pixel. It must also differ from the same body drawn in white in over 100 pixels.
    const auto neutral = Frame([&] { character->GetBody()->Draw(20.0f, kCsCharNeutralLight, true, false); });
    const auto white = Frame([&] { character->GetBody()->Draw(20.0f, 0xFFFFFFFFu, true, false); });
    EXPECT_GT(Drawn(drawn), 300u);
    EXPECT_EQ(Differences(drawn, neutral), 0u);
    EXPECT_GT(Differences(drawn, white), 100u);
}

TEST_F(CsCharDrawTest, TexnameBeforeTheModelBuildsWithItAfterItChangesOnlyTheDrawing)
{
    const std::wstring enemy = L"textures/char/enemy_default_tex.png";
    // "early" gets texname before its first update. "late" sits at x 200 px (10 m) with the
    // default atlas, so its frames are centred on 200.
    CHCsChar* early = Create(*m_scene, {{"name", "early"}, {"texname", "textures/char/enemy_default_tex.png"}});
    CHCsChar* late = Create(*m_scene, {{"name", "late"}, {"x", "200"}});
    for (CHCsChar* c : {early, late})
    {
        c->gravityOff = true;
        c->Update();
    }
    EXPECT_EQ(LimbAtlasPath(*early), enemy);
    EXPECT_EQ(LimbAtlasPath(*late), kCsCharDefaultTexture);
    const auto civilian = Frame([&] { late->Draw(); }, 200.0f);

    EntityParamMap params{{"texname", "textures/char/enemy_default_tex.png"}};
    // Setting texname once the model exists swaps the limb atlas. texturePath, which a save
    // writes, keeps the default.
    late->SetParams(&params);
    EXPECT_EQ(LimbAtlasPath(*late), enemy);
    EXPECT_EQ(late->texturePath, kCsCharDefaultTexture); // a save keeps the first atlas
    const auto changed = Frame([&] { late->Draw(); }, 200.0f);
    EXPECT_GT(Drawn(civilian), 300u);
    // More than 50 changed pixels show that the new atlas is what gets drawn.
    EXPECT_GT(Differences(civilian, changed), 50u);
}

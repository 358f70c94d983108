// What the character body draws, read back from a real GL back buffer: culling, faces and their
// mirror image, the front arm drawn on its own, and a standing character of the game's content.
#include "characters/anim/AnimCharObject.h"
#include "characters/anim/CharBody.h"

#include "core/app/FileSystem.h"
#include "tests/characters/anim/AnimTestSupport.h"
#include "tests/core/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <box2d/box2d.h>

#include <filesystem>

using anim_test::CScopedPhysics;

namespace
{
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kPlain = 0xFF7F7F7Fu; // shows the texture as it is

// The test atlas: every cell in its own colour, its left half bluer than its right half.
uint32_t CellColour(int column, int row, bool rightHalf)
{
    const uint32_t r = static_cast<uint32_t>(40 + column * 60);
    const uint32_t g = static_cast<uint32_t>(40 + row * 60);
    const uint32_t b = rightHalf ? 60u : 220u;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

class CharBodyDrawTest : public render_test::RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        m_dir = std::make_unique<testing_support::ScopedTempDir>();
        std::vector<uint32_t> atlas(256 * 256);
        for (int y = 0; y < 256; ++y)
        {
            for (int x = 0; x < 256; ++x)
            {
                atlas[static_cast<size_t>(y * 256 + x)] = CellColour(x / 64, y / 64, (x % 64) >= 32);
            }
        }
        render_test::WriteImage("atlas.png", 256, 256, atlas);
        CreateRenderer(256, 256);
        m_physics = std::make_unique<CScopedPhysics>();
        g_InterpolationFactor = 1.0f;
    }

    void TearDown() override
    {
        m_body.reset();
        m_physics.reset();
        RenderFixture::TearDown();
        m_dir.reset();
    }

    /// A body standing at the origin in its zero pose, placed (both transforms of the step).
    CCharBody& Body()
    {
        if (!m_body)
        {
            const CVec2 origin(0.0f, 0.0f);
            m_body = std::make_unique<CCharBody>(&origin, kCharacterScale, L"atlas.png", -2, nullptr);
            Place();
        }
        return *m_body;
    }

    void Place()
    {
        m_body->SetBase(CVec2(0.0f, 0.0f));
        m_body->SetTargetPose(SPose());
        m_body->ReadBackPose();
        m_body->ReadBackPose();
    }

    /// A camera on world pixels (cx, cy), 128 x 128 of them over the 256 x 256 buffer.
    void Look(float cx, float cy)
    {
        SCamera camera;
        camera.centreX = cx;
        camera.centreY = cy;
        camera.viewWidth = 128.0f;
        camera.viewHeight = 128.0f;
        R().Clear(kBackground);
        R().SetCamera(camera);
        m_camera = camera;
    }

    /// The back-buffer pixel over a world point (pixels).
    uint32_t At(float wx, float wy)
    {
        const float sx = (wx - m_camera.centreX) * 2.0f + 128.0f;
        const float sy = (wy - m_camera.centreY) * 2.0f + 128.0f;
        return Pixel(static_cast<int>(sx), static_cast<int>(sy));
    }

    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> out;
        R().FlushStates();
        R().GetDevice().ReadPixels(0, 0, 256, 256, out);
        return out;
    }

    size_t CountDrawn()
    {
        size_t n = 0;
        for (uint32_t p : Frame())
        {
            n += p != kBackground ? 1 : 0;
        }
        return n;
    }

    /// The head's centre in world pixels.
    CVec2 HeadCentre()
    {
        const b2Vec2 p = Body().GetLimb(kLimbHead)->GetPosition();
        return CVec2(p.x * 20.0f, p.y * 20.0f);
    }

    std::unique_ptr<testing_support::ScopedTempDir> m_dir;
    std::unique_ptr<CScopedPhysics> m_physics;
    std::unique_ptr<CCharBody> m_body;
    SCamera m_camera;
};
} // namespace

TEST_F(CharBodyDrawTest, FaceCellsShowMirroredWhenFacingLeft)
{
    struct Case
    {
        const char* name;
        std::function<void(CCharBody&)> act;
        int column;
        int row;
        bool mirrored;
    };
    const Case cases[] = {
        {"neutral", [](CCharBody&) {}, 0, 0, false},
        {"expression 3", [](CCharBody& b) { b.SetFaceExpression(3); }, 1, 1, false},
        {"expression 3 facing left",
         [](CCharBody& b)
         {
             b.SetFaceExpression(3);
             b.SetFacing(false);
         },
         1, 1, true},
        {"changed while facing left, then turned right",
         [](CCharBody& b)
         {
             b.SetFacing(false);
             b.SetFaceExpression(2);
             b.SetFacing(true);
         },
         0, 1, false},
    };
    for (const Case& c : cases)
    {
        m_body.reset();
        c.act(Body());
        Place();
        const CVec2 head = HeadCentre();
        Look(head.x, head.y);
        Body().Draw(20.0f, kPlain, true, false);
        // Three pixels to each side of the head's middle, above where the torso's sprite (drawn
        // over the head) begins: the two halves of the head's cell.
        const uint32_t left = At(head.x - 3.0f, head.y - 3.5f);
        const uint32_t right = At(head.x + 3.0f, head.y - 3.5f);
        EXPECT_TRUE(render_test::Near(left, CellColour(c.column, c.row, c.mirrored), 6))
            << c.name << std::hex << " left " << left;
        EXPECT_TRUE(render_test::Near(right, CellColour(c.column, c.row, !c.mirrored), 6))
            << c.name << std::hex << " right " << right;
    }
}

TEST_F(CharBodyDrawTest, TheFrontArmDrawnOnItsOwnPaintsWhatOneDrawPaints)
{
    SPose reach;
    reach[kPoseFrontUpperArm] = -1.2f; // the front arm out in front of the torso
    reach[kPoseFrontLowerArm] = -0.3f;
    Body().SetTargetPose(reach);
    Body().ReadBackPose();
    Body().ReadBackPose();
    const b2Vec2 torso = Body().GetLimb(kLimbTorso)->GetPosition();
    Look(torso.x * 20.0f, torso.y * 20.0f);

    Body().Draw(20.0f, kPlain, true, false);
    const std::vector<uint32_t> whole = Frame();
    Look(torso.x * 20.0f, torso.y * 20.0f);
    Body().Draw(20.0f, kPlain, false, false);
    const std::vector<uint32_t> withoutArm = Frame();
    Body().DrawFrontArm(kPlain);
    const std::vector<uint32_t> split = Frame();

    EXPECT_NE(withoutArm, whole) << "the arm is left out";
    EXPECT_EQ(split, whole);
}

TEST_F(CharBodyDrawTest, NothingIsDrawnWhenTheTorsoIsFarOutsideTheView)
{
    // A limb thrown into view while the torso lies beyond the view's edge by more or less than 64 pixels.
    for (const float beyond : {66.0f, 60.0f})
    {
        m_body.reset();
        const b2Vec2 torso = Body().GetLimb(kLimbTorso)->GetPosition();
        const float viewLeft = torso.x * 20.0f + beyond;
        Body().GetLimb(kLimbFrontFoot)->SetTransform(b2Vec2((viewLeft + 30.0f) / 20.0f, torso.y), 0.0f);
        Body().ReadBackPose();
        Body().GetLimb(kLimbFrontFoot)->SetTransform(b2Vec2((viewLeft + 30.0f) / 20.0f, torso.y), 0.0f);
        Look(viewLeft + 64.0f, torso.y * 20.0f);
        Body().Draw(20.0f, kPlain, true, false);
        if (beyond > 64.0f)
        {
            EXPECT_EQ(CountDrawn(), 0u) << beyond;
        }
        else
        {
            EXPECT_GT(CountDrawn(), 20u) << beyond;
        }
    }
}

TEST_F(CharBodyDrawTest, MissingAtlasDrawsNothing)
{
    const CVec2 origin(0.0f, 0.0f);
    for (const wchar_t* path : {L"missing.png", L"/absolute/atlas.png"})
    {
        m_body = std::make_unique<CCharBody>(&origin, kCharacterScale, path, -2, nullptr);
        Place();
        Look(0.0f, -10.0f);
        Body().Draw(20.0f, kPlain, true, false);
        Body().DrawFrontArm(kPlain);
        Body().Draw(20.0f, kPlain, true, true); // no highlight atlas here either
        EXPECT_EQ(CountDrawn(), 0u);
    }
}

TEST_F(CharBodyDrawTest, AStandingCharacterOfTheGame)
{
    // The player's atlas and animation set from the game's content, after a few steps of standing.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(testing_support::DataDir());
    CFileSystem files;
    files.AddSource(std::make_unique<CDiskFileSource>());
    CFileSystem* previousFiles = g_FileSystem;
    g_FileSystem = &files;
    {
        const CVec2 position(0.0f, 0.0f); // the feet belong 31 pixels below
        AnimCharObject model(&position, L"textures/char/player_default_tex.png", L"anim/default_char.anc", nullptr);
        for (int step = 0; step < 10; ++step)
        {
            model.GetAnimChar()->SetBodyBase(position);
            model.SelectAnimation();
            model.GetAnimChar()->Update();
            model.Update();
        }
        Look(0.0f, 0.0f);
        model.GetAnimChar()->GetBody()->Draw(20.0f, kPlain, true, false);
        const std::vector<uint32_t> frame = Frame();
        int top = 256;
        int bottom = -1;
        int left = 256;
        int right = -1;
        for (int y = 0; y < 256; ++y)
        {
            for (int x = 0; x < 256; ++x)
            {
                if ((frame[static_cast<size_t>(y * 256 + x)] >> 24) != 0 && frame[static_cast<size_t>(y * 256 + x)] != kBackground)
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // In world pixels: the soles on the ground 31 below the position, the head some 66 above them,
        // a figure a fifth as wide as it is tall.
        const float soles = (static_cast<float>(bottom) - 128.0f) / 2.0f;
        const float head = (static_cast<float>(top) - 128.0f) / 2.0f;
        EXPECT_NEAR(soles, 31.0f, 1.5f);
        EXPECT_NEAR(soles - head, 66.0f, 4.0f);
        const float width = static_cast<float>(right - left) / 2.0f;
        EXPECT_GT(width, 8.0f);
        EXPECT_LT(width, 20.0f);
        // Skin shows at the face and dark cloth at the chest.
        const uint32_t face = At(2.0f, head + 8.0f);
        const uint32_t chest = At(0.0f, head + 24.0f);
        EXPECT_GT((face >> 16) & 0xFF, 150u) << std::hex << face;
        EXPECT_LT((chest >> 16) & 0xFF, 90u) << std::hex << chest;
    }
    g_FileSystem = previousFiles;
    std::filesystem::current_path(previous);
}

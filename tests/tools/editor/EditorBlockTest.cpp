/*
 * Exercises the map editor's block helpers through table-driven gtest cases. The areas covered are
 * the polygon validity rule, the mapping from world points to texture coordinates (with its scale,
 * offset, rotation and fallbacks), the reading of a material's image names and header sizes, and
 * the saved-shape operations: scaling to a rectangle, rotating, and moving the centroid. Each
 * table row carries a name that SCOPED_TRACE attaches to any failure, so a failing row is reported
 * by name. The material tests write their files by relative path while a ScopedTempDir is alive.
 * The no-file test swaps the global g_FileSystem and puts the previous one back after every case.
 */
#include "tools/editor/EditorBlock.h"

#include "core/app/FileSystem.h"
#include "platform/StringUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using editor_test::MakeBlock;

// The rule the vertex edit mode applies before it accepts a polygon.
TEST(IsPhysicsPolygonValid, AcceptsConvexBlocksOfTheEditorsWindingOnly)
{
    // A triangle with a 1 degree corner at vertex 1 (vertex 0's corner is not checked).
    const float tip = 100.0f * std::tan(0.5f * 0.017453292f);

    // One row per polygon: its vertices in order and whether IsPhysicsPolygonValid must accept
    // them.
    struct Case
    {
        const char* name;
        std::vector<CVec2> vertices;
        bool valid;
    };

    // The rectangle runs right, down, left on a y-down screen, and its reverse is refused, so
    // winding decides. The 0.1 square passes and the 0.07 square fails, so a lower size bound lies
    // between them. With tip = 100·tan(0.5°) ≈ 0.873, the vertex at (100, 0) sees the other two
    // under 1 degree. The triangle is refused when that vertex is vertex 1 and accepted when the
    // same cycle starts there.
    const Case cases[] = {
        {"editor rectangle", {{0, 0}, {50, 0}, {50, 30}, {0, 30}}, true},
        {"rectangle reversed", {{0, 0}, {0, 30}, {50, 30}, {50, 0}}, false},
        {"square of side 0.1", {{0, 0}, {0.1f, 0}, {0.1f, 0.1f}, {0, 0.1f}}, true},
        {"square of side 0.07", {{0, 0}, {0.07f, 0}, {0.07f, 0.07f}, {0, 0.07f}}, false},
        {"1 degree corner at vertex 1", {{0, -tip}, {100, 0}, {0, tip}}, false},
        {"1 degree corner at vertex 0", {{100, 0}, {0, tip}, {0, -tip}}, true},
        {"concave quadrilateral", {{0, 0}, {50, 0}, {20, 10}, {0, 40}}, false},
        {"repeated vertex", {{0, 0}, {50, 0}, {50, 0}, {0, 30}}, false},
        {"two vertices", {{0, 0}, {50, 0}}, false},
        {"eight-sided", {{10, 0}, {20, 0}, {30, 10}, {30, 20}, {20, 30}, {10, 30}, {0, 20}, {0, 10}}, true},
        {"not a number", {{0, 0}, {50, 0}, {50, NAN}, {0, 30}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The function takes a pointer and a 32-bit count, so the vector size is narrowed
        // explicitly.
        EXPECT_EQ(IsPhysicsPolygonValid(c.vertices.data(), static_cast<uint32_t>(c.vertices.size())), c.valid);
    }
}

TEST(SEditorBlock, TexCoordRepeatsOncePerTextureSizeTimesScale)
{
    auto block = MakeBlock({{1000, 1000}, {1200, 1000}, {1200, 1100}, {1000, 1100}});
    // Six fields in the order the material cases below compare them: one named and readable first
    // texture of 256 × 256, no second.
    block->textureInfo = {true, false, true, false, 256, 256};
    // A repeat spans 256 × 0.25 = 64 world pixels, so moving 64 in x (1010 to 1074) or in y (1020
    // to 1084) must change that coordinate by exactly 1.
    block->texScaleX = block->texScaleY = 0.25f; // one repeat per 64 world pixels
    const CVec2 a = block->TexCoordAt({1010, 1020});
    const CVec2 b = block->TexCoordAt({1074, 1020});
    const CVec2 c = block->TexCoordAt({1010, 1084});
    EXPECT_NEAR(b.x - a.x, 1.0f, 1e-4f);
    EXPECT_NEAR(b.y - a.y, 0.0f, 1e-4f);
    EXPECT_NEAR(c.y - a.y, 1.0f, 1e-4f);
    // Far from the origin the whole repeats are taken off: coordinates stay within a few repeats.
    EXPECT_LT(std::abs(a.x), 8.0f);
    EXPECT_LT(std::abs(a.y), 8.0f);

    // An offset of half a repeat shifts the texture by half a repeat (up to whole repeats); a rotation
    // of 90 degrees turns x into y.
    block->texPosX = 0.5f;
    // fmod drops the whole repeats, which may differ between the two samples, and leaves only the
    // half-repeat shift.
    EXPECT_NEAR(std::fmod(block->TexCoordAt({1010, 1020}).x - a.x, 1.0f), 0.5f, 1e-3f);
    block->texPosX = 0.0f;
    block->texRotation = 90.0f;
    const CVec2 r0 = block->TexCoordAt({1010, 1020});
    const CVec2 r1 = block->TexCoordAt({1010, 1084});
    // With a 90 degree turn, a 64-pixel step in y moves the x coordinate by one repeat; abs is
    // used because only the magnitude is checked.
    EXPECT_NEAR(std::abs(r1.x - r0.x), 1.0f, 1e-3f);
    EXPECT_NEAR(r1.y - r0.y, 0.0f, 1e-3f);
}

TEST(SEditorBlock, TexCoordFallsBackWithoutReadableTextures)
{
    struct Case
    {
        const char* name;
        SBlockTextureInfo info;
        float expectedStepX; // texture coordinate change over 4 world pixels at scale 1
    };

    // Worked steps over 4 world pixels at scale 1: with no texture the size is 1 × 1, so 4 / 1 = 4
    // repeats. A 4-wide texture with an unnamed second gives 4 / 4 = 1. When a named texture is
    // unreadable, the x coordinate does not move at all.
    const Case cases[] = {
        {"no texture: 1 x 1 pixels", {false, false, false, false, 1, 1}, 4.0f},
        {"second texture missing but unnamed", {true, false, true, false, 4, 4}, 1.0f},
        {"first texture unreadable", {true, false, false, false, 1, 1}, 0.0f},
        {"second texture unreadable", {true, true, true, false, 4, 4}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto block = MakeBlock({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
        block->texScaleX = block->texScaleY = 1.0f;
        block->textureInfo = c.info;
        const CVec2 step = block->TexCoordAt({4, 0}) - block->TexCoordAt({0, 0});
        EXPECT_NEAR(step.x, c.expectedStepX, 1e-5f);
        // Only x has an expected value; y is just required to stay finite.
        EXPECT_TRUE(std::isfinite(step.y));
    }
}

TEST(SEditorBlock, TexCoordNeverAnswersNaNForAScaleOfZero)
{
    auto block = MakeBlock({{0, 0}, {64, 0}, {64, 64}, {0, 64}});
    block->textureInfo = {true, false, true, false, 256, 256};
    block->texScaleX = 0.0f;
    // Both scales are unusable. Each is replaced by the default, so 64 pixels on a 256-pixel
    // texture make one repeat, 256 × 0.25 = 64.
    block->texScaleY = NAN;
    const CVec2 step = block->TexCoordAt({64, 64}) - block->TexCoordAt({0, 0});
    EXPECT_NEAR(step.x, 1.0f, 1e-4f); // the default 0.25
    EXPECT_NEAR(step.y, 1.0f, 1e-4f);
    EXPECT_EQ(SanitiseTextureScale(0.0f), kDefaultTextureScale);
    EXPECT_EQ(SanitiseTextureScale(INFINITY), kDefaultTextureScale);
    // A negative scale is kept as given; zero and infinity are replaced.
    EXPECT_EQ(SanitiseTextureScale(-0.5f), -0.5f);
}

TEST(ReadMaterialTextures, ReadsTheMaterialAndTheImageHeaders)
{
    testing_support::ScopedTempDir dir;
    editor_test::WritePng("tex/a.png", 128, 32);
    editor_test::WritePng("tex/b.png", 16, 16);
    testing_support::WriteFileText("tex/bad.png", "not an image at all, just text");

    struct Case
    {
        const char* material;
        const char* text; // null: no material file
        SBlockTextureInfo expected;
    };

    // A material lists one or two image paths. The size comes from the first image only: bad.mat
    // has a readable 16 × 16 second image yet reports 1 × 1, and absent.mat keeps 128 × 32
    // although its second image is missing. A path leading out with "../" counts as named but
    // unreadable.
    const Case cases[] = {
        {"two.mat", "tex/a.png tex/b.png\n", {true, true, true, true, 128, 32}},
        {"one.mat", "tex/a.png\n", {true, false, true, false, 128, 32}},
        {"missing.mat", nullptr, {false, false, false, false, 1, 1}},
        {"bad.mat", "tex/bad.png tex/b.png\n", {true, true, false, true, 1, 1}},
        {"absent.mat", "tex/a.png tex/none.png\n", {true, true, true, false, 128, 32}},
        {"outside.mat", "../a.png\n", {true, false, false, false, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.material);
        // A null text writes nothing, so missing.mat does not exist when it is read.
        if (c.text)
        {
            testing_support::WriteFileText(c.material, c.text);
        }
        const SBlockTextureInfo info = ReadMaterialTextures(NarrowToWide(c.material)).info;
        EXPECT_EQ(info.hasFirst, c.expected.hasFirst);
        EXPECT_EQ(info.hasSecond, c.expected.hasSecond);
        EXPECT_EQ(info.firstReadable, c.expected.firstReadable);
        EXPECT_EQ(info.secondReadable, c.expected.secondReadable);
        EXPECT_EQ(info.width, c.expected.width);
        EXPECT_EQ(info.height, c.expected.height);
    }
    // The names are returned as written in the material, not resolved.
    const SMaterialTextures named = ReadMaterialTextures(L"two.mat");
    EXPECT_EQ(named.first, L"tex/a.png");
    EXPECT_EQ(named.second, L"tex/b.png");
}

// An image a material names that is no file (a device without end, a pipe no one writes, a folder) is
// neither waited on nor read, through the file sources or straight from the disk: its blocks get no
// texture size from it, and it counts as not there.
TEST(ReadMaterialTextures, AnImageThatIsNoFileIsNeitherWaitedOnNorRead)
{
    testing_support::ScopedTempDir dir;
    editor_test::WritePng("tex/b.png", 16, 16);
    testing_support::WriteFileText("two.mat", "tex/a.png tex/b.png\n");
    // Kept so it can be restored after each pass; a null g_FileSystem makes the read go straight
    // to the disk.
    CFileSystem* const previous = g_FileSystem;
    for (const bool sources : {false, true})
    {
        for (const testing_support::SNoFileCase& c : testing_support::NoFileCases())
        {
            SCOPED_TRACE(std::string(c.name) + (sources ? " through the file sources" : " on the disk"));
            CFileSystem chain;
            chain.AddSource(std::make_unique<CDiskFileSource>());
            g_FileSystem = sources ? &chain : nullptr;
            c.make("tex/a.png");
            SMaterialTextures material;
            {
                // The guard covers only the read, so a read that blocks on the non-file is caught
                // here and nowhere else.
                testing_support::ScopedHangGuard guard(std::string("the image header of ") + c.name, 10);
                material = ReadMaterialTextures(L"two.mat");
            }
            // Restored right after the call, because chain is destroyed at the end of each pass
            // and must not stay installed.
            g_FileSystem = previous;
            EXPECT_TRUE(material.info.hasFirst);
            EXPECT_FALSE(material.info.firstReadable);
            EXPECT_FALSE(material.firstThere);
            EXPECT_TRUE(material.info.secondReadable);
            // The second image is readable, but the size still falls back to 1 × 1 because the
            // first one is not.
            EXPECT_EQ(material.info.width, 1u);
            EXPECT_EQ(material.info.height, 1u);
            // Clears the path so the next case can create its own kind of non-file at the same
            // name.
            std::filesystem::remove_all("tex/a.png");
        }
    }
}

TEST(SEditorBlock, ScalingToARectangleKeepsAnAxisWithoutExtent)
{
    struct Case
    {
        const char* name;
        std::vector<CVec2> shape;
        CVec2 p, q;
        CRect expected;
    };

    // A zero extent on an axis is kept, and the shape sits at the centre of the rectangle on that
    // axis. The flat line at y = 5 lands at y = 15, the middle of 0..30. The single point lands at
    // (5, 5), the middle of the 10 × 10 target. The mirrored row gives the same normalised bounds
    // as the unmirrored one.
    const Case cases[] = {
        {"square to a wide rectangle",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {100, 100},
         {140, 120},
         {100, 100, 140, 120}},
        {"mirrored: q left of and above p", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {40, 20}, {0, 0}, {0, 0, 40, 20}},
        {"flat shape keeps its height", {{0, 5}, {10, 5}, {20, 5}}, {0, 0}, {40, 30}, {0, 15, 40, 15}},
        {"single point", {{3, 4}}, {0, 0}, {10, 10}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto block = MakeBlock({});
        for (const CVec2& v : c.shape)
        {
            block->vertices[block->vertexCount++] = v;
        }
        // ScaleSavedToRect works from the saved shape, so the vertices must be saved first.
        block->SaveShape();
        block->ScaleSavedToRect(c.p, c.q);
        const CRect bounds = block->GetBounds();
        EXPECT_NEAR(bounds.x1, c.expected.x1, 1e-4f);
        EXPECT_NEAR(bounds.y1, c.expected.y1, 1e-4f);
        EXPECT_NEAR(bounds.x2, c.expected.x2, 1e-4f);
        EXPECT_NEAR(bounds.y2, c.expected.y2, 1e-4f);
    }
    // Mirroring reverses the winding of the editor rectangle.
    auto block = MakeBlock({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    block->StoreRelativeShape();
    // Here p lies right of q in x only, which mirrors one axis, reverses the winding, and makes
    // the rectangle fail like the reversed one above.
    block->ScaleSavedToRect({20, 0}, {0, 10});
    EXPECT_FALSE(IsPhysicsPolygonValid(block->vertices, block->vertexCount));
}

TEST(SEditorBlock, RotationsTurnAboutTheCentre)
{
    auto block = MakeBlock({{10, 0}, {20, 0}, {20, 10}, {10, 10}});
    block->SaveShape();
    // A half turn about (15, 5) takes vertex 0 from (10, 0) to (20, 10).
    block->RotateFromSaved(3.14159265f, {15, 5});
    EXPECT_NEAR(block->vertices[0].x, 20.0f, 1e-4f);
    EXPECT_NEAR(block->vertices[0].y, 10.0f, 1e-4f);
    // Rotate turns the current shape, not the saved one. A second half turn therefore brings
    // vertex 0 back to (10, 0); from the saved shape it would land at (20, 10) again.
    block->Rotate(3.14159265f, {15, 5});
    EXPECT_NEAR(block->vertices[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(block->vertices[0].y, 0.0f, 1e-4f);
    block->MoveCentroidTo({0, 0});
    EXPECT_NEAR(block->Centroid().x, 0.0f, 1e-5f);
    // Edge 0 runs from (10, 0) to (20, 0) before the move, which is the top edge.
    EXPECT_NEAR(block->EdgeNormal(0).y, -1.0f, 1e-6f); // the top edge faces up (y down)
    // This undoes both rotations and the move: vertex 2 is back at its saved (20, 10).
    block->RestoreShape();
    EXPECT_EQ(block->vertices[2], CVec2(20, 10));

    auto empty = MakeBlock({});
    EXPECT_EQ(empty->Centroid(), CVec2());
    EXPECT_EQ(empty->EdgeNormal(3), CVec2());
    empty->MoveCentroidTo({5, 5});
    // With no vertices, the centroid and any edge normal are zero, and moving the centroid leaves
    // the bounds at zero.
    EXPECT_EQ(empty->GetBounds().x2, 0.0f);
}
} // namespace

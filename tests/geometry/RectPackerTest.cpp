/*
 * Tests for CRectPacker, which places rectangles by splitting free nodes in a tree. Each split
 * leaves the used part in one child and the rest in the other, with one unit kept empty between
 * them.
 */
#include "geometry/RectPacker.h"

#include <gtest/gtest.h>

namespace
{
struct SBox
{
    int32_t x1, y1, x2, y2;
};

// ASSERT_NE only returns from this helper, so the caller's later checks still run after a null
// node.
void ExpectNode(const CRectPacker::Node* node, SBox box)
{
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->x1, box.x1);
    EXPECT_EQ(node->y1, box.y1);
    EXPECT_EQ(node->x2, box.x2);
    EXPECT_EQ(node->y2, box.y2);
}
} // namespace

TEST(CRectPacker, ExactFitThenFull)
{
    CRectPacker packer(64, 64);
    // An exact fit returns the root itself, and after that not even 1 by 1 fits.
    EXPECT_EQ(packer.InsertRoot(64, 64), packer.Root());
    EXPECT_TRUE(packer.Root()->used);
    EXPECT_EQ(packer.InsertRoot(1, 1), nullptr);
}

TEST(CRectPacker, SplitsLeaveAOneUnitGap)
{
    CRectPacker packer(64, 64);
    // The leftover starts at 17, not 16, which keeps column 16 empty. The next 16-wide box
    // therefore spans 17..33.
    ExpectNode(packer.InsertRoot(16, 64), {0, 0, 16, 64});
    ExpectNode(packer.Root()->child[1].get(), {17, 0, 64, 64});
    ExpectNode(packer.InsertRoot(16, 64), {17, 0, 33, 64});

    // A square leftover splits horizontally first.
    CRectPacker square(64, 64);
    ExpectNode(square.InsertRoot(32, 32), {0, 0, 32, 32});
    // The first cut is horizontal: child[0] is the full-width band 0..32 and child[1] starts at y
    // 33. The band is then cut at x 33.
    ExpectNode(square.Root()->child[0].get(), {0, 0, 64, 32});
    ExpectNode(square.Root()->child[1].get(), {0, 33, 64, 64});
    ExpectNode(square.Root()->child[0]->child[1].get(), {33, 0, 64, 32});
    EXPECT_TRUE(square.ContainsPoint({33, 10}));
    EXPECT_FALSE(square.ContainsPoint({40, 10}));
}

TEST(CRectPacker, RefusalsLeaveTheTreeUntouched)
{
    CRectPacker packer(64, 64);
    struct Case
    {
        int32_t w, h;
    };
    // Sizes that are larger than the bin, zero or negative are refused before any split, so the
    // root stays an unused leaf.
    for (const Case c : {Case{65, 1}, Case{1, 65}, Case{0, 5}, Case{5, 0}, Case{-3, 4}})
    {
        EXPECT_EQ(packer.InsertRoot(c.w, c.h), nullptr) << c.w << "x" << c.h;
        EXPECT_TRUE(packer.Root()->IsLeaf());
        EXPECT_FALSE(packer.Root()->used);
    }
}

TEST(CRectPacker, PackedRectanglesNeverOverlap)
{
    CRectPacker packer(256, 256);
    std::vector<const CRectPacker::Node*> placed;
    for (int i = 0; i < 200; ++i)
    {
        // Widths cycle through 3..15 and heights through 2..12, so the bin fills up before all 200
        // fit.
        const CRectPacker::Node* node = packer.InsertRoot(3 + (i * 7) % 13, 2 + (i * 5) % 11);
        if (node != nullptr)
            placed.push_back(node);
    }
    ASSERT_GT(placed.size(), 100u);
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_LE(placed[i]->x2, 256);
        EXPECT_LE(placed[i]->y2, 256);
        for (size_t j = i + 1; j < placed.size(); ++j)
        {
            // The strict comparisons make touching edges count as overlap, so any two placed boxes
            // must be a full unit apart.
            const bool apart = placed[i]->x2 < placed[j]->x1 || placed[j]->x2 < placed[i]->x1 ||
                               placed[i]->y2 < placed[j]->y1 || placed[j]->y2 < placed[i]->y1;
            EXPECT_TRUE(apart) << i << " " << j; // at least one unit between any two
        }
    }
}

/*
 * Checks CPolygonClipper, whose Build links polygons A and B into two vertex rings. Build inserts
 * crossing points, labels vertices as inside, on or outside the other polygon, marks entries and
 * exits, and twins vertices that coincide. Each Trace call then reads the rings of the last Build
 * and replaces the given list with the traced pieces, and several traces may follow one Build.
 * Hand-made cases fix exact outlines, and seeded random pairs check that intersection plus
 * difference keeps area(A) and that MergePolygons leaves clean pieces. A last run compares areas
 * with ClipperLib on the same pairs, while other tests cover the dump file and failed clips
 * reported through the SetGeometryLog hook.
 */
#include "geometry/GeometryLog.h"
#include "geometry/PolygonClipper.h"

#include "tests/support/TestSupport.h"

#include <clipper.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <random>
#include <string>

namespace
{
// A 10 x 10 square listed counterclockwise, so its signed area is +100.
const CPolygon kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Formats each polygon's vertices with std::to_string, which prints six decimals. Used only in
// failure messages.
std::string Describe(const CPolygonList& list)
{
    std::string text;
    for (const CPolygon& p : list)
    {
        text += "[";
        for (const CVec2& v : p.vertices)
            text += "(" + std::to_string(v.x) + "," + std::to_string(v.y) + ")";
        text += "]";
    }
    return text;
}

// Shoelace formula in doubles, positive for counterclockwise outlines. For kSquare the four terms
// are 0, 100, 100 and 0, giving 0.5 * 200 = 100.
double SignedArea(const CPolygon& p)
{
    double sum = 0.0;
    for (size_t i = 0; i < p.Size(); ++i)
    {
        const CVec2& a = p[i];
        const CVec2& b = p[(i + 1) % p.Size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    }
    return 0.5 * sum;
}

// Signed areas are summed, so a piece listed clockwise would subtract from the total instead of
// adding to it.
double TotalArea(const CPolygonList& list)
{
    double sum = 0.0;
    for (const CPolygon& p : list)
        sum += SignedArea(p);
    return sum;
}

// Linear search for a vertex at exactly p, returning null when no vertex of the ring stands there.
const SClipVertex* FindAt(const CClipRing& ring, CVec2 p)
{
    for (const SClipVertex* v : ring.vertices)
    {
        if (v->Position() == p)
            return v;
    }
    return nullptr;
}

struct SClipCase
{
    const char* name;
    CPolygon b;
    CPolygonList expected;
};
} // namespace

TEST(CPolygonClipper, IntersectionOfTheSquare)
{
    const SClipCase cases[] = {
        {"crossing", {{8, 2}, {12, 2}, {12, 8}, {8, 8}}, {{{10, 2}, {10, 8}, {8, 8}, {8, 2}}}},
        {"corner", {{8, 8}, {12, 8}, {12, 12}, {8, 12}}, {{{10, 8}, {10, 10}, {8, 10}, {8, 8}}}},
        {"inside", {{3, 3}, {7, 3}, {7, 7}, {3, 7}}, {{{3, 3}, {7, 3}, {7, 7}, {3, 7}}}},
        {"covering", {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, {kSquare}},
        {"far", {{30, 30}, {40, 30}, {40, 40}, {30, 40}}, {}},
        {"shared edges", {{5, 0}, {15, 0}, {15, 10}, {5, 10}}, {{{5, 0}, {10, 0}, {10, 10}, {5, 10}}}},
    };
    CPolygonClipper clipper;
    for (const SClipCase& c : cases)
    {
        ASSERT_TRUE(clipper.Build(kSquare, c.b)) << c.name;
        // The list starts with content so that the "far" case proves TraceIntersection replaces
        // the list rather than appending to it.
        CPolygonList out{kSquare};
        EXPECT_TRUE(clipper.TraceIntersection(out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name << ": " << Describe(out);
    }
}

TEST(CPolygonClipper, RingsCarryLabelsMarksAndTwins)
{
    CPolygonClipper clipper;
    ASSERT_TRUE(clipper.Build(kSquare, CPolygon{{8, 2}, {12, 2}, {12, 8}, {8, 8}}));
    EXPECT_TRUE(clipper.CrossingCount2());
    EXPECT_TRUE(clipper.HasOutsideVertex());
    EXPECT_FALSE(clipper.HasInsideVertex());

    struct Case
    {
        CVec2 p;
        uint8_t label;
        uint8_t mark;
    };
    // B crosses A's right edge x = 10 at y = 2 and y = 8, so ring B holds its four corners plus
    // two inserted points in B's order. Labels are relative to A, and travelling from (8, 2) to
    // (12, 2) leaves A at (10, 2) and returns at (10, 8).
    const Case ringB[] = {{{8, 2}, kLabelInside, 0},   {{10, 2}, kLabelOn, kMarkExit}, {{12, 2}, kLabelOutside, 0},
                          {{12, 8}, kLabelOutside, 0}, {{10, 8}, kLabelOn, kMarkEntry}, {{8, 8}, kLabelInside, 0}};
    ASSERT_EQ(clipper.RingB().Size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        const SClipVertex* v = clipper.RingB()[i];
        EXPECT_EQ(v->Position(), ringB[i].p) << i;
        EXPECT_EQ(v->label, ringB[i].label) << i;
        EXPECT_EQ(v->mark, ringB[i].mark) << i;
        EXPECT_EQ(v->next, clipper.RingB()[(i + 1) % 6]);
        // The ring is circular and doubly linked; (i + 5) % 6 is the vertex before i.
        EXPECT_EQ(v->prev, clipper.RingB()[(i + 5) % 6]);
    }
    // In ring A the two inserted points follow each other: entry, then exit.
    const SClipVertex* a2 = FindAt(clipper.RingA(), {10, 2});
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->next->Position(), CVec2(10, 8));
    EXPECT_EQ(a2->mark, kMarkEntry);
    EXPECT_EQ(a2->next->mark, kMarkExit);
    // Twins point at each other, so the same crossing can be reached from either ring.
    EXPECT_EQ(a2->twin, clipper.RingB()[1]);
    EXPECT_EQ(clipper.RingB()[1]->twin, a2);
}

TEST(CPolygonClipper, TouchingVerticesAreTwinnedNotDuplicated)
{
    CPolygonClipper clipper;
    // (10, 5) lies on A's right edge: ring A gets a twin at that point.
    ASSERT_TRUE(clipper.Build(kSquare, CPolygon{{10, 5}, {14, 2}, {14, 8}}));
    const SClipVertex* onEdge = FindAt(clipper.RingA(), {10, 5});
    ASSERT_NE(onEdge, nullptr);
    EXPECT_EQ(onEdge->twin, clipper.RingB()[0]);
    EXPECT_EQ(clipper.RingA().Size(), 5u);

    // Within 0.0001 of A's vertex (10, 10): twinned with that vertex, nothing inserted.
    ASSERT_TRUE(clipper.Build(kSquare, CPolygon{{10, 9.99995f}, {14, 6}, {14, 14}}));
    EXPECT_EQ(clipper.RingA().Size(), 4u);
    // Index 2 is still (10, 10), kSquare's third vertex, because nothing was inserted ahead of it.
    EXPECT_EQ(clipper.RingA()[2]->twin, clipper.RingB()[0]);
    EXPECT_EQ(clipper.RingB()[0]->twin, clipper.RingA()[2]);
}

TEST(CPolygonClipper, DifferenceOfTheSquare)
{
    // For "inside, bridged" the square with a hole is returned as two pieces joined along bridges
    // from A's corners (0, 0) and (10, 0). Their areas are 63 and 21, which sum to 100 - 16
    // without any piece holding a hole.
    const SClipCase cases[] = {
        {"crossing",
         {{8, 2}, {12, 2}, {12, 8}, {8, 8}},
         {{{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 2}, {8, 2}, {8, 8}, {10, 8}}}},
        {"cut in two",
         {{3, -2}, {7, -2}, {7, 12}, {3, 12}},
         {{{0, 10}, {0, 0}, {3, 0}, {3, 10}}, {{10, 0}, {10, 10}, {7, 10}, {7, 0}}}},
        {"inside, bridged",
         {{3, 3}, {7, 3}, {7, 7}, {3, 7}},
         {{{0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {10, 0}, {10, 10}, {0, 10}}, {{10, 0}, {7, 3}, {3, 3}, {0, 0}}}},
        {"covering", {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, {}},
        {"far", {{30, 30}, {40, 30}, {40, 40}, {30, 40}}, {kSquare}},
        {"shared edges", {{5, 0}, {15, 0}, {15, 10}, {5, 10}}, {{{0, 10}, {0, 0}, {5, 0}, {5, 10}}}},
    };
    CPolygonClipper clipper;
    for (const SClipCase& c : cases)
    {
        ASSERT_TRUE(clipper.Build(kSquare, c.b)) << c.name;
        CPolygonList out;
        EXPECT_TRUE(clipper.TraceDifference(out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name << ": " << Describe(out);
    }
}

TEST(CPolygonClipper, DifferenceWhenTheFirstVertexTouchesB)
{
    // A starts at a vertex of the diamond B: the forward search must end at touching crossings.
    const CPolygon a{{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const CPolygon diamond{{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    CPolygonClipper clipper;
    ASSERT_TRUE(clipper.Build(a, diamond));
    CPolygonList out;
    ASSERT_TRUE(clipper.TraceDifference(out));
    // Merging drops (5, 0), which lies on a straight edge, leaving the four corner triangles of 5
    // * 5 / 2 = 12.5 each. Together they make 100 - 50.
    MergePolygons(out);
    ASSERT_EQ(out.size(), 4u) << Describe(out);
    for (const CPolygon& piece : out)
    {
        EXPECT_EQ(piece.Size(), 3u) << Describe(out);
        EXPECT_NEAR(SignedArea(piece), 12.5, 1e-4) << Describe(out);
    }
}

TEST(CPolygonClipper, BridgeFallbacks)
{
    // A triangle around a small square: the shortest bridges that leave B outward exist.
    CPolygonClipper clipper;
    const CPolygon big{{0, 0}, {100, 0}, {50, 80}};
    const CPolygon hole{{45, 20}, {55, 20}, {55, 30}, {45, 30}};
    ASSERT_TRUE(clipper.Build(big, hole));
    CPolygonList out;
    ASSERT_TRUE(clipper.TraceDifference(out));
    ASSERT_EQ(out.size(), 2u);
    // The triangle has area 100 * 80 / 2 = 4000 and the hole 100, so the two pieces must total
    // 3900.
    EXPECT_NEAR(TotalArea(out), SignedArea(big) - SignedArea(hole), 1e-2);
    for (const CPolygon& piece : out)
        EXPECT_TRUE(piece.Area()) << Describe(out);
}

TEST(CPolygonClipper, UnusedTracesAgreeOnAreas)
{
    // The union and the earlier difference by marks are kept for tools; check them on plain cases.
    const struct
    {
        CPolygon b;
        double unionArea;
        double differenceArea;
    } cases[] = {
        {{{8, 2}, {12, 2}, {12, 8}, {8, 8}}, 112.0, 88.0},
        {{{3, -2}, {7, -2}, {7, 12}, {3, 12}}, 116.0, 60.0},
        {{{30, 30}, {40, 30}, {40, 40}, {30, 40}}, 200.0, 100.0},
    };
    CPolygonClipper clipper;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(clipper.Build(kSquare, c.b));
        CPolygonList out;
        EXPECT_TRUE(clipper.TraceUnion(out));
        EXPECT_NEAR(TotalArea(out), c.unionArea, 1e-3) << Describe(out);
        // The same list is reused, and the difference area alone is expected, so this trace also
        // replaces what the union put there.
        EXPECT_TRUE(clipper.TraceDifferenceByMarks(out));
        EXPECT_NEAR(TotalArea(out), c.differenceArea, 1e-3) << Describe(out);
    }
}

TEST(MergePolygons, DropsNearStraightAndSpikeVertices)
{
    // (5, 0) sits on the straight edge from (0, 0) to (10, 0), and (10, 10.0005) is within
    // tolerance of (10, 10). Both are dropped.
    CPolygonList list{CPolygon{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10.0005f}, {0, 10}}};
    MergePolygons(list);
    EXPECT_EQ(list, (CPolygonList{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}})) << Describe(list);

    // (5, 0) touches the polygon's own bottom edge, so the outline is split there into two
    // triangles of area 25 each. Together they keep the original 50.
    CPolygonList contact{CPolygon{{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}};
    MergePolygons(contact);
    EXPECT_EQ(contact, (CPolygonList{{{5, 0}, {0, 10}, {0, 0}}, {{10, 0}, {10, 10}, {5, 0}}})) << Describe(contact);

    // A spike whose ends wrap past the end of the list, a 2-vertex polygon and an empty one.
    CPolygonList spikes{CPolygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-5, 5}, {0, 10}},
                        CPolygon{{20, 20}, {20, 20}, {30, 30}}, CPolygon{{1, 1}, {2, 2}}, CPolygon()};
    MergePolygons(spikes);
    // The spike to (-5, 5) is removed. The second polygon collapses to two vertices once its
    // repeated (20, 20) goes, and every entry left with fewer than three vertices is removed.
    EXPECT_EQ(spikes, (CPolygonList{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}})) << Describe(spikes);
}

namespace
{
// Reproducible generator independent of the standard library's distributions.
class CRandom
{
public:
    explicit CRandom(uint32_t seed) : m_engine(seed) {}
    // The top 24 bits scaled by 2^-24 fit a float exactly, giving values in [0, 1 - 2^-24].
    float Unit() { return static_cast<float>(m_engine() >> 8) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    // Both ends are included: hi - lo + 1 possible values.
    int Int(int lo, int hi) { return lo + static_cast<int>(m_engine() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    std::mt19937 m_engine;
};

// A simple star-shaped polygon of standard orientation: convex when the radius is fixed. Jittered
// angles keep every gap below pi, so the centre stays inside and the outline never crosses itself.
CPolygon RandomPolygon(CRandom& rng, CVec2 centre, float size, int n, bool convex)
{
    std::vector<float> angles(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        angles[static_cast<size_t>(k)] = (static_cast<float>(k) + rng.Range(0.0f, 0.45f)) * 6.2831853f / static_cast<float>(n);
    CPolygon p;
    for (float a : angles)
    {
        const float r = convex ? size : rng.Range(0.3f * size, size);
        p.vertices.push_back(centre + CVec2(std::cos(a), std::sin(a)) * r);
    }
    return p;
}

// Checks each piece: at least three vertices, non-zero Area, no edge shorter than 0.001, and no
// vertex where the direction barely changes. A dot product above 0.99999 means a turn of under
// about 0.26 degrees.
void ExpectClean(const CPolygonList& list, const std::string& where)
{
    for (const CPolygon& p : list)
    {
        ASSERT_GE(p.Size(), 3u) << where;
        EXPECT_TRUE(p.Area()) << where << " " << Describe({p});
        const size_t n = p.Size();
        for (size_t i = 0; i < n; ++i)
        {
            const CVec2 prev = p[(i + n - 1) % n];
            const CVec2 next = p[(i + 1) % n];
            EXPECT_GE((next - p[i]).Length(), 0.001f) << where;
            EXPECT_LE(Dot((p[i] - prev).Normalized(), (next - p[i]).Normalized()), 0.99999f) << where;
        }
    }
}
} // namespace

TEST(CPolygonClipper, RandomPairsKeepTheAreaOfA)
{
    CRandom rng(20261214u);
    CPolygonClipper clipper;
    int failures = 0;
    constexpr int kPairs = 2000;
    for (int pair = 0; pair < kPairs; ++pair)
    {
        const int nA = rng.Int(3, 32);
        const int nB = rng.Int(3, 32);
        // A is convex on every third pair and B on every fourth, mixing convex and star-shaped
        // pairs.
        CPolygon a = RandomPolygon(rng, {rng.Range(40, 60), rng.Range(40, 60)}, rng.Range(10, 40), nA, pair % 3 == 0);
        CPolygon b = RandomPolygon(rng, {rng.Range(30, 70), rng.Range(30, 70)}, rng.Range(5, 40), nB, pair % 4 == 0);
        // Drop the rare generated outline that is already degenerate (two vertices too close).
        CPolygonList cleanA{a};
        CPolygonList cleanB{b};
        MergePolygons(cleanA);
        MergePolygons(cleanB);
        // Pairs are skipped if merging changes the piece count or leaves no area, so only outlines
        // that are already clean reach the clipper.
        if (cleanA.size() != 1 || cleanB.size() != 1 || !cleanA[0].Area() || !cleanB[0].Area())
            continue;
        a = cleanA[0];
        b = cleanB[0];
        const std::string where = "pair " + std::to_string(pair);

        CPolygonList common;
        CPolygonList rest;
        // The conditions short-circuit, so a failed Build skips both traces. Such a pair is
        // counted and never compared.
        if (!clipper.Build(a, b) || !clipper.TraceIntersection(common) || !clipper.TraceDifference(rest))
        {
            ++failures;
            continue;
        }
        const double areaA = SignedArea(a);
        // The tolerance is relative plus absolute: for area(A) = 300 it is 0.3 + 0.01.
        EXPECT_NEAR(TotalArea(common) + TotalArea(rest), areaA, 1e-3 * areaA + 0.01)
            << where << "\nA " << Describe({a}) << "\nB " << Describe({b}) << "\nA&B " << Describe(common)
            << "\nA-B " << Describe(rest);
        MergePolygons(common);
        MergePolygons(rest);
        const std::string inputs = "\nA " + Describe({a}) + "\nB " + Describe({b});
        ExpectClean(common, where + " intersection" + inputs);
        ExpectClean(rest, where + " difference" + inputs);
        // Stops at the first failing pair so one fault does not print thousands of messages.
        if (HasFailure())
            break;
    }
    // Failed clips are reported, never hung; on generic random input there are none.
    EXPECT_EQ(failures, 0);
}

namespace
{
// Collects every line the geometry log writes while CaptureLog is installed.
std::string g_logged;

void CaptureLog(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates a longer message to fit the 512-byte buffer.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_logged += line;
}
} // namespace

TEST(CPolygonClipper, DumpWritesThePairOnlyWhenNamed)
{
    testing_support::ScopedTempDir dir;
    // A path that climbs out with ".." or names a subfolder is refused, and no dump is made by the
    // Build that follows.
    EXPECT_FALSE(SetClipDumpFile("../../polytest.txt"));
    EXPECT_FALSE(SetClipDumpFile("sub/polytest.txt"));
    CPolygonClipper clipper;
    clipper.Build(kSquare, CPolygon{{1, 2}, {3, 4.5f}, {0, 5}});
    EXPECT_FALSE(std::filesystem::exists("polytest.txt"));

    ASSERT_TRUE(SetClipDumpFile("polytest.txt"));
    clipper.Build(kSquare, CPolygon{{1, 2}, {3, 4.5f}, {0, 5}});
    // A is written first, then B: each as a vertex count and one six-decimal line per vertex.
    EXPECT_EQ(testing_support::ReadFileText("polytest.txt"),
              "4\n0.000000 0.000000\n10.000000 0.000000\n10.000000 10.000000\n0.000000 10.000000\n"
              "3\n1.000000 2.000000\n3.000000 4.500000\n0.000000 5.000000\n");
    DumpPolygonList(clipper);
    // DumpPolygonList rewrites the file; only its opening count line is checked.
    EXPECT_EQ(testing_support::ReadFileText("polytest.txt").substr(0, 2), "4\n");
    EXPECT_TRUE(SetClipDumpFile(""));
}

TEST(CPolygonClipper, FailedClipIsReportedAndKeepsA)
{
    SetGeometryLog(&CaptureLog);
    g_logged.clear();
    // Outlines that fold back over themselves and stand on one point several times: the rings never
    // settle.
    const CPolygon folded{{0, 10}, {5, 0}, {0, 5}, {0, 5}, {5, 5}, {5, 5}, {5, 5}, {0, 0}};
    const CPolygon sliver{{0, 0}, {5, 5}, {2.5f, 2.5f}};
    CPolygonClipper clipper;
    EXPECT_FALSE(clipper.Build(folded, sliver));
    CPolygonList out;
    // A failed Build makes TraceDifference return false and hand back A unchanged as the single
    // piece.
    EXPECT_FALSE(clipper.TraceDifference(out));
    EXPECT_EQ(out, CPolygonList{folded});
    // TraceIntersection after the same failure returns false with an empty list.
    EXPECT_FALSE(clipper.TraceIntersection(out));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(g_logged.find("LM: polygon clip did not resolve"), std::string::npos);

    // A bow tie is no simple polygon: its intersection walk never comes back to its start.
    g_logged.clear();
    ASSERT_TRUE(clipper.Build(CPolygon{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, kSquare));
    EXPECT_FALSE(clipper.TraceIntersection(out));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(g_logged.find("LM: polygon intersection trace did not close"), std::string::npos);
    // The hook is cleared so later tests do not write into g_logged.
    SetGeometryLog(nullptr);
}

TEST(CPolygonClipper, GridAlignedPairsKeepTheAreaOfA)
{
    // Level blocks on a grid against region squares: shared vertices, edges along edges, touching
    // corners. Every clip must succeed and neither lose nor double any area.
    CRandom rng(99u);
    CPolygonClipper clipper;
    int clips = 0;
    for (int pair = 0; pair < 2000; ++pair)
    {
        CPolygon a = RandomPolygon(rng, {50, 50}, rng.Range(10, 40), rng.Int(3, 12), pair % 2 == 0);
        for (CVec2& v : a.vertices)
            v = {std::round(v.x / 4) * 4, std::round(v.y / 4) * 4};
        CPolygonList cleanA{a};
        MergePolygons(cleanA);
        if (cleanA.size() != 1 || !cleanA[0].Area())
            continue;
        a = cleanA[0];
        // Corners fall from 16 to 64 and sizes from 8 to 32, all inside the range A can reach
        // around (50, 50).
        const float x = static_cast<float>(rng.Int(2, 8) * 8);
        const float y = static_cast<float>(rng.Int(2, 8) * 8);
        const float size = static_cast<float>(rng.Int(1, 4) * 8);
        const CPolygon square{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
        const std::string where = "pair " + std::to_string(pair) + "\nA " + Describe({a}) + "\nB " + Describe({square});
        CPolygonList common;
        CPolygonList rest;
        ASSERT_TRUE(clipper.Build(a, square)) << where;
        ASSERT_TRUE(clipper.TraceIntersection(common)) << where;
        ASSERT_TRUE(clipper.TraceDifference(rest)) << where;
        const double areaA = SignedArea(a);
        ASSERT_NEAR(TotalArea(common) + TotalArea(rest), areaA, 1e-3 * areaA + 0.01)
            << where << "\nA&B " << Describe(common) << "\nA-B " << Describe(rest);
        MergePolygons(common);
        MergePolygons(rest);
        ExpectClean(common, where);
        ExpectClean(rest, where);
        ++clips;
    }
    // At least half of the pairs must survive the cleaning, so the checks above are actually
    // exercised.
    EXPECT_GT(clips, 1000);
}

TEST(CPolygonClipper, TouchingPolygonsShareNoArea)
{
    struct Case
    {
        const char* name;
        CPolygon b;
    };
    const Case cases[] = {
        {"edge to edge", {{10, 0}, {20, 0}, {20, 10}, {10, 10}}},
        {"part of an edge", {{10, 2}, {20, 2}, {20, 6}, {10, 6}}},
        {"corner to corner", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}},
        {"vertex on an edge", {{10, 5}, {20, 0}, {20, 10}}},
    };
    CPolygonClipper clipper;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(clipper.Build(kSquare, c.b)) << c.name;
        CPolygonList common;
        CPolygonList rest;
        EXPECT_TRUE(clipper.TraceIntersection(common)) << c.name;
        EXPECT_TRUE(clipper.TraceDifference(rest)) << c.name;
        MergePolygons(common);
        MergePolygons(rest);
        EXPECT_TRUE(common.empty()) << c.name << ": " << Describe(common);
        ASSERT_EQ(rest.size(), 1u) << c.name << ": " << Describe(rest);
        // The 1e-6 tolerance asks that touching B removes nothing from the square's 100.
        EXPECT_NEAR(SignedArea(rest[0]), 100.0, 1e-6) << c.name;
    }
}

namespace
{
struct SAreaCase
{
    const char* name;
    CPolygon a;
    CPolygon b;
    double intersection;
    double difference;
};
} // namespace

TEST(CPolygonClipper, PairsThatTouchOrRunAlongEachOtherKeepTheirAreas)
{
    // Integer-grid pairs whose vertices fall on the other outline's edges, and pairs that meet within
    // the boundary tolerance. Areas of the peer library (Clipper 6).
    const SAreaCase cases[] = {
        {"B inside A, touching its outline at one point",
         {{10, 2}, {7, 8}, {2, 4}, {5, 9}, {1, 8}, {-7, 8}, {-5, 6}, {-6, 2}, {-9, 0}, {-8, 0}, {-6, -1}, {-4, -7},
          {-3, -8}, {-1, -6}, {3, -6}, {7, -5}},
         {{5, 5}, {4, 4}, {-1, 4}, {-2, 2}, {-2, -2}, {4, -4}, {4, -2}, {7, -3}},
         55.0,
         142.5},
        {"B inside A, touching its outline at two points",
         {{5, 1}, {3, 4}, {2, 5}, {-1, 4}, {-3, 8}, {-5, 7}, {-4, 3}, {-5, 2}, {-6, 1}, {-7, -2}, {-5, -3}, {-3, -4},
          {-2, -1}, {1, -5}, {1, -2}, {1, 0}},
         {{1, 1}, {-2, 4}, {-5, 2}, {-4, -1}, {0, -1}},
         20.0,
         50.0},
        {"A inside B, touching its outline",
         {{2, 2}, {2, 3}, {1, 4}, {-1, 4}, {-3, 2}, {-2, 0}, {0, 0}, {2, -1}, {4, 0}},
         {{9, -1}, {4, 1}, {6, 6}, {2, 5}, {0, 4}, {-3, 5}, {-6, 3}, {-9, -1}, {-6, -3}, {-3, -4}, {-2, -6}, {1, -5},
          {3, -7}, {4, -4}, {8, -3}},
         20.5,
         0.0},
        {"pieces of A - B meeting where a corner of B touches A from inside",
         {{6, 0}, {3, 3}, {0, 2}, {-2, -1}, {1, -5}, {5, -4}},
         {{5, 1}, {4, 1}, {2, 1}, {2, 2}, {0, 2}, {0, 1}, {-1, 2}, {-3, 1}, {0, 0}, {-2, -2}, {0, -2}, {1, -3}, {3, -3},
          {4, -3}, {4, -1}},
         21.230195,
         20.769805},
        {"B running on inside A past a point of A's outline",
         {{2, 0}, {1, 2}, {-1, 0}, {-3, 0}, {-3, -3}, {0, -3}, {3, -3}},
         {{11, 4}, {6, 6}, {7, 8}, {4, 9}, {2, 8}, {1, 7}, {-2, 4}, {-3, 2}, {2, 1}, {2, -3}, {5, -1}, {6, 1}, {8, 3}},
         331.0 / 198.0,
         1765.0 / 99.0},
        {"a vertex of A on an edge of B that meets A's edge only at its end",
         {{2, 3}, {3, 2}, {1, 0}, {4, 0}, {4, 4}},
         {{3, 4}, {1, 0}, {6, 5}},
         11.0 / 6.0,
         14.0 / 3.0},
        {"edges along edges far from the origin",
         {{507, 293}, {528, 314}, {514, 335}, {486, 328}, {479, 321}, {458, 314}, {458, 300}, {444, 286}, {444, 272},
          {465, 265}, {479, 251}, {507, 244}, {521, 258}, {542, 272}},
         {{556, 286}, {549, 293}, {542, 307}, {521, 307}, {514, 300}, {500, 286}, {500, 272}, {507, 265}, {521, 251},
          {535, 251}, {549, 258}, {556, 265}},
         845.25,
         4275.25},
        {"a corner of A just beyond an edge of B",
         {{5.90836f, -0.478003f}, {-2.56072f, 4.51513f}, {-3.73577f, -3.46104f}, {0.321977f, -7.43322f}},
         {{12.3451f, -0.129546f}, {10.6635f, 3.90213f}, {6.4634f, 6.98136f}, {2.77763f, 7.4525f},
          {-1.43629f, 5.98576f}, {-4.95762f, 1.37956f}, {-5.20483f, -3.3809f}, {-3.43351f, -7.05828f},
          {-0.946324f, -9.1836f}, {4.5158f, -10.3203f}, {8.16534f, -9.06914f}, {11.3333f, -5.75803f}},
         61.915316,
         0.0},
        {"a corner of B just beyond an edge of A",
         {{7.72688f, 0.587182f}, {3.81696f, 7.58041f}, {-1.59546f, 9.0477f}, {-5.87847f, 7.63697f},
          {-9.72952f, 1.87956f}, {-9.15235f, -3.24973f}, {-3.1697f, -8.29724f}, {2.76928f, -7.66763f},
          {6.10692f, -4.84241f}},
         {{1.822f, 0.467123f}, {0.476334f, 1.63528f}, {0.330133f, 3.27289f}, {-0.0612668f, 6.26867f},
          {-2.58193f, 3.19906f}, {-3.40461f, 2.50163f}, {-8.56525f, 3.62061f}, {-5.69878f, 0.446721f},
          {-9.04928f, -1.48434f}, {-4.97071f, -2.45409f}, {-4.33354f, -5.18763f}, {-1.76162f, -5.62035f},
          {0.756159f, -5.055f}, {0.576108f, -2.22678f}, {1.36632f, -1.11634f}},
         64.764759,
         156.923665},
    };
    CPolygonClipper clipper;
    for (const SAreaCase& c : cases)
    {
        CPolygonList common;
        CPolygonList rest;
        ASSERT_TRUE(clipper.Build(c.a, c.b)) << c.name;
        EXPECT_TRUE(clipper.TraceIntersection(common)) << c.name;
        EXPECT_TRUE(clipper.TraceDifference(rest)) << c.name;
        EXPECT_NEAR(TotalArea(common), c.intersection, 1e-3) << c.name << ": " << Describe(common);
        EXPECT_NEAR(TotalArea(rest), c.difference, 1e-3) << c.name << ": " << Describe(rest);
        MergePolygons(common);
        MergePolygons(rest);
        ExpectClean(common, c.name);
        ExpectClean(rest, c.name);
    }
}

namespace
{
// Twice the signed area of triangle o, a, b in doubles: positive when the three turn
// counterclockwise. For o = (0, 0), a = (1, 0), b = (0, 1) it gives 1.
double Orientation(const CVec2& o, const CVec2& a, const CVec2& b)
{
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// True when the closed segments a-b and c-d have a point in common.
bool SegmentsMeet(const CVec2& a, const CVec2& b, const CVec2& c, const CVec2& d)
{
    const double d1 = Orientation(c, d, a);
    const double d2 = Orientation(c, d, b);
    const double d3 = Orientation(a, b, c);
    const double d4 = Orientation(a, b, d);
    // A proper crossing: each segment's ends lie strictly on opposite sides of the other segment's
    // line.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto within = [](const CVec2& p, const CVec2& q, const CVec2& r)
    {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    // Otherwise they meet only if some endpoint is collinear with the other segment and within its
    // bounding box.
    return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
           (d4 == 0 && within(a, b, d));
}

// A simple outline of standard orientation: no repeated vertex, no edge folding back on the one
// before, no two other edges meeting.
bool IsSimple(const CPolygon& p)
{
    const size_t n = p.Size();
    // Fewer than three vertices, or a zero or clockwise area, fails at once.
    if (n < 3 || SignedArea(p) <= 0.0)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const CVec2& a = p[i];
        const CVec2& b = p[(i + 1) % n];
        const CVec2& c = p[(i + 2) % n];
        // A repeated vertex fails. So does an edge that continues straight back over the one
        // before, which is collinear with a negative dot product.
        if (a == b || (Orientation(a, b, c) == 0.0 && Dot(b - a, c - b) < 0.0f))
            return false;
        for (size_t j = i + 2; j < n; ++j)
        {
            // Edge i + 1 is skipped by starting at i + 2, and edge n - 1 is skipped for i = 0,
            // because both neighbour edge i and share an endpoint with it.
            if (i == 0 && j == n - 1)
                continue;
            if (SegmentsMeet(a, b, p[j], p[(j + 1) % n]))
                return false;
        }
    }
    return true;
}

// A star-shaped polygon (convex before rounding when the radius is fixed) of n vertices; on the grid
// every vertex is rounded to integers, which puts vertices on the other polygon's edges and edges
// along its edges. Vertices that rounding merges with their predecessor are dropped.
CPolygon StarPolygon(CRandom& rng, CVec2 centre, float size, int n, bool convex, bool grid)
{
    CPolygon p;
    for (int k = 0; k < n; ++k)
    {
        const float angle = (static_cast<float>(k) + rng.Range(0.0f, 0.45f)) * 6.2831853f / static_cast<float>(n);
        const float r = convex ? size : rng.Range(0.3f * size, size);
        CVec2 v = centre + CVec2(std::cos(angle), std::sin(angle)) * r;
        if (grid)
            v = {std::round(v.x), std::round(v.y)};
        if (p.IsEmpty() || !(p.vertices.back() == v))
            p.vertices.push_back(v);
    }
    // Rounding can also make the last vertex equal the first across the wrap. The result may then
    // have fewer than three vertices, which IsSimple rejects.
    if (p.Size() > 1 && p.vertices.front() == p.vertices.back())
        p.vertices.pop_back();
    return p;
}

// The peer works on integers: 2^-20 units keep every grid vertex exact.
constexpr double kPeerScale = 1048576.0;

ClipperLib::Path ToPeer(const CPolygon& p)
{
    ClipperLib::Path path;
    for (const CVec2& v : p.vertices)
        path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(v.x * kPeerScale)),
                          static_cast<ClipperLib::cInt>(std::llround(v.y * kPeerScale)));
    return path;
}

// A is the subject and B the clip, both filled non-zero. The signed area of every output path is
// summed and divided by the square of the scale to return to the test's units.
double PeerArea(const CPolygon& a, const CPolygon& b, ClipperLib::ClipType operation)
{
    ClipperLib::Clipper peer;
    peer.AddPath(ToPeer(a), ClipperLib::ptSubject, true);
    peer.AddPath(ToPeer(b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    peer.Execute(operation, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0.0;
    for (const ClipperLib::Path& path : out)
        area += ClipperLib::Area(path);
    return area / (kPeerScale * kPeerScale);
}
} // namespace

TEST(CPolygonClipper, AreasAgreeWithThePeerLibraryOnSeededPairs)
{
    // Star-shaped and convex pairs of 4 to 16 vertices that overlap most of the time, every other one
    // on an integer grid. Both operations' areas must match the peer's within 1e-3 of area(A).
    constexpr int kPairs = 20000;
    CRandom rng(27u);
    CPolygonClipper clipper;
    CPolygonList common;
    CPolygonList rest;
    int gridPairs = 0;
    int mismatches = 0;
    // The pair counter advances only at the increment below, once both polygons are simple, so
    // exactly kPairs simple pairs are compared.
    for (int pair = 0; pair < kPairs;)
    {
        // Grid and free pairs alternate with the accepted count, which is why gridPairs must come
        // out at exactly kPairs / 2.
        const bool grid = pair % 2 == 0;
        const int nA = rng.Int(4, 16);
        const int nB = rng.Int(4, 16);
        // Int(0, 2) == 0 holds for one value in three, so about a third of the outlines are
        // convex.
        const bool convexA = rng.Int(0, 2) == 0;
        const bool convexB = rng.Int(0, 2) == 0;
        const CVec2 centreA = grid ? CVec2(static_cast<float>(rng.Int(-2, 2)), static_cast<float>(rng.Int(-2, 2)))
                                   : CVec2(rng.Range(-2, 2), rng.Range(-2, 2));
        const CVec2 centreB = grid ? CVec2(static_cast<float>(rng.Int(-4, 4)), static_cast<float>(rng.Int(-4, 4)))
                                   : CVec2(rng.Range(-4, 4), rng.Range(-4, 4));
        const float sizeA = grid ? static_cast<float>(rng.Int(4, 10)) : rng.Range(4, 10);
        const float sizeB = grid ? static_cast<float>(rng.Int(3, 10)) : rng.Range(3, 10);
        const CPolygon a = StarPolygon(rng, centreA, sizeA, nA, convexA, grid);
        const CPolygon b = StarPolygon(rng, centreB, sizeB, nB, convexB, grid);
        if (!IsSimple(a) || !IsSimple(b))
            continue;
        ++pair;
        gridPairs += grid ? 1 : 0;
        // common and rest are reused across pairs. If Build fails, the traces are skipped and the
        // pair is reported as a failed clip.
        const bool ok = clipper.Build(a, b) && clipper.TraceIntersection(common) && clipper.TraceDifference(rest);
        const double areaA = SignedArea(a);
        const double peerCommon = PeerArea(a, b, ClipperLib::ctIntersection);
        const double peerRest = PeerArea(a, b, ClipperLib::ctDifference);
        if (ok && std::fabs(TotalArea(common) - peerCommon) <= 1e-3 * areaA &&
            std::fabs(TotalArea(rest) - peerRest) <= 1e-3 * areaA)
            continue;
        // Every mismatch is counted, but only the first five print their polygons.
        if (++mismatches <= 5)
        {
            ADD_FAILURE() << "pair " << pair << (ok ? "" : " (failed clip)") << "\nA " << Describe({a}) << "\nB "
                          << Describe({b}) << "\nA&B " << TotalArea(common) << ", peer " << peerCommon << "\nA-B "
                          << TotalArea(rest) << ", peer " << peerRest;
        }
    }
    EXPECT_EQ(gridPairs, kPairs / 2);
    EXPECT_EQ(mismatches, 0);
}

// Clip rings: construction with every meeting point of the two boundaries, labels and marks, and the
// intersection and union traces. The difference is in PolygonDifference.cpp.
#include "geometry/PolygonClipper.h"

#include "geometry/GeometryLog.h"
#include "geometry/ImageDump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kTwinDistance = 0.0001f;

std::string g_clipDumpFile;

bool SamePosition(const SClipVertex* a, const SClipVertex* b)
{
    return a->x == b->x && a->y == b->y;
}

void MarkTwins(SClipVertex* a, SClipVertex* b)
{
    a->crossing = 1;
    b->crossing = 1;
    a->twin = b;
    b->twin = a;
}

// Ring sizes beyond this cannot come from two simple polygons (each edge pair meets at most once,
// plus vertices lying on edges): reaching it means the construction is running away.
size_t RingLimit(size_t nA, size_t nB)
{
    return 2 * (nA + 1) * (nB + 1) + nA + nB + 8;
}

uint8_t LabelAgainst(const SClipVertex* v, const CPolygonLocator& other)
{
    if (v->crossing != 0)
        return kLabelOn;
    switch (other.Classify(v->Position()))
    {
    case EPointClass::OnBoundary:
        return kLabelOn;
    case EPointClass::Inside:
        return kLabelInside;
    default:
        return kLabelOutside;
    }
}

int LabelRow(uint8_t label)
{
    return label == kLabelOn ? 0 : (label == kLabelOutside ? 1 : 2);
}

void LabelAndMark(CClipRing& ring, const CPolygonLocator& other)
{
    for (SClipVertex* v : ring.vertices)
        v->label = LabelAgainst(v, other);
    // Rows: previous vertex on, outside, inside; columns: next vertex on, outside, inside.
    static constexpr uint8_t kMarks[3][3] = {
        {0, kMarkExit, kMarkEntry},
        {kMarkEntry, kMarkTouchOutside, kMarkEntry},
        {kMarkExit, kMarkExit, kMarkTouchInside},
    };
    for (SClipVertex* v : ring.vertices)
    {
        if (v->crossing != 0)
            v->mark = kMarks[LabelRow(v->prev->label)][LabelRow(v->next->label)];
    }
}

// True when the boundary leaves a crossing vertex along an edge outside the other polygon. An edge
// that runs along the other boundary counts as outside unless the interiors lie on the same side of
// it: two polygons that only touch along an edge share no area there.
bool LeavesOutside(const SClipVertex* v, const CPolygonLocator& other)
{
    const EPointClass side = ClipEdgeSide(v, other);
    if (side != EPointClass::OnBoundary)
        return side == EPointClass::Outside;
    // Standard orientation keeps the interior on the left of every edge: probe just inside it.
    const CVec2 from = v->Position();
    const CVec2 to = v->next->Position();
    const CVec2 d = to - from;
    const CVec2 probe = (from + to) * 0.5f + CVec2(-d.y, d.x) * 0.001f;
    return other.Classify(probe) != EPointClass::Inside;
}

// True when the vertex of one ring and the vertex of the other stand at the same point.
bool SameEnd(const SClipVertex* v, const SClipVertex* w)
{
    return v->twin == w || v->Position() == w->Position();
}

// Angle from direction u counter-clockwise to direction w, in [0, 2 pi).
double CounterClockwiseAngle(const CVec2& u, const CVec2& w)
{
    const double cross = static_cast<double>(u.x) * w.y - static_cast<double>(u.y) * w.x;
    const double dot = static_cast<double>(u.x) * w.x + static_cast<double>(u.y) * w.y;
    const double angle = std::atan2(cross, dot);
    return angle < 0.0 ? angle + 2.0 * 3.14159265358979323846 : angle;
}

// Where an edge leaving the corner vertex c of the other polygon in direction d runs: inside when d
// lies strictly within the corner's interior (counter-clockwise from the corner's outgoing edge round
// to its incoming one), on the boundary along either edge, else outside.
EPointClass SideAtCorner(const SClipVertex* c, const CVec2& d)
{
    const CVec2 out = c->next->Position() - c->Position();
    const double toD = CounterClockwiseAngle(out, d);
    const double toBack = CounterClockwiseAngle(out, c->prev->Position() - c->Position());
    if (toD == 0.0 || toD == toBack)
        return EPointClass::OnBoundary;
    return toD < toBack ? EPointClass::Inside : EPointClass::Outside;
}

// Where both boundaries go on inside each other from one point (they touch there), the contour takes the
// sharper left turn: that closes the piece at hand instead of running on into a second piece that only
// touches it at this point.
bool TurnsFurtherLeft(const CVec2& from, const SClipVertex* v, const SClipVertex* twin)
{
    const CVec2 in = v->Position() - from;
    auto turn = [&in](const CVec2& out)
    {
        // + 0.0 turns a negative zero into a positive one: going straight back is a turn of +pi.
        const double cross = static_cast<double>(in.x) * out.y - static_cast<double>(in.y) * out.x + 0.0;
        const double dot = static_cast<double>(in.x) * out.x + static_cast<double>(in.y) * out.y;
        return std::atan2(cross, dot);
    };
    return turn(twin->next->Position() - twin->Position()) > turn(v->next->Position() - v->Position());
}

// True when no part of the ring lies outside the other polygon. Every meeting point is a ring vertex,
// so an edge between two vertices on the other boundary lies wholly on one side of it, or along it.
bool RingLiesIn(const CClipRing& ring, const CPolygonLocator& other)
{
    for (const SClipVertex* v : ring.vertices)
    {
        if (v->label == kLabelOutside)
            return false;
        if (v->label == kLabelOn && v->next->label == kLabelOn && ClipEdgeSide(v, other) == EPointClass::Outside)
            return false;
    }
    return true;
}

void NumberRing(CClipRing& ring)
{
    for (size_t i = 0; i < ring.Size(); ++i)
        ring[i]->index = static_cast<int32_t>(i);
}

// How the ends of two edges a-a' and b-b' lie on each other: b on edge a (at a' within the twin
// distance), a on edge b (at b' within it).
struct SMeeting
{
    bool bOnA = false;
    bool bAtANext = false;
    bool aOnB = false;
    bool aAtBNext = false;
};

SMeeting Meet(const CVec2& a, const CVec2& aNext, const CVec2& b, const CVec2& bNext)
{
    SMeeting m;
    m.bOnA = PointOnSegment(a, aNext, b);
    m.bAtANext = m.bOnA && (aNext - b).Length() < kTwinDistance;
    m.aOnB = PointOnSegment(b, bNext, a);
    m.aAtBNext = m.aOnB && (bNext - a).Length() < kTwinDistance;
    return m;
}

// Inserts a crossing vertex at a position after `after`, marked as a crossing.
SClipVertex* InsertAt(CClipRing& ring, SClipVertex* after, const CVec2& p)
{
    SClipVertex* v = InsertCrossing(ring, after);
    v->x = p.x;
    v->y = p.y;
    v->crossing = 1;
    return v;
}

void AppendNumber(std::string& text, float value)
{
    char buffer[64];
    // "%f" in the C locale, whatever the process locale is.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    text.append(buffer, result.ptr);
}

void AppendPolygon(std::string& text, const CPolygon& polygon)
{
    text += std::to_string(polygon.Size());
    text += '\n';
    for (const CVec2& v : polygon.vertices)
    {
        AppendNumber(text, v.x);
        text += ' ';
        AppendNumber(text, v.y);
        text += '\n';
    }
}
} // namespace

EPointClass ClipEdgeSide(const SClipVertex* from, const CPolygonLocator& other)
{
    const SClipVertex* to = from->next;
    // Every meeting point is a ring vertex, so no edge crosses the other boundary between its ends: an
    // end off that boundary tells the side.
    for (const SClipVertex* end : {from, to})
    {
        if (end->label == kLabelInside)
            return EPointClass::Inside;
        if (end->label == kLabelOutside)
            return EPointClass::Outside;
    }
    const EPointClass side = other.Classify((from->Position() + to->Position()) * 0.5f);
    // A chord shorter than the boundary tolerance has its midpoint "on" the other boundary wherever it
    // runs. Unless the other ring has the same edge, its direction at the other polygon's corner tells.
    if (side == EPointClass::OnBoundary && from->twin != nullptr && !SameEnd(to, from->twin->next) &&
        !SameEnd(to, from->twin->prev))
        return SideAtCorner(from->twin, to->Position() - from->Position());
    return side;
}

SClipVertex* CClipRing::NewVertex()
{
    if (m_used == m_chunks.size() * kChunk)
        m_chunks.push_back(std::make_unique<SClipVertex[]>(kChunk));
    SClipVertex* v = &m_chunks[m_used / kChunk][m_used % kChunk];
    *v = SClipVertex();
    ++m_used;
    return v;
}

void CClipRing::Clear()
{
    vertices.clear();
    m_used = 0;
}

void BuildClipRing(CClipRing& ring, const CPolygon& polygon)
{
    ClearPolygonList(ring);
    const size_t n = polygon.Size();
    ring.vertices.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        SClipVertex* v = ring.NewVertex();
        v->x = polygon[i].x;
        v->y = polygon[i].y;
        v->index = static_cast<int32_t>(i);
        ring.vertices.push_back(v);
    }
    for (size_t i = 0; i < n; ++i)
    {
        ring[i]->next = ring[(i + 1) % n];
        ring[i]->prev = ring[(i + n - 1) % n];
    }
}

void ClearPolygonList(CClipRing& ring)
{
    ring.Clear();
}

SClipVertex* InsertCrossing(CClipRing& ring, SClipVertex* after)
{
    const auto it = std::find(ring.vertices.begin(), ring.vertices.end(), after);
    if (it == ring.vertices.end())
        return nullptr;
    SClipVertex* v = ring.NewVertex();
    v->prev = after;
    v->next = after->next;
    after->next->prev = v;
    after->next = v;
    ring.vertices.insert(it + 1, v);
    return v;
}

bool CPolygonClipper::Build(const CPolygon& a, const CPolygon& b)
{
    m_built = false;
    if (!g_clipDumpFile.empty())
        DumpClipInput(a, b);
    m_a = a;
    m_b = b;
    BuildClipRing(m_ringA, m_a);
    BuildClipRing(m_ringB, m_b);
    if (m_ringA.Size() == 0 || m_ringB.Size() == 0)
    {
        m_built = true;
        return true;
    }

    const size_t limit = RingLimit(m_a.Size(), m_b.Size());
    // Edges farther apart than PointOnSegment's tolerance (and float rounding) never meet.
    float magnitude = 0.0f;
    for (const CPolygon* polygon : {&m_a, &m_b})
    {
        for (const CVec2& v : polygon->vertices)
            magnitude = std::max({magnitude, std::fabs(v.x), std::fabs(v.y)});
    }
    const float margin = 4.0f * kOnSegmentTolerance + 8e-6f * magnitude;
    SClipVertex* const firstA = m_ringA[0];
    SClipVertex* const firstB = m_ringB[0];
    CRect boundsB;
    m_b.Bounds(boundsB);
    SClipVertex* va = firstA;
    do
    {
        // An edge of A away from all of B meets nothing there: every examination would advance b.
        const CVec2 pa0 = va->Position();
        const CVec2 pa1 = va->next->Position();
        if (std::max(pa0.x, pa1.x) + margin < boundsB.x1 || std::min(pa0.x, pa1.x) - margin > boundsB.x2 ||
            std::max(pa0.y, pa1.y) + margin < boundsB.y1 || std::min(pa0.y, pa1.y) - margin > boundsB.y2)
        {
            va = va->next;
            continue;
        }
        SClipVertex* vb = firstB;
        size_t examinations = 0;
        // Only an advance of b ends the pass over ring B: a step that inserts or twins examines the
        // same pair again, even at B's first vertex.
        bool passDone = false;
        auto advanceB = [&]()
        {
            vb = vb->next;
            passDone = vb == firstB;
        };
        while (!passDone)
        {
            // Each pair settles within a few examinations; more means the rings are not resolving.
            if (++examinations > 4 * m_ringB.Size() + 16 || m_ringA.Size() > limit || m_ringB.Size() > limit)
            {
                GeometryLog("LM: polygon clip did not resolve the crossings of %zu and %zu vertices\n", m_a.Size(),
                            m_b.Size());
                return false;
            }
            const CVec2 pa = va->Position();
            const CVec2 pb = vb->Position();
            const CVec2 paNext = va->next->Position();
            const CVec2 pbNext = vb->next->Position();
            if (va->twin == vb)
            {
                advanceB();
            }
            else if (std::max(pa.x, paNext.x) + margin < std::min(pb.x, pbNext.x) ||
                     std::max(pb.x, pbNext.x) + margin < std::min(pa.x, paNext.x) ||
                     std::max(pa.y, paNext.y) + margin < std::min(pb.y, pbNext.y) ||
                     std::max(pb.y, pbNext.y) + margin < std::min(pa.y, paNext.y))
            {
                // The two edges are apart: none of the cases below can hold, and each advances b.
                advanceB();
            }
            else if (SamePosition(va, vb))
            {
                MarkTwins(va, vb);
            }
            else if (const SMeeting meeting = Meet(pa, paNext, pb, pbNext); meeting.bOnA || meeting.aOnB)
            {
                // A vertex lying inside the other ring's edge is inserted there before the two ends
                // are twinned: b at a's successor must not hide a lying on b's edge (overlapping
                // edges), which the edge before a cannot always be trusted to find in float.
                if (meeting.bOnA && !meeting.bAtANext)
                {
                    vb->crossing = 1;
                    SClipVertex* inserted = InsertAt(m_ringA, va, pb);
                    inserted->twin = vb;
                    vb->twin = inserted;
                }
                else if (meeting.aOnB && !meeting.aAtBNext)
                {
                    va->crossing = 1;
                    SClipVertex* inserted = InsertAt(m_ringB, vb, pa);
                    inserted->twin = va;
                    va->twin = inserted;
                }
                else if (meeting.bOnA && va->next->twin != vb)
                {
                    MarkTwins(va->next, vb);
                }
                else if (meeting.aOnB && va->twin != vb->next)
                {
                    MarkTwins(vb->next, va);
                }
                else
                {
                    advanceB();
                }
            }
            else if (va->next->twin != nullptr && va->next->twin == vb->next)
            {
                advanceB();
            }
            else
            {
                CVec2 point;
                if (SegmentIntersection(point, pa, va->next->Position(), pb, vb->next->Position()) != 0)
                {
                    if (point != pa && point != va->next->Position())
                        InsertAt(m_ringA, va, point);
                    if (point != pb && point != vb->next->Position())
                        InsertAt(m_ringB, vb, point);
                }
                // The next examination twins the two vertices at the meeting point.
                advanceB();
            }
        }
        va = va->next;
    } while (va != firstA);

    NumberRing(m_ringA);
    NumberRing(m_ringB);
    m_locatorA.Reset(m_a);
    m_locatorB.Reset(m_b);
    LabelAndMark(m_ringA, m_locatorB);
    LabelAndMark(m_ringB, m_locatorA);
    m_built = true;
    return true;
}

bool CPolygonClipper::AInsideB() const
{
    if (m_ringA.Size() == 0 || m_ringB.Size() == 0)
        return m_a.IsInside(m_b);
    return RingLiesIn(m_ringA, m_locatorB);
}

bool CPolygonClipper::BInsideA() const
{
    if (m_ringA.Size() == 0 || m_ringB.Size() == 0)
        return m_b.IsInside(m_a);
    return RingLiesIn(m_ringB, m_locatorA);
}

bool CPolygonClipper::CrossingCount2() const
{
    int count = 0;
    for (const SClipVertex* v : m_ringA.vertices)
    {
        if (v->crossing != 0 && ++count >= 2)
            return true;
    }
    return false;
}

bool CPolygonClipper::HasOutsideVertex() const
{
    return std::any_of(m_ringA.vertices.begin(), m_ringA.vertices.end(),
                       [](const SClipVertex* v) { return v->label == kLabelOutside; });
}

bool CPolygonClipper::HasInsideVertex() const
{
    return std::any_of(m_ringA.vertices.begin(), m_ringA.vertices.end(),
                       [](const SClipVertex* v) { return v->label == kLabelInside; });
}

bool CPolygonClipper::TraceIntersection(CPolygonList& out) const
{
    out.clear();
    if (!m_built)
        return false;
    if (!CrossingCount2())
    {
        if (AInsideB())
            out.push_back(m_a);
        else if (BInsideA())
            out.push_back(m_b);
        return true;
    }
    std::vector<const SClipVertex*> work;
    for (const SClipVertex* v : m_ringA.vertices)
    {
        if (v->crossing != 0)
            work.push_back(v);
    }
    // Every vertex of both rings once per contour, and then some: beyond that the walk is circling.
    const size_t stepLimit = 2 * (m_ringA.Size() + m_ringB.Size()) + 8;
    size_t steps = 0;
    // An entry of the work list stands for leaving its point along A; it is used up when a contour
    // does so. (At points where the boundaries only touch, a contour may pass along B instead and the
    // entry stays for the piece on A's side.)
    auto useUp = [&work](const SClipVertex* v)
    {
        const auto it = std::find(work.begin(), work.end(), v);
        if (it != work.end())
            work.erase(it);
    };
    for (;;)
    {
        // A contour starts where A's boundary goes on inside (or along) B. Crossings where A only
        // touches B from outside start nothing: walking from them traces B's outline instead.
        const auto startIt = std::find_if(work.begin(), work.end(),
                                          [this](const SClipVertex* w) { return !LeavesOutside(w, m_locatorB); });
        if (startIt == work.end())
            break;
        const SClipVertex* const start = *startIt;
        const SClipVertex* v = start;
        bool inA = true;
        CPolygon contour;
        for (;;)
        {
            if (v != start || !contour.IsEmpty())
            {
                if (v == start || v == start->twin)
                    break;
            }
            if (++steps > stepLimit)
            {
                GeometryLog("LM: polygon intersection trace did not close\n");
                out.clear();
                return false;
            }
            contour.vertices.push_back(v->Position());
            if (v->crossing != 0 && v != start && v->twin != nullptr)
            {
                const CPolygonLocator& other = inA ? m_locatorB : m_locatorA;
                const CPolygonLocator& own = inA ? m_locatorA : m_locatorB;
                const CVec2 from = contour.Size() >= 2 ? contour[contour.Size() - 2] : v->prev->Position();
                // Equal turns (the two boundaries run on together) go along A, whose entry is then used up.
                const bool twinGoesOn = !LeavesOutside(v->twin, own);
                if (LeavesOutside(v, other) ||
                    (twinGoesOn && (inA ? TurnsFurtherLeft(from, v, v->twin) : !TurnsFurtherLeft(from, v->twin, v))))
                {
                    v = v->twin;
                    inA = !inA;
                }
            }
            if (inA && v->crossing != 0)
                useUp(v);
            v = v->next;
        }
        out.push_back(std::move(contour));
    }
    // Only touching crossings: the boundaries meet without crossing, so one polygon holds the other
    // or they share no area.
    if (out.empty())
    {
        if (AInsideB())
            out.push_back(m_a);
        else if (BInsideA())
            out.push_back(m_b);
    }
    return true;
}

bool CPolygonClipper::TraceUnion(CPolygonList& out) const
{
    out.clear();
    if (!m_built)
        return false;
    if (!CrossingCount2())
    {
        if (AInsideB())
        {
            out.push_back(m_b);
        }
        else if (BInsideA())
        {
            out.push_back(m_a);
        }
        else
        {
            out.push_back(m_a);
            out.push_back(m_b);
        }
        return true;
    }
    const auto firstCrossing = std::find_if(m_ringA.vertices.begin(), m_ringA.vertices.end(),
                                            [](const SClipVertex* v) { return v->crossing != 0; });
    const SClipVertex* const start = *firstCrossing;
    const size_t stepLimit = 2 * (m_ringA.Size() + m_ringB.Size()) + 8;
    CPolygon contour;
    const SClipVertex* v = start;
    for (size_t steps = 0;; ++steps)
    {
        if (steps > stepLimit)
        {
            GeometryLog("LM: polygon union trace did not close\n");
            out.clear();
            return false;
        }
        contour.vertices.push_back(v->Position());
        if (v->crossing != 0 && v->twin != nullptr && v->twin->next->label == kLabelOutside)
            v = v->twin;
        v = v->next;
        if (v == start || v == start->twin)
            break;
    }
    out.push_back(std::move(contour));
    return true;
}

bool SetClipDumpFile(const std::string& fileName)
{
    const bool plain = fileName.find_first_of("/\\:") == std::string::npos && fileName != "." &&
                       fileName != ".." && fileName.size() < 256;
    g_clipDumpFile = plain ? fileName : std::string();
    return plain;
}

void DumpClipInput(const CPolygon& a, const CPolygon& b)
{
    if (g_clipDumpFile.empty())
        return;
    std::string text;
    AppendPolygon(text, a);
    AppendPolygon(text, b);
    std::FILE* file = CreateDumpFile(g_clipDumpFile.c_str());
    if (file == nullptr)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void DumpPolygonList(const CPolygonClipper& clipper)
{
    DumpClipInput(clipper.PolygonA(), clipper.PolygonB());
}

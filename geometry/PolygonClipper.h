#pragma once
// Boolean operations between two simple polygons of standard orientation: intersection and difference,
// by vertex rings with every meeting point of the two boundaries inserted into both and linked.

#include "geometry/Polygon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One vertex of a clip ring.
struct SClipVertex
{
    float x = 0.0f;
    float y = 0.0f;
    /// 1 at a point where the two boundaries meet (a crossing vertex), else 0.
    int32_t crossing = 0;
    /// Reserved, always 0.
    float parameter = 0.0f;
    /// Crossing vertices: kMarkEntry, kMarkExit, kMarkTouchOutside, kMarkTouchInside or 0.
    uint8_t mark = 0;
    /// Position against the other polygon: kLabelOn, kLabelOutside or kLabelInside.
    uint8_t label = 0;
    SClipVertex* prev = nullptr;
    SClipVertex* next = nullptr;
    /// For a crossing vertex, the vertex at the same point in the other ring.
    SClipVertex* twin = nullptr;
    uintptr_t spare = 0;
    /// Position in its ring's order; kept up to date once a build has finished.
    int32_t index = -1;

    CVec2 Position() const { return {x, y}; }
};

constexpr uint8_t kMarkEntry = 1;
constexpr uint8_t kMarkExit = 2;
constexpr uint8_t kMarkTouchOutside = 4;
constexpr uint8_t kMarkTouchInside = 8;
constexpr uint8_t kLabelOn = 16;
constexpr uint8_t kLabelOutside = 32;
constexpr uint8_t kLabelInside = 64;

/// Vertices in ring order (vertex k+1 follows vertex k, the last is followed by the first); the prev
/// and next links always agree with that order. The ring owns its vertices and keeps their storage
/// for the next build.
class CClipRing
{
public:
    CClipRing() = default;
    CClipRing(const CClipRing&) = delete;
    CClipRing& operator=(const CClipRing&) = delete;

    std::vector<SClipVertex*> vertices;

    size_t Size() const { return vertices.size(); }
    SClipVertex* operator[](size_t i) const { return vertices[i]; }

    /// A new zeroed vertex owned by this ring (not yet linked or placed in the order).
    SClipVertex* NewVertex();

    /// Releases every vertex and empties the ring.
    void Clear();

private:
    static constexpr size_t kChunk = 64;
    std::vector<std::unique_ptr<SClipVertex[]>> m_chunks;
    size_t m_used = 0;
};

/// Empties the ring, then makes one vertex per polygon vertex, in order, linked cyclically.
void BuildClipRing(CClipRing& ring, const CPolygon& polygon);

/// Releases every vertex of the ring and empties it.
void ClearPolygonList(CClipRing& ring);

/// Links a new zeroed vertex between `after` and its successor and places it just behind `after` in
/// the ring's order. Null when `after` is not in the ring.
SClipVertex* InsertCrossing(CClipRing& ring, SClipVertex* after);

/// A clipping pair: copies of polygons A and B and their rings with all meeting points inserted,
/// twinned, labelled and marked. Build once per pair, then trace; tracing changes nothing.
///
/// Every walk is bounded: input that the construction cannot resolve makes Build or a trace answer
/// false (a failed clip, logged with "LM: ") instead of running on. A built clipper may be traced any
/// number of times.
class CPolygonClipper
{
public:
    CPolygonClipper() = default;
    CPolygonClipper(const CPolygonClipper&) = delete;
    CPolygonClipper& operator=(const CPolygonClipper&) = delete;

    /// Builds the pair; false when a bound was hit (the traces then fail too).
    bool Build(const CPolygon& a, const CPolygon& b);

    /// True when ring A holds at least two crossing vertices.
    bool CrossingCount2() const;
    /// True when some vertex of ring A is labelled outside B.
    bool HasOutsideVertex() const;
    /// True when some vertex of ring A is labelled inside B.
    bool HasInsideVertex() const;

    /// Replaces the list with the common part of A and B. False (list empty) on a failed clip.
    /// Boundaries that only touch (at points or along edges from outside) share no area, and two
    /// pieces that touch at one point come out as two contours.
    bool TraceIntersection(CPolygonList& out) const;

    /// Replaces the list with A minus B, never a polygon with a hole (B inside A is cut into two
    /// polygons along two bridges). False on a failed clip; the list then holds A unchanged.
    bool TraceDifference(CPolygonList& out) const;

    /// The earlier difference that picks its contours by the crossing marks; not used.
    bool TraceDifferenceByMarks(CPolygonList& out) const;

    /// The union of A and B; not used.
    bool TraceUnion(CPolygonList& out) const;

    const CPolygon& PolygonA() const { return m_a; }
    const CPolygon& PolygonB() const { return m_b; }
    const CClipRing& RingA() const { return m_ringA; }
    const CClipRing& RingB() const { return m_ringB; }

private:
    bool TraceDifferenceWithoutCrossings(CPolygonList& out) const;
    /// A lies inside B (boundary included), B inside A: read from the built rings' labels, so that
    /// boundaries touching at points or along edges do not count as crossing.
    bool AInsideB() const;
    bool BInsideA() const;
    bool TraceDifferenceWithCrossings(CPolygonList& out) const;
    bool IsBuilt() const { return m_built; }

    CPolygon m_a;
    CPolygon m_b;
    CClipRing m_ringA;
    CClipRing m_ringB;
    CPolygonLocator m_locatorA;
    CPolygonLocator m_locatorB;
    bool m_built = false;
};

/// Where the ring edge from `from` to its successor runs against the other polygon of a built clipper
/// (its locator): inside, outside, or along its boundary.
EPointClass ClipEdgeSide(const SClipVertex* from, const CPolygonLocator& other);

/// Cleans every polygon of the list in place: drops vertices nearer than 0.001 to their successor,
/// straight vertices and spikes, removes polygons left with 2 or fewer vertices, and splits a polygon
/// that touches itself (a vertex on one of its edges) into two.
void MergePolygons(CPolygonList& list);

/// Names the diagnostic dump file of the clip input: a plain file name in the working folder. An empty
/// name turns the dump off (the default). A name with a folder part is refused (false, dump off).
bool SetClipDumpFile(const std::string& fileName);

/// Writes the vertex count of A ("%d\n"), its vertices ("%f %f\n"), then the same for B, replacing the
/// dump file; nothing when the dump is off or the file cannot be opened. Build calls it.
void DumpClipInput(const CPolygon& a, const CPolygon& b);

/// DumpClipInput of the two polygons held by a clipper.
void DumpPolygonList(const CPolygonClipper& clipper);

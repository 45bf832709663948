// Reducing traced contours to a vertex budget: the tight mode that removes the cheapest vertex
// without letting the outline cut into the opaque region, the span mode that keeps the points
// farthest from their chords, and the clipping of tight outlines to the traced rectangle.
#include "Runtime/Math/SpriteOutline.h"

#include <cmath>
#include <cstring>

namespace
{
    // Rebuilds a contour from its saved points with fewer vertices, by one of two routes. The
    // tight route refreshes normals, turn signs and costs of the vertices listed as dirty, then
    // removes the cheapest vertex whose replacement edges pass a crossing test, which lists its
    // neighbours for the next pass. The span route keeps far points, always splitting the span
    // that holds the most points, taken from a heap. Tight outer contours are finally cut against
    // four bounds in turn. Costs are twice an area, and a negative cost bars a vertex from removal
    // until it is computed again.
    int32_t FloatBits(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    // Equal within ulps units in the last place; a value with the sign bit set only matches exactly.
    bool AlmostEqualUlps(float a, float b, int32_t ulps)
    {
        int32_t bitsA = FloatBits(a);
        int32_t bitsB = FloatBits(b);
        if ((bitsA < 0) != (bitsB < 0) || bitsA < 0 || bitsB < 0)
            return a == b;
        // Bit patterns of non-negative floats rise with their value, so the difference counts
        // representable steps. Against zero with 10 ulps, only zero and the ten smallest positive
        // floats pass.
        int64_t difference = int64_t(bitsA) - int64_t(bitsB);
        return difference <= ulps && difference >= -ulps;
    }

    float Clamp01(float value)
    {
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }

    float Cross(const Vector2f& u, const Vector2f& v)
    {
        return u.x * v.y - u.y * v.x;
    }

    Vector2f PointOf(const OutlinePoint& point)
    {
        return Vector2f(point.x, point.y);
    }

    Vector2f NormalOf(const OutlinePoint& point)
    {
        return Vector2f(point.normalX, point.normalY);
    }

    // Adding count brings a negative remainder back into range: index -2 among 6 points gives 4.
    // count must not be zero.
    int32_t Wrap(int32_t index, int32_t count)
    {
        return ((index % count) + count) % count;
    }

    // Twice the signed area of the triangle previous, vertex, next.
    float CornerTurn(const OutlinePoint& p, const OutlinePoint& c, const OutlinePoint& q)
    {
        // Positive when c lies left of the line from p to q, with y up: p (0,0), c (1,1), q (2,0)
        // gives 2. In a counterclockwise contour such a vertex is a notch, so joining p to q adds
        // area there.
        return (q.x - p.x) * (c.y - p.y) - (q.y - p.y) * (c.x - p.x);
    }

    // The max-heap of spans by point count, in an array.
    class SpanHeap
    {
    public:
        SpanHeap() : m_Entries(kMemTempAlloc) {}
        bool IsEmpty() const { return m_Entries.empty(); }

        void Push(const OutlineSpan& span)
        {
            m_Entries.push_back(span);
            Rise(m_Entries.size() - 1);
        }

        // The heap must not be empty. The hole left by the root sinks to a leaf along the larger
        // children, then the former last entry fills it and rises to its place. Counts 9, 5, 7, 2
        // return 9 and leave 7, 5, 2.
        OutlineSpan Pop()
        {
            OutlineSpan top = m_Entries[0];
            OutlineSpan last = m_Entries.back();
            m_Entries.pop_back();
            const size_t size = m_Entries.size();
            if (size == 0)
                return top;
            size_t hole = 0;
            for (;;)
            {
                size_t left = hole * 2 + 1;
                if (left >= size)
                    break;
                size_t right = left + 1;
                // Equal children send the hole right. Together with Rise stopping at an equal
                // parent, this fixes the order of spans with equal counts, and so which vertices
                // survive when the budget runs out.
                size_t child = (right < size && m_Entries[right].count >= m_Entries[left].count) ? right : left;
                m_Entries[hole] = m_Entries[child];
                hole = child;
            }
            m_Entries[hole] = last;
            Rise(hole);
            return top;
        }

    private:
        void Rise(size_t index)
        {
            OutlineSpan entry = m_Entries[index];
            while (index > 0)
            {
                size_t parent = (index - 1) / 2;
                if (m_Entries[parent].count >= entry.count)
                    break;
                m_Entries[index] = m_Entries[parent];
                index = parent;
            }
            m_Entries[index] = entry;
        }

        dynamic_array<OutlineSpan> m_Entries;
    };
}

void OutlineContour::Decimate(float detail, int32_t mode)
{
    // Starting from the saved points makes repeated calls independent: a higher detail is never
    // applied on top of an earlier reduction.
    m_Points = m_SavedPoints;
    const int32_t count = int32_t(m_Points.size());
    if (count > 4)
    {
        // 20 points at detail 0.75 give a target of 5; detail 0 asks for the full count.
        int32_t target = int32_t(float(count) * (1.0f - Clamp01(detail)));
        if (mode != kOutlineTightMode)
        {
            DecimateSpans(target < 4 ? 4 : target);
            return;
        }
        // The loop below compares the target with the size before each removal, so a pass entered
        // at the target size still removes one vertex: target 5 can end at 4 points, the floor
        // that RemoveCheapestPoint also enforces.
        if (target < 5)
            target = 5;

        m_DirtyIndices.clear();
        for (int32_t i = 0; i < count; ++i)
            m_DirtyIndices.push_back(i);
        bool removed = false;
        int32_t before = 0;
        do
        {
            before = int32_t(m_Points.size());
            // All dirty normals and turn signs are refreshed before any cost, because an extrusion
            // cost reads the normals of both neighbours. One merged loop would mix new and stale
            // normals.
            for (size_t i = 0; i < m_DirtyIndices.size(); ++i)
            {
                ComputeNormal(m_DirtyIndices[i]);
                ComputeConvexity(m_DirtyIndices[i]);
            }
            for (size_t i = 0; i < m_DirtyIndices.size(); ++i)
            {
                int32_t index = Wrap(m_DirtyIndices[i], before);
                if (m_Points[index].convexity < 1)
                    ComputeExtrusionCost(index);
                else
                    ComputeAreaCost(index);
            }
            // Must be emptied before the removal, which fills the list for the next pass and
            // renumbers everything in it.
            m_DirtyIndices.clear();
            removed = RemoveCheapestPoint();
        } while (removed && target < before);
    }
    // Extrusion moves points outwards, possibly past the traced rectangle. Contours of 4 points or
    // fewer skip the reduction but are still clipped here.
    if (mode == kOutlineTightMode && m_Kind == kOutlineOuter)
        ClipToBounds();
}

bool OutlineContour::ComputeConvexity(int32_t index)
{
    const int32_t count = int32_t(m_Points.size());
    if (count < 3)
        return false;
    index = Wrap(index, count);
    const OutlinePoint& p = m_Points[Wrap(index - 1, count)];
    OutlinePoint& c = m_Points[index];
    const OutlinePoint& q = m_Points[Wrap(index + 1, count)];
    float r = CornerTurn(p, c, q);
    // The sign is never stored as zero. A straight corner is decided by the direction from p to q:
    // upwards, or level and towards smaller x, gives 1, otherwise -1, so it still gets exactly one
    // of the two cost rules.
    if (r > 0.0f)
        c.convexity = 1;
    else if (r < 0.0f)
        c.convexity = -1;
    else
        c.convexity = (p.y - q.y < 0.0f || (p.y == q.y && q.x - p.x < 0.0f)) ? 1 : -1;
    return true;
}

// Prices a vertex that is dropped by joining its neighbours directly: the cost is twice the
// triangle cut or filled, so a straight corner costs 0 and goes early. The zero distance means
// that no neighbour moves.
bool OutlineContour::ComputeAreaCost(int32_t index)
{
    const int32_t count = int32_t(m_Points.size());
    if (count < 3)
        return false;
    index = Wrap(index, count);
    OutlinePoint& c = m_Points[index];
    float d = CornerTurn(m_Points[Wrap(index - 1, count)], c, m_Points[Wrap(index + 1, count)]);
    c.extrusionDistance = 0.0f;
    if (d > 0.0f || AlmostEqualUlps(d, 0.0f, 10))
    {
        c.removalCost = d;
        return true;
    }
    c.removalCost = -1.0f;
    return false;
}

// Prices a vertex that is dropped by pushing both neighbours out along their normals until the new
// edge touches it. The five points from index - 2 to index + 2 must be distinct, hence the minimum
// count.
bool OutlineContour::ComputeExtrusionCost(int32_t index)
{
    const int32_t count = int32_t(m_Points.size());
    if (count < 5)
        return false;
    index = Wrap(index, count);
    OutlinePoint& vertex = m_Points[index];
    const Vector2f p2 = PointOf(m_Points[Wrap(index - 2, count)]);
    const Vector2f p = PointOf(m_Points[Wrap(index - 1, count)]);
    const Vector2f c = PointOf(vertex);
    const Vector2f q = PointOf(m_Points[Wrap(index + 1, count)]);
    const Vector2f q2 = PointOf(m_Points[Wrap(index + 2, count)]);
    const Vector2f a = NormalOf(m_Points[Wrap(index - 1, count)]);
    const Vector2f b = NormalOf(m_Points[Wrap(index + 1, count)]);

    float dot = Dot(a, b);
    // Neighbour normals at a right angle or wider apart, or with a dot product of 1, are not
    // extruded; the vertex stays.
    if (dot < 0.0f || AlmostEqualUlps(dot, 0.0f, 10) || AlmostEqualUlps(dot, 1.0f, 10))
    {
        vertex.removalCost = -1.0f;
        vertex.extrusionDistance = 0.0f;
        return true;
    }

    // The distance s moving p and q along their normals until the line through them passes c.
    const float f = b.x * a.y - b.y * a.x;
    // With these terms, s solves f*s*s - g*s + h = 0. For p (0,0), c (1,-1), q (2,0), a
    // (-0.6,-0.8) and b (0.6,-0.8), f is -0.96, g is 0.4 and h is 2, so s is 1.25 and the
    // neighbours land at (-0.75,-1) and (2.75,-1), level with c.
    const float g = (b.x - a.x) * (c.y - p.y) - (b.y - a.y) * (c.x - p.x) + (p.x - q.x) * a.y - (p.y - q.y) * a.x;
    const float h = (c.x - p.x) * (q.y - p.y) - (c.y - p.y) * (q.x - p.x);
    bool solved = false;
    float s = 0.0f;
    // Nearly parallel normals make the quadratic term vanish, and dividing by f would blow up, so
    // the linear equation is solved instead.
    if (std::fabs(f) < 1e-5f)
    {
        if (std::fabs(g) > 1e-5f)
        {
            s = h / g;
            if (s < -1.0f)
                s = -1.0f;
            solved = true;
        }
    }
    else
    {
        float discriminant = g * g - 4.0f * f * h;
        if (discriminant >= 0.0f)
        {
            float root = std::sqrt(discriminant);
            float scale = 0.5f / f;
            float first = (g + root) * scale;
            float second = (g - root) * scale;
            // Of two positive roots the smaller moves the neighbours least. Otherwise the larger
            // is taken, which is the positive one if there is one.
            if (first > 0.0f && second > 0.0f)
                s = first < second ? first : second;
            else
                s = first > second ? first : second;
            solved = true;
        }
    }
    if (!solved || (s <= 0.0f && !AlmostEqualUlps(s, 0.0f, 10)))
    {
        vertex.removalCost = -1.0f;
        vertex.extrusionDistance = 0.0f;
        return false;
    }

    vertex.extrusionDistance = s;
    const Vector2f movedP = p + a * s;
    const Vector2f movedQ = q + b * s;
    // Four triangles make up the added area, doubled. In the example above, with p2 (0,2) and q2
    // (2,2), they are 1.5, 1.75, 1.75 and 1.5: the cost is 6.5 for an added area of 3.25.
    vertex.removalCost = Cross(movedP - p2, p - p2) + Cross(c - movedP, p - movedP) + Cross(movedQ - c, q - c) + Cross(q2 - movedQ, q - movedQ);
    return true;
}

// Returns -1 when every vertex is barred or the array is empty. On equal cost the lowest index
// wins, because only a strictly smaller cost replaces the best.
int32_t FindCheapestPoint(const OutlinePointArray& points)
{
    int32_t cheapest = -1;
    float best = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (points[i].removalCost < 0.0f)
            continue;
        float cost = points[i].removalCost + points[i].accumulatedCost;
        if (cheapest < 0 || cost < best)
        {
            cheapest = int32_t(i);
            best = cost;
        }
    }
    return cheapest;
}

bool OutlineContour::RemoveCheapestPoint()
{
    const int32_t count = int32_t(m_Points.size());
    if (count < 5)
        return false;
    // Each refused candidate is barred, so after at most count refusals the search finds nothing
    // and returns false.
    for (int32_t attempt = 0; attempt <= count; ++attempt)
    {
        const int32_t e = FindCheapestPoint(m_Points);
        if (e < 0)
            return false;
        const int32_t p2 = Wrap(e - 2, count);
        const int32_t p = Wrap(e - 1, count);
        const int32_t q = Wrap(e + 1, count);
        const int32_t q2 = Wrap(e + 2, count);
        OutlinePoint& removed = m_Points[e];
        if (removed.convexity < 1)
        {
            const float s = removed.extrusionDistance;
            const Vector2f movedP = PointOf(m_Points[p]) + NormalOf(m_Points[p]) * s;
            const Vector2f movedQ = PointOf(m_Points[q]) + NormalOf(m_Points[q]) * s;
            if (SegmentCrossesContour(PointOf(m_Points[p2]), movedP) || SegmentCrossesContour(movedP, movedQ) ||
                SegmentCrossesContour(movedQ, PointOf(m_Points[q2])))
            {
                // The bar outlasts this call: the vertex becomes a candidate again only once a
                // removal nearby lists it as dirty and its cost is recomputed.
                removed.removalCost = -1.0f;
                continue;
            }
            m_Points[p].x = movedP.x;
            m_Points[p].y = movedP.y;
            m_Points[q].x = movedQ.x;
            m_Points[q].y = movedQ.y;
        }
        else if (SegmentCrossesContour(PointOf(m_Points[p]), PointOf(m_Points[q])))
        {
            removed.removalCost = -1.0f;
            continue;
        }
        // Neighbours inherit the cost, which later recomputation does not reset. After removing a
        // vertex of cost 2, a neighbour whose own cost is 1 competes as 3, so the loss spreads
        // around the contour instead of piling up in one place.
        m_Points[p].accumulatedCost += removed.removalCost;
        m_Points[q].accumulatedCost += removed.removalCost;
        // Both neighbours' corners change, and the vertices beyond them see a new neighbour.
        m_DirtyIndices.push_back(p2);
        m_DirtyIndices.push_back(p);
        m_DirtyIndices.push_back(q);
        m_DirtyIndices.push_back(q2);

        m_Points.erase(m_Points.begin() + e);
        // Indices behind the erased vertex slide down by one. Removing 1 of 6 lists 5, 0, 2, 3,
        // which become 4, 0, 1, 2.
        for (size_t i = 0; i < m_DirtyIndices.size(); ++i)
        {
            if (m_DirtyIndices[i] > e)
                --m_DirtyIndices[i];
        }
        return true;
    }
    return false;
}

bool OutlineContour::SegmentCrossesContour(const Vector2f& start, const Vector2f& end) const
{
    const size_t count = m_Points.size();
    if (count < 1)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector2f e0 = PointOf(m_Points[i]);
        const Vector2f e1 = PointOf(m_Points[(i + 1) % count]);
        // Edges sharing an end point with the segment would always touch it. The comparison is by
        // position, so the edges next to a removed vertex do not block the chord between its
        // neighbours.
        if (e0 == start || e1 == end || e0 == end || e1 == start)
            continue;
        const double den = (double(e1.y) - e0.y) * (double(end.x) - start.x) - (double(e1.x) - e0.x) * (double(end.y) - start.y);
        if (std::fabs(den) < 1e-5)
            continue;
        // ua is the position along the tested segment and ub along the contour edge, both from 0
        // to 1. Segment (0,0) to (2,0) against edge (1,-1) to (1,1) gives 0.5 for both. The ends
        // count, so a mere touch is a crossing.
        const double ua = ((double(e1.x) - e0.x) * (double(start.y) - e0.y) - (double(e1.y) - e0.y) * (double(start.x) - e0.x)) / den;
        const double ub = ((double(start.y) - e0.y) * (double(end.x) - start.x) - (double(start.x) - e0.x) * (double(end.y) - start.y)) / den;
        if (ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0)
            return true;
    }
    return false;
}

// ---- Span mode ----

int32_t FindFarthestPoint(const OutlinePointArray& points, int32_t index)
{
    if (points.empty())
        return -1;
    const Vector2f from = PointOf(points[index]);
    int32_t farthest = -1;
    float best = -1.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        float distance = Magnitude(PointOf(points[i]) - from);
        if (distance >= best)
        {
            best = distance;
            farthest = int32_t(i);
        }
    }
    return farthest;
}

// Covers start up to but not including end, wrapping past the last point, so span.count includes
// start. Equal start and end leave farthest at -1, which tells the caller not to queue the span.
void FarthestPointInSpan(const OutlinePointArray& points, int32_t start, int32_t end, OutlineSpan& span)
{
    span.start = start;
    span.end = end;
    span.farthest = -1;
    span.count = 0;
    if (start == end)
        return;
    const int32_t count = int32_t(points.size());
    const Vector2f a = PointOf(points[start]);
    const Vector2f b = PointOf(points[end]);
    const Vector2f segment = b - a;
    const float lengthSquared = SqrMagnitude(segment);
    float best = -1.0f;
    for (int32_t i = start; i != end; i = (i + 1) % count)
    {
        const Vector2f point = PointOf(points[i]);
        const float t = Dot(point - a, segment);
        float distance;
        // This branch also catches coinciding end points, where t and lengthSquared are both 0, so
        // the division below never sees zero.
        if (t <= 0.0f)
            distance = Magnitude(point - a);
        else if (t >= lengthSquared)
            distance = Magnitude(point - b);
        else
            distance = Magnitude(point - (a + segment * (t / lengthSquared)));
        // Later points win ties, so start, at distance 0, is chosen only when it is the sole point
        // of the span.
        if (distance >= best)
        {
            best = distance;
            span.farthest = i;
        }
        ++span.count;
    }
}

void OutlineContour::DecimateSpans(int32_t target)
{
    const int32_t count = int32_t(m_SavedPoints.size());
    // Two far-apart points split the ring into two open spans. If all points coincide, w equals v,
    // both spans are empty and a single point is kept.
    const int32_t w = FindFarthestPoint(m_SavedPoints, 0);
    const int32_t v = FindFarthestPoint(m_SavedPoints, w);
    dynamic_array<uint8_t> kept(kMemTempAlloc);
    kept.resize_initialized(size_t(count), 0);
    kept[w] = 1;
    kept[v] = 1;
    int32_t keptCount = 2;

    SpanHeap heap;
    OutlineSpan span;
    FarthestPointInSpan(m_SavedPoints, w, v, span);
    if (span.farthest != -1)
        heap.Push(span);
    FarthestPointInSpan(m_SavedPoints, v, w, span);
    if (span.farthest != -1)
        heap.Push(span);

    while (!heap.IsEmpty() && keptCount < target)
    {
        OutlineSpan top = heap.Pop();
        kept[top.farthest] = 1;
        ++keptCount;
        if (keptCount == target)
            break;
        // The split point ends one half and starts the other, so no point is lost: span 0 to 5
        // split at 3 gives 0 to 3 with count 3 and 3 to 5 with count 2.
        FarthestPointInSpan(m_SavedPoints, top.start, top.farthest, span);
        if (span.farthest != -1)
            heap.Push(span);
        FarthestPointInSpan(m_SavedPoints, top.farthest, top.end, span);
        if (span.farthest != -1)
            heap.Push(span);
    }

    m_Points.clear();
    // Copying in index order restores the contour order, whatever order the points were chosen in.
    for (int32_t i = 0; i < count; ++i)
    {
        if (kept[i])
            m_Points.push_back(m_SavedPoints[i]);
    }
}

// ---- Clipping ----

bool IsInsideClipBound(const OutlineContour& contour, const Vector2f& point, int32_t bound)
{
    const float* bounds = contour.GetBounds();
    switch (bound)
    {
        case kOutlineClipMinX: return point.x >= bounds[0];
        case kOutlineClipMaxX: return point.x <= bounds[2];
        case kOutlineClipMaxY: return point.y <= bounds[3];
        case kOutlineClipMinY: return point.y >= bounds[1];
        default: return true;
    }
}

// start is the endpoint inside the bound.
Vector2f IntersectClipBound(const OutlineContour& contour, const Vector2f& start, const Vector2f& end, int32_t bound)
{
    const float* bounds = contour.GetBounds();
    const double x0 = start.x, y0 = start.y;
    // k is infinite for a vertical segment. That can only reach the y bounds, since ends on
    // opposite sides of an x bound differ in x; there x0 is used as it is.
    const double k = (double(end.y) - y0) / (double(end.x) - x0);
    if (bound == kOutlineClipMinX || bound == kOutlineClipMaxX)
    {
        const double x = bound == kOutlineClipMinX ? bounds[0] : bounds[2];
        return Vector2f(float(x), float(y0 + k * (x - x0)));
    }
    const double y = bound == kOutlineClipMinY ? bounds[1] : bounds[3];
    return Vector2f(std::isfinite(k) ? float(x0 + (y - y0) / k) : float(x0), float(y));
}

// Walks the closed contour and emits each edge's end if inside, plus the crossing when the edge
// changes sides. Edges wholly outside emit nothing, so a contour fully outside becomes empty.
// Output points carry only positions; normals and costs return to their defaults.
void OutlineContour::ClipToBound(int32_t bound)
{
    const size_t count = m_Points.size();
    OutlinePointArray clipped(m_Points.get_memory_label());
    auto output = [&clipped](const Vector2f& point) {
        OutlinePoint out;
        out.x = point.x;
        out.y = point.y;
        clipped.push_back(out);
    };
    for (size_t i = 0; i < count; ++i)
    {
        const Vector2f current = PointOf(m_Points[i]);
        const Vector2f next = PointOf(m_Points[(i + 1) % count]);
        const bool currentInside = IsInsideClipBound(*this, current, bound);
        const bool nextInside = IsInsideClipBound(*this, next, bound);
        if (currentInside && nextInside)
        {
            output(next);
        }
        else if (currentInside)
        {
            output(IntersectClipBound(*this, current, next, bound));
        }
        else if (nextInside)
        {
            output(IntersectClipBound(*this, next, current, bound));
            output(next);
        }
    }
    m_Points = clipped;
}

// Each cut works on the result of the one before. An outline split by a bound stays one contour,
// its parts joined by edges along that bound.
void OutlineContour::ClipToBounds()
{
    ClipToBound(kOutlineClipMinX);
    ClipToBound(kOutlineClipMaxX);
    ClipToBound(kOutlineClipMinY);
    ClipToBound(kOutlineClipMaxY);
}

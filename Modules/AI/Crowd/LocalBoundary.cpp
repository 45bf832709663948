// Wall segments of the local neighbourhood, kept sorted by their distance in XZ.
#include "Modules/AI/Crowd/LocalBoundary.h"

#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

// Collects the walls near an agent into a short list sorted by squared XZ distance. Update
// rebuilds the list from the polygons around a position and passes each wall in range to
// AddSegment, which keeps the order and the size limit. Reset empties the list and puts the centre
// at the largest float, far from any real position; Update falls back to it when the polygon,
// query or filter is missing.
void LocalBoundary::Reset()
{
    m_Centre = Vector3f(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    m_Ref = 0;
    m_Range = 0.0f;
    m_SegmentCount = 0;
}

void LocalBoundary::AddSegment(float distSq, const Vector3f& p0, const Vector3f& p1)
{
    int at;
    if (m_SegmentCount == 0)
        at = 0;
    else if (!(distSq < m_Segments[m_SegmentCount - 1].distSq))
    {
        if (m_SegmentCount >= kMaxSegments)
            return;
        at = m_SegmentCount;
    }
    else
    {
        at = 0;
        while (at < m_SegmentCount && m_Segments[at].distSq < distSq)
            ++at;
        // Shifting starts at the last slot that may be written. With 8 entries that is index 7, so
        // the farthest wall is overwritten and the count stays at 8.
        const int last = m_SegmentCount < kMaxSegments ? m_SegmentCount : kMaxSegments - 1;
        for (int k = last; k > at; --k)
            m_Segments[k] = m_Segments[k - 1];
    }
    m_Segments[at] = {p0, p1, distSq};
    if (m_SegmentCount < kMaxSegments)
        ++m_SegmentCount;
}

void LocalBoundary::Update(NavMeshPolyRef ref, const Vector3f& pos, float range, NavMeshQuery* query, const NavMeshQueryFilter* filter)
{
    if (ref == 0 || query == nullptr || filter == nullptr)
    {
        Reset();
        return;
    }
    m_Centre = pos;
    m_Ref = ref;
    m_Range = range;
    m_SegmentCount = 0;

    constexpr int kMaxLocalPolys = 16;
    constexpr int kMaxSegmentsPerPoly = 18;
    NavMeshPolyRef polys[kMaxLocalPolys];
    int polyCount = 0;
    query->CollectLocalPolys(ref, pos, range, *filter, polys, nullptr, &polyCount, kMaxLocalPolys);
    const NavMesh* mesh = query->GetAttachedNavMesh();
    const NavMeshTile* tile = mesh != nullptr ? mesh->GetTileFromRef(ref) : nullptr;
    const bool placed = tile != nullptr && tile->hasTransform != 0;
    const float range2 = range * range;
    for (int k = 0; k < polyCount; ++k)
    {
        Vector3f segments[kMaxSegmentsPerPoly * 2];
        NavMeshPolyRef neighbours[kMaxSegmentsPerPoly];
        int count = 0;
        query->GetPolyBoundarySegments(polys[k], *filter, segments, neighbours, &count, kMaxSegmentsPerPoly);
        for (int s = 0; s < count; ++s)
        {
            // An edge with a neighbour the filter accepts can be walked through. It is a wall only
            // if there is no neighbour or the filter rejects it.
            if (neighbours[s] != 0 && query->PassesFilter(neighbours[s], *filter))
                continue;
            Vector3f a = segments[s * 2], b = segments[s * 2 + 1];
            if (placed)
            {
                a = NavMeshTileToWorld(*tile, a);
                b = NavMeshTileToWorld(*tile, b);
            }
            float t;
            const float d2 = SqrDistancePointSegmentXZ(t, &pos.x, a, b);
            if (d2 <= range2)
                AddSegment(d2, a, b);
        }
    }
}

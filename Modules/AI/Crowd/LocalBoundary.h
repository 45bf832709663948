// LocalBoundary: the nearest wall segments around an agent (at most 8, nearest first), found in
// the polygons around its position and refreshed only after it moved or changed polygon.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Vector3.h"

class NavMeshQuery;
struct NavMeshQueryFilter;

class LocalBoundary
{
public:
    static constexpr int kMaxSegments = 8;

    struct Segment
    {
        Vector3f p0;
        Vector3f p1;
        float distSq;
    };

    LocalBoundary() { Reset(); }

    void Reset();
    void Update(NavMeshPolyRef ref, const Vector3f& pos, float range, NavMeshQuery* query, const NavMeshQueryFilter* filter);
    void AddSegment(float distSq, const Vector3f& p0, const Vector3f& p1);

    const Vector3f& GetCentre() const { return m_Centre; }
    NavMeshPolyRef GetRef() const { return m_Ref; }
    float GetRange() const { return m_Range; }
    int GetSegmentCount() const { return m_SegmentCount; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }

private:
    Vector3f m_Centre;
    NavMeshPolyRef m_Ref;
    float m_Range;
    Segment m_Segments[kMaxSegments];
    int m_SegmentCount;
};

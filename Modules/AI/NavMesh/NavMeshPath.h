// The native record behind a script's path object: the polygons of a computed path, its status
// and the mesh's change stamp at the time.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

enum NavMeshPathStatus : int32_t
{
    kPathComplete = 0,
    kPathPartial = 1,
    kPathInvalid = 2,
};

class NavMeshPath
{
public:
    NavMeshPath();

    // Capacity at least count, rounded up to a multiple of 32; the size is kept.
    void ReservePolygons(int count);

    uint32_t GetTimeStamp() const { return m_TimeStamp; }
    void SetTimeStamp(uint32_t stamp) { m_TimeStamp = stamp; }
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }
    dynamic_array<NavMeshPolyRef, 8>& GetPolygons() { return m_Polygons; }
    const dynamic_array<NavMeshPolyRef, 8>& GetPolygons() const { return m_Polygons; }
    int GetPolygonCount() const { return int(m_Polygons.size()); }
    const Vector3f& GetSourcePosition() const { return m_SourcePosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetSourcePosition(const Vector3f& position) { m_SourcePosition = position; }
    void SetTargetPosition(const Vector3f& position) { m_TargetPosition = position; }

private:
    uint32_t m_TimeStamp;
    int32_t m_Status;
    dynamic_array<NavMeshPolyRef, 8> m_Polygons;
    // Recorded by the path calculation; not set until then.
    Vector3f m_SourcePosition;
    Vector3f m_TargetPosition;
};

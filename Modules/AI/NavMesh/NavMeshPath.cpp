// The path record's storage of polygon references.
#include "Modules/AI/NavMesh/NavMeshPath.h"

namespace
{
    constexpr int kPolygonBlock = 32;
}

NavMeshPath::NavMeshPath() : m_TimeStamp(0), m_Status(kPathInvalid), m_Polygons(kMemDynamicArray)
{
}

void NavMeshPath::ReservePolygons(int count)
{
    // Truncating division: a negative count asks for nothing.
    const int64_t blocks = (int64_t(count) + kPolygonBlock - 1) / kPolygonBlock;
    const int64_t wanted = blocks * kPolygonBlock;
    if (wanted <= 0 || uint64_t(wanted) <= m_Polygons.capacity())
        return;
    m_Polygons.reserve(size_t(wanted));
}

// Surfaces of the tile mesh: placed instances of navigation data with their build settings, tile
// grid and world bounds, kept sorted by id.
#include "Modules/AI/NavMesh/NavMesh.h"

namespace
{
    // Shared by every mesh of the process, so that ids are never reused while it runs.
    int32_t s_NextSurfaceId = 1;

    // Orders by x first and y second, so (1, 5) comes before (2, 0). The binary search below
    // relies on the tiles being kept in this order.
    bool LocationBefore(const NavMeshTileLocation& location, int32_t x, int32_t y)
    {
        return location.x < x || (location.x == x && location.y < y);
    }

    int32_t TakeSurfaceId()
    {
        const int32_t id = s_NextSurfaceId;
        // Ids stay positive: after the largest one the counter starts again at 1.
        s_NextSurfaceId = s_NextSurfaceId == INT32_MAX ? 1 : s_NextSurfaceId + 1;
        return id;
    }
}

// Returns the first tile not before (x, y), which is also where a missing one would be inserted,
// or end() if there is none. With (0, 0), (0, 1), (1, 0), a search for (0, 2) skips two tiles and
// stops at (1, 0).
NavMeshTileLocation* NavMesh::LowerBoundLocation(NavMeshSurface& surface, int32_t x, int32_t y)
{
    NavMeshTileLocation* first = surface.tiles.begin();
    size_t count = surface.tiles.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (LocationBefore(first[half], x, y))
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

int32_t NavMesh::FindTileLocation(const NavMeshSurface& surface, int32_t x, int32_t y) const
{
    // The cast only serves the shared helper's signature; nothing is modified here.
    NavMeshTileLocation* location = LowerBoundLocation(const_cast<NavMeshSurface&>(surface), x, y);
    // The end check must come first, as end() may not be dereferenced.
    if (location == surface.tiles.end() || location->x != x || location->y != y)
        return -1;
    return location->tileIndex;
}

// With ids 2, 5 and 9, id 5 gives index 1 and id 6 gives 2, its insertion point. An id above them
// all gives the size, so callers check the range before they compare.
size_t NavMesh::SurfaceLowerBound(int32_t id) const
{
    size_t lo = 0, hi = m_Surfaces.size();
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (m_Surfaces[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The result points into m_Surfaces, so do not keep it across adding or removing a surface.
const NavMeshSurface* NavMesh::FindSurface(int32_t id) const
{
    const size_t lo = SurfaceLowerBound(id);
    return lo < m_Surfaces.size() && m_Surfaces[lo].id == id ? &m_Surfaces[lo] : nullptr;
}

NavMeshSurface& NavMesh::FindOrAddSurface(int32_t id)
{
    const size_t lo = SurfaceLowerBound(id);
    if (lo < m_Surfaces.size() && m_Surfaces[lo].id == id)
        return m_Surfaces[lo];

    NavMeshSurface surface;
    surface.id = id;
    // Inverted infinite bounds stand for an empty box: a min/max union with a real box yields just
    // that box.
    surface.boundsMin = Vector3f::infinityVec;
    surface.boundsMax = -Vector3f::infinityVec;
    // An unregistered id still gets a valid placement: the identity.
    surface.rotation = Quaternionf::identity();
    surface.position = Vector3f::zero;
    surface.tiles.set_memory_label(kMemAI);
    // Inserting at the lower bound keeps the ids sorted, which each lookup depends on.
    return *m_Surfaces.insert(m_Surfaces.begin() + lo, static_cast<NavMeshSurface&&>(surface));
}

int32_t NavMesh::AddSurface(int tileCount, const NavMeshBuildSettings& settings, const Vector3f& position, const Quaternionf& rotation)
{
    int32_t id = TakeSurfaceId();
    // An id can already be in use, for example when SetSurfaceSettings created a surface under an
    // id chosen by its caller.
    while (id == 0 || FindSurface(id) != nullptr)
        id = TakeSurfaceId();
    NavMeshSurface& surface = FindOrAddSurface(id);
    surface.settings = settings;
    surface.position = position;
    surface.rotation = rotation;
    // The count only reserves space. The test also keeps a negative value from turning into a huge
    // size_t.
    if (tileCount > 0)
        surface.tiles.reserve(size_t(tileCount));
    return id;
}

// An unknown id is ignored, and erasing leaves the others in order.
void NavMesh::RemoveSurface(int32_t id)
{
    const size_t lo = SurfaceLowerBound(id);
    if (lo < m_Surfaces.size() && m_Surfaces[lo].id == id)
        m_Surfaces.erase(m_Surfaces.begin() + lo);
}

const NavMeshBuildSettings* NavMesh::GetSurfaceSettings(int32_t id) const
{
    const NavMeshSurface* surface = FindSurface(id);
    return surface != nullptr ? &surface->settings : nullptr;
}

// On failure both outputs keep their old values.
NavMeshStatus NavMesh::GetSurfaceTransform(int32_t id, Vector3f& outPosition, Quaternionf& outRotation) const
{
    const NavMeshSurface* surface = FindSurface(id);
    if (surface == nullptr)
        return kNavMeshFailure;
    outPosition = surface->position;
    outRotation = surface->rotation;
    return kNavMeshSuccess;
}

void NavMesh::SetSurfaceSettings(int32_t id, const NavMeshBuildSettings& settings)
{
    // An unknown id creates a surface at the identity placement; a known one keeps its placement
    // and tiles.
    FindOrAddSurface(id).settings = settings;
}

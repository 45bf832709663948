// HeightMeshQuery: the node walk pruned by the best height so far, the square clip of candidate
// triangles, and the terrain samples through the terrain module when it is present.
#include "Modules/AI/Manager/HeightMeshQuery.h"

#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Stands for "no height found yet". As the lower bound of a search box it also excludes
    // nothing.
    const float kNegativeInfinity = -std::numeric_limits<float>::infinity();

    struct SearchBox
    {
        Vector3f min;
        Vector3f max;
    };

    // Boxes that merely touch count as overlapping, so flat bounds, such as those of a level
    // triangle, are not lost.
    bool BoxesOverlap(const Vector3f& min, const Vector3f& max, const SearchBox& box)
    {
        return !(min.x > box.max.x || max.x < box.min.x || min.y > box.max.y || max.y < box.min.y || min.z > box.max.z || max.z < box.min.z);
    }

    // Raises best when the triangle's highest point within the sample square lies strictly between
    // best and top; otherwise best stays as it was.
    void TestTriangle(const HeightMeshData& mesh, int triangle, const Vector3f& point, float h, float top, float& best)
    {
        const size_t base = size_t(triangle) * 3;
        if (base + 2 >= mesh.m_Indices.size())
            return;
        const int32_t i0 = mesh.m_Indices[base], i1 = mesh.m_Indices[base + 1], i2 = mesh.m_Indices[base + 2];
        const int32_t count = int32_t(mesh.m_Vertices.size());
        // Stored indices outside the vertex array are skipped, never read through.
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count)
            return;
        float t;
        if (ClipTriangleToSquareTop(t, point, h, mesh.m_Vertices[i0], mesh.m_Vertices[i1], mesh.m_Vertices[i2]) && t > best && t < top)
            best = t;
    }
}

HeightMeshQuery::HeightMeshQuery() : m_Surfaces(kMemAI) {}
HeightMeshQuery::~HeightMeshQuery() = default;

// Index of the first surface whose id is not below surfaceId, or the size when there is none. The
// binary search relies on m_Surfaces being sorted by id, so callers must still compare the id
// found.
size_t HeightMeshQuery::LowerBound(int32_t surfaceId) const
{
    return size_t(std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceId,
                      [](const HeightMeshSurface& surface, int32_t id) { return surface.surfaceId < id; }) -
        m_Surfaces.begin());
}

// Heightmaps do not count: a surface that has only those leaves the answer false.
bool HeightMeshQuery::HasHeightMeshes() const
{
    for (const HeightMeshSurface& surface : m_Surfaces)
        if (surface.heightMeshes != nullptr && !surface.heightMeshes->empty())
            return true;
    return false;
}

bool HeightMeshQuery::HasSurface(int32_t surfaceId) const
{
    const size_t at = LowerBound(surfaceId);
    return at < m_Surfaces.size() && m_Surfaces[at].surfaceId == surfaceId;
}

// Keeps pointers to the two arrays, not copies, so they must outlive the entry or be removed with
// RemoveSurface first. A second call with the same id replaces the entry.
void HeightMeshQuery::AddSurface(int32_t surfaceId, float sampleHalfSize, float verticalReach, const dynamic_array<HeightMeshData, 16>& heightMeshes,
    const dynamic_array<HeightmapData>& heightmaps)
{
    if (heightMeshes.empty() && heightmaps.empty())
        return;
    // A zero, negative or NaN half size becomes 0.001, so the sample square always has some width.
    const float half = sampleHalfSize > 0.001f ? sampleHalfSize : 0.001f;
    const HeightMeshSurface surface{surfaceId, &heightMeshes, &heightmaps, half, verticalReach};
    const size_t at = LowerBound(surfaceId);
    if (at < m_Surfaces.size() && m_Surfaces[at].surfaceId == surfaceId)
        m_Surfaces[at] = surface;
    else
        m_Surfaces.insert(m_Surfaces.begin() + at, surface);
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceId)
{
    const size_t at = LowerBound(surfaceId);
    if (at < m_Surfaces.size() && m_Surfaces[at].surfaceId == surfaceId)
        m_Surfaces.erase(m_Surfaces.begin() + at);
}

// Changes only y, and only when something was found. If both sources answer, the height nearer to
// the current y wins, and a tie goes to the terrain. With y = 5, a mesh at 5.5 and terrain at 4.8,
// the point moves to 4.8.
bool HeightMeshQuery::SetPositionHeight(Vector3f& point) const
{
    if (m_Surfaces.empty())
        return false;
    float a, b;
    const bool foundMesh = SampleHeightMeshes(point, a);
    const bool foundTerrain = SampleTerrains(point, b);
    if (foundMesh && foundTerrain)
        point.y = std::fabs(point.y - a) < std::fabs(point.y - b) ? a : b;
    else if (foundMesh)
        point.y = a;
    else if (foundTerrain)
        point.y = b;
    return foundMesh || foundTerrain;
}

// Finds the highest surface under point.y plus the reach, over a small square around the point.
// best carries over from mesh to mesh and surface to surface, so each hit narrows the search for
// the rest.
bool HeightMeshQuery::SampleHeightMeshes(const Vector3f& point, float& outHeight) const
{
    float best = kNegativeInfinity;
    for (const HeightMeshSurface& surface : m_Surfaces)
    {
        if (surface.heightMeshes == nullptr || surface.heightMeshes->empty())
            continue;
        const float h = surface.sampleHalfSize;
        // An exclusive limit: at y = 5 with a reach of 1, a triangle whose top within the square
        // is at 6 or more is ignored.
        const float top = point.y + surface.verticalReach;
        for (const HeightMeshData& mesh : *surface.heightMeshes)
        {
            // With best as the floor, a mesh whose bounds end below the height already found is
            // skipped whole.
            SearchBox box{Vector3f(point.x - h, best, point.z - h), Vector3f(point.x + h, top, point.z + h)};
            const Vector3f& c = mesh.m_Bounds.m_Center;
            const Vector3f& e = mesh.m_Bounds.m_Extent;
            if (!BoxesOverlap(c - e, c + e, box))
                continue;
            const int triangleCount = int(mesh.m_Indices.size() / 3);
            // Without a tree every triangle is tested, which gives the same height more slowly.
            if (mesh.m_Nodes.empty())
            {
                for (int t = 0; t < triangleCount; ++t)
                    TestTriangle(mesh, t, point, h, top, best);
                continue;
            }
            const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
            int64_t i = 0;
            while (i < nodeCount)
            {
                const HeightMeshBVNode& node = mesh.m_Nodes[i];
                // best may have risen since the last node, so the floor is raised before each
                // test.
                box.min.y = best;
                const bool overlap = BoxesOverlap(node.min, node.max, box);
                const bool leaf = node.i >= 0;
                if (overlap && leaf)
                {
                    // A leaf stores its first triangle in i and their number in n. The sum is
                    // taken in 64 bits and stopped at triangleCount, so stored values cannot
                    // overflow it or run past the indices.
                    for (int64_t t = 0; t < node.n && int64_t(node.i) + t < triangleCount; ++t)
                        TestTriangle(mesh, int(node.i + t), point, h, top, best);
                }
                // Stored skips that would not move forward end the walk instead of looping.
                if (overlap || leaf)
                    i += 1;
                else if (node.i < 0)
                    i -= int64_t(node.i);
                else
                    break;
            }
        }
    }
    if (!(best > kNegativeInfinity))
    {
        outHeight = point.y;
        return false;
    }
    outHeight = best;
    return true;
}

// Without a terrain module outHeight is left unwritten; the other failures set it to point.y. The
// caller must therefore read it only on true.
bool HeightMeshQuery::SampleTerrains(const Vector3f& point, float& outHeight) const
{
    TerrainModuleInterface* terrain = GetTerrainModule();
    if (terrain == nullptr)
        return false;
    if (m_Surfaces.empty())
    {
        outHeight = point.y;
        return false;
    }
    float best = kNegativeInfinity;
    for (const HeightMeshSurface& surface : m_Surfaces)
    {
        if (surface.heightmaps == nullptr)
            continue;
        for (const HeightmapData& heightmap : *surface.heightmaps)
        {
            Object* object = FindObjectByInstanceID(heightmap.terrainData.GetInstanceID());
            // The sample point is raised by the reach, while the test below compares the result
            // with the unraised point.y.
            const Vector3f q(point.x, point.y + surface.verticalReach, point.z);
            float t;
            if (terrain->SampleTerrainHeight(object, heightmap.position, q, t) && t > best && t < point.y)
                best = t;
        }
    }
    if (!(best > kNegativeInfinity))
    {
        outHeight = point.y;
        return false;
    }
    outHeight = best;
    return true;
}

// Keeps the part of a convex polygon where nx * x + nz * z + offset >= 0 and returns its vertex
// count. out must be a different array from in, with room for count + 1 points, since a cut
// through a convex polygon adds at most one.
int ClipPolygonByVerticalPlane(const Vector3f* in, int count, Vector3f* out, float offset, float nx, float nz)
{
    int written = 0;
    if (count <= 0)
        return 0;
    // Starting from the last vertex brings the closing edge into the loop.
    const Vector3f* previous = &in[count - 1];
    float dPrevious = nx * previous->x + nz * previous->z + offset;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& current = in[i];
        const float dCurrent = nx * current.x + nz * current.z + offset;
        if ((dPrevious < 0.0f) != (dCurrent < 0.0f))
        {
            // One distance is negative and the other is not, so the divisor cannot be zero.
            // Distances 1 and -3 give s = 1 / 4, a quarter of the way along the edge.
            const float s = dPrevious / (dPrevious - dCurrent);
            out[written++] = *previous + (current - *previous) * s;
        }
        if (dCurrent >= 0.0f)
            out[written++] = current;
        previous = &current;
        dPrevious = dCurrent;
    }
    return written;
}

// Cuts the triangle by the four sides of the square in turn, swapping two buffers. Each cut adds
// at most one vertex to the three, so seven entries suffice. On false outHeight is untouched.
bool ClipTriangleToSquareTop(float& outHeight, const Vector3f& centre, float h, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    Vector3f first[7] = {a, b, c};
    Vector3f second[7];
    // Keeps x >= centre.x - h, and the next call keeps x <= centre.x + h. For centre.x = 5 and h =
    // 0.5 these are 4.5 and 5.5. The last two calls do the same for z.
    int count = ClipPolygonByVerticalPlane(first, 3, second, -(centre.x - h), 1.0f, 0.0f);
    if (count < 3)
        return false;
    count = ClipPolygonByVerticalPlane(second, count, first, centre.x + h, -1.0f, 0.0f);
    if (count < 3)
        return false;
    count = ClipPolygonByVerticalPlane(first, count, second, -(centre.z - h), 0.0f, 1.0f);
    if (count < 3)
        return false;
    count = ClipPolygonByVerticalPlane(second, count, first, centre.z + h, 0.0f, -1.0f);
    if (count < 3)
        return false;
    // The piece is flat and convex, so its highest point is one of its vertices.
    float top = first[0].y;
    for (int i = 1; i < count; ++i)
        top = first[i].y > top ? first[i].y : top;
    outHeight = top;
    return true;
}

namespace
{
    struct HeightMeshBVItem
    {
        Vector3f min;
        Vector3f max;
        // The triangle's place in the original index order, needed to fetch its indices once
        // sorting has moved the item.
        int32_t triangle;
    };

    Vector3f MinOf(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
    Vector3f MaxOf(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }

    float ItemCentre(const HeightMeshBVItem& item, int axis) { return (item.min[axis] + item.max[axis]) * 0.5f; }

    // Writes the node for a range of items, then its two halves, so parents come before their
    // children. Leaves append their triangles to indices, which makes each leaf's triangles
    // contiguous. count must be at least 1, as items[0] is read at once.
    void BuildHeightMeshBVRange(HeightMeshBVItem* items, int count, int leafSize, const dynamic_array<int32_t>& source, dynamic_array<int32_t>& indices,
        dynamic_array<HeightMeshBVNode>& nodes)
    {
        HeightMeshBVNode node;
        node.min = items[0].min;
        node.max = items[0].max;
        for (int k = 1; k < count; ++k)
        {
            node.min = MinOf(node.min, items[k].min);
            node.max = MaxOf(node.max, items[k].max);
        }
        // An index rather than a reference, because the recursive calls grow nodes and may move
        // its storage.
        const size_t index = nodes.size();
        nodes.push_back(node);
        if (count > leafSize)
        {
            const Vector3f extent = node.max - node.min;
            // Splits along the longest side; on a tie x goes before y and y before z. Extents (4,
            // 1, 4) give axis 0.
            const int axis = extent.z > std::max(extent.x, extent.y) ? 2 : extent.y > extent.x ? 1 : 0;
            // Stable, so that both builds of the tree give the same bytes.
            std::stable_sort(items, items + count,
                [axis](const HeightMeshBVItem& a, const HeightMeshBVItem& b) { return ItemCentre(a, axis) < ItemCentre(b, axis); });
            // A range of 5 splits into 2 and 3. The leaf size is at least 1, so a range split here
            // has two or more items and neither half is empty.
            const int half = count / 2;
            BuildHeightMeshBVRange(items, half, leafSize, source, indices, nodes);
            BuildHeightMeshBVRange(items + half, count - half, leafSize, source, indices, nodes);
            // Set only now, when the number of nodes below this one is known. A node at index 0
            // with two leaves gets -(3 - 0 - 1) = -2; the negative sign is what marks an inner
            // node for the walk.
            nodes[index].i = -int32_t(nodes.size() - index - 1);
            nodes[index].n = 0;
            return;
        }
        // Read before the loop appends, so it is the position of this leaf's first triangle in the
        // new order.
        nodes[index].i = int32_t(indices.size() / 3);
        nodes[index].n = count;
        for (int k = 0; k < count; ++k)
            for (int v = 0; v < 3; ++v)
                indices.push_back(source[size_t(items[k].triangle) * 3 + v]);
    }
}

// Checks the count and every index before changing anything, so on false both arrays are as they
// were. On success the triangles are reordered, and triangle numbers taken from the old order no
// longer apply.
bool BuildHeightMeshBVTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices, dynamic_array<HeightMeshBVNode>& nodes, int leafSize)
{
    if (indices.size() % 3 != 0)
        return false;
    for (int32_t index : indices)
    {
        if (index < 0 || size_t(index) >= vertices.size())
            return false;
    }
    nodes.clear();
    const size_t triangles = indices.size() / 3;
    // No triangles is a success with an empty tree.
    if (triangles == 0)
        return true;
    dynamic_array<HeightMeshBVItem> items(kMemTempAlloc);
    // The storage starts without values, so the loop below has to fill every field of each item.
    items.resize_uninitialized(triangles);
    for (size_t t = 0; t < triangles; ++t)
    {
        const Vector3f& a = vertices[indices[t * 3]];
        const Vector3f& b = vertices[indices[t * 3 + 1]];
        const Vector3f& c = vertices[indices[t * 3 + 2]];
        items[t].min = MinOf(a, MinOf(b, c));
        items[t].max = MaxOf(a, MaxOf(b, c));
        items[t].triangle = int32_t(t);
    }
    // The indices keep their own array (and label): rewritten from a copy.
    dynamic_array<int32_t> source(kMemTempAlloc);
    source.reserve(indices.size());
    for (int32_t index : indices)
        source.push_back(index);
    indices.clear();
    indices.reserve(source.size());
    // A leaf size of 0 would split a single triangle into halves of 0 and 1 and read an item from
    // the empty half, hence the minimum of 1.
    BuildHeightMeshBVRange(items.data(), int(triangles), std::max(leafSize, 1), source, indices, nodes);
    return true;
}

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
    const float kNegativeInfinity = -std::numeric_limits<float>::infinity();

    struct SearchBox
    {
        Vector3f min;
        Vector3f max;
    };

    bool BoxesOverlap(const Vector3f& min, const Vector3f& max, const SearchBox& box)
    {
        return !(min.x > box.max.x || max.x < box.min.x || min.y > box.max.y || max.y < box.min.y || min.z > box.max.z || max.z < box.min.z);
    }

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

size_t HeightMeshQuery::LowerBound(int32_t surfaceId) const
{
    return size_t(std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceId,
                      [](const HeightMeshSurface& surface, int32_t id) { return surface.surfaceId < id; }) -
        m_Surfaces.begin());
}

bool HeightMeshQuery::HasSurface(int32_t surfaceId) const
{
    const size_t at = LowerBound(surfaceId);
    return at < m_Surfaces.size() && m_Surfaces[at].surfaceId == surfaceId;
}

void HeightMeshQuery::AddSurface(int32_t surfaceId, float sampleHalfSize, float verticalReach, const dynamic_array<HeightMeshData, 16>& heightMeshes,
    const dynamic_array<HeightmapData>& heightmaps)
{
    if (heightMeshes.empty() && heightmaps.empty())
        return;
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

bool HeightMeshQuery::SampleHeightMeshes(const Vector3f& point, float& outHeight) const
{
    float best = kNegativeInfinity;
    for (const HeightMeshSurface& surface : m_Surfaces)
    {
        if (surface.heightMeshes == nullptr || surface.heightMeshes->empty())
            continue;
        const float h = surface.sampleHalfSize;
        const float top = point.y + surface.verticalReach;
        for (const HeightMeshData& mesh : *surface.heightMeshes)
        {
            SearchBox box{Vector3f(point.x - h, best, point.z - h), Vector3f(point.x + h, top, point.z + h)};
            const Vector3f& c = mesh.m_Bounds.m_Center;
            const Vector3f& e = mesh.m_Bounds.m_Extent;
            if (!BoxesOverlap(c - e, c + e, box))
                continue;
            const int triangleCount = int(mesh.m_Indices.size() / 3);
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
                box.min.y = best;
                const bool overlap = BoxesOverlap(node.min, node.max, box);
                const bool leaf = node.i >= 0;
                if (overlap && leaf)
                {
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

int ClipPolygonByVerticalPlane(const Vector3f* in, int count, Vector3f* out, float offset, float nx, float nz)
{
    int written = 0;
    if (count <= 0)
        return 0;
    const Vector3f* previous = &in[count - 1];
    float dPrevious = nx * previous->x + nz * previous->z + offset;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& current = in[i];
        const float dCurrent = nx * current.x + nz * current.z + offset;
        if ((dPrevious < 0.0f) != (dCurrent < 0.0f))
        {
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

bool ClipTriangleToSquareTop(float& outHeight, const Vector3f& centre, float h, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    Vector3f first[7] = {a, b, c};
    Vector3f second[7];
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
    float top = first[0].y;
    for (int i = 1; i < count; ++i)
        top = first[i].y > top ? first[i].y : top;
    outHeight = top;
    return true;
}

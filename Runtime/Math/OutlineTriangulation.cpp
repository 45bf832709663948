// Triangulating traced outlines with the polygon tessellator: non-zero winding, so overlapping
// outer contours merge and holes stay empty; vertices numbered by first use, near-duplicates merged.
#include "Runtime/Math/SpriteOutline.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/OutlineTessellator.h"

#include <cmath>

void OutlineGenerator::Triangulate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snapToPixels) const
{
    if (m_Contours.empty())
        return;
    vertices.clear_dealloc();
    indices.clear_dealloc();

    TESStesselator* tessellator = tessNewTess(nullptr);
    if (tessellator == nullptr)
        return;
    for (size_t i = 0; i < m_Contours.size(); ++i)
    {
        OutlinePointArray points(m_Contours[i].GetPoints());
        RemoveCollinearPoints(points);
        // The tessellator copies the contour while it is added.
        if (!points.empty())
            tessAddContour(tessellator, 2, points.data(), int(sizeof(OutlinePoint)), int(points.size()));
    }
    if (!tessTesselate(tessellator, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr))
    {
        tessDeleteTess(tessellator);
        return;
    }

    const int triangleCount = tessGetElementCount(tessellator);
    const int* elements = tessGetElements(tessellator);
    const float* tessVertices = tessGetVertices(tessellator);
    // The tessellator lists each of its vertices once: remember where each went, so the merge
    // search runs once per tessellator vertex rather than once per triangle corner.
    const int tessVertexCount = tessGetVertexCount(tessellator);
    dynamic_array<int32_t> merged(kMemTempAlloc);
    merged.resize_initialized(size_t(tessVertexCount > 0 ? tessVertexCount : 0), -1);
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    for (int t = 0; t < triangleCount && elements != nullptr && tessVertices != nullptr; ++t)
    {
        const int* corners = elements + t * 3;
        if (corners[0] == kTessUndefinedIndex || corners[1] == kTessUndefinedIndex || corners[2] == kTessUndefinedIndex)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            if (corners[k] >= 0 && corners[k] < tessVertexCount && merged[corners[k]] >= 0)
            {
                wide.push_back(uint32_t(merged[corners[k]]));
                continue;
            }
            const float x = tessVertices[corners[k] * 2];
            const float y = tessVertices[corners[k] * 2 + 1];
            size_t found = vertices.size();
            for (size_t v = 0; v < vertices.size(); ++v)
            {
                if (std::fabs(x - vertices[v].x) <= 1e-5f && std::fabs(y - vertices[v].y) <= 1e-5f)
                {
                    found = v;
                    break;
                }
            }
            if (found == vertices.size())
                vertices.push_back(Vector2f(x, y));
            if (corners[k] >= 0 && corners[k] < tessVertexCount)
                merged[corners[k]] = int32_t(found);
            wide.push_back(uint32_t(found));
        }
    }
    tessDeleteTess(tessellator);

    if (!NarrowOutlineIndices(wide.data(), wide.size(), vertices.size(), indices))
    {
        vertices.clear_dealloc();
        return;
    }

    if (snapToPixels)
    {
        for (size_t v = 0; v < vertices.size(); ++v)
            vertices[v] = Vector2f(std::floor(vertices[v].x + 0.5f), std::floor(vertices[v].y + 0.5f));
    }
}

bool NarrowOutlineIndices(const uint32_t* wide, size_t count, size_t vertexCount, dynamic_array<uint16_t>& indices)
{
    indices.clear_dealloc();
    // 16-bit indices cannot address more vertices: no mesh rather than one whose indices wrap.
    if (vertexCount > kOutlineMaxTriangulatedVertices)
    {
        ErrorString(kOutlineTooManyVerticesMessage);
        return false;
    }
    indices.reserve(count);
    for (size_t i = 0; i < count; ++i)
        indices.push_back(uint16_t(wide[i]));
    return true;
}

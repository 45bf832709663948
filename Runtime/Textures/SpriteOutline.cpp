// Sprite outlines from texture pixels over the outline tracer, and mesh boundaries as paths.
#include "Runtime/Textures/SpriteOutline.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SpriteOutline.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/SpriteGeometry.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

// Turns a sprite's rectangle into an outline and fills whichever results the caller asked for;
// separately, it walks the border of a triangle mesh. Points supplied by the caller and alpha
// traced from a copied pixel box both end up in one PixelOutline, whose coordinates start at the
// box's corner. Mesh and tight bounds are then read from that object, so both sources share the
// same output steps. The pivot is worked out once in box pixels and subtracted from traced paths
// and mesh vertices. The border code shares no state with this and finds its edges by counting
// their uses.
void GenerateSpriteOutline(int32_t textureInstanceID, float pixelsPerUnit, const Rectf& rect, const Vector2f& pivotOffset, float detail,
    uint8_t alphaThreshold, bool detectHoles, uint32_t extrude, int32_t curveOption, bool keepFractional, SpriteOutlinePaths* paths,
    SpriteOutlineMesh* mesh, Rectf* tightRect, Vector4f* uvTransform)
{
    if (textureInstanceID == 0)
        return;
    Object* object = FindOrLoadPPtrTarget(textureInstanceID);
    if (object == nullptr || !object->Is<Texture>())
        return;
    Texture* texture = static_cast<Texture*>(object);
    const int32_t texWidth = texture->GetDataWidth();
    const int32_t texHeight = texture->GetDataHeight();

    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A true result means the rectangle was refused; no output has been written yet.
    if (GetSpritePixelBox(texWidth, texHeight, rect, x0, y0, x1, y1))
        return;
    const int32_t width = x1 - x0;
    const int32_t height = y1 - y0;

    // The last term removes the distance between rect.x and the box corner x0. An 8 pixel box at
    // rect.x 0 with no offset has its pivot at 4, and the transform below then gets 0 + 4.
    const float pivotX = float(width) * 0.5f + pivotOffset.x - (rect.x - float(x0));
    const float pivotY = float(height) * 0.5f + pivotOffset.y - (rect.y - float(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsPerUnit, rect.x + pivotX, pixelsPerUnit, rect.y + pivotY);

    PixelOutline outline;
    if (paths != nullptr && paths->size() != 0)
    {
        // The caller's points are relative to the rectangle's centre.
        const Vector2f centre(float(width) * 0.5f, float(height) * 0.5f);
        dynamic_array<Vector2f> moved(kMemTempAlloc);
        for (size_t p = 0; p < paths->size(); ++p)
        {
            const dynamic_array<Vector2f>& path = (*paths)[p];
            moved.clear();
            for (size_t i = 0; i < path.size(); ++i)
                moved.push_back(path[i] + centre);
            outline.AddPath(moved.data(), moved.size(), width, height);
        }
    }
    else
    {
        if (!texture->Is<Texture2D>())
        {
            ErrorString(kSpriteOutlineUnreadableMessage);
            return;
        }
        const Texture2D* texture2D = static_cast<const Texture2D*>(texture);
        // The level's own row length: the texture's data size may be padded for the device.
        const int32_t rowWidth = texture2D->GetWidth();
        const int32_t rowCount = texture2D->GetHeight();
        dynamic_array<ColorRGBA32, 16> texturePixels(kMemDefault);
        texturePixels.resize_uninitialized(size_t(rowWidth) * size_t(rowCount));
        if (texturePixels.size() != size_t(rowWidth) * size_t(rowCount) ||
            !texture2D->GetPixels32(0, texturePixels.data(), int32_t(texturePixels.size())))
        {
            ErrorString(kSpriteOutlineUnreadableMessage);
            return;
        }
        const int32_t copyWidth = std::min(width, rowWidth - x0);
        const int32_t copyHeight = std::min(height, rowCount - y0);
        dynamic_array<ColorRGBA32, 16> boxPixels(kMemDefault);
        // The box was measured against the data size and may reach past the level's own rows, so
        // pixels the copy does not cover must start out transparent.
        boxPixels.resize_initialized(size_t(width) * size_t(height), ColorRGBA32(0, 0, 0, 0));
        for (int32_t row = 0; row < copyHeight; ++row)
        {
            std::memcpy(boxPixels.data() + size_t(row) * width, texturePixels.data() + size_t(y0 + row) * rowWidth + x0,
                size_t(std::max(copyWidth, 0)) * sizeof(ColorRGBA32));
        }
        texturePixels.clear_dealloc();

        // Detail 1 or more gives tolerance 0 and detail 0.25 gives 0.75; a negative detail reaches
        // the tracer unchanged.
        const float tolerance = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
        // An extrude of 0 becomes 1, and 40 becomes 32.
        const int32_t extrusion = extrude == 0 ? 1 : int32_t(std::min<uint32_t>(extrude, 32));
        // When tracing fails the transform has already been written, while paths, mesh and
        // tightRect keep what they held.
        if (!outline.Trace(reinterpret_cast<const uint8_t*>(boxPixels.data()), width, height, tolerance, alphaThreshold, detectHoles,
                extrusion, 1.0f, curveOption))
            return;

        if (paths != nullptr)
        {
            // Path buffers the list frees itself; new paths carry the list's label.
            paths->resize_initialized(outline.GetContourCount(), dynamic_array<Vector2f>(paths->get_memory_label()));
            for (size_t p = 0; p < outline.GetContourCount(); ++p)
            {
                dynamic_array<Vector2f> points = outline.GetPathPoints(p, kMemDynamicArray);
                for (size_t i = 0; i < points.size(); ++i)
                    points[i] = Vector2f(points[i].x - pivotX, points[i].y - pivotY);
                (*paths)[p] = static_cast<dynamic_array<Vector2f>&&>(points);
            }
        }
    }

    if (mesh != nullptr)
    {
        dynamic_array<Vector2f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        outline.Triangulate(vertices, indices, !keepFractional);
        // Cleared before the index check, so an outline without triangles leaves an empty mesh and
        // not the previous one.
        mesh->positions.clear();
        mesh->indices.clear();
        if (indices.size() != 0)
        {
            mesh->positions.reserve(vertices.size());
            for (size_t v = 0; v < vertices.size(); ++v)
                mesh->positions.push_back(Vector3f((vertices[v].x - pivotX) / pixelsPerUnit, (vertices[v].y - pivotY) / pixelsPerUnit, 0.0f));
            mesh->indices.reserve(indices.size());
            // Walking backwards flips each triangle's winding: 0 1 2, 0 2 3 comes out as 3 2 0, 2
            // 1 0.
            for (size_t i = indices.size(); i > 0; --i)
                mesh->indices.push_back(indices[i - 1]);
        }
    }

    // Bounds stay in box pixels from its corner, with no pivot or unit scale applied. An outline
    // that has no bounds reports the whole box.
    if (tightRect != nullptr && !outline.GetBounds(*tightRect))
        *tightRect = Rectf(0.0f, 0.0f, float(width), float(height));
}

namespace
{
    // An edge shared by both directions of travel. The vertex order is that of the triangle that
    // met it first, and the chaining below depends on it.
    struct MeshEdge
    {
        uint16_t first;
        uint16_t second;
        uint32_t count;
    };
}

void GenerateOutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride,
    uint32_t vertexCount, dynamic_array<Vector2f>& outPath)
{
    if (indexCount != 0 && (indices == nullptr || positions == nullptr))
    {
        ErrorString(kSpriteOutlineFromMeshNoDataMessage);
        outPath.clear();
        return;
    }
    HashMap<uint32_t, MeshEdge> edges(kMemTempAlloc);
    // One or two indices left over at the end form no triangle and are ignored.
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint16_t corners[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            const uint16_t a = corners[k];
            const uint16_t b = corners[(k + 1) % 3];
            // Putting the smaller index in the high half gives both directions one key: 0 to 2 and
            // 2 to 0 both yield 2, while 1 to 2 yields 65538.
            const uint32_t key = (uint32_t(std::min(a, b)) << 16) | std::max(a, b);
            bool inserted = false;
            HashMap<uint32_t, MeshEdge>::Slot* slot = edges.Insert(key, &inserted);
            if (inserted)
                slot->value = MeshEdge{a, b, 1};
            else
                ++slot->value.count;
        }
    }

    dynamic_array<MeshEdge> boundary(kMemTempAlloc);
    for (HashMap<uint32_t, MeshEdge>::iterator it = edges.begin(); it != edges.end(); ++it)
    {
        if (it->value.count == 1)
            boundary.push_back(it->value);
    }
    // Each pass looks for an edge that starts where the previous one ended and swaps it into
    // place: 0-1, 2-3, 1-2 becomes 0-1, 1-2, 2-3. When none is found the loop has closed, and the
    // edge already at i starts the next one. The search is quadratic in the number of boundary
    // edges.
    for (size_t i = 1; i < boundary.size(); ++i)
    {
        for (size_t j = i; j < boundary.size(); ++j)
        {
            if (boundary[j].first == boundary[i - 1].second)
            {
                std::swap(boundary[i], boundary[j]);
                break;
            }
        }
    }

    outPath.clear();
    outPath.reserve(boundary.size());
    // An edge's second vertex is the first of its successor, so writing the first alone lists a
    // closed loop's corners without repeating any.
    for (size_t i = 0; i < boundary.size(); ++i)
    {
        float xy[2];
        std::memcpy(xy, positions + size_t(boundary[i].first) * positionStride, sizeof(xy));
        outPath.push_back(Vector2f(xy[0], xy[1]));
    }
}

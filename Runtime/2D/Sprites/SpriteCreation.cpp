// Run-time sprite creation, the geometry override and the collider-outline edits.
#include "Runtime/2D/Sprites/SpriteCreation.h"

#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Textures/SpriteOutline.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>

namespace
{
// Builds sprites from a texture region and edits their mesh and collider outlines in place.
// CreateSpriteFromScript checks its arguments, makes the object and passes it to InitializeSprite,
// which sets the base fields, chooses a tight mesh or a quad, and then fills the collider
// outlines. The later edits check their input before they write and log failures against the
// sprite. They convert pixels from the rectangle's lower left corner through PixelToLocal, whereas
// custom outlines given at creation are measured from its centre.
constexpr uint32_t kSpriteVertexLimit = 65535;
// The mode OnLoaded is run with around a script's creation.
constexpr int kCreatedAwakeMode = 4;

void LogSpriteError(const Sprite& sprite, const EngineString& message)
{
    ErrorStringObject(message.c_str(), sprite.GetInstanceID());
}

// The pivot is a fraction of the rectangle: at 100 pixels per unit, pixel (0, 0) of a 100x50
// rectangle with a centred pivot becomes (-0.5, -0.25). A scale that is not positive and finite
// gives a factor of zero, which puts finite points on the pivot instead of dividing by zero.
Vector2f PixelToLocal(const Sprite& sprite, const Vector2f& pixel)
{
    const Rectf& r = sprite.m_Rect;
    const float p = sprite.m_PixelsToUnits;
    const float inverse = p > 0.0f && std::isfinite(p) ? 1.0f / p : 0.0f;
    return Vector2f((pixel.x - r.width * sprite.m_Pivot.x) * inverse, (pixel.y - r.height * sprite.m_Pivot.y) * inverse);
}

// The tight mesh over the opaque pixels (or the custom outline), the quad when it has no triangles.
void GenerateTightMesh(Sprite& sprite, float detail, Rectf& tight, const SpritePathList* customOutline)
{
    SpriteRenderData& data = sprite.GetRenderData();
    SpriteOutlinePaths paths(kMemTempAlloc);
    if (customOutline != nullptr)
        for (const dynamic_array<Vector2f>& path : *customOutline)
            paths.push_back(path);
    SpriteOutlineMesh mesh;
    // The generator works on a copy, which is stored only once a mesh with triangles exists.
    Vector4f uvTransform = data.uvTransform;
    GenerateSpriteOutline(data.texture, sprite.m_PixelsToUnits, sprite.m_Rect, sprite.m_Offset, detail, 0, true, sprite.m_Extrude, 1,
        sprite.m_IsPolygon, &paths, &mesh, &tight, &uvTransform);
    if (mesh.indices.empty())
    {
        data.GenerateRectMesh(sprite.m_Rect, sprite.m_Pivot, sprite.m_PixelsToUnits);
        // The trimmed rectangle is relative to the sprite's rectangle, because InitializeSprite
        // adds the region's origin afterwards; hence the zero origin here.
        tight = Rectf(0, 0, sprite.m_Rect.width, sprite.m_Rect.height);
        return;
    }
    // The old submeshes are cleared before the new mesh is written, and the writable data is
    // released in the same block that obtained it.
    if (SharedMeshData* writable = data.GetWritableMeshData())
    {
        writable->subMeshes.clear();
        ReleaseSharedMeshData(writable);
    }
    WriteSpriteOutlineMesh(data, mesh);
    data.uvTransform = uvTransform;
    data.uvsDirty = true;
    data.buffersDirty = true;
}
}

void InitializeSprite(Sprite& sprite, Texture2D& texture, const Rectf& rect, const SpriteCreationSettings& settings)
{
    const bool hasOutline = settings.customOutline != nullptr && !settings.customOutline->empty();
    // Tracing from pixels needs at least 32 pixels on both sides, so a 31x200 region gets a quad.
    // A custom outline lifts the size limit but still needs a readable texture; a polygon sprite
    // skips all these conditions.
    const bool candidate = settings.meshType == kSpriteMeshTypeTight && (hasOutline || (rect.width >= 32.0f && rect.height >= 32.0f));
    const bool tight = (texture.IsReadable() && candidate) || settings.isPolygon;

    // An unusable scale, NaN included, keeps the value the sprite already has.
    const float scale = settings.pixelsPerUnit > 0.0f && std::isfinite(settings.pixelsPerUnit) ? settings.pixelsPerUnit : sprite.m_PixelsToUnits;
    // The base fields, the extrusion and the polygon flag must be set before GenerateTightMesh,
    // which reads them from the sprite.
    sprite.Initialize(texture.GetInstanceID(), rect, settings.pivot, scale, settings.border);
    sprite.m_Extrude = settings.extrude;
    sprite.m_IsPolygon = settings.isPolygon;
    SpriteRenderData& data = sprite.GetRenderData();
    if (tight)
    {
        Rectf trimmed(0, 0, 0, 0);
        GenerateTightMesh(sprite, settings.detail, trimmed, settings.customOutline);
        data.settingsRaw |= kSpriteSettingTightMesh;
        // Moves the trimmed rectangle into texture pixels: (5, 3, 20, 10) in a region at (64, 32)
        // becomes (69, 35, 20, 10), and the offset below comes out as (5, 3).
        data.textureRect = Rectf(trimmed.x + rect.x, trimmed.y + rect.y, trimmed.width, trimmed.height);
    }
    else
    {
        data.textureRect = rect;
        // The requested type is kept: a quad asked for as tight still takes geometry overrides.
        data.settingsRaw = (data.settingsRaw & ~kSpriteSettingTightMesh) | ((settings.meshType & 1) != 0 ? kSpriteSettingTightMesh : 0u);
    }
    data.textureRectOffset = Vector2f(data.textureRect.x - rect.x, data.textureRect.y - rect.y);

    const float p = sprite.m_PixelsToUnits;
    // Supplied outlines win over generated ones and end the function. The scale check protects the
    // division below.
    if (settings.customPhysicsShape != nullptr && !settings.customPhysicsShape->empty() && p > 0.0f)
    {
        sprite.m_PhysicsShape.clear();
        for (const dynamic_array<Vector2f>& path : *settings.customPhysicsShape)
        {
            dynamic_array<Vector2f>& out = sprite.m_PhysicsShape.emplace_back();
            // With an offset of 10 and 100 pixels per unit, x = 60 from the centre becomes 0.5.
            for (const Vector2f& point : path)
                out.push_back(Vector2f((point.x - sprite.m_Offset.x) / p, (point.y - sprite.m_Offset.y) / p));
        }
        return;
    }
    // Without the fallback the existing outlines stay as they are. With it they are cleared first,
    // so an unreadable texture or an absent provider leaves the sprite with none.
    if (!settings.generateFallbackPhysicsShape)
        return;
    sprite.m_PhysicsShape.clear();
    if (!texture.IsReadable() && !settings.isPolygon)
        return;
    if (const SpriteShapeProvider* shapes = GetSpriteShapeProvider())
        shapes->GenerateOutline(sprite, 0.25f, 200, true, sprite.m_PhysicsShape, 0);
}

Sprite* CreateSpriteFromScript(Texture2D& texture, const Rectf& rect, const SpriteCreationSettings& settings, EngineString& error)
{
    // The comparisons are negated so that NaN is refused too. A region ending exactly on the
    // texture's edge passes, such as x = 192 with width 64 on a 256 wide texture.
    if (!(rect.x + rect.width <= float(texture.GetWidth())) || !(rect.y + rect.height <= float(texture.GetHeight())))
    {
        error = Format(kSpriteCreateRectMessage, rect.x, rect.y, rect.width, rect.height, texture.GetWidth(), texture.GetHeight());
        return nullptr;
    }
    if (!(settings.pixelsPerUnit > 0.0f) || !std::isfinite(settings.pixelsPerUnit))
    {
        error = EngineString(kSpriteCreateScaleMessage);
        return nullptr;
    }
    Object* made = ProduceObject(&kTypeRecordSprite, &kTypeRecordSprite, 0, kMemBaseObject, kCreateObjectDefault);
    if (made == nullptr)
    {
        error = EngineString("Could not create sprite.");
        return nullptr;
    }
    Sprite& sprite = *static_cast<Sprite*>(made);
    // The object is reset and loaded before InitializeSprite fills it, then loaded again below
    // with its final contents.
    sprite.Reset();
    sprite.OnLoaded();
    // The caller's settings are const, so a copy takes the overrides. Whatever the caller put in
    // these four fields is ignored: a tight mesh comes from the pixels, and collider outlines are
    // either generated or absent.
    SpriteCreationSettings run = settings;
    run.detail = -1.0f;
    run.isPolygon = false;
    run.customOutline = nullptr;
    run.customPhysicsShape = nullptr;
    InitializeSprite(sprite, texture, rect, run);
    sprite.OnLoaded();
    (void)kCreatedAwakeMode;
    return &sprite;
}

// Reads the flag that InitializeSprite stores from the requested mesh type, so a small region
// asked for as tight passes although it holds a quad.
bool IsSpriteOverrideAllowed(const Sprite& sprite, bool geometry)
{
    return !geometry || (sprite.GetRenderData().settingsRaw & kSpriteSettingTightMesh) != 0;
}

// All checks run before the first write, which is what leaves the sprite unchanged on failure.
bool OverrideSpriteGeometry(Sprite& sprite, const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (vertexCount > kSpriteVertexLimit)
    {
        LogSpriteError(sprite, Format(kSpriteVertexLimitMessage, int(kSpriteVertexLimit)));
        return false;
    }
    if (indexCount % 3 != 0)
    {
        LogSpriteError(sprite, EngineString(kSpriteIndexCountMessage));
        return false;
    }
    // With no vertices, any index at all is refused here; empty arrays for both pass.
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            LogSpriteError(sprite, Format(kSpriteIndexRangeMessage, int(indexCount), int(vertexCount)));
            return false;
        }
    const Rectf& r = sprite.m_Rect;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector2f& p = vertices[v];
        // Written so that NaN fails too: a non-finite vertex is outside the rectangle.
        if (!(p.x >= 0.0f && p.y >= 0.0f && p.x <= r.width && p.y <= r.height))
        {
            LogSpriteError(sprite, Format(kSpriteVertexOutsideMessage, double(r.width), double(r.height)));
            return false;
        }
    }
    SpriteRenderData& data = sprite.GetRenderData();
    // The atlas offset is used unless both of its components are -1; then the sprite's own offset
    // applies.
    const Vector2f q = (data.atlasRectOffset.x != -1.0f || data.atlasRectOffset.y != -1.0f) ? data.atlasRectOffset : sprite.m_Offset;
    const float p = sprite.m_PixelsToUnits;
    // Holds the scale and the pixel origin for each axis. A rectangle at x = 64 with width 32 and
    // no offset has its origin at 80, the middle of the rectangle.
    data.uvTransform = Vector4f(p, r.width * 0.5f + r.x + q.x, p, r.height * 0.5f + r.y + q.y);
    dynamic_array<Vector2f> local(kMemTempAlloc);
    local.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        local[v] = PixelToLocal(sprite, vertices[v]);
    data.SetVertices(local.data(), vertexCount);
    data.SetIndices(indices, indexCount);
    data.uvsDirty = true;
    data.buffersDirty = true;
    // Users are told last, when vertices, indices and the dirty flags are all in place.
    sprite.NotifyUsersChanged();
    return true;
}

uint32_t GetSpritePhysicsShapePointCount(const Sprite& sprite, uint32_t index)
{
    const size_t count = sprite.m_PhysicsShape.size();
    if (index >= count)
    {
        // The count is converted to int before the subtraction, so a sprite without outlines
        // reports an upper bound of -1 and not a wrapped unsigned value.
        LogSpriteError(sprite, Format(kSpriteIndexBoundsMessage, int(index), int(count) - 1));
        return 0;
    }
    return uint32_t(sprite.m_PhysicsShape[index].size());
}

// Shrinking drops outlines from the end and growing adds empty ones, so the remaining lower
// indices keep their points.
void SetSpritePhysicsShapeCount(Sprite& sprite, uint32_t count)
{
    while (sprite.m_PhysicsShape.size() > count)
        sprite.m_PhysicsShape.pop_back();
    while (sprite.m_PhysicsShape.size() < count)
        sprite.m_PhysicsShape.emplace_back(dynamic_array<Vector2f>(kMemDynamicArray));
}

// Replaces an existing outline only; to add one, raise the count with SetSpritePhysicsShapeCount
// first.
bool SetSpritePhysicsShape(Sprite& sprite, const dynamic_array<Vector2f>& pixels, uint32_t index)
{
    const size_t count = sprite.m_PhysicsShape.size();
    if (index >= count)
    {
        LogSpriteError(sprite, Format(kSpriteIndexBoundsMessage, int(index), int(count) - 1));
        return false;
    }
    if (pixels.size() < 3)
    {
        LogSpriteError(sprite, Format(kSpritePhysicsShapeTooSmallMessage, int(index), int(pixels.size())));
        return false;
    }
    dynamic_array<Vector2f>& path = sprite.m_PhysicsShape[index];
    // The new elements start uninitialized, which is fine because the loop writes each of them.
    path.resize_uninitialized(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        path[i] = PixelToLocal(sprite, pixels[i]);
    return true;
}

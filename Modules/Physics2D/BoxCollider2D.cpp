// BoxCollider2D: its size and edge radius with their repairs, the stored form (with the old centre
// field and the tiling property), and the rectangles it builds.
#include "Modules/Physics2D/BoxCollider2D.h"

#include "Modules/Physics2D/ColliderPathGeometry.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Keeps a box's size and edge radius within usable ranges, loads and saves them, and turns
    // them into polygon shapes. Setters, a sent polygon or a sprite tiling change alter the stored
    // values and then call Recreate; CreateShapes reads those values to produce the shapes. It
    // starts from one rectangle about the offset, or from the rectangles a tiling job lays out,
    // maps the corners into body space and makes one polygon per usable rectangle. Size is kept at
    // 0.0001 or more because a flat rectangle gives no valid polygon.
    Object* ProduceBoxCollider2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(BoxCollider2D), 16);
        return new (memory) BoxCollider2D(label);
    }

    // Runs during static initialisation, so the factory and InitializeClass are attached to the
    // type record before main.
    const bool s_BoxCollider2DFunctions = SetEngineClassFunctions(kTypeRecordBoxCollider2D, ProduceBoxCollider2D, sizeof(BoxCollider2D),
        BoxCollider2D::InitializeClass, nullptr, nullptr);

    // The tiling job takes a plain distance while the polygon check takes a squared one. Both
    // describe the same length, 0.0025 * 0.0025 = 6.25e-6, so change them together.
    const float kBoxTilingWeldDistance = 0.0025f;
    const float kBoxWeldDistanceSquared = 6.25e-6f;

    void HandleSpriteTilingPropertyChange(Object* receiver, int, MessageData* data)
    {
        static_cast<BoxCollider2D*>(receiver)->OnSpriteTilingPropertyChange(
            data != nullptr ? reinterpret_cast<const SpriteTilingProperty*>(data->data) : nullptr);
    }
}

const TypeRecord* BoxCollider2D::GetTypeRecord() { return &kTypeRecordBoxCollider2D; }

void BoxCollider2D::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        table->RegisterMessageHandler(&kTypeRecordBoxCollider2D, kSpriteTilingPropertyChange, HandleSpriteTilingPropertyChange, nullptr);
}

BoxCollider2D::BoxCollider2D(MemLabel label) : Collider2D(label), m_Size(1.0f, 1.0f), m_EdgeRadius(0.0f) {}

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    ColliderAutoTiling::Reset();
    m_EdgeRadius = 0.0f;
    m_Size = Vector2f(1.0f, 1.0f);
}

// Repairs values that bypassed the setters, such as loaded ones. One non-finite component resets
// both to 1, while a finite but tiny or negative component is raised alone: (-3, 2) becomes
// (0.0001, 2).
void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(std::max(m_Size.x, 0.0001f), std::max(m_Size.y, 0.0001f));
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    else if (m_EdgeRadius > 1000000.0f)
        m_EdgeRadius = 1000000.0f;
}

void BoxCollider2D::ScriptReset()
{
    // The tiling state is refreshed from the sprite renderer before the bounds are asked for.
    // Without sprite bounds the size and offset stay as they are.
    SyncFromSpriteRenderer(*this);
    AABB bounds;
    if (!GetSpriteBounds(*this, bounds))
        return;
    // Extents are half sizes, hence the doubling.
    m_Size = Vector2f(2.0f * bounds.m_Extent.x, 2.0f * bounds.m_Extent.y);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

template<typename TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    // The base Transfer commits its own fields as soon as it has read them. This copy lets a
    // failure in the box's fields further down undo that commit.
    const Collider2DStoredValues before = *this;
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading goes into locals so that the members stay untouched until the whole form is known to
    // be complete. When writing, the locals simply carry the current values out.
    SpriteTilingProperty tiling = m_SpriteTilingProperty;
    bool autoTiling = m_AutoTiling;
    Vector2f size = m_Size;
    float edgeRadius = m_EdgeRadius;
    transfer.Transfer(tiling, "m_SpriteTilingProperty", kReferenceMemberFlag | kNotEditableMask | kHideInEditorMask);
    transfer.Transfer(autoTiling, "m_AutoTiling", kReferenceMemberFlag);
    transfer.Align();
    transfer.Transfer(size, "m_Size", kCompactValueFlag);
    transfer.Transfer(edgeRadius, "m_EdgeRadius");
    Vector2f center = m_Offset;
    bool centerRead = false;
    // Only the type tree reader can tell which version was stored. Forms of version 1 or lower
    // keep the centre in their own field, which is read here and later replaces the offset the
    // base class read.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            transfer.Transfer(center, "m_Center", kCompactValueFlag);
            centerRead = true;
        }
    }
    // A stored form that ends early is refused whole, the base fields included.
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        static_cast<Collider2DStoredValues&>(*this) = before;
    else if (TransferFunction::IsReading())
    {
        m_SpriteTilingProperty = tiling;
        m_AutoTiling = autoTiling;
        m_Size = size;
        m_EdgeRadius = edgeRadius;
        if (centerRead)
            m_Offset = center;
    }
}

template void BoxCollider2D::Transfer(StreamWriteTransfer& transfer);
template void BoxCollider2D::Transfer(StreamReadTransfer& transfer);
template void BoxCollider2D::Transfer(PPtrRemapTransfer& transfer);
template void BoxCollider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void BoxCollider2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

void BoxCollider2D::SetSize(const Vector2f& size) { SetSizeAndRecreate(m_Size, size); }

void BoxCollider2D::SetEdgeRadius(float radius)
{
    // Differences up to 0.000001 count as no change and spare a rebuild.
    if (std::fabs(m_EdgeRadius - radius) <= 0.000001f)
        return;
    m_EdgeRadius = radius < 0.0f ? 0.0f : radius > 1000000.0f ? 1000000.0f : radius;
    // With no shapes there is nothing to rebuild; the stored radius is picked up by the next
    // CreateShapes.
    if (GetShapeCount() > 0)
        Recreate(nullptr);
}

// Fits the box to the bounding rectangle of all the polygon's paths. Points (0, 0), (4, 0) and (4,
// 2) give offset (2, 1) and size (4, 2).
void BoxCollider2D::OnSetPolygon2D(const Polygon2D* polygon)
{
    if (polygon == nullptr)
        return;
    // Starting inside out makes the first point set both corners, and leaves low above high when
    // there was no point at all.
    Vector2f low(__builtin_inff(), __builtin_inff()), high(-__builtin_inff(), -__builtin_inff());
    for (size_t i = 0; i < polygon->GetPathCount(); ++i)
        for (const Vector2f& p : polygon->GetPath(i))
        {
            low = Vector2f(std::min(low.x, p.x), std::min(low.y, p.y));
            high = Vector2f(std::max(high.x, p.x), std::max(high.y, p.y));
        }
    // A polygon without points has no rectangle; taking its infinite one would store a NaN offset.
    if (!(low.x <= high.x && low.y <= high.y))
        return;
    // SetOffset rebuilds by itself when the centre moved, so the code below rebuilds only for a
    // changed size.
    SetOffset(Vector2f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f));
    const Vector2f size(high.x - low.x, high.y - low.y);
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    // A squared distance: the size must differ by more than 0.00001 to count.
    if (dx * dx + dy * dy > 1e-10f)
    {
        m_Size = Vector2f(std::max(size.x, 0.0001f), std::max(size.y, 0.0001f));
        Recreate(nullptr);
    }
}

bool BoxCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    const Vector2f h = m_Size * 0.5f;
    const Vector2f o = m_Offset;
    // Anticlockwise from the lower left, so indices 0 and 2 are opposite corners, which is what
    // the tiling call takes as its area.
    const Vector2f corners[4] = {Vector2f(o.x - h.x, o.y - h.y), Vector2f(o.x + h.x, o.y - h.y), Vector2f(o.x + h.x, o.y + h.y),
        Vector2f(o.x - h.x, o.y + h.y)};
    // A tiling job on a worker writes it: not the calling thread's temp label.
    Polygon2D rectangles(kMemPhysics2D);
    if (IsAutoTilingActive())
    {
        JobFence fence;
        GenerateTiledSpriteBoxes(fence, m_SpriteTilingProperty, kBoxTilingWeldDistance, corners[0], corners[2], rectangles);
        // The job fills rectangles, so it must have finished before the paths are read below and
        // before the local goes out of scope.
        WaitForJobFence(fence);
    }
    else
        rectangles.SetPoints(corners, 4);

    // Added after the corners are mapped and never multiplied by the matrix, which is why the
    // transform's scale does not reach the edge radius. Even a radius of 0 keeps Box2D's polygon
    // skin.
    const float radius = m_EdgeRadius + b2_polygonRadius;
    const size_t first = shapes.size();
    for (size_t i = 0; i < rectangles.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = rectangles.GetPath(i);
        // Four corners are needed; from a longer path only the first four points are used.
        if (path.size() < 4)
            continue;
        Vector2f points[4];
        for (int k = 0; k < 4; ++k)
        {
            // Scale and rotation are baked into the vertices here, since the shape itself has no
            // transform of its own.
            const Vector3f mapped = colliderToBody.MultiplyPoint3(Vector3f(path[k].x, path[k].y, 0.0f));
            points[k] = Vector2f(mapped.x, mapped.y);
        }
        // A rectangle that collapses under the scale is dropped alone; the others are still built.
        if (!IsValidPolygonShape(points, 4, kBoxWeldDistanceSquared))
            continue;
        b2PolygonShape* shape = NewPolygonShape(nullptr);
        // Running out of shapes ends the loop but keeps the ones already added, so the result can
        // still be true.
        if (shape == nullptr)
            break;
        b2Vec2 vertices[4];
        for (int k = 0; k < 4; ++k)
            vertices[k].Set(points[k].x, points[k].y);
        shape->Set(vertices, 4);
        shape->m_radius = radius;
        shapes.push_back(shape);
    }
    // The array may already hold entries on arrival, so success is measured against the count at
    // the start.
    if (shapes.size() == first)
    {
        errorState = kShapeStatusNothingBuilt;
        return false;
    }
    return true;
}

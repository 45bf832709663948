// EdgeCollider2D: its points and edge radius with their repairs, the stored form and its open chain.
#include "Modules/Physics2D/EdgeCollider2D.h"

#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/Physics2DPointBuffer.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>

namespace
{
    Object* ProduceEdgeCollider2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(EdgeCollider2D), 16);
        return new (memory) EdgeCollider2D(label);
    }

    const bool s_EdgeCollider2DFunctions = SetEngineClassFunctions(kTypeRecordEdgeCollider2D, ProduceEdgeCollider2D, sizeof(EdgeCollider2D));

    // One bad coordinate replaces the whole point: (NaN, 3) becomes (0, 0), not (0, 3).
    Vector2f Finite(const Vector2f& p) { return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f); }

    // The default is a horizontal line of length 1 centred on the origin, which satisfies the
    // two-point minimum for an edge.
    void SetResetLine(dynamic_array<Vector2f>& points)
    {
        points.clear();
        points.push_back(Vector2f(-0.5f, 0.0f));
        points.push_back(Vector2f(0.5f, 0.0f));
    }
}

const TypeRecord* EdgeCollider2D::GetTypeRecord() { return &kTypeRecordEdgeCollider2D; }

EdgeCollider2D::EdgeCollider2D(MemLabel label) : Collider2D(label), m_EdgeRadius(0.0f), m_Points(label) { SetResetLine(m_Points); }

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    m_EdgeRadius = 0.0f;
    SetResetLine(m_Points);
}

// Repairs values in place. Bad points are moved to the origin rather than removed, so the point
// count and the indices stay the same.
void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    else if (m_EdgeRadius > 1000000.0f)
        m_EdgeRadius = 1000000.0f;
    for (Vector2f& point : m_Points)
        point = Finite(point);
}

// Fits the line to the renderer's local bounds: horizontal, across their full width at mid height.
// A centre of (1, 2) with extents (0.5, 1) gives (0.5, 2) to (1.5, 2). Without bounds the points
// are left alone.
void EdgeCollider2D::ScriptReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    AABB bounds;
    if (gameObject == nullptr || !GetRendererLocalAABB(gameObject, &bounds))
        return;
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // Bounds this narrow would put both ends almost on the same spot, so the default line is used
    // instead.
    if (e.x < 5.025e-5f)
    {
        SetResetLine(m_Points);
        return;
    }
    const float y = ((c.y - e.y) + (c.y + e.y)) * 0.5f;
    m_Points.clear();
    m_Points.push_back(Finite(Vector2f(c.x - e.x, y)));
    m_Points.push_back(Finite(Vector2f(c.x + e.x, y)));
    Recreate(nullptr);
}

// Points and radius are read into locals and assigned only after a successful read; on failure the
// base class values are restored from the copy, because the base transfer has already overwritten
// them.
template<typename TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    const Collider2DStoredValues before = *this;
    Collider2D::Transfer(transfer);
    float edgeRadius = m_EdgeRadius;
    dynamic_array<Vector2f> points(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        points = m_Points;
    transfer.Transfer(edgeRadius, "m_EdgeRadius");
    transfer.Transfer(points, "m_Points");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        static_cast<Collider2DStoredValues&>(*this) = before;
    else if (TransferFunction::IsReading())
    {
        m_EdgeRadius = edgeRadius;
        // The local array uses temporary memory, so its contents are copied into the collider's
        // own array.
        m_Points.assign(points.begin(), points.end());
    }
}

template void EdgeCollider2D::Transfer(StreamWriteTransfer& transfer);
template void EdgeCollider2D::Transfer(StreamReadTransfer& transfer);
template void EdgeCollider2D::Transfer(PPtrRemapTransfer& transfer);
template void EdgeCollider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void EdgeCollider2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    // Refused input leaves the old points and shapes in place; the false result is what
    // SetPointsFromScript turns into an error message.
    if (points == nullptr || count < 2)
        return false;
    m_Points.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        m_Points[size_t(i)] = Finite(points[i]);
    Recreate(nullptr);
    return true;
}

void EdgeCollider2D::SetPointsFromScript(const Vector2f* points, int count)
{
    if (!SetPoints(points, count))
        ErrorString(kInvalidEdgePointsMessage);
}

// Stores the clamped radius. Differences up to 0.000001 and a NaN radius fail the test and change
// nothing.
void EdgeCollider2D::SetEdgeRadius(float radius)
{
    if (!(std::fabs(m_EdgeRadius - radius) > 0.000001f))
        return;
    m_EdgeRadius = ClampPhysics2DValue(radius, 0.0f, 1000000.0f);
    // The radius is read when the chain is built, so with no shapes present storing it is enough.
    if (GetShapeCount() > 0)
        Recreate(nullptr);
}

// Takes over the first path only, as an open line, and ignores further paths. A null polygon or a
// first path with fewer than two points keeps the current line.
void EdgeCollider2D::OnSetPolygon2D(const Polygon2D* polygon)
{
    if (polygon == nullptr || polygon->GetPathCount() == 0 || polygon->GetPath(0).size() < 2)
        return;
    const Polygon2D::Path& path = polygon->GetPath(0);
    SetPoints(path.data(), int(path.size()));
}

// Maps the points into the body's space, welds close neighbours and builds one open chain. Lines
// that cannot be built set errorState and return false with the shape array untouched; an inactive
// object returns false without setting it.
bool EdgeCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    if (m_Points.size() < 2)
    {
        errorState = kShapeStatusNothingBuilt;
        return false;
    }
    Physics2DPointBuffer<b2Vec2> taken(m_Points.size() + 1);
    int count = 0;
    for (const Vector2f& p : m_Points)
    {
        // The offset is added before the matrix, so it is scaled and rotated together with the
        // points. Welding comes after the mapping and therefore compares distances in the body's
        // space.
        const Vector3f mapped = colliderToBody.MultiplyPoint3(Vector3f(p.x + m_Offset.x, p.y + m_Offset.y, 0.0f));
        const b2Vec2 point(mapped.x, mapped.y);
        // The negated test also drops a NaN point that follows a kept one. An infinite point is at
        // an infinite distance from a finite one, so it passes here and is refused by the check
        // below.
        if (count > 0 && !(b2DistanceSquared(point, taken[size_t(count - 1)]) > kEdgeWeldDistanceSquared))
            continue;
        taken[size_t(count++)] = point;
    }
    // Points that all weld together leave one, which makes no edge: (0, 0) given three times ends
    // with a count of 1.
    if (count < 2)
    {
        errorState = kShapeStatusNothingBuilt;
        return false;
    }
    // The library asserts on points closer than its slop and on non-finite geometry: such a line is
    // refused here.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(taken[size_t(i)].x) || !std::isfinite(taken[size_t(i)].y) ||
            (i > 0 && b2DistanceSquared(taken[size_t(i)], taken[size_t(i - 1)]) < kEdgeWeldDistanceSquared))
        {
            errorState = kShapeStatusNothingBuilt;
            return false;
        }
    b2ChainShape* chain = NewChainShape();
    if (chain == nullptr)
        return false;
    chain->m_radius = m_EdgeRadius + b2_polygonRadius;
    // The ends are not joined, so n kept points give n - 1 edges.
    CreateOpenChain(*chain, taken.data(), count);
    shapes.push_back(chain);
    return true;
}

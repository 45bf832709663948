// CapsuleCollider2D: its size and direction with their repairs, the stored form and its capsule.
#include "Modules/Physics2D/CapsuleCollider2D.h"

#include "Modules/Physics2D/Physics2DClamp.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Stores a capsule's size and direction and builds one Box2D capsule shape from them. The
    // setters change a value and call Recreate, while CreateShapes maps the middles of the
    // rectangle's four sides into body space and works out radius and centres from the mapped
    // widths. A separate function does similar arithmetic about the origin for queries, with no
    // transform involved. Both keep the two centres slightly apart when the capsule is no longer
    // than it is wide.
    Object* ProduceCapsuleCollider2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(CapsuleCollider2D), 16);
        return new (memory) CapsuleCollider2D(label);
    }

    const bool s_CapsuleCollider2DFunctions =
        SetEngineClassFunctions(kTypeRecordCapsuleCollider2D, ProduceCapsuleCollider2D, sizeof(CapsuleCollider2D));

    const float kFloatEpsilon = 1.1920929e-7f;
    // A capsule thinner than twice this builds nothing.
    const float kSmallestRadiusSquared = 6.25e-6f;
    // Gap left between the two centres when the long side does not exceed the width, so that the
    // segment does not shrink to a point.
    const float kCentreSpacing = 0.0001f;

    // Maps a point of the collider's plane at z 0 and drops the resulting z.
    Vector2f Map(const Matrix4x4f& m, const Vector2f& p)
    {
        const Vector3f mapped = m.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
        return Vector2f(mapped.x, mapped.y);
    }

    // The unit vector along v and v's length; a vector shorter than FLT_EPSILON counts as zero.
    Vector2f Direction(const Vector2f& v, float& length)
    {
        // Lengths this small are not divided by, which would blow the result up; the vector is
        // returned unscaled with its length reported as 0.
        length = Magnitude(v);
        if (length < kFloatEpsilon)
        {
            length = 0.0f;
            return v;
        }
        return v * (1.0f / length);
    }
}

const TypeRecord* CapsuleCollider2D::GetTypeRecord() { return &kTypeRecordCapsuleCollider2D; }

CapsuleCollider2D::CapsuleCollider2D(MemLabel label) : Collider2D(label), m_Size(0.5f, 1.0f), m_Direction(kCapsuleDirectionVertical) {}

void CapsuleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kCapsuleDirectionVertical;
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // A non-finite component resets both to 1, which differs from the 0.5 by 1 of a new capsule.
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(std::max(m_Size.x, 0.0001f), std::max(m_Size.y, 0.0001f));
    // The unsigned comparison catches negative values too: -1 becomes 4294967295, which is above
    // horizontal, and falls back to vertical.
    if (uint32_t(m_Direction) > uint32_t(kCapsuleDirectionHorizontal))
        m_Direction = kCapsuleDirectionVertical;
}

void CapsuleCollider2D::ScriptReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    AABB bounds;
    // Without a renderer that supplies local bounds, the size and offset are left alone. Otherwise
    // the capsule is fitted to the bounds; the direction is not chosen from their proportions.
    if (gameObject == nullptr || !GetRendererLocalAABB(gameObject, &bounds))
        return;
    m_Size = Vector2f(2.0f * bounds.m_Extent.x, 2.0f * bounds.m_Extent.y);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

template<typename TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    // Taken before the base class reads, because the base commits its fields on its own; a failure
    // in size or direction then puts them back.
    const Collider2DStoredValues before = *this;
    Collider2D::Transfer(transfer);
    Vector2f size = m_Size;
    int32_t direction = m_Direction;
    transfer.Transfer(size, "m_Size", kCompactValueFlag);
    transfer.Transfer(direction, "m_Direction");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        static_cast<Collider2DStoredValues&>(*this) = before;
    else if (TransferFunction::IsReading())
    {
        m_Size = size;
        m_Direction = direction;
    }
}

template void CapsuleCollider2D::Transfer(StreamWriteTransfer& transfer);
template void CapsuleCollider2D::Transfer(StreamReadTransfer& transfer);
template void CapsuleCollider2D::Transfer(PPtrRemapTransfer& transfer);
template void CapsuleCollider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void CapsuleCollider2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider2D)

void CapsuleCollider2D::SetSize(const Vector2f& size) { SetSizeAndRecreate(m_Size, size); }

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    // CreateShapes treats any value other than vertical as horizontal.
    m_Direction = direction;
    Recreate(nullptr);
}

bool CapsuleCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    const Vector2f o = m_Offset;
    const float hw = m_Size.x * 0.5f, hh = m_Size.y * 0.5f;
    // Mapping side middles instead of scaling the size lets rotation and uneven scale come
    // through: w and h below are lengths measured in body space, and u and v the turned axes.
    const Vector2f left = Map(colliderToBody, Vector2f(o.x - hw, o.y));
    const Vector2f right = Map(colliderToBody, Vector2f(o.x + hw, o.y));
    const Vector2f bottom = Map(colliderToBody, Vector2f(o.x, o.y - hh));
    const Vector2f top = Map(colliderToBody, Vector2f(o.x, o.y + hh));
    float w, h;
    const Vector2f u = Direction(right - left, w);
    const Vector2f v = Direction(top - bottom, h);
    float radius;
    Vector2f center1, center2;
    if (m_Direction == kCapsuleDirectionVertical)
    {
        // The width across the long axis sets the radius, so an upright capsule takes it from w
        // and a lying one from h.
        radius = w * 0.5f;
        // Also refuses a NaN width.
        if (!(radius * radius >= kSmallestRadiusSquared))
        {
            errorState = kShapeStatusNothingBuilt;
            return false;
        }
        // Each centre sits one radius in from its end. With w 1 and h 2 about the origin, the ends
        // at -1 and 1 give centres at -0.5 and 0.5. With w 2 and h 1, insetting by the radius
        // would cross the centres over, so the inset becomes 0.49995 and they end 0.0001 apart,
        // nearly a circle of radius 1.
        const float inset = h > w ? radius : (h - kCentreSpacing) * 0.5f;
        center1 = bottom + v * inset;
        center2 = top - v * inset;
    }
    else
    {
        radius = h * 0.5f;
        if (!(radius * radius >= kSmallestRadiusSquared))
        {
            errorState = kShapeStatusNothingBuilt;
            return false;
        }
        // The same rule along the horizontal axis, with w and h exchanged.
        const float inset = w > h ? radius : (w - kCentreSpacing) * 0.5f;
        center1 = left + u * inset;
        center2 = right - u * inset;
    }
    b2CapsuleShape* shape = NewCapsuleShape(nullptr);
    // No shape could be obtained: the call fails, but errorState is left as it was.
    if (shape == nullptr)
        return false;
    shape->Set(radius, b2Vec2(center1.x, center1.y), b2Vec2(center2.x, center2.y));
    shapes.push_back(shape);
    return true;
}

void GetQueryCapsuleGeometry(const Vector2f& size, int32_t direction, float& radius, Vector2f& center1, Vector2f& center2)
{
    const float w = std::max(size.x, 0.0001f), h = std::max(size.y, 0.0001f);
    if (direction == kCapsuleDirectionVertical)
    {
        radius = w * 0.5f;
        const float half = std::max(0.0001f, h - w) * 0.5f;
        center1 = Vector2f(0.0f, -half);
        center2 = Vector2f(0.0f, half);
    }
    else
    {
        radius = h * 0.5f;
        const float half = std::max(0.0001f, w - h) * 0.5f;
        center1 = Vector2f(-half, 0.0f);
        center2 = Vector2f(half, 0.0f);
    }
}

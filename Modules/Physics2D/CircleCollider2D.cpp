// CircleCollider2D: its radius, stored form (with the old centre field) and its one circle shape.
#include "Modules/Physics2D/CircleCollider2D.h"

#include "Modules/Physics2D/Physics2DClamp.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Holds a circle's radius and turns it, together with the shared offset, into a single Box2D
    // circle shape. The radius is clamped when it is set and when consistency is checked, and the
    // scaled radius is clamped again in CreateShapes, because the transform can push a valid
    // radius out of range. A changed radius leads to a rebuild only if the collider already has a
    // fixture.
    Object* ProduceCircleCollider2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(CircleCollider2D), 16);
        return new (memory) CircleCollider2D(label);
    }

    const bool s_CircleCollider2DFunctions =
        SetEngineClassFunctions(kTypeRecordCircleCollider2D, ProduceCircleCollider2D, sizeof(CircleCollider2D));

    // Radii stay between 0.0001 and 1000000, for both the setter and the repair after loading.
    float ClampRadius(float radius) { return ClampPhysics2DValue(radius, 0.0001f, 1000000.0f); }
}

const TypeRecord* CircleCollider2D::GetTypeRecord() { return &kTypeRecordCircleCollider2D; }

CircleCollider2D::CircleCollider2D(MemLabel label) : Collider2D(label), m_Radius(0.5f) {}

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::ScriptReset()
{
    // The radius from a renderer's local bounds needs the renderers' local-bounds query, which
    // is not there yet: the defaults stand.
}

template<typename TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    // Keeps the base fields as they were, since the base Transfer writes them before it is known
    // whether the radius can be read.
    const Collider2DStoredValues before = *this;
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    float radius = m_Radius;
    transfer.Transfer(radius, "m_Radius");
    Vector2f center = m_Offset;
    bool centerRead = false;
    // Forms of version 1 or lower have a centre field of their own, and only the type tree reader
    // knows the stored version. When present, that centre wins over the offset read by the base
    // class.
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
        // Reached only when reading succeeded; writing and the other passes leave the members
        // alone.
        m_Radius = radius;
        if (centerRead)
            m_Offset = center;
    }
}

template void CircleCollider2D::Transfer(StreamWriteTransfer& transfer);
template void CircleCollider2D::Transfer(StreamReadTransfer& transfer);
template void CircleCollider2D::Transfer(PPtrRemapTransfer& transfer);
template void CircleCollider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void CircleCollider2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

void CircleCollider2D::SetRadius(float radius)
{
    // Compares with the requested value before clamping, and treats a difference up to 0.000001 as
    // none.
    if (std::fabs(m_Radius - radius) <= 0.000001f)
        return;
    m_Radius = ClampRadius(radius);
    // Without a first fixture nothing is rebuilt; the new radius waits for the next CreateShapes.
    if (!GetFixtures().empty() && GetFixtures()[0] != nullptr)
        Recreate(nullptr);
}

bool CircleCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The transform is required as well as an active object, because the radius is scaled from it
    // and not from the matrix.
    if (gameObject == nullptr || !gameObject->IsActive() || transform == nullptr)
        return false;
    // The centre goes through the full matrix, so it follows uneven scale and rotation even though
    // the radius cannot.
    const Vector3f center = colliderToBody.MultiplyPoint3(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    const Vector3f lossy = transform->GetLossyScale();
    // Absolute values, since a mirrored object has a negative scale. Scale (2, -3) with radius 0.5
    // gives 3 * 0.5 = 1.5.
    const float scale = std::max(std::fabs(lossy.x), std::fabs(lossy.y));
    float radius = scale * m_Radius;
    // Also catches NaN: a circle never has a zero radius.
    if (!(radius > 0.0001f))
        radius = 0.0001f;
    else if (radius > 1000000.0f)
        radius = 1000000.0f;
    b2CircleShape* shape = NewCircleShape(nullptr);
    if (shape == nullptr)
        return false;
    // The centre is relative to the body, as the matrix maps from collider to body.
    shape->m_p.Set(center.x, center.y);
    shape->m_radius = radius;
    shapes.push_back(shape);
    return true;
}

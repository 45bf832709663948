// SphereCollider: its radius from the largest absolute axis of the world scale.
#include "Modules/Physics/SphereCollider.h"

#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Allocates with 16-byte alignment and constructs in place. A failed allocation yields null rather
// than running the constructor on it.
Object* ProduceSphereCollider(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SphereCollider), 16);
    return memory != nullptr ? new (memory) SphereCollider(label) : nullptr;
}

// The initializer registers the factory during static initialization, so the class can be created
// by its type record afterwards. The constructor mentions the constant to keep it referenced.
const bool s_SphereColliderFunctions = SetEngineClassFunctions(kTypeRecordSphereCollider, ProduceSphereCollider, sizeof(SphereCollider));
}

IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

const TypeRecord* SphereCollider::GetTypeRecord()
{
    return &kTypeRecordSphereCollider;
}

SphereCollider::SphereCollider(MemLabel label) : Collider(label), m_Radius(0.5f), m_Center(0, 0, 0)
{
    (void)s_SphereColliderFunctions;
}

SphereCollider::~SphereCollider() = default;

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

Vector3f SphereCollider::GetWorldCenter() const
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(m_Center);
}

// A sphere cannot stretch per axis, so the largest absolute scale wins: scale (1, -3, 2) with
// radius 0.5 gives 1.5. A zero scale or radius ends at kMinimumPrimitiveSize.
float SphereCollider::GetScaledRadius(const Vector3f& scaleMultiplier) const
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetLossyScale();
    const float largest = std::max(std::fabs(scale.x * scaleMultiplier.x), std::max(std::fabs(scale.y * scaleMultiplier.y), std::fabs(scale.z * scaleMultiplier.z)));
    return std::max(std::fabs(largest * m_Radius), kMinimumPrimitiveSize);
}

void SphereCollider::Create(Rigidbody* ignoreRigidbody)
{
    // A shape left from an earlier call is released first, so the collider does not end up with
    // two.
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(*this, PxSphereGeometry(GetScaledRadius(Vector3f(1, 1, 1))), ignoreRigidbody);
}

// Changes the existing shape in place and tells the rigidbody, whose implicit mass properties
// depend on the shape's size. Before Create there is no shape, and the stored radius is picked up
// then.
void SphereCollider::RefreshGeometry()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->setGeometry(PxSphereGeometry(GetScaledRadius(Vector3f(1, 1, 1))));
    NotifyRigidbodyMassChanged(*this);
}

void SphereCollider::ScaleChanged()
{
    RefreshGeometry();
}

void SphereCollider::OnLoaded()
{
    // Loading may change radius and centre under an existing shape, so size and pose are both
    // brought up to date before the base class continues.
    if (m_Shape != nullptr)
    {
        RefreshGeometry();
        TransformChanged(true);
    }
    Super::OnLoaded();
}

void SphereCollider::SetRadius(float radius)
{
    // An unchanged radius returns early, sparing the body a mass update.
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    RefreshGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    ChangeCenter(m_Center, center);
}

void SphereCollider::TransformChanged(bool alsoUpdateMass)
{
    UpdateShapePose(alsoUpdateMass);
}

// Holds translation and rotation without scale, because the scale is already part of the radius.
Matrix4x4f SphereCollider::GetGlobalPoseMatrix() const
{
    Matrix4x4f matrix;
    matrix.SetTranslationRotation(GetWorldCenter(), GetGameObjectPtr()->GetTransform()->GetRotation());
    return matrix;
}

void SphereCollider::SetStaticActorPose()
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const Vector3f p = GetWorldCenter();
    const Quaternionf q = GetGameObjectPtr()->GetTransform()->GetRotation();
    m_Shape->getActor()->setGlobalPose(PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w)), true);
}

void SphereCollider::ScriptReset()
{
    Super::ScriptReset();
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererWorldAABB(gameObject, &bounds))
    {
        const Vector3f extent = bounds.GetExtent();
        // The largest half extent becomes the radius: extents of (1, 2, 0.5) give 2.
        SetRadius(std::max(extent.x, std::max(extent.y, extent.z)));
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetRadius(0.5f);
        m_Center = Vector3f(0, 0, 0);
    }
    // SetRadius refreshes just the geometry, and m_Center was written directly, so the shape's
    // pose still has to be updated here.
    if (m_Shape != nullptr)
        TransformChanged(true);
}

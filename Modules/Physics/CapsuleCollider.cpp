// CapsuleCollider: radius and cylinder length from the world scale along its direction, and the
// rotation that lays the kit's capsule axis (X) along that direction.
#include "Modules/Physics/CapsuleCollider.h"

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
// Keeps a physics capsule in step with its game object. Radius, height and direction axis are
// stored locally and turned into a world radius and cylinder length through the transform's scale.
// PhysX capsules lie along X, so a fixed rotation for the chosen direction is combined with the
// object's rotation wherever the pose is built. Create makes the shape; radius, height, scale and
// loading changes resize it through RefreshGeometry, while centre and rotation are a matter of
// pose.
Object* ProduceCapsuleCollider(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(CapsuleCollider), 16);
    return memory != nullptr ? new (memory) CapsuleCollider(label) : nullptr;
}

const bool s_CapsuleColliderFunctions = SetEngineClassFunctions(kTypeRecordCapsuleCollider, ProduceCapsuleCollider, sizeof(CapsuleCollider));
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

const TypeRecord* CapsuleCollider::GetTypeRecord()
{
    return &kTypeRecordCapsuleCollider;
}

CapsuleCollider::CapsuleCollider(MemLabel label) : Collider(label), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0, 0, 0)
{
    (void)s_CapsuleColliderFunctions;
}

CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

Vector3f CapsuleCollider::GetWorldCenter() const
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(m_Center);
}

// Height spans the whole capsule, caps included, so both cap radii are subtracted to get the
// cylinder. With radius 0.5, height 2, direction 1 and scale (1, 3, 2), the radius is 2 * 0.5 = 1
// and the length 6 - 2 = 4.
CapsuleRadiusAndHeight CapsuleCollider::GetScaledRadiusAndHeight(const Vector3f& scaleMultiplier) const
{
    const Vector3f lossy = GetGameObjectPtr()->GetTransform()->GetLossyScale();
    const Vector3f s(lossy.x * scaleMultiplier.x, lossy.y * scaleMultiplier.y, lossy.z * scaleMultiplier.z);
    // The mapped index keeps the scale lookups in range even if a stored direction is not 0, 1 or
    // 2.
    const int d = CapsuleAxisIndex(m_Direction);
    // The modulo picks the two axes across the direction: for 1 they are 2 and 0. The caps must
    // stay round, so the larger scale wins; absolute values make mirrored scales harmless to the
    // size.
    const float r = std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3])) * m_Radius;
    const float l = std::max(std::fabs(m_Height * s[d]), kMinimumPrimitiveSize) - 2.0f * r;
    // A height at or below twice the radius leaves no cylinder, as with radius 0.5 and height 1 at
    // unit scale, where the length 0 is raised to the minimum and the shape is nearly a sphere.
    return CapsuleRadiusAndHeight{std::max(r, kMinimumPrimitiveSize), std::max(l, kMinimumPrimitiveSize)};
}

Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    // A quarter turn about Z lays the X axis along Y. It points down Y, which makes no difference
    // because a capsule is the same from both ends.
    if (m_Direction == 1)
        return Quaternionf(0, 0, -0.70710677f, 0.70710677f);
    // A quarter turn about Y lays the X axis along Z, again with either end equivalent.
    if (m_Direction == 2)
        return Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    // Direction 0 needs no turn, and other values fall back to X just as CapsuleAxisIndex does, so
    // size and pose agree on the axis.
    return Quaternionf(0, 0, 0, 1);
}

Matrix4x4f CapsuleCollider::GetCapsuleWorldMatrix() const
{
    Matrix4x4f matrix;
    // The direction rotation stands on the right so that it applies first, in the object's local
    // space, before the object's world rotation.
    matrix.SetTranslationRotation(GetWorldCenter(), GetGameObjectPtr()->GetTransform()->GetRotation() * GetDirectionRotation());
    return matrix;
}

void CapsuleCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    const CapsuleRadiusAndHeight size = GetScaledRadiusAndHeight(Vector3f(1, 1, 1));
    // PxCapsuleGeometry takes half the cylinder length, without the caps, hence the factor 0.5.
    FinalizeCreate(*this, PxCapsuleGeometry(size.radius, size.cylinderLength * 0.5f), ignoreRigidbody);
}

void CapsuleCollider::RefreshGeometry()
{
    if (m_Shape == nullptr)
        return;
    const CapsuleRadiusAndHeight size = GetScaledRadiusAndHeight(Vector3f(1, 1, 1));
    m_Shape->setGeometry(PxCapsuleGeometry(size.radius, size.cylinderLength * 0.5f));
    // The resize changes the mass properties of the shape, so the rigidbody is notified after the
    // new geometry is in place.
    NotifyRigidbodyMassChanged(*this);
}

void CapsuleCollider::ScaleChanged()
{
    RefreshGeometry();
}

void CapsuleCollider::OnLoaded()
{
    // Loaded values bypass the setters, so an existing shape is resized and reposed here.
    if (m_Shape != nullptr)
    {
        RefreshGeometry();
        TransformChanged(true);
    }
    Super::OnLoaded();
}

void CapsuleCollider::SetRadius(float radius)
{
    // An unchanged value returns early and avoids a needless geometry and mass update.
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    RefreshGeometry();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    RefreshGeometry();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    TransformChanged(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    ChangeCenter(m_Center, center);
}

void CapsuleCollider::TransformChanged(bool alsoUpdateMass)
{
    UpdateShapePose(alsoUpdateMass);
}

Matrix4x4f CapsuleCollider::GetGlobalPoseMatrix() const
{
    return GetCapsuleWorldMatrix();
}

void CapsuleCollider::SetStaticActorPose()
{
    // The pose belongs to the owning actor, so there is nothing to move until the shape is
    // attached to one.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const Vector3f p = GetWorldCenter();
    const Quaternionf q = GetGameObjectPtr()->GetTransform()->GetRotation() * GetDirectionRotation();
    m_Shape->getActor()->setGlobalPose(PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w)), true);
}

void CapsuleCollider::ScriptReset()
{
    Super::ScriptReset();
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererWorldAABB(gameObject, &bounds))
    {
        const Vector3f extent = bounds.GetExtent();
        // The fit assumes an upright capsule: the wider horizontal extent becomes the radius and
        // the doubled vertical extent the height. Extents (0.5, 1, 0.3) give radius 0.5 and height
        // 2.
        SetRadius(std::max(extent.x, extent.z));
        SetHeight(extent.y * 2.0f);
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        m_Center = Vector3f(0, 0, 0);
    }
    // Both branches assign the centre directly, so the pose is refreshed here for an existing
    // shape.
    if (m_Shape != nullptr)
        TransformChanged(true);
    m_Direction = 1;
    if (m_Shape != nullptr)
        TransformChanged(true);
}

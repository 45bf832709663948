// BoxCollider: half extents from the world scale (forced positive, with the deferred warning),
// renderer-bounds fitting and the static-batching warning.
#include "Modules/Physics/BoxCollider.h"

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <new>

namespace
{
// Keeps a physics box shape in step with its game object. Size and centre are stored in local
// terms; the transform's world scale is folded into the half extents, while position and rotation
// go into the pose. Create builds the shape, and later changes of size, scale or loaded data pass
// through RefreshGeometry, which resizes that shape in place and does nothing without one. Two
// warning records embedded in the collider are queued with the physics manager, so they are
// unlinked on every cleanup path here.
Object* ProduceBoxCollider(MemLabel label, ObjectCreationMode)
{
    // The constructor runs in place on aligned raw memory, so a failed allocation yields null
    // instead of a half-built object.
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(BoxCollider), 16);
    return memory != nullptr ? new (memory) BoxCollider(label) : nullptr;
}

// Registration happens as a side effect of static initialisation; the constructor names this flag
// only to mark it as used.
const bool s_BoxColliderFunctions = SetEngineClassFunctions(kTypeRecordBoxCollider, ProduceBoxCollider, sizeof(BoxCollider));

PxTransform KitPose(const Vector3f& p, const Quaternionf& q)
{
    return PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w));
}
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

const TypeRecord* BoxCollider::GetTypeRecord()
{
    return &kTypeRecordBoxCollider;
}

BoxCollider::BoxCollider(MemLabel label) : Collider(label), m_Size(1, 1, 1), m_Center(0, 0, 0)
{
    (void)s_BoxColliderFunctions;
    // Each record points back at this collider, so it must not stay queued once the collider goes
    // away.
    m_NegativeScaleWarning.message = EngineString(kBoxNegativeScaleMessage);
    m_NegativeScaleWarning.collider = this;
    m_StaticBatchingWarning.message = EngineString(kBoxStaticBatchingMessage);
    m_StaticBatchingWarning.collider = this;
    m_StaticBatchingWarning.isWarning = true;
}

BoxCollider::~BoxCollider() = default;

// Only the stored fields are set here; ScriptReset is the path that also brings an existing shape
// up to date.
void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
}

Vector3f BoxCollider::GetWorldCenter() const
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(m_Center);
}

// Multiplies world scale, multiplier and half the size per axis, then forces the result positive.
// With size 1 and scale (2, -1, 1) the raw value is (1, -0.5, 0.5): the warning is queued if a
// shape exists, and (1, 0.5, 0.5) is returned.
Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& scaleMultiplier)
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetLossyScale();
    Vector3f half(scale.x * scaleMultiplier.x * m_Size.x * 0.5f, scale.y * scaleMultiplier.y * m_Size.y * 0.5f, scale.z * scaleMultiplier.z * m_Size.z * 0.5f);
    // Dropping an earlier entry first means a scale corrected before the queue is reported leaves
    // no stale warning, and a repeated call does not link the record twice.
    m_NegativeScaleWarning.node.Unlink();
    if (m_Shape != nullptr)
    {
        bool negative = false;
        // The sign has to be tested before the loop below removes it; NaN is tested apart because
        // it fails every ordered comparison.
        for (int axis = 0; axis < 3; ++axis)
            negative = negative || half[axis] < 0.0f || std::isnan(half[axis]);
        if (negative)
        {
            // Queued as a warning, reported once at the next step.
            m_NegativeScaleWarning.isWarning = true;
            if (PhysicsManager* manager = GetPhysicsManagerIfExists())
                manager->QueueColliderWarning(m_NegativeScaleWarning);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        // Zero and NaN both fail this comparison and become the minimum, so PhysX gets the
        // strictly positive half extents it requires.
        const float magnitude = std::fabs(half[axis]);
        half[axis] = magnitude > kMinimumBoxHalfExtent ? magnitude : kMinimumBoxHalfExtent;
    }
    return half;
}

void BoxCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    const Vector3f half = GetScaledHalfExtents(Vector3f(1, 1, 1));
    FinalizeCreate(*this, PxBoxGeometry(half.x, half.y, half.z), ignoreRigidbody);
}

void BoxCollider::Cleanup()
{
    m_NegativeScaleWarning.node.Unlink();
    m_StaticBatchingWarning.node.Unlink();
    Super::Cleanup();
}

// The records are members of this object, so they leave the queue before destruction goes further.
void BoxCollider::CleanupBeforeDestroy()
{
    m_NegativeScaleWarning.node.Unlink();
    m_StaticBatchingWarning.node.Unlink();
    Super::CleanupBeforeDestroy();
}

void BoxCollider::RefreshGeometry()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f half = GetScaledHalfExtents(Vector3f(1, 1, 1));
    // The shape is kept and only its geometry replaced; the rigidbody is told afterwards because
    // its mass properties depend on the new dimensions.
    m_Shape->setGeometry(PxBoxGeometry(half.x, half.y, half.z));
    NotifyRigidbodyMassChanged(*this);
}

void BoxCollider::ScaleChanged()
{
    RefreshGeometry();
}

void BoxCollider::OnLoaded()
{
    // Loading writes the fields directly, past the setters, so an existing shape needs both its
    // geometry and its pose renewed.
    if (m_Shape != nullptr)
    {
        RefreshGeometry();
        TransformChanged(true);
    }
    Super::OnLoaded();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size.x == m_Size.x && size.y == m_Size.y && size.z == m_Size.z)
        return;
    m_Size = size;
    RefreshGeometry();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    ChangeCenter(m_Center, center);
}

void BoxCollider::TransformChanged(bool alsoUpdateMass)
{
    UpdateShapePose(alsoUpdateMass);
}

// Holds translation and rotation only; scale is already in the half extents and would otherwise
// count twice.
Matrix4x4f BoxCollider::GetGlobalPoseMatrix() const
{
    Matrix4x4f matrix;
    matrix.SetTranslationRotation(GetWorldCenter(), GetGameObjectPtr()->GetTransform()->GetRotation());
    return matrix;
}

void BoxCollider::SetStaticActorPose()
{
    // Moves the actor that owns the shape, not the shape within it, so a shape attached to no
    // actor is skipped.
    if (m_Shape != nullptr && m_Shape->getActor() != nullptr)
        m_Shape->getActor()->setGlobalPose(KitPose(GetWorldCenter(), GetGameObjectPtr()->GetTransform()->GetRotation()), true);
}

// Fits the box to the renderer bounds when there are some, and otherwise returns to a unit box at
// the origin.
void BoxCollider::ScriptReset()
{
    Super::ScriptReset();
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererWorldAABB(gameObject, &bounds))
    {
        // The extent is half the bounds, so (1, 2, 0.5) gives a size of (2, 4, 1).
        SetSize(bounds.GetExtent() * 2.0f);
        m_Center = bounds.GetCenter();
        // The centre was assigned directly, so the pose update has to be requested here.
        if (m_Shape != nullptr)
            TransformChanged(true);
        m_StaticBatchingWarning.node.Unlink();
        Renderer* renderer = static_cast<Renderer*>(gameObject->GetComponentOfType(&kTypeRecordRenderer));
        // Warns only when a live shape was fitted to a renderer that uses a combined mesh, which a
        // nonzero batch mesh ID signals.
        if (m_Shape != nullptr && renderer != nullptr && renderer->GetStaticBatchMeshID() != 0)
            if (PhysicsManager* manager = GetPhysicsManagerIfExists())
                manager->QueueColliderWarning(m_StaticBatchingWarning);
        return;
    }
    SetSize(Vector3f(1, 1, 1));
    m_Center = Vector3f(0, 0, 0);
    if (m_Shape != nullptr)
        TransformChanged(true);
}

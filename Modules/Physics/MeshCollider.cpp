// MeshCollider: the shared or private kit mesh, its shape (convex anywhere, concave only without
// a moving body), the mesh's user list and its two messages, and the rigidbody's concave list.
#include "Modules/Physics/MeshCollider.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <new>

namespace
{
// Allocates 16-byte aligned storage under the label and constructs the collider in place. A failed
// allocation is passed on as null, so the constructor does not run on a null address.
Object* ProduceMeshCollider(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(MeshCollider), 16);
    return memory != nullptr ? new (memory) MeshCollider(label) : nullptr;
}

// The registration happens as a side effect of initialising this constant. The constructor
// mentions it so that it counts as used.
const bool s_MeshColliderFunctions = SetEngineClassFunctions(kTypeRecordMeshCollider, ProduceMeshCollider, sizeof(MeshCollider), MeshCollider::InitializeClass);

// An edit just sets a flag. Cooking is costly, so several edits in a row cost one rebuild, made at
// the next SetSharedMesh, OnLoaded or other call that reaches Create.
void HandleMeshModified(Object* receiver, int, MessageData*)
{
    static_cast<MeshCollider*>(receiver)->OnMeshModified();
}

// A deleted mesh takes the shape with it at once. Cleanup also unlinks the user node, so the dying
// mesh keeps no pointer to this collider.
void HandleMeshDeleted(Object* receiver, int, MessageData*)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

// Off-diagonal shear above this needs the scale baked into the vertices.
constexpr float kShearTolerance = 0.01f;
}

IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

const TypeRecord* MeshCollider::GetTypeRecord()
{
    return &kTypeRecordMeshCollider;
}

// Without a handler table nothing is registered. RegisterMessageHandlers takes the table as a
// parameter, so the same two handlers can be put in another one.
void MeshCollider::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void MeshCollider::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordMeshCollider, kDidModifyMesh, HandleMeshModified, nullptr);
    table.RegisterMessageHandler(&kTypeRecordMeshCollider, kDidModifyMeshDelete, HandleMeshDeleted, &kTypeRecordMesh);
}

// m_MeshModified starts as true, so the first SetSharedMesh gets past its early return even for ID
// 0, which equals the initial m_MeshInUse.
MeshCollider::MeshCollider(MemLabel label)
    : Collider(label), m_Convex(false), m_CookingOptions(kCookingDefaultOptions), m_SkinWidth(0.01f), m_UsesSharedMesh(false), m_MeshInUse(0),
      m_OptionsInUse(kCookingDefaultOptions), m_SkinWidthInUse(0), m_MeshModified(true), m_ConcaveNode(this)
{
    (void)s_MeshColliderFunctions;
    // The warning record is embedded in the collider and linked into the manager's queue by its
    // node, so it needs this pointer back and must be unlinked before the collider goes.
    m_DeferredError.collider = this;
}

MeshCollider::~MeshCollider()
{
    // These three nodes sit inside this object while the lists belong to the mesh, the rigidbody
    // and the physics manager. A node left linked would leave those lists pointing at freed
    // memory.
    m_MeshUserNode.Unlink();
    m_ConcaveNode.Unlink();
    m_DeferredError.node.Unlink();
}

// Brings a width into the permitted range: 0.2 stays 0.2, -1 becomes the minimum and positive
// infinity the maximum.
float MeshCollider::ClampSkinWidth(float skinWidth)
{
    // A NaN stays out of the range too: it becomes the lower end.
    if (!(skinWidth >= kMeshColliderMinimumSkinWidth))
        return kMeshColliderMinimumSkinWidth;
    return skinWidth > kMeshColliderMaximumSkinWidth ? kMeshColliderMaximumSkinWidth : skinWidth;
}

// Asks about the GameObject alone and ignores m_Enabled. A collider without a GameObject counts as
// inactive, which lets the setters run on a detached object.
bool MeshCollider::IsActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

bool MeshCollider::IsActiveAndEnabled() const
{
    return IsActive() && m_Enabled;
}

// Looks the mesh up by ID on each call and keeps no pointer, so a mesh that is gone gives null.
// The type check guards the cast against an ID that names some other kind of object.
Mesh* MeshCollider::ResolveMesh() const
{
    const int32_t id = m_Mesh.GetInstanceID();
    if (id == 0)
        return nullptr;
    Object* object = FindOrLoadObject(id);
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordMesh) ? static_cast<Mesh*>(object) : nullptr;
}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObjectPtr();
    // A mesh that is already assigned is kept. The MeshFilter on the same GameObject just fills an
    // empty reference.
    if (gameObject != nullptr && m_Mesh.GetInstanceID() == 0)
    {
        if (MeshFilter* filter = static_cast<MeshFilter*>(gameObject->GetComponentOfType(&kTypeRecordMeshFilter)))
        {
            const int32_t shared = filter->GetSharedMesh();
            // The current ID is 0 here, so a filter without a mesh changes nothing and starts no
            // build.
            if (shared != m_Mesh.GetInstanceID())
            {
                m_Mesh.SetInstanceID(shared);
                if (IsActive())
                    Create(nullptr);
            }
        }
    }
    m_Convex = false;
    m_CookingOptions = kCookingDefaultOptions;
    m_OptionsInUse = kCookingDefaultOptions;
    m_SkinWidth = 0.01f;
    // Makes the next SetSharedMesh rebuild even when it names the mesh already in use.
    m_MeshModified = true;
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

// Decides whether three axis factors can describe the transform. The mesh scale used here has an
// identity rotation, so it cannot express shear. An off-diagonal entry of 0.005 is tolerated,
// while 0.02 forces a private cook. The collider must have a GameObject, because the pointer is
// used unchecked.
bool MeshCollider::RequiresBakedScale() const
{
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    if ((transform->GetWorldScaleKind() & 2) == 0)
        return false;
    const Matrix3x3f m = transform->GetWorldRotationAndScale();
    // PhysX does not take a negative mesh scale for convex meshes, so a mirrored axis goes into
    // the vertices, for both kinds of shape.
    if (m.Get(0, 0) < 0 || m.Get(1, 1) < 0 || m.Get(2, 2) < 0)
        return true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && std::fabs(m.Get(r, c)) > kShearTolerance)
                return true;
    return false;
}

// Returns either the Mesh's cached kit mesh plus an axis scale, or a newly cooked private one with
// the whole matrix in its vertices. The cache keeps ownership of the first; the second carries a
// reference that the caller must release in the end. Read the two output values only when the
// result is not null, since the early returns leave them untouched.
PxBase* MeshCollider::GetCookedMesh(Vector3f& scale, bool& usesShared)
{
    Mesh* mesh = ResolveMesh();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    const Matrix3x3f m = transform->GetWorldRotationAndScale();
    const uint32_t scaleKind = transform->GetWorldScaleKind();
    // Records the width that goes into the cook, so that SetSkinWidth and OnLoaded can tell later
    // whether a new width needs a rebuild.
    if ((m_CookingOptions & kCookingInflateConvexMesh) != 0)
        m_SkinWidthInUse = m_SkinWidth;
    // The shape's geometry is the one place that holds the pointer to a private mesh, so it is
    // read before a replacement is made. Create has already cleaned up its shape by now; this
    // matters when ScaleChanged calls.
    PxBase* previousPrivate = nullptr;
    if (m_Shape != nullptr && !m_UsesSharedMesh)
    {
        PxGeometryHolder geometry = m_Shape->getGeometry();
        if (geometry.getType() == PxGeometryType::eCONVEXMESH)
            previousPrivate = geometry.convexMesh().convexMesh;
        else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
            previousPrivate = geometry.triangleMesh().triangleMesh;
    }
    PxBase* cooked = nullptr;
    // Sharing needs all three: default options, a scale without shear or mirroring, and no usage
    // flags on the mesh. Cached meshes are cooked without regard to one collider's settings, so
    // any deviation gets its own cook.
    if (m_CookingOptions == kCookingDefaultOptions && !RequiresBakedScale() && mesh->GetMeshUsageFlags() == 0)
    {
        CollisionMeshCache& cache = mesh->GetCollisionMeshCache();
        // A mesh changed since its collision meshes were cooked gets new ones; shapes keep the
        // old ones alive as long as they use them.
        if (cache.modified != 0)
        {
            cache.Release();
            cache.modified = 0;
        }
        // With shear ruled out, the diagonal holds the axis factors: a local scale of (2, 3, 4) on
        // an unrotated root object gives exactly that mesh scale.
        scale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
        cooked = static_cast<PxBase*>(m_Convex ? cache.GetConvexMesh(*mesh) : cache.GetTriangleMesh(*mesh));
        usesShared = true;
    }
    else
    {
        // A private cook reads the mesh's vertices. Returning here, before the previous mesh is
        // released, leaves the existing shape intact for ScaleChanged.
        if (!mesh->GetIsReadable())
        {
            ErrorStringObject(kMeshColliderNotReadableMessage, GetInstanceID());
            return nullptr;
        }
        cooked = CookMesh(*mesh, m_Convex, m_CookingOptions, Matrix4x4f(m), scaleKind, m_SkinWidthInUse);
        // The matrix is already in the vertices; any other mesh scale would apply it twice.
        scale = Vector3f(1, 1, 1);
        usesShared = false;
    }
    // Drops the collider's own reference. PhysX counts references, so the old mesh lives on until
    // the shape receives its new geometry. After a failed cook it is kept, because the shape goes
    // on using it.
    if (cooked != nullptr && previousPrivate != nullptr && previousPrivate != cooked)
        previousPrivate->release();
    return cooked;
}

// Queues the message instead of logging it here. Create and Cleanup unlink the record, so a
// problem solved while it is still queued is not reported. There is one record per collider, so a
// newer text replaces the older one, and without a physics manager nothing is queued.
void MeshCollider::QueueDeferredError(const char* message)
{
    m_DeferredError.message = EngineString(message);
    m_DeferredError.isWarning = false;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->QueueColliderWarning(m_DeferredError);
}

// Builds the shape from nothing: drop the old one, obtain a kit mesh, join the mesh's user list,
// then finalise or refuse. A caller must expect m_Shape to be null afterwards, as an empty mesh, a
// failed cook or a concave mesh on a moving body all end that way.
void MeshCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    // Recorded before cooking, so it holds the last mesh tried even if no shape comes of it.
    m_MeshInUse = m_Mesh.GetInstanceID();
    m_OptionsInUse = m_CookingOptions;
    Vector3f scale(1, 1, 1);
    bool usesShared = false;
    PxBase* cooked = GetCookedMesh(scale, usesShared);
    if (cooked == nullptr)
        return;
    m_UsesSharedMesh = usesShared;
    // Joining the user list is what brings the edit and deletion messages to this collider,
    // including when the concave shape is refused below.
    if (Mesh* mesh = ResolveMesh())
        mesh->AddUser(m_MeshUserNode, this);
    m_DeferredError.node.Unlink();
    const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z), PxQuat());
    if (m_Convex)
    {
        FinalizeCreate(*this, PxConvexMeshGeometry(static_cast<PxConvexMesh*>(cooked), meshScale), ignoreRigidbody);
    }
    else
    {
        Rigidbody* body = FindAttachedRigidbody(*this, ignoreRigidbody);
        // Joins the body's list before the checks that may refuse the shape. The body can then
        // still find the collider when it becomes kinematic.
        if (body != nullptr)
            body->AddConcaveCollider(m_ConcaveNode);
        if (body != nullptr && !body->GetIsKinematic())
            QueueDeferredError(kMeshColliderNonKinematicMessage);
        else if (m_IsTrigger)
            QueueDeferredError(kMeshColliderConcaveTriggerMessage);
        else
            FinalizeCreate(*this, PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(cooked), meshScale), ignoreRigidbody);
    }
    // A private mesh that found no shape has no owner left.
    if (m_Shape == nullptr && !usesShared)
        cooked->release();
    // Also reached after a refusal: the mesh was cooked from its current data, so no edit is
    // outstanding.
    m_MeshModified = false;
}

// Leaves all three lists and drops the shape. A shared mesh stays with the Mesh's cache; a private
// one is released here.
void MeshCollider::Cleanup()
{
    m_MeshUserNode.Unlink();
    m_ConcaveNode.Unlink();
    m_DeferredError.node.Unlink();
    if (m_Shape == nullptr || m_UsesSharedMesh)
        Super::Cleanup();
    else
    {
        // The pointer has to be taken while the shape still exists, and released after the shape
        // has let go of the mesh.
        PxBase* privateMesh = nullptr;
        const PxGeometryHolder geometry = m_Shape->getGeometry();
        if (geometry.getType() == PxGeometryType::eCONVEXMESH)
            privateMesh = geometry.convexMesh().convexMesh;
        else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
            privateMesh = geometry.triangleMesh().triangleMesh;
        Super::Cleanup();
        if (privateMesh != nullptr)
            privateMesh->release();
    }
    m_MeshModified = false;
}

void MeshCollider::CleanupBeforeDestroy()
{
    m_MeshUserNode.Unlink();
    m_ConcaveNode.Unlink();
    m_DeferredError.node.Unlink();
    Super::CleanupBeforeDestroy();
}

// Refuses a trigger on a concave collider, and SetConvex refuses the reverse step, so the pair
// cannot be reached in either order. To get a trigger, call SetConvex(true) first; clearing the
// trigger passes in any state.
void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kMeshColliderTriggerMessage, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

// Swaps the geometry inside the existing shape instead of calling Create, so the shape object and
// its list links survive a scale change.
void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Vector3f scale(1, 1, 1);
    bool usesShared = false;
    PxBase* cooked = GetCookedMesh(scale, usesShared);
    if (cooked == nullptr)
    {
        // The shape keeps its previous geometry, and thus its old scale.
        ReportLogEntry(kMeshColliderScaleFailedMessage, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_UsesSharedMesh = usesShared;
    const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z), PxQuat());
    // PxShape::setGeometry cannot change the geometry type, so the branch follows the type the
    // shape already has.
    PxGeometryHolder geometry = m_Shape->getGeometry();
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        m_Shape->setGeometry(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(cooked), meshScale));
    else
        m_Shape->setGeometry(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(cooked), meshScale));
    // Mass properties derive from the shape's size, so the body has to learn of the new geometry.
    NotifyRigidbodyMassChanged(*this);
}

// A collider that has no shape, for example after a failed cook, gets another attempt whenever its
// transform changes. Create ignores the mass flag.
void MeshCollider::TransformChanged(bool alsoUpdateMass)
{
    if (m_Shape != nullptr)
        UpdateShapePose(alsoUpdateMass);
    else if (IsActiveAndEnabled())
        Create(nullptr);
}

// Compares with the mesh last built from, not with m_Mesh. On an inactive or disabled collider
// this just stores the ID.
void MeshCollider::SetSharedMesh(int32_t meshInstanceID)
{
    if (meshInstanceID == m_MeshInUse && !m_MeshModified)
        return;
    m_Mesh.SetInstanceID(meshInstanceID);
    if (IsActiveAndEnabled())
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    if (m_IsTrigger && !convex)
    {
        ErrorStringObject(kMeshColliderTriggerMessage, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (IsActive())
        Create(nullptr);
}

// Rebuilds when the width really affects the cook: a convex hull, the inflation option set, and a
// value other than the one last used. Otherwise the width is just stored.
void MeshCollider::SetSkinWidth(float skinWidth)
{
    m_SkinWidth = ClampSkinWidth(skinWidth);
    if (m_Convex && (m_CookingOptions & kCookingInflateConvexMesh) != 0 && m_SkinWidth != m_SkinWidthInUse && IsActive())
        Create(nullptr);
}

void MeshCollider::SetCookingOptions(int32_t options)
{
    if (options == m_CookingOptions)
        return;
    m_CookingOptions = options;
    if (IsActive())
        Create(nullptr);
}

// Reading stored data writes the fields directly, without the setters, so an existing shape is
// compared here with the new values. The checks run in turn, and a successful Create refreshes the
// in-use values, so a later check does not rebuild for a difference already dealt with.
void MeshCollider::OnLoaded()
{
    if (m_Shape != nullptr)
    {
        const bool shapeIsConvex = m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH;
        if (m_Convex != shapeIsConvex)
        {
            if (m_IsTrigger && !m_Convex)
                ErrorStringObject(kMeshColliderTriggerMessage, GetInstanceID());
            else if (IsActive())
                Create(nullptr);
        }
        if (m_Shape != nullptr)
        {
            if ((m_Mesh.GetInstanceID() != m_MeshInUse || m_MeshModified) && IsActiveAndEnabled())
                Create(nullptr);
            // A width read from data has not passed through SetSkinWidth, so it is clamped before
            // the comparison.
            m_SkinWidth = ClampSkinWidth(m_SkinWidth);
            if (m_Convex && (m_CookingOptions & kCookingInflateConvexMesh) != 0 && m_SkinWidth != m_SkinWidthInUse && IsActive())
                Create(nullptr);
        }
    }
    Super::OnLoaded();
}

// MeshCollider: a collision shape from a Mesh, its triangles (static or kinematic bodies only) or
// their convex hull; the kit mesh is the Mesh's shared one placed with a mesh scale, or a private
// one cooked with the transform's scale and shear.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Meshes/Mesh.h"

// Raised when a private cook is needed, by options, usage flags, shear or mirroring, and the
// vertices may not be read. The shared path does not check readability.
inline constexpr const char kMeshColliderNotReadableMessage[] =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
inline constexpr const char kMeshColliderScaleFailedMessage[] = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";
// This and the next text go through the deferred queue, as Create may succeed on a later try.
inline constexpr const char kMeshColliderNonKinematicMessage[] =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Kavri 5.\nIf you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
inline constexpr const char kMeshColliderConcaveTriggerMessage[] =
    "Non-convex MeshCollider cannot be used as a trigger in Kavri 5.\nIf you want to use this mesh as a trigger you have to make the MeshCollider convex.";
inline constexpr const char kMeshColliderTriggerMessage[] = "Triggers on concave MeshColliders are not supported";
// Zero and negative widths end up at this tiny positive value, so a width is above zero after
// clamping.
inline constexpr float kMeshColliderMinimumSkinWidth = 1.00000005e-20f;
inline constexpr float kMeshColliderMaximumSkinWidth = 3.4028233e38f;

// Keeps what is wanted (convex flag, options, width, mesh) apart from what the shape was last
// built from (the InUse fields). Setters store the wanted value and call Create when a rebuild is
// due and the object is active; Create obtains a kit mesh from GetCookedMesh and makes the shape.
// Cleanup undoes this and releases the kit mesh if it is private.
class MeshCollider : public Collider
{
public:
    typedef Collider Super;
    explicit MeshCollider(MemLabel label);
    ~MeshCollider() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    // Stored form, version 3 (version 2 stores "m_InflateMesh").
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void Cleanup() override;
    void CleanupBeforeDestroy() override;
    void SetIsTrigger(bool trigger) override;
    void ScaleChanged() override;
    void TransformChanged(bool alsoUpdateMass) override;

    void SetSharedMesh(int32_t meshInstanceID);
    // The assigned mesh, which can differ from the one the shape was built from while the collider
    // is inactive.
    int32_t GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float skinWidth);
    int32_t GetCookingOptions() const { return m_CookingOptions; }
    void SetCookingOptions(int32_t options);
    // The kit mesh for the current mesh, options and transform (null when none), its mesh scale
    // and whether it is the Mesh's shared one.
    PxBase* GetCookedMesh(Vector3f& scale, bool& usesShared);
    bool RequiresBakedScale() const;
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }
    bool IsMeshModified() const { return m_MeshModified; }
    void OnMeshModified() { m_MeshModified = true; }

    PhysicsListNode<MeshCollider>& GetConcaveNode() { return m_ConcaveNode; }

private:
    Mesh* ResolveMesh() const;
    bool IsActiveAndEnabled() const;
    bool IsActive() const;
    void QueueDeferredError(const char* message);
    static float ClampSkinWidth(float skinWidth);

    bool m_Convex;
    int32_t m_CookingOptions;
    float m_SkinWidth;
    PPtr<Mesh> m_Mesh;
    // Decides ownership: when false and a shape exists, this collider holds a reference to the kit
    // mesh and has to release it.
    bool m_UsesSharedMesh;
    // The ID at the last Create. SetSharedMesh and OnLoaded compare against it to skip needless
    // rebuilds.
    int32_t m_MeshInUse;
    int32_t m_OptionsInUse;
    // Updated when a cook asks for inflation; otherwise it keeps its earlier value.
    float m_SkinWidthInUse;
    bool m_MeshModified;
    // Links into the Mesh's user list, through which its messages arrive.
    MeshUserNode m_MeshUserNode;
    // Links into the rigidbody's concave list, and can be linked while there is no shape.
    PhysicsListNode<MeshCollider> m_ConcaveNode;
    ColliderWarningRecord m_DeferredError;
};

// Reads and writes the same fields in the same order, so changing the order or an Align changes
// the stored layout. The values go straight into the fields; OnLoaded then brings an existing
// shape into line.
template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Captures the four current values before the transfer, so that they can be put back at the
    // end if the data breaks off early.
    const auto kept = KeepStoredValues(transfer, m_Convex, m_CookingOptions, m_SkinWidth, m_Mesh);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    bool optionsRead = false;
    // Transfer types without IsStoredVersion compile without the old branch and use the current
    // field.
    if constexpr (requires { transfer.IsStoredVersion(2); })
    {
        if (transfer.IsStoredVersion(2))
        {
            // Inflation was one flag; the other bits keep the defaults.
            bool inflate = false;
            transfer.Transfer(inflate, "m_InflateMesh");
            // A stored true gives the default bits plus inflation, which is 15; a stored false
            // gives the plain defaults.
            m_CookingOptions = kCookingDefaultOptions | (inflate ? kCookingInflateConvexMesh : 0);
            optionsRead = true;
        }
    }
    if (!optionsRead)
        transfer.Transfer(m_CookingOptions, "m_CookingOptions", kPhysicsHiddenFieldFlags);
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_Mesh, "m_Mesh");
    kept.RestoreIfTruncated(transfer, m_Convex, m_CookingOptions, m_SkinWidth, m_Mesh);
}

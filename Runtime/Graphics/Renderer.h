// Renderer: the base of every renderer component. It is a render-node provider: its transform
// record, static batch range, lightmap and probe settings, sorting key and property sheet live in
// the provider part, so that nodes are filled without knowing the renderer's class. It owns the
// materials, the sorting layer and order, the enabled and rendering-allowed switches and its entry
// in the scene renderer table, which it joins and leaves as it is enabled, activated and destroyed.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class PropertySheet;
class RendererProvider;
class SceneRendererTable;
class Transform;

enum RendererType : uint8_t
{
    kRendererTypeDefault = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSkinnedMesh = 2,
    kRendererTypeSprite = 3,
    kRendererTypeTilemap = 4,
    kRendererTypeParticle = 5,
    kRendererTypeTrail = 6,
    kRendererTypeLine = 7,
    kRendererTypeParticleSystem = 8,
    kRendererTypeBillboard = 9,
    kRendererTypeSpriteMask = 10,
};

struct MessageIdentifier;
extern MessageIdentifier kBecameVisibleMessage;
extern MessageIdentifier kBecameInvisibleMessage;
extern MessageIdentifier kWillRenderObjectMessage;
extern MessageIdentifier kCullSceneChangedMessage;

inline constexpr const char kLightmapIndexRangeMessage[] = "Lightmap index must be less than %d";
inline constexpr const char kInvalidSortingLayerMessage[] = "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

// What a LOD group tells a renderer it claims of its membership.
struct RendererLODMembership
{
    // Opaque to the renderer; null without a LOD group.
    void* group;
    uint32_t groupIndex;
    uint8_t mask;
};

class Renderer;
// A renderer destroyed while a LOD group claims it leaves that group's list; the group class
// installs it (null removes it).
typedef void (*RendererLODGroupReleaseFunction)(void* group, Renderer* renderer);
void SetRendererLODGroupReleaseFunction(RendererLODGroupReleaseFunction function);

class Renderer : public Component, public RenderNodeProvider
{
public:
    Renderer(MemLabel label, uint8_t rendererType);
    ~Renderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Object and component operations.
    void OnLoaded() override;
    void CheckConsistency() override;
    void ScriptReset();
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivationMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    int32_t GetMaterial(int index) const override;
    int GetSubMeshIndexForMaterial(int materialIndex) const override;
    // The mesh subset drawn with a material: the static batch's first sub-mesh plus the index, the
    // index held to the batch's last sub-mesh when batched.
    int GetSubsetIndex(int materialIndex) const { return GetSubMeshIndexForMaterial(materialIndex); }
    Renderer* GetRendererComponent() override { return this; }
    void SetRenderingAllowed(bool allowed);
    bool IsRenderingAllowed() const { return m_RenderingAllowed; }
    virtual void OnSortingChanged();

    // Scene membership.
    void UpdateSceneMembership();
    void AddToScene();
    void RemoveFromScene();
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
    int32_t GetSceneTableIndex() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle >= 0; }
    bool IsVisibleInScene() const { return (m_FlagByte & kProviderVisibleBit) != 0 && IsInScene(); }
    // Entry refreshers; nothing while not registered.
    void OnLayersChanged();
    void OnCullSceneChanged();
    void RefreshLODGroupEntry();
    // What the table asks of a renderer whose queued addition it applies.
    void ReevaluateSceneMembership();

    // Materials (instance ids; 0 = none), one per sub-mesh.
    void SetMaterialCount(int count);
    void SetMaterial(int index, int32_t materialInstanceID);
    void SetMaterialArray(const dynamic_array<int32_t>& materials);
    const dynamic_array<int32_t>& GetMaterialArray() const { return m_Materials; }

    // Shader property overrides, copy-on-write.
    PropertySheet& GetWritablePropertySheet();
    void SetPropertyBlock(const PropertySheet& source);
    void ClearPropertyBlock() { ReleasePropertySheet(); }
    void ReleasePropertySheet();

    // Lighting. which: 0 baked, 1 realtime.
    void SetLightmapIndex(int32_t index, int which);
    void SetLightmapST(const Vector4f& scaleOffset, int which);
    Vector3f GetLightProbeAnchorPosition();
    int GetShadowCastingMode() const { return m_RendererTypeByte >> 6; }
    void SetShadowCastingMode(int mode);
    bool GetReceiveShadows() const { return (m_FlagByte & kProviderReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool receive);
    int GetMotionVectorGenerationMode() const { return (m_FlagByte >> kProviderMotionVectorsShift) & 3; }
    void SetMotionVectorGenerationMode(int mode);
    int GetReflectionProbeUsage() const { return m_FlagByte >> kProviderReflectionProbesShift; }
    void SetReflectionProbeUsage(int usage);
    int GetLightProbeUsage() const { return m_ProbeUsageByte & 3; }
    void SetLightProbeUsage(int usage);
    bool GetAllowOcclusionWhenDynamic() const { return (m_ProbeUsageByte & kProviderDynamicOccludeeBit) != 0; }
    void SetAllowOcclusionWhenDynamic(bool allow);
    void SetProbeAnchor(int32_t transformInstanceID) { m_ProbeAnchor = transformInstanceID; }
    void SetLightProbeVolumeOverride(int32_t gameObjectInstanceID) { m_LightProbeVolumeOverride = gameObjectInstanceID; }

    // Sorting.
    void SetSortingLayerID(uint32_t uniqueID);
    void SetSortingLayerName(const char* name);
    uint32_t GetSortingLayerID() const;
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    uint32_t GetStoredSortingLayerID() const { return static_cast<uint32_t>(m_SortingLayerID); }

    // Static batching and placement.
    bool IsStaticBatched() const { return m_StaticBatchInfo.subMeshCount != 0; }
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    // Both 0, then the bounds are updated again.
    void ResetStaticBatchInfo();
    void ClearStaticBatchInfo() { ResetStaticBatchInfo(); }
    void ClampStaticBatchSubMeshCount();
    void SetStaticBatchRoot(int32_t transformInstanceID) { m_StaticBatchRoot = transformInstanceID; }
    int32_t GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    // The static batch root when batched and loaded (else the identity transform), otherwise the
    // game object's transform.
    Transform* GetEffectiveTransform() const;

    // Transform data. The readers bring the record up to date first.
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }
    // Derived renderers call it whenever their local bounds change.
    void QueueBoundsUpdate();
    bool IsBoundsUpdateQueued() const { return m_TransformDirty; }
    const RendererTransformInfo& GetTransformInfo();
    void GetWorldAABB(AABB& out) { out = GetTransformInfo().worldAABB; }
    // Rebuilds the record from the effective transform for the update frame: the previous matrix
    // keeps the last frame's value within one frame, and equals the current one on the first update.
    // Writes the world bounds to tableBounds too when given. Renderers placed by more than their
    // transform (skinned ones by their root bone) rebuild it their way.
    virtual void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr);

    // LOD group membership, set and cleared by the LOD group.
    void SetLODMembership(const RendererLODMembership& membership);
    void GetLODGroupIndexAndMask(int32_t& index, uint8_t& mask) const;
    const RendererLODMembership& GetLODMembership() const { return m_LODMembership; }

    // The stored level of every renderer class (after m_GameObject); derived classes call it
    // first. Defined for the five transfer kinds.
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Class-level set-up: message handlers, the scene culling mask refresh of engine event list 7
    // and the renderers' hierarchy-change system; the post-initialisation makes the internal
    // identity transform.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    // The entry's scene culling mask from the root scene of the renderer's transform.
    void RefreshSceneCullingMaskFromHierarchy();

protected:
    friend class SceneRendererTable;
    // Copies what culling needs into the renderer's entry.
    void WriteSceneEntry();
    // For renderer types whose own update wrote the record.
    void MarkTransformInfoUpdated() { m_TransformDirty = false; }
    // The record for the update frame from the world matrix and both bounds (which become the
    // renderer's local bounds too): the previous matrix keeps the last frame's value within one
    // frame and equals the current one on the first update; tableBounds gets the world bounds.
    void StoreTransformInfo(int32_t updateFrame, const Matrix4x4f& world, const AABB& localBounds, const AABB& worldBounds, AABB* tableBounds);

private:
    void QueueTransformUpdateIfRegistered();

    dynamic_array<int32_t> m_Materials;
    int32_t m_SceneHandle;
    int32_t m_StaticBatchRoot;
    RendererLODMembership m_LODMembership;
    bool m_Enabled;
    bool m_RenderingAllowed;
    bool m_TransformDirty;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
    AABB m_LocalAABB;
};

// What the sorting groups (the sprites') do for renderers, installed by them; without it a
// renderer's sorting group stays as it is.
struct RendererSortingGroupFunctions
{
    // A renderer in a sorting group whose sorting key changed.
    void (*update)(Renderer& renderer);
    // After a parent change: the renderer joins the nearest sorting group above it, or none.
    void (*reevaluate)(Renderer& renderer);
};
// Null removes them.
void SetRendererSortingGroupFunctions(const RendererSortingGroupFunctions* functions);

// The number of scene-registered renderers of a game object (kept while the runtime lives); its
// transform is watched for parent changes while it has one.
int32_t GetSceneRendererCountOfGameObject(int32_t gameObjectInstanceID);
// Engine event list 7: a hierarchy's scene culling mask changed. The first renderer of the game
// object and of every descendant takes the mask of its root scene.
void RefreshHierarchySceneCullingMasks(GameObject* gameObject);

// The renderers' answers to the bounds queries (RendererProvider.h), installed at start-up; for
// putting back after a test replaced them.
RendererProvider& GetRendererQueries();
// The identity transform statically batched renderers without a loaded root are placed with; null
// until set by the class's post-initialisation.
Transform* GetInternalIdentityTransform();
void SetInternalIdentityTransform(Transform* transform);

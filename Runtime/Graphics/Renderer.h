// Renderer: the base of every renderer component: its type for render-node extraction, the static
// batch range, the local bounds the derived class keeps, the transform record (world matrix,
// previous world matrix, world bounds) and the visible flag. Materials, lighting, sorting and the
// scene renderer table come with the rest of the renderers.
#pragma once

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class RendererProvider;
class Transform;

enum RendererType : uint8_t
{
    kRendererTypeDefault = 0,
    kRendererTypeMesh = 1,
    kRendererTypeSkinnedMesh = 2,
};

struct RendererStaticBatchInfo
{
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
};

struct RendererTransformInfo
{
    // -1 before the first update.
    int32_t lastUpdateCounter;
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType;
};

class Renderer : public Component, public RenderNodeProvider
{
public:
    Renderer(MemLabel label, uint8_t rendererType);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    const RendererStaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    bool IsStaticBatched() const { return m_StaticBatchInfo.subMeshCount != 0; }
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    // Both 0, then the bounds are updated again.
    void ResetStaticBatchInfo();

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }
    // The world matrix and bounds are rebuilt on the next transform query.
    void QueueBoundsUpdate() { m_TransformDirty = true; }
    bool IsBoundsUpdateQueued() const { return m_TransformDirty; }
    // Brings the record up to date first.
    const RendererTransformInfo& GetTransformInfo();
    // Rebuilds the record from the transform for the update counter; the previous matrix keeps the
    // last counter's value within one counter, and equals the current one on the first update.
    void UpdateTransformInfo(int32_t updateCounter);
    // The static batch root is not known here yet: the renderer's own transform.
    Transform* GetEffectiveTransform() const;

    int32_t GetSceneTableIndex() const { return m_SceneTableIndex; }
    bool IsVisibleInScene() const { return m_Visible; }
    virtual void BecameVisible() { m_Visible = true; }
    virtual void BecameInvisible() { m_Visible = false; }

    // Ids of the materials, in sub-mesh order.
    void SetMaterialCount(int count);
    int GetMaterialCount() const { return static_cast<int>(m_MaterialCount); }
    void SetMaterial(int index, int32_t materialInstanceID);
    int32_t GetMaterial(int index) const;

    static constexpr int kMaxMaterials = 8;

private:
    RendererStaticBatchInfo m_StaticBatchInfo;
    AABB m_LocalAABB;
    RendererTransformInfo m_TransformInfo;
    int32_t m_SceneTableIndex;
    int32_t m_UpdateCounter;
    bool m_TransformDirty;
    bool m_Visible;
    uint8_t m_MaterialCount;
    int32_t m_Materials[kMaxMaterials];
};

// The renderers' answers to the bounds queries (RendererProvider.h), installed at start-up; for
// putting back after a test replaced them.
RendererProvider& GetRendererQueries();

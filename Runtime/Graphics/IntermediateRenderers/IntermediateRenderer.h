// IntermediateRenderer: a render-node provider that lives for one frame or one camera's rendering
// and draws what no renderer component stands for (meshes drawn from scripts, canvas batches). It
// draws with one material, may carry its own copy of a property block, and is destroyed by the list
// that queues it (the concrete kinds return their storage to their pools).
#pragma once

#include "Runtime/Graphics/RenderNode.h"

#include <cstdint>

class PropertySheet;

class IntermediateRenderer : public RenderNodeProvider
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterial(int) const override { return m_Material; }
    virtual uint32_t GetLayerMask() const { return 1u << m_Layer; }
    virtual uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }

    // Material, layer (32 and above become 0), scene mask, shadow casting into the type byte and
    // receive shadows into bit 0 of the flag byte (bits 0 to 3 cleared first); then the world
    // matrix, its transform type, local and world bounds; visible from then on.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int layer, uint64_t sceneCullingMask,
        uint8_t shadowCastingMode, bool receiveShadows);
    // Copies the block into the renderer's own sheet (not when that already has the block's hash)
    // and makes the own sheet the custom property sheet of the nodes.
    void SetPropertyBlock(const PropertySheet& block);
    // Makes the given sheet the custom property sheet without copying it (one reference taken).
    void SetCustomProperties(PropertySheet* sheet);

    // A queued script draw's probes (cleared by every Initialize): the anchor Transform's position
    // replaces the bounds centre and the best reflection probe is used alone; light probes blend
    // when asked for.
    void SetProbeAnchor(int32_t transformInstanceID);
    void SetUseLightProbes(bool use);

    PropertySheet* GetOwnProperties() const { return m_OwnProperties; }
    uint64_t GetSceneCullingMaskValue() const { return m_SceneCullingMask; }

protected:
    // The stores of Initialize before the matrix: material, layer, scene mask, the two shadow values.
    void StoreDrawSettings(int32_t materialID, int layer, uint64_t sceneCullingMask, uint8_t shadowCastingMode, bool receiveShadows);
    void StoreTransform(const Matrix4x4f& worldMatrix, const AABB& localBounds);

    int32_t m_Material;
    PropertySheet* m_OwnProperties;
    int32_t m_Layer;
    uint64_t m_SceneCullingMask;
};

// Fills an instancing sheet: room for the block's entries plus one and its value bytes plus 64 per
// instance, the block copied in (when given), then the matrix array "kavri_ObjectToWorldArray".
void SetInstanceMatrixArray(PropertySheet& sheet, const float* matrices, int instanceCount, const PropertySheet* block);

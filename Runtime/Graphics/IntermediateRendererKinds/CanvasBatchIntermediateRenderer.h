// CanvasBatchIntermediateRenderer: one batch of a UI canvas for one frame (or one camera), drawn
// as its sub-batches from vertex and index buffers the canvas batching shares between batches.
// Blocks come from the "CanvasBatchIntermediateRenderer" pool.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Meshes/MeshTopology.h"

#include <cstddef>
#include <cstdint>

class CanvasBatchIntermediateRenderer;
class GfxBuffer;
class PropertySheet;
class VertexDeclaration;

// The buffers a canvas's batches draw from: each batch renderer holds one count (not atomic; main
// thread only); the last count deletes both buffers through the device and frees the record.
struct CanvasGeometry
{
    MemLabel label;
    int32_t refCount;
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
};
// A record with one count.
CanvasGeometry* CreateCanvasGeometry(MemLabel label, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
void ReleaseCanvasGeometry(CanvasGeometry* geometry);

// The list a canvas keeps of the batch renderers made from it (main thread only). When the canvas
// goes away it tells them: each releases its sub-batches and geometry and draws nothing more. A
// renderer destroyed first leaves the list.
class CanvasBatchUserList
{
public:
    CanvasBatchUserList() = default;
    // Tells the renderers still listed, as NotifyCanvasDestroyed does.
    ~CanvasBatchUserList();
    CanvasBatchUserList(const CanvasBatchUserList&) = delete;
    CanvasBatchUserList& operator=(const CanvasBatchUserList&) = delete;

    void NotifyCanvasDestroyed();
    size_t GetCount() const;

private:
    friend class CanvasBatchIntermediateRenderer;
    CanvasBatchIntermediateRenderer* m_First = nullptr;
};

// A draw range and the per-sub-batch values (the clip rectangle), with one reference, or null.
struct CanvasSubBatch
{
    DrawBuffersRange range;
    PropertySheet* properties;
};

// The draw record of a canvas node, carved from the extraction pages with its sub-batch copies.
struct CanvasNodeRecord
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    VertexDeclaration* declaration;
    uint32_t stride;
    int32_t subBatchCount;
    CanvasSubBatch* subBatches;
};

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    CanvasBatchIntermediateRenderer() : m_Geometry(nullptr), m_Declaration(nullptr), m_Stride(0), m_CanvasWord(0), m_Clipping(0), m_SubBatches(kMemDynamicArray) {}
    // Leaves its canvas's list.
    ~CanvasBatchIntermediateRenderer() override;

    // -1 without sub-batches or without a material that resolves; toggles the clip-rectangle
    // keyword on the material by the clipping byte.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Takes one count of the geometry.
    void SetGeometry(CanvasGeometry* geometry, VertexDeclaration* declaration, uint32_t stride, uint16_t canvasWord, uint8_t clipping);
    // Copies the range and takes one reference on the sheet.
    void AddSubBatch(const DrawBuffersRange& range, PropertySheet* properties);
    // Every sheet reference, then the geometry's count.
    void ReleaseSubBatches();
    size_t GetSubBatchCount() const { return m_SubBatches.size(); }
    // The 16-bit id the canvas numbered this renderer with.
    uint16_t GetCanvasWord() const { return m_CanvasWord; }
    uint8_t GetClipping() const { return m_Clipping; }
    // The canvas's sorting key and the second sorting word (the sorting-group word) of its nodes.
    void SetSortingData(uint32_t sortingKey, uint32_t secondWord) { SetSortingKey(uint64_t(sortingKey) | (uint64_t(secondWord) << 32), 0); }
    // Joins the canvas's list (leaving any other); null leaves.
    void LinkToCanvas(CanvasBatchUserList* users);
    const CanvasBatchUserList* GetCanvasUsers() const { return m_Users; }

private:
    friend class CanvasBatchUserList;
    void UnlinkFromCanvas();
    CanvasBatchUserList* m_Users = nullptr;
    CanvasBatchIntermediateRenderer* m_PreviousUser = nullptr;
    CanvasBatchIntermediateRenderer* m_NextUser = nullptr;
    CanvasGeometry* m_Geometry;
    VertexDeclaration* m_Declaration;
    uint32_t m_Stride;
    uint16_t m_CanvasWord;
    uint8_t m_Clipping;
    dynamic_array<CanvasSubBatch> m_SubBatches;
};

// Queues a canvas batch on the camera's own list (camera id = the camera's instance id) or, with
// camera id 0, on the global list, linked into the canvas's user list when one is given; the scene
// culling mask is the top bit only. Then CanvasBatchIntermediateRenderer::AddSubBatch once per
// sub-batch.
CanvasBatchIntermediateRenderer* AddCanvasBatchIntermediateRenderer(CanvasBatchUserList* canvasUsers, CanvasGeometry* geometry,
    VertexDeclaration* declaration, uint32_t stride,
    const Matrix4x4f& worldMatrix, uint16_t canvasWord, const AABB& localBounds, int32_t materialID, int layer, uint8_t shadowCastingMode,
    bool receiveShadows, int32_t cameraID, uint8_t clipping);

// The callbacks of canvas nodes.
void DrawCanvasNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void ReleaseCanvasNode(RenderNodeQueue& queue, uint32_t nodeIndex);

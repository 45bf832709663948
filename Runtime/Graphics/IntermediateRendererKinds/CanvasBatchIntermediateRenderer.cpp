// The canvas batch intermediate renderer: shared canvas geometry, sub-batches, node and draws.
#include "Runtime/Graphics/IntermediateRendererKinds/CanvasBatchIntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/IntermediateRendererKinds/IntermediateRendererPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <new>

namespace
{
// Turns batches of a UI canvas into render nodes and draws them. A renderer made by
// AddCanvasBatchIntermediateRenderer joins its canvas's list, takes a count on the shared geometry
// and then gathers sub-batches; AddAsRenderNode copies these into a record that DrawCanvasNode
// reads and ReleaseCanvasNode cleans up. Renderers that share a CanvasGeometry keep its buffers
// through a plain count, so geometry is set and released on the main thread. When the canvas goes
// first, its list empties the renderers still linked, and they add no more nodes.
IntermediateRendererPool s_CanvasPool = {"CanvasBatchIntermediateRenderer", int(sizeof(CanvasBatchIntermediateRenderer)), 64 * 1024, nullptr};
RegisterRuntimeInitializeAndCleanup s_CanvasPoolLifetime(CreateIntermediateRendererPool, DestroyIntermediateRendererPool, -1, &s_CanvasPool);
} // namespace

namespace
{
// The geometry's count is not atomic: only the main thread may change it.
void CheckCanvasGeometryThread()
{
#if !defined(NDEBUG)
    if (!CurrentThreadIsMainThread())
        ReportAssertion("Canvas geometry counts change on the main thread only", __FILE__, 0, __LINE__);
#endif
}
} // namespace

CanvasBatchUserList::~CanvasBatchUserList()
{
    NotifyCanvasDestroyed();
}

// Each pass takes the head, and UnlinkFromCanvas moves m_First on, so the loop ends with an empty
// list. The renderers are not deleted: with no sub-batches or geometry left, their AddAsRenderNode
// returns -1.
void CanvasBatchUserList::NotifyCanvasDestroyed()
{
    while (CanvasBatchIntermediateRenderer* renderer = m_First)
    {
        renderer->UnlinkFromCanvas();
        renderer->ReleaseSubBatches();
    }
}

size_t CanvasBatchUserList::GetCount() const
{
    size_t count = 0;
    for (const CanvasBatchIntermediateRenderer* renderer = m_First; renderer != nullptr; renderer = renderer->m_NextUser)
        ++count;
    return count;
}

// Unlinks first because the link fields can describe only one list, then pushes at the front.
// m_PreviousUser is already null after the unlink, which is what marks the head: with A listed,
// linking B gives B, A.
void CanvasBatchIntermediateRenderer::LinkToCanvas(CanvasBatchUserList* users)
{
    UnlinkFromCanvas();
    if (users == nullptr)
        return;
    m_Users = users;
    m_NextUser = users->m_First;
    if (m_NextUser != nullptr)
        m_NextUser->m_PreviousUser = this;
    users->m_First = this;
}

void CanvasBatchIntermediateRenderer::UnlinkFromCanvas()
{
    if (m_Users == nullptr)
        return;
    if (m_PreviousUser != nullptr)
        m_PreviousUser->m_NextUser = m_NextUser;
    else
        m_Users->m_First = m_NextUser;
    if (m_NextUser != nullptr)
        m_NextUser->m_PreviousUser = m_PreviousUser;
    m_Users = nullptr;
    m_PreviousUser = m_NextUser = nullptr;
}

CanvasGeometry* CreateCanvasGeometry(MemLabel label, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
{
    void* memory = KavriMallocAligned(sizeof(CanvasGeometry), label, alignof(CanvasGeometry), __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // The count of 1 belongs to the caller. SetGeometry adds its own, so the caller still has to
    // release this one.
    return new (memory) CanvasGeometry{label, 1, vertexBuffer, indexBuffer};
}

void ReleaseCanvasGeometry(CanvasGeometry* geometry)
{
    if (geometry == nullptr)
        return;
    CheckCanvasGeometryThread();
    // With a count of 2, the first release leaves 1 and stops here; the second reaches 0 and goes
    // on to delete.
    if (--geometry->refCount > 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
    {
        if (geometry->vertexBuffer != nullptr)
            device->DeleteBuffer(geometry->vertexBuffer);
        if (geometry->indexBuffer != nullptr)
            device->DeleteBuffer(geometry->indexBuffer);
    }
    KavriFree(geometry, geometry->label);
}

void* CanvasBatchIntermediateRenderer::operator new(size_t size) noexcept { return AllocateIntermediateRenderer(s_CanvasPool, size); }
void CanvasBatchIntermediateRenderer::operator delete(void* block) { DeallocateIntermediateRenderer(s_CanvasPool, block); }

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    UnlinkFromCanvas();
    ReleaseSubBatches();
}

void CanvasBatchIntermediateRenderer::SetGeometry(CanvasGeometry* geometry, VertexDeclaration* declaration, uint32_t stride, uint16_t canvasWord,
    uint8_t clipping)
{
    // The new count is taken before the old one is released: setting the same geometry again with
    // a count of 1 goes 1, 2, 1 instead of reaching 0 and freeing it.
    if (geometry != nullptr)
    {
        CheckCanvasGeometryThread();
        ++geometry->refCount;
    }
    ReleaseCanvasGeometry(m_Geometry);
    m_Geometry = geometry;
    m_Declaration = declaration;
    m_Stride = stride;
    m_CanvasWord = canvasWord;
    m_Clipping = clipping;
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, PropertySheet* properties)
{
    // Grows by doubling from at least 1, so the capacity goes 0, 1, 2, 4, 8.
    if (m_SubBatches.size() == m_SubBatches.capacity())
        m_SubBatches.reserve(std::max<size_t>(1, m_SubBatches.capacity() * 2));
    if (properties != nullptr)
        properties->AddRef();
    m_SubBatches.push_back(CanvasSubBatch{range, properties});
}

// Leaves the list empty and m_Geometry null, so a repeated call, such as the destructor's after
// the canvas has gone, releases nothing twice.
void CanvasBatchIntermediateRenderer::ReleaseSubBatches()
{
    for (CanvasSubBatch& sub : m_SubBatches)
    {
        if (sub.properties != nullptr)
            sub.properties->Release();
        sub.properties = nullptr;
    }
    m_SubBatches.clear_dealloc();
    ReleaseCanvasGeometry(m_Geometry);
    m_Geometry = nullptr;
}

int32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_SubBatches.empty() || m_Material == 0 || m_Geometry == nullptr || request.allocator == nullptr)
        return -1;
    Material* material = FindIntermediateRendererMaterial(m_Material);
    if (material == nullptr)
        return -1;
    const EngineString clipKeyword("KAVRI_UI_CLIP_RECT");
    // Both branches write the keyword because it stays on the material: a clipped batch handled
    // earlier would otherwise leave it on for an unclipped one.
    if (m_Clipping != 0)
        material->EnableKeyword(clipKeyword);
    else
        material->DisableKeyword(clipKeyword);

    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    const size_t count = m_SubBatches.size();
    CanvasNodeRecord* record = static_cast<CanvasNodeRecord*>(request.allocator->Allocate(sizeof(CanvasNodeRecord)));
    CanvasSubBatch* copies = static_cast<CanvasSubBatch*>(request.allocator->Allocate(sizeof(CanvasSubBatch) * count));
    // Tested before any AddRef, so giving up here leaves no sheet reference behind.
    if (record == nullptr || copies == nullptr)
        return -1;
    for (size_t i = 0; i < count; ++i)
    {
        copies[i] = m_SubBatches[i];
        // The node holds its own references, so the sheets outlive a ReleaseSubBatches on the
        // renderer until ReleaseCanvasNode drops them.
        if (copies[i].properties != nullptr)
            copies[i].properties->AddRef();
    }
    *record = CanvasNodeRecord{m_Geometry->vertexBuffer, m_Geometry->indexBuffer, m_Declaration, m_Stride, int32_t(count), copies};
    node.canvasWord = m_CanvasWord;
    node.userData = record;
    node.callbacks.draw = DrawCanvasNode;
    node.callbacks.cleanup = ReleaseCanvasNode;
    return request.nodeIndex;
}

// Draws the sub-batches in the order they were added, with one device call each, because each may
// set its own properties first. The sub-mesh index is ignored.
void DrawCanvasNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t)
{
    const CanvasNodeRecord* record = static_cast<const CanvasNodeRecord*>(queue.GetNode(nodeIndex).userData);
    GfxDevice* device = GetGfxDevice();
    if (record == nullptr || device == nullptr)
        return;
    const VertexStreamSource stream = {record->vertexBuffer, record->stride};
    for (int32_t i = 0; i < record->subBatchCount; ++i)
    {
        const CanvasSubBatch& sub = record->subBatches[i];
        if (sub.properties != nullptr)
            device->SetShaderPropertiesCopied(*sub.properties);
        device->DrawBuffers(record->indexBuffer, &stream, 1, &sub.range, 1, record->declaration, uint32_t(channels));
    }
}

// Drops the references AddAsRenderNode took. The record and its array came from the request's
// allocator and are not freed here; the pointers are nulled so a second call releases nothing
// twice.
void ReleaseCanvasNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    CanvasNodeRecord* record = static_cast<CanvasNodeRecord*>(queue.GetNode(nodeIndex).userData);
    if (record == nullptr)
        return;
    for (int32_t i = 0; i < record->subBatchCount; ++i)
    {
        if (record->subBatches[i].properties != nullptr)
            record->subBatches[i].properties->Release();
        record->subBatches[i].properties = nullptr;
    }
}

CanvasBatchIntermediateRenderer* AddCanvasBatchIntermediateRenderer(CanvasBatchUserList* canvasUsers, CanvasGeometry* geometry,
    VertexDeclaration* declaration, uint32_t stride, const Matrix4x4f& worldMatrix, uint16_t canvasWord, const AABB& localBounds, int32_t materialID,
    int layer, uint8_t shadowCastingMode, bool receiveShadows, int32_t cameraID, uint8_t clipping)
{
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->LinkToCanvas(canvasUsers);
    renderer->SetGeometry(geometry, declaration, stride, canvasWord, clipping);
    renderer->Initialize(worldMatrix, localBounds, materialID, layer, kDefaultSceneCullingMask, shadowCastingMode, receiveShadows);
    // On a failed enqueue the renderer has already been deleted, and its destructor has left the
    // canvas's list and dropped the geometry count, so the caller has nothing to undo.
    return EnqueueIntermediateRenderer(renderer, cameraID) ? renderer : nullptr;
}

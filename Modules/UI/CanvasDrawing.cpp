// Canvas drawing: overlay canvases straight onto a display after its cameras, and the hand-over of
// camera and world canvases' batches to the cameras as intermediate renderers.
#include "Modules/UI/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <limits>

namespace
{
// Draws a canvas's finished batches in one of two ways: DrawOverlay issues the draw calls at once,
// while AddBatchesToCamera wraps each batch in an intermediate renderer for a camera. Both first
// call WaitForBatches, because the batches, draw calls and buffers they read are filled by jobs.
// Both then walk the batches in order and recurse into a nested canvas where its marker batch
// stands, so nested content lands between the parent's own batches.
FastPropertyName s_UseClipRect("_UseClipRect");

Material* BatchMaterial(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(id);
    // The id may resolve to nothing or to an object of another type; either gives null, and
    // DrawOverlayBatch then skips the batch.
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

bool IsEmptyBounds(const BoundsMinMax& b)
{
    // Either corner being fully inverted is enough to count as empty. With min at +inf and max at
    // -inf, the centre computed in AddBatchToCamera would be NaN.
    const float inf = std::numeric_limits<float>::infinity();
    return (b.m_Min.x == inf && b.m_Min.y == inf && b.m_Min.z == inf) || (b.m_Max.x == -inf && b.m_Max.y == -inf && b.m_Max.z == -inf);
}

GfxDevice* DrawingDevice()
{
    return HasGfxDevice() ? GetGfxDevice() : nullptr;
}
}

void Canvas::WaitForBatches()
{
    // The build must be finished before its buffer write is ended below.
    m_BatchData.WaitForBuild();
    if (m_BatchData.geometryJobHandle != 0)
    {
        if (GfxDevice* device = DrawingDevice())
            device->EndGeometryJob(m_BatchData.geometryJobHandle);
        // Cleared so that a second wait does not end the same job again.
        m_BatchData.geometryJobHandle = 0;
    }
}

uint32_t CanvasSortingKey(int32_t sortingLayerValue, int16_t sortingOrder)
{
    // Shifts both signed values to start at 0 and puts the layer in the upper 16 bits, so the
    // order only decides within a layer. Layer 0, order 0 gives 0x80008000; layer 1, order -1
    // gives 0x80017FFF, which is still higher. The layer value must lie in -32768..32767, or the
    // key wraps.
    return uint32_t(sortingLayerValue + 32768) * 65536u + uint32_t(int32_t(sortingOrder) + 32768);
}

bool Canvas::BatchUsesClipRect(const CanvasBatch& batch) const
{
    // One draw call with the property set is enough, because the clip choice is made for the whole
    // batch and not per call.
    for (int32_t i = 0; i < batch.drawCallCount; ++i)
    {
        const CanvasDrawCall& call = m_BatchData.drawCalls[size_t(batch.firstDrawCall + i)];
        if (call.properties == nullptr)
            continue;
        const int entry = call.properties->FindEntry(s_UseClipRect.index, kPropertyKindFloat);
        if (entry < 0)
            continue;
        const float value = call.properties->GetFloatAt(entry);
        if (value != 0.0f)
            return true; // a NaN counts as set
    }
    return false;
}

Matrix4x4f Canvas::GetOverlayProjectionMatrix()
{
    const Vector2f size = GetRenderingDisplaySize(int32_t(m_TargetDisplay));
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
    // The root canvas's transform is used for nested canvases too, so vertices are taken in the
    // root's space. It is multiplied on the right and therefore applies before the orthographic
    // projection.
    const Transform* root = GetRootCanvas()->GetTransform();
    if (root != nullptr)
        projection *= root->GetLocalToWorldMatrix();
    m_OverlayMatrix = projection;
    return projection;
}

void Canvas::ApplyOverlayMatrices()
{
    GfxDevice* device = DrawingDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(GetOverlayProjectionMatrix());
    // The root's transform is already part of the projection; a world matrix here would apply it
    // twice.
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
}

void Canvas::DrawOverlayBatch(const CanvasBatch& batch, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
{
    Material* material = BatchMaterial(batch.materialID);
    GfxDevice* device = DrawingDevice();
    if (material == nullptr || device == nullptr)
        return;
    static const EngineString kClipKeyword("KAVRI_UI_CLIP_RECT");
    // The keyword lives on the material, which other batches may share, so it has to be switched
    // off as well as on before the passes are set.
    if (BatchUsesClipRect(batch))
        material->EnableKeyword(kClipKeyword);
    else
        material->DisableKeyword(kClipKeyword);
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const int32_t channels = material->SetPass(pass, &GetDefaultPassContext(), 0, true);
        // A pass that yields -1 has no channel mask to draw with and is skipped; the later passes
        // still run.
        if (channels == -1)
            continue;
        for (int32_t i = 0; i < batch.drawCallCount && m_BatchData.geometryBuffers != nullptr; ++i)
        {
            const CanvasDrawCall& call = m_BatchData.drawCalls[size_t(batch.firstDrawCall + i)];
            if (call.properties != nullptr)
                device->SetShaderPropertiesCopied(*call.properties);
            const VertexStreamSource stream = {vertexBuffer, uint32_t(m_BatchData.vertexStride)};
            device->DrawBuffers(indexBuffer, &stream, 1, &call.range, 1, m_BatchData.vertexDeclaration, uint32_t(channels));
        }
    }
}

void Canvas::DrawOverlay()
{
    WaitForBatches();
    // A canvas without batches of its own has no marker batches either, so its nested canvases are
    // drawn here in list order.
    if (m_BatchData.batches.empty())
    {
        for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
            m_NestedCanvases[i]->DrawOverlay();
        return;
    }
    // The nth nested-canvas batch stands for the nth entry of m_NestedCanvases. Batches own,
    // nested, own draw the parent, then the nested canvas, then the parent again.
    size_t cursor = 0;
    for (size_t b = 0; b < m_BatchData.batches.size(); ++b)
    {
        const CanvasBatch batch = m_BatchData.batches[b];
        if (batch.kind == kCanvasBatchNestedCanvas && cursor < m_NestedCanvases.size())
        {
            m_NestedCanvases[cursor++]->DrawOverlay();
            continue;
        }
        // Set again for each own batch, since a nested canvas drawn in between sets the device
        // matrices from its own target display.
        ApplyOverlayMatrices();
        if (CanvasGeometry* buffers = m_BatchData.geometryBuffers)
            DrawOverlayBatch(batch, buffers->vertexBuffer, buffers->indexBuffer);
    }
}

void Canvas::AddBatchesToCamera(Camera* camera, uint16_t& counter, bool ignoreCameraEnabled)
{
    WaitForBatches();
    // A null camera is not turned away; its renderers get camera id 0.
    if (!ignoreCameraEnabled && camera != nullptr && !camera->IsAddedToManager())
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const int layer = gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
    const Transform* root = GetRootCanvas()->GetTransform();
    const Matrix4x4f matrix = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    if (m_BatchData.batches.empty())
    {
        for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
            m_NestedCanvases[i]->AddBatchesToCamera(camera, counter, ignoreCameraEnabled);
        return;
    }
    size_t cursor = 0;
    for (size_t b = 0; b < m_BatchData.batches.size(); ++b)
    {
        const CanvasBatch batch = m_BatchData.batches[b];
        if (batch.kind == kCanvasBatchNestedCanvas && cursor < m_NestedCanvases.size())
        {
            m_NestedCanvases[cursor++]->AddBatchesToCamera(camera, counter, ignoreCameraEnabled);
            continue;
        }
        // The counter is shared by reference with the nested canvases, so ids follow drawing order
        // through the hierarchy. Starting at 0, batches own, nested (with one batch), own get 1, 2
        // and 3. It advances even when AddBatchToCamera adds nothing.
        ++counter;
        AddBatchToCamera(batch, matrix, layer, camera, counter);
    }
}

void Canvas::AddBatchToCamera(const CanvasBatch& batch, const Matrix4x4f& matrix, int layer, Camera* camera, uint16_t id)
{
    // The bounds cover the sorting root's whole hierarchy, so batches under one sorting root share
    // a box instead of each having its own.
    const BoundsMinMax bounds = GetSortingRootHierarchyBounds();
    if (IsEmptyBounds(bounds))
        return;
    const Vector3f centre = (bounds.m_Min + bounds.m_Max) * 0.5f;
    const Vector3f extent = (bounds.m_Max - bounds.m_Min) * 0.5f;
    CanvasGeometry* geometry = m_BatchData.geometryBuffers;
    if (geometry == nullptr)
        return;
    CanvasBatchIntermediateRenderer* renderer = AddCanvasBatchIntermediateRenderer(&m_IntermediateRenderers, geometry, m_BatchData.vertexDeclaration,
        uint32_t(m_BatchData.vertexStride), matrix, id, AABB(centre, extent), batch.materialID, layer >= 32 ? 0 : layer, 0, false,
        camera != nullptr ? camera->GetInstanceID() : 0, BatchUsesClipRect(batch) ? 1 : 0);
    if (renderer == nullptr)
        return;
    // Layer and order come from the sorting root, so a nested canvas with the same sorting root
    // gets the same key as its parent.
    const Canvas* sortingRoot = GetSortingRootCanvas();
    TagManager* tags = GetTagManagerIfPresent();
    const int32_t layerValue = tags != nullptr ? tags->GetSortingLayerValueFromID(uint32_t(sortingRoot->m_SortingLayerID)) : 0;
    renderer->SetSortingData(CanvasSortingKey(layerValue, sortingRoot->m_SortingOrder), 0xFFFFF000u);
    // Each draw call stays a separate sub-batch to keep its own range and property sheet.
    for (int32_t i = 0; i < batch.drawCallCount; ++i)
    {
        const CanvasDrawCall& call = m_BatchData.drawCalls[size_t(batch.firstDrawCall + i)];
        renderer->AddSubBatch(call.range, call.properties);
    }
}

/*
 * Keeps a billboard card in step with its asset and transform and turns it into a render node. The
 * stored instance ID is resolved to a cached asset pointer on load or when another ID is set, and
 * a listener node on that asset reports its changes and its destruction, so that bounds and
 * pointer follow. UpdateTransformInfo has to run before AddAsRenderNode, which copies the scale
 * and yaw cached there; until then they are 1 and 0. The node gets its own copy of the values and
 * a reference on the asset's render data.
 */
#include "Runtime/Effects/BillboardRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace
{
Object* ProduceBillboardRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(BillboardRenderer), 16);
    return memory != nullptr ? new (memory) BillboardRenderer(label) : nullptr;
}

// Initialising this constant is what makes the registration call, so it happens during static
// initialisation.
const bool s_BillboardRendererFunctions = SetEngineClassFunctions(kTypeRecordBillboardRenderer, ProduceBillboardRenderer, sizeof(BillboardRenderer),
    BillboardRenderer::InitializeClass, nullptr, BillboardRenderer::CleanupClass);

constexpr float kTwoPi = 6.28318530717958647692f;
const AABB kZeroBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

// Gives null for ID 0, for a target that cannot be found and for an object of another type; the
// type check is what makes the static_cast valid. The lookup may load the object.
template<class T>
T* Resolve(int32_t instanceID, const TypeRecord& type)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->IsDerivedFrom(&type) ? static_cast<T*>(object) : nullptr;
}

template<bool kNoLoad>
void ExtractBillboardRenderNodes(RenderNodeExtractionJob* job)
{
    ExtractRibbonRenderNodes(job, kRendererTypeBillboard);
}

// Stands for the asset class in "PPtr<BillboardAsset>".
struct BillboardAssetReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordBillboardAsset; }
};
} // namespace

BillboardRenderer::BillboardRenderer(MemLabel label)
    : Renderer(label, kRendererTypeBillboard)
    , m_Billboard(0)
    , m_Asset(nullptr)
    , m_ScaleX(1.0f)
    , m_ScaleY(1.0f)
    , m_Yaw(0.0f)
    , m_ExtraValue(0.0f)
{
    // Set before the node is ever linked, so that the asset's callbacks reach this renderer.
    m_ListenerNode.listener = this;
    // Cards cast and receive no shadows and take no probes unless asked.
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
    SetLocalAABB(kZeroBounds);
}

BillboardRenderer::~BillboardRenderer()
{
    // Repeats the unlink of CleanupBeforeDestroy: a node left in the asset's list would point into
    // freed memory. Unlink therefore has to accept a node that is in no list.
    m_ListenerNode.Unlink();
}

const TypeRecord* BillboardRenderer::GetTypeRecord() { return &kTypeRecordBillboardRenderer; }

void BillboardRenderer::InitializeClass()
{
    RegisterRenderNodeExtraction(kRendererTypeBillboard, ExtractBillboardRenderNodes<false>, ExtractBillboardRenderNodes<true>, nullptr, nullptr);
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeBillboard, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor,
            DestroyRendererUpdateData);
}

void BillboardRenderer::CleanupClass() {}

void BillboardRenderer::CleanupBeforeDestroy()
{
    m_ListenerNode.Unlink();
    m_Asset = nullptr;
    Renderer::CleanupBeforeDestroy();
}

void BillboardRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    UpdateAssetLink();
}

// Setting the ID already held does nothing, not even a new lookup.
void BillboardRenderer::SetBillboard(int32_t assetInstanceID)
{
    if (assetInstanceID == m_Billboard)
        return;
    m_Billboard = assetInstanceID;
    UpdateAssetLink();
}

void BillboardRenderer::UpdateAssetLink()
{
    BillboardAsset* asset = Resolve<BillboardAsset>(m_Billboard, kTypeRecordBillboardAsset);
    // The same asset keeps its link and bounds. With null on both sides the bounds are already
    // zero.
    if (asset == m_Asset)
        return;
    m_Asset = asset;
    SetLocalAABB(asset != nullptr ? asset->GetBounds() : kZeroBounds);
    QueueBoundsUpdate();
    // The node leaves the old asset's list before it joins the new one, as it can be in only one
    // at a time.
    m_ListenerNode.Unlink();
    if (asset != nullptr)
        asset->AddListener(m_ListenerNode);
}

// Only the cached pointer is dropped, which the material getters would otherwise follow;
// m_Billboard keeps its ID.
void BillboardRenderer::OnBillboardAssetDestroyed()
{
    m_Asset = nullptr;
    SetLocalAABB(kZeroBounds);
    QueueBoundsUpdate();
}

void BillboardRenderer::OnBillboardAssetChanged()
{
    SetLocalAABB(m_Asset != nullptr ? m_Asset->GetBounds() : kZeroBounds);
    QueueBoundsUpdate();
}

// Either one material or none: an asset whose material ID is 0 counts as none.
int BillboardRenderer::GetMaterialCount() const
{
    return m_Asset != nullptr && m_Asset->GetMaterial() != 0 ? 1 : 0;
}

int32_t BillboardRenderer::GetMaterial(int) const
{
    return m_Asset != nullptr ? m_Asset->GetMaterial() : 0;
}

void BillboardRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    Vector3f position(0, 0, 0);
    Vector3f scale(1, 1, 1);
    float yaw = 0.0f;
    if (Transform* transform = GetEffectiveTransform())
    {
        position = transform->GetPosition();
        scale = transform->GetLossyScale();
        const Vector3f euler = QuaternionToEuler(transform->GetRotation(), kOrderZXY);
        // Wraps the angle into [0, 2 pi). For -pi/2 the floor gives -1, so one turn is added and
        // the yaw becomes 3 pi/2.
        yaw = euler.y - std::floor(euler.y / kTwoPi) * kTwoPi;
        // Rounding can land exactly on 2 pi for a tiny negative angle.
        if (yaw >= kTwoPi)
            yaw = 0.0f;
    }
    m_ScaleX = scale.x;
    m_ScaleY = scale.y;
    m_Yaw = yaw;
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[0] = scale.x;
    world.m_Data[5] = scale.y;
    // The x scale serves for z too, since a card turned to the camera can have its width along
    // either axis. A scale of (2, 3, 5) gives the diagonal 2, 3, 2. No rotation goes into this
    // matrix; the yaw travels separately in m_Yaw.
    world.m_Data[10] = scale.x;
    world.m_Data[12] = position.x;
    world.m_Data[13] = position.y;
    world.m_Data[14] = position.z;
    const AABB& local = GetLocalAABB();
    AABB worldBounds;
    TransformAABB(local, world, worldBounds);
    StoreTransformInfo(updateFrame, world, local, worldBounds, tableBounds);
}

int32_t BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    const int32_t materialID = GetMaterial(0);
    // These checks come before the node is touched, so a renderer with nothing to draw leaves it
    // as it was.
    if (materialID == 0 || m_Asset == nullptr || request.allocator == nullptr || FindOrLoadPPtrTarget(materialID) == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    void* memory = request.allocator->Allocate(sizeof(BillboardNodeData));
    // The reference on the render data is not taken yet, so this exit has nothing to release.
    if (memory == nullptr)
        return -1;
    BillboardNodeData* data = new (memory) BillboardNodeData();
    // Takes the reference that the node's cleanup callback, ReleaseBillboardNodeData, gives back.
    data->data = m_Asset->AcquireRenderData();
    // Read only after FillNodeFromRenderer has run. The matrix supplies just the position; scale
    // and yaw come from the cached members.
    const Matrix4x4f& world = node.worldMatrix;
    data->position = Vector3f(world.m_Data[12], world.m_Data[13], world.m_Data[14]);
    data->scaleX = m_ScaleX;
    data->scaleY = m_ScaleY;
    data->yaw = m_Yaw;
    data->extra = m_ExtraValue;
    data->instanceID = GetInstanceID();
    node.userData = data;
    node.callbacks.draw = DrawBillboardNode;
    node.callbacks.drawBatched = DrawBillboardNodes;
    node.callbacks.cleanup = ReleaseBillboardNodeData;
    node.flags |= kRenderNodeFlagBatchable;
    return request.nodeIndex;
}

template<typename TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    PPtr<BillboardAssetReference> billboard(m_Billboard);
    transfer.Transfer(billboard, "m_Billboard");
    // The ID passes through a temporary PPtr and is copied back only when reading, so writing
    // leaves the member alone. A remap transfer knows its direction only at run time, hence the
    // extra test. The asset link is not updated here but in OnLoaded.
    bool store = TransferFunction::IsReading();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        store = transfer.IsReadingReferences();
    if (store)
        m_Billboard = billboard.GetInstanceID();
}

// Transfer is defined in this source file, so each transfer type used elsewhere needs its
// instantiation here or the link fails.
template void BillboardRenderer::Transfer(StreamWriteTransfer& transfer);
template void BillboardRenderer::Transfer(StreamReadTransfer& transfer);
template void BillboardRenderer::Transfer(PPtrRemapTransfer& transfer);
template void BillboardRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void BillboardRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

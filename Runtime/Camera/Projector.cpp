// Projectors: registration by render queue, their matrices, the stored form, and the node each
// adds to a camera's render-node queue.
#include "Runtime/Camera/Projector.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Utilities/BitField.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Nothing here reads the bool. Its initialiser is what matters, because it hands the type
    // record the factory, the object size and the two class hooks during static initialisation.
    const bool s_ProjectorFunctions = SetEngineClassFunctions(kTypeRecordProjector, ProduceEngineObject<Projector>, sizeof(Projector),
        Projector::InitializeClass, Projector::PostInitializeClass);

    // Copied into a node when PrepareRenderNode writes it, so installing another function affects
    // nodes prepared afterwards, not those already queued.
    RenderNodeCustomDrawFunction s_DrawFunction = nullptr;

    // The right factor acts on a point first, so the nested products below read from right to
    // left: world to local comes first and the projection later.
    Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        return out;
    }
    Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }
    Matrix4x4f Translate(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }
    // The identity with its first row replaced by (0, 0, 1, 0): x receives the local z.
    Matrix4x4f LocalZIntoX()
    {
        Matrix4x4f z = Matrix4x4f::identity;
        // Without this zero the first row would yield x + z instead of z alone.
        z.Get(0, 0) = 0.0f;
        z.Get(0, 2) = 1.0f;
        return z;
    }

    // Values in (-1e-8, 1e-8) move to the nearer of ±1e-8, so no division meets zero.
    float AwayFromZero(float value)
    {
        // The sign survives: -1e-9 becomes -1e-8, while 0 becomes +1e-8. Values outside the band
        // come back unchanged.
        if (value > -1e-8f && value < 0.0f)
            return -1e-8f;
        if (value >= 0.0f && value < 1e-8f)
            return 1e-8f;
        return value;
    }

    // An ID that names an object of another type gives null just as ID 0 does, so callers have a
    // single condition to test.
    Material* ResolveMaterial(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = FindOrLoadObject(instanceID);
        return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    }

    // The transform's scale is left out, so scaling the game object doesn't resize the projected
    // volume. Without a game object or transform, world space itself serves as local space.
    Matrix4x4f WorldToLocalNoScale(const Projector& projector)
    {
        const GameObject* gameObject = projector.GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        return transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
    }
}

const TypeRecord* Projector::GetTypeRecord() { return &kTypeRecordProjector; }

void Projector::InitializeClass()
{
    // Names older data used for the orthographic fields.
    RegisterFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::PostInitializeClass() {}

Projector::Projector(MemLabel label)
    : Behaviour(label)
    , m_NearClipPlane(0.1f)
    , m_FarClipPlane(100.0f)
    , m_FieldOfView(60.0f)
    , m_AspectRatio(1.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(10.0f)
    , m_IgnoreLayers(0)
    , m_Material(0)
{
}

Projector::~Projector()
{
    // A projector deleted without being deactivated first must not stay in the frame's list.
    if (CameraRegistry* registry = GetCameraRegistryIfPresent())
        registry->RemoveProjector(this);
}

// Repeats the constructor's defaults except for m_Material, which keeps its value. A changed
// default has to be changed in both places.
void Projector::Reset()
{
    Behaviour::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        // An orthographic volume may run backwards, so only a gap narrower than 0.01 is widened,
        // in the direction it already has. Near 2 and far 1.995 give a depth of -0.005, and far
        // becomes 1.99.
        const float depth = m_FarClipPlane - m_NearClipPlane;
        if (depth > -0.01f && depth < 0.0f)
            m_FarClipPlane = m_NearClipPlane - 0.01f;
        else if (depth >= 0.0f && depth < 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    else
    {
        // Near is settled first because the lower bound of far is built from it. A perspective
        // volume can't run backwards: a far plane in front of the near one is moved to near +
        // 0.01.
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        m_FarClipPlane = std::max(m_FarClipPlane, m_NearClipPlane + 0.01f);
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

template<typename TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    // The fields pass through local copies: a write sends out the current values, and a read lands
    // here until it is known to have succeeded.
    float nearPlane = m_NearClipPlane, farPlane = m_FarClipPlane, fieldOfView = m_FieldOfView, aspect = m_AspectRatio;
    bool orthographic = m_Orthographic;
    float orthographicSize = m_OrthographicSize;
    PPtr<Material> material(m_Material);
    // The wrapper stores the mask as a nested m_Bits under m_IgnoreLayers, so the nesting is part
    // of the stored form.
    BitField ignore = {m_IgnoreLayers};
    transfer.Transfer(nearPlane, "m_NearClipPlane");
    transfer.Transfer(farPlane, "m_FarClipPlane");
    transfer.Transfer(fieldOfView, "m_FieldOfView");
    transfer.Transfer(aspect, "m_AspectRatio");
    transfer.Transfer(orthographic, "m_Orthographic");
    // The bool before this takes a single byte; the padding puts the next float back on an aligned
    // offset. Readers and writers must both keep it.
    transfer.Align();
    transfer.Transfer(orthographicSize, "m_OrthographicSize");
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(ignore, "m_IgnoreLayers");
    if (StoresReferences(transfer))
        m_Material = material.GetInstanceID();
    // A stored form that ends early is refused whole: the projector keeps what it had.
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
    {
        m_NearClipPlane = nearPlane;
        m_FarClipPlane = farPlane;
        m_FieldOfView = fieldOfView;
        m_AspectRatio = aspect;
        m_Orthographic = orthographic;
        m_OrthographicSize = orthographicSize;
        m_IgnoreLayers = ignore.m_Bits;
    }
}

// The template body lives in this source file, so a transfer type used from another file needs an
// instantiation here.
template void Projector::Transfer(StreamWriteTransfer& transfer);
template void Projector::Transfer(StreamReadTransfer& transfer);
template void Projector::Transfer(PPtrRemapTransfer& transfer);
template void Projector::Transfer(TypeTreeBuildTransfer& transfer);
template void Projector::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Projector)

int32_t Projector::ComputeRenderQueue() const
{
    Material* material = ResolveMaterial(m_Material);
    if (material == nullptr)
        return kProjectorDefaultQueue;
    const int32_t own = material->GetCustomRenderQueue();
    // A negative custom queue defers to the shader's queue. The move to 2501 applies to either
    // source but only to exactly 2000: 2001 stays 2001.
    const int32_t queue = own >= 0 ? own : GetShaderRenderQueue(material->GetShader());
    return queue == 2000 ? kProjectorDefaultQueue : queue;
}

void Projector::AddToManager()
{
    CameraRegistry& registry = GetCameraRegistry();
    // Removing first makes repeated calls keep one entry. A second call moves the projector behind
    // others with the same key. The key is computed here and stored, so a later queue change on
    // the material doesn't move the entry by itself.
    registry.RemoveProjector(this);
    registry.AddProjector(ComputeRenderQueue(), this);
}

void Projector::RemoveFromManager() { GetCameraRegistry().RemoveProjector(this); }

void Projector::SetMaterial(int32_t materialInstanceID)
{
    // Setting the same ID again returns before the re-keying, even if that material's queue has
    // changed since.
    if (materialInstanceID == m_Material)
        return;
    m_Material = materialInstanceID;
    if (IsAddedToManager())
    {
        RemoveFromManager();
        AddToManager();
    }
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // m_OrthographicSize is half the height. Size 10 with aspect 2 spans -20 to 20 across and
        // -10 to 10 upwards.
        const float halfWidth = m_OrthographicSize * m_AspectRatio;
        projection.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

Matrix4x4f Projector::GetWorldToProjectorClipMatrix() const
{
    // The projector looks along its positive local z, whereas the projection looks along negative
    // z, hence the flip between them. ComputeRenderData builds the same product as
    // worldToClipMatrix.
    return Multiply(Multiply(GetProjectionMatrix(), Scale(1, 1, -1)), WorldToLocalNoScale(*this));
}

// Leaves stateBlock, receivers and receiverCount untouched; PrepareRenderNode fills those once it
// knows the node will exist.
void Projector::ComputeRenderData(Material* material, ProjectorRenderData& out) const
{
    const Matrix4x4f projection = GetProjectionMatrix();
    const Matrix4x4f worldToLocal = WorldToLocalNoScale(*this);
    const Matrix4x4f flippedProjection = Multiply(projection, Scale(1, 1, -1));
    // Halving local x and y halves clip x and y, because the volume is symmetric about its axis.
    // The translation then adds half of w, so after the divide by w an edge at -1 lands on 0 and
    // one at 1 lands on 1.
    out.projectorMatrix = Multiply(Multiply(Multiply(Translate(0.5f, 0.5f, 0), flippedProjection), Scale(0.5f, 0.5f, 1)), worldToLocal);
    // A point 25 units ahead with the far plane at 100 gets the distance 0.25.
    const float inverseFar = 1.0f / m_FarClipPlane;
    out.distanceMatrix = Multiply(Multiply(LocalZIntoX(), Scale(inverseFar, inverseFar, inverseFar)), worldToLocal);
    // Needs the planes to be apart, which is what CheckConsistency arranges. The result is (z -
    // near) / (far - near): with near 2 and far 10, a local z of 4 gives 0.25. Reversed planes
    // also map near to 0 and far to 1.
    const float inverseDepth = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    out.clipMatrix = Multiply(Multiply(Multiply(LocalZIntoX(), Scale(inverseDepth, inverseDepth, inverseDepth)),
                                  Translate(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane)),
        worldToLocal);
    out.worldToClipMatrix = Multiply(flippedProjection, worldToLocal);
    out.material = material;
    out.subShaderIndex = 0;
    out.passCount = material != nullptr ? GetShaderPassCountOfSubShader(material->GetShader(), 0) : 0;
}

bool Projector::PrepareRenderNode(int32_t renderQueue, int32_t nodeIndex, Projector* projector, RenderNodeQueue& queue, PagedBumpAllocator& allocator)
{
    Material* material = ResolveMaterial(projector->m_Material);
    if (material == nullptr)
        return false;
    const Camera* camera = GetCameraRegistry().GetCurrentCamera();
    const GameObject* gameObject = projector->GetGameObjectPtr();
    // Layer 4 tests bit 16 of the camera's mask; the & 31 keeps the shift within the 32 bits.
    if (camera == nullptr || gameObject == nullptr || (camera->GetCullingMask() & (1u << (gameObject->GetLayer() & 31))) == 0)
        return false;
    // A camera whose scene is 0 skips this test and accepts projectors from every scene.
    if (camera->GetScene() != 0 && (gameObject->GetSceneCullingMask() & reinterpret_cast<const Scene*>(camera->GetScene())->GetSceneCullingMask()) == 0)
        return false;
    // Replacement-shader renders (depth and the like) draw no projectors.
    if (camera->GetReplacementShaderID() != 0)
        return false;

    ProjectorRenderData data = {};
    projector->ComputeRenderData(material, data);
    Plane planes[6];
    // The planes come from a matrix that starts in world space, so they are in world space too and
    // can be tested against worldAABB directly.
    ExtractFrustumPlanes(data.worldToClipMatrix, planes);

    dynamic_array<int32_t> receivers(kMemTempJobAlloc);
    // Inverted so that a set bit means the layer receives: an ignore mask of 16 clears only bit 4.
    const uint32_t receiving = ~projector->m_IgnoreLayers;
    // Only renderer nodes are visited, so projector nodes behind them never become receivers. The
    // loop index is also the queue index stored in the list.
    for (int32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(i));
        if (IntersectsPlanes(node.worldAABB, planes) && (receiving & (1u << (uint32_t(node.layer) & 31))) != 0)
            receivers.push_back(i);
    }
    if (receivers.empty())
        return false;

    const uint32_t listBytes = uint32_t(receivers.size() * sizeof(int32_t));
    int32_t* list = static_cast<int32_t*>(allocator.Allocate(listBytes));
    // The record is tried only if the list was allocated, so the one null test below covers both
    // failures.
    ProjectorRenderData* record = list != nullptr ? static_cast<ProjectorRenderData*>(allocator.Allocate(sizeof(ProjectorRenderData))) : nullptr;
    if (record == nullptr)
        return false;
    // The scratch array ends with this call, so the node needs its own copy in the queue's pages.
    std::memcpy(list, receivers.data(), listBytes);

    RenderNode& node = queue.GetNode(uint32_t(nodeIndex));
    // Clears whatever the slot held, and must come before the setters below, which fill only some
    // of the fields.
    std::memset(&node, 0, sizeof(node));
    SetRenderNodeCustomDraw(node, s_DrawFunction);
    // For a projector node this field carries the render queue, not a game object layer.
    node.layer = renderQueue;
    node.callbacks.cleanup = ReleaseProjectorNode;
    // Taken after the last early return, so a refused projector never holds a reference.
    // ReleaseProjectorNode gives it back.
    data.stateBlock = material->AcquireStateBlock();
    data.receiverCount = int32_t(receivers.size());
    data.receivers = list;
    *record = data;
    node.userData = record;
    return true;
}

void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    ProjectorRenderData* record = static_cast<ProjectorRenderData*>(queue.GetNode(nodeIndex).userData);
    if (record != nullptr && record->stateBlock != nullptr)
    {
        record->stateBlock->Release();
        // Clearing the pointer makes a second cleanup of the same node do nothing. The record
        // itself isn't freed here, as it lives in the queue's pages.
        record->stateBlock = nullptr;
    }
}

void SetProjectorNodeDrawFunction(RenderNodeCustomDrawFunction function) { s_DrawFunction = function; }
RenderNodeCustomDrawFunction GetProjectorNodeDrawFunction() { return s_DrawFunction; }

// The render-node provider's defaults, its per-type callback run, and the default node fill.
#include "Runtime/Graphics/RenderNode.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstddef>
#include <emmintrin.h>

RenderNodeProvider::RenderNodeProvider(uint8_t rendererType)
    : m_StaticBatchInfo{0, 0}
    , m_SortingKey(0x80008000u)
    , m_SortingGroupWord(kSortingGroupNone << 12)
    , m_CustomProperties(nullptr)
    , m_LightmapST{Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)}
    , m_LightmapIndex{0xFFFF, 0xFFFF}
    , m_LightProbeHint(-1)
    , m_RendererTypeByte(static_cast<uint8_t>((rendererType & kRendererTypeIndexMask) | (1u << kProviderCastShadowsShift)))
    , m_FlagByte(5)
    , m_ProbeUsageByte(kProviderDynamicOccludeeBit)
    , m_ProviderSpare(0)
    , m_LightProbeVolumeOverride(0)
    , m_ProbeAnchor(0)
{
    // The last-update frame is the owner's; it starts as "never updated".
    m_TransformInfo.lastUpdateCounter = -1;
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.previousWorldMatrix.SetIdentity();
    m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
    m_TransformInfo.transformType = 0;
}

RenderNodeProvider::~RenderNodeProvider() {}

namespace
{
WillRenderCameraParametersFunction s_WillRenderCameraParameters = nullptr;
}

void SetWillRenderCameraParametersFunction(WillRenderCameraParametersFunction function) { s_WillRenderCameraParameters = function; }
WillRenderCameraParametersFunction GetWillRenderCameraParametersFunction() { return s_WillRenderCameraParameters; }

void RenderNodeProvider::DispatchWillRender()
{
    const uint8_t type = GetRendererType();
    if (type >= EngineEventCallbacks::kRendererTypeCount)
        return;
    void* cameraParameters = s_WillRenderCameraParameters != nullptr ? s_WillRenderCameraParameters() : nullptr;
    RenderNodeProvider* providers[1] = {this};
    Matrix4x4f identity = Matrix4x4f::identity;
    GetEngineEventCallbacks().rendererCulling[type].Invoke(providers, reinterpret_cast<void*>(uintptr_t(1)), cameraParameters, &identity);
}

namespace
{
void NoLightProbeFill(RenderNode&, RenderNodeProvider&, const SceneLightingData*) {}
RenderNodeLightProbeFill s_LightProbeFill = NoLightProbeFill;
}

void SetRenderNodeLightProbeFill(RenderNodeLightProbeFill fill)
{
    s_LightProbeFill = fill != nullptr ? fill : NoLightProbeFill;
}

void RenderNode::DisableProbes()
{
    flagByte = static_cast<uint8_t>(flagByte & ~(3u << kProviderReflectionProbesShift));
    probeUsageByte = static_cast<uint8_t>(probeUsageByte & ~3u);
    lightProbeProxyVolumeIndex = -1;
    probeIndices[0] = -1;
}

namespace
{
// The base fill writes every field before customFlags itself and clears the rest: each line of
// the node is written once. The sizes of the written fields add up to the offset of the cleared
// part, so that part holds no padding, and a field added to it without a write here (and in this
// sum) stops the build; fields added after customFlags are cleared with the rest.
constexpr size_t kBaseFillWrittenBytes = sizeof(RenderNode::worldAABB) + sizeof(RenderNode::materialCount) +
    sizeof(RenderNode::firstSubMesh) + sizeof(RenderNode::subMeshCount) + sizeof(RenderNode::staticBatchSubMeshCount) +
    sizeof(RenderNode::materials) + sizeof(RenderNode::sharedProperties) + sizeof(RenderNode::customProperties) +
    sizeof(RenderNode::callbacks) + sizeof(RenderNode::worldMatrix) + sizeof(RenderNode::transformType) + sizeof(RenderNode::flags) +
    sizeof(RenderNode::customDraw) + sizeof(RenderNode::lodFade) + sizeof(RenderNode::lightProbeHint) +
    sizeof(RenderNode::lightmapIndex) + sizeof(RenderNode::rendererType) + sizeof(RenderNode::flagByte) +
    sizeof(RenderNode::sortingKey) + sizeof(RenderNode::sortingGroupWord) + sizeof(RenderNode::sortingFudge) +
    sizeof(RenderNode::customPropertiesHash) + sizeof(RenderNode::lightmapIndexDynamic) +
    sizeof(RenderNode::lightProbeProxyVolumeIndex) + sizeof(RenderNode::probeIndices) + sizeof(RenderNode::typeByte) +
    sizeof(RenderNode::probeUsageByte) + sizeof(RenderNode::lodMask) + sizeof(RenderNode::motionFlags) + sizeof(RenderNode::layer) +
    sizeof(RenderNode::lightmapST) + sizeof(RenderNode::lightmapSTDynamic) + sizeof(RenderNode::probeSample) +
    sizeof(RenderNode::provider) + sizeof(RenderNode::previousWorldMatrix) + sizeof(RenderNode::reflectionProbeBounds) +
    sizeof(RenderNode::customPropertiesLayoutHash) + sizeof(RenderNode::rendererInstanceID);
constexpr size_t kBaseFillClearedFrom = offsetof(RenderNode, customFlags);
static_assert(kBaseFillWrittenBytes == kBaseFillClearedFrom, "every field before customFlags is written by the base fill, without padding");
static_assert(sizeof(RenderNode) - kBaseFillClearedFrom >= 16, "the cleared part takes whole 16-byte stores");

// The cleared part (tail padding included) with unrolled 16-byte stores, the last one ending at the
// node's end: for a clear of this size compilers choose a string store whose start-up alone costs
// more than the rest of the base fill.
void ClearRenderNodeTail(RenderNode& node)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&node);
    const __m128i zero = _mm_setzero_si128();
    constexpr size_t kWhole = (sizeof(RenderNode) - kBaseFillClearedFrom) / 16;
#pragma GCC unroll 8
    for (size_t i = 0; i < kWhole; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + kBaseFillClearedFrom + i * 16), zero);
    if constexpr ((sizeof(RenderNode) - kBaseFillClearedFrom) % 16 != 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + sizeof(RenderNode) - 16), zero);
}
} // namespace

void RenderNodeProvider::FillRenderNodeBase(float lodFade, RenderNode& node)
{
    // What the virtual calls and the property sheet give is gathered first, so that the node is
    // then written in one pass in field order.
    const RendererTransformInfo& info = m_TransformInfo;
    PropertySheet* const sheet = m_CustomProperties;
    uint32_t customPropertiesHash = 0;
    uint32_t customPropertiesLayoutHash = 0;
    if (sheet != nullptr)
    {
        sheet->AddRef();
        customPropertiesHash = sheet->GetHash();
        customPropertiesLayoutHash = sheet->GetLayoutHash();
    }
    const int32_t layer = GetLayer();
    uint8_t lodMask = 0;
    int32_t rendererInstanceID = 0;
    Renderer* renderer = IsRendererComponentType(GetRendererType()) ? GetRendererComponent() : nullptr;
    if (renderer != nullptr)
    {
        int32_t lodIndex = -1;
        renderer->GetLODGroupIndexAndMask(lodIndex, lodMask);
        rendererInstanceID = renderer->GetInstanceID();
    }

    node.worldAABB = info.worldAABB;
    node.materialCount = 0;
    node.firstSubMesh = m_StaticBatchInfo.firstSubMesh;
    node.subMeshCount = m_StaticBatchInfo.subMeshCount;
    node.staticBatchSubMeshCount = 0;
    node.materials = nullptr;
    node.sharedProperties = nullptr;
    node.customProperties = sheet;
    node.callbacks = RenderNodeCallbacks{};
    node.worldMatrix = info.worldMatrix;
    node.transformType = info.transformType;
    node.flags = 0;
    node.customDraw = 0;
    node.lodFade = lodFade;
    node.lightProbeHint = GetLightProbeHint();
    node.lightmapIndex = m_LightmapIndex[0];
    node.lightmapIndexDynamic = m_LightmapIndex[1];
    node.rendererType = GetRendererType();
    node.flagByte = m_FlagByte;
    node.probeUsageByte = m_ProbeUsageByte;
    node.lodMask = lodMask;
    node.sortingKey = m_SortingKey;
    node.sortingGroupWord = m_SortingGroupWord;
    node.sortingFudge = 0.0f;
    node.customPropertiesHash = customPropertiesHash;
    node.lightProbeProxyVolumeIndex = -1;
    node.probeIndices[0] = -1;
    node.probeIndices[1] = -1;
    node.typeByte = m_RendererTypeByte;
    node.motionFlags = 0;
    node.layer = layer;
    node.lightmapST = m_LightmapST[0];
    node.lightmapSTDynamic = m_LightmapST[1];
    node.probeSample = RenderNodeProbeSample{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, -1};
    node.provider = this;
    node.previousWorldMatrix = info.previousWorldMatrix;
    node.reflectionProbeBounds = info.worldAABB;
    node.customPropertiesLayoutHash = customPropertiesLayoutHash;
    node.rendererInstanceID = rendererInstanceID;
    ClearRenderNodeTail(node);
}

void RenderNodeProvider::FillRenderNodeLightProbes(const SceneLightingData* sceneLighting, RenderNode& node)
{
    s_LightProbeFill(node, *this, sceneLighting);
    // The batch key of probe-lit nodes: nodes in one cell share their probe values.
    node.lightProbeHint = node.probeSample.cell;
}

void RenderNodeProvider::FillRenderNodeMaterialIDs(PagedBumpAllocator* allocator, RenderNode& node)
{
    // Material ids from the pages; their state blocks are taken on the main thread when the
    // extraction finishes (Runtime/Camera/RenderNodeQueue.cpp).
    const int count = GetMaterialCount();
    if (count <= 0 || allocator == nullptr)
        return;
    void* memory = allocator->Allocate(sizeof(RenderNodeMaterial) * static_cast<size_t>(count));
    if (memory == nullptr)
        return;
    RenderNodeMaterial* materials = static_cast<RenderNodeMaterial*>(memory);
    for (int i = 0; i < count; ++i)
        materials[i] = RenderNodeMaterial{nullptr, GetMaterial(i)};
    node.materials = materials;
    node.materialCount = static_cast<uint16_t>(count);
}

bool RenderNodeProvider::FillRenderNodeMaterials(PagedBumpAllocator& allocator, RenderNode& node, bool mayLoad)
{
    FillRenderNodeMaterialIDs(&allocator, node);
    for (uint16_t m = 0; m < node.materialCount; ++m)
    {
        RenderNodeMaterial& entry = node.materials[m];
        Material* material = nullptr;
        if (entry.materialInstanceID != 0)
        {
            Object* object = mayLoad ? FindOrLoadObject(entry.materialInstanceID) : FindObjectByInstanceID(entry.materialInstanceID, true);
            material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
        }
        // Jobs neither load a material nor ask for the default one (the pipeline may answer it
        // through a managed call): the main thread completes such a node.
        if (material == nullptr && !mayLoad)
        {
            ReleaseRenderNodeMaterials(node, m);
            return false;
        }
        if (material == nullptr)
            material = GetBuiltinDefaultMaterial();
        entry.materialInstanceID = material != nullptr ? material->GetInstanceID() : 0;
        entry.state = material == nullptr ? nullptr : mayLoad ? material->AcquireStateBlock() : material->TryAcquireStateBlock();
        if (entry.state == nullptr && !mayLoad)
        {
            ReleaseRenderNodeMaterials(node, m);
            return false;
        }
    }
    return true;
}

void ReleaseRenderNodeMaterials(RenderNode& node, uint16_t count)
{
    for (uint16_t m = 0; m < count && m < node.materialCount; ++m)
    {
        RenderNodeMaterial& entry = node.materials[m];
        if (entry.state != nullptr)
            entry.state->Release();
        entry.state = nullptr;
    }
}

void FillNodeFromRenderer(RenderNode& node, RenderNodeProvider& provider, const RenderNodeRequest& request)
{
    provider.FillRenderNodeBase(request.lodFade, node);
    provider.FillRenderNodeLightProbes(request.sceneLighting, node);
    provider.FillRenderNodeMaterialIDs(request.allocator, node);
}

void ReleaseRenderNodeCustomProperties(RenderNode& node)
{
    if (node.customProperties != nullptr)
        node.customProperties->Release();
    node.customProperties = nullptr;
}

// The render-node provider's defaults, its per-type callback run, and the default node fill.
#include "Runtime/Graphics/RenderNode.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstring>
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
// Cleared in place: assigning a value-initialised record builds it beside the node and copies it,
// twice the memory traffic of the node itself. And with unrolled 16-byte stores: for a clear of
// this size compilers choose a string store whose start-up alone costs more than the rest of the
// base fill.
void ClearRenderNode(RenderNode& node)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&node);
    const __m128i zero = _mm_setzero_si128();
    constexpr size_t kWhole = sizeof(RenderNode) / 16;
#pragma GCC unroll 64
    for (size_t i = 0; i < kWhole; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i * 16), zero);
    if constexpr (sizeof(RenderNode) % 16 != 0)
        std::memset(bytes + kWhole * 16, 0, sizeof(RenderNode) % 16);
}
} // namespace

void RenderNodeProvider::FillRenderNodeBase(float lodFade, RenderNode& node)
{
    ClearRenderNode(node);
    node.lightProbeProxyVolumeIndex = -1;
    node.probeIndices[0] = -1;
    node.probeIndices[1] = -1;
    node.probeSample.cell = -1;

    const RendererTransformInfo& info = m_TransformInfo;
    node.worldMatrix = info.worldMatrix;
    node.previousWorldMatrix = info.previousWorldMatrix;
    node.worldAABB = info.worldAABB;
    node.transformType = info.transformType;
    node.firstSubMesh = m_StaticBatchInfo.firstSubMesh;
    node.subMeshCount = m_StaticBatchInfo.subMeshCount;
    node.sortingKey = m_SortingKey;
    node.sortingGroupWord = m_SortingGroupWord;
    node.lightmapST = m_LightmapST[0];
    node.lightmapSTDynamic = m_LightmapST[1];
    node.lightmapIndex = m_LightmapIndex[0];
    node.lightmapIndexDynamic = m_LightmapIndex[1];
    node.lightProbeHint = GetLightProbeHint();
    node.typeByte = m_RendererTypeByte;
    node.flagByte = m_FlagByte;
    node.probeUsageByte = m_ProbeUsageByte;
    node.rendererType = GetRendererType();

    if (PropertySheet* sheet = m_CustomProperties)
    {
        sheet->AddRef();
        node.customProperties = sheet;
        node.customPropertiesHash = sheet->GetHash();
        node.customPropertiesLayoutHash = sheet->GetLayoutHash();
    }
    node.lodFade = lodFade;

    node.layer = GetLayer();
    Renderer* renderer = IsRendererComponentType(GetRendererType()) ? GetRendererComponent() : nullptr;
    if (renderer != nullptr)
    {
        int32_t lodIndex = -1;
        uint8_t lodMask = 0;
        renderer->GetLODGroupIndexAndMask(lodIndex, lodMask);
        node.lodMask = lodMask;
        node.rendererInstanceID = renderer->GetInstanceID();
    }
    node.provider = this;
    node.reflectionProbeBounds = info.worldAABB;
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

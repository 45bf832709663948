// The render-node provider's defaults, its per-type callback run, and the default node fill.
#include "Runtime/Graphics/RenderNode.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/PropertySheet.h"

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

void FillNodeFromRenderer(RenderNode& node, RenderNodeProvider& provider, const RenderNodeRequest& request)
{
    node = RenderNode();
    node.lightProbeProxyVolumeIndex = -1;
    node.probeIndices[0] = -1;
    node.probeIndices[1] = -1;
    node.probeSample.cell = -1;

    const RendererTransformInfo& info = provider.PeekTransformInfo();
    node.worldMatrix = info.worldMatrix;
    node.previousWorldMatrix = info.previousWorldMatrix;
    node.worldAABB = info.worldAABB;
    node.transformType = info.transformType;
    node.firstSubMesh = provider.GetStaticBatchInfo().firstSubMesh;
    node.subMeshCount = provider.GetStaticBatchInfo().subMeshCount;
    node.sortingKey = provider.GetSortingKeyWord();
    node.sortingGroupWord = provider.GetSortingGroupWord();
    node.lightmapST = provider.GetLightmapST(0);
    node.lightmapSTDynamic = provider.GetLightmapST(1);
    node.lightmapIndex = provider.GetStoredLightmapIndex(0);
    node.lightmapIndexDynamic = provider.GetStoredLightmapIndex(1);
    node.typeByte = provider.GetTypeByte();
    node.flagByte = provider.GetFlagByte();
    node.probeUsageByte = provider.GetProbeUsageByte();
    node.rendererType = provider.GetRendererType();

    if (PropertySheet* sheet = provider.GetCustomProperties())
    {
        sheet->AddRef();
        node.customProperties = sheet;
        node.customPropertiesHash = sheet->GetHash();
        node.customPropertiesLayoutHash = sheet->GetLayoutHash();
    }
    node.lodFade = request.lodFade;

    node.layer = provider.GetLayer();
    Renderer* renderer = IsRendererComponentType(provider.GetRendererType()) ? provider.GetRendererComponent() : nullptr;
    if (renderer != nullptr)
    {
        int32_t lodIndex = -1;
        uint8_t lodMask = 0;
        renderer->GetLODGroupIndexAndMask(lodIndex, lodMask);
        node.lodMask = lodMask;
        node.rendererInstanceID = renderer->GetInstanceID();
    }
    node.provider = &provider;
    node.reflectionProbeBounds = info.worldAABB;
    s_LightProbeFill(node, provider, request.sceneLighting);
    // The batch key of probe-lit nodes: nodes in one cell share their probe values.
    node.lightProbeHint = node.probeSample.cell;

    // Material ids from the pages; their state blocks are taken on the main thread when the
    // extraction finishes (Runtime/Camera/RenderNodeQueue.cpp).
    const int count = provider.GetMaterialCount();
    if (count > 0 && request.allocator != nullptr)
    {
        void* memory = request.allocator->Allocate(sizeof(RenderNodeMaterial) * static_cast<size_t>(count));
        if (memory != nullptr)
        {
            RenderNodeMaterial* materials = static_cast<RenderNodeMaterial*>(memory);
            for (int i = 0; i < count; ++i)
                materials[i] = RenderNodeMaterial{nullptr, provider.GetMaterial(i)};
            node.materials = materials;
            node.materialCount = static_cast<uint16_t>(count);
        }
    }
}

void ReleaseRenderNodeCustomProperties(RenderNode& node)
{
    if (node.customProperties != nullptr)
        node.customProperties->Release();
    node.customProperties = nullptr;
}

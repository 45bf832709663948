// The reflection probe manager: the per-frame probe arrays, refresh scheduling and execution, and
// the render-target pool.
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"

#include "Runtime/GI/Enlighten/RealtimeGIManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
ReflectionProbeManager* s_Manager = nullptr;
ReflectionProbeRenderFunctions s_Render;

uint32_t BlackCubeTextureID() { return s_Render.blackCubeTextureID != nullptr ? s_Render.blackCubeTextureID() : 0u; }

uint32_t TextureIDOf(int32_t instanceID) { return instanceID != 0 && s_Render.textureID != nullptr ? s_Render.textureID(instanceID) : 0u; }

// Scripts and camera callbacks run inside a capture; the bounce count is the active scene's.
int32_t ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_ReflectionBounces : 1;
}

void OnActiveSceneChanged(int32_t, int32_t)
{
    if (s_Manager != nullptr)
        s_Manager->ReleaseFreeRenderTargets(true);
}

void OnScreenResolutionChanged(int, int, bool)
{
    if (s_Manager != nullptr)
        s_Manager->RefreshAllProbes();
}

// The device's own value would tell devices apart; this build has one device at a time.
int32_t DeviceIdentityValue() { return 0; }

template<typename T>
void HashValue(const T& value, Hash128& hash)
{
    SpookyHash128(&value, sizeof(value), hash);
}

Hash128 RenderTargetKey(const ReflectionProbe& probe)
{
    Hash128 hash;
    HashValue(DeviceIdentityValue(), hash);
    HashValue(probe.m_Type, hash);
    HashValue(probe.GetRenderResolution(), hash);
    const uint8_t hdr = probe.UsesHDR() ? 1 : 0;
    HashValue(hdr, hash);
    const int32_t colorSpace = GetActiveColorSpace();
    HashValue(colorSpace, hash);
    const uint8_t sRGB = colorSpace == kLinearColorSpace && hdr == 0 ? 1 : 0;
    HashValue(sRGB, hash);
    return hash;
}

void RemoveStepsOf(dynamic_array<ProbeRefreshStep>& steps, const ReflectionProbe& probe)
{
    ProbeRefreshStep* end = std::remove_if(steps.begin(), steps.end(), [&](const ProbeRefreshStep& step) { return step.probe == &probe; });
    steps.resize_uninitialized(size_t(end - steps.begin()));
}

void FillBlendEntry(ProbeBlendEntry& entry, uint32_t textureID, const Vector4f& decode)
{
    const float inf = std::numeric_limits<float>::infinity();
    entry.boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    entry.boundsExtent = Vector3f(inf, inf, inf);
    entry.textureID = textureID;
    entry.hdrDecode = decode;
    entry.probePosition = Vector3f(0.0f, 0.0f, 0.0f);
    entry.boxProjection = 0.0f;
}
} // namespace

void SetReflectionProbeRenderFunctions(const ReflectionProbeRenderFunctions* functions)
{
    s_Render = functions != nullptr ? *functions : ReflectionProbeRenderFunctions();
}

const ReflectionProbeRenderFunctions& GetReflectionProbeRenderFunctions() { return s_Render; }

Vector4f GetTextureDecodeValues(int32_t textureInstanceID, float intensity)
{
    if (s_Render.decodeValues != nullptr)
        return s_Render.decodeValues(textureInstanceID, intensity);
    // Without the textures: the decode values of no texture in gamma space.
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

ReflectionProbeSceneData::ReflectionProbeSceneData() : bounds(kMemRenderer), data(kMemRenderer), defaults{}
{
}

ReflectionProbeManager::ReflectionProbeManager()
    : m_DefaultTexture(0)
    , m_DefaultIntensity(1.0f)
    , m_Probes(kMemDynamicArray)
    , m_QualityGateCache(-1)
    , m_SchedulingAllowed(true)
    , m_RenderTargetPool(kMemDynamicArray)
    , m_ImmediateSteps(kMemDynamicArray)
    , m_StepQueue(kMemDynamicArray)
    , m_ExternalProbes(kMemRenderer)
    , m_ActiveProbes(kMemRenderer)
{
    m_SceneData.defaults = MakeDefaultBlendData();
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->m_ProbeDataIndex = -1;
        probe->m_RenderTargets = nullptr;
    }
    // The object clean-up releases the textures of free pairs at shutdown.
    for (ReflectionProbeRenderData* targets : m_RenderTargetPool)
        KAVRI_FREE(kMemRenderer, targets);
    m_RenderTargetPool.clear();
}

void ReflectionProbeManager::AddProbe(ReflectionProbe& probe)
{
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

bool ReflectionProbeManager::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe)
{
    probe.m_ProbeDataIndex = -1;
    ReflectionProbe** found = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (found != m_Probes.end())
    {
        *found = m_Probes.back();
        m_Probes.pop_back();
    }
    RemoveStepsOf(m_ImmediateSteps, probe);
    RemoveStepsOf(m_StepQueue, probe);
    // Its steps are gone: a pending flag kept now would refuse every later request.
    probe.m_RefreshPending = false;
    ReleaseRenderTargets(probe);
    // The slots the probe filled point at nothing the render paths may read.
    RebuildSceneData();
}

int32_t ReflectionProbeManager::CountRealtimeProbes() const
{
    int32_t count = 0;
    for (const ReflectionProbe* probe : m_Probes)
        if (probe->m_Mode == kReflectionProbeModeRealtime)
            ++count;
    return count;
}

void ReflectionProbeManager::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    RebuildSceneData();
}

int32_t ReflectionProbeManager::GetDefaultTexture(bool& fallback) const
{
    fallback = TextureIDOf(m_DefaultTexture) == 0;
    return fallback ? 0 : m_DefaultTexture;
}

Vector4f ReflectionProbeManager::GetDefaultTextureHDRDecodeValues(int32_t textureInstanceID) const
{
    return GetTextureDecodeValues(textureInstanceID, m_DefaultIntensity);
}

ReflectionProbeBlendData ReflectionProbeManager::MakeDefaultBlendData() const
{
    ReflectionProbeBlendData blend;
    const uint32_t texture = TextureIDOf(m_DefaultTexture);
    const int32_t decodeTexture = texture != 0 ? m_DefaultTexture : 0;
    const Vector4f decode = GetTextureDecodeValues(decodeTexture, m_DefaultIntensity);
    FillBlendEntry(blend.probes[0], texture != 0 ? texture : BlackCubeTextureID(), decode);
    blend.probes[1] = blend.probes[0];
    blend.blendWeight = 0.0f;
    return blend;
}

void ReflectionProbeManager::RebuildSceneData()
{
    size_t cubes = 0;
    for (const ReflectionProbe* probe : m_Probes)
        cubes += probe->m_Type == 0 ? 1 : 0;
    // Every field of every slot is written below: no default construction first.
    m_SceneData.bounds.resize_uninitialized(cubes);
    m_SceneData.data.resize_uninitialized(cubes);
    m_SceneData.defaults = MakeDefaultBlendData();
    int32_t index = 0;
    for (ReflectionProbe* probe : m_Probes)
        if (probe->m_Type == 0)
            UpdateProbeData(*probe, index++);
        else
            probe->m_ProbeDataIndex = -1;
    RebuildActiveProbes();
}

void ReflectionProbeManager::UpdateProbeData(ReflectionProbe& probe, int32_t index)
{
    const int32_t texture = probe.GetTexture();
    probe.m_ProbeDataIndex = index;
    if (probe.m_Type != 0 || index < 0 || size_t(index) >= m_SceneData.data.size())
        return;
    ReflectionProbeData& slot = m_SceneData.data[size_t(index)];
    // One walk up the hierarchy: the position and the box centre come from the matrix.
    slot.localToWorld = probe.GetLocalToWorldMatrix();
    slot.position = slot.localToWorld.GetPosition();
    const AABB bounds(slot.position + probe.m_BoxOffset, probe.GetExtents());
    m_SceneData.bounds[size_t(index)] = bounds;
    const uint32_t device = TextureIDOf(texture);
    slot.textureID = device != 0 ? device : BlackCubeTextureID();
    slot.hdrDecode = GetTextureDecodeValues(texture, probe.m_IntensityMultiplier);
    slot.boxOffset = probe.m_BoxOffset;
    slot.blendDistance = probe.m_BlendDistance;
    slot.importance = probe.m_Importance;
    slot.textureInstanceID = texture;
    slot.boxProjection = probe.m_BoxProjection ? 1 : 0;
    slot.probeInstanceID = probe.GetInstanceID();
    slot.inUse = 1;
    const GameObject* gameObject = probe.GetGameObjectPtr();
    slot.sceneCullingMask = gameObject != nullptr ? gameObject->GetSceneCullingMask() : GameObject::kDefaultSceneCullingMask;
    slot.size = probe.m_BoxSize;
    slot.boundsCenter = bounds.GetCenter();
    slot.boundsExtent = bounds.GetExtent();
}

void ReflectionProbeManager::UpdateProbeDataIfIndexed(ReflectionProbe& probe, int32_t index)
{
    if (index != -1)
        UpdateProbeData(probe, index);
}

void ReflectionProbeManager::UpdateProbeTexture(ReflectionProbe& probe)
{
    const int32_t index = probe.m_ProbeDataIndex;
    if (probe.m_Type != 0 || index < 0 || size_t(index) >= m_SceneData.data.size())
        return;
    const int32_t texture = probe.GetTexture();
    const uint32_t device = TextureIDOf(texture);
    ReflectionProbeData& slot = m_SceneData.data[size_t(index)];
    slot.textureID = device != 0 ? device : BlackCubeTextureID();
    slot.hdrDecode = GetTextureDecodeValues(texture, probe.m_IntensityMultiplier);
    slot.textureInstanceID = texture;
}

void ReflectionProbeManager::UseBlackCubesForProbes()
{
    RebuildSceneData();
    const uint32_t black = BlackCubeTextureID();
    const Vector4f none = GetTextureDecodeValues(0, 1.0f);
    for (ReflectionProbeData& slot : m_SceneData.data)
    {
        slot.textureID = black;
        slot.hdrDecode = none;
        slot.textureInstanceID = 0;
    }
}

void ReflectionProbeManager::AddActiveProbe(const ReflectionProbeData* probe)
{
    if (probe == nullptr || std::find(m_ExternalProbes.begin(), m_ExternalProbes.end(), probe) != m_ExternalProbes.end())
        return;
    m_ExternalProbes.push_back(probe);
    RebuildActiveProbes();
}

void ReflectionProbeManager::RemoveActiveProbe(const ReflectionProbeData* probe)
{
    m_ExternalProbes.erase(std::remove(m_ExternalProbes.begin(), m_ExternalProbes.end(), probe), m_ExternalProbes.end());
    RebuildActiveProbes();
}

void ReflectionProbeManager::RebuildActiveProbes()
{
    m_ActiveProbes.resize_uninitialized(0);
    m_ActiveProbes.reserve(m_SceneData.data.size() + m_ExternalProbes.size());
    for (const ReflectionProbeData& slot : m_SceneData.data)
        m_ActiveProbes.push_back(&slot);
    for (const ReflectionProbeData* probe : m_ExternalProbes)
        m_ActiveProbes.push_back(probe);
}

void ReflectionProbeManager::WarnRecursiveSchedule(const ReflectionProbe& probe) const
{
    WarningString(Format(kRecursiveProbeScheduleMessage, probe.GetName()).c_str());
}

void ReflectionProbeManager::ScheduleStep(int32_t kind, ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        WarnRecursiveSchedule(probe);
        return;
    }
    if (kind == kProbeStepWholeRefresh)
    {
        for (const ProbeRefreshStep& step : m_ImmediateSteps)
            if (step.probe == &probe && step.kind == kProbeStepWholeRefresh)
                return;
        probe.m_RefreshPending = true;
        m_ImmediateSteps.push_back(ProbeRefreshStep{&probe, faceMask, kind});
        return;
    }
    m_StepQueue.push_back(ProbeRefreshStep{&probe, faceMask, kind});
}

void ReflectionProbeManager::QueueFaceStep(ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        WarnRecursiveSchedule(probe);
        return;
    }
    m_StepQueue.push_back(ProbeRefreshStep{&probe, faceMask, kProbeStepRenderFaces});
}

void ReflectionProbeManager::Update()
{
    ScheduleEveryFrameProbes();
    RebuildSceneData();
    ProcessRefreshSteps();
}

void ReflectionProbeManager::ScheduleEveryFrameProbes()
{
    // A request can change the list (a probe callback disabling another): walk a snapshot.
    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    probes.assign(m_Probes.begin(), m_Probes.end());
    for (ReflectionProbe* probe : probes)
        if (IsRegistered(*probe) && probe->m_RefreshMode == kReflectionProbeRefreshEveryFrame && probe->m_Mode == kReflectionProbeModeRealtime)
            probe->RenderProbe(probe->m_TimeSlicingMode, 0, false);
}

void ReflectionProbeManager::ProcessRefreshSteps()
{
    const QualitySettings* quality = GetQualitySettingsIfPresent();
    const int32_t gate = quality != nullptr ? (const_cast<QualitySettings*>(quality)->GetCurrent().realtimeReflectionProbes ? 1 : 0) : 1;
    if (gate != m_QualityGateCache)
        m_QualityGateCache = gate;
    if (gate == 0)
        return;
    m_SchedulingAllowed = false;
    // Steps of a probe that a step's callbacks disable are purged as they run: re-read the lists.
    for (size_t i = 0; i < m_ImmediateSteps.size();)
    {
        const ProbeRefreshStep step = m_ImmediateSteps[i];
        const bool waitsForGI = step.probe->m_RefreshMode == kReflectionProbeRefreshOnAwake && !IsRealtimeGIConverged(GetRealtimeGIManager());
        if (waitsForGI)
        {
            ++i;
            continue;
        }
        m_ImmediateSteps.erase(m_ImmediateSteps.begin() + i);
        ExecuteStep(step);
    }
    if (!m_StepQueue.empty())
    {
        const ProbeRefreshStep step = m_StepQueue[0];
        m_StepQueue.erase(m_StepQueue.begin());
        ExecuteStep(step);
    }
    m_SchedulingAllowed = true;
}

void ReflectionProbeManager::ExecuteStep(const ProbeRefreshStep& step)
{
    ReflectionProbe& probe = *step.probe;
    // A capture runs scripts and camera callbacks, which may disable or destroy the probe: every
    // further call first asks whether it is still registered.
    switch (step.kind)
    {
        case kProbeStepRenderFaces:
            RenderProbeFaces(probe, step.faceMask);
            break;
        case kProbeStepConvolveFirst:
            ConvolveStep1(probe, kProbeAllFaces);
            break;
        case kProbeStepConvolveSecondAndFinish:
            ConvolveStep2(probe, 2);
            if (IsRegistered(probe))
                FinishProbeRefresh(probe);
            break;
        case kProbeStepWholeRefresh:
        {
            // A scene stored with no bounces still shows the probe once.
            const int32_t bounces = std::max(ReflectionBounces(), 1);
            for (int32_t bounce = 0; bounce < bounces && IsRegistered(probe); ++bounce)
            {
                RenderProbeFaces(probe, kProbeAllFaces);
                if (!IsRegistered(probe))
                    break;
                ConvolveStep1(probe, kProbeAllFaces);
                ConvolveStep2(probe, 2);
                FinishProbeRefresh(probe);
            }
            break;
        }
        default:
            break;
    }
}

void ReflectionProbeManager::RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask)
{
    // A scene stored with no bounces renders one, like a scene of one bounce.
    const bool singleBounce = ReflectionBounces() <= 1;
    if (singleBounce)
        UseBlackCubesForProbes();
    ReflectionProbeRenderData* targets = GetRenderTargets(probe);
    if (targets != nullptr && s_Render.renderFaces != nullptr && probe.m_Type <= 1)
    {
        ReflectionProbeCaptureSettings settings;
        probe.GetCaptureSettings(settings);
        s_Render.renderFaces(*targets, &settings, uint32_t(faceMask), probe.m_UseOcclusionCulling);
    }
    if (singleBounce)
        RebuildSceneData();
}

void ReflectionProbeManager::ConvolveStep1(ReflectionProbe& probe, int32_t faceMask)
{
    ReflectionProbeRenderData* targets = GetRenderTargets(probe);
    if (targets != nullptr && s_Render.convolve != nullptr)
        s_Render.convolve(*targets, true, uint32_t(faceMask), 1, 1, false);
}

void ReflectionProbeManager::ConvolveStep2(ReflectionProbe& probe, int32_t stage)
{
    ReflectionProbeRenderData* targets = GetRenderTargets(probe);
    if (targets != nullptr && s_Render.convolve != nullptr)
        s_Render.convolve(*targets, true, kProbeAllFaces, stage, -1, true);
}

void ReflectionProbeManager::ConvolveStep3(ReflectionProbe& probe, int32_t stage)
{
    ReflectionProbeRenderData* targets = GetRenderTargets(probe);
    if (targets != nullptr && s_Render.convolve != nullptr)
        s_Render.convolve(*targets, true, kProbeAllFaces, stage, stage, false);
}

void ReflectionProbeManager::FinishProbeRefresh(ReflectionProbe& probe)
{
    ReflectionProbeRenderData* targets = GetRenderTargets(probe);
    if (targets == nullptr)
        return;
    probe.CompleteRefresh(*targets);
    if (probe.m_ProbeDataIndex != -1)
        UpdateProbeData(probe, probe.m_ProbeDataIndex);
    probe.m_SettingsChanged = false;
    targets->isFree = 1;
    probe.m_RenderTargets = nullptr;
}

void ReflectionProbeManager::RefreshAllProbes()
{
    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    probes.assign(m_Probes.begin(), m_Probes.end());
    for (ReflectionProbe* probe : probes)
    {
        if (!IsRegistered(*probe))
            continue;
        probe->m_RefreshPending = false;
        ReleaseRenderTargets(*probe);
        probe->m_TargetTexture = 0;
        probe->m_SettingsChanged = true;
        ScheduleStep(kProbeStepWholeRefresh, *probe, kProbeAllFaces);
        probe->m_LastScheduledRefreshID = GetTimeManagerClocks().frameCount;
    }
}

ReflectionProbeRenderData* ReflectionProbeManager::AcquireRenderTargets(ReflectionProbe& probe)
{
    const Hash128 key = RenderTargetKey(probe);
    for (ReflectionProbeRenderData* targets : m_RenderTargetPool)
        if (targets->isFree != 0 && targets->hash == key)
        {
            targets->isFree = 0;
            return targets;
        }
    void* memory = KAVRI_MALLOC_ALIGNED(kMemRenderer, sizeof(ReflectionProbeRenderData), 16);
    if (memory == nullptr)
        return nullptr;
    ReflectionProbeRenderData* targets = new (memory) ReflectionProbeRenderData;
    const bool mipMaps = ProbeTexturesUseMipMaps();
    RenderTexture* first = probe.CreateRenderTexture(mipMaps);
    RenderTexture* second = probe.CreateRenderTexture(mipMaps);
    targets->captured = first;
    targets->convolved = second;
    targets->ownsTextures = 1;
    targets->hash = key;
    targets->isFree = 0;
    m_RenderTargetPool.push_back(targets);
    return targets;
}

ReflectionProbeRenderData* ReflectionProbeManager::GetRenderTargets(ReflectionProbe& probe)
{
    if (probe.m_RenderTargets == nullptr)
        probe.m_RenderTargets = AcquireRenderTargets(probe);
    return probe.m_RenderTargets;
}

void ReflectionProbeManager::ReleaseRenderTargets(ReflectionProbe& probe)
{
    if (probe.m_RenderTargets != nullptr && probe.m_RenderTargets->isFree == 0)
        probe.m_RenderTargets->isFree = 1;
    probe.m_RenderTargets = nullptr;
}

void ReflectionProbeManager::ReleaseFreeRenderTargets(bool destroyTextures)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderTargetPool.size(); ++i)
    {
        ReflectionProbeRenderData* targets = m_RenderTargetPool[i];
        if (targets->isFree == 0)
        {
            m_RenderTargetPool[kept++] = targets;
            continue;
        }
        if (destroyTextures && targets->ownsTextures != 0 && s_Render.destroyTexture != nullptr)
        {
            if (targets->captured != nullptr)
                s_Render.destroyTexture(targets->captured);
            if (targets->convolved != nullptr)
                s_Render.destroyTexture(targets->convolved);
        }
        KAVRI_FREE(kMemRenderer, targets);
    }
    m_RenderTargetPool.resize_uninitialized(kept);
}

Camera* ReflectionProbeManager::GetProbeCamera()
{
    return GetReflectionProbeCaptureCamera();
}

void InitializeReflectionProbeManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = KAVRI_NEW(ReflectionProbeManager, kMemRenderer)();
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    if (!events.activeSceneChanged.IsRegistered(OnActiveSceneChanged))
        events.activeSceneChanged.Register(OnActiveSceneChanged);
    if (!events.screenResolutionSet.IsRegistered(OnScreenResolutionChanged))
        events.screenResolutionSet.Register(OnScreenResolutionChanged);
}

void CleanupReflectionProbeManager()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.activeSceneChanged.Unregister(OnActiveSceneChanged);
    events.screenResolutionSet.Unregister(OnScreenResolutionChanged);
    if (s_Manager != nullptr)
        KAVRI_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

void DestroyReflectionProbeManager() { CleanupReflectionProbeManager(); }

ReflectionProbeManager& GetReflectionProbeManager()
{
    if (s_Manager == nullptr)
        InitializeReflectionProbeManager();
    return *s_Manager;
}

ReflectionProbeManager* GetReflectionProbeManagerIfPresent() { return s_Manager; }

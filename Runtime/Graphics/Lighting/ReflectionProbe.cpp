// The reflection probe component: its stored form with its limits and older layout, its texture
// selection and its refresh requests through the manager.
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// Holds a reflection probe's stored settings, picks the texture it shows and turns refresh
// requests into steps queued on the manager. RenderProbe stamps a request with the current frame
// count as its id; once the capture is there, CompleteRefresh copies it into the target or the
// probe's own texture and stamps the completion. Changes of mode, refresh mode or texture raise
// m_SettingsChanged, and an every-frame realtime probe that is registered also gets a new refresh,
// so registration has to come first. Rendering goes through a table of function pointers, each
// tested for null before its call.
const bool s_ReflectionProbeRegistered =
    SetEngineClassFunctions(kTypeRecordReflectionProbe, ProduceEngineObject<ReflectionProbe>, sizeof(ReflectionProbe));

// Enumerations carry this flag in the type tree.
constexpr uint32_t kEnumFieldFlags = 0x800000;

// Carries no data; it is only the type argument of PPtr in Transfer, giving the texture references
// their type record.
struct TextureReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordTexture; }
};

// The first layout stored the multiplier in linear space.
float ProbeIntensityToGamma(float x)
{
    // Negated so that NaN leaves here too, along with zero and negative multipliers.
    if (!(x > 0.0f))
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    // The sRGB curve for values between the linear toe and 1: a stored 0.5 becomes 1.055 * 0.749 -
    // 0.055, about 0.735.
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    // The commonest value is returned exactly, without the rounding of the power function.
    if (x == 1.0f)
        return 1.0f;
    // Above 1 the sRGB curve is not defined, so a plain 1/2.2 power continues it: 2 becomes about
    // 1.37.
    return std::pow(x, 0.45454547f);
}

// Refresh ids are frame counts, so a later request never has a smaller id as long as the count
// grows.
int32_t CurrentFrameCount() { return GetTimeManagerClocks().frameCount; }

const ReflectionProbeRenderFunctions& Render() { return GetReflectionProbeRenderFunctions(); }

// Null for id 0, for an id that resolves to no render texture and while no resolver is installed.
// Callers take null as "no target" and fall back to the probe's own settings or texture.
RenderTexture* LiveRenderTexture(int32_t instanceID)
{
    return instanceID != 0 && Render().resolveRenderTexture != nullptr ? Render().resolveRenderTexture(instanceID) : nullptr;
}
bool IsLiveRenderTexture(int32_t instanceID) { return LiveRenderTexture(instanceID) != nullptr; }
} // namespace

bool IsHDRRenderTextureSupported()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const int32_t format = device->GetDefaultHDRColorFormat();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test has to stand before the lookup: the format comes from the device and would
    // otherwise index outside the capability array.
    return format >= 0 && format < int32_t(sizeof(caps.supportsRenderTextureFormat) / sizeof(caps.supportsRenderTextureFormat[0])) &&
        caps.supportsRenderTextureFormat[format];
}

bool ProbeTexturesUseMipMaps()
{
    return GetGraphicsCaps().hasMipMappedRenderTextures;
}

const TypeRecord* ReflectionProbe::GetTypeRecord() { return &kTypeRecordReflectionProbe; }

// The completed id starts far below any frame count, so IsFinishedRendering is false for every
// requested id until a first refresh completes. The stored settings are filled by SetDefaults in
// the body, because the initializer list covers only the texture references and the run-time
// state.
ReflectionProbe::ReflectionProbe(MemLabel label)
    : Behaviour(label)
    , m_CustomBakedTexture(0)
    , m_BakedTexture(0)
    , m_RefreshPending(false)
    , m_LastCompletedRefreshID(-9999)
    , m_LastScheduledRefreshID(0)
    , m_ProbeDataIndex(-1)
    , m_SettingsChanged(true)
    , m_RealtimeTexture(nullptr)
    , m_RenderTargets(nullptr)
    , m_TargetTexture(0)
    , m_RealtimeTextureReady(false)
{
    SetDefaults();
}

// The manager may already be gone at this point, hence the pointer that can be null. The
// registration test makes this a no-op when CleanupBeforeDestroy or RemoveFromManager has already
// taken the probe out.
ReflectionProbe::~ReflectionProbe()
{
    // A probe destroyed without leaving the manager must leave no step and no slot behind.
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerIfPresent())
        if (manager->IsRegistered(*this))
            manager->RemoveProbe(*this);
    DestroyRealtimeTexture();
}

// Shared by the constructor and Reset. It covers the stored settings except the two texture
// references, which both callers clear themselves; a new stored field needs its default here.
void ReflectionProbe::SetDefaults()
{
    m_Type = 0;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeTimeSlicingAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.19215687f, 0.30196080f, 0.47450981f, 0.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
}

void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    SetDefaults();
    m_CustomBakedTexture = 0;
    m_BakedTexture = 0;
    // RenderProbe returns this value while the probe is not registered, so after a reset such a
    // request yields -1 and not an old frame count.
    m_LastScheduledRefreshID = -1;
}

// Brings stored values into range. Box size is left alone, since GetExtents takes absolute values,
// and the upper limit on the resolution is applied only when a texture is created.
void ReflectionProbe::ApplyLimits()
{
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // NaN included.
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    // Relies on the near clip having been limited just above. With near 0 and far 0.005, near
    // becomes 0.01 and far 0.01001, so the far plane does not fall in front of the near one.
    if (!(m_FarClip >= m_NearClip + 0.00001f))
        m_FarClip = m_NearClip + 0.00001f;
    if (!(m_ShadowDistance > 0.0f))
        m_ShadowDistance = 0.0f;
    if (!(m_IntensityMultiplier >= 0.0f))
        m_IntensityMultiplier = 0.0f;
    if (!(m_BlendDistance >= 0.0f))
        m_BlendDistance = 0.0f;
    // The template argument is spelled out because the literal 0 is an int and deduction would
    // fail against int16_t.
    m_Importance = std::max<int16_t>(m_Importance, 0);
}

void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ApplyLimits();
}

void ReflectionProbe::OnLoaded()
{
    Behaviour::OnLoaded();
    m_SettingsChanged = true;
    // The other modes show ready-made textures, so they need neither a first refresh nor the HDR
    // test.
    if (m_Mode != kReflectionProbeModeRealtime)
        return;
    if (m_RefreshMode == kReflectionProbeRefreshOnAwake)
        GetReflectionProbeManager().ScheduleStep(kProbeStepWholeRefresh, *this, kProbeAllFaces);
    // Tested only for probes that load in realtime mode. One switched to realtime later is covered
    // by UsesHDR, which asks the device again whenever a texture is created.
    if (m_HDR && !IsHDRRenderTextureSupported())
    {
        ReportLogEntry(kProbeHDRUnsupportedMessage, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        m_HDR = false;
    }
}

void ReflectionProbe::CleanupBeforeDestroy()
{
    // The manager lets go of the probe before the base class tears it down, so it keeps no pointer
    // to a half-cleaned object.
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerIfPresent())
        if (manager->IsRegistered(*this))
            manager->RemoveProbe(*this);
    Behaviour::CleanupBeforeDestroy();
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    // Must precede the test below, which asks the manager whether this probe is registered and
    // would otherwise never schedule the first refresh.
    manager.AddProbe(*this);
    m_SettingsChanged = true;
    if (IsRealtimeEveryFrameAndRegistered())
        manager.ScheduleStep(kProbeStepWholeRefresh, *this, kProbeAllFaces);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerIfPresent())
        manager->RemoveProbe(*this);
    DestroyRealtimeTexture();
    // Only the pointer is dropped here, nothing is freed through it; render targets are handed
    // back through the manager, as RenderProbe does with ReleaseRenderTargets.
    m_RenderTargets = nullptr;
    // Without this, a probe added again could show a newly created texture before any refresh has
    // filled it.
    m_RealtimeTextureReady = false;
}

// Can be called repeatedly: the pointer is cleared each time, so a second call finds nothing to
// destroy.
void ReflectionProbe::DestroyRealtimeTexture()
{
    if (m_RealtimeTexture != nullptr && Render().destroyTexture != nullptr)
        Render().destroyTexture(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
}

bool ReflectionProbe::IsRealtimeEveryFrameAndRegistered() const
{
    const ReflectionProbeManager* manager = GetReflectionProbeManagerIfPresent();
    return IsRealtimeEveryFrame() && manager != nullptr && manager->IsRegistered(*this);
}

int32_t ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
        case kReflectionProbeModeRealtime:
            if (IsLiveRenderTexture(m_TargetTexture))
                return m_TargetTexture;
            // The ready flag keeps a texture that exists but has not yet received a capture from
            // being shown; until then the baked texture serves.
            if (m_RealtimeTexture != nullptr && m_RealtimeTextureReady && Render().instanceIDOf != nullptr)
                return Render().instanceIDOf(m_RealtimeTexture);
            return m_BakedTexture;
        case kReflectionProbeModeCustom:
            return m_CustomBakedTexture;
        case kReflectionProbeModeBaked:
            return m_BakedTexture;
        default:
            // Reachable, because neither SetMode nor Transfer restricts the mode to the known
            // values.
            ErrorString(Format(kUnknownProbeModeMessage, m_Mode).c_str());
            return 0;
    }
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    // Depends on the texture shown at this moment, so the values have to be fetched again when a
    // refresh or a setter changes what GetTexture returns.
    return GetTextureDecodeValues(GetTexture(), m_IntensityMultiplier);
}

Matrix4x4f ReflectionProbe::GetLocalToWorldMatrix() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

Vector3f ReflectionProbe::GetCenter() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    return position + m_BoxOffset;
}

// Half the box size per axis, made positive, so a negative size such as -10 still gives an extent
// of 5 and a valid box.
Vector3f ReflectionProbe::GetExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x * 0.5f), std::fabs(m_BoxSize.y * 0.5f), std::fabs(m_BoxSize.z * 0.5f));
}

bool ReflectionProbe::UsesHDR() const { return m_HDR && IsHDRRenderTextureSupported(); }

void ReflectionProbe::SetMode(int32_t mode)
{
    if (mode == m_Mode)
        return;
    // Stored before the test below, because IsRealtimeEveryFrame reads m_Mode and would still see
    // the old one.
    m_Mode = mode;
    m_SettingsChanged = true;
    if (mode == kReflectionProbeModeRealtime && IsRealtimeEveryFrameAndRegistered())
        GetReflectionProbeManager().ScheduleStep(kProbeStepWholeRefresh, *this, kProbeAllFaces);
}

void ReflectionProbe::SetRefreshMode(int32_t mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    m_SettingsChanged = true;
    if (mode == kReflectionProbeRefreshEveryFrame && IsRealtimeEveryFrameAndRegistered())
        GetReflectionProbeManager().ScheduleStep(kProbeStepWholeRefresh, *this, kProbeAllFaces);
}

void ReflectionProbe::SetBakedTexture(int32_t textureInstanceID)
{
    if (textureInstanceID == m_BakedTexture)
        return;
    m_BakedTexture = textureInstanceID;
    OnTextureSettingChanged();
}

void ReflectionProbe::SetCustomBakedTexture(int32_t textureInstanceID)
{
    if (textureInstanceID == m_CustomBakedTexture)
        return;
    m_CustomBakedTexture = textureInstanceID;
    OnTextureSettingChanged();
}

// Both texture setters end here. The probe's slot is rewritten at once when it has one, so that
// the manager's copy does not keep the previous texture; -1 means there is no slot to update.
void ReflectionProbe::OnTextureSettingChanged()
{
    m_SettingsChanged = true;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    if (m_Mode == kReflectionProbeModeRealtime && IsRealtimeEveryFrameAndRegistered())
        manager.ScheduleStep(kProbeStepWholeRefresh, *this, kProbeAllFaces);
    if (m_ProbeDataIndex != -1)
        manager.UpdateProbeData(*this, m_ProbeDataIndex);
}

void ReflectionProbe::SetImportance(int32_t importance)
{
    if (importance < 0)
    {
        ReportLogEntry(kNegativeProbeImportanceMessage, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        importance = 0;
    }
    // Capped before the narrowing cast: 40000 becomes 32767, where a bare cast would wrap it to a
    // negative importance.
    m_Importance = int16_t(std::min<int32_t>(importance, 0x7FFF));
}

// Checks come first and change nothing, so a refused request leaves the probe as it was and
// returns the last scheduled id. An accepted one drops the old render targets, queues its steps
// and returns the current frame count. Two requests accepted in the same frame therefore share an
// id.
int32_t ReflectionProbe::RenderProbe(int32_t timeSlicingMode, int32_t targetTextureInstanceID, bool force)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    // Nothing is queued for a disabled probe, so it must not be left pending with an id no
    // refresh would ever complete.
    if (!manager.IsRegistered(*this))
    {
        ReportLogEntry(kDisabledProbeRefreshMessage, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return m_LastScheduledRefreshID;
    }
    // A refresh spread over several steps is still running, so the caller gets its id to wait on;
    // force starts over instead.
    if (m_RefreshPending && !force)
        return m_LastScheduledRefreshID;
    // Inside a capture nothing can be queued: changing the probe's state here would leave it
    // pending with no step to complete it.
    if (!manager.IsSchedulingAllowed())
    {
        WarningString(Format(kRecursiveProbeScheduleMessage, GetName()).c_str());
        return m_LastScheduledRefreshID;
    }
    m_RefreshPending = false;
    manager.ReleaseRenderTargets(*this);
    m_SettingsChanged = true;
    m_TargetTexture = targetTextureInstanceID;
    // Without time slicing a single step does all the work, and m_RefreshPending stays false, so a
    // following request is not held back by this one.
    if (timeSlicingMode == kReflectionProbeTimeSlicingNone)
        manager.ScheduleStep(kProbeStepWholeRefresh, *this, kProbeAllFaces);
    else
    {
        // One step per face with a one-bit mask, 1, 2, 4, 8, 16 and 32, against a single step
        // whose mask holds all the faces.
        if (timeSlicingMode == kReflectionProbeTimeSlicingIndividualFaces)
            for (int32_t face = 0; face < 6; ++face)
                manager.QueueFaceStep(*this, 1 << face);
        else
            manager.QueueFaceStep(*this, kProbeAllFaces);
        // Queued after the face steps, since convolution needs the captured faces; the second of
        // the two also finishes the refresh.
        manager.ScheduleStep(kProbeStepConvolveFirst, *this, kProbeAllFaces);
        manager.ScheduleStep(kProbeStepConvolveSecondAndFinish, *this, kProbeAllFaces);
        // Set only once all steps are queued. CompleteRefresh clears it, and until then requests
        // without force are turned away.
        m_RefreshPending = true;
    }
    m_LastScheduledRefreshID = CurrentFrameCount();
    return m_LastScheduledRefreshID;
}

void ReflectionProbe::CompleteRefresh(ReflectionProbeRenderData& targets)
{
    const ReflectionProbeRenderFunctions& render = Render();
    if (RenderTexture* target = LiveRenderTexture(m_TargetTexture))
    {
        if (render.blend != nullptr)
            render.blend(targets.captured, target);
        // GetTexture prefers a live target, so the probe's own texture would only take up memory.
        DestroyRealtimeTexture();
    }
    else
    {
        // Created on the first completed refresh and reused afterwards. Creation can fail and
        // leave null, which the copy below and GetTexture both test for.
        if (m_RealtimeTexture == nullptr)
            m_RealtimeTexture = CreateRenderTexture(ProbeTexturesUseMipMaps());
        if (render.blend != nullptr && m_RealtimeTexture != nullptr)
            render.blend(targets.captured, m_RealtimeTexture);
    }
    m_RealtimeTextureReady = true;
    m_RefreshPending = false;
    // The frame of completion, not the id of the request: a request made at frame 100 and finished
    // at 107 counts as done because 107 >= 100.
    m_LastCompletedRefreshID = CurrentFrameCount();
}

int32_t ReflectionProbe::GetRenderResolution() const
{
    RenderTexture* target = LiveRenderTexture(m_TargetTexture);
    return target != nullptr && Render().textureWidth != nullptr ? Render().textureWidth(target) : m_Resolution;
}

RenderTexture* ReflectionProbe::CreateRenderTexture(bool useMipMaps)
{
    const ReflectionProbeRenderFunctions& render = Render();
    if (render.createTexture == nullptr)
        return nullptr;
    GfxDevice* device = GetGfxDevice();
    const bool hdr = UsesHDR();
    ReflectionProbeTextureDesc desc;
    desc.colorFormat = device == nullptr ? 0 : hdr ? device->GetDefaultHDRColorFormat() : device->GetDefaultColorFormat();
    desc.dimension = m_Type == 0 ? 4 : 2;
    // Only low dynamic range textures need the sRGB conversion in linear color space; HDR formats
    // hold linear values already.
    desc.sRGB = GetActiveColorSpace() == kLinearColorSpace && !hdr;
    int32_t size = m_Resolution;
    if (RenderTexture* target = LiveRenderTexture(m_TargetTexture))
    {
        // The size follows the live target so that the capture matches the texture it will be
        // copied into.
        size = render.textureWidth != nullptr ? render.textureWidth(target) : m_Resolution;
        // A target texture decides for itself whether it has mip maps.
        if (useMipMaps && render.hasMipMaps != nullptr)
            useMipMaps = render.hasMipMaps(target);
    }
    const char* name = GetName();
    // The limits apply to the created texture alone; m_Resolution keeps the value the user set, so
    // the warning returns with each creation.
    if (size < kMinProbeResolution)
    {
        WarningString(Format(kProbeMinimumResolutionMessage, kMinProbeResolution, name).c_str());
        size = kMinProbeResolution;
    }
    else if (size > kMaxProbeResolution)
    {
        WarningString(Format(kProbeMaximumResolutionMessage, kMaxProbeResolution, name).c_str());
        size = kMaxProbeResolution;
    }
    desc.size = size;
    desc.mipMaps = useMipMaps;
    desc.name = name;
    return render.createTexture(desc);
}

void ReflectionProbe::GetCaptureSettings(ReflectionProbeCaptureSettings& out) const
{
    out.type = m_Type;
    out.nearClip = m_NearClip;
    out.farClip = m_FarClip;
    out.shadowDistance = m_ShadowDistance;
    out.cullingMask = m_CullingMask;
    out.clearFlags = m_ClearFlags;
    out.backgroundColor = m_BackGroundColor;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a transform the position, rotation and scale in out stay as the caller set them.
    if (transform != nullptr)
    {
        out.position = transform->GetPosition();
        out.rotation = transform->GetRotation();
        out.lossyScale = transform->GetLossyScale();
    }
}

// The calls below define the stored layout, so their order, names and types must stay in step with
// existing data. Nothing is range-checked here; that is left to CheckConsistency.
template<typename TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    // The fields are plain instance ids, so references and the mask pass through local wrappers.
    // Writing needs only these copies; reading has to copy them back at the end.
    PPtr<TextureReference> customBaked(m_CustomBakedTexture);
    PPtr<TextureReference> baked(m_BakedTexture);
    BitField cullingMask{m_CullingMask};
    transfer.Transfer(m_Type, "m_Type", kEnumFieldFlags);
    transfer.Transfer(m_Mode, "m_Mode", kEnumFieldFlags);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kEnumFieldFlags);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", kEnumFieldFlags);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", kEnumFieldFlags);
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    // Four bools and a 16-bit importance come to six bytes, so padding is needed before the
    // references.
    transfer.Align();
    transfer.Transfer(customBaked, "m_CustomBakedTexture");
    transfer.Transfer(baked, "m_BakedTexture");
    // Remapping concerns references only, so just the two texture ids are taken back, and only
    // when the pass is replacing them.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsReadingReferences())
        {
            m_CustomBakedTexture = customBaked.GetInstanceID();
            m_BakedTexture = baked.GetInstanceID();
        }
    }
    else if constexpr (TransferFunction::IsReading())
    {
        m_CullingMask = cullingMask.m_Bits;
        m_CustomBakedTexture = customBaked.GetInstanceID();
        m_BakedTexture = baked.GetInstanceID();
        // Only this reader can meet data of an older version, so the conversion of the linear
        // multiplier is compiled for it alone.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsStoredVersionAtMost(1))
                m_IntensityMultiplier = ProbeIntensityToGamma(m_IntensityMultiplier);
        }
    }
}

// The template body lives in this source file, so each transfer type used elsewhere must be
// instantiated here.
template void ReflectionProbe::Transfer(StreamWriteTransfer& transfer);
template void ReflectionProbe::Transfer(StreamReadTransfer& transfer);
template void ReflectionProbe::Transfer(PPtrRemapTransfer& transfer);
template void ReflectionProbe::Transfer(TypeTreeBuildTransfer& transfer);
template void ReflectionProbe::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

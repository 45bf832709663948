// ReflectionProbe (class "ReflectionProbe"): captures the surroundings of a point as a cube map (or,
// for the flat type, one 2D image) for reflective materials near it. A probe shows a texture made
// in advance (baked or custom mode) or renders at run time (realtime mode) through the reflection
// probe manager, which keeps its drawing values and runs its refreshes.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class RenderTexture;
struct ReflectionProbeCaptureSettings;
struct ReflectionProbeRenderData;

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

enum ReflectionProbeTimeSlicingMode : int32_t
{
    kReflectionProbeTimeSlicingAllFacesAtOnce = 0,
    kReflectionProbeTimeSlicingIndividualFaces = 1,
    kReflectionProbeTimeSlicingNone = 2,
};

inline constexpr char kUnknownProbeModeMessage[] = "Unknown probe mode: %d";
inline constexpr char kProbeHDRUnsupportedMessage[] = "HDR Render Texture not supported, disabling HDR on reflection probe.";
inline constexpr char kNegativeProbeImportanceMessage[] = "Reflection Probe importance should be positive. The new value will be 0.";

class ReflectionProbe : public Behaviour
{
public:
    explicit ReflectionProbe(MemLabel label);
    ~ReflectionProbe() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // Instance ids; mode 1 shows the target texture when it is a live render texture, else its
    // own realtime texture once a refresh completed, else the baked one.
    int32_t GetTexture() const;
    Vector4f GetTextureHDRDecodeValues() const;
    // The transform's world position plus the box offset (neither rotated nor scaled).
    Vector3f GetCenter() const;
    Vector3f GetExtents() const;
    AABB GetBounds() const { return AABB(GetCenter(), GetExtents()); }
    // The last completed refresh id has reached the given one.
    bool IsFinishedRendering(int32_t refreshID) const { return m_LastCompletedRefreshID >= refreshID; }
    bool UsesHDR() const;
    bool IsRealtimeEveryFrame() const { return m_Mode == kReflectionProbeModeRealtime && m_RefreshMode == kReflectionProbeRefreshEveryFrame; }
    bool IsRealtimeEveryFrameAndRegistered() const;

    void SetMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    void SetBakedTexture(int32_t textureInstanceID);
    void SetCustomBakedTexture(int32_t textureInstanceID);
    void SetImportance(int32_t importance);
    void SetResolution(int32_t resolution) { m_Resolution = resolution; }
    void SetTimeSlicingMode(int32_t mode) { m_TimeSlicingMode = mode; }

    // A refresh request: the frame count it was scheduled at (the pending one while a refresh is
    // under way and force is false). target is a render texture to receive the result, or 0.
    int32_t RenderProbe(int32_t timeSlicingMode, int32_t targetTextureInstanceID, bool force);
    // Puts the pair's capture into the target texture (or the probe's own realtime texture) and
    // records the completed refresh.
    void CompleteRefresh(ReflectionProbeRenderData& targets);
    // A probe render texture by the probe's settings (or its live target's size).
    RenderTexture* CreateRenderTexture(bool useMipMaps);
    void DestroyRealtimeTexture();
    // What the capture camera takes from the probe.
    void GetCaptureSettings(ReflectionProbeCaptureSettings& out) const;
    // The target texture's width when it is a live render texture, else the resolution.
    int32_t GetRenderResolution() const;
    // The local-to-world matrix of the probe's transform (identity without one).
    Matrix4x4f GetLocalToWorldMatrix() const;

    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    uint32_t m_CullingMask;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    int16_t m_Importance;
    // Instance ids; 0 for none.
    int32_t m_CustomBakedTexture;
    int32_t m_BakedTexture;

    // Run-time state (not stored).
    bool m_RefreshPending;
    int32_t m_LastCompletedRefreshID;
    int32_t m_LastScheduledRefreshID;
    // The probe's slot in the manager's arrays; -1 for none (flat probes hold no meaningful one).
    int32_t m_ProbeDataIndex;
    bool m_SettingsChanged;
    RenderTexture* m_RealtimeTexture;
    ReflectionProbeRenderData* m_RenderTargets;
    int32_t m_TargetTexture;
    bool m_RealtimeTextureReady;

private:
    void SetDefaults();
    void ApplyLimits();
    // After a texture setting changed: an every-frame realtime probe refreshes, its slot follows.
    void OnTextureSettingChanged();
};

bool IsHDRRenderTextureSupported();
// The device's mip-mapped render textures serve probe textures.
bool ProbeTexturesUseMipMaps();

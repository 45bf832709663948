// What a reflection probe capture takes from the lighting side: the probe's capture settings
// (filled by the probe component from its fields and transform), the process-wide capture counter
// that lighting code reads to know a capture is in progress, the probe manager's hidden capture
// camera, and the render-target pair a capture renders into.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class Camera;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeCube = 0,
    kReflectionProbeCard = 1,
};

struct ReflectionProbeCaptureSettings
{
    int32_t type = kReflectionProbeCube;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint32_t clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.474510f, 0.0f);
    // The probe transform's world placement and lossy scale.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    Vector3f lossyScale = Vector3f(1.0f, 1.0f, 1.0f);
};

// 0 outside captures; each capture adds one for its duration.
int32_t GetReflectionProbeCaptureCount();
void IncrementReflectionProbeCaptureCount();
void DecrementReflectionProbeCaptureCount();

inline constexpr const char* kReflectionProbeCaptureCameraName = "Reflection Probes Camera";
// The hidden, disabled capture camera ("Reflection Probes Camera"), made on first use; null when
// no camera can be made. SetReflectionProbeCaptureCamera replaces it (null: the next request makes
// a new one); DestroyReflectionProbeCaptureCamera destroys the one made here.
Camera* GetReflectionProbeCaptureCamera();
void SetReflectionProbeCaptureCamera(Camera* camera);
void DestroyReflectionProbeCaptureCamera();

struct AABB;
class RenderTexture;
struct SceneRendererEntry;
struct VisibleList;

// A pair of render textures a probe refresh renders into: the capture, then its filtered copy.
struct ReflectionProbeRenderData
{
    // The hash of what decides the pair's shape (probe type, size, HDR, colour space, device).
    Hash128 hash;
    // In the pool and not held by a probe.
    uint8_t isFree;
    RenderTexture* captured;
    RenderTexture* convolved;
    // The pair destroys its textures when it leaves the pool.
    uint8_t ownsTextures;

    // Free, no textures.
    void Init();
    // Held, with the given textures.
    void InitWithTextures(RenderTexture* capturedTexture, RenderTexture* convolvedTexture, uint8_t owns);

    // The functions below are the camera render code's (Runtime/Camera/Render/
    // ReflectionProbeRenderData.cpp). probe may be null: the default reflection (sky only) into
    // the captured texture.
    void Render(const ReflectionProbeCaptureSettings* probe, uint32_t faceMask, bool occlusionCulling);
    static void CaptureCube(const ReflectionProbeCaptureSettings* probe, RenderTexture* target, uint32_t faceMask, bool occlusionCulling);
    static void CaptureCard(const ReflectionProbeCaptureSettings& probe, RenderTexture* target, bool occlusionCulling);
    // The cube filter over the captured and the convolved texture when the captured one has mip
    // maps (count -1: every level); -2 when nothing was filtered, else the filter's answer.
    int32_t Convolve(bool skipCopy, uint32_t faceMask, int32_t first, int32_t count, bool finalize);
    int32_t ConvolveAllFaces();
    // The no-probe capture's culling filter: no renderer is drawn.
    static void CullNothing(const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list, void* userData);
};

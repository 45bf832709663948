// What a reflection probe capture takes from the lighting side: the probe's capture settings
// (filled by the probe component from its fields and transform), the process-wide capture counter
// that lighting code reads to know a capture is in progress, and the probe manager's hidden
// capture camera.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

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

// ActiveLight: one visible light of a camera's culling results as per-object lighting reads it,
// and the list of them with the main-light mark. Light culling fills it; the renderers' lighting
// values read it.
#pragma once

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

struct ActiveLight
{
    SharedLightData* light;
    // The light's baking output as it was when the light was culled.
    LightBakingOutput bakingOutput;
    uint32_t cullingMask;
    bool hasCookie;
    TexturePropertyInfo cookie;
    // 0 automatic, 1 important, 2 not important.
    int32_t renderMode;
    int32_t lightType;
    Vector3f worldPosition;
    float range;
    float luminance;
    // Set for lights an object's light list leaves out.
    uint8_t isExcluded;
    float intensityMultiplier;
};

struct ActiveLights
{
    const ActiveLight* lights;
    int32_t count;
    // The first light is the main directional light.
    bool hasMainLight;
};

// {active light index, importance}, most important first.
struct LightImportance
{
    int32_t lightIndex;
    float importance;
};

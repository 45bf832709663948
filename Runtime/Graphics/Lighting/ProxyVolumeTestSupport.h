// Test helpers for proxy volumes: one cell of four probes around the origin (with its outer
// cells, from our own writer) whose coefficients a test chooses, the scene lighting record over
// them, and an active volume with a custom box and grid.
#pragma once

#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include "Tools/DataWriter/LightProbeCells.h"

#include <cstring>
#include <vector>

// Probe p's coefficients are coefficient(p, i) for i in 0..26.
template<class Coefficient>
void MakeOneCellProbes(LightProbeData& probes, Coefficient coefficient)
{
    const std::vector<Vector3f> positions = {Vector3f(40, -20, -20), Vector3f(-20, 40, -20), Vector3f(-20, -20, 40), Vector3f(-20, -20, -20)};
    BuildLightProbeCells(positions, {{0, 1, 2, 3}}, probes);
    for (int p = 0; p < int(positions.size()); ++p)
    {
        SphericalHarmonicsL2 sh;
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            sh.sh[i] = coefficient(p, i);
        probes.bakedCoefficients.push_back(sh);
    }
}

inline SceneLightingData ProxyVolumeLightingOf(const LightProbeData& probes)
{
    SceneLightingData lighting;
    std::memset(&lighting, 0, sizeof(lighting));
    lighting.realtimeIntensity = 1.0f;
    FillSceneLightingProbes(lighting, &probes);
    return lighting;
}

// A volume on its own active game object: custom box of the size around the object, grid x, y, z.
inline LightProbeProxyVolume* MakeCustomProxyVolume(SceneObjects& objects, const Vector3f& size, uint32_t x, uint32_t y, uint32_t z)
{
    GameObject* gameObject = objects.MakeGameObject("Volume", nullptr, false);
    LightProbeProxyVolume* volume = objects.Make<LightProbeProxyVolume>();
    volume->Reset();
    volume->m_BoundingBoxMode = kProxyVolumeBoxCustom;
    volume->m_BoundingBoxSize = size;
    volume->m_ResolutionMode = 1;
    volume->SetResolution(x, y, z);
    gameObject->AddComponentInternal(volume);
    gameObject->Activate();
    return volume;
}

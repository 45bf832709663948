// LightProbeProxyVolumeManager: the enabled light probe proxy volumes. Once a frame, before the
// cameras render, it refreshes each volume's box and grid, refills the volume textures of the
// volumes that need it by sampling the scene's light probes at every grid point on the job
// workers (jobs of 64 points, written into the other slot of the double buffer), uploads them and
// publishes one render-data record per volume. Textures are reached through
// ProxyVolumeTextureFunctions, which the texture code installs (Runtime/Textures).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"

#include <cstdint>

class LightProbeProxyVolume;
struct SceneLightingData;

// The volume textures: (4X) x Y x Z texels of four 32-bit floats, no mip maps, bilinear, clamped,
// readable (the pixels stay in memory and each fill rewrites them in place).
struct ProxyVolumeTextureFunctions
{
    // Named textures made at run time; the instance id, 0 when creation failed.
    int32_t (*create)(int32_t width, int32_t height, int32_t depth, const char* name) = nullptr;
    void (*destroy)(int32_t instanceID) = nullptr;
    // The readable pixels and the size; null for an id that names no volume texture.
    float* (*pixels)(int32_t instanceID, int32_t& width, int32_t& height, int32_t& depth) = nullptr;
    // The pixels to the device, mip maps untouched.
    void (*upload)(int32_t instanceID) = nullptr;
    uint32_t (*deviceID)(int32_t instanceID) = nullptr;
    // Whether the device takes the four floats in r, g, b, a order (else a, r, g, b).
    bool (*rgbaOrder)() = nullptr;
    // The device can use volumes at all: 3D textures and a four-float format.
    bool (*featureSupported)() = nullptr;
};
// Copied; null removes them (no volume gets textures).
void SetProxyVolumeTextureFunctions(const ProxyVolumeTextureFunctions* functions);
void DestroyProxyVolumeTexture(int32_t& instanceID);
uint32_t ProxyVolumeTextureDeviceID(int32_t instanceID);

inline constexpr char kProxyVolumeCombinedTextureName[] = "LPPV_CombinedSHCoefficients";
inline constexpr char kProxyVolumeRealtimeTextureName[] = "LPPV_RealtimeSHCoefficients";
inline constexpr uint32_t kProxyVolumePointsPerJob = 64;

// The four texels of one grid point from the interpolated coefficients and occlusion: slabs red,
// green, blue (c[3], c[1], c[2], c[0] - c[6] for red, 9 later per channel) and occlusion.
void WriteProxyVolumeTexels(float* pixels, const uint32_t texelIndices[4], const float coefficients[27], const float occlusion[4], bool rgbaOrder);

class LightProbeProxyVolumeManager
{
public:
    LightProbeProxyVolumeManager();
    static void Initialize();
    static void Cleanup();
    static void OnLightProbesChanged();

    void AddVolume(LightProbeProxyVolume& volume);
    // Swaps the last volume into the removed place.
    void RemoveVolume(LightProbeProxyVolume& volume);
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }

    // The frame's refresh; nothing happens without volumes. The probes and realtime wish are the
    // frame's (the lightmap settings' and the scene's LOD groups' in the player).
    void Update();
    void Update(const SceneLightingData& lighting, bool featureEnabled, bool realtimeWanted);
    // Realigns the volume's textures to its grid and fills the other slot on the job workers.
    void UpdateTextures(LightProbeProxyVolume& volume, bool realtimeWanted);
    void FillTextures(LightProbeProxyVolume& volume, const SceneLightingData& lighting);

    bool IsEnabled() const { return m_Enabled; }
    ProbeVolumeTable GetRenderData() const { return ProbeVolumeTable{m_RenderData.data(), int32_t(m_RenderData.size())}; }

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<ProbeVolumeData> m_RenderData;
    bool m_Enabled;
};

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();

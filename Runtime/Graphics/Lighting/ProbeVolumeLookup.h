// Light probe proxy volume lookup: the frame switch that says whether proxy volumes are usable,
// a renderer's volume index, and the volume's per-object record with the default record for
// objects without one.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class GameObject;
struct SphericalHarmonicsL2;
class Renderer;
struct GraphicsCaps;

struct FrameLightingState
{
    bool proxyVolumesEnabled;
};

// One slot of the proxy-volume table, the record a renderer's drawing takes its volume values
// from. The parameter and the centre are the record's four parameter floats, the extents its size.
struct ProbeVolumeData
{
    uint32_t volumeTexture;
    uint32_t secondVolumeTexture;
    float parameter;
    Vector3f center;
    Vector3f extents;
    Matrix4x4f worldToObject;
    uint8_t useDefault;
};

struct ProbeVolumeTable
{
    const ProbeVolumeData* slots;
    int32_t count;
};

// What the lookup reads of the proxy-volume components; the lighting module installs it. Without
// it no game object has a volume.
struct ProbeVolumeQueries
{
    // The table index of the game object's proxy volume component, -1 without one.
    int32_t (*volumeIndexOnGameObject)(const GameObject& gameObject);
    // What the volume of that index holds at a world position: its spherical harmonics and its
    // shadow-mask occlusion; false (outputs untouched) when it has no samples. May be null.
    bool (*sampleVolume)(int32_t volumeIndex, const Vector3f& position, SphericalHarmonicsL2& sh, float occlusion[4]);
};
// Null restores the default.
void SetProbeVolumeQueries(const ProbeVolumeQueries* queries);
// The installed volume samples; false without them, for index -1 or a volume with no samples.
bool SampleProbeVolume(int32_t volumeIndex, const Vector3f& position, SphericalHarmonicsL2& sh, float occlusion[4]);

// Device kinds 2, 13, 14, 16, 17, 18, 21 and 23 with volume textures and float or half-float filtering.
bool IsLightProbeProxyVolumeSupported(int32_t deviceKind, const GraphicsCaps& caps);
// Once per frame: probes exist, the current device can sample volumes and the active tier enables them.
void UpdateProbeVolumeUsage(FrameLightingState& state);
int16_t FindProbeVolumeIndex(const FrameLightingState& state, const Renderer& renderer);
// Index -1, and any index outside the table, writes the default record.
void GetProbeVolumeData(const ProbeVolumeTable& table, int32_t index, ProbeVolumeData& out);
// No volume: the default 3D texture, parameter 1, centre 0, extents +infinity, identity, flag 1.
void GetDefaultProbeVolumeData(ProbeVolumeData& out);

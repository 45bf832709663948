// The reflection probes as the render paths read them: each active probe's drawing values, and the
// scene's default reflection. Probe components register their record while they are active and
// keep it up to date; the paths only read the records.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct ReflectionProbeData
{
    int16_t importance = 1;
    // The box size; half of it is the box extent.
    Vector3f size = Vector3f(10.0f, 10.0f, 10.0f);
    float blendDistance = 1.0f;
    uint8_t boxProjection = 0;
    // World bounds of the probe's box.
    Vector3f boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boundsExtent = Vector3f(5.0f, 5.0f, 5.0f);
    // Instance id of the probe's cube texture, 0 without one.
    int32_t textureInstanceID = 0;
    Vector4f hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    // Where the probe's transform is, and the whole transform.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    // The box's offset from the probe's position.
    Vector3f boxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    // Instance id of the probe component, 0 without one.
    int32_t probeInstanceID = 0;
};

class ReflectionProbeManager
{
public:
    ReflectionProbeManager();

    // A record is listed once; the caller keeps it alive while it is listed.
    void AddActiveProbe(const ReflectionProbeData* probe);
    void RemoveActiveProbe(const ReflectionProbeData* probe);
    const dynamic_array<const ReflectionProbeData*>& GetActiveProbes() const { return m_ActiveProbes; }

    // The scene's default reflection cube (instance id, 0 none) and its decode values.
    void SetDefaultReflection(int32_t textureInstanceID, const Vector4f& hdrDecode);
    int32_t GetDefaultReflectionTextureID() const { return m_DefaultTexture; }
    const Vector4f& GetDefaultReflectionHDRDecode() const { return m_DefaultDecode; }

    // Drops every listed probe and the default reflection.
    void Clear();

private:
    dynamic_array<const ReflectionProbeData*> m_ActiveProbes;
    int32_t m_DefaultTexture;
    Vector4f m_DefaultDecode;
};

// Made on first use; destroyed by the render settings class cleanup at shutdown.
ReflectionProbeManager& GetReflectionProbeManager();
void DestroyReflectionProbeManager();

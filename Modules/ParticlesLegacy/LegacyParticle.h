// The legacy particle record shared in place by an emitter and its animator, collider and
// renderer; the array that holds them; the per-emitter block handed to those companions; and the
// 60-byte value scripts see of one particle.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>
#include <limits>

inline constexpr uint32_t kMaxLegacyParticles = 16250;

struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // seconds of life left
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "the legacy particle record is 48 bytes");

typedef dynamic_array<LegacyParticle, 16> LegacyParticleArray;

inline LegacyParticleArray MakeLegacyParticleArray() { return LegacyParticleArray(kMemParticles); }

inline BoundsMinMax EmptyLegacyParticleBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

// Grows by plain compares, which are false for not-a-number: one broken particle cannot poison
// the bounds of the rest.
inline void GrowLegacyParticleBounds(BoundsMinMax& bounds, const Vector3f& p)
{
    for (int i = 0; i < 3; ++i)
    {
        if (p[i] < bounds.m_Min[i])
            bounds.m_Min[i] = p[i];
        if (p[i] > bounds.m_Max[i])
            bounds.m_Max[i] = p[i];
    }
}

struct LegacyParticleInfo
{
    BoundsMinMax bounds = EmptyLegacyParticleBounds();
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};

// The managed "Particle" value: angles in degrees, colour as floats in 0..1.
struct ManagedLegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBAf color;
};
static_assert(sizeof(ManagedLegacyParticle) == 60, "the managed particle value is 60 bytes");

inline constexpr float kLegacyPi = 3.14159265358979323846f;

inline float LegacyDegreesToRadians(float degrees) { return degrees / 360.0f * 2.0f * kLegacyPi; }
inline float LegacyRadiansToDegrees(float radians) { return radians * 0.5f / kLegacyPi * 360.0f; }

// Clamped to [0, 1] (not-a-number gives 0), then × 255 + 0.5 and truncated.
inline uint8_t LegacyColorChannelToByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

inline ColorRGBA32 LegacyColorToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(LegacyColorChannelToByte(c.r), LegacyColorChannelToByte(c.g), LegacyColorChannelToByte(c.b), LegacyColorChannelToByte(c.a));
}

inline ColorRGBAf LegacyColorToFloats(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

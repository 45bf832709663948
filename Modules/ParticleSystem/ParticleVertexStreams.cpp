// The stream record writer (one pass over the particles per listed kind) and the quad vertex
// writer (the record written once per particle, copied into its four vertices).
#include "Modules/ParticleSystem/ParticleVertexStreams.h"

#include "Modules/ParticleSystem/ParticleGeometry.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Components of kinds 0 .. 44.
constexpr uint8_t kComponents[kParticleStreamKindCount] = {
    3, 3, 4, 4,       // position, normal, tangent, colour (colour counted as its 4 bytes)
    2, 2, 2, 2,       // UV0 .. UV3
    1, 1, 3, 1,       // frame blend, frame index, centre, corner index
    1, 2, 3,          // sizes
    1, 3, 1, 3,       // rotation, angular velocity
    3, 1, 1, 1,       // velocity, speed, age fraction, inverse start lifetime
    1, 2, 3, 4,       // stable random
    1, 2, 3, 4,       // varying random
    1, 2, 3, 4,       // custom data 1
    1, 2, 3, 4,       // custom data 2
    1, 2, 3,          // noise sum
    1, 2, 3,          // noise impulse
};

// Kinds the vertex writers fill: their slots point into the record of particle 0.
bool IsVertexFilledKind(uint32_t kind)
{
    // These values come from the quad being built. UVs and corner index differ between the corners
    // of one particle, while centre, velocity and speed are shared by all four.
    return (kind >= kParticleStreamUV0 && kind <= kParticleStreamUV3) || kind == kParticleStreamCenter || kind == kParticleStreamCornerIndex ||
        kind == kParticleStreamVelocity || kind == kParticleStreamSpeed;
}

// Never dereferenced: fixed channels only need to read as listed.
float s_FixedChannelSentinel;

// An array shorter than the particle count reads as 0, so data a system does not keep may stay
// empty.
inline float At(const dynamic_array<float, 16>& array, size_t i)
{
    return i < array.size() ? array[i] : 0.0f;
}

// Value component k of the kind for particle i.
float StreamValue(uint32_t kind, uint32_t k, size_t i, const ParticleSystemParticles& p, bool rotation3D, float frameCount, const float* frameValues)
{
    switch (kind)
    {
        case kParticleStreamFrameBlend:
        case kParticleStreamFrameIndex:
        {
            // The frame index keeps its fraction and the blend is that fraction alone: 0.4 of 8
            // frames gives index 3.2 and blend 0.2.
            const float x = frameValues != nullptr ? frameValues[i] * frameCount : 0.0f;
            return kind == kParticleStreamFrameIndex ? x : x - std::trunc(x);
        }
        case kParticleStreamSizeX:
        case kParticleStreamSizeXY:
        case kParticleStreamSizeXYZ:
        {
            // Without 3D sizes every axis reads the x column, so the y and z columns need not be
            // filled.
            const auto& sizes = p.usesSize ? p.size : p.startSize;
            return k == 0 || !p.uses3DSize ? At(sizes[0], i) : At(sizes[k], i);
        }
        case kParticleStreamRotationZ: return At(p.rotation[2], i);
        // The z angle is passed on in either mode; x and y read as 0 unless rotation is 3D,
        // whatever their arrays hold.
        case kParticleStreamRotationXYZ: return k == 2 ? At(p.rotation[2], i) : (rotation3D ? At(p.rotation[k], i) : 0.0f);
        case kParticleStreamAngularVelocityZ: return p.usesAngularVelocity ? At(p.angularVelocity[2], i) : 0.0f;
        case kParticleStreamAngularVelocityXYZ:
            if (!p.usesAngularVelocity)
                return 0.0f;
            return k == 2 ? At(p.angularVelocity[2], i) : (rotation3D ? At(p.angularVelocity[k], i) : 0.0f);
        case kParticleStreamAgeFraction: return At(p.agePercent, i) * 0.01f;
        case kParticleStreamInvStartLifetime: return At(p.invStartLifetime, i);
        default: break;
    }
    // Components draw from consecutive seeds, so a wider kind begins with the same values as a
    // narrower one. With nothing but the seed involved, the result holds for the particle's whole
    // life.
    const uint32_t seed = i < p.randomSeed.size() ? p.randomSeed[i] : 0u;
    if (kind >= kParticleStreamStableRandomX && kind <= kParticleStreamStableRandomXYZW)
        return Random01(seed + 1068538453u + k);
    if (kind >= kParticleStreamVaryingRandomX && kind <= kParticleStreamVaryingRandomXYZW)
    {
        // Adding the age to the seed changes the draw as the particle ages: 12.5 percent adds
        // 1250000. At 100 percent the product is 10000000, well inside int32_t.
        const uint32_t age = uint32_t(int32_t(At(p.agePercent, i) * 100000.0f));
        return Random01(seed + age + 1068538453u + k);
    }
    if (kind >= kParticleStreamCustomData1X && kind <= kParticleStreamCustomData2XYZW)
    {
        const int stream = kind >= kParticleStreamCustomData2X ? 1 : 0;
        return p.usesCustomData[stream] ? At(p.customData[stream][k], i) : 0.0f;
    }
    if (kind >= kParticleStreamNoiseSumX && kind <= kParticleStreamNoiseSumXYZ)
        return p.usesNoiseSum ? At(p.noiseSum[k], i) : 0.0f;
    if (kind >= kParticleStreamNoiseImpulseX && kind <= kParticleStreamNoiseImpulseXYZ)
        return p.usesNoiseImpulse ? At(p.noiseImpulse[k], i) : 0.0f;
    // Reached by kinds without a branch above, such as the fixed channels and most vertex-filled
    // kinds; the record writer skips those before asking for a value.
    return 0.0f;
}

inline void StoreVector(uint8_t* out, const float* values, int count)
{
    std::memcpy(out, values, size_t(count) * 4);
}
} // namespace

uint32_t ParticleStreamComponents(uint32_t kind)
{
    // The bound also covers the list's end value, which counts as no components.
    return kind < uint32_t(kParticleStreamKindCount) ? kComponents[kind] : 0u;
}

uint32_t ParticleStreamBytes(uint32_t kind)
{
    // Colour has four components of one byte each, so the general rule would give 16.
    if (kind == kParticleStreamColor)
        return 4;
    return ParticleStreamComponents(kind) * 4;
}

// Expands x into the state words of a xorshift generator by repeated multiply-and-add and returns
// the first output. Nothing is stored between calls, so the same x gives the same value in
// whatever order particles are handled.
float Random01(uint32_t x)
{
    const uint32_t y = x * 1812433253u + 1u;
    // That first output uses only the first and last state words; z is needed just to reach w.
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = (t ^ (t >> 8) ^ w ^ (w >> 19)) & 0x7FFFFFu;
    // One unit above 2^-23, so that the largest draw is exactly 1.
    return float(r) * std::bit_cast<float>(0x34000001u);
}

// Lays the record out in list order with a running offset. A list of UV0, XYZ size and centre puts
// the UV slot at 0, the sizes at 8 and the centre slot at 20, for a stride of 32. The stride must
// come from the same list, as ComputeVertexFormat adds it up, or neighbouring records overlap.
void WriteParticleStreamRecords(const uint8_t* list, uint8_t* records, uint32_t stride, bool rotation3D, float frameCount,
    const ParticleSystemParticles& particles, size_t count, const float* frameValues, StreamSlotTable& slots)
{
    // Cleared first because a null slot is how the vertex writer tells that it has nothing to fill
    // for a kind.
    for (float*& slot : slots.slots)
        slot = nullptr;
    uint32_t offset = 0;
    for (int entry = 0; entry < kParticleStreamKindCount; ++entry)
    {
        const uint32_t kind = list[entry];
        if (kind == kParticleStreamListEnd)
            break;
        if (kind > kParticleStreamListEnd)
        {
            ErrorString(Format("Unexpected Particle System vertex stream (%d)", int(kind)).c_str());
            continue;
        }
        if (kind <= kParticleStreamColor)
        {
            slots.slots[kind] = &s_FixedChannelSentinel;
            continue;
        }
        const uint32_t components = ParticleStreamComponents(kind);
        if (IsVertexFilledKind(kind))
        {
            // Only the place is reserved. The offset still advances, so the kinds that follow land
            // behind the gap.
            slots.slots[kind] = reinterpret_cast<float*>(records + offset);
            offset += components * 4;
            continue;
        }
        // Writes one component for all particles before the next, stepping by the stride from
        // record to record.
        for (uint32_t k = 0; k < components; ++k)
        {
            uint8_t* column = records + offset + k * 4;
            for (size_t i = 0; i < count; ++i)
            {
                const float value = StreamValue(kind, k, i, particles, rotation3D, frameCount, frameValues);
                std::memcpy(column + i * stride, &value, 4);
            }
        }
        offset += components * 4;
    }
}

// Corners 0 to 3 get (0, 1), (1, 1), (1, 0) and (0, 0). Blend and frame are zeroed so that a
// shader reading them sees the first frame unblended.
void SetDefaultQuadUVs(QuadGroupInput& group)
{
    static const float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 4; ++j)
        {
            group.uv0[c][0][j] = kU[c];
            group.uv0[c][1][j] = kV[c];
            group.uv1[c][0][j] = kU[c];
            group.uv1[c][1][j] = kV[c];
            group.uv1[c][2][j] = 0.0f;
            group.uv1[c][3][j] = 0.0f;
            group.uvMap[j][c] = uint8_t(c);
        }
}

// Each vertex is laid out as position, normal, colour, record and tangent, with unlisted parts
// left out. All four lanes are written without a count, so colours, records and the sort list must
// be readable for first to first + 3, and out needs room for 16 vertices.
uint8_t* WriteQuadVertices(const QuadWriteContext& context, size_t first, const QuadGroupInput& group, uint8_t* out)
{
    const StreamSlotTable* slots = context.slots;
    // The default layout implies normal and colour without consulting the slot table, which may
    // then be null.
    const bool listedNormal = context.defaultLayout || (slots != nullptr && slots->Listed(kParticleStreamNormal));
    const bool listedColor = context.defaultLayout || (slots != nullptr && slots->Listed(kParticleStreamColor));
    const bool listedTangent = !context.defaultLayout && slots != nullptr && slots->Listed(kParticleStreamTangent);
    const uint32_t stride = context.recordStride;
    for (int j = 0; j < 4; ++j)
    {
        // Lanes of the group follow draw order, while colours and records are indexed by particle;
        // the sort list translates between the two.
        const size_t particle = context.sortList != nullptr ? context.sortList[first + j].index : first + j;
        const uint32_t color = std::bit_cast<uint32_t>(context.colors[particle]);
        // Offsets of corners 0..3 from the centre: A, B, -A, -B.
        float offsets[4][3];
        for (int k = 0; k < 3; ++k)
        {
            offsets[0][k] = group.cornerA[k][j];
            offsets[1][k] = group.cornerB[k][j];
            offsets[2][k] = -group.cornerA[k][j];
            offsets[3][k] = -group.cornerB[k][j];
        }
        float normals[4][3];
        for (int c = 0; c < 4; ++c)
        {
            // Bends the base normal towards the corner by its unit offset from the centre. A quad
            // of no size would divide by zero, so it keeps the plain base normal. The sum is not
            // normalised again.
            const float lengthSquared = offsets[c][0] * offsets[c][0] + offsets[c][1] * offsets[c][1] + offsets[c][2] * offsets[c][2];
            const float scale = lengthSquared > 1e-30f ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
            for (int k = 0; k < 3; ++k)
                normals[c][k] = context.baseNormal[k] + context.bendWeight * offsets[c][k] * scale;
        }
        uint8_t* record = context.records != nullptr ? context.records + particle * stride : nullptr;
        if (!context.defaultLayout && record != nullptr && slots != nullptr)
        {
            // Slots point into the record of particle 0, so this distance leads to the same field
            // of the current particle.
            const size_t slotOffset = particle * stride;
            if (float* centre = slots->slots[kParticleStreamCenter])
            {
                const float value[3] = {group.centre[0][j], group.centre[1][j], group.centre[2][j]};
                StoreVector(reinterpret_cast<uint8_t*>(centre) + slotOffset, value, 3);
            }
            // The velocity is a sum of the three columns weighted by its components. Speed is
            // measured afterwards, so any scale in the columns counts towards it.
            float world[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 3; ++k)
                world[k] = context.velocityColumns[0][k] * group.velocity[0][j] + context.velocityColumns[1][k] * group.velocity[1][j] +
                    context.velocityColumns[2][k] * group.velocity[2][j];
            if (float* velocity = slots->slots[kParticleStreamVelocity])
                StoreVector(reinterpret_cast<uint8_t*>(velocity) + slotOffset, world, 3);
            if (float* speed = slots->slots[kParticleStreamSpeed])
            {
                const float value = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
                StoreVector(reinterpret_cast<uint8_t*>(speed) + slotOffset, &value, 1);
            }
        }
        float tangent[4] = {0.0f, 0.0f, 0.0f, -1.0f};
        if (listedTangent)
        {
            // The tangent runs from corner 0 to corner 1, the direction in which u grows by
            // default. If both coincide, its xyz stay 0.
            float d[3];
            for (int k = 0; k < 3; ++k)
                d[k] = group.corners[1][k][j] - group.corners[0][k][j];
            const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const float scale = lengthSquared > 1e-30f ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
            for (int k = 0; k < 3; ++k)
                tangent[k] = d[k] * scale;
        }
        for (int c = 0; c < 4; ++c)
        {
            // Only the UV lookups go through the map, so a flipped particle changes its texture
            // corners while positions and normals stay put.
            const int uvCorner = group.uvMap[j][c];
            const float position[3] = {group.corners[c][0][j], group.corners[c][1][j], group.corners[c][2][j]};
            std::memcpy(out, position, 12);
            out += 12;
            // The default vertex is fixed at 12 + 12 + 4 + 8 = 36 bytes and bypasses the record
            // altogether.
            if (context.defaultLayout)
            {
                std::memcpy(out, normals[c], 12);
                std::memcpy(out + 12, &color, 4);
                const float uv[2] = {group.uv0[uvCorner][0][j], group.uv0[uvCorner][1][j]};
                std::memcpy(out + 16, uv, 8);
                out += 24;
                continue;
            }
            if (listedNormal)
            {
                std::memcpy(out, normals[c], 12);
                out += 12;
            }
            if (listedColor)
            {
                std::memcpy(out, &color, 4);
                out += 4;
            }
            // The one record of the particle is patched with this corner's values and then copied.
            // The copy has to come last, or a vertex would carry the UVs of the corner before it.
            // Afterwards the record holds the values of corner 3.
            if (stride != 0 && record != nullptr)
            {
                const size_t slotOffset = particle * stride;
                if (float* uv0 = slots->slots[kParticleStreamUV0])
                {
                    const float uv[2] = {group.uv0[uvCorner][0][j], group.uv0[uvCorner][1][j]};
                    StoreVector(reinterpret_cast<uint8_t*>(uv0) + slotOffset, uv, 2);
                }
                if (float* uv1 = slots->slots[kParticleStreamUV1])
                {
                    const float uv[2] = {group.uv1[uvCorner][0][j], group.uv1[uvCorner][1][j]};
                    StoreVector(reinterpret_cast<uint8_t*>(uv1) + slotOffset, uv, 2);
                }
                // The reserved UV sets carry zeros.
                static const float kZero[2] = {0.0f, 0.0f};
                if (float* uv2 = slots->slots[kParticleStreamUV2])
                    StoreVector(reinterpret_cast<uint8_t*>(uv2) + slotOffset, kZero, 2);
                if (float* uv3 = slots->slots[kParticleStreamUV3])
                    StoreVector(reinterpret_cast<uint8_t*>(uv3) + slotOffset, kZero, 2);
                if (float* corner = slots->slots[kParticleStreamCornerIndex])
                {
                    // The geometric corner, not the mapped UV corner, so flips do not affect it.
                    const float value = float(c);
                    StoreVector(reinterpret_cast<uint8_t*>(corner) + slotOffset, &value, 1);
                }
                std::memcpy(out, record, stride);
                out += stride;
            }
            if (listedTangent)
            {
                std::memcpy(out, tangent, 16);
                out += 16;
            }
        }
    }
    // The address just past the last vertex, where the next group can continue.
    return out;
}

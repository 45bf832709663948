// The per-vertex values particles carry into the vertex shader: the stream kinds, the per-particle
// stream record a list implies, the column-wise record writer and the quad vertex writer of the
// billboard builders.
#pragma once

#include "Runtime/Math/Color.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSortEntry;

enum ParticleSystemVertexStream : uint8_t
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal = 1,
    kParticleStreamTangent = 2,
    kParticleStreamColor = 3,
    kParticleStreamUV0 = 4,
    kParticleStreamUV1 = 5,
    kParticleStreamUV2 = 6,
    kParticleStreamUV3 = 7,
    kParticleStreamFrameBlend = 8,
    kParticleStreamFrameIndex = 9,
    kParticleStreamCenter = 10,
    kParticleStreamCornerIndex = 11,
    kParticleStreamSizeX = 12,
    kParticleStreamSizeXY = 13,
    kParticleStreamSizeXYZ = 14,
    kParticleStreamRotationZ = 15,
    kParticleStreamRotationXYZ = 16,
    kParticleStreamAngularVelocityZ = 17,
    kParticleStreamAngularVelocityXYZ = 18,
    kParticleStreamVelocity = 19,
    kParticleStreamSpeed = 20,
    kParticleStreamAgeFraction = 21,
    kParticleStreamInvStartLifetime = 22,
    kParticleStreamStableRandomX = 23,
    kParticleStreamStableRandomXYZW = 26,
    kParticleStreamVaryingRandomX = 27,
    kParticleStreamVaryingRandomXYZW = 30,
    kParticleStreamCustomData1X = 31,
    kParticleStreamCustomData1XYZW = 34,
    kParticleStreamCustomData2X = 35,
    kParticleStreamCustomData2XYZW = 38,
    kParticleStreamNoiseSumX = 39,
    kParticleStreamNoiseSumXYZ = 41,
    kParticleStreamNoiseImpulseX = 42,
    kParticleStreamNoiseImpulseXYZ = 44,
    kParticleStreamListEnd = 45,
};

enum : int32_t
{
    // A list holds at most this many kinds; the array has one more byte for the end value.
    kParticleStreamKindCount = 45,
    kParticleStreamListBytes = 46,
};

// Components of a kind (1 to 4; 0 for a value outside the kinds).
uint32_t ParticleStreamComponents(uint32_t kind);
// Bytes a kind takes in the vertex or the record (colour 4, others 4 per component).
uint32_t ParticleStreamBytes(uint32_t kind);

// The first draw of a generator seeded from x, in [0, 1]; 0x7FFFFF in the low bits gives 1.0.
float Random01(uint32_t x);

// Where the vertex writers put the values the record writer leaves to them; null for kinds not
// listed or already written.
struct StreamSlotTable
{
    float* slots[kParticleStreamKindCount];
    bool Listed(uint32_t kind) const { return slots[kind] != nullptr; }
};

// Fills the slot table and the directly computed kinds of every particle's record (records at
// particle index x stride). frameValues may be null.
void WriteParticleStreamRecords(const uint8_t* list, uint8_t* records, uint32_t stride, bool rotation3D, float frameCount,
    const ParticleSystemParticles& particles, size_t count, const float* frameValues, StreamSlotTable& slots);

// One group of four particles for WriteQuadVertices, one value per member in every lane array.
struct QuadGroupInput
{
    float centre[3][4];
    // Simulation-space velocities; c0..c2 turn them into the world.
    float velocity[3][4];
    float cornerA[3][4];
    float cornerB[3][4];
    // corners[c][k][member]
    float corners[4][3][4];
    // uv0[c][0 = u, 1 = v][member]; uv1[c][u, v, blend, frame][member]
    float uv0[4][2][4];
    float uv1[4][4][4];
    // uvMap[member][corner]: which UV corner each corner takes.
    uint8_t uvMap[4][4];
};

struct QuadWriteContext
{
    const ParticleSortEntry* sortList;
    bool defaultLayout;
    const StreamSlotTable* slots;
    uint8_t* records;
    uint32_t recordStride;
    const float* velocityColumns[3];
    float bendWeight;
    float baseNormal[3];
    const ColorRGBA32* colors;
};

// Writes the 16 vertices of the group whose first particle is first at out; returns the end.
uint8_t* WriteQuadVertices(const QuadWriteContext& context, size_t first, const QuadGroupInput& group, uint8_t* out);

// The UVs of the four corners without texture-sheet frames, and the identity corner map.
void SetDefaultQuadUVs(QuadGroupInput& group);

// The plain records of particle drawing: the renderer's settings (copied whole into every geometry
// job), the per-pass render data, the mesh list of mesh particles and the draw state the draw path
// leaves in the renderer for its render nodes.
#pragma once

#include "Modules/ParticleSystem/ParticleVertexStreams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include <cstdint>

class VertexFormat;
struct SharedMeshData;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretched = 1,
    kParticleRenderModeHorizontal = 2,
    kParticleRenderModeVertical = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
};

enum ParticleSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDepth = 1,
    kParticleSortByRemainingLifeDescending = 2,
    kParticleSortByRemainingLifeAscending = 3,
};

enum ParticleRenderAlignment : int32_t
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4,
};

enum : uint32_t
{
    kParticleMaxMeshes = 4,
    // Quads of the shared index pattern and of one billboard draw: the 16-bit index range.
    kParticleQuadsPerDraw = 16384,
    kParticleTrailVertexStride = 24,
    kParticleLitTrailVertexStride = 52,
};

struct ParticleRenderSettings
{
    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    bool m_UseCustomVertexStreams;
    bool usesNoiseSum;
    bool usesNoiseImpulse;
    // 0: the vertex format must be computed again.
    uint32_t streamListHash;
    uint32_t trailLightingWord;
    uint8_t m_VertexStreams[kParticleStreamListBytes];
    uint8_t activeStreams[kParticleStreamListBytes];
    uint16_t vertexStride;
    uint16_t recordStride;
    uint16_t uvStreamCount;
    // The largest extent length of the meshes drawn; the system's bounds scale sizes by it.
    float largestMeshExtent;

    void SetDefaults();
};

struct ParticleMeshEntry
{
    uint32_t sourceIndexFormat; // 1: 32-bit source indices
    uint32_t indexCount;
    const void* indexData;
    // One reference held by the entry.
    SharedMeshData* mesh;
};

struct ParticleMeshList
{
    uint32_t meshCount;
    uint32_t totalVertexCount;
    uint32_t totalIndexCount;
    uint32_t outputIndexFormat; // 1: the job writes 32-bit indices
    ParticleMeshEntry entries[kParticleMaxMeshes];
    // The walk takes particles 0 .. takenParticles - 1 (array order); the builder draws those.
    uint32_t takenParticles;
};

// The mesh of a particle among count meshes (the pick both the list and the builders make).
uint32_t ChooseParticleMesh(uint32_t randomSeed, uint32_t meshCount);

// The vertex-limit walk over the particles in array order; fills the totals and taken count of
// list (whose entries and mesh count are set) and returns the overflow vertex total (0: none).
uint32_t WalkParticleMeshes(ParticleMeshList& list, const uint32_t* vertexCounts, const uint32_t* randomSeeds, uint32_t particleCount,
    uint32_t limit);

struct ParticleRenderData
{
    Matrix4x4f cameraMatrix;
    Matrix4x4f cameraToWorld;
    Matrix4x4f simulationToWorld;
    Matrix4x4f simulationToCamera;
    Matrix4x4f localAlignment;
    Vector3f cameraVelocity;
    // Tiles in x (bits 0..11), in y (12..23), the sheet flags (24..31).
    uint32_t tileWord;
    float depthRow[4];
    float sizeLimitSlopes[2];
    float sizeLimitOffsets[2];
    float frameCount;
    float reciprocalTiles[2];
    Vector3f flatAxisA;
    Vector3f flatAxisB;
    float bendWeight;
    Vector3f baseNormal;
    Vector3f systemScale;
};

enum : uint32_t
{
    kSheetFlagChannelMask = 0x3F,
    kSheetFlagFrameValues = 0x40,
    kSheetFlagRandomFlips = 0x80,
};

// What the render nodes draw: where the jobs put this renderer's geometry in this pass.
struct ParticleDrawState
{
    DynamicGeometryChunk chunk;
    uint32_t firstVertexByte;
    uint32_t firstIndexByte;
    uint32_t particleCount;
    ParticleMeshList meshList;
    VertexFormat* vertexFormat;
    uint32_t vertexStride;
    DynamicGeometryChunk trailChunk;
    uint32_t trailVertexCount;
    uint32_t trailFirstVertexByte;
    uint8_t trailLighting;

    void Clear();
};

// MeshParticleVertexLimit: 65535 without 32-bit index buffers.
uint32_t GetMeshParticleVertexLimit();

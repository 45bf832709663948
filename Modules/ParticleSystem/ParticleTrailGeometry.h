// Trail geometry: the job that turns each particle's recorded path, or lines through the particles
// themselves (ribbons), into camera-facing triangle strips in the trail batch's chunk. The strip
// shape comes from the line service (Runtime/Effects/LineBuilder); this side chooses and orders the
// points, gives each its width, colour and u, and keeps to the vertex count the draw path sized.
#pragma once

#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemModules;
struct LineBuildData;

struct TrailGeometryJobData
{
    MemLabel systemLabel;
    // One reference held by the job.
    ParticleSystemParticles* particles;
    const ParticleSystemModules* modules;
    // Simulation space (or the world, for world-space history) to camera space.
    Matrix4x4f facingMatrix;
    Matrix4x4f inverseCameraMatrix;
    Matrix4x4f localToWorld;
    Vector3f systemScale;
    bool meshes;
    bool worldSpaceHistory;
};

struct TrailParticleAttributes
{
    float widthRandom;
    float colorRandom;
    float width;
    ColorRGBA8 color;
};
static_assert(sizeof(TrailParticleAttributes) == 16, "four words");

void ComputeTrailParticleAttributes(TrailParticleAttributes& out, const ParticleSystemParticles& particles, size_t index,
    const TrailGeometryJobData& job, float widthScale);

// The vertices a system's trail job writes: ribbons take 2 per particle and 2 per ribbon (twice
// that when ribbons split by source), per-particle trails what the trail module counted.
uint32_t GetTrailJobVertexCount(const ParticleSystemModules& modules, const ParticleSystemParticles& particles);

// Job function of the trail batch (its records are the device's requests).
void TrailGeometryJob(void* records, unsigned index);

// The two vertices of point i of a prepared strip (v 1 and v 0 across it, in build space carried
// through toOutput), one more for the strip's first and last point so strips join degenerately.
void EmitTrailPoint(uint32_t i, uint8_t*& cursor, const Matrix4x4f& toOutput, const LineBuildData& line, float width, ColorRGBA8 color, float u);
void EmitTrailPointLit(uint32_t i, uint8_t*& cursor, const Matrix4x4f& toOutput, const LineBuildData& line, float width, ColorRGBA8 color, float u);

// The draw path's records: the per-job scratch, the geometry job data, the job batch the device
// hands to the job functions, and the builders the geometry job runs.
#pragma once

#include "Modules/ParticleSystem/ParticleGeometry.h"
#include "Modules/ParticleSystem/ParticleRenderTypes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemModules;

// Colours (4 bytes per particle), frame values (one float) and the sort list (8 bytes), in one
// block of whole groups of four particles.
struct ParticleGeometryScratch
{
    ColorRGBA32* colors;
    float* frameValues;
    ParticleSortEntry* sortList;
    void* block;

    // False when the block cannot be had; a count of 0 allocates nothing.
    bool Allocate(size_t particleCount, bool needsFrameValues, bool needsSortList);
    void Release();
};

struct ParticleGeometryJobData
{
    MemLabel systemLabel;
    ParticleRenderData renderData;
    ParticleMeshList meshList;
    ParticleRenderSettings settings;
    // Null for the index-pattern job; one reference held by the job otherwise.
    ParticleSystemParticles* particles;
    const ParticleSystemModules* modules;
};

// One batch: the header sits just before the records the device receives, so a job finds its
// data from the record pointer alone.
struct GeometryJobBatch
{
    DynamicGeometryJobRequest* records;
    void* jobData;
    int32_t jobCount;
    bool trails;
};

// Job data of the geometry batch (ParticleGeometryJobData) or of the trail batch
// (TrailGeometryJobData).
GeometryJobBatch* AllocateGeometryJobBatch(int32_t capacity, bool trails);
GeometryJobBatch* GeometryJobBatchOf(void* records);
// Whether job index got memory to write: a device without chunk memory hands out bare offsets, so
// the batch's first range (at offset 0) is null then and the others are no pointers at all.
bool GeometryJobHasMemory(const GeometryJobBatch& batch, unsigned index);
void FreeGeometryJobBatch(void* records);
void ParticleGeometryJob(void* records, unsigned index);

// Billboards of render modes 0..3 into vertices; nothing for other modes.
void SelectAndBuildBillboards(uint8_t* vertices, const ParticleRenderData& data, const ParticleRenderSettings& settings,
    const ParticleSystemModules& modules, const ParticleSystemParticles& particles, const ParticleGeometryScratch& scratch);
// Mesh particles: vertices and indices of the list's particles, in draw order.
void BuildMeshParticleGeometry(uint8_t* vertices, void* indices, const ParticleRenderData& data, const ParticleRenderSettings& settings,
    const ParticleSystemModules& modules, const ParticleSystemParticles& particles, const ParticleGeometryScratch& scratch,
    const ParticleMeshList& list);
// Frame values are needed when the texture sheet has more than one tile or runs in sprite mode.
bool ParticleNeedsFrameValues(const ParticleSystemModules& modules);
// The shared quad pattern: six indices per four vertices, for indexCount indices.
void WriteQuadIndexPattern(uint16_t* indices, uint32_t indexCount);

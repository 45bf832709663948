// Instanced draws from an instancing layout: the per-instance buffers are sized and opened for a
// batch, filled (on the drawing thread in graphics-jobs modes 3 and 4, else in a job whose fence
// the upload waits for), closed, and the batch drawn. Explicit draws of one mesh with a matrix
// array, and the render loops' runs of render nodes, several of which share one buffer fill.
#pragma once

#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/RenderLoops/Instancing/InstanceDataFill.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"

#include <cstdint>

class GfxDevice;
class PropertySheet;
class RenderNodeQueue;
struct DrawBuffersRange;
struct MeshBuffers;

// Draws range once per batch of at most the layout's maximum count; the instances and their
// transforms are the block's "kavri_ObjectToWorldArray" (without it nothing is drawn). The range's
// first-instance field keeps the caller's value.
void DrawMeshInstancedWithLayout(GfxDevice& device, const InstancingLayout& layout, PropertySheet& propertyBlock, const MeshBuffers& mesh,
    const DrawBuffersRange& range, uint32_t channels);

// A run of consecutive instances drawn with one geometry set-up, at an offset inside a buffer fill.
struct InstancedDrawRun
{
    uint32_t first;
    uint32_t count;
    uint32_t offset;
    bool needsSetup;
};
// Splits the instances into runs: an instance joins its run while its node has the run's geometry
// and sub-mesh and the buffer fill has room; a fill never exceeds maxInstances.
void SplitInstancedRuns(const RenderNodeQueue& queue, const RenderNodeBatchPair* instances, uint32_t count, uint32_t maxInstances,
    dynamic_array<InstancedDrawRun>& outRuns);
// The render loops' batch of nodes; prepare sets up each run's geometry ("kavri_BaseInstanceID" =
// run offset + 0.5 tells the shader where the run's values start).
void DrawRenderNodesInstanced(GfxDevice& device, const InstancingLayout& layout, const RenderNodeQueue& queue,
    const RenderNodeBatchPair* instances, uint32_t count, uint32_t channels, InstancedNodePreparation prepare);

// Copy everything the fill reads into a job record and schedule it.
void ScheduleRenderNodeInstanceFill(const InstancingLayout& layout, JobFence& outFence, uint8_t* const* blocks, uint32_t start, uint32_t count,
    const InstanceNodeSource& source);
// The property block is kept alive by a reference the job drops.
void ScheduleMeshInstanceFill(const InstancingLayout& layout, JobFence& outFence, uint8_t* const* blocks, uint32_t start, uint32_t count,
    const Matrix4x4f* matrices, PropertySheet& propertyBlock);

// Whether fills run on the drawing thread (graphics-jobs modes 3 and 4, or no job queue).
bool InstanceFillRunsInline();

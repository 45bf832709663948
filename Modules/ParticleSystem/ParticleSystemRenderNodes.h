// The particle renderer's render nodes: a flat copy of the draw state per node, and the draws of
// the chunk ranges the geometry and trail jobs wrote in the same pass.
#pragma once

#include "Modules/ParticleSystem/ParticleRenderTypes.h"
#include "Runtime/Graphics/RenderNode.h"

#include <cstdint>

class ParticleSystemRenderer;

struct ParticleNodeData
{
    ParticleDrawState state;
    uint32_t renderMode;
    int32_t maskInteraction;
    // The trail lighting word XOR the stream-list hash: nodes of one key share a layout.
    uint32_t batchKey;
};

void RegisterParticleRenderNodeExtraction();

// Fills the particle part of a node the queue already filled from the renderer; false without
// room in the pages.
bool FillParticleRenderNode(RenderNode& node, const ParticleSystemRenderer& renderer, PagedBumpAllocator& allocator);

// The chunk ranges of one billboard draw: slices of at most 16384 quads sharing the first index.
// Returns the number of ranges written (at most ceil(particles / 16384)).
int32_t AppendBillboardRanges(const ParticleDrawState& state, DynamicChunkRange* out);

// The draw callbacks: batch and single draws, mesh and billboard rows, mask interactions 0, 1, 2.
void DrawParticleBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
void DrawParticleMeshBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
void DrawParticleNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subset);
void DrawParticleMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subset);

// The shared trail vertex formats (24- and 52-byte vertices).
VertexFormat* GetParticleTrailVertexFormat(bool lit);

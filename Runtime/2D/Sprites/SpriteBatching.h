// How a run of sprite nodes is cut into batches: a sprite is drawn alone when it has no indices,
// more than 300 vertices, more than 900 vertex channels for the pass, or 32,000 indices or more;
// the others join a batch while their mask interaction and used channels are the same and the
// batch stays within 65,535 vertices and 32,000 indices.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSpriteBatchMaxSpriteVertices = 300;
inline constexpr uint32_t kSpriteBatchMaxSpriteChannelUnits = 900;
inline constexpr uint32_t kSpriteBatchMaxVertices = 65535;
inline constexpr uint32_t kSpriteBatchMaxIndices = 32000;

struct SpriteBatchItem
{
    uint32_t vertexCount;
    uint32_t indexCount;
    // The mesh's channels the pass uses.
    uint32_t usedChannels;
    int32_t maskInteraction;
};

// Whether the sprite may be batched at all.
bool IsSpriteBatchable(const SpriteBatchItem& item);
// Whether next joins a batch that begins with first and holds the totals so far.
bool CanJoinSpriteBatch(const SpriteBatchItem& first, uint32_t batchVertices, uint32_t batchIndices, const SpriteBatchItem& next);

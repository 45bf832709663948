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

// The number of channels in a mask (inline: it runs for every sprite of a run).
inline uint32_t SpriteBatchChannelCount(uint32_t mask)
{
    mask = mask - ((mask >> 1) & 0x55555555u);
    mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
    return (((mask + (mask >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// Whether the sprite may be batched at all.
inline bool IsSpriteBatchable(const SpriteBatchItem& item)
{
    return item.indexCount != 0 && item.vertexCount <= kSpriteBatchMaxSpriteVertices &&
        uint64_t(item.vertexCount) * SpriteBatchChannelCount(item.usedChannels) <= kSpriteBatchMaxSpriteChannelUnits &&
        item.indexCount < kSpriteBatchMaxIndices;
}

// Whether next joins a batch that begins with first and holds the totals so far.
inline bool CanJoinSpriteBatch(const SpriteBatchItem& first, uint32_t batchVertices, uint32_t batchIndices, const SpriteBatchItem& next)
{
    return next.maskInteraction == first.maskInteraction && next.usedChannels == first.usedChannels && IsSpriteBatchable(next) &&
        uint64_t(batchVertices) + next.vertexCount <= kSpriteBatchMaxVertices && uint64_t(batchIndices) + next.indexCount <= kSpriteBatchMaxIndices;
}

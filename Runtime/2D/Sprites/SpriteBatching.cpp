// The sprite batching limits.
#include "Runtime/2D/Sprites/SpriteBatching.h"

#include <bit>

// Decides by bit counts and fixed limits whether a sprite can be batched and whether it joins a
// running batch; the batch totals are added in 64 bits, so a large total cannot wrap round and
// pass a limit.
bool IsSpriteBatchable(const SpriteBatchItem& item)
{
    const uint32_t channels = uint32_t(std::popcount(item.usedChannels));
    return item.indexCount != 0 && item.vertexCount <= kSpriteBatchMaxSpriteVertices &&
        uint64_t(item.vertexCount) * channels <= kSpriteBatchMaxSpriteChannelUnits && item.indexCount < kSpriteBatchMaxIndices;
}

bool CanJoinSpriteBatch(const SpriteBatchItem& first, uint32_t batchVertices, uint32_t batchIndices, const SpriteBatchItem& next)
{
    return IsSpriteBatchable(next) && next.maskInteraction == first.maskInteraction && next.usedChannels == first.usedChannels &&
        uint64_t(batchVertices) + next.vertexCount <= kSpriteBatchMaxVertices && uint64_t(batchIndices) + next.indexCount <= kSpriteBatchMaxIndices;
}

// The sprite batching cases: who is drawn alone, who joins whom.
#include "Runtime/2D/Sprites/SpriteBatching.h"

#include <gtest/gtest.h>

// Runs two tables of cases through the batching rules: one asks whether a single sprite is
// batchable, the other whether a sprite joins a batch with given totals. Rows sit just on and just
// past a limit, so a changed comparison shows up as one named failure.
TEST(SpriteBatching, AloneOrTogetherByTheLimitsAndTheMaskInteraction)
{
    constexpr uint32_t kFourChannels = 0x1 | 0x2 | 0x8 | 0x10;
    constexpr uint32_t kTwoChannels = 0x1 | 0x8;
    struct Alone
    {
        const char* what;
        SpriteBatchItem item;
        bool batchable;
    };
    // Four channels at 225 vertices reach exactly 900 and pass; 226 give 904 and fail, though both
    // are below 300 vertices.
    const Alone alone[] = {
        {"a quad", {4, 6, kTwoChannels, 0}, true},
        {"no indices", {4, 0, kTwoChannels, 0}, false},
        {"301 vertices", {301, 300, kTwoChannels, 0}, false},
        {"300 vertices, 2 channels", {300, 300, kTwoChannels, 0}, true},
        {"225 vertices x 4 channels = 900", {225, 300, kFourChannels, 0}, true},
        {"226 vertices x 4 channels = 904", {226, 300, kFourChannels, 0}, false},
        {"32,000 indices", {300, 32000, kTwoChannels, 0}, false},
    };
    for (const Alone& c : alone)
        EXPECT_EQ(IsSpriteBatchable(c.item), c.batchable) << c.what;

    struct Join
    {
        const char* what;
        SpriteBatchItem first;
        uint32_t vertices, indices;
        SpriteBatchItem next;
        bool joins;
    };
    // 200 x 4 = 800 stays within 900 for one sprite. Two of them join, because the channel limit
    // is per sprite and not per batch.
    const SpriteBatchItem twoHundred = {200, 300, kFourChannels, 0};
    // 65531 + 4 = 65535 still fits, 65532 + 4 does not; 31995 + 6 = 32001 passes the index limit.
    const Join joins[] = {
        {"two 200-vertex sprites at 4 channels (800 each)", twoHundred, 200, 300, twoHundred, true},
        {"another mask interaction", {4, 6, kTwoChannels, 0}, 4, 6, {4, 6, kTwoChannels, 1}, false},
        {"another channel set", {4, 6, kTwoChannels, 1}, 4, 6, {4, 6, kFourChannels, 1}, false},
        {"the batch's vertex limit", {4, 6, kTwoChannels, 0}, 65532, 6, {4, 6, kTwoChannels, 0}, false},
        {"up to the vertex limit", {4, 6, kTwoChannels, 0}, 65531, 6, {4, 6, kTwoChannels, 0}, true},
        {"the batch's index limit", {4, 6, kTwoChannels, 0}, 8, 31995, {4, 6, kTwoChannels, 0}, false},
        {"an unbatchable next", {4, 6, kTwoChannels, 0}, 4, 6, {301, 6, kTwoChannels, 0}, false},
    };
    for (const Join& c : joins)
        EXPECT_EQ(CanJoinSpriteBatch(c.first, c.vertices, c.indices, c.next), c.joins) << c.what;
}

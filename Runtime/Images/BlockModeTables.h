// Constant mode, partition, anchor and weight tables of the BC6H and BC7 block formats, with the
// values those published block formats define; the software block decoders read them.
#pragma once

#include <cstdint>

struct BC6HChannelBits
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t zero;
};

struct BC6HModeInfo
{
    uint8_t modeNumber;
    uint8_t twoRegions;
    uint8_t transformed;
    uint8_t indexBits;
    BC6HChannelBits endpointBits;     // the first endpoint
    BC6HChannelBits deltaBits[3];     // second, third and fourth endpoints
};

inline constexpr int kBC6HModeCount = 14;
// In the order 0, 1, 2, 6, 10, 14, 18, 22, 26, 30 (two regions), then 3, 7, 11, 15 (one region).
extern const BC6HModeInfo BC6HModeTable[kBC6HModeCount];
// Position of a mode value (the 2 or 5 mode bits) in BC6HModeTable, or -1 for a reserved value.
int FindBC6HModeIndex(uint32_t modeBits);

struct BC7ModeInfo
{
    uint8_t subsetsMinusOne;
    uint8_t partitionBits;
    uint8_t pBits;              // p-bits in the block: one per endpoint, or one per subset when shared
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t indexBits;
    uint8_t secondaryIndexBits;
    uint8_t colorBits[3];
    uint8_t alphaBits;
    uint8_t endpointPrecision[4]; // red, green, blue, alpha, p-bit included
};
static_assert(sizeof(BC7ModeInfo) == 15, "one BC7 mode row is 15 bytes");

inline constexpr int kBC7ModeCount = 8;
extern const BC7ModeInfo BC7ModeTable[kBC7ModeCount];

// Subset of each texel (row by row) for the 64 two-subset and the 64 three-subset partitions; BC6H
// uses the first 32 two-subset ones.
extern const uint8_t kBlockPartitions2[64][16];
extern const uint8_t kBlockPartitions3[64][16];
// The texel whose index is one bit shorter in subset 1 (two subsets), and in subsets 1 and 2 (three).
extern const uint8_t kBlockAnchors2[64];
extern const uint8_t kBlockAnchors3Second[64];
extern const uint8_t kBlockAnchors3Third[64];

// Interpolation weights out of 64 for 2-, 3- and 4-bit indices.
extern const uint8_t kBlockWeights2[4];
extern const uint8_t kBlockWeights3[8];
extern const uint8_t kBlockWeights4[16];

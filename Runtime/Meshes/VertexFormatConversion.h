// Moves selected vertex channels from one buffer layout to another, converting each channel from
// its source format and dimension to its destination's.
#pragma once

#include "Runtime/Meshes/VertexChannels.h"

#include <cstdint>

// For each channel of the mask, n elements from the source layout to the destination layout;
// only the destination channel's bytes are written. Unsupported format pairs are reported and the
// channel is skipped.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
    const ChannelInfo* sourceChannels, const uint8_t* sourceData, const StreamInfo* destinationStreams,
    const ChannelInfo* destinationChannels, uint8_t* destinationData);

// The half values nearest to byte / 255 and to signed byte / 127 (indexed by the byte).
const uint16_t* GetUNorm8ToHalfTable();
const uint16_t* GetSNorm8ToHalfTable();

// The device's half of vertex declarations: the provider the vertex formats ask (installed by a
// static registration of this file's source), and the default vertex stream a draw appends for
// channels a shader reads but no mesh stream holds.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;

// The provider in force in the linked engine: the capabilities' default-channel mask, and the
// backend device's (or the calling thread's) declaration for a layout.
const struct VertexDeclarationProvider* GetDeviceVertexDeclarationProvider();

// A list of draw streams that a default stream may be appended to (four at most).
struct DrawStreamList
{
    int32_t count;
    VertexStreamSource streams[4];
};

// When (required AND NOT available AND the capabilities' default-channel mask) is not empty,
// appends the device's kind-0 default buffer for that many vertices; at most one stream per call.
void AddDefaultVertexStream(GfxDevice& device, DrawStreamList& streams, uint32_t vertexCount, uint32_t requiredChannels,
    uint32_t availableChannels);
// The draw reaches base vertex + first vertex + vertex count.
void AddDefaultVertexStream(GfxDevice& device, DrawStreamList& streams, const DrawBuffersRange& range, uint32_t requiredChannels,
    uint32_t availableChannels);

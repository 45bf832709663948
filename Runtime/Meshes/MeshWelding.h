// Tolerance welding of a mesh's vertex data: the channel list of every present channel, with an
// optional per-vertex tag that keeps differently tagged vertices apart.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/VertexWelding.h"

#include <cstdint>

class VertexData;

// tags is used only when it holds one entry per vertex. The caller rebuilds its vertex data from
// out.keptVertices (RemapVertexDataChannels) and renumbers its indices through out.remap.
void WeldVertexData(const VertexData& vertexData, const dynamic_array<uint32_t>* tags, float tolerance, WeldResult& out);

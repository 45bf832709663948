// The deep copy of a mesh's shared geometry record, for the owners that copy before they write
// (meshes and sprite render data).
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

struct SharedMeshData;

// A private copy (reference count 1) of the block, allocated with label, keeping the source's
// label word; null when the allocation fails.
SharedMeshData* CopySharedMeshData(const SharedMeshData& source, MemLabel label);

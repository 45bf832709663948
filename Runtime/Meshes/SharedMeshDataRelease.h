// The release of a mesh's shared geometry record, for code that holds a reference without
// seeing the mesh (the graphics devices drop the reference an upload gave them).
#pragma once

struct SharedMeshData;

// Drops one reference; the last one frees the record with its label.
void ReleaseSharedMeshData(SharedMeshData* data);

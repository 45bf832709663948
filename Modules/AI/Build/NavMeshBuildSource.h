// The build source and markup records scripts exchange with the runtime builder, at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the binary layout of two plain records, a source and a markup, and the numbers a source's
// shape can take, with compile-time checks that stop the build when a size or a checked offset
// moves.
enum NavMeshBuildSourceShape : int32_t
{
    kNavMeshSourceMesh = 0,
    kNavMeshSourceTerrain = 1,
    kNavMeshSourceBox = 2,
    kNavMeshSourceSphere = 3,
    kNavMeshSourceCapsule = 4,
    kNavMeshSourceModifierBox = 5,
};

struct NavMeshBuildSource
{
    float transform[16];
    float size[3];
    int32_t shape;
    int32_t area;
    int32_t instanceID;
    int32_t componentID;
};
static_assert(sizeof(NavMeshBuildSource) == 92, "exchanged with scripts as 92-byte records");
// 64 bytes of transform plus 12 of size.
static_assert(offsetof(NavMeshBuildSource, shape) == 76, "stored layout");
static_assert(offsetof(NavMeshBuildSource, componentID) == 88, "stored layout");

struct NavMeshBuildMarkup
{
    // Nonzero makes area count; at 0 area is not read.
    int32_t overrideArea;
    int32_t area;
    int32_t ignoreFromBuild;
    int32_t root;
};
static_assert(sizeof(NavMeshBuildMarkup) == 16, "exchanged with scripts as 16-byte records");

// Scripts' reading and building of a mesh's blend shapes: look-ups by name and hash, frame
// queries, frame appending (Mesh::AddBlendShapeFrame and Mesh::GetBlendShapeFrameVertices,
// defined in BlendShapeEditing.cpp), and the blend of up to four vertices for particle emission.
//
// The checks return the message of the argument exception the scripting binding raises (null
// when the call may go on); nothing here raises or logs, and a refused call changes nothing.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstdint>

class BlendShapeData;
struct SkinMeshInfo;

inline constexpr const char* kBlendShapeIndexOutOfRangeMessage = "Blend shape index out of range.";
inline constexpr const char* kBlendShapeFrameIndexOutOfRangeMessage = "Blend shape frame index out of range.";
inline constexpr const char* kAddBlendShapeArraySizeMessage = "AddBlendShape() input arrays size must match mesh vertex count";
inline constexpr const char* kBlendShapeNameExistsMessage = "Blend shape name already exists";
// The wording scripts have always matched on, spelling included.
inline constexpr const char* kBlendShapeFrameWeightMessage = "Blend shape frame weight must be greather than previous frame weight";
inline constexpr const char* kGetBlendShapeFrameVerticesSizeMessage =
    "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";

// Deltas of this length or below count as no movement.
inline constexpr float kBlendShapeDeltaEpsilon = 0.00001f;

// A caller's array of deltas: data null means not given (count is then ignored).
struct BlendShapeDeltaArray
{
    const Vector3f* data = nullptr;
    uint32_t count = 0;
};
struct BlendShapeDeltaOutput
{
    Vector3f* data = nullptr;
    uint32_t count = 0;
};

// Shape index outside [0, shape count) gives the index message.
const char* CheckBlendShapeIndex(const BlendShapeData& data, int32_t shapeIndex);
// Both index checks; a frame whose weight or record lies outside the arrays counts as out of range.
const char* CheckBlendShapeFrameIndex(const BlendShapeData& data, int32_t shapeIndex, int32_t frameIndex);
// The weight at which the frame applies fully (checked as above; 0 when refused).
const char* GetBlendShapeFrameWeight(const BlendShapeData& data, int32_t shapeIndex, int32_t frameIndex, float& weight);

// The particle system's placement on a skinned mesh: the record's current blend weights applied to
// the four vertices. positions and normals are four x values, then four y, then four z.
void ApplyBlendShapesToFourVertices(const SkinMeshInfo& info, const int32_t vertexIndices[4], float positions[12], float normals[12]);

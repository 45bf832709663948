// Copies between a skeleton pose and the position, rotation and scale values of a value array,
// through one binding per node: the whole pose or a chain of nodes, both ways, and the pose as
// affine matrices. Values are copied as whole four-component vectors, unconverted.
#pragma once

#include <cstdint>

struct MatrixPose;
struct Skeleton;
struct SkeletonPose;
struct ValueArray;

// The indices of a node's values in the array's position, quaternion and scale groups; -1 for none.
struct TransformValueBinding
{
    int32_t m_PositionIndex = -1;
    int32_t m_RotationIndex = -1;
    int32_t m_ScaleIndex = -1;
};
static_assert(sizeof(TransformValueBinding) == 12, "three 32-bit indices");

// Nodes from firstNode on whose skip entry is -1 (every node without a skip map) take their
// values, missing parts from the default pose. Indices outside the value groups count as missing.
void ValueArrayToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueBinding* bindings, SkeletonPose& out, const int32_t* skipMap, uint32_t firstNode);
void ValueArrayToMatrixPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueBinding* bindings, MatrixPose& out, const int32_t* skipMap, uint32_t firstNode);
// The chain from below the stop node down to the node, parents first; node n uses binding
// nodeToBinding[n] and the default pose's element of that index.
void ValueArrayToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueBinding* bindings, const int32_t* nodeToBinding, SkeletonPose& out, int32_t node, int32_t stopNode);
void SkeletonPoseToValueArray(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueBinding* bindings, ValueArray& values);
void SkeletonPoseToValueArrayChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueBinding* bindings, const int32_t* nodeToBinding, ValueArray& values, int32_t node, int32_t stopNode);

// Skeleton poses: one xform per node of a skeleton, relative to the parent (local) or to the
// skeleton's root space (global), and their matrix form. Allocation, copies (whole, scattered, by
// node id), local and global conversions of a whole pose or of one chain, the rotation-only
// conversions, matrices, and the global rotation of a node under mirroring scales.
//
// Whole-pose passes run in node order, parents before children. They visit the nodes that the
// skeleton and both poses hold; a node without a valid earlier parent is taken as a root.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;
struct Skeleton;

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_Count, "m_Count", transfer);
        TransferBlobArray(m_X, m_Count, "m_X", transfer);
    }
};

// Columns c0..c2 are the rotation axes times the scale (fourth components 0), c3 the translation.
struct AffineMatrix
{
    float4 c0{1.0f, 0.0f, 0.0f, 0.0f};
    float4 c1{0.0f, 1.0f, 0.0f, 0.0f};
    float4 c2{0.0f, 0.0f, 1.0f, 0.0f};
    float4 c3{0.0f, 0.0f, 0.0f, 0.0f};
};

struct MatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<AffineMatrix> m_X;
};

static_assert(sizeof(SkeletonPose) == 8 && sizeof(MatrixPose) == 8, "a pose is a count and an offset");
static_assert(sizeof(AffineMatrix) == 64 && alignof(AffineMatrix) == 16, "four 16-byte columns");

// Identity transforms for every node of the skeleton (null offset for none); null without memory.
SkeletonPose* AllocateSkeletonPose(const Skeleton& skeleton, AnimationAllocator& allocator);
void FreeSkeletonPose(SkeletonPose* pose, AnimationAllocator& allocator);
MatrixPose* AllocateMatrixPose(const Skeleton& skeleton, AnimationAllocator& allocator);
void FreeMatrixPose(MatrixPose* pose, AnimationAllocator& allocator);
AffineMatrix IdentityAffineMatrix();
AffineMatrix XformToMatrix(const xform& x);
// P * C for affine matrices.
AffineMatrix MultiplyAffine(const AffineMatrix& parent, const AffineMatrix& child);

// Copies, source first, over the elements both poses hold.
void PoseCopy(const SkeletonPose& source, SkeletonPose& destination);
void PoseToMatrices(const SkeletonPose& source, MatrixPose& destination);
// destination[index[k]] = source[k]; indices outside the destination are skipped.
void PoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index);
void PoseToMatricesAtIndices(const SkeletonPose& source, MatrixPose& destination, uint32_t count, const int32_t* index);
// Each source node's transform to the first destination node with its id.
void PoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, SkeletonPose& destination);
void PoseToMatricesByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, MatrixPose& destination);

// The two poses may be one pose.
void PoseLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// Reads only the global pose: the two must be different poses (asserted; nothing converted).
void PoseGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// From the stop node down to the node (from the root when the stop node is no ancestor).
void PoseLocalToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stopNode);
// From the node up to the stop node (to the root when the stop node is no ancestor).
void PoseGlobalToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stopNode);
void MatrixPoseLocalToGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global);
void MatrixPoseLocalToGlobalChain(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global, int32_t node, int32_t stopNode);
// Rotations only (normalised); t and s of the output stay.
void PoseLocalToGlobalRotations(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void PoseLocalToGlobalRotationsChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stopNode);
void PoseGlobalToLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void PoseGlobalToLocalRotationsChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stopNode);
// The node's rotation accumulated up to the root, each ancestor's negative scale components
// reflecting what lies below it; not normalised.
float4 NodeGlobalRotationMirrored(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

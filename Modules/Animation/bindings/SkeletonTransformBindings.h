// Skeleton nodes connected to the transforms under an animated root by their path hashes: the walk
// that lists every transform with its path and node, the bindings of the nodes a humanoid needs
// (with the pose they had when bound), the exposed children of an optimised hierarchy, and the
// skeleton pose read from and written to those transforms. Destroyed transforms are forgotten.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class AnimationAllocator;
class Object;
class Transform;
struct AvatarConstant;
struct SkeletonPose;

struct TransformPathEntry
{
    uint32_t pathHash;
    Transform* transform;
    // -1 when the path is no node of the avatar's skeleton.
    int32_t node;
};

// Pre-order (parents first, children in order) from transform, whose path is the register's. The
// node is searched among the skeleton's ids with useSkeleton, else among the avatar's name ids.
void CollectTransformPaths(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar, bool useSkeleton);
void CollectTransformPathsWithSkeleton(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar);

struct ExposedTransform
{
    Transform* transform;
    int32_t skeletonNode;
    // The node of its skinned mesh's root bone when the skeleton has it, else its own node.
    int32_t referenceNode;
};

struct SkeletonTransformBindings
{
    uint32_t nodeCount = 0;
    // Per node, the transform that drives it; null for none.
    Transform** nodeTransforms = nullptr;
    int32_t rootObjectID = 0;
    uint32_t exposedCount = 0;
    ExposedTransform* exposedTransforms = nullptr;
    // The bound transforms' local positions and rotations when bound.
    SkeletonPose* defaultPose = nullptr;
};

// The hips, their ancestors and every human bone, each driven by the first transform met with the
// node's path; a generic avatar binds nothing. Null without memory.
SkeletonTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator);
// The root's direct children that have a node, or a skinned mesh whose root bone is one.
SkeletonTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator);
void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, AnimationAllocator& allocator);

// Local positions and rotations of the bound nodes; scale is left alone.
void ReadSkeletonPose(const SkeletonTransformBindings& bindings, SkeletonPose& pose);
// The NoQueue setters from node 1 (skipRoot) or 0; scale is never written, nothing is queued.
void WriteSkeletonPose(const SkeletonTransformBindings& bindings, const SkeletonPose& pose, bool skipRoot, uint64_t mask);
void QueueTransformChanges(Transform& transform);

// Index in the avatar's name ids, or -1.
int32_t FindSkeletonNameIndex(const AvatarConstant& avatar, uint32_t hash);
// The first entry with the path hash or the node; -1 for none.
int32_t FindTransformPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t hash);
int32_t FindTransformPathEntryByNode(const dynamic_array<TransformPathEntry>& entries, int32_t node);

// Nulls every slot of the object and removes its callback (a living object would otherwise keep
// one into bindings that outlive their knowledge of it).
void ClearSkeletonTransform(SkeletonTransformBindings& bindings, Object* object);
void UnregisterSkeletonTransformCallbacks(SkeletonTransformBindings& bindings);
// Event kind 2 (being destroyed) clears the transform's slots.
void OnSkeletonTransformEvent(void* bindings, Object* object, int eventKind);

// The transform's local value of an attribute code: 3 floats of position, 4 of rotation, 3 of
// scale, or 3 Euler angles in degrees (order 4); nothing for another code. The count written.
int ReadTransformValue(const Transform& transform, uint32_t attribute, float* out);

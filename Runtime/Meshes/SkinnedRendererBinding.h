// SkinnedRendererBinding: where in the renderer's transform hierarchy the transforms a skinned
// renderer depends on live (its root bone, every bone and their ancestors, parents first), with
// the mesh's per-bone bounds and the renderer's local bounds, so that bone matrices and bounds are
// computed from the hierarchy's local values without touching Transform components.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cstdint>

struct AnimatorPoseJob;
class Matrix4x4f;
class SkinnedMeshRenderer;
class Transform;

enum SkinnedBindingKind : uint8_t
{
    kSkinnedBindingBoneTransforms = 0,
    kSkinnedBindingAnimatorPose = 1,
};

// One block: this header, then the arrays it points at.
struct SkinnedRendererBinding
{
    uint8_t kind;
    // Draws with an unscaled world matrix: no mesh, a mesh with bone weights, or driven by cloth.
    bool skinned;
    bool multiBone;
    bool bonesResolved;
    bool boundsFromBones;
    // Instance id of the key game object: the lowest common ancestor of the root bone and the bones,
    // or the animator's game object.
    int32_t key;
    TransformHierarchyRef rendererTransform;
    int32_t rootSlot;
    // Animator kind: the bones' count plus one with bounds from the bones (entry 0 the world, entry
    // i bone i - 1, no list arrays), else 0.
    int32_t transformCount;
    int32_t boneCount;
    int32_t boundsCount;
    int32_t* parentIndices;
    int32_t* transformSlots;
    int32_t* boneToTransform;
    int32_t* boundsBoneIndex;
    AABB* boneBounds;
    AABB localAABB;
    // Animator kind: the world-matrix pose request inside the block, its output unset.
    AnimatorPoseJob* animatorPose;
};

// The header fields taken from the renderer, with the key transform's game object as key; the kind
// and the arrays are the builder's.
void InitSkinnedRendererBinding(SkinnedRendererBinding& binding, SkinnedMeshRenderer& renderer, Transform& keyTransform);

// List matrices of a bone-transform binding: entry 0 is base, entry e its parent's times the
// slot's local translation, rotation and scale.
void ComputeBindingMatrices(const SkinnedRendererBinding& binding, const Matrix4x4f& base, Matrix4x4f* out);

// The published 32-bit integer hash the binding buckets use.
uint32_t HashInstanceID(int32_t instanceID);

void OnSkinnedRendererTransformHierarchyChanged(const TransformHierarchyRef* refs, int32_t count);
void OnSkinnedBindingKeyHierarchyChanged(const TransformHierarchyRef* refs, int32_t count);

// Transform hierarchy optimisation: an Animator's bone transforms are removed (the Animator keeps
// the pose and skinned meshes take their matrices from it), keeping the exposed transforms as
// direct children of the avatar root; de-optimisation rebuilds the bones from the avatar.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Animator;
class GameObject;
class Transform;
struct HumanDescription;
struct Skeleton;

// The Animator has an avatar with a skeleton to keep the pose in.
bool IsAnimatorOptimizable(const Animator& animator);
// The transform the avatar's skeleton starts from: found by the skeleton's names below the
// Animator's transform, else the Animator's own transform.
Transform* GetAnimatorAvatarRoot(Animator& animator);

// The highest transforms of each branch below transform whose path (below the avatar root) is
// not a skeleton node: props hung on bones.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform, dynamic_array<Transform*>& list);
// Every descendant of transform that is not listed (and not below a listed one) moves under
// newParent keeping its world pose, depth first.
void MoveUnlistedDescendantsUnder(const dynamic_array<Transform*>& listed, Transform& newParent, Transform& transform);
// Depth first below transform, skipping the sorted excluded transforms; null when none matches.
Transform* FindTransformByNameExcluding(const dynamic_array<Transform*>& sortedExcluded, Transform& transform, const char* name);

void OptimizeTransformHierarchy(GameObject& gameObject, const char* const* exposedPaths, uint32_t count);
void DeoptimizeTransformHierarchy(GameObject& gameObject);
void RemoveUnneededTransforms(GameObject& gameObject, const HumanDescription& description, const char* const* exposedPaths, uint32_t count, bool keepSkinBones);

// Test seam: told of each game object just before the optimisation destroys it; null removes it.
typedef void (*HierarchyDestroyObserver)(GameObject& gameObject, void* user);
void SetHierarchyDestroyObserverForTests(HierarchyDestroyObserver observer, void* user);

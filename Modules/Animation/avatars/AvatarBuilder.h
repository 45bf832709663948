// AvatarBuilder: turns a game object's transform hierarchy and a HumanDescription into an
// Avatar's runtime constant and table of strings, generic (with an optional root-motion chain) or
// humanoid (human skeleton, bone indices, hands, limits). Every check runs before anything is
// built; the first failure ends the build with one message and leaves the avatar untouched.
#pragma once

#include "Modules/Animation/avatars/HumanDescription.h"

#include <cstdint>

class Avatar;
class GameObject;
class Transform;
struct AvatarConstant;
struct Skeleton;
struct SkeletonPose;

inline constexpr int32_t kAvatarTypeGeneric = 2;
inline constexpr int32_t kAvatarTypeHuman = 3;
// Options bits 8 to 15: collect only the transforms the description's skeleton names.
inline constexpr int32_t kAvatarOptionUseSkeletonNames = 256;

// A transform of the hierarchy being built from: its name, its '/'-joined path below the avatar
// root ("" for the root) and the transform (not owned).
struct NamedTransform
{
    EngineString m_Name{kMemString};
    EngineString m_Path{kMemString};
    Transform* m_Transform = nullptr;
};
typedef dynamic_array<NamedTransform> NamedTransformList;

const NamedTransform* FindNamedTransform(const NamedTransform* first, const NamedTransform* last, const EngineString& name);

namespace AvatarBuilder
{
    // The empty string on success; otherwise "AvatarBuilder '<game object>': <reason>".
    EngineString BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, int32_t avatarType, int32_t options);

    // The description alone: required bones, duplicate human bones, duplicate transforms.
    bool CheckHumanDescription(const HumanDescription& description, EngineString& error);

    bool CollectAvatarTransforms(GameObject& gameObject, NamedTransformList& transforms, NamedTransformList& humanTransforms,
        const HumanDescription& description, int32_t avatarType, bool useSkeletonNames, EngineString& error);
    void CollectTransformsBelow(Transform& transform, NamedTransformList& list, const dynamic_array<EngineString>& filter);
    void CollectTransformTree(Transform& transform, EngineString& path, NamedTransformList& list, const dynamic_array<EngineString>& filter);
    void CollectAncestors(Transform& transform, NamedTransformList& list, const dynamic_array<EngineString>& filter, bool includeSelf);
    void RemoveUnusedTransforms(NamedTransformList& list, const HumanDescription& description);
    bool CheckHumanTransforms(const HumanDescription& description, const NamedTransformList& list, Transform& root, EngineString& error);
    bool CheckSkeletonParents(const HumanDescription& description, const NamedTransformList& list, Transform& root, EngineString& error);

    int32_t FindTransformIndexByName(const NamedTransform* first, const NamedTransform* last, const EngineString& name);
    Transform* FindTransformByName(const EngineString& name, const NamedTransformList& list);
    Transform* GetHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& list);

    // Builds and hands the constant to the avatar; never fails once the checks passed.
    void BuildAvatarConstant(Avatar& avatar, const NamedTransformList& list, const HumanDescription& description, int32_t avatarType);
    void ReadLocalPose(SkeletonPose& pose, const NamedTransformList& list);
    // The reference pose (the human's) against the default pose (the scene at build time): one
    // line per body or finger bone from the left upper leg on that moved over a millimetre (in the
    // human's scale) and per other human node turned over 0.05 degrees. True when nothing differs.
    bool CheckPoseErrors(const AvatarConstant& constant, const NamedTransformList& list, EngineString& positionErrors, EngineString& rotationErrors);
    // Marks node's chain of parents up to and including ancestor. A chain that leaves the skeleton
    // (parent -1) before reaching the ancestor stops there instead of marking outside it; false then.
    bool MarkChainToAncestor(const Skeleton& skeleton, dynamic_array<uint8_t>& marks, int32_t node, int32_t ancestor);
}

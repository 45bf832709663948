// Test helper: the code-made humanoid rig as a hierarchy of game objects named after its nodes,
// under one root, with its avatar. The skeleton's ids become the nodes' path hashes, so the
// avatar binds the hierarchy as a loaded one would.
#pragma once

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <string>
#include <vector>

struct HumanoidScene
{
    Avatar* avatar = nullptr;
    // One game object per skeleton node; node 0 is the root.
    std::vector<GameObject*> nodes;
    GameObject* Root() const { return nodes.empty() ? nullptr : nodes[0]; }
};

// Null avatar in the result when the rig gives no avatar constant.
inline HumanoidScene MakeHumanoidScene(HumanoidRig& rig, SceneObjects& objects, const char* rootName)
{
    HumanoidScene scene;
    Skeleton& skeleton = rig.GetSkeleton();
    const uint32_t count = rig.GetNodeCount();
    std::vector<std::string> paths(count);
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        paths[i] = parent > 0 ? paths[parent] + "/" + rig.GetNames()[i] : rig.GetNames()[i];
    }
    for (uint32_t i = 0; i < count; ++i)
        skeleton.m_ID[i] = uint32_t(Animator::StringToHash(paths[i].c_str()));
    SkeletonPose* pose = rig.NewPose();
    AvatarConstant* constant = CreateAvatarConstant(&skeleton, pose, pose, &rig.GetHuman(), nullptr, -1, IdentityXform(), rig.GetAllocator());
    if (constant == nullptr)
        return scene;
    scene.avatar = objects.Make<Avatar>();
    scene.avatar->SetAsset(constant, AvatarStringTable());
    DestroyAvatarConstant(constant, rig.GetAllocator());

    GameObject* root = objects.MakeGameObject(rootName);
    scene.nodes.assign(count, root);
    for (uint32_t i = 1; i < count; ++i)
    {
        scene.nodes[i] = objects.MakeGameObject(rig.GetNames()[i].c_str(), scene.nodes[skeleton.m_Node[i].m_ParentId]);
        const xform& x = pose->m_X[i];
        scene.nodes[i]->GetTransform()->SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
        scene.nodes[i]->GetTransform()->SetLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
    }
    return scene;
}

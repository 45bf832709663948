// Skeleton bindings and the avatar side of the generic bindings on a real hierarchy with an avatar
// built by the runtime's constructors: paths against zlib's CRC-32, the nodes a humanoid needs
// (hips below intermediate nodes, the first of two equal paths), poses read and written, exposed
// children with a skinned mesh's root bone, destroyed bones, humanoid bones left to the human pose,
// and the optimised form's scale marks, constants and defaults.
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/BindingCacheTestSupport.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/bindings/TransformPathHash.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The reference value for path hashes, computed by zlib instead of the code under test. The
    // empty path, which is the root's, gives 0.
    uint32_t ZlibPathHash(const char* path)
    {
        if (path[0] == '\0')
            return 0;
        return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(path), uInt(std::strlen(path))));
    }

    // Root / Armature / Pelvis / Hips / {Spine / Prop, Spine}, and beside the armature a skinned
    // Body whose mesh's root bone is the hips, and a Lamp. The avatar's six nodes are the root, the
    // armature, the pelvis, the hips, the spine and the prop; its human has the hips and the spine.
    class SkeletonBindingsTest : public ::testing::Test
    {
    protected:
        // Indexed by skeleton node. Each path extends the one before it, so a node's parent is the
        // node at one index less.
        static constexpr const char* kNodePaths[] = {"", "Armature", "Armature/Pelvis", "Armature/Pelvis/Hips", "Armature/Pelvis/Hips/Spine", "Armature/Pelvis/Hips/Spine/Prop"};
        static constexpr uint32_t kNodes = 6;

        void SetUp() override
        {
            EnsureEngineClassesNumbered();
            root = objects.MakeGameObject("Root");
            armature = objects.MakeGameObject("Armature", root);
            pelvis = objects.MakeGameObject("Pelvis", armature);
            hips = objects.MakeGameObject("Hips", pelvis);
            // Made before its twin of the same name, so it is the earlier child of the hips and
            // the one expected to win node 4.
            spine = objects.MakeGameObject("Spine", hips);
            prop = objects.MakeGameObject("Prop", spine);
            spineTwin = objects.MakeGameObject("Spine", hips);
            body = objects.MakeGameObject("Body", root, false);
            lamp = objects.MakeGameObject("Lamp", root);
            mesh = objects.Make<Mesh>();
            // The hash of the hips' path, which is also the id of node 3, so the body can be tied
            // to the skeleton without being a node itself.
            mesh->SetRootBoneNameHash(ZlibPathHash(kNodePaths[3]));
            renderer = objects.Make<SkinnedMeshRenderer>();
            renderer->SetMesh(mesh);
            body->AddComponentInternal(renderer);
            // Six distinct heights: armature 0.25, pelvis 0.5, hips 0.75, spine 1, prop 1.25, twin
            // 1.5. A test can tell from a height which transform was read.
            float y = 0.0f;
            for (GameObject* g : {armature, pelvis, hips, spine, prop, spineTwin})
                g->GetTransform()->SetLocalPosition(Vector3f(0, y += 0.25f, 0));

            skeleton = CreateSkeleton(kNodes, 0, allocator);
            for (uint32_t i = 0; i < kNodes; ++i)
            {
                // A single chain: node 0 gets parent -1, node 1 gets 0, and so on to node 5 with
                // 4. A walk up from the hips therefore passes 2, 1 and 0.
                skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
                skeleton->m_ID[i] = ZlibPathHash(kNodePaths[i]);
            }
            pose = AllocateSkeletonPose(*skeleton, allocator);
            // Heights 10 to 15, so the avatar's pose can't be mistaken for the scene's heights.
            // The pelvis, node 2, gets the 12 that the constant-curve cases compare with.
            for (uint32_t i = 0; i < kNodes; ++i)
                pose->m_X[i].t = float3{0.0f, 10.0f + float(i), 0.0f, 0.0f};
            // The name ids repeat the skeleton's ids in the same order, so a lookup gives the same
            // node through either table.
            names = static_cast<uint32_t*>(allocator.Allocate(kNodes * sizeof(uint32_t), 4));
            for (uint32_t i = 0; i < kNodes; ++i)
                names[i] = skeleton->m_ID[i];
            // Two bones with the ids of skeleton nodes 3 and 4. The hips come first, because the
            // bindings start the walk to the ancestors from the first human bone.
            humanSkeleton = CreateSkeleton(2, 0, allocator);
            humanSkeleton->m_Node[1].m_ParentId = 0;
            humanSkeleton->m_ID[0] = skeleton->m_ID[3];
            humanSkeleton->m_ID[1] = skeleton->m_ID[4];
            humanPose = AllocateSkeletonPose(*humanSkeleton, allocator);
            human = CreateHuman(humanSkeleton, humanPose, 0, 0, allocator);
            // Both avatars share skeleton, pose and name ids, so a difference between their
            // results comes from the human.
            humanoid = MakeAvatar(human);
            generic = MakeAvatar(nullptr);
        }

        void TearDown() override
        {
            // The avatars go before the human, skeleton and pose they point at, and these shared
            // parts are freed once, here. In tests that don't call MakeSet, set is still null at
            // this point.
            DestroyAnimationSetBindings(set, allocator);
            for (AvatarConstant* avatar : {humanoid, generic})
                DestroyAvatarConstant(avatar, allocator);
            DestroyHuman(human, allocator);
            FreeSkeletonPose(humanPose, allocator);
            DestroySkeleton(humanSkeleton, allocator);
            allocator.Deallocate(names);
            FreeSkeletonPose(pose, allocator);
            DestroySkeleton(skeleton, allocator);
        }

        AvatarConstant* MakeAvatar(Human* withHuman)
        {
            AvatarConstant* avatar = CreateAvatarConstant(skeleton, pose, pose, withHuman, nullptr, -1, IdentityXform(), allocator);
            avatar->m_SkeletonNameIDArray.Set(names);
            avatar->m_SkeletonNameIDCount = kNodes;
            return avatar;
        }

        struct Curve
        {
            const char* path;
            uint32_t attribute; // a Transform code, or 0 for the game object's active flag
        };
        // One clip: the animated curves, then the constant ones with their values.
        void MakeSet(std::initializer_list<Curve> animated, std::initializer_list<Curve> constant, std::initializer_list<float> constantValues)
        {
            // Some tests call this once per case, so the previous set is destroyed first, while
            // the clip it was built from still lives; the lines after it replace that clip.
            DestroyAnimationSetBindings(set, allocator);
            set = nullptr;
            clip = std::make_unique<AnimationClip>(kMemAnimation);
            BlobAllocator& blob = clip->GetBlobAllocator();
            Clip* data = CreateClip(blob);
            uint32_t dense = 0;
            // Counts floats, not bindings: an active flag adds 1 and a Transform code the number
            // its binding spans. Only the varying values belong here; the constants have their own
            // count below.
            for (const Curve& c : animated)
                dense += c.attribute == 0 ? 1 : uint32_t(GetCurveCountForBinding(c.attribute));
            data->m_DenseClip.m_CurveCount = dense;
            if (constantValues.size() > 0)
            {
                // Allocated from the clip's own blob allocator like the rest of its data, so
                // nothing here frees it.
                float* values = static_cast<float*>(blob.Allocate(constantValues.size() * sizeof(float), 4));
                std::copy(constantValues.begin(), constantValues.end(), values);
                data->m_ConstantClip.data.Set(values);
                data->m_ConstantClip.m_DataCount = uint32_t(constantValues.size());
            }
            clip->SetMuscleClip(CreateClipMuscleConstant(data, blob), uint32_t(sizeof(ClipMuscleConstant)));
            for (const std::initializer_list<Curve>* list : {&animated, &constant})
            {
                for (const Curve& c : *list)
                {
                    GenericBinding binding;
                    if (c.attribute == 0)
                        GetBindingCache()->GenerateBinding(c.path, &kTypeRecordGameObject, 0, "m_IsActive", false, binding);
                    else
                        MakeTransformBinding(c.path, c.attribute, binding);
                    clip->GetBindingConstant().genericBindings.push_back(binding);
                }
            }
            AnimationClip* clips[] = {clip.get()};
            set = CreateAnimationSetBindings(clips, 1, allocator);
            // A fatal assertion leaves just this function; the calling test would carry on with a
            // null set.
            ASSERT_NE(nullptr, set);
        }

        // Members are destroyed in reverse order, after TearDown has run, so the cache outlives
        // the scene objects and the clip declared below it.
        ScopedTestBindingCache cache;
        SceneObjects objects;
        GameObject *root = nullptr, *armature = nullptr, *pelvis = nullptr, *hips = nullptr, *spine = nullptr, *prop = nullptr, *spineTwin = nullptr;
        GameObject *body = nullptr, *lamp = nullptr;
        Mesh* mesh = nullptr;
        SkinnedMeshRenderer* renderer = nullptr;
        MemLabelAllocatorAdapter allocator{kMemAnimation};
        Skeleton* skeleton = nullptr;
        Skeleton* humanSkeleton = nullptr;
        SkeletonPose* pose = nullptr;
        SkeletonPose* humanPose = nullptr;
        uint32_t* names = nullptr;
        Human* human = nullptr;
        AvatarConstant* humanoid = nullptr;
        AvatarConstant* generic = nullptr;
        std::unique_ptr<AnimationClip> clip;
        AnimationSetBindings* set = nullptr;
    };
}

TEST_F(SkeletonBindingsTest, TheWalkListsParentsFirstWithZlibPathsAndTheirNodes)
{
    for (bool useSkeleton : {true, false})
    {
        SCOPED_TRACE(useSkeleton);
        dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
        CollectTransformPaths(*root->GetTransform(), kPathHashInitialRegister, entries, humanoid, useSkeleton);
        // The twin comes after the prop, since the first spine's subtree is finished before its
        // sibling starts.
        const GameObject* order[] = {root, armature, pelvis, hips, spine, prop, spineTwin, body, lamp};
        const char* paths[] = {"", "Armature", "Armature/Pelvis", "Armature/Pelvis/Hips", "Armature/Pelvis/Hips/Spine", "Armature/Pelvis/Hips/Spine/Prop",
            "Armature/Pelvis/Hips/Spine", "Body", "Lamp"};
        // The twin has node 4 as well, because nodes are matched by path; the body and the lamp
        // are in neither id table.
        const int32_t nodes[] = {0, 1, 2, 3, 4, 5, 4, -1, -1};
        ASSERT_EQ(9u, entries.size());
        for (size_t i = 0; i < 9; ++i)
        {
            EXPECT_EQ(order[i]->GetTransform(), entries[i].transform) << i;
            EXPECT_EQ(ZlibPathHash(paths[i]), entries[i].pathHash) << paths[i];
            EXPECT_EQ(nodes[i], entries[i].node) << paths[i];
        }
        EXPECT_EQ(4, FindTransformPathEntry(entries, ZlibPathHash("Armature/Pelvis/Hips/Spine"))) << "the first of two equal paths";
        EXPECT_EQ(4, FindTransformPathEntryByNode(entries, 4));
        EXPECT_EQ(-1, FindTransformPathEntry(entries, 12345));
    }
    dynamic_array<TransformPathEntry> bare(kMemTempAlloc);
    CollectTransformPathsWithSkeleton(*root->GetTransform(), kPathHashInitialRegister, bare, nullptr);
    // The armature, entry 1, is node 1 when an avatar is given, so -1 here shows the effect of the
    // null avatar.
    EXPECT_EQ(-1, bare[1].node) << "no avatar, no nodes";
    EXPECT_EQ(5, FindSkeletonNameIndex(*humanoid, ZlibPathHash(kNodePaths[5])));
    EXPECT_EQ(-1, FindSkeletonNameIndex(*humanoid, ZlibPathHash("Lamp")));
}

TEST_F(SkeletonBindingsTest, AHumanoidBindsItsBonesAndTheHipsAncestorsAndAGenericAvatarNothing)
{
    SkeletonTransformBindings* bindings = CreateSkeletonTransformBindings(*root->GetTransform(), *humanoid, allocator);
    ASSERT_NE(nullptr, bindings);
    ASSERT_EQ(kNodes, bindings->nodeCount);
    EXPECT_EQ(root->GetInstanceID(), bindings->rootObjectID);
    // Armature and pelvis are bound as ancestors of the hips, though they are no human bones. The
    // prop is neither, so node 5 stays null. Node 4 holds the first spine, not the twin.
    const Transform* expected[] = {root->GetTransform(), armature->GetTransform(), pelvis->GetTransform(), hips->GetTransform(), spine->GetTransform(), nullptr};
    for (uint32_t i = 0; i < kNodes; ++i)
        EXPECT_EQ(expected[i], bindings->nodeTransforms[i]) << "node " << i;
    // Third step of 0.25 in the scene. The avatar's own pose has 13 at this node, so the value
    // must have been read from the transform.
    EXPECT_FLOAT_EQ(0.75f, bindings->defaultPose->m_X[3].t.y) << "the hips' local position when bound";
    EXPECT_EQ(0u, bindings->exposedCount);
    DestroySkeletonTransformBindings(bindings, allocator);

    // The record still has six slots because they follow the skeleton's size; without human bones
    // none of them is marked as needed.
    SkeletonTransformBindings* none = CreateSkeletonTransformBindings(*root->GetTransform(), *generic, allocator);
    ASSERT_NE(nullptr, none);
    for (uint32_t i = 0; i < none->nodeCount; ++i)
        EXPECT_EQ(nullptr, none->nodeTransforms[i]) << "a generic avatar binds no transform";
    DestroySkeletonTransformBindings(none, allocator);
    DestroySkeletonTransformBindings(nullptr, allocator);
}

TEST_F(SkeletonBindingsTest, PosesAreReadAndWrittenWithoutScaleAndADestroyedBoneIsSkipped)
{
    SkeletonTransformBindings* bindings = CreateSkeletonTransformBindings(*root->GetTransform(), *humanoid, allocator);
    ASSERT_NE(nullptr, bindings);
    SkeletonPose* written = AllocateSkeletonPose(*skeleton, allocator);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        // x equals the node index, so a value landing on the wrong node would show: the hips, node
        // 3, must end at (3, 2, 0).
        written->m_X[i].t = float3{float(i), 2.0f, 0.0f, 0.0f};
        written->m_X[i].q = float4{0.0f, 0.6f, 0.0f, 0.8f};
        written->m_X[i].s = float3{3.0f, 3.0f, 3.0f, 0.0f};
    }
    // Starts at node 1, which leaves the root's position at zero. The setters queue nothing, hence
    // the separate call on the root after it.
    WriteSkeletonPose(*bindings, *written, true, 0);
    QueueTransformChanges(*root->GetTransform());
    EXPECT_EQ(Vector3f(0, 0, 0), root->GetTransform()->GetLocalPosition()) << "the root is skipped";
    EXPECT_EQ(Vector3f(3, 2, 0), hips->GetTransform()->GetLocalPosition());
    EXPECT_FLOAT_EQ(0.6f, spine->GetTransform()->GetLocalRotation().y);
    EXPECT_EQ(Vector3f(1, 1, 1), spine->GetTransform()->GetLocalScale()) << "scale is never written";
    // The prop keeps the 1.25 from SetUp, since slot 5 is null; otherwise the 2 written for y
    // would show here.
    EXPECT_EQ(Vector3f(0, 1.25f, 0), prop->GetTransform()->GetLocalPosition()) << "an unbound node";

    // A second pose with its own memory, so what it holds after the read came from the transforms:
    // x is 4 at node 4 because the write above put it there.
    SkeletonPose* read = AllocateSkeletonPose(*skeleton, allocator);
    ReadSkeletonPose(*bindings, *read);
    EXPECT_EQ(4.0f, read->m_X[4].t.x);
    EXPECT_FLOAT_EQ(0.8f, read->m_X[4].q.w);
    EXPECT_EQ(1.0f, read->m_X[4].s.x) << "the read leaves the pose's scale";

    // Destroying the spine takes its child, the prop, with it, so both objects and their
    // transforms leave the fixture's ownership first; the fixture would otherwise destroy them
    // again.
    objects.Disown(spine->GetTransform());
    objects.Disown(prop->GetTransform());
    objects.Disown(spine);
    objects.Disown(prop);
    DestroyObjectImmediate(spine, false);
    EXPECT_EQ(nullptr, bindings->nodeTransforms[4]);
    EXPECT_EQ(hips->GetTransform(), bindings->nodeTransforms[3]);
    WriteSkeletonPose(*bindings, *written, false, 0);
    EXPECT_EQ(Vector3f(0, 2, 0), root->GetTransform()->GetLocalPosition()) << "without the skip the root is written";
    FreeSkeletonPose(read, allocator);
    FreeSkeletonPose(written, allocator);
    DestroySkeletonTransformBindings(bindings, allocator);
    // The callbacks went with the bindings: destroying a formerly bound bone touches nothing freed.
    objects.Disown(hips->GetTransform());
    objects.Disown(spineTwin->GetTransform());
    objects.Disown(hips);
    objects.Disown(spineTwin);
    DestroyObjectImmediate(hips, false);
}

TEST_F(SkeletonBindingsTest, ExposedChildrenHaveANodeOrASkinnedMeshWhoseRootBoneIsOne)
{
    SkeletonTransformBindings* bindings = CreateExposedTransformBindings(*root->GetTransform(), *humanoid, allocator);
    ASSERT_NE(nullptr, bindings);
    // The exposed form leaves the node part empty, so pose reads and writes through it do nothing.
    EXPECT_EQ(0u, bindings->nodeCount);
    EXPECT_EQ(nullptr, bindings->defaultPose);
    // The order follows the walk. The lamp has no node and no skinned mesh, so its reference node
    // stays -1 and it is dropped.
    ASSERT_EQ(2u, bindings->exposedCount) << "the armature and the body, not the lamp";
    EXPECT_EQ(armature->GetTransform(), bindings->exposedTransforms[0].transform);
    EXPECT_EQ(1, bindings->exposedTransforms[0].skeletonNode);
    EXPECT_EQ(1, bindings->exposedTransforms[0].referenceNode);
    EXPECT_EQ(body->GetTransform(), bindings->exposedTransforms[1].transform);
    EXPECT_EQ(-1, bindings->exposedTransforms[1].skeletonNode);
    EXPECT_EQ(3, bindings->exposedTransforms[1].referenceNode) << "driven by the mesh's root bone";

    // Cleared while alive: the armature keeps no callback into the bindings, so destroying it
    // after them touches nothing freed.
    ClearSkeletonTransform(*bindings, armature->GetTransform());
    EXPECT_EQ(nullptr, bindings->exposedTransforms[0].transform);
    EXPECT_FALSE(armature->GetTransform()->HasEventCallback(OnSkeletonTransformEvent, bindings));
    // Called on its own so the body's callback can be checked while the bindings still exist.
    // DestroySkeletonTransformBindings repeats the call and finds nothing to remove.
    UnregisterSkeletonTransformCallbacks(*bindings);
    EXPECT_FALSE(body->GetTransform()->HasEventCallback(OnSkeletonTransformEvent, bindings));
    DestroySkeletonTransformBindings(bindings, allocator);
}

TEST(SkeletonTransformValue, EachCodeReadsItsLocalValue)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Transform* transform = objects.MakeGameObject("T")->GetTransform();
    transform->SetLocalPosition(Vector3f(1, 2, 3));
    // 30 degrees about y, turned into radians with the same factor ReadTransformValue multiplies
    // by, so the Euler case expects 30 again.
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0, 30.0f / 57.295776f, 0), kOrderZXY));
    transform->SetLocalScale(Vector3f(4, 5, 6));
    // Read back from the transform, so the rotation case checks the order of the components and
    // doesn't depend on how the angles were converted.
    const Quaternionf q = transform->GetLocalRotation();
    struct Case
    {
        uint32_t code;
        int count;
        float expected[4];
    };
    const Case cases[] = {
        {kBindTransformPosition, 3, {1, 2, 3, 0}},
        {kBindTransformRotation, 4, {q.x, q.y, q.z, q.w}},
        {kBindTransformScale, 3, {4, 5, 6, 0}},
        {kBindTransformEuler, 3, {0, 30, 0, 0}},
        {99, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Starts at zero and all four floats are compared, so codes with three values also show
        // that the fourth stays untouched, and code 99 that nothing is written.
        float out[4] = {0, 0, 0, 0};
        EXPECT_EQ(c.count, ReadTransformValue(*transform, c.code, out));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(c.expected[k], out[k], 1e-4f) << k;
    }
}

TEST_F(SkeletonBindingsTest, AHumanoidsBonesGetNoTransformCurveAndTheMapHoldsTheOthers)
{
    // One curve of each kind: rotation on a human bone, position on the prop, which isn't one, and
    // scale on the root.
    MakeSet({{"Armature/Pelvis/Hips", kBindTransformRotation}, {kNodePaths[5], kBindTransformPosition}, {"", kBindTransformScale}}, {}, {});
    for (const AvatarConstant* avatar : {humanoid, generic})
    {
        SCOPED_TRACE(avatar == humanoid ? "humanoid" : "generic");
        AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *root->GetTransform(), avatar, false, allocator);
        ASSERT_NE(nullptr, bindings);
        ASSERT_EQ(3u, bindings->transformBoundCurveCount);
        // The set orders its Transform values by kind; find each curve by its code.
        for (uint32_t i = 0; i < 3; ++i)
        {
            const BoundCurve& curve = bindings->transformBoundCurves[i];
            if (curve.bindType == kBindTransformRotation)
                EXPECT_EQ(avatar == humanoid ? nullptr : hips->GetTransform(), curve.targetObject) << "the human pose drives a humanoid's hips";
            else if (curve.bindType == kBindTransformPosition)
                EXPECT_EQ(prop->GetTransform(), curve.targetObject);
            else
                EXPECT_EQ(root->GetTransform(), curve.targetObject);
        }
        // Slots count within each kind of value, so the single position, the single rotation and
        // the single scale can each have index 0.
        EXPECT_EQ(0, bindings->rootScaleSlot);
        const TransformValueBinding* map = bindings->bindingValues->skeletonMap;
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(0, map[5].m_PositionIndex) << "the prop's position slot";
        EXPECT_EQ(0, map[0].m_ScaleIndex) << "the root's scale slot";
        EXPECT_EQ(avatar == humanoid ? -1 : 0, map[3].m_RotationIndex);
        EXPECT_EQ(-1, map[1].m_PositionIndex);

        // Made from the avatar and the set, without the bound targets, so the hips' rotation has
        // slot 0 for the humanoid too, where the map above has -1.
        TransformValueBinding* all = BuildSkeletonValueSlots(*avatar, *set, allocator);
        ASSERT_NE(nullptr, all);
        EXPECT_EQ(0, all[3].m_RotationIndex) << "every Transform binding of the set, bound or not";
        EXPECT_EQ(0, all[5].m_PositionIndex);
        allocator.Deallocate(all);

        ValueArray* values = AllocateValueArray(*bindings->bindingValues->valueConstant, allocator);
        values->m_ScaleValues[0] = float4{2, 2, 2, 0};
        WriteRootTransformValues(*bindings, *values, *root->GetTransform(), true, true);
        EXPECT_EQ(Vector3f(2, 2, 2), root->GetTransform()->GetLocalScale()) << "the root's scale is always written";
        // Back to 1, since the second avatar runs on the same root and would otherwise find the 2
        // already there.
        root->GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
        FreeValueArray(values, allocator);
        DestroyAnimatorGenericBindings(bindings, allocator);
    }
}

TEST_F(SkeletonBindingsTest, TheRootsSlotsAreWrittenUnlessSkippedAndThenQueued)
{
    MakeSet({{"", kBindTransformPosition}, {"", kBindTransformRotation}}, {}, {});
    // No avatar at all, so no bone is left to a human pose and both root curves get their slots.
    AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *root->GetTransform(), nullptr, false, allocator);
    ASSERT_NE(nullptr, bindings);
    EXPECT_EQ(0, bindings->rootPositionSlot);
    EXPECT_EQ(0, bindings->rootRotationSlot);
    EXPECT_EQ(-1, bindings->rootScaleSlot);
    ValueArray* values = AllocateValueArray(*bindings->bindingValues->valueConstant, allocator);
    values->m_PositionValues[0] = float4{5, 6, 7, 0};
    values->m_QuaternionValues[0] = float4{0, 0.6f, 0, 0.8f};
    // This write skips position and rotation, so the root must still be at zero; the next one,
    // with the flag off, puts both in place.
    WriteRootTransformValues(*bindings, *values, *root->GetTransform(), true, false);
    EXPECT_EQ(Vector3f(0, 0, 0), root->GetTransform()->GetLocalPosition());
    WriteRootTransformValues(*bindings, *values, *root->GetTransform(), false, false);
    EXPECT_EQ(Vector3f(5, 6, 7), root->GetTransform()->GetLocalPosition());
    EXPECT_FLOAT_EQ(0.6f, root->GetTransform()->GetLocalRotation().y);
    FreeValueArray(values, allocator);
    DestroyAnimatorGenericBindings(bindings, allocator);
}

TEST_F(SkeletonBindingsTest, TheOptimisedFormKeepsWhatDiffersFromTheAvatarAndMarksScaledExposedTransforms)
{
    // The armature's scale and the lamp's and the armature's active flags vary; the pelvis'
    // position is constant.
    struct Case
    {
        bool allow;
        float pelvisY;
        uint32_t keptEntries;
        bool allMatch;
    };
    // Four entries exist: the armature's scale, two active flags and the pelvis' position. The
    // constant is dropped when allow is set and it equals the avatar's pose. 12 against 12 leaves
    // 3 entries, 12.5 keeps all 4, and so does a match that isn't allowed.
    const Case cases[] = {
        {false, 12.0f, 4, false},
        {true, 12.0f, 3, true},  // the avatar's pose has the pelvis at y 12
        {true, 12.5f, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.allow << " " << c.pelvisY);
        // The three constants are x, y and z of the pelvis' position. x and z are 0 as in the
        // avatar's pose, so y alone decides the match.
        MakeSet({{"Armature", kBindTransformScale}, {"Lamp", 0}, {"Armature", 0}}, {{"Armature/Pelvis", kBindTransformPosition}}, {0.0f, c.pelvisY, 0.0f});
        SkeletonTransformBindings* exposed = CreateExposedTransformBindings(*root->GetTransform(), *humanoid, allocator);
        AnimatorGenericBindings* bindings = CreateOptimizedAnimatorGenericBindings(*set, *root->GetTransform(), *humanoid, *exposed, c.allow, allocator);
        ASSERT_NE(nullptr, bindings);
        EXPECT_EQ(0u, bindings->transformBoundCurveCount);
        EXPECT_EQ(c.allMatch, bindings->allConstantsMatch);
        EXPECT_EQ(c.keptEntries, bindings->bindingValues->valueConstant->m_ValueCount);
        ASSERT_NE(nullptr, bindings->exposedTransformScaleFlags);
        // Flags are indexed by exposed transform, not by skeleton node: 0 is the armature, 1 the
        // body.
        EXPECT_EQ(1, bindings->exposedTransformScaleFlags[0]) << "the armature is scaled";
        EXPECT_EQ(0, bindings->exposedTransformScaleFlags[1]) << "the body has no node";

        // Properties bind only on transforms of skeleton nodes.
        ASSERT_EQ(2u, bindings->floatBoundCurveCount);
        // Counts the bound curves instead of indexing them, so the test doesn't depend on the
        // order in which the set arranges the two flags.
        uint32_t bound = 0;
        for (uint32_t i = 0; i < 2; ++i)
        {
            if (bindings->floatBoundCurves[i].bindType != kUnbound)
            {
                ++bound;
                EXPECT_EQ(armature, bindings->floatBoundCurves[i].targetObject);
            }
        }
        EXPECT_EQ(1u, bound) << "the lamp is no skeleton node";

        // Defaults come from the avatar's pose through the skeleton map.
        const TransformValueBinding* map = bindings->bindingValues->skeletonMap;
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(0, map[1].m_ScaleIndex);
        const ValueArray& defaults = *bindings->bindingValues->defaultValues;
        if (c.keptEntries == 4)
        {
            EXPECT_EQ(0, map[2].m_PositionIndex);
            // 12 in the 12.5 case too, since the default is the avatar's height and not the clip's
            // constant.
            EXPECT_EQ(12.0f, defaults.m_PositionValues[0].y);
        }
        else
            EXPECT_EQ(-1, map[2].m_PositionIndex) << "a dropped constant has no slot";
        // The sum again avoids the order: 1 for the active armature plus 0 for the unbound lamp.
        EXPECT_EQ(1.0f, defaults.m_FloatValues[0] + defaults.m_FloatValues[1]) << "the armature is active, the lamp unbound";
        DestroyAnimatorGenericBindings(bindings, allocator);
        DestroySkeletonTransformBindings(exposed, allocator);
    }
}

TEST_F(SkeletonBindingsTest, ScaleMarksStopAtAHumanoidsBonesAndPassThroughOtherNodes)
{
    // A scale curve on the pelvis: its child the hips is a human bone and clears, the hips' own
    // children too; on a generic avatar the mark reaches the prop below. Exposed here: a fake
    // exposed list naming every node, so each mark is visible.
    MakeSet({{"Armature/Pelvis", kBindTransformScale}}, {}, {});
    // The transforms can be null because the marks follow from the nodes alone. Index and node are
    // equal, so flag i belongs to node i.
    ExposedTransform list[kNodes];
    for (uint32_t i = 0; i < kNodes; ++i)
        list[i] = ExposedTransform{nullptr, int32_t(i), int32_t(i)};
    // Lives on the stack with a list that isn't from the allocator, so it must not be handed to
    // DestroySkeletonTransformBindings.
    SkeletonTransformBindings exposed;
    exposed.exposedCount = kNodes;
    exposed.exposedTransforms = list;
    struct Case
    {
        const AvatarConstant* avatar;
        uint8_t marks[kNodes];
    };
    // Marks spread downwards from the pelvis, node 2, and not up to 0 and 1. On the humanoid the
    // prop at 5 stays clear although it is no human bone, because the mark already ended at the
    // hips above it.
    const Case cases[] = {
        {humanoid, {0, 0, 1, 0, 0, 0}},
        {generic, {0, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.avatar == humanoid ? "humanoid" : "generic");
        AnimatorGenericBindings* bindings = CreateOptimizedAnimatorGenericBindings(*set, *root->GetTransform(), *c.avatar, exposed, false, allocator);
        ASSERT_NE(nullptr, bindings);
        for (uint32_t i = 0; i < kNodes; ++i)
            EXPECT_EQ(c.marks[i], bindings->exposedTransformScaleFlags[i]) << "node " << i;
        DestroyAnimatorGenericBindings(bindings, allocator);
    }
}

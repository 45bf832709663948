// Tests of the animation module's start-up and interface: its place in the static module list and
// the module callback lists, initialise and cleanup twice on the real lists (only the module's own
// entries come and go), bone mapping onto an optimised Animator's skeleton, and skin matrices from
// the Animator's pose on the main thread and on real job workers, many requests sharing one mesh,
// a worker's report reaching the log once; the real engine start-up's order of module and class
// initialisation, and the avatar runtime following the Animator class's start and cleanup.
#include "Modules/Animation/AnimationModule.h"

#include "Modules/Animation/animator/AnimatorSkinMatrices.h"
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarBuilder.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/LocalPositionZBinding.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Logging/LogMessageListeners.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace AnimatorTestSupport;

namespace
{
std::vector<std::string> s_EventOrder;
void FirstEntry(void*) { s_EventOrder.push_back("first"); }
void LastEntry(void*) { s_EventOrder.push_back("last"); }
void OtherInitialize() {}

uint32_t PathHash(const char* path)
{
    return ComputeCRC32(path, std::strlen(path));
}
}

TEST(AnimationModuleRegistration, TheStaticListAndTheModuleCallbackListsHoldTheModule)
{
    ASSERT_NE(nullptr, GetStaticModuleRegistration(kStaticModuleAnimation));
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RunModuleStartup(callbacks);
    EXPECT_TRUE(callbacks.registerInternalCalls.IsRegistered(RegisterAnimationModuleInternalCalls));
    EXPECT_TRUE(callbacks.initialize.IsRegistered(InitializeAnimationModule));
    EXPECT_TRUE(callbacks.cleanup.IsRegistered(CleanupAnimationModule));
    for (const TypeRecord* type : {&kTypeRecordAnimation, &kTypeRecordAnimationClip, &kTypeRecordRuntimeAnimatorController, &kTypeRecordAnimatorController,
             &kTypeRecordAnimator, &kTypeRecordAvatar, &kTypeRecordAvatarMask, &kTypeRecordMotion, &kTypeRecordAnimatorOverrideController})
        EXPECT_STREQ("Animation", type->module) << type->className;
}

// Initialise and clean up twice: the interface object, the skin-pose hook and the event entry
// exist only in between, and the entries of others keep their places and order.
TEST(AnimationModuleRegistration, LifecycleTwiceKeepsOthersEntries)
{
    IAnimationModule* saved = GetAnimationModule();
    const AnimatorSkinPoseFunction savedPose = GetAnimatorSkinPoseFunction();
    if (saved != nullptr)
        CleanupAnimationModule();
    FixedCallbackList<void*>& built = GetEngineEventCallbacks().scriptCacheBuilt;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        built.Register(FirstEntry);
        EXPECT_EQ(nullptr, GetAnimationModule());
        InitializeAnimationModule();
        built.Register(LastEntry);
        ASSERT_NE(nullptr, GetAnimationModule());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(GetAnimationModule()) & 15u) << "16-byte aligned";
        EXPECT_TRUE(GetAnimatorSkinPoseFunction() == &ComputeSkinMatricesFromAnimator);
        EXPECT_TRUE(built.IsRegistered(OnScriptCacheBuilt));
        CleanupAnimationModule();
        EXPECT_EQ(nullptr, GetAnimationModule());
        EXPECT_EQ(nullptr, GetAnimatorSkinPoseFunction());
        EXPECT_FALSE(built.IsRegistered(OnScriptCacheBuilt));
        s_EventOrder.clear();
        built.Invoke(nullptr);
        EXPECT_EQ((std::vector<std::string>{"first", "last"}), s_EventOrder);
        built.Unregister(FirstEntry);
        built.Unregister(LastEntry);
    }
    // Cleanup without initialise, and the other lists, are untouched.
    GetModuleCallbacks().initialize.Register(OtherInitialize);
    CleanupAnimationModule();
    EXPECT_TRUE(GetModuleCallbacks().initialize.IsRegistered(OtherInitialize));
    GetModuleCallbacks().initialize.Unregister(OtherInitialize);
    if (saved != nullptr)
        InitializeAnimationModule();
    SetAnimatorSkinPoseFunction(savedPose);
}

namespace
{
// Animators whose avatar the builder made from their own hierarchy: root, "Child", and below the
// child a chain "Bone0".."Bone3" placed and turned so that every node has its own matrix.
class OptimisedAnimatorTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        HumanTrait::InitializeTables();
        InitializeAnimationModule();
    }
    void TearDown() override
    {
        CleanupAnimationModule();
        AnimatorTest::TearDown();
    }

    Animator* MakeOptimised(const char* name, bool optimise = true)
    {
        Animator* animator = MakeAnimator(name);
        GameObject* root = animator->GetGameObjectPtr();
        root->GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        root->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
        GameObject* parent = Child(*animator)->GetGameObjectPtr();
        for (int i = 0; i < 4; ++i)
        {
            parent = m_Objects.MakeGameObject(("Bone" + std::to_string(i)).c_str(), parent);
            parent->GetTransform()->SetLocalPosition(Vector3f(0.1f * float(i + 1), 0.5f, -0.25f * float(i)));
            parent->GetTransform()->SetLocalRotation(Normalize(Quaternionf(0.2f * float(i % 2), 0.0f, 0.3f, 0.93273791f)));
        }
        Avatar* avatar = m_Objects.Make<Avatar>();
        avatar->SetName(name);
        HumanDescription description;
        EXPECT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *root, description, kAvatarTypeGeneric, 0).c_str()));
        animator->SetAvatar(avatar);
        if (optimise)
            animator->SetHasTransformHierarchy(false);
        return animator;
    }

    // The avatar's default pose as the Animator's output pose, and the root's world transform in
    // its memory, as a frame leaves them.
    void PoseAsScene(Animator& animator)
    {
        animator.EnsureBound();
        AnimatorAvatarData& data = animator.GetAvatarData();
        ASSERT_NE(nullptr, data.avatarOutput);
        ASSERT_NE(nullptr, data.avatarOutput->m_SkeletonPose);
        PoseCopy(*animator.GetAvatar()->GetAsset()->m_DefaultPose, *data.avatarOutput->m_SkeletonPose);
        animator.ReadRootWorldTransform();
    }
};

AnimatorPoseJob MakePoseJob(Component* animator, const uint16_t* bones, int32_t count, int32_t root, Matrix4x4f* out, SharedMeshData* mesh = nullptr)
{
    AnimatorPoseJob job = {};
    job.animator = animator;
    job.boneIndices = bones;
    job.boneCount = count;
    job.rootIndex = root;
    job.meshData = mesh;
    job.output = out;
    return job;
}

bool NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > tolerance)
            return false;
    return true;
}
}

TEST_F(OptimisedAnimatorTest, MapBonesToSkeleton)
{
    Animator* animator = MakeOptimised("Rig");
    IAnimationModule& module = *GetAnimationModule();
    const uint32_t hashes[] = {PathHash("Child/Bone0"), PathHash("Child"), PathHash("Child/Elsewhere"), PathHash("")};
    struct Case
    {
        const char* name;
        uint32_t count;
        bool result;
        std::vector<uint16_t> indices;
        size_t messages;
    };
    const Case cases[] = {
        {"count 0", 0, true, {0x1111, 0x1111, 0x1111, 0x1111}, 0},
        {"all found", 2, true, {2, 1, 0x1111, 0x1111}, 0},
        {"third missing", 4, false, {2, 1, 0xFFFF, 0x1111}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint16_t indices[4] = {0x1111, 0x1111, 0x1111, 0x1111};
        LogTestCapture capture;
        EXPECT_EQ(c.result, module.MapBonesToSkeleton(*animator, hashes, c.count, indices));
        EXPECT_EQ(c.indices, std::vector<uint16_t>(indices, indices + 4));
        ASSERT_EQ(c.messages, capture.listened.size());
        if (c.messages != 0)
        {
            EXPECT_NE(std::string::npos, capture.listened[0].text.find("The input bones do not match the skeleton of the Avatar(Rig)."));
            EXPECT_EQ(animator->GetAvatar()->GetInstanceID(), capture.listened[0].instanceID);
        }
    }
    Animator* full = MakeOptimised("Full", false);
    uint16_t untouched[1] = {0x2222};
    LogTestCapture capture;
    EXPECT_FALSE(module.MapBonesToSkeleton(*full, hashes, 1, untouched)) << "an Animator that keeps its transforms maps nothing";
    EXPECT_EQ(0x2222, untouched[0]);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(&animator->GetEvaluationFence(), &module.GetAnimatorJobFence(*animator));
}

// The matrices against the scene the pose was taken from: the pose only gives each node's world
// matrix; skin matrices are relative to the root node's rigid transform and carry the bind poses;
// a bind pose that inverts the node's world matrix gives the inverse root itself.
TEST_F(OptimisedAnimatorTest, SkinMatricesFromThePose)
{
    Animator* animator = MakeOptimised("Rig");
    PoseAsScene(*animator);
    std::vector<Transform*> nodes;
    nodes.push_back(animator->GetGameObjectPtr()->GetTransform());
    nodes.push_back(Child(*animator));
    for (Transform* t = nodes.back(); !t->GetChildren().empty();)
        nodes.push_back(t = t->GetChildren()[0]);
    ASSERT_EQ(6u, nodes.size());

    const uint16_t bones[] = {2, 3, 5, 1};
    const int32_t root = 2;
    // The rigid part of the root: its world rotation and position.
    Matrix4x4f rigid;
    rigid.SetTRS(nodes[root]->GetPosition(), nodes[root]->GetRotation(), Vector3f(1, 1, 1));
    Matrix4x4f inverseRoot;
    Matrix4x4f::InvertAffine(rigid, inverseRoot);

    Mesh* mesh = m_Objects.Make<Mesh>();
    Matrix4x4f binds[4];
    for (int i = 0; i < 4; ++i)
        Matrix4x4f::InvertAffine(nodes[bones[i]]->GetLocalToWorldMatrix(), binds[i]);
    binds[3].SetIdentity();
    mesh->SetBindposes(binds, 4);

    struct Case
    {
        const char* name;
        bool poseOnly;
        bool withMesh;
    };
    for (const Case& c : {Case{"pose only", true, false}, Case{"skin", false, true}, Case{"no bind poses", false, false}})
    {
        SCOPED_TRACE(c.name);
        alignas(16) Matrix4x4f out[4];
        AnimatorPoseJob job = MakePoseJob(animator, bones, 4, root, out, c.withMesh ? mesh->RetainSharedData() : nullptr);
        job.worldMatricesOnly = c.poseOnly;
        ComputeSkinMatricesFromAnimator(job);
        for (int i = 0; i < 4; ++i)
        {
            const Matrix4x4f world = nodes[bones[i]]->GetLocalToWorldMatrix();
            Matrix4x4f expected;
            if (c.poseOnly)
                expected = world;
            else
            {
                Matrix4x4f relative;
                MultiplyMatrices4x4Scalar(inverseRoot, world, relative);
                if (c.withMesh)
                    MultiplyMatrices4x4Scalar(relative, binds[i], expected);
                else
                    expected = relative;
            }
            EXPECT_TRUE(NearlyEqual(expected, out[i])) << "bone " << i;
            EXPECT_EQ(0.0f, out[i].Get(3, 0));
            EXPECT_EQ(0.0f, out[i].Get(3, 2));
            EXPECT_EQ(1.0f, out[i].Get(3, 3));
        }
        if (c.withMesh)
        {
            EXPECT_TRUE(NearlyEqual(inverseRoot, out[0])) << "a bind pose inverting the node's world matrix leaves the inverse root";
        }
        if (job.meshData != nullptr)
            ReleaseSharedMeshData(job.meshData);
    }
}

// Renderers of one Animator share one built pose; any change to the local pose, the root's world
// transform or the root node rebuilds it, so no renderer is skinned with last frame's pose.
TEST_F(OptimisedAnimatorTest, SharedSkinPoseFollowsEveryPoseChange)
{
    Animator* animator = MakeOptimised("Rig");
    PoseAsScene(*animator);
    AnimatorAvatarData& data = animator->GetAvatarData();
    xform* local = data.avatarOutput->m_SkeletonPose->m_X.Get();
    const uint16_t bones[] = {1, 2, 3, 4, 5};
    struct Case
    {
        const char* name;
        void (*change)(xform* local, AvatarMemory& memory);
        int32_t root;
        uint32_t builds;
    };
    const Case cases[] = {
        {"first request builds", [](xform*, AvatarMemory&) {}, 1, 1},
        {"unchanged pose is shared", [](xform*, AvatarMemory&) {}, 1, 1},
        {"a node moved", [](xform* x, AvatarMemory&) { x[3].t.x += 0.5f; }, 1, 2},
        {"a node turned", [](xform* x, AvatarMemory&) { x[2].q = float4(0.2873f, 0.0958f, 0.0f, 0.9530f); }, 1, 3},
        {"the root moved in the world", [](xform*, AvatarMemory& m) { m.m_AvatarX.t.y += 2.0f; }, 1, 4},
        {"another root node", [](xform*, AvatarMemory&) {}, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change(local, *data.avatarMemory);
        uint32_t nodeCount = 0;
        float rotation[4];
        Matrix4x4f* fresh = GetAnimatorGlobalSkeletonPose(*animator, c.root, nodeCount, rotation);
        ASSERT_NE(nullptr, fresh);
        for (int renderer = 0; renderer < 3; ++renderer)
        {
            alignas(16) Matrix4x4f world[5];
            AnimatorPoseJob job = MakePoseJob(animator, bones, 5, c.root, world);
            job.worldMatricesOnly = true;
            ComputeSkinMatricesFromAnimator(job);
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(NearlyEqual(fresh[bones[i]], world[i], 0.0f)) << "renderer " << renderer << " bone " << i;
        }
        // The skin matrices of the rebuilt pose agree with the root's rigid inverse times the world pose.
        Matrix4x4f rigid;
        rigid.SetTRS(Vector3f(fresh[c.root].Get(0, 3), fresh[c.root].Get(1, 3), fresh[c.root].Get(2, 3)), Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), Vector3f(1, 1, 1));
        Matrix4x4f inverseRoot;
        Matrix4x4f::InvertAffine(rigid, inverseRoot);
        alignas(16) Matrix4x4f skin[5];
        AnimatorPoseJob job = MakePoseJob(animator, bones, 5, c.root, skin);
        ComputeSkinMatricesFromAnimator(job);
        for (int i = 0; i < 5; ++i)
        {
            Matrix4x4f expected;
            MultiplyMatrices4x4Scalar(inverseRoot, fresh[bones[i]], expected);
            EXPECT_TRUE(NearlyEqual(expected, skin[i])) << "bone " << i;
        }
        ReleaseAnimatorGlobalSkeletonPose(fresh);
        EXPECT_EQ(c.builds, data.skinPoseCache.GetBuildCountForTests());
    }
}

// Misaligned output is reported and still written; an Animator without a pose gives identities
// and one error per call; a request that owns its data frees itself and its mesh reference.
TEST_F(OptimisedAnimatorTest, MisalignedOutputAndMissingPose)
{
    Animator* animator = MakeOptimised("Rig");
    PoseAsScene(*animator);
    const uint16_t bones[] = {1, 2};
    alignas(16) unsigned char storage[2 * sizeof(Matrix4x4f) + 16];
    Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(storage + 4);
    std::memset(storage, 0, sizeof(storage));
    AnimatorPoseJob job = MakePoseJob(animator, bones, 2, 0, misaligned);
    job.worldMatricesOnly = true;
    {
        LogTestCapture capture;
        ComputeSkinMatricesFromAnimator(job);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.listened[0].text.find(kSkinMatricesMisalignedMessage));
    }
    Matrix4x4f second;
    std::memcpy(&second, storage + 4 + sizeof(Matrix4x4f), sizeof(second));
    EXPECT_TRUE(NearlyEqual(Child(*animator)->GetChildren()[0]->GetLocalToWorldMatrix(), second));

    Animator* unbound = MakeOptimised("Unbound");
    Mesh* mesh = m_Objects.Make<Mesh>();
    SharedMeshData* shared = mesh->RetainSharedData();
    const int32_t before = shared->refCount.load();
    AnimatorPoseJob* owned = AllocateAnimatorPoseJob();
    ASSERT_NE(nullptr, owned);
    alignas(16) Matrix4x4f out[2];
    std::memset(out, 0x7F, sizeof(out));
    owned->animator = unbound;
    owned->rootIndex = 99;
    owned->boneIndices = bones;
    owned->boneCount = 2;
    owned->meshData = mesh->RetainSharedData();
    owned->output = out;
    owned->ownsData = true;
    // An Animator whose root node is outside its pose, and a component that is no Animator.
    {
        LogTestCapture capture;
        AnimatorPoseJob noPose = MakePoseJob(unbound, bones, 2, 99, out);
        ComputeSkinMatricesFromAnimator(noPose);
        noPose.animator = m_Objects.MakeGameObject("NoAnimator")->GetTransform();
        noPose.rootIndex = 0;
        ComputeSkinMatricesFromAnimator(noPose);
        EXPECT_EQ((std::vector<std::string>{kNoAnimatedPoseMessage, kNoAnimatedPoseMessage}), capture.ListenedTexts());
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(NearlyEqual(identity, out[0], 0.0f));
    EXPECT_TRUE(NearlyEqual(identity, out[1], 0.0f));
    {
        LogTestCapture capture;
        ComputeSkinMatricesFromAnimator(*owned);
    }
    EXPECT_EQ(before, shared->refCount.load()) << "the owned request dropped its reference";
    ReleaseSharedMeshData(shared);
}

// Eight requests sharing one mesh data run as the skinned renderers schedule them, on the real job
// queue, give the main thread's matrices and leave the mesh data's reference count as it was.
TEST_F(OptimisedAnimatorTest, SkinMatricesOnJobWorkers)
{
    Animator* animator = MakeOptimised("Rig");
    PoseAsScene(*animator);
    const uint16_t bones[] = {5, 4, 3, 2, 1, 0};
    Mesh* mesh = m_Objects.Make<Mesh>();
    Matrix4x4f binds[6];
    for (int i = 0; i < 6; ++i)
    {
        binds[i].SetIdentity();
        binds[i].Get(0, 3) = 0.1f * float(i);
    }
    mesh->SetBindposes(binds, 6);
    SharedMeshData* shared = mesh->RetainSharedData();
    const int32_t before = shared->refCount.load();

    alignas(16) Matrix4x4f expected[6];
    AnimatorPoseJob reference = MakePoseJob(animator, bones, 6, 1, expected, shared);
    ComputeSkinMatricesFromAnimator(reference);

    constexpr int kRenderers = 8;
    constexpr int kRounds = 50;
    for (int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Skin Test", "Skin Test Worker", workers);
        for (int round = 0; round < kRounds; ++round)
        {
            alignas(16) Matrix4x4f out[kRenderers][6];
            JobFence fences[kRenderers];
            for (int r = 0; r < kRenderers; ++r)
            {
                AnimatorPoseJob* job = AllocateAnimatorPoseJob();
                ASSERT_NE(nullptr, job);
                *job = reference;
                job->meshData = mesh->RetainSharedData();
                job->output = out[r];
                ScheduleJob(fences[r], AnimatorPoseJobFunction, job, JobFence());
            }
            for (JobFence& fence : fences)
                WaitForJobFence(fence);
            for (int r = 0; r < kRenderers; ++r)
                ASSERT_EQ(0, std::memcmp(expected, out[r], sizeof(expected))) << "renderer " << r << " round " << round;
        }
        DestroyJobQueue();
        EXPECT_EQ(before, shared->refCount.load());
    }
    ReleaseSharedMeshData(shared);
}

namespace
{
std::mutex s_ListenerMutex;
std::vector<std::pair<std::string, bool>> s_Heard;
void HearEntry(const LogEntry& entry, LogType, bool mainThread)
{
    std::lock_guard<std::mutex> lock(s_ListenerMutex);
    s_Heard.emplace_back(entry.message != nullptr ? entry.message : "", mainThread);
}
}

// On a job worker the skin-matrix function's only contact with the log is the report call: a
// misaligned output raised on the worker reaches the listeners, the log callbacks and the print
// routine exactly once, marked as not from the main thread, and the matrices are still written.
TEST_F(OptimisedAnimatorTest, MisalignedOutputOnAWorkerIsReportedOnceThroughTheLog)
{
    Animator* animator = MakeOptimised("Rig");
    PoseAsScene(*animator);
    const uint16_t bones[] = {1, 2};
    alignas(16) unsigned char storage[2 * sizeof(Matrix4x4f) + 16];
    std::memset(storage, 0, sizeof(storage));
    Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(storage + 4);
    CreateJobQueue("Skin Log Test", "Skin Log Worker", 1);
    s_Heard.clear();
    GetLogMessageListeners().Register(HearEntry);
    {
        LogTestCapture capture;
        AnimatorPoseJob* job = AllocateAnimatorPoseJob();
        ASSERT_NE(nullptr, job);
        *job = MakePoseJob(animator, bones, 2, 0, misaligned);
        job->worldMatricesOnly = true;
        JobFence fence;
        ScheduleJob(fence, AnimatorPoseJobFunction, job, JobFence());
        // Waiting on the fence would let this thread run the job itself: the worker is given
        // the time to take it first.
        for (int spin = 0; spin < 5000 && capture.ListenedTexts().empty(); ++spin)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WaitForJobFence(fence);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.listened[0].text.find(kSkinMatricesMisalignedMessage));
        EXPECT_EQ(kLogTypeError, LogTypeFromMode(capture.listened[0].mode));
        EXPECT_EQ(1u, capture.cleaned.size());
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(kSkinMatricesMisalignedMessage));
    }
    GetLogMessageListeners().Unregister(HearEntry);
    DestroyJobQueue();
    ASSERT_EQ(1u, s_Heard.size());
    EXPECT_EQ(kSkinMatricesMisalignedMessage, s_Heard[0].first);
    EXPECT_FALSE(s_Heard[0].second) << "raised on the worker";
    Matrix4x4f second;
    std::memcpy(&second, storage + 4 + sizeof(Matrix4x4f), sizeof(second));
    EXPECT_TRUE(NearlyEqual(Child(*animator)->GetChildren()[0]->GetLocalToWorldMatrix(), second));
}

// The real renderer path: eight skinned renderers below one optimised Animator share one mesh;
// the skinning pass schedules their pose jobs through the renderer on the job queue, and every
// renderer's vertices are the reference skinning with the main thread's palette. The shared mesh
// data's reference count comes back to where it was.
TEST_F(OptimisedAnimatorTest, SkinnedRenderersSharingOneMeshSkinFromThePoseOnJobWorkers)
{
    if (GetSkinnedMeshRendererManager() == nullptr)
        InitializeSkinnedMeshRendererManager();
    ASSERT_NE(nullptr, GetSkinnedMeshRendererManager());
    Animator* animator = MakeOptimised("Rig");
    PoseAsScene(*animator);

    constexpr int kMeshBones = 3;
    constexpr uint32_t kVertices = 24;
    Mesh* mesh = m_Objects.Make<Mesh>();
    Matrix4x4f binds[kMeshBones];
    for (int b = 0; b < kMeshBones; ++b)
        binds[b].SetTranslate(Vector3f(-float(b), 0.5f, 0.1f * float(b)));
    FillAnimatedTestMesh(*mesh, kVertices, kMeshBones, binds);
    dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashesForWriting();
    hashes.clear();
    for (const char* path : {"Child/Bone0", "Child/Bone0/Bone1", "Child/Bone0/Bone1/Bone2"})
        hashes.push_back(PathHash(path));
    mesh->SetRootBoneNameHash(PathHash("Child"));

    constexpr int kRenderers = 8;
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int r = 0; r < kRenderers; ++r)
    {
        GameObject* owner = m_Objects.MakeGameObject(("Skin" + std::to_string(r)).c_str(), animator->GetGameObjectPtr());
        SkinnedMeshRenderer* renderer = m_Objects.Make<SkinnedMeshRenderer>();
        owner->AddComponentInternal(renderer);
        renderer->SetMesh(mesh);
        renderer->SetQuality(4);
        renderer->BecameVisible();
        renderers.push_back(renderer);
    }
    ASSERT_EQ(kMeshBones, int(renderers[0]->GetAnimatorBoneIndices().size()));
    EXPECT_EQ(animator, renderers[0]->GetCurrentMappedAnimator());

    // The main thread's palette for the same bones and root.
    alignas(16) Matrix4x4f palette[kMeshBones];
    AnimatorPoseJob reference = MakePoseJob(animator, renderers[0]->GetAnimatorBoneIndices().data(), kMeshBones, renderers[0]->GetAnimatorRootBoneIndex(), palette, mesh->RetainSharedData());
    ComputeSkinMatricesFromAnimator(reference);
    ReleaseSharedMeshData(reference.meshData);
    const std::vector<Matrix4x4f> expectedPalette(palette, palette + kMeshBones);
    const VertexData& vertices = mesh->GetSharedData().vertexData;
    const int32_t stride = int32_t(vertices.GetStream(0).stride);
    std::vector<uint8_t> expected(size_t(stride) * kVertices, 0);
    const SkinKernelArgs args{vertices.GetDataPtr() + vertices.GetStream(0).offset, expected.data(), stride, stride,
        int32_t(vertices.GetChannel(kShaderChannelNormal).offset), int32_t(vertices.GetChannel(kShaderChannelTangent).offset), int32_t(kVertices),
        mesh->GetBoneWeights(4), expectedPalette.data()};
    SkinVerticesReference(args, 4, true, true);

    const int32_t before = mesh->GetSharedData().refCount.load();
    for (int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Skin Renderer Test", "Skin Renderer Worker", workers);
        for (int round = 0; round < 20; ++round)
        {
            GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
            for (SkinnedMeshRenderer* renderer : renderers)
                renderer->WaitForSkinning();
            for (int r = 0; r < kRenderers; ++r)
            {
                const dynamic_array<uint8_t>& actual = renderers[size_t(r)]->GetCpuSkinnedVertices();
                ASSERT_EQ(expected.size(), actual.size());
                for (uint32_t v = 0; v < kVertices; ++v)
                    for (int32_t offset : {0, args.normalOffset, args.tangentOffset})
                        for (int32_t f = 0; f < (offset == args.tangentOffset ? 4 : 3); ++f)
                        {
                            const size_t at = size_t(v) * size_t(stride) + size_t(offset) + 4 * size_t(f);
                            float e, a;
                            std::memcpy(&e, expected.data() + at, 4);
                            std::memcpy(&a, actual.data() + at, 4);
                            ASSERT_NEAR(e, a, 1e-4f) << "renderer " << r << " round " << round << " vertex " << v << " offset " << offset;
                        }
            }
        }
        DestroyJobQueue();
        EXPECT_EQ(before, mesh->GetSharedData().refCount.load()) << "every pose job released its mesh data reference";
    }
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->BecameInvisible();
}

// Engine start-up runs the module callbacks before the class initialisations: the classes that
// make properties animatable then find the interface, and their bindings reach the binding cache;
// RectTransform's depth binding among them, which then drives a RectTransform's local z.
TEST(AnimationModuleRegistration, ClassInitialisationAfterTheModuleRegistersCustomBindings)
{
    ScopedTestBindingCache cache;
    IAnimationModule* saved = GetAnimationModule();
    if (saved != nullptr)
        CleanupAnimationModule();
    InitializeAnimationModule();
    SkinnedMeshRenderer::InitializeClass();
    MonoBehaviour::InitializeClass();
    LineRenderer::InitializeClass();
    TrailRenderer::InitializeClass();
    RectTransform::InitializeClass();
    BindingCache& bindings = *GetBindingCache();
    for (uint32_t kind : {uint32_t(kBindSkinnedMeshRenderer), uint32_t(kBindMonoBehaviour), uint32_t(kBindLineRendererWidth), uint32_t(kBindTrailRendererWidth),
             uint32_t(kBindRectTransform)})
        EXPECT_NE(nullptr, bindings.GetCustomBinding(kind)) << kind;
    EXPECT_EQ(GetLocalPositionZBinding(), bindings.GetCustomBinding(kBindRectTransform));

    SceneObjects objects;
    GameObject* gameObject = objects.Make<GameObject>();
    RectTransform* rect = objects.Make<RectTransform>();
    gameObject->AddComponentInternal(rect);
    gameObject->Activate();
    const IAnimationBinding& depth = *bindings.GetCustomBinding(kBindRectTransform);
    GenericBinding binding = {};
    EXPECT_FALSE(depth.BindPath(binding, EngineString("m_LocalPosition.y", kMemString), false));
    EXPECT_FALSE(depth.BindPath(binding, EngineString("m_LocalPosition.z", kMemString), true));
    ASSERT_TRUE(depth.BindPath(binding, EngineString("m_LocalPosition.z", kMemString), false));
    BoundCurve curve = {};
    curve.targetObject = rect;
    EXPECT_EQ(&kTypeRecordFloat, depth.GetBoundType(rect, binding, curve));
    depth.SetFloatValue(curve, -4.5f);
    EXPECT_EQ(-4.5f, rect->GetLocalPosition().z);
    EXPECT_EQ(-4.5f, depth.GetFloatValue(curve));
    curve.targetObject = gameObject;
    EXPECT_EQ(0.0f, depth.GetFloatValue(curve)) << "an object that is no Transform reads 0";

    RectTransform::CleanupClass();
    TrailRenderer::CleanupClass();
    LineRenderer::CleanupClass();
    MonoBehaviour::CleanupClass();
    SkinnedMeshRenderer::CleanupClass();
    EXPECT_EQ(nullptr, bindings.GetCustomBinding(kBindRectTransform)) << "withdrawn before it is freed";
    CleanupAnimationModule();
    // Without the module nothing registers.
    RectTransform::InitializeClass();
    EXPECT_EQ(nullptr, GetLocalPositionZBinding());
    RectTransform::CleanupClass();
    if (saved != nullptr)
        InitializeAnimationModule();
}

// The real engine start-up: the module callbacks run before the class initialisations, so the
// classes that make properties animatable find the interface and their bindings reach the
// binding cache, and the Animator's class initialisation brings up the avatar runtime (its
// channel names exist only between the Animator class's start and its cleanup).
TEST(AnimationModuleRegistration, EngineStartUpInitialisesTheModuleBeforeTheClasses)
{
    if (GetAnimationModule() != nullptr)
        CleanupAnimationModule();
    CleanupAvatarRuntime();
    ASSERT_TRUE(GetHumanoidChannelName(kHumanoidRootChannel).empty());
    BindingCache* bindings = GetBindingCache();
    ASSERT_NE(nullptr, bindings);
    ASSERT_EQ(nullptr, bindings->GetCustomBinding(kBindRectTransform));

    ASSERT_TRUE(InitializeEngine());
    EXPECT_NE(nullptr, GetAnimationModule());
    for (uint32_t kind : {uint32_t(kBindSkinnedMeshRenderer), uint32_t(kBindMonoBehaviour), uint32_t(kBindLineRendererWidth), uint32_t(kBindTrailRendererWidth),
             uint32_t(kBindRectTransform)})
        EXPECT_NE(nullptr, bindings->GetCustomBinding(kind)) << kind;
    EXPECT_EQ(GetLocalPositionZBinding(), bindings->GetCustomBinding(kBindRectTransform));
    EXPECT_FALSE(GetHumanoidChannelName(kHumanoidRootChannel).empty()) << "the avatar runtime came up with the Animator class";
    EXPECT_NE(nullptr, FindRenamedFields(&GetFieldRenameRegistry(), "AvatarConstant", "m_AvatarSkeleton"));

    CleanupEngine();
    EXPECT_EQ(nullptr, GetAnimationModule());
    EXPECT_EQ(nullptr, bindings->GetCustomBinding(kBindRectTransform));
    EXPECT_TRUE(GetHumanoidChannelName(kHumanoidRootChannel).empty()) << "and went with its cleanup";
}

// The avatar runtime is the Animator class's to start: every class start leaves it up with one
// set of registrations however often it runs, and the class cleanup takes it down again.
TEST(AnimationModuleRegistration, EveryAnimatorClassStartBringsUpTheAvatarRuntimeOnce)
{
    CleanupAvatarRuntime();
    const FieldRenameRegistry& renames = GetFieldRenameRegistry();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(GetHumanoidChannelName(kHumanoidRootChannel).empty());
        Animator::InitializeClass();
        const EngineString root = GetHumanoidChannelName(kHumanoidRootChannel);
        EXPECT_FALSE(root.empty());
        EXPECT_EQ(kHumanoidRootChannel, FindHumanoidChannel(ComputeCRC32(root.c_str(), root.size())));
        const size_t pairs = renames.GetPairCount();
        const FieldRenameRegistry::OldNameSet* skeleton = FindRenamedFields(&renames, "AvatarConstant", "m_AvatarSkeleton");
        ASSERT_NE(nullptr, skeleton);
        const size_t oldNames = skeleton->size();
        Animator::InitializeClass();
        EXPECT_EQ(pairs, renames.GetPairCount()) << "a second start registers nothing again";
        EXPECT_EQ(oldNames, FindRenamedFields(&renames, "AvatarConstant", "m_AvatarSkeleton")->size());
        EXPECT_EQ(root, GetHumanoidChannelName(kHumanoidRootChannel));
        EXPECT_TRUE(GetEngineEventCallbacks().neverRaised25.IsRegistered(Animator::RefreshAllAnimators));
        Animator::CleanupClass();
        EXPECT_TRUE(GetHumanoidChannelName(kHumanoidRootChannel).empty()) << "one cleanup ends it";
        EXPECT_FALSE(GetEngineEventCallbacks().neverRaised25.IsRegistered(Animator::RefreshAllAnimators)) << "no second entry left behind";
    }
}

// Tests of animator-driven skinning with a recording animation module whose animators' skeleton
// poses are plain matrices: the bone mapping and its refusals, skinned output against the scalar
// reference with the pose function's matrices, pose jobs chained through the animator's fence
// before the deformation, the waits of clearing the mapping and of destruction, the animator
// binding, bounds from the animator's bones, and the cloth pass.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Meshes/SkinnedRendererBinding.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The bone count is tied to hand-written lists: the three names in MakeAnimatedMesh and the four
// hashes in AddAnimator. Changing it alone leaves the mesh with more or fewer bind poses than name
// hashes, and BuildAnimatorBoneMap then refuses the mapping with an error.
constexpr int kBones = 3;

// Hashes the characters without the terminator, as BuildAnimatorBoneMap does with the path string.
// A renderer directly below the animator has just its own name as path, so NameHash("Body") equals
// the hash the renderer computes for itself.
uint32_t NameHash(const char* name) { return ComputeCRC32(name, std::strlen(name)); }

// Job body that occupies a worker until the flag is cleared by another thread. The flag is read
// through the pointer, so it must outlive the job.
void HoldWhileSet(void* flag)
{
    while (static_cast<std::atomic<bool>*>(flag)->load())
        std::this_thread::yield();
}

class SkinnedMeshAnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown does not destroy the manager, so it stays for later tests and is created only
        // when none exists yet.
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        ASSERT_NE(nullptr, GetSkinnedMeshRendererManager());
        // Without a queue ScheduleAnimatorPoseJob runs the pose on the calling thread. The tests
        // that hold a pose or a fence need workers, because the test thread has to go on and let
        // it go.
        CreateJobQueue("Animator Skin Jobs", "Animator Skin Worker", 2);
        m_Installed = std::make_unique<ScopedAnimationModule>(m_Module);
        m_Objects = std::make_unique<SceneObjects>();
    }
    void TearDown() override
    {
        // Objects go first: a renderer that still has a mapping removes its callback from the
        // animator and waits for its pose job, which needs the workers. The module and the queue
        // therefore outlast the scene.
        m_Objects.reset();
        m_Installed.reset();
        DestroyJobQueue();
    }

    SkinnedMeshRendererManager& Manager() { return *GetSkinnedMeshRendererManager(); }

    // A strip with normals and tangents, four influences per vertex over three bones, translated
    // bind poses and the bones' name hashes.
    Mesh* MakeAnimatedMesh(uint32_t vertexCount)
    {
        Mesh* mesh = m_Objects->Make<Mesh>();
        Matrix4x4f poses[kBones];
        for (int b = 0; b < kBones; ++b)
            poses[b].SetTranslate(Vector3f(-float(b), 0.5f, 0));
        FillAnimatedTestMesh(*mesh, vertexCount, kBones, poses);
        dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashesForWriting();
        // The list is emptied first so that it ends with exactly one hash per bind pose. Position
        // links the two: hash b names the bone whose bind pose is poses[b].
        hashes.clear();
        for (const char* name : {"Hips", "Spine", "Head"})
            hashes.push_back(NameHash(name));
        return mesh;
    }

    // An animator on the character whose skeleton is the body (index 0) and the three bones.
    FakeAnimator* AddAnimator(GameObject* gameObject, const char* bodyName = "Body")
    {
        FakeAnimator* animator = m_Objects->Make<FakeAnimator>();
        gameObject->AddComponentInternal(animator);
        // Runs parallel to skeletonPose: the position of a hash here is the skeleton index that
        // the mapping returns. Hips, Spine and Head therefore map to 1, 2 and 3, and whoever
        // appends a hash must append a pose as well.
        animator->skeletonHashes = {NameHash(bodyName), NameHash("Hips"), NameHash("Spine"), NameHash("Head")};
        animator->skeletonPose.resize(1 + kBones);
        // The body is moved and rotated, so its inverse is not the identity and a palette that
        // leaves out the root step does not match. Scale stays at one.
        animator->skeletonPose[0].SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.1f)), Vector3f(1, 1, 1));
        MakeTestPalette(animator->skeletonPose.data() + 1, kBones);
        return animator;
    }

    SkinnedMeshRenderer* MakeRenderer(GameObject* parent, Mesh* mesh, const char* name = "Body")
    {
        // The object's name matters: with the animator on the parent, it is the whole path whose
        // hash is looked up as the root. It has to be in the animator's skeletonHashes unless the
        // mesh names a root bone.
        GameObject* owner = m_Objects->MakeGameObject(name, parent);
        SkinnedMeshRenderer* renderer = m_Objects->Make<SkinnedMeshRenderer>();
        owner->AddComponentInternal(renderer);
        renderer->SetMesh(mesh);
        return renderer;
    }

    // The palette the pose function writes: the body's inverse x bone x bind pose.
    std::vector<Matrix4x4f> ExpectedPalette(const FakeAnimator& animator, Mesh& mesh, int root = 0)
    {
        Matrix4x4f rootInverse;
        // The root argument is the skeleton index of the renderer's own entry: 0 for the body, 4
        // for the extra head that one test appends behind the three bones.
        Matrix4x4f::Invert(animator.skeletonPose[size_t(root)], rootInverse);
        std::vector<Matrix4x4f> palette(kBones);
        for (int b = 0; b < kBones; ++b)
        {
            Matrix4x4f rootBone;
            // Bone b of the mesh is skeleton entry b + 1, since entry 0 is the body. The product
            // goes from bind space through the bone's pose into the body's space, and the order of
            // the factors matters.
            MultiplyMatrices4x4Scalar(rootInverse, animator.skeletonPose[size_t(1 + b)], rootBone);
            MultiplyMatrices4x4Scalar(rootBone, mesh.GetSharedData().bindPoses[size_t(b)], palette[size_t(b)]);
        }
        return palette;
    }

    // The renderer's CPU-skinned vertices against the scalar reference with the given palette.
    void ExpectSkinnedLikeReference(SkinnedMeshRenderer& renderer, const std::vector<Matrix4x4f>& palette, int bones)
    {
        // The caller must have waited for the skinning; this helper reads the vertices without a
        // wait of its own.
        const dynamic_array<uint8_t>& actual = renderer.GetCpuSkinnedVertices();
        ExpectLikeReference(*renderer.GetCachedMesh(), actual.data(), actual.size(), palette, bones);
    }
    // Vertices of the source's layout against the scalar reference of the source with the palette.
    void ExpectLikeReference(Mesh& mesh, const uint8_t* actual, size_t actualSize, const std::vector<Matrix4x4f>& palette, int bones)
    {
        const VertexData& vertices = mesh.GetSharedData().vertexData;
        const int32_t stride = int32_t(vertices.GetStream(0).stride);
        const int32_t count = int32_t(mesh.GetVertexCount());
        std::vector<uint8_t> expected(size_t(stride) * size_t(count), 0);
        // Source and destination use the same stride, so a vertex and its channels sit at the same
        // offsets in both buffers. The weights are fetched for the given influence count, which
        // has to be the count the renderer skinned with.
        const SkinKernelArgs args{vertices.GetDataPtr() + vertices.GetStream(0).offset, expected.data(), stride, stride,
            int32_t(vertices.GetChannel(kShaderChannelNormal).offset), int32_t(vertices.GetChannel(kShaderChannelTangent).offset), count,
            mesh.GetBoneWeights(bones), palette.data()};
        SkinVerticesReference(args, bones, true, true);
        // A fatal check leaves only this helper, not the test that called it. It stands before the
        // loops so that they cannot read beyond a shorter buffer.
        ASSERT_EQ(expected.size(), actualSize);
        for (int32_t v = 0; v < count; ++v)
            for (int32_t offset : {0, args.normalOffset, args.tangentOffset})
                for (int32_t f = 0; f < (offset == args.tangentOffset ? 4 : 3); ++f)
                {
                    float e, a;
                    std::memcpy(&e, expected.data() + size_t(v) * size_t(stride) + size_t(offset) + 4 * size_t(f), 4);
                    std::memcpy(&a, actual + size_t(v) * size_t(stride) + size_t(offset) + 4 * size_t(f), 4);
                    EXPECT_NEAR(e, a, 1e-5f) << "vertex " << v << " offset " << offset << " float " << f;
                }
    }

    // Deleted without the deactivation a destruction would give it.
    void DetachAndDelete(Component* component)
    {
        GameObject* owner = component->GetGameObjectPtr();
        for (size_t i = 0; i < owner->GetComponentCount(); ++i)
            if (owner->GetComponentAtIndex(i) == component)
            {
                // Taking the component out of its owner first leaves no pointer to the deleted
                // object behind. The loop stops at once because the removal changes the list it
                // walks.
                owner->RemoveComponentAtIndex(i);
                break;
            }
        // The scene helper gives up ownership before the delete, otherwise it would delete the
        // component a second time at tear-down.
        m_Objects->Disown(component);
        DeleteObject(component);
    }

    // Declared before the scope that installs it, so it is destroyed after it. The test framework
    // builds a new fixture for each test, so the recorded requests start empty.
    RecordingAnimationModule m_Module;
    std::unique_ptr<ScopedAnimationModule> m_Installed;
    std::unique_ptr<SceneObjects> m_Objects;
};
}

TEST_F(SkinnedMeshAnimatorTest, SkinnedOutputMatchesTheReferenceWithThePoseFunctionsMatrices)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(24);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    ASSERT_NE(-1, renderer->GetManagerIndex());
    renderer->BecameVisible();
    // Only the influence count changes between the rounds; skeleton and palette stay the same.
    // Each round poses once, which gives the three pose calls checked at the end.
    for (int bones : {1, 2, 4})
    {
        SCOPED_TRACE(bones);
        renderer->SetQuality(bones);
        Manager().SkinRenderers(kSkinPassRendering, nullptr);
        renderer->WaitForSkinning();
        ExpectSkinnedLikeReference(*renderer, ExpectedPalette(*animator, *mesh), bones);
    }
    // The body below the animator is found by the hash of its path, the bones by their names.
    EXPECT_EQ(animator, renderer->GetCurrentMappedAnimator());
    EXPECT_EQ(0, renderer->GetAnimatorRootBoneIndex());
    // This getter builds a missing map by itself, so the mapped animator is checked before it is
    // called.
    const std::vector<uint16_t> indices(renderer->GetAnimatorBoneIndices().begin(), renderer->GetAnimatorBoneIndices().end());
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), indices);
    // One request for the root and one for the three bones. There are still only two after three
    // passes, because the indices are kept and later passes do not map again.
    ASSERT_EQ(2u, m_Module.mappedHashes.size());
    EXPECT_EQ(std::vector<uint32_t>{NameHash("Body")}, m_Module.mappedHashes[0]);
    EXPECT_EQ(3, animator->poseCalls.load());
}

TEST_F(SkinnedMeshAnimatorTest, PoseJobsChainThroughTheAnimatorsFenceBeforeTheDeformation)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    animator->skeletonHashes.push_back(NameHash("Head2"));
    // The extra head takes skeleton index 4 and has the same pose as the body, so both renderers
    // expect equal palettes although their root indices differ.
    animator->skeletonPose.push_back(animator->skeletonPose[0]);
    Mesh* mesh = MakeAnimatedMesh(30);
    SkinnedMeshRenderer* body = MakeRenderer(character, mesh, "Body");
    SkinnedMeshRenderer* head = MakeRenderer(character, mesh, "Head2");
    // The pass goes through the slots in order.
    SkinnedMeshRenderer* first = body->GetManagerIndex() < head->GetManagerIndex() ? body : head;
    SkinnedMeshRenderer* second = first == body ? head : body;
    body->SetQuality(2);
    head->SetQuality(2);
    first->BecameVisible();
    second->BecameVisible();

    // The animator's own pose is still being written: its fence holds every pose job behind it.
    std::atomic<bool> held{true};
    JobFence animatorPose;
    ScheduleJob(animatorPose, HoldWhileSet, &held, JobFence());
    // ScheduleAnimatorPoseJob copies this fence as the dependency and then puts the renderer's own
    // fence in its place. The chain becomes held job, first pose, second pose, and neither pose
    // can start while the flag is set.
    animator->poseFence = animatorPose;
    Manager().SkinRenderers(kSkinPassRendering, nullptr);
    EXPECT_EQ(0, animator->poseCalls.load());
    EXPECT_FALSE(HasFenceCompleted(first->GetSkinningFence()));
    EXPECT_FALSE(HasFenceCompleted(second->GetSkinningFence()));
    // Each job took the animator's place; the last one is what the animator's next users wait for.
    EXPECT_NE(first->GetSkinJobFence(), second->GetSkinJobFence());
    EXPECT_EQ(second->GetSkinJobFence(), animator->poseFence);

    // The release must come before the waits: both skinning fences hang on the held job, so
    // waiting first would never end.
    held = false;
    first->WaitForSkinning();
    second->WaitForSkinning();
    EXPECT_EQ(2, animator->poseCalls.load());
    ExpectSkinnedLikeReference(*body, ExpectedPalette(*animator, *mesh, 0), 2);
    ExpectSkinnedLikeReference(*head, ExpectedPalette(*animator, *mesh, 4), 2);
    // The held job reads a flag on this stack frame, so its own fence is waited for before the
    // frame goes.
    WaitForJobFence(animatorPose);
}

TEST_F(SkinnedMeshAnimatorTest, ClearingTheBoneMapWaitsForTheRunningPoseJob)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    AddAnimator(character);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, MakeAnimatedMesh(12));
    renderer->BecameVisible();
    FakePoseState& state = FakePoseState::Get();
    // Set before the pass, since a worker may start the pose as soon as it is scheduled.
    state.hold = true;
    Manager().SkinRenderers(kSkinPassRendering, nullptr);
    while (!state.entered.load())
        std::this_thread::yield();

    // The job reads the indices only once it is let go, which happens while the clear waits.
    std::atomic<bool> clearing{false};
    // A second thread has to let the pose go, because the test thread is blocked inside
    // ClearAnimatorBoneMap, which waits for the pose fence before it frees the indices.
    std::thread releaser([&] {
        while (!clearing.load())
            std::this_thread::yield();
        state.hold = false;
    });
    clearing = true;
    renderer->ClearAnimatorBoneMap();
    // Read before the join, straight after the clear returns: the clear itself must have waited
    // for the pose to finish.
    EXPECT_TRUE(state.finished.load());
    releaser.join();
    // These are the values the job read after the hold ended, while the clear was under way.
    // Indices freed before the wait could show up here as other values.
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), state.indicesReadAfterHold);
    EXPECT_EQ(nullptr, renderer->GetCurrentMappedAnimator());
    // Clearing waits for the pose job only. The deformation behind it has a fence of its own and
    // may still be running.
    renderer->WaitForSkinning();
}

TEST_F(SkinnedMeshAnimatorTest, DestroyingARendererWaitsForItsPoseJob)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(600);
    FakePoseState& state = FakePoseState::Get();
    for (int round = 0; round < 20; ++round)
    {
        SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
        renderer->BecameVisible();
        // Only the first round stops the pose inside the pose function, so the destruction surely
        // meets a running job. The other 19 rounds leave the timing open and may hit the jobs
        // waiting, running or done.
        const bool held = round == 0;
        state.Reset();
        state.hold = held;
        Manager().SkinRenderers(kSkinPassRendering, nullptr);
        std::atomic<bool> destroying{false};
        // The lambda refers to locals of this round, which is why it is joined before the round
        // ends. In the rounds without a hold it merely stores false again.
        std::thread releaser([&] {
            while (!destroying.load())
                std::this_thread::yield();
            state.hold = false;
        });
        if (held)
            while (!state.entered.load())
                std::this_thread::yield();
        destroying = true;
        // No wait before: the pose and deformation jobs still read the renderer's indices and
        // write its vertices.
        GameObject* owner = renderer->GetGameObjectPtr();
        // Ownership is given up before the destruction, so the scene helper does not delete the
        // renderer again. The owner follows separately below, after the renderer has gone.
        m_Objects->Disown(renderer);
        DestroyObjectImmediate(renderer, true);
        EXPECT_TRUE(state.finished.load());
        releaser.join();
        m_Objects->Disown(owner);
        DestroyObjectImmediate(owner, true);
    }
    // The animator is shared by the rounds, so its count adds up to one pose per round. A pose
    // that was scheduled runs even when its renderer is destroyed right away.
    EXPECT_EQ(20, animator->poseCalls.load());
}

TEST_F(SkinnedMeshAnimatorTest, TheMappingFindsTheRootByTheAnimatorsPlaceAndRefusesWhatItCannotMatch)
{
    struct Case
    {
        const char* name;
        bool animatorOnRenderer;
        // Zero means that the mesh names no root bone, and the path from the animator down to the
        // renderer is hashed instead.
        uint32_t meshRootHash;
        // When false, the skeleton's first entry is called "Elsewhere", so the hash of the path
        // "Body" is not found.
        bool knownRoot;
        bool mapped;
        uint16_t rootIndex;
    };
    // Spine is skeleton entry 2, hence root index 2 in the second row. The first and third rows
    // both end at root 0, one without a lookup and one through the path, and only the recorded
    // requests tell them apart.
    const Case cases[] = {
        {"animator on the renderer's object: root 0, no root lookup", true, 0, true, true, 0},
        {"the mesh's root bone hash is looked up", false, NameHash("Spine"), true, true, 2},
        {"the path below the animator is hashed", false, 0, true, true, 0},
        {"an unknown root keeps no mapping", false, 0, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows share one module, so the requests of the previous row are dropped before this
        // one is counted.
        m_Module.mappedHashes.clear();
        GameObject* character = m_Objects->MakeGameObject("Character");
        Mesh* mesh = MakeAnimatedMesh(6);
        mesh->SetRootBoneNameHash(c.meshRootHash);
        SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
        AddAnimator(c.animatorOnRenderer ? renderer->GetGameObjectPtr() : character, c.knownRoot ? "Body" : "Elsewhere");
        renderer->BuildAnimatorBoneMap();
        EXPECT_EQ(c.mapped, renderer->HasAnimatorBoneMap());
        // Without a mapping the animator is not kept: nothing would tell the renderer it goes.
        EXPECT_EQ(c.mapped, renderer->GetCurrentMappedAnimator() != nullptr);
        // The index is compared only for a mapped row, because BuildAnimatorBoneMap leaves the old
        // value alone when it returns early.
        if (c.mapped)
        {
            EXPECT_EQ(c.rootIndex, renderer->GetAnimatorRootBoneIndex());
        }
        ASSERT_FALSE(m_Module.mappedHashes.empty());
        // An animator on the renderer's object needs the bone request only. Otherwise the root
        // request comes first and the bone request follows only if the root was found, giving two
        // or one. The count is taken before PrepareSkinning, since an empty map can be built again
        // on demand.
        EXPECT_EQ(c.animatorOnRenderer ? size_t(1) : size_t(c.mapped ? 2 : 1), m_Module.mappedHashes.size());
        if (!c.animatorOnRenderer)
        {
            EXPECT_EQ(std::vector<uint32_t>{c.meshRootHash != 0 ? c.meshRootHash : NameHash("Body")}, m_Module.mappedHashes[0]);
        }
        // Unmapped bones with bind poses skin as if there were none.
        SkinMeshInfo* info = renderer->PrepareSkinning(kSkinPrepareCpuOutput, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.mapped ? kBones : 0, info->boneCount);
        DeformSkinnedMesh(*info);
        ReleaseSkinMeshInfo(info);
    }
}

TEST_F(SkinnedMeshAnimatorTest, NoModuleNoPoseFunctionOrMismatchedBindPosesGiveNoAnimatorBones)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(6);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    {
        // Without the module the bones are not matched: skinned as without bones.
        SetAnimationModule(nullptr);
        SkinMeshInfo* info = renderer->PrepareSkinning(kSkinPrepareCpuOutput, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0, info->boneCount);
        ReleaseSkinMeshInfo(info);
        // The module is put back before the next block, which needs it to match the bones.
        SetAnimationModule(&m_Module);
    }
    {
        // Matched, but nothing to compute the pose with: no record.
        SetAnimatorSkinPoseFunction(nullptr);
        EXPECT_EQ(nullptr, renderer->PrepareSkinning(kSkinPrepareCpuOutput, nullptr));
        // The mapping and the pose function are separate hooks. CreateAnimatorPoseJob builds the
        // map first and only then refuses for want of a function, so the map stays although no
        // record came back.
        EXPECT_TRUE(renderer->HasAnimatorBoneMap());
        SetAnimatorSkinPoseFunction(FakeAnimatorSkinPose);
    }
    // This makes four hashes against three bind poses.
    mesh->GetBoneNameHashesForWriting().push_back(NameHash("Extra"));
    LogTestCapture capture;
    // A rebuild starts by clearing the map left from the block above, so after the size check
    // fails the renderer has none, rather than the earlier valid one.
    renderer->BuildAnimatorBoneMap();
    EXPECT_FALSE(renderer->HasAnimatorBoneMap());
    ASSERT_EQ(std::vector<std::string>{"Bones do not match bindpose."}, ReportedTexts(capture));
    EXPECT_EQ(mesh->GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(SkinnedMeshAnimatorTest, TheMappingGoesWithTheAnimatorTheMeshTheBonesAndDeactivation)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(6);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    // The node count covers more than this renderer, so the test compares differences with this
    // starting value.
    const int32_t nodesBefore = EventManager::GetLiveNodeCount();
    renderer->BuildAnimatorBoneMap();
    ASSERT_TRUE(renderer->HasAnimatorBoneMap());
    EXPECT_EQ(nodesBefore + 1, EventManager::GetLiveNodeCount());

    // The animator's clear event.
    animator->InvokeEvent(Object::kAnimatorClearEvent);
    EXPECT_FALSE(renderer->HasAnimatorBoneMap());
    EXPECT_EQ(nodesBefore, EventManager::GetLiveNodeCount());
    // A new mesh, bone transforms, deactivation.
    renderer->BuildAnimatorBoneMap();
    renderer->SetMesh(MakeAnimatedMesh(6));
    EXPECT_FALSE(renderer->HasAnimatorBoneMap());
    renderer->BuildAnimatorBoneMap();
    const int32_t bones[kBones] = {character->GetTransform()->GetInstanceID(), 0, 0};
    renderer->SetBones(bones, kBones);
    EXPECT_FALSE(renderer->HasAnimatorBoneMap());
    renderer->SetBones(nullptr, 0);
    renderer->BuildAnimatorBoneMap();
    renderer->GetGameObjectPtr()->Deactivate(0);
    EXPECT_FALSE(renderer->HasAnimatorBoneMap());
    renderer->GetGameObjectPtr()->Activate();
    // After four mappings built and ended in different ways, no callback has been left behind.
    EXPECT_EQ(nodesBefore, EventManager::GetLiveNodeCount());

    // A renderer destroyed without deactivation leaves the animator's callbacks.
    renderer->BuildAnimatorBoneMap();
    EXPECT_EQ(nodesBefore + 1, EventManager::GetLiveNodeCount());
    DetachAndDelete(renderer);
    EXPECT_EQ(nodesBefore, EventManager::GetLiveNodeCount());
    // Had the callback survived, this event would call it with the deleted renderer as its user
    // data.
    animator->InvokeEvent(Object::kAnimatorClearEvent);

    // The animator's destruction drops the mapping of a renderer that stays.
    SkinnedMeshRenderer* other = MakeRenderer(character, mesh);
    other->BuildAnimatorBoneMap();
    ASSERT_TRUE(other->HasAnimatorBoneMap());
    // No clear event is sent here. The destruction that the animator announces reaches the same
    // callback and ends the mapping.
    DetachAndDelete(animator);
    EXPECT_EQ(nullptr, other->GetCurrentMappedAnimator());
}

TEST_F(SkinnedMeshAnimatorTest, MisalignedPoseOutputIsReportedAndStoredAllTheSame)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    AddAnimator(character);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, MakeAnimatedMesh(6));
    // Three matrices of 64 bytes plus 16 spare bytes give 208, so an output that starts 4 bytes in
    // still ends inside the buffer.
    alignas(16) uint8_t bytes[sizeof(Matrix4x4f) * kBones + 16];
    Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(bytes + 4);
    LogTestCapture capture;
    // The job is only created and inspected, never run, so nothing is written through the
    // misaligned pointer.
    AnimatorPoseJob* job = renderer->CreateAnimatorPoseJob(misaligned, kBones, true, false);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ(std::vector<std::string>{"Skin matrices must be 16-byte aligned"}, ReportedTexts(capture));
    EXPECT_EQ(misaligned, job->output);
    EXPECT_EQ(kBones, job->boneCount);
    EXPECT_FALSE(job->worldMatricesOnly);
    EXPECT_FALSE(job->ownsData) << "the caller frees a request it runs itself";
    EXPECT_EQ(&renderer->GetCachedMesh()->GetSharedData(), job->meshData);
    EXPECT_EQ(renderer->GetGameObjectPtr()->GetTransform()->GetTransformHierarchyRef(), job->rendererTransform);
    DestroyAnimatorPoseJob(job);
    // More matrices than mapped bones are refused.
    EXPECT_EQ(nullptr, renderer->CreateAnimatorPoseJob(nullptr, kBones + 1, false, true));
}

TEST_F(SkinnedMeshAnimatorTest, TheAnimatorBindingIsKeyedByTheAnimatorAndGivesThePosesMatrices)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(9);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    renderer->SetAABBDirty(false);
    Manager().RebuildDirtyBindings();
    ASSERT_TRUE(Manager().HasValidBinding(*renderer));
    const SkinnedRendererBinding* binding = Manager().GetBinding(renderer->GetManagerIndex());
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(kSkinnedBindingAnimatorPose, binding->kind);
    // The key is the object that carries the animator, not the renderer's own object.
    EXPECT_EQ(character->GetInstanceID(), binding->key);
    EXPECT_EQ(0, binding->transformCount);
    EXPECT_EQ(0, binding->boneCount);
    ASSERT_NE(nullptr, binding->animatorPose);
    EXPECT_TRUE(binding->animatorPose->worldMatricesOnly);
    EXPECT_EQ(nullptr, binding->animatorPose->meshData);
    EXPECT_EQ(kBones, binding->animatorPose->boneCount);
    // Copied by value so that the interest can still be checked at the end, when the binding is
    // gone.
    const TransformHierarchyRef key = character->GetTransform()->GetTransformHierarchyRef();
    EXPECT_TRUE(GetTransformHierarchyChangeDispatch()->GetSystemInterested(key.hierarchy, key.index, GetSkinnedBindingKeySystem()));

    // World matrices straight from the skeleton; skin matrices with the unscaled root and bind poses.
    alignas(16) Matrix4x4f world[kBones];
    ASSERT_TRUE(Manager().GetBoneWorldMatrices(*renderer, world, kBones));
    // World matrices are handed over unchanged, so they must be equal bit for bit in value. The
    // skin matrices below are products and get a tolerance.
    for (int b = 0; b < kBones; ++b)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(animator->skeletonPose[size_t(1 + b)].m_Data[i], world[b].m_Data[i]);
    Matrix4x4f root;
    root.SetTranslate(Vector3f(0, -3, 0));
    alignas(16) Matrix4x4f skin[kBones];
    ASSERT_TRUE(renderer->CalculateSkinMatrices(root, skin, kBones));
    Matrix4x4f expected;
    // Bone 1 is Spine: skeleton entry 2 together with bind pose 1.
    MultiplyMatrices4x4Scalar(root, animator->skeletonPose[2], expected);
    MultiplyMatrices4x4Scalar(expected, mesh->GetSharedData().bindPoses[1], expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m_Data[i], skin[1].m_Data[i], 1e-5f);

    // Off-screen updates keep the bone boxes, placed by list entry bone + 1.
    renderer->SetUpdateWhenOffscreen(true);
    Manager().RebuildDirtyBindings();
    // The binding is fetched again, since the rebuild may have replaced the one the pointer
    // referred to.
    binding = Manager().GetBinding(renderer->GetManagerIndex());
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(kBones + 1, binding->transformCount);
    EXPECT_EQ(kBones, binding->boundsCount);
    for (int n = 0; n < binding->boundsCount; ++n)
        EXPECT_EQ(n + 1, binding->boundsBoneIndex[n]);

    // The mapping's end removes the binding and the key's interest.
    renderer->ClearAnimatorBoneMap();
    EXPECT_FALSE(Manager().HasValidBinding(*renderer));
    EXPECT_FALSE(GetTransformHierarchyChangeDispatch()->GetSystemInterested(key.hierarchy, key.index, GetSkinnedBindingKeySystem()));
}

TEST_F(SkinnedMeshAnimatorTest, OffscreenBoundsComeFromTheAnimatorsBones)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(9);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    renderer->SetUpdateWhenOffscreen(true);
    RendererTransformInfo info = {};
    renderer->UpdateTransformInfo(info);
    BoundsMinMax expected;
    // The pointer skips the body's entry, so matrix b belongs to bone box b.
    ASSERT_TRUE(renderer->CalculateBoneBounds(animator->skeletonPose.data() + 1, kBones, expected));
    const AABB box((expected.m_Min + expected.m_Max) * 0.5f, (expected.m_Max - expected.m_Min) * 0.5f);
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(box.m_Center[a], info.worldAABB.m_Center[a], 1e-5f);
        EXPECT_NEAR(box.m_Extent[a], info.worldAABB.m_Extent[a], 1e-5f);
    }
    // The bones move without any transform: the next update follows them.
    animator->skeletonPose[1].SetTranslate(Vector3f(50, 0, 0));
    renderer->UpdateTransformInfo(info);
    EXPECT_GT(info.worldAABB.m_Center.x + info.worldAABB.m_Extent.x, 49.0f);
}

TEST_F(SkinnedMeshAnimatorTest, TheClothPassSkinsWithTheAnimatorsPoseCapturedAtPreparation)
{
    RecordingClothModule clothModule;
    clothModule.vertexCount = 12;
    ScopedClothModule installed(clothModule);
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(12);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    int clothObject = 0;
    renderer->SetCloth(&clothObject);
    renderer->SetQuality(4);
    renderer->BecameVisible();

    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    PrepareClothRendererList(list);
    ASSERT_EQ(1u, list.size());
    // The palette of the preparation: the root's unscaled world-to-local x bone world x bind pose.
    const Matrix4x4f root = renderer->GetActualRootBone()->GetWorldToLocalMatrixNoScale();
    std::vector<Matrix4x4f> palette(kBones);
    for (int b = 0; b < kBones; ++b)
    {
        Matrix4x4f rootBone;
        MultiplyMatrices4x4Scalar(root, animator->skeletonPose[size_t(1 + b)], rootBone);
        MultiplyMatrices4x4Scalar(rootBone, mesh->GetSharedData().bindPoses[size_t(b)], palette[size_t(b)]);
    }
    // A pose that changes after the preparation does not reach this frame's cloth.
    animator->skeletonPose[1].SetTranslate(Vector3f(99, 0, 0));
    // Counting from here makes the last entry the one that this pass delivered, whatever the
    // module recorded earlier.
    const size_t receivedBefore = clothModule.received.size();
    SkinClothRenderers(kSkinPassCloth, list);
    ASSERT_EQ(receivedBefore + 1, clothModule.received.size());
    const RecordingClothModule::Received& pass = clothModule.received.back();
    EXPECT_FALSE(pass.first);
    ExpectSkinnedLikeReference(*renderer, palette, 4);
    const VertexData& vertices = mesh->GetSharedData().vertexData;
    for (size_t v = 0; v < pass.positions.size(); ++v)
    {
        Vector3f skinned;
        std::memcpy(&skinned, renderer->GetCpuSkinnedVertices().data() + v * vertices.GetStream(0).stride, sizeof(skinned));
        // The cloth gets the skinned positions themselves, so they are compared exactly, without a
        // tolerance.
        EXPECT_EQ(skinned, pass.positions[v]);
    }
}

TEST_F(SkinnedMeshAnimatorTest, BakingAnAnimatorDrivenRendererWritesThePosedMeshAndItsBounds)
{
    GameObject* character = m_Objects->MakeGameObject("Character");
    FakeAnimator* animator = AddAnimator(character);
    Mesh* mesh = MakeAnimatedMesh(12);
    SkinnedMeshRenderer* renderer = MakeRenderer(character, mesh);
    renderer->SetQuality(4);
    Mesh* baked = m_Objects->Make<Mesh>();
    LogTestCapture capture;
    renderer->BakeMesh(baked);
    // The bounds' bone matrices are aligned as the pose function needs them.
    EXPECT_TRUE(ReportedTexts(capture).empty());
    ASSERT_EQ(mesh->GetVertexCount(), baked->GetVertexCount());
    const VertexData& bakedVertices = baked->GetSharedData().vertexData;
    // The helper reads the baked bytes with the source mesh's stride and offsets, so a baked mesh
    // with another stride fails its size check.
    ExpectLikeReference(*mesh, bakedVertices.GetDataPtr() + bakedVertices.GetStream(0).offset,
        size_t(bakedVertices.GetStream(0).stride) * baked->GetVertexCount(), ExpectedPalette(*animator, *mesh), 4);
    // The renderer sits at the origin: its bounds are the bone boxes placed by the bones' world poses.
    BoundsMinMax expected;
    // The vertices above are expected relative to the skeleton's body entry, while the bounds use
    // the bones' world poses and the renderer's own transform. Moving the renderer off the origin
    // would make this expected box wrong.
    ASSERT_TRUE(renderer->CalculateBoneBounds(animator->skeletonPose.data() + 1, kBones, expected));
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(0.5f * (expected.m_Min[a] + expected.m_Max[a]), baked->GetLocalAABB().m_Center[a], 1e-5f);
        EXPECT_NEAR(0.5f * (expected.m_Max[a] - expected.m_Min[a]), baked->GetLocalAABB().m_Extent[a], 1e-5f);
    }
}

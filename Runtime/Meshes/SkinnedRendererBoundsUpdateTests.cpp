// Tests of the skinned renderers' bounds update through the renderer update registry: moved
// renderers in all sixteen transform-change jobs and renderers whose bones moved without them in the
// range jobs, each updated once and in the same frame; the binding path against the renderer's own
// update for scaled, mirrored, unskinned and unbound renderers; the previous-matrix step once per
// counter; and roots with lost scale axes.
#include "Runtime/Meshes/SkinnedRendererBoundsUpdate.h"

#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Runs whole update passes with a real job queue and registry, then holds the result against what
// each renderer computes for itself. A test builds objects, changes transforms or skeleton poses,
// calls UpdateFrame, and compares the renderer's record with OwnUpdate and with the entry in the
// scene's bounds table. The dispatch and the manager are shared with other tests, so queued
// changes are thrown away before and after each test. The frame counter stands still unless a test
// advances it.
constexpr int kBones = 2;
// Enough workers for the sixteen jobs of a transform-change pass.
constexpr int kWorkers = 7;

// Mesh bones and animator skeleton entries are matched by this hash, so both sides must use the
// same function and the same names.
uint32_t NameHash(const char* name) { return ComputeCRC32(name, std::strlen(name)); }

// A tolerance of 0 demands equal values; it is used where the scene entry must be a plain copy of
// the record's box.
void ExpectBoxNear(const AABB& expected, const AABB& actual, float tolerance = 1e-4f)
{
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(expected.m_Center[a], actual.m_Center[a], tolerance) << "centre " << a;
        EXPECT_NEAR(expected.m_Extent[a], actual.m_Extent[a], tolerance) << "extent " << a;
    }
}

void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], 1e-5f) << "element " << i;
}

// Owns everything a pass needs, and takes it down in a set order: objects first, then the
// animation module and the registry, the job queue near the end.
class SkinnedRendererBoundsUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Started before the queue and stopped after it is destroyed, so a hang while the workers
        // shut down is caught as well.
        m_Watchdog = std::make_unique<JobTestWatchdog>("skinned bounds test", 120);
        CreateJobQueue("Skinned Bounds", "Skinned Bounds Worker", kWorkers);
        // All mask bits are set, so changes left by earlier tests are dropped for every system and
        // cannot add to this test's queue.
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        // Kept so that TearDown can put back the registry that was in use before.
        m_PreviousRegistry = GetRendererUpdateRegistry();
        m_Registry = std::make_unique<RendererUpdateRegistry>();
        SetRendererUpdateRegistry(m_Registry.get());
        RegisterSkinnedRendererUpdates(*m_Registry);
        m_Installed = std::make_unique<ScopedAnimationModule>(m_Module);
        m_Objects = std::make_unique<SceneObjects>();
    }
    void TearDown() override
    {
        // The objects go first, while the registry, the module and the job queue they may still
        // need exist.
        m_Objects.reset();
        m_Installed.reset();
        m_Registry.reset();
        SetRendererUpdateRegistry(m_PreviousRegistry);
        // Destroying the objects may have queued changes again; these must not reach the next
        // test.
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        DestroyJobQueue();
        m_Watchdog.reset();
    }

    SkinnedMeshRendererManager& Manager() { return *GetSkinnedMeshRendererManager(); }

    // What the scene update does before cameras render.
    void UpdateFrame()
    {
        // The order matters: preparation runs the manager's PrepareFrame through the registered
        // callback, and only then does the pass create its job data.
        m_Registry->PrepareUpdates(m_Table.table);
        m_Registry->UpdateAllRenderers(m_Table.table);
    }

    // Vertices on two bones (the first half on bone 0), identity bind poses, named bones; without
    // weights only the vertices.
    Mesh* MakeMesh(bool weights = true)
    {
        Mesh* mesh = m_Objects->Make<Mesh>();
        const uint32_t n = 8;
        std::vector<Vector3f> positions;
        std::vector<BoneWeights4> influences;
        for (uint32_t v = 0; v < n; ++v)
        {
            // x runs from -3 to 4, y takes 0, 1 and 2, and z is 0 or 0.5, so the box has a size on
            // each axis and an error on one of them shows.
            positions.push_back(Vector3f(float(v) - 3.0f, float(v % 3), 0.5f * float(v % 2)));
            // Full weight on a single bone: vertices 0 to 3 follow bone 0 and 4 to 7 follow bone
            // 1, which makes the expected boxes easy to work out.
            influences.push_back(BoneWeights4{{1, 0, 0, 0}, {v < n / 2 ? 0 : 1, 0, 0, 0}});
        }
        mesh->SetVertices(positions.data(), n);
        const uint32_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
        // Such a mesh has no bind poses or bone names either, which is the case drawn with the
        // full matrix.
        if (!weights)
            return mesh;
        Matrix4x4f poses[kBones];
        for (Matrix4x4f& pose : poses)
            pose.SetIdentity();
        mesh->SetBindposes(poses, kBones);
        mesh->SetBoneWeights(influences.data(), n);
        mesh->GetBoneNameHashesForWriting().clear();
        // The order is the bone index order: Upper is bone 0 and Lower is bone 1.
        mesh->GetBoneNameHashesForWriting().push_back(NameHash("Upper"));
        mesh->GetBoneNameHashesForWriting().push_back(NameHash("Lower"));
        return mesh;
    }

    // Plain pointers for convenience; the objects belong to m_Objects and are gone after its reset
    // in TearDown.
    struct AnimatedCharacter
    {
        GameObject* root;
        FakeAnimator* animator;
        SkinnedMeshRenderer* renderer;
    };

    // An animator character whose body is updated off screen, so its bounds come from the bones.
    AnimatedCharacter MakeAnimatedCharacter(Mesh* mesh, float x)
    {
        AnimatedCharacter c;
        c.root = m_Objects->MakeGameObject("Character");
        c.root->GetTransform()->SetLocalPosition(Vector3f(x, 0, 0));
        c.animator = m_Objects->Make<FakeAnimator>();
        c.root->AddComponentInternal(c.animator);
        // Runs parallel to skeletonPose: entry 0 is the body, entries 1 and 2 are the two mesh
        // bones.
        c.animator->skeletonHashes = {NameHash("Body"), NameHash("Upper"), NameHash("Lower")};
        c.animator->skeletonPose.resize(3);
        // The poses are in world space, so each one carries the character's x itself. Moving the
        // root transform alone would not move them.
        c.animator->skeletonPose[0].SetTranslate(Vector3f(x, 0, 0));
        c.animator->skeletonPose[1].SetTRS(Vector3f(x, 1, 0), EulerToQuaternion(Vector3f(0, 0.5f, 0)), Vector3f(1, 1, 1));
        // Rotation together with uneven scale changes the size of the bone's box, so a path that
        // only moved the box would give a different result.
        c.animator->skeletonPose[2].SetTRS(Vector3f(x + 1, -1, 2), EulerToQuaternion(Vector3f(0.3f, 0, 0)), Vector3f(1, 2, 1));
        GameObject* body = m_Objects->MakeGameObject("Body", c.root);
        c.renderer = m_Objects->Make<SkinnedMeshRenderer>();
        c.renderer->SetMesh(mesh);
        c.renderer->SetUpdateWhenOffscreen(true);
        c.renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        // Attached last, when the mesh, the off-screen flag and the local box are already in
        // place.
        body->AddComponentInternal(c.renderer);
        return c;
    }

    // What the renderer's own update on the main thread gives, in a record of its own.
    RendererTransformInfo OwnUpdate(SkinnedMeshRenderer& renderer)
    {
        // A separate record, so the renderer's stored matrices and its previous-matrix step stay
        // as the pass left them.
        RendererTransformInfo info = {};
        renderer.UpdateTransformInfo(info);
        return info;
    }

    std::unique_ptr<JobTestWatchdog> m_Watchdog;
    ScopedSceneRendererTable m_Table;
    std::unique_ptr<RendererUpdateRegistry> m_Registry;
    RendererUpdateRegistry* m_PreviousRegistry = nullptr;
    // Declared before m_Installed, which refers to it, so that it is destroyed later.
    RecordingAnimationModule m_Module;
    std::unique_ptr<ScopedAnimationModule> m_Installed;
    std::unique_ptr<SceneObjects> m_Objects;
};
}

TEST_F(SkinnedRendererBoundsUpdateTest, EveryPendingRendererIsUpdatedOnceInTheSameFrame)
{
    // 32 moved hierarchies make sixteen transform jobs of two; 16 characters whose skeletons move
    // without any transform wait in the range jobs.
    Mesh* mesh = MakeMesh();
    std::vector<AnimatedCharacter> characters;
    // Each character is a hierarchy of its own, ten units from the next, so a box written to the
    // wrong renderer would not match.
    for (int i = 0; i < 48; ++i)
        characters.push_back(MakeAnimatedCharacter(mesh, 10.0f * float(i)));
    UpdateFrame();
    for (const AnimatedCharacter& c : characters)
    {
        ASSERT_TRUE(Manager().HasValidBinding(*c.renderer));
        // The first frame posed the skeletons too; after this only the second frame counts.
        c.animator->poseCalls = 0;
    }
    // Drops what the first frame left behind, so that the queue below holds exactly the 32 moved
    // hierarchies.
    GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));

    // The last sixteen change their pose only, which queues no transform change. Their Lower bone
    // goes to y = 7, so its vertices span 7 to 9 while those of Upper stay at 1 to 3; the box then
    // has its centre at 5, above the limit of 4 tested at the end.
    for (int i = 0; i < 48; ++i)
    {
        if (i < 32)
            characters[size_t(i)].renderer->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0, 0, 1.0f + float(i)));
        else
            characters[size_t(i)].animator->skeletonPose[2].SetTranslate(Vector3f(10.0f * float(i), 7, -3));
    }
    // Makes sure that the setting is the intended one: with fewer hierarchies or ranges, some job
    // bitsets would go untested.
    ASSERT_EQ(32u, GetTransformChangeDispatch()->GetQueuedHierarchies().size());
    BlockRange ranges[16];
    ASSERT_EQ(16, SplitIntoJobRanges(ranges, 32, 1));
    UpdateFrame();

    for (int i = 0; i < 48; ++i)
    {
        SCOPED_TRACE(i);
        SkinnedMeshRenderer& renderer = *characters[size_t(i)].renderer;
        // The transform jobs' bitsets keep the moved renderers out of the range jobs.
        EXPECT_EQ(1, characters[size_t(i)].animator->poseCalls.load());
        const RendererTransformInfo& bound = renderer.GetTransformInfoForUpdate();
        // Taken after the check of poseCalls, because this update may pose the skeleton once more.
        const RendererTransformInfo own = OwnUpdate(renderer);
        ExpectMatrixNear(own.worldMatrix, bound.worldMatrix);
        ExpectBoxNear(own.worldAABB, bound.worldAABB);
        ExpectBoxNear(own.localAABB, bound.localAABB);
        ExpectBoxNear(bound.worldAABB, m_Table.table.GetBounds()[renderer.GetSceneHandle()], 0.0f);
        EXPECT_FALSE(renderer.IsBoundsUpdateQueued());
    }
    // The moved bone's box follows the skeleton.
    EXPECT_GT(characters[40].renderer->GetTransformInfoForUpdate().worldAABB.m_Center.y, 4.0f);
    // The pass has to consume the whole pending set, both the bits handled by the transform jobs
    // and those left to the range jobs.
    EXPECT_EQ(0, Manager().GetBoundsPending().GetCount());
}

TEST_F(SkinnedRendererBoundsUpdateTest, TheBindingPathGivesWhatTheRenderersOwnUpdateGives)
{
    // One row of the comparison. The flags choose the branch: offscreen asks for bounds from the
    // bones, weights makes the mesh skinned, and boneElsewhere prevents a binding.
    struct Case
    {
        const char* name;
        Vector3f rootScale;
        bool offscreen;
        bool weights;
        bool boneElsewhere;
        // Bounds from the bones are kept in the root's scaled frame, m_AABB relative to the
        // unscaled render matrix: the local bounds only compare without scale.
        bool compareLocal;
    };
    const Case cases[] = {
        {"unscaled", Vector3f(1, 1, 1), false, true, false, true},
        {"scaled by 2: unscaled render matrix, scaled local bounds", Vector3f(2, 2, 2), false, true, false, true},
        {"mirrored: the odd-negative bit on the unscaled matrix", Vector3f(-1, 1, 1), false, true, false, true},
        {"bounds from the bones", Vector3f(1, 1, 1), true, true, false, true},
        {"bounds from the bones under a scaled root", Vector3f(1.5f, 1.5f, 1.5f), true, true, false, false},
        {"no bone weights: drawn with the full matrix", Vector3f(2, 3, 4), false, false, false, true},
        {"a bone in another hierarchy: no binding, the main-thread path", Vector3f(2, 2, 2), true, true, true, true},
    };
    // Has no parent, so it can never share a hierarchy with the roots made in the loop.
    GameObject* elsewhere = m_Objects->MakeGameObject("Elsewhere");
    elsewhere->GetTransform()->SetLocalPosition(Vector3f(0, 9, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* root = m_Objects->MakeGameObject("Root");
        root->GetTransform()->SetLocalPosition(Vector3f(3, -1, 2));
        // A rotation about all three axes, so that factors multiplied in the wrong order cannot
        // give the right matrix by chance.
        root->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.1f, 0.7f, -0.2f)));
        root->GetTransform()->SetLocalScale(c.rootScale);
        GameObject* upper = m_Objects->MakeGameObject("Upper", root);
        GameObject* lower = m_Objects->MakeGameObject("Lower", upper);
        upper->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        lower->GetTransform()->SetLocalPosition(Vector3f(0.5f, 1, 0));
        lower->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.4f, 0, 0)));
        SkinnedMeshRenderer* renderer = m_Objects->Make<SkinnedMeshRenderer>();
        renderer->SetMesh(MakeMesh(c.weights));
        if (c.weights)
        {
            // Only the second bone is exchanged. One bone outside the hierarchy is enough to leave
            // the renderer without a binding.
            const int32_t bones[kBones] = {upper->GetTransform()->GetInstanceID(),
                (c.boneElsewhere ? elsewhere : lower)->GetTransform()->GetInstanceID()};
            renderer->SetBones(bones, kBones);
        }
        renderer->SetUpdateWhenOffscreen(c.offscreen);
        renderer->SetLocalAABB(AABB(Vector3f(0.5f, 1, 0), Vector3f(1, 2, 0.5f)));
        root->AddComponentInternal(renderer);
        UpdateFrame();
        // The mesh without weights gets a binding as well; the only row without one is that with
        // the foreign bone.
        EXPECT_EQ(!c.boneElsewhere, Manager().HasValidBinding(*renderer));

        const RendererTransformInfo& bound = renderer->GetTransformInfoForUpdate();
        const RendererTransformInfo own = OwnUpdate(*renderer);
        ExpectMatrixNear(own.worldMatrix, bound.worldMatrix);
        // In the mirrored row the matrices agree even if the odd-negative bit is lost, so the type
        // needs a check of its own.
        EXPECT_EQ(own.transformType, bound.transformType);
        ExpectBoxNear(own.worldAABB, bound.worldAABB);
        if (c.compareLocal)
            ExpectBoxNear(own.localAABB, bound.localAABB);
        // Holds for the row without a binding too: the main-thread path must also write the scene
        // entry.
        ExpectBoxNear(bound.worldAABB, m_Table.table.GetBounds()[renderer->GetSceneHandle()], 0.0f);
    }
}

// Follows the x translation of one body through three positions under a root at x = 0, so the
// world matrix holds the small whole numbers that were set and can be compared exactly.
TEST_F(SkinnedRendererBoundsUpdateTest, ThePreviousMatrixMovesOncePerCounter)
{
    Mesh* mesh = MakeMesh();
    AnimatedCharacter c = MakeAnimatedCharacter(mesh, 0);
    Transform* body = c.renderer->GetGameObjectPtr()->GetTransform();
    body->SetLocalPosition(Vector3f(1, 0, 0));
    UpdateFrame();
    // The first update: previous = current.
    const RendererTransformInfo& info = c.renderer->GetTransformInfoForUpdate();
    // info is a reference to the renderer's own record, so the checks further down see each later
    // update through it.
    EXPECT_EQ(m_Registry->GetCurrentFrame(), info.lastUpdateCounter);
    EXPECT_EQ(1.0f, info.worldMatrix.Get(0, 3));
    EXPECT_EQ(1.0f, info.previousWorldMatrix.Get(0, 3));
    // Another update for the same counter leaves it.
    body->SetLocalPosition(Vector3f(2, 0, 0));
    // No AdvanceFrame since the last pass, so the counter is the same: the current x goes from 1
    // to 2 while the previous one must stay at 1.
    UpdateFrame();
    EXPECT_EQ(2.0f, info.worldMatrix.Get(0, 3));
    EXPECT_EQ(1.0f, info.previousWorldMatrix.Get(0, 3));
    // A new counter takes the matrix from before the update.
    m_Registry->AdvanceFrame();
    body->SetLocalPosition(Vector3f(5, 0, 0));
    UpdateFrame();
    EXPECT_EQ(5.0f, info.worldMatrix.Get(0, 3));
    // It is 2, the last matrix of the old counter, and not 1, the matrix that was previous before.
    EXPECT_EQ(2.0f, info.previousWorldMatrix.Get(0, 3));
    // Asked between updates, a moved renderer is brought up to date on its own.
    body->SetLocalPosition(Vector3f(7, 0, 0));
    AABB world;
    // No pass has run since the move to x = 7, so the request itself has to refresh the record
    // before it returns the box.
    c.renderer->GetWorldAABB(world);
    EXPECT_EQ(7.0f, c.renderer->GetTransformInfoForUpdate().worldMatrix.Get(0, 3));
    ExpectBoxNear(OwnUpdate(*c.renderer).worldAABB, world);
}

// A root scale of zero cannot be inverted in the normal way, yet the world box must be brought
// back into the root's frame. The lost axes have to end at extent 0 and the others must keep their
// size.
TEST_F(SkinnedRendererBoundsUpdateTest, ARootWithLostScaleAxesKeepsFiniteBounds)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
    };
    const Case cases[] = {{"a zero axis: the pseudo-inverse", Vector3f(1, 0, 1)}, {"all zero: zero local bounds", Vector3f(0, 0, 0)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* root = m_Objects->MakeGameObject("Root");
        root->GetTransform()->SetLocalPosition(Vector3f(4, 0, 0));
        root->GetTransform()->SetLocalScale(c.scale);
        GameObject* bone = m_Objects->MakeGameObject("Upper", root);
        // With a y scale of 0 this offset collapses onto the root's plane, so the world box is
        // flat in y.
        bone->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        SkinnedMeshRenderer* renderer = m_Objects->Make<SkinnedMeshRenderer>();
        renderer->SetMesh(MakeMesh());
        // Both mesh bones use the same transform, which also covers a bone listed twice.
        const int32_t bones[kBones] = {bone->GetTransform()->GetInstanceID(), bone->GetTransform()->GetInstanceID()};
        renderer->SetBones(bones, kBones);
        // Needed to reach the inverse: bounds from the stored local box do not go through it.
        renderer->SetUpdateWhenOffscreen(true);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        root->AddComponentInternal(renderer);
        UpdateFrame();
        // Without a valid binding the renderer's own update would be tested instead of the binding
        // path.
        ASSERT_TRUE(Manager().HasValidBinding(*renderer));
        const RendererTransformInfo& info = renderer->GetTransformInfoForUpdate();
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_TRUE(std::isfinite(info.localAABB.m_Center[a]));
            EXPECT_TRUE(std::isfinite(info.localAABB.m_Extent[a]));
            EXPECT_TRUE(std::isfinite(info.worldAABB.m_Extent[a]));
            // For scale (1, 0, 1) the vertices give local extents of 3.5 in x and 0.25 in z, and
            // exactly 0 in y. For an all-zero scale, each axis takes this branch.
            if (c.scale[a] == 0.0f)
                EXPECT_EQ(0.0f, info.localAABB.m_Extent[a]);
            else
                EXPECT_GT(info.localAABB.m_Extent[a], 0.0f);
        }
    }
}

// The renderer update registry: shared systems for equal callbacks, only moved renderers updated
// (in jobs, with 1, 3 and 7 workers: the queue has at least one), the on-demand update, and previous matrices settled by the
// frame counter.
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
    // Counts transforms handed to the callback, not renderers: two renderers on one moved object
    // add one. It is atomic because the callback runs on several job workers at once.
    std::atomic<int> s_Updated{0};

    void CountingUpdate(RendererUpdateData* data, int startIndex, const TransformHierarchyRef* refs, const uint64_t* mask, int count)
    {
        // Relaxed order is enough, since the tests read just the sum, after the update call has
        // returned. The pass may split its work, so the expected number is the total over the
        // batches.
        s_Updated.fetch_add(count, std::memory_order_relaxed);
        UpdateRendererTransforms(data, startIndex, refs, mask, count);
    }
    // Needed for its address: a callback unequal to CountingUpdate gives the type that registers
    // it a system of its own.
    void OtherUpdate(RendererUpdateData*, int, const TransformHierarchyRef*, const uint64_t*, int) {}
    // Builds its data as an ordinary callback would, so the registration that uses it differs from
    // the mesh one in the create-one pointer alone.
    RendererUpdateData* OtherCreateOne(const SceneRendererTable& table, const Renderer*, MemLabel label) { return CreateRendererUpdateData(table, label); }

    class RendererUpdateRegistryTest : public RendererJobsTest
    {
    protected:
        void SetUp() override
        {
            RendererJobsTest::SetUp();
            // The counter is static and outlives the fixture, so without this reset one test's
            // updates would count in the next.
            s_Updated = 0;
        }
        void RegisterMeshType(int type = kRendererTypeMesh)
        {
            // The tests call this before they make renderers, so that the type has its system when
            // the first one enters the table.
            m_Registry->RegisterRendererType(type, CountingUpdate, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
        }
        TestRenderer* Make(const char* name, float x)
        {
            TestRenderer* renderer = MakeTestRenderer(*m_Objects, name, false);
            renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
            renderer->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(x, 0, 0));
            // Activation comes last, after the local bounds and the position are set. The first
            // update, queued on entering the table, then already sees x and is not preceded by a
            // move from the origin.
            renderer->GetGameObjectPtr()->Activate();
            return renderer;
        }
    };
}

TEST_P(RendererUpdateRegistryTest, EqualCallbacksShareOneSystem)
{
    RegisterMeshType(kRendererTypeMesh);
    RegisterMeshType(kRendererTypeLine);
    // Trail differs from mesh in the create-one callback alone, sprite below in the update
    // callback alone, so the two checks show which of the callbacks take part in the comparison.
    m_Registry->RegisterRendererType(kRendererTypeTrail, CountingUpdate, CreateRendererUpdateData, OtherCreateOne, DestroyRendererUpdateData);
    m_Registry->RegisterRendererType(kRendererTypeSprite, OtherUpdate, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);

    const RendererUpdateRegistry::Slot& mesh = m_Registry->GetSlot(kRendererTypeMesh);
    // A fatal check, because the index is turned into a mask bit below and a negative one has no
    // bit.
    ASSERT_GE(mesh.systemIndex, 0);
    EXPECT_EQ(1, mesh.ownsSystem);
    EXPECT_EQ(mesh.systemIndex, m_Registry->GetSlot(kRendererTypeLine).systemIndex);
    EXPECT_EQ(0, m_Registry->GetSlot(kRendererTypeLine).ownsSystem);
    EXPECT_EQ(mesh.systemIndex, m_Registry->GetSlot(kRendererTypeTrail).systemIndex) << "the create-one callback is not compared";
    EXPECT_NE(mesh.systemIndex, m_Registry->GetSlot(kRendererTypeSprite).systemIndex);
    EXPECT_EQ(1, m_Registry->GetSlot(kRendererTypeSprite).ownsSystem);
    EXPECT_NE(0u, m_Registry->GetRendererSystemsMask() & TransformChangeDispatch::SystemBit(mesh.systemIndex));

    // A mesh and a line renderer on one game object: its move is visited once, both are updated.
    TestRenderer* meshRenderer = Make("m", 1);
    TestRenderer* line = m_Objects->Make<TestLineRenderer>();
    meshRenderer->GetGameObjectPtr()->AddComponentInternal(line);
    line->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
    // The line renderer joins after its object was activated but before the first pass, so a
    // single pass has both renderers to update.
    line->OnLoaded();
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(1, s_Updated.load());
    // The two bounds prove that both renderers were updated although the counter says 1. The
    // centre at 1 comes from the shared transform, and the extent of 2 can come from the line
    // alone, as the mesh has an extent of 1.
    EXPECT_EQ(1.0f, Table().GetBounds()[meshRenderer->GetSceneHandle()].m_Center.x);
    EXPECT_EQ(2.0f, Table().GetBounds()[line->GetSceneHandle()].m_Extent.x);
}

TEST_P(RendererUpdateRegistryTest, OnlyMovedRenderersAreUpdated)
{
    RegisterMeshType();
    std::vector<TestRenderer*> renderers;
    for (int i = 0; i < 2000; ++i)
        renderers.push_back(Make("r", float(i)));
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(2000, s_Updated.load()) << "entering the table queues the first update";

    s_Updated = 0;
    // Every tenth of 2000 renderers moves, which gives the 200 expected below. The move changes y
    // to 5 and keeps x, so the loop can tell moved from unmoved by y and still check by x that no
    // handle was mixed up.
    for (int i = 0; i < 2000; i += 10)
        renderers[i]->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(float(i), 5, 0));
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(200, s_Updated.load());
    for (int i = 0; i < 2000; ++i)
    {
        // Read from the table and not through GetWorldAABB, which updates a changed renderer on
        // demand and would hide one that the pass had missed.
        const AABB& bounds = Table().GetBounds()[renderers[i]->GetSceneHandle()];
        ASSERT_EQ(i % 10 == 0 ? 5.0f : 0.0f, bounds.m_Center.y) << i;
        ASSERT_EQ(float(i), bounds.m_Center.x) << i;
    }
    s_Updated = 0;
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(0, s_Updated.load()) << "change bits are consumed by the pass";
}

TEST_P(RendererUpdateRegistryTest, OnDemandUpdateOnlyWhenChangedAndLeavesTheBit)
{
    RegisterMeshType();
    TestRenderer* renderer = Make("r", 1);
    m_Registry->UpdateAllRenderers(Table());
    s_Updated = 0;
    EXPECT_TRUE(m_Registry->IsTransformUpToDate(*renderer));
    // Called for its side effect, the on-demand check; the result is not needed.
    renderer->GetTransformInfo();
    EXPECT_EQ(0, s_Updated.load()) << "an unchanged transform is skipped";

    renderer->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(4, 0, 0));
    EXPECT_FALSE(m_Registry->IsTransformUpToDate(*renderer));
    AABB world;
    renderer->GetWorldAABB(world);
    EXPECT_EQ(4.0f, world.m_Center.x);
    EXPECT_EQ(1, s_Updated.load());
    EXPECT_FALSE(m_Registry->IsTransformUpToDate(*renderer)) << "the change bit stays for the frame's pass";
    m_Registry->UpdateAllRenderers(Table());
    // One update on demand plus one from the pass: the bit that stayed set makes the pass visit
    // the transform again.
    EXPECT_EQ(2, s_Updated.load());
}

TEST_P(RendererUpdateRegistryTest, PreviousMatricesSettleByTheFrameCounter)
{
    RegisterMeshType();
    TestRenderer* renderer = Make("r", 1);
    Transform* transform = renderer->GetGameObjectPtr()->GetTransform();
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(1.0f, renderer->PeekTransformInfo().previousWorldMatrix.GetPosition().x) << "the first update has no history";

    // Frame 1 moves the renderer: the previous matrix is frame 0's.
    m_Registry->AdvanceFrame();
    transform->SetPosition(Vector3f(2, 0, 0));
    m_Registry->UpdateAllRenderers(Table());
    // The position went from 1 to 2 in this frame, so the previous matrix holds 1 and the current
    // one 2.
    EXPECT_EQ(1.0f, renderer->PeekTransformInfo().previousWorldMatrix.GetPosition().x);
    EXPECT_EQ(2.0f, renderer->PeekTransformInfo().worldMatrix.GetPosition().x);

    // Without a counted frame nothing settles.
    m_Registry->UpdateAllRenderers(Table());
    // The counter still stands at 1, the frame of the move, so the previous matrix must keep 1 or
    // the motion would be lost for the rest of the frame.
    EXPECT_EQ(1.0f, renderer->PeekTransformInfo().previousWorldMatrix.GetPosition().x);

    // Frame 2 without a move: the renderer that moved in frame 1 gets previous = current.
    m_Registry->AdvanceFrame();
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(2.0f, renderer->PeekTransformInfo().previousWorldMatrix.GetPosition().x);
    // Two AdvanceFrame calls took the counter from 0 to 2, and the pass has caught up with it.
    EXPECT_EQ(2, m_Registry->GetProcessedFrame());
}

TEST_P(RendererUpdateRegistryTest, RemovedRenderersAreNoLongerWatched)
{
    RegisterMeshType();
    TestRenderer* renderer = Make("r", 1);
    m_Registry->UpdateAllRenderers(Table());
    // Disabling takes the renderer out of the updates before its transform moves, so the move
    // below must leave the counter at 0.
    renderer->SetEnabled(false);
    s_Updated = 0;
    renderer->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    m_Registry->UpdateAllRenderers(Table());
    EXPECT_EQ(0, s_Updated.load());
    EXPECT_FALSE(m_Registry->IsTransformUpToDate(*renderer)) << "an unwatched transform is never up to date";
}

INSTANTIATE_TEST_SUITE_P(Workers, RendererUpdateRegistryTest, ::testing::Values(1, 3, 7));

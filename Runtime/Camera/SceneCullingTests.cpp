// Culling and render-node extraction in jobs against plain serial references, for several worker
// counts: visible lists exactly, extracted nodes as a multiset; deferred and skipped renderer
// types; and the occlusion query through a fake module, with and without a failing job.
#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Produces a node unless its id is a multiple of 5.
    class FakeRenderer : public RenderNodeProvider
    {
    public:
        FakeRenderer(uint8_t type, int32_t id) : RenderNodeProvider(type), m_ID(id) {}
        // Ids 5, 10 and 15 give no node while 1 to 4 do. The expected sets call this same test, so
        // changing the rule here keeps references and extraction in step.
        bool ProducesNode() const { return m_ID % 5 != 0; }
        int32_t GetID() const { return m_ID; }
        // The return value is the claim on the queue: -1 takes no node, otherwise the slot handed
        // over in the request, which must have been written by then.
        int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
        {
            if (!ProducesNode())
                return -1;
            WriteNode(queue.GetNodes()[request.nodeIndex]);
            return request.nodeIndex;
        }
        void WriteNode(RenderNode& node) const
        {
            // The slot may still hold an earlier node, so it is reset whole before the two fields
            // that tests compare are set. Anything extra, such as a cleanup callback, has to be
            // set after this call.
            node = RenderNode();
            node.rendererInstanceID = m_ID;
            node.rendererType = GetRendererType();
        }

    private:
        int32_t m_ID;
    };

    // Type 1 in jobs: every seventh renderer needs the main thread.
    void ExtractTypeOneNoLoad(RenderNodeExtractionJob* job)
    {
        // The bound is tested before CurrentEntry is read. The loop ends at the first entry of
        // another type and leaves position there, so entries of other types stay untouched.
        while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == 1)
        {
            const FakeRenderer* renderer = static_cast<const FakeRenderer*>(job->CurrentEntry().provider);
            // Deferral is decided before node production: id 35, a multiple of both 7 and 5, is
            // deferred here and yields no node later on the main thread.
            if (renderer->GetID() % 7 == 0)
                job->AddDeferredEntry();
            else if (renderer->ProducesNode())
                renderer->WriteNode(job->nodes[job->outputIndex++]);
            // The position moves on for deferred and node-less entries too, or the loop would not
            // end. outputIndex moves on a write alone, which keeps the written nodes packed
            // without gaps.
            ++job->position;
        }
    }

    // Counts the entries that reach the type 1 main-thread extraction. It is static and outlives a
    // test, so a test that reads it must zero it first.
    std::atomic<int> s_MainThreadTypeOne{0};
    void ExtractTypeOne(RenderNodeExtractionJob* job)
    {
        while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == 1)
        {
            // Counted before ProducesNode is asked, so a deferred renderer without a node, such as
            // id 35, counts as well.
            s_MainThreadTypeOne.fetch_add(1);
            const FakeRenderer* renderer = static_cast<const FakeRenderer*>(job->CurrentEntry().provider);
            if (renderer->ProducesNode())
                renderer->WriteNode(job->nodes[job->outputIndex++]);
            ++job->position;
        }
    }

    // A random scene with everything a cull reads and writes. The parameters and the output hold
    // raw pointers into these vectors and to the lod member, so a Scene has to stay at its address
    // and its vectors must not grow once the constructor is done.
    struct Scene
    {
        // Held by pointer so that the provider addresses stored in the entries stay valid while
        // this vector grows.
        std::vector<std::unique_ptr<FakeRenderer>> renderers;
        std::vector<SceneRendererEntry> entries[kRendererListCount];
        std::vector<AABB> bounds[kRendererListCount];
        // Backing storage of the output's visible lists. Each needs room for a whole list, as
        // nothing may be culled from it.
        std::vector<int32_t> indices[kRendererListCount];
        std::vector<uint8_t> lodMasks;
        std::vector<float> lodFades;
        CullingLODData lod;
        SceneCullingParameters parameters;
        SceneCullingOutput output;

        // The random sequence depends on the seed alone, so two scenes with equal counts and seed
        // hold the same renderers. The tests compute their references from the scene instead of
        // writing down expected indices.
        Scene(const int counts[kRendererListCount], unsigned seed)
        {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> position(-60.0f, 60.0f);
            std::uniform_real_distribution<float> size(0.1f, 3.0f);
            // Four elements match the LOD group values 0 to 3 that the entries get below, and the
            // masks 1, 2 and 4 are the ones drawn for lodMask, so some entries match their group
            // and others do not.
            lodMasks = {0, 1, 2, 4};
            lodFades = {0, 0.25f, 0.5f, 0.75f};
            lod = CullingLODData{lodMasks.data(), lodFades.data()};
            // Value initialisation zeroes what is not set below: there is no custom filter, no
            // occlusion data and no forced single query job.
            parameters = SceneCullingParameters();
            // Leaves out layer 7, so renderers that draw this layer must be missing from every
            // visible list.
            parameters.cullingMask = ~(1u << 7);
            parameters.lodData = &lod;
            Matrix4x4f projection, view, worldToClip;
            projection.SetPerspective(70, 1.3f, 0.3f, 80);
            // Flipping z makes the frustum look along +z, in line with the forward vector below
            // and with the boxes, whose centres lie between z = 0 and z = 60.
            view.SetScale(Vector3f(1, 1, -1));
            MultiplyMatrices4x4(projection, view, worldToClip);
            ExtractFrustumPlanes(worldToClip, parameters.cullingPlanes);
            parameters.cullingPlaneCount = 6;
            parameters.sceneCullingMask = kSceneCullingMaskDefault;
            parameters.layerCullMode = kLayerCullPlanar;
            for (float& d : parameters.layerCullDistances)
                d = 80.0f;
            // Box centres reach z = 60 at most, so the 80 of the other layers drops nothing and
            // this layer alone exercises the distance test. A box spanning z 23 to 27 is wholly
            // beyond 20 and goes; one spanning 19 to 23 stays.
            parameters.layerCullDistances[3] = 20.0f;
            parameters.position = Vector3f(0, 0, 0);
            parameters.forward = Vector3f(0, 0, 1);
            // Ids run on across the lists and are unique in the scene. With kCounts list 0 gets 1
            // to 5000, list 1 gets 5001 to 8000, list 3 gets 8001 to 8700 and list 4 gets 8701, so
            // an id names one renderer.
            int32_t id = 1;
            for (int list = 0; list < kRendererListCount; ++list)
            {
                for (int i = 0; i < counts[list]; ++i, ++id)
                {
                    // Types 1 (extracted in jobs), 2 (deferred) and 3 (deferred, some skipped).
                    const uint8_t type = static_cast<uint8_t>(1 + random() % 3);
                    renderers.push_back(std::make_unique<FakeRenderer>(type, id));
                    SceneRendererEntry entry = {};
                    entry.sceneCullingMask = kDefaultSceneCullingMask;
                    entry.provider = renderers.back().get();
                    entry.layer = static_cast<uint8_t>(random() % 32);
                    // About one entry in ten is left disabled and must fail admission. This
                    // assigns the flags, so it has to come before the drop bits are added.
                    entry.flags = random() % 10 != 0 ? kSceneRendererEnabled : 0;
                    // Matters for list 1 under an occlusion query, where the flag decides between
                    // the occlusion test and the frustum test.
                    entry.dynamicOccludee = random() % 2;
                    // Applies to list 0 under an occlusion query. In a cull by frustum these
                    // entries stay, and the serial reference does not look at the bits.
                    if (random() % 8 == 0)
                        entry.flags |= kSceneRendererOcclusionDropBits;
                    // About one entry in six belongs to an LOD group. The rest keep a zero group
                    // word and are not held back by LOD.
                    if (random() % 6 == 0)
                    {
                        entry.lodGroupWord = 1 + random() % 3;
                        entry.lodMask = static_cast<uint8_t>(1u << (random() % 3));
                    }
                    // Has to follow the LOD block, whose plain assignment to lodGroupWord would
                    // wipe the flag out again.
                    if (type == 3 && random() % 3 == 0)
                        entry.lodGroupWord |= kSceneRendererSkipDeferral;
                    entries[list].push_back(entry);
                    // Pushed in step with the entry: index i must address the same renderer in
                    // both arrays.
                    bounds[list].push_back(AABB(Vector3f(position(random), position(random), position(random) * 0.5f + 30.0f), Vector3f(size(random), size(random), size(random))));
                }
                // At least one element, so that an empty list still gets a usable pointer. The -1
                // fill makes a slot that no job wrote stand out as an impossible index.
                indices[list].assign(std::max(counts[list], 1), -1);
                // The pointers are taken after the list is complete, because a push_back may
                // reallocate the vectors and leave them dangling.
                parameters.renderers[list] = RendererList{bounds[list].data(), entries[list].data(), counts[list]};
            }
            ResetOutput();
        }

        // Prepares the output for another run over the same scene. It also clears occlusionEnabled
        // and the range callbacks, so a caller has to set those again afterwards.
        void ResetOutput()
        {
            output = SceneCullingOutput();
            for (int list = 0; list < kRendererListCount; ++list)
            {
                std::fill(indices[list].begin(), indices[list].end(), -1);
                output.visible[list] = VisibleList{indices[list].data(), 0, 0};
            }
        }

        // The same tests, one list at a time in one pass.
        std::vector<int32_t> SerialVisible(int list, bool frustum = true) const
        {
            // Sized for the case that nothing is culled, and never zero, so the filters get a
            // pointer they can write to.
            std::vector<int32_t> result(std::max<size_t>(entries[list].size(), 1));
            VisibleList visible = {result.data(), 0, 0};
            FilterRenderersByCullingParameters(parameters, entries[list].data(), 0, static_cast<int>(entries[list].size()), visible);
            // Without the frustum this is the reference for lists where an occlusion query takes
            // the frustum test's place.
            if (frustum)
                CullRenderersByFrustum(parameters, bounds[list].data(), visible);
            CullRenderersByDistance(parameters, entries[list].data(), bounds[list].data(), visible);
            // The filters compact the survivors to the front in place, so cutting the vector to
            // the count leaves exactly the visible indices, still ascending.
            result.resize(static_cast<size_t>(visible.count));
            return result;
        }

        std::vector<int32_t> Visible(int list) const
        {
            return std::vector<int32_t>(output.visible[list].indices, output.visible[list].indices + output.visible[list].count);
        }

        RendererList Table(int list) const { return parameters.renderers[list]; }
    };

    // 5000 and 3000 are far above the range size of 256 and are split, the 0 leaves one list
    // empty, and the 1 gives a list with a single renderer.
    const int kCounts[kRendererListCount] = {5000, 3000, 0, 700, 1};

    // Schedules a whole cull and waits for it. The output's callbacks are read during scheduling,
    // so they have to be set before this call. Without occlusion the fence handed on is a default
    // one that no query was scheduled on.
    void RunCulling(Scene& scene)
    {
        JobFence occlusionFence;
        if (scene.output.occlusionEnabled != 0)
            ScheduleOcclusionQueryJobs(occlusionFence, scene.parameters, scene.output);
        JobFenceList fences;
        ScheduleSceneCullingJobs(fences, occlusionFence, scene.parameters, scene.output);
        // The jobs read and write the scene's own arrays through raw pointers, so returning before
        // this fence completes would let a test read half-written lists or destroy the scene under
        // the jobs.
        WaitForJobFence(fences.GetFence());
    }

    // The test parameter is the worker count of the job queue, which each test creates anew.
    class SceneCullingTest : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            // The watchdog spans the queue's whole life: it is created before the queue and
            // released after the queue is destroyed.
            m_Watchdog = std::make_unique<JobTestWatchdog>("culling test", 120);
            CreateJobQueue("Culling Jobs", "Culling Worker", GetParam());
            // Types 2 and 3 stand for renderers nobody extracts; a real renderer class set up by an
            // earlier test of this program may have claimed those numbers, so hide it meanwhile.
            for (int type = 2; type <= 3; ++type)
            {
                // Saved before the registration is overwritten on the next line; TearDown puts it
                // back.
                m_Saved[type] = GetRenderNodeExtraction(type);
                RegisterRenderNodeExtraction(type, nullptr, nullptr, nullptr, nullptr);
            }
            RegisterRenderNodeExtraction(1, ExtractTypeOne, ExtractTypeOneNoLoad, nullptr, nullptr);
        }
        void TearDown() override
        {
            RegisterRenderNodeExtraction(1, nullptr, nullptr, nullptr, nullptr);
            for (int type = 2; type <= 3; ++type)
                RegisterRenderNodeExtraction(type, m_Saved[type].extract, m_Saved[type].extractNoLoad, m_Saved[type].prepare, m_Saved[type].finish);
            // The fake modules are locals of the tests, so the registered pointer must not remain
            // for the next test to use.
            SetOcclusionCullingModule(nullptr);
            DestroyJobQueue();
            m_Watchdog.reset();
        }
        std::unique_ptr<JobTestWatchdog> m_Watchdog;
        // Indexed by the type number itself, so elements 2 and 3 are used and 0 and 1 stay empty.
        RenderNodeExtractionEntry m_Saved[4] = {};
    };

    // Hides boxes left of x = 0; list 0's visible set is the query's: every enabled renderer on the right.
    class FakeOcclusionModule : public OcclusionCullingModuleInterface
    {
    public:
        // Keeps a reference, as the merge writes straight into the scene's output: the scene must
        // outlive the module.
        explicit FakeOcclusionModule(Scene& scene) : m_Scene(scene) {}
        // Returning true reports a failed job. With failingJob at -1 no job index matches and each
        // query succeeds. The counters are atomic because the query jobs may run at the same time.
        bool QueryPortalVisibility(OcclusionVisibility*, const SceneCullingParameters&, uintptr_t, int jobIndex, int jobCount) override
        {
            queries.fetch_add(1);
            lastJobCount = jobCount;
            return jobIndex == failingJob;
        }
        // Rebuilds list 0 from the box centres alone, with x = 0 counted as right. Layer, enabled
        // state and distance are not looked at, so disabled renderers are in the list too until
        // the culling jobs filter it.
        void MergeVisibilities(OcclusionVisibility**, int, uintptr_t) override
        {
            ++merges;
            VisibleList& list = m_Scene.output.visible[0];
            list.count = 0;
            for (int32_t i = 0; i < m_Scene.parameters.renderers[0].count; ++i)
            {
                if (m_Scene.bounds[0][i].m_Center.x >= 0.0f)
                    list.indices[list.count++] = i;
            }
        }
        // The address of a dummy serves as an opaque handle: it is not null, the fake never reads
        // through it, and each call returns the same one. What the tests check is that creations
        // and releases balance.
        OcclusionVisibility* CreateVisibility(uintptr_t, MemLabel) override
        {
            ++created;
            return reinterpret_cast<OcclusionVisibility*>(&m_Dummy);
        }
        void DestroyVisibility(OcclusionVisibility*, MemLabel) override { ++released; }
        // Must not be null, since the occlusion test leaves a list as it is when there is no
        // visibility.
        const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility*) override { return reinterpret_cast<const OcclusionBuffer*>(&m_Dummy); }
        // Compacts in place: kept never passes i, so no index is overwritten before it is read and
        // the order holds. With renderer 7 on the left, {4, 7, 9} becomes {4, 9} with a count of
        // 2.
        void CullIndexedBoxes(const AABB* bounds, const OcclusionBuffer*, VisibleList& list) override
        {
            int32_t kept = 0;
            for (int32_t i = 0; i < list.count; ++i)
            {
                if (bounds[list.indices[i]].m_Center.x >= 0.0f)
                    list.indices[kept++] = list.indices[i];
            }
            list.count = kept;
        }

        std::atomic<int> queries{0};
        std::atomic<int> lastJobCount{0};
        // The index of the query job that reports failure; -1 for none.
        int failingJob = -1;
        int merges = 0;
        int created = 0;
        int released = 0;

    private:
        Scene& m_Scene;
        // Only its address is used, as the handle for both opaque types.
        int m_Dummy = 0;
    };
}

TEST(SceneCullingLists, CountsNonEmptyListsAndSortsAppended)
{
    RendererList lists[kRendererListCount] = {{nullptr, nullptr, 3}, {nullptr, nullptr, 0}, {nullptr, nullptr, 1}, {nullptr, nullptr, 0}, {nullptr, nullptr, 9}};
    // The lists with 3, 1 and 9 renderers count, the two of size 0 do not. The array pointers are
    // null, so the answer has to come from the counts.
    EXPECT_EQ(CountNonEmptyRendererLists(lists), 3);
    // Room for six: the three appended indices go into the same storage behind the first three.
    int32_t storage[6] = {2, 9, 11};
    int32_t more[3] = {10, 1, 5};
    VisibleList list = {storage, 3, 0};
    list.AppendAndSort(VisibleList{more, 3, 0});
    EXPECT_EQ(std::vector<int32_t>(storage, storage + 6), (std::vector<int32_t>{1, 2, 5, 9, 10, 11}));
}

TEST_P(SceneCullingTest, VisibleListsEqualTheSerialReference)
{
    Scene scene(kCounts, 17);
    // The lambda captures nothing, as it has to convert to a plain function pointer; the counter
    // travels through the user data. It is atomic because ranges are filtered from several jobs.
    scene.parameters.customCull = [](const SceneRendererEntry*, const AABB*, VisibleList& list, void* user) {
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
        // Drops the last kept renderer of every range.
        if (list.count > 0)
            --list.count;
    };
    std::atomic<int> customCalls{0};
    scene.parameters.customCullUserData = &customCalls;
    RunCulling(scene);
    // The callback ran once per range; rebuild the reference range by range to drop the same ones.
    for (int list = 0; list < kRendererListCount; ++list)
    {
        // As many slots as kMaxSceneCullingRanges, the most ranges a list is culled in.
        BlockRange ranges[16];
        const int count = scene.parameters.renderers[list].count;
        std::vector<int32_t> expected;
        if (count != 0)
        {
            // The split has to be the one the culling jobs make, with the same range size of 256,
            // or the reference would drop other renderers than the callback did.
            const int rangeCount = SplitIntoJobRanges(ranges, count, 256);
            const std::vector<int32_t> all = scene.SerialVisible(list);
            for (int r = 0; r < rangeCount; ++r)
            {
                std::vector<int32_t> inRange;
                for (int32_t index : all)
                    if (index >= ranges[r].startIndex && index < ranges[r].startIndex + ranges[r].rangeSize)
                        inRange.push_back(index);
                // Mirrors the callback: a range with the survivors 3, 8 and 200 keeps 3 and 8, and
                // a range without survivors stays empty.
                if (!inRange.empty())
                    inRange.pop_back();
                expected.insert(expected.end(), inRange.begin(), inRange.end());
            }
        }
        EXPECT_EQ(scene.Visible(list), expected) << "list " << list;
    }
    // Four lists are not empty, so more than four calls show that at least one of them was split
    // into several ranges.
    EXPECT_GT(customCalls.load(), 4);

    // Without the callback the lists are exactly the one-pass result.
    Scene plain(kCounts, 17);
    RunCulling(plain);
    for (int list = 0; list < kRendererListCount; ++list)
        EXPECT_EQ(plain.Visible(list), plain.SerialVisible(list)) << "list " << list;
    // These two checks keep the comparison above from passing on trivial results: something must
    // be visible, and something of the 5000 must have been culled.
    EXPECT_FALSE(plain.Visible(0).empty());
    EXPECT_LT(plain.Visible(0).size(), 5000u);
}

TEST_P(SceneCullingTest, ExtractedNodesEqualTheSerialSetAsAMultiset)
{
    Scene scene(kCounts, 99);
    RunCulling(scene);
    std::vector<int32_t> expected;
    for (int list = 0; list < kRendererListCount; ++list)
    {
        for (int32_t index : scene.Visible(list))
        {
            const SceneRendererEntry& entry = scene.entries[list][index];
            const FakeRenderer* renderer = static_cast<const FakeRenderer*>(entry.provider);
            // The skip flag matters for deferred types alone; type 1 is extracted in jobs and
            // would keep its node.
            const bool skipped = renderer->GetRendererType() != 1 && (entry.lodGroupWord & kSceneRendererSkipDeferral) != 0;
            if (!skipped && renderer->ProducesNode())
                expected.push_back(renderer->GetID());
        }
    }
    // The order in which jobs and the main thread deliver nodes is not part of the contract.
    // Sorting both sides compares them as multisets, so a node produced twice or lost still shows.
    std::sort(expected.begin(), expected.end());

    RendererList tables[kRendererListCount];
    for (int list = 0; list < kRendererListCount; ++list)
        tables[list] = scene.Table(list);
    RenderNodeQueue queue(kMemRenderer);
    // Earlier tests and worker counts have added to this static counter.
    s_MainThreadTypeOne = 0;
    // Reads the visible lists, which are complete here because RunCulling waited. The context has
    // to be handed to the finishing call below before the queue is looked at.
    RenderNodeExtractionContext* context = ScheduleRenderNodeExtraction(queue, tables, scene.output.visible, &scene.lod, 0, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(FinishRenderNodeExtraction(context));
    EXPECT_EQ(queue.GetRendererNodeCount(), static_cast<int32_t>(expected.size()));
    ASSERT_EQ(queue.GetSize(), expected.size());
    std::vector<int32_t> produced;
    for (uint32_t i = 0; i < queue.GetSize(); ++i)
        produced.push_back(queue.GetNode(i).rendererInstanceID);
    std::sort(produced.begin(), produced.end());
    EXPECT_EQ(produced, expected);
    // Shows that some type 1 renderers, those whose id is a multiple of 7, really took the
    // deferred path.
    EXPECT_GT(s_MainThreadTypeOne.load(), 0);
    queue.Clear();
    EXPECT_EQ(queue.GetSize(), 0u);
}

TEST_P(SceneCullingTest, OcclusionWithAFailingJobFallsBackToTheFrustum)
{
    Scene scene(kCounts, 5);
    FakeOcclusionModule module(scene);
    // Exists only when the query is split: six jobs have the indices 0 to 5, while a single job
    // has index 0 and so cannot fail here.
    module.failingJob = 2;
    SetOcclusionCullingModule(&module);
    scene.output.occlusionEnabled = 1;
    RunCulling(scene);
    // From three workers on the query is split into six jobs, below that it is one. Of the tested
    // counts, 1 gives one job, and 3 and 7 give six.
    const int jobs = GetParam() >= 3 ? kOcclusionQueryJobCount : 1;
    EXPECT_EQ(module.lastJobCount.load(), jobs);
    // One visibility fewer than jobs: five for six jobs, none for a single one. All of them must
    // be released on the failure path as well.
    EXPECT_EQ(module.created, jobs - 1);
    EXPECT_EQ(module.released, jobs - 1);
    // After one failed job the merge must not run and the occlusion byte is cleared, so that every
    // list, list 0 included, is culled by the frustum instead.
    if (jobs == kOcclusionQueryJobCount)
    {
        EXPECT_EQ(scene.output.occlusionEnabled, 0);
        EXPECT_EQ(module.merges, 0);
        for (int list = 0; list < kRendererListCount; ++list)
            EXPECT_EQ(scene.Visible(list), scene.SerialVisible(list)) << "list " << list;
    }
}

TEST_P(SceneCullingTest, OcclusionResultsFeedListZeroAndTestTheOthers)
{
    Scene scene(kCounts, 23);
    FakeOcclusionModule module(scene);
    SetOcclusionCullingModule(&module);
    scene.output.occlusionEnabled = 1;
    RunCulling(scene);
    EXPECT_EQ(scene.output.occlusionEnabled, 1);
    EXPECT_EQ(module.merges, 1);
    EXPECT_EQ(module.released, module.created);
    // The same test as the fake module's, boundary included, so the references follow what it
    // keeps.
    auto right = [&](int list, int32_t index) { return scene.bounds[list][index].m_Center.x >= 0.0f; };
    // List 0: the query's set, filtered without the frustum and without the flagged entries.
    std::vector<int32_t> expected0;
    // An entry is dropped only if all of the drop bits are set, hence the comparison with the full
    // mask instead of with zero.
    for (int32_t index : scene.SerialVisible(0, false))
        if (right(0, index) && (scene.entries[0][index].flags & kSceneRendererOcclusionDropBits) != kSceneRendererOcclusionDropBits)
            expected0.push_back(index);
    EXPECT_EQ(scene.Visible(0), expected0);
    // List 1: dynamic occludees by occlusion, the rest by frustum, merged ascending.
    std::vector<int32_t> expected1;
    const std::vector<int32_t> unculled = scene.SerialVisible(1, false);
    const std::vector<int32_t> inFrustum = scene.SerialVisible(1, true);
    for (int32_t index : unculled)
    {
        const bool dynamic = scene.entries[1][index].dynamicOccludee != 0;
        // The binary search needs inFrustum ascending, which holds because the filters keep order.
        // A dynamic occludee right of x = 0 stays even outside the frustum; a static renderer on
        // the left stays if the frustum holds it.
        if (dynamic ? right(1, index) : std::binary_search(inFrustum.begin(), inFrustum.end(), index))
            expected1.push_back(index);
    }
    const std::vector<int32_t> visible1 = scene.Visible(1);
    EXPECT_EQ(visible1, expected1);
    EXPECT_TRUE(std::is_sorted(visible1.begin(), visible1.end()));
    // Lists 3 and 4: occlusion alone.
    for (int list : {3, 4})
    {
        std::vector<int32_t> expected;
        for (int32_t index : scene.SerialVisible(list, false))
            if (right(list, index))
                expected.push_back(index);
        EXPECT_EQ(scene.Visible(list), expected) << "list " << list;
    }
}

namespace
{
    // What the culled-range callback saw: each range's survivors in its own slot.
    struct CulledRanges
    {
        // Each list and range pair has a slot of its own, so jobs can record at the same time
        // without a lock.
        std::vector<int32_t> survivors[kRendererListCount][kMaxSceneCullingRanges];
        std::atomic<int> calls{0};
        std::atomic<int> outOfBounds{0};

        // Static to match CulledRangeFunction; the object comes back through the user data.
        static void Record(void* user, int listIndex, int rangeIndex, const VisibleList& list)
        {
            CulledRanges& self = *static_cast<CulledRanges*>(user);
            self.calls.fetch_add(1);
            // Checked before the slot is addressed. A bad index is counted and the call ignored,
            // and the test examines the count once the jobs are done.
            if (listIndex < 0 || listIndex >= kRendererListCount || rangeIndex < 0 || rangeIndex >= kMaxSceneCullingRanges)
            {
                self.outOfBounds.fetch_add(1);
                return;
            }
            // The indices are copied during the call, because the ranges are compacted into the
            // visible list afterwards.
            self.survivors[listIndex][rangeIndex].assign(list.indices, list.indices + list.count);
        }

        // Joins the slots in ascending rangeIndex. Slots that were never recorded are empty and
        // add nothing.
        std::vector<int32_t> Concatenated(int list) const
        {
            std::vector<int32_t> all;
            for (const std::vector<int32_t>& range : survivors[list])
                all.insert(all.end(), range.begin(), range.end());
            return all;
        }
    };
}

// The ranges' survivors handed to the callback make up each visible list, in order: with the
// custom filter dropping one per range, and with occlusion deciding list 0 in its combine step.
TEST_P(SceneCullingTest, CulledRangesMakeUpTheVisibleLists)
{
    struct Case
    {
        bool occlusion;
        bool customCull;
    };
    // The four combinations of the occlusion query and the custom filter, each on a fresh scene
    // with the same seed.
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
    {
        Scene scene(kCounts, 41);
        FakeOcclusionModule module(scene);
        SetOcclusionCullingModule(c.occlusion ? &module : nullptr);
        scene.output.occlusionEnabled = c.occlusion ? 1 : 0;
        if (c.customCull)
            scene.parameters.customCull = [](const SceneRendererEntry*, const AABB*, VisibleList& list, void*) {
                if (list.count > 0)
                    --list.count;
            };
        // Lives in the loop body next to the scene: the jobs write into it until RunCulling has
        // returned.
        CulledRanges seen;
        scene.output.culledRange = CulledRanges::Record;
        scene.output.culledRangeUserData = &seen;
        RunCulling(scene);
        EXPECT_EQ(seen.outOfBounds.load(), 0);
        // A lower bound of one call per non-empty list. How many ranges a list is split into is
        // left open here.
        EXPECT_GE(seen.calls.load(), CountNonEmptyRendererLists(scene.parameters.renderers));
        for (int list = 0; list < kRendererListCount; ++list)
            EXPECT_EQ(seen.Concatenated(list), scene.Visible(list)) << "list " << list << " occlusion " << c.occlusion << " custom " << c.customCull;
        EXPECT_FALSE(scene.Visible(0).empty());
        // Module and scene end with this iteration, so the registration has to go before they do.
        SetOcclusionCullingModule(nullptr);
    }
}

// One worker gives the single query job; three and seven give the six-job query, with fewer and
// with more workers than jobs.
INSTANTIATE_TEST_SUITE_P(Workers, SceneCullingTest, ::testing::Values(1, 3, 7));

TEST(RenderNodeExtraction, NothingVisibleSchedulesNothing)
{
    RenderNodeQueue queue(kMemRenderer);
    RendererList tables[kRendererListCount] = {};
    VisibleList lists[kRendererListCount] = {};
    // No job queue exists in this test, so an empty set of lists must not schedule anything, not
    // even with the projector flag set. The null result may be passed on to the finishing call,
    // which then returns false.
    EXPECT_EQ(ScheduleRenderNodeExtraction(queue, tables, lists, nullptr, kExtractProjectors, nullptr), nullptr);
    EXPECT_FALSE(FinishRenderNodeExtraction(nullptr));
    EXPECT_EQ(queue.GetSize(), 0u);
}

TEST(RenderNodeExtraction, ImmediateExtractionAndClearReleaseEverything)
{
    // Lives on the stack, so Destroy counts the call and frees nothing.
    struct CountedProperties : RenderNodeSharedProperties
    {
        int* destroyed;
        void Destroy() override { ++*destroyed; }
    };
    int destroyed = 0;
    CountedProperties properties;
    properties.destroyed = &destroyed;
    // One reference for each of the two nodes that will point to it.
    properties.refCount = 2;
    // Static because the cleanup lambda may not capture anything; set to zero separately, since
    // the initialiser runs once per process.
    static int s_Cleanups = 0;
    s_Cleanups = 0;

    class PropertyRenderer : public FakeRenderer
    {
    public:
        PropertyRenderer(int32_t id, RenderNodeSharedProperties* shared) : FakeRenderer(9, id), m_Shared(shared) {}
        void PrepareRenderNode() override { ++prepared; }
        int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
        {
            const int32_t index = FakeRenderer::AddAsRenderNode(queue, request);
            // A renderer without a node returns -1, which must not be used as an index.
            if (index >= 0)
            {
                queue.GetNode(index).sharedProperties = m_Shared;
                queue.GetNode(index).callbacks.cleanup = [](RenderNodeQueue&, uint32_t) { ++s_Cleanups; };
            }
            return index;
        }
        int prepared = 0;

    private:
        RenderNodeSharedProperties* m_Shared;
    };
    PropertyRenderer a(1, &properties), none(5, nullptr), b(2, &properties);
    RenderNodeProvider* providers[] = {&a, &none, &b};
    RenderNodeQueue queue(kMemRenderer);
    AddRenderNodesImmediate(providers, 3, queue);
    // The preparation runs for each provider, also for the one with id 5 that then adds no node.
    EXPECT_EQ(a.prepared + none.prepared + b.prepared, 3);
    ASSERT_EQ(queue.GetSize(), 2u);
    EXPECT_EQ(queue.GetRendererNodeCount(), 2);
    EXPECT_EQ(queue.GetNode(0).rendererInstanceID, 1);
    EXPECT_EQ(queue.GetNode(1).rendererInstanceID, 2);
    // The last node moves into the gap: id 2 goes from index 1 to index 0, and the renderer node
    // count drops along with it.
    queue.RemoveNode(0);
    EXPECT_EQ(queue.GetNode(0).rendererInstanceID, 2);
    EXPECT_EQ(queue.GetRendererNodeCount(), 1);
    // Sets the count to the one node that is left, so that its release in the clear is the last
    // one and destroys the properties.
    properties.refCount = 1;
    queue.Clear();
    // One cleanup for the node still in the queue; removing the other node ran none.
    EXPECT_EQ(s_Cleanups, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(queue.GetSize(), 0u);
    // A cleared queue fills from index 0 again.
    EXPECT_EQ(queue.GetRendererNodeCount(), 0);
    RenderNodeProvider* again[] = {&none, &b};
    AddRenderNodesImmediate(again, 2, queue);
    ASSERT_EQ(queue.GetSize(), 1u);
    EXPECT_EQ(queue.GetNode(0).rendererInstanceID, 2);
    // With two references the single node's release is not the last one, so this clear does not
    // reach Destroy.
    properties.refCount = 2;
    queue.Clear();
}

TEST_P(SceneCullingTest, WithoutAnOcclusionModuleCamerasCullByFrustum)
{
    Scene scene(kCounts, 8);
    // Asks for occlusion although no module is installed: scheduling has to clear the byte again,
    // and the lists must come out as in a plain frustum cull.
    scene.output.occlusionEnabled = 1;
    RunCulling(scene);
    EXPECT_EQ(scene.output.occlusionEnabled, 0);
    for (int list = 0; list < kRendererListCount; ++list)
        EXPECT_EQ(scene.Visible(list), scene.SerialVisible(list)) << "list " << list;
}

TEST(RenderNodeExtraction, MainThreadExtractionStaysInsideTheNodeArray)
{
    // A provider that claims a node far past the one it was given pushes the next ones out.
    class RunawayRenderer : public FakeRenderer
    {
    public:
        explicit RunawayRenderer(int32_t id) : FakeRenderer(6, id) {}
        int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
        {
            // The node is written into the slot it was given; what lies outside is the claimed
            // index alone, 50 further on.
            WriteNode(queue.GetNodes()[request.nodeIndex]);
            return request.nodeIndex + 50;
        }
    };
    std::vector<std::string> errors;
    // The hook is a plain function and the lambda cannot capture, so it reaches the local vector
    // through this static pointer.
    static std::vector<std::string>* s_Errors;
    s_Errors = &errors;
    auto capture = [](const EngineString& text, int, const char*, int, unsigned, int, int, int) { s_Errors->push_back(text.c_str()); };
    SetLogListenerHook(capture);
    RunawayRenderer first(1), second(2), third(3);
    SceneRendererEntry entries[3] = {};
    entries[0].provider = &first;
    entries[1].provider = &second;
    entries[2].provider = &third;
    AABB bounds[3] = {};
    int32_t indices[3] = {0, 1, 2};
    // The first list gets the three entries; the other lists are zeroed and so empty.
    RendererList tables[kRendererListCount] = {{bounds, entries, 3}};
    VisibleList visible[kRendererListCount] = {{indices, 3, 0}};
    // The inner scope below destroys the node queue while the job queue still exists.
    CreateJobQueue("Runaway", "Runaway Worker", 1);
    {
        RenderNodeQueue queue(kMemRenderer);
        FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr));
        // Each claim is refused and reported; the queue keeps no node it cannot hold.
        EXPECT_EQ(errors.size(), 3u);
        EXPECT_EQ(queue.GetRendererNodeCount(), 0);
        EXPECT_EQ(queue.GetSize(), 0u);
    }
    DestroyJobQueue();
    // Cleared after the job queue is gone and before the errors vector ends, as the hook would
    // otherwise write into a dead vector.
    ClearLogListenerHook(capture);
}

// Many runs on one queue: a batch that failed to park on its running dependency once walked on
// into that dependency's parked jobs and ran them a second time (crashes, lists left unsorted).
TEST_P(SceneCullingTest, RepeatedOcclusionRunsGiveTheSameLists)
{
    Scene scene(kCounts, 23);
    FakeOcclusionModule module(scene);
    SetOcclusionCullingModule(&module);
    std::vector<int32_t> first[kRendererListCount];
    // Counted instead of checked on the spot: 2999 rounds with five lists are compared, and a
    // failure then reports one number rather than thousands of lines.
    int mismatches = 0;
    for (int round = 0; round < 3000; ++round)
    {
        scene.ResetOutput();
        // Set again in each round, because the reset has just cleared it.
        scene.output.occlusionEnabled = 1;
        RunCulling(scene);
        for (int list = 0; list < kRendererListCount; ++list)
        {
            // The first round is the reference; all later rounds have to match it exactly, order
            // included.
            if (round == 0)
                first[list] = scene.Visible(list);
            else if (scene.Visible(list) != first[list])
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

namespace
{
    // The renderer ids whose nodes get a cleanup, and the cleanups the queue's clear ran.
    std::vector<int32_t> s_CleanedIDs;
    // Like the id list above, read by the extraction functions and changed only between runs, so
    // it needs no lock.
    bool s_CleanMainThreadNodes = false;
    int s_Cleanups = 0;

    void CountCleanup(RenderNodeQueue&, uint32_t) { ++s_Cleanups; }

    // The caller must have asked ProducesNode first, since an output slot is used up without a
    // further check.
    void WriteCleanedNode(RenderNodeExtractionJob* job, bool mainThread)
    {
        const FakeRenderer* renderer = static_cast<const FakeRenderer*>(job->CurrentEntry().provider);
        RenderNode& node = job->nodes[job->outputIndex++];
        // Has to come before the callback is set: writing the node resets it whole and would drop
        // the cleanup.
        renderer->WriteNode(node);
        if ((mainThread && s_CleanMainThreadNodes) || std::find(s_CleanedIDs.begin(), s_CleanedIDs.end(), renderer->GetID()) != s_CleanedIDs.end())
            node.callbacks.cleanup = CountCleanup;
    }

    void ExtractCleanedTypeOneNoLoad(RenderNodeExtractionJob* job)
    {
        while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == 1)
        {
            const FakeRenderer* renderer = static_cast<const FakeRenderer*>(job->CurrentEntry().provider);
            // The same order of tests as in ExtractTypeOneNoLoad, so the same renderers are
            // deferred as the test counts for the main thread.
            if (renderer->GetID() % 7 == 0)
                job->AddDeferredEntry();
            else if (renderer->ProducesNode())
                WriteCleanedNode(job, false);
            ++job->position;
        }
    }

    // Every type's main-thread extraction: the deferred renderers of types 1, 2 and 3.
    void ExtractCleanedOnMainThread(RenderNodeExtractionJob* job)
    {
        // Taken from the first entry, which must therefore exist: position has to be below end on
        // entry. One function can so serve all three types, one run of equal types at a time.
        const uint8_t type = job->CurrentEntry().provider->GetRendererType();
        while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == type)
        {
            if (static_cast<const FakeRenderer*>(job->CurrentEntry().provider)->ProducesNode())
                WriteCleanedNode(job, true);
            ++job->position;
        }
    }
}

// The clear skips the job nodes only while none of them holds anything: a cleanup on the first or
// the last job's node (the merge moves the latter), on the main-thread nodes behind the job nodes,
// or on a node a removal moved into the job nodes' place, still runs once per node.
TEST_P(SceneCullingTest, ClearRunsTheCleanupOfEveryNodeThatHasOne)
{
    // Which nodes get a cleanup: none, one at either end of the job nodes, or all those extracted
    // on the main thread.
    enum Cleaned
    {
        kNoNode,
        kFirstJobNode,
        kLastJobNode,
        kMainThreadNodes,
    };
    struct Case
    {
        Cleaned cleaned;
        bool removeFirstNode;
    };
    const Case cases[] = {{kNoNode, false}, {kFirstJobNode, false}, {kLastJobNode, false}, {kMainThreadNodes, false}, {kMainThreadNodes, true},
        {kLastJobNode, true}};
    Scene scene(kCounts, 41);
    RunCulling(scene);
    // Filled in list order and ascending index, the order of the visible lists, so front and back
    // name the first and the last job node.
    std::vector<int32_t> jobIDs;
    int mainThreadNodes = 0;
    for (int list = 0; list < kRendererListCount; ++list)
    {
        for (int32_t index : scene.Visible(list))
        {
            const FakeRenderer* renderer = static_cast<const FakeRenderer*>(scene.entries[list][index].provider);
            const SceneRendererEntry& entry = scene.entries[list][index];
            const bool skipped = renderer->GetRendererType() != 1 && (entry.lodGroupWord & kSceneRendererSkipDeferral) != 0;
            if (skipped || !renderer->ProducesNode())
                continue;
            // Among renderers with a node, type 1 with id 11 is extracted in a job; type 1 with id
            // 14 and any of type 2 or 3 go to the main thread.
            if (renderer->GetRendererType() != 1 || renderer->GetID() % 7 == 0)
                ++mainThreadNodes;
            else
                jobIDs.push_back(renderer->GetID());
        }
    }
    // The first and the last job node have to be different renderers for the cases to differ.
    ASSERT_GT(jobIDs.size(), 2u);
    ASSERT_GT(mainThreadNodes, 0);
    RendererList tables[kRendererListCount];
    for (int list = 0; list < kRendererListCount; ++list)
        tables[list] = scene.Table(list);
    // The fixture puts types 2 and 3 back.
    RegisterRenderNodeExtraction(1, ExtractCleanedOnMainThread, ExtractCleanedTypeOneNoLoad, nullptr, nullptr);
    // These types get a main-thread function and none for the jobs, so their entries are still
    // deferred but now go through the function that can attach a cleanup.
    for (int type = 2; type <= 3; ++type)
        RegisterRenderNodeExtraction(type, ExtractCleanedOnMainThread, nullptr, nullptr, nullptr);
    // The scene was culled once; each case extracts the same visible lists into a new queue.
    for (const Case& c : cases)
    {
        s_CleanedIDs.clear();
        if (c.cleaned == kFirstJobNode)
            s_CleanedIDs.push_back(jobIDs.front());
        if (c.cleaned == kLastJobNode)
            s_CleanedIDs.push_back(jobIDs.back());
        s_CleanMainThreadNodes = c.cleaned == kMainThreadNodes;
        s_Cleanups = 0;
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, scene.output.visible, &scene.lod, 0, nullptr)));
        // Either the number of main-thread nodes, or the length of the id list: 0 for no node, 1
        // for a single job node.
        int expected = c.cleaned == kMainThreadNodes ? mainThreadNodes : static_cast<int>(s_CleanedIDs.size());
        if (c.removeFirstNode)
        {
            // The first node has no cleanup unless it is the one the case gave one.
            if (queue.GetNode(0).callbacks.cleanup != nullptr)
                --expected;
            // Moves the last node into slot 0, in front of the job nodes. Its cleanup must still
            // run in the clear, so the expected number falls only if the removed node itself had
            // one.
            queue.RemoveNode(0);
        }
        queue.Clear();
        EXPECT_EQ(s_Cleanups, expected) << "case " << static_cast<int>(c.cleaned) << (c.removeFirstNode ? " after a removal" : "");
    }
    // The statics outlive the test, so they are put back for whatever extracts with these
    // functions next.
    s_CleanedIDs.clear();
    s_CleanMainThreadNodes = false;
}

// Billboards: the asset's copy-on-write block, listeners and stored forms (the first layout's
// rotation flags), the check that keeps undrawable cards out, the renderer's asset link, bounds,
// yaw and scale, and the batched drawing on a device that queues its geometry jobs: batches by
// asset, the 16-bit batch edge, job splits, exact index and vertex bytes, and jobs run on threads.
#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/Effects/BillboardRenderer.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979f;

// A unit quad: four vertices, two triangles.
void MakeQuad(BillboardAsset& asset)
{
    // Corners run around the card from the lower left, so the two triangles share the diagonal
    // from corner 0 to corner 2. The highest index is 3 against four vertices, which keeps the
    // card drawable.
    const Vector2f vertices[4] = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(-0.5f, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    asset.SetVertices(vertices, 4);
    asset.SetIndices(indices, 6);
}

// Counts each callback separately, so a test can tell a change from a destruction. The node lives
// inside the listener, and the test must point node.listener at the object before linking it.
class CountingListener : public BillboardAssetListener
{
public:
    void OnBillboardAssetDestroyed() override { ++destroyed; }
    void OnBillboardAssetChanged() override { ++changed; }
    int destroyed = 0;
    int changed = 0;
    BillboardListenerNode node;
};

// Keeps each schedule call until the test runs its jobs; vertex and index memory with guard bytes.
class QueueingGeometryDevice : public NullGfxDevice
{
public:
    QueueingGeometryDevice() : NullGfxDevice(kMemGfxDevice) {}
    // Runs nothing: it lays out the memory, hands each request its write pointers and files the
    // schedule for RunAll. Between the draw call and RunAll a test can therefore look at the
    // references the pending jobs hold.
    void ScheduleDynamicGeometryJobs(JobForEachFunction function, JobFunction combine, GeometryJobsScheduledCallback,
        DynamicGeometryJobRequest* requests, int32_t count, int32_t topology, DynamicGeometryChunk& outChunk) override
    {
        Schedule s;
        s.function = function;
        s.combine = combine;
        s.requests = requests;
        s.topology = topology;
        // Two byte offsets per request: the vertex start at 2 * i and the index start at 2 * i +
        // 1. The measuring call fills them in that order and the loop below reads them back the
        // same way.
        std::vector<uint64_t> starts(size_t(count) * 2);
        const DynamicGeometryLayout layout = MeasureDynamicGeometryRequests(requests, count, starts.data());
        // The whole block, not just its tail, starts as 0xCD. The kGuard extra bytes lie past the
        // measured size, so a job that writes too far changes them.
        s.vertices.assign(size_t(layout.vertexCount * layout.vertexStride) + kGuard, 0xCD);
        s.indices.assign(size_t(layout.indexCount * layout.indexStride) + kGuard, 0xCD);
        for (int32_t i = 0; i < count; ++i)
        {
            requests[i].vertexWrite = s.vertices.data() + starts[size_t(i) * 2];
            requests[i].indexWrite = s.indices.data() + starts[size_t(i) * 2 + 1];
            // The sizes are copied because RunAll gives up the request array, while the tests
            // still check job counts and sizes afterwards.
            s.jobs.push_back({requests[i].vertexCount, requests[i].indexCount});
        }
        outChunk = DynamicGeometryChunk{s.vertices.data(), s.indices.data(), 7, 1};
        // Moving a vector hands over its heap buffer without copying, so the write pointers in the
        // requests and in outChunk still point into the stored schedule. Copying the schedule here
        // would leave them pointing at freed memory.
        schedules.push_back(std::move(s));
    }
    // Every job of every schedule, on threads of their own when asked.
    void RunAll(bool threaded)
    {
        // Each schedule goes through its jobs, then its combine step, before the next begins. Call
        // this once per set of schedules: a second call would pass null requests to the jobs, so a
        // test that draws again clears the list first.
        for (Schedule& s : schedules)
        {
            std::vector<std::thread> threads;
            for (size_t i = 0; i < s.jobs.size(); ++i)
            {
                // The index is captured by value because the loop moves on while the thread runs.
                // The schedule can be captured by reference, since all threads are joined before
                // the loop leaves it.
                if (threaded)
                    threads.emplace_back([&s, i] { s.function(s.requests, unsigned(i)); });
                else
                    s.function(s.requests, unsigned(i));
            }
            // All jobs must have ended before combine runs, because they work on the same request
            // array that combine receives.
            for (std::thread& t : threads)
                t.join();
            s.combine(s.requests);
            // After combine the array is treated as gone. The checks made later use only the
            // copied sizes and the two byte buffers.
            s.requests = nullptr;
        }
    }

    struct JobSize
    {
        uint32_t vertices;
        uint32_t indices;
    };
    struct Schedule
    {
        JobForEachFunction function = nullptr;
        JobFunction combine = nullptr;
        DynamicGeometryJobRequest* requests = nullptr;
        int32_t topology = -1;
        std::vector<JobSize> jobs;
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
        const BillboardVertex* Vertex(size_t i) const { return reinterpret_cast<const BillboardVertex*>(vertices.data()) + i; }
        uint16_t Index(size_t i) const
        {
            // The buffer is plain bytes, so the two bytes are copied out instead of being read
            // through a cast pointer. Index i starts at byte 2 * i.
            uint16_t value;
            std::memcpy(&value, indices.data() + 2 * i, 2);
            return value;
        }
        // Looks at the last kGuard bytes of both buffers. It notices overruns of up to 32 bytes
        // past the end, but not a job writing into another job's part; the exact value checks in
        // the tests cover that.
        bool GuardsIntact() const
        {
            for (size_t i = vertices.size() - kGuard; i < vertices.size(); ++i)
                if (vertices[i] != 0xCD)
                    return false;
            for (size_t i = indices.size() - kGuard; i < indices.size(); ++i)
                if (indices[i] != 0xCD)
                    return false;
            return true;
        }
    };
    static constexpr size_t kGuard = 32;
    std::vector<Schedule> schedules;
};

// Puts the queueing device in place of the current one for the length of a test, so that drawing
// schedules its jobs there. The previous device is read before the swap and put back in TearDown,
// before the members are destroyed.
class BillboardDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGfxDevice();
        SetGfxDevice(&device);
    }
    void TearDown() override { SetGfxDevice(m_Saved); }

    // Vertex i is (i, -i), so a written vertex shows which card vertex it came from. The indices
    // form a fan around vertex 0: four vertices give 0 1 2 0 2 3, three give 0 1 2.
    BillboardAsset* MakeAsset(int vertexCount)
    {
        BillboardAsset* asset = objects.Make<BillboardAsset>();
        std::vector<Vector2f> vertices;
        for (int i = 0; i < vertexCount; ++i)
            vertices.push_back(Vector2f(float(i), float(-i)));
        std::vector<uint16_t> indices;
        // A fan over n vertices has n - 2 triangles; with fewer than three vertices the loop adds
        // no indices.
        for (int i = 0; i + 2 < vertexCount; ++i)
        {
            indices.push_back(0);
            indices.push_back(uint16_t(i + 1));
            indices.push_back(uint16_t(i + 2));
        }
        asset->SetVertices(vertices.data(), vertices.size());
        asset->SetIndices(indices.data(), indices.size());
        return asset;
    }
    static BillboardInstance Instance(BillboardAsset* asset, float x, float scaleY = 1.0f)
    {
        // The instance carries a bare pointer to the asset's block and adds no reference, so the
        // asset must keep that block until the draw call. The cast is needed because GetData gives
        // a const block. Only the x position and the vertical scale vary between instances; the
        // other values are fixed so that the vertex checks can name them.
        return BillboardInstance{const_cast<BillboardData*>(&asset->GetData()), Vector3f(x, 2, 3), 1.5f, scaleY, 0.25f, 7.0f};
    }

    QueueingGeometryDevice device;
    SceneObjects objects;

private:
    GfxDevice* m_Saved = nullptr;
};
} // namespace

TEST(BillboardAsset, ChangesNotifyListenersOnceAndEqualValuesNotAtAll)
{
    SceneObjects objects;
    BillboardAsset* asset = objects.Make<BillboardAsset>();
    CountingListener a, b;
    a.node.listener = &a;
    b.node.listener = &b;
    asset->AddListener(a.node);
    asset->AddListener(b.node);
    // The cases run in order on one asset and build on each other: "the same width" is silent only
    // because the case before it already set 2. The sizes left at the end also feed the bounds
    // check below.
    const struct
    {
        const char* name;
        void (*change)(BillboardAsset&);
        int notified;
    } cases[] = {
        {"width", [](BillboardAsset& x) { x.SetWidth(2.0f); }, 1},
        {"the same width", [](BillboardAsset& x) { x.SetWidth(2.0f); }, 0},
        {"height", [](BillboardAsset& x) { x.SetHeight(3.0f); }, 1},
        {"bottom", [](BillboardAsset& x) { x.SetBottom(-1.0f); }, 1},
        {"vertices are not announced", [](BillboardAsset& x) { MakeQuad(x); }, 0},
        {"loading announces", [](BillboardAsset& x) { x.OnLoaded(); }, 1},
    };
    for (const auto& c : cases)
    {
        const int before = a.changed;
        c.change(*asset);
        EXPECT_EQ(c.notified, a.changed - before) << c.name;
        EXPECT_EQ(a.changed, b.changed) << c.name;
    }
    // With width 2, height 3 and bottom -1 the card spans y from -1 to 2, which gives a centre of
    // 0.5 and a half height of 1.5. Half the width is used for both x and z, since the card may
    // turn to face any side.
    const AABB bounds = asset->GetBounds();
    EXPECT_EQ(Vector3f(0, 0.5f, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 1.5f, 1), bounds.m_Extent);

    // Destruction tells each listener once and also unlinks its node, so a listener need not
    // remove itself afterwards.
    asset->CleanupBeforeDestroy();
    EXPECT_EQ(1, a.destroyed);
    EXPECT_EQ(1, b.destroyed);
    EXPECT_FALSE(a.node.IsLinked());
    EXPECT_EQ(0u, asset->GetListenerCount());
}

TEST(BillboardAsset, AHeldBlockStaysAsItWasWhileTheAssetTakesANewOne)
{
    SceneObjects objects;
    BillboardAsset* asset = objects.Make<BillboardAsset>();
    MakeQuad(*asset);
    asset->SetWidth(4.0f);
    BillboardData* held = asset->AcquireRenderData();
    // One reference belongs to the asset and one to this test.
    EXPECT_EQ(2, held->GetRefCount());
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    // The block is shared at this point, so the asset moves to a fresh one and drops its reference
    // to the old. The holder keeps the four old vertices, while the asset shows three.
    asset->SetVertices(triangle, 3);
    EXPECT_NE(held, &asset->GetData());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(4u, held->vertices.size());
    EXPECT_EQ(3u, asset->GetVertexCount());
    EXPECT_EQ(4.0f, asset->GetData().width) << "the new block copies the sizes";
    EXPECT_EQ(6u, asset->GetData().indices.capacity()) << "copies are exactly as large as their contents";
    // The test now has the last reference to the old block and must give it back itself; the block
    // is not touched after this.
    held->Release();

    asset->Reset();
    EXPECT_EQ(Vector3f(0, 0, 0), asset->GetBounds().m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), asset->GetBounds().m_Extent);
    EXPECT_EQ(0u, asset->GetIndexCount());
}

TEST(BillboardAsset, OnlyCardsWhoseIndicesStayWithinTheirVerticesCanBeDrawn)
{
    SceneObjects objects;
    BillboardAsset* asset = objects.Make<BillboardAsset>();
    const struct
    {
        const char* name;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        bool drawable;
    } cases[] = {
        {"a triangle", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {0, 1, 2}, true},
        {"no vertices", {}, {0, 1, 2}, false},
        {"no indices", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {}, false},
        {"an index at the vertex count", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {0, 1, 3}, false},
        {"an index far past", {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {0, 65535, 2}, false},
    };
    for (const auto& c : cases)
    {
        // Both arrays are replaced for every case, so nothing carries over from the one before.
        // Neither setter refuses bad input; the result only shows in IsDrawable.
        asset->SetVertices(c.vertices.data(), c.vertices.size());
        asset->SetIndices(c.indices.data(), c.indices.size());
        EXPECT_EQ(c.drawable, asset->GetData().IsDrawable()) << c.name;
        // The stored form is checked the same way when read.
        BillboardAsset* copy = objects.Make<BillboardAsset>();
        ReadWithStreamTransfer(*copy, WriteWithStreamTransfer(*asset));
        EXPECT_EQ(c.drawable, copy->GetData().IsDrawable()) << c.name;
        // Reading keeps indices that make the card undrawable instead of dropping them, so the
        // stored data survives a round trip unchanged.
        EXPECT_EQ(c.indices.size(), copy->GetIndexCount()) << c.name;
    }
}

namespace
{
// The first stored layout: a rotation flag per image.
struct StoredBillboardAssetV1
{
    float width = 1.0f, bottom = 0.0f, height = 2.0f;
    dynamic_array<Vector4f> images;
    dynamic_array<uint8_t> rotated;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    PPtr<Object> material;
    EngineString name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the byte order of the stored layout, so it must stay as it
        // is. The name has a free length, hence the alignment before the numbers that follow.
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        // Marks the data as the first layout, which is how the asset's reader can tell that
        // rotation comes as separate flags and not as negative sizes.
        transfer.SetVersion(1);
        transfer.Transfer(width, "width");
        transfer.Transfer(bottom, "bottom");
        transfer.Transfer(height, "height");
        transfer.Transfer(images, "imageTexCoords");
        transfer.Transfer(rotated, "rotated");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Align();
        transfer.Transfer(material, "material");
    }
};
} // namespace

TEST(BillboardAsset, FirstLayoutRotationFlagsBecomeNegativeSizes)
{
    SceneObjects objects;
    // The longer list has four flags for two images; the two extra flags must neither add images
    // nor be applied. Without flags both images keep their positive sizes.
    const struct
    {
        const char* name;
        std::vector<uint8_t> rotated;
        bool secondNegative;
    } cases[] = {
        {"the second rotated", {0, 1}, true},
        {"a longer flag list is ignored past the images", {0, 1, 1, 1}, true},
        {"no flags", {}, false},
    };
    for (const auto& c : cases)
    {
        StoredBillboardAssetV1 stored;
        stored.images.push_back(Vector4f(0, 0, 0.5f, 0.5f));
        stored.images.push_back(Vector4f(0.5f, 0, 0.5f, 0.25f));
        stored.rotated.assign(c.rotated.data(), c.rotated.data() + c.rotated.size());
        stored.vertices.push_back(Vector2f(0, 0));
        TypeTree tree(kMemTempAlloc);
        // Writing also fills the tree with a description of the old fields under the asset's type
        // name. The asset is then read through that tree, because its present layout differs from
        // these bytes.
        const std::vector<uint8_t> bytes = WriteStoredLayout(stored, "BillboardAsset", tree);
        BillboardAsset* asset = objects.Make<BillboardAsset>();
        ReadWithTypeTree(*asset, tree, bytes);
        ASSERT_EQ(2u, asset->GetImageCount()) << c.name;
        const Vector4f& first = asset->GetData().imageTexCoords[0];
        const Vector4f& second = asset->GetData().imageTexCoords[1];
        EXPECT_EQ(0.5f, first.z) << c.name;
        // A rotated image has both sizes negated, so 0.5 by 0.25 becomes -0.5 by -0.25. The vertex
        // shader looks at the sign of the fourth component to swap the image's axes.
        EXPECT_EQ(c.secondNegative ? -0.5f : 0.5f, second.z) << c.name;
        EXPECT_EQ(c.secondNegative ? -0.25f : 0.25f, second.w) << c.name;
        EXPECT_EQ(2.0f, asset->GetHeight()) << c.name;
        EXPECT_EQ(1u, asset->GetVertexCount()) << c.name;
    }
}

TEST(BillboardRenderer, FollowsItsAssetsBoundsAndLeavesItOnDestruction)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("card", nullptr, false);
    BillboardRenderer* renderer = objects.Make<BillboardRenderer>();
    gameObject->AddComponentInternal(renderer);
    // Without an asset the renderer has empty bounds and no material, and it returns to the same
    // empty bounds when its asset is destroyed below.
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetLocalAABB().m_Extent);
    EXPECT_EQ(0, renderer->GetMaterialCount());

    BillboardAsset* a = objects.Make<BillboardAsset>();
    BillboardAsset* b = objects.Make<BillboardAsset>();
    a->SetWidth(2.0f);
    a->SetHeight(4.0f);
    b->SetWidth(6.0f);
    renderer->SetBillboard(a->GetInstanceID());
    EXPECT_EQ(a, renderer->GetCachedAsset());
    EXPECT_EQ(Vector3f(1, 2, 1), renderer->GetLocalAABB().m_Extent);
    EXPECT_EQ(0, renderer->GetMaterialCount()) << "an asset without a material gives none";
    a->SetMaterial(4242);
    EXPECT_EQ(1, renderer->GetMaterialCount());
    // An index past the count still gives the asset's one material. No object with this id is made
    // here, so the id is passed on without being looked up.
    EXPECT_EQ(4242, renderer->GetMaterial(3));

    renderer->SetBillboard(a->GetInstanceID());
    EXPECT_EQ(1u, a->GetListenerCount()) << "the same asset again changes nothing";
    // The renderer is not touched here: the asset's change callback alone moves the bounds. Bottom
    // 1 plus half of height 4 puts the centre at y = 3.
    a->SetBottom(1.0f);
    EXPECT_EQ(Vector3f(0, 3, 0), renderer->GetLocalAABB().m_Center);

    // Relinking leaves the old asset before following the new one, so later changes to the first
    // no longer reach this renderer. The second asset has width 6 and no height, hence the extent
    // (3, 0, 3).
    renderer->SetBillboard(b->GetInstanceID());
    EXPECT_EQ(0u, a->GetListenerCount());
    EXPECT_EQ(1u, b->GetListenerCount());
    EXPECT_EQ(Vector3f(3, 0, 3), renderer->GetLocalAABB().m_Extent);

    // The destroyed callback must clear the cached pointer, or the renderer would keep one to an
    // asset that is gone.
    b->CleanupBeforeDestroy();
    EXPECT_EQ(nullptr, renderer->GetCachedAsset());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetLocalAABB().m_Extent);
    EXPECT_FALSE(renderer->IsListening());
}

TEST(BillboardRenderer, KeepsOnlyTheYawOfItsRotationAndScalesDepthByWidth)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("card");
    BillboardRenderer* renderer = objects.Make<BillboardRenderer>();
    gameObject->AddComponentInternal(renderer);
    Transform* transform = gameObject->GetTransform();
    // Yaw is wrapped into one positive turn, so -90 degrees is expected as 270, or 1.5 pi. In the
    // tilted case the 30 degrees about x vanish and only the 45 about y remain.
    const struct
    {
        const char* name;
        Vector3f euler;
        Vector3f scale;
        float yaw;
    } cases[] = {
        {"minus ninety about y", Vector3f(0, -90, 0), Vector3f(2, 3, 4), 1.5f * kPi},
        {"ninety about y", Vector3f(0, 90, 0), Vector3f(1, 1, 1), 0.5f * kPi},
        {"a tilt keeps the yaw only", Vector3f(30, 45, 0), Vector3f(1, 1, 1), 0.25f * kPi},
        {"none", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f},
    };
    int frame = 1;
    for (const auto& c : cases)
    {
        const float toRadians = kPi / 180.0f;
        transform->SetRotation(EulerToQuaternion(c.euler * toRadians));
        transform->SetLocalScale(c.scale);
        transform->SetPosition(Vector3f(5, 6, 7));
        renderer->UpdateTransformInfo(frame++);
        EXPECT_NEAR(c.yaw, renderer->GetYaw(), 1e-4f) << c.name;
        // The tolerance above would accept a tiny negative yaw where zero is expected; this check
        // holds the lower end of the range exactly.
        EXPECT_GE(renderer->GetYaw(), 0.0f) << c.name;
        EXPECT_NEAR(c.scale.x, renderer->GetScaleX(), 1e-5f) << c.name;
        EXPECT_NEAR(c.scale.y, renderer->GetScaleY(), 1e-5f) << c.name;
        const Matrix4x4f& world = renderer->GetTransformInfo().worldMatrix;
        // Stored column by column, with the translation in elements 12 to 14. Depth takes the x
        // scale, so a scale of (2, 3, 4) gives the diagonal 2, 3, 2, and no rotation appears in
        // the matrix.
        const float expected[16] = {c.scale.x, 0, 0, 0, 0, c.scale.y, 0, 0, 0, 0, c.scale.x, 0, 5, 6, 7, 1};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], world.m_Data[i], 1e-5f) << c.name << " element " << i;
    }
}

TEST_F(BillboardDrawingTest, BatchesGroupByAssetSkipFlatCardsAndStopAtTheSixteenBitEdge)
{
    BillboardAsset* a = MakeAsset(4);
    BillboardAsset* b = MakeAsset(3);
    BillboardAsset* empty = objects.Make<BillboardAsset>();
    // The x position serves as each instance's label. Position 2 has zero height and position 3
    // has an asset without geometry, so both drop out and labels 0, 4 and 1, 5 remain.
    const std::vector<BillboardInstance> interleaved = {Instance(a, 0), Instance(b, 1), Instance(a, 2, 0.0f), Instance(empty, 3), Instance(a, 4),
        Instance(b, 5)};
    dynamic_array<BillboardInstance> ordered(kMemTempAlloc);
    dynamic_array<BillboardBatchRange> batches(kMemTempAlloc);
    PlanBillboardBatches(interleaved.data(), interleaved.size(), ordered, batches);
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(&a->GetData(), batches[0].data);
    EXPECT_EQ(2u, batches[0].count) << "the flat instance is left out";
    EXPECT_EQ(&b->GetData(), batches[1].data);
    EXPECT_EQ(2u, batches[1].count);
    // Batches follow the first appearance of their asset, and instances keep their input order
    // within a batch.
    const float xs[4] = {0, 4, 1, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(xs[i], ordered[i].position.x);

    // With four vertices per card, 16383 cards use 65532 vertices, while one more would bring the
    // count to 65536, past what 16 bits can hold. So 40000 cards become two full batches and a
    // rest of 7234.
    const struct
    {
        size_t instances;
        std::vector<uint32_t> batchSizes;
    } edges[] = {{16383, {16383}}, {16384, {16383, 1}}, {40000, {16383, 16383, 7234}}};
    for (const auto& e : edges)
    {
        std::vector<BillboardInstance> many(e.instances, Instance(a, 1));
        // The same output arrays serve every call, so planning has to replace their contents;
        // leftovers from the previous call would show up as extra batches.
        PlanBillboardBatches(many.data(), many.size(), ordered, batches);
        std::vector<uint32_t> sizes;
        for (const BillboardBatchRange& batch : batches)
            sizes.push_back(batch.count);
        EXPECT_EQ(e.batchSizes, sizes) << e.instances;
    }
}

TEST_F(BillboardDrawingTest, JobsSplitABatchPerFull512Instances)
{
    // The job count is the number of full 512s, but at least one, so a job may hold up to 1023
    // instances. 1100 has two full 512s and splits evenly into 550 and 550; 1537 makes three jobs,
    // and the last takes the one left over.
    const struct
    {
        uint32_t instances;
        std::vector<uint32_t> jobSizes;
    } cases[] = {{1, {1}}, {511, {511}}, {512, {512}}, {1100, {550, 550}}, {1537, {512, 512, 513}}};
    for (const auto& c : cases)
    {
        std::vector<uint32_t> sizes;
        uint32_t expectedFirst = 0;
        for (uint32_t j = 0; j < GetBillboardJobCount(c.instances); ++j)
        {
            uint32_t first = 0, end = 0;
            GetBillboardJobRange(c.instances, j, first, end);
            // Each range must begin where the previous one ended: a gap would leave instances
            // unwritten and an overlap would write some twice.
            EXPECT_EQ(expectedFirst, first) << c.instances;
            expectedFirst = end;
            sizes.push_back(end - first);
        }
        EXPECT_EQ(c.jobSizes, sizes) << c.instances;
    }
}

TEST_F(BillboardDrawingTest, TheJobsWriteEveryInstancesIndicesAndVerticesExactly)
{
    for (bool threaded : {false, true})
    {
        // The previous round's schedules have already run and hold null requests, so they must be
        // gone before RunAll is called again.
        device.schedules.clear();
        BillboardAsset* a = MakeAsset(4);
        BillboardAsset* b = MakeAsset(3);
        std::vector<BillboardInstance> instances;
        // Every third instance uses the three-vertex card: 734 of the 1100 go to the first asset
        // and 366 to the second, so neither batch reaches a second job.
        for (int i = 0; i < 1100; ++i)
            instances.push_back(Instance(i % 3 == 2 ? b : a, float(i)));
        DrawBillboardInstances(instances.data(), instances.size(), kBillboardVertexChannels);
        ASSERT_EQ(2u, device.schedules.size()) << "one schedule per asset";
        // One reference is the asset's and one is the job's. The 734 instances add none, so the
        // count shows jobs and not cards.
        EXPECT_EQ(2, a->GetData().GetRefCount()) << "the batch's job holds the block until it ran";
        device.RunAll(threaded);
        EXPECT_EQ(1, a->GetData().GetRefCount()) << "the jobs dropped their references";
        EXPECT_EQ(1, b->GetData().GetRefCount());

        const QueueingGeometryDevice::Schedule& first = device.schedules[0];
        EXPECT_EQ(kPrimitiveTriangles, first.topology);
        ASSERT_EQ(1u, first.jobs.size()) << "734 instances make one job";
        const QueueingGeometryDevice::Schedule& second = device.schedules[1];
        EXPECT_EQ(4u * 734, first.jobs[0].vertices);
        EXPECT_EQ(6u * 734, first.jobs[0].indices);
        ASSERT_EQ(1u, second.jobs.size());
        // Instance k of a batch: indices raised by k times the vertex count, vertices in order.
        const BillboardData& data = a->GetData();
        // Every instance: the writer takes whole blocks of eight and then the rest.
        for (size_t k = 0; k < 734; ++k)
        {
            // The indices count through the batch's whole vertex range: for instance 5 the card's
            // 0 1 2 0 2 3 becomes 20 21 22 20 22 23.
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(uint16_t(data.indices[i] + 4 * k), first.Index(6 * k + i)) << k;
            const BillboardVertex& v = *first.Vertex(4 * k + 3);
            // Turns the place in the batch back into the source position, as the first asset owns
            // two of every three instances: k = 5 gives 2 * 3 + 1 = 7. The card coordinates below
            // stay unscaled, because scale and yaw travel beside them for the shader to apply.
            const float x = float(k / 2 * 3 + k % 2);
            EXPECT_EQ(Vector3f(x, 2, 3), v.position) << k;
            EXPECT_EQ(3.0f, v.cardX) << k;
            EXPECT_EQ(-3.0f, v.cardY) << k;
            EXPECT_EQ(1.5f, v.scaleX) << k;
            EXPECT_EQ(1.0f, v.scaleY) << k;
            EXPECT_EQ(0.25f, v.yaw) << k;
            EXPECT_EQ(7.0f, v.extra) << k;
        }
        EXPECT_TRUE(first.GuardsIntact());
        EXPECT_TRUE(second.GuardsIntact());
    }
}

TEST_F(BillboardDrawingTest, TwoJobsOfOneBatchContinueTheVertexNumbering)
{
    BillboardAsset* a = MakeAsset(4);
    // 1100 instances make two jobs of 550. They are all alike, since this test looks only at how
    // the index values run on from one job to the next.
    std::vector<BillboardInstance> instances(1100, Instance(a, 1));
    DrawBillboardInstances(instances.data(), instances.size(), kBillboardVertexChannels);
    ASSERT_EQ(1u, device.schedules.size());
    ASSERT_EQ(2u, device.schedules[0].jobs.size());
    EXPECT_EQ(3, a->GetData().GetRefCount()) << "each job holds the block";
    // Threads let the second job run before or during the first, so it cannot take its first
    // vertex number from the other's progress.
    device.RunAll(true);
    EXPECT_EQ(1, a->GetData().GetRefCount());
    const QueueingGeometryDevice::Schedule& s = device.schedules[0];
    // The first index of the second job's first instance (instance 550).
    EXPECT_EQ(uint16_t(4 * 550), s.Index(6 * 550));
    // The very last index of the batch: entry 6599 of 6600, naming vertex 4399 of 4400.
    EXPECT_EQ(uint16_t(4 * 1099 + 3), s.Index(6 * 1099 + 5));
    EXPECT_TRUE(s.GuardsIntact());
}

TEST_F(BillboardDrawingTest, AssetPropertiesDescribeTheAtlas)
{
    BillboardAsset* asset = MakeAsset(4);
    // The second value is images per radian, 8 / (2 pi) or about 1.27. The shader multiplies the
    // turn by it and rounds, so a quarter turn of about 1.57 selects image 2. With an image count
    // of zero the shader uses the whole texture instead.
    const struct
    {
        const char* name;
        std::vector<Vector4f> images;
        float info[2];
    } cases[] = {{"no images", {}, {0, 0}}, {"eight images", std::vector<Vector4f>(8, Vector4f(0, 0, 0.25f, 0.5f)), {8, 8 / (2 * kPi)}}};
    for (const auto& c : cases)
    {
        asset->SetImageTexCoords(c.images.data(), c.images.size());
        asset->SetWidth(2.0f);
        // A new sheet per case, so that a missing entry really means this asset set none.
        PropertySheet sheet(kMemTempAlloc);
        SetBillboardAssetProperties(sheet, asset->GetData());
        float info[4] = {};
        sheet.GetVectorAt(sheet.FindEntry(FastPropertyName("kavri_BillboardInfo").index, kPropertyKindVector), info);
        EXPECT_EQ(c.info[0], info[0]) << c.name;
        EXPECT_NEAR(c.info[1], info[1], 1e-6f) << c.name;
        float size[4] = {};
        sheet.GetVectorAt(sheet.FindEntry(FastPropertyName("kavri_BillboardSize").index, kPropertyKindVector), size);
        EXPECT_EQ(2.0f, size[0]) << c.name;
        // A negative result from FindEntry means the property is absent. Without images no
        // coordinate array is set at all, which fits the zero count that keeps the shader from
        // reading it.
        EXPECT_EQ(c.images.empty(), sheet.FindEntry(FastPropertyName("kavri_BillboardImageTexCoords").index, kPropertyKindVector) < 0) << c.name;
    }
}

// The canvas batch chain on the engine job queue (none, one and three workers) writing into a test
// device's CPU-mapped buffers: the bytes it writes, the elements it keeps and drops, the buffers
// it grows, and a device that holds the writer back until its job is ended, which exposes any
// consumer that reads before finishing the write.
#include "Modules/UI/CanvasBatchData.h"
#include "Modules/UI/CanvasRenderList.h"
#include "Modules/UI/UIBatchTestSupport.h"
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Maps every buffer to CPU memory; with delayWriter set, a buffer-write job's function runs only
// when the job is ended, on the thread that ends it.
class UIBatchTestDevice : public RecordingGfxDevice
{
public:
    UIBatchTestDevice() { mapBuffers = true; }

    // When holding back, keeps the real function with its handle and output and passes the base
    // device a function that does nothing. The base class still sees the schedule and the later
    // end of the same handle.
    void ScheduleGeometryJobs(JobFunction function, const GeometryJobRequest* requests, int32_t count) override
    {
        if (!delayWriter)
        {
            RecordingGfxDevice::ScheduleGeometryJobs(function, requests, count);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            m_Held.push_back(Held{requests[i].jobHandle, function, requests[i].output});
        RecordingGfxDevice::ScheduleGeometryJobs(DoNothing, requests, count);
    }
    // Runs the held writer for this handle, if there is one, on the calling thread and before the
    // base class ends the job. A handle with no held writer goes straight to the base class.
    void EndGeometryJob(uint32_t handle) override
    {
        for (size_t i = 0; i < m_Held.size(); ++i)
        {
            if (m_Held[i].handle != handle)
                continue;
            // A copy, because the erase on the next line would leave a reference dangling. With
            // the entry gone before the function runs, the same writer cannot run twice.
            const Held held = m_Held[i];
            m_Held.erase(m_Held.begin() + long(i));
            held.function(held.output);
            ++writersRun;
            // The erase has shifted the vector, so the loop must not go on with the old index.
            break;
        }
        RecordingGfxDevice::EndGeometryJob(handle);
    }
    void EndGeometryJobFrame() override
    {
        // Ends the front entry by its handle. EndGeometryJob erases that entry, which is what
        // brings the loop to an end.
        while (!m_Held.empty())
            EndGeometryJob(m_Held.front().handle);
        RecordingGfxDevice::EndGeometryJobFrame();
    }

    const std::vector<uint8_t>& Memory(GfxBuffer* buffer) { return mappedMemory[buffer]; }
    // Overwrites the contents and keeps the size. Buffers are reused between builds, so without
    // this the right bytes of an earlier build could pass for a fresh write.
    void Scribble(GfxBuffer* buffer)
    {
        std::vector<uint8_t>& memory = mappedMemory[buffer];
        std::fill(memory.begin(), memory.end(), uint8_t(0xCD));
    }
    size_t HeldWriters() const { return m_Held.size(); }

    bool delayWriter = false;
    // Counts held writers that have run; jobs scheduled with delayWriter off are not included.
    int32_t writersRun = 0;

private:
    struct Held
    {
        uint32_t handle;
        JobFunction function;
        void* output;
    };
    static void DoNothing(void*) {}
    std::vector<Held> m_Held;
};

// A job queue of the given number of workers for a scope; 0 runs without a queue.
class JobQueueScope
{
public:
    // With 0 workers no queue is created, and the batch chain has to work without one.
    explicit JobQueueScope(int workers)
    {
        if (workers > 0)
            CreateJobQueue("UI Batch Jobs", "UI Batch Worker", workers);
    }
    // Tests finish their builds inside the scope, so that no job of theirs is left when the queue
    // goes.
    ~JobQueueScope()
    {
        if (HasJobQueue())
            DestroyJobQueue();
    }
};

// No queue, a single worker, and enough workers for jobs to overlap.
constexpr int kWorkerCounts[] = {0, 1, 3};

class UIBatchJobs : public UIElementTest
{
protected:
    void SetUp() override
    {
        UIElementTest::SetUp();
        // JobQueueScope destroys whatever queue exists, so a queue left over from elsewhere would
        // break its pairing of create and destroy.
        ASSERT_FALSE(HasJobQueue());
        // Comes after the base set-up, so that the canvas buffers are made on this device and not
        // on the one the shaders use.
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // The canvas data lets go first, then the records return their mesh references, then the
        // fixture its own. The device is swapped last, since the buffers belong to this one.
        data.Release();
        ClearRecords();
        for (UITestMesh& mesh : meshes)
            ReleaseSharedMeshData(mesh.data);
        device.EndGeometryJobFrame();
        // The shaders' own device again, for their teardown.
        SetGfxDevice(&shaders.Device());
    }

    // Returns the mesh references before the records vanish. Tests that loop over worker counts
    // and compare reference counts rely on this starting them from the same number.
    void ClearRecords()
    {
        for (CanvasRenderRecord& record : records)
            record.ReleaseMesh();
        records.clear();
    }

    // The fixture keeps one reference until TearDown. The returned pointer is to the shared data
    // and not to the vector's element, so it stays valid when more meshes are added.
    SharedMeshData* Quad(uint32_t channels = kPositionColorUV)
    {
        meshes.push_back(MakeQuad(channels));
        return meshes.back().data;
    }

    // A record drawing the mesh's submeshes with the material, moved by (x, y).
    CanvasRenderRecord& AddRecord(SharedMeshData* mesh, float x, float y, int32_t slots = 1, Material* m = nullptr)
    {
        // May move the earlier records, so a reference returned by a previous call is good only
        // until the next one.
        records.emplace_back();
        CanvasRenderRecord& record = records.back();
        record.SetDefaults(int32_t(records.size()) - 1);
        record.transform.SetTranslate(Vector3f(x, y, 0));
        // The record takes a reference of its own, next to the one the caller holds.
        record.SetMesh(mesh, slots);
        for (int32_t k = 0; k < slots; ++k)
            record.materialIDs[k] = (m != nullptr ? m : material)->GetInstanceID();
        // A fixed 10 x 20 rectangle, whatever the mesh contains: the large meshes of the tests
        // below have it too. UpdateBounds has to follow both the transform and these bounds.
        record.localBounds = UIBounds{{0, 0, 0}, {10, 20, 0}};
        record.UpdateBounds();
        return record;
    }

    // Sums the slots of all records before any culling, so the totals are an upper bound on what
    // the build writes. The buffers are sized from them.
    void TotalsFromRecords(int32_t& vertices, int32_t& indices) const
    {
        vertices = indices = 0;
        for (const CanvasRenderRecord& record : records)
        {
            for (int32_t k = 0; k < record.drawCount; ++k)
            {
                vertices += int32_t(record.subMeshes[k].vertexCount);
                indices += int32_t(record.subMeshes[k].indexCount);
            }
        }
    }

    void Schedule(uint8_t cullEmptyRects = 1, int32_t channels = 0, float alpha = 1.0f)
    {
        int32_t vertices = 0, indices = 0;
        TotalsFromRecords(vertices, indices);
        const CanvasBatchSettings settings = {cullEmptyRects, 0.1f, 1, channels};
        // An alpha of 0 hands over no records, but the totals still count them.
        ScheduleCanvasBatchJobs(data, alpha > 0.0f ? int32_t(records.size()) : 0, records.data(), alpha, vertices, indices, settings);
    }

    // What a consumer does before it reads the output: the build, then the buffer write.
    void Finish()
    {
        // The order matters with a delayed writer: EndGeometryJob runs it on this thread, and it
        // reads the instructions that the build jobs produce.
        data.WaitForBuild();
        if (data.geometryJobHandle != 0)
            device.EndGeometryJob(data.geometryJobHandle);
        // Zero stands for no pending write, so the handle is not ended a second time.
        data.geometryJobHandle = 0;
    }

    // Returns a copy of the whole buffer, including any room past the vertices written. The copy
    // stays as it was when a later write changes the buffer.
    std::vector<uint8_t> Vertices() { return data.geometryBuffers != nullptr ? device.Memory(data.geometryBuffers->vertexBuffer) : std::vector<uint8_t>(); }
    std::vector<uint16_t> Indices()
    {
        std::vector<uint16_t> result;
        if (data.geometryBuffers == nullptr)
            return result;
        const std::vector<uint8_t>& bytes = device.Memory(data.geometryBuffers->indexBuffer);
        result.resize(bytes.size() / 2);
        std::memcpy(result.data(), bytes.data(), result.size() * 2);
        return result;
    }
    // The x of each vertex written, in buffer order.
    std::vector<float> VertexXs(int32_t stride)
    {
        const std::vector<uint8_t> bytes = Vertices();
        // One entry per vertex the buffer can hold. The position comes first in every layout, so x
        // is at the start of each stride.
        std::vector<float> xs(bytes.size() / size_t(stride));
        for (size_t v = 0; v < xs.size(); ++v)
            std::memcpy(&xs[v], &bytes[v * size_t(stride)], 4);
        return xs;
    }

    // Declared before the canvas data and therefore destroyed after it.
    UIBatchTestDevice device;
    CanvasBatchData data;
    std::vector<CanvasRenderRecord> records;
    std::vector<UITestMesh> meshes;
};

// The bytes of the 10 x 20 test quad moved by (x, y), in the layout of the channel flags.
void AppendQuad(Bytes& out, int32_t flags, bool meshHasNormals, float x, float y)
{
    const float positions[4][2] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    for (int v = 0; v < 4; ++v)
    {
        out.F(x + positions[v][0]).F(y + positions[v][1]).F(0);
        if (flags & kAdditionalShaderChannelsNormal)
            out.F(0).F(0).F(meshHasNormals ? 1.0f : -1.0f);
        out.B(255, 128, 0, 255);
        // Dividing by the quad's size turns its corners into texture coordinates of 0 and 1.
        out.F(positions[v][0] / 10).F(positions[v][1] / 20);
        if (flags & kAdditionalShaderChannelsTexCoord1)
            out.F(3.0f).F(float(v));
        if (flags & kAdditionalShaderChannelsTexCoord2)
            out.F(0).F(0);
        if (flags & kAdditionalShaderChannelsTexCoord3)
            out.F(0).F(0);
        if (flags & kAdditionalShaderChannelsTangent)
            out.F(1).F(0).F(0).F(-1);
    }
}
}

TEST_F(UIBatchJobs, TheChainWritesEveryLayoutOnEveryWorkerCount)
{
    const struct
    {
        const char* name;
        int32_t flags;
        uint32_t meshChannels;
        int32_t stride;
    } layouts[] = {
        {"position, colour, texture coordinate", 0, kPositionColorUV, 24},
        {"with normals", kAdditionalShaderChannelsNormal, kPositionColorUV | (1u << kShaderChannelNormal), 36},
        {"every channel, the mesh without normals", 31, kPositionColorUV | (1u << kShaderChannelTexCoord1), 76},
    };
    for (const auto& layout : layouts)
    {
        // One mesh serves all the runs of a layout: the records are cleared in each run, while the
        // fixture's reference keeps the mesh alive.
        SharedMeshData* quad = Quad(layout.meshChannels);
        Bytes expected;
        AppendQuad(expected, layout.flags, (layout.meshChannels & (1u << kShaderChannelNormal)) != 0, 5, 7);
        AppendQuad(expected, layout.flags, (layout.meshChannels & (1u << kShaderChannelNormal)) != 0, 40, 7);
        for (int workers : kWorkerCounts)
        {
            for (bool delayed : {false, true})
            {
                SCOPED_TRACE(testing::Message() << layout.name << ", " << workers << " workers" << (delayed ? ", writer held back" : ""));
                JobQueueScope queue(workers);
                device.delayWriter = delayed;
                ClearRecords();
                AddRecord(quad, 5, 7);
                AddRecord(quad, 40, 7);
                Schedule(1, layout.flags);
                if (delayed)
                {
                    // The buffers exist as soon as scheduling returns, before the build is known
                    // to be done.
                    ASSERT_NE(nullptr, data.geometryBuffers);
                    device.Scribble(data.geometryBuffers->vertexBuffer);
                    // Waits for the build alone. A finished build says nothing about the vertex
                    // bytes, which arrive with the separate write job.
                    data.WaitForBuild();
                    ASSERT_EQ(1u, device.HeldWriters());
                    const std::vector<uint8_t> before = Vertices();
                    EXPECT_EQ(std::vector<uint8_t>(before.size(), 0xCD), before) << "nothing is written before the write job ends";
                }
                Finish();
                EXPECT_EQ(0u, device.HeldWriters());
                EXPECT_EQ(layout.stride, data.vertexStride);
                ASSERT_NE(nullptr, data.geometryBuffers);
                EXPECT_EQ(expected.data, Vertices());
                // Both quads share one draw call based at vertex 0, so the second one's indices
                // are raised by 4.
                EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), Indices());
                ASSERT_EQ(1u, data.batches.size());
                ASSERT_EQ(1, data.usedDrawCalls);
                EXPECT_EQ(8u, data.drawCalls[0].range.vertexCount);
                EXPECT_EQ(12u, data.drawCalls[0].range.indexCount);
                // The quads stand at x 5 and 40 and at y 7: the right edge is 40 + 10 = 50 and the
                // bottom or top edge 7 + 20 = 27.
                EXPECT_EQ(5.0f, data.bounds.min[0]);
                EXPECT_EQ(50.0f, data.bounds.max[0]);
                EXPECT_EQ(27.0f, data.bounds.max[1]);
            }
        }
    }
}

TEST_F(UIBatchJobs, SeventyThousandVerticesSplitIntoTwoDrawCallsWithRelativeIndices)
{
    // Eight submeshes of 8750 vertices each, 2187 separate quads (the last two vertices unused):
    // seven fill the first draw call, the eighth would pass 65535 and starts the second.
    constexpr uint32_t kQuadsPerSubMesh = 8750 / 4;
    const uint32_t vertexCount = 8 * 8750;
    std::vector<uint32_t> indices;
    UITestMesh mesh = MakeUITestMesh(vertexCount, kPositionColorUV, {}, false, true);
    mesh.data->subMeshes.clear();
    for (uint32_t s = 0; s < 8; ++s)
    {
        const uint32_t first = s * 8750;
        SubMesh subMesh;
        // Taken before this submesh's indices are appended, while the size still marks their
        // start. The mesh uses 4-byte indices, since values up to 69,997 do not fit in 16 bits.
        subMesh.firstByte = uint32_t(indices.size() * 4);
        for (uint32_t q = 0; q < kQuadsPerSubMesh; ++q)
        {
            // Indices count from the start of the mesh and not of the submesh; firstVertex tells
            // the writer what to subtract.
            const uint32_t v = first + q * 4;
            for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u})
                indices.push_back(v + i);
        }
        subMesh.indexCount = kQuadsPerSubMesh * 6;
        subMesh.firstVertex = first;
        subMesh.vertexCount = 8750;
        mesh.data->subMeshes.push_back(subMesh);
    }
    mesh.data->indexBuffer.resize_initialized(indices.size() * 4);
    std::memcpy(mesh.data->indexBuffer.data(), indices.data(), indices.size() * 4);
    // Each vertex carries its own number as x, which shows where it ended up in the buffer. A
    // float holds whole numbers of this size exactly.
    for (uint32_t v = 0; v < vertexCount; ++v)
        mesh.Position(v)[0] = float(v);
    // The copy shares the same mesh data, and through it TearDown releases the one reference.
    meshes.push_back(mesh);

    for (int workers : kWorkerCounts)
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        JobQueueScope queue(workers);
        ClearRecords();
        AddRecord(mesh.data, 0, 0, 8);
        Schedule(0);
        Finish();
        ASSERT_EQ(1u, data.batches.size());
        ASSERT_EQ(2, data.batches[0].drawCallCount);
        const DrawBuffersRange& first = data.drawCalls[0].range;
        const DrawBuffersRange& second = data.drawCalls[1].range;
        EXPECT_EQ(7u * 8750, first.vertexCount);
        EXPECT_EQ(0u, first.baseVertex);
        EXPECT_EQ(8750u, second.vertexCount);
        EXPECT_EQ(7u * 8750, second.baseVertex);
        // Seven submeshes of 2187 * 6 = 13,122 indices at 2 bytes each: the second range starts at
        // byte 183,708.
        EXPECT_EQ(7u * kQuadsPerSubMesh * 6 * 2, second.firstIndexByte);
        const std::vector<uint16_t> written = Indices();
        const size_t secondStart = second.firstIndexByte / 2;
        ASSERT_GE(written.size(), secondStart + 6);
        // In the mesh the eighth submesh begins with index 61,250. Less the base vertex 61,250
        // that is 0, so it fits in 16 bits where the mesh's own value near 70,000 would not.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), std::vector<uint16_t>(written.begin() + long(secondStart), written.begin() + long(secondStart) + 6))
            << "16-bit indices relative to the draw call's base vertex";
        const std::vector<float> xs = VertexXs(24);
        ASSERT_EQ(size_t(8 * 8750), xs.size());
        EXPECT_EQ(float(7 * 8750), xs[7 * 8750]);
        EXPECT_EQ(float(8 * 8750 - 1), xs.back());
    }
}

TEST_F(UIBatchJobs, AnOversizedSubMeshIsSkippedAndItsMeshReferenceReleased)
{
    UITestMesh big = MakeUITestMesh(70000, kPositionColorUV, {0, 1, 69999}, false, true);
    meshes.push_back(big);
    SharedMeshData* quad = Quad();
    for (int workers : kWorkerCounts)
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        JobQueueScope queue(workers);
        ClearRecords();
        AddRecord(big.data, 0, 0);
        AddRecord(quad, 30, 0);
        // One reference belongs to the fixture and one to the record. The build takes more for its
        // elements, and the count must be back at 2 once the write has finished.
        EXPECT_EQ(2, big.data->refCount.load());
        Schedule();
        Finish();
        EXPECT_EQ(2, big.data->refCount.load()) << "the skipped element's reference is released";
        EXPECT_EQ(2, quad->refCount.load());
        ASSERT_EQ(1, data.usedDrawCalls);
        EXPECT_EQ(4u, data.drawCalls[0].range.vertexCount);
        EXPECT_EQ(6u, data.drawCalls[0].range.indexCount);
        const std::vector<float> xs = VertexXs(24);
        ASSERT_GE(xs.size(), 4u);
        // The skipped submesh comes first in record order but takes no vertices, so the quad
        // starts at vertex 0 even though the buffer was sized for both.
        EXPECT_EQ(30.0f, xs[0]) << "the quad is written first";
    }
}

TEST_F(UIBatchJobs, RecordsKeepOrDropTheirElements)
{
    SharedMeshData* quad = Quad();
    const struct
    {
        const char* name;
        uint8_t cullEmptyRects;
        // Applied after AddRecord, on a record that would otherwise be drawn. The lambdas that
        // change the local bounds call UpdateBounds again, because the rectangle is derived from
        // them.
        std::function<void(CanvasRenderRecord&)> change;
        int32_t vertices;
    } cases[] = {
        {"a plain record", 1, nullptr, 4},
        {"culled", 1, [](CanvasRenderRecord& r) { r.cull = 1; }, 0},
        {"colour alpha 0", 1, [](CanvasRenderRecord& r) { r.color[3] = 0.0f; }, 0},
        {"group alpha 0", 1, [](CanvasRenderRecord& r) { r.groupAlpha = 0.0f; }, 0},
        {"group alpha NaN", 1, [](CanvasRenderRecord& r) { r.groupAlpha = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"an empty rectangle on a screen canvas", 1,
            [](CanvasRenderRecord& r) {
                r.localBounds = UIBounds{{0, 0, 0}, {0, 20, 0}};
                r.UpdateBounds();
            },
            0},
        {"an empty rectangle on a world canvas", 0,
            [](CanvasRenderRecord& r) {
                r.localBounds = UIBounds{{0, 0, 0}, {0, 20, 0}};
                r.UpdateBounds();
            },
            4},
        {"no material", 1, [](CanvasRenderRecord& r) { r.materialIDs[0] = 0; }, 0},
        {"a material id naming nothing", 1, [](CanvasRenderRecord& r) { r.materialIDs[0] = 0x7FFFFFF0; }, 0},
        {"no mesh", 1, [](CanvasRenderRecord& r) { r.ReleaseMesh(); }, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearRecords();
        AddRecord(quad, 0, 0);
        if (c.change)
            c.change(records[0]);
        const CanvasBatchSettings settings = {c.cullEmptyRects, 0.1f, 1, 0};
        // The totals are given by hand so that a record emptied by its change still goes through
        // the jobs; totals of zero would end the build before any job is scheduled.
        ScheduleCanvasBatchJobs(data, 1, records.data(), 1.0f, 4, 6, settings);
        Finish();
        EXPECT_EQ(c.vertices > 0 ? 1u : 0u, data.batches.size());
        EXPECT_EQ(c.vertices > 0 ? 1 : 0, data.usedDrawCalls);
        // Guarded because a dropped record leaves no draw call to look at.
        if (c.vertices > 0)
            EXPECT_EQ(uint32_t(c.vertices), data.drawCalls[0].range.vertexCount);
    }
}

TEST_F(UIBatchJobs, ADeadMaterialDropsOnlyItsSlot)
{
    Mesh* twoSubMeshes = scene.MakeQuadMesh(0, 0, 10, 20, 0, 2);
    Material* doomed = Material::CreateMaterial(shader, 0);
    CanvasRenderRecord& record = AddRecord(twoSubMeshes->RetainSharedData(), 0, 0, 2);
    // RetainSharedData handed over a reference and AddRecord made the record take another, so the
    // first is given back here.
    ReleaseSharedMeshData(record.mesh); // the record's own reference stays
    record.materialIDs[0] = doomed->GetInstanceID();
    record.materialIDs[1] = material->GetInstanceID();
    // Destroyed after its id was stored, so slot 0 names an object that no longer exists when the
    // build looks it up. Slot 1 must still be drawn.
    DestroyObjectHighLevel(doomed);
    Schedule();
    Finish();
    ASSERT_EQ(1u, data.batches.size());
    EXPECT_EQ(material->GetInstanceID(), data.batches[0].materialID);
    EXPECT_EQ(4u, data.drawCalls[0].range.vertexCount);
}

TEST_F(UIBatchJobs, APlaceholderStandsEvenWhenItsCanvasIsFaded)
{
    SharedMeshData* quad = Quad();
    // The quads on both sides share a material and would form one batch; three batches show that
    // the placeholder kept its place between them.
    AddRecord(quad, 0, 0);
    records.emplace_back();
    CanvasRenderRecord& placeholder = records.back();
    placeholder.SetDefaults(1);
    placeholder.isNestedCanvas = 1;
    // Either of these zeros would drop an ordinary record.
    placeholder.groupAlpha = 0.0f;
    placeholder.color[3] = 0.0f;
    // The rectangle is set directly, as the placeholder has no mesh and does not go through
    // AddRecord.
    SetRecordRect(UIBounds{{0, 0, 0}, {10, 10, 0}}, placeholder.rectMin, placeholder.rectMax);
    AddRecord(quad, 0, 0);
    Schedule();
    Finish();
    ASSERT_EQ(3u, data.batches.size());
    EXPECT_EQ(kCanvasBatchDraw, data.batches[0].kind);
    EXPECT_EQ(kCanvasBatchNestedCanvas, data.batches[1].kind);
    EXPECT_EQ(kCanvasBatchDraw, data.batches[2].kind);
}

TEST_F(UIBatchJobs, FiveThousandRecordsKeepTheirOrderAcrossTheCollectRanges)
{
    SharedMeshData* quad = Quad();
    // Steps of 11 keep the 10-wide quads apart and give each record its own x, by which its place
    // in the output is recognised.
    for (int32_t i = 0; i < 5000; ++i)
        AddRecord(quad, float(i * 11), float((i % 7) * 30));
    for (int workers : kWorkerCounts)
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        JobQueueScope queue(workers);
        Schedule();
        Finish();
        ASSERT_EQ(1u, data.batches.size());
        ASSERT_EQ(1, data.usedDrawCalls);
        // 5000 quads of 4 vertices stay below 65,535, so a single draw call is enough.
        EXPECT_EQ(20000u, data.drawCalls[0].range.vertexCount);
        const std::vector<float> xs = VertexXs(24);
        ASSERT_EQ(20000u, xs.size());
        // Collected in one flag that also stops the loop, so a wrong order gives one failure and
        // not thousands.
        bool inOrder = true;
        for (int32_t i = 0; i < 5000 && inOrder; ++i)
            inOrder = xs[size_t(i) * 4] == float(i * 11);
        EXPECT_TRUE(inOrder) << "the elements follow the records";
    }
}

TEST_F(UIBatchJobs, BuffersGrowOnceAndNeverShrink)
{
    SharedMeshData* quad = Quad();
    AddRecord(quad, 0, 0);
    device.ClearLog();
    Schedule();
    Finish();
    // 4 vertices of 24 bytes make 96, and 6 indices of 2 bytes make 12.
    EXPECT_EQ((std::vector<std::string>{"CreateBuffer(96, 1, 0)", "CreateBuffer(12, 2, 0)"}), device.CallsStartingWith("CreateBuffer"));
    GfxBuffer* firstVertices = data.geometryBuffers->vertexBuffer;

    // The same size again, then a smaller one: the buffers stay.
    device.ClearLog();
    Schedule();
    Finish();
    const CanvasBatchSettings settings = {1, 0.1f, 1, 0};
    // Only the totals get smaller. The record still has its 4 vertices and 6 indices, for which
    // the kept buffers have room.
    ScheduleCanvasBatchJobs(data, 1, records.data(), 1.0f, 2, 3, settings);
    Finish();
    EXPECT_TRUE(device.CallsStartingWith("CreateBuffer").empty());
    EXPECT_EQ(firstVertices, data.geometryBuffers->vertexBuffer);

    // Growing recreates them once.
    AddRecord(quad, 20, 0);
    device.ClearLog();
    Schedule();
    Finish();
    // Two quads need 8 * 24 = 192 and 12 * 2 = 24 bytes. The lambda lists the deletions ahead of
    // the creations, so the comparison does not tell how the two kinds interleave.
    EXPECT_EQ((std::vector<std::string>{"DeleteBuffer(96)", "DeleteBuffer(12)", "CreateBuffer(192, 1, 0)", "CreateBuffer(24, 2, 0)"}),
        [&] {
            std::vector<std::string> calls = device.CallsStartingWith("DeleteBuffer");
            for (const std::string& call : device.CallsStartingWith("CreateBuffer"))
                calls.push_back(call);
            return calls;
        }());

    // A second holder (a camera's renderer of an older frame) keeps the old ones: new buffers.
    CanvasGeometry* held = data.geometryBuffers;
    // Stands for the other holder. Although the size would fit, a shared buffer must not be
    // written again while someone may still draw from it.
    ++held->refCount;
    device.ClearLog();
    Schedule();
    Finish();
    EXPECT_NE(held, data.geometryBuffers);
    EXPECT_EQ(2u, device.CallsStartingWith("CreateBuffer").size());
    EXPECT_TRUE(device.CallsStartingWith("DeleteBuffer").empty());
    // The canvas data has already dropped its reference, so this gives up the one added above.
    ReleaseCanvasGeometry(held);
}

TEST_F(UIBatchJobs, NothingToDrawSchedulesNoJobs)
{
    SharedMeshData* quad = Quad();
    AddRecord(quad, 0, 0);
    Schedule();
    Finish();
    ASSERT_NE(nullptr, data.geometryBuffers);
    CanvasGeometry* buffers = data.geometryBuffers;

    // A faded canvas: no records handed over; the outputs are reset, the buffers kept for the totals.
    const CanvasBatchSettings settings = {1, 0.1f, 1, 0};
    ScheduleCanvasBatchJobs(data, 0, records.data(), 0.0f, 4, 6, settings);
    // A null group means that no build was scheduled, and a zero handle below that no buffer write
    // is pending.
    EXPECT_EQ(nullptr, data.fence.group);
    EXPECT_EQ(0u, data.geometryJobHandle);
    EXPECT_TRUE(data.batches.empty());
    EXPECT_EQ(0, data.usedDrawCalls);
    EXPECT_TRUE(data.bounds.IsEmpty());
    EXPECT_EQ(buffers, data.geometryBuffers);

    // Zero totals: buffers held alone stay; shared ones are let go and none are made.
    ScheduleCanvasBatchJobs(data, 1, records.data(), 1.0f, 0, 0, settings);
    EXPECT_EQ(buffers, data.geometryBuffers);
    EXPECT_EQ(nullptr, data.fence.group);
    // With a second holder the same call has to let go of the buffers and leave the pointer null,
    // as nothing needs replacing.
    ++buffers->refCount;
    device.ClearLog();
    ScheduleCanvasBatchJobs(data, 1, records.data(), 1.0f, 0, 0, settings);
    EXPECT_EQ(nullptr, data.geometryBuffers);
    EXPECT_TRUE(device.CallsStartingWith("CreateBuffer").empty());
    ReleaseCanvasGeometry(buffers);
}

TEST_F(UIBatchJobs, AnElementArrayAboveTheCapIsRefusedWithALogLine)
{
    LogTestCapture log;
    SharedMeshData* quad = Quad();
    AddRecord(quad, 0, 0);
    const uint64_t perRecord = uint64_t(kMaxCanvasRendererSubMeshes) * sizeof(UIRenderElement);
    // The smallest count above the cap. With a cap of 1000 bytes and 300 per record, 1000 / 300 +
    // 1 = 4 records would need 1200.
    const int32_t tooMany = int32_t(kMaxCanvasElementBytes / perRecord + 1);
    const CanvasBatchSettings settings = {1, 0.1f, 1, 0};
    // The records are never read: the count alone is refused.
    ScheduleCanvasBatchJobs(data, tooMany, records.data(), 1.0f, 4, 6, settings);
    EXPECT_EQ(nullptr, data.fence.group);
    EXPECT_TRUE(data.batches.empty());
    const std::vector<std::string> texts = log.ListenedTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("Canvas batch build skipped"));
    // The log line names the bytes asked for, reckoned with the largest number of submeshes per
    // record and not with what the records contain.
    EXPECT_NE(std::string::npos, texts[0].find(std::to_string(uint64_t(tooMany) * perRecord)));
}

TEST_F(UIBatchJobs, ACanvasFinishesItsWriteBeforeDrawingOrRebuilding)
{
    device.delayWriter = true;
    for (int workers : kWorkerCounts)
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        JobQueueScope queue(workers);
        Canvas* canvas = scene.MakeCanvas("HUD", kRenderModeWorldSpace);
        MakeElement("A", canvas->GetGameObjectPtr(), 5, 7, 10, 20);
        canvas->UpdateCanvas(false);
        // The update returns with the write still pending; finishing it is left to whoever needs
        // the buffers next.
        EXPECT_EQ(1u, device.HeldWriters());
        // A second update finishes the first write before it rebuilds.
        canvas->GetRenderList().MarkBatchesDirty();
        const int32_t before = device.writersRun;
        canvas->UpdateCanvas(false);
        // Exactly one writer ran, the one of the first update. The next expectation finds the
        // second update's writer held in its place.
        EXPECT_EQ(before + 1, device.writersRun);
        EXPECT_EQ(1u, device.HeldWriters());
        // A consumer finishes the write before it draws.
        canvas->WaitForBatches();
        EXPECT_EQ(0u, device.HeldWriters());
        ASSERT_NE(nullptr, canvas->GetBatchData().geometryBuffers);
        std::vector<uint8_t> bytes = device.Memory(canvas->GetBatchData().geometryBuffers->vertexBuffer);
        ASSERT_GE(bytes.size(), 24u * 4);
        float x = 0.0f;
        // The second vertex, one stride of 24 bytes in, is the far corner in x of an element at 5
        // with a width of 10: 5 + 10 = 15.
        std::memcpy(&x, &bytes[24 * 1], 4);
        EXPECT_EQ(15.0f, x);
        // Destroyed inside the loop, while this run's job queue still exists, so that the next run
        // starts with a new canvas.
        DestroyObjectHighLevel(canvas->GetGameObjectPtr());
    }
}

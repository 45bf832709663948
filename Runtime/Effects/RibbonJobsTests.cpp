// Ribbon renderers' geometry jobs through a device that queues them: points, parameters and trail
// storage changed after the preparation do not reach the jobs, which build what was prepared and
// drop their references; the same with the jobs run on another thread while the component writes.
#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Keeps each schedule call until the test runs it; the chunk memory has guard bytes after it.
class QueueingDevice : public NullGfxDevice
{
public:
    QueueingDevice() : NullGfxDevice(kMemGfxDevice) {}
    // Lays the ribbons out in memory and returns the chunk at once, with nothing built yet; the
    // vertices appear when the test calls Run. One batch is kept at a time, so a batch has to be
    // run before the next schedule call replaces it.
    void ScheduleDynamicGeometryJobs(JobForEachFunction function, JobFunction combine, GeometryJobsScheduledCallback,
        DynamicGeometryJobRequest* requests, int32_t count, int32_t topology, DynamicGeometryChunk& outChunk) override
    {
        ++schedules;
        lastTopology = topology;
        m_Function = function;
        m_Combine = combine;
        // Only the pointer is kept, so the caller's request array has to stay alive until Run has
        // finished.
        m_Requests = requests;
        m_Count = count;
        // Two numbers per request; the even slots are used below as the byte offset of a request's
        // vertices, so request 1 reads starts[2].
        std::vector<uint64_t> starts(size_t(count) * 2);
        const DynamicGeometryLayout layout = MeasureDynamicGeometryRequests(requests, count, starts.data());
        // Sized before any write address is taken, because assign may move the block.
        memory.assign(size_t(layout.vertexCount * layout.vertexStride) + kGuard, 0xCD);
        for (int32_t i = 0; i < count; ++i)
            requests[i].vertexWrite = memory.data() + starts[size_t(i) * 2];
        outChunk = DynamicGeometryChunk{memory.data(), nullptr, 7, 1};
    }
    // Runs the whole batch on the calling thread, each index in turn and the combine function
    // last, when every request has been built. Needs a schedule call first, as both function
    // pointers start out null.
    void Run()
    {
        for (int32_t i = 0; i < m_Count; ++i)
            m_Function(m_Requests, unsigned(i));
        m_Combine(m_Requests);
        m_Count = 0;
    }
    bool GuardsIntact() const
    {
        for (size_t i = memory.size() - kGuard; i < memory.size(); ++i)
            if (memory[i] != 0xCD)
                return false;
        return true;
    }

    static constexpr size_t kGuard = 32;
    std::vector<uint8_t> memory;
    int schedules = 0;
    int32_t lastTopology = -1;

private:
    JobForEachFunction m_Function = nullptr;
    JobFunction m_Combine = nullptr;
    DynamicGeometryJobRequest* m_Requests = nullptr;
    int32_t m_Count = 0;
};

// Puts the queueing device in place of the global one for each test. TearDown puts the old one
// back before the fixture, and the device inside it, is destroyed; the clocks are restored too
// because the tests write the current time.
class RibbonJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGfxDevice();
        SetGfxDevice(&device);
        m_Clocks = GetTimeManagerClocks();
    }
    void TearDown() override
    {
        SetGfxDevice(m_Saved);
        GetTimeManagerClocks() = m_Clocks;
    }
    QueueingDevice device;

private:
    GfxDevice* m_Saved = nullptr;
    TimeManagerClocks m_Clocks;
};

// The unlit vertices the builder writes for points under the identity camera.
std::vector<uint8_t> Expected(const LineParameters& parameters, const std::vector<Vector3f>& points, bool loop)
{
    // Sized by the renderer's own count function, so a prepared ribbon and this reference agree in
    // length. Both callers pass loop as false, and the builder then gets exactly points.size()
    // points.
    const uint32_t count = GetLineRendererVertexCount(uint32_t(points.size()), parameters, loop);
    std::vector<uint8_t> out(count * GetLineVertexStride(parameters));
    uint8_t* cursor = out.data();
    BuildLineVertices(cursor, parameters, Matrix4x4f::identity, Matrix4x4f::identity, points.data(), uint32_t(loop ? points.size() + 1 : points.size()), loop);
    return out;
}
} // namespace

TEST_F(RibbonJobs, LineJobsBuildWhatWasPreparedAfterTheScriptChangedEverything)
{
    SceneObjects objects;
    LineRenderer* line = objects.Make<LineRenderer>();
    line->Reset();
    line->SetPositionCount(3);
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
    line->SetPositions(points, 3);
    line->GetWritableParameters().widthMultiplier = 0.25f;
    // Has to be built here, while the line still has its three points and width 0.25; the changes
    // further down would alter the result.
    const std::vector<uint8_t> expected = Expected(line->GetParameters(), std::vector<Vector3f>(points, points + 3), false);
    LineRenderer* other = objects.Make<LineRenderer>();
    other->Reset();
    // Lighting data widens the vertex: the offsets below use a stride of 52 against 24 for the
    // unlit line, so the second ribbon cannot simply start where the first one ends.
    other->GetWritableParameters().generateLightingData = true;

    LineRenderer* lines[2] = {line, other};
    LineRenderer::PrepareGeometryJobsFor(lines, 2, Matrix4x4f::identity);
    EXPECT_EQ(1, device.schedules) << "one schedule call for the camera";
    EXPECT_EQ(int32_t(kPrimitiveTriangleStrip), device.lastTopology);
    EXPECT_EQ(line->GetPreparedGeometry().chunk.id, other->GetPreparedGeometry().chunk.id) << "one chunk handle";
    const uint32_t lineBytes = uint32_t(expected.size());
    EXPECT_EQ(0u, line->GetPreparedGeometry().offset);
    // Integer division rounds up to a multiple of 52: 144 bytes, for example, give 195 / 52 = 3
    // and so an offset of 156.
    EXPECT_EQ((lineBytes + 51) / 52 * 52, other->GetPreparedGeometry().offset) << "the running total rounded up to the stride";
    LinePositions* preparedPoints = line->GetPositionBlock();
    // One reference is the line's and one the job's.
    EXPECT_EQ(2, preparedPoints->GetRefCount());

    // The first write while the job holds the block moves the line to a block of its own, which is
    // why the old one drops to a single reference. That last reference goes when the job ends, so
    // preparedPoints must not be used after Run.
    line->SetPosition(1, Vector3f(5, 5, 5));
    line->SetPositionCount(7);
    line->GetWritableParameters().widthMultiplier = 3.0f;
    EXPECT_EQ(1, preparedPoints->GetRefCount()) << "only the job holds the prepared points";
    device.Run();
    // The line's offset is 0, so its vertices stand at the very start of the chunk.
    EXPECT_EQ(0, std::memcmp(expected.data(), device.memory.data(), expected.size()));
    EXPECT_TRUE(device.GuardsIntact());
    for (LineRenderer* l : lines)
    {
        EXPECT_EQ(1, l->GetPositionBlock()->GetRefCount());
        EXPECT_EQ(1, l->GetParameters().GetRefCount());
    }
    // The line now has seven points, but the drawable count stays at what was built for three; 24
    // is the unlit stride in bytes.
    EXPECT_EQ(expected.size() / 24, line->GetPreparedGeometry().DrawableCount(GetLineRendererVertexCount(7, line->GetParameters(), false)));
}

TEST_F(RibbonJobs, TrailJobsBuildThePreparedRingBehindThePreparedPosition)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("trail");
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    gameObject->AddComponentInternal(trail);
    trail->Reset();
    trail->SetMinVertexDistance(0.0f);
    trail->GetWritableParameters().widthMultiplier = 0.5f;
    GetTimeManagerClocks().currentTime = 0.0;
    for (int i = 0; i < 3; ++i)
        trail->AddPosition(Vector3f(float(i), 0, 0));
    // Moved after the last recorded point without recording again, so (3, 1, 0) can reach the
    // vertices only as the transform's position at preparation.
    gameObject->GetTransform()->SetPosition(Vector3f(3, 1, 0));
    // Newest first behind the current position.
    const std::vector<Vector3f> drawn = {Vector3f(3, 1, 0), Vector3f(2, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0)};
    const std::vector<uint8_t> expected = Expected(trail->GetParameters(), drawn, false);

    TrailRenderer* trails[1] = {trail};
    TrailRenderer::PrepareGeometryJobsFor(trails, 1, Matrix4x4f::identity);
    ASSERT_EQ(1, device.schedules);
    TrailPoints* prepared = trail->GetPointBlock();
    EXPECT_EQ(2, prepared->GetRefCount());
    // The trail records and is cleared before the jobs run.
    trail->AddPosition(Vector3f(9, 9, 9));
    // Recording and clearing must both leave the prepared ring alone, since the job has yet to
    // read its three points.
    trail->Clear();
    trail->GetWritableParameters().widthMultiplier = 2.0f;
    device.Run();
    EXPECT_EQ(0, std::memcmp(expected.data(), device.memory.data(), expected.size()));
    EXPECT_TRUE(device.GuardsIntact());
    EXPECT_EQ(1, trail->GetPointBlock()->GetRefCount());
    EXPECT_EQ(1, trail->GetParameters().GetRefCount());
    // Holds if either part is false: the geometry no longer counts as prepared, or the trail has
    // no vertices now.
    EXPECT_FALSE(trail->GetPreparedGeometry().IsPreparedThisFrame() && trail->GetCurrentVertexCount() != 0) << "an emptied trail gives no node";
}

TEST_F(RibbonJobs, JobsOnAnotherThreadRaceTheTrailsRecording)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("trail");
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    gameObject->AddComponentInternal(trail);
    trail->Reset();
    trail->SetMinVertexDistance(0.0f);
    // The clock moves 0.1 per iteration, so this time spans five iterations of the two hundred.
    trail->SetTime(0.5f);
    TrailRenderer* trails[1] = {trail};
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        GetTimeManagerClocks().currentTime = 0.1 * iteration;
        trail->RecordMove(Vector3f(float(iteration), 0, 0));
        // Preparation stays on this thread and ends before the worker starts, so the requests are
        // complete when the worker reads them.
        TrailRenderer::PrepareGeometryJobsFor(trails, 1, Matrix4x4f::identity);
        // The worker touches the device and its requests only; this thread meanwhile writes to the
        // trail and leaves the device alone.
        std::thread worker([this] { device.Run(); });
        for (int write = 0; write < 3; ++write)
        {
            // Whether the job still holds the ring at this point depends on timing: the trail may
            // have to move to a new block or may write in place, and both have to work.
            trail->RecordMove(Vector3f(float(iteration) + 0.25f * float(write + 1), 1, 0));
            trail->GetWritableParameters().widthMultiplier = float(write);
        }
        // Join comes before the checks because a failing ASSERT returns at once, and destroying a
        // thread that is still joinable ends the program. The next iteration also reuses the
        // device's memory.
        worker.join();
        // One reference is right in either order, whether the job let go first or the trail had
        // already moved to its own block.
        ASSERT_EQ(1, trail->GetPointBlock()->GetRefCount());
        ASSERT_EQ(1, trail->GetParameters().GetRefCount());
    }
}

// The ribbon builder against a hand loop that writes two vertices per point with a fixed side
// vector: the cost of miters, widths, colours and u on top of merely writing the strip; trail
// recording against a std::deque of the same points.
#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/TimeManagerClocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace
{
constexpr uint32_t kPoints = 10000;

// Points 0.1 apart in x on a sine wave in the z = 0 plane, ending at x = 999.9. The direction
// changes from point to point, so the builder cannot treat the line as straight.
std::vector<Vector3f> MakePolyline()
{
    std::vector<Vector3f> points(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i)
        points[i] = Vector3f(float(i) * 0.1f, std::sin(float(i) * 0.05f), 0.0f);
    return points;
}

void BM_BuildLineVertices(benchmark::State& state)
{
    const std::vector<Vector3f> points = MakePolyline();
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    parameters->alignment = kLineAlignmentFaceTransformZ;
    // Sized in bytes, because the builder writes through a byte cursor. The count comes from the
    // builder's own helper for zero corner and cap vertices and an open line, which has to match
    // the parameters used below.
    std::vector<uint8_t> out(GetLineVertexCount(kPoints, 0, 0, false) * sizeof(LineVertex));
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        // Set back to the front of the buffer on each pass, so every build overwrites the previous
        // strip and nothing is allocated inside the timing.
        uint8_t* cursor = out.data();
        BuildLineVertices(cursor, *parameters, identity, identity, points.data(), kPoints, false);
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize on the pointer this makes the compiler treat the written
        // vertices as read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
    parameters->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BuildLineVertices);

void BM_BuildLineVerticesBaselineHandLoop(benchmark::State& state)
{
    const std::vector<Vector3f> points = MakePolyline();
    std::vector<LineVertex> out(size_t(kPoints) * 2);
    // Half of a strip one unit wide: each point gives one vertex 0.5 below it and one 0.5 above
    // it, whatever the direction of the line.
    const Vector3f side(0.0f, 0.5f, 0.0f);
    const uint8_t color[4] = {255, 255, 255, 255};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPoints; ++i)
        {
            const Vector3f& p = points[i];
            // Runs from 0 at the first point to 9999 / 9999 = 1 at the last. The divisor needs at
            // least two points.
            const float u = float(i) / float(kPoints - 1);
            // Point i owns vertices 2i and 2i + 1, so point 3 writes 6 and 7. The lower side gets
            // v = 1 and the upper side v = 0.
            LineVertex& a = out[size_t(i) * 2];
            LineVertex& b = out[size_t(i) * 2 + 1];
            a.position[0] = p.x - side.x;
            a.position[1] = p.y - side.y;
            a.position[2] = p.z - side.z;
            std::memcpy(a.color, color, 4);
            a.uv[0] = u;
            a.uv[1] = 1.0f;
            b.position[0] = p.x + side.x;
            b.position[1] = p.y + side.y;
            b.position[2] = p.z + side.z;
            std::memcpy(b.color, color, 4);
            b.uv[0] = u;
            b.uv[1] = 0.0f;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BuildLineVerticesBaselineHandLoop);
} // namespace

namespace
{
// Trail recording: 10,000 moves, each farther than the minimum distance and none expiring, into
// the trail's ring, against pushing the same points with their times into a std::deque.
constexpr int kMoves = 10000;

void BM_TrailRecording(benchmark::State& state)
{
    TrailRenderer* trail = KAVRI_NEW(TrailRenderer, kMemBaseObject)(kMemBaseObject);
    // Comes before the two setters, so that the defaults it restores cannot replace the lifetime
    // and distance chosen for this run.
    trail->Reset();
    // The last move is stamped 9,999 * 0.02 = 199.98 seconds, far below this lifetime, so no point
    // grows old enough to be dropped. Likewise each step of 0.1 exceeds the minimum distance of
    // 0.01, so no move is skipped.
    trail->SetTime(1e9f);
    trail->SetMinVertexDistance(0.01f);
    for (auto _ : state)
    {
        trail->Clear();
        for (int i = 0; i < kMoves; ++i)
        {
            // RecordMove is given only a position, so the time of a point has to reach it through
            // the global clock, which is therefore set ahead of each call.
            GetTimeManagerClocks().currentTime = double(i) * 0.02;
            trail->RecordMove(Vector3f(float(i) * 0.1f, 0.0f, 0.0f));
        }
        benchmark::DoNotOptimize(trail->GetPositionCount());
    }
    KAVRI_DELETE(trail, kMemBaseObject);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}
BENCHMARK(BM_TrailRecording);

// Writes and reads back the same global clock for each point, so that cost is on both sides and
// the difference lies in the recording itself.
void BM_TrailRecordingBaselineDeque(benchmark::State& state)
{
    std::deque<TrailPoint> points;
    for (auto _ : state)
    {
        points.clear();
        for (int i = 0; i < kMoves; ++i)
        {
            GetTimeManagerClocks().currentTime = double(i) * 0.02;
            points.push_back(TrailPoint{Vector3f(float(i) * 0.1f, 0.0f, 0.0f), float(GetTimeManagerClocks().currentTime)});
        }
        benchmark::DoNotOptimize(points.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoves);
}
BENCHMARK(BM_TrailRecordingBaselineDeque);
} // namespace

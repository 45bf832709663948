// Benchmarks of the playables: one update evaluation of a 1,000-playable tree against a hand
// recursive walk over a plain array doing the same clock arithmetic (target: at most 1.2x); handle
// validation and resolve against a raw pointer read (target: at most 1.2x); and 64 graphs
// evaluated as one job batch on 4 workers against the same graphs evaluated on the main thread
// (the speed-up is reported).
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kTreePlayables = 1000;
// With three inputs per playable, 1,000 playables make seven levels: 1, 3, 9, 27, 81, 243 and the
// last 636. The baseline below derives its child indices from the same two constants, so both
// trees keep one shape.
constexpr int kFanOut = 3;
constexpr double kFrameDelta = 1.0 / 60.0;

// A tree of the given size, filled breadth first, under a script output at its root.
PlayableGraph* BuildTreeGraph(int count, std::vector<Playable*>* playables = nullptr)
{
    DirectorManager* manager = GetDirectorManager();
    PlayableGraph* graph = manager->CreateGraphObject();
    std::vector<Playable*> nodes;
    for (int i = 0; i < count; ++i)
    {
        Playable* playable = NewPlayable<Playable>(int32_t(kPlayableOutputScript));
        graph->AddPlayable(*playable);
        playable->SetInputCount(0);
        nodes.push_back(playable);
        // Playable i hangs under playable (i - 1) / 3, which is already in nodes because that
        // index is smaller than i. Playable 5 goes under 1, whose inputs are 4, 5 and 6.
        if (i > 0)
            PlayableConnections::Connect(playable, 0, nodes[size_t((i - 1) / kFanOut)], -1);
    }
    // Weights are set once the connections are made, since the loop goes by each playable's input
    // count at that moment. The 0.5 matches the weight in the baseline's records.
    for (Playable* node : nodes)
        for (int32_t input = 0; input < node->GetInputCount(); ++input)
            node->SetInputWeight(input, 0.5f);
    ScriptPlayableOutput* output = CreateScriptPlayableOutput(*graph, ComputeOutputNameHash("bench"));
    // Needs a count of at least 1, as playable 0 is the root.
    output->SetSourcePlayable(nodes[0]);
    if (playables != nullptr)
        *playables = nodes;
    return graph;
}

void DestroyTreeGraph(PlayableGraph* graph)
{
    GetDirectorManager()->DestroyGraph(graph->GetGraphHandle());
    GetDirectorManager()->ProcessCommands();
}

void BM_PlayableTreeEvaluation(benchmark::State& state)
{
    PlayableGraph* graph = BuildTreeGraph(kTreePlayables);
    for (auto _ : state)
    {
        // A new frame id for each evaluation, as the baseline does; there, a repeated id would end
        // the walk at the root.
        graph->IncrementFrameId();
        graph->EvaluateOutputs(kEvaluationUpdate, kFrameDelta, 0, 0, 0);
    }
    // Counts playables, not trees, so the reported rate compares directly with the baseline's.
    state.SetItemsProcessed(state.iterations() * kTreePlayables);
    DestroyTreeGraph(graph);
}
BENCHMARK(BM_PlayableTreeEvaluation);

// The baseline: the same tree as plain records in an array, walked recursively with the clock
// rules of an update (effective weight, speed, delay and play state; time advanced and clamped to
// the duration with the done flag).
struct PlainPlayable
{
    double time;
    double previousTime;
    double duration;
    double speed;
    double delay;
    // Id of the last frame that visited this node, which keeps a second visit in one frame from
    // advancing its clock again.
    uint64_t preparedFrame;
    float weight;
    int32_t playState;
    // Children lie next to each other in the array, so the first index and a count are enough to
    // find them.
    int32_t firstChild;
    int32_t childCount;
    bool done;
};

// One record serves the whole walk by reference. The caller fills in the effective values of the
// node about to be visited and the parent values it was reached with.
struct PlainFrame
{
    uint64_t frameId;
    double delta;
    float effectiveWeight;
    float effectiveSpeed;
    int32_t effectivePlayState;
    int32_t parentPlayState;
    float parentSpeed;
    double parentDelay;
};

void PlainVisit(std::vector<PlainPlayable>& nodes, int index, PlainFrame& frame, double localDelta)
{
    PlainPlayable& node = nodes[size_t(index)];
    if (node.preparedFrame == frame.frameId)
        return;
    node.preparedFrame = frame.frameId;
    // A delay runs down at the parent's speed, and only while the parent plays. The nodes below
    // start with a delay of 0, so the benchmark pays for this test but not for the branch.
    if (frame.parentPlayState == kPlayStatePlaying && node.delay > 0.0)
    {
        const double remaining = node.delay - double(frame.parentSpeed) * localDelta;
        // Time still to wait leaves no delta for this node or its children.
        if (remaining > 0.0)
        {
            node.delay = remaining;
            localDelta = 0.0;
        }
        else
        {
            node.delay = 0.0;
            node.playState = kPlayStatePlaying;
            // The part of the delta left after the delay ran out, in the parent's unscaled time:
            // delay 0.01, speed 2 and delta 1/60 give remaining -0.0233 and a new delta of 0.0117.
            // Speed 0 can't reach this division, as remaining then equals the positive delay.
            localDelta = -remaining / double(frame.parentSpeed);
        }
    }
    if (frame.effectivePlayState == kPlayStatePlaying && node.delay <= 0.0)
    {
        node.previousTime = node.time;
        // At time 0.99 with duration 1 and speed 1, a delta of 1/60 would give 1.0067; fmin holds
        // it at exactly 1, and the comparison below then sets done.
        node.time = std::fmin(node.time + double(frame.effectiveSpeed) * localDelta, node.duration);
        if (std::fabs(node.time - node.duration) <= 1e-30)
            node.done = true;
    }
    // Copies taken before the loop, because each recursive call overwrites the shared frame.
    // Without them a second child would be scaled by values left over from the first child's
    // subtree.
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    const int32_t playState = frame.effectivePlayState;
    const double parentDelay = frame.parentDelay;
    for (int i = 0; i < node.childCount; ++i)
    {
        const int child = node.firstChild + i;
        PlainPlayable& source = nodes[size_t(child)];
        // Weights multiply down the tree: with 0.5 on each node, a node three levels below the
        // root gets 0.125.
        frame.effectiveWeight = weight * source.weight;
        frame.parentDelay = double(speed) * node.delay + parentDelay;
        frame.parentSpeed = speed;
        frame.parentPlayState = playState;
        // Under a paused or playing parent, a source with delay left counts as delayed. Otherwise
        // a paused parent pauses it and a playing one leaves it its own state; other parent states
        // pass down unchanged.
        frame.effectivePlayState = playState == kPlayStatePaused ? (source.delay > 0.0 ? kPlayStateDelayed : kPlayStatePaused)
            : playState == kPlayStatePlaying                     ? (source.delay > 0.0 ? kPlayStateDelayed : source.playState)
                                                                 : playState;
        frame.effectiveSpeed = float(double(speed) * source.speed);
        PlainVisit(nodes, child, frame, localDelta);
    }
}

void BM_PlainTreeWalkBaseline(benchmark::State& state)
{
    std::vector<PlainPlayable> nodes(kTreePlayables);
    for (int i = 0; i < kTreePlayables; ++i)
    {
        PlainPlayable& node = nodes[size_t(i)];
        // The largest double as duration keeps the clamp from ending playback, and the all-ones
        // frame id can't match the first frame, which is 1.
        node = PlainPlayable{0.0, 0.0, 1.7976931348623157e308, 1.0, 0.0, ~uint64_t(0), 0.5f, kPlayStatePlaying, 0, 0, false};
        const int first = i * kFanOut + 1;
        node.firstChild = first;
        // Inverse of the parent rule in BuildTreeGraph, clamped at the array's end: node 332 has
        // children 997 to 999, while node 333 would start at 1000 and gets none.
        node.childCount = std::max(0, std::min(kFanOut, kTreePlayables - first));
    }
    uint64_t frameId = 0;
    for (auto _ : state)
    {
        // Rebuilt for each iteration, since the walk leaves the last visited child's values in it.
        PlainFrame frame{++frameId, kFrameDelta, 1.0f, 1.0f, kPlayStatePlaying, kPlayStatePlaying, 1.0f, 0.0};
        PlainVisit(nodes, 0, frame, kFrameDelta);
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kTreePlayables);
}
BENCHMARK(BM_PlainTreeWalkBaseline);

// Handles of playables spread over the pool, validated and resolved before each read.
void BM_PlayableHandleResolve(benchmark::State& state)
{
    std::vector<Playable*> playables;
    PlayableGraph* graph = BuildTreeGraph(kTreePlayables, &playables);
    std::vector<PlayableHandle> handles;
    for (Playable* playable : playables)
        handles.push_back(playable->GetHandle());
    // Handles are collected before the loop, so only validating, resolving and reading are timed.
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const PlayableHandle& handle : handles)
            if (handle.IsValid())
                sum += handle.Resolve()->GetSpeed();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTreePlayables);
    DestroyTreeGraph(graph);
}
BENCHMARK(BM_PlayableHandleResolve);

void BM_RawPointerReadBaseline(benchmark::State& state)
{
    std::vector<Playable*> playables;
    PlayableGraph* graph = BuildTreeGraph(kTreePlayables, &playables);
    for (auto _ : state)
    {
        double sum = 0.0;
        // The null test stands in for the handle's validity check, leaving the same speed read and
        // sum in both loops.
        for (Playable* playable : playables)
            if (playable != nullptr)
                sum += playable->GetSpeed();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTreePlayables);
    DestroyTreeGraph(graph);
}
BENCHMARK(BM_RawPointerReadBaseline);

// 64 graphs of 200 playables each, one frame of phase 2 per iteration.
constexpr int kBucketGraphs = 64;
constexpr int kBucketGraphPlayables = 200;

struct BucketWorld
{
    std::vector<PlayableGraph*> graphs;

    explicit BucketWorld(bool onWorkers)
    {
        for (int i = 0; i < kBucketGraphs; ++i)
        {
            PlayableGraph* graph = BuildTreeGraph(kBucketGraphPlayables);
            graph->SetTimeUpdateMode(kTimeUpdateGameTime);
            graph->Play();
            // The one difference between the two set-ups: graphs for the main-thread baseline also
            // get a pending command before the commands are processed.
            if (!onWorkers)
                graph->QueuePendingCommand();
            graphs.push_back(graph);
        }
        GetDirectorManager()->ProcessCommands();
    }
    ~BucketWorld()
    {
        for (PlayableGraph* graph : graphs)
            GetDirectorManager()->DestroyGraph(graph->GetGraphHandle());
        GetDirectorManager()->ProcessCommands();
    }
};

// One frame of phase 2 per iteration over the world's graphs, with that many workers.
void RunBucketFrames(benchmark::State& state, bool onWorkers, int workers)
{
    CreateJobQueue("Playable Bench Jobs", "Playable Bench Worker", workers);
    {
        // The inner scope destroys the graphs while the job queue still exists; DestroyJobQueue
        // comes after it.
        BucketWorld world(onWorkers);
        DirectorManager& manager = *GetDirectorManager();
        for (auto _ : state)
        {
            manager.FrameStart();
            manager.EvaluatePhase(kPhaseUpdate);
        }
    }
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kBucketGraphs * kBucketGraphPlayables);
}

void BM_GraphsInWorkerBuckets(benchmark::State& state)
{
    RunBucketFrames(state, true, int(state.range(0)));
}
// The argument is the worker count. Real time is measured because the main thread's CPU time would
// leave out work done on the workers.
BENCHMARK(BM_GraphsInWorkerBuckets)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GraphsOnTheMainThreadBaseline(benchmark::State& state)
{
    // Four workers exist here too, so the job queue is set up as in the four-worker run.
    RunBucketFrames(state, false, 4);
}
BENCHMARK(BM_GraphsOnTheMainThreadBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

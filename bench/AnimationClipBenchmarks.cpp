// Clips, blend trees and state machines of the animation runtime against hand loops of the same
// arithmetic in the same run: streamed sampling of 200 curves over a forward-moving time against a
// loop over a prepared segment table; a 2D cartesian blend tree of 9 leaves against a loop of the
// same weight arithmetic; and one state machine step of 4 layers, reported on its own.
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/BlendTree.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipTestStreams.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    constexpr uint32_t kCurves = 200;
    constexpr float kKeyStep = 1.0f / 30.0f;
    constexpr float kClipLength = 10.0f;
    // Half a key step, so a new segment begins about every second sample, and one run through the
    // clip takes about 600 samples.
    constexpr float kFrameStep = 1.0f / 60.0f;

    // Repeatable numbers from -0.5 to 0.5 without a random source, so both benchmarks see the same
    // data in every run. Curve 2, frame 3, k 1 gives (14 + 9 + 1) % 11 = 2, so 0.2 - 0.5 = -0.3.
    float Coefficient(uint32_t curve, int frame, int k)
    {
        return float((curve * 7 + uint32_t(frame) * 3 + uint32_t(k)) % 11) * 0.1f - 0.5f;
    }

    // Every curve gets a new segment at every key time.
    struct StreamData
    {
        // The clip is made from the first allocator and is not freed on its own; memory and output
        // come from the second and are freed in the destructor, whose body runs while both
        // allocators still exist.
        BlobAllocator constants{kMemAnimation};
        MemLabelAllocatorAdapter records{kMemAnimation};
        Clip* clip = nullptr;
        ClipMemory* memory = nullptr;
        ClipOutput* output = nullptr;
        // The same segments per curve, in time order.
        std::vector<std::vector<StreamedCurveKey>> segments;

        StreamData()
        {
            ClipTestStreams::Stream stream;
            segments.resize(kCurves);
            int frame = 0;
            // Goes one key step beyond the clip's length, so that the last key lies at about the
            // end and each time played has a segment.
            for (float t = 0.0f; t < kClipLength + kKeyStep; t += kKeyStep, ++frame)
            {
                ClipTestStreams::StreamFrame keys{t, {}};
                for (uint32_t c = 0; c < kCurves; ++c)
                {
                    // The same four numbers go to the stream and to the table, so sampler and hand
                    // loop evaluate the same cubics.
                    const float c0 = Coefficient(c, frame, 0), c1 = Coefficient(c, frame, 1), c2 = Coefficient(c, frame, 2), c3 = Coefficient(c, frame, 3);
                    keys.keys.push_back(ClipTestStreams::Key{c, c0, c1, c2, c3});
                    segments[c].push_back(StreamedCurveKey{t, {c0, c1, c2, c3}});
                }
                stream.push_back(keys);
            }
            // A closing frame without keys, far later than any time played here, so that a further
            // frame always follows the one in use.
            stream.push_back(ClipTestStreams::StreamFrame{1e30f, {}});
            clip = ClipTestStreams::MakeStreamedClip(stream, kCurves, constants);
            // Memory and output are made from the finished clip, so it has to come first.
            memory = CreateClipMemory(*clip, records);
            output = CreateClipOutput(*clip, records);
        }
        ~StreamData()
        {
            DestroyClipOutput(output, records);
            DestroyClipMemory(memory, records);
        }
    };

    StreamData& Streams()
    {
        // Built on the first call, which the benchmarks make before their timed loops, and then
        // shared. The clip memory therefore carries over from one run to the next, while each run
        // starts again at time 0.
        static StreamData data;
        return data;
    }

    void BM_AnimationStreamedSampling(benchmark::State& state)
    {
        StreamData& data = Streams();
        float time = 0.0f;
        ClipInput input;
        for (auto _ : state)
        {
            input.m_Time = time;
            SampleStreamedClip(data.clip->m_StreamedClip, *data.memory, input.m_Time, data.output->m_Values);
            // Keeps the compiler from dropping the sampling as unused.
            benchmark::DoNotOptimize(data.output->m_Values[kCurves - 1]);
            time += kFrameStep;
            if (time >= kClipLength)
                time = 0.0f;
        }
        // Items are curves, so the rate is curve samples per second and compares directly with the
        // hand loop's.
        state.SetItemsProcessed(int64_t(state.iterations()) * kCurves);
    }

    // The baseline: each curve's cursor into its segment table moves forward past the segments
    // that started by the time, and the cubic of the one it rests on is evaluated.
    void BM_AnimationStreamedSamplingHandLoop(benchmark::State& state)
    {
        StreamData& data = Streams();
        std::vector<uint32_t> cursors(kCurves, 0);
        std::vector<float> values(kCurves);
        float time = 0.0f;
        for (auto _ : state)
        {
            for (uint32_t c = 0; c < kCurves; ++c)
            {
                const std::vector<StreamedCurveKey>& curve = data.segments[c];
                uint32_t cursor = cursors[c];
                // Stops at the last segment whose start is not after the time; the size test holds
                // it at the table's end. At time 0.05 with keys at 0, 0.033 and 0.067 the cursor
                // goes to 1 and x is about 0.017.
                while (cursor + 1 < curve.size() && curve[cursor + 1].time <= time)
                    ++cursor;
                cursors[c] = cursor;
                const StreamedCurveKey& key = curve[cursor];
                const float x = time - key.time;
                // Horner's form, highest power first: the last coefficient is the value at the
                // segment's start, where x is 0.
                values[c] = ((key.coefficients[0] * x + key.coefficients[1]) * x + key.coefficients[2]) * x + key.coefficients[3];
            }
            benchmark::DoNotOptimize(values[kCurves - 1]);
            time += kFrameStep;
            if (time >= kClipLength)
            {
                time = 0.0f;
                // Cursors only move forward, so without this reset they would stay on the last
                // segments after the time returns to 0, and x would be negative.
                std::fill(cursors.begin(), cursors.end(), 0u);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kCurves);
    }

    constexpr uint32_t kLeaves = 9;

    struct TreeData
    {
        BlobAllocator constants{kMemAnimation};
        MemLabelAllocatorAdapter records{kMemAnimation};
        BlendTreeConstant* tree = nullptr;
        ValueArrayConstant* parameters = nullptr;
        ValueArray* values = nullptr;
        BlendTreeInput* input = nullptr;
        BlendTreeOutput* output = nullptr;
        BlendTreeWorkspace* workspace = nullptr;

        TreeData()
        {
            std::vector<uint32_t> children;
            std::vector<Vector2f> positions;
            // Slot 0 is kept for the root, so leaf i becomes node i + 1, the index its child entry
            // holds.
            std::vector<BlendTreeNodeConstant*> nodes(1, nullptr);
            for (uint32_t i = 0; i < kLeaves; ++i)
            {
                children.push_back(i + 1);
                // A 3 by 3 grid from -1 to 1 in both directions: leaf 5 lies at (5 % 3 - 1, 5 / 3
                // - 1) = (1, 0).
                positions.push_back(Vector2f(float(i % 3) - 1.0f, float(i / 3) - 1.0f));
                nodes.push_back(CreateLeafNode(i, 1.0f, false, 0.0f, constants));
            }
            // 1 and 2 are the ids of the two float parameters declared below; the two places must
            // agree.
            nodes[0] = CreateBlend2dNode(1, 2, kBlendTreeCartesianGradientBand2D, kLeaves, children.data(), positions.data(), constants);
            tree = CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), constants);
            parameters = StateMachineTest::BuildParameters({{1, kValueTypeFloat}, {2, kValueTypeFloat}}, constants);
            values = AllocateValueArray(*parameters, records);
            input = CreateBlendTreeInput(records);
            // The input only points at the constant and the values; both must outlive it.
            input->m_ValuesConstant = parameters;
            input->m_Values = values;
            output = CreateBlendTreeOutput(uint32_t(nodes.size()), records);
            workspace = CreateBlendTreeWorkspace(uint32_t(nodes.size()), records);
        }
        ~TreeData()
        {
            // In reverse order of creation, so the values go after the input that points at them.
            // The tree and the parameter constant belong to the blob allocator and are not freed
            // here.
            DestroyBlendTreeWorkspace(workspace, records);
            DestroyBlendTreeOutput(output, records);
            DestroyBlendTreeInput(input, records);
            FreeValueArray(values, records);
        }
    };

    TreeData& Trees()
    {
        static TreeData data;
        return data;
    }

    // The inputs the tree is evaluated at, over the whole region of the children.
    Vector2f TreeInput(uint32_t step)
    {
        // x runs from -1.1 to 1.06 and y from -1.1 to 1.1, a little past the outer children. The
        // periods 37 and 23 share no factor, so the points repeat only after 851 steps.
        return Vector2f(float(step % 37) * 0.06f - 1.1f, float(step % 23) * 0.1f - 1.1f);
    }

    void BM_AnimationBlendTreeCartesian9(benchmark::State& state)
    {
        TreeData& data = Trees();
        uint32_t step = 0;
        for (auto _ : state)
        {
            const Vector2f point = TreeInput(step++);
            // Slots 0 and 1 follow the order in which the parameters were declared, not their ids
            // 1 and 2.
            data.values->m_FloatValues[0] = point.x;
            data.values->m_FloatValues[1] = point.y;
            EvaluateBlendTree(*data.tree, *data.input, *data.output, *data.workspace, nullptr);
            benchmark::DoNotOptimize(data.output->m_Leaves[0].m_Weight);
        }
    }

    // The baseline: the same weights by hand from the same tables, written as leaves.
    void BM_AnimationBlendTreeCartesian9HandLoop(benchmark::State& state)
    {
        TreeData& data = Trees();
        // Node 0 is the root, the tree's only 2D blend. Reading its tables leaves the cost of
        // building them out of both measurements.
        const Blend2dDataConstant& blend = *data.tree->m_NodeArray[0]->m_Blend2dData;
        const Vector2f* positions = blend.m_ChildPositionArray.Get();
        const Vector2f* pairVectors = blend.m_ChildPairVectorArray.Get();
        const float* pairValues = blend.m_ChildPairAvgMagInvArray.Get();
        const MotionNeighborList* lists = blend.m_ChildNeighborListArray.Get();
        // The child count is the data's, as for the tree.
        const uint32_t n = blend.m_ChildCount;
        // Sized by kLeaves, so n must not exceed it; TreeData builds the root with exactly that
        // many children.
        float weights[kLeaves];
        Vector2f differences[kLeaves];
        BlendTreeLeafOutput leaves[kLeaves];
        uint32_t step = 0;
        for (auto _ : state)
        {
            const Vector2f point = TreeInput(step++);
            for (uint32_t i = 0; i < n; ++i)
                differences[i] = Vector2f(point.x - positions[i].x, point.y - positions[i].y);
            float sum = 0.0f;
            for (uint32_t i = 0; i < n; ++i)
            {
                float weight = 1.0f;
                for (uint32_t k = 0; k < lists[i].m_Count; ++k)
                {
                    const uint32_t j = lists[i].m_NeighborArray[k];
                    // The pair tables are n by n, with the neighbour choosing the row: i = 2, j =
                    // 5 and n = 9 give 47.
                    const uint32_t pair = i + j * n;
                    // Falls from 1 at the child itself towards 0 at the neighbour. With a pair
                    // vector (1, 0) and a pair value of 1, a difference of (0.25, 0) gives 0.75.
                    const float influence = 1.0f - (differences[i].x * pairVectors[pair].x + differences[i].y * pairVectors[pair].y) * pairValues[pair];
                    if (influence < 0.0f)
                    {
                        // The weight is the smallest influence, with 0 as its floor, so once one
                        // is negative no later neighbour can change the result and the rest are
                        // skipped.
                        weight = 0.0f;
                        break;
                    }
                    weight = influence < weight ? influence : weight;
                }
                weights[i] = weight;
                sum += weight;
            }
            // Scales the weights to a sum of 1: raw weights 0.75 and 0.25 stay as they are, 0.5
            // and 0.5 with a third of 0.25 become 0.4, 0.4 and 0.2. It relies on at least one
            // weight being above zero.
            const float inverse = 1.0f / sum;
            uint32_t written = 0;
            for (uint32_t i = 0; i < n; ++i)
            {
                const float weight = weights[i] * inverse;
                // Children without weight are left out, so the leaves are packed from index 0 and
                // the child's index has to be stored with each.
                if (weight > 0.0f)
                    leaves[written++] = BlendTreeLeafOutput{weight, i, 1.0f, false, 0.0f, i};
            }
            benchmark::DoNotOptimize(leaves[0].m_Weight);
            benchmark::DoNotOptimize(written);
        }
    }

    // Four layers, each a state machine of four states that pass on by exit times.
    void BM_AnimationStateMachineStep4Layers(benchmark::State& state)
    {
        using namespace StateMachineTest;
        // Declared before the layers, so it is destroyed after the rigs that allocate from it.
        MemLabelAllocatorAdapter records(kMemAnimation);
        MachinePlan plan;
        for (uint32_t s = 0; s < 4; ++s)
        {
            // The states form a ring, 3 leading back to 0, with exit times 0.7, 0.75, 0.8 and
            // 0.85.
            TransitionPlan next{(s + 1) % 4};
            next.hasExitTime = true;
            next.exitTime = 0.7f + 0.05f * float(s);
            next.duration = 0.25f;
            next.interruption = kInterruptionSourceSourceThenDestination;
            // Leads two states on and needs both the trigger 1 and parameter 2 above 5. The loop
            // below sets neither, so this adds the cost of checking conditions.
            TransitionPlan conditional{(s + 2) % 4, {{kConditionModeIf, 1}, {kConditionModeGreater, 2, 5.0f}}};
            // The conditional transition stands first in the list, ahead of the one by exit time.
            plan.states.push_back(StatePlan{s + 10, int32_t(s), {conditional, next}});
        }
        std::vector<std::unique_ptr<Rig>> layers;
        // The layers share the plan, but each has its own rig and so its own memory; one layer's
        // progress does not touch another's.
        for (int layer = 0; layer < 4; ++layer)
            layers.emplace_back(new Rig(plan, {{1, kValueTypeTrigger}, {2, kValueTypeFloat}}, {1.0f, 0.5f, 2.0f, 1.5f}, records));
        for (auto _ : state)
        {
            for (std::unique_ptr<Rig>& rig : layers)
            {
                rig->m_Input.m_DeltaTime = kFrameStep;
                // The memory is not reset between iterations, so the timing averages over plain
                // steps and steps inside a transition.
                EvaluateStateMachine(*rig->m_Machine, rig->m_Input, *rig->m_Output, *rig->m_Memory, *rig->m_Workspace);
            }
            benchmark::DoNotOptimize(layers[3]->m_Memory->m_TransitionTime);
        }
    }
}

// Each measured function is registered right before its hand loop, so the two appear next to each
// other in the report.
BENCHMARK(BM_AnimationStreamedSampling);
BENCHMARK(BM_AnimationStreamedSamplingHandLoop);
BENCHMARK(BM_AnimationBlendTreeCartesian9);
BENCHMARK(BM_AnimationBlendTreeCartesian9HandLoop);
BENCHMARK(BM_AnimationStateMachineStep4Layers);

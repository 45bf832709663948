// Four threads evaluate clips, blend trees and state machine steps over one shared set of
// constants, each with records of its own from a heap allocator, and must agree with the same
// evaluations made on one thread: the constants are read-only and nothing is locked.
#include "Modules/Animation/runtime/ClipTestStreams.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace StateMachineTest;

namespace
{
    // Each test first computes its expected checksums one after another, then repeats the same
    // calls on several threads and compares the doubles exactly. This works because a call depends
    // only on the constants, its seed or time step, and records it creates itself, and it adds its
    // terms in a fixed order. Constants are built before any thread starts, and all threads are
    // joined before results are read or the constants go out of scope.
    constexpr int kThreads = 4;
    constexpr int kIterations = 400;

    struct Shared
    {
        explicit Shared(AnimationAllocator& allocator)
        {
            clip = ClipTestStreams::MakeMixedClip(allocator);
            ClipTestStreams::SetStream(*clip, ClipTestStreams::RampStream(40, 0.05f, 2.0f), 40, allocator);
            parameters = BuildParameters({{1, kValueTypeFloat}, {2, kValueTypeFloat}}, allocator);
            std::vector<uint32_t> children;
            std::vector<Vector2f> positions;
            // Slot 0 is held for the root, which can only be made once the child list is complete;
            // the leaves take indices 1 to 9.
            std::vector<BlendTreeNodeConstant*> nodes(1, nullptr);
            for (uint32_t i = 0; i < 9; ++i)
            {
                children.push_back(i + 1);
                // Lays the leaves on a 3 by 3 grid from -1 to 1 on both axes. For i = 5 the
                // position is (1, 0).
                positions.push_back(Vector2f(float(i % 3) - 1.0f, float(i / 3) - 1.0f));
                nodes.push_back(CreateLeafNode(i % 4, 1.0f, false, 0.0f, allocator));
            }
            nodes[0] = CreateBlend2dNode(1, 2, kBlendTreeCartesianGradientBand2D, 9, children.data(), positions.data(), allocator);
            tree = CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator);
        }
        Clip* clip;
        ValueArrayConstant* parameters;
        BlendTreeConstant* tree;
    };

    // One thread's evaluations, folded into a checksum of every value they produced.
    double Evaluate(const Shared& shared, int seed)
    {
        // The allocator and all records below are local to the call, so threads share only what
        // they reach through the const Shared.
        MemLabelAllocatorAdapter allocator(kMemAnimation);
        ClipMemory* memory = CreateClipMemory(*shared.clip, allocator);
        ClipOutput* output = CreateClipOutput(*shared.clip, allocator);
        ValueArray* values = AllocateValueArray(*shared.parameters, allocator);
        BlendTreeInput* input = CreateBlendTreeInput(allocator);
        input->m_ValuesConstant = shared.parameters;
        input->m_Values = values;
        // The 10 is the node count of the shared tree, one root and nine leaves; change it here
        // and for the workspace if the tree grows.
        BlendTreeOutput* leaves = CreateBlendTreeOutput(10, allocator);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(10, allocator);
        double sum = 0.0;
        for (int i = 0; i < kIterations; ++i)
        {
            // Forward in time with a jump back now and then.
            ClipInput clipInput;
            // Times run from 0 to 1.96. With seed 0, i = 7 gives 1.96 and i = 8 wraps to 0.24.
            clipInput.m_Time = float((i * 7 + seed) % 50) * 0.04f;
            EvaluateClip(*shared.clip, clipInput, *memory, *output);
            for (uint32_t c = 0; c < output->m_ValueCount; ++c)
                sum += output->m_Values[c];
            // Both parameters sweep -1 to 1, the extent of the leaf grid. Their periods, 21 and
            // 17, share no factor, so a pair of values repeats only after 357 iterations.
            values->m_FloatValues[0] = float((i + seed) % 21) * 0.1f - 1.0f;
            values->m_FloatValues[1] = float((i * 3 + seed) % 17) * 0.125f - 1.0f;
            EvaluateBlendTree(*shared.tree, *input, *leaves, *workspace, nullptr);
            // Leaves are read up to the first without a clip, or to capacity. The factor l + 1
            // makes slot order count: weights 0.25 and 0.75 add 1.75, but swapped they add 1.25.
            for (uint32_t l = 0; l < leaves->m_LeafCapacity && leaves->m_Leaves[l].m_ClipID != kBlendTreeNoClip; ++l)
                sum += leaves->m_Leaves[l].m_Weight * float(l + 1);
        }
        // Records are released in reverse order of creation, so the input goes before the values
        // it points to.
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(leaves, allocator);
        DestroyBlendTreeInput(input, allocator);
        FreeValueArray(values, allocator);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        return sum;
    }
}

TEST(AnimationEvaluationThreads, SharedConstantsOwnRecords)
{
    BlobAllocator constants(kMemAnimation);
    const Shared shared(constants);
    double expected[kThreads];
    for (int t = 0; t < kThreads; ++t)
        expected[t] = Evaluate(shared, t);
    for (int round = 0; round < 5; ++round)
    {
        double results[kThreads] = {};
        std::vector<std::thread> threads;
        // t is captured by value because the loop changes it while threads run. Each thread writes
        // only its own slot of results, so no lock is needed.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&shared, &results, t] { results[t] = Evaluate(shared, t); });
        // Joining makes the writes to results visible here, and destroying a std::thread that is
        // still joinable would end the program.
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(expected[t], results[t]) << "thread " << t << ", round " << round;
    }
}

// State machine steps of four controllers over one shared state machine constant.
TEST(AnimationEvaluationThreads, StateMachinesOverOneConstant)
{
    BlobAllocator constants(kMemAnimation);
    MachinePlan plan;
    TransitionPlan loop{1};
    loop.hasExitTime = true;
    loop.exitTime = 0.8f;
    loop.duration = 0.2f;
    TransitionPlan back{0};
    back.hasExitTime = true;
    back.exitTime = 0.5f;
    back.duration = 0.1f;
    plan.states = {StatePlan{1, 0, {loop}}, StatePlan{2, 1, {back}}};
    const StateMachineConstant* machine = BuildStateMachine(plan, constants);
    // Each call builds its own allocator and Rig, so the threads can call the one lambda at the
    // same time. The rig is declared after the allocator and so is destroyed before it.
    auto run = [machine, &plan](float dt) {
        MemLabelAllocatorAdapter allocator(kMemAnimation);
        Rig rig(plan, {}, {1.0f, 2.0f}, allocator);
        double sum = 0.0;
        for (int i = 0; i < kIterations; ++i)
        {
            rig.m_Input.m_DeltaTime = dt;
            EvaluateStateMachine(*machine, rig.m_Input, *rig.m_Output, *rig.m_Memory, *rig.m_Workspace);
            // State index, transition time and a mixer weight are summed at every step, so a
            // difference along the way can show even if the final states agree.
            sum += rig.m_Memory->m_CurrentStateIndex + rig.m_Memory->m_TransitionTime + rig.Mixer().PortWeight(1);
        }
        return sum;
    };
    double expected[kThreads];
    for (int t = 0; t < kThreads; ++t)
        expected[t] = run(0.03f + 0.01f * float(t));
    double results[kThreads] = {};
    std::vector<std::thread> threads;
    // The time step must be the same expression as in the serial loop, 0.03 to 0.06 for the four
    // threads, since the sums are compared exactly.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = run(0.03f + 0.01f * float(t)); });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(expected[t], results[t]) << t;
}

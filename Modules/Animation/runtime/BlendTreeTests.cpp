// Tests of blend tree evaluation and construction: the five node kinds with propagation, leaf
// ordinals and durations, direct nodes, missing parameters and unknown kinds, the leaf capacity,
// the active-leaf bound and parameter ids, the 2D neighbour precomputation with its temporaries,
// and the release of every block a built tree holds.
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/BlendTree.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <vector>

using StateMachineTest::BuildParameters;
using StateMachineTest::MakeClip;
using StateMachineTest::ParameterPlan;

namespace
{
    enum : uint32_t
    {
        kSpeed = 11,
        kDirection = 12,
        kA = 21,
        kB = 22,
        kC = 23,
    };

    // Parameters, clips of lengths 1, 2, 3, 4 and the records of one evaluation.
    struct TreeFixture
    {
        explicit TreeFixture(uint32_t capacity = 16)
        {
            parameters = BuildParameters({{kSpeed, kValueTypeFloat}, {kDirection, kValueTypeFloat}, {kA, kValueTypeFloat}, {kB, kValueTypeFloat}, {kC, kValueTypeFloat}}, allocator);
            values = AllocateValueArray(*parameters, allocator);
            for (float length : {1.0f, 2.0f, 3.0f, 4.0f})
                clips.push_back(MakeClip(length));
            set = CreateAnimationSet(uint32_t(clips.size()), allocator);
            for (size_t i = 0; i < clips.size(); ++i)
                set->m_ClipArray[i].m_Clip = clips[i].get();
            input = CreateBlendTreeInput(allocator);
            input->m_ValuesConstant = parameters;
            input->m_Values = values;
            output = CreateBlendTreeOutput(capacity, allocator);
            workspace = CreateBlendTreeWorkspace(capacity, allocator);
        }
        ~TreeFixture()
        {
            DestroyBlendTreeInput(input, allocator);
            DestroyBlendTreeOutput(output, allocator);
            DestroyBlendTreeWorkspace(workspace, allocator);
            DestroyAnimationSet(set, allocator);
        }
        void Set(uint32_t id, float value) { values->m_FloatValues[parameters->m_ValueArray[uint32_t(ValueArrayConstant::FindValueIndex(parameters, id))].m_Index] = value; }
        void Evaluate(const BlendTreeConstant& tree) { EvaluateBlendTree(tree, *input, *output, *workspace, set); }
        uint32_t LeafCount() const
        {
            uint32_t count = 0;
            while (count < output->m_LeafCapacity && output->m_Leaves[count].m_ClipID != kBlendTreeNoClip)
                ++count;
            return count;
        }

        PoisoningAllocator allocator;
        ValueArrayConstant* parameters;
        ValueArray* values;
        std::vector<std::unique_ptr<AnimationClip>> clips;
        AnimationSet* set;
        BlendTreeInput* input;
        BlendTreeOutput* output;
        BlendTreeWorkspace* workspace;
    };

    BlendTreeConstant* Tree(const std::vector<BlendTreeNodeConstant*>& nodes, AnimationAllocator& allocator)
    {
        return CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator);
    }

    // A 1D root over three leaves (clips 0, 1, 2) at thresholds 0, 1, 2.
    BlendTreeConstant* LinearTree(AnimationAllocator& allocator, uint32_t parameter = kSpeed)
    {
        const uint32_t children[] = {1, 2, 3};
        const float thresholds[] = {0.0f, 1.0f, 2.0f};
        return Tree({CreateBlend1dNode(parameter, 3, children, thresholds, allocator), CreateLeafNode(0, 1.0f, false, 0.0f, allocator), CreateLeafNode(1, 1.0f, true, 0.25f, allocator),
            CreateLeafNode(2, 0.5f, false, 0.0f, allocator)}, allocator);
    }
}

TEST(BlendTree, NoNodesHasDurationOne)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = Tree({}, fixture.allocator);
    fixture.Evaluate(*tree);
    EXPECT_EQ(0u, fixture.LeafCount());
    EXPECT_EQ(1.0f, fixture.output->m_Duration);
    EXPECT_EQ(0u, GetMaxActiveLeafCount(*tree));
}

TEST(BlendTree, SingleClipTreeIsOneLeafOfWeightOne)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = CreateSingleClipBlendTree(3, fixture.allocator);
    fixture.Evaluate(*tree);
    ASSERT_EQ(1u, fixture.LeafCount());
    const BlendTreeLeafOutput& leaf = fixture.output->m_Leaves[0];
    EXPECT_EQ(3u, leaf.m_ClipID);
    EXPECT_EQ(1.0f, leaf.m_Weight);
    EXPECT_EQ(1.0f, leaf.m_SpeedScale);
    EXPECT_EQ(0u, leaf.m_LeafIndex);
    EXPECT_FALSE(leaf.m_Mirror);
    EXPECT_EQ(4.0f, fixture.output->m_Duration) << "the clip's length";
    EXPECT_EQ(1u, GetMaxActiveLeafCount(*tree));
}

// Weights propagate down a 1D root; leaves without weight keep their ordinals; durations are the
// weighted lengths times the leaf duration factors.
TEST(BlendTree, Linear1DLeavesOrdinalsAndDuration)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = LinearTree(fixture.allocator);
    fixture.Set(kSpeed, 1.5f);
    fixture.Evaluate(*tree);
    ASSERT_EQ(2u, fixture.LeafCount());
    const BlendTreeLeafOutput* leaves = fixture.output->m_Leaves;
    EXPECT_EQ(1u, leaves[0].m_ClipID);
    EXPECT_EQ(1u, leaves[0].m_LeafIndex);
    EXPECT_FLOAT_EQ(0.5f, leaves[0].m_Weight);
    EXPECT_TRUE(leaves[0].m_Mirror);
    EXPECT_FLOAT_EQ(0.25f, leaves[0].m_CycleOffset);
    EXPECT_EQ(2u, leaves[1].m_ClipID);
    EXPECT_EQ(2u, leaves[1].m_LeafIndex);
    EXPECT_FLOAT_EQ(2.0f, leaves[1].m_SpeedScale) << "1 / the leaf's duration factor 0.5";
    // |2 * 1| * 0.5 + |3 * 0.5| * 0.5.
    EXPECT_FLOAT_EQ(1.75f, fixture.output->m_Duration);
    EXPECT_EQ(2u, GetMaxActiveLeafCount(*tree));
}

// A leaf of duration factor 0 has speed scale 1 and adds nothing to the duration.
TEST(BlendTree, LeafOfDurationZero)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = Tree({CreateLeafNode(1, 0.0f, false, 0.0f, fixture.allocator)}, fixture.allocator);
    fixture.Evaluate(*tree);
    ASSERT_EQ(1u, fixture.LeafCount());
    EXPECT_EQ(1.0f, fixture.output->m_Leaves[0].m_SpeedScale);
    EXPECT_EQ(0.0f, fixture.output->m_Duration);
}

// A direct node: values 0.8, 0.9 and -0.5 normalised by their total 1.2; without normalisation a
// sum below 1 gives the weighted mean of the durations, one above 1 the weighted sum.
TEST(BlendTree, DirectNodes)
{
    struct Case
    {
        bool normalized;
        float a, b, c;
        float weights[3];
        float duration;
    };
    const Case cases[] = {
        // The weights sum past 1: the duration is their weighted sum.
        {true, 0.8f, 0.9f, -0.5f, {0.8f / 1.2f, 0.9f / 1.2f, 0.0f}, 1 * 0.8f / 1.2f + 2 * 0.9f / 1.2f},
        {false, 0.2f, 0.3f, 0.0f, {0.2f, 0.3f, 0.0f}, (1 * 0.2f + 2 * 0.3f) / 0.5f},
        {false, 1.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 1 + 2 + 3},
    };
    for (const Case& c : cases)
    {
        TreeFixture fixture;
        const uint32_t children[] = {1, 2, 3};
        const uint32_t ids[] = {kA, kB, kC};
        BlendTreeConstant* tree = Tree({CreateDirectNode(3, children, ids, c.normalized, fixture.allocator), CreateLeafNode(0, 1.0f, false, 0.0f, fixture.allocator),
            CreateLeafNode(1, 1.0f, false, 0.0f, fixture.allocator), CreateLeafNode(2, 1.0f, false, 0.0f, fixture.allocator)}, fixture.allocator);
        fixture.Set(kA, c.a);
        fixture.Set(kB, c.b);
        fixture.Set(kC, c.c);
        fixture.Evaluate(*tree);
        float weights[3] = {0.0f, 0.0f, 0.0f};
        for (uint32_t l = 0; l < fixture.LeafCount(); ++l)
            weights[fixture.output->m_Leaves[l].m_LeafIndex] = fixture.output->m_Leaves[l].m_Weight;
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(c.weights[k], weights[k]) << "child " << k;
        EXPECT_NEAR(c.duration, fixture.output->m_Duration, 1e-5f);
        EXPECT_EQ(3u, GetMaxActiveLeafCount(*tree));
    }
}

// A node whose parameter is missing, or whose kind is unknown, gives its children weight 0, never
// the weights an earlier node left in the workspace.
TEST(BlendTree, MissingParameterOrUnknownKindGivesChildrenZero)
{
    for (bool unknownKind : {false, true})
    {
        TreeFixture fixture;
        // Root 1D on speed over [1D on a missing parameter (leaves 0, 1), leaf 2].
        const uint32_t rootChildren[] = {1, 4};
        const float rootThresholds[] = {0.0f, 1.0f};
        const uint32_t innerChildren[] = {2, 3};
        const float innerThresholds[] = {0.0f, 1.0f};
        BlendTreeNodeConstant* inner = CreateBlend1dNode(unknownKind ? uint32_t(kDirection) : 999u, 2, innerChildren, innerThresholds, fixture.allocator);
        if (unknownKind)
            inner->m_BlendType = 7;
        BlendTreeConstant* tree = Tree({CreateBlend1dNode(kSpeed, 2, rootChildren, rootThresholds, fixture.allocator), inner, CreateLeafNode(0, 1.0f, false, 0.0f, fixture.allocator),
            CreateLeafNode(1, 1.0f, false, 0.0f, fixture.allocator), CreateLeafNode(2, 1.0f, false, 0.0f, fixture.allocator)}, fixture.allocator);
        fixture.Set(kSpeed, 0.5f);
        fixture.Evaluate(*tree);
        // Only the third leaf has weight: the root's child weights (0.5, 0.5) never reach the
        // inner node's children.
        ASSERT_EQ(1u, fixture.LeafCount()) << (unknownKind ? "unknown kind" : "missing parameter");
        EXPECT_EQ(2u, fixture.output->m_Leaves[0].m_ClipID);
        EXPECT_EQ(2u, fixture.output->m_Leaves[0].m_LeafIndex);
    }
}

// The leaf list never passes the output's capacity, nor the nodes the workspace's.
TEST(BlendTree, LeafOutputStaysWithinItsCapacity)
{
    TreeFixture fixture(2);
    const uint32_t children[] = {1, 2, 3};
    const uint32_t ids[] = {kA, kB, kC};
    BlendTreeConstant* tree = Tree({CreateDirectNode(3, children, ids, false, fixture.allocator), CreateLeafNode(0, 1.0f, false, 0.0f, fixture.allocator),
        CreateLeafNode(1, 1.0f, false, 0.0f, fixture.allocator), CreateLeafNode(2, 1.0f, false, 0.0f, fixture.allocator)}, fixture.allocator);
    fixture.Set(kA, 1.0f);
    fixture.Set(kB, 1.0f);
    fixture.Set(kC, 1.0f);
    fixture.Evaluate(*tree);
    EXPECT_EQ(1.0f, fixture.output->m_Duration) << "a root whose children lie beyond the workspace passes on nothing";

    TreeFixture wide(4);
    BlendTreeOutput* small = CreateBlendTreeOutput(2, wide.allocator);
    wide.Set(kA, 1.0f);
    wide.Set(kB, 1.0f);
    wide.Set(kC, 1.0f);
    EvaluateBlendTree(*Tree({CreateDirectNode(3, children, ids, false, wide.allocator), CreateLeafNode(0, 1.0f, false, 0.0f, wide.allocator), CreateLeafNode(1, 1.0f, false, 0.0f, wide.allocator),
                          CreateLeafNode(2, 1.0f, false, 0.0f, wide.allocator)}, wide.allocator),
        *wide.input, *small, *wide.workspace, wide.set);
    EXPECT_EQ(0u, small->m_Leaves[0].m_ClipID);
    EXPECT_EQ(1u, small->m_Leaves[1].m_ClipID);
    EXPECT_EQ(6.0f, small->m_Duration) << "every weighted leaf counts for the duration";
    DestroyBlendTreeOutput(small, wide.allocator);
}

// 2D kinds reach their leaves through the dispatch: the gradient bands at a child's position give
// that leaf the whole weight, the directional kind between two children splits it.
TEST(BlendTree, TwoDimensionalKindsThroughTheDispatch)
{
    struct Case
    {
        uint32_t kind;
        Vector2f input;
        std::vector<uint32_t> clips;
        std::vector<float> weights;
        float duration;
    };
    const Case cases[] = {
        {kBlendTreeCartesianGradientBand2D, {1, 0}, {1}, {1.0f}, 2.0f},
        {kBlendTreePolarGradientBand2D, {1, 0}, {1}, {1.0f}, 2.0f},
        {kBlendTreeDirectional2D, {0.5f, 0.5f}, {1, 2}, {0.5f, 0.5f}, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        TreeFixture fixture;
        const uint32_t children[] = {1, 2, 3};
        const Vector2f positions[] = {{0, 0}, {1, 0}, {0, 1}};
        BlendTreeConstant* tree = Tree({CreateBlend2dNode(kSpeed, kDirection, c.kind, 3, children, positions, fixture.allocator), CreateLeafNode(0, 1.0f, false, 0.0f, fixture.allocator),
            CreateLeafNode(1, 1.0f, false, 0.0f, fixture.allocator), CreateLeafNode(2, 1.0f, false, 0.0f, fixture.allocator)}, fixture.allocator);
        fixture.Set(kSpeed, c.input.x);
        fixture.Set(kDirection, c.input.y);
        fixture.Evaluate(*tree);
        ASSERT_EQ(c.clips.size(), fixture.LeafCount());
        for (size_t l = 0; l < c.clips.size(); ++l)
        {
            EXPECT_EQ(c.clips[l], fixture.output->m_Leaves[l].m_ClipID);
            EXPECT_NEAR(c.weights[l], fixture.output->m_Leaves[l].m_Weight, 1e-6f);
        }
        EXPECT_NEAR(c.duration, fixture.output->m_Duration, 1e-5f);
        EXPECT_EQ(3u, GetMaxActiveLeafCount(*tree));
        // A missing y parameter: nothing weighted, duration 1.
        tree->m_NodeArray[0]->m_BlendEventYID = 999;
        fixture.Evaluate(*tree);
        EXPECT_EQ(0u, fixture.LeafCount());
        EXPECT_EQ(1.0f, fixture.output->m_Duration);
    }
}

// The parameter ids of a 1D root over a 2D node: the root's, then the child's x and y, once each,
// never -1; a direct node's ids without its children's.
TEST(BlendTree, ParameterIDsAreCollectedOnce)
{
    PoisoningAllocator allocator;
    const uint32_t rootChildren[] = {1, 2};
    const float thresholds[] = {0.0f, 1.0f};
    const uint32_t innerChildren[] = {3, 4};
    const Vector2f positions[] = {{0, 0}, {1, 0}};
    const uint32_t directChildren[] = {5};
    const uint32_t directIDs[] = {kC};
    BlendTreeNodeConstant* direct = CreateDirectNode(1, directChildren, directIDs, false, allocator);
    BlendTreeConstant* tree = Tree({CreateBlend1dNode(kSpeed, 2, rootChildren, thresholds, allocator), CreateBlend2dNode(kA, kSpeed, kBlendTreeDirectional2D, 2, innerChildren, positions, allocator),
        direct, CreateLeafNode(0, 1, false, 0, allocator), CreateLeafNode(1, 1, false, 0, allocator), CreateBlend1dNode(kB, 0, nullptr, nullptr, allocator)}, allocator);
    dynamic_array<uint32_t> ids(kMemTempAlloc);
    CollectBlendTreeParameterIDs(*tree, ids);
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(uint32_t(kSpeed), ids[0]);
    EXPECT_EQ(uint32_t(kA), ids[1]);
    EXPECT_EQ(uint32_t(kC), ids[2]) << "the direct node's child (node 5, on kB) is not visited";
    // A tree whose nodes share a child, and a child index that points back: visited once, no loop.
    tree->m_NodeArray[1]->m_ChildIndices[1] = 3;
    tree->m_NodeArray[2]->m_BlendDirectData->m_ChildBlendEventIDArray[0] = kBlendTreeNoParameter;
    dynamic_array<uint32_t> again(kMemTempAlloc);
    CollectBlendTreeParameterIDs(*tree, again);
    EXPECT_EQ(2u, again.size());
}

TEST(BlendTree, MaxActiveLeafCounts)
{
    PoisoningAllocator allocator;
    // A 1D node over [a 2D node over three leaves, a leaf, a leaf]: max(3 + 0, 1 + 3, 1 + 1) = 4.
    const uint32_t rootChildren[] = {1, 5, 6};
    const float thresholds[] = {0.0f, 1.0f, 2.0f};
    const uint32_t innerChildren[] = {2, 3, 4};
    const Vector2f positions[] = {{0, 0}, {1, 0}, {0, 1}};
    BlendTreeConstant* tree = Tree({CreateBlend1dNode(kSpeed, 3, rootChildren, thresholds, allocator), CreateBlend2dNode(kA, kB, kBlendTreeDirectional2D, 3, innerChildren, positions, allocator),
        CreateLeafNode(0, 1, false, 0, allocator), CreateLeafNode(1, 1, false, 0, allocator), CreateLeafNode(2, 1, false, 0, allocator), CreateLeafNode(3, 1, false, 0, allocator),
        CreateLeafNode(0, 1, false, 0, allocator)}, allocator);
    EXPECT_EQ(4u, GetMaxActiveLeafCount(*tree));
    EXPECT_EQ(3u, CountMaxActiveLeaves(*tree, 1));
    EXPECT_EQ(1u, CountMaxActiveLeaves(*tree, 6));
    EXPECT_EQ(0u, CountMaxActiveLeaves(*tree, 9));
}

// Cartesian precomputation of three children on a line: the outer ones list only the middle one,
// the middle one both outer ones; a polar child at the origin has angle 0 to every other child.
TEST(BlendTreeBuilder, NeighbourPrecomputation)
{
    PoisoningAllocator allocator;
    const uint32_t children[] = {1, 2, 3};
    const Vector2f line[] = {{-1, 0}, {0, 0}, {1, 0}};
    Blend2dDataConstant* data = CreateBlend2dNode(1, 2, kBlendTreeCartesianGradientBand2D, 3, children, line, allocator)->m_Blend2dData.Get();
    auto list = [&](uint32_t child) {
        const MotionNeighborList& neighbours = data->m_ChildNeighborListArray[child];
        return std::vector<uint32_t>(neighbours.m_NeighborArray.Get(), neighbours.m_NeighborArray.Get() + neighbours.m_Count);
    };
    EXPECT_EQ(std::vector<uint32_t>({1}), list(0));
    EXPECT_EQ(std::vector<uint32_t>({0, 2}), list(1));
    EXPECT_EQ(std::vector<uint32_t>({1}), list(2));
    EXPECT_EQ(0u, data->m_ChildMagnitudeCount) << "magnitudes are the polar kind's";
    EXPECT_FLOAT_EQ(0.25f, data->m_ChildPairAvgMagInvArray[0 + 2 * 3]);
    EXPECT_EQ(Vector2f(2.0f, 0.0f), data->m_ChildPairVectorArray[0 + 2 * 3]);

    const Vector2f polar[] = {{0, 0}, {1, 0}, {0, 2}};
    Blend2dDataConstant* polarData = CreateBlend2dNode(1, 2, kBlendTreePolarGradientBand2D, 3, children, polar, allocator)->m_Blend2dData.Get();
    for (uint32_t j = 0; j < 3; ++j)
    {
        EXPECT_EQ(0.0f, polarData->m_ChildPairVectorArray[0 + j * 3].x);
        EXPECT_EQ(0.0f, polarData->m_ChildPairVectorArray[j + 0 * 3].x);
    }
    EXPECT_FLOAT_EQ(2.0f, polarData->m_ChildMagnitudeArray[2]);
    EXPECT_NEAR(1.5707963f, polarData->m_ChildPairVectorArray[1 + 2 * 3].x, 1e-6f);
    EXPECT_FLOAT_EQ(2.0f / 3.0f, polarData->m_ChildPairAvgMagInvArray[1 + 2 * 3]);
    EXPECT_FLOAT_EQ((2.0f - 1.0f) * (2.0f / 3.0f), polarData->m_ChildPairVectorArray[1 + 2 * 3].y);

    // A directional node gets its positions only.
    Blend2dDataConstant* directional = CreateBlend2dNode(1, 2, kBlendTreeDirectional2D, 3, children, line, allocator)->m_Blend2dData.Get();
    EXPECT_EQ(3u, directional->m_ChildCount);
    EXPECT_EQ(0u, directional->m_ChildPairVectorCount);
    EXPECT_EQ(0u, directional->m_ChildNeighborListCount);
    EXPECT_FALSE(PrecomputeBlend2dData(kBlendTreeDirectional2D, *directional, allocator));
}

// Temporaries of many children live in temporary memory and are returned on every path, the
// failing ones included.
TEST(BlendTreeBuilder, PrecomputationReleasesItsTemporaries)
{
    PoisoningAllocator allocator;
    std::vector<uint32_t> children;
    std::vector<Vector2f> positions;
    for (uint32_t i = 0; i < 50; ++i)
    {
        children.push_back(i + 1);
        positions.push_back(Vector2f(float(i % 7), float(i / 7)));
    }
    BaseAllocator* temporary = GetMemoryManager().GetAllocator(kMemTempAlloc);
    const size_t before = temporary->GetNumberOfAllocations();
    BlendTreeNodeConstant* node = CreateBlend2dNode(1, 2, kBlendTreeCartesianGradientBand2D, 50, children.data(), positions.data(), allocator);
    EXPECT_EQ(before, temporary->GetNumberOfAllocations());
    for (uint32_t i = 0; i < 50; ++i)
        EXPECT_GT(node->m_Blend2dData->m_ChildNeighborListArray[i].m_Count, 0u) << i;
    // The flag matrix of 2500 bytes cannot be had: the precomputation fails and leaves nothing behind.
    LogTestCapture capture;
    MemoryManager::FailAllocationsForTests(kMemTempAlloc, 0);
    EXPECT_FALSE(PrecomputeBlend2dData(kBlendTreeCartesianGradientBand2D, *node->m_Blend2dData, allocator));
    MemoryManager::FailAllocationsForTests(kMemTempAlloc, -1);
    EXPECT_EQ(before, temporary->GetNumberOfAllocations());
}

// Destroying a built tree returns every block its constructors allocated.
TEST(BlendTreeBuilder, DestroyReturnsEveryBlock)
{
    PoisoningAllocator allocator;
    const uint32_t children[] = {1, 2, 3};
    const float thresholds[] = {0, 1, 2};
    const Vector2f positions[] = {{0, 0}, {1, 0}, {0, 1}};
    const uint32_t ids[] = {1, 2, 3};
    BlendTreeConstant* tree = Tree({CreateBlend1dNode(1, 3, children, thresholds, allocator), CreateBlend2dNode(1, 2, kBlendTreePolarGradientBand2D, 3, children, positions, allocator),
        CreateBlend2dNode(1, 2, kBlendTreeCartesianGradientBand2D, 3, children, positions, allocator), CreateDirectNode(3, children, ids, true, allocator), nullptr,
        CreateLeafNode(0, 1, false, 0, allocator)}, allocator);
    EXPECT_TRUE(tree->m_NodeArray[4].IsNull());
    EXPECT_GT(allocator.GetLiveCount(), 20u);
    DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
    DestroyBlendTreeConstant(nullptr, allocator);
}

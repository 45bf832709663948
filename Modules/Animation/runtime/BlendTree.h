// Blend tree evaluation: the input, output and workspace records of one evaluation, the
// node-kind dispatch of the weight functions, the forward pass that multiplies weights down the
// tree and lists the weighted leaves with their clips, speeds, mirror flags and the blended
// duration, and two queries on a tree (the bound on weighted leaves, the parameter ids).
#pragma once

#include "Modules/Animation/controllers/BlendTreeConstants.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class AnimationAllocator;
struct AnimationSet;
struct ValueArray;
struct ValueArrayConstant;

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeafOutput
{
    float m_Weight = 0.0f;
    // kBlendTreeNoClip ends the list.
    uint32_t m_ClipID = 0;
    float m_SpeedScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // The ordinal of the leaf among all leaves of the tree in node order.
    uint32_t m_LeafIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeafOutput* m_Leaves = nullptr;
    uint32_t m_LeafCapacity = 0;
    float m_Duration = 0.0f;
};

// Room for m_NodeCapacity nodes, and as many children of one node.
struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    Vector2f* m_Scratch = nullptr;
    uint32_t m_NodeCapacity = 0;
};

BlendTreeInput* CreateBlendTreeInput(AnimationAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, AnimationAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, AnimationAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, AnimationAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, AnimationAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, AnimationAllocator& allocator);

// The child weights of an inner node for its kind from the parameter values; nothing for a
// kind outside the five or data that does not match the node's children.
void ComputeBlendTreeNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);

// Fills the output with the weighted leaves (at most its capacity) and the blended duration.
// Nodes beyond the workspace's capacity are not visited; an inner node whose parameters are
// missing, whose kind is unknown or whose data does not match its children gives them weight 0.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace, const AnimationSet* animationSet);

// How many leaves under the node can carry weight at once (two neighbours of a 1D node).
uint32_t CountMaxActiveLeaves(const BlendTreeConstant& tree, uint32_t node);
uint32_t GetMaxActiveLeafCount(const BlendTreeConstant& tree);

// Appends each parameter id the tree reads once, depth first from the root; -1 is never added.
// Children of direct nodes are not visited.
void CollectBlendTreeParameterIDs(const BlendTreeConstant& tree, dynamic_array<uint32_t>& ids);
void CollectNodeParameterIDs(uint32_t node, const BlendTreeConstant& tree, dynamic_array<uint32_t>& ids);
void AddUniqueParameterID(dynamic_array<uint32_t>& ids, uint32_t id);

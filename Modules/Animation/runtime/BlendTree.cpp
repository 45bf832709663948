// Blend tree records, evaluation and queries.
#include "Modules/Animation/runtime/BlendTree.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/BlendTreeWeights.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace
{
    // Written as a comparison, so NaN passes through unchanged.
    float AbsoluteValue(float value)
    {
        return value < 0.0f ? -value : value;
    }

    // The node's data has one entry per child, for the kinds whose data the dispatch reads.
    bool DataMatchesChildren(const BlendTreeNodeConstant& node)
    {
        const uint32_t children = node.m_ChildCount;
        switch (node.m_BlendType)
        {
        case kBlendTreeLinear1D:
            return !node.m_Blend1dData.IsNull() && node.m_Blend1dData->m_ChildCount == children;
        case kBlendTreeDirectional2D:
        case kBlendTreePolarGradientBand2D:
        case kBlendTreeCartesianGradientBand2D:
            return !node.m_Blend2dData.IsNull() && node.m_Blend2dData->m_ChildCount == children;
        case kBlendTreeDirect:
            return !node.m_BlendDirectData.IsNull() && node.m_BlendDirectData->m_ChildBlendEventIDCount == children;
        default:
            return false;
        }
    }

    // The kind's weight function; the data matches the node's children.
    void DispatchWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
    {
        switch (node.m_BlendType)
        {
        case kBlendTreeLinear1D:
            ComputeBlend1dWeights(*node.m_Blend1dData, childWeights, x);
            break;
        case kBlendTreeDirectional2D:
            ComputeDirectional2dWeights(*node.m_Blend2dData, childWeights, x, y);
            break;
        case kBlendTreePolarGradientBand2D:
            ComputePolarGradientBandWeights(*node.m_Blend2dData, childWeights, nullptr, workspace.m_Scratch, x, y, false);
            // The scratch array has one entry per unit of node capacity, so the child count has to
            // be checked against that capacity before coming here.
            break;
        case kBlendTreeCartesianGradientBand2D:
            ComputeCartesianGradientBandWeights(*node.m_Blend2dData, childWeights, nullptr, workspace.m_Scratch, x, y, false);
            break;
        case kBlendTreeDirect:
            // Direct weights come from one parameter per child, which x and y cannot supply, so
            // this path only clears them. ComputeDirectWeights produces the real values.
            ClearDirectWeights(*node.m_BlendDirectData, childWeights);
            break;
        default:
            break;
        }
    }

    // A direct node's weights from one parameter per child; negative values count towards the
    // total as they are read.
    bool ComputeDirectWeights(const BlendDirectDataConstant& data, const BlendTreeInput& input, float* weights, uint32_t children)
    {
        if (data.m_ChildBlendEventIDArray.IsNull())
            return false;
        float total = 0.0f;
        for (uint32_t k = 0; k < children; ++k)
        {
            float value = 0.0f;
            const uint32_t id = data.m_ChildBlendEventIDArray[k];
            // A child without a parameter, or with one that cannot be read, gets weight 0 and the
            // other children are still evaluated.
            if (id == kBlendTreeNoParameter || !ReadFloatParameter(input.m_ValuesConstant, input.m_Values, id, value))
                value = 0.0f;
            weights[k] = value < 0.0f ? 0.0f : value;
            total += value;
        }
        // Normalizing only scales down. Values 1.5 and 0.5 total 2 and become 0.75 and 0.25, while
        // 0.25 and 0.5 total 0.75 and stay as they are. The test also rules out a division by
        // zero.
        if (data.m_NormalizedBlendValues && total > 1.0f && children != 0)
        {
            for (uint32_t k = 0; k < children; ++k)
                weights[k] /= total;
        }
        return true;
    }

    // The child weights of an inner node. A node whose parameters are missing, whose kind is
    // unknown or whose data does not fit its children passes weight 0 on, never the weights an
    // earlier node left in the workspace.
    void ComputeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, BlendTreeWorkspace& workspace)
    {
        float* weights = workspace.m_ChildWeights;
        const uint32_t children = node.m_ChildCount;
        const uint32_t kind = node.m_BlendType;
        float x = 0.0f;
        float y = 0.0f;
        bool written = false;
        if (DataMatchesChildren(node))
        {
            // Direct nodes branch off before x and y are read, since they do not use the node's
            // own two parameters. The y parameter is read only for the 2D kinds, so a 1D node
            // works without one.
            if (kind == kBlendTreeDirect)
                written = ComputeDirectWeights(*node.m_BlendDirectData, input, weights, children);
            else if (ReadFloatParameter(input.m_ValuesConstant, input.m_Values, node.m_BlendEventID, x) &&
                (kind == kBlendTreeLinear1D || ReadFloatParameter(input.m_ValuesConstant, input.m_Values, node.m_BlendEventYID, y)))
            {
                // The comma expression runs the weight function and then yields true. The null
                // test before it short-circuits, so with a missing array nothing is computed and
                // the zero fill below takes over.
                if (kind == kBlendTreeLinear1D)
                    written = !node.m_Blend1dData->m_ChildThresholdArray.IsNull() && (ComputeBlend1dWeights(*node.m_Blend1dData, weights, x), true);
                else if (kind == kBlendTreeDirectional2D)
                    written = !node.m_Blend2dData->m_ChildPositionArray.IsNull() && (ComputeDirectional2dWeights(*node.m_Blend2dData, weights, x, y), true);
                else
                    written = ComputeGradientBandWeightsIfUsable(*node.m_Blend2dData, kind == kBlendTreePolarGradientBand2D, weights, workspace.m_Scratch, x, y);
            }
        }
        if (!written)
        {
            for (uint32_t k = 0; k < children; ++k)
                weights[k] = 0.0f;
        }
    }

    // The length in clip time, before the node's own duration factor. A missing set, clip or
    // muscle constant gives 0, so such a leaf adds no time but still counts with its weight.
    float ClipLength(const AnimationSet* animationSet, uint32_t clipID)
    {
        const AnimationClip* clip = animationSet != nullptr ? animationSet->GetClip(clipID) : nullptr;
        const ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
    }

    bool IsLeaf(const BlendTreeNodeConstant& node)
    {
        return node.m_ClipID != kBlendTreeNoClip;
    }

    // Sums of leaf counts stop at UINT32_MAX. Nodes may share children, and a chain in which each
    // node lists the next one twice doubles the count per level, so 32 such levels would already
    // wrap to 0.
    uint32_t SaturatingAdd(uint32_t a, uint32_t b)
    {
        return a > UINT32_MAX - b ? UINT32_MAX : a + b;
    }

    // Children are only followed to greater indices, so every walk ends.
    bool IsForwardChild(const BlendTreeNodeConstant& node, uint32_t parent, uint32_t child, uint32_t nodeCount)
    {
        // A caller whose child index array is null passes 0 as the child, which fails the first
        // test because no parent index is below 0.
        return child > parent && child < nodeCount && !node.m_ChildIndices.IsNull();
    }
}

BlendTreeInput* CreateBlendTreeInput(AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(BlendTreeInput), alignof(BlendTreeInput));
    return record == nullptr ? nullptr : new (record) BlendTreeInput();
}

void DestroyBlendTreeInput(BlendTreeInput* input, AnimationAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

// Returns null only if the record itself cannot be allocated. With zero capacity, an array above
// UINT32_MAX bytes or a failed array allocation, the caller gets a record whose leaf fields are as
// constructed.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(BlendTreeOutput), alignof(BlendTreeOutput));
    if (record == nullptr)
        return nullptr;
    BlendTreeOutput* output = new (record) BlendTreeOutput();
    // Multiplied in 64 bits, so a large capacity cannot wrap round to a small size and pass the
    // test.
    if (leafCapacity == 0 || uint64_t(leafCapacity) * sizeof(BlendTreeLeafOutput) > UINT32_MAX)
        return output;
    BlendTreeLeafOutput* leaves = static_cast<BlendTreeLeafOutput*>(allocator.Allocate(size_t(leafCapacity) * sizeof(BlendTreeLeafOutput), alignof(BlendTreeLeafOutput)));
    if (leaves == nullptr)
        return output;
    for (uint32_t i = 0; i < leafCapacity; ++i)
        new (&leaves[i]) BlendTreeLeafOutput();
    // Pointer and capacity are set together and only after each leaf is constructed, so a nonzero
    // capacity set here has a full array behind it.
    output->m_Leaves = leaves;
    output->m_LeafCapacity = leafCapacity;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

// One node capacity sizes all three arrays, because a node's child list can be as long as the
// capacity EvaluateBlendTree accepts.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(BlendTreeWorkspace), alignof(BlendTreeWorkspace));
    if (record == nullptr)
        return nullptr;
    BlendTreeWorkspace* workspace = new (record) BlendTreeWorkspace();
    workspace->m_NodeWeights = AllocateZeroedElements<float>(nodeCapacity, allocator);
    workspace->m_ChildWeights = AllocateZeroedElements<float>(nodeCapacity, allocator);
    workspace->m_Scratch = AllocateZeroedElements<Vector2f>(nodeCapacity, allocator);
    // The capacity is published only when all three arrays exist. The evaluation takes its limits
    // from it, so a partly allocated workspace is never indexed up to the requested size.
    if (workspace->m_NodeWeights != nullptr && workspace->m_ChildWeights != nullptr && workspace->m_Scratch != nullptr)
        workspace->m_NodeCapacity = nodeCapacity;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_Scratch);
    allocator.Deallocate(workspace);
}

// Computes the weights of one node from given x and y, without reading parameters. If the data
// does not fit the children or they exceed the workspace, childWeights is left untouched and not
// zeroed, unlike in ComputeChildWeights, so the caller should fill it beforehand.
void ComputeBlendTreeNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
{
    if (childWeights != nullptr && DataMatchesChildren(node) && node.m_ChildCount <= workspace.m_NodeCapacity)
        DispatchWeights(node, workspace, childWeights, x, y);
}

// Walks the nodes once in index order and pushes weight from parent to child. Since children lie
// after their parents, a node's weight is in place when the walk reaches it. Leaves with positive
// weight are packed at the front of the output, and their weighted lengths give the duration.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace, const AnimationSet* animationSet)
{
    BlendTreeLeafOutput* leaves = output.m_Leaves;
    const uint32_t leafCapacity = leaves != nullptr ? output.m_LeafCapacity : 0;
    for (uint32_t i = 0; i < leafCapacity; ++i)
        leaves[i].m_ClipID = kBlendTreeNoClip;
    output.m_Duration = 0.0f;
    const uint32_t capacity = workspace.m_NodeWeights != nullptr && workspace.m_ChildWeights != nullptr ? workspace.m_NodeCapacity : 0;
    // The root starts with the full weight of 1. The loop clears each weight as it takes it, so
    // this has to be set again for each evaluation.
    if (capacity != 0)
        workspace.m_NodeWeights[0] = 1.0f;
    if (tree.m_NodeCount == 0 || tree.m_NodeArray.IsNull())
    {
        output.m_Duration = 1.0f;
        return;
    }
    // Nodes beyond the workspace's capacity are not evaluated. With capacity 0 the loop does not
    // run and the duration ends as 1.
    const uint32_t nodeCount = tree.m_NodeCount < capacity ? tree.m_NodeCount : capacity;
    float* nodeWeights = workspace.m_NodeWeights;
    const OffsetPtr<BlendTreeNodeConstant>* nodes = tree.m_NodeArray.Get();

    uint32_t leafOrdinal = 0;
    uint32_t written = 0;
    float weightSum = 0.0f;
    float duration = 0.0f;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        // Each weight is taken as it is read: a node no parent reaches in a later evaluation
        // carries nothing, not this evaluation's weight.
        const float weight = nodeWeights[i];
        nodeWeights[i] = 0.0f;
        const BlendTreeNodeConstant* node = nodes[i].Get();
        if (node == nullptr)
            continue;
        if (IsLeaf(*node))
        {
            // Zero and negative weights give no output, and neither does NaN, which fails this
            // comparison.
            if (weight > 0.0f)
            {
                if (written < leafCapacity)
                {
                    BlendTreeLeafOutput& leaf = leaves[written++];
                    leaf.m_ClipID = node->m_ClipID;
                    leaf.m_Weight = weight;
                    // The node's duration stretches the clip, so the speed is its inverse: a
                    // duration of 2 plays at 0.5 and a clip of 1.5 seconds lasts 3. Zero is
                    // replaced by speed 1 to avoid the division.
                    leaf.m_SpeedScale = node->m_Duration == 0.0f ? 1.0f : 1.0f / node->m_Duration;
                    leaf.m_CycleOffset = node->m_CycleOffset;
                    leaf.m_Mirror = node->m_Mirror;
                    leaf.m_LeafIndex = leafOrdinal;
                }
                // Outside the capacity test: a leaf that found no room in the output still counts
                // towards the duration and the weight sum. The absolute value keeps a negative
                // node duration from shortening the total.
                if (animationSet != nullptr)
                    duration += AbsoluteValue(ClipLength(animationSet, node->m_ClipID) * node->m_Duration) * weight;
                weightSum += weight;
            }
            // Counted for leaves without weight too, so m_LeafIndex names the same leaf whatever
            // the parameters are, while the position in the output changes with the weights.
            ++leafOrdinal;
            continue;
        }
        const uint32_t children = node->m_ChildCount;
        // The child weight array has room for capacity entries, so a node with more children is
        // skipped and nothing is passed down from it.
        if (children == 0 || node->m_ChildIndices.IsNull() || children > capacity)
            continue;
        ComputeChildWeights(*node, input, workspace);
        const uint32_t* childIndices = node->m_ChildIndices.Get();
        const float* childWeights = workspace.m_ChildWeights;
        for (uint32_t k = 0; k < children; ++k)
        {
            // Children lie after their parent; any other index is passed over.
            const uint32_t child = childIndices[k];
            if (child > i && child < nodeCount)
                nodeWeights[child] = weight * childWeights[k];
        }
    }
    // With no active leaf the duration is 1 and not 0. A sum below 1 is scaled up to a full
    // average: one leaf of length 2 at weight 0.5 adds 1, and 1 / 0.5 gives 2 again. Sums above 1
    // are left as they are.
    if (weightSum == 0.0f)
        duration = 1.0f;
    else if (weightSum < 1.0f)
        duration /= weightSum;
    output.m_Duration = duration;
}

// Gives an upper bound on the leaves that can carry weight at once below the given node, found
// from the structure alone without parameter values. An index out of range gives 0, tested first
// because nodeCount - node would otherwise wrap.
uint32_t CountMaxActiveLeaves(const BlendTreeConstant& tree, uint32_t node)
{
    const uint32_t nodeCount = tree.m_NodeCount;
    if (node >= nodeCount || tree.m_NodeArray.IsNull())
        return 0;
    // Children have greater indices than their parents: one backward pass from the last node
    // gives every node's bound from its children's, whatever the shape of the tree.
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    // Holds one count per node from the start node onwards, so node i is found at i - node.
    counts.resize_initialized(nodeCount - node, 0);
    for (uint32_t i = nodeCount; i-- > node;)
    {
        const BlendTreeNodeConstant* constant = tree.m_NodeArray[i].Get();
        if (constant == nullptr)
            continue;
        uint32_t result = IsLeaf(*constant) ? 1 : 0;
        uint32_t previous = 0;
        for (uint32_t k = 0; k < constant->m_ChildCount; ++k)
        {
            const uint32_t child = constant->m_ChildIndices.IsNull() ? 0 : constant->m_ChildIndices[k];
            if (!IsForwardChild(*constant, i, child, nodeCount))
                continue;
            const uint32_t below = counts[child - node];
            if (constant->m_BlendType == kBlendTreeLinear1D)
            {
                // At most two neighbouring children of a 1D node carry weight.
                const uint32_t pair = SaturatingAdd(below, previous);
                result = pair > result ? pair : result;
                previous = below;
            }
            else
                result = SaturatingAdd(result, below);
        }
        counts[i - node] = result;
    }
    return counts[0];
}

uint32_t GetMaxActiveLeafCount(const BlendTreeConstant& tree)
{
    return tree.m_NodeCount == 0 ? 0 : CountMaxActiveLeaves(tree, 0);
}

// Keeps the order in which ids are first met. The search is linear over the list, including ids
// the caller had in it before.
void AddUniqueParameterID(dynamic_array<uint32_t>& ids, uint32_t id)
{
    if (id == kBlendTreeNoParameter)
        return;
    for (uint32_t existing : ids)
    {
        if (existing == id)
            return;
    }
    ids.push_back(id);
}

void CollectNodeParameterIDs(uint32_t node, const BlendTreeConstant& tree, dynamic_array<uint32_t>& ids)
{
    const uint32_t nodeCount = tree.m_NodeCount;
    if (node >= nodeCount || tree.m_NodeArray.IsNull())
        return;
    // Depth first with a stack of our own, each node once: a tree whose nodes share children
    // neither recurses without end nor visits a subtree again.
    dynamic_array<uint8_t> visited(kMemTempAlloc);
    visited.resize_initialized(nodeCount, 0);
    dynamic_array<uint32_t> pending(kMemTempAlloc);
    pending.push_back(node);
    while (!pending.empty())
    {
        const uint32_t index = pending.back();
        pending.pop_back();
        // A node is marked when it is taken off the stack, not when it is pushed, so a shared
        // child can wait there more than once and is skipped after its first visit.
        if (visited[index] != 0)
            continue;
        visited[index] = 1;
        const BlendTreeNodeConstant* constant = tree.m_NodeArray[index].Get();
        if (constant == nullptr)
            continue;
        if (constant->m_BlendType == kBlendTreeDirect)
        {
            const BlendDirectDataConstant* data = constant->m_BlendDirectData.Get();
            for (uint32_t k = 0; data != nullptr && !data->m_ChildBlendEventIDArray.IsNull() && k < data->m_ChildBlendEventIDCount; ++k)
                AddUniqueParameterID(ids, data->m_ChildBlendEventIDArray[k]);
            continue;
        }
        AddUniqueParameterID(ids, constant->m_BlendEventID);
        if (constant->m_BlendType != kBlendTreeLinear1D)
            AddUniqueParameterID(ids, constant->m_BlendEventYID);
        // Pushed from last to first, so the first child is taken next and the ids come out in the
        // order of the child list.
        for (uint32_t k = constant->m_ChildCount; k-- > 0;)
        {
            const uint32_t child = constant->m_ChildIndices.IsNull() ? 0 : constant->m_ChildIndices[k];
            if (IsForwardChild(*constant, index, child, nodeCount))
                pending.push_back(child);
        }
    }
}

// Starts from the root at node 0. Ids are added to the list without clearing it, so lists from
// several trees can be gathered by repeated calls.
void CollectBlendTreeParameterIDs(const BlendTreeConstant& tree, dynamic_array<uint32_t>& ids)
{
    if (tree.m_NodeCount == 0)
        return;
    CollectNodeParameterIDs(0, tree, ids);
}

// Skeleton poses to and from value arrays.
#include "Modules/Animation/runtime/SkeletonPoseValues.h"

#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"

namespace
{
    // Turns down both -1, meaning no value, and indices past the end of the group.
    bool InGroup(int32_t index, uint32_t count)
    {
        return index >= 0 && uint32_t(index) < count;
    }

    // Starts as a copy of the fallback and replaces only the parts whose binding points into its
    // group, so each part falls back independently of the others.
    xform SelectTransform(const ValueArray& values, const TransformValueBinding& binding, const xform& fallback)
    {
        xform x = fallback;
        if (InGroup(binding.m_PositionIndex, values.m_PositionCount))
        {
            const float4& t = values.m_PositionValues[binding.m_PositionIndex];
            x.t = float3{t.x, t.y, t.z, t.w};
        }
        if (InGroup(binding.m_RotationIndex, values.m_QuaternionCount))
            x.q = values.m_QuaternionValues[binding.m_RotationIndex];
        if (InGroup(binding.m_ScaleIndex, values.m_ScaleCount))
        {
            const float4& s = values.m_ScaleValues[binding.m_ScaleIndex];
            x.s = float3{s.x, s.y, s.z, s.w};
        }
        return x;
    }

    // Counterpart of SelectTransform. A part without a valid index is dropped, and the value array
    // is otherwise left as it was.
    void WriteTransform(const xform& x, const TransformValueBinding& binding, ValueArray& values)
    {
        if (InGroup(binding.m_PositionIndex, values.m_PositionCount))
            values.m_PositionValues[binding.m_PositionIndex] = float4{x.t.x, x.t.y, x.t.z, x.t.w};
        if (InGroup(binding.m_RotationIndex, values.m_QuaternionCount))
            values.m_QuaternionValues[binding.m_RotationIndex] = x.q;
        if (InGroup(binding.m_ScaleIndex, values.m_ScaleCount))
            values.m_ScaleValues[binding.m_ScaleIndex] = float4{x.s.x, x.s.y, x.s.z, x.s.w};
    }

    // Takes the output's size as a plain number, so that it serves both skeleton and matrix poses.
    // The result bounds every array the whole-pose loops index by node, apart from the caller's
    // bindings and skip map.
    uint32_t NodeCount(const Skeleton& skeleton, const SkeletonPose& a, uint32_t b)
    {
        uint32_t count = skeleton.m_Count < a.m_Count ? skeleton.m_Count : a.m_Count;
        return count < b ? count : b;
    }

    // The chain from the node up to (not including) the stop node or the root, parents first.
    template<class Step>
    void ForChain(const Skeleton& skeleton, int32_t node, int32_t stopNode, Step step)
    {
        if (node == -1 || node == stopNode)
            return;
        int32_t path[256];
        uint32_t length = 0;
        // The range tests come before the node's parent is read. The stop node ends the walk
        // without being recorded: on the chain 0, 1, 2, 3 with node 3 and stop node 1, the path is
        // 3, 2 and the steps run for 2, then 3.
        for (int32_t n = node; n >= 0 && uint32_t(n) < skeleton.m_Count && n != stopNode && length < 256; n = skeleton.m_Node[n].m_ParentId)
        {
            path[length++] = n;
            // Parents have smaller indices: anything else would loop.
            if (skeleton.m_Node[n].m_ParentId >= n)
                break;
        }
        for (uint32_t i = length; i-- > 0;)
            step(path[i]);
    }
}

// Bindings, and the skip map if there is one, need an entry for each node visited. Nodes that are
// skipped or lie before firstNode keep what out holds; a firstNode at or past the count writes
// nothing.
void ValueArrayToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueBinding* bindings, SkeletonPose& out, const int32_t* skipMap, uint32_t firstNode)
{
    const uint32_t count = NodeCount(skeleton, defaultPose, out.m_Count);
    for (uint32_t i = firstNode; i < count; ++i)
    {
        if (skipMap == nullptr || skipMap[i] == -1)
            out.m_X[i] = SelectTransform(values, bindings[i], defaultPose.m_X[i]);
    }
}

// Chooses nodes and parts exactly as the skeleton pose form does, then expands each result.
// Nothing is composed with a parent, so the matrices are in the same space as the values.
void ValueArrayToMatrixPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueBinding* bindings, MatrixPose& out, const int32_t* skipMap, uint32_t firstNode)
{
    const uint32_t count = NodeCount(skeleton, defaultPose, out.m_Count);
    for (uint32_t i = firstNode; i < count; ++i)
    {
        if (skipMap == nullptr || skipMap[i] == -1)
            out.m_X[i] = XformToMatrix(SelectTransform(values, bindings[i], defaultPose.m_X[i]));
    }
}

void ValueArrayToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueBinding* bindings, const int32_t* nodeToBinding, SkeletonPose& out, int32_t node, int32_t stopNode)
{
    ForChain(skeleton, node, stopNode, [&](int32_t n) {
        // Two numberings meet here: n addresses the skeleton and the output, e the bindings and
        // the default pose.
        const int32_t e = nodeToBinding[n];
        // A node without a binding keeps its output, as does one outside either pose. The length
        // of bindings is not known here, so it must cover each mapped e below the default pose's
        // count.
        if (e < 0 || uint32_t(n) >= out.m_Count || uint32_t(e) >= defaultPose.m_Count)
            return;
        out.m_X[n] = SelectTransform(values, bindings[e], defaultPose.m_X[e]);
    });
}

// Bindings are indexed by node. Where two nodes share a value index, the higher node is written
// later and stays.
void SkeletonPoseToValueArray(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueBinding* bindings, ValueArray& values)
{
    const uint32_t count = skeleton.m_Count < pose.m_Count ? skeleton.m_Count : pose.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        WriteTransform(pose.m_X[i], bindings[i], values);
}

void SkeletonPoseToValueArrayChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueBinding* bindings, const int32_t* nodeToBinding, ValueArray& values, int32_t node, int32_t stopNode)
{
    ForChain(skeleton, node, stopNode, [&](int32_t n) {
        const int32_t e = nodeToBinding[n];
        // There is no default pose to bound e by, so bindings must cover each non-negative entry
        // the map gives for the chain.
        if (e >= 0 && uint32_t(n) < pose.m_Count)
            WriteTransform(pose.m_X[n], bindings[e], values);
    });
}

// Blend trees built at run time: one constructor per node kind, leaves, the assembly of nodes into
// a tree, the one-leaf tree of a single clip, their release, and the precomputation of the pair
// tables and neighbour lists that the 2D gradient-band kinds read.
#pragma once

#include "Modules/Animation/controllers/BlendTreeConstants.h"

#include <cstdint>

class AnimationAllocator;

// Arrays are copied at their exact size (count 0: a null offset). Null without memory for the
// node itself.
BlendTreeNodeConstant* CreateBlend1dNode(uint32_t blendEventID, uint32_t childCount, const uint32_t* childIndices, const float* thresholds, AnimationAllocator& allocator);
// The two gradient-band kinds also get their pair tables, magnitudes (polar) and neighbour lists.
BlendTreeNodeConstant* CreateBlend2dNode(uint32_t blendEventID, uint32_t blendEventYID, uint32_t blendType, uint32_t childCount, const uint32_t* childIndices, const Vector2f* positions,
    AnimationAllocator& allocator);
BlendTreeNodeConstant* CreateDirectNode(uint32_t childCount, const uint32_t* childIndices, const uint32_t* parameterIDs, bool normalized, AnimationAllocator& allocator);
BlendTreeNodeConstant* CreateLeafNode(uint32_t clipID, float duration, bool mirror, float cycleOffset, AnimationAllocator& allocator);
// The tree refers to the nodes (not copied); a null node stays a null entry.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count, AnimationAllocator& allocator);
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, AnimationAllocator& allocator);
void DestroyBlendTreeNode(BlendTreeNodeConstant* node, AnimationAllocator& allocator);
// Every node (null entries skipped), the pointer array, then the tree.
void DestroyBlendTreeConstant(BlendTreeConstant* tree, AnimationAllocator& allocator);

// Magnitudes, pair vectors and values and the neighbour lists of a gradient-band node, from its
// positions, into the arrays CreateBlend2dNode laid out: each child's limiting neighbours over
// 101 x 101 points of the positions' bounding box grown by half its size. False, the neighbour
// lists left empty, when the arrays are not laid out for the positions or temporary memory ran
// out.
bool PrecomputeBlend2dData(uint32_t blendType, Blend2dDataConstant& data, AnimationAllocator& allocator);

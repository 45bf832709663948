// The batch sort: every element gets the lowest depth at which it is drawn over everything it
// overlaps and cannot share a draw call with; elements are then ordered by depth, material and
// texture so that batchable ones become neighbours. Non-flat elements and nested-canvas
// placeholders are barriers nothing moves across.
#pragma once

#include "Modules/UI/UIBatchTypes.h"

#include <cstdint>

struct SortRenderElementsArgs
{
    UIBatchBuildContext* context;
    float bucketNormalizedSize;
    int32_t minCellSize;
};

// trunc(min(|a| * b, 2147483520)): 2147483520 is the largest float below 2^31.
int32_t SortingBucketIndex(float a, float b);
// The grid cell size of a build: from the extent of the context's bounds (120 while they are
// empty or there are no elements), at least minCellSize.
int32_t ChooseSortingCellSize(const UIBatchBuildContext& context, float bucketNormalizedSize, int32_t minCellSize);

// Writes the count elements (whose index equals their position) to out in sorted order.
void SortRenderElements(const UIRenderElement* elements, int32_t count, UIRenderElement* out, int32_t cellSize);

// Job body: sorts the context's elements into a new array and frees the unsorted one and args.
void SortRenderElementsJob(void* args);

// The sort keys as the sort leaves them, for tests: (element index, depth) in sorted order.
struct UIElementDepth
{
    int32_t elementIndex;
    int32_t depth;
};
void ComputeRenderElementDepths(const UIRenderElement* elements, int32_t count, int32_t cellSize, UIElementDepth* out);

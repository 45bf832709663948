// The batch sort over a uniform grid of square cells: each element is compared only with the
// elements already placed in the cells its rectangle touches.
#include "Modules/UI/UIBatchSorting.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kLargestFloatBelow2To31 = 2147483520.0f;
// The grid is only a search structure: the depths it gives do not depend on the cell size. A
// cell size that would spread the content over more cells than this per axis is raised, and a
// rectangle that is not finite is clamped to this many cells, so that no element visits an
// unbounded number of cells.
constexpr int64_t kMaxCellsPerAxis = 256;

// The placed element's rectangle is kept in its entries, so that a cell's scan reads the entries
// alone and reaches an element only when it overlaps.
struct GridEntry
{
    float rectMax[4];
    int32_t elementIndex;
    int32_t depth;
    int32_t next;
};

struct GridCell
{
    int64_t key;
    uint32_t generation;
    int32_t head;
};

// Open addressing over (column, row); emptying is a generation step, so that the frequent
// emptying at barriers costs nothing.
class SortingGrid
{
public:
    SortingGrid() : m_Cells(kMemTempAlloc), m_Entries(kMemTempAlloc), m_Generation(1), m_Used(0) {}

    void Clear()
    {
        ++m_Generation;
        m_Used = 0;
        m_Entries.clear();
    }

    // Room for count more cells, so that slots found meanwhile stay where they are.
    void Reserve(size_t count)
    {
        while (m_Cells.empty() || (m_Used + count) * 2 > m_Cells.size())
            Grow();
    }

    // Within the room reserved.
    int32_t FindOrCreate(int32_t column, int32_t row)
    {
        const int64_t key = (int64_t(column) << 32) | int64_t(uint32_t(row));
        const size_t mask = m_Cells.size() - 1;
        size_t slot = Hash(key) & mask;
        for (;;)
        {
            GridCell& cell = m_Cells[slot];
            if (cell.generation != m_Generation)
            {
                cell = GridCell{key, m_Generation, -1};
                ++m_Used;
                return int32_t(slot);
            }
            if (cell.key == key)
                return int32_t(slot);
            slot = (slot + 1) & mask;
        }
    }

    GridCell& Cell(int32_t slot) { return m_Cells[size_t(slot)]; }
    const GridEntry& Entry(int32_t index) const { return m_Entries[size_t(index)]; }

    void Append(int32_t slot, const float rectMax[4], int32_t elementIndex, int32_t depth)
    {
        GridCell& cell = m_Cells[size_t(slot)];
        m_Entries.push_back(GridEntry{{rectMax[0], rectMax[1], rectMax[2], rectMax[3]}, elementIndex, depth, cell.head});
        cell.head = int32_t(m_Entries.size() - 1);
    }

private:
    static size_t Hash(int64_t key)
    {
        uint64_t x = uint64_t(key) * 0x9E3779B97F4A7C15ull;
        return size_t(x ^ (x >> 29));
    }

    void Grow()
    {
        dynamic_array<GridCell> old(kMemTempAlloc);
        old.swap(m_Cells);
        const size_t capacity = old.empty() ? 64 : old.size() * 2;
        m_Cells.resize_uninitialized(capacity);
        for (GridCell& cell : m_Cells)
            cell.generation = 0;
        const uint32_t generation = m_Generation;
        m_Used = 0;
        const size_t mask = capacity - 1;
        for (const GridCell& cell : old)
        {
            if (cell.generation != generation)
                continue;
            size_t slot = Hash(cell.key) & mask;
            while (m_Cells[slot].generation == generation)
                slot = (slot + 1) & mask;
            m_Cells[slot] = cell;
            ++m_Used;
        }
    }

    dynamic_array<GridCell> m_Cells;
    dynamic_array<GridEntry> m_Entries;
    uint32_t m_Generation;
    size_t m_Used;
};

struct SortKey
{
    int32_t elementIndex;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
};

// A function object, so that the sort inlines the comparison.
struct SortKeyLess
{
    bool operator()(const SortKey& a, const SortKey& b) const
    {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.materialID != b.materialID)
            return a.materialID < b.materialID;
        if (a.textureID != b.textureID)
            return a.textureID < b.textureID;
        return a.elementIndex < b.elementIndex;
    }
};

// floor / ceil of a single-precision quotient as a cell coordinate; NaN reads as 0.
int64_t CellCoordinate(float value)
{
    if (!(value == value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    return int64_t(value);
}

bool IsBarrier(const UIRenderElement& element)
{
    return element.isNestedCanvas != 0 || element.isCoplanar == 0;
}

// A cell much larger than the elements gathers many of them, and each element is compared with
// every one placed in its cells; the grid is only a search structure (every overlapping pair
// shares a cell at any size), so a canvas of small elements is searched with cells the size of
// its average element instead.
int32_t RefineSortingCellSize(const UIRenderElement* elements, int32_t count, int32_t cellSize)
{
    double total = 0.0;
    int32_t measured = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const UIRenderElement& e = elements[i];
        if (IsBarrier(e))
            continue;
        const float extent = std::max(e.rectMax[0] - e.rectMin[0], e.rectMax[1] - e.rectMin[1]);
        if (!(extent >= 0.0f && extent < kLargestFloatBelow2To31))
            continue;
        total += double(extent);
        ++measured;
    }
    if (measured == 0)
        return cellSize;
    const double average = total / double(measured);
    const int32_t fitted = std::max(int32_t(std::ceil(average)), 1);
    return std::min(cellSize, fitted);
}

void AssignDepths(const UIRenderElement* elements, int32_t count, int32_t cellSize, SortKey* keys)
{
    SortingGrid grid;
    dynamic_array<int32_t> touched(kMemTempAlloc);
    const float c = float(cellSize > 0 ? cellSize : 1);
    int32_t maxDepth = 0;
    int32_t segmentBase = 0;
    bool afterBarrier = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const UIRenderElement& e = elements[i];
        if (IsBarrier(e))
        {
            ++maxDepth;
            keys[i] = SortKey{e.index, maxDepth, e.materialID, uint32_t(e.textureID)};
            afterBarrier = true;
            continue;
        }
        if (afterBarrier)
        {
            segmentBase = maxDepth + 1;
            maxDepth = segmentBase;
            grid.Clear();
            afterBarrier = false;
        }

        const float xMin = e.rectMin[0], yMin = e.rectMin[1];
        const float xMax = e.rectMax[0], yMax = e.rectMax[1];
        const int64_t column0 = CellCoordinate(std::floor(xMin / c));
        const int64_t row0 = CellCoordinate(std::floor(yMin / c));
        const int64_t column1 = std::min(CellCoordinate(std::ceil(xMax / c)), column0 + kMaxCellsPerAxis);
        const int64_t row1 = std::min(CellCoordinate(std::ceil(yMax / c)), row0 + kMaxCellsPerAxis);

        touched.clear();
        if (column1 > column0 && row1 > row0)
            grid.Reserve(size_t((column1 - column0) * (row1 - row0)));
        int32_t depth = 0;
        for (int64_t column = column0; column < column1; ++column)
        {
            for (int64_t row = row0; row < row1; ++row)
            {
                const int32_t slot = grid.FindOrCreate(int32_t(column), int32_t(row));
                touched.push_back(slot);
                int32_t top = -1;
                bool incompatible = false;
                for (int32_t entry = grid.Cell(slot).head; entry >= 0; entry = grid.Entry(entry).next)
                {
                    const GridEntry& placed = grid.Entry(entry);
                    if (placed.depth < top || !UIRectsOverlap(e.rectMin, placed.rectMax))
                        continue;
                    const bool compatible = UIElementsBatchCompatible(elements[placed.elementIndex], e);
                    if (placed.depth > top)
                    {
                        top = placed.depth;
                        incompatible = !compatible;
                    }
                    else if (!compatible)
                        incompatible = true;
                }
                const int32_t level = top < 0 ? 0 : (incompatible ? top + 1 : top);
                depth = std::max(depth, level);
            }
        }
        for (int32_t slot : touched)
            grid.Append(slot, e.rectMax, i, depth);
        keys[i] = SortKey{e.index, segmentBase + depth, e.materialID, uint32_t(e.textureID)};
        maxDepth = std::max(maxDepth, segmentBase + depth);
    }
}
}

int32_t SortingBucketIndex(float a, float b)
{
    float value = std::fabs(a) * b;
    if (!(value < kLargestFloatBelow2To31))
        value = value == value ? kLargestFloatBelow2To31 : 0.0f;
    return int32_t(value);
}

int32_t ChooseSortingCellSize(const UIBatchBuildContext& context, float bucketNormalizedSize, int32_t minCellSize)
{
    int32_t candidate = 120;
    if (context.elementCount != 0 && !context.bounds.IsEmpty())
    {
        const float width = context.bounds.max[0] - context.bounds.min[0];
        const float height = context.bounds.max[1] - context.bounds.min[1];
        candidate = SortingBucketIndex(std::max(height, width), bucketNormalizedSize);
    }
    return std::max(candidate, minCellSize);
}

namespace
{
// The elements' keys in drawing order: by depth, then material, texture and hierarchy order.
void SortedKeys(const UIRenderElement* elements, int32_t count, int32_t cellSize, dynamic_array<SortKey>& keys)
{
    keys.resize_uninitialized(size_t(count));
    AssignDepths(elements, count, cellSize, keys.data());
    std::sort(keys.begin(), keys.end(), SortKeyLess());
}
}

void ComputeRenderElementDepths(const UIRenderElement* elements, int32_t count, int32_t cellSize, UIElementDepth* out)
{
    if (count <= 0)
        return;
    dynamic_array<SortKey> keys(kMemTempAlloc);
    SortedKeys(elements, count, cellSize, keys);
    for (int32_t i = 0; i < count; ++i)
        out[i] = UIElementDepth{keys[size_t(i)].elementIndex, keys[size_t(i)].depth};
}

void SortRenderElements(const UIRenderElement* elements, int32_t count, UIRenderElement* out, int32_t cellSize)
{
    if (count <= 0)
        return;
    dynamic_array<SortKey> keys(kMemTempAlloc);
    SortedKeys(elements, count, cellSize, keys);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(static_cast<void*>(&out[i]), &elements[keys[size_t(i)].elementIndex], sizeof(UIRenderElement));
}

void SortRenderElementsJob(void* data)
{
    SortRenderElementsArgs* args = static_cast<SortRenderElementsArgs*>(data);
    UIBatchBuildContext& context = *args->context;
    const int32_t count = context.elementCount;
    context.sortedElements = nullptr;
    if (count > 0)
    {
        context.sortedElements = static_cast<UIRenderElement*>(
            KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(UIRenderElement), 16));
        int32_t cellSize = ChooseSortingCellSize(context, args->bucketNormalizedSize, args->minCellSize);
        // Spread over at most kMaxCellsPerAxis cells per axis (the result is the same).
        if (!context.bounds.IsEmpty())
        {
            const float extent = std::max(context.bounds.max[0] - context.bounds.min[0], context.bounds.max[1] - context.bounds.min[1]);
            const int32_t least = SortingBucketIndex(extent, 1.0f / float(kMaxCellsPerAxis)) + 1;
            cellSize = std::max(RefineSortingCellSize(context.elements, count, cellSize), least);
        }
        if (context.sortedElements != nullptr)
            SortRenderElements(context.elements, count, context.sortedElements, cellSize);
        else
            AbandonUIElements(context, context.elements); // nothing is built
    }
    KAVRI_FREE(kMemTempJobAlloc, context.elements);
    context.elements = nullptr;
    KAVRI_FREE(kMemTempJobAlloc, args);
}

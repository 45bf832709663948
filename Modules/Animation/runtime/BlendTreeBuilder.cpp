// Blend tree constructors, release and the 2D neighbour precomputation.
#include "Modules/Animation/runtime/BlendTreeBuilder.h"

#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/BlendTreeWeights.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace
{
    // Both loops over the region run from 0 to kSampleSteps inclusive, so the spacing must stay
    // the inverse of the step count for the last sample to land on the far edge of the region.
    constexpr uint32_t kSampleSteps = 100;
    constexpr float kSampleSpacing = 0.01f;
    // Start value of the bounding-box search in PrecomputeBlend2dData: the minima start at +10000
    // and the maxima at -10000, so positions are expected to lie between the two.
    constexpr float kRegionStart = 10000.0f;
    // Temporaries of fewer bytes than this live on the stack.
    constexpr size_t kStackTemporaryBytes = 2000;

    // count elements copied from source (or zero-filled without one) into the pointer; count 0
    // leaves it null. False when memory ran out.
    template<class T>
    bool CopyArray(OffsetPtr<T>& pointer, uint32_t& countField, uint32_t count, const T* source, AnimationAllocator& allocator)
    {
        // Nothing here hands an earlier array back to the allocator, so a caller that refills a
        // field releases the old array first, as PrecomputeBlend2dData does with its neighbour
        // lists.
        pointer.Reset();
        countField = 0;
        if (count == 0)
            return true;
        // The product is taken in 64 bits so that it cannot wrap before the test. With 4-byte
        // elements, 1073741823 of them pass and 1073741824 (exactly 2^32 bytes) are refused.
        if (uint64_t(count) * sizeof(T) > UINT32_MAX)
            return false;
        T* elements = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), 4));
        if (elements == nullptr)
            return false;
        if (source != nullptr)
            memcpy(static_cast<void*>(elements), source, size_t(count) * sizeof(T));
        else
        {
            // The memory is raw at this point, so each element is constructed in place; elements
            // such as OffsetPtr and MotionNeighborList need a valid initial state before they are
            // set or released.
            for (uint32_t i = 0; i < count; ++i)
                new (&elements[i]) T();
        }
        if (!pointer.Set(elements))
            return false;
        // The count is written last, so after any failure above it is still 0 and readers that
        // loop up to the count do not touch the array.
        countField = count;
        return true;
    }

    // Shared start of the inner-node constructors. The result of the copy is not passed on:
    // without child indices, or without memory for them, the node still comes back, with
    // m_ChildCount 0.
    BlendTreeNodeConstant* NewNode(uint32_t childCount, const uint32_t* childIndices, AnimationAllocator& allocator)
    {
        BlendTreeNodeConstant* node = NewAnimationRecord<BlendTreeNodeConstant>(allocator);
        if (node == nullptr)
            return nullptr;
        if (childIndices == nullptr)
            childCount = 0;
        CopyArray(node->m_ChildIndices, node->m_ChildCount, childCount, childIndices, allocator);
        return node;
    }

    // Accepts null, which lets the destroy functions run over nodes whose optional arrays were not
    // created.
    void Release(AnimationAllocator& allocator, void* pointer)
    {
        if (pointer != nullptr)
            allocator.Deallocate(pointer);
    }

    // A temporary array on the stack when small, else in the thread's temporary memory; released
    // with the holder on every path out.
    template<class T>
    class ScopedTemporary
    {
    public:
        // The size test is strict: 499 four-byte elements (1996 bytes) stay on the stack, while
        // 500 (2000 bytes) go to the heap. For the n * n byte flags the switch comes between 44
        // children (1936 bytes) and 45 (2025 bytes). Callers must check Get() for null, because
        // the heap path can fail.
        ScopedTemporary(size_t count)
        {
            const size_t bytes = count * sizeof(T);
            if (bytes < kStackTemporaryBytes)
                m_Elements = reinterpret_cast<T*>(m_Stack);
            else
            {
                m_Heap = KavriMalloc(bytes, 4, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
                m_Elements = static_cast<T*>(m_Heap);
            }
            // The zero fill is relied on: the neighbour flags in PrecomputeBlend2dData are only
            // ever set to 1 and afterwards tested against 0.
            if (m_Elements != nullptr)
                memset(static_cast<void*>(m_Elements), 0, bytes);
        }
        ~ScopedTemporary() { KavriFree(m_Heap, kMemTempAlloc); }
        // Copying is ruled out because m_Elements may point into the object's own m_Stack, and two
        // holders of one m_Heap would both free it.
        ScopedTemporary(const ScopedTemporary&) = delete;
        ScopedTemporary& operator=(const ScopedTemporary&) = delete;

        T* Get() const { return m_Elements; }
        bool IsOnStack() const { return m_Heap == nullptr && m_Elements != nullptr; }

    private:
        alignas(8) unsigned char m_Stack[kStackTemporaryBytes];
        void* m_Heap = nullptr;
        T* m_Elements = nullptr;
    };

    float Length(const Vector2f& v)
    {
        return __builtin_sqrtf(v.x * v.x + v.y * v.y);
    }

    // True only when the pair arrays hold n * n entries, the neighbour lists n, and, for the polar
    // kind, the magnitudes n. Any blend type other than the two gradient-band kinds is refused.
    // Since CopyArray leaves the count 0 on failure, an array that could not be made is caught
    // here too.
    bool IsLaidOutForPrecomputation(uint32_t blendType, const Blend2dDataConstant& data)
    {
        // Held in 64 bits so that n * n does not wrap: 65536 children squared would be 0 in 32
        // bits and would match an empty table.
        const uint64_t n = data.m_ChildCount;
        if (data.m_ChildPositionArray.IsNull() || data.m_ChildPairVectorCount != n * n || data.m_ChildPairAvgMagInvCount != n * n || data.m_ChildNeighborListCount != n)
            return false;
        if (data.m_ChildPairVectorArray.IsNull() || data.m_ChildPairAvgMagInvArray.IsNull() || data.m_ChildNeighborListArray.IsNull())
            return false;
        if (blendType == kBlendTreePolarGradientBand2D)
            return data.m_ChildMagnitudeCount == n && !data.m_ChildMagnitudeArray.IsNull();
        return blendType == kBlendTreeCartesianGradientBand2D;
    }

    void ComputePairTables(uint32_t blendType, Blend2dDataConstant& data)
    {
        const uint32_t n = data.m_ChildCount;
        const Vector2f* positions = data.m_ChildPositionArray.Get();
        if (blendType == kBlendTreePolarGradientBand2D)
        {
            // All magnitudes have to be ready before the pair loop, which reads those of both i
            // and j in any order.
            for (uint32_t i = 0; i < n; ++i)
                data.m_ChildMagnitudeArray[i] = Length(positions[i]);
        }
        for (uint32_t j = 0; j < n; ++j)
        {
            for (uint32_t i = 0; i < n; ++i)
            {
                // Row j, column i: with n = 3, the pair i = 1, j = 2 is entry 7. The vectors point
                // from i to j, so the entry with i and j swapped holds the opposite vector, and
                // any reader has to use the same index order.
                const uint32_t pair = i + j * n;
                if (blendType == kBlendTreePolarGradientBand2D)
                {
                    const float mi = data.m_ChildMagnitudeArray[i];
                    const float mj = data.m_ChildMagnitudeArray[j];
                    // The inverse of the average of the two magnitudes. For mi = 1 and mj = 3 it
                    // is 0.5, and the second component of the pair vector becomes (3 - 1) * 0.5 =
                    // 1, the difference in magnitude relative to that average.
                    const float value = 2.0f / (mj + mi);
                    data.m_ChildPairAvgMagInvArray[pair] = value;
                    // A position at the origin has no direction, so its angle to any other child
                    // is taken as 0.
                    const float angle = mi == 0.0f || mj == 0.0f ? 0.0f : SignedAngle(positions[i], positions[j]);
                    data.m_ChildPairVectorArray[pair] = Vector2f(angle, (mj - mi) * value);
                }
                else
                {
                    const float dx = positions[j].x - positions[i].x;
                    const float dy = positions[j].y - positions[i].y;
                    // The inverse of the squared distance, not of the distance: positions (0, 0)
                    // and (3, 4) give the vector (3, 4) and 1 / 25 = 0.04.
                    data.m_ChildPairAvgMagInvArray[pair] = 1.0f / (dx * dx + dy * dy);
                    data.m_ChildPairVectorArray[pair] = Vector2f(dx, dy);
                }
            }
        }
    }
}

BlendTreeNodeConstant* CreateBlend1dNode(uint32_t blendEventID, uint32_t childCount, const uint32_t* childIndices, const float* thresholds, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTreeLinear1D;
    node->m_BlendEventID = blendEventID;
    // A 1D node reads one parameter only, so the second id is marked as absent.
    node->m_BlendEventYID = kBlendTreeNoParameter;
    Blend1dDataConstant* data = NewAnimationRecord<Blend1dDataConstant>(allocator);
    if (data != nullptr)
    {
        // Null thresholds give a data record with no entries. The node is returned even when the
        // record or its array could not be allocated; evaluation then finds data that does not
        // match the children and gives them weight 0.
        CopyArray(data->m_ChildThresholdArray, data->m_ChildCount, thresholds != nullptr ? childCount : 0, thresholds, allocator);
        node->m_Blend1dData.Set(data);
    }
    return node;
}

BlendTreeNodeConstant* CreateBlend2dNode(uint32_t blendEventID, uint32_t blendEventYID, uint32_t blendType, uint32_t childCount, const uint32_t* childIndices, const Vector2f* positions,
    AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = blendType;
    node->m_BlendEventID = blendEventID;
    node->m_BlendEventYID = blendEventYID;
    Blend2dDataConstant* data = NewAnimationRecord<Blend2dDataConstant>(allocator);
    if (data == nullptr)
        return node;
    // Attached before its arrays are filled, so that on every early return below
    // DestroyBlendTreeNode can reach the record and whatever it already holds.
    node->m_Blend2dData.Set(data);
    const uint32_t n = positions != nullptr ? childCount : 0;
    CopyArray(data->m_ChildPositionArray, data->m_ChildCount, n, positions, allocator);
    // Other blend types need just the positions. A count of 0 means there were no positions or no
    // memory for them, which leaves nothing to precompute.
    if ((blendType != kBlendTreePolarGradientBand2D && blendType != kBlendTreeCartesianGradientBand2D) || data->m_ChildCount == 0)
        return node;
    // The table counts are 32-bit: 65535 children give 4294836225 pairs, which fits, and 65536
    // give 2^32, which does not. Beyond that the node keeps its positions without tables.
    const uint64_t pairs = uint64_t(n) * n;
    if (pairs > UINT32_MAX)
        return node;
    bool laidOut = CopyArray<Vector2f>(data->m_ChildPairVectorArray, data->m_ChildPairVectorCount, uint32_t(pairs), nullptr, allocator);
    // The call stands left of && so that it runs even after an earlier array failed. The
    // precomputation is skipped if any of them is missing, and the arrays that were made stay
    // attached to the record for release.
    laidOut = CopyArray<float>(data->m_ChildPairAvgMagInvArray, data->m_ChildPairAvgMagInvCount, uint32_t(pairs), nullptr, allocator) && laidOut;
    laidOut = CopyArray<MotionNeighborList>(data->m_ChildNeighborListArray, data->m_ChildNeighborListCount, n, nullptr, allocator) && laidOut;
    if (blendType == kBlendTreePolarGradientBand2D)
        laidOut = CopyArray<float>(data->m_ChildMagnitudeArray, data->m_ChildMagnitudeCount, n, nullptr, allocator) && laidOut;
    if (laidOut)
        PrecomputeBlend2dData(blendType, *data, allocator);
    return node;
}

BlendTreeNodeConstant* CreateDirectNode(uint32_t childCount, const uint32_t* childIndices, const uint32_t* parameterIDs, bool normalized, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTreeDirect;
    // A direct node has no parameters of its own; m_ChildBlendEventIDArray holds one id per child
    // instead.
    node->m_BlendEventID = kBlendTreeNoParameter;
    node->m_BlendEventYID = kBlendTreeNoParameter;
    BlendDirectDataConstant* data = NewAnimationRecord<BlendDirectDataConstant>(allocator);
    if (data != nullptr)
    {
        CopyArray(data->m_ChildBlendEventIDArray, data->m_ChildBlendEventIDCount, parameterIDs != nullptr ? childCount : 0, parameterIDs, allocator);
        data->m_NormalizedBlendValues = normalized;
        node->m_BlendDirectData.Set(data);
    }
    return node;
}

BlendTreeNodeConstant* CreateLeafNode(uint32_t clipID, float duration, bool mirror, float cycleOffset, AnimationAllocator& allocator)
{
    // Only the clip fields are set. The child indices and the three data pointers keep the state
    // of a fresh record, which DestroyBlendTreeNode relies on finding null.
    BlendTreeNodeConstant* node = NewAnimationRecord<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_ClipID = clipID;
    node->m_Duration = duration;
    node->m_Mirror = mirror;
    node->m_CycleOffset = cycleOffset;
    return node;
}

// DestroyBlendTreeConstant later releases the nodes listed here, so a node must not appear twice
// in the list or in two trees, and must not be destroyed separately once the tree holds it.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count, AnimationAllocator& allocator)
{
    BlendTreeConstant* tree = NewAnimationRecord<BlendTreeConstant>(allocator);
    if (tree == nullptr)
        return nullptr;
    if (nodes == nullptr || count == 0)
        return tree;
    // The entries are created empty and then set one by one in their final place. If the array
    // cannot be allocated, the tree is returned with m_NodeCount 0.
    if (!CopyArray<OffsetPtr<BlendTreeNodeConstant>>(tree->m_NodeArray, tree->m_NodeCount, count, nullptr, allocator))
        return tree;
    for (uint32_t i = 0; i < count; ++i)
        tree->m_NodeArray[i].Set(nodes[i]);
    return tree;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* leaf = CreateLeafNode(clipID, 1.0f, false, 0.0f, allocator);
    BlendTreeNodeConstant* const nodes[1] = {leaf};
    // Without a leaf the count is 0, so the null entry is not read and the result is a tree with
    // no nodes.
    return CreateBlendTreeConstant(nodes, leaf != nullptr ? 1 : 0, allocator);
}

// Each kind of data is looked for by its pointer and not by m_BlendType, so partly built nodes are
// handled as well. Arrays go before the record that holds their offsets. Child nodes are not
// touched: the node knows them only by index, and the tree releases them.
void DestroyBlendTreeNode(BlendTreeNodeConstant* node, AnimationAllocator& allocator)
{
    if (node == nullptr)
        return;
    Release(allocator, node->m_ChildIndices.Get());
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        Release(allocator, data->m_ChildThresholdArray.Get());
        Release(allocator, data);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        Release(allocator, data->m_ChildBlendEventIDArray.Get());
        Release(allocator, data);
    }
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        Release(allocator, data->m_ChildPositionArray.Get());
        Release(allocator, data->m_ChildMagnitudeArray.Get());
        Release(allocator, data->m_ChildPairVectorArray.Get());
        Release(allocator, data->m_ChildPairAvgMagInvArray.Get());
        if (MotionNeighborList* lists = data->m_ChildNeighborListArray.Get())
        {
            // The lists own one array each, which must go while the list entries can still be
            // read.
            for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
                Release(allocator, lists[i].m_NeighborArray.Get());
            Release(allocator, lists);
        }
        Release(allocator, data);
    }
    allocator.Deallocate(node);
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, AnimationAllocator& allocator)
{
    if (tree == nullptr)
        return;
    if (OffsetPtr<BlendTreeNodeConstant>* nodes = tree->m_NodeArray.Get())
    {
        // The nodes are reached through the pointer array, so they are released before it.
        for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
            DestroyBlendTreeNode(nodes[i].Get(), allocator);
        allocator.Deallocate(nodes);
    }
    allocator.Deallocate(tree);
}

bool PrecomputeBlend2dData(uint32_t blendType, Blend2dDataConstant& data, AnimationAllocator& allocator)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return true;
    if (!IsLaidOutForPrecomputation(blendType, data))
        return false;
    // Comes before the sampling because the weight functions called there work from these tables.
    ComputePairTables(blendType, data);

    const Vector2f* positions = data.m_ChildPositionArray.Get();
    float minX = kRegionStart, minY = kRegionStart, maxX = -kRegionStart, maxY = -kRegionStart;
    for (uint32_t i = 0; i < n; ++i)
    {
        minX = positions[i].x < minX ? positions[i].x : minX;
        minY = positions[i].y < minY ? positions[i].y : minY;
        maxX = positions[i].x > maxX ? positions[i].x : maxX;
        maxY = positions[i].y > maxY ? positions[i].y : maxY;
    }
    // Adds half the extent on each side, doubling the box: positions from x = -1 to 1 are sampled
    // from -2 to 2, in steps of 0.04. A single child has an extent of 0, so all samples fall on
    // its position.
    const float halfX = (maxX - minX) * 0.5f;
    const float halfY = (maxY - minY) * 0.5f;
    const float lowX = minX - halfX, highX = maxX + halfX;
    const float lowY = minY - halfY, highY = maxY + halfY;

    ScopedTemporary<int32_t> limits(n);
    ScopedTemporary<Vector2f> scratch(n);
    // One byte per ordered pair, with row i for the child and column j for a neighbour that
    // limited it at some sample.
    ScopedTemporary<uint8_t> flags(size_t(n) * n);
    if (limits.Get() == nullptr || scratch.Get() == nullptr || flags.Get() == nullptr)
        return false;
    const bool polar = blendType == kBlendTreePolarGradientBand2D;
    for (uint32_t u = 0; u <= kSampleSteps; ++u)
    {
        const float s = float(u) * kSampleSpacing;
        for (uint32_t v = 0; v <= kSampleSteps; ++v)
        {
            const float t = float(v) * kSampleSpacing;
            const float x = (1.0f - s) * lowX + s * highX;
            const float y = (1.0f - t) * lowY + t * highY;
            // No weights are asked for (null); the result used here is limits, one entry per
            // child.
            if (polar)
                ComputePolarGradientBandWeights(data, nullptr, limits.Get(), scratch.Get(), x, y, true);
            else
                ComputeCartesianGradientBandWeights(data, nullptr, limits.Get(), scratch.Get(), x, y, true);
            for (uint32_t i = 0; i < n; ++i)
            {
                const int32_t limit = limits.Get()[i];
                // A negative entry names no neighbour and must not be used as a column. With n =
                // 4, child 2 limited by child 3 marks flag 2 * 4 + 3 = 11. Marking the same pair
                // again at later samples changes nothing, so the lists have no duplicates.
                if (limit >= 0)
                    flags.Get()[size_t(i) * n + uint32_t(limit)] = 1;
            }
        }
    }

    dynamic_array<uint32_t> gathered(kMemDynamicArray);
    bool complete = true;
    for (uint32_t i = 0; i < n; ++i)
    {
        gathered.clear();
        // Columns are visited in rising order, so each list is sorted by child index.
        for (uint32_t j = 0; j < n; ++j)
        {
            if (flags.Get()[size_t(i) * n + j] != 0)
                gathered.push_back(j);
        }
        MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        // Frees the list of an earlier run, since CopyArray would only drop the pointer; this
        // allows the precomputation to be repeated on the same data.
        Release(allocator, list.m_NeighborArray.Get());
        // The copy is evaluated before complete, so one failed list does not keep the later
        // children from getting theirs. A child that was never limited gets a null array and count
        // 0, which counts as success.
        complete = CopyArray<uint32_t>(list.m_NeighborArray, list.m_Count, uint32_t(gathered.size()), gathered.data(), allocator) && complete;
    }
    return complete;
}

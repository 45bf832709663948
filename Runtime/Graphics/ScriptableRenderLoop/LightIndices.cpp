// Light index counts, copies and the light index map over the per-object light lists.
#include "Runtime/Graphics/ScriptableRenderLoop/LightIndices.h"

#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"

#include <algorithm>

namespace
{
// Indices that fit in this many bytes are gathered on the stack.
constexpr size_t kStackIndexBytes = 1996;
}

// ScriptableCullResults::Cull calls this once the visible lights are known, so the map can be read
// before any SetLightIndexMap call. A negative count is taken as 0 and leaves the map empty.
void InitLightIndexMap(LightIndexMap& map, int32_t visibleLightCount)
{
    map.resize_uninitialized(size_t(std::max(visibleLightCount, 0)));
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = int32_t(i);
}

int32_t GetLightIndicesCount(PerObjectLightLists& lists)
{
    lists.Wait();
    return int32_t(lists.pairs.size());
}

bool FillLightIndices(PerObjectLightLists& lists, ComputeBuffer* buffer)
{
    lists.Wait();
    const size_t count = lists.pairs.size();
    // In 64 bits: neither the byte count nor the buffer's size may wrap.
    const uint64_t bytes = uint64_t(count) * 4u;
    // The sign tests come before the casts: a negative count or stride would turn into a huge
    // unsigned size and pass the comparison.
    if (buffer == nullptr || buffer->GetCount() < 0 || buffer->GetStride() < 0
        || bytes > uint64_t(uint32_t(buffer->GetCount())) * uint64_t(uint32_t(buffer->GetStride())))
    {
        KAVRI_REPORT(kFillLightIndicesBufferTooSmall, kLogModeError);
        return false;
    }
    // The buffer takes whole elements only: a last partial element is padded with zeros instead of
    // being left out.
    const uint64_t stride = uint64_t(std::max(buffer->GetStride(), 1));
    // 5 entries with a stride of 16 give (20 + 15) / 16 * 16 = 32 bytes. This cannot pass the
    // buffer's end, because the buffer is itself a whole number of elements and holds at least
    // bytes.
    const uint64_t uploadBytes = (bytes + stride - 1) / stride * stride;
    int32_t stackIndices[kStackIndexBytes / sizeof(int32_t)];
    dynamic_array<int32_t> heapIndices(kMemTempAlloc);
    int32_t* indices = stackIndices;
    // Rounded up to whole ints, since a stride that is no multiple of 4 can end the upload inside
    // one.
    const size_t slots = size_t((uploadBytes + 3) / 4);
    if (uploadBytes > kStackIndexBytes)
    {
        heapIndices.resize_uninitialized(slots);
        indices = heapIndices.data();
    }
    for (size_t k = 0; k < count; ++k)
        indices[k] = lists.pairs[k].lightIndex;
    // Neither the stack array nor the heap storage is initialised, so the padding has to be
    // written here.
    std::fill(indices + count, indices + slots, 0);
    buffer->SetData(indices, size_t(uploadBytes), 0);
    return true;
}

void SetLightIndexMap(PerObjectLightLists& lists, LightIndexMap& map, int32_t visibleLightCount, const int32_t* values, int32_t valueCount)
{
    const size_t lightCount = size_t(std::max(visibleLightCount, 0));
    const size_t given = values != nullptr ? std::min(size_t(std::max(valueCount, 0)), lightCount) : 0;
    map.resize_uninitialized(lightCount);
    std::copy(values, values + given, map.begin());
    std::fill(map.begin() + given, map.end(), -1);

    lists.Wait();
    const size_t oldCount = lists.pairs.size();
    if (oldCount == 0)
        return;
    // Where each old entry went (-1: dropped), and one more for the end.
    dynamic_array<int32_t> positions(kMemTempAlloc);
    positions.resize_uninitialized(oldCount + 1);
    // Made with the label of lists.pairs, so the storage swapped in below belongs to the same
    // label.
    dynamic_array<ObjectLightPair> kept(lists.pairs.get_memory_label());
    kept.reserve(oldCount);
    for (size_t k = 0; k < oldCount; ++k)
    {
        const ObjectLightPair& entry = lists.pairs[k];
        // The map applies to the number an entry holds now, so a second call works on the numbers
        // the first one gave. The range test covers entries beyond the map.
        const int32_t renumbered = entry.lightIndex >= 0 && size_t(entry.lightIndex) < lightCount ? map[size_t(entry.lightIndex)] : -1;
        if (renumbered < 0)
        {
            positions[k] = -1;
            continue;
        }
        positions[k] = int32_t(kept.size());
        kept.push_back(ObjectLightPair{renumbered, entry.importance});
    }
    positions[oldCount] = int32_t(kept.size());
    lists.pairs.swap(kept);

    if (lists.offsets.empty())
        return;
    // Reads the offsets while they are being rewritten: the loop must fetch offset n + 1 before
    // storing it. The clamp keeps the walk inside positions, and the off-screen bit is not carried
    // into the new offsets.
    const auto oldOffset = [&](size_t n) { return std::min<size_t>(lists.offsets[n] & ~kObjectLightsOffScreenBit, oldCount); };
    const size_t nodeCount = lists.offsets.size() - 1;
    uint32_t running = uint32_t(std::max(positions[oldOffset(0)], 0));
    uint32_t previousEnd = uint32_t(oldOffset(0));
    lists.offsets[0] = running;
    for (size_t n = 0; n < nodeCount; ++n)
    {
        // An offset lower than the one before it gives an empty range instead of counting entries
        // twice.
        const size_t end = std::max<size_t>(oldOffset(n + 1), previousEnd);
        uint32_t keptInNode = 0;
        for (size_t k = previousEnd; k < end; ++k)
            keptInNode += positions[k] >= 0 ? 1u : 0u;
        previousEnd = uint32_t(end);
        running += keptInNode;
        lists.offsets[n + 1] = running;
    }
}

// Mesh indices and sub-meshes: runs packed in sub-mesh order in one byte buffer of 16-bit or
// 32-bit indices, their validation, triangle lists and counts; and the bounds they cover.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/StripConversion.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Edits, reads and checks a mesh's index buffer and the sub-mesh records that divide it into runs.
// SetIndicesWithFlags checks its input, SetIndexRegion makes room and copies, and then the run's
// vertex range and bounds are worked out from the new indices. Writers call UnshareSharedData
// before they change shared data, while the load-time check edits the records in place. Readers
// find a run by its firstByte, and most limit its count to what the buffer holds. This loader
// copies bytes with memcpy, so an index may sit at an unaligned address.
uint32_t LoadIndex(const void* source, bool sixteenBit, uint32_t i)
{
    if (sixteenBit)
    {
        uint16_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(source) + size_t(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(source) + size_t(i) * 4, 4);
    return v;
}

// The largest of count indices, in one branch-free pass.
template<typename T>
uint32_t LargestIndexOf(const uint8_t* source, uint32_t count)
{
    T largest = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    // SSE2 compares signed lanes only: the indices are biased by the sign bit, compared, and the
    // bias taken off the result. Sixteen bytes a step, in four independent lanes of maxima.
    constexpr uint32_t kLanes = 16 / sizeof(T);
    // The four vectors are filled before the loop, so at least 32 indices of 16 bits or 16 of 32
    // bits are needed. Shorter runs are left to the scalar loop.
    if (count >= kLanes * 4)
    {
        // Flipping the top bit keeps unsigned order under a signed comparison: 0x0001 becomes
        // 0x8001 (-32767) and 0xFFFF becomes 0x7FFF (32767).
        const __m128i bias = sizeof(T) == 2 ? _mm_set1_epi16(int16_t(0x8000)) : _mm_set1_epi32(int32_t(0x80000000u));
        auto biased = [&](uint32_t at) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t(at) * sizeof(T))), bias);
        };
        auto maximum = [](__m128i a, __m128i b) {
            if constexpr (sizeof(T) == 2)
                return _mm_max_epi16(a, b);
            else
            {
                // SSE2 has no 32-bit maximum, so the comparison mask picks a where it is greater
                // and b elsewhere.
                const __m128i greater = _mm_cmpgt_epi32(a, b);
                return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
            }
        };
        __m128i m0 = biased(0), m1 = biased(kLanes), m2 = biased(kLanes * 2), m3 = biased(kLanes * 3);
        // i outlives the loop so that the scalar tail continues from it. With 70 indices of 16
        // bits, the vectors cover 0 to 63 and the tail reads 64 to 69.
        for (i = kLanes * 4; i + kLanes * 4 <= count; i += kLanes * 4)
        {
            m0 = maximum(m0, biased(i));
            m1 = maximum(m1, biased(i + kLanes));
            m2 = maximum(m2, biased(i + kLanes * 2));
            m3 = maximum(m3, biased(i + kLanes * 3));
        }
        alignas(16) T lanes[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(maximum(maximum(m0, m1), maximum(m2, m3)), bias));
        for (T v : lanes)
            largest = v > largest ? v : largest;
    }
#endif
    // Handles what the vectors left over, or the whole run when it is short or SSE2 is not
    // available. A count of 0 gives 0.
    for (; i < count; ++i)
    {
        T v;
        std::memcpy(&v, source + size_t(i) * sizeof(T), sizeof(T));
        largest = v > largest ? v : largest;
    }
    return largest;
}

// Grows a box point by point. The empty flag tells "no points yet" apart from a box that really
// lies at the origin.
struct BoxBuilder
{
    Vector3f min = Vector3f(0, 0, 0), max = Vector3f(0, 0, 0);
    bool empty = true;
    void Add(const Vector3f& p)
    {
        if (empty)
        {
            // The first point sets both corners. Starting from the zero corners instead would
            // stretch the box to the origin: points with x from 5 to 6 would give 0 to 6.
            min = max = p;
            empty = false;
            return;
        }
        min = Vector3f(p.x < min.x ? p.x : min.x, p.y < min.y ? p.y : min.y, p.z < min.z ? p.z : min.z);
        max = Vector3f(p.x > max.x ? p.x : max.x, p.y > max.y ? p.y : max.y, p.z > max.z ? p.z : max.z);
    }
    AABB ToAABB() const
    {
        if (empty)
            return AABB::zero;
        // An AABB is built from centre and half size: corners at x = 2 and x = 6 give centre 4 and
        // extent 2.
        return AABB((min + max) * 0.5f, (max - min) * 0.5f);
    }
};
}

// Reads in the mesh's own index format, so run must point into its index buffer. Indices supplied
// by a caller may have another width and go through LoadIndex with the kIndices16Bit flag instead.
uint32_t Mesh::IndexAt(const uint8_t* run, uint32_t i) const
{
    return LoadIndex(run, m_SharedData->indexFormat == kMeshIndexFormat16, i);
}

// Replaces one sub-mesh's indices. The checks come before the first change to the indices, so a
// false result leaves the old run in place. The flags say how wide the source indices are, which
// checks to skip and which derived data to refresh; the stored width follows the mesh's format.
bool Mesh::SetIndicesWithFlags(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags, uint32_t baseVertex)
{
    UnshareSharedData();
    // A null source is accepted for a count of 0, which empties the run, and for reserving room
    // that is filled later.
    if (indices == nullptr && count != 0 && (flags & kIndicesReserveOnly) == 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    if ((flags & (kIndicesReserveOnly | kIndicesSkipRangeCheck)) == 0)
    {
        const uint64_t vertexCount = GetVertexCount();
        const bool sixteenBit = (flags & kIndices16Bit) != 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The sum is taken in 64 bits, since 0xFFFFFFFF plus a base vertex of 1 would wrap to
            // 0 in 32 bits and pass. With 5 vertices, index 3 and base 1 pass (4), while base 2
            // fails (5).
            if (uint64_t(LoadIndex(indices, sixteenBit, i)) + baseVertex >= vertexCount)
            {
                char message[200];
                std::snprintf(message, sizeof(message),
                    "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                    int(count), int(vertexCount));
                ErrorStringObject(message, GetInstanceID());
                return false;
            }
        }
    }
    SetIndexRegion(subMesh, count, indices, topology, flags);
    SubMesh& target = m_SharedData->subMeshes[(flags & kIndicesWholeMeshRange) != 0 ? 0 : subMesh];
    // Stored before the recalculation below, because the bounds add it to each index and an empty
    // run has it reset to 0.
    target.baseVertex = baseVertex;
    if ((flags & kIndicesWholeMeshRange) != 0)
    {
        // The whole-mesh flag takes the range and box from the mesh itself, which saves a pass
        // over the indices.
        target.firstVertex = 0;
        target.vertexCount = GetVertexCount();
        target.localAABB = m_LocalAABB;
    }
    else
    {
        RecalculateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesKeepBounds) == 0)
            RecalculateSubMeshBounds(subMesh);
    }
    if ((flags & kIndicesMarkCollisionModified) != 0)
        m_CollisionMesh.MarkModified();
    MarkIndicesModified(false);
    return true;
}

// Resizes one run inside the packed buffer, moves the runs behind it and then copies the new
// indices. Take 16-bit runs of 3 and 4 indices, at bytes 0 and 6. Growing the first to 6 indices
// moves the 8 tail bytes from 6 to 12, makes the buffer 20 bytes long and sets the second run's
// firstByte to 12.
void Mesh::SetIndexRegion(uint32_t subMesh, uint32_t count, const void* source, int32_t topology, uint32_t flags)
{
    UnshareSharedData();
    SharedMeshData& data = *m_SharedData;
    SubMesh& run = data.subMeshes[subMesh];
    const uint32_t indexSize = GetIndexSize();
    const size_t oldBytes = size_t(run.indexCount) * indexSize;
    const size_t newBytes = size_t(count) * indexSize;
    // Start and old end are held within the buffer, so a record that reaches past it cannot make
    // the tail length wrap below zero.
    const size_t start = run.firstByte <= data.indexBuffer.size() ? run.firstByte : data.indexBuffer.size();
    const size_t oldEnd = start + oldBytes <= data.indexBuffer.size() ? start + oldBytes : data.indexBuffer.size();
    const size_t tail = data.indexBuffer.size() - oldEnd;
    if (newBytes <= oldEnd - start)
    {
        // An empty buffer's data pointer may be null, which memmove must not be given.
        if (tail != 0)
            std::memmove(data.indexBuffer.data() + start + newBytes, data.indexBuffer.data() + oldEnd, tail);
        data.indexBuffer.resize_uninitialized(start + newBytes + tail);
    }
    else
    {
        const size_t oldSize = data.indexBuffer.size();
        const size_t needed = start + newBytes + tail;
        // Capacity at least doubles when it runs out, so setting many sub-meshes one after another
        // does not reallocate each time.
        if (needed > data.indexBuffer.capacity())
            data.indexBuffer.reserve(needed > 2 * data.indexBuffer.capacity() ? needed : 2 * data.indexBuffer.capacity());
        data.indexBuffer.resize_uninitialized(needed);
        // The buffer could not grow. The old size is put back and the run's record is still
        // unchanged, so the records go on describing the bytes that are there.
        if (data.indexBuffer.size() != needed)
        {
            data.indexBuffer.resize_uninitialized(oldSize);
            return;
        }
        std::memmove(data.indexBuffer.data() + start + newBytes, data.indexBuffer.data() + oldEnd, tail);
        // Clears the bytes the run gained, so that a reserved run reads as index 0 there and not
        // as leftover tail data. Bytes the run already had keep their values until they are
        // overwritten.
        std::memset(data.indexBuffer.data() + start + (oldEnd - start), 0, newBytes - (oldEnd - start));
    }
    run.indexCount = count;
    run.topology = topology;
    run.firstByte = uint32_t(start);
    // Each later run starts where the one before it ends. Going upwards matters, because each step
    // uses the firstByte just written.
    for (size_t i = subMesh + 1; i < data.subMeshes.size(); ++i)
        data.subMeshes[i].firstByte = data.subMeshes[i - 1].firstByte + indexSize * data.subMeshes[i - 1].indexCount;
    if ((flags & kIndicesReserveOnly) != 0 || source == nullptr)
        return;
    uint8_t* out = data.indexBuffer.data() + start;
    const bool sourceSixteen = (flags & kIndices16Bit) != 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Source and stored widths are independent: 16-bit input widens into a 32-bit buffer, and
        // 32-bit input keeps only its low 16 bits in a 16-bit one.
        const uint32_t index = LoadIndex(source, sourceSixteen, i);
        if (indexSize == 4)
            std::memcpy(out + size_t(i) * 4, &index, 4);
        else
        {
            const uint16_t low = uint16_t(index);
            std::memcpy(out + size_t(i) * 2, &low, 2);
        }
    }
}

// Finds the span of vertices a run uses, without the base vertex: indices 2, 5, 3 give firstVertex
// 2 and vertexCount 4, although vertex 4 is unused. It reads indexCount entries without a limit,
// so the run must lie within the buffer.
void Mesh::RecalculateSubMeshVertexRange(uint32_t subMesh)
{
    UnshareSharedData();
    SubMesh& run = m_SharedData->subMeshes[subMesh];
    const uint8_t* indices = GetSubMeshIndexData(subMesh);
    if (run.indexCount == 0 || indices == nullptr)
    {
        run.baseVertex = run.indexCount == 0 ? 0 : run.baseVertex;
        run.firstVertex = 0;
        run.vertexCount = 0;
        return;
    }
    uint32_t low = 0xFFFFFFFFu, high = 0;
    for (uint32_t i = 0; i < run.indexCount; ++i)
    {
        const uint32_t index = IndexAt(indices, i);
        low = index < low ? index : low;
        high = index > high ? index : high;
    }
    run.firstVertex = low;
    run.vertexCount = high - low + 1;
}

// Adds empty sub-meshes at the end or drops the last ones together with their indices. A count of
// 0 leaves no sub-mesh at all, unlike Clear, which keeps one empty one. Bounds are recalculated on
// request only when the count does not shrink.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareSharedData();
    SharedMeshData& data = *m_SharedData;
    if (count == 0)
    {
        data.indexBuffer.clear_dealloc();
        data.subMeshes.clear_dealloc();
        return;
    }
    if (count < data.subMeshes.size())
    {
        // Runs are packed in order, so the first dropped run's start is also the end of the kept
        // indices.
        const size_t cut = data.subMeshes[count].firstByte;
        if (cut < data.indexBuffer.size())
            data.indexBuffer.resize_uninitialized(cut);
        data.subMeshes.resize_uninitialized(count);
        return;
    }
    while (data.subMeshes.size() < count)
    {
        SubMesh added;
        // An empty run starts at the buffer's end, which keeps the packing intact when indices are
        // set for it later.
        added.firstByte = uint32_t(data.indexBuffer.size());
        data.subMeshes.push_back(added);
    }
    if (recalculateBounds)
        RecalculateBounds();
}

// A change of format drops the indices instead of converting them and leaves one empty sub-mesh.
// Callers therefore choose the format before they set indices.
void Mesh::SetIndexFormat(uint32_t format)
{
    if (format == m_SharedData->indexFormat)
        return;
    UnshareSharedData();
    m_SharedData->subMeshes.clear_dealloc();
    m_SharedData->subMeshes.push_back(SubMesh());
    m_SharedData->indexBuffer.clear_dealloc();
    m_SharedData->indexFormat = format;
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareSharedData();
    SharedMeshData& data = *m_SharedData;
    data.subMeshes.clear_dealloc();
    data.subMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    data.indexBuffer.clear_dealloc();
    // Taken before the vertex data is emptied below, since the mask may be gone by the time
    // MarkIndicesModified needs the answer.
    const bool hadChannels = data.vertexData.GetChannelMask() != 0;
    if (data.vertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            data.vertexData.Resize(0, 0, 0, data.vertexData.GetStreamLayout(), kDefaultVertexChannelFormats);
        else
        {
            VertexData empty;
            // The replacement takes over the owner label before the swap, so later vertex
            // allocations stay under the same owner.
            empty.SetOwnerLabel(data.vertexData.GetOwnerLabel());
            data.vertexData.Swap(empty);
            m_DirtyFlags |= kDirtyVertexData;
        }
    }
    data.skin.clear_dealloc();
    data.skin2.clear_dealloc();
    data.skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
    MarkIndicesModified(hadChannels);
}

// A non-null result only means that the run starts inside the buffer. Callers must still limit the
// count to the bytes that follow.
const uint8_t* Mesh::GetSubMeshIndexData(uint32_t subMesh) const
{
    const SharedMeshData& data = *m_SharedData;
    if (subMesh >= data.subMeshes.size() || data.indexBuffer.empty() || data.subMeshes[subMesh].firstByte >= data.indexBuffer.size())
        return nullptr;
    return data.indexBuffer.data() + data.subMeshes[subMesh].firstByte;
}

// Appends to the list without clearing it, so several sub-meshes can be gathered in one. Lines and
// points return an error code and add nothing; the caller decides whether to report it.
int AppendSharedMeshTriangles(const SharedMeshData& data, dynamic_array<int32_t>& triangles, uint32_t subMesh, bool applyBaseVertex)
{
    if (subMesh >= data.subMeshes.size())
        return Mesh::kAppendTrianglesSubMeshOutOfRange;
    const SubMesh& run = data.subMeshes[subMesh];
    if (run.topology == kPrimitiveLines || run.topology == kPrimitiveLineStrip || run.topology == kPrimitivePoints)
        return Mesh::kAppendTrianglesNotTriangles;
    const bool sixteenBit = data.indexFormat != kMeshIndexFormat32;
    const uint8_t* indices = data.indexBuffer.empty() || run.firstByte >= data.indexBuffer.size() ? nullptr : data.indexBuffer.data() + run.firstByte;
    // A run that reaches past the buffer is read only as far as the buffer goes.
    const size_t available = indices == nullptr ? 0 : (data.indexBuffer.size() - run.firstByte) / (sixteenBit ? 2 : 4);
    const uint32_t count = run.indexCount < available ? run.indexCount : uint32_t(available);
    const int32_t base = applyBaseVertex ? int32_t(run.baseVertex) : 0;
    auto add = [&](uint32_t index) { triangles.push_back(int32_t(index) + base); };
    if (run.topology == kPrimitiveTriangles)
    {
        for (uint32_t i = 0; i < count; ++i)
            add(LoadIndex(indices, sixteenBit, i));
    }
    else if (run.topology == kPrimitiveTriangleStrip)
    {
        dynamic_array<uint32_t> list(kMemTempAlloc);
        if (sixteenBit)
        {
            // The strip is copied into a typed array first, because the converter takes a typed
            // pointer and the run is only a position in a byte buffer.
            dynamic_array<uint16_t> strip(kMemTempAlloc);
            strip.resize_uninitialized(count);
            if (count != 0)
                std::memcpy(strip.data(), indices, size_t(count) * 2);
            AppendStripAsTriangles16To32(strip.data(), count, list);
        }
        else
        {
            dynamic_array<uint32_t> strip(kMemTempAlloc);
            strip.resize_uninitialized(count);
            if (count != 0)
                std::memcpy(strip.data(), indices, size_t(count) * 4);
            AppendStripAsTriangles32(strip.data(), count, list);
        }
        for (uint32_t index : list)
            add(index);
    }
    else if (run.topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= count; q += 4)
        {
            const uint32_t a = LoadIndex(indices, sixteenBit, q), b = LoadIndex(indices, sixteenBit, q + 1), c = LoadIndex(indices, sixteenBit, q + 2), d = LoadIndex(indices, sixteenBit, q + 3);
            // A quad splits along its a-c diagonal with the winding kept: 4, 5, 6, 7 becomes 4, 5,
            // 6 and 4, 6, 7. One to three leftover indices are ignored.
            add(a), add(b), add(c), add(a), add(c), add(d);
        }
    }
    return Mesh::kAppendTrianglesSuccess;
}

int Mesh::AppendTriangles(dynamic_array<int32_t>& triangles, uint32_t subMesh, bool applyBaseVertex) const
{
    return AppendSharedMeshTriangles(*m_SharedData, triangles, subMesh, applyBaseVertex);
}

namespace
{
void ReportAppendResult(int result, int32_t instanceID)
{
    if (result == Mesh::kAppendTrianglesSubMeshOutOfRange)
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", instanceID);
    else if (result == Mesh::kAppendTrianglesNotTriangles)
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", instanceID);
}
}

// Clearing first means that a failed request leaves an empty list and not the caller's old
// content.
void Mesh::GetTriangles(dynamic_array<int32_t>& triangles, uint32_t subMesh, bool applyBaseVertex) const
{
    triangles.clear();
    ReportAppendResult(AppendTriangles(triangles, subMesh, applyBaseVertex), GetInstanceID());
}

// Base vertices are applied so that triangles of different sub-meshes all index the same vertex
// array. A sub-mesh of lines or points logs an error and is passed over, and the rest are still
// collected.
void Mesh::GetAllTriangles(dynamic_array<int32_t>& triangles) const
{
    triangles.clear();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        ReportAppendResult(AppendTriangles(triangles, s, true), GetInstanceID());
}

// Counts triangles across the sub-meshes in order and builds the complete list on each call, so
// its cost grows with the whole mesh. On false, outIndices is left untouched.
bool Mesh::GetTriangle(uint32_t triangleIndex, uint32_t outIndices[3]) const
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    GetAllTriangles(triangles);
    // Triangle 1 needs six entries and reads entries 3 to 5. The 64-bit product keeps a huge
    // triangleIndex from wrapping to a small number.
    if (uint64_t(triangles.size()) < 3 * (uint64_t(triangleIndex) + 1))
        return false;
    for (int k = 0; k < 3; ++k)
        outIndices[k] = uint32_t(triangles[size_t(triangleIndex) * 3 + k]);
    return true;
}

// Returns the run's indices as stored, in whatever topology, where GetTriangles converts them to a
// triangle list.
void Mesh::GetIndices(dynamic_array<int32_t>& indices, uint32_t subMesh, bool applyBaseVertex) const
{
    indices.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& run = m_SharedData->subMeshes[subMesh];
    const uint8_t* data = GetSubMeshIndexData(subMesh);
    if (data == nullptr)
        return;
    const size_t available = (m_SharedData->indexBuffer.size() - run.firstByte) / GetIndexSize();
    const uint32_t count = run.indexCount < available ? run.indexCount : uint32_t(available);
    for (uint32_t i = 0; i < count; ++i)
        indices.push_back(int32_t(IndexAt(data, i) + (applyBaseVertex ? run.baseVertex : 0)));
}

// Tells whether the stored indices, base vertex included, would stay in range with the given
// number of vertices. A mesh without indices fits any count, even 0.
bool Mesh::IndicesFitVertexCount(uint32_t vertexCount) const
{
    const SharedMeshData& data = *m_SharedData;
    if (data.indexBuffer.size() < GetIndexSize())
        return true;
    for (uint32_t s = 0; s < data.subMeshes.size(); ++s)
    {
        const SubMesh& run = data.subMeshes[s];
        const uint8_t* indices = GetSubMeshIndexData(s);
        if (indices == nullptr)
            continue;
        const size_t available = (data.indexBuffer.size() - run.firstByte) / GetIndexSize();
        const uint32_t count = run.indexCount < available ? run.indexCount : uint32_t(available);
        for (uint32_t i = 0; i < count; ++i)
            if (uint64_t(IndexAt(indices, i)) + run.baseVertex >= vertexCount)
                return false;
    }
    return true;
}

// Works from run lengths alone and reads no index. Quads count as two triangles each: 9 indices
// hold 2 whole quads and give 4.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& run : m_SharedData->subMeshes)
    {
        const uint32_t n = run.indexCount;
        switch (run.topology)
        {
            case kPrimitiveTriangles: total += n / 3; break;
            // The guard matters because n is unsigned: with one index, n - 2 would wrap to a huge
            // count.
            case kPrimitiveTriangleStrip: total += n >= 2 ? n - 2 : 0; break;
            case kPrimitiveQuads: total += (n / 4) * 2; break;
            case kPrimitiveLines: total += n / 2; break;
            case kPrimitiveLineStrip: total += n >= 1 ? n - 1 : 0; break;
            case kPrimitivePoints: total += n; break;
            default: break;
        }
    }
    return total;
}

uint32_t Mesh::CountTriangles() const
{
    uint32_t total = 0;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        const SubMesh& run = m_SharedData->subMeshes[s];
        if (run.topology == kPrimitiveTriangles)
            total += run.indexCount / 3;
        else if (run.topology == kPrimitiveTriangleStrip)
        {
            // Strips are really converted, so the total matches the triangles that AppendTriangles
            // delivers and not just the strip's length.
            dynamic_array<int32_t> triangles(kMemTempAlloc);
            AppendTriangles(triangles, s, false);
            total += uint32_t(triangles.size() / 3);
        }
    }
    return total;
}

// Bit n is set when some sub-mesh has topology n. The range test is needed because a shift by a
// negative amount or by 32 and more is undefined.
uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    for (const SubMesh& run : m_SharedData->subMeshes)
        if (run.topology >= 0 && run.topology < 32)
            mask |= 1u << run.topology;
    return mask;
}

// True only for 16-bit meshes whose runs each span at most 300 vertices with base vertex 0. The
// span comes from the stored vertexCount, so it counts unused vertices between the lowest and
// highest index too.
bool Mesh::HasSmallSubMeshes() const
{
    if (m_SharedData->indexFormat != kMeshIndexFormat16)
        return false;
    for (const SubMesh& run : m_SharedData->subMeshes)
        if (run.vertexCount > 300 || run.baseVertex != 0)
            return false;
    return true;
}

// Reverses the bytes of each index in place: 01 02 03 04 becomes 04 03 02 01. A second call undoes
// the first, and trailing bytes too few for an index stay as they are.
void Mesh::SwapIndexBytes()
{
    UnshareSharedData();
    dynamic_array<uint8_t>& bytes = m_SharedData->indexBuffer;
    const uint32_t size = GetIndexSize();
    for (size_t i = 0; i + size <= bytes.size(); i += size)
    {
        if (size == 4)
        {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
        else
            std::swap(bytes[i], bytes[i + 1]);
    }
}

// Boxes the vertices the run's indices name, so unused vertices do not widen it. Positions that
// are not floats of three or more components, or a run without data, give the zero box. It sends
// no notification, which is left to the callers.
void Mesh::ComputeSubMeshBounds(uint32_t subMesh)
{
    UnshareSharedData();
    SubMesh& run = m_SharedData->subMeshes[subMesh];
    const VertexData& vertices = m_SharedData->vertexData;
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    const uint8_t* indices = GetSubMeshIndexData(subMesh);
    BoxBuilder box;
    if (run.indexCount != 0 && indices != nullptr && vertices.GetDataPtr() != nullptr && position.format == kVertexFormatFloat &&
        position.dimension >= 3)
    {
        const uint8_t* base = vertices.GetChannelPointer(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        const size_t available = (m_SharedData->indexBuffer.size() - run.firstByte) / GetIndexSize();
        const uint32_t count = run.indexCount < available ? run.indexCount : uint32_t(available);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint64_t v = uint64_t(IndexAt(indices, i)) + run.baseVertex;
            // Indices past the vertices are never read: they may come from files.
            if (v >= vertices.GetVertexCount())
                continue;
            Vector3f p;
            std::memcpy(&p, base + size_t(v) * stride, sizeof(p));
            box.Add(p);
        }
    }
    run.localAABB = box.ToAABB();
}

// Sets the mesh's box from all vertices, used by an index or not, and then each sub-mesh's box
// from its own indices.
void Mesh::ComputeBounds()
{
    UnshareSharedData();
    const VertexData& vertices = m_SharedData->vertexData;
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    BoxBuilder box;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (vertexCount != 0 && vertices.GetDataPtr() != nullptr && position.format == kVertexFormatFloat && position.dimension >= 3)
    {
        const uint8_t* base = vertices.GetChannelPointer(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        auto at = [&](uint32_t v) {
            Vector3f p;
            std::memcpy(&p, base + size_t(v) * stride, sizeof(p));
            return p;
        };
        for (uint32_t v = 0; v < vertexCount; ++v)
            box.Add(at(v));
        // The box also takes in each moved vertex at its full offset: a vertex at x = 1 with an
        // offset of 2 extends it to 3. Offsets are taken one at a time, not summed across shapes,
        // and only the mesh's box includes them.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
            if (delta.index < vertexCount)
                box.Add(at(delta.index) + delta.vertex);
    }
    m_LocalAABB = vertexCount != 0 ? box.ToAABB() : AABB::zero;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        ComputeSubMeshBounds(s);
}

// Computing and notifying are separate so that the whole mesh, with all its sub-meshes, causes a
// single notification.
void Mesh::RecalculateBounds()
{
    ComputeBounds();
    NotifyBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    ComputeSubMeshBounds(subMesh);
    NotifyBoundsChanged();
}

// Replaces only the mesh's own box; the sub-mesh boxes keep their values.
void Mesh::SetBounds(const AABB& aabb)
{
    m_LocalAABB = aabb;
    NotifyBoundsChanged();
}

// Empties runs whose bytes or vertices fall outside the loaded data and returns how many there
// were. The sub-meshes themselves stay, so the numbering of the others does not shift.
uint32_t Mesh::ValidateSubMeshesAfterLoad()
{
    SharedMeshData& data = *m_SharedData;
    const uint64_t bufferSize = data.indexBuffer.size();
    const uint32_t indexSize = GetIndexSize();
    const uint64_t vertexCount = data.vertexData.GetVertexCount();
    uint32_t emptied = 0;
    for (uint32_t s = 0; s < data.subMeshes.size(); ++s)
    {
        SubMesh& run = data.subMeshes[s];
        if (run.indexCount == 0)
            continue;
        // The end is computed in 64 bits, because 0x80000000 indices of 2 bytes would wrap to 0 in
        // 32. This test must pass before the scan below, which reads the whole run.
        bool valid = run.firstByte % indexSize == 0 && uint64_t(run.firstByte) + uint64_t(run.indexCount) * indexSize <= bufferSize;
        if (valid)
        {
            const uint8_t* indices = data.indexBuffer.data() + run.firstByte;
            // Only the largest index matters: if it plus the base vertex is in range, so are the
            // others.
            const uint32_t largest = indexSize == 2 ? LargestIndexOf<uint16_t>(indices, run.indexCount) : LargestIndexOf<uint32_t>(indices, run.indexCount);
            valid = uint64_t(largest) + run.baseVertex < vertexCount;
        }
        if (valid)
            continue;
        char message[160];
        std::snprintf(message, sizeof(message), "Mesh sub-mesh %u lies outside the index or vertex data and was emptied", s);
        ErrorStringObject(message, GetInstanceID());
        // The emptied run keeps its start, limited to the buffer's end, because SetSubMeshCount
        // cuts the buffer at firstByte. A start of 0 would make it drop the kept runs' indices as
        // well.
        const uint32_t firstByte = run.firstByte <= bufferSize ? run.firstByte : uint32_t(bufferSize);
        run = SubMesh();
        run.firstByte = firstByte;
        ++emptied;
    }
    return emptied;
}

/*
 * Keeps a vertex buffer together with the channel and stream descriptors that say where each
 * attribute lies in it. ComputeLayout derives those descriptors from channel masks and formats;
 * construction from a source, Resize and ApplyStoredChannels all go through it, and vertices move
 * between differing layouts through CopyVertexChannels. Stored data is loaded in a fixed order:
 * with the vertex count already set, ApplyStoredChannels builds the layout, PrepareStoredData
 * supplies the buffer to fill, and ValidateStoredData checks that the bytes cover the layout. The
 * buffer may also belong to someone else, which a flag records so that it is not freed here.
 */
#include "Runtime/Meshes/VertexData.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexFormatConversion.h"

#include <cstring>

namespace
{
const char kUnknownChannelCount[] = "Unknown shader channel count";
const char kInvalidDescriptor[] = "Vertex data has a channel descriptor outside the format, dimension or stream tables";
const char kDataTooSmall[] = "Vertex data is smaller than its vertex layout";
const char kLayoutTooLarge[] = "Vertex data layout is too large";

// The product is cut to one byte, as in ChannelInfo::GetByteSize, so both agree. With at most four
// components of at most 4 bytes the largest result is 16.
uint32_t ChannelByteSize(uint8_t format, uint8_t dimension)
{
    return uint8_t(GetVertexComponentByteSize(format) * dimension);
}

// Going through memcpy allows source and destination at any alignment. byteSize must be a multiple
// of the unit, or the last step would run past the element.
template<typename Unit>
void CopyElements(uint8_t* destination, const uint8_t* source, uint32_t byteSize)
{
    for (uint32_t i = 0; i < byteSize; i += sizeof(Unit))
    {
        Unit u;
        std::memcpy(&u, source + i, sizeof(Unit));
        std::memcpy(destination + i, &u, sizeof(Unit));
    }
}

// Picks the widest unit that divides the size: 12 bytes go as three words, 6 as three half words,
// 3 as single bytes. A size of 0 copies nothing.
void CopyElement(uint8_t* destination, const uint8_t* source, uint32_t byteSize)
{
    if (byteSize % 4 == 0)
        CopyElements<uint32_t>(destination, source, byteSize);
    else if (byteSize % 2 == 0)
        CopyElements<uint16_t>(destination, source, byteSize);
    else
        CopyElements<uint8_t>(destination, source, byteSize);
}
}

// Returns null when the allocation fails. The padding after the data is zeroed in both cases, but
// without clearData the first dataSize bytes are undefined until the caller writes them.
uint8_t* AllocateVertexDataBuffer(uint32_t dataSize, bool clearData)
{
    const size_t size = size_t(dataSize) + kVertexDataPadding;
    uint8_t* buffer = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemVertexData, size, kVertexDataAlignment));
    if (buffer != nullptr)
    {
        if (clearData)
            std::memset(buffer, 0, size);
        else
            std::memset(buffer + dataSize, 0, kVertexDataPadding);
    }
    return buffer;
}

// Keeps the smaller of the two sizes and zeroes everything after it. Growing from 100 to 160
// clears from byte 100 to the end of the padding; shrinking from 160 to 100 clears the padding,
// which lies where vertex bytes were. On null, Resize goes on using its old pointer.
uint8_t* ReallocateVertexDataBuffer(uint8_t* buffer, uint32_t oldDataSize, uint32_t newDataSize)
{
    const size_t size = size_t(newDataSize) + kVertexDataPadding;
    uint8_t* grown = static_cast<uint8_t*>(
        KavriRealloc(buffer, size, kVertexDataAlignment, kMemVertexData, kAllocateOptionNone, __FILE__, __LINE__));
    if (grown == nullptr)
        return nullptr;
    const uint32_t keep = oldDataSize < newDataSize ? oldDataSize : newDataSize;
    std::memset(grown + keep, 0, size - keep);
    return grown;
}

void FreeVertexDataBuffer(uint8_t* buffer)
{
    KAVRI_FREE(kMemVertexData, buffer);
}

// The low five bits keep their places and bit 5 moves to the tangent bit, so 0x21 becomes 0x81 and
// 0x3F becomes 0x9F. Higher bits are dropped.
uint32_t ConvertLegacyChannelMask(uint32_t legacyMask)
{
    return (legacyMask & 0x1Fu) | ((legacyMask & 0x20u) != 0 ? 1u << kShaderChannelTangent : 0u);
}

// The empty state: no channels, no buffer, and batchable because absent channels do not prevent
// it. The other constructors start from here, so ComputeLayout finds no earlier channels to keep.
VertexData::VertexData()
    : m_Channels(), m_Streams(), m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0),
      m_Batchable(true), m_ExternalData(false), m_OwnerLabel(kMemVertexData)
{
}

// Copies the chosen channels of source into a new buffer with the given layout. If the layout is
// rejected the object stays empty; if the allocation fails the layout is set but the data pointer
// is null.
VertexData::VertexData(const VertexData& source, uint32_t channels, const VertexStreamLayout& streams,
    const VertexChannelFormats& formats, MemLabel label)
    : VertexData()
{
    m_OwnerLabel = label;
    if (!ComputeLayout(source.m_VertexCount, channels, 0, streams, formats))
        return;
    m_Data = AllocateVertexDataBuffer(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    const bool sameDescription = std::memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0 &&
        std::memcmp(m_Streams, source.m_Streams, sizeof(m_Streams)) == 0;
    // Equal layouts allow one block copy. Otherwise the copy goes channel by channel, and the mask
    // leaves out requested channels that no stream took.
    if (m_DataSize == source.m_DataSize && channels == source.m_CurrentChannels && sameDescription)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannels(m_VertexCount, channels & m_CurrentChannels, source.m_Streams, source.m_Channels, source.m_Data,
            m_Streams, m_Channels, m_Data);
}

// Takes streams and formats from source, so requesting a channel that source lacks adds nothing:
// none of its stream masks names it.
VertexData::VertexData(const VertexData& source, uint32_t channels, MemLabel label)
    : VertexData(source, channels, source.GetStreamLayout(), source.GetChannelFormats(), label)
{
}

// Builds the layout in locals and writes the members only once every check has passed, so a false
// result leaves the object as it was. A channel in both channelsToSet and channelsToRemove stays,
// because the set mask is applied last. No buffer is touched; callers have to bring the data in
// line.
bool VertexData::ComputeLayout(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
    const VertexStreamLayout& streams, const VertexChannelFormats& formats)
{
    const uint32_t finalSet = (channelsToSet | (m_CurrentChannels & ~channelsToRemove)) & kShaderChannelAllMask;
    ChannelInfo channels[kShaderChannelCount] = {};
    StreamInfo streamInfos[kMaxVertexStreams] = {};
    uint64_t total = 0;
    uint32_t vertexSize = 0;
    uint32_t current = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const uint32_t mask = finalSet & streams.channelMasks[s];
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            // A channel that is merely kept uses its present format; its entry in formats is
            // ignored.
            const ChannelFormat f = (channelsToSet & (1u << c)) != 0
                ? formats.channels[c]
                : ChannelFormat{m_Channels[c].format, m_Channels[c].dimension};
            channels[c] = ChannelInfo{uint8_t(s), uint8_t(stride), f.format, f.dimension};
            stride += ChannelByteSize(f.format, f.dimension);
        }
        // Offset and stride are stored in one byte each. An offset cut short in the loop above
        // never reaches the members, because such a stride is rejected here.
        if (stride > 255)
            return false;
        streamInfos[s].channelMask = mask;
        streamInfos[s].stride = uint8_t(stride);
        if (mask != 0)
        {
            // Streams start on 16-byte boundaries: three vertices of 12 bytes end at 36, so the
            // next stream starts at 48. The sums are 64-bit, so a huge vertex count is caught
            // below instead of wrapping.
            const uint64_t start = (total + 15) & ~uint64_t(15);
            streamInfos[s].offset = uint32_t(start);
            total = start + uint64_t(vertexCount) * stride;
            // Leaves room for the padding, so that data size plus padding still fits 32 bits.
            if (total > 0xFFFFFFFFu - kVertexDataPadding)
                return false;
        }
        vertexSize += stride;
        current |= mask;
    }
    // A channel of the final set that no stream takes is dropped.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((current & (1u << c)) == 0)
            channels[c] = ChannelInfo{};
    std::memcpy(m_Channels, channels, sizeof(m_Channels));
    std::memcpy(m_Streams, streamInfos, sizeof(m_Streams));
    m_VertexSize = vertexSize;
    m_CurrentChannels = current;
    m_VertexCount = vertexCount;
    m_DataSize = uint32_t(total);
    UpdateBatchable();
    return true;
}

// Position, normal and tangent must each be Float or absent, and the texcoords together must fill
// whole words. The sum counts, not the single channel: one Float16 texcoord of three components (6
// bytes) fails, two of them (12 bytes) pass. The color format plays no part.
void VertexData::UpdateBatchable()
{
    auto floatOrAbsent = [this](int c) { return m_Channels[c].dimension == 0 || m_Channels[c].format == kVertexFormatFloat; };
    uint32_t texCoordBytes = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        texCoordBytes += m_Channels[c].GetByteSize();
    m_Batchable = floatOrAbsent(kShaderChannelVertex) && floatOrAbsent(kShaderChannelNormal) &&
        floatOrAbsent(kShaderChannelTangent) && texCoordBytes % 4 == 0;
}

// Changes vertex count and layout while keeping the vertices and channels common to old and new.
// An owned buffer with an unchanged layout is reallocated; otherwise a new buffer is filled by
// conversion. On false, the old layout and data are still in place.
bool VertexData::Resize(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
    const VertexStreamLayout& streams, const VertexChannelFormats& formats, bool clearNewBytes)
{
    // Saved before ComputeLayout overwrites the members: the copy needs the old layout to read the
    // old buffer, and a failed allocation needs it to roll back.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldVertexSize = m_VertexSize;
    const uint32_t oldDataSize = m_DataSize;
    const uint32_t oldCurrent = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const bool oldBatchable = m_Batchable;
    uint8_t* oldData = m_Data;
    const bool oldExternal = m_ExternalData;

    if (!ComputeLayout(vertexCount, channelsToSet, channelsToRemove, streams, formats))
    {
        ErrorString(kLayoutTooLarge);
        return false;
    }
    // m_Data is not restored because it is assigned only after an allocation has succeeded.
    auto restore = [&]() {
        std::memcpy(m_Channels, oldChannels, sizeof(oldChannels));
        std::memcpy(m_Streams, oldStreams, sizeof(oldStreams));
        m_VertexSize = oldVertexSize;
        m_DataSize = oldDataSize;
        m_CurrentChannels = oldCurrent;
        m_VertexCount = oldCount;
        m_Batchable = oldBatchable;
    };
    // The new layout stays in force without a buffer, so vertices can be added later in the same
    // formats.
    if (vertexCount == 0)
    {
        FreeData();
        return true;
    }
    // Stream offsets are compared too, and they can move with the vertex count. Going from 3 to 5
    // vertices of 12 bytes shifts a second stream from 48 to 64, so its data must be copied to the
    // new place, not just extended.
    const bool sameLayout = std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0;
    if (oldData != nullptr && sameLayout && !oldExternal)
    {
        // Bytes gained here are zeroed by the reallocation whatever clearNewBytes says.
        if (m_DataSize != oldDataSize)
        {
            uint8_t* resized = ReallocateVertexDataBuffer(oldData, oldDataSize, m_DataSize);
            if (resized == nullptr)
            {
                restore();
                return false;
            }
            m_Data = resized;
        }
        return true;
    }
    // With clearNewBytes false, added vertices and channels hold undefined bytes until the caller
    // fills them.
    uint8_t* buffer = AllocateVertexDataBuffer(m_DataSize, clearNewBytes);
    if (buffer == nullptr)
    {
        restore();
        return false;
    }
    if (oldData != nullptr)
    {
        // Copies only the vertices and channels that exist on both sides, and frees the old buffer
        // afterwards, as it is the source. An external buffer is left to its owner.
        const uint32_t count = oldCount < vertexCount ? oldCount : vertexCount;
        CopyVertexChannels(count, oldCurrent & m_CurrentChannels, oldStreams, oldChannels, oldData, m_Streams, m_Channels, buffer);
        if (!oldExternal)
            FreeVertexDataBuffer(oldData);
    }
    m_Data = buffer;
    m_ExternalData = false;
    return true;
}

// Zeroes the alignment gaps, such as bytes 36 to 47 between a 36-byte stream and the next one, and
// any tail after the last stream. It relies on stream offsets rising with the stream index, as
// ComputeLayout lays them out.
void VertexData::ClearBytesBetweenStreams()
{
    if (m_Data == nullptr)
        return;
    uint64_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (m_Streams[s].channelMask == 0)
            continue;
        if (m_Streams[s].offset > end)
            std::memset(m_Data + end, 0, size_t(m_Streams[s].offset - end));
        end = uint64_t(m_Streams[s].offset) + uint64_t(m_VertexCount) * m_Streams[s].stride;
    }
    if (end < m_DataSize)
        std::memset(m_Data + end, 0, size_t(m_DataSize - end));
}

// Describes caller-owned memory as one tightly packed channel in stream 0. Nothing is copied, so
// the memory must outlive its use here. Other descriptors and an earlier buffer are neither
// cleared nor freed, so the object should be empty beforehand.
void VertexData::AttachSingleChannel(void* externalData, uint32_t vertexCount, int channel, ChannelFormat format)
{
    const uint32_t size = ChannelByteSize(format.format, format.dimension);
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].offset = 0;
    m_Streams[0].stride = uint8_t(size);
    m_VertexSize = size;
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * size;
    m_Data = static_cast<uint8_t*>(externalData);
    // Keeps FreeData from releasing the memory and makes Resize move to a buffer of its own unless
    // the new count is zero.
    m_ExternalData = true;
    UpdateBatchable();
}

// Drops the buffer but leaves layout, vertex count and data size alone; PrepareStoredData reads
// the size after this call.
void VertexData::FreeData()
{
    if (m_Data != nullptr && !m_ExternalData)
        FreeVertexDataBuffer(m_Data);
    m_Data = nullptr;
    m_ExternalData = false;
}

// Returns to the empty state, except that the owner label is kept.
void VertexData::Clear()
{
    FreeData();
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    UpdateBatchable();
}

// Exchanges the raw bytes, so the buffer, its external flag and the owner label travel together
// and no vertex is copied. This holds only while no member points into the object itself.
void VertexData::Swap(VertexData& other)
{
    uint8_t bytes[sizeof(VertexData)];
    std::memcpy(bytes, static_cast<void*>(this), sizeof(VertexData));
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(VertexData));
    std::memcpy(static_cast<void*>(&other), bytes, sizeof(VertexData));
}

VertexStreamLayout VertexData::GetStreamLayout() const
{
    VertexStreamLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Absent channels come out with dimension 0. Together with GetStreamLayout this gives the present
// layout in the form that Resize and the constructors take.
VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats.channels[c] = ChannelFormat{m_Channels[c].format, m_Channels[c].dimension};
    return formats;
}

// Counts the streams that hold channels, so with streams 0 and 2 in use the result is 2 and must
// not serve as an upper index.
int VertexData::GetActiveStreamCount() const
{
    int count = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        count += m_Streams[s].channelMask != 0 ? 1 : 0;
    return count;
}

int VertexData::GetStreamIndex(int channel) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if ((m_Streams[s].channelMask & (1u << channel)) != 0)
            return s;
    return -1;
}

// Points at the channel in vertex 0; later vertices follow at the stride of its stream. Null when
// there is no buffer or the channel is absent.
uint8_t* VertexData::GetChannelPointer(int channel) const
{
    if (m_Data == nullptr || m_Channels[channel].dimension == 0)
        return nullptr;
    return m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
}

// The table maps old to new: with {2, 0, 1} old vertex 0 moves to slot 2. This is the opposite
// direction to RemapVertexDataChannels. Targets beyond the vertex count are skipped, and if two
// vertices share a target the later one wins. A failed allocation leaves the vertices as they
// were.
void VertexData::ReorderVertices(const uint32_t* newIndexOfOldVertex)
{
    if (m_Data == nullptr)
        return;
    uint8_t* buffer = AllocateVertexDataBuffer(m_DataSize);
    if (buffer == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_CurrentChannels & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = m_Channels[c];
        const StreamInfo& stream = m_Streams[info.stream];
        const uint32_t size = info.GetByteSize();
        for (uint32_t k = 0; k < m_VertexCount; ++k)
        {
            const uint32_t target = newIndexOfOldVertex[k];
            if (target >= m_VertexCount)
                continue;
            CopyElement(buffer + stream.offset + info.offset + size_t(target) * stream.stride,
                m_Data + stream.offset + info.offset + size_t(k) * stream.stride, size);
        }
    }
    // FreeData also resets the external flag, so the new buffer is owned even if the old one was
    // not.
    FreeData();
    m_Data = buffer;
}

// Reverses the bytes of each Float and Float16 component in place, so 00 00 80 3F becomes 3F 80 00
// 00; other formats keep their bytes. A second call restores the first state.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.stride == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + size_t(v) * stream.stride;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels[c];
                uint8_t* p = vertex + info.offset;
                if (info.format == kVertexFormatFloat)
                {
                    for (int k = 0; k < info.dimension; ++k, p += 4)
                    {
                        std::swap(p[0], p[3]);
                        std::swap(p[1], p[2]);
                    }
                }
                else if (info.format == kVertexFormatFloat16)
                {
                    for (int k = 0; k < info.dimension; ++k, p += 2)
                        std::swap(p[0], p[1]);
                }
            }
        }
    }
}

// Rebuilds the layout from stored descriptors for the vertex count already in the object. Only
// stream, format and dimension are used; stored offsets are ignored because ComputeLayout works
// them out again. It allocates nothing.
void VertexData::ApplyStoredChannels(uint32_t storedChannels, const ChannelInfo* descriptors, uint32_t descriptorCount)
{
    ChannelInfo channels[kShaderChannelCount] = {};
    // This mask counts only when no descriptor has a dimension; otherwise the channels found
    // present replace it.
    m_CurrentChannels = storedChannels;
    if (descriptorCount == 8)
        std::memcpy(channels, descriptors, sizeof(channels));
    else if (descriptorCount == 6)
    {
        // The six-channel form: vertex, normal, color, texcoord0, texcoord1, tangent.
        for (int c = 0; c < 5; ++c)
            channels[c] = descriptors[c];
        channels[kShaderChannelTangent] = descriptors[5];
        if (channels[kShaderChannelColor].format == kVertexFormatColor)
            channels[kShaderChannelColor].dimension = 4;
    }
    else if (descriptorCount == 0)
        m_CurrentChannels = ConvertLegacyChannelMask(storedChannels);
    else
    {
        ErrorString(kUnknownChannelCount);
        m_CurrentChannels = 0;
        // Falls back on the descriptors the object already has. If it has none, the zero mask
        // leads to an empty layout.
        std::memcpy(channels, m_Channels, sizeof(channels));
    }

    VertexStreamLayout streams = {};
    VertexChannelFormats formats = {};
    uint32_t present = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = channels[c];
        if (info.dimension == 0)
            continue;
        // What later code indexes by must lie inside its table.
        if (info.format >= kVertexChannelFormatCount || info.dimension > 4 || info.stream >= kMaxVertexStreams)
        {
            ErrorString(kInvalidDescriptor);
            // Clearing also sets the vertex count and channels to zero, so PrepareStoredData hands
            // out no buffer and ValidateStoredData reports no second error.
            Clear();
            return;
        }
        present |= 1u << c;
        streams.channelMasks[info.stream] |= 1u << c;
        formats.channels[c] = ChannelFormat{info.format, info.dimension};
    }
    bool ok;
    // Removing the complement of present discards channels held before. Without usable
    // descriptors, the mask alone selects channels in the default formats, all in stream 0.
    if (present != 0)
        ok = ComputeLayout(m_VertexCount, present, ~present, streams, formats);
    else
        ok = ComputeLayout(m_VertexCount, m_CurrentChannels, ~m_CurrentChannels, kDefaultVertexStreamLayout,
            kDefaultVertexChannelFormats);
    if (!ok)
    {
        ErrorString(kLayoutTooLarge);
        Clear();
    }
}

// Returns the buffer to read byteCount bytes into, or null when the reader must skip them. More
// bytes than the layout needs are accepted and kept.
uint8_t* VertexData::PrepareStoredData(uint32_t byteCount, bool readerFillsEveryByte)
{
    FreeData();
    const uint32_t layoutSize = m_DataSize;
    // Reset before the checks, so that a null result never leaves a size without a buffer.
    m_DataSize = 0;
    // Data that cannot hold the layout is never allocated: the bytes are skipped.
    if (byteCount < layoutSize || byteCount > 0xFFFFFFFFu - kVertexDataPadding)
        return nullptr;
    // Bytes that no channel describes (none stored, or a rejected layout) are skipped too.
    if (byteCount == 0 || m_CurrentChannels == 0)
        return nullptr;
    // Cleared first unless the reader promises to fill it, so that a partial read leaves zeros.
    m_Data = AllocateVertexDataBuffer(byteCount, !readerFillsEveryByte);
    if (m_Data != nullptr)
        m_DataSize = byteCount;
    return m_Data;
}

// Finds the furthest end of the used streams and clears the object if the stored bytes do not
// reach it. Three vertices with a 12-byte stream at 0 and a 4-byte stream at 48 need 48 + 12 = 60
// bytes.
void VertexData::ValidateStoredData(uint32_t byteCount)
{
    uint64_t needed = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_Streams[s].channelMask != 0)
        {
            const uint64_t end = uint64_t(m_Streams[s].offset) + uint64_t(m_VertexCount) * m_Streams[s].stride;
            needed = end > needed ? end : needed;
        }
    if (needed == 0)
    {
        // No vertex bytes are described: keep whatever was stored (or nothing).
        return;
    }
    if (m_Data == nullptr || uint64_t(byteCount) < needed)
    {
        ErrorString(kDataTooSmall);
        Clear();
    }
}

// Does nothing if either side has no buffer. vertexCount is passed on unchecked, so it must not
// exceed the vertices of either side.
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    if (source.GetDataPtr() == nullptr || destination.GetDataPtr() == nullptr)
        return;
    CopyVertexChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
        destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}

// Resets the chosen channels for a range of vertices, which must lie inside the buffer. Only the
// channel's own bytes are written, so interleaved neighbors keep their values.
void ClearVertexChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexData& vertexData)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        uint8_t* p = vertexData.GetChannelPointer(c);
        if (p == nullptr)
            continue;
        const uint32_t stride = vertexData.GetChannelStride(c);
        const uint32_t size = vertexData.GetChannel(c).GetByteSize();
        // Color bytes become 0xFF, opaque white in the four-component Color format; other channels
        // become zero.
        const uint8_t fill = c == kShaderChannelColor ? 0xFF : 0;
        for (uint32_t v = firstVertex; v < firstVertex + vertexCount; ++v)
            std::memset(p + size_t(v) * stride, fill, size);
    }
}

// New vertex i is taken from old vertex indices[i], so {0, 0, 2} duplicates vertex 0 and drops
// vertex 1. The result is built in a local and swapped in at the end; if Resize fails, vertexData
// is unchanged.
void RemapVertexDataChannels(const uint32_t* indices, uint32_t newVertexCount, VertexData& vertexData)
{
    VertexData remapped;
    // Set before the swap, which exchanges labels too; otherwise vertexData would end up with the
    // default label.
    remapped.SetOwnerLabel(vertexData.GetOwnerLabel());
    if (!remapped.Resize(newVertexCount, vertexData.GetChannelMask(), 0, vertexData.GetStreamLayout(), vertexData.GetChannelFormats()))
        return;
    const uint32_t oldCount = vertexData.GetVertexCount();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!vertexData.HasChannel(c) || vertexData.GetDataPtr() == nullptr || remapped.GetDataPtr() == nullptr)
            continue;
        const uint8_t* source = vertexData.GetChannelPointer(c);
        uint8_t* destination = remapped.GetChannelPointer(c);
        const uint32_t sourceStride = vertexData.GetChannelStride(c);
        const uint32_t destinationStride = remapped.GetChannelStride(c);
        // One size serves both sides, because the local was given the same formats.
        const uint32_t size = vertexData.GetChannel(c).GetByteSize();
        for (uint32_t i = 0; i < newVertexCount; ++i)
        {
            // A bad index is reported once for each present channel, and its slot is skipped while
            // the remaining vertices are still copied.
            const uint32_t k = indices[i];
            if (k < oldCount)
                CopyElement(destination + size_t(i) * destinationStride, source + size_t(k) * sourceStride, size);
            else
                ErrorString("Index out of range in RemapVertexDataChannels()");
        }
    }
    remapped.Swap(vertexData);
}

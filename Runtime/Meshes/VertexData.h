// A mesh's vertex storage: up to eight channels in up to four interleaved streams inside one
// heap buffer (label "VertexData", 32-byte aligned, 16 zero bytes past the data), with layout
// changes that keep the old contents and its serialized form.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

class StreamReadTransfer;
class StreamReadTransferSwapped;

// Byte size of the buffer readers may touch beyond the last vertex.
inline constexpr uint32_t kVertexDataPadding = 16;
inline constexpr size_t kVertexDataAlignment = 32;

// Zeroed buffers of size + kVertexDataPadding; null when the allocation fails. With clearData
// false only the padding is zeroed, for callers that write every data byte themselves.
uint8_t* AllocateVertexDataBuffer(uint32_t dataSize, bool clearData = true);
// Keeps the old bytes and zero-fills from oldDataSize to newDataSize + padding.
uint8_t* ReallocateVertexDataBuffer(uint8_t* buffer, uint32_t oldDataSize, uint32_t newDataSize);
void FreeVertexDataBuffer(uint8_t* buffer);

// The six-channel numbering of older data: bits 0-4 stay, bit 5 (the tangent) moves to bit 7.
uint32_t ConvertLegacyChannelMask(uint32_t legacyMask);

class VertexData
{
public:
    VertexData();
    VertexData(const VertexData& source, uint32_t channels, const VertexStreamLayout& streams,
        const VertexChannelFormats& formats, MemLabel label);
    VertexData(const VertexData& source, uint32_t channels, MemLabel label);
    ~VertexData() { FreeData(); }
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    static const char* GetTypeString() { return "VertexData"; }

    // Recomputes the description without touching the buffer; false (and nothing changed) when
    // the layout's byte count does not fit in 32 bits.
    bool ComputeLayout(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
        const VertexStreamLayout& streams, const VertexChannelFormats& formats);
    // The one operation that changes the layout or the vertex count of live vertex data; false
    // when the layout is too large or the buffer cannot be allocated (the data is then left as it was).
    // clearNewBytes false leaves a newly allocated buffer uncleared (the padding past its end is
    // zeroed all the same), for a caller that writes every channel of every vertex and then calls
    // ClearBytesBetweenStreams.
    bool Resize(uint32_t vertexCount, uint32_t channelsToSet, uint32_t channelsToRemove,
        const VertexStreamLayout& streams, const VertexChannelFormats& formats, bool clearNewBytes = true);
    // Zeroes the bytes no channel covers: the alignment gaps in front of each stream.
    void ClearBytesBetweenStreams();
    // Describes caller-owned memory holding one tightly packed channel; never freed through this.
    void AttachSingleChannel(void* externalData, uint32_t vertexCount, int channel, ChannelFormat format);
    void FreeData();
    void Deallocate() { FreeData(); }
    // Frees the buffer and forgets every channel and vertex.
    void Clear();
    void Swap(VertexData& other);

    VertexStreamLayout GetStreamLayout() const;
    VertexChannelFormats GetChannelFormats() const;
    int GetActiveStreamCount() const;
    int GetStreamIndex(int channel) const;

    void ReorderVertices(const uint32_t* newIndexOfOldVertex);
    void SwapEndianness();

    const ChannelInfo* GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return m_Channels[channel].dimension != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsBatchable() const { return m_Batchable; }
    MemLabel GetOwnerLabel() const { return m_OwnerLabel; }
    void SetOwnerLabel(MemLabel label) { m_OwnerLabel = label; }
    // Start of the channel's element of vertex 0, or null when absent or without a buffer.
    uint8_t* GetChannelPointer(int channel) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void UpdateBatchable();
    // The stored descriptors after reading (8, 6 or 0 of them): the layout is recomputed from them.
    void ApplyStoredChannels(uint32_t storedChannels, const ChannelInfo* descriptors, uint32_t descriptorCount);
    // Frees the old buffer and allocates one for the stored byte count (null when refused);
    // uncleared when the reader writes every byte (zeros past the end of its data).
    uint8_t* PrepareStoredData(uint32_t byteCount, bool readerFillsEveryByte);
    // After reading: clears data that does not cover its layout.
    void ValidateStoredData(uint32_t byteCount);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    bool m_Batchable;
    bool m_ExternalData;
    MemLabel m_OwnerLabel;
};

// Serialized element of "m_Channels".
struct SerializedChannelInfo
{
    ChannelInfo info;
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(info.stream, "stream", kHideInEditorMask);
        transfer.Transfer(info.offset, "offset", kHideInEditorMask);
        transfer.Transfer(info.format, "format", kHideInEditorMask);
        transfer.Transfer(info.dimension, "dimension", kHideInEditorMask);
    }
};

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    int32_t currentChannels = int32_t(m_CurrentChannels);
    transfer.Transfer(currentChannels, "m_CurrentChannels", kHideInEditorMask);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kHideInEditorMask);

    dynamic_array<SerializedChannelInfo> descriptors(kMemDynamicArray);
    if (!transfer.IsReading())
    {
        descriptors.resize_initialized(kShaderChannelCount);
        for (int i = 0; i < kShaderChannelCount; ++i)
            descriptors[i].info = m_Channels[i];
    }
    transfer.Transfer(descriptors, "m_Channels", kHideInEditorMask);
    if (transfer.IsReading())
    {
        ChannelInfo stored[kShaderChannelCount] = {};
        const uint32_t count = uint32_t(descriptors.size());
        for (uint32_t i = 0; i < count && i < uint32_t(kShaderChannelCount); ++i)
            stored[i] = descriptors[i].info;
        ApplyStoredChannels(uint32_t(currentChannels), stored, count);
    }

    uint32_t byteCount = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypelessData(&byteCount, "m_DataSize", kHideInEditorMask);
    if (transfer.IsReading())
    {
        constexpr bool kFillsEveryByte = std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, StreamReadTransferSwapped>;
        uint8_t* destination = PrepareStoredData(byteCount, kFillsEveryByte);
        transfer.TransferTypelessDataBytes(byteCount, destination, kHideInEditorMask);
        ValidateStoredData(destination != nullptr ? byteCount : 0);
    }
    else
        transfer.TransferTypelessDataBytes(byteCount, m_Data, kHideInEditorMask);
}

void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);
// Fills the channels of the vertices with 0, the colour channel with 0xFF.
void ClearVertexChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexData& vertexData);
// New vertex i is a copy of old vertex indices[i].
void RemapVertexDataChannels(const uint32_t* indices, uint32_t newVertexCount, VertexData& vertexData);

// The out-of-line field kinds of the binary write transfer: strings across block ends, references,
// typeless data.
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/TypelessData.h"

// Writes the kinds of field that mix numbers with raw bytes. Counts and IDs go through
// TransferBasicData, which reverses them when kSwap is set, while characters and typeless bytes
// reach m_Writer unchanged. Strings and typeless data end with Align, so the next field starts on
// an aligned position.
template<class Self, bool kSwap>
void StreamWriteTransferBase<Self, kSwap>::WriteStringAcrossBlocks(EngineString& data)
{
    int32_t length = static_cast<int32_t>(data.size());
    TransferBasicData(length);
    m_Writer.WriteBytes(data.c_str(), data.size());
    m_Writer.Align();
}

template<class Self, bool kSwap>
void StreamWriteTransferBase<Self, kSwap>::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    // Without remapping the instance ID itself is stored as fileID with a pathID of 0, so 12 bytes
    // go out either way.
    if (NeedsInstanceIDRemapping())
        PPtrInstanceIDToFileAndPathID(instanceID, fileID, pathID);
    TransferBasicData(fileID);
    TransferBasicData(pathID);
}

template<class Self, bool kSwap>
void StreamWriteTransferBase<Self, kSwap>::WriteTypelessData(uint32_t byteCount, const void* data)
{
    if (byteCount != 0)
        m_Writer.WriteBytes(data, byteCount);
    m_Writer.Align();
}

template<class Self, bool kSwap>
void StreamWriteTransferBase<Self, kSwap>::Transfer(TypelessData& data, const char*, uint32_t)
{
    uint32_t byteCount = static_cast<uint32_t>(data.bytes.size());
    TransferBasicData(byteCount);
    WriteTypelessData(byteCount, data.bytes.data());
}

// These match the extern template declarations in the header, which rely on the definitions here.
template class StreamWriteTransferBase<StreamWriteTransfer, false>;
template class StreamWriteTransferBase<StreamWriteTransferSwapped, true>;

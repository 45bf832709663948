// The out-of-line field kinds of the binary read transfer: bounded counts, strings, references
// and typeless data.
#include "Runtime/Serialization/StreamReadTransfer.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/TypelessData.h"

template<class Self, bool kSwap>
void StreamReadTransferBase<Self, kSwap>::ReadStringOutsideBlock(EngineString& data, int32_t length)
{
    BoundArraySize(length, 1);
    if (const uint8_t* text = m_Reader.PeekInBlock(size_t(length)))
    {
        data.Assign(reinterpret_cast<const char*>(text), size_t(length));
        m_Reader.Skip(size_t(length));
        return;
    }
    data.resize(size_t(length));
    // A string that could not grow takes none of the characters: they are passed over.
    if (data.size() != size_t(length))
        m_Reader.Skip(size_t(length));
    else if (length != 0)
        m_Reader.ReadBytes(data.GetMutableData(), size_t(length));
}

template<class Self, bool kSwap>
void StreamReadTransferBase<Self, kSwap>::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    TransferBasicData(fileID);
    TransferBasicData(pathID);
    instanceID = NeedsInstanceIDRemapping() ? PPtrFileAndPathIDToInstanceID(fileID, pathID) : fileID;
}

template<class Self, bool kSwap>
void StreamReadTransferBase<Self, kSwap>::ReadTypelessData(uint32_t byteCount, void* destination, uint32_t)
{
    // The writer aligns after the bytes even when there are none, so the reader does too: data
    // that follows an empty block at an unaligned position would otherwise be misread.
    if (byteCount != 0)
    {
        if (destination != nullptr)
            m_Reader.ReadBytes(destination, byteCount);
        else
            m_Reader.Skip(byteCount);
    }
    m_Reader.Align();
}

template<class Self, bool kSwap>
void StreamReadTransferBase<Self, kSwap>::Transfer(TypelessData& data, const char*, uint32_t)
{
    int32_t count = 0;
    ReadArraySize(count, 1);
    data.bytes.resize_uninitialized(size_t(count));
    ReadTypelessData(static_cast<uint32_t>(data.bytes.size()), data.bytes.data());
}

template class StreamReadTransferBase<StreamReadTransfer, false>;
template class StreamReadTransferBase<StreamReadTransferSwapped, true>;

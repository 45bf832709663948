// The binary write transfer: every visited field's bytes appended at the cursor in visiting order,
// in the machine's byte order (StreamWriteTransfer) or byte-reversed (StreamWriteTransferSwapped).
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/CachedStreamWriter.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Utilities/ByteSwap.h"

#include <cstdint>
#include <cstring>

struct TypelessData;

template<class Self, bool kSwap>
class StreamWriteTransferBase : public TransferBase<TransferDirection::kWrites>
{
public:
    static constexpr bool IsSwapping() { return kSwap; }

    CachedStreamWriter& GetCachedWriter() { return m_Writer; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, GetSelf());
    }
    // Containers without the alignment after them.
    template<class T>
    void TransferUnaligned(T& data, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::TransferUnaligned(data, GetSelf());
    }
    void Transfer(TypelessData& data, const char* name, uint32_t metaFlags = 0);

    void SetVersion(int) {}
    // Meta-flag groups matter to reference remapping only.
    void PushMetaFlags(uint32_t) {}
    void PopMetaFlags() {}
    void AddMetaFlag(uint32_t) {}
    void Align() { m_Writer.Align(); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (kSwap && sizeof(T) > 1)
            m_Writer.WriteValue(SwapBytes(data));
        else
            m_Writer.WriteValue(data);
    }
    void WriteArraySize(const int32_t* count) { TransferBasicData(const_cast<int32_t&>(*count)); }
    void TransferString(EngineString& data)
    {
        // The count and the characters with one check when both fit the locked block.
        const size_t size = data.size();
        if (uint8_t* out = m_Writer.TakeInBlock(sizeof(int32_t) + size))
        {
            const int32_t length = static_cast<int32_t>(size);
            const int32_t stored = kSwap ? SwapBytes(length) : length;
            memcpy(out, &stored, sizeof(stored));
            memcpy(out + sizeof(stored), data.c_str(), size);
            m_Writer.Align();
            return;
        }
        WriteStringAcrossBlocks(data);
    }
    void TransferPPtr(int32_t& instanceID);

    // The two-step form of TypelessData for owners of their own buffers.
    void TransferTypelessData(uint32_t* byteCount, const char*, uint32_t = 0) { TransferBasicData(*byteCount); }
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t = 0) { WriteTypelessData(byteCount, data); }
    // The bytes, then alignment, also for a count of 0.
    void WriteTypelessData(uint32_t byteCount, const void* data);

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef typename SerializeTraits<Container>::ElementType Element;
        int32_t count = static_cast<int32_t>(data.size());
        if constexpr (SerializeTraits<Element>::kIsBasicType && (!kSwap || sizeof(Element) == 1))
        {
            // The count and the elements with one check when both fit the locked block.
            const size_t byteCount = size_t(count) * sizeof(Element);
            if (uint8_t* out = m_Writer.TakeInBlock(sizeof(int32_t) + byteCount))
            {
                const int32_t stored = kSwap ? SwapBytes(count) : count;
                memcpy(out, &stored, sizeof(stored));
                if (count != 0)
                    memcpy(out + sizeof(stored), &*data.begin(), byteCount);
                return;
            }
            TransferBasicData(count);
            if (count != 0)
                m_Writer.WriteBytes(&*data.begin(), byteCount);
        }
        else if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            TransferBasicData(count);
            // Reversed in place, as many as the locked block has room for at a time; the element
            // that crosses into the next block goes on its own.
            Element* element = count != 0 ? &*data.begin() : nullptr;
            Element* const end = element + count;
            while (element != end)
            {
                const size_t fit = m_Writer.GetRoomInBlock() / sizeof(Element);
                const size_t run = fit < size_t(end - element) ? fit : size_t(end - element);
                uint8_t* out = run != 0 ? m_Writer.TakeInBlock(run * sizeof(Element)) : nullptr;
                for (Element* const runEnd = element + run; element != runEnd; ++element, out += sizeof(Element))
                {
                    const Element swapped = SwapBytes(*element);
                    memcpy(out, &swapped, sizeof(Element));
                }
                if (element != end)
                {
                    TransferBasicData(*element);
                    ++element;
                }
            }
        }
        else
        {
            TransferBasicData(count);
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, GetSelf());
        }
    }

    template<class Container>
    void TransferSTLStyleMap(Container& data)
    {
        typedef typename SerializeTraits<Container>::KeyType Key;
        typedef typename SerializeTraits<Container>::ValueType Value;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        for (auto& element : data)
        {
            SerializeTraits<Key>::Transfer(const_cast<Key&>(element.key), GetSelf());
            SerializeTraits<Value>::Transfer(element.value, GetSelf());
        }
    }

    template<class Container>
    void TransferSTLStyleSet(Container& data)
    {
        typedef typename SerializeTraits<Container>::ElementType Element;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        for (const Element& element : data)
            SerializeTraits<Element>::Transfer(const_cast<Element&>(element), GetSelf());
    }

protected:
    Self& GetSelf() { return *static_cast<Self*>(this); }
    // TransferString of a string whose count and characters leave the locked block.
    void WriteStringAcrossBlocks(EngineString& data);

    CachedStreamWriter m_Writer;
};

class StreamWriteTransfer : public StreamWriteTransferBase<StreamWriteTransfer, false>
{
public:
    explicit StreamWriteTransfer(uint32_t flags = 0) { m_Flags = flags; }
};

class StreamWriteTransferSwapped : public StreamWriteTransferBase<StreamWriteTransferSwapped, true>
{
public:
    explicit StreamWriteTransferSwapped(uint32_t flags = 0) { m_Flags = flags; }
};

extern template class StreamWriteTransferBase<StreamWriteTransfer, false>;
extern template class StreamWriteTransferBase<StreamWriteTransferSwapped, true>;

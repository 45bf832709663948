// The binary read transfer: every visited field read from the cursor in visiting order, in the
// machine's byte order (StreamReadTransfer) or byte-reversed (StreamReadTransferSwapped). Counts
// that cannot fit in the bytes left are treated as corruption before anything is allocated.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Utilities/ByteSwap.h"

#include <cstdint>
#include <cstring>

struct TypelessData;

template<class Self, bool kSwap>
class StreamReadTransferBase : public TransferBase<TransferDirection::kReads>
{
public:
    static constexpr bool IsSwapping() { return kSwap; }

    MemLabel GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(MemLabel label) { m_MemLabel = label; }
    CachedStreamReader& GetCachedReader() { return m_Reader; }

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
    void Align() { m_Reader.Align(); }

    // A plain value as stored, in the machine's byte order.
    template<class T>
    T ReadBits()
    {
        const T value = m_Reader.ReadValueCopy<T>();
        if constexpr (kSwap && sizeof(T) > 1)
            return SwapBytes(value);
        return value;
    }
    // Each value is read into a register and stored as a T: a store of the field's own type
    // cannot alias the cursor, which stays in a register from field to field. Floating values
    // travel as their bits: a float handed back by the out-of-line read would pass through the x87
    // stack on i386, which quiets a signalling NaN.
    template<class T>
    void TransferBasicData(T& data)
    {
        // A stored bool byte other than 0 or 1 must not land in a bool as it is.
        if constexpr (__is_same(T, bool))
            data = m_Reader.ReadValueCopy<uint8_t>() != 0;
        else if constexpr (__is_same(T, float))
            data = __builtin_bit_cast(float, ReadBits<uint32_t>());
        else if constexpr (__is_same(T, double))
            data = __builtin_bit_cast(double, ReadBits<uint64_t>());
        else
            data = ReadBits<T>();
    }
    void ReadBytes(void* destination, size_t byteCount) { m_Reader.ReadBytes(destination, byteCount); }

    // The count before an array or typeless data; a count that cannot fit in the bytes left
    // (at minimumElementSize bytes per element) reports the corruption once and gives 0.
    void ReadArraySize(int32_t& count, size_t minimumElementSize = 1)
    {
        count = ReadCount();
        BoundArraySize(count, minimumElementSize);
    }
    // A count or length as stored, not yet checked.
    int32_t ReadCount() { return ReadBits<int32_t>(); }
    // The check ReadArraySize makes of a count it has read.
    void BoundArraySize(int32_t& count, size_t minimumElementSize)
    {
        if (count == 0)
            return;
        // A negative count is as impossible as one whose elements overrun the data: both ask the
        // reader to check a range that it cannot hold, which reports the corruption once.
        const uint64_t needed = count < 0 ? (uint64_t(1) << 32) : uint64_t(count) * minimumElementSize;
        if (needed != 0 && !m_Reader.ValidateNextBytes(needed))
            count = 0;
    }
    // The length and the characters; the caller aligns.
    void ReadString(EngineString& data)
    {
        const uint8_t* const lengthBytes = m_Reader.PeekInBlock(sizeof(int32_t));
        if (lengthBytes == nullptr)
        {
            ReadStringOutsideBlock(data, ReadCount());
            return;
        }
        // The length lies in place, so the bytes in place after it are known at once (asked as
        // PeekInBlock answers: in a window the block the cursor stands in may end sooner).
        const size_t left = m_Reader.GetBytesInPlace() - sizeof(int32_t);
        int32_t length;
        memcpy(&length, lengthBytes, sizeof(length));
        if constexpr (kSwap)
            length = SwapBytes(length);
        // Characters inside the locked block are assigned straight from it, into the storage the
        // string already has when it is large enough: one copy, no fill and no second pass. Lying
        // in the block, they pass the count's check as well: after an error the block is empty.
        if (length >= 0 && size_t(length) <= left)
        {
            data.Assign(reinterpret_cast<const char*>(lengthBytes + sizeof(int32_t)), size_t(length));
            m_Reader.SkipInBlock(sizeof(int32_t) + size_t(length));
            return;
        }
        m_Reader.SkipInBlock(sizeof(int32_t));
        ReadStringOutsideBlock(data, length);
    }
    void TransferString(EngineString& data)
    {
        ReadString(data);
        m_Reader.Align();
    }
    void TransferPPtr(int32_t& instanceID);

    // The two-step form of TypelessData for owners of their own buffers.
    void TransferTypelessData(uint32_t* byteCount, const char*, uint32_t = 0)
    {
        int32_t count = 0;
        ReadArraySize(count, 1);
        *byteCount = static_cast<uint32_t>(count);
    }
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t flags = 0) { ReadTypelessData(byteCount, data, flags); }
    // The bytes (skipped for a null destination), then alignment.
    void ReadTypelessData(uint32_t byteCount, void* destination, uint32_t flags = 0);

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef typename SerializeTraits<Container>::ElementType Element;
        // Bools go one by one so that every stored byte is normalised.
        if constexpr (SerializeTraits<Element>::kIsBasicType && !__is_same(Element, bool))
        {
            // Elements that lie in the locked block pass the count's check and are copied at
            // once; any other count is checked against the data first.
            int32_t count = ReadCount();
            // The elements' place in the block, kept for the copy: the container's growth does not
            // move the block. No product of a count and the element size can wrap on 64 bits.
            const bool countFitsSize = sizeof(size_t) >= 8 || uint32_t(count) <= uint32_t(~size_t(0) / sizeof(Element));
            const uint8_t* const source = count >= 0 && countFitsSize ? m_Reader.PeekInBlock(size_t(count) * sizeof(Element)) : nullptr;
            const bool inBlock = source != nullptr;
            if (!inBlock)
                BoundArraySize(count, SerializeTraits<Element>::kMinimumStreamSize);
            // Every byte of the elements is read or, past the end, zeroed: no need to clear them.
            if constexpr (requires { data.resize_uninitialized(size_t(count)); })
                data.resize_uninitialized(size_t(count));
            else
                data.resize_initialized(size_t(count));
            // A container that could not grow reads nothing into memory it does not have.
            const size_t byteCount = size_t(count) * sizeof(Element);
            if (data.size() == size_t(count))
            {
                if (count != 0 && inBlock)
                {
                    memcpy(&*data.begin(), source, byteCount);
                    m_Reader.SkipInBlock(byteCount);
                }
                else if (count != 0)
                    m_Reader.ReadBytes(&*data.begin(), byteCount);
            }
            else
                m_Reader.Skip(byteCount);
            if constexpr (kSwap && sizeof(Element) > 1)
            {
                for (Element& element : data)
                    element = SwapBytes(element);
            }
        }
        else
        {
            int32_t count = 0;
            ReadArraySize(count, SerializeTraits<Element>::kMinimumStreamSize);
            data.resize_initialized(size_t(count));
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, GetSelf());
        }
    }

    template<class Container>
    void TransferSTLStyleMap(Container& data)
    {
        typedef typename SerializeTraits<Container>::KeyType Key;
        typedef typename SerializeTraits<Container>::ValueType Value;
        int32_t count = 0;
        ReadArraySize(count, SerializeTraits<Key>::kMinimumStreamSize + SerializeTraits<Value>::kMinimumStreamSize);
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Key key{};
            Value value{};
            SerializeTraits<Key>::Transfer(key, GetSelf());
            SerializeTraits<Value>::Transfer(value, GetSelf());
            data[key] = static_cast<Value&&>(value);
        }
    }

    template<class Container>
    void TransferSTLStyleSet(Container& data)
    {
        typedef typename SerializeTraits<Container>::ElementType Element;
        int32_t count = 0;
        ReadArraySize(count, SerializeTraits<Element>::kMinimumStreamSize);
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            SerializeTraits<Element>::Transfer(element, GetSelf());
            data.insert(element);
        }
    }

protected:
    Self& GetSelf() { return *static_cast<Self*>(this); }
    // ReadString of a length read but not yet checked, whose characters do not lie in the block.
    void ReadStringOutsideBlock(EngineString& data, int32_t length);

    MemLabel m_MemLabel = kMemDefault;
    CachedStreamReader m_Reader;
};

class StreamReadTransfer : public StreamReadTransferBase<StreamReadTransfer, false>
{
public:
    explicit StreamReadTransfer(uint32_t flags = 0, MemLabel label = kMemDefault)
    {
        m_Flags = flags;
        m_MemLabel = label;
    }
};

class StreamReadTransferSwapped : public StreamReadTransferBase<StreamReadTransferSwapped, true>
{
public:
    explicit StreamReadTransferSwapped(uint32_t flags = 0, MemLabel label = kMemDefault)
    {
        m_Flags = flags;
        m_MemLabel = label;
    }
};

extern template class StreamReadTransferBase<StreamReadTransfer, false>;
extern template class StreamReadTransferBase<StreamReadTransferSwapped, true>;

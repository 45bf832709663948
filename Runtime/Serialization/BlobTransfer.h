// How the fields of constant blobs visit every transfer kind: single-object offset pointers, counted
// arrays (a 32-bit count field with an OffsetPtr to the elements), fixed arrays stored inline
// ("staticvector") and count fields that only the blob kinds see. Targets of reading kinds come
// from the AnimationAllocator in the transfer's user data and are never freed here.
//
//     struct Table
//     {
//         static const char* GetTypeString() { return "Table"; }
//         template<class TransferFunction>
//         void Transfer(TransferFunction& transfer)
//         {
//             TransferBlobOnly(m_Count, "m_Count", transfer);         // the blob kinds' count field
//             TransferBlobArray(m_Values, m_Count, "m_Values", transfer); // "vector" of "float"
//             transfer.Transfer(m_Header, "m_Header");                // "OffsetPtr" to "Header"
//             TransferStaticArray(m_Slots, "m_Slots", transfer);      // "staticvector" of 4 "int"
//         }
//         uint32_t m_Count; OffsetPtr<float> m_Values; OffsetPtr<Header> m_Header; int32_t m_Slots[4];
//     };
//
// Every count read from data is bounded by the bytes left (the stream readers' and the type-tree
// reader's bounds, with the element's least stored size) and count times the element's size is
// checked to fit 32 bits before anything is allocated. A fixed array stored with more elements than
// it holds keeps the first ones; the stream reader consumes and skips the rest.
#pragma once

#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Utilities/ByteSwap.h"

#include <cstdint>
#include <new>

class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;

enum class BlobTransferKind
{
    kTypeTreeBuild,
    kTypeTreeRead,
    kStreamRead,
    kStreamWrite,
    kBlobWrite,
    kBlobSize,
    // Reference remapping and the other visiting kinds: constants hold no references.
    kVisitNothing,
};

template<class TransferFunction>
constexpr BlobTransferKind GetBlobTransferKind()
{
    if constexpr (__is_same(TransferFunction, TypeTreeBuildTransfer))
        return BlobTransferKind::kTypeTreeBuild;
    else if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
        return BlobTransferKind::kTypeTreeRead;
    else if constexpr (__is_same(TransferFunction, ConstantBlobWriter))
        return BlobTransferKind::kBlobWrite;
    else if constexpr (__is_same(TransferFunction, BlobSizeTransfer))
        return BlobTransferKind::kBlobSize;
    else if constexpr (requires(TransferFunction& transfer) { transfer.GetCachedReader(); })
        return BlobTransferKind::kStreamRead;
    else if constexpr (requires(TransferFunction& transfer) { transfer.GetCachedWriter(); })
        return BlobTransferKind::kStreamWrite;
    else
    {
        static_assert(!TransferFunction::IsReading() && !TransferFunction::IsWriting(), "constant blobs are not stored through this kind");
        return BlobTransferKind::kVisitNothing;
    }
}

namespace BlobTransferDetail
{
    // The fewest stored bytes of one element: a type's own kMinimumStreamSize where it has one.
    template<class T>
    constexpr size_t MinimumStreamSize()
    {
        if constexpr (requires { T::kMinimumStreamSize; })
            return T::kMinimumStreamSize;
        else
            return SerializeTraits<T>::kMinimumStreamSize;
    }

    template<class T>
    constexpr bool IsPlainElement()
    {
        if constexpr (SerializeTraits<T>::kIsBasicType)
            return !__is_same(T, bool);
        else
            return false;
    }

    // Reports elements whose memory would pass 32 bits; false then.
    bool CheckArrayBytes(uint64_t count, size_t stride, const char* name);
    // Reports two arrays of one count stored with different counts (a skeleton's nodes and ids).
    void ReportSharedCountMismatch(const char* name, uint32_t first, uint32_t second);

    // A fresh default element array from the transfer's allocator; null for 0 elements, for
    // sizes beyond 32 bits and when no memory could be had.
    template<class T, class TransferFunction>
    T* AllocateElements(TransferFunction& transfer, uint32_t count, const char* name)
    {
        if (count == 0 || !CheckArrayBytes(count, sizeof(T), name))
            return nullptr;
        AnimationAllocator* allocator = GetTransferAllocator(transfer);
        if (allocator == nullptr)
            return nullptr;
        T* elements = static_cast<T*>(allocator->Allocate(size_t(count) * sizeof(T), alignof(T)));
        if (elements != nullptr)
        {
            // Value-initialised: numbers become zero, records take their defaults.
            for (uint32_t i = 0; i < count; ++i)
                new (&elements[i]) T();
        }
        return elements;
    }

    // A single-object target: the existing one, or a new default T linked into the pointer.
    template<class T, class TransferFunction>
    T* EnsureTarget(OffsetPtr<T>& pointer, TransferFunction& transfer)
    {
        if (!pointer.IsNull())
            return pointer.Get();
        AnimationAllocator* allocator = GetTransferAllocator(transfer);
        if (allocator == nullptr)
            return nullptr;
        void* memory = allocator->Allocate(sizeof(T), alignof(T));
        if (memory == nullptr)
            return nullptr;
        T* target = new (memory) T();
        if (!pointer.Set(target))
            return nullptr;
        return target;
    }

    // A plain block of elements as the type-tree reader's block read takes it.
    template<class T>
    struct ElementSpan
    {
        typedef T value_type;
        T* elements;
        size_t count;
        size_t size() const { return count; }
        T* data() { return elements; }
        T* begin() { return elements; }
        T* end() { return elements + count; }
        void resize_uninitialized(size_t) {}
    };
}

template<class T>
struct SerializeTraits<BlobTransferDetail::ElementSpan<T>>
{
    typedef T ElementType;
    static const char* GetTypeString() { return "Array"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
};

namespace BlobTransferDetail
{

    // count elements of a stream, or the stored "data" elements of the open type-tree array.
    template<class T, class TransferFunction>
    void ReadElements(T* elements, uint32_t count, TransferFunction& transfer)
    {
        if (count == 0)
            return;
        constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
        if constexpr (kKind == BlobTransferKind::kStreamRead)
        {
            if constexpr (IsPlainElement<T>())
            {
                transfer.ReadBytes(elements, size_t(count) * sizeof(T));
                if constexpr (TransferFunction::IsSwapping() && sizeof(T) > 1)
                {
                    for (uint32_t i = 0; i < count; ++i)
                        elements[i] = SwapBytes(elements[i]);
                }
            }
            else
            {
                for (uint32_t i = 0; i < count; ++i)
                    transfer.Transfer(elements[i], "data");
            }
        }
        else
        {
            const int result = transfer.BeginField("data", SerializeTraits<T>::GetTypeString(), nullptr, false);
            if constexpr (IsPlainElement<T>())
            {
                // Numbers stored back to back with their width in memory: one block.
                if (result == TransferFunction::kFieldStoredSameTypeFixedSize && TypeTreeNodeAt(transfer.GetCurrentEntry()->storedNode)->m_ByteSize == int32_t(sizeof(T)))
                {
                    ElementSpan<T> span{elements, count};
                    transfer.ReadPlainElements(span, int32_t(count), transfer.GetCurrentEntry()->position);
                    transfer.EndField();
                    return;
                }
            }
            if (result != TransferFunction::kFieldNotStored)
                transfer.EndField();
            transfer.GetCurrentArrayPosition()->currentElementIndex = 0;
            for (uint32_t i = 0; i < count; ++i)
                transfer.Transfer(elements[i], "data");
        }
    }

    // Stream elements that have nowhere to go: read into a scratch element and dropped.
    template<class T, class TransferFunction>
    void SkipStreamElements(uint64_t count, TransferFunction& transfer)
    {
        if constexpr (IsPlainElement<T>())
            transfer.GetCachedReader().Skip(size_t(count * sizeof(T)));
        else
        {
            for (uint64_t i = 0; i < count && !transfer.GetCachedReader().HasReadOutOfBounds(); ++i)
            {
                T scratch{};
                transfer.Transfer(scratch, "data");
            }
        }
    }

    template<class T, class TransferFunction>
    void WriteElements(T* elements, uint32_t count, TransferFunction& transfer)
    {
        if constexpr (IsPlainElement<T>() && !TransferFunction::IsSwapping())
        {
            if (count != 0)
                transfer.GetCachedWriter().WriteBytes(elements, size_t(count) * sizeof(T));
        }
        else
        {
            for (uint32_t i = 0; i < count; ++i)
                transfer.Transfer(elements[i], "data");
        }
    }

    template<class T, class TransferFunction>
    void BuildArrayNode(TransferFunction& transfer)
    {
        transfer.BeginArray("Array", "Array", nullptr, 0);
        T element{};
        transfer.Transfer(element, "data");
        transfer.EndArray();
    }
}

namespace BlobTransferDetail
{
    // The type-tree read of a counted array: the stored count into count and a fresh default
    // array that readStored(elements, count) fills from the stored "data" elements (null and 0
    // when it cannot be had). An array absent from the stored tree is left as it was.
    template<class T, class TransferFunction, class ReadStored>
    void ReadTypeTreeArray(OffsetPtr<T>& pointer, uint32_t& count, const char* name, TransferFunction& transfer, ReadStored readStored)
    {
        const int found = transfer.BeginField(name, "vector", nullptr, false);
        if (found == TransferFunction::kFieldNotStored)
            return;
        // Stored as something else: no conversion turns that into an array.
        int32_t stored = 0;
        if (found > 0 && transfer.ReadArraySize("Array", "Array", stored))
        {
            T* elements = AllocateElements<T>(transfer, stored > 0 ? uint32_t(stored) : 0, name);
            if (elements == nullptr || !pointer.Set(elements))
            {
                pointer.Reset();
                count = 0;
            }
            else
                count = uint32_t(stored);
            readStored(pointer.Get(), count);
            transfer.EndArray();
        }
        transfer.EndField();
    }
}

// The target of a single-object OffsetPtr field inside its "OffsetPtr" node: "data" of T's type.
// Reading kinds give a null pointer a new default T first; the stream writer does the same, so a
// written constant holds no null single-object pointer afterwards.
template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = BlobTransferDetail::MinimumStreamSize<T>();
    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& pointer, TransferFunction& transfer)
    {
        constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
        if constexpr (kKind == BlobTransferKind::kTypeTreeBuild)
        {
            // Field addresses come from a default temporary; values are never read.
            T declared{};
            transfer.Transfer(declared, "data");
        }
        else if constexpr (kKind == BlobTransferKind::kBlobWrite || kKind == BlobTransferKind::kBlobSize)
            transfer.Transfer(pointer);
        else if constexpr (kKind == BlobTransferKind::kTypeTreeRead || kKind == BlobTransferKind::kStreamRead || kKind == BlobTransferKind::kStreamWrite)
        {
            T* target = BlobTransferDetail::EnsureTarget(pointer, transfer);
            if (target != nullptr)
                transfer.Transfer(*target, "data");
            else if constexpr (kKind != BlobTransferKind::kTypeTreeRead)
            {
                // Nowhere to read into (or nothing to write from): the stream's bytes for the
                // object still pass.
                T scratch{};
                transfer.Transfer(scratch, "data");
            }
        }
    }
};

// A field that only the blob writer and the measuring pass see: the count of a counted array,
// which the serialized forms keep inside the array.
template<class T, class TransferFunction>
void TransferBlobOnly(T& value, const char* name, TransferFunction& transfer)
{
    constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
    if constexpr (kKind == BlobTransferKind::kBlobWrite || kKind == BlobTransferKind::kBlobSize)
        transfer.Transfer(value, name);
}

// A counted array: "vector" holding "Array" of "size" and "data" elements. Readers store the read
// count into count and link a fresh, default array (null for 0; the old one stays with the
// allocator); an array absent from a stored tree is left as it was.
template<class T, class TransferFunction>
void TransferBlobArray(OffsetPtr<T>& pointer, uint32_t& count, const char* name, TransferFunction& transfer)
{
    constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
    if constexpr (kKind == BlobTransferKind::kTypeTreeBuild)
    {
        transfer.AddNode(name, "vector", &pointer, 0);
        BlobTransferDetail::BuildArrayNode<T>(transfer);
        transfer.EndNode();
    }
    else if constexpr (kKind == BlobTransferKind::kBlobWrite || kKind == BlobTransferKind::kBlobSize)
        transfer.TransferBlobArray(pointer, count);
    else if constexpr (kKind == BlobTransferKind::kTypeTreeRead)
        BlobTransferDetail::ReadTypeTreeArray(pointer, count, name, transfer, [&](T* elements, uint32_t read) { BlobTransferDetail::ReadElements(elements, read, transfer); });
    else if constexpr (kKind == BlobTransferKind::kStreamRead)
    {
        int32_t stored = 0;
        transfer.ReadArraySize(stored, BlobTransferDetail::MinimumStreamSize<T>());
        if (stored < 0)
            stored = 0;
        T* elements = BlobTransferDetail::AllocateElements<T>(transfer, uint32_t(stored), name);
        if (elements == nullptr || !pointer.Set(elements))
        {
            count = 0;
            pointer.Reset();
            BlobTransferDetail::SkipStreamElements<T>(uint32_t(stored), transfer);
            return;
        }
        count = uint32_t(stored);
        BlobTransferDetail::ReadElements(elements, count, transfer);
    }
    else if constexpr (kKind == BlobTransferKind::kStreamWrite)
    {
        // Elements without storage cannot be written: the array goes out empty.
        int32_t written = pointer.IsNull() ? 0 : int32_t(count);
        transfer.TransferBasicData(written);
        BlobTransferDetail::WriteElements(pointer.Get(), uint32_t(written), transfer);
    }
}

// A fixed array stored inline: "staticvector" holding "Array" of "size" and "data". The stream
// forms store the count (the capacity when writing). Readers fill at most N elements; the ones
// beyond a shorter stored array keep their values. Returns the stored count for readers (-1 when
// the type-tree reader finds no such field), N otherwise.
template<class T, size_t N, class TransferFunction>
int32_t TransferStaticArray(T (&array)[N], const char* name, TransferFunction& transfer)
{
    constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
    if constexpr (kKind == BlobTransferKind::kTypeTreeBuild)
    {
        transfer.AddNode(name, "staticvector", array, 0);
        BlobTransferDetail::BuildArrayNode<T>(transfer);
        transfer.EndNode();
        return int32_t(N);
    }
    else if constexpr (kKind == BlobTransferKind::kBlobWrite || kKind == BlobTransferKind::kBlobSize)
    {
        transfer.TransferFixedArray(array);
        return int32_t(N);
    }
    else if constexpr (kKind == BlobTransferKind::kTypeTreeRead)
    {
        const int found = transfer.BeginField(name, "staticvector", nullptr, false);
        if (found == TransferFunction::kFieldNotStored)
            return -1;
        int32_t stored = -1;
        int32_t count = 0;
        if (found > 0 && transfer.ReadArraySize("Array", "Array", count))
        {
            stored = count < 0 ? 0 : count;
            BlobTransferDetail::ReadElements(array, uint32_t(stored) < N ? uint32_t(stored) : uint32_t(N), transfer);
            transfer.EndArray();
        }
        transfer.EndField();
        return stored;
    }
    else if constexpr (kKind == BlobTransferKind::kStreamRead)
    {
        int32_t stored = 0;
        transfer.ReadArraySize(stored, BlobTransferDetail::MinimumStreamSize<T>());
        if (stored < 0)
            stored = 0;
        const uint32_t kept = uint32_t(stored) < N ? uint32_t(stored) : uint32_t(N);
        BlobTransferDetail::ReadElements(array, kept, transfer);
        // More than the array holds: the rest are read past, never stored.
        if (uint32_t(stored) > N)
            BlobTransferDetail::SkipStreamElements<T>(uint64_t(uint32_t(stored)) - N, transfer);
        return stored;
    }
    else if constexpr (kKind == BlobTransferKind::kStreamWrite)
    {
        int32_t capacity = int32_t(N);
        transfer.TransferBasicData(capacity);
        BlobTransferDetail::WriteElements(array, uint32_t(N), transfer);
        return int32_t(N);
    }
    else
        return int32_t(N);
}

// Writing relocatable constant-data blobs: the writer's pointer-size and byte-order rules, its
// pointer-sized values and offset pointers, its stack of open allocations and the blob-write
// transfer kind over them; the measuring pass BlobSizeTransfer; and a linear allocator over
// zero-filled blocks.
//
// A blob is a root structure and everything its offset pointers reach, laid out depth first in one
// byte array whose offset pointers hold distances inside it. Written for the running player (flags
// 0, target -2) every structure's image is its in-memory image, so the bytes copied into any
// 16-aligned block are a deep copy of the root (WriteConstantBlob, CopyConstantBlob).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

// Targets whose blobs carry 8-byte offset pointers and pointer-sized values.
bool UsesWidePointers(int targetPlatform);

// The target platform id of the running player (no target).
inline constexpr int kBlobTargetRunningPlayer = -2;

// The measuring pass: the byte size of a structure's own allocation in a blob (the targets of its
// offset pointers are not counted). Every structure's blob transfer runs here as well.
class BlobSizeTransfer
{
public:
    explicit BlobSizeTransfer(bool widePointers, uint32_t size = 0) : m_Size(size), m_Pending(false), m_WidePointers(widePointers) {}

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    uint32_t GetFlags() const { return 0; }
    void* GetUserData() const { return nullptr; }
    void SetVersion(int) {}
    void Align() {}
    void PushMetaFlags(uint32_t) {}
    void PopMetaFlags() {}
    void AddMetaFlag(uint32_t) {}

    template<class T>
    void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        if (TakePending())
            return;
        if constexpr (IsOffsetPtrType<T>::value)
            AddPointer();
        else if constexpr (SerializeTraits<T>::kIsBasicType)
            AddScalar(uint32_t(sizeof(T)));
        else
        {
            AlignSize(alignof(T));
            SerializeTraits<T>::Transfer(data, *this);
            AlignSize(alignof(T));
        }
    }
    template<class T>
    void TransferUnaligned(T& data, const char* name = nullptr, uint32_t flags = 0) { Transfer(data, name, flags); }
    template<class T>
    void TransferBlobArray(OffsetPtr<T>&, uint32_t)
    {
        if (!TakePending())
            AddPointer();
    }
    template<class T, size_t N>
    void TransferFixedArray(T (&array)[N])
    {
        if (TakePending())
            return;
        AlignSize(4);
        for (T& element : array)
            Transfer(element);
    }

    uint32_t GetSize() const { return m_Size; }
    uint32_t GetPointerSize() const { return m_WidePointers ? 8 : 4; }
    void SetPending(bool pending) { m_Pending = pending; }

    // The blob size of one structure, rounded up to its alignment.
    template<class T>
    static uint32_t Measure(T& data, bool widePointers)
    {
        BlobSizeTransfer measure(widePointers);
        measure.Transfer(data);
        return measure.GetSize();
    }

private:
    bool TakePending()
    {
        const bool pending = m_Pending;
        m_Pending = false;
        return pending;
    }
    void AlignSize(uint32_t alignment) { m_Size += (alignment - 1) & (0u - m_Size); }
    void AddScalar(uint32_t width)
    {
        if (width > 1)
            AlignSize(width);
        m_Size += width;
    }
    void AddPointer()
    {
        AlignSize(4);
        m_Size += GetPointerSize();
    }

    uint32_t m_Size;
    bool m_Pending;
    bool m_WidePointers;
};

class ConstantBlobWriter
{
public:
    enum { kBigEndianFlag = 0x200 };
    // Offset pointers written as null carry this in all three fields of their relocation record.
    static constexpr uint32_t kNullRelocation = 0xfffff;
    // The blob: its buffer is 16-aligned, as every structure in it may be.
    typedef dynamic_array<uint8_t, 16> Output;

    // One open allocation: where it starts in the blob and how far its fields have got; the
    // address of the object laid out there and the bytes reserved travel with it.
    struct PendingElement
    {
        uint32_t offset;
        uint32_t cursor;
        uintptr_t source;
        uint32_t byteCount;
    };
    typedef PendingElement BlobAllocation;
#if KAVRI_I386_LAYOUT
    static_assert(sizeof(PendingElement) == 16, "an open allocation is four 32-bit words");
#endif

    // What an offset-pointer write hands to deduplication: where the pointer lies, where its
    // pointee will go and the blob length before the pointee.
    struct Relocation
    {
        uint32_t pointerPosition;
        uint32_t targetOffset;
        uint32_t blobLengthBeforePointee;
    };

    // targetPlatform -2: not known to the caller (narrow pointers).
    ConstantBlobWriter(Output& output, uint32_t flags, int targetPlatform);
    ConstantBlobWriter(const ConstantBlobWriter&) = delete;
    ConstantBlobWriter& operator=(const ConstantBlobWriter&) = delete;

    static bool HasEightBytePointers(int targetPlatform) { return UsesWidePointers(targetPlatform); }
    bool HasFourBytePointers() const { return m_WidePointers == 0; }

    void WritePointerSizedValue(uint32_t blobPosition, uint32_t lowWord, uint32_t highWord);
    void WriteValueAt(uint32_t blobPosition, uint32_t lowWord, uint32_t highWord = 0) { WritePointerSizedValue(blobPosition, lowWord, highWord); }
    // Returns the pointer size (4 or 8); 0 when no element is being written.
    int WriteOffsetPointer(bool notNull, Relocation* relocation, uint32_t alignment);
    int WriteOffsetPtr(bool notNull, Relocation* relocation, uint32_t alignment) { return WriteOffsetPointer(notNull, relocation, alignment); }

    // Reserves size bytes at the end of the blob, aligned, zero-filled, as the new current
    // allocation. The byte array grows to exactly the new size.
    void Push(uint32_t size, const void* source, uint32_t alignment);
    void Pop() { PopPendingElement(); }
    // With reduce-copy on: when the bytes just appended for the record's target equal bytes
    // earlier in the blob, the pointer is redirected there and the blob cut back.
    void ReduceCopy(const Relocation& record, uint32_t alignment);
    // Raises the current allocation's position to a multiple of alignment (a power of two).
    void AlignPosition(uint32_t alignment);

    // The innermost element is the last; entering and leaving elements belongs to the pushing code.
    void PushPendingElement(const PendingElement& element) { m_PendingElements.push_back(element); }
    void PopPendingElement()
    {
        if (!m_PendingElements.empty())
            m_PendingElements.pop_back();
    }
    size_t GetPendingElementCount() const { return m_PendingElements.size(); }
    const PendingElement& GetCurrentElement() const { return m_PendingElements.back(); }

    uint32_t GetFlags() const { return m_Flags; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsPointeePending() const { return m_PointeePending != 0; }
    void ClearPointeePending() { m_PointeePending = 0; }
    bool GetShareIdenticalData() const { return m_ShareIdenticalData != 0; }
    void SetShareIdenticalData(bool share) { m_ShareIdenticalData = share ? 1 : 0; }
    bool HasWidePointers() const { return m_WidePointers != 0; }
    bool SwapsBytes() const { return m_SwapBytes != 0; }
    int GetPointerSize() const { return m_WidePointers ? 8 : 4; }
    Output& GetOutput() { return *m_Output; }
    // A write outside the blob, a size beyond 32 bits or memory that could not be had: the blob
    // is incomplete.
    bool HasFailed() const { return m_Failed; }

    // The transfer-kind surface. The writer's user data stays null: nothing is allocated.
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    void SetVersion(int) {}
    // Stream padding has no place in a blob: structures align themselves.
    void Align() {}
    void PushMetaFlags(uint32_t) {}
    void PopMetaFlags() {}
    void AddMetaFlag(uint32_t) {}

    template<class T>
    void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        if constexpr (IsOffsetPtrType<T>::value)
            TransferOffsetPtr(data);
        else if constexpr (SerializeTraits<T>::kIsBasicType)
            WriteScalar(&data, uint32_t(sizeof(T)));
        else
        {
            const bool pushed = m_PointeePending != 0;
            if (pushed)
                Push(BlobSizeTransfer::Measure(data, HasWidePointers()), &data, alignof(T));
            AlignPosition(alignof(T));
            SerializeTraits<T>::Transfer(data, *this);
            if (pushed)
                Pop();
        }
    }
    template<class T>
    void TransferUnaligned(T& data, const char* name = nullptr, uint32_t flags = 0) { Transfer(data, name, flags); }
    template<class T>
    void TransferBasicData(T& data) { WriteScalar(&data, uint32_t(sizeof(T))); }

    // A single-object pointer: the field, then its target appended depth first.
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer)
    {
        const bool pushed = m_PointeePending != 0;
        if (pushed)
            Push(uint32_t(GetPointerSize()), &pointer, 4);
        AlignPosition(4);
        Relocation record;
        const bool notNull = !pointer.IsNull();
        WriteOffsetPointer(notNull, &record, alignof(T));
        if (notNull)
            Transfer(*pointer.Get());
        ReduceCopy(record, alignof(T));
        if (pushed)
            Pop();
    }

    // The pointer of a counted array (its count was written before, as a field of its own): the
    // count decides whether the array is written, not what the pointer holds.
    template<class T>
    void TransferBlobArray(OffsetPtr<T>& pointer, uint32_t count)
    {
        const bool pushed = m_PointeePending != 0;
        if (pushed)
            Push(uint32_t(GetPointerSize()), &pointer, 4);
        AlignPosition(4);
        bool notNull = count != 0;
        if (notNull && pointer.IsNull())
        {
            ReportFailure("Constant blob array of elements without storage");
            notNull = false;
        }
        Relocation record;
        WriteOffsetPointer(notNull, &record, alignof(T));
        if (notNull)
        {
            T* elements = pointer.Get();
            const uint64_t stride = BlobSizeTransfer::Measure(elements[0], HasWidePointers());
            if (stride * count > UINT32_MAX)
                ReportFailure("Constant blob array larger than 4 GB");
            else
            {
                Push(uint32_t(stride * count), elements, alignof(T));
                for (uint32_t i = 0; i < count && !m_Failed; ++i)
                    Transfer(elements[i]);
                Pop();
            }
        }
        ReduceCopy(record, alignof(T));
        if (pushed)
            Pop();
    }

    template<class T, size_t N>
    void TransferFixedArray(T (&array)[N])
    {
        const bool pushed = m_PointeePending != 0;
        if (pushed)
            Push(uint32_t(N * sizeof(T)), array, 4);
        AlignPosition(4);
        for (T& element : array)
            Transfer(element);
        if (pushed)
            Pop();
    }

private:
    bool StoreWord(uint32_t position, uint32_t value);
    // A scalar of 1, 2, 4 or 8 bytes at the current position, byte-reversed in swap mode.
    void WriteScalar(const void* value, uint32_t width);
    [[gnu::cold]] void ReportFailure(const char* message);

    uint32_t m_Flags;
    void* m_UserData;
    Output* m_Output;
    int32_t m_TargetPlatform;
    uint8_t m_PointeePending;
    uint8_t m_ShareIdenticalData;
    uint8_t m_WidePointers;
    uint8_t m_SwapBytes;
    bool m_Failed;
    dynamic_array<PendingElement> m_PendingElements;
};

// Lays out root and everything it reaches into bytes (cleared first): measures the root, pushes
// it 16-aligned and runs its blob transfer. False when the blob is incomplete.
template<class T>
bool WriteConstantBlob(T& root, ConstantBlobWriter::Output& bytes, uint32_t flags = 0, int targetPlatform = kBlobTargetRunningPlayer, bool reduceCopy = false)
{
    bytes.resize_uninitialized(0);
    ConstantBlobWriter writer(bytes, flags, targetPlatform);
    writer.SetShareIdenticalData(reduceCopy);
    const uint32_t size = BlobSizeTransfer::Measure(root, writer.HasWidePointers());
    writer.Push((size + 15) & ~15u, &root, 16);
    writer.AlignPosition(16);
    SerializeTraits<T>::Transfer(root, writer);
    writer.Pop();
    return !writer.HasFailed();
}

// A deep copy of root in one 16-aligned block of the allocator, for the running player; null when
// it could not be made. The byte size goes to size when given.
template<class T>
T* CopyConstantBlob(T& root, AnimationAllocator& allocator, uint32_t* size = nullptr);

namespace ConstantBlobDetail
{
    // The blob's bytes copied into a block of the allocator (null on failure).
    void* CopyOut(const ConstantBlobWriter::Output& bytes, AnimationAllocator& allocator);
}

template<class T>
T* CopyConstantBlob(T& root, AnimationAllocator& allocator, uint32_t* size)
{
    ConstantBlobWriter::Output bytes(kMemDynamicArray);
    if (!WriteConstantBlob(root, bytes))
        return nullptr;
    if (size != nullptr)
        *size = uint32_t(bytes.size());
    return static_cast<T*>(ConstantBlobDetail::CopyOut(bytes, allocator));
}

// A linear allocator over a list of zero-filled blocks whose blob positions follow each other
// without gaps; alignment holds relative to the start of the whole blob. Nothing is freed singly.
class ChunkedBlobAllocator
{
public:
    struct Block
    {
        uint8_t* buffer;
        uint32_t blobPosition;
        uint32_t usedBytes;
        uint32_t bufferSize;
    };

    ChunkedBlobAllocator(MemLabel label, uint32_t blockSize);
    virtual ~ChunkedBlobAllocator();
    ChunkedBlobAllocator(const ChunkedBlobAllocator&) = delete;
    ChunkedBlobAllocator& operator=(const ChunkedBlobAllocator&) = delete;

    // alignment is a power of two; null when the memory cannot be had.
    virtual void* Allocate(uint32_t size, uint32_t alignment);
    virtual void Free(void* pointer);

    uint32_t GetBlobLength() const;
    size_t GetBlockCount() const { return m_Blocks.size(); }
    const Block& GetBlock(size_t index) const { return m_Blocks[index]; }
    // The used bytes of blocks 0 to lastBlock.
    uint32_t GetUsedBytesUpTo(size_t lastBlock) const;
    // 0 when no block holds the pointer.
    uint32_t GetBlobPosition(const void* pointer) const;
    void CopyTo(dynamic_array<uint8_t>& output) const;
    // The buffer must hold GetBlobLength() bytes.
    void CopyTo(void* buffer) const;
    bool AppendBlock(uint32_t size, uint32_t blobPosition);

private:
    uint32_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
};

// Constant-blob writer: values, offset pointers, allocations and reduce-copy; the chunked blob
// allocator.
#include "Runtime/Serialization/BlobWrite.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Utilities/ByteSwap.h"

#include <cstring>

// Lays structures out in one growing byte array through a stack of open allocations, each with a
// cursor that its fields advance. Writing a non-null offset pointer stores the distance to where
// the next push will land and marks a pointee as pending; the transfer that follows pushes its own
// allocation, which clears the mark. Once the pointee is written and popped, reduce-copy may
// redirect the pointer to equal earlier bytes and cut the blob back. Failures set a lasting flag
// while pushes and pops stay paired. The chunked allocator works apart from the writer, handing
// out memory from zeroed blocks that join into one blob.
bool UsesWidePointers(int targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
}

// The pending mark starts at 1 so that a first transfer opens an allocation for itself; a caller
// that pushes the root explicitly, as WriteConstantBlob does, clears it through that push.
ConstantBlobWriter::ConstantBlobWriter(Output& output, uint32_t flags, int targetPlatform)
    : m_Flags(flags)
    , m_UserData(nullptr)
    , m_Output(&output)
    , m_TargetPlatform(targetPlatform)
    , m_PointeePending(1)
    , m_ShareIdenticalData(0)
    , m_WidePointers(UsesWidePointers(targetPlatform) ? 1 : 0)
    , m_SwapBytes((flags & kSwapEndianOption) != 0 ? 1 : 0)
    , m_Failed(false)
    , m_PendingElements(kMemSerialization)
{
}

void ConstantBlobWriter::ReportFailure(const char* message)
{
    // One report per blob: a failed blob fails every later write the same way.
    if (!m_Failed)
        ErrorString(message);
    // Nothing here resets the flag: ReduceCopy stops working once it is set, and WriteConstantBlob
    // returns false.
    m_Failed = true;
}

bool ConstantBlobWriter::StoreWord(uint32_t position, uint32_t value)
{
    // The sum is taken in 64 bits because position 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits
    // and pass the check.
    if (static_cast<uint64_t>(position) + 4 > m_Output->size())
    {
        ErrorString("Constant blob write outside the blob");
        m_Failed = true;
        return false;
    }
    if (m_SwapBytes)
        value = SwapBytes(value);
    memcpy(m_Output->data() + position, &value, 4);
    return true;
}

void ConstantBlobWriter::WritePointerSizedValue(uint32_t blobPosition, uint32_t lowWord, uint32_t highWord)
{
    if (!m_WidePointers)
    {
        // Narrow targets have room for the low word only, so the high word is dropped.
        StoreWord(blobPosition, lowWord);
        return;
    }
    // Both words are checked together before either is stored, so a wide value is not left half
    // written at the blob's end.
    if (static_cast<uint64_t>(blobPosition) + 8 > m_Output->size())
    {
        ErrorString("Constant blob write outside the blob");
        m_Failed = true;
        return;
    }
    // Big-endian targets see the high word first.
    if (m_SwapBytes)
    {
        StoreWord(blobPosition, highWord);
        StoreWord(blobPosition + 4, lowWord);
    }
    else
    {
        StoreWord(blobPosition, lowWord);
        StoreWord(blobPosition + 4, highWord);
    }
}

int ConstantBlobWriter::WriteOffsetPointer(bool notNull, Relocation* relocation, uint32_t alignment)
{
    if (m_PendingElements.empty())
    {
        ErrorString("Constant blob offset pointer written outside an element");
        m_Failed = true;
        return 0;
    }
    // The mark tells the next transfer to push an allocation of its own. A null pointer has no
    // pointee, so the field after it must stay in the current allocation.
    m_PointeePending = notNull ? 1 : 0;

    // The next push places the pointee at the blob's end, aligned.
    uint64_t length = m_Output->size();
    uint64_t step = alignment == 0 ? 1 : alignment;
    // This must give the same offset as the rounding in Push, or the stored distance misses the
    // pointee. The two agree for powers of two: length 20 with alignment 8 gives 24 in both.
    uint32_t target = static_cast<uint32_t>((length + step - 1) / step * step);

    PendingElement& element = m_PendingElements.back();
    uint32_t position = element.offset + element.cursor;
    // The distance counts from the pointer field itself, so the blob can be moved as a whole. A
    // pointer at 4 with its target at 24 stores 20; 0 is kept for null.
    uint32_t value = notNull ? target - position : 0;
    WritePointerSizedValue(position, value, 0);

    if (relocation != nullptr)
    {
        if (notNull)
            *relocation = Relocation{position, target, static_cast<uint32_t>(length)};
        else
            *relocation = Relocation{kNullRelocation, kNullRelocation, kNullRelocation};
    }
    int pointerSize = GetPointerSize();
    element.cursor += pointerSize;
    return pointerSize;
}

void ConstantBlobWriter::Push(uint32_t size, const void* source, uint32_t alignment)
{
    const uint64_t length = m_Output->size();
    const uint64_t step = alignment == 0 ? 1 : alignment;
    // The mask form needs a power-of-two alignment. With length 20, size 12 and alignment 8, the
    // offset is 24 and the end 36.
    const uint64_t offset = (length + step - 1) & ~(step - 1);
    const uint64_t end = offset + size;
    // Cleared before the fields are written, since otherwise each field would push an allocation
    // of its own instead of using this one.
    m_PointeePending = 0;
    if (end > UINT32_MAX)
    {
        // An empty allocation keeps the pushes and pops paired; every write into it is refused.
        ReportFailure("Constant blob larger than 4 GB");
        m_PendingElements.push_back(PendingElement{uint32_t(length), 0, reinterpret_cast<uintptr_t>(source), 0});
        return;
    }
    // Recorded before the array grows, so the caller's Pop still removes this entry when growing
    // fails.
    m_PendingElements.push_back(PendingElement{uint32_t(offset), 0, reinterpret_cast<uintptr_t>(source), size});
    // Exactly the new size: blobs are small and written once.
    if (end > m_Output->capacity())
        m_Output->reserve(size_t(end));
    if (m_Output->capacity() < end)
    {
        ReportFailure("Constant blob could not grow");
        return;
    }
    // The zero fill also covers the alignment gap before the offset, which keeps padding bytes the
    // same wherever ReduceCopy compares them.
    m_Output->resize_initialized(size_t(end), 0);
}

void ConstantBlobWriter::AlignPosition(uint32_t alignment)
{
    if (m_PendingElements.empty())
    {
        ReportFailure("Constant blob value written outside an element");
        return;
    }
    PendingElement& element = m_PendingElements.back();
    const uint32_t position = element.offset + element.cursor;
    // Aligns the position in the blob, not the cursor within the element. At position 13 with
    // alignment 8 the mask yields 3, which moves it to 16.
    element.cursor += (alignment - 1) & (0u - position);
}

void ConstantBlobWriter::WriteScalar(const void* value, uint32_t width)
{
    // A pending mark means this scalar is itself the target of an offset pointer, so it gets an
    // allocation of exactly its width.
    const bool pushed = m_PointeePending != 0;
    if (pushed)
        Push(width, value, width);
    if (m_PendingElements.empty())
    {
        ReportFailure("Constant blob value written outside an element");
        return;
    }
    if (width > 1)
        AlignPosition(width);
    PendingElement& element = m_PendingElements.back();
    const uint64_t position = uint64_t(element.offset) + element.cursor;
    uint8_t bytes[8];
    memcpy(bytes, value, width);
    if (m_SwapBytes)
    {
        for (uint32_t i = 0; i < width / 2; ++i)
        {
            const uint8_t swapped = bytes[i];
            bytes[i] = bytes[width - 1 - i];
            bytes[width - 1 - i] = swapped;
        }
    }
    if (position + width > m_Output->size())
        ReportFailure("Constant blob write outside the blob");
    else
        memcpy(m_Output->data() + position, bytes, width);
    // The cursor advances even after a refused write, so later fields keep their places.
    element.cursor += width;
    if (pushed)
        Pop();
}

// Runs after the pointee has been popped, so the entries still on the stack are the allocation
// holding the pointer and those around it.
void ConstantBlobWriter::ReduceCopy(const Relocation& record, uint32_t alignment)
{
    if (!m_ShareIdenticalData || record.pointerPosition == kNullRelocation || record.targetOffset == 0 || m_Failed)
        return;
    const uint64_t size = m_Output->size();
    if (record.targetOffset >= size)
        return;
    // Runs from the target to the blob's end, so it takes in whatever the pointee's own pointers
    // appended, not just the pointee.
    const uint32_t length = uint32_t(size - record.targetOffset);
    const uint8_t* bytes = m_Output->data();
    const uint32_t step = alignment == 0 ? 1 : alignment;
    for (uint64_t candidate = 0; candidate < record.targetOffset; candidate += step)
    {
        // The bytes of allocations still open are not final (later fields are still zero, their
        // pointers may yet be redirected): a pointer sent there would see them change.
        bool open = false;
        for (const PendingElement& element : m_PendingElements)
        {
            // Half-open overlap test: with an open allocation at 0 to 16 and a length of 8,
            // candidate 12 is rejected and candidate 16 is not.
            if (candidate < uint64_t(element.offset) + element.byteCount && element.offset < candidate + length)
            {
                open = true;
                break;
            }
        }
        if (open || memcmp(bytes + candidate, bytes + record.targetOffset, length) != 0)
            continue;
        WritePointerSizedValue(record.pointerPosition, uint32_t(candidate) - record.pointerPosition, 0);
        // Cutting to the length before the pointee also removes the alignment padding added in
        // front of it.
        m_Output->resize_uninitialized(record.blobLengthBeforePointee);
        return;
    }
}

void* ConstantBlobDetail::CopyOut(const ConstantBlobWriter::Output& bytes, AnimationAllocator& allocator)
{
    if (bytes.empty())
        return nullptr;
    void* copy = allocator.Allocate(bytes.size(), 16);
    if (copy != nullptr)
        memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// A block size of 0 becomes 1 because Allocate divides by it. If the first block cannot be had,
// the list stays empty and Allocate returns null.
ChunkedBlobAllocator::ChunkedBlobAllocator(MemLabel label, uint32_t blockSize)
    : m_BlockSize(blockSize == 0 ? 1 : blockSize)
    , m_Blocks(label)
{
    AppendBlock(m_BlockSize, 0);
}

ChunkedBlobAllocator::~ChunkedBlobAllocator()
{
    for (Block& block : m_Blocks)
        KAVRI_FREE(m_Blocks.get_memory_label(), block.buffer);
}

// The position is stored as given, so a caller must pass the current blob length to keep the
// blocks contiguous.
bool ChunkedBlobAllocator::AppendBlock(uint32_t size, uint32_t blobPosition)
{
    uint8_t* buffer = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(m_Blocks.get_memory_label(), size == 0 ? 1 : size, 16));
    if (buffer == nullptr)
        return false;
    memset(buffer, 0, size);
    m_Blocks.push_back(Block{buffer, blobPosition, 0, size});
    return true;
}

void* ChunkedBlobAllocator::Allocate(uint32_t size, uint32_t alignment)
{
    if (m_Blocks.empty())
        return nullptr;
    Block& last = m_Blocks.back();
    uint64_t step = alignment == 0 ? 1 : alignment;
    uint64_t end = static_cast<uint64_t>(last.blobPosition) + last.usedBytes;
    // Padding follows the blob position, not the buffer address. A block at 100 with 6 bytes used
    // ends at 106; alignment 8 adds 6, placing the result at 112.
    uint64_t pad = (step - end % step) % step;
    // The comparison is strict, so a request that would fill the block exactly opens a new one.
    if (last.usedBytes + pad + size < last.bufferSize)
    {
        uint8_t* result = last.buffer + last.usedBytes + pad;
        last.usedBytes = static_cast<uint32_t>(last.usedBytes + pad + size);
        return result;
    }

    uint64_t wanted = size > m_BlockSize ? size : m_BlockSize;
    // Rounds up to whole multiples of the block size: 1500 bytes with blocks of 1024 gives a
    // buffer of 2048.
    uint64_t bufferSize = (wanted + m_BlockSize - 1) / m_BlockSize * m_BlockSize;
    uint64_t position = end + pad;
    if (bufferSize > UINT32_MAX || position + size > UINT32_MAX)
    {
        ErrorString("Chunked blob allocation too large");
        return nullptr;
    }
    last.usedBytes = static_cast<uint32_t>(last.usedBytes + pad);
    if (!AppendBlock(static_cast<uint32_t>(bufferSize), static_cast<uint32_t>(position)))
        return nullptr;
    // Fetched again because appending may have moved the block array, leaving the earlier
    // reference dangling.
    Block& block = m_Blocks.back();
    block.usedBytes = size;
    return block.buffer;
}

void ChunkedBlobAllocator::Free(void*)
{
}

uint32_t ChunkedBlobAllocator::GetBlobLength() const
{
    if (m_Blocks.empty())
        return 0;
    const Block& last = m_Blocks.back();
    return last.blobPosition + last.usedBytes;
}

uint32_t ChunkedBlobAllocator::GetUsedBytesUpTo(size_t lastBlock) const
{
    uint32_t total = 0;
    // An index past the end is cut off at the last block, giving the total of them all.
    for (size_t i = 0; i <= lastBlock && i < m_Blocks.size(); ++i)
        total += m_Blocks[i].usedBytes;
    return total;
}

uint32_t ChunkedBlobAllocator::GetBlobPosition(const void* pointer) const
{
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    for (size_t i = m_Blocks.size(); i-- > 0;)
    {
        const Block& block = m_Blocks[i];
        // Tests against the full buffer, so an address in the unused tail also gets a position. A
        // result of 0 is ambiguous, as the first byte of the blob has that position too.
        if (p >= block.buffer && p < block.buffer + block.bufferSize)
            return static_cast<uint32_t>(p - block.buffer) + block.blobPosition;
    }
    return 0;
}

void ChunkedBlobAllocator::CopyTo(dynamic_array<uint8_t>& output) const
{
    output.resize_uninitialized(GetBlobLength());
    CopyTo(output.data());
}

void ChunkedBlobAllocator::CopyTo(void* buffer) const
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Plain concatenation puts bytes at their blob positions as long as each block starts where
    // the used bytes before it end.
    for (const Block& block : m_Blocks)
    {
        memcpy(out, block.buffer, block.usedBytes);
        out += block.usedBytes;
    }
}

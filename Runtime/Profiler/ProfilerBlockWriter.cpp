// Block framing and the message stores of one profiler stream.
#include "Runtime/Profiler/ProfilerBlockWriter.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerStreamFormat.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

static constexpr int32_t kSpinLockHeld = -15;
// A continuation of metadata bytes asks for no more than this, so that it gets an ordinary block.
static constexpr uint32_t kContinuationRequest = 4;

static bool RefuseMessage(uint64_t room);

ProfilerBlockWriter::ProfilerBlockWriter()
    : m_Disabled(false)
    , m_NeedsLock(true)
    , m_SpinLock(0)
    , m_WritePosition(nullptr)
    , m_WriteLimit(nullptr)
    , m_PayloadStart(nullptr)
    , m_Block(nullptr)
    , m_ThreadId(~uint64_t(0))
    , m_BlockCounter(0)
{
}

ProfilerBlockWriter::~ProfilerBlockWriter()
{
}

void ProfilerBlockWriter::Lock()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_SpinLock.compare_exchange_weak(expected, kSpinLockHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuPause();
    }
}

void ProfilerBlockWriter::Unlock()
{
    m_SpinLock.store(0, std::memory_order_release);
}

bool ProfilerBlockWriter::EnsureSpace(uint32_t size)
{
    if (m_Block != nullptr && uint32_t(m_WriteLimit - m_WritePosition) >= size)
        return true;
    return NewBlock(size);
}

bool ProfilerBlockWriter::NewBlock(uint32_t size)
{
    // No block can hold such a message; refuse it rather than write past a block.
    if (uint64_t(size) + kProfilerBlockOverhead > kProfilerMaxBlockSize)
    {
        return RefuseMessage(size);
    }
    if (m_Block != nullptr)
        CloseBlock();
    ProfilerBlock* block = AcquireBlock(size + kProfilerBlockOverhead);
    if (block == nullptr)
        return false;
    m_Block = block;
    m_WritePosition = block->data;
    Put32(kProfilerBlockHeadMagic);
    Put32(m_BlockCounter);
    Put64(m_ThreadId);
    Put32(0);
    m_PayloadStart = m_WritePosition;
    m_WriteLimit = block->data + block->GetCapacity() - kProfilerBlockFooterSize;
    return true;
}

void ProfilerBlockWriter::CloseBlock()
{
    ProfilerBlock* block = m_Block;
    if (block == nullptr)
        return;
    uint32_t payload = uint32_t(m_WritePosition - m_PayloadStart);
    memcpy(block->data + 16, &payload, 4);
    Put32(m_BlockCounter + 1);
    Put32(kProfilerBlockFootMagic);
    ++m_BlockCounter;
    block->used = kProfilerBlockHeaderSize + payload + kProfilerBlockFooterSize;
    m_Block = nullptr;
    m_WritePosition = nullptr;
    m_WriteLimit = nullptr;
    m_PayloadStart = nullptr;
    SubmitBlock(block);
}

void ProfilerBlockWriter::Put16(uint16_t value)
{
    memcpy(m_WritePosition, &value, 2);
    m_WritePosition += 2;
}

void ProfilerBlockWriter::Put32(uint32_t value)
{
    memcpy(m_WritePosition, &value, 4);
    m_WritePosition += 4;
}

void ProfilerBlockWriter::Put64(uint64_t value)
{
    memcpy(m_WritePosition, &value, 8);
    m_WritePosition += 8;
}

void ProfilerBlockWriter::PutBytes(const void* data, uint32_t count)
{
    if (count != 0)
        memcpy(m_WritePosition, data, count);
    m_WritePosition += count;
}

static bool RefuseMessage(uint64_t room)
{
    ErrorString(Format("Profiler message of %llu bytes is larger than the largest block and was dropped", (unsigned long long)room).c_str());
    return false;
}

// Rooms are summed in 64 bits and refused when no block could hold them.
static bool FitsRoom(uint64_t room, uint32_t& out)
{
    if (room + kProfilerBlockOverhead > kProfilerMaxBlockSize)
        return RefuseMessage(room);
    out = uint32_t(room);
    return true;
}

bool ProfilerBlockWriter::WriteCaptureState(uint32_t on, int64_t time, int32_t frameIndex)
{
    if (!Reserve(20))
        return false;
    Put16(kProfilerMessageCaptureState);
    Put32(on);
    Put64(uint64_t(time));
    Put32(uint32_t(frameIndex));
    return true;
}

bool ProfilerBlockWriter::WriteMarkerInfo(const ProfilerMarker& marker)
{
    uint64_t room = 20 + uint64_t(marker.name.size());
    uint32_t count = 0;
    for (const ProfilerMarkerMetadataDescriptor* d = marker.metadata; d != nullptr && count < 255; d = d->next, ++count)
        room += 8 + uint64_t(d->name.size());
    uint32_t checkedRoom = 0;
    if (!FitsRoom(room, checkedRoom) || !Reserve(checkedRoom))
        return false;
    Put16(kProfilerMessageMarkerInfo);
    Put32(marker.id);
    Put16(uint16_t(marker.flags));
    Put16(uint16_t(marker.category));
    Put32(uint32_t(marker.name.size()));
    PutBytes(marker.name.c_str(), uint32_t(marker.name.size()));
    Put8(uint8_t(count));
    const ProfilerMarkerMetadataDescriptor* d = marker.metadata;
    for (uint32_t i = 0; i < count; ++i, d = d->next)
    {
        Put16(d->valueType);
        Put32(uint32_t(d->name.size()));
        PutBytes(d->name.c_str(), uint32_t(d->name.size()));
    }
    return true;
}

bool ProfilerBlockWriter::WritePairList(uint32_t value, const uint32_t* pairs, uint8_t count)
{
    if (!Reserve(12 + 8u * count))
        return false;
    Put16(kProfilerMessagePairList);
    Put32(value);
    Put8(count);
    PutBytes(pairs, 8u * count);
    return true;
}

bool ProfilerBlockWriter::WriteWordArray(const uint32_t* words, uint32_t count)
{
    uint32_t room = 0;
    if (!FitsRoom(8 + 4 * uint64_t(count), room) || !Reserve(room))
        return false;
    Put16(kProfilerMessageWordArray);
    Put32(count);
    PutBytes(words, 4 * count);
    return true;
}

// {count field, byte size} parts after the kind; the room is the size plus 2.
bool ProfilerBlockWriter::WriteLengthPrefixedRecord(uint16_t kind, const void* const* parts, const uint32_t* sizes, const uint32_t* counts, int partCount)
{
    uint64_t room = 4;
    for (int i = 0; i < partCount; ++i)
        room += 4 + uint64_t(sizes[i]);
    uint32_t checkedRoom = 0;
    if (!FitsRoom(room, checkedRoom) || !Reserve(checkedRoom))
        return false;
    Put16(kind);
    for (int i = 0; i < partCount; ++i)
    {
        Put32(counts[i]);
        PutBytes(parts[i], sizes[i]);
    }
    return true;
}

bool ProfilerBlockWriter::WriteKind5Record(const void* a, uint32_t aCount, const void* b, uint32_t bCount, const void* c, uint32_t cCount, const void* d, uint32_t dBytes)
{
    // Element sizes 64, 44 and 28 bytes, counted in words.
    uint64_t aBytes = 64 * uint64_t(aCount), bBytes = 44 * uint64_t(bCount), cBytes = 28 * uint64_t(cCount);
    if (aBytes + bBytes + cBytes + dBytes > kProfilerMaxBlockSize)
        return RefuseMessage(aBytes + bBytes + cBytes + dBytes);
    const void* parts[4] = {a, b, c, d};
    uint32_t sizes[4] = {uint32_t(aBytes), uint32_t(bBytes), uint32_t(cBytes), dBytes};
    uint32_t counts[4] = {uint32_t(aBytes / 4), uint32_t(bBytes / 4), uint32_t(cBytes / 4), dBytes};
    return WriteLengthPrefixedRecord(kProfilerMessageKind5Record, parts, sizes, counts, 4);
}

bool ProfilerBlockWriter::WriteKind6Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes)
{
    uint64_t aBytes = 52 * uint64_t(aCount);
    if (aBytes + bBytes > kProfilerMaxBlockSize)
        return RefuseMessage(aBytes + bBytes);
    const void* parts[2] = {a, b};
    uint32_t sizes[2] = {uint32_t(aBytes), bBytes};
    return WriteLengthPrefixedRecord(kProfilerMessageKind6Record, parts, sizes, sizes, 2);
}

bool ProfilerBlockWriter::WriteKind7Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes, const void* c, uint32_t cCount)
{
    uint64_t aBytes = 12 * uint64_t(aCount), cBytes = 4 * uint64_t(cCount);
    if (aBytes + bBytes + cBytes > kProfilerMaxBlockSize)
        return RefuseMessage(aBytes + bBytes + cBytes);
    const void* parts[3] = {a, b, c};
    uint32_t sizes[3] = {uint32_t(aBytes), bBytes, uint32_t(cBytes)};
    return WriteLengthPrefixedRecord(kProfilerMessageKind7Record, parts, sizes, sizes, 3);
}

bool ProfilerBlockWriter::WriteThreadInfo(uint64_t threadId, uint32_t flags, const char* groupName, uint32_t groupLength, const char* threadName, uint32_t threadLength)
{
    uint32_t room = 0;
    if (!FitsRoom(24 + uint64_t(groupLength) + threadLength, room) || !Reserve(room))
        return false;
    Put16(kProfilerMessageThreadInfo);
    Put64(threadId);
    Put32(flags);
    Put32(groupLength);
    PutBytes(groupName, groupLength);
    Put32(threadLength);
    PutBytes(threadName, threadLength);
    return true;
}

bool ProfilerBlockWriter::WriteFrameBoundaryMessage(int64_t time, int32_t frameIndex)
{
    CloseBlockIfHasMessage();
    if (!Reserve(16))
        return false;
    Put16(kProfilerMessageFrameBoundary);
    Put32(uint32_t(frameIndex));
    Put64(uint64_t(time));
    CloseBlock();
    return true;
}

bool ProfilerBlockWriter::WriteSample(uint16_t kind, uint8_t flags, uint32_t markerId, int64_t time)
{
    if (!Reserve(20))
        return false;
    Put16(kind);
    Put8(flags);
    Put32(markerId);
    Put64(uint64_t(time));
    return true;
}

bool ProfilerBlockWriter::WriteSampleWithValue(uint16_t kind, uint8_t flags, uint32_t markerId, int64_t time, uint32_t value)
{
    if (!Reserve(24))
        return false;
    Put16(kind);
    Put8(flags);
    Put32(markerId);
    Put64(uint64_t(time));
    Put32(value);
    return true;
}

bool ProfilerBlockWriter::WriteSampleWithMetadata(uint16_t kind, uint8_t flags, uint32_t markerId, int64_t time, uint8_t count)
{
    if (!Reserve(24))
        return false;
    Put16(kind);
    Put8(flags);
    Put32(markerId);
    Put64(uint64_t(time));
    Put8(count);
    return true;
}

bool ProfilerBlockWriter::WriteAllocationSize(uint32_t bytes)
{
    if (!Reserve(8))
        return false;
    Put16(kProfilerMessageAllocationSize);
    Put32(bytes);
    return true;
}

bool ProfilerBlockWriter::WriteGPUSampleId(uint32_t id)
{
    if (!Reserve(8))
        return false;
    Put16(kProfilerMessageGPUSampleId);
    Put32(id);
    return true;
}

bool ProfilerBlockWriter::WriteGPUSampleResult(uint32_t id, uint32_t elapsedMicroseconds, uint8_t section)
{
    if (!Reserve(16))
        return false;
    Put16(kProfilerMessageGPUSampleResult);
    Put32(id);
    Put32(elapsedMicroseconds);
    Put8(section);
    return true;
}

bool ProfilerBlockWriter::WriteMetadataInt32(int32_t value)
{
    if (!Reserve(8))
        return false;
    Put8(kProfilerMetadataInt32);
    Put32(uint32_t(value));
    return true;
}

bool ProfilerBlockWriter::WriteMetadataUInt32(uint32_t value)
{
    if (!Reserve(8))
        return false;
    Put8(kProfilerMetadataUInt32);
    Put32(value);
    return true;
}

bool ProfilerBlockWriter::WriteMetadataInt64(int64_t value)
{
    if (!Reserve(12))
        return false;
    Put8(kProfilerMetadataInt64);
    Put64(uint64_t(value));
    return true;
}

bool ProfilerBlockWriter::WriteMetadataUInt64(uint64_t value)
{
    if (!Reserve(12))
        return false;
    Put8(kProfilerMetadataUInt64);
    Put64(value);
    return true;
}

bool ProfilerBlockWriter::WriteMetadataFloat(float value)
{
    if (!Reserve(8))
        return false;
    Put8(kProfilerMetadataFloat);
    PutBytes(&value, 4);
    return true;
}

bool ProfilerBlockWriter::WriteMetadataDouble(double value)
{
    if (!Reserve(12))
        return false;
    Put8(kProfilerMetadataDouble);
    PutBytes(&value, 8);
    return true;
}

bool ProfilerBlockWriter::WriteMetadataBytes(uint8_t tag, const void* data, uint32_t byteCount)
{
    if (!Reserve(5))
        return false;
    Put8(tag);
    Put32(byteCount);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t remaining = byteCount;
    while (remaining != 0)
    {
        uint32_t room = uint32_t(m_WriteLimit - m_WritePosition);
        if (room < 4)
        {
            // The stream's next block carries the rest; the value is cut short when none comes.
            if (!NewBlock(kContinuationRequest))
                return false;
            room = uint32_t(m_WriteLimit - m_WritePosition);
        }
        uint32_t count = remaining < room ? remaining : room;
        PutBytes(source, count);
        source += count;
        remaining -= count;
    }
    return true;
}

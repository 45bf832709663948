// The writer of one profiler stream: cuts the stream into framed blocks and stores every message
// kind of the stream format. Derived classes decide where blocks come from and where they go.
#pragma once

#include <atomic>
#include <cstdint>

struct ProfilerBlock;
struct ProfilerMarker;

class ProfilerBlockWriter
{
public:
    ProfilerBlockWriter();
    virtual ~ProfilerBlockWriter();
    ProfilerBlockWriter(const ProfilerBlockWriter&) = delete;
    ProfilerBlockWriter& operator=(const ProfilerBlockWriter&) = delete;

    virtual ProfilerBlock* AcquireBlock(uint32_t size) = 0;
    virtual void SubmitBlock(ProfilerBlock* block) = 0;

    // The spin lock: 0 free, -15 held.
    void Lock();
    void Unlock();
    // Takes the lock when needsLock is set; the result says whether it was taken.
    bool LockIfNeeded()
    {
        if (!m_NeedsLock.load(std::memory_order_acquire))
            return false;
        Lock();
        return true;
    }
    void UnlockIf(bool locked)
    {
        if (locked)
            Unlock();
    }

    // False when no room can be had: the message must then not be written.
    bool EnsureSpace(uint32_t size);
    bool NewBlock(uint32_t size);
    void CloseBlock();
    bool HasOpenMessage() const { return m_Block != nullptr && m_WritePosition > m_PayloadStart; }
    void CloseBlockIfHasMessage()
    {
        if (HasOpenMessage())
            CloseBlock();
    }

    // Message writers; the caller holds the lock where one is needed. Each returns false when
    // the message was refused (no block could be had for it).
    bool WriteCaptureState(uint32_t on, int64_t time, int32_t frameIndex);
    bool WriteMarkerInfo(const ProfilerMarker& marker);
    bool WritePairList(uint32_t value, const uint32_t* pairs, uint8_t count);
    bool WriteWordArray(const uint32_t* words, uint32_t count);
    bool WriteKind5Record(const void* a, uint32_t aCount, const void* b, uint32_t bCount, const void* c, uint32_t cCount, const void* d, uint32_t dBytes);
    bool WriteKind6Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes);
    bool WriteKind7Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes, const void* c, uint32_t cCount);
    bool WriteThreadInfo(uint64_t threadId, uint32_t flags, const char* groupName, uint32_t groupLength, const char* threadName, uint32_t threadLength);
    // Alone in its block: the open block is closed before and the boundary's block right after.
    bool WriteFrameBoundaryMessage(int64_t time, int32_t frameIndex);
    bool WriteSample(uint16_t kind, uint8_t flags, uint32_t markerId, int64_t time);
    bool WriteSampleWithValue(uint16_t kind, uint8_t flags, uint32_t markerId, int64_t time, uint32_t value);
    bool WriteSampleWithMetadata(uint16_t kind, uint8_t flags, uint32_t markerId, int64_t time, uint8_t count);
    bool WriteAllocationSize(uint32_t bytes);
    bool WriteGPUSampleId(uint32_t id);
    bool WriteGPUSampleResult(uint32_t id, uint32_t elapsedMicroseconds, uint8_t section);
    bool WriteMetadataInt32(int32_t value);
    bool WriteMetadataUInt32(uint32_t value);
    bool WriteMetadataInt64(int64_t value);
    bool WriteMetadataUInt64(uint64_t value);
    bool WriteMetadataFloat(float value);
    bool WriteMetadataDouble(double value);
    // Tags 8, 9 and 11: the bytes may continue into the stream's next blocks.
    bool WriteMetadataBytes(uint8_t tag, const void* data, uint32_t byteCount);

    bool IsDisabled() const { return m_Disabled.load(std::memory_order_acquire); }
    void SetDisabled(bool disabled) { m_Disabled.store(disabled, std::memory_order_release); }
    bool GetNeedsLock() const { return m_NeedsLock.load(std::memory_order_acquire); }
    void SetNeedsLock(bool needsLock) { m_NeedsLock.store(needsLock, std::memory_order_release); }
    uint64_t GetThreadId() const { return m_ThreadId; }
    uint32_t GetBlockCounter() const { return m_BlockCounter; }
    ProfilerBlock* GetOpenBlock() const { return m_Block; }
    bool IsLockHeld() const { return m_SpinLock.load(std::memory_order_acquire) != 0; }

protected:
    // Room for a message of the given room; false (nothing written) when none can be had.
    bool Reserve(uint32_t room) { return EnsureSpace(room); }
    void Put8(uint8_t value) { *m_WritePosition++ = value; }
    void Put16(uint16_t value);
    void Put32(uint32_t value);
    void Put64(uint64_t value);
    void PutBytes(const void* data, uint32_t count);
    bool WriteLengthPrefixedRecord(uint16_t kind, const void* const* parts, const uint32_t* sizes, const uint32_t* counts, int partCount);

    std::atomic<bool> m_Disabled;
    // Set by the owning thread while the main thread may be deciding whether to lock for a frame
    // boundary it writes into this stream.
    std::atomic<bool> m_NeedsLock;
    std::atomic<int32_t> m_SpinLock;
    uint8_t* m_WritePosition;
    uint8_t* m_WriteLimit;
    uint8_t* m_PayloadStart;
    ProfilerBlock* m_Block;
    uint64_t m_ThreadId;
    uint32_t m_BlockCounter;
};

// VKConstantBufferState: the constant buffers of the current program, written copy-on-write into
// per-frame memory of the constant upload ring. A buffer is written in place until it is committed
// for a draw; the next write moves it to fresh memory with its old contents, so recorded draws keep
// their values. Writing unchanged values costs one comparison. One recording thread at a time.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

class VKUploadRing;

struct ConstantBufferRecord
{
    int32_t nameId;
    int32_t size;
    // What the binding state understands; -1 when the buffer is not bound.
    int32_t bindingWord;
    // Null when the ring could not give the buffer storage.
    uint8_t* data;
    uint64_t buffer;
    uint64_t offset;
    uint64_t range;
    // The fence value the storage was allocated with.
    uint64_t fenceValue;
    // Not committed since it was allocated: may be written in place.
    bool writable;
};

// One constant buffer of a program, in program order.
struct ConstantBufferLayout
{
    int32_t nameId;
    int32_t size;
    int32_t bindingWord;
};

// A constant buffer of a list declaration.
struct ConstantBufferName
{
    int32_t nameId;
    int32_t size;
};

// What committing hands the bound buffers to (the device's binding state).
class ConstantBufferBindings
{
public:
    virtual void SetUniformBuffer(int32_t bindingWord, const VkDescriptorBufferInfo& info, const void* data) = 0;

protected:
    ~ConstantBufferBindings() = default;
};

class VKConstantBufferState
{
public:
    VKConstantBufferState(VKUploadRing* ring, uint32_t alignment);
    VKConstantBufferState(const VKConstantBufferState&) = delete;
    VKConstantBufferState& operator=(const VKConstantBufferState&) = delete;

    // A program became current: one ring allocation of totalBytes (the sizes, each rounded up to
    // the alignment) carved into its buffers, contents undefined.
    void SetupConstantBuffers(uint64_t fenceValue, const ConstantBufferLayout* buffers, int count, uint32_t totalBytes);
    // The first record with both the name and the size; -1 when there is none.
    int FindConstantBuffer(int32_t nameId, int32_t size) const;
    // Null when nothing changed (or the write is refused), else where the data went.
    void* WriteConstantBuffer(uint64_t fenceValue, int index, const void* data, uint32_t length, uint32_t byteOffset, bool skipCompare);
    // Where a write of length bytes at byteOffset may go straight in: the buffer's own storage while
    // it is writable (not committed since allocated), else null and the write takes
    // WriteConstantBuffer's copy-on-write. A write through it is that write's writable case.
    uint8_t* GetWritableRange(int index, uint32_t length, uint32_t byteOffset) const
    {
        if (index < 0 || size_t(index) >= m_Records.size())
            return nullptr;
        const ConstantBufferRecord& record = m_Records[index];
        if (!record.writable || record.data == nullptr || uint64_t(byteOffset) + length > record.range)
            return nullptr;
        return record.data + byteOffset;
    }
    // Storage a job fills completely: fresh memory unless the current one is still writable.
    void* GetConstantBufferStorage(uint64_t fenceValue, int index);
    // A list declaration: each changed position's new buffer takes over the binding of the one it
    // replaces and gets fresh storage, all from one ring allocation.
    void ReplaceConstantBuffers(uint64_t fenceValue, const ConstantBufferName* previous, const ConstantBufferName* replacing, int count);
    // Before a draw or dispatch: every bound buffer goes to the bindings and stops being writable.
    // While unchanged bindings are kept, a buffer whose bytes equal those last committed at its
    // binding word (storage of the same fence value) is bound at that storage again.
    void CommitConstantBuffers(ConstantBufferBindings& bindings);
    void SetKeepsUnchangedBindings(bool keeps);

    int GetCount() const { return static_cast<int>(m_Records.size()); }
    const ConstantBufferRecord& GetRecord(int index) const { return m_Records[index]; }
    uint32_t GetAlignment() const { return m_Alignment; }

private:
    uint32_t Align(uint32_t size) const { return (size + m_Alignment - 1) / m_Alignment * m_Alignment; }
    // Fresh storage of the record's size; false (storage left as it was) when the ring fails.
    bool MoveToFreshStorage(uint64_t fenceValue, ConstantBufferRecord& record, bool keepContents);
    // Points the record at the storage last committed at its binding word when the bytes match.
    void KeepUnchangedBinding(ConstantBufferRecord& record);

    VKUploadRing* m_Ring;
    dynamic_array<ConstantBufferRecord> m_Records;
    // What was last committed at each binding word, while unchanged bindings are kept.
    dynamic_array<ConstantBufferRecord> m_LastCommitted;
    uint32_t m_Alignment;
    bool m_KeepsUnchangedBindings = false;
};

// Copy-on-write constant buffers over the constant upload ring.
#include "Runtime/GfxDevice/vulkan/VKConstantBufferState.h"

#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#include <cstring>

// The ring is borrowed and must outlive this object. An alignment of 0 becomes 1 because Align
// divides by it.
VKConstantBufferState::VKConstantBufferState(VKUploadRing* ring, uint32_t alignment)
    : m_Ring(ring), m_Records(kMemGfxDevice), m_LastCommitted(kMemGfxDevice), m_Alignment(alignment != 0 ? alignment : 1)
{
    m_Records.reserve(10);
}

void VKConstantBufferState::SetupConstantBuffers(uint64_t fenceValue, const ConstantBufferLayout* buffers, int count, uint32_t totalBytes)
{
    // The records are not initialized, so the loop has to assign every field.
    m_Records.resize_uninitialized(count > 0 ? size_t(count) : 0);
    const UploadAllocation allocation = totalBytes != 0 ? m_Ring->Allocate(totalBytes, fenceValue) : UploadAllocation{};
    uint64_t offset = 0;
    for (int i = 0; i < count; ++i)
    {
        ConstantBufferRecord& record = m_Records[i];
        record.nameId = buffers[i].nameId;
        record.size = buffers[i].size;
        record.bindingWord = buffers[i].bindingWord;
        record.range = uint64_t(record.size > 0 ? record.size : 0);
        // A total smaller than the buffers leaves the ones past it without storage.
        const bool fits = allocation.mapped != nullptr && offset + record.range <= totalBytes;
        // With alignment 256, sizes 20 and 300 need 256 + 512 = 768 bytes and start at 0 and 256.
        // If the total were only 512, the second would end at 556 and get no storage.
        record.data = fits ? static_cast<uint8_t*>(allocation.mapped) + offset : nullptr;
        record.buffer = fits ? allocation.buffer : 0;
        record.offset = fits ? allocation.offset + offset : 0;
        record.fenceValue = fenceValue;
        record.writable = fits;
        offset += Align(uint32_t(record.range));
    }
}

int VKConstantBufferState::FindConstantBuffer(int32_t nameId, int32_t size) const
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].nameId == nameId && m_Records[i].size == size)
            return static_cast<int>(i);
    return -1;
}

// Only redirects the record. The old storage is left untouched, because recorded draws may still
// read it.
bool VKConstantBufferState::MoveToFreshStorage(uint64_t fenceValue, ConstantBufferRecord& record, bool keepContents)
{
    const UploadAllocation allocation = m_Ring->Allocate(uint32_t(record.range), fenceValue);
    if (allocation.mapped == nullptr)
        return false;
    // The copy has to come before record.data is overwritten, as that is still the only pointer to
    // the old contents.
    if (keepContents && record.data != nullptr)
        std::memcpy(allocation.mapped, record.data, size_t(record.range));
    record.data = static_cast<uint8_t*>(allocation.mapped);
    record.buffer = allocation.buffer;
    record.offset = allocation.offset;
    record.fenceValue = fenceValue;
    record.writable = true;
    return true;
}

// While a buffer is writable, the data goes straight in without a comparison. Once committed,
// equal bytes end the call, and different ones first move the buffer to fresh storage.
void* VKConstantBufferState::WriteConstantBuffer(uint64_t fenceValue, int index, const void* data, uint32_t length, uint32_t byteOffset,
    bool skipCompare)
{
    if (index < 0 || size_t(index) >= m_Records.size())
        return nullptr;
    ConstantBufferRecord& record = m_Records[index];
    // A write past the buffer's end would land in its neighbour's storage.
    if (uint64_t(byteOffset) + length > record.range)
        return nullptr;
    if (!record.writable || record.data == nullptr)
    {
        if (!skipCompare && record.data != nullptr && std::memcmp(record.data + byteOffset, data, length) == 0)
            return nullptr;
        // The old contents come along because a write may cover only part of the buffer: 16 bytes
        // written into 256 leave 240 that must keep their values.
        if (!MoveToFreshStorage(fenceValue, record, true))
            return nullptr;
    }
    // Computed after the possible move, which changes record.data.
    void* destination = record.data + byteOffset;
    std::memcpy(destination, data, length);
    return destination;
}

void* VKConstantBufferState::GetConstantBufferStorage(uint64_t fenceValue, int index)
{
    if (index < 0 || size_t(index) >= m_Records.size())
        return nullptr;
    ConstantBufferRecord& record = m_Records[index];
    if (record.writable && record.data != nullptr)
        return record.data;
    // The contents are not carried over, since the caller fills the whole buffer.
    return MoveToFreshStorage(fenceValue, record, false) ? record.data : nullptr;
}

void VKConstantBufferState::ReplaceConstantBuffers(uint64_t fenceValue, const ConstantBufferName* previous, const ConstantBufferName* replacing,
    int count)
{
    // A position counts as changed when the name or the size differs, matching how
    // FindConstantBuffer tells buffers apart.
    auto differs = [&](int i) { return previous[i].nameId != replacing[i].nameId || previous[i].size != replacing[i].size; };
    uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        if (differs(i))
            total += Align(uint32_t(replacing[i].size > 0 ? replacing[i].size : 0));
    // The sum is kept in 64 bits so that one too large for the ring's 32-bit size is noticed
    // instead of wrapping.
    if (total == 0 || total > UINT32_MAX)
        return;
    const UploadAllocation allocation = m_Ring->Allocate(uint32_t(total), fenceValue);
    uint64_t offset = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!differs(i))
            continue;
        // Both records are held as indices, because push_back below may move the array.
        const int p = FindConstantBuffer(previous[i].nameId, previous[i].size);
        int q = FindConstantBuffer(replacing[i].nameId, replacing[i].size);
        if (q < 0)
        {
            ConstantBufferRecord added = {};
            added.nameId = replacing[i].nameId;
            added.size = replacing[i].size;
            // A new record starts unbound and is committed only if it takes over a binding word.
            added.bindingWord = -1;
            added.range = uint64_t(added.size > 0 ? added.size : 0);
            m_Records.push_back(added);
            q = static_cast<int>(m_Records.size()) - 1;
        }
        ConstantBufferRecord& record = m_Records[q];
        // Without a record of the one it replaces there is no binding to take over.
        if (p >= 0 && p != q)
        {
            record.bindingWord = m_Records[p].bindingWord;
            // The replaced record gives up its binding word, so that a commit does not bind both
            // buffers to the same place.
            m_Records[p].bindingWord = -1;
        }
        // If the ring had no room, the record keeps its binding but has no storage, and
        // CommitConstantBuffers passes over it.
        record.data = allocation.mapped != nullptr ? static_cast<uint8_t*>(allocation.mapped) + offset : nullptr;
        record.buffer = allocation.mapped != nullptr ? allocation.buffer : 0;
        record.offset = allocation.mapped != nullptr ? allocation.offset + offset : 0;
        record.fenceValue = fenceValue;
        record.writable = allocation.mapped != nullptr;
        offset += Align(uint32_t(record.range));
    }
}

void VKConstantBufferState::SetKeepsUnchangedBindings(bool keeps)
{
    m_KeepsUnchangedBindings = keeps;
    // Forgets earlier commits, so comparisons start afresh with what is committed from here on.
    m_LastCommitted.clear();
}

// Fence values are compared before any bytes, so storage of an older fence value, which the ring
// may have reused, is not read. If the same 64 bytes were committed from A and now sit in B, the
// record goes back to A and the binding stays unchanged.
void VKConstantBufferState::KeepUnchangedBinding(ConstantBufferRecord& record)
{
    for (ConstantBufferRecord& last : m_LastCommitted)
    {
        if (last.bindingWord != record.bindingWord)
            continue;
        // Committed storage is never written again, and storage of the fence value being recorded
        // outlives every command recorded with it.
        if (last.data != record.data && last.range == record.range && last.fenceValue == record.fenceValue &&
            std::memcmp(last.data, record.data, size_t(record.range)) == 0)
        {
            record.data = last.data;
            record.buffer = last.buffer;
            record.offset = last.offset;
        }
        // Stored after the possible redirect, so the entry names the storage that is really bound.
        // Returning here keeps one entry per binding word.
        last = record;
        return;
    }
    m_LastCommitted.push_back(record);
}

void VKConstantBufferState::CommitConstantBuffers(ConstantBufferBindings& bindings)
{
    for (ConstantBufferRecord& record : m_Records)
    {
        // A buffer without storage is never bound.
        if (record.bindingWord == -1 || record.data == nullptr)
            continue;
        // Must run before the descriptor is filled in, as it may change the record's buffer and
        // offset.
        if (m_KeepsUnchangedBindings)
            KeepUnchangedBinding(record);
        VkDescriptorBufferInfo info = {};
        info.buffer = U64ToHandle<VkBuffer>(record.buffer);
        info.offset = record.offset;
        info.range = record.range;
        bindings.SetUniformBuffer(record.bindingWord, info, record.data);
        // From now on a write has to move to fresh storage. This also protects storage the record
        // was pointed back to, which earlier draws share.
        record.writable = false;
    }
}

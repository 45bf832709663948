// Constant buffers over a real constant ring on the fake driver: carving one allocation by the
// alignment, in-place writes until a commit, copy-on-write after it (recorded storage unchanged),
// unchanged writes detected, job storage, list replacement taking over bindings, refused writes
// past a buffer's end, and unchanged buffers kept at the storage they were last bound at.
#include "Runtime/GfxDevice/vulkan/VKConstantBufferState.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

struct RecordingBindings : ConstantBufferBindings
{
    struct Bound
    {
        int32_t bindingWord;
        uint64_t buffer;
        uint64_t offset;
        uint64_t range;
        const void* data;
    };
    std::vector<Bound> bound;
    void SetUniformBuffer(int32_t bindingWord, const VkDescriptorBufferInfo& info, const void* data) override
    {
        bound.push_back({bindingWord, HandleToU64(info.buffer), info.offset, info.range, data});
    }
};

class VulkanConstantBufferState : public UploadRingTest
{
protected:
    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 1024 * 1024, false, 256,
        VKUploadRing::kConstantRing, nullptr};
};

std::vector<uint8_t> Bytes(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}
}

TEST_F(VulkanConstantBufferState, BuffersAreCarvedFromOneAllocationByTheAlignment)
{
    VKConstantBufferState state(&ring, 256);
    const ConstantBufferLayout layout[] = {{7, 64, 0}, {8, 300, 1}, {7, 128, -1}};
    state.SetupConstantBuffers(1, layout, 3, 256 + 512 + 256);
    ASSERT_EQ(3, state.GetCount());
    const ConstantBufferRecord& first = state.GetRecord(0);
    EXPECT_EQ(first.buffer, state.GetRecord(1).buffer);
    EXPECT_EQ(first.offset + 256, state.GetRecord(1).offset);
    EXPECT_EQ(first.offset + 768, state.GetRecord(2).offset);
    EXPECT_EQ(first.data + 256, state.GetRecord(1).data);
    EXPECT_EQ(300u, state.GetRecord(1).range);
    EXPECT_TRUE(state.GetRecord(2).writable);
    // Same name, other size: another record.
    EXPECT_EQ(0, state.FindConstantBuffer(7, 64));
    EXPECT_EQ(2, state.FindConstantBuffer(7, 128));
    EXPECT_EQ(-1, state.FindConstantBuffer(7, 300));
}

TEST_F(VulkanConstantBufferState, CommittedBuffersMoveOnTheNextChangingWriteAndKeepWhatWasRecorded)
{
    VKConstantBufferState state(&ring, 256);
    const ConstantBufferLayout layout[] = {{7, 128, 3}, {8, 64, -1}};
    state.SetupConstantBuffers(1, layout, 2, 512);
    const std::vector<uint8_t> a = Bytes(64, 0xAA);
    const std::vector<uint8_t> b = Bytes(64, 0xBB);
    uint8_t* original = state.GetRecord(0).data;
    // In place while writable, even unchanged.
    EXPECT_EQ(original, state.WriteConstantBuffer(1, 0, a.data(), 64, 0, false));
    EXPECT_EQ(original + 64, state.WriteConstantBuffer(1, 0, b.data(), 64, 64, false));

    RecordingBindings bindings;
    state.CommitConstantBuffers(bindings);
    ASSERT_EQ(1u, bindings.bound.size()) << "unbound buffers are not committed";
    EXPECT_EQ(3, bindings.bound[0].bindingWord);
    EXPECT_EQ(original, bindings.bound[0].data);
    EXPECT_EQ(128u, bindings.bound[0].range);
    EXPECT_FALSE(state.GetRecord(0).writable);
    EXPECT_TRUE(state.GetRecord(1).writable);

    // The same bytes again: nothing changes, nothing is allocated.
    EXPECT_EQ(nullptr, state.WriteConstantBuffer(2, 0, a.data(), 64, 0, false));
    EXPECT_EQ(original, state.GetRecord(0).data);
    // Changed bytes: fresh storage with the old contents, the recorded storage untouched.
    uint8_t* moved = static_cast<uint8_t*>(state.WriteConstantBuffer(2, 0, b.data(), 64, 0, false));
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(state.GetRecord(0).data, moved);
    EXPECT_NE(original, moved);
    EXPECT_EQ(0, std::memcmp(original, a.data(), 64));
    EXPECT_EQ(0, std::memcmp(moved, b.data(), 64));
    EXPECT_EQ(0, std::memcmp(moved + 64, b.data(), 64)) << "the old contents came along";
    EXPECT_TRUE(state.GetRecord(0).writable);
    // Skipping the comparison moves a committed buffer even for equal bytes.
    state.CommitConstantBuffers(bindings);
    EXPECT_NE(nullptr, state.WriteConstantBuffer(3, 0, b.data(), 64, 0, true));
    EXPECT_NE(moved, state.GetRecord(0).data);
}

TEST_F(VulkanConstantBufferState, JobStorageIsFreshOnlyAfterACommitAndWritesPastTheEndAreRefused)
{
    VKConstantBufferState state(&ring, 256);
    const ConstantBufferLayout layout[] = {{7, 128, 0}};
    state.SetupConstantBuffers(1, layout, 1, 256);
    uint8_t* original = state.GetRecord(0).data;
    EXPECT_EQ(original, state.GetConstantBufferStorage(1, 0));
    RecordingBindings bindings;
    state.CommitConstantBuffers(bindings);
    void* fresh = state.GetConstantBufferStorage(2, 0);
    EXPECT_NE(original, fresh);
    EXPECT_EQ(nullptr, state.GetConstantBufferStorage(2, 1));

    const std::vector<uint8_t> bytes = Bytes(64, 0x11);
    EXPECT_EQ(nullptr, state.WriteConstantBuffer(2, 0, bytes.data(), 64, 65, false));
    EXPECT_NE(nullptr, state.WriteConstantBuffer(2, 0, bytes.data(), 64, 64, false));
    EXPECT_EQ(nullptr, state.WriteConstantBuffer(2, 0, bytes.data(), 16, 0xFFFFFFF8u, false));
    EXPECT_EQ(nullptr, state.WriteConstantBuffer(2, -1, bytes.data(), 16, 0, false));
    EXPECT_EQ(nullptr, state.WriteConstantBuffer(2, 1, bytes.data(), 16, 0, false));
}

TEST_F(VulkanConstantBufferState, ReplacedBuffersTakeOverBindingsWithFreshStorage)
{
    VKConstantBufferState state(&ring, 256);
    const ConstantBufferLayout layout[] = {{1, 64, 0}, {2, 64, 1}, {3, 64, -1}};
    state.SetupConstantBuffers(1, layout, 3, 768);
    const ConstantBufferName previous[] = {{1, 64}, {2, 64}};
    const ConstantBufferName replacing[] = {{1, 64}, {9, 300}};
    state.ReplaceConstantBuffers(2, previous, replacing, 2);
    ASSERT_EQ(4, state.GetCount());
    EXPECT_EQ(0, state.GetRecord(0).bindingWord) << "an unchanged position keeps its buffer";
    EXPECT_EQ(-1, state.GetRecord(1).bindingWord);
    EXPECT_EQ(9, state.GetRecord(3).nameId);
    EXPECT_EQ(1, state.GetRecord(3).bindingWord);
    EXPECT_EQ(300u, state.GetRecord(3).range);
    EXPECT_TRUE(state.GetRecord(3).writable);

    // An existing record takes over, and nothing changes when the lists agree.
    const ConstantBufferName back[] = {{9, 300}};
    const ConstantBufferName third[] = {{3, 64}};
    state.ReplaceConstantBuffers(3, back, third, 1);
    EXPECT_EQ(1, state.GetRecord(2).bindingWord);
    EXPECT_EQ(-1, state.GetRecord(3).bindingWord);
    const uint64_t before = state.GetRecord(2).offset;
    state.ReplaceConstantBuffers(4, third, third, 1);
    EXPECT_EQ(before, state.GetRecord(2).offset);
    RecordingBindings bindings;
    state.CommitConstantBuffers(bindings);
    ASSERT_EQ(2u, bindings.bound.size());
    EXPECT_EQ(0, bindings.bound[0].bindingWord);
    EXPECT_EQ(1, bindings.bound[1].bindingWord);
    EXPECT_EQ(state.GetRecord(2).data, bindings.bound[1].data);
}

TEST_F(VulkanConstantBufferState, KeptBindingsBindTheBytesTheyWouldHaveAndReuseOnlyUnchangedStorageOfTheSameFence)
{
    // The same random program set-ups, writes and commits through a state that keeps unchanged
    // bindings and one that does not: every commit binds the same bytes at the same words; the
    // keeping state binds the storage last committed at a word instead of the record's own
    // exactly when the bytes are equal and both were allocated under one fence value.
    VKConstantBufferState keeping(&ring, 256);
    VKConstantBufferState plain(&ring, 256);
    keeping.SetKeepsUnchangedBindings(true);
    const ConstantBufferLayout layout[] = {{1, 64, 10}, {2, 32, 11}, {3, 48, -1}};
    // Values from a small pool, so that equal bytes come round often.
    const std::vector<uint8_t> pool[] = {Bytes(64, 0x11), Bytes(64, 0x22), Bytes(64, 0x33)};
    struct Committed
    {
        const uint8_t* data = nullptr;
        uint64_t fence = 0;
        std::vector<uint8_t> bytes;
    };
    Committed last[2];
    std::vector<Committed> recorded;
    uint32_t random = 12345;
    auto next = [&random](uint32_t below) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % below;
    };
    uint64_t fence = 1;
    int kept = 0;
    for (int step = 0; step < 400; ++step)
    {
        if (next(16) == 0)
            ++fence;
        if (next(3) == 0 || step == 0)
        {
            keeping.SetupConstantBuffers(fence, layout, 3, 768);
            plain.SetupConstantBuffers(fence, layout, 3, 768);
            // A fresh set-up has undefined contents: both get every byte written.
            for (int index = 0; index < 3; ++index)
            {
                const std::vector<uint8_t>& value = pool[next(3)];
                keeping.WriteConstantBuffer(fence, index, value.data(), uint32_t(layout[index].size), 0, true);
                plain.WriteConstantBuffer(fence, index, value.data(), uint32_t(layout[index].size), 0, true);
            }
        }
        const int writes = int(next(3));
        for (int w = 0; w < writes; ++w)
        {
            const int index = int(next(3));
            const uint32_t offset = 16 * next(uint32_t(layout[index].size) / 16);
            const std::vector<uint8_t>& value = pool[next(3)];
            const bool skipCompare = next(4) == 0;
            keeping.WriteConstantBuffer(fence, index, value.data(), 16, offset, skipCompare);
            plain.WriteConstantBuffer(fence, index, value.data(), 16, offset, skipCompare);
        }
        const ConstantBufferRecord before[2] = {keeping.GetRecord(0), keeping.GetRecord(1)};
        RecordingBindings keptBindings, reference;
        keeping.CommitConstantBuffers(keptBindings);
        plain.CommitConstantBuffers(reference);
        ASSERT_EQ(2u, keptBindings.bound.size());
        ASSERT_EQ(2u, reference.bound.size());
        for (size_t i = 0; i < 2; ++i)
        {
            const RecordingBindings::Bound& bound = keptBindings.bound[i];
            ASSERT_EQ(reference.bound[i].bindingWord, bound.bindingWord);
            ASSERT_EQ(reference.bound[i].range, bound.range);
            const uint8_t* data = static_cast<const uint8_t*>(bound.data);
            ASSERT_EQ(0, std::memcmp(data, reference.bound[i].data, size_t(bound.range))) << "step " << step;
            const std::vector<uint8_t> bytes(data, data + bound.range);
            Committed& previous = last[i];
            const bool keepable = before[i].data != previous.data && before[i].fenceValue == previous.fence && bytes == previous.bytes;
            EXPECT_EQ(keepable ? previous.data : before[i].data, data) << "step " << step;
            EXPECT_EQ(data, keeping.GetRecord(int(i)).data);
            kept += keepable ? 1 : 0;
            previous = {data, before[i].fenceValue, bytes};
            recorded.push_back(previous);
        }
    }
    EXPECT_GT(kept, 20);
    // What was bound stays as it was bound.
    for (const Committed& entry : recorded)
        EXPECT_EQ(0, std::memcmp(entry.data, entry.bytes.data(), entry.bytes.size()));
}

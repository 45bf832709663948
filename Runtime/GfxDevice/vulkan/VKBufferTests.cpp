// Engine buffers on the fake driver: resources switched instead of waiting (static buffers release,
// dynamic ones settle on a small cycle), the barrier rule, compute buffers with texel views or a
// counter and their registration by id, and refusals (no memory, ranges outside the buffer). On
// lavapipe: data written into a device-local and a host-visible compute buffer and read back at an
// offset.
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
// The id travels in the flags field, and it is what FindBuffer looks up for compute buffers. Usage
// 1 makes a dynamic buffer and 0 a static one.
GfxBufferDesc Desc(uint32_t size, uint32_t target, uint32_t usage, uint32_t id = 0)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = target;
    desc.usage = usage;
    desc.stride = 4;
    desc.flags = id;
    return desc;
}

int CountCommands(const FakeVulkanDriver& driver, const char* name)
{
    return int(std::count(driver.commands.begin(), driver.commands.end(), std::string(name)));
}

// Runs buffers against the fake driver. Its finishRendering only counts calls and completes no GPU
// work; tests move the completed fence value themselves.
class VulkanBuffers : public TextureManagerTest
{
protected:
    VulkanBuffers()
    {
        // With this flag off the buffers here get host-visible memory, so data goes through the
        // mapping and Make can pass a null scratch ring. The device-local test turns it on.
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = false;
        device.device = this;
        device.textureManager = manager.get();
        device.finishRendering = [](void* self) { ++static_cast<VulkanBuffers*>(self)->finishes; };
    }

    // The fixture owns the buffer; the returned pointer is valid until Destroy or the end of the
    // test.
    VKBuffer* Make(const GfxBufferDesc& desc, const void* data = nullptr)
    {
        m_Buffers.emplace_back(new VKBuffer(&device, buffers.get(), desc, data, &recorder, nullptr, recorder.GetFenceValue()));
        return m_Buffers.back().get();
    }
    // Destroys the buffer at once but leaves an empty slot, so the other entries stay where they
    // are.
    void Destroy(VKBuffer* buffer)
    {
        for (auto& owned : m_Buffers)
            if (owned.get() == buffer)
                owned.reset();
    }
    void TearDownBuffers() { m_Buffers.clear(); }
    // Buffers are destroyed while the managers, release queue and driver of the base fixture still
    // exist, since their destructors use them.
    ~VulkanBuffers() override { TearDownBuffers(); }

    // Each buffer keeps a pointer to this struct, so it is declared before the list of buffers and
    // outlives them.
    VKBufferDevice device = {};
    int finishes = 0;

private:
    std::vector<std::unique_ptr<VKBuffer>> m_Buffers;
};
}

TEST_F(VulkanBuffers, AStaticBufferUpdatedTwiceGetsTwoVkBuffersAndReleasesTheFirst)
{
    std::vector<uint8_t> data(64, 7);
    VKBuffer* buffer = Make(Desc(64, kVKBufferVertex, 0), data.data());
    ASSERT_NE(nullptr, buffer->GetResource());
    const uint64_t first = buffer->GetResource()->GetBuffer();
    // The last byte is visible through the mapping right after construction, without any
    // submission.
    EXPECT_EQ(7, static_cast<uint8_t*>(buffer->GetResource()->GetMappedPointer())[63]);
    // Exactly the vertex bit: written through the mapping, the buffer is no copy target and gets
    // no transfer usage.
    EXPECT_EQ(uint32_t(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT), buffer->GetResource()->GetUsage());

    // Length 0 updates all 64 bytes.
    buffer->Update(data.data(), &recorder, nullptr, recorder.GetFenceValue(), 0, 0);
    const uint64_t second = buffer->GetResource()->GetBuffer();
    EXPECT_NE(first, second);
    // No submission used the first: it went at once.
    EXPECT_NE(driver.destroyedBuffers.end(), std::find(driver.destroyedBuffers.begin(), driver.destroyedBuffers.end(), first));

    // One drawn from waits for the GPU.
    buffer->UseForDraw(&recorder);
    // The draw stamped the second resource with the recorder's fence value, which is not completed
    // yet. The update therefore releases it without destroying it.
    buffer->Update(data.data(), &recorder, nullptr, recorder.GetFenceValue(), 0, 0);
    EXPECT_EQ(driver.destroyedBuffers.end(), std::find(driver.destroyedBuffers.begin(), driver.destroyedBuffers.end(), second));
    CompleteGpuWork();
    releaseQueue.Collect();
    // Both steps are needed: the fence value has to pass, and the queue has to be collected.
    EXPECT_NE(driver.destroyedBuffers.end(), std::find(driver.destroyedBuffers.begin(), driver.destroyedBuffers.end(), second));
}

// Runs 50 frames of update and draw, and checks that retired resources are reused instead of new
// ones being made.
TEST_F(VulkanBuffers, ADynamicBufferUpdatedEveryFrameSettlesOnASmallCycle)
{
    std::vector<uint8_t> data(256, 1);
    VKBuffer* buffer = Make(Desc(256, kVKBufferVertex, 1), data.data());
    ASSERT_TRUE(buffer->IsDynamic());
    int createdAfterWarmUp = 0;
    for (uint64_t frame = 10; frame < 60; ++frame)
    {
        // The frame number serves as the fence value that UseForDraw stamps on the resource. Frame
        // 10 sees 7 completed, so what was drawn in frame 10 is passed when frame 13 begins.
        recorder.Reset(frame);
        // Three frames in flight.
        VKFence::SetCompletedValueForTests(frame - 3);
        buffer->Update(data.data(), &recorder, nullptr, frame, 0, 0);
        buffer->UseForDraw(&recorder);
        // Ten frames are well beyond the three in flight, so by then the cycle must have reached
        // its final size.
        if (frame == 20)
            createdAfterWarmUp = driver.buffersCreated;
    }
    EXPECT_EQ(createdAfterWarmUp, driver.buffersCreated) << "no new resources after warm-up";
    // One current resource and at most four retired ones make the limit of five.
    EXPECT_LE(driver.buffersCreated, 5);
    EXPECT_LE(buffer->GetRetiredCount(), 4u);
}

// Follows the remembered stage and access masks through read, read, write and read.
TEST_F(VulkanBuffers, ReadsMergeAndAWriteBeforeAReadRecordsOneBarrier)
{
    // The structured bit makes this a compute buffer, which has a resource without any data being
    // written. Id 5 registers it.
    VKBuffer* buffer = Make(Desc(64, kVKBufferVertex | kVKBufferStructured, 0, 5));
    ASSERT_NE(nullptr, buffer->GetResource());
    const uint32_t vertexStage = VK_PIPELINE_STAGE_VERTEX_INPUT_BIT;
    const uint32_t vertexRead = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
    const uint32_t computeStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

    // Two reads in different stages need no order between them, so their masks are combined and no
    // barrier is recorded. A later write then has to wait for both stages.
    buffer->AccessBuffer(&recorder, vertexStage, vertexRead);
    buffer->AccessBuffer(&recorder, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    EXPECT_EQ(0, CountCommands(driver, "BufferBarrier"));
    EXPECT_EQ(vertexStage | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, buffer->GetStageMask());
    EXPECT_EQ(vertexRead | VK_ACCESS_SHADER_READ_BIT, buffer->GetAccessMask());

    // Write after reads: an execution dependency.
    buffer->AccessBuffer(&recorder, computeStage, VK_ACCESS_SHADER_WRITE_BIT);
    EXPECT_EQ(1, CountCommands(driver, "BufferBarrier"));
    // Read after the write: from the write's stage to the read's.
    buffer->AccessBuffer(&recorder, vertexStage, vertexRead);
    EXPECT_EQ(2, CountCommands(driver, "BufferBarrier"));
    // The source is the stage of the write alone; the earlier reads were already settled by the
    // barrier before it.
    EXPECT_EQ(computeStage, driver.lastBarrierSrc);
    EXPECT_EQ(vertexStage, driver.lastBarrierDst);
    // A barrier starts the record afresh: the mask holds the new read, not the write or the older
    // reads.
    EXPECT_EQ(vertexRead, buffer->GetAccessMask());
}

// The Vulkan usage of each drawing kind; a buffer naming no kind is a vertex buffer (Vulkan
// refuses a buffer without usage, and binding one as vertices needs the vertex usage).
TEST_F(VulkanBuffers, EachDrawingKindGetsItsUsageAndNoKindDrawsAsVertices)
{
    // Data is passed to each buffer because one of a drawing kind has no resource, and so no usage
    // to check, before its first write.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {kVKBufferVertex, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {kVKBufferIndex, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {0u, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
    };
    std::vector<uint8_t> data(64, 3);
    for (const auto& [target, usage] : cases)
    {
        VKBuffer* buffer = Make(Desc(64, target, 0), data.data());
        ASSERT_NE(nullptr, buffer->GetResource()) << target;
        EXPECT_EQ(usage, buffer->GetResource()->GetUsage()) << target;
    }
}

// Each case makes one buffer and checks its views, its counter, its usage bits and its
// registration. The vertex case is the contrast: no compute bit, so nothing is created or looked
// up.
TEST_F(VulkanBuffers, ComputeBuffersGetTexelViewsOrACounterAndAreFoundById)
{
    struct Case
    {
        const char* what;
        uint32_t target;
        int views;
        bool counter;
        // The vertex row's 0 is a filler: without a resource there is no usage to compare.
        uint32_t usage;
    };
    const Case cases[] = {
        {"structured", kVKBufferStructured, 3, false, 0x23 | 0xc},
        {"append", kVKBufferAppend, 0, true, 0x23},
        {"counter", kVKBufferCounter, 0, true, 0x23},
        {"indirect arguments", kVKBufferIndirectArguments, 3, false, 0x123 | 0xc},
        {"vertex", kVKBufferVertex, 0, false, 0},
    };
    // Raised before use, so the cases get ids 41 to 45 and no lookup can find another case's
    // buffer.
    uint32_t id = 40;
    for (const Case& c : cases)
    {
        // The driver's count runs on through the test, so each case looks at the difference.
        const int viewsBefore = driver.bufferViewsCreated;
        VKBuffer* buffer = Make(Desc(128, c.target, 0, ++id));
        EXPECT_EQ(c.views, driver.bufferViewsCreated - viewsBefore) << c.what;
        EXPECT_EQ(c.counter, buffer->GetCounterResource() != nullptr) << c.what;
        // The counter is a single 32-bit value in a buffer of its own.
        if (c.counter)
            EXPECT_EQ(4u, buffer->GetCounterResource()->GetSize()) << c.what;
        if (c.target & kVKBufferCompute)
        {
            ASSERT_NE(nullptr, buffer->GetResource()) << c.what;
            EXPECT_EQ(c.usage, buffer->GetResource()->GetUsage()) << c.what;
            EXPECT_EQ(buffer, manager->FindBuffer(id)) << c.what;
            EXPECT_EQ(c.views != 0, buffer->GetTexelView(VKBufferResource::kTexelViewFloat) != 0) << c.what;
            // Destroying the buffer must also remove its id, or the lookup would return a dangling
            // pointer.
            Destroy(buffer);
            EXPECT_EQ(nullptr, manager->FindBuffer(id)) << c.what << " unregistered on destruction";
        }
        else
        {
            EXPECT_EQ(nullptr, buffer->GetResource()) << c.what << " gets its resource at the first write";
            EXPECT_EQ(0u, buffer->GetNativeBuffer());
        }
    }
}

// First a buffer that never gets a resource, then requests that lie partly or wholly outside a
// 64-byte one.
TEST_F(VulkanBuffers, WithoutMemoryOrOutsideTheBufferNothingHappens)
{
    std::vector<uint8_t> data(64, 3);
    // Each call below has to cope with a null resource: no mapping, no data, and no crash in
    // Update or SetCounterValue.
    driver.createBufferResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    VKBuffer* failed = Make(Desc(64, kVKBufferVertex, 0), data.data());
    EXPECT_EQ(nullptr, failed->GetResource());
    EXPECT_EQ(nullptr, failed->BeginWrite(0));
    failed->Update(data.data(), &recorder, nullptr, 1, 0, 0);
    EXPECT_FALSE(failed->GetData(data.data(), 4, 0, &recorder));
    failed->SetCounterValue(1, &recorder, nullptr, 1);
    driver.createBufferResult = VK_SUCCESS;

    VKBuffer* buffer = Make(Desc(64, kVKBufferRaw | kVKBufferCounter, 2, 9), data.data());
    ASSERT_NE(nullptr, buffer->GetResource());
    // Offset 64 equals the size and is already outside; offset 60 still leaves the last four
    // bytes.
    EXPECT_EQ(nullptr, buffer->BeginWrite(64));
    ASSERT_NE(nullptr, buffer->BeginWrite(60));
    buffer->EndWrite();
    std::vector<uint8_t> out(16, 0xee);
    struct Range
    {
        uint64_t length;
        uint64_t offset;
    };
    // The ranges are empty, starting at the end, running to 68 in a 64-byte buffer, and one whose
    // end wraps: 8 plus 2^64 - 1 gives 7, which a plain check of offset plus length would accept.
    for (const Range& r : {Range{0, 0}, Range{4, 64}, Range{8, 60}, Range{~uint64_t(0), 8}})
        EXPECT_FALSE(buffer->GetData(out.data(), r.length, r.offset, &recorder)) << r.length << " at " << r.offset;
    // A refused read leaves the destination as it was and is turned down before any wait for the
    // GPU.
    EXPECT_EQ(0xee, out[0]);
    EXPECT_EQ(0, finishes);

    // Writes past the end are clamped; a counter copy that does not fit is refused.
    const std::vector<uint8_t> big(200, 9);
    // 100 bytes at offset 32 are cut to the 32 that fit. At offset 64 nothing is left to write.
    buffer->Update(big.data(), &recorder, nullptr, 1, 100, 32);
    buffer->Update(big.data(), &recorder, nullptr, 1, 4, 64);
    const int copies = CountCommands(driver, "CopyBuffer");
    // The counter takes 4 bytes in this 8-byte buffer: at offset 6 it would end at 10 and is
    // refused, at offset 4 it ends exactly at 8. A null destination is refused too.
    VKBuffer* small = Make(Desc(8, kVKBufferRaw, 0, 10));
    buffer->CopyCounterTo(small, 6, &recorder);
    buffer->CopyCounterTo(nullptr, 0, &recorder);
    EXPECT_EQ(copies, CountCommands(driver, "CopyBuffer"));
    buffer->CopyCounterTo(small, 4, &recorder);
    EXPECT_EQ(copies + 1, CountCommands(driver, "CopyBuffer"));

    // Bytes 56 to 63 lie inside the clamped write of 32 to 63, so all eight must be 9. This is the
    // first read that goes through, hence a single wait.
    ASSERT_TRUE(buffer->GetData(out.data(), 8, 56, &recorder));
    EXPECT_EQ(1, finishes);
    EXPECT_EQ(std::vector<uint8_t>(8, 9), std::vector<uint8_t>(out.begin(), out.begin() + 8));
}

namespace
{
// Kept at namespace scope because the function that fills it is installed as a plain Vulkan
// function pointer and cannot carry state.
std::vector<VkBufferCopy> s_Copies;
void VKAPI_PTR CaptureCopyBuffer(VkCommandBuffer, VkBuffer, VkBuffer, uint32_t count, const VkBufferCopy* regions)
{
    s_Copies.insert(s_Copies.end(), regions, regions + count);
}
}

// Device-local memory: data goes through the scratch ring and a copy, read-back through a staging
// copy from the source offset, and the counter through 4-byte copies.
TEST_F(VulkanBuffers, DeviceLocalBuffersCopyThroughTheScratchRingAndAStagingBuffer)
{
    GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = true;
    // The list outlives a single test, so it starts empty here.
    s_Copies.clear();
    // From here on copies are recorded with their regions, so sizes and offsets can be checked.
    // The bytes themselves are not moved.
    vk.vkCmdCopyBuffer = CaptureCopyBuffer;
    VKUploadRing scratch(buffers.get(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, false, 16, VKUploadRing::kConstantRing, nullptr);
    std::vector<uint8_t> data(64, 6);
    // Structured and append together give a buffer with both data and a counter. It is declared
    // after the ring, so it is destroyed first.
    VKBuffer buffer(&device, buffers.get(), Desc(64, kVKBufferStructured | kVKBufferAppend, 0, 50), data.data(), &recorder, &scratch,
        recorder.GetFenceValue());
    ASSERT_NE(nullptr, buffer.GetResource());
    EXPECT_FALSE(buffer.GetResource()->IsHostVisible());
    // Just the initial data was copied; making the counter buffer recorded no copy of its own.
    ASSERT_EQ(1u, s_Copies.size());
    EXPECT_EQ(64u, s_Copies[0].size);

    std::vector<uint8_t> out(8, 0);
    // Counted before the read, so that the staging buffer shows up in the comparison at the end.
    const int destroyed = int(driver.destroyedBuffers.size());
    // Only the call's success and the copy region are checked, since the replaced copy function
    // leaves no real data to compare.
    EXPECT_TRUE(buffer.GetData(out.data(), 8, 16, &recorder));
    ASSERT_EQ(2u, s_Copies.size());
    // The source offset is the requested 16, but the staging buffer holds just the 8 bytes asked
    // for, so they land at its start.
    EXPECT_EQ(16u, s_Copies[1].srcOffset);
    EXPECT_EQ(0u, s_Copies[1].dstOffset);
    EXPECT_EQ(8u, s_Copies[1].size);
    EXPECT_EQ(1, finishes);

    buffer.SetCounterValue(5, &recorder, &scratch, recorder.GetFenceValue());
    VKBuffer target(&device, buffers.get(), Desc(16, kVKBufferRaw, 0, 51), nullptr, &recorder, &scratch, recorder.GetFenceValue());
    buffer.CopyCounterTo(&target, 12, &recorder);
    // Two copies so far, one for setting the counter and one for copying it on. The target was
    // made without data and adds none.
    ASSERT_EQ(4u, s_Copies.size());
    EXPECT_EQ(4u, s_Copies[2].size);
    // Offset 12 is the last place where 4 bytes fit into the 16-byte target.
    EXPECT_EQ(12u, s_Copies[3].dstOffset);
    EXPECT_EQ(4u, s_Copies[3].size);

    // The staging buffer waits for the GPU like any other resource.
    CompleteGpuWork();
    releaseQueue.Collect();
    EXPECT_LT(destroyed, int(driver.destroyedBuffers.size()));
}

namespace
{
// Runs buffers on a real device. Here finishRendering does submit and wait, so GetData returns
// bytes the GPU has copied.
class VulkanLavapipeBuffers : public LavapipeTextureTest
{
protected:
    void SetUp() override
    {
        LavapipeTextureTest::SetUp();
        // Without a device there is nothing to set up; TearDown makes the same check, so it
        // restores only what was saved here.
        if (vulkan == nullptr)
            return;
        // The caps and the completed fence value are global, so both are saved and put back in
        // TearDown.
        m_SavedCaps = GetGraphicsCaps().vulkanCaps;
        m_SavedCompleted = VKFence::GetCompletedValue();
        // A value left by another test could make this recorder's work look finished before it
        // ran.
        VKFence::SetCompletedValueForTests(0);
        scratch = new VKUploadRing(buffers, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, false, 16, VKUploadRing::kConstantRing, nullptr);
        device.device = this;
        device.textureManager = manager;
        device.finishRendering = [](void* self) {
            VulkanLavapipeBuffers& test = *static_cast<VulkanLavapipeBuffers*>(self);
            // The order matters: recorded copies run to completion, their fence value is then
            // marked as completed, and recording starts again under the next value. Without the
            // new value, later work would count as already done; without Begin, the caller could
            // not go on recording.
            SubmitAndWait(*test.vulkan, test.recorder->End());
            VKFence::SetCompletedValueForTests(test.recorder->GetFenceValue());
            test.recorder->Reset(test.recorder->GetFenceValue() + 1);
            test.recorder->Begin(kVKRecordPrimary, 0, 0, 0);
        };
    }
    void TearDown() override
    {
        if (vulkan != nullptr)
        {
            // Commands still in the recorder may read from the scratch ring, so they are run to
            // the end before the ring is deleted.
            SubmitAndWait(*vulkan, recorder->End());
            recorder->Reset(recorder->GetFenceValue() + 1);
            delete scratch;
            GetGraphicsCaps().vulkanCaps = m_SavedCaps;
            VKFence::SetCompletedValueForTests(m_SavedCompleted);
        }
        // Comes last, because the steps above still use the device and recorder of the base
        // fixture.
        LavapipeTextureTest::TearDown();
    }

    VKUploadRing* scratch = nullptr;
    VKBufferDevice device = {};

private:
    GraphicsCapsVulkan m_SavedCaps = {};
    uint64_t m_SavedCompleted = 0;
};
}

// A structured buffer asked for in device-local memory (where that memory is not host-visible, filled
// through the scratch ring and a copy) and one in host-visible memory: bytes written at an offset
// read back at that offset.
TEST_F(VulkanLavapipeBuffers, ComputeDataWrittenAtAnOffsetReadsBack)
{
    for (bool deviceLocal : {true, false})
    {
        // Set before the buffer is made, since the constructor already chooses the memory for it.
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = deviceLocal;
        std::vector<uint8_t> initial(256);
        // Counts up from 0 or from 100, wrapping from 255 to 0 in the second case. All 256 bytes
        // differ within a buffer, so a read at the wrong offset shows.
        std::iota(initial.begin(), initial.end(), uint8_t(deviceLocal ? 0 : 100));
        VKBuffer buffer(&device, buffers, Desc(256, kVKBufferStructured, 0, deviceLocal ? 70 : 71), initial.data(), recorder, scratch,
            recorder->GetFenceValue());
        ASSERT_NE(nullptr, buffer.GetResource());
        std::vector<uint8_t> first(16, 0);
        // Bytes 8 to 23 are expected. GetData also submits the copy of the initial data that may
        // still be waiting in the recorder.
        ASSERT_TRUE(buffer.GetData(first.data(), first.size(), 8, recorder)) << deviceLocal;
        EXPECT_EQ(std::vector<uint8_t>(initial.begin() + 8, initial.begin() + 24), first) << deviceLocal;

        // The GPU is done with the buffer: the patch lands in the same resource.
        const std::vector<uint8_t> patch = Pattern(32, 5);
        buffer.Update(patch.data(), recorder, scratch, recorder->GetFenceValue(), patch.size(), 64);
        // The window covers bytes 48 to 111 and the patch bytes 64 to 95, so it starts 16 bytes
        // into the window. The 16 bytes on either side must still hold the initial data, which
        // shows that a partial update keeps the rest.
        std::vector<uint8_t> expected(initial.begin() + 48, initial.begin() + 112);
        std::memcpy(expected.data() + 16, patch.data(), patch.size());
        std::vector<uint8_t> read(64, 0);
        ASSERT_TRUE(buffer.GetData(read.data(), read.size(), 48, recorder)) << deviceLocal;
        // Equal vectors give npos; otherwise the message names the first byte that differs.
        EXPECT_EQ(std::string::npos, FirstDifference(expected, read)) << "device-local " << deviceLocal << " byte "
                                                                      << FirstDifference(expected, read);
    }
}

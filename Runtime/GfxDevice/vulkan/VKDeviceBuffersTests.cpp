// The device's buffer operations on the fake driver: refusals on graphics-job devices, upload
// statistics by target bit, the command buffer creation with data records into, deletion, native
// handles, and objects deleted only after the GPU has passed the frame being recorded.
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Counts overlapping matches too, since the search resumes one character after each hit: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The fixture plays the recording device: it passes itself as the device pointer, and the
// callbacks turn that back into the fixture to count calls and track live buffers. Devices made in
// one test share these counters, the ring and the release queue.
class VulkanDeviceBuffers : public TextureManagerTest
{
protected:
    VulkanDeviceBuffers()
    {
        // The capabilities are global and one test turns this on, so each test starts by turning
        // it off.
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = false;
        bufferDevice = {this, manager.get(), nullptr};
        ring.reset(
            new VKUploadRing(buffers.get(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, false, 16, VKUploadRing::kConstantRing, nullptr));
    }
    // The ring was built on the base fixture's buffer manager, so it is dropped while that still
    // exists.
    ~VulkanDeviceBuffers() override { ring.reset(); }

    static VulkanDeviceBuffers& Of(void* device) { return *static_cast<VulkanDeviceBuffers*>(device); }

    VKDeviceBuffers Make(bool jobDevice)
    {
        // Zeroing leaves the executor null, so DeleteBuffer deletes at once in these tests.
        VKDeviceBuffersDevice d = {};
        d.device = this;
        d.isJobDevice = jobDevice;
        d.bufferManager = buffers.get();
        d.textureManager = manager.get();
        d.constantRing = ring.get();
        d.releaseQueue = &releaseQueue;
        d.bufferDevice = &bufferDevice;
        d.currentRecorder = [](void* device) { return &Of(device).recorder; };
        // Both callbacks return the same recorder; only this counter tells an upload request from
        // a request for the current command buffer.
        d.uploadRecorder = [](void* device) {
            ++Of(device).uploadRequests;
            return &Of(device).recorder;
        };
        d.ensureOutsideRenderPass = [](void* device) { ++Of(device).leaves; };
        // The fence value follows the recorder, so a test chooses the stamp by resetting the
        // recorder to a number.
        d.nextFenceValue = [](void* device) { return Of(device).recorder.GetFenceValue(); };
        d.registerBuffer = [](void* device, GfxBuffer* buffer) { Of(device).live.push_back(buffer); };
        d.unregisterBuffer = [](void* device, GfxBuffer* buffer) {
            std::vector<GfxBuffer*>& live = Of(device).live;
            live.erase(std::remove(live.begin(), live.end(), buffer), live.end());
        };
        d.statisticsEnabled = &statistics;
        d.uploadStats = &stats;
        // The class cannot be copied, so returning it by value relies on the guaranteed elision of
        // C++17.
        return VKDeviceBuffers(d);
    }

    static GfxBufferDesc Desc(uint32_t size, uint32_t target)
    {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        return desc;
    }

    VKBufferDevice bufferDevice = {};
    std::unique_ptr<VKUploadRing> ring;
    std::vector<GfxBuffer*> live;
    bool statistics = true;
    VKBufferUploadStats stats = {};
    int uploadRequests = 0;
    int leaves = 0;
};
}

TEST_F(VulkanDeviceBuffers, JobDevicesRefuseCreationAndDeletionWithOneErrorEach)
{
    VKDeviceBuffers core = Make(false);
    VKDeviceBuffers job = Make(true);
    LogTestCapture log;
    // The refusal comes before registration, so the list holds just the core device's buffer when
    // it is checked below.
    EXPECT_EQ(nullptr, job.CreateBuffer(Desc(64, kVKBufferVertex), nullptr));
    GfxBuffer* buffer = core.CreateBuffer(Desc(64, kVKBufferVertex), nullptr);
    ASSERT_NE(nullptr, buffer);
    // The buffer is valid and still registered, so only the job flag can stop this deletion.
    job.DeleteBuffer(buffer);
    EXPECT_EQ(1u, live.size()) << "the job device deletes nothing";
    EXPECT_EQ(1u, Occurrences(log.AllPrinted(), "Can't create buffers from graphics jobs"));
    EXPECT_EQ(1u, Occurrences(log.AllPrinted(), "Can't delete buffers from graphics jobs"));

    // Comparing the whole log before and after shows that deleting null prints nothing at all, not
    // merely no known error.
    const std::string before = log.AllPrinted();
    core.DeleteBuffer(nullptr);
    EXPECT_EQ(before, log.AllPrinted()) << "a null buffer is ignored quietly";
    core.DeleteBuffer(buffer);
    EXPECT_TRUE(live.empty());
}

TEST_F(VulkanDeviceBuffers, UploadsCountByTargetBitWhileStatisticsAreOn)
{
    VKDeviceBuffers core = Make(false);
    std::vector<uint8_t> data(96, 1);
    GfxBuffer* both = core.CreateBuffer(Desc(96, kVKBufferVertex | kVKBufferIndex), data.data());
    // Beginning a write counts nothing; the upload is counted when the write ends, with the 40
    // bytes given there.
    ASSERT_NE(nullptr, core.BeginBufferWrite(both, 0));
    core.EndBufferWrite(both, 40);
    // Creation with data counts 96 bytes and the mapped write 40, which makes two uploads and 136
    // bytes. Both target bits are set, so both groups show the same figures.
    EXPECT_EQ(2u, stats.vertexUploads);
    EXPECT_EQ(136u, stats.vertexBytes);
    EXPECT_EQ(2u, stats.indexUploads);
    EXPECT_EQ(136u, stats.indexBytes);

    // Created without data, so nothing is counted until the update, which adds the full 32 bytes:
    // 136 + 32 = 168. The vertex count stays at 2 because the vertex bit is not set.
    GfxBuffer* index = core.CreateBuffer(Desc(32, kVKBufferIndex), nullptr);
    core.UpdateBuffer(index, data.data());
    EXPECT_EQ(3u, stats.indexUploads);
    EXPECT_EQ(168u, stats.indexBytes);
    EXPECT_EQ(2u, stats.vertexUploads);

    // The device holds a pointer to this flag, so the existing object sees the change and the next
    // update leaves the count at 3.
    statistics = false;
    core.UpdateBuffer(both, data.data());
    EXPECT_EQ(3u, stats.indexUploads);
    core.DeleteBuffer(both);
    core.DeleteBuffer(index);
}

TEST_F(VulkanDeviceBuffers, WithASeparateHeapDataGoesThroughTheUploadCommandBuffer)
{
    VKDeviceBuffers core = Make(false);
    std::vector<uint8_t> data(64, 2);
    // With the capability off, creation passes no recorder, so no upload command buffer is
    // requested and the buffer still has a native handle.
    GfxBuffer* plain = core.CreateBuffer(Desc(64, kVKBufferVertex), data.data());
    EXPECT_EQ(0, uploadRequests);
    EXPECT_NE(nullptr, core.GetNativeBufferPointer(plain));

    GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = true;
    // Counts the copy commands the fake driver has logged so far; the test compares the
    // difference, not the total.
    const auto copies = [this] { return std::count(driver.commands.begin(), driver.commands.end(), std::string("CopyBuffer")); };
    const auto before = copies();
    GfxBuffer* local = core.CreateBuffer(Desc(64, kVKBufferVertex), data.data());
    EXPECT_EQ(1, uploadRequests);
    ASSERT_NE(nullptr, static_cast<VKBuffer*>(local)->GetResource());
    EXPECT_FALSE(static_cast<VKBuffer*>(local)->GetResource()->IsHostVisible());
    // The memory is not host visible, so the initial data needs one recorded copy to reach it.
    EXPECT_EQ(before + 1, copies());
    core.UpdateBuffer(local, data.data());
    EXPECT_EQ(2, uploadRequests);

    // Without data this buffer has no resource yet, so its native handle is null although the
    // buffer itself exists.
    GfxBuffer* empty = core.CreateBuffer(Desc(64, kVKBufferVertex), nullptr);
    EXPECT_EQ(nullptr, core.GetNativeBufferPointer(empty));
    EXPECT_EQ(nullptr, core.GetNativeBufferPointer(nullptr));
    for (GfxBuffer* buffer : {plain, local, empty})
        core.DeleteBuffer(buffer);
}

TEST_F(VulkanDeviceBuffers, ComputeOperationsLeaveThePassAndIgnoreNullBuffers)
{
    VKDeviceBuffers core = Make(false);
    GfxBufferDesc desc = Desc(64, kVKBufferStructured | kVKBufferCounter);
    desc.flags = 12;
    GfxBuffer* buffer = core.CreateBuffer(desc, nullptr);
    std::vector<uint8_t> data(16, 4);
    // Each of these calls has one null buffer and must return before leaving the render pass,
    // which is why the counter stays at zero.
    core.SetComputeBufferData(nullptr, data.data(), 16, 0);
    core.GetComputeBufferData(nullptr, data.data(), 16, 0);
    core.SetComputeBufferCounter(nullptr, 1);
    core.CopyComputeBufferCount(buffer, nullptr, 0);
    EXPECT_EQ(0, leaves);
    core.SetComputeBufferData(buffer, data.data(), 16, 8);
    core.SetComputeBufferCounter(buffer, 3);
    // The same buffer serves as source and destination. With the two calls before it, this makes
    // three operations that each leave the pass once.
    core.CopyComputeBufferCount(buffer, buffer, 0);
    EXPECT_EQ(3, leaves);
    // Sixteen bytes were written at offset 8, so the range to compare runs from byte 8 up to, but
    // not including, byte 24. It can be read through the mapping because the separate heap is off.
    const std::vector<uint8_t> written(static_cast<uint8_t*>(static_cast<VKBuffer*>(buffer)->GetResource()->GetMappedPointer()) + 8,
        static_cast<uint8_t*>(static_cast<VKBuffer*>(buffer)->GetResource()->GetMappedPointer()) + 24);
    EXPECT_EQ(data, written);
    core.DeleteBuffer(buffer);
}

TEST_F(VulkanDeviceBuffers, ObjectsDeletedAfterGpuUseOutliveTheCallAndTheFrame)
{
    VKDeviceBuffers core = Make(false);
    // Static because the deleter is a plain function pointer, so its lambda cannot capture a
    // local. It is set to zero separately, since a static keeps its value if the test runs again
    // in one process.
    static int deletions;
    deletions = 0;
    int object = 0;
    // The recorder now stands for submission 8 while the GPU has completed 7, so the object is
    // stamped with a value not yet reached.
    recorder.Reset(8);
    VKFence::SetCompletedValueForTests(7);
    core.DeleteAfterGpuUse(&object, [](void*) { ++deletions; });
    // A null object is ignored; if it were queued, the final count would be 2.
    core.DeleteAfterGpuUse(nullptr, [](void*) { ++deletions; });
    EXPECT_EQ(0, deletions) << "never during the call, even with the GPU idle";
    // Collecting at completed value 7 must keep the object stamped 8; only after the value rises
    // to 8 does the next collection delete it.
    releaseQueue.Collect();
    EXPECT_EQ(0, deletions);
    VKFence::SetCompletedValueForTests(8);
    releaseQueue.Collect();
    EXPECT_EQ(1, deletions);
}

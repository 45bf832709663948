// Compute buffers on the recording device: the target bits of each type, the ranges that ranged
// copies move, refused sizes, counters and the global list.
#include "Runtime/Shaders/Compute/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Covers single bits, combinations with the indirect bit and unknown bits, because 0x4 depends on
// which other target bits are set.
TEST(ComputeBuffer, TypeBitsGiveTheirTargetBits)
{
    struct Case
    {
        uint32_t type;
        uint32_t target;
    };
    // Type 258 is 256 + 2, so its target is 0x40 | 0x10 = 80 with no 0x4, while type 2 alone gives
    // 0x10 | 0x4 = 20. Type 0x81 keeps only its lowest bit and gives 8.
    const Case kCases[] = {
        {0, 4}, {1, 8}, {2, 20}, {3, 24}, {4, 36}, {256, 64}, {257, 72}, {258, 80},
        // Other type bits are ignored.
        {0x10, 4}, {0x80 | 1, 8},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.target, ComputeBufferTypeToBufferTarget(c.type)) << c.type;
}

TEST(ComputeBuffer, RangedCopiesMoveWholeElementsInsideTheBuffer)
{
    ScopedComputeDevice scope;
    // Ten elements of 16 bytes make the 160 bytes expected in the create call, and type 0 gives
    // the target 4 beside it.
    ComputeBuffer buffer(10, 16, 0);
    ASSERT_NE(nullptr, buffer.GetBufferHandle());
    EXPECT_NE(0u, buffer.GetBufferHandle()->GetDesc().flags) << "a fresh buffer id";
    EXPECT_EQ(16u, buffer.GetBufferHandle()->GetDesc().stride);
    EXPECT_EQ((std::vector<std::string>{"CreateBuffer(160, 4, 0)"}), scope.device.CallsStartingWith("CreateBuffer"));

    struct Case
    {
        size_t bytes;
        size_t offset;
        const char* expected;
    };
    // 1000 bytes at 32 are cut to 160 - 32 = 128, and 20 bytes at 0 are rounded down to 16. Offset
    // 40 leaves a remainder of 8. size_t(-16) is itself a multiple of 16, so only the comparison
    // with the total size refuses it.
    const Case kCases[] = {
        {1000, 32, "(128, 32)"},
        {20, 0, "(16, 0)"},
        {160, 0, "(160, 0)"},
        {15, 0, nullptr},  // less than one element
        {1000, 40, nullptr},  // not a multiple of the stride
        {1000, 160, nullptr},  // at the end
        {1000, size_t(-16), nullptr},  // far past it
        {0, 0, nullptr},
    };
    const std::vector<uint8_t> bytes(1024, 7);
    std::vector<uint8_t> out(1024);
    for (const Case& c : kCases)
    {
        // The log is emptied for each case, so it holds just this case's set and get. Comparing
        // the whole log also shows that a refused range makes no device call whatever.
        scope.device.ClearLog();
        buffer.SetData(bytes.data(), c.bytes, c.offset);
        buffer.GetData(out.data(), c.bytes, c.offset);
        const std::vector<std::string> expected = c.expected != nullptr
            ? std::vector<std::string>{std::string("SetComputeBufferData") + c.expected, std::string("GetComputeBufferData") + c.expected}
            : std::vector<std::string>{};
        EXPECT_EQ(expected, scope.device.calls)
            << c.bytes << " at " << c.offset;
    }
    // Size and offset are valid here, which leaves the null pointer as the sole reason for
    // refusal.
    scope.device.ClearLog();
    buffer.SetData(nullptr, 16, 0);
    buffer.GetData(nullptr, 16, 0);
    EXPECT_TRUE(scope.device.calls.empty());
}

TEST(ComputeBuffer, NegativeOrOversizedShapesAreRefusedAndTheBufferDoesNothing)
{
    ScopedComputeDevice scope;
    struct Case
    {
        int32_t count;
        int32_t stride;
    };
    // 65536 x 65536 is 2^32, one more than 32 bits can hold, and INT32_MAX x 3 is 6442450941. For
    // {-8, -8} a signed product would be a harmless-looking 64, so the signs have to be tested on
    // their own.
    const Case kCases[] = {{-1, 16}, {10, -4}, {-8, -8}, {65536, 65536}, {INT32_MAX, 3}};
    for (const Case& c : kCases)
    {
        scope.device.ClearLog();
        LogTestCapture capture;
        // Type 2 has a hidden counter, so the SetCounterValue call below is stopped by the missing
        // device buffer and not by the type.
        ComputeBuffer buffer(c.count, c.stride, 2);
        EXPECT_EQ(nullptr, buffer.GetBufferHandle()) << c.count << " x " << c.stride;
        EXPECT_EQ(0, buffer.GetCount());
        EXPECT_EQ(0, buffer.GetStride());
        // One refusal logs one message; the ASSERT also guards the index into the captured list on
        // the next line.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.listened[0].text.find("refused"));
        const uint8_t data[16] = {};
        buffer.SetData(data, 16, 0);
        buffer.SetCounterValue(3);
        EXPECT_TRUE(scope.device.calls.empty());
    }
    // A product past the signed range that fits the device's 32 bits is taken as it is.
    scope.device.ClearLog();
    // 0x10000 x 0x8000 is 2^31 = 2147483648, one past INT32_MAX but well inside the unsigned
    // range.
    ComputeBuffer large(0x10000, 0x8000, 0);
    EXPECT_EQ(uint64_t(1) << 31, large.GetTotalSize());
    EXPECT_EQ((std::vector<std::string>{"CreateBuffer(2147483648, 4, 0)"}), scope.device.CallsStartingWith("CreateBuffer"));
    uint8_t element[0x8000] = {};
    // The last element starts at 65535 x 32768 = 2147450880, which leaves exactly 32768 bytes. A
    // signed 32-bit step in the size arithmetic would show up here.
    large.SetData(element, sizeof(element), size_t(0xFFFF) * 0x8000);
    EXPECT_EQ((std::vector<std::string>{"SetComputeBufferData(32768, 2147450880)"}), scope.device.CallsStartingWith("SetComputeBufferData"));
}

TEST(ComputeBuffer, CountersServeOnlyAppendAndCounterBuffers)
{
    ScopedComputeDevice scope;
    ComputeBuffer plain(4, 4, 0);
    ComputeBuffer append(4, 4, kComputeBufferAppend);
    ComputeBuffer counter(4, 4, kComputeBufferCounter);
    ComputeBuffer arguments(4, 4, kComputeBufferIndirectArguments);
    // Creating the four buffers has filled the log; it is cleared so that the comparisons below
    // see counter calls only.
    scope.device.ClearLog();

    plain.SetCounterValue(5);
    append.SetCounterValue(6);
    counter.SetCounterValue(7);
    EXPECT_EQ((std::vector<std::string>{"SetComputeBufferCounterValue(6)", "SetComputeBufferCounterValue(7)"}), scope.device.calls);

    scope.device.ClearLog();
    {
        LogTestCapture capture;
        // 6 % 4 is 2, so the warning is due. The destination has no counter of its own, which is
        // allowed because only the source's type is checked.
        ComputeBuffer::CopyCount(&append, &arguments, 6);
        EXPECT_EQ((std::vector<std::string>{"dstOffsetBytes must be a multiple of 4"}), capture.ListenedTexts());
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(0u, capture.listened[0].mode & 0x200u) << "a warning";
    }
    EXPECT_EQ((std::vector<std::string>{"CopyComputeBufferCount(6)"}), scope.device.calls) << "the copy still follows the warning";

    scope.device.ClearLog();
    // This capture stays in place to the end of the test and shows that the three refused copies
    // are silent. Offset 8 is a multiple of 4, so the alignment warning cannot be what is missing
    // or found.
    LogTestCapture quiet;
    ComputeBuffer::CopyCount(&plain, &arguments, 8);
    ComputeBuffer::CopyCount(nullptr, &arguments, 8);
    ComputeBuffer::CopyCount(&counter, nullptr, 8);
    EXPECT_TRUE(scope.device.calls.empty());
    EXPECT_TRUE(quiet.listened.empty());
}

TEST(ComputeBuffer, WithoutComputeSupportBuffersHoldNoDeviceBufferAndDoNothing)
{
    // The scope is set up without compute support, so CreateGpuBuffer leaves the handle null. The
    // shape itself is valid, which is why the count stays 4 instead of dropping to 0 as for a
    // refused buffer.
    ScopedComputeDevice scope(false);
    ComputeBuffer buffer(4, 16, kComputeBufferCounter);
    EXPECT_EQ(nullptr, buffer.GetBufferHandle());
    EXPECT_EQ(4, buffer.GetCount());
    const uint8_t data[64] = {};
    buffer.SetData(data, 64, 0);
    buffer.SetCounterValue(1);
    // One buffer serves as source and destination; its counter type would pass, so the missing
    // device buffer is what stops the copy.
    ComputeBuffer::CopyCount(&buffer, &buffer, 0);
    EXPECT_TRUE(scope.device.calls.empty());
}

TEST(ComputeBuffer, TheGlobalListHoldsLiveBuffersAndReleasesAndRecreatesThemAll)
{
    ScopedComputeDevice scope;
    // Walks the public list accessors and gives the order as a vector, so one comparison checks
    // both membership and links.
    auto listed = []() {
        std::vector<const ComputeBuffer*> buffers;
        for (ComputeBuffer* buffer = ComputeBuffer::GetFirstLiveBuffer(); buffer != nullptr; buffer = buffer->GetNextLiveBuffer())
            buffers.push_back(buffer);
        return buffers;
    };
    ComputeBuffer first(1, 4, 0);
    // Made on the heap so that the test chooses when it goes, while the older first is still
    // listed behind it.
    ComputeBuffer* second = new ComputeBuffer(2, 4, 0);
    {
        ComputeBuffer third(3, 4, 0);
        EXPECT_EQ((std::vector<const ComputeBuffer*>{&third, second, &first}), listed()) << "newest first";
    }
    EXPECT_EQ((std::vector<const ComputeBuffer*>{second, &first}), listed());
    delete second;
    EXPECT_EQ((std::vector<const ComputeBuffer*>{&first}), listed());

    ComputeBuffer again(5, 4, 0);
    scope.device.ClearLog();
    ComputeBuffer::ReleaseAllGpuBuffers();
    EXPECT_EQ(nullptr, first.GetBufferHandle());
    EXPECT_EQ(nullptr, again.GetBufferHandle());
    // The sizes tell the buffers apart: again is 5 x 4 = 20 bytes and first is 1 x 4 = 4. The
    // newer one comes first in both passes because each walks from the head.
    EXPECT_EQ((std::vector<std::string>{"DeleteBuffer(20)", "DeleteBuffer(4)"}), scope.device.calls);
    scope.device.ClearLog();
    ComputeBuffer::RecreateAllGpuBuffers();
    EXPECT_NE(nullptr, first.GetBufferHandle());
    EXPECT_EQ((std::vector<std::string>{"CreateBuffer(20, 4, 0)", "CreateBuffer(4, 4, 0)"}), scope.device.calls);
    EXPECT_EQ((std::vector<const ComputeBuffer*>{&again, &first}), listed()) << "the list is unchanged";
}

// A device reset gives every compute buffer a new device buffer; the re-create list run on its own
// leaves buffers that kept theirs alone instead of making a second one.
TEST(ComputeBuffer, DeviceResetRemakesEveryBufferAndARecreateAloneMakesNoSecond)
{
    ScopedComputeDevice scope;
    ComputeBuffer buffer(4, 8, 0);
    ASSERT_NE(nullptr, buffer.GetBufferHandle());
    scope.device.ClearLog();
    scope.device.ResetDevice();
    // 4 x 8 = 32 bytes identifies this buffer's calls. The creates are filtered and counted by
    // that text, so other buffers made during the reset would not disturb the result.
    EXPECT_EQ((std::vector<std::string>{"DeleteBuffer(32)"}), scope.device.CallsStartingWith("DeleteBuffer"));
    const std::vector<std::string> creates = scope.device.CallsStartingWith("CreateBuffer");
    EXPECT_EQ(1, int(std::count(creates.begin(), creates.end(), std::string("CreateBuffer(32, 4, 0)"))));
    ASSERT_NE(nullptr, buffer.GetBufferHandle());

    GfxBuffer* kept = buffer.GetBufferHandle();
    scope.device.ClearLog();
    // Runs the re-create list without the release list before it. The buffer still holds its
    // device buffer, so it must be skipped and keep the same pointer.
    GetGfxDeviceResourceCallbacks().Invoke();
    EXPECT_TRUE(scope.device.CallsStartingWith("CreateBuffer(32").empty());
    EXPECT_EQ(kept, buffer.GetBufferHandle());
}

// A script's finalizer runs on a thread of its own: the buffer it lets go is only queued there, and
// the main thread deletes it (device buffer and list entry) at its next creation or destruction.
TEST(ComputeBuffer, DestroyOffTheMainThreadWaitsForTheMainThread)
{
    ScopedComputeDevice scope;
    ComputeBuffer* finalized = ComputeBuffer::Create(4, 4, 0);
    ComputeBuffer* kept = ComputeBuffer::Create(2, 4, 0);
    ASSERT_NE(nullptr, finalized);
    scope.device.ClearLog();
    // The thread is joined before anything is checked, so the buffer is certainly in the queue and
    // the test reads the list without a race.
    std::thread finalizer([finalized] { ComputeBuffer::Destroy(finalized); });
    finalizer.join();
    EXPECT_EQ(1u, ComputeBuffer::GetPendingCount());
    EXPECT_TRUE(scope.device.calls.empty()) << "no device call off the main thread";
    EXPECT_EQ(kept, ComputeBuffer::GetFirstLiveBuffer());
    EXPECT_EQ(finalized, kept->GetNextLiveBuffer()) << "still listed";

    // Create empties the queue before it builds the new buffer, so the delete of 4 x 4 = 16 bytes
    // is logged ahead of the create of 4 bytes.
    ComputeBuffer* made = ComputeBuffer::Create(1, 4, 0);
    EXPECT_EQ(0u, ComputeBuffer::GetPendingCount());
    EXPECT_EQ((std::vector<std::string>{"DeleteBuffer(16)", "CreateBuffer(4, 4, 0)"}), scope.device.calls);
    EXPECT_EQ(kept, made->GetNextLiveBuffer());
    EXPECT_EQ(nullptr, kept->GetNextLiveBuffer());
    ComputeBuffer::Destroy(made);
    ComputeBuffer::Destroy(kept);
    // A null pointer is accepted on the main thread; the call still runs DeletePending and then
    // deletes nothing.
    ComputeBuffer::Destroy(nullptr);
    EXPECT_EQ(nullptr, ComputeBuffer::GetFirstLiveBuffer());
}

// The task executor on the fake driver, in both modes: what each submission waits on and signals,
// the order of submissions and presentations, Sync, shared-object release, the recovery after a
// failed submission, and the replay of recorded streams into the primary command buffer.
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
const VkQueue kQueue = FakeVulkanDriver::FakeHandle<VkQueue>(0x30);
// The acquire waits are expected at this stage: earlier stages may run before the image is
// available, only writing colour has to hold back.
constexpr uint32_t kColorOutput = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;

// Logs each presentation into the driver's command list, as the swap chain's would.
class LoggingPresenter : public VKPresenter
{
public:
    // Sharing the driver's list puts presentations and queue submissions into one sequence, so a
    // test can compare their order. In threaded mode this runs on the submission thread, so the
    // list may be read only after Sync.
    void Present(VkSemaphore waitSemaphore, uint32_t imageIndex) override
    {
        FakeVulkanDriver::Current().commands.push_back("Present " + std::to_string(imageIndex) + " waits " +
            std::to_string(HandleToU64(waitSemaphore)));
    }
};

// Counts its own destruction in an int owned by the test, which must outlive the object. The label
// handed to the base is the one the executor frees under, so instances must be allocated with
// kMemGfxDevice too.
class CountedObject : public VKSharedObject
{
public:
    explicit CountedObject(int* destroyed) : VKSharedObject(kMemGfxDevice), m_Destroyed(destroyed) {}
    ~CountedObject() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

// Stands for a resource given to DeleteObject, which frees under the GfxDevice label; allocate it
// with kMemGfxDevice.
class DeletedResource : public VKResource
{
public:
    explicit DeletedResource(int* destroyed) : VKResource(nullptr), m_Destroyed(destroyed) {}
    ~DeletedResource() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

// Tests written with TEST_P run once per mode and take it from GetParam. Those written with TEST_F
// pick their mode themselves and must not call GetParam, which has no value there.
class VulkanTaskExecutor : public ::testing::TestWithParam<VKTaskExecutor::Mode>
{
protected:
    VulkanTaskExecutor()
    {
        context.device = kDevice;
        context.graphicsQueue = kQueue;
        context.presentQueue = kQueue;
    }

    // Call this once per test, since a second call would replace the pointer the destructor
    // deletes. In threaded mode setting the recorder is itself a command, so it is carried out
    // before whatever the test issues next.
    VKTaskExecutor* MakeExecutor(VKTaskExecutor::Mode mode)
    {
        executor = KAVRI_NEW(VKTaskExecutor, kMemGfxDevice)(nullptr, &context, mode, nullptr);
        executor->Start();
        executor->SetCurrentCommandBuffer(&frame);
        return executor;
    }
    // Runs before the members are destroyed, so the submission thread is joined while the driver,
    // context and recorder it uses still exist. A test may already have called Stop; a repeated
    // call has to be harmless.
    ~VulkanTaskExecutor() override
    {
        if (executor != nullptr)
        {
            executor->Stop();
            KAVRI_DELETE(executor, kMemGfxDevice);
        }
    }

    // Declared first, so it is constructed before the recorder and executor need it and destroyed
    // after them.
    FakeVulkanDriver driver;
    VKContext context;
    // The executor's current recorder in every test. Until a test calls Begin on it, a submission
    // finds no command buffer here to end.
    VKCommandRecorder frame{kDevice, 0, true};
    VKTaskExecutor* executor = nullptr;
};
}

TEST_F(VulkanTaskExecutor, ImmediateModeHasNoThreadAndSubmitsEvenWithNothingRecorded)
{
    MakeExecutor(VKTaskExecutor::kModeImmediate);
    EXPECT_EQ(nullptr, executor->GetThread());
    // The index before any acquisition is all ones, since 0 is a real image index.
    EXPECT_EQ(0xFFFFFFFFu, executor->GetAcquiredImageIndex());
    executor->Sync();
    executor->Submit(VK_NULL_HANDLE);
    ASSERT_EQ(1u, driver.submissions.size());
    // The current recorder was never begun, so there is nothing to end or gather, yet the queue
    // still receives a submission.
    EXPECT_TRUE(driver.submissions[0].commandBuffers.empty());
    EXPECT_TRUE(driver.submissions[0].waits.empty());
    EXPECT_TRUE(driver.submissions[0].signals.empty());
    EXPECT_EQ(0u, driver.submissions[0].fence);
    executor->Stop();
    executor->Stop();
}

// The same frame in both modes: what each submission waits on and signals, and the order of
// submissions and presentations.
TEST_P(VulkanTaskExecutor, OnlyTheNextSubmissionWaitsOnTheAcquireAndPresentWaitsOnItsOwnSubmission)
{
    MakeExecutor(GetParam());
    LoggingPresenter presenter;
    const VkSemaphore acquire = U64ToHandle<VkSemaphore>(0x77);
    const VkFence fence = U64ToHandle<VkFence>(0x1234);

    frame.Begin(kVKRecordPrimary, 0, 0, 0);
    // Taken while the buffer is still open, because the submission ends it and the handle is
    // needed for the comparison below.
    const VkCommandBuffer recorded = frame.GetCommandBuffer();
    // The acquired index 2 differs from the presented index 1 so that mixing up the two would
    // show.
    executor->SetAcquireSemaphore(2, acquire);
    executor->Present(&presenter, 1, fence);
    executor->Submit(VK_NULL_HANDLE);
    // The driver's lists and the executor's submission-side state may be read only after this. The
    // second call checks that Sync also returns when nothing was written since the last one.
    executor->Sync();
    executor->Sync();

    EXPECT_EQ(2u, executor->GetAcquiredImageIndex());
    const uint64_t finished = HandleToU64(executor->GetRenderFinishedSemaphore());
    ASSERT_NE(0u, finished);
    ASSERT_EQ(2u, driver.submissions.size());
    const FakeVulkanDriver::Submission& present = driver.submissions[0];
    EXPECT_EQ(std::vector<uint64_t>{0x77}, present.waits);
    EXPECT_EQ(std::vector<uint32_t>{kColorOutput}, present.waitStages);
    EXPECT_EQ(std::vector<VkCommandBuffer>{recorded}, present.commandBuffers);
    EXPECT_EQ(std::vector<uint64_t>{finished}, present.signals);
    EXPECT_EQ(0x1234u, present.fence);
    // The acquire wait, the signal and the command buffer all belonged to the presentation's
    // submission; none may leak into this one.
    EXPECT_TRUE(driver.submissions[1].waits.empty());
    EXPECT_TRUE(driver.submissions[1].signals.empty());
    EXPECT_TRUE(driver.submissions[1].commandBuffers.empty());

    // Present yields End, QueueSubmit and the presentation. The later Submit yields only
    // QueueSubmit, because the recorder was already ended.
    std::vector<std::string> order;
    for (const std::string& command : driver.commands)
        if (command != "Begin")
            order.push_back(command);
    EXPECT_EQ((std::vector<std::string>{"End", "QueueSubmit", "Present 1 waits " + std::to_string(finished), "QueueSubmit"}), order);
}

// Two displays acquire before one submission: it waits on both, the one after on neither.
TEST_P(VulkanTaskExecutor, EveryAcquisitionBeforeASubmissionIsWaitedOnByIt)
{
    MakeExecutor(GetParam());
    // Set in the order image 1, then image 0: the waits must follow the order of the calls, not
    // the image indices.
    executor->SetAcquireSemaphore(1, U64ToHandle<VkSemaphore>(0x71));
    executor->SetAcquireSemaphore(0, U64ToHandle<VkSemaphore>(0x72));
    executor->Submit(VK_NULL_HANDLE);
    executor->Submit(VK_NULL_HANDLE);
    executor->Sync();

    ASSERT_EQ(2u, driver.submissions.size());
    EXPECT_EQ((std::vector<uint64_t>{0x71, 0x72}), driver.submissions[0].waits);
    // Vulkan reads one stage mask per wait semaphore, so two waits need two entries.
    EXPECT_EQ((std::vector<uint32_t>{kColorOutput, kColorOutput}), driver.submissions[0].waitStages);
    EXPECT_TRUE(driver.submissions[1].waits.empty());
    EXPECT_EQ(VK_NULL_HANDLE, executor->GetAcquireSemaphore());
}

// The count starts at 1 and AddRef makes it 2. The first release drops it to 1 and destroys
// nothing, the second reaches 0 and destroys the object.
TEST_P(VulkanTaskExecutor, SharedObjectsGoWithTheirLastReferenceAndDeletedObjectsAtOnce)
{
    MakeExecutor(GetParam());
    int sharedDestroyed = 0;
    int deleted = 0;
    CountedObject* shared = KAVRI_NEW(CountedObject, kMemGfxDevice)(&sharedDestroyed);
    shared->AddRef();
    executor->ReleaseShared(shared);
    executor->Sync();
    EXPECT_EQ(0, sharedDestroyed);
    // Reading the object is allowed here only because the test still holds the second reference.
    EXPECT_EQ(1, shared->GetRefCount());
    executor->ReleaseShared(shared);
    executor->DeleteObject(KAVRI_NEW(DeletedResource, kMemGfxDevice)(&deleted));
    // Null is accepted and does nothing: the count of deleted objects stays at 1.
    executor->DeleteObject(nullptr);
    executor->Sync();
    EXPECT_EQ(1, sharedDestroyed);
    EXPECT_EQ(1, deleted);
}

// A failed submission is reported; an empty one with the same fence and semaphores follows, so
// nothing waiting on them hangs, and the acquire wait is consumed.
TEST_P(VulkanTaskExecutor, AFailedSubmissionStillSignalsItsFenceAndConsumesTheAcquireWait)
{
    MakeExecutor(GetParam());
    LogTestCapture capture;
    LoggingPresenter presenter;
    VkFenceCreateInfo info = {};
    VkFence fence = VK_NULL_HANDLE;
    // Created through the driver instead of made from a number, because the recovery waits for
    // this fence.
    vk.vkCreateFence(kDevice, &info, nullptr, &fence);
    driver.submitResults = {VK_ERROR_DEVICE_LOST};
    frame.Begin(kVKRecordPrimary, 0, 0, 0);
    executor->SetAcquireSemaphore(0, U64ToHandle<VkSemaphore>(0x77));
    executor->Present(&presenter, 0, fence);
    executor->Submit(VK_NULL_HANDLE);
    executor->Sync();

    // The expected text contains the source position of the reporting call, so moving that call in
    // VKTaskExecutor.cpp means updating this string.
    EXPECT_NE(std::string::npos,
        capture.AllPrinted().find("Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/VKTaskExecutor.cpp, line: 800"));
    // These are the failed submission, its empty repeat, and the one from the plain Submit.
    ASSERT_EQ(3u, driver.submissions.size());
    const FakeVulkanDriver::Submission& retry = driver.submissions[1];
    EXPECT_TRUE(retry.commandBuffers.empty());
    EXPECT_EQ(std::vector<uint64_t>{0x77}, retry.waits);
    // The presentation waits on this semaphore, so the repeat has to signal the same one.
    EXPECT_EQ(driver.submissions[0].signals, retry.signals);
    EXPECT_EQ(HandleToU64(fence), retry.fence);
    EXPECT_EQ(1, driver.blockingWaits);
    EXPECT_TRUE(driver.submissions[2].waits.empty());
    // The failed submission's command buffers are dropped, not carried into a later one.
    EXPECT_EQ(0u, executor->GetSubmitListSize());
}

// Runs each TEST_P above twice, with the mode as the suffix of the test's name. Googletest allows
// only letters, digits and underscores in that suffix.
INSTANTIATE_TEST_SUITE_P(BothModes, VulkanTaskExecutor,
    ::testing::Values(VKTaskExecutor::kModeImmediate, VKTaskExecutor::kModeThreaded),
    [](const ::testing::TestParamInfo<VKTaskExecutor::Mode>& info) {
        return std::string(info.param == VKTaskExecutor::kModeThreaded ? "Threaded" : "Immediate");
    });

TEST_F(VulkanTaskExecutor, ThreadedModeSubmitsOnItsThreadAfterTheWriterWaitsOnASemaphore)
{
    MakeExecutor(VKTaskExecutor::kModeThreaded);
    ASSERT_NE(nullptr, executor->GetThread());
    EXPECT_TRUE(executor->GetThread()->IsRunning());
    EXPECT_STREQ("Vulkan Submission Thread", executor->GetThread()->GetName());
    // The submission thread uses this object through its address, so it must stay in scope until
    // the Sync below has returned.
    Semaphore jobsDone;
    // Only the submission thread blocks on this. If the caller blocked too, it would never reach
    // the Signal below.
    executor->WaitOnSemaphore(&jobsDone);
    for (int i = 0; i < 200; ++i)
        executor->Submit(VK_NULL_HANDLE);
    // The thread is held at the wait: nothing is submitted until the jobs are done.
    Thread::Sleep(0.01);
    jobsDone.Signal();
    executor->Sync();
    EXPECT_EQ(200u, driver.submissions.size());
    // Joins the thread but keeps the Thread object, so it can still be asked whether it runs.
    executor->Stop();
    EXPECT_FALSE(executor->GetThread()->IsRunning());
}

// Replay ---------------------------------------------------------------------------------------

namespace
{
// Uses immediate mode, so a replay is finished when ExecuteCommandBuffers returns and its results
// can be checked without Sync. The constructor makes the executor; tests here must not call
// MakeExecutor again.
class VulkanReplay : public VulkanTaskExecutor
{
protected:
    VulkanReplay() { MakeExecutor(VKTaskExecutor::kModeImmediate); }

    // A job recorder's stream: the begin of a pass over the framebuffer, count secondary
    // buffers recorded inside it, and its end with the two passes.
    void RecordPass(VKCommandRecorder& job, uint64_t framebuffer, int count, uint64_t first, uint64_t second)
    {
        // These locals end with this helper while the replay comes later, so the stream has to
        // carry their contents.
        VkClearValue clear = {};
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        // The pass as recorded. The replay swaps it for first or second and keeps it only when the
        // chosen one is 0.
        begin.renderPass = U64ToHandle<VkRenderPass>(0xF0);
        begin.framebuffer = U64ToHandle<VkFramebuffer>(framebuffer);
        begin.clearValueCount = 1;
        begin.pClearValues = &clear;
        job.BeginRenderPass(&begin, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
        for (int i = 0; i < count; ++i)
        {
            job.Begin(kVKRecordSecondaryInPass, 0xF0, framebuffer, 0);
            job.End();
        }
        // The choice between the two passes depends on the framebuffer of the pass replayed
        // before, unknown while recording. As both arrive only with the end, the replay has to
        // hold back the begin until it has read this command.
        job.EndRenderPass(first, second);
    }

    // Leaves out the starting and ending of command buffers, so that what remains is the content
    // the replay produced.
    std::vector<std::string> Recorded() const
    {
        std::vector<std::string> recorded;
        for (const std::string& command : driver.commands)
            if (command != "Begin" && command != "End")
                recorded.push_back(command);
        return recorded;
    }
};
}

// The first recorder holds one finished and one open buffer, the second one open buffer. Only the
// two open ones are ended by the call, and the submission keeps list order, then recording order:
// a, b, c.
TEST_F(VulkanReplay, DirectRecordersHandTheirCommandBuffersToTheNextSubmission)
{
    VKCommandRecorder first(kDevice, 0, true);
    VKCommandRecorder second(kDevice, 0, true);
    first.Begin(kVKRecordPrimary, 0, 0, 0);
    const VkCommandBuffer a = first.End();
    first.Begin(kVKRecordPrimary, 0, 0, 0);
    const VkCommandBuffer b = first.GetCommandBuffer();
    second.Begin(kVKRecordPrimary, 0, 0, 0);
    const VkCommandBuffer c = second.GetCommandBuffer();
    VKCommandRecorder* list[] = {&first, &second};
    // Forgets the Begin and End of the setup, so the next check sees only what
    // ExecuteCommandBuffers does.
    driver.commands.clear();
    executor->ExecuteCommandBuffers(list, 2);
    EXPECT_EQ((std::vector<std::string>{"End", "End"}), driver.commands);
    executor->Submit(VK_NULL_HANDLE);
    ASSERT_EQ(1u, driver.submissions.size());
    EXPECT_EQ((std::vector<VkCommandBuffer>{a, b, c}), driver.submissions[0].commandBuffers);
}

TEST_F(VulkanReplay, APassRecordedByJobsBeginsOnceWithAllItsSecondariesAndTheRightPassVariant)
{
    // Created with false, the recorder keeps its commands in a stream for the replay instead of a
    // command buffer handed over directly.
    VKCommandRecorder job(kDevice, 0, false);
    RecordPass(job, 0xB1, 2, 0xA1, 0xA2);
    VKCommandRecorder* list[] = {&job};
    driver.commands.clear();
    executor->ExecuteCommandBuffers(list, 1);
    EXPECT_EQ((std::vector<std::string>{"BeginRenderPass", "ExecuteCommands", "EndRenderPass"}), Recorded());
    ASSERT_EQ(1u, driver.executedSecondaries.size());
    EXPECT_EQ(2u, driver.executedSecondaries[0].size());
    ASSERT_EQ(1u, driver.renderPassBegins.size());
    // A framebuffer other than the last pass's takes the first pass; the clear values travel along.
    EXPECT_EQ(0xA1u, driver.renderPassBegins[0].renderPass);
    EXPECT_EQ(1u, driver.renderPassBegins[0].clearValueCount);
    EXPECT_EQ(VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS, driver.renderPassBegins[0].contents);
    EXPECT_EQ(0xB1u, executor->GetLastFramebuffer());

    // The same framebuffer again takes the second; zero handles keep the recorded pass.
    VKCommandRecorder again(kDevice, 0, false);
    // The last framebuffer is 0xB1, so this pass takes its second handle, 0xA4. The next one is
    // over 0xB2, a change that selects the first handle; that is 0, so the recorded 0xF0 stays.
    RecordPass(again, 0xB1, 1, 0xA3, 0xA4);
    RecordPass(again, 0xB2, 1, 0, 0xA5);
    // An empty stream ahead of the real one must neither stop the replay nor reset the last
    // framebuffer.
    VKCommandRecorder empty(kDevice, 0, false);
    VKCommandRecorder* next[] = {&empty, &again};
    executor->ExecuteCommandBuffers(next, 2);
    // The list was not cleared, so index 0 is still the pass from the first replay.
    ASSERT_EQ(3u, driver.renderPassBegins.size());
    EXPECT_EQ(0xA4u, driver.renderPassBegins[1].renderPass);
    EXPECT_EQ(0xF0u, driver.renderPassBegins[2].renderPass);

    // A submission forgets the last framebuffer.
    executor->Submit(VK_NULL_HANDLE);
    EXPECT_EQ(0u, executor->GetLastFramebuffer());
}

TEST_F(VulkanReplay, BarriersWaitForTheNextCommandThatNeedsThemAndUnknownCodesEndTheStream)
{
    VKCommandRecorder job(kDevice, 0, false);
    VkImageMemoryBarrier image = {};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    image.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    VkBufferMemoryBarrier buffer = {};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    // The two barriers have different stage pairs, 1 to 2 and 4 to 8, and come out as separate
    // barrier commands in recorded order.
    job.ImageBarriers(1, 2, 1, &image);
    job.BufferBarriers(4, 8, 1, &buffer);
    // A timestamp does not need the barriers, so it overtakes them in the output; the copy after
    // it forces them out first.
    job.WriteTimestamp(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0x51, 3);
    const VkBufferCopy region = {0, 0, 16};
    job.CopyBuffer(0x61, 0x62, 1, &region);
    // This code is accepted and produces no command; the replay carries on to the barrier behind
    // it.
    job.AppendReserved15();
    job.ImageBarriers(16, 32, 1, &image);
    VKCommandRecorder* list[] = {&job};
    driver.commands.clear();
    executor->ExecuteCommandBuffers(list, 1);
    EXPECT_EQ((std::vector<std::string>{"WriteTimestamp", "ImageBarrier", "BufferBarrier", "CopyBuffer"}), Recorded());
    // Two image barriers were recorded, but no command after the second one needed it.
    ASSERT_EQ(1u, driver.imageBarriers.size());
    EXPECT_EQ(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, driver.imageBarriers[0].newLayout);
    // The barrier left at the end waits for the submission.
    EXPECT_EQ(1u, executor->GetPendingBarrierCount());
    // The pending batch points into the job's stream, so that recorder has to live until this
    // submission.
    executor->Submit(VK_NULL_HANDLE);
    EXPECT_EQ(0u, executor->GetPendingBarrierCount());
    // The stage pair 16 to 32 identifies the barrier that was left over.
    EXPECT_EQ(std::make_pair(16u, 32u), driver.imageBarrierStages.back());

    // A code beyond the table ends that recorder's replay; the next recorder still plays.
    VKCommandRecorder broken(kDevice, 0, false);
    broken.AppendReserved15();
    // Overwrites the start of the stream, where the first command's code lies, with a value the
    // replay does not know.
    const_cast<uint8_t*>(broken.GetStreamData())[0] = 40;
    broken.CopyBuffer(0x61, 0x62, 1, &region);
    VKCommandRecorder fine(kDevice, 0, false);
    fine.CopyBuffer(0x63, 0x64, 1, &region);
    VKCommandRecorder* next[] = {&broken, &fine};
    driver.commands.clear();
    executor->ExecuteCommandBuffers(next, 2);
    // The single copy comes from the second recorder; a replay that went on past the unknown code
    // would give two.
    EXPECT_EQ((std::vector<std::string>{"CopyBuffer"}), Recorded());
}

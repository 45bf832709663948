// Tests of the asynchronous read manager: queued reads from many threads, synchronous reads,
// failures, cancellation and the cache of open files.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Files/TestWatchdog.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class AsyncReadManagerTest : public FileSystemTestFixture
{
protected:
    std::string MakeNumberedFile(const std::string& name, size_t size)
    {
        std::string contents(size, '\0');
        // The step of 7 has no common factor with 26, so the letters repeat only every 26 bytes
        // and a read at a slightly wrong offset shows up. For "sync.bin", with 8 characters, the
        // contents start with I, P, W.
        for (size_t i = 0; i < size; ++i)
            contents[i] = char('A' + (i * 7 + name.size()) % 26);
        MakeFile(name, contents);
        return contents;
    }
    // Leaves status, cancel and userData as they are, so a test can set them before or after.
    static void Prepare(AsyncReadRequest& request, const std::string& path, void* buffer, uint32_t offset, uint32_t size)
    {
        request.path = EngineString(path.c_str());
        request.buffer = buffer;
        request.offset = offset;
        request.size = size;
    }
    // Each slot is read under its own lock, so the list is a consistent picture only while no
    // reads are running.
    std::vector<std::string> SlotPaths(AsyncReadManager& manager)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < AsyncReadFileCache::kSlotCount; ++i)
            paths.push_back(manager.GetCachedPath(i).c_str());
        return paths;
    }
};
}

TEST_F(AsyncReadManagerTest, QueuedReadsFromSeveralThreadsAllComplete)
{
    TestWatchdog watchdog("queued reads");
    const int kFiles = 3, kThreads = 4, kRequestsPerThread = 40;
    std::vector<std::string> contents;
    for (int f = 0; f < kFiles; ++f)
        contents.push_back(MakeNumberedFile("data" + std::to_string(f) + ".bin", 5000));

    AsyncReadManager manager;
    // Each thread counts in its own element, so no lock is needed, and the main thread checks the
    // totals after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t]() {
            AsyncReadRequest requests[4];
            char buffers[4][100];
            // Ten rounds of four requests. The same four request objects and buffers are reused,
            // which is allowed because the round waits for all of them before the next one starts.
            for (int i = 0; i < kRequestsPerThread; i += 4)
            {
                for (int k = 0; k < 4; ++k)
                {
                    int file = (t + i + k) % kFiles;
                    // An offset is at most 4899, so 100 bytes always fit in the 5000-byte file.
                    // For t = 1, i = 4, k = 2 the file is 7 % 3 = 1 and the offset 6 * 97 + 13 =
                    // 595.
                    uint32_t offset = uint32_t(((i + k) * 97 + t * 13) % 4900);
                    Prepare(requests[k], Full("data" + std::to_string(file) + ".bin"), buffers[k], offset, 100);
                    // Carries the file index through to the check below; the manager does not use
                    // this field.
                    requests[k].userData = reinterpret_cast<void*>(intptr_t(file));
                    manager.Request(requests[k]);
                }
                for (int k = 0; k < 4; ++k)
                {
                    manager.WaitForCompletion(requests[k]);
                    int file = int(reinterpret_cast<intptr_t>(requests[k].userData));
                    if (requests[k].GetStatus() != kAsyncReadComplete ||
                        std::string(buffers[k], 100) != contents[file].substr(requests[k].offset, 100))
                        ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
}

TEST_F(AsyncReadManagerTest, SyncReadFillsTheBufferOnTheCallingThread)
{
    std::string contents = MakeNumberedFile("sync.bin", 300);
    AsyncReadManager manager;
    AsyncReadRequest request;
    char buffer[50];
    // Bytes 250 to 299 are the last of the file, so a range that ends exactly at the end still
    // counts as complete.
    Prepare(request, Full("sync.bin"), buffer, 250, 50);
    manager.SyncRead(request);
    EXPECT_EQ(kAsyncReadComplete, request.GetStatus());
    EXPECT_EQ(contents.substr(250, 50), std::string(buffer, 50));
}

TEST_F(AsyncReadManagerTest, MissingFileIsReportedFailsAndLeavesItsSlotFree)
{
    TestWatchdog watchdog("missing file");
    AsyncReadManager manager;
    LogTestCapture capture;
    AsyncReadRequest request;
    char buffer[4];
    Prepare(request, Full("absent.bin"), buffer, 0, 4);
    manager.Request(request);
    manager.WaitForCompletion(request);
    EXPECT_EQ(kAsyncReadFailed, request.GetStatus());
    // Exactly one report for the one failed open. The newline at its end is not part of the text
    // the cache formats.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Could not open file " + Full("absent.bin") + " for read\n", capture.listened[0].text);
    // The failed open must not leave the path behind, or a later lookup would take the slot for a
    // hit on a file that is not open.
    EXPECT_EQ(std::vector<std::string>(10, ""), SlotPaths(manager));
}

TEST_F(AsyncReadManagerTest, RangePastTheEndFailsWithoutAMessage)
{
    TestWatchdog watchdog("short read");
    MakeNumberedFile("short.bin", 10);
    AsyncReadManager manager;
    LogTestCapture capture;
    AsyncReadRequest request;
    char buffer[8];
    // Asks for bytes 5 to 12 of a 10-byte file. Only 5 of the 8 can be read, which fails the
    // request, but the open succeeded and so nothing is logged.
    Prepare(request, Full("short.bin"), buffer, 5, 8);
    manager.Request(request);
    manager.WaitForCompletion(request);
    EXPECT_EQ(kAsyncReadFailed, request.GetStatus());
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(AsyncReadManagerTest, CancelledRequestFailsWithoutOpeningItsFile)
{
    TestWatchdog watchdog("cancelled request");
    MakeNumberedFile("cancel.bin", 10);
    AsyncReadManager manager;
    AsyncReadRequest request;
    char buffer[8];
    Prepare(request, Full("cancel.bin"), buffer, 0, 8);
    // Set before the request is queued, so the worker is certain to see it when it takes the
    // request.
    request.cancel = 1;
    manager.Request(request);
    manager.WaitForCompletion(request);
    EXPECT_EQ(kAsyncReadFailed, request.GetStatus());
    // A read would have left the path in slot 0, so ten empty slots show that the cache was not
    // asked at all.
    EXPECT_EQ(std::vector<std::string>(10, ""), SlotPaths(manager));
}

TEST_F(AsyncReadManagerTest, WaitReturnsAtOnceForRequestsNotInProgress)
{
    TestWatchdog watchdog("wait on idle request");
    AsyncReadManager manager;
    const AsyncReadStatus states[] = {kAsyncReadNotStarted, kAsyncReadComplete, kAsyncReadFailed};
    for (AsyncReadStatus state : states)
    {
        AsyncReadRequest request;
        request.status = state;
        // Nothing will ever signal this request, so a wait on its semaphore would hang here.
        manager.WaitForCompletion(request);
        EXPECT_EQ(state, request.GetStatus());
        // The early return comes before the flag is set, so the request is left untouched.
        EXPECT_EQ(0, request.waiting);
    }
}

TEST_F(AsyncReadManagerTest, EleventhFileEvictsTheLeastRecentlyUsed)
{
    AsyncReadManager manager;
    char buffer[1];
    // Files f0 to f9 fill slots 0 to 9 with stamps 1 to 10. The lookup of f10 then finds slot 0
    // oldest and reuses it with stamp 11.
    for (int i = 0; i <= 10; ++i)
    {
        MakeNumberedFile("f" + std::to_string(i), 4);
        AsyncReadRequest request;
        Prepare(request, Full("f" + std::to_string(i)), buffer, 0, 1);
        manager.SyncRead(request);
        ASSERT_EQ(kAsyncReadComplete, request.GetStatus()) << i;
    }
    std::vector<std::string> slots = SlotPaths(manager);
    EXPECT_EQ(Full("f10"), slots[0]);
    EXPECT_EQ(Full("f1"), slots[1]);
    // f0 was evicted: reading it again reopens it, in the slot of the now least recently used f1.
    AsyncReadRequest again;
    // At this point slot 1 holds the smallest stamp, 2, so that is where f0 goes.
    Prepare(again, Full("f0"), buffer, 0, 1);
    manager.SyncRead(again);
    EXPECT_EQ(kAsyncReadComplete, again.GetStatus());
    slots = SlotPaths(manager);
    EXPECT_EQ(Full("f0"), slots[1]);
    EXPECT_EQ(Full("f10"), slots[0]);
}

TEST_F(AsyncReadManagerTest, PathsDifferingInCaseTakeTwoSlotsAndCloseFreesOne)
{
    MakeNumberedFile("Case.bin", 4);
    MakeNumberedFile("CASE.bin", 4);
    AsyncReadManager manager;
    char buffer[1];
    AsyncReadRequest request;
    // The third path repeats the first and has to hit slot 0. Were it treated as new, it would
    // show up in slot 2, which is checked to be empty.
    const std::string paths[] = {Full("Case.bin"), Full("CASE.bin"), Full("Case.bin")};
    for (const std::string& path : paths)
    {
        Prepare(request, path, buffer, 0, 1);
        manager.SyncRead(request);
        EXPECT_EQ(kAsyncReadComplete, request.GetStatus()) << path;
    }
    const std::string other = Full("CASE.bin");
    std::vector<std::string> slots = SlotPaths(manager);
    EXPECT_EQ(Full("Case.bin"), slots[0]);
    EXPECT_EQ(other, slots[1]);
    EXPECT_EQ("", slots[2]);

    // Closing one spelling must leave the other open, which shows that Close compares exact bytes
    // as Lookup does.
    manager.CloseCachedFile(EngineString(Full("Case.bin").c_str()));
    slots = SlotPaths(manager);
    EXPECT_EQ("", slots[0]);
    EXPECT_EQ(other, slots[1]);
    manager.CloseAllCachedFiles();
    EXPECT_EQ(std::vector<std::string>(10, ""), SlotPaths(manager));
}

TEST_F(AsyncReadManagerTest, CompleteRequestPublishesAStatusAndWakesTheWaiter)
{
    TestWatchdog watchdog("complete request");
    AsyncReadManager manager;
    AsyncReadRequest request;
    // Set by hand, as the request is never queued and the worker has no part in this test.
    request.status = kAsyncReadInProgress;
    std::thread waiter([&]() { manager.WaitForCompletion(request); });
    // May run before, during or after the waiter's checks. If it comes first the waiter returns at
    // once, otherwise the waiter has set its flag and is signalled; the join must succeed either
    // way.
    manager.CompleteRequest(request, kAsyncReadComplete);
    waiter.join();
    EXPECT_EQ(kAsyncReadComplete, request.GetStatus());
}

TEST_F(AsyncReadManagerTest, GlobalManagerLivesBetweenInitializeAndCleanup)
{
    TestWatchdog watchdog("global manager");
    // The test program may already have a global manager. Initialize then leaves it in place, and
    // the test must not destroy what it did not create.
    bool hadOne = GetAsyncReadManager() != nullptr;
    InitializeAsyncReadManager();
    ASSERT_NE(nullptr, GetAsyncReadManager());
    if (!hadOne)
    {
        CleanupAsyncReadManager();
        EXPECT_EQ(nullptr, GetAsyncReadManager());
    }
}

// "Polled by the owner": an owner that sees its request finished may free it at once, without a
// wait. The worker must not read the request after giving out its status (the race check and the
// address check see such a read of a freed request).
TEST_F(AsyncReadManagerTest, AnOwnerMayFreeARequestAsSoonAsItReadsAsFinished)
{
    TestWatchdog watchdog("requests freed on completion");
    const std::string contents = MakeNumberedFile("polled.bin", 256);
    AsyncReadManager manager;
    int failures = 0;
    // Repeated because the race is a matter of timing: each round gives the worker another chance
    // to touch a request that has just been freed.
    for (int i = 0; i < 200; ++i)
    {
        char buffer[64];
        auto request = std::make_unique<AsyncReadRequest>();
        // Offsets run from 0 to 191 and start again at round 192, so a 64-byte read ends at byte
        // 255 at the latest, inside the 256-byte file.
        Prepare(*request, Full("polled.bin"), buffer, uint32_t(i % 192), 64);
        manager.Request(*request);
        // Polls instead of calling WaitForCompletion, whose final lock would hold the owner back
        // until the worker had let go of the request. Request has already set InProgress, so the
        // loop cannot end on NotStarted.
        while (request->GetStatus() == kAsyncReadInProgress)
            std::this_thread::yield();
        if (request->GetStatus() != kAsyncReadComplete || std::string(buffer, 64) != contents.substr(size_t(i % 192), 64))
            ++failures;
        // Frees the request straight after the check, while the worker may still be leaving its
        // critical section.
        request.reset();
    }
    EXPECT_EQ(0, failures);
}

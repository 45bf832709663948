// A bounded multi-thread run: worker threads record samples while the sender thread delivers
// and the main thread writes frames; every stream must arrive whole and in order.
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerTestSupport.h"
#include "Runtime/Threads/Thread.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int kWorkers = 4;
constexpr uint32_t kSamplesPerWorker = 3000;
}

TEST(ProfilerStress, WorkersRecordWhileTheSenderDeliversAndFramesAreWritten)
{
    ProfilerMarkerRegistry registry(kMemProfiler);
    SetProfilerMarkerRegistry(&registry);
    InitializeProfilerManager(true);
    ProfilerManager* manager = GetProfilerManager();
    ASSERT_TRUE(manager->GetDispatcher().IsSenderRunning());
    MemoryProfilerOutput* output = new MemoryProfilerOutput(manager, &registry, &manager->GetDispatcher());
    manager->AddOutput(output);
    manager->SetEnabled(true);

    std::atomic<int> started{0}, finished{0};
    // Workers start recording only once the main thread has written a frame with all of them
    // registered, so frames are written while they record however fast they finish.
    std::atomic<bool> go{false};
    std::atomic<uint64_t> ids[kWorkers];
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
    {
        workers.emplace_back([&, w] {
            ids[w] = uint64_t(uintptr_t(Thread::GetCurrentThreadID()));
            // Half the workers let the main thread write their frames (their writes take the
            // spin lock), the other half write their own.
            if (w % 2 == 0)
                manager->RegisterThread("Stress", "Locked", nullptr, nullptr);
            else
                manager->RegisterThread("Stress", "Own", [](int32_t, void*) {}, nullptr);
            ++started;
            while (!go.load())
                std::this_thread::yield();
            const ProfilerMarkerMetadataDesc descriptor = {8, "text"};
            ProfilerMarker* marker = registry.CreateMarker(w % 2 == 0 ? "Locked.Work" : "Own.Work", 1, 0, &descriptor, 1);
            for (uint32_t i = 0; i < kSamplesPerWorker; ++i)
            {
                manager->EmitSampleWithMetadata(marker->id, kProfilerMessageBeginSample + 5, 1);
                manager->AddMetadataString(EngineString("payload"));
                manager->EmitSample(marker->id, kProfilerMessageEndSample);
                if (w % 2 == 1 && i % 500 == 499)
                    manager->ThreadNextFrame(0, int32_t(i / 500));
            }
            manager->UnregisterThread();
            ++finished;
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    while (started.load() < kWorkers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    manager->NextFrame();
    ++frames;
    go.store(true);
    // Every frame puts a few fresh blocks into the queue. Written back to back, frames can get
    // the overflow threshold ahead of a sender that gets no core for a while (several runs at
    // once), and the manager then rightly drops the capture; so a frame waits until the sender
    // has caught up to well under that threshold.
    ProfilerBlockPool& pool = manager->GetBlockPool();
    const uint32_t backlogLimit = pool.GetOverflowThreshold() / 4;
    while (finished.load() < kWorkers && std::chrono::steady_clock::now() < deadline)
    {
        while (pool.GetTotalBytes() - pool.GetFreeBytes() > backlogLimit && finished.load() < kWorkers
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        manager->NextFrame();
        ++frames;
        std::this_thread::yield();
    }
    EXPECT_EQ(kWorkers, finished.load());
    for (std::thread& worker : workers)
        worker.join();
    manager->SetEnabled(false);

    ProfilerStreamParser parser;
    parser.sampleKinds[kProfilerMessageBeginSample + 5] = ProfilerStreamParser::kSampleWithMetadata;
    {
        Mutex::AutoLock lock(manager->GetDispatcher().GetOutputsMutex());
        EXPECT_TRUE(parser.Parse(output->bytes));
    }
    for (const std::string& fault : parser.faults)
        ADD_FAILURE() << fault;
    for (int w = 0; w < kWorkers; ++w)
    {
        const ParsedProfilerStream* stream = parser.Stream(ids[w]);
        ASSERT_NE(nullptr, stream) << w;
        EXPECT_EQ(kSamplesPerWorker, stream->CountKind(kProfilerMessageBeginSample + 5)) << w;
        EXPECT_EQ(kSamplesPerWorker, stream->CountKind(kProfilerMessageEndSample) - stream->CountKind(kProfilerMessageFrameBoundary)) << w;
        size_t values = 0;
        for (const ParsedProfilerMessage& message : stream->messages)
            values += message.tag == kProfilerMetadataString && message.texts[0] == "payload" ? 1 : 0;
        EXPECT_EQ(kSamplesPerWorker, values) << w;
        // Unregistering during the capture ends every stream with frame -1.
        std::vector<const ParsedProfilerMessage*> boundaries = stream->OfKind(kProfilerMessageFrameBoundary);
        ASSERT_FALSE(boundaries.empty());
        EXPECT_EQ(uint32_t(-1), uint32_t(boundaries.back()->numbers[0]));
    }
    EXPECT_GT(frames, 0);

    manager->RemoveOutput(output);
    delete output;
    EXPECT_EQ(pool.GetTotalBytes(), pool.GetFreeBytes());
    DestroyProfilerManager();
    SetProfilerMarkerRegistry(nullptr);
}

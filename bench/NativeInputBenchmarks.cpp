// Native input: main-thread queueing of 24-byte events against a memcpy into a preallocated
// buffer; four producer threads through the lock-free ring against a mutex-guarded vector; and
// the USB ID database parse of a generated 20,000-line file against a plain line split.
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Input/UsbDeviceNames.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
constexpr int kEventsPerFrame = 1000;
constexpr int kProducerThreads = 4;
constexpr int kEventsPerProducer = 2000;

int64_t s_Delivered = 0;
void CountDelivered(int32_t count, const void*)
{
    s_Delivered += count;
}

struct KeyEvent
{
    uint8_t bytes[24];
};

KeyEvent MakeKeyEvent(int32_t keyCode)
{
    KeyEvent event = {};
    WriteNativeInputEventHeader(event.bytes, kNativeInputKeyDownType, 24, 2, 1.0);
    std::memcpy(event.bytes + 20, &keyCode, 4);
    return event;
}

void BM_NativeInputMainThreadQueue(benchmark::State& state)
{
    ReleaseNativeInputState();
    CreateNativeInputState();
    SetInputEventReceiverProvider(CountDelivered);
    const KeyEvent event = MakeKeyEvent(275);
    for (auto _ : state)
    {
        for (int i = 0; i < kEventsPerFrame; ++i)
            QueueInputEvent(event.bytes);
        DeliverInputEvents();
    }
    SetInputEventReceiverProvider(nullptr);
    state.SetItemsProcessed(state.iterations() * kEventsPerFrame);
}
BENCHMARK(BM_NativeInputMainThreadQueue);

// The baseline: the same bytes copied into a buffer that is already big enough.
void BM_NativeInputMainThreadMemcpyBaseline(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kNativeInputBufferBytes * 4);
    const KeyEvent event = MakeKeyEvent(275);
    for (auto _ : state)
    {
        size_t used = 0;
        int count = 0;
        for (int i = 0; i < kEventsPerFrame; ++i)
        {
            std::memcpy(buffer.data() + used, event.bytes, sizeof(event.bytes));
            used += sizeof(event.bytes);
            ++count;
            benchmark::ClobberMemory();
        }
        CountDelivered(count, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kEventsPerFrame);
}
BENCHMARK(BM_NativeInputMainThreadMemcpyBaseline);

// Four producers on their own threads while the main thread hands over until it has all.
void BM_NativeInputFourProducersRing(benchmark::State& state)
{
    ReleaseNativeInputState();
    CreateNativeInputState();
    SetInputEventReceiverProvider(CountDelivered);
    const KeyEvent event = MakeKeyEvent(97);
    for (auto _ : state)
    {
        s_Delivered = 0;
        std::vector<std::thread> producers;
        for (int t = 0; t < kProducerThreads; ++t)
            producers.emplace_back([&event] {
                for (int i = 0; i < kEventsPerProducer; ++i)
                    QueueInputEvent(event.bytes);
            });
        while (s_Delivered < int64_t(kProducerThreads) * kEventsPerProducer)
            DeliverInputEvents();
        for (std::thread& producer : producers)
            producer.join();
    }
    SetInputEventReceiverProvider(nullptr);
    state.SetItemsProcessed(state.iterations() * kProducerThreads * kEventsPerProducer);
}
BENCHMARK(BM_NativeInputFourProducersRing)->UseRealTime();

// The baseline: the same producers pushing into one vector under a mutex, drained the same way.
void BM_NativeInputFourProducersMutexVectorBaseline(benchmark::State& state)
{
    const KeyEvent event = MakeKeyEvent(97);
    std::mutex mutex;
    std::vector<KeyEvent> shared;
    std::vector<KeyEvent> taken;
    for (auto _ : state)
    {
        int64_t delivered = 0;
        std::vector<std::thread> producers;
        for (int t = 0; t < kProducerThreads; ++t)
            producers.emplace_back([&] {
                for (int i = 0; i < kEventsPerProducer; ++i)
                {
                    std::lock_guard<std::mutex> hold(mutex);
                    shared.push_back(event);
                }
            });
        while (delivered < int64_t(kProducerThreads) * kEventsPerProducer)
        {
            {
                std::lock_guard<std::mutex> hold(mutex);
                taken.swap(shared);
            }
            delivered += int64_t(taken.size());
            benchmark::DoNotOptimize(taken.data());
            taken.clear();
        }
        for (std::thread& producer : producers)
            producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kProducerThreads * kEventsPerProducer);
}
BENCHMARK(BM_NativeInputFourProducersMutexVectorBaseline)->UseRealTime();

// 20,000 lines in the database's shape: a vendor line, then products under it, now and then a
// comment or an interface line.
const std::string& GeneratedUsbIds()
{
    static const std::string s_Text = [] {
        std::string text;
        char line[96];
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 50 == 0)
                std::snprintf(line, sizeof(line), "%04x  Vendor number %d\n", i / 50, i / 50);
            else if (i % 17 == 0)
                std::snprintf(line, sizeof(line), "# comment line %d\n", i);
            else if (i % 23 == 0)
                std::snprintf(line, sizeof(line), "\t\t%02x  interface %d\n", i % 256, i);
            else
                std::snprintf(line, sizeof(line), "\t%04x  Product %d of its maker\n", i % 65536, i);
            text += line;
        }
        return text;
    }();
    return s_Text;
}

void BM_UsbIdsParse(benchmark::State& state)
{
    const std::string& text = GeneratedUsbIds();
    for (auto _ : state)
    {
        ReleaseUsbDeviceNames();
        LoadUsbIdsText(text.data(), text.size());
        benchmark::DoNotOptimize(GetUsbProductCount());
    }
    ReleaseUsbDeviceNames();
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_UsbIdsParse);

// The baseline: the text split into its lines and each line split at its first double space.
void BM_UsbIdsLineSplitBaseline(benchmark::State& state)
{
    const std::string& text = GeneratedUsbIds();
    std::vector<std::pair<std::string_view, std::string_view>> pieces;
    for (auto _ : state)
    {
        pieces.clear();
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + start, end - start);
            const size_t spaces = line.find("  ");
            if (spaces != std::string_view::npos)
                pieces.emplace_back(line.substr(0, spaces), line.substr(spaces + 2));
            start = end + 1;
        }
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_UsbIdsLineSplitBaseline);
}

// Benchmarks of loading a 50 MB data file of 100,000 small objects through the persistent store
// (read on the loading thread's path, and read with integration), against the least any loader
// must do with the same file: read(2) of it, one allocation per object and a copy of its bytes.
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"
#include "bench/LoadBaseline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Writes one serialized file of equal-sized objects per process and times several ways of
    // getting its contents into memory. GetBenchFile registers the object type and writes the file
    // on first use; an empty path afterwards means that this failed. TimeLoadThroughStoreOnce
    // gives each load a fresh store, installs it as the current one, and clears away the objects
    // and the store once the clock has stopped. Two benchmarks report these times directly, and
    // LoadAgainstBaseline sets them beside the baseline's time from the same iteration.
    constexpr int kObjectCount = 100000;
    // 4 + 4 + 492 bytes of data each: 50,000,000 bytes of objects.
    constexpr int kPayloadBytes = 492;
    // The baseline takes this as the size of every object, so it must match what Transfer writes.
    // A field added there has to be counted here too.
    constexpr uint32_t kObjectBytes = 4 + 4 + kPayloadBytes;

    // Its address identifies the type: BenchFile passes it to the registry, each asset returns it
    // from GetType, and the cleanup collects the loaded assets by it.
    TypeRecord g_BenchAssetType;

    class BenchAsset : public Object
    {
    public:
        explicit BenchAsset(MemLabel label) : Object(label), m_Payload(label) {}
        const TypeRecord* GetType() const override { return &g_BenchAssetType; }
        void VirtualTransfer(StreamWriteTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(StreamReadTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(TypeTreeBuildTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(TypeTreeReadTransfer& transfer) override { Transfer(transfer); }

        // The overloads above all forward here, so writing, reading, remapping and the type tree
        // passes share one field order and cannot drift apart.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Index, "m_Index");
            transfer.Transfer(m_Payload, "m_Payload");
        }

        int32_t m_Index = 0;
        dynamic_array<uint8_t> m_Payload;
    };

    // The factory registered for the type. It makes the same kind of asset whatever the creation
    // mode, and uses the label both for the allocation and for the asset's own payload.
    Object* ProduceBenchAsset(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(BenchAsset, label)(label);
    }

    // Writes the file once per process and removes it at exit.
    struct BenchFile
    {
        std::string path;
        uint64_t bytes = 0;
        // The same file as the baseline reads it.
        LoadBaselineFile baseline;

        BenchFile()
        {
            // The file system and the read manager are created only if they do not exist yet,
            // since other code in the process may have set them up already.
            if (!HasFileSystem())
                CreateFileSystem();
            if (GetAsyncReadManager() == nullptr)
                InitializeAsyncReadManager();
            TypeRegistrationDesc desc = {};
            desc.init.base = &kTypeRecordObject;
            desc.init.factory = ProduceBenchAsset;
            desc.init.className = "BenchAsset";
            desc.init.persistentTypeID = 900401;
            desc.init.size = int32_t(sizeof(BenchAsset));
            desc.type = &g_BenchAssetType;
            GetTypeRegistry()->Register(desc);
            // Runs after Register so that the new type is among those that get an index.
            GetTypeRegistry()->AssignRuntimeTypeIndices();

            // mkstemp replaces the X characters in place, so this has to be a writable array. It
            // also creates the file, which reserves the name; the descriptor is closed at once
            // because the writer works from the path.
            char pattern[] = "/tmp/kavri-persistent-bench-XXXXXX";
            const int fd = mkstemp(pattern);
            if (fd < 0)
                return;
            close(fd);
            path = pattern;

            SerializedFileModel model;
            BenchAsset prototype(kMemTempAlloc);
            // The number has to agree with the persistentTypeID registered above, so that the
            // objects in the file are matched with their factory.
            AddTransferredType(model, 900401, prototype, "BenchAsset");
            model.objects.reserve(kObjectCount);
            // One asset stands in for all the objects and is changed between calls, which relies
            // on the model keeping the transferred bytes and not the asset itself.
            BenchAsset asset(kMemTempAlloc);
            asset.m_Payload.resize_initialized(kPayloadBytes, 0);
            for (int i = 0; i < kObjectCount; ++i)
            {
                asset.m_Index = i;
                // Only the low byte of the index is kept, so the values repeat every 256 objects:
                // index 300 stores 44.
                asset.m_Payload[0] = uint8_t(i);
                AddTransferredObject(model, i + 1, 0, asset);
            }
            SerializedFileWriter writer(model);
            if (!writer.WriteToPath(path))
            {
                // Whatever was written is removed and the path cleared, so that the load
                // benchmarks skip with an error and the destructor has nothing left to unlink.
                unlink(path.c_str());
                path.clear();
                return;
            }
            bytes = writer.GetLayout().fileSize;
            baseline.path = path;
            baseline.bytes = bytes;
            // The writer's layout tells the baseline where each object starts, so it can copy the
            // same objects without parsing the file.
            baseline.objectStarts = writer.GetLayout().objectStarts;
            baseline.objectSizes.assign(baseline.objectStarts.size(), kObjectBytes);
        }
        ~BenchFile()
        {
            if (!path.empty())
                unlink(path.c_str());
        }
    };

    // The benchmarks call this before their timed loop, so the first one pays for writing the file
    // outside its measurement.
    BenchFile& GetBenchFile()
    {
        static BenchFile s_File;
        return s_File;
    }

    // Clears up after either kind of load: first the objects still pending in the store, then the
    // registered ones. The store must still be alive, as the pending objects are looked up through
    // it.
    void DeleteLoadedAssets(PlayerPersistentStore& store)
    {
        // Objects still pending were never registered: free them directly.
        dynamic_array<int32_t> pending(kMemTempAlloc);
        store.QueuePendingForIntegration(pending);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        dynamic_array<Object*> objects(kMemTempAlloc);
        for (int32_t id : pending)
        {
            // The pointers are gathered by id while the store still holds the objects, because
            // extraction then takes them out of it.
            if (Object* object = store.FindPendingObject(id))
                objects.push_back(object);
        }
        // Extraction comes before the memory is freed, so that the store is not left holding
        // pointers to destroyed objects. The queue only receives them; nothing here asks it to
        // awaken them.
        store.ExtractPendingObjects(pending.data(), int(pending.size()), queue);
        for (Object* object : objects)
            DestroyObjectMemory(object);
        objects.clear();
        // The registered assets are collected into a list first and deleted afterwards, so that no
        // deletion happens during the search.
        CollectObjectsOfType(&g_BenchAssetType, objects);
        for (Object* object : objects)
            DeleteObject(object);
    }

    // One load through a fresh store: nanoseconds, the store's cleanup outside the clock.
    double TimeLoadThroughStoreOnce(const EngineString& path, bool integrate)
    {
        // A new store for each load means that no earlier pass has left anything in it. Its
        // construction falls outside the clock as well.
        PlayerPersistentStore* store = KAVRI_NEW(PlayerPersistentStore, kMemManager)();
        SetPersistentStore(store);
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        if (integrate)
            benchmark::DoNotOptimize(store->LoadFileAndIntegrate(path));
        else
            benchmark::DoNotOptimize(store->LoadFileObjects(path, nullptr, nullptr, -1, true, nullptr));
        const std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now();
        // The assets go while their store is still installed; then the store is uninstalled, and
        // only then freed, so the current store never points to freed memory.
        DeleteLoadedAssets(*store);
        SetPersistentStore(nullptr);
        KAVRI_DELETE(store, kMemManager);
        return std::chrono::duration<double, std::nano>(end - start).count();
    }

    // The process's minor page faults so far: whether a pass maps its memory afresh.
    double MinorFaults()
    {
        // The count is a running total for the whole process, all its threads included, so callers
        // take the difference of two readings.
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_minflt);
    }

    // Both targets as one ratio each in one run: every iteration times the baseline, the load on
    // the loading thread and the load with integration back to back, so that the machine's load
    // at the moment weighs on all three alike.
    void LoadAgainstBaseline(benchmark::State& state)
    {
        BenchFile& file = GetBenchFile();
        if (file.path.empty())
        {
            state.SkipWithError("the benchmark file could not be written");
            return;
        }
        const EngineString path(file.path.c_str());
        // The buffer and the block list outlive the iterations, so their memory is reused and not
        // obtained again in each pass.
        std::vector<uint8_t> buffer(1 << 20);
        std::vector<void*> blocks;
        double baselineNanoseconds = 0;
        double loadNanoseconds = 0;
        double integrateNanoseconds = 0;
        // Counted around each pass, its untimed cleanup included (which frees and faults nothing in).
        double baselineFaults = 0;
        double loadFaults = 0;
        for (auto _ : state)
        {
            const double beforeBaseline = MinorFaults();
            const double baseline = TimeReadAllocateAndCopyOnce(file.baseline, buffer, blocks);
            // A negative time is the baseline's way of reporting that the file could not be read.
            if (baseline < 0)
            {
                state.SkipWithError("the benchmark file could not be read");
                return;
            }
            // One reading closes the baseline's count and opens the load's. The pass with
            // integration comes after the last reading and is not counted.
            const double beforeLoad = MinorFaults();
            baselineFaults += beforeLoad - beforeBaseline;
            baselineNanoseconds += baseline;
            loadNanoseconds += TimeLoadThroughStoreOnce(path, false);
            loadFaults += MinorFaults() - beforeLoad;
            integrateNanoseconds += TimeLoadThroughStoreOnce(path, true);
        }
        const double iterations = double(state.iterations());
        state.counters["baseline_ms"] = baselineNanoseconds / iterations / 1e6;
        state.counters["load_ms"] = loadNanoseconds / iterations / 1e6;
        state.counters["integrate_ms"] = integrateNanoseconds / iterations / 1e6;
        state.counters["baseline_page_faults"] = baselineFaults / iterations;
        state.counters["load_page_faults"] = loadFaults / iterations;
        // Targets: load at most 3; integration's extra time at most 1.
        state.counters["load_over_baseline"] = baselineNanoseconds > 0 ? loadNanoseconds / baselineNanoseconds : 0;
        // Subtracting the plain load leaves only what integration adds. With a baseline of 40 ms,
        // a load of 100 ms and an integrated load of 130 ms this is 0.75, beside a load ratio of
        // 2.5. Noise can make it negative.
        state.counters["integration_over_baseline"] = baselineNanoseconds > 0 ? (integrateNanoseconds - loadNanoseconds) / baselineNanoseconds : 0;
    }

    template<bool kIntegrate>
    void LoadThroughStore(benchmark::State& state)
    {
        BenchFile& file = GetBenchFile();
        if (file.path.empty())
        {
            state.SkipWithError("the benchmark file could not be written");
            return;
        }
        const EngineString path(file.path.c_str());
        // SetIterationTime takes seconds and the load is timed in nanoseconds, hence the division.
        // The values count only because the benchmark is registered with UseManualTime.
        for (auto _ : state)
            state.SetIterationTime(TimeLoadThroughStoreOnce(path, kIntegrate) / 1e9);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
        state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    }

    void ReadWithPlainRead(benchmark::State& state)
    {
        BenchFile& file = GetBenchFile();
        if (file.path.empty())
        {
            state.SkipWithError("the benchmark file could not be written");
            return;
        }
        std::vector<uint8_t> buffer(1 << 20);
        for (auto _ : state)
        {
            const int fd = open(file.path.c_str(), O_RDONLY);
            uint64_t total = 0;
            for (;;)
            {
                // A read may return less than a full buffer, so the loop goes on until it gets 0
                // at the end of the file or a negative value on an error.
                const ssize_t got = read(fd, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                total += uint64_t(got);
            }
            close(fd);
            benchmark::DoNotOptimize(total);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
        state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    }

    // Uses the same file description as LoadAgainstBaseline, so both baseline figures concern the
    // same objects.
    void ReadAllocateAndCopy(benchmark::State& state)
    {
        BenchFile& file = GetBenchFile();
        RunLoadBaseline(state, file.baseline);
    }
}

// Few iterations: a pass moves 50 MB, and under emulation that takes seconds.
BENCHMARK_TEMPLATE(LoadThroughStore, false)->Name("PersistentLoad/ReadOnLoadingThread")->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
// Manual time keeps the deletion of 100,000 loaded objects and of the store out of the reported
// figure.
BENCHMARK_TEMPLATE(LoadThroughStore, true)->Name("PersistentLoad/ReadAndIntegrate")->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ReadWithPlainRead)->Name("PersistentLoad/PlainRead")->Iterations(4)->Unit(benchmark::kMillisecond);
// The baseline both loads are measured against: their ratio to it is the figure that matters.
BENCHMARK(ReadAllocateAndCopy)->Name("PersistentLoad/Baseline/ReadAllocateAndCopy")->Iterations(4)->Unit(benchmark::kMillisecond);
// The time on this row covers all three passes and their cleanup; the result to read is in the
// counters.
BENCHMARK(LoadAgainstBaseline)->Name("PersistentLoad/LoadAgainstReadAllocateAndCopy")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Benchmarks of loading and activating a scene of 10,000 game objects with three components each
// (a transform and two plain components), through the loading thread frame by frame and at once,
// against the least any loader must do with the same scene as a data file on disk; the *Against*
// forms time a load and that baseline in one run and report their ratio. The in-memory scene file
// derives from the store's file seams.

#include "Runtime/Assets/LoadSceneOperation.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Assets/SceneTeardown.h"
#include "Runtime/Assets/SerializedFileSource.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformTestUtilities.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "bench/LoadBaseline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // With four objects to each game object the scene has 40,000 local ids, 1 to 40,000. AllLoaded
    // expects exactly this many game objects to be alive after a load.
    constexpr int kGameObjectCount = 10000;
    // Game object, transform, two components.
    constexpr int kObjectsPerGameObject = 4;

    // Ids start at 1, hence the subtraction. Ids 5, 6, 7 and 8 give the remainders 0, 1, 2 and 3:
    // a game object, its transform and two components. There is no range check here, so callers
    // test IsAvailable first; an id of 0 would come out as a component.
    const TypeRecord* TypeOfLocalID(int64_t localID)
    {
        switch ((localID - 1) % kObjectsPerGameObject)
        {
            case 0: return &kTypeRecordGameObject;
            case 1: return &kTypeRecordTransform;
            default: return &kTypeRecordComponent;
        }
    }

    // The stored fields of an active game object named "Object" without its component list.
    const std::vector<uint8_t>& GameObjectBytes()
    {
        static const std::vector<uint8_t> bytes = {0, 0, 0, 0, 6, 0, 0, 0, 'O', 'b', 'j', 'e', 'c', 't', 0, 0, 0, 0, 1, 0};
        return bytes;
    }

    // "level0" in memory: local ids 4i+1 .. 4i+4 are game object i, its transform and components.
    class BenchSceneFile : public PersistentSerializedFile
    {
    public:
        // Nothing is freed, because the file is a member of BenchSceneSource and lives as long as
        // that does.
        void Release() override {}
        bool IsAvailable(int64_t localID) const override { return localID >= 1 && localID <= int64_t(kGameObjectCount) * kObjectsPerGameObject; }
        // For an id outside the scene it returns false and leaves info as the caller passed it.
        bool GetObjectInfo(int64_t localID, StoredObjectInfo& info) const override
        {
            if (!IsAvailable(localID))
                return false;
            info = StoredObjectInfo{TypeOfLocalID(localID), -1, 0, kMemBaseObject};
            return true;
        }
        const TypeRecord* GetTypeOfObject(int64_t localID) const override { return IsAvailable(localID) ? TypeOfLocalID(localID) : nullptr; }
        void CollectLocalIDs(dynamic_array<int64_t>& out) const override
        {
            for (int64_t localID = 1; localID <= int64_t(kGameObjectCount) * kObjectsPerGameObject; ++localID)
                out.push_back(localID);
        }
        // The scene refers to no other file. The path accessor still has to return a reference,
        // which is what the m_NoPath member is for.
        size_t GetExternalReferenceCount() const override { return 0; }
        const EngineString& GetExternalReferencePath(size_t) const override { return m_NoPath; }
        void AddExternalReference(const EngineString&) override {}

        // Fills one object the caller has already created. Only game objects have stored data; the
        // others take the persistent flag, stay as they were created and count as read. For a game
        // object it reads the fields and then attaches its three components by id.
        bool ReadObject(int64_t localID, ObjectCreationMode, bool persistent, Object* object) override
        {
            Object::SetIsPersistent(object, persistent);
            if ((localID - 1) % kObjectsPerGameObject != 0)
                return true;
            GameObject& gameObject = *static_cast<GameObject*>(object);
            dynamic_array<uint8_t> data(kMemTempAlloc);
            // The cache reader works on a dynamic_array, so the shared constant bytes are copied
            // into a temporary one for each of the 10,000 game objects. That copy is part of the
            // measured load.
            data.assign(GameObjectBytes().data(), GameObjectBytes().data() + GameObjectBytes().size());
            MemoryCacheReader cache(&data);
            StreamReadTransfer transfer(kSerializeForCopyOption, gameObject.GetMemoryLabel());
            transfer.GetCachedReader().Init(cache, 0, uint32_t(data.size()));
            gameObject.Transfer(transfer);
            transfer.GetCachedReader().End();
            for (int64_t component = 1; component < kObjectsPerGameObject; ++component)
            {
                // The components follow their game object directly, so game object 5 asks for 6, 7
                // and 8. A component not loaded yet comes back through ReadObject, which returns
                // early for it, so the nesting goes no deeper than one level.
                const int32_t id = InstanceIDFromFileAndPathID(0, localID + component);
                gameObject.AppendComponentWithoutNotification(static_cast<Component*>(FindOrLoadObject(id, true)));
            }
            return true;
        }

    private:
        EngineString m_NoPath;
    };

    class BenchSceneSource : public SerializedFileSource
    {
    public:
        // Compared as a whole path, which must be the one MakeAbsolutePath builds: "level0", the
        // name both load calls pass, becomes "/bench/level0".
        bool FileExists(const EngineString& fullPath) override { return fullPath == "/bench/level0"; }
        EngineString MakeAbsolutePath(const EngineString& path) override
        {
            EngineString absolute("/bench/");
            absolute += path;
            return absolute;
        }
        // Gives out a pointer to the member file and keeps the ownership, so every open yields the
        // same object. The result is 0 on success; for any other path it is -1 and file is set to
        // null.
        int OpenFile(const EngineString&, const EngineString& fullPath, bool, uint32_t, uint64_t, uint64_t, PersistentSerializedFile*& file) override
        {
            file = fullPath == "/bench/level0" ? &m_File : nullptr;
            return file != nullptr ? 0 : -1;
        }

    private:
        BenchSceneFile m_File;
    };

    // Runs its body once per process, however many worlds are made. The test on the game object
    // lists keeps InitializeClass from running again if something else has already set them up.
    void EnsureBenchClasses()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        EnsureTransformClasses();
        if (GetGameObjectLists() == nullptr)
            GameObject::InitializeClass();
    }

    // The store over the in-memory scene for one benchmark run; the loaded world goes afterwards.
    class BenchWorld
    {
    public:
        // Classes come first, then the store with its source, which is then made the global store
        // that loads go through. The print hook in force is saved so that the destructor can put
        // it back.
        BenchWorld()
        {
            EnsureBenchClasses();
            m_Store.SetFileSource(&m_Source);
            SetPersistentStore(&m_Store);
            m_SavedPrintHook = GetPrintHook();
            SetPrintHook(IgnorePrint);
        }
        // Clear runs while the store is still installed and the prints are still silenced, since
        // it may have to finish a load and it destroys the world. The global store pointer is then
        // reset before the member it points to is destroyed.
        ~BenchWorld()
        {
            Clear();
            SetPrintHook(m_SavedPrintHook);
            SetPersistentStore(nullptr);
        }
        static void Clear()
        {
            // Any load still in the queue is finished first, so that none is left creating objects
            // while the world is being destroyed.
            GetPreloadQueue().WaitForAll();
            DestroyWorldObjects();
        }
        // Counts every live game object and wants exactly 10,000. Objects left from an earlier
        // load would make it fail, so each load has to be preceded by a Clear.
        static bool AllLoaded()
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            CollectInstanceIDsOfType(&kTypeRecordGameObject, ids);
            return ids.size() == size_t(kGameObjectCount);
        }

    private:
        // The teardown prints its time on every run.
        static bool IgnorePrint(LogType, const char*, va_list) { return true; }

        // Declared before the store, which holds a pointer to it, so it is destroyed after the
        // store.
        BenchSceneSource m_Source;
        PlayerPersistentStore m_Store;
        PrintHook m_SavedPrintHook = nullptr;
    };

    // The scene as a data file: each game object, its transform and components stored as the
    // engine's own transfers write them. Written once per process, removed at exit.
    struct SceneDataFile
    {
        LoadBaselineFile baseline;

        // Creates one object of each kind as a prototype, writes the file from these four and
        // deletes them again. If one cannot be created, nothing is written and the path stays
        // empty, which is how the users of the file learn of the failure.
        SceneDataFile()
        {
            EnsureBenchClasses();
            GameObject* gameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
            Transform* transform = static_cast<Transform*>(ProduceObject(&kTypeRecordTransform, &kTypeRecordTransform, 0, kMemBaseObject, kCreateObjectDefault));
            Component* first = static_cast<Component*>(ProduceObject(&kTypeRecordComponent, &kTypeRecordComponent, 0, kMemBaseObject, kCreateObjectDefault));
            Component* second = static_cast<Component*>(ProduceObject(&kTypeRecordComponent, &kTypeRecordComponent, 0, kMemBaseObject, kCreateObjectDefault));
            Object* objects[kObjectsPerGameObject] = {gameObject, transform, first, second};
            if (gameObject != nullptr && transform != nullptr && first != nullptr && second != nullptr)
            {
                for (Object* object : objects)
                    object->Reset();
                // The name and the component list are stored with the game object, so both are set
                // before Write runs.
                gameObject->SetName("Object");
                gameObject->AppendComponentWithoutNotification(transform);
                gameObject->AppendComponentWithoutNotification(first);
                gameObject->AppendComponentWithoutNotification(second);
                Write(objects);
                // Starts at 1 to pass over the game object itself. Each component lets go of its
                // game object before the deletions below, so none is deleted while still attached.
                for (int i = 1; i < kObjectsPerGameObject; ++i)
                    static_cast<Component*>(objects[i])->SetGameObjectInternal(nullptr);
            }
            // Components first, as the scene teardown does: the game object's list then names
            // nothing that is gone.
            for (int i = kObjectsPerGameObject - 1; i >= 0; --i)
            {
                // The null test matters when only some of the prototypes could be created.
                if (objects[i] != nullptr)
                    DeleteObject(objects[i]);
            }
        }
        ~SceneDataFile()
        {
            if (!baseline.path.empty())
                unlink(baseline.path.c_str());
        }

        // Expects the prototypes in the order game object, transform, component, component,
        // because the position in the array decides which local ids receive their bytes. The path
        // is set only after the whole file is written, so a path that is not empty means a
        // complete file.
        void Write(Object* const* prototypes)
        {
            char pattern[] = "/tmp/kavri-scene-bench-XXXXXX";
            // mkstemp replaces the X characters in place and creates the file, which reserves a
            // unique name. The descriptor is closed at once because the writer opens the file by
            // its path.
            const int fd = mkstemp(pattern);
            if (fd < 0)
                return;
            close(fd);
            SerializedFileModel model;
            int32_t typeIndices[kObjectsPerGameObject];
            std::vector<uint8_t> bytes[kObjectsPerGameObject];
            for (int kind = 0; kind < kObjectsPerGameObject; ++kind)
            {
                Object& prototype = *prototypes[kind];
                // The two plain components share one type.
                if (kind < 3)
                {
                    SerializedFileTypeEntry type;
                    type.persistentTypeID = prototype.GetType()->persistentTypeID;
                    TypeTree tree(kMemTypeTree);
                    // The tree and the bytes are made with the same transfer flag, so the tree
                    // describes the layout that is actually written.
                    GenerateTypeTree(prototype, tree, kReadWriteFromSerializedFile);
                    type.typeTree.emplace(std::move(tree));
                    model.types.push_back(std::move(type));
                    typeIndices[kind] = int32_t(model.types.size() - 1);
                }
                else
                    typeIndices[kind] = typeIndices[kind - 1];
                dynamic_array<uint8_t> data(kMemTempAlloc);
                MemoryCacheWriter cache(&data);
                StreamWriteTransfer transfer(kReadWriteFromSerializedFile);
                transfer.GetCachedWriter().Init(cache);
                prototype.VirtualTransfer(transfer);
                // The writer has to be completed before the array is read, as the cached bytes and
                // the final size are only settled then.
                transfer.GetCachedWriter().CompleteWriting();
                bytes[kind].assign(data.begin(), data.end());
            }
            model.objects.reserve(size_t(kGameObjectCount) * kObjectsPerGameObject);
            std::vector<uint32_t> sizes;
            // Numbers the objects as the in-memory scene does, 4i + 1 to 4i + 4 for game object i,
            // and gives each a copy of its kind's bytes. The baseline thus reads the same number
            // and mix of objects as the loads create.
            for (int64_t localID = 1; localID <= int64_t(kGameObjectCount) * kObjectsPerGameObject; ++localID)
            {
                const int kind = int((localID - 1) % kObjectsPerGameObject);
                SerializedFileObjectEntry object;
                object.localIdentifier = localID;
                object.typeIndex = typeIndices[kind];
                object.data = bytes[kind];
                // Taken before the entry is moved into the model, since the data is gone from
                // object afterwards. The sizes run parallel to the writer's object starts, one per
                // object in the same order.
                sizes.push_back(uint32_t(object.data.size()));
                model.objects.push_back(std::move(object));
            }
            SerializedFileWriter writer(model);
            if (!writer.WriteToPath(pattern))
            {
                // mkstemp has already created the file, so a failed write has to remove it here:
                // the destructor only removes a file whose path was recorded.
                unlink(pattern);
                return;
            }
            baseline.path = pattern;
            baseline.bytes = writer.GetLayout().fileSize;
            baseline.objectStarts = writer.GetLayout().objectStarts;
            baseline.objectSizes = std::move(sizes);
        }
    };

    // The file is written on the first call and reused by later ones; the static's destructor
    // removes it at exit. Both users call this before their timed loop, so the writing is not
    // measured.
    const LoadBaselineFile& GetSceneDataFile()
    {
        static SceneDataFile s_File;
        return s_File.baseline;
    }

    // The load's own split of its time, summed over the timed iterations.
    struct SceneLoadSplit
    {
        double threadMilliseconds = 0.0;
        double mainThreadMilliseconds = 0.0;
        double timeSlicedMilliseconds = 0.0;
    };
    // Kept at namespace scope because the timing callback is a plain function with no object to
    // write to. Only one SplitRecorder can be in use at a time.
    SceneLoadSplit s_Split;

    // Adds to the sums and does not replace them: one run records several loads, and Report turns
    // the totals into an average.
    void RecordSplit(const SceneLoadTiming& timing, const EngineString&)
    {
        s_Split.threadMilliseconds += timing.threadMilliseconds;
        s_Split.mainThreadMilliseconds += timing.mainThreadIntegrationMilliseconds;
        s_Split.timeSlicedMilliseconds += timing.timeSlicedIntegrationMilliseconds;
    }

    // Reports where the load's time went: the loading thread, the main thread's last step, and
    // the per-frame slices.
    class SplitRecorder
    {
    public:
        // Clears the sums left by the previous benchmark and starts listening. Create it after the
        // untimed first load, or that load would enter the averages.
        SplitRecorder()
        {
            s_Split = SceneLoadSplit();
            GetSceneLoadTimingCallbacks().Register(RecordSplit);
        }
        // Also ends the recording, since there is no destructor to do it. It has to be called once
        // for each recorder, after the loop, or the callback would stay registered into the next
        // benchmark.
        void Report(benchmark::State& state) const
        {
            GetSceneLoadTimingCallbacks().Unregister(RecordSplit);
            // kAvgIterations makes the library divide the sum by the number of iterations, so the
            // counter shows milliseconds per load.
            state.counters["thread_ms"] = benchmark::Counter(s_Split.threadMilliseconds, benchmark::Counter::kAvgIterations);
            state.counters["main_ms"] = benchmark::Counter(s_Split.mainThreadMilliseconds, benchmark::Counter::kAvgIterations);
            state.counters["sliced_ms"] = benchmark::Counter(s_Split.timeSlicedMilliseconds, benchmark::Counter::kAvgIterations);
        }
    };

    LoadSceneOperation* StartLoad(Scene** scene)
    {
        return GetSceneManager()->LoadSceneAsync(EngineString("Assets/Bench.kavri"), EngineString("level0"), EngineString(), GUID(), 0,
            SceneManager::kLoadAdditive, false, scene);
    }
}

// One integration step per frame, as the player loop runs it.
static bool LoadAsynchronously(int64_t& frames)
{
    Scene* scene = nullptr;
    // The operation is a counted reference that this function gives back with Release after its
    // last look at it.
    LoadSceneOperation* operation = StartLoad(&scene);
    // The limit keeps a load that never finishes from hanging the whole run. When it is reached,
    // IsDone is still false and the function returns false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadQueue().UpdatePreloading();
        // Adds to the caller's counter without resetting it, so the count runs on over several
        // loads.
        ++frames;
    }
    // A finished operation alone does not prove that the objects exist, so the live game objects
    // are counted too. IsDone is read before Release, after which the operation may be gone.
    const bool loaded = operation->IsDone() && BenchWorld::AllLoaded();
    operation->Release();
    return loaded;
}

static void BM_SceneLoadAsynchronous(benchmark::State& state)
{
    BenchWorld world;
    // The first load runs untimed, as the baseline's first pass does: both sides of the ratio
    // then start from a warm heap.
    int64_t frames = 0;
    if (!LoadAsynchronously(frames))
        state.SkipWithError("the scene did not load");
    BenchWorld::Clear();
    // Drops the frames of the untimed load, so that the average below covers the timed loads only.
    frames = 0;
    SplitRecorder split;
    for (auto _ : state)
    {
        if (!LoadAsynchronously(frames))
            state.SkipWithError("the scene did not load");
        state.PauseTiming();
        // The teardown of 40,000 objects is not part of loading, so it runs with the timer
        // stopped. It cannot be left out, because the next load's check counts all live game
        // objects.
        BenchWorld::Clear();
        state.ResumeTiming();
    }
    split.Report(state);
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    // The library multiplies the 40,000 objects by the iterations and divides by the time, which
    // gives a rate per second.
    state.counters["objects/s"] = benchmark::Counter(double(kGameObjectCount * kObjectsPerGameObject), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is used because part of the load runs on the loading thread, and the CPU time of the
// benchmark's own thread would leave that out.
BENCHMARK(BM_SceneLoadAsynchronous)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static bool LoadImmediately()
{
    Scene* scene = GetSceneManager()->LoadSceneImmediate(EngineString("Assets/Bench.kavri"), EngineString("level0"), EngineString(), GUID(), 0,
        SceneManager::kLoadAdditive);
    // Requires a scene, its loaded state and the full number of game objects, so a load that stops
    // partway counts as a failure.
    return scene != nullptr && scene->GetLoadingState() == Scene::kLoaded && BenchWorld::AllLoaded();
}

static void BM_SceneLoadImmediate(benchmark::State& state)
{
    BenchWorld world;
    // Untimed first load, as for the asynchronous one.
    if (!LoadImmediately())
        state.SkipWithError("the scene did not load");
    BenchWorld::Clear();
    SplitRecorder split;
    for (auto _ : state)
    {
        if (!LoadImmediately())
            state.SkipWithError("the scene did not load");
        state.PauseTiming();
        BenchWorld::Clear();
        state.ResumeTiming();
    }
    split.Report(state);
    state.counters["objects/s"] = benchmark::Counter(double(kGameObjectCount * kObjectsPerGameObject), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SceneLoadImmediate)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline both scene loads are measured against: their ratio to it is the figure that matters.
static void BM_SceneLoadBaselineReadAllocateAndCopy(benchmark::State& state)
{
    // The argument is evaluated before RunLoadBaseline starts, so creating the data file on first
    // use falls outside its timing.
    RunLoadBaseline(state, GetSceneDataFile(), true);
}
BENCHMARK(BM_SceneLoadBaselineReadAllocateAndCopy)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A load and the baseline timed in turn in every iteration, so that their ratio comes from one run
// on the same machine state: the figure the scene load is judged by.
template <bool (*Load)()>
static void SceneLoadAgainstBaseline(benchmark::State& state)
{
    typedef std::chrono::steady_clock Clock;
    // Fetched before the world is made, so the prototypes used to write the file are created and
    // deleted before this world's store is installed.
    const LoadBaselineFile& file = GetSceneDataFile();
    // An empty path means the file was not written. The starts and sizes are matched by index, so
    // lists of unequal length could not be used either.
    if (file.path.empty() || file.objectStarts.size() != file.objectSizes.size())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    BenchWorld world;
    constexpr size_t kBufferBytes = 1 << 20;
    std::vector<uint8_t> buffer(kBufferBytes);
    // One slot for each stored object, 40,000 in all. The slots and the 1 MiB read buffer are
    // allocated once, ahead of the loop, so their own allocation is not charged to the baseline.
    std::vector<void*> blocks(file.objectStarts.size(), nullptr);
    // Both sides start from a warm heap, as in the separate forms.
    if (!Load())
        state.SkipWithError("the scene did not load");
    BenchWorld::Clear();
    // The untimed pass of the baseline; its result is not looked at, because a read that fails
    // shows up again in the loop, where it is reported.
    ReadAllocateAndCopyOnce(file, buffer, blocks);
    FreeBaselineBlocks(blocks);
    double loadMilliseconds = 0.0;
    double baselineMilliseconds = 0.0;
    // The baseline runs first, on the cleared world, as it does on its own; its blocks go before
    // the load starts.
    for (auto _ : state)
    {
        const Clock::time_point baselineStart = Clock::now();
        const bool read = ReadAllocateAndCopyOnce(file, buffer, blocks);
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
        const Clock::time_point baselineEnd = Clock::now();
        state.PauseTiming();
        // Returned before the load starts, so the load does not run with another 40,000 blocks
        // held on the heap. The pause only affects the framework's timer; the two figures come
        // from the separate clock readings.
        FreeBaselineBlocks(blocks);
        state.ResumeTiming();
        const Clock::time_point loadStart = Clock::now();
        const bool loaded = Load();
        const Clock::time_point loadEnd = Clock::now();
        // Failures are reported only after both clock readings, so the reporting does not enter
        // either measurement.
        if (!read)
            state.SkipWithError("the benchmark file could not be read");
        if (!loaded)
            state.SkipWithError("the scene did not load");
        baselineMilliseconds += std::chrono::duration<double, std::milli>(baselineEnd - baselineStart).count();
        loadMilliseconds += std::chrono::duration<double, std::milli>(loadEnd - loadStart).count();
        state.PauseTiming();
        BenchWorld::Clear();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["load_ms"] = loadMilliseconds / iterations;
    state.counters["baseline_ms"] = baselineMilliseconds / iterations;
    // Above 1 the load takes longer than the baseline: 30 ms against 20 ms gives 1.5. If no
    // baseline time was measured, the counter is 0 instead of a division by zero.
    state.counters["load_over_baseline"] = baselineMilliseconds > 0 ? loadMilliseconds / baselineMilliseconds : 0;
}

// Adapts LoadAsynchronously to the template's parameter, a function that takes nothing and returns
// bool. The frame count is thrown away, as this form reports times only.
static bool LoadAsynchronouslyCountingNothing()
{
    int64_t frames = 0;
    return LoadAsynchronously(frames);
}

static void BM_SceneLoadAsynchronousAgainstBaseline(benchmark::State& state) { SceneLoadAgainstBaseline<LoadAsynchronouslyCountingNothing>(state); }
BENCHMARK(BM_SceneLoadAsynchronousAgainstBaseline)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SceneLoadImmediateAgainstBaseline(benchmark::State& state) { SceneLoadAgainstBaseline<LoadImmediately>(state); }
BENCHMARK(BM_SceneLoadImmediateAgainstBaseline)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

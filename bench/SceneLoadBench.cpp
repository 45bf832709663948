// Benchmarks of loading and activating a scene of 10,000 game objects with three components each
// (a transform and two plain components), through the loading thread frame by frame and at once.
// The in-memory scene file derives from the store's file seams.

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

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <string>
#include <vector>

namespace
{
    constexpr int kGameObjectCount = 10000;
    // Game object, transform, two components.
    constexpr int kObjectsPerGameObject = 4;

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
        void Release() override {}
        bool IsAvailable(int64_t localID) const override { return localID >= 1 && localID <= int64_t(kGameObjectCount) * kObjectsPerGameObject; }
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
        size_t GetExternalReferenceCount() const override { return 0; }
        const EngineString& GetExternalReferencePath(size_t) const override { return m_NoPath; }
        void AddExternalReference(const EngineString&) override {}

        bool ReadObject(int64_t localID, ObjectCreationMode, bool persistent, Object* object) override
        {
            Object::SetIsPersistent(object, persistent);
            if ((localID - 1) % kObjectsPerGameObject != 0)
                return true;
            GameObject& gameObject = *static_cast<GameObject*>(object);
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(GameObjectBytes().data(), GameObjectBytes().data() + GameObjectBytes().size());
            MemoryCacheReader cache(&data);
            StreamReadTransfer transfer(kSerializeForCopyOption, gameObject.GetMemoryLabel());
            transfer.GetCachedReader().Init(cache, 0, uint32_t(data.size()));
            gameObject.Transfer(transfer);
            transfer.GetCachedReader().End();
            for (int64_t component = 1; component < kObjectsPerGameObject; ++component)
            {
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
        bool FileExists(const EngineString& fullPath) override { return fullPath == "/bench/level0"; }
        EngineString MakeAbsolutePath(const EngineString& path) override
        {
            EngineString absolute("/bench/");
            absolute += path;
            return absolute;
        }
        int OpenFile(const EngineString&, const EngineString& fullPath, bool, uint32_t, uint64_t, uint64_t, PersistentSerializedFile*& file) override
        {
            file = fullPath == "/bench/level0" ? &m_File : nullptr;
            return file != nullptr ? 0 : -1;
        }

    private:
        BenchSceneFile m_File;
    };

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
        BenchWorld()
        {
            EnsureBenchClasses();
            m_Store.SetFileSource(&m_Source);
            SetPersistentStore(&m_Store);
            m_SavedPrintHook = GetPrintHook();
            SetPrintHook(IgnorePrint);
        }
        ~BenchWorld()
        {
            Clear();
            SetPrintHook(m_SavedPrintHook);
            SetPersistentStore(nullptr);
        }
        static void Clear()
        {
            GetPreloadQueue().WaitForAll();
            DestroyWorldObjects();
        }
        static bool AllLoaded()
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            CollectInstanceIDsOfType(&kTypeRecordGameObject, ids);
            return ids.size() == size_t(kGameObjectCount);
        }

    private:
        // The teardown prints its time on every run.
        static bool IgnorePrint(LogType, const char*, va_list) { return true; }

        BenchSceneSource m_Source;
        PlayerPersistentStore m_Store;
        PrintHook m_SavedPrintHook = nullptr;
    };

    LoadSceneOperation* StartLoad(Scene** scene)
    {
        return GetSceneManager()->LoadSceneAsync(EngineString("Assets/Bench.kavri"), EngineString("level0"), EngineString(), GUID(), 0,
            SceneManager::kLoadAdditive, false, scene);
    }
}

static void BM_SceneLoadAsynchronous(benchmark::State& state)
{
    BenchWorld world;
    int64_t frames = 0;
    for (auto _ : state)
    {
        Scene* scene = nullptr;
        LoadSceneOperation* operation = StartLoad(&scene);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        // One integration step per frame, as the player loop runs it.
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            GetPreloadQueue().UpdatePreloading();
            ++frames;
        }
        if (!operation->IsDone() || !BenchWorld::AllLoaded())
            state.SkipWithError("the scene did not load");
        operation->Release();
        state.PauseTiming();
        BenchWorld::Clear();
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.counters["objects/s"] = benchmark::Counter(double(kGameObjectCount * kObjectsPerGameObject), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneLoadAsynchronous)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SceneLoadImmediate(benchmark::State& state)
{
    BenchWorld world;
    for (auto _ : state)
    {
        Scene* scene = GetSceneManager()->LoadSceneImmediate(EngineString("Assets/Bench.kavri"), EngineString("level0"), EngineString(), GUID(), 0,
            SceneManager::kLoadAdditive);
        if (scene == nullptr || scene->GetLoadingState() != Scene::kLoaded || !BenchWorld::AllLoaded())
            state.SkipWithError("the scene did not load");
        state.PauseTiming();
        BenchWorld::Clear();
        state.ResumeTiming();
    }
    state.counters["objects/s"] = benchmark::Counter(double(kGameObjectCount * kObjectsPerGameObject), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneLoadImmediate)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

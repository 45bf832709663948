// LoadObjectsOperation: thread read and main-thread integration through the queue, progress,
// textures held back by their upload, the budget of a slice, and the store lock only tried.
#include "Runtime/Assets/LoadObjectsOperation.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Assets/PreloadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
    // The fake loading clock counts microseconds: the budget test adds 2000 to it for 2 ms. It
    // stands still unless a test moves it, so the real speed of the machine cannot end a slice.
    // Atomic, since more than one thread runs during these tests.
    std::atomic<int64_t> s_Now{5000000};
    int64_t TestClock() { return s_Now.load(); }

    // What CurrentSequence reports for s_UploadRecord. PendingUpload gives each object sequence 7,
    // so at 7 the upload is still running and at 8 it has finished. The value outlives a test, so
    // the tests that wait for an upload set it first.
    std::atomic<uint32_t> s_UploadSequence{0};
    int s_UploadRecord = 0;
    // Claims an upload for every object whatever its class, so that even the plain test objects
    // take the upload path.
    bool PendingUpload(Object*, void** record, uint32_t* sequence)
    {
        *record = &s_UploadRecord;
        *sequence = 7;
        return true;
    }
    uint32_t CurrentSequence(const void* record) { return record == &s_UploadRecord ? s_UploadSequence.load() : 0; }
    // The class question stays at its default of null, so each object is asked. With no time slice
    // function either, the upload ends only when the test moves the sequence by hand.
    const AsyncUploadProvider kEveryObjectUploads = {PendingUpload, CurrentSequence, nullptr};
    // The test texture type is registered below the texture class without being one: the texture
    // upload manager must not be asked about it (it would read the texture's upload fields past
    // the end of the test object, which the sanitizer build reports).
    bool NoPendingUpload(Object*, void**, uint32_t*) { return false; }
    const AsyncUploadProvider kNoObjectUploads = {NoPendingUpload, CurrentSequence, nullptr};
    // The upload's time slice: the third finishes the upload.
    int s_UploadSlices = 0;
    void RunUploadSlice()
    {
        if (++s_UploadSlices == 3)
            s_UploadSequence = 8;
    }
    // For waits that block the test thread, where no test code could move the sequence.
    const AsyncUploadProvider kUploadsWithTimeSlices = {PendingUpload, CurrentSequence, RunUploadSlice};

    // Static storage, because the registry is handed the record's address and the type stays
    // registered for later tests.
    TypeRecord g_HeavyTestTexture;
    class HeavyTestTexture : public Object
    {
    public:
        explicit HeavyTestTexture(MemLabel label) : Object(label) {}
        const TypeRecord* GetType() const override { return &g_HeavyTestTexture; }
    };
    Object* ProduceHeavyTestTexture(MemLabel label, ObjectCreationMode) { return KAVRI_NEW(HeavyTestTexture, label)(label); }

    // Registration lasts for the whole process and more than one test needs the type, so a second
    // call finds the name and returns.
    void EnsureHeavyTestTexture()
    {
        if (FindTypeByName("HeavyTestTexture") != nullptr)
            return;
        TypeRegistrationDesc desc = {};
        // Having Texture as its base is what makes the type a heavy asset for the queue tests.
        desc.init.base = &kTypeRecordTexture;
        desc.init.factory = ProduceHeavyTestTexture;
        desc.init.className = "HeavyTestTexture";
        desc.init.persistentTypeID = 900301;
        desc.type = &g_HeavyTestTexture;
        GetTypeRegistry()->Register(desc);
        // Comes after Register so that the new type is included. LoadObjectsOperation remembers
        // its answers by type index, so no object of the type may be queued before this.
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // Polls until the operation is in exactly this state and gives up after ten seconds, which
    // turns a hang into a failed assertion. It would miss a state that is only passed through; the
    // callers wait for the performed state, which lasts here because the test thread itself takes
    // the main-thread steps.
    bool WaitForState(PreloadOperation* operation, int32_t state)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (operation->GetPreloadState() != state)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
}

// Every test starts with a store holding one file of three objects whose ids are known but which
// are not read yet. The store, clock and upload provider are reached through global settings, so
// SetUp and TearDown have to bracket each test.
class LoadObjectsOperationTest : public PersistentStoreTest
{
protected:
    void SetUp() override
    {
        PersistentStoreTest::SetUp();
        SetPreloadClockFunctionForTests(TestClock);
        TestDataFile& level = source.Add("/data/level0");
        // Local ids 1, 2 and 3 carry the values 11, 22 and 33.
        for (int64_t localID = 1; localID <= 3; ++localID)
            level.objects.push_back(TestStoredObject{localID, &g_LoadedTestType, int(localID * 11), {}});
        for (int64_t localID = 1; localID <= 3; ++localID)
            ids.push_back(Track(store.InstanceIDForPathAndLocalID(EngineString("level0"), localID)));
    }
    void TearDown() override
    {
        // Undone before the base class takes the store down, so that neither the provider nor the
        // fake clock reaches the next test.
        SetAsyncUploadProvider(nullptr);
        SetPreloadClockFunctionForTests(nullptr);
        PersistentStoreTest::TearDown();
    }

    // The caller owns the returned reference and ends with Release, also when the operation was
    // added to a queue in between.
    LoadObjectsOperation* MakeOperation()
    {
        LoadObjectsOperation* operation = KAVRI_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
        for (int32_t id : ids)
            operation->GetInstanceIDs().push_back(id);
        return operation;
    }
    // Runs the read without any queue. The join means that Perform has finished on return, so the
    // test may then look at the operation's queues and integrate by hand.
    void PerformOnOtherThread(LoadObjectsOperation* operation)
    {
        std::thread loading([operation] { operation->Perform(); });
        loading.join();
    }

    std::vector<int32_t> ids;
};

TEST_F(LoadObjectsOperationTest, ReadsOnLoadingThreadAndIntegratesThroughTheQueue)
{
    PreloadQueue queue;
    LoadObjectsOperation* operation = MakeOperation();
    queue.AddToQueue(operation);
    // Drives both halves: the read on the queue's thread and the integration on this one.
    queue.WaitForAll();
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    for (int32_t id : ids)
    {
        ASSERT_NE(nullptr, Loaded(id));
        // Exactly one load call per object shows that none was integrated twice.
        EXPECT_EQ(1, Loaded(id)->loadedCount);
    }
    // The id list and both queues are used up, so a finished operation has nothing left to
    // integrate.
    EXPECT_TRUE(operation->GetInstanceIDs().empty());
    EXPECT_EQ(0u, operation->GetObjectQueue().GetBlockCount());
    EXPECT_EQ(0u, operation->GetUploadQueue().GetBlockCount());
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, EmptyListEndsWithProgressOneAndNothingToIntegrate)
{
    LoadObjectsOperation* operation = KAVRI_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
    PerformOnOtherThread(operation);
    EXPECT_EQ(1.0f, operation->GetProgress());
    // With nothing queued the first slice already reports the end, whatever its budget.
    EXPECT_TRUE(operation->IntegrateTimeSliced(4));
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, PendingUploadHoldsIntegrationUntilSequenceMoves)
{
    SetAsyncUploadProvider(&kEveryObjectUploads);
    s_UploadSequence = 7;
    PreloadQueue queue;
    LoadObjectsOperation* operation = MakeOperation();
    queue.AddToQueue(operation);
    // Started by hand, because no update of the queue has run yet that could start it.
    queue.StartThreadIfNeeded();
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    // Three entries of {record pointer, sequence, instance id}: 36 bytes on the 32-bit player.
    EXPECT_EQ(3 * (sizeof(void*) + 8), operation->GetUploadQueue().GetBytesAvailable());
    // The current sequence equals the objects' own 7 and has not moved past it, so these frames
    // must integrate nothing.
    for (int frame = 0; frame < 3; ++frame)
        queue.UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(nullptr, Loaded(ids[0]));
    // Moving from 7 to 8 releases all three objects at once, and the next single update completes
    // the operation.
    s_UploadSequence = 8;
    queue.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    for (int32_t id : ids)
        EXPECT_NE(nullptr, Loaded(id));
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, WaitingForAllLoadsRunsTheUploadsTheyWaitFor)
{
    // No frame runs while the queue waits: without upload time slices of its own it would wait
    // for ever.
    SetAsyncUploadProvider(&kUploadsWithTimeSlices);
    s_UploadSequence = 7;
    s_UploadSlices = 0;
    PreloadQueue queue;
    LoadObjectsOperation* operation = MakeOperation();
    queue.AddToQueue(operation);
    queue.WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    // The upload ends in the third slice, so a wait that returned after fewer would have ignored
    // it.
    EXPECT_GE(s_UploadSlices, 3);
    for (int32_t id : ids)
        EXPECT_NE(nullptr, Loaded(id));
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, SliceStopsWhenBudgetIsUsed)
{
    // Each integrated object costs 2 ms of fake time, which makes the end of a slice predictable.
    LoadedTestObject::s_OnLoaded = [](LoadedTestObject*) { s_Now.fetch_add(2000); };
    LoadObjectsOperation* operation = MakeOperation();
    PerformOnOtherThread(operation);
    // A budget of 0 is used up before the first object, so nothing is integrated.
    EXPECT_FALSE(operation->IntegrateTimeSliced(0));
    EXPECT_EQ(nullptr, Loaded(ids[0]));
    // 0 ms and 2 ms are below 3; at 4 ms the slice ends with one object left.
    EXPECT_FALSE(operation->IntegrateTimeSliced(3));
    // Two of the three 4-byte ids were taken, which leaves 4 of 12 bytes.
    EXPECT_EQ(4u, operation->GetObjectQueue().GetBytesAvailable());
    EXPECT_TRUE(operation->IntegrateTimeSliced(3));
    for (int32_t id : ids)
        EXPECT_NE(nullptr, Loaded(id));
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, SliceGivesUpWhileAnotherThreadHoldsTheIntegrationLock)
{
    LoadObjectsOperation* operation = MakeOperation();
    PerformOnOtherThread(operation);
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the local mutex, not by the integration mutex under test. The
    // waits check them in a predicate, so a notification sent early or a spurious wake-up does no
    // harm, and the ten-second limits keep a failure from hanging the run.
    bool held = false, release = false;
    std::thread holder([&] {
        store.GetIntegrationMutex().Lock();
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        store.GetIntegrationMutex().Unlock();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
    }
    // The budget of 100 ms cannot be the reason for stopping, as the fake clock stands still: the
    // slice ends because the lock is taken.
    EXPECT_FALSE(operation->IntegrateTimeSliced(100));
    // All three ids of 4 bytes are still queued, so the failed attempt lost nothing and the later
    // slice can finish the work.
    EXPECT_EQ(12u, operation->GetObjectQueue().GetBytesAvailable());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_TRUE(operation->IntegrateTimeSliced(100));
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, ResourcesLoadWithoutMatchesStillCompletes)
{
    ResourcesLoadOperation* operation = CreateResourcesLoadOperation(EngineString("nothing/here"));
    EXPECT_FALSE(operation->GetKeepOrder());
    // One reference belongs to this test and one to the queue.
    EXPECT_EQ(2, operation->GetReferenceCount());
    GetPreloadQueue().WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(kMemFile, operation->GetMemoryLabel());
    DestroyPreloadQueue();
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, AbandonAndStopRaisesStoreAbortAndStopsTheThread)
{
    // The process-wide queue is used, because that is the one AbandonAndStopPreloadQueue acts on.
    PreloadQueue& queue = GetPreloadQueue();
    LoadObjectsOperation* operation = MakeOperation();
    queue.AddToQueue(operation);
    queue.StartThreadIfNeeded();
    // Waiting for the end of the read makes the outcome certain: the objects are ready, and only
    // the integration is left to be skipped.
    ASSERT_TRUE(WaitForState(operation, kPreloadOperationPerformed));
    EXPECT_FALSE(store.IsAborted());
    AbandonAndStopPreloadQueue();
    EXPECT_TRUE(store.IsAborted());
    EXPECT_FALSE(queue.IsThreadRunning());
    // Abandoning skips the final integration.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(nullptr, Loaded(ids[0]));
    EXPECT_TRUE(queue.UpdatePreloadingSingleStep(kPreloadStepNoThreadStart, 100));
    DestroyPreloadQueue();
    operation->Release();
}

TEST_F(LoadObjectsOperationTest, ReadObjectsGoToTheQueueThatFitsThem)
{
    EnsureHeavyTestTexture();
    // Made directly and not through the store, so the callback can be tried on the test thread
    // without a read.
    Object* texture = ProduceObject(&kTypeRecordObject, &g_HeavyTestTexture, 0, kMemBaseObject, kCreateObjectDefault);
    Object* plain = ProduceObject(&kTypeRecordObject, &g_LoadedTestType, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, plain);
    LoadObjectsOperation* operation = KAVRI_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);

    // A texture goes to the main thread at once; other objects wait for the end of the read.
    SetAsyncUploadProvider(&kNoObjectUploads);
    LoadObjectsOperation::OnObjectLoaded(plain, operation);
    EXPECT_EQ(0u, operation->GetObjectQueue().GetBytesAvailable());
    LoadObjectsOperation::OnObjectLoaded(texture, operation);
    ASSERT_EQ(4u, operation->GetObjectQueue().GetBytesAvailable());
    int32_t queued = 0;
    // Taking the id out also empties the queue, so the later check for 0 bytes sees only what the
    // second call did.
    operation->GetObjectQueue().Read(&queued, 4);
    EXPECT_EQ(texture->GetInstanceID(), queued);

    // An object with an upload in flight goes to the upload queue instead.
    SetAsyncUploadProvider(&kEveryObjectUploads);
    LoadObjectsOperation::OnObjectLoaded(texture, operation);
    EXPECT_EQ(0u, operation->GetObjectQueue().GetBytesAvailable());
    // {record pointer, sequence, instance id}: 12 bytes on the 32-bit player, 16 on the host.
    constexpr uint32_t kEntrySize = sizeof(void*) + 8;
    uint8_t entry[kEntrySize];
    ASSERT_TRUE(operation->GetUploadQueue().Read(entry, kEntrySize));
    EXPECT_EQ(0u, operation->GetUploadQueue().GetBytesAvailable());
    void* record = nullptr;
    uint32_t sequence = 0;
    int32_t instanceID = 0;
    // Copied field by field, since a byte array need not be aligned for a pointer. On a 64-bit
    // host the record is at offset 0, the sequence at 8 and the id at 12.
    std::memcpy(&record, entry, sizeof(void*));
    std::memcpy(&sequence, entry + sizeof(void*), 4);
    std::memcpy(&instanceID, entry + sizeof(void*) + 4, 4);
    EXPECT_EQ(&s_UploadRecord, record);
    EXPECT_EQ(7u, sequence);
    EXPECT_EQ(texture->GetInstanceID(), instanceID);

    operation->Release();
    // The operation's queues hold ids and not objects, so the test deletes what it produced.
    DeleteObject(texture);
    DeleteObject(plain);
}

namespace
{
    // Only the test texture class uploads, and then only objects of even instance id; the class
    // question counts its calls.
    int s_ClassQuestions = 0;
    bool EvenTexturesUpload(Object* object, void** record, uint32_t* sequence)
    {
        if (object->GetType() != &g_HeavyTestTexture || (object->GetInstanceID() & 2) == 0)
            return false;
        *record = &s_UploadRecord;
        *sequence = uint32_t(object->GetInstanceID());
        return true;
    }
    bool TestTexturesMayUpload(const Object* object)
    {
        ++s_ClassQuestions;
        return object->GetType() == &g_HeavyTestTexture;
    }
    // This provider and the next give the same answers per object and differ only in the class
    // question, so both must lead to the same queues.
    const AsyncUploadProvider kEvenTexturesAskedEveryObject = {EvenTexturesUpload, CurrentSequence, nullptr, nullptr};
    const AsyncUploadProvider kEvenTexturesAskedPerClass = {EvenTexturesUpload, CurrentSequence, nullptr, TestTexturesMayUpload};

    // Empties the queue and returns its raw bytes, so that content and order are compared
    // together. An empty queue is not read at all.
    std::vector<uint8_t> Drain(BlockFifo& fifo)
    {
        std::vector<uint8_t> bytes(fifo.GetBytesAvailable());
        if (!bytes.empty())
            fifo.Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
}

// A run of objects told at once queues exactly what telling them one by one queues, in the same
// order, whether or not the provider answers per class (random runs of textures and plain
// objects, fixed seed).
TEST_F(LoadObjectsOperationTest, RunOfObjectsQueuesAsOneByOne)
{
    EnsureHeavyTestTexture();
    std::vector<Object*> pool;
    for (int i = 0; i < 24; ++i)
    {
        // Every third object is a texture: 8 textures and 16 plain objects in a pool of 24.
        Object* object = ProduceObject(&kTypeRecordObject, i % 3 == 0 ? &g_HeavyTestTexture : &g_LoadedTestType, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        pool.push_back(object);
    }
    const AsyncUploadProvider* providers[] = {nullptr, &kEvenTexturesAskedEveryObject, &kEvenTexturesAskedPerClass};
    uint32_t seed = 20261231u;
    for (const AsyncUploadProvider* provider : providers)
    {
        SetAsyncUploadProvider(provider);
        for (int round = 0; round < 40; ++round)
        {
            std::vector<Object*> run;
            // Runs have 1 to 70 objects, and the unsigned arithmetic wraps the same way
            // everywhere, so a failing run can be repeated.
            const size_t length = 1 + (seed = seed * 1664525u + 1013904223u) % 70;
            for (size_t i = 0; i < length; ++i)
                run.push_back(pool[((seed = seed * 1664525u + 1013904223u) >> 8) % pool.size()]);
            LoadObjectsOperation* together = KAVRI_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
            LoadObjectsOperation* oneByOne = KAVRI_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
            // Reset here and checked straight after the joint call, before the single calls below
            // can add questions of their own.
            s_ClassQuestions = 0;
            LoadObjectsOperation::OnObjectsLoaded(run.data(), run.size(), together);
            // At most one question per class in a run: a texture and a plain class here.
            EXPECT_LE(s_ClassQuestions, 2);
            // What each object must give on its own: its upload entry when the provider has one
            // in flight, else its id when it is a heavy asset (the test texture).
            std::vector<uint8_t> expectedObjects;
            std::vector<uint8_t> expectedUploads;
            for (Object* object : run)
            {
                LoadObjectsOperation::OnObjectLoaded(object, oneByOne);
                const int32_t id = object->GetInstanceID();
                void* record = nullptr;
                uint32_t sequence = 0;
                // Without a provider no object has an upload, so each texture goes to the object
                // queue.
                if (provider != nullptr && EvenTexturesUpload(object, &record, &sequence))
                {
                    uint8_t entry[sizeof(void*) + 8];
                    std::memcpy(entry, &record, sizeof(void*));
                    std::memcpy(entry + sizeof(void*), &sequence, 4);
                    std::memcpy(entry + sizeof(void*) + 4, &id, 4);
                    expectedUploads.insert(expectedUploads.end(), entry, entry + sizeof(entry));
                }
                else if (object->GetType() == &g_HeavyTestTexture)
                    expectedObjects.insert(expectedObjects.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
            }
            // Both operations are compared with the expected bytes and not just with each other,
            // so a mistake they share would still be found.
            EXPECT_EQ(expectedObjects, Drain(together->GetObjectQueue()));
            EXPECT_EQ(expectedUploads, Drain(together->GetUploadQueue()));
            EXPECT_EQ(expectedObjects, Drain(oneByOne->GetObjectQueue()));
            EXPECT_EQ(expectedUploads, Drain(oneByOne->GetUploadQueue()));
            together->Release();
            oneByOne->Release();
        }
    }
    for (Object* object : pool)
        DeleteObject(object);
}

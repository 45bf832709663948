// PersistentStore loading: on-demand loads on the main thread and after the loading thread, the
// pending table, bulk loads, integration, reloading and forgetting objects.
#include "Runtime/Assets/PersistentStoreTestFiles.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>

namespace
{
    EngineString S(const char* text)
    {
        return EngineString(text);
    }

    // ErrorsWithText compares whole texts, so this must match the logged message to the last
    // character, the line break included. A shortened text would be counted zero times.
    const char* const kRecursiveError = "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)\n";

    // Spins until the flag is set or the limit (two seconds unless given) has passed.
    bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit = std::chrono::seconds(2))
    {
        // The steady clock only moves forward, so setting the system time during a test neither
        // cuts the wait short nor stretches it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The flag is looked at before the clock, so a flag that is already set gives true however
        // small the limit is. The limit turns a lost signal into a failed expectation instead of a
        // hanging test.
        while (!flag.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Whether another thread could take the store's integration mutex now.
    bool IntegrationMutexFreeForOthers(PersistentStore& store)
    {
        // A plain bool is enough: the other thread writes it and the join orders that write before
        // the read. The attempt has to come from a second thread, because the caller may hold the
        // mutex itself, and its own attempt would not tell what others can get.
        bool free = false;
        std::thread other([&] {
            free = store.GetIntegrationMutex().TryLock();
            if (free)
                store.GetIntegrationMutex().Unlock();
        });
        other.join();
        return free;
    }

    // Counts the captured calls whose text equals the given one exactly. Tests expect 1 rather
    // than "at least one", so an error logged twice fails them as well.
    int ErrorsWithText(const LogTestCapture& capture, const std::string& text)
    {
        int count = 0;
        for (const CapturedListenerCall& call : capture.listened)
            count += call.text == text ? 1 : 0;
        return count;
    }
}

// Gives the tests two small files. "level0" holds local ids 1, 2, 3 and 5, "sharedassets0.assets"
// holds 4, and each stored value is eleven times the local id, so a value such as 22 tells which
// stored object was read. Loading 1 brings in 2 and loading 3 brings in 4. Tests change the files
// through level and shared and add further ones to source.
class PersistentStoreLoadingTest : public PersistentStoreTest
{
protected:
    void SetUp() override
    {
        PersistentStoreTest::SetUp();
        // The address of the added file is kept while more files are added, here and in the tests,
        // so source must leave a file where it is when others come in.
        level = &source.Add("/data/level0");
        // 1 -> 2 (same file), 3 -> sharedassets 4; 5 of a class without factory.
        level->externals = {S("sharedassets0.assets")};
        // The first number of a reference picks the file: 0 is the file that holds the reference,
        // 1 the first entry of externals. {0, 2} is therefore local id 2 of level0, and {1, 4}
        // below is local id 4 of sharedassets0.assets.
        level->objects.push_back(TestStoredObject{1, &g_LoadedTestType, 11, {FileAndPathID{0, 2}}});
        level->objects.push_back(TestStoredObject{2, &g_LoadedTestType, 22, {}});
        level->objects.push_back(TestStoredObject{3, &g_LoadedTestType, 33, {FileAndPathID{1, 4}}});
        level->objects.push_back(TestStoredObject{5, &g_FactorylessTestType, 55, {}});
        shared = &source.Add("/data/sharedassets0.assets");
        shared->objects.push_back(TestStoredObject{4, &g_LoadedTestType, 44, {}});
    }

    // Gives the id of the pair, naming the pair if it has none yet. That the file or the object
    // exists is not required, which tests use to get ids for missing ones. The same pair keeps its
    // id until it is forgotten or its object is destroyed; after that a call names it anew.
    int32_t IDOf(const char* path, int64_t localID)
    {
        return Track(store.InstanceIDForPathAndLocalID(S(path), localID));
    }

    TestDataFile* level = nullptr;
    // Points into source.files, so it must not be used once a test has erased the shared file
    // there.
    TestDataFile* shared = nullptr;
};

// Follows one load on the calling thread from start to end: when the call returns, the object has
// been read, moved out of the pending table into the map of live objects and woken, each of these
// once.
TEST_F(PersistentStoreLoadingTest, LoadObjectReadsIntegratesAndWakesOnce)
{
    const int32_t id = IDOf("level0", 2);
    Object* object = LoadObjectByInstanceID(id);
    ASSERT_NE(nullptr, object);
    LoadedTestObject* loaded = static_cast<LoadedTestObject*>(object);
    EXPECT_EQ(object, Loaded(id));
    EXPECT_EQ(id, object->GetInstanceID());
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(22, loaded->value);
    EXPECT_EQ(1, loaded->readCount);
    EXPECT_EQ(1, loaded->loadedCount);
    EXPECT_EQ(int32_t(kDidLoadFromDisk), loaded->lastAwakeMode);
    EXPECT_TRUE(store.IsPendingEmpty());
    // Later requests find it in the map; the file is not read again.
    EXPECT_EQ(object, FindObjectByInstanceID(id));
    EXPECT_EQ(1, level->readsOf[2]);
}

// Reading object 1 turns its stored reference into an id and produces object 2 without reading it.
// Object 2 is read after that, and both are awake when the single call returns, so the caller
// never gets an object whose reference is still unread.
TEST_F(PersistentStoreLoadingTest, ReferencedObjectOfTheSameFileIsReadAfterAndWokenTogether)
{
    const int32_t a = IDOf("level0", 1);
    const int32_t b = IDOf("level0", 2);
    LoadedTestObject* objectA = static_cast<LoadedTestObject*>(LoadObjectByInstanceID(a));
    ASSERT_NE(nullptr, objectA);
    ASSERT_EQ(1u, objectA->referenceIDs.size());
    EXPECT_EQ(b, objectA->referenceIDs[0]);
    LoadedTestObject* objectB = Loaded(b);
    ASSERT_NE(nullptr, objectB);
    EXPECT_EQ(22, objectB->value);
    EXPECT_EQ(1, objectA->loadedCount);
    EXPECT_EQ(1, objectB->loadedCount);
    EXPECT_EQ((std::vector<int64_t>{1, 2}), level->readOrder);
    EXPECT_TRUE(store.IsPendingEmpty());
}

TEST_F(PersistentStoreLoadingTest, ReferenceToAnotherFileResolvesThroughItsExternalTable)
{
    const int32_t id = IDOf("level0", 3);
    LoadedTestObject* object = static_cast<LoadedTestObject*>(LoadObjectByInstanceID(id));
    ASSERT_NE(nullptr, object);
    // Asked for after the load on purpose: the load has named the pair by itself, and the remapper
    // must give this call the same id the reference received.
    const int32_t sharedID = IDOf("sharedassets0.assets", 4);
    ASSERT_EQ(1u, object->referenceIDs.size());
    EXPECT_EQ(sharedID, object->referenceIDs[0]);
    ASSERT_NE(nullptr, Loaded(sharedID));
    EXPECT_EQ(44, Loaded(sharedID)->value);
}

TEST_F(PersistentStoreLoadingTest, DereferenceDuringAReadIsRefusedAndFromOnLoadedLoads)
{
    const int32_t a = IDOf("level0", 2);
    const int32_t b = IDOf("sharedassets0.assets", 4);
    // Starts as a non-null marker that is never dereferenced. Finding null afterwards proves both
    // that the hook ran and that the load inside it was refused.
    Object* duringRead = reinterpret_cast<Object*>(1);
    // Set on level0 alone, so the read of object 4 from the shared file does not come through
    // here.
    level->onRead = [&](int64_t, Object*) { duringRead = LoadObjectByInstanceID(b); };
    Object* fromOnLoaded = nullptr;
    LoadedTestObject::s_OnLoaded = [&](LoadedTestObject* object) {
        // The hook is shared by all objects of this class and runs for b too when b wakes. The
        // check keeps the nested load to the wake-up of a.
        if (object->GetInstanceID() == a)
            fromOnLoaded = LoadObjectByInstanceID(b);
    };
    LogTestCapture capture;
    ASSERT_NE(nullptr, LoadObjectByInstanceID(a));
    EXPECT_EQ(nullptr, duringRead);
    // One error, from the read of a. The load made from the wake-up must add none, since no read
    // is running at that point.
    EXPECT_EQ(1, ErrorsWithText(capture, kRecursiveError));
    ASSERT_NE(nullptr, fromOnLoaded);
    EXPECT_EQ(fromOnLoaded, Loaded(b));
    EXPECT_EQ(1, static_cast<LoadedTestObject*>(fromOnLoaded)->loadedCount);
}

// The file does hold object 5, but nothing can be produced from its type. The load must log the
// class id, return null and leave no entry in the pending table that a later integration would
// stumble over.
TEST_F(PersistentStoreLoadingTest, ClassWithoutFactoryIsReportedAndYieldsNull)
{
    const int32_t id = IDOf("level0", 5);
    LogTestCapture capture;
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(id));
    EXPECT_EQ(1, ErrorsWithText(capture, "Could not produce class with ID 900203.\n"));
    EXPECT_TRUE(store.IsPendingEmpty());
}

// Three ways to fail without a log entry: an object its file does not hold, a file that does not
// exist, and an id that was never handed out. The first two do get ids from IDOf, so they fail
// when the file is asked and not at the id.
TEST_F(PersistentStoreLoadingTest, UnknownIdsAndMissingObjectsYieldNullSilently)
{
    LogTestCapture capture;
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(IDOf("level0", 77)));
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(IDOf("nofile", 1)));
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(1000));
    EXPECT_TRUE(capture.listened.empty());
}

// Destroying an object that is still persistent marks its file and local id as gone, not merely
// its instance id. The mark must hold on each path that could read it: by id, by pair, by whole
// file and by reference.
TEST_F(PersistentStoreLoadingTest, DestroyedPersistentObjectIsNeverReadAgain)
{
    const int32_t id = IDOf("level0", 2);
    Object* object = LoadObjectByInstanceID(id);
    ASSERT_NE(nullptr, object);
    DeleteObject(object);
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(id));
    // Named again by its pair: a new id, and still refused.
    const int32_t again = IDOf("level0", 2);
    EXPECT_NE(id, again);
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(again));
    // The lookups of the file index and of the containing file are made under the store mutex.
    // Null here means that the refusal lies in the lookup itself, although the file still stores
    // object 2.
    store.Lock();
    EXPECT_EQ(nullptr, store.FileContaining(store.IndexForPath(S("level0"), false), 2));
    store.Unlock();
    // A whole-file load and a reference from another object pass it over too.
    EXPECT_FALSE(store.LoadFileAndIntegrate(S("level0")));
    // Still the one read from the first load at the top of the test.
    EXPECT_EQ(1, level->readsOf[2]);
    LoadedTestObject* referrer = Loaded(IDOf("level0", 1));
    ASSERT_NE(nullptr, referrer);
    // The reference keeps an id, as the pair can be named, but no object stands behind it. Code
    // that follows references has to expect null here.
    EXPECT_EQ(nullptr, FindObjectByInstanceID(referrer->referenceIDs[0]));
    // The whole-file load also made object 3 live and, through its reference, object 4. This test
    // has not named either of them so far, so they are tracked by hand.
    Track(IDOf("level0", 3));
    Track(IDOf("sharedassets0.assets", 4));
    EXPECT_TRUE(store.IsPendingEmpty());
}

// The counterpart to destroying a persistent object. Forgetting comes first and takes away the
// persistent state, so the deletion after it does not bar the pair. With the two steps swapped the
// pair would be refused for good.
TEST_F(PersistentStoreLoadingTest, ForgetInModeZeroLetsThePairLoadAgainUnderAHigherId)
{
    const int32_t id = IDOf("level0", 2);
    Object* object = LoadObjectByInstanceID(id);
    ASSERT_NE(nullptr, object);
    // Mode 0 drops the mapping but leaves the object alive, so whoever forgets it still has to
    // delete it.
    store.ForgetObject(id, 0);
    EXPECT_FALSE(object->IsPersistent());
    DeleteObject(object);
    const int32_t again = IDOf("level0", 2);
    EXPECT_GT(again, id);
    Object* reloaded = LoadObjectByInstanceID(again);
    ASSERT_NE(nullptr, reloaded);
    EXPECT_EQ(2, level->readsOf[2]);
}

TEST_F(PersistentStoreLoadingTest, ForgetOfARunTimeObjectChangesNothing)
{
    // Id 0 lets ProduceObject choose an id. The object is then live without belonging to a file,
    // so the remapper has nothing to drop for it.
    Object* runtimeObject = ProduceObject(&kTypeRecordObject, &g_LoadedTestType, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, runtimeObject);
    const int mappings = store.GetRemapper().GetMappingCount();
    store.ForgetObject(runtimeObject->GetInstanceID(), 1);
    EXPECT_EQ(mappings, store.GetRemapper().GetMappingCount());
    EXPECT_EQ(runtimeObject, FindObjectByInstanceID(runtimeObject->GetInstanceID()));
    DeleteObject(runtimeObject);
}

TEST_F(PersistentStoreLoadingTest, ProgressWithTotalZeroReceivesOne)
{
    // Starts at -1, a value no progress can have, so that a store of any kind shows.
    std::atomic<float> target{-1.0f};
    LoadProgress progress;
    progress.progressTarget = &target;
    progress.maximum = 0.9f;
    progress.Advance();
    EXPECT_EQ(1.0f, target.load());
    progress.total = 4.0f;
    progress.Advance();
    // 0.9 * 1 / 4 = 0.225: the stored value is that of a single step out of four, although Advance
    // has run twice by now.
    EXPECT_FLOAT_EQ(0.9f / 4.0f, target.load());
}

namespace
{
    // The count and the stored progress after steps from the same start, advanced one by one
    // and as one run.
    struct AdvancedBothWays
    {
        float oneByOneLoaded;
        float runLoaded;
        float oneByOneStored;
        float runStored;
    };

    // Runs both ways from identical starts and returns the counts and the stored values for
    // comparison. With steps 0 the loop does not run and its target stays at -1, so AdvanceBy(0)
    // must not store anything either.
    AdvancedBothWays AdvanceBothWays(float total, float loaded, uint32_t steps)
    {
        std::atomic<float> oneByOneTarget{-1.0f};
        std::atomic<float> runTarget{-1.0f};
        LoadProgress oneByOne;
        LoadProgress run;
        for (LoadProgress* progress : {&oneByOne, &run})
        {
            progress->maximum = 0.9f;
            progress->total = total;
            progress->loaded = loaded;
        }
        oneByOne.progressTarget = &oneByOneTarget;
        run.progressTarget = &runTarget;
        for (uint32_t step = 0; step < steps; ++step)
            oneByOne.Advance();
        run.AdvanceBy(steps);
        return AdvancedBothWays{oneByOne.loaded, run.loaded, oneByOneTarget.load(), runTarget.load()};
    }
}

TEST_F(PersistentStoreLoadingTest, ProgressAdvancedByARunStoresWhatAdvancingOneByOneEndsWith)
{
    // Totals past 2^24 as well, where adding one no longer moves the float, and runs that reach
    // or pass the total.
    struct Case
    {
        float total;
        float loaded;
        uint32_t steps;
    };
    // In the sixth case, adding one 40 times to 16777200 sticks at 16777216, while a single float
    // addition of 40 would give 16777240. In the seventh, 16777215 moves one step and stops, where
    // adding 4 at once would round to 16777220. AdvanceBy therefore can't simply add the steps.
    // The fourth case starts at 3 of 4 and runs past the total.
    const Case cases[] = {
        {0.0f, 0.0f, 3}, {4.0f, 0.0f, 1}, {4.0f, 1.0f, 2}, {4.0f, 3.0f, 5}, {40000.0f, 39990.0f, 64},
        {16777216.0f, 16777200.0f, 40}, {33554432.0f, 16777215.0f, 4}, {4.0f, 2.0f, 0},
    };
    for (const Case& test : cases)
    {
        const AdvancedBothWays advanced = AdvanceBothWays(test.total, test.loaded, test.steps);
        EXPECT_EQ(advanced.oneByOneLoaded, advanced.runLoaded) << "total " << test.total << " steps " << test.steps;
        EXPECT_EQ(advanced.oneByOneStored, advanced.runStored) << "total " << test.total << " steps " << test.steps;
    }
}

// A random mix (fixed seed) of starting counts, whole and not, negative, near and past 2^24, and
// totals above, below and between them, with runs of every length: the run stores what advancing
// one by one ends with, to the bit.
TEST_F(PersistentStoreLoadingTest, ProgressAdvancedByARandomRunStoresWhatAdvancingOneByOneEndsWith)
{
    // The standard fixes the output of mt19937 for a given seed, so a failing round comes back on
    // the next run and on other machines.
    std::mt19937 random(20270101u);
    const float kBases[] = {0.0f, -0.0f, 1.0f, 39990.0f, 16777000.0f, 16777215.0f, 16777216.0f, 33554432.0f, -3.0f};
    // Picks a base, adds 0 to 399 and, when not whole, a fraction in thousandths. Near 2^24 the
    // fraction and the odd numbers get lost in rounding, which is one of the situations to be
    // covered. The draws depend on each other's order, so an added draw changes all later rounds.
    const auto pick = [&](bool whole) {
        const float base = kBases[random() % (sizeof(kBases) / sizeof(kBases[0]))];
        const float offset = float(random() % 400);
        return whole ? base + offset : base + offset + float(random() % 1000) / 1000.0f;
    };
    for (int round = 0; round < 4000; ++round)
    {
        const float loaded = pick(random() % 4 != 0);
        const float total = pick(random() % 2 != 0);
        // Seven runs in eight stay below 300 steps. The rest go up to 69999, long enough to go far
        // past the small totals while keeping 4000 rounds quick.
        const uint32_t steps = random() % 8 == 0 ? uint32_t(random() % 70000) : uint32_t(random() % 300);
        const AdvancedBothWays advanced = AdvanceBothWays(total, loaded, steps);
        // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 for equal. ASSERT stops at
        // the first bad round, so one fault does not print thousands of messages.
        ASSERT_EQ(0, memcmp(&advanced.oneByOneLoaded, &advanced.runLoaded, sizeof(float))) << "loaded " << loaded << " total " << total << " steps " << steps;
        ASSERT_EQ(0, memcmp(&advanced.oneByOneStored, &advanced.runStored, sizeof(float))) << "loaded " << loaded << " total " << total << " steps " << steps;
    }
}

// Plays a bulk load on the loading thread followed by a request on the main thread. Objects stay
// pending after the bulk load, and a later request takes one over without reading it again.
TEST_F(PersistentStoreLoadingTest, LoadObjectsOnTheLoadingThreadLeavesThemPendingUntilLoadObject)
{
    // Given out of file order, and with two entries that name no object: 0 and an id never handed
    // out. These must be passed over without ending the load.
    const int32_t ids[] = {IDOf("level0", 3), IDOf("level0", 2), 0, 999};
    std::atomic<float> target{0.0f};
    LoadProgress progress;
    progress.progressTarget = &target;
    progress.total = 4.0f;
    std::vector<int32_t> reported;
    // The entry is a plain function with a user pointer, so the lambda can't capture and gets the
    // vector through userData.
    progress.callbacks.push_back(LoadProgress::CallbackEntry{
        [](Object* object, void* userData) { static_cast<std::vector<int32_t>*>(userData)->push_back(object->GetInstanceID()); }, &reported});
    std::thread loading([&] { store.LoadObjects(ids, 4, &progress, true); });
    loading.join();
    // Sorted by file and local id; the referenced shared object was read as well.
    EXPECT_EQ((std::vector<int32_t>{ids[1], ids[0]}), reported);
    // The total counts all four entries, so progress has to end at 1 even though two of them give
    // no object.
    EXPECT_EQ(1.0f, target.load());
    EXPECT_EQ((std::vector<int64_t>{2, 3}), level->readOrder);
    const int32_t sharedID = IDOf("sharedassets0.assets", 4);
    EXPECT_NE(nullptr, store.FindReadPendingObject(sharedID));
    EXPECT_EQ(nullptr, Loaded(ids[0]));
    // The second argument true widens the search to pending objects, so the same id that is
    // missing from the live map just above is found here.
    EXPECT_NE(nullptr, FindObjectByInstanceID(ids[0], true));

    // Fetched before the request, because the request takes the entry out of the pending table.
    // The pointers must match: the object is handed over, not produced a second time.
    Object* pending = store.FindPendingObject(ids[0]);
    Object* object = LoadObjectByInstanceID(ids[0]);
    EXPECT_EQ(pending, object);
    EXPECT_EQ(nullptr, store.FindPendingObject(ids[0]));
    EXPECT_EQ(object, Loaded(ids[0]));
    EXPECT_EQ(1, static_cast<LoadedTestObject*>(object)->loadedCount);
    EXPECT_EQ(int32_t(kDidLoadFromDisk), static_cast<LoadedTestObject*>(object)->lastAwakeMode);
    EXPECT_EQ(1, level->readsOf[3]);
    // The others stay pending until integrated.
    EXPECT_FALSE(store.IsPendingEmpty());
    // IntegrateAllRequested is called with the store mutex held, here and in the other tests.
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    EXPECT_TRUE(store.IsPendingEmpty());
    EXPECT_EQ(1, Loaded(sharedID)->loadedCount);
}

// The first read is held open from inside its hook while a second thread asks for the same object.
// The request must wait for that read and return its object, rather than read the file a second
// time.
TEST_F(PersistentStoreLoadingTest, MainThreadLoadWaitsForTheLoadingThreadsRead)
{
    const int32_t id = IDOf("level0", 2);
    std::atomic<bool> inRead{false};
    std::atomic<bool> release{false};
    // Tells whether the held read was let go by the test. False would mean that the wait ran out,
    // in which case the test would have shown nothing about waiting.
    std::atomic<bool> released{true};
    // Only the first read waits.
    level->onRead = [&](int64_t, Object*) {
        if (!inRead.exchange(true))
            released.store(WaitFor(release));
    };
    std::thread loading([&] { store.LoadObjects(&id, 1, nullptr, false); });
    EXPECT_TRUE(WaitFor(inRead));
    std::atomic<bool> requested{false};
    Object* result = nullptr;
    // The request gets its own thread because this one has to stay free to release the read;
    // asking from here would block until the hook's time limit.
    std::thread requester([&] {
        requested.store(true);
        result = LoadObjectByInstanceID(id);
    });
    // Set just before the request, so from here on the requester is at or shortly before the point
    // where it waits.
    EXPECT_TRUE(WaitFor(requested));
    // The requester cannot have the object while the read is still running.
    EXPECT_EQ(nullptr, Loaded(id));
    release.store(true);
    loading.join();
    requester.join();
    EXPECT_TRUE(released.load());
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(result, Loaded(id));
    EXPECT_EQ(1, level->readsOf[2]);
    EXPECT_EQ(1, static_cast<LoadedTestObject*>(result)->loadedCount);
}

// Nothing controls the order of the two threads, so across the rounds either one may read first.
// Whatever the order, object 1 must reach the caller, and both objects must be woken once and
// leave no entry behind.
TEST_F(PersistentStoreLoadingTest, LoadingThreadAndMainThreadRaceOverTheSameObjects)
{
    for (int round = 0; round < 20; ++round)
    {
        // Named again in each round, because the clean-up at the end of the round before has
        // forgotten the old ids.
        const int32_t ids[] = {IDOf("level0", 1), IDOf("level0", 3)};
        std::thread loading([&] { store.LoadObjects(ids, 2, nullptr, true); });
        Object* first = LoadObjectByInstanceID(ids[0]);
        loading.join();
        Object* second = FindObjectByInstanceID(ids[1]);
        store.Lock();
        store.IntegrateAllRequested();
        store.Unlock();
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(1, static_cast<LoadedTestObject*>(first)->loadedCount);
        EXPECT_EQ(1, static_cast<LoadedTestObject*>(second)->loadedCount);
        EXPECT_TRUE(store.IsPendingEmpty());
        // Includes 2 and 4, which came in by reference. If they stayed live, the next round would
        // find them and race over less work.
        for (int32_t id : {ids[0], ids[1], IDOf("level0", 2), IDOf("sharedassets0.assets", 4)})
        {
            // Forgetting has to come before deleting. Deleting a persistent object would bar its
            // pair, and the next round could not load it.
            store.ForgetObject(id, 0);
            if (Loaded(id) != nullptr)
                DeleteObject(Loaded(id));
        }
    }
}

// With an id block, ids are computed from local ids instead of being named one by one: first + 2 *
// local id, where first lies 2 above the highest id. If the highest were 20, first would be 22,
// local id 1 would get 24 and local id 5 would get 32, which becomes the new highest.
TEST_F(PersistentStoreLoadingTest, LoadFileObjectsWithIdBlockNamesObjectsFromTheBlock)
{
    TestDataFile& file = source.Add("/data/block");
    file.objects.push_back(TestStoredObject{1, &g_LoadedTestType, 1, {}});
    file.objects.push_back(TestStoredObject{5, &g_LoadedTestType, 5, {}});
    const int64_t localIDs[] = {1, 5};
    int32_t ids[] = {0, 0};
    const int32_t highestBefore = store.GetRemapper().GetHighestID();
    // False means success: the result says whether opening the file failed.
    EXPECT_FALSE(store.LoadFileObjects(S("block"), localIDs, ids, 2, true, nullptr));
    const int32_t first = highestBefore + 2;
    EXPECT_EQ(first + 2, ids[0]);
    EXPECT_EQ(first + 10, ids[1]);
    EXPECT_EQ(first + 10, store.GetRemapper().GetHighestID());
    Object* object = store.FindReadPendingObject(ids[1]);
    ASSERT_NE(nullptr, object);
    // Ids from the block are not entered in the remapper. The object therefore does not count as
    // persistent, and its id can't be looked up back to a file and local id.
    EXPECT_FALSE(object->IsPersistent());
    LocalSerializedObjectIdentifier identifier;
    EXPECT_FALSE(store.LookupInstanceID(ids[1], identifier));
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    Track(ids[0]);
    Track(ids[1]);
    EXPECT_EQ(object, Loaded(ids[1]));
}

TEST_F(PersistentStoreLoadingTest, LoadFileObjectsAfterTheHighestIdWasMovedDownNeverProducesALiveObjectAgain)
{
    // Naming three other pairs first pushes the id of object 2 up, so that 6 can be taken from it
    // below.
    IDOf("level0", 1);
    IDOf("level0", 3);
    IDOf("level0", 5);
    const int32_t liveID = IDOf("level0", 2);
    LoadedTestObject* live = static_cast<LoadedTestObject*>(LoadObjectByInstanceID(liveID));
    ASSERT_NE(nullptr, live);
    ASSERT_GE(liveID, 6);
    // A block reserved now would give local id 2 of the file the live object's id.
    store.SetHighestInstanceID(liveID - 6);
    TestDataFile& file = source.Add("/data/block");
    file.objects.push_back(TestStoredObject{1, &g_LoadedTestType, 1, {FileAndPathID{0, 2}}});
    file.objects.push_back(TestStoredObject{2, &g_LoadedTestType, 2, {}});
    const int64_t localIDs[] = {1, 2};
    int32_t ids[] = {0, 0};
    EXPECT_FALSE(store.LoadFileObjects(S("block"), localIDs, ids, 2, true, nullptr));
    EXPECT_NE(liveID, ids[0]);
    EXPECT_NE(liveID, ids[1]);
    // A pending entry under the live id would replace the live object when integrated, so there
    // must be none at this point.
    EXPECT_EQ(nullptr, store.FindPendingObject(liveID));
    EXPECT_EQ(1, file.readsOf[1]);
    EXPECT_EQ(1, file.readsOf[2]);
    // Named through the remapper, the objects stay mapped.
    for (int32_t id : ids)
    {
        LocalSerializedObjectIdentifier identifier;
        EXPECT_TRUE(store.LookupInstanceID(Track(id), identifier)) << id;
    }
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    EXPECT_EQ(live, Loaded(liveID));
    // 22 is the value from level0 and 2 the one from the new file, so the values show that the two
    // objects with local id 2 were not mixed up.
    EXPECT_EQ(22, live->value);
    ASSERT_NE(nullptr, Loaded(ids[0]));
    EXPECT_EQ(std::vector<int32_t>{ids[1]}, Loaded(ids[0])->referenceIDs);
    EXPECT_EQ(2, Loaded(ids[1])->value);
}

TEST_F(PersistentStoreLoadingTest, ReferenceIntoTheIdBlockToAnObjectMadeLiveUnderItsIdGivesThatObject)
{
    TestDataFile& file = source.Add("/data/block");
    file.objects.push_back(TestStoredObject{1, &g_LoadedTestType, 1, {FileAndPathID{0, 2}, FileAndPathID{0, 3}}});
    file.objects.push_back(TestStoredObject{2, &g_LoadedTestType, 2, {}});
    file.objects.push_back(TestStoredObject{3, &g_LoadedTestType, 3, {}});
    // The block will start right above the highest id: local id 2 takes first + 4.
    const int32_t first = store.GetRemapper().GetHighestID() + 2;
    // Takes an id inside the coming block before the load starts. Block ids are computed and not
    // checked one by one, so the reference to local id 2 will arrive at this object.
    Object* madeLive = ProduceObject(&kTypeRecordObject, &g_LoadedTestType, first + 4, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, madeLive);
    std::vector<Object*> found;
    // Runs inside the read of object 1 and resolves both of its references. One leads to an object
    // that is live already, the other to one that is not yet read.
    file.onRead = [&found](int64_t localID, Object* object) {
        if (localID != 1)
            return;
        for (int32_t id : static_cast<LoadedTestObject*>(object)->referenceIDs)
            found.push_back(FindOrLoadObject(id, true));
    };
    // The block covers local ids 0 to 3; local id 2 is not listed, only referred to.
    const int64_t localIDs[] = {1, 3};
    int32_t ids[] = {0, 0};
    EXPECT_FALSE(store.LoadFileObjects(S("block"), localIDs, ids, 2, true, nullptr));
    EXPECT_EQ(first + 2, ids[0]);
    // Local id 3 gets first + 2 * 3. The unlisted local id 2 still takes its place in the block,
    // or the ids of listed objects would shift.
    EXPECT_EQ(first + 6, ids[1]);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(madeLive, found[0]);
    EXPECT_EQ(nullptr, store.FindPendingObject(first + 4));
    // The other one was produced for the reference and read in its turn.
    ASSERT_NE(nullptr, found[1]);
    EXPECT_EQ(found[1], store.FindReadPendingObject(first + 6));
    // The object found under the id stands in for the stored one, so the file's own object 2 must
    // not be read.
    EXPECT_EQ(0, file.readsOf[2]);
    EXPECT_EQ(1, file.readsOf[3]);
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    EXPECT_EQ(madeLive, Loaded(first + 4));
}

TEST_F(PersistentStoreLoadingTest, LoadFileObjectsOfTheWholeFileGrowsTheProgressTotal)
{
    LoadProgress progress;
    progress.total = 1.0f;
    // Null lists with a count of -1 ask for the whole file. The ids it assigns are then not handed
    // back, so the loop below gets them through IDOf.
    EXPECT_FALSE(store.LoadFileObjects(S("level0"), nullptr, nullptr, -1, false, &progress));
    EXPECT_EQ(4.0f, progress.total);
    EXPECT_EQ(3.0f, progress.loaded);
    for (int64_t localID : {1, 2, 3})
        EXPECT_NE(nullptr, store.FindReadPendingObject(IDOf("level0", localID))) << localID;
    EXPECT_NE(nullptr, store.FindReadPendingObject(IDOf("sharedassets0.assets", 4)));
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
}

TEST_F(PersistentStoreLoadingTest, WholeFileLoadsReportEveryReadObjectOnceAfterItsReadWithTheMutexFree)
{
    // Reports run while the integration mutex is let go for the next read: none may be lost
    // (the last one), doubled, run before its object's read or with the mutex held, also when
    // listed objects the file does not hold stand between or after the others.
    struct Case
    {
        // The local ids asked for, and below it those the file really holds. Where the two differ,
        // the load gets an id for which there is nothing to read.
        const char* name;
        std::vector<int64_t> listed;
        std::vector<int64_t> stored;
    };
    const Case kCases[] = {
        {"one object", {1}, {1}},
        {"several objects", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {"missing between and at the end", {1, 2, 3, 4, 5}, {1, 3, 4}},
    };
    int caseIndex = 0;
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        // A new file for each case, so that neither ids nor read counts carry over from the one
        // before.
        const std::string path = "reports" + std::to_string(caseIndex++);
        TestDataFile& file = source.Add("/data/" + path);
        for (int64_t localID : test.stored)
            file.objects.push_back(TestStoredObject{localID, &g_LoadedTestType, int(localID), {}});

        // What can be seen at the moment of the callback: the object reported, how many reads the
        // file has done by then and whether another thread could take the mutex.
        struct Report
        {
            int32_t instanceID;
            size_t readsBefore;
            bool mutexFree;
        };
        struct Context
        {
            PersistentStore* store;
            TestDataFile* file;
            std::vector<Report> reports;
        } context{&store, &file, {}};
        LoadProgress progress;
        progress.callbacks.push_back(LoadProgress::CallbackEntry{
            [](Object* object, void* userData) {
                Context& context = *static_cast<Context*>(userData);
                bool free = false;
                // Tried from another thread, since the callback runs on the very thread that does
                // the loading and would hold the mutex.
                std::thread other([&] {
                    free = context.store->GetIntegrationMutex().TryLock();
                    if (free)
                        context.store->GetIntegrationMutex().Unlock();
                });
                other.join();
                context.reports.push_back(Report{object->GetInstanceID(), context.file->readOrder.size(), free});
            },
            &context});
        std::vector<int32_t> ids(test.listed.size(), 0);
        std::thread loading([&] {
            store.LoadFileObjects(EngineString(path.c_str()), test.listed.data(), ids.data(), int(ids.size()), false, &progress);
        });
        loading.join();

        // Listed objects that the file lacks get no report. An ASSERT, because the loop below
        // indexes the reports by the stored objects.
        ASSERT_EQ(test.stored.size(), context.reports.size());
        for (size_t i = 0; i < test.stored.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(IDOf(path.c_str(), test.stored[i]), context.reports[i].instanceID);
            // Its own read and those before it are done; the report may follow the next read
            // only by the production of the next object, never by its read.
            EXPECT_EQ(i + 1, context.reports[i].readsBefore);
            EXPECT_TRUE(context.reports[i].mutexFree);
        }
        // The ids are collected before the integration, which empties the pending table.
        // Afterwards the table could no longer tell which objects to track.
        dynamic_array<int32_t> pending(kMemTempAlloc);
        store.QueuePendingForIntegration(pending);
        store.Lock();
        store.IntegrateAllRequested();
        store.Unlock();
        for (int32_t id : pending)
            Track(id);
    }
}

TEST_F(PersistentStoreLoadingTest, WholeFileLoadsReportRunsInReadOrderWithTheMutexFreeAndLetAWaitingThreadIn)
{
    // 150 objects, each referring to the next (produced while its referrer is read, read after
    // it). Run callbacks alone: the file is read in runs, each reported once it is done, with the
    // integration mutex free; a thread asking for the integration or the object mutex during a
    // read gets it once that read is done, not at the run's end. With a per-object callback beside them, every object is reported on its own.
    constexpr int kObjects = 150;
    // Lies well inside the first run of up to 64 objects, so there are many reads left in which
    // the asker can be let in before the run ends.
    constexpr int64_t kAskedDuring = 10;
    struct Case
    {
        const char* name;
        bool perObjectCallback;
        bool useIDBlock;
        // The asker waits for the object mutex, else for the integration mutex.
        bool askForTheObjectMutex;
    };
    const Case kCases[] = {
        {"run callbacks, id block", false, true, false},
        {"run callbacks, no block", false, false, false},
        {"run callbacks, object mutex asked for", false, true, true},
        {"run and per-object callbacks", true, false, false},
    };
    int caseIndex = 0;
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = "runs" + std::to_string(caseIndex++);
        TestDataFile& file = source.Add("/data/" + path);
        for (int64_t localID = 1; localID <= kObjects; ++localID)
        {
            TestStoredObject stored{localID, &g_LoadedTestType, int(localID), {}};
            if (localID < kObjects)
                stored.references.push_back(FileAndPathID{0, localID + 1});
            file.objects.push_back(stored);
        }

        // What a run callback sees: the ids it was given, the number of reads done by then and
        // whether the mutex was free.
        struct Run
        {
            std::vector<int32_t> ids;
            size_t readsBefore;
            bool mutexFree;
        };
        struct Context
        {
            PersistentStore* store;
            TestDataFile* file;
            std::vector<Run> runs;
            int perObjectReports = 0;
        } context{&store, &file, {}};
        LoadProgress progress;
        progress.batchCallbacks.push_back(LoadProgress::BatchCallbackEntry{
            [](Object* const* objects, size_t count, void* userData) {
                Context& context = *static_cast<Context*>(userData);
                Run run{{}, context.file->readOrder.size(), IntegrationMutexFreeForOthers(*context.store)};
                for (size_t i = 0; i < count; ++i)
                    run.ids.push_back(objects[i]->GetInstanceID());
                context.runs.push_back(std::move(run));
            },
            &context});
        if (test.perObjectCallback)
        {
            progress.callbacks.push_back(LoadProgress::CallbackEntry{
                [](Object*, void* userData) { ++static_cast<Context*>(userData)->perObjectReports; }, &context});
        }

        std::atomic<bool> asked{false};
        std::atomic<bool> answered{false};
        // The first read that saw the asker answered.
        std::atomic<int64_t> answeredBy{0};
        std::thread asker;
        const int32_t askedID = IDOf(path.c_str(), 1);
        file.onRead = [&](int64_t localID, Object*) {
            // The exchange lets one read start the thread. Assigning to a std::thread that is
            // still joinable would end the program.
            if (localID == kAskedDuring && !asked.exchange(true))
            {
                asker = std::thread([&] {
                    if (test.askForTheObjectMutex)
                    {
                        LockObjectMutex();
                        UnlockObjectMutex();
                    }
                    else
                        store.FindPendingObject(askedID);
                    answered.store(true);
                });
                // Time for the asker to start waiting for the mutex.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            else if (asked.load())
            {
                if (answered.load() && answeredBy.load() == 0)
                    answeredBy.store(localID);
                // Slows each later read by a millisecond, so the waiting thread has a real chance
                // to be scheduled before the run's remaining reads are over.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        std::vector<int64_t> listed;
        for (int64_t localID = 1; localID <= kObjects; ++localID)
            listed.push_back(localID);
        std::vector<int32_t> ids(listed.size(), 0);
        std::thread loading([&] {
            store.LoadFileObjects(EngineString(path.c_str()), listed.data(), ids.data(), int(ids.size()), test.useIDBlock, &progress);
        });
        loading.join();
        // Joined before the flags it writes to go out of scope. If read 10 never came, there is no
        // thread to join, and the expectation on answeredBy reports it.
        if (asker.joinable())
            asker.join();
        // The hook refers to variables of this pass of the loop, while the file lives on, so it is
        // taken off before they go.
        file.onRead = nullptr;

        // Let in within the run it asked during, not at the run's end (read 64): how many reads
        // its wake-up takes depends on the machine's load.
        EXPECT_NE(0, answeredBy.load());
        EXPECT_LT(answeredBy.load(), 64);
        std::vector<int32_t> reported;
        size_t reads = 0;
        for (const Run& run : context.runs)
        {
            EXPECT_TRUE(run.mutexFree);
            EXPECT_LE(run.ids.size(), 64u);
            // Runs shrink to single objects when a per-object callback is present, since each
            // object must then be reported before the next is read.
            if (test.perObjectCallback)
                EXPECT_EQ(1u, run.ids.size());
            // Adds up the run sizes to get the number of reads expected at each report. Full runs
            // over 150 objects would be 64, 64 and 22, reported after 64, 128 and 150 reads.
            reads += run.ids.size();
            // A run is reported after its own reads and before any read of the next.
            EXPECT_EQ(reads, run.readsBefore);
            reported.insert(reported.end(), run.ids.begin(), run.ids.end());
        }
        ASSERT_EQ(size_t(kObjects), reported.size());
        for (int64_t localID = 1; localID <= kObjects; ++localID)
            EXPECT_EQ(ids[size_t(localID - 1)], reported[size_t(localID - 1)]) << localID;
        EXPECT_EQ(test.perObjectCallback ? kObjects : 0, context.perObjectReports);
        ASSERT_EQ(size_t(kObjects), file.readOrder.size());
        // Object n + 1 is already produced while n is read. The reads must still follow the list
        // and not jump ahead along the chain of references.
        for (int64_t localID = 1; localID <= kObjects; ++localID)
            EXPECT_EQ(localID, file.readOrder[size_t(localID - 1)]);

        dynamic_array<int32_t> pending(kMemTempAlloc);
        store.QueuePendingForIntegration(pending);
        EXPECT_EQ(size_t(kObjects), pending.size());
        store.Lock();
        store.IntegrateAllRequested();
        store.Unlock();
        for (int32_t id : pending)
            Track(id);
    }
}

TEST_F(PersistentStoreLoadingTest, WholeFileLoadsFinishObjectsWhoseReadRebuiltThePendingTable)
{
    // The first object refers to more objects of another file than the table was sized for, so
    // the table moves its entries while that object is read; the object must still end up read.
    // Progress callbacks run with the integration mutex free for other threads.
    constexpr int kReferenced = 300;
    struct Case
    {
        const char* name;
        bool integrate;
        bool useIDBlock;
        bool withCallback;
    };
    const Case kCases[] = {
        {"loading thread, id block", false, true, false},
        {"loading thread, no block, progress callback", false, false, true},
        {"integrated", true, false, false},
    };
    int caseIndex = 0;
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        const std::string suffix = std::to_string(caseIndex++);
        TestDataFile& wide = source.Add("/data/wide" + suffix);
        TestDataFile& refs = source.Add("/data/refs" + suffix);
        refs.externals = {EngineString(("wide" + suffix).c_str())};
        TestStoredObject first{1, &g_LoadedTestType, 1, {}};
        for (int i = 1; i <= kReferenced; ++i)
        {
            wide.objects.push_back(TestStoredObject{i, &g_LoadedTestType, i, {}});
            first.references.push_back(FileAndPathID{1, i});
        }
        refs.objects.push_back(first);
        refs.objects.push_back(TestStoredObject{2, &g_LoadedTestType, 2, {}});

        std::vector<bool> integrationMutexFree;
        LoadProgress progress;
        if (test.withCallback)
        {
            // The user pointer is filled in further down, after the pair it refers to has been
            // declared.
            progress.callbacks.push_back(LoadProgress::CallbackEntry{
                [](Object*, void* userData) {
                    auto* context = static_cast<std::pair<PersistentStore*, std::vector<bool>*>*>(userData);
                    bool taken = false;
                    std::thread other([&] {
                        taken = context->first->GetIntegrationMutex().TryLock();
                        if (taken)
                            context->first->GetIntegrationMutex().Unlock();
                    });
                    other.join();
                    context->second->push_back(taken);
                },
                nullptr});
        }
        std::pair<PersistentStore*, std::vector<bool>*> context{&store, &integrationMutexFree};
        if (test.withCallback)
            progress.callbacks[0].userData = &context;

        const EngineString path(("refs" + suffix).c_str());
        if (test.integrate)
            EXPECT_FALSE(store.LoadFileAndIntegrate(path));
        else
            EXPECT_FALSE(store.LoadFileObjects(path, nullptr, nullptr, -1, test.useIDBlock, &progress));

        if (test.integrate)
        {
            EXPECT_TRUE(store.IsPendingEmpty());
            for (int64_t localID : {1, 2})
            {
                LoadedTestObject* object = Loaded(IDOf(path.c_str(), localID));
                ASSERT_NE(nullptr, object) << localID;
                EXPECT_EQ(1, object->loadedCount);
            }
        }
        else
        {
            dynamic_array<int32_t> pending(kMemTempAlloc);
            store.QueuePendingForIntegration(pending);
            // The 300 referenced objects plus the two in the refs file itself.
            EXPECT_EQ(size_t(kReferenced + 2), pending.size());
            // Every pending object is marked read, the first one too.
            for (int32_t id : pending)
                EXPECT_NE(nullptr, store.FindReadPendingObject(id)) << id;
            store.Lock();
            store.IntegrateAllRequested();
            store.Unlock();
            for (int32_t id : pending)
                Track(id);
        }
        EXPECT_EQ(1, refs.readsOf[1]);
        EXPECT_EQ(1, refs.readsOf[2]);
        for (int i = 1; i <= kReferenced; ++i)
            EXPECT_EQ(1, wide.readsOf[i]) << i;
        if (test.withCallback)
        {
            // Two reports, for objects 1 and 2 of the refs file. The 300 objects read because of
            // references are not reported, as the caller did not ask for them.
            EXPECT_EQ((std::vector<bool>{true, true}), integrationMutexFree);
        }
    }
}

// The result is true on failure. Just opening the file counts: an object that can't be produced is
// logged and passed over, and the rest of the file is still loaded.
TEST_F(PersistentStoreLoadingTest, WholeFileLoadsReturnTrueOnlyWhenTheFileCannotBeOpened)
{
    const int64_t localIDs[] = {1};
    int32_t ids[] = {0};
    EXPECT_TRUE(store.LoadFileObjects(S("missing"), localIDs, ids, 1, false, nullptr));
    EXPECT_TRUE(store.LoadFileAndIntegrate(S("missing")));
    // Makes the test source answer -1 when this path is opened, a failed open as opposed to the
    // missing file above.
    source.openResults["/data/broken"] = -1;
    EXPECT_TRUE(store.LoadFileAndIntegrate(S("broken")));
    // Opened, even though one of its objects cannot be produced.
    LogTestCapture capture;
    EXPECT_FALSE(store.LoadFileAndIntegrate(S("level0")));
    for (int64_t localID : {1, 2, 3})
    {
        LoadedTestObject* object = Loaded(IDOf("level0", localID));
        ASSERT_NE(nullptr, object) << localID;
        EXPECT_EQ(1, object->loadedCount);
    }
    ASSERT_NE(nullptr, Loaded(IDOf("sharedassets0.assets", 4)));
    EXPECT_TRUE(store.IsPendingEmpty());
}

// Objects produced for a reference wait in the pending table for a read. When that read has become
// impossible, they must be dropped. A loop that runs until nothing waits would otherwise never
// end.
TEST_F(PersistentStoreLoadingTest, ReadAllRequestedEndsWhenAProducedObjectCanNoLongerBeRead)
{
    const int32_t forgotten = IDOf("level0", 2);
    const int32_t unloaded = IDOf("sharedassets0.assets", 4);
    ASSERT_NE(nullptr, store.ProduceForReference(forgotten));
    ASSERT_NE(nullptr, store.ProduceForReference(unloaded));
    EXPECT_TRUE(store.HasPendingAwaitingRead());
    // Both ways of losing the source come after the objects were produced: one has its mapping
    // removed, the other loses its stream and then its file. Done earlier, nothing would have been
    // produced and nothing would wait.
    store.ForgetObject(forgotten, 0);
    store.UnloadStream(S("sharedassets0.assets"), false);
    source.files.erase("/data/sharedassets0.assets");
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    EXPECT_TRUE(store.IsPendingEmpty());
    EXPECT_EQ(nullptr, Loaded(forgotten));
    EXPECT_EQ(nullptr, Loaded(unloaded));
    EXPECT_EQ(0, level->readsOf[2]);
}

TEST_F(PersistentStoreLoadingTest, ObjectProducedForAReferenceAfterAWalkFoundNoneIsStillRead)
{
    // A walk that finds nothing unrequested lets later walks be skipped until the next reference
    // is produced unread: that one must be found again.
    const int64_t localIDs[] = {2};
    int32_t ids[] = {0};
    EXPECT_FALSE(store.LoadFileObjects(S("level0"), localIDs, ids, 1, false, nullptr));
    Track(ids[0]);
    // This is the walk that finds nothing and allows later ones to be skipped.
    EXPECT_FALSE(store.HasPendingAwaitingRead());
    const int32_t referenced = IDOf("sharedassets0.assets", 4);
    ASSERT_NE(nullptr, store.ProduceForReference(referenced));
    EXPECT_TRUE(store.HasPendingAwaitingRead());
    // Asked twice because the first answer must not use up the state: asking does not read the
    // object, so it goes on waiting.
    EXPECT_TRUE(store.HasPendingAwaitingRead());
    EXPECT_EQ(nullptr, store.FindReadPendingObject(referenced));
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    EXPECT_FALSE(store.HasPendingAwaitingRead());
    EXPECT_TRUE(store.IsPendingEmpty());
    ASSERT_NE(nullptr, Loaded(referenced));
    EXPECT_EQ(1, Loaded(referenced)->loadedCount);
    EXPECT_EQ(1, shared->readsOf[4]);
}

// A reference is produced exactly when its file holds the object, whether the file was open
// already or is opened for it: missing and destroyed objects and missing files give null.
TEST_F(PersistentStoreLoadingTest, ReferenceIsProducedOnlyForAnObjectItsFileHolds)
{
    // The order of the cases matters. The first one for each existing file is the one that opens
    // it, and the later ones meet it open. Local id 77 of level0 is therefore asked for twice,
    // once in each state.
    struct Case
    {
        const char* path;
        int64_t localID;
        bool produced;
    };
    // Before level0 is opened, then with it open; the shared file is opened by its own first case.
    const Case kCases[] = {
        {"level0", 77, false},
        {"level0", 2, true},
        {"level0", 77, false},
        {"level0", 6, false},
        {"nofile", 1, false},
        {"sharedassets0.assets", 9, false},
        {"sharedassets0.assets", 4, true},
    };
    for (const Case& c : kCases)
    {
        const int32_t id = IDOf(c.path, c.localID);
        Object* produced = store.ProduceForReference(id);
        EXPECT_EQ(c.produced, produced != nullptr) << c.path << " " << c.localID;
        // Read and woken, so that nothing is left pending.
        if (produced != nullptr)
        {
            EXPECT_EQ(produced, LoadObjectByInstanceID(id)) << c.path << " " << c.localID;
        }
    }
    // Destroyed once loaded: its file still holds it, yet it is never produced again.
    const int32_t id = IDOf("level0", 2);
    // Object 2 became live in the loop above, so it can be found without another load.
    Object* loaded = FindObjectByInstanceID(id);
    ASSERT_NE(nullptr, loaded);
    DeleteObject(loaded);
    EXPECT_EQ(nullptr, store.ProduceForReference(IDOf("level0", 2)));
    EXPECT_TRUE(store.IsPendingEmpty());
}

// The same call gives the same object in each stage: first it produces it, then finds it pending,
// and after the load finds it live. Producing alone never touches the file, as the count of 0
// reads shows.
TEST_F(PersistentStoreLoadingTest, ProduceForReferenceGivesLiveThenPendingThenProducedObject)
{
    const int32_t id = IDOf("level0", 2);
    Object* produced = store.ProduceForReference(id);
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(produced, store.ProduceForReference(id));
    EXPECT_EQ(produced, FindOrLoadObject(id, true));
    // The object exists but is unread, so a search for read pending objects must not hand it out.
    EXPECT_EQ(nullptr, store.FindReadPendingObject(id));
    EXPECT_EQ(0, level->readsOf[2]);
    // Reading it later keeps the same object.
    EXPECT_EQ(produced, LoadObjectByInstanceID(id));
    EXPECT_EQ(1, level->readsOf[2]);
    EXPECT_EQ(produced, store.ProduceForReference(id));
    EXPECT_EQ(nullptr, store.ProduceForReference(999));
}

TEST_F(PersistentStoreLoadingTest, ReferenceAskedByAnotherThreadDuringAReadWaitsForTheReadersStoreMutex)
{
    // The reader resolves its own references without taking the store mutex again; any other
    // thread must still wait for the reader to let it go.
    const int32_t readID = IDOf("level0", 1);
    const int32_t askedID = IDOf("level0", 2);
    std::atomic<bool> insideRead{false};
    std::atomic<bool> asking{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> answeredDuringRead{false};
    Object* askedObject = nullptr;
    Object* readerObject = nullptr;
    std::thread asker;
    level->onRead = [&](int64_t localID, Object*) {
        // Object 2 is read as well and comes through this hook, possibly after the asker has
        // started, so the hook acts for object 1 and just once.
        if (localID != 1 || asker.joinable())
            return;
        insideRead.store(true);
        asker = std::thread([&] {
            asking.store(true);
            askedObject = store.ProduceForReference(askedID);
            // Taken the moment the answer arrives. The hook clears insideRead at its end, so true
            // here would mean that the asker got through while the read was still running.
            answeredDuringRead.store(insideRead.load());
            answered.store(true);
        });
        EXPECT_TRUE(WaitFor(asking));
        readerObject = FindOrLoadObject(askedID, true);
        // The asker cannot be answered while this read holds the store mutex.
        EXPECT_FALSE(WaitFor(answered, std::chrono::milliseconds(50)));
        EXPECT_EQ(readerObject, FindOrLoadObject(askedID, true));
        insideRead.store(false);
    };
    std::thread loading([&] { store.LoadObjects(&readID, 1, nullptr, false); });
    loading.join();
    ASSERT_TRUE(asker.joinable());
    asker.join();
    level->onRead = nullptr;
    EXPECT_FALSE(answeredDuringRead.load());
    ASSERT_NE(nullptr, readerObject);
    // Reader and asker must get one and the same object, although the first call produced it and
    // the second had to wait for it.
    EXPECT_EQ(readerObject, askedObject);
    EXPECT_EQ(readerObject, store.FindReadPendingObject(askedID));
    EXPECT_EQ(1, level->readsOf[2]);
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
    EXPECT_TRUE(store.IsPendingEmpty());
    EXPECT_EQ(1, Loaded(askedID)->loadedCount);
    EXPECT_EQ(1, Loaded(readID)->loadedCount);
}

// The caller takes the integration mutex, and IntegrateObjectLocked gives it back on both
// outcomes, with an object and with null. A caller that unlocked once more would release a mutex
// it no longer holds.
TEST_F(PersistentStoreLoadingTest, IntegrateObjectLockedTakesOnlyReadObjects)
{
    const int32_t ids[] = {IDOf("level0", 2)};
    const int32_t unread = IDOf("level0", 3);
    store.LoadObjects(ids, 1, nullptr, false);
    ASSERT_NE(nullptr, store.ProduceForReference(unread));
    dynamic_array<int32_t> fifo(kMemTempAlloc);
    store.QueuePendingForIntegration(fifo);
    // Both ids are queued, the unread one too. Being queued does not mean being ready, so the
    // integration itself has to check whether the object was read.
    EXPECT_EQ(2u, fifo.size());

    ASSERT_TRUE(store.GetIntegrationMutex().TryLock());
    EXPECT_EQ(nullptr, store.IntegrateObjectLocked(unread));
    // Has to be taken again, since the call above released it although it returned null.
    ASSERT_TRUE(store.GetIntegrationMutex().TryLock());
    Object* object = store.IntegrateObjectLocked(ids[0]);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, Loaded(ids[0]));
    EXPECT_EQ(1, static_cast<LoadedTestObject*>(object)->loadedCount);
    // Both paths released the mutex: another thread can take it.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        if (store.GetIntegrationMutex().TryLock())
        {
            taken.store(true);
            store.GetIntegrationMutex().Unlock();
        }
    });
    other.join();
    EXPECT_TRUE(taken.load());
}

// Hands objects over from the pending table to a queue of the caller's. From then on the store no
// longer integrates them, and the caller has to register and wake them. Unknown ids such as 12345
// are passed over.
TEST_F(PersistentStoreLoadingTest, ExtractPendingObjectsMovesListedObjectsIntoTheQueue)
{
    const int32_t ids[] = {IDOf("level0", 2), IDOf("level0", 1)};
    store.LoadObjects(ids, 2, nullptr, true);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    const int32_t listed[] = {ids[0], 12345};
    store.ExtractPendingObjects(listed, 2, queue);
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(nullptr, store.FindPendingObject(ids[0]));
    EXPECT_NE(nullptr, store.FindPendingObject(ids[1]));
    // All are registered before the first is woken, so an object that looks up another one of the
    // queue while waking can find it.
    queue.RegisterAllInInstanceIDMap();
    queue.AwakeAllFromLoad();
    EXPECT_EQ(1, Loaded(ids[0])->loadedCount);
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
}

// Replaces by 0, in place, the ids that need no load because their object is live or pending.
// Positions stay the same, and since bulk loads pass over 0, the array can go on to a load as it
// is.
TEST_F(PersistentStoreLoadingTest, FilterKnownIDsClearsPendingAndLiveIds)
{
    const int32_t live = IDOf("level0", 2);
    ASSERT_NE(nullptr, LoadObjectByInstanceID(live));
    const int32_t pending = IDOf("level0", 3);
    ASSERT_NE(nullptr, store.ProduceForReference(pending));
    const int32_t unknown = IDOf("level0", 1);
    int32_t ids[] = {live, pending, unknown, 0};
    store.FilterKnownIDs(ids, 4);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(unknown, ids[2]);
    store.Lock();
    store.IntegrateAllRequested();
    store.Unlock();
}

// The abort is asked for from inside the first read. That read is finished and its object stays
// usable as read; the load stops before it even produces the second object.
TEST_F(PersistentStoreLoadingTest, AbortStopsBulkLoadsBeforeTheirNextObject)
{
    const int32_t ids[] = {IDOf("level0", 2), IDOf("level0", 3)};
    level->onRead = [&](int64_t, Object*) { store.SetAbort(); };
    store.LoadObjects(ids, 2, nullptr, true);
    EXPECT_EQ((std::vector<int64_t>{2}), level->readOrder);
    EXPECT_NE(nullptr, store.FindReadPendingObject(ids[0]));
    EXPECT_EQ(nullptr, store.FindPendingObject(ids[1]));
}

// Reading again keeps the object and its address, overwrites its values and wakes it once more. It
// fails, with a different error each, for an object that belongs to no file and for one whose file
// does not hold it.
TEST_F(PersistentStoreLoadingTest, ReloadObjectFromDiskReadsInPlaceOrReports)
{
    const int32_t id = IDOf("level0", 2);
    LoadedTestObject* object = static_cast<LoadedTestObject*>(LoadObjectByInstanceID(id));
    ASSERT_NE(nullptr, object);
    // Differs from the stored 22, so the next expectation can't pass without a real read.
    object->value = -1;
    EXPECT_TRUE(store.ReloadObjectFromDisk(object));
    EXPECT_EQ(22, object->value);
    EXPECT_EQ(2, object->loadedCount);

    Object* runtimeObject = ProduceObject(&kTypeRecordObject, &g_LoadedTestType, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, runtimeObject);
    // Named through the remapper, so the pair is known, but level0 has no object 66. This leads to
    // the second error and not to the first.
    const int32_t notStored = IDOf("level0", 66);
    LogTestCapture capture;
    EXPECT_FALSE(store.ReloadObjectFromDisk(runtimeObject));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Trying to reload asset from disk that is not stored on disk\n", capture.listened[0].text);
    EXPECT_EQ(runtimeObject->GetInstanceID(), capture.listened[0].instanceID);
    DeleteObject(runtimeObject);

    LoadedTestObject missing(kMemBaseObject);
    missing.SetInstanceID(notStored);
    EXPECT_FALSE(store.ReloadObjectFromDisk(&missing));
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("Trying to reload asset but can't find object on disk\n", capture.listened[1].text);
    EXPECT_EQ(notStored, capture.listened[1].instanceID);
    // The object lives on the stack and only borrowed this id. It gives the id back before its
    // destructor runs.
    missing.SetInstanceID(0);
}

TEST_F(PersistentStoreLoadingTest, ProduceHookGivesTheProducedObjectItsManagedObject)
{
    struct Seen
    {
        int32_t id = 0;
        const TypeRecord* type = nullptr;
        int calls = 0;
    } seen;
    // Returns null, so the produced object gets no managed object, and loading must go on without
    // one. The hook receives the id and type so that it can choose what to create.
    store.SetProduceHook([](void* userData, int32_t instanceID, const TypeRecord* type, Object*) -> void* {
        Seen* s = static_cast<Seen*>(userData);
        s->id = instanceID;
        s->type = type;
        ++s->calls;
        return nullptr;
    }, &seen);
    const int32_t id = IDOf("level0", 2);
    ASSERT_NE(nullptr, LoadObjectByInstanceID(id));
    // The hook writes to a local variable, so it is removed before that goes out of scope.
    store.SetProduceHook(nullptr, nullptr);
    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ(id, seen.id);
    EXPECT_EQ(&g_LoadedTestType, seen.type);
}

namespace
{
    struct BindCall
    {
        Object* behaviour;
        int32_t scriptID;
        Object* script;
        void* managed;
    };
    // The provider is called without a user pointer, so its calls are gathered here instead of in
    // the test. The test clears the list before it starts.
    std::vector<BindCall> s_BindCalls;
}

TEST_F(PersistentStoreLoadingTest, ScriptBehaviourIsBoundToItsPendingOrLiveScript)
{
    TestDataFile& scripts = source.Add("/data/scripts");
    scripts.objects.push_back(TestStoredObject{1, &g_ScriptTestType, 0, {}});
    TestDataFile& scene = source.Add("/data/scene");
    scene.externals = {S("scripts")};
    TestStoredObject behaviour{7, &g_BehaviourTestType, 0, {}};
    behaviour.scriptFileID = 1;
    behaviour.scriptPathID = 1;
    scene.objects.push_back(behaviour);
    TestStoredObject orphan{8, &g_BehaviourTestType, 0, {}};
    orphan.scriptFileID = 1;
    // The scripts file holds no object 99. The behaviour must load all the same and be bound with
    // the script's id and a null script.
    orphan.scriptPathID = 99;
    scene.objects.push_back(orphan);

    s_BindCalls.clear();
    SetBindScriptToBehaviourProvider([](Object* b, int32_t id, Object* script, void* managed) { s_BindCalls.push_back(BindCall{b, id, script, managed}); });
    // Static, so a lambda without captures can return its address. Only the address matters, as a
    // mark to recognise in the bind call.
    static int s_Managed;
    store.SetProduceHook([](void*, int32_t, const TypeRecord*, Object*) -> void* { return &s_Managed; }, nullptr);
    const int32_t scriptID = IDOf("scripts", 1);
    Object* script = LoadObjectByInstanceID(scriptID);
    ASSERT_NE(nullptr, script);
    Object* bound = LoadObjectByInstanceID(IDOf("scene", 7));
    Object* unbound = LoadObjectByInstanceID(IDOf("scene", 8));
    // Both are reset before the first ASSERT that follows, because a failing ASSERT leaves the
    // test at once and would leave them set for later tests.
    SetBindScriptToBehaviourProvider(nullptr);
    store.SetProduceHook(nullptr, nullptr);
    ASSERT_NE(nullptr, bound);
    ASSERT_NE(nullptr, unbound);
    ASSERT_EQ(2u, s_BindCalls.size());
    EXPECT_EQ(bound, s_BindCalls[0].behaviour);
    EXPECT_EQ(scriptID, s_BindCalls[0].scriptID);
    EXPECT_EQ(script, s_BindCalls[0].script);
    EXPECT_EQ(&s_Managed, s_BindCalls[0].managed);
    EXPECT_EQ(IDOf("scripts", 99), s_BindCalls[1].scriptID);
    EXPECT_EQ(nullptr, s_BindCalls[1].script);
}

// An object that is already read needs no file any more. The main thread must get it without the
// store mutex, or each such request would wait until the loading thread's next bulk load is over.
TEST_F(PersistentStoreLoadingTest, ObjectReadByTheLoadingThreadIsHandedOverWhileTheStoreMutexIsHeld)
{
    const int32_t id = IDOf("level0", 2);
    std::thread loading([&] { store.LoadObjects(&id, 1, nullptr, false); });
    loading.join();
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<bool> releasedInTime{false};
    // Plays the loading thread in the middle of its next bulk load.
    std::thread holder([&] {
        store.Lock();
        holding.store(true);
        // The limit keeps a fault from hanging the test. If the request below needed the store
        // mutex, it would get it after two seconds and releasedInTime would be false.
        releasedInTime.store(WaitFor(release));
        store.Unlock();
    });
    EXPECT_TRUE(WaitFor(holding));
    Object* object = LoadObjectByInstanceID(id);
    release.store(true);
    holder.join();
    EXPECT_TRUE(releasedInTime.load());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, Loaded(id));
    EXPECT_EQ(1, static_cast<LoadedTestObject*>(object)->loadedCount);
}

TEST_F(PersistentStoreLoadingTest, IntegrationWakesInIdOrderHoweverTheIdsLie)
{
    // Ids dense enough are gathered in id order from the pending table, others in table order
    // and sorted: both wake every object once, ascending by id.
    struct Case
    {
        const char* path;
        int count;
        // The id bound to local id k (1-based) before the load; 0: named by the load.
        int32_t (*idOf)(int k, int count);
    };
    // Reversed ids run from 100198 for k = 1 down to 100000 for k = 100. In the third row 101 is
    // prime, so k * 37 % 101 takes each value from 0 to 100 once and gives odd and even ids
    // without gaps. In the fourth, 13 and 80 share no factor, so the ids are 1000 apart and never
    // repeat. Ten ids make up the last row.
    const Case kCases[] = {
        {"dense0", 100, [](int, int) { return 0; }},
        {"reversed1", 100, [](int k, int count) { return 100000 + 2 * (count - k); }},
        {"bothparities2", 101, [](int k, int) { return 200001 + (k * 37) % 101; }},
        {"sparse3", 80, [](int k, int) { return 300000 + 1000 * ((k * 13) % 80); }},
        {"few4", 10, [](int k, int count) { return 400000 + 2 * (count - k); }},
    };
    std::vector<int32_t> woken;
    LoadedTestObject::s_OnLoaded = [&woken](LoadedTestObject* object) { woken.push_back(object->GetInstanceID()); };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.path);
        TestDataFile& file = source.Add(std::string("/data/") + test.path);
        for (int k = 1; k <= test.count; ++k)
            file.objects.push_back(TestStoredObject{k, &g_LoadedTestType, k, {}});
        store.Lock();
        const int32_t fileIndex = store.IndexForPath(S(test.path), true);
        for (int k = 1; k <= test.count; ++k)
        {
            // Binding the id to the pair beforehand makes the load use it instead of naming the
            // object itself. With 0 nothing is bound.
            if (const int32_t id = test.idOf(k, test.count))
                store.GetRemapper().SetupRemapping(id, LocalSerializedObjectIdentifier{fileIndex, k});
        }
        store.Unlock();
        woken.clear();
        EXPECT_FALSE(store.LoadFileAndIntegrate(S(test.path)));
        std::vector<int32_t> expected;
        for (int k = 1; k <= test.count; ++k)
            expected.push_back(Track(IDOf(test.path, k)));
        // The expected order comes from the ids alone, whatever order the objects have in the
        // file.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, woken);
        for (int32_t id : expected)
        {
            LoadedTestObject* object = Loaded(id);
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(1, object->loadedCount);
        }
        EXPECT_TRUE(store.IsPendingEmpty());
    }
}

TEST_F(PersistentStoreLoadingTest, WholeFileLoadOverAMapOfTombstonesReadsOnlyWhatIsNotLive)
{
    // Objects unloaded before the load leave tombstones that make the map be rebuilt before the
    // filter looks the file's ids up: the objects live already are still neither read nor woken
    // again, and every other one is read and woken once.
    constexpr int kCount = 300;
    TestDataFile& file = source.Add("/data/tombstoned");
    for (int k = 1; k <= kCount; ++k)
        file.objects.push_back(TestStoredObject{k, &g_LoadedTestType, k, {}});
    const int64_t kLiveLocalIDs[] = {7, 200};
    for (int64_t localID : kLiveLocalIDs)
        ASSERT_NE(nullptr, LoadObjectByInstanceID(IDOf("tombstoned", localID)));
    // The map may fill two thirds of its slots, and live entries, tombstones and the free budget
    // add up to that. With 1024 slots the limit is 682; a budget of 600 and 50 live objects would
    // leave 32 tombstones.
    const int tombstonesBefore = int(2 * GetInstanceIDMap()->GetSlotCount() / 3) - GetInstanceIDMap()->GetFreeBudget() - GetInstanceIDMap()->size();
    std::vector<Object*> unloaded;
    // All objects are made before any is deleted, so that no new one can take the slot an earlier
    // one left. Their number is twice that of the file's objects, plus the tombstones already
    // there.
    for (int i = 0; i < 2 * kCount + tombstonesBefore; ++i)
        unloaded.push_back(ProduceObject(&kTypeRecordObject, &g_LoadedTestType, 0, kMemBaseObject, kCreateObjectDefault));
    for (Object* object : unloaded)
        DeleteObject(object);

    EXPECT_FALSE(store.LoadFileAndIntegrate(S("tombstoned")));
    for (int k = 1; k <= kCount; ++k)
    {
        SCOPED_TRACE(k);
        // Holds for 7 and 200 too, whose single read was the one before the whole-file load.
        EXPECT_EQ(1, file.readsOf[k]);
        LoadedTestObject* object = Loaded(Track(IDOf("tombstoned", k)));
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(1, object->loadedCount);
        EXPECT_EQ(k, object->value);
    }
    EXPECT_TRUE(store.IsPendingEmpty());
}

// Object: layout, instance ids, production, deletion, the instance-id map and its lookups.
#include "Runtime/Objects/BaseObject.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Objects/ObjectTestTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // Looks only at the map's present entries. FindObjectByInstanceID can go on to the object
    // loader when the map misses, so tests that must prove an entry is absent ask here instead.
    bool InMap(int32_t instanceID)
    {
        return GetInstanceIDMap()->Find(instanceID) != nullptr;
    }

    // The counters and the cleanup hook are statics of TestBaseObject, shared by all tests in the
    // process. A test that declares this guard first can compare against absolute counts such as 1
    // or 2 instead of differences.
    struct CleanupCounterReset
    {
        CleanupCounterReset()
        {
            TestBaseObject::s_CleanupCount.store(0);
            TestBaseObject::s_ResetCount.store(0);
            TestBaseObject::s_OnCleanup = nullptr;
        }
        // Clears the hook again so that one set during the test can't run in a later one. The
        // counts stay as they are, since the next guard zeroes them.
        ~CleanupCounterReset() { TestBaseObject::s_OnCleanup = nullptr; }
    };
}

#if KAVRI_I386_LAYOUT
static_assert(sizeof(Object) == 28, "scripts read the layout");
#endif

// Four on the 32-bit player; the host build derives it from its own pointer size.
TEST(Object, InstanceIDFollowsTheVirtualTablePointer)
{
    // The id is expected right behind the virtual table pointer, so its offset equals the size of
    // one pointer.
    EXPECT_EQ(sizeof(void*), Object::GetOffsetOfInstanceID());
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    ASSERT_NE(nullptr, object);
    int32_t atOffset;
    // Copying bytes reads the raw field without going through an accessor and without forming an
    // int pointer into the object, which would break the aliasing rules.
    memcpy(&atOffset, reinterpret_cast<const char*>(object) + sizeof(void*), sizeof(atOffset));
    EXPECT_EQ(object->GetInstanceID(), atOffset);
    DeleteObject(object);
}

TEST(Object, FreshConstructionHasNoIdUnknownTypeIndexAndNoWrapper)
{
    // Built directly on the stack, not through ProduceObject, so nothing hands it an id, sets its
    // type index or puts it in the map.
    TestOtherObject object(MemLabel{0x1234});
    EXPECT_EQ(0, object.GetInstanceID());
    // The label is stored in a narrower field than it is passed in: 0x1234 loses bit 12 and comes
    // back as 0x234.
    EXPECT_EQ(0x234, object.GetMemoryLabel().identifier);
    EXPECT_EQ(0u, object.GetHideFlags());
    EXPECT_FALSE(object.IsPersistent());
    // 2047 is 0x7FF, eleven one bits: the value the index holds until production sets the real
    // one.
    EXPECT_EQ(2047u, object.GetRuntimeTypeIndex());
    EXPECT_EQ(nullptr, object.GetEventList());
    EXPECT_EQ(-1, object.GetManagedWrapper().handle);
}

TEST(Object, RunTimeIdsStartAtMinusTwelveAndMoveByTwo)
{
    // Earlier tests have already drawn ids, so the counter is put back to its start to make the
    // absolute values below hold.
    ResetInstanceIDCounterForTests(kInstanceIDCounterStart);
    EXPECT_EQ(-12, NextInstanceID());
    EXPECT_EQ(-14, NextInstanceID());
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    // Production draws from the same counter as NextInstanceID: after -12 and -14 were handed out,
    // the object gets -16.
    EXPECT_EQ(-16, object->GetInstanceID());
    DeleteObject(object);
}

TEST(Object, SetHideFlagsKeepsSevenBits)
{
    TestOtherObject object(kMemBaseObject);
    // 0xFF has eight bits set. The top one is dropped, which leaves 0x7F.
    object.SetHideFlags(0xFF);
    EXPECT_EQ(0x7Fu, object.GetHideFlags());
}

TEST(Object, ProducedObjectIsRegisteredWithItsTypeIndex)
{
    TestDerivedObject* object = NewTestObject<TestDerivedObject>();
    ASSERT_NE(nullptr, object);
    EXPECT_LT(object->GetInstanceID(), 0);
    // In C++ the remainder of a negative odd number is -1, so comparing with 0 tells even from odd
    // for negative ids too.
    EXPECT_EQ(0, object->GetInstanceID() % 2);
    EXPECT_EQ(g_TestDerivedType.runtimeTypeIndex, object->GetRuntimeTypeIndex());
    EXPECT_EQ(object, FindObjectByInstanceID(object->GetInstanceID()));
    // Is accepts the object's own class and its base, but not a class on another branch of the
    // tree.
    EXPECT_TRUE(object->Is<TestBaseObject>());
    EXPECT_TRUE(object->Is<TestDerivedObject>());
    EXPECT_FALSE(object->Is<TestOtherObject>());
    DeleteObject(object);
}

TEST(Object, ProduceObjectOfWrongClassYieldsNullAndLeavesNoEntry)
{
    CleanupCounterReset reset;
    EnsureTestObjectTypes();
    // Drawing an id here shows where the counter stands, so the id of the discarded object can be
    // worked out although the object is never returned.
    int32_t before = NextInstanceID();
    Object* object = ProduceObject(&g_TestBaseType, &g_TestOtherType, 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(nullptr, object);
    // The object is really constructed and uses up one id before its class is refused. If before
    // is -12, the object had -14, which must have left the map, and the next id drawn is -16.
    EXPECT_FALSE(InMap(before - 2));
    EXPECT_EQ(before - 4, NextInstanceID());
}

TEST(Object, ProduceObjectDiscardsWrongClassAfterResetAndCleanup)
{
    CleanupCounterReset reset;
    EnsureTestObjectTypes();
    // The classes are swapped against the previous test because the counters belong to
    // TestBaseObject. That makes the refused object the one whose reset and cleanup can be
    // counted, once each.
    EXPECT_EQ(nullptr, ProduceObject(&g_TestOtherType, &g_TestBaseType, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(1, TestBaseObject::s_ResetCount.load());
    EXPECT_EQ(1, TestBaseObject::s_CleanupCount.load());
}

TEST(Object, ProduceObjectWithoutFactoryYieldsNull)
{
    EnsureTestObjectTypes();
    // A default record names no way to make an object. The null record and the record obtained
    // from a bare persistent id must end the same way, with null instead of a call through a
    // missing factory.
    TypeRecord noFactory;
    EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordObject, &noFactory, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordObject, nullptr, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordObject, GetOrCreateTypeForPersistentID(123456), 0, kMemBaseObject, kCreateObjectDefault));
}

TEST(Object, LoadingThreadModeKeepsGivenIdOutOfTheMap)
{
    EnsureTestObjectTypes();
    // With a given id, this mode sets the id and the type index but leaves registration to the
    // caller, so the object can't be found by id until that is done.
    Object* object = ProduceObject(&kTypeRecordObject, &g_TestBaseType, 40, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(40, object->GetInstanceID());
    EXPECT_EQ(g_TestBaseType.runtimeTypeIndex, object->GetRuntimeTypeIndex());
    EXPECT_FALSE(InMap(40));
    // This form takes the object mutex itself, so the caller doesn't hold it. Once registered, the
    // object is removed from the map by DeleteObject like any other.
    RegisterObjectInMapLocked(object);
    EXPECT_EQ(object, FindObjectByInstanceID(40));
    DeleteObject(object);
    EXPECT_FALSE(InMap(40));
}

// The loading thread's inline production answers as ProduceObject does in that mode: the same
// object or null, id, type index, map entry, and the same discarding of an object of another class.
TEST(Object, ProductionFromNonMainThreadAnswersAsProduceObjectInThatMode)
{
    EnsureTestObjectTypes();
    TypeRecord noFactory;
    // One set of arguments, run through both production paths. The rows cover a matching class, a
    // derived class, no expected base, wrong classes in both directions, a record without a
    // factory, a null record, and id 0, which asks for a generated id.
    struct Case
    {
        const TypeRecord* expectedBase;
        const TypeRecord* type;
        int32_t instanceID;
    };
    const Case kCases[] = {
        {&kTypeRecordObject, &g_TestBaseType, 40},
        {&g_TestBaseType, &g_TestDerivedType, 42},
        {nullptr, &g_TestOtherType, 44},
        {&g_TestBaseType, &g_TestOtherType, 46},
        {&g_TestOtherType, &g_TestBaseType, 48},
        {&kTypeRecordObject, &noFactory, 50},
        {&kTypeRecordObject, nullptr, 52},
        {&kTypeRecordObject, &g_TestOtherType, 0},
    };
    // Holds plain values only, so the object can be deleted before the two paths are compared.
    // When production yields null, the object-related fields keep false and 0.
    struct Outcome
    {
        bool produced;
        bool givenID;
        uint32_t typeIndex;
        bool inMap;
        int resets;
        int cleanups;
    };
    // Runs one case on one path. The guard inside zeroes the counters for each run, so resets and
    // cleanups belong to that run alone.
    const auto produce = [](const Case& c, bool inlinePath) {
        CleanupCounterReset reset;
        Object* object = inlinePath ? ProduceObjectFromNonMainThread(c.expectedBase, c.type, c.instanceID, kMemBaseObject)
                                    : ProduceObject(c.expectedBase, c.type, c.instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
        Outcome outcome{object != nullptr, false, 0, false, 0, 0};
        if (object != nullptr)
        {
            // For the row with id 0 this is false, because the object receives a generated,
            // non-zero id.
            outcome.givenID = object->GetInstanceID() == c.instanceID;
            outcome.typeIndex = object->GetRuntimeTypeIndex();
            outcome.inMap = InMap(object->GetInstanceID());
        }
        // Read before the object is deleted below. Otherwise that deletion would count as a
        // cleanup and hide whether production itself discarded anything.
        outcome.resets = TestBaseObject::s_ResetCount.load();
        outcome.cleanups = TestBaseObject::s_CleanupCount.load();
        // The second path asks for the same id as the first, so the first object has to be gone by
        // then.
        if (object != nullptr)
            DeleteObject(object);
        return outcome;
    };
    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        // ProduceObject supplies the expected answers, so the test pins the two paths to each
        // other and not to fixed values.
        const Outcome expected = produce(kCases[i], false);
        const Outcome got = produce(kCases[i], true);
        EXPECT_EQ(expected.produced, got.produced) << i;
        EXPECT_EQ(expected.givenID, got.givenID) << i;
        EXPECT_EQ(expected.typeIndex, got.typeIndex) << i;
        EXPECT_EQ(expected.inMap, got.inMap) << i;
        EXPECT_EQ(expected.resets, got.resets) << i;
        EXPECT_EQ(expected.cleanups, got.cleanups) << i;
    }
}

TEST(Object, GivenIdWithDefaultModesIsRegistered)
{
    EnsureTestObjectTypes();
    // Both modes register a given id at once, unlike the loading thread's mode. The variant
    // without locking can be used here because the test writes the map from the main thread.
    const ObjectCreationMode kModes[] = {kCreateObjectDefault, kCreateObjectDefaultNoLock};
    int32_t id = 50;
    for (ObjectCreationMode mode : kModes)
    {
        Object* object = ProduceObject(&kTypeRecordObject, &g_TestOtherType, id, kMemBaseObject, mode);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(object, FindObjectByInstanceID(id)) << mode;
        DeleteObject(object);
        id += 2;
    }
}

TEST(Object, DeletingPersistentObjectForgetsItBeforeItLeavesTheMap)
{
    // Records what the object code asks of the loader during this test, so the order and the
    // arguments of the calls can be checked afterwards.
    RecordingObjectLoader store;
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    Object::SetIsPersistent(object, true);
    // Kept in a local because the object can't be asked for its id once it is deleted.
    int32_t id = object->GetInstanceID();
    DeleteObject(object);
    ASSERT_EQ(1u, store.forgets.size());
    EXPECT_EQ(id, store.forgets[0].instanceID);
    // DeleteObject reports mode 1, while deletion by instance id reports mode 0, as the next test
    // shows.
    EXPECT_EQ(1, store.forgets[0].mode);
    // The entry was still present when the loader was told, so at that moment the id could still
    // be resolved.
    EXPECT_TRUE(store.forgets[0].wasInMap);
    EXPECT_FALSE(InMap(id));
}

TEST(Object, DeleteByInstanceIDTellsPersistentManagerWithModeZero)
{
    RecordingObjectLoader store;
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    int32_t id = object->GetInstanceID();
    // The object was never marked persistent, yet the loader is told exactly once: here the true
    // argument asks for it.
    DeleteObjectByInstanceID(id, true);
    ASSERT_EQ(1u, store.forgets.size());
    EXPECT_EQ(0, store.forgets[0].mode);
    EXPECT_FALSE(InMap(id));
    // Deleting an id that is already gone, or a null object, must simply return.
    DeleteObjectByInstanceID(id, false);
    DeleteObject(nullptr);
}

// The object to delete travels in the user data. The object whose event is running is ignored.
static void DeleteOtherObject(void* userData, Object*, int)
{
    DeleteObject(static_cast<Object*>(userData));
}

TEST(Object, EventCallbackDeletingAnotherObjectCompletes)
{
    CleanupCounterReset reset;
    TestBaseObject* first = NewTestObject<TestBaseObject>();
    TestBaseObject* second = NewTestObject<TestBaseObject>();
    // Read now because second is destroyed inside the deletion of first and can't be touched
    // afterwards.
    int32_t secondID = second->GetInstanceID();
    first->AddEventCallback(DeleteOtherObject, second);
    // The callback starts a second deletion while this one is still running. The nested call has
    // to finish without waiting on the outer one, and the count of 2 shows both were cleaned up
    // once.
    DeleteObject(first);
    EXPECT_FALSE(InMap(secondID));
    EXPECT_EQ(2, TestBaseObject::s_CleanupCount.load());
}

// Tries both ways of deleting the object whose destruction is already under way.
static void DeleteSelf(void*, Object* object, int eventKind)
{
    EXPECT_EQ(Object::kWillDestroyEvent, eventKind);
    DeleteObject(object);
    // Reading the id here relies on the nested DeleteObject having left the object alone. Its
    // memory stays valid until the outer deletion finishes.
    DeleteObjectByInstanceID(object->GetInstanceID(), false);
}

TEST(Object, EventCallbackDeletingTheObjectBeingDestroyedDoesNotDestroyItTwice)
{
    CleanupCounterReset reset;
    TestBaseObject* object = NewTestObject<TestBaseObject>();
    int32_t id = object->GetInstanceID();
    object->AddEventCallback(DeleteSelf, nullptr);
    DeleteObject(object);
    EXPECT_EQ(1, TestBaseObject::s_CleanupCount.load());
    EXPECT_FALSE(InMap(id));
}

TEST(Object, TwoThreadsDeletingOneIdDestroyItOnce)
{
    CleanupCounterReset reset;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round)
    {
        TestBaseObject* object = NewTestObject<TestBaseObject>();
        int32_t id = object->GetInstanceID();
        std::atomic<int> ready{0};
        // Each thread reports in and spins until the other has too, so the two deletions start as
        // close together as possible. Captures by reference are fine because both threads are
        // joined before the round's locals end.
        auto destroy = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            // The race is on the id and not on the pointer: the thread that comes second finds no
            // object and never touches freed memory.
            DeleteObjectByInstanceID(id, false);
        };
        std::thread a(destroy);
        std::thread b(destroy);
        a.join();
        b.join();
        // The count runs on across rounds, so it is 1 after round 0 and 200 after the last. A
        // double destruction makes it too high, a lost one too low.
        ASSERT_EQ(round + 1, TestBaseObject::s_CleanupCount.load());
    }
}

TEST(Object, ConcurrentCreationGivesUniqueEvenNegativeIds)
{
    EnsureTestObjectTypes();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::vector<Object*> created[kThreads];
    std::vector<std::thread> threads;
    LogTestCapture capture;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop goes on changing it. The lists are shared by
        // reference, but each thread appends only to its own, so they need no lock.
        threads.emplace_back([&, t] {
            // Even threads use the default mode and odd ones the loading mode, so both kinds of
            // registration compete for the counter and the map.
            ObjectCreationMode mode = t % 2 == 0 ? kCreateObjectDefault : kCreateObjectFromNonMainThread;
            for (int i = 0; i < kPerThread; ++i)
                created[t].push_back(ProduceObject(&kTypeRecordObject, &g_TestOtherType, 0, kMemBaseObject, mode));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> ids;
    for (auto& list : created)
    {
        for (Object* object : list)
        {
            ASSERT_NE(nullptr, object);
            EXPECT_LT(object->GetInstanceID(), 0);
            EXPECT_EQ(0, object->GetInstanceID() % 2);
            ids.insert(object->GetInstanceID());
            // Objects made in the loading mode are found as well: only a given id is kept out of
            // the map, and a generated one is registered at once.
            EXPECT_EQ(object, FindObjectByInstanceID(object->GetInstanceID()));
        }
    }
    // 4 threads times 300 objects must give 1200 distinct ids. A duplicate would collapse in the
    // set and lower its size.
    EXPECT_EQ(size_t(kThreads * kPerThread), ids.size());
    // Each write came from a worker thread, so this also shows that both modes hold the object
    // mutex while they change the map.
    EXPECT_FALSE(GetInstanceIDMapWriteViolationForTests());
    for (auto& list : created)
        for (Object* object : list)
            DeleteObject(object);
}

TEST(InstanceIDMap, UnlockedWriteOffTheMainThreadIsCaught)
{
    // The violation flag stays set until it is cleared, so it is cleared before the checks and
    // again at the end for the tests that expect it to be false.
    ClearInstanceIDMapWriteViolationForTests();
    TestOtherObject object(kMemBaseObject);
    object.SetInstanceID(-900000);
    {
        LogTestCapture capture;
        // The form that takes the mutex itself may be called from another thread without raising
        // the flag.
        std::thread([&] { RegisterObjectInMapLocked(&object); }).join();
        EXPECT_FALSE(GetInstanceIDMapWriteViolationForTests());
        // UnregisterObject doesn't lock for its caller, so the mutex is taken around it.
        LockObjectMutex();
        UnregisterObject(&object);
        UnlockObjectMutex();
        std::thread([&] {
            // The id is the map's key, so it is changed only while the object is out of the map.
            // Changing it earlier would leave an entry that can't be found under the new id.
            object.SetInstanceID(-900002);
            RegisterObjectInMap(&object);
        }).join();
        EXPECT_TRUE(GetInstanceIDMapWriteViolationForTests());
        ASSERT_FALSE(capture.listened.empty());
        EXPECT_EQ("The instance ID map is written off the main thread without the object mutex\n", capture.listened[0].text);
    }
    // The object lives on this test's stack, so the map must not keep a pointer to it after the
    // test returns.
    LockObjectMutex();
    UnregisterObject(&object);
    UnlockObjectMutex();
    ClearInstanceIDMapWriteViolationForTests();
}

TEST(InstanceIDMap, StartsWith65536BucketsAndLabelBaseObject)
{
    // A map made as start-up makes it: the process's own may have grown in earlier tests.
    InstanceIDMap* fresh = CreateInstanceIDMap();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(65536u, fresh->GetSlotCount());
    EXPECT_EQ(kMemBaseObject, fresh->GetMemoryLabel());
    // The room is two thirds of the slots, rounded down: 2 * 65536 / 3 = 43690.
    EXPECT_EQ(43690, fresh->GetFreeBudget());
    EXPECT_EQ(0, fresh->size());
    KAVRI_DELETE(fresh, kMemBaseObject);

    InstanceIDMap* map = GetInstanceIDMap();
    ASSERT_NE(nullptr, map);
    // The process's own map is checked for at least the starting size, because it may have doubled
    // already.
    EXPECT_LE(65536u, map->GetSlotCount());
    EXPECT_EQ(kMemBaseObject, map->GetMemoryLabel());
}

namespace
{
    // Ids far from those the other tests hand out, two apart as the object model's are.
    constexpr int32_t kChurnFirstID = 0x40000000;

    // Takes the mutex once for the whole batch. It has to run before the vector is destroyed,
    // since the map holds plain pointers to the vector's elements.
    void UnregisterAll(std::vector<TestOtherObject>& objects)
    {
        LockObjectMutex();
        for (TestOtherObject& object : objects)
            UnregisterObject(&object);
        UnlockObjectMutex();
    }
}

TEST(InstanceIDMap, DoublesWhenLiveEntriesUseUpTheRoomAndKeepsEveryId)
{
    // Whatever earlier tests left in the map: its room is filled with live entries. Entries that
    // land on tombstones leave the room as it is, so registration goes on until the table grows.
    InstanceIDMap* map = GetInstanceIDMap();
    const uint32_t slots = map->GetSlotCount();
    // The entries the table takes before it is full, with tombstones counted as used: 43690 for
    // 65536 slots.
    const int limit = int(2 * slots / 3);
    ASSERT_GT(map->GetFreeBudget(), 1);
    // Live entries plus free room is what the table can hold without its tombstones. If tombstones
    // took up more than half, filling the rest would not show growth caused by live entries.
    ASSERT_GE(map->size() + map->GetFreeBudget(), limit / 2) << "live entries must make up the filled table";
    std::vector<TestOtherObject> objects;
    // Registered objects must never move: room for every slot the table may still fill.
    const size_t capacity = size_t(limit - map->size());
    objects.reserve(capacity);
    bool grew = false;
    while (!grew && objects.size() < capacity)
    {
        objects.emplace_back(kMemBaseObject);
        // The size is read after the element was added, so the first id is 0x40000002 and each
        // later one is two higher.
        objects.back().SetInstanceID(kChurnFirstID + 2 * int32_t(objects.size()));
        const int roomBefore = map->GetFreeBudget();
        RegisterObjectInMap(&objects.back());
        grew = map->GetSlotCount() != slots;
        if (grew)
        {
            // The room falls by one for each entry placed in an unused slot. The table doubles
            // while inserting the entry that finds a room of 1, not earlier.
            EXPECT_EQ(1, roomBefore) << "grown only by the entry that used up the room";
            EXPECT_EQ(2 * slots, map->GetSlotCount());
        }
    }
    EXPECT_TRUE(grew);
    // Doubling moves each entry to a new slot, so every id is looked up again and must still give
    // the same object.
    for (TestOtherObject& object : objects)
        ASSERT_EQ(&object, FindObjectByInstanceID(object.GetInstanceID()));
    UnregisterAll(objects);
}

TEST(InstanceIDMap, LoadingAndUnloadingOverAndOverKeepsItsSize)
{
    // Each round registers a scene's worth of fresh ids and unregisters them again: the
    // tombstones left behind must not make the table double round after round.
    InstanceIDMap* map = GetInstanceIDMap();
    const uint32_t slots = map->GetSlotCount();
    // A third of the table's room each round: live entries never fill it, six rounds use it up twice.
    const int perRound = int(2 * slots / 3) / 3 - map->size();
    ASSERT_GT(perRound, 0);
    std::vector<TestOtherObject> objects;
    objects.reserve(size_t(perRound));
    for (int i = 0; i < perRound; ++i)
        objects.emplace_back(kMemBaseObject);
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < perRound; ++i)
        {
            // The objects are reused but their ids are new in each round. With the old ids,
            // entries could fall back on their own tombstones and the table would never come under
            // pressure.
            objects[size_t(i)].SetInstanceID(kChurnFirstID + 2 * (round * perRound + i));
            RegisterObjectInMap(&objects[size_t(i)]);
        }
        // A sample at every 997th entry is enough to notice lost entries without looking up the
        // whole round.
        for (int i = 0; i < perRound; i += 997)
            ASSERT_EQ(&objects[size_t(i)], FindObjectByInstanceID(objects[size_t(i)].GetInstanceID())) << round;
        UnregisterAll(objects);
        EXPECT_EQ(slots, map->GetSlotCount()) << "round " << round;
    }
}

TEST(ObjectLookup, IdZeroYieldsNullInBothForms)
{
    RecordingObjectLoader store;
    EXPECT_EQ(nullptr, FindObjectByInstanceID(0, false));
    // The second argument chooses the form: false may load from the main thread, true only looks
    // among what is already loaded. Id 0 starts a load in neither.
    EXPECT_EQ(nullptr, FindObjectByInstanceID(0, true));
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(0));
    EXPECT_TRUE(store.loads.empty());
}

TEST(ObjectLookup, DeletedNegativeIdYieldsNullWithoutLoading)
{
    RecordingObjectLoader store;
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    // Negative ids belong to objects made at run time, so there is nothing stored to load once
    // such an object is gone. The empty load list shows that the loader isn't asked to try.
    int32_t id = object->GetInstanceID();
    DeleteObject(object);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id, false));
    EXPECT_EQ(nullptr, FindOrLoadObject(id, false));
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(id));
    EXPECT_TRUE(store.loads.empty());
}

TEST(ObjectLookup, PositiveIdIsLoadedByMainThreadFormOnly)
{
    RecordingObjectLoader store;
    TestOtherObject loaded(kMemBaseObject);
    store.loadResult = &loaded;
    // On a miss this form asks the loader only for an object it has already loaded. The request is
    // recorded in loadedFinds, and loads stays empty.
    EXPECT_EQ(nullptr, FindObjectByInstanceID(1002, true));
    EXPECT_TRUE(store.loads.empty());
    EXPECT_EQ((std::vector<int32_t>{1002}), store.loadedFinds);
    // Same id with the other form: now the loader is asked to load, and its result is handed back.
    EXPECT_EQ(&loaded, FindObjectByInstanceID(1002, false));
    EXPECT_EQ((std::vector<int32_t>{1002}), store.loads);
}

TEST(ObjectLookup, AvailabilityAsksPersistentManagerOnlyOnMiss)
{
    RecordingObjectLoader store;
    store.loadableID = 88;
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    // Found in the map, so the loader's answer doesn't matter. 88 is available only because the
    // loader says so, and 90 is known to neither.
    EXPECT_TRUE(IsObjectAvailable(object->GetInstanceID()));
    EXPECT_TRUE(IsObjectAvailable(88));
    EXPECT_FALSE(IsObjectAvailable(90));
    int32_t ids[] = {object->GetInstanceID(), 88, 0};
    // Zeroes the ids of objects that are in memory now. 88 could be loaded but isn't live, so it
    // stays.
    ClearLiveInstanceIDs(ids, 3);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(88, ids[1]);
    DeleteObject(object);
}

TEST(ObjectLookup, CollectObjectsOfTypeTakesDerivedClassesAndSortsWhenAsked)
{
    TestBaseObject* base = NewTestObject<TestBaseObject>();
    TestDerivedObject* derived = NewTestObject<TestDerivedObject>();
    TestOtherObject* other = NewTestObject<TestOtherObject>();

    dynamic_array<Object*> found;
    CollectObjectsOfType(&g_TestBaseType, found, true);
    ASSERT_EQ(2u, found.size());
    // Ids count downwards, so the object made later has the lower id and comes first in ascending
    // order: with base at -12, derived would be at -14.
    EXPECT_EQ(derived, found[0]);
    EXPECT_EQ(base, found[1]);

    dynamic_array<int32_t> ids;
    CollectInstanceIDsOfType(&kTypeRecordObject, ids, true);
    // The count is exact, so it also relies on earlier tests having removed their own objects from
    // the map.
    EXPECT_EQ(3u, ids.size());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    dynamic_array<Object*> none;
    CollectObjectsOfType(nullptr, none);
    EXPECT_TRUE(none.empty());

    dynamic_array<int32_t> either;
    // The derived object matches both types but is listed once, and the null type adds nothing.
    // This call has no sorting argument, so the result is sorted before it is compared.
    CollectInstanceIDsOfTypes(&g_TestBaseType, either, &g_TestDerivedType, static_cast<const TypeRecord*>(nullptr));
    std::sort(either.begin(), either.end());
    EXPECT_EQ((std::vector<int32_t>{derived->GetInstanceID(), base->GetInstanceID()}), std::vector<int32_t>(either.begin(), either.end()));

    DeleteObject(base);
    DeleteObject(derived);
    DeleteObject(other);
}

TEST(Object, CallRestrictionFlagsReturnPreviousValue)
{
    EXPECT_EQ(0u, GetDisallowedCallFlags());
    EXPECT_EQ(0u, SetDisallowedCallFlags(kDisallowSendMessage));
    // Returns the flag set just before and puts the state back to 0 for later tests.
    EXPECT_EQ(uint32_t(kDisallowSendMessage), SetDisallowedCallFlags(0));
    EXPECT_TRUE(IsInPlayMode());
}

// At file scope so that the lambda below can reach it without a capture, which keeps the lambda
// convertible to a plain function pointer.
static std::vector<void*> s_ClearedNativePointers;

TEST(Object, ClearingScriptingObjectDetachesAndReleasesHandle)
{
    s_ClearedNativePointers.clear();
    // Static, so the provider's address stays valid for as long as it is installed.
    static ScriptingRuntimeProvider backend = {};
    backend.clearNativeObject = [](void* managed) { s_ClearedNativePointers.push_back(managed); };
    backend.getMonoManager = []() -> void* { return &backend; };
    SetScriptingRuntimeProvider(&backend);
    // Only the address of this variable is used: it serves as the identity of the managed object.
    int managed = 0;
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    object->SetCachedScriptingObject(&managed);
    EXPECT_NE(-1, object->GetManagedWrapper().handle);
    DeleteObject(object);
    // Deletion hands the managed object to the provider exactly once.
    EXPECT_EQ((std::vector<void*>{&managed}), s_ClearedNativePointers);
    // Removed again so that deletions in later tests don't call into this provider.
    SetScriptingRuntimeProvider(nullptr);
}

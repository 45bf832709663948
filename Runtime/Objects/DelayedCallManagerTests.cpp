// Delayed calls: due-time order, phase masks, frame conditions, repeats, cleanup and delayed destruction.
#include "Runtime/Objects/DelayedCallManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ObjectTestTypes.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Log of callback texts in the order the callbacks ran. Tests compare the whole vector, so it
    // checks order and count together.
    std::vector<std::string> s_Calls;
    std::vector<std::string> s_Cleanups;
    // What RecordCall hands back to the manager. For a one-shot call a nonzero result lets the
    // cleanup run and 0 suppresses it, so a test that changes it depends on the constructor's
    // reset to 1.
    int32_t s_CallbackResult = 1;
    // Callbacks receive only the object and the user data, so those that schedule, cancel or clear
    // reach the manager through this pointer. The fixture sets it for each test and nulls it
    // afterwards.
    DelayedCallManager* s_Manager = nullptr;

    // User data must be a non-null C string, because it is turned into a std::string here. The
    // object is ignored, so one callback serves any target.
    int32_t RecordCall(Object*, void* userData)
    {
        s_Calls.push_back(static_cast<const char*>(userData));
        return s_CallbackResult;
    }

    void RecordCleanup(void* userData)
    {
        s_Cleanups.push_back(static_cast<const char*>(userData));
    }

    // Queues a zero-delay call for the same pass mask while the manager is still inside its own
    // pass. The object is dereferenced, so this must run with a live one.
    int32_t ScheduleAnotherCall(Object* object, void* userData)
    {
        s_Calls.push_back(static_cast<const char*>(userData));
        s_Manager->CallDelayed(RecordCall, object->GetInstanceID(), 0.0f, const_cast<char*>("scheduled inside"), 0.0f, nullptr, 2);
        return 0;
    }

    // Gives each test empty logs, clocks at 10.0 seconds and frame 100, one live target and one
    // manager. The manager is not put in the global slot; tests that go through
    // DestroyObjectDelayed do that themselves.
    struct DelayedCallFixture : public ::testing::Test
    {
        DelayedCallFixture()
        {
            s_Calls.clear();
            s_Cleanups.clear();
            s_CallbackResult = 1;
            GetTimeManagerClocks() = TimeManagerClocks{10.0, 10.0, 10.0, 100};
            // The type records are shared with every registry a test builds: number them for the
            // process's registry, core classes included, before the target caches its index.
            EnsureTestObjectTypes();
            // The process's registry outlives a single test, so the presence of Component tells
            // whether the core classes were registered by an earlier one and must not be
            // registered again.
            if (GetTypeRegistry()->FindTypeByPersistentID(kTypeRecordComponent.persistentTypeID) == nullptr)
                RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
            target = NewTestObject<TestOtherObject>();
            manager = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
            // The manager is built directly with KAVRI_NEW, so its instance ID is assigned as a
            // separate step here.
            Object::AssignInstanceID(manager);
            s_Manager = manager;
        }
        ~DelayedCallFixture() override
        {
            // Tests that delete the manager themselves set this pointer to null, which keeps it
            // from being deleted twice.
            if (manager != nullptr)
                DeleteObject(manager);
            // The target is looked up by ID instead of being deleted through the pointer. A test
            // that has destroyed it must null target first, since targetID() reads the ID from the
            // object.
            DeleteObject(FindObjectByInstanceID(targetID()));
            s_Manager = nullptr;
            SetManagerByIndex(kManagerDelayedCallManager, nullptr);
            // A test that numbers the shared records for a registry of its own leaves them
            // numbered for that one: give the process's registry its numbers back.
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        // Yields 0 once target is null, which lets the destructor use it after a test has
        // destroyed the object.
        int32_t targetID() const { return target != nullptr ? target->GetInstanceID() : 0; }
        // Moves all three clocks by the same amount, but the frame count only when asked.
        // Advance(5.0) thus means five seconds within one frame, and Advance(0.0, 1) a new frame
        // at the same time.
        void Advance(double seconds, int frames = 0)
        {
            TimeManagerClocks& clocks = GetTimeManagerClocks();
            clocks.fixedTime += seconds;
            clocks.frameTime += seconds;
            clocks.currentTime += seconds;
            clocks.frameCount += frames;
        }
        // Drops const because user data travels as void*. The callbacks and the match function
        // here only read the text, so literals can be passed.
        static char* Text(const char* text) { return const_cast<char*>(text); }

        DelayedCallManager* manager;
        TestOtherObject* target;
    };
}

// Registers everything into a second registry that shares the same records, then finds the manager
// by persistent ID 98. The factory and the size checked here are not in the class table's own row,
// so they must have been stored before registration.
TEST_F(DelayedCallFixture, CoreClassRegistrationGivesTheManagerItsFactory)
{
    TypeRegistry registry;
    RegisterCoreClasses(registry);
    registry.AssignRuntimeTypeIndices();
    const TypeRecord* record = registry.FindTypeByPersistentID(98);
    ASSERT_EQ(DelayedCallManager::GetTypeRecord(), record);
    ASSERT_NE(nullptr, record->factory);
    EXPECT_EQ(int32_t(sizeof(DelayedCallManager)), record->size);
    EXPECT_TRUE(record->IsDerivedFrom(GlobalGameManager::GetTypeRecord()));
    Object* produced = record->factory(kMemManager, kCreateObjectDefault);
    ASSERT_NE(nullptr, produced);
    // The test gives the produced object no instance ID and releases it with DestroyObjectMemory,
    // not with DeleteObject as the fixture does for its own objects.
    DestroyObjectMemory(produced);
}

// The due times are 11.0, 10.5 and 11.0 with the clock at 11.0 during the pass. A new entry must
// be queued behind those with an equal time, or "second" would run before "first".
TEST_F(DelayedCallFixture, EqualTimesRunInSchedulingOrder)
{
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("first"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), 0.5f, Text("early"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("second"), 0.0f, nullptr, 2);
    Advance(1.0);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"early", "first", "second"}), s_Calls);
    EXPECT_EQ(0, manager->GetCallCount());
}

// The inner call is due at 10.0, the current time, and has the same mask, yet the running pass
// must leave it alone. Otherwise a callback that reschedules itself with no delay would keep the
// pass going forever.
TEST_F(DelayedCallFixture, CallScheduledInsideACallbackWaitsForTheNextPass)
{
    manager->CallDelayed(ScheduleAnotherCall, targetID(), 0.0f, Text("outer"), 0.0f, nullptr, 2);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"outer"}), s_Calls);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"outer", "scheduled inside"}), s_Calls);
}

// All calls are already due, so the mask alone decides. Mask 2 matches neither 1 nor 0x20, and the
// order of the log follows the order of the later passes, not of scheduling.
TEST_F(DelayedCallFixture, ModeMaskSelectsThePass)
{
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("fixed"), 0.0f, nullptr, 1);
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("end of frame"), 0.0f, nullptr, 0x20);
    Advance(0.1);
    manager->Update(2);
    EXPECT_TRUE(s_Calls.empty());
    manager->Update(0x20);
    manager->Update(1);
    EXPECT_EQ((std::vector<std::string>{"end of frame", "fixed"}), s_Calls);
}

// The delay of -5 puts the due time at 5.0, well in the past. Bit 8 still holds the call back
// until the frame count has moved from 100 to 101.
TEST_F(DelayedCallFixture, NextFrameCallWaitsForTheNextFrame)
{
    manager->CallDelayed(RecordCall, targetID(), -5.0f, Text("next frame"), 0.0f, nullptr, 2 | 8);
    manager->Update(2);
    EXPECT_TRUE(s_Calls.empty());
    Advance(0.0, 1);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"next frame"}), s_Calls);
}

TEST_F(DelayedCallFixture, FastRepeatRunsSeveralTimesInOnePass)
{
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("tick"), 0.25f, RecordCleanup, 2);
    Advance(1.0);
    manager->Update(2);
    // Due at 10.0 and re-queued at 10.25, 10.5, 10.75 and 11.0, all not after now = 11.0.
    EXPECT_EQ(5u, s_Calls.size());
    // The repeating entry stays queued for 11.25, and its cleanup is held back for as long as it
    // remains in the queue.
    EXPECT_EQ(1, manager->GetCallCount());
    EXPECT_TRUE(s_Cleanups.empty());
}

// Calls are bound to an instance ID, not to a pointer. When the ID no longer resolves, the
// callback is skipped but the cleanup still runs, so the user data is released.
TEST_F(DelayedCallFixture, MissingObjectDropsTheCallWithItsCleanup)
{
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("gone"), 0.0f, RecordCleanup, 2);
    DeleteObject(target);
    target = nullptr;
    Advance(2.0);
    manager->Update(2);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ((std::vector<std::string>{"gone"}), s_Cleanups);
    EXPECT_EQ(0, manager->GetCallCount());
}

// A callback that returns 0 keeps its user data from being cleaned up; returning 1 hands it to the
// cleanup function.
TEST_F(DelayedCallFixture, OneShotCleanupRunsOnlyWhenCallbackReturnsTrue)
{
    struct Case
    {
        int32_t result;
        size_t cleanups;
    };
    const Case kCases[] = {{1, 1}, {0, 0}};
    for (const Case& entry : kCases)
    {
        s_Cleanups.clear();
        s_CallbackResult = entry.result;
        manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("once"), 0.0f, RecordCleanup, 2);
        manager->Update(2);
        EXPECT_EQ(entry.cleanups, s_Cleanups.size()) << entry.result;
    }
}

TEST_F(DelayedCallFixture, BaseTimeFollowsTheClockBits)
{
    // Each clock gets its own value, so the due time shows which one was read. With a delay of
    // 1.0, mode 1 gives 5 + 1 = 6, mode 2 gives 7 + 1 = 8 and mode 4 gives 6 + 1 = 7. Mode 3 has
    // both low bits and follows the fixed clock, giving 6.
    GetTimeManagerClocks() = TimeManagerClocks{5.0, 7.0, 6.0, 0};
    struct Case
    {
        int32_t mode;
        double due;
    };
    const Case kCases[] = {{1, 6.0}, {2, 8.0}, {3, 6.0}, {4, 7.0}};
    for (const Case& entry : kCases)
    {
        manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("x"), 0.0f, nullptr, entry.mode);
        const DelayedCallManager::DelayedCall* call = manager->GetFirstCall();
        double last = 0.0;
        // No pass runs in this test, so entries of earlier cases are still queued. The mode picks
        // out the entry of the current case.
        for (; call != nullptr; call = call->next)
        {
            if (call->mode == entry.mode)
                last = call->time;
        }
        EXPECT_DOUBLE_EQ(entry.due, last) << entry.mode;
    }
}

// A null match function accepts any user data, so "a" goes by callback and object alone. "b"
// survives the first cancel because its callback differs, and "c" survives both because it belongs
// to another ID.
TEST_F(DelayedCallFixture, CancelRemovesMatchingCallsWithCleanup)
{
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("a"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(ScheduleAnotherCall, targetID(), 1.0f, Text("b"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(RecordCall, targetID() - 2, 1.0f, Text("c"), 0.0f, RecordCleanup, 2);
    EXPECT_TRUE(manager->HasDelayedCall(targetID(), RecordCall, nullptr, nullptr));
    manager->CancelCallDelayed(targetID(), RecordCall, nullptr, nullptr);
    EXPECT_FALSE(manager->HasDelayedCall(targetID(), RecordCall, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"a"}), s_Cleanups);
    manager->CancelAllCallDelayed(targetID());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), s_Cleanups);
    EXPECT_EQ(1, manager->GetCallCount());
}

// Even a delay of -100 does not destroy the object on the spot. Pass 4 leaves it alive and pass 2
// destroys it. The manager must be in its global slot, since DestroyObjectDelayed is given none.
TEST_F(DelayedCallFixture, DelayedDestructionHappensAtNextMatchingPassOnly)
{
    SetManagerByIndex(kManagerDelayedCallManager, manager);
    int32_t id = targetID();
    DestroyObjectDelayed(target, -100.0f);
    EXPECT_EQ(target, FindObjectByInstanceID(id));
    manager->Update(4);
    EXPECT_EQ(target, FindObjectByInstanceID(id));
    manager->Update(2);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    target = nullptr;
}

// Every request is queued, the one for null included, giving a count of 3. The first to run
// destroys the object, and the others then find nothing and are dropped without harm.
TEST_F(DelayedCallFixture, SecondDelayedDestructionOfOneObjectIsDiscarded)
{
    SetManagerByIndex(kManagerDelayedCallManager, manager);
    int32_t id = targetID();
    DestroyObjectDelayed(target, 0.0f);
    DestroyObjectDelayed(target, 0.0f);
    DestroyObjectDelayed(nullptr, 0.0f);
    EXPECT_EQ(3, manager->GetCallCount());
    manager->Update(1);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    EXPECT_EQ(0, manager->GetCallCount());
    target = nullptr;
}

// ClearAll carries out a pending destruction 1000 seconds early, while the ordinary call beside it
// gets only its cleanup.
TEST_F(DelayedCallFixture, DelayedDestructionStillHappensWhenManagerIsCleared)
{
    SetManagerByIndex(kManagerDelayedCallManager, manager);
    int32_t id = targetID();
    DestroyObjectDelayed(target, 1000.0f);
    manager->CallDelayed(RecordCall, id, 1000.0f, Text("kept"), 0.0f, RecordCleanup, 2);
    manager->ClearAll();
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ((std::vector<std::string>{"kept"}), s_Cleanups);
    target = nullptr;
}

TEST_F(DelayedCallFixture, DestroyingManagerClearsItsSlot)
{
    SetManagerByIndex(kManagerDelayedCallManager, manager);
    EXPECT_EQ(manager, GetDelayedCallManager());
    DeleteObject(manager);
    manager = nullptr;
    EXPECT_EQ(nullptr, GetDelayedCallManager());
    EXPECT_FALSE(ManagerExists(kManagerDelayedCallManager));
}

// The manager lives under a label served straight from malloc, so that the address sanitizer
// sees its memory freed when the delayed destruction of the manager itself runs in its own pass.
TEST_F(DelayedCallFixture, DelayedDestructionOfTheManagerItselfEndsThePassWithoutTouchingIt)
{
    MallocAllocator systemHeap("ALLOC_DELAYED_CALL_TEST");
    // The label must be registered before the manager is created under it, and removed only after
    // the manager's memory has gone back to the allocator. Both steps have to happen before
    // systemHeap leaves scope.
    const MemLabel label = GetMemoryManager().AddCustomAllocator(&systemHeap);
    DelayedCallManager* own = KAVRI_NEW(DelayedCallManager, label)(label);
    ASSERT_NE(nullptr, own);
    Object::AssignInstanceID(own);
    SetManagerByIndex(kManagerDelayedCallManager, own);
    DestroyObjectDelayed(own, 0.0f);
    // Queued behind the manager's own destruction with an equal due time. Its callback must not
    // run any more, but tearing the manager down still owes it its cleanup.
    own->CallDelayed(RecordCall, targetID(), 0.0f, Text("after the manager"), 0.0f, RecordCleanup, 2);
    own->RunDueCalls(2);
    // own points to freed memory from here on, so the checks use only the global slot and the
    // logs.
    EXPECT_EQ(nullptr, GetDelayedCallManager());
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ((std::vector<std::string>{"after the manager"}), s_Cleanups);
    GetMemoryManager().RemoveCustomAllocator(label);
}

namespace
{
    int32_t s_NestedMask = 0;
    int32_t s_CancelTarget = 0;

    // Starts a second pass while the first is still on the stack, with a mask the test chooses
    // through s_NestedMask.
    int32_t RunNestedPass(Object*, void* userData)
    {
        s_Calls.push_back(static_cast<const char*>(userData));
        s_Manager->Update(s_NestedMask);
        return 1;
    }

    // Removes only RecordCall entries of s_CancelTarget, so entries with other callbacks or other
    // objects stay queued.
    int32_t CancelOthers(Object*, void* userData)
    {
        s_Calls.push_back(static_cast<const char*>(userData));
        s_Manager->CancelCallDelayed(s_CancelTarget, RecordCall, nullptr, nullptr);
        return 1;
    }

    // Cancels the entry that is being run along with the rest of its object's calls.
    int32_t CancelEverythingOfItsObject(Object* object, void* userData)
    {
        s_Calls.push_back(static_cast<const char*>(userData));
        s_Manager->CancelAllCallDelayed(object->GetInstanceID());
        return 1;
    }

    int32_t ClearTheManager(Object*, void* userData)
    {
        s_Calls.push_back(static_cast<const char*>(userData));
        s_Manager->ClearAll();
        return 1;
    }

    // Compares the text, not the pointer, so equal literals match wherever they are stored.
    bool MatchText(void* userData, void* matchData)
    {
        return std::string(static_cast<const char*>(userData)) == static_cast<const char*>(matchData);
    }

    std::vector<double> QueuedTimes(const DelayedCallManager& manager)
    {
        std::vector<double> times;
        for (const DelayedCallManager::DelayedCall* call = manager.GetFirstCall(); call != nullptr; call = call->next)
            times.push_back(call->time);
        return times;
    }
}

TEST_F(DelayedCallFixture, DueTimeModeAndFrameDecideWhetherAPassRunsACall)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        float delay;
        double advance;
        int frames;
        int32_t mask;
        bool runs;
    };
    // Delays count from 10.0 and the comparison includes equality: 11.0 is not due at 10.99 but is
    // due at 11.0. One shared bit is enough, so mode 7 runs in pass 4. Mode 0xA needs both the
    // time and a new frame, and 0x40 alone matches no pass here.
    const Case kCases[] = {
        {"not yet due", 2, 1.0f, 0.99, 0, 2, false},
        {"due exactly now", 2, 1.0f, 1.0, 0, 2, true},
        {"due, other phase", 2, 0.0f, 1.0, 0, 1, false},
        {"fixed and frame in the fixed pass", 3, 0.0f, 0.0, 0, 1, true},
        {"fixed and frame in the frame pass", 3, 0.0f, 0.0, 0, 2, true},
        {"early-frame pass", 4, -10.0f, 0.0, 0, 4, true},
        {"script activation call", 7, -10.0f, 0.0, 0, 4, true},
        {"after level load", 0x10, 0.0f, 0.0, 0, 0x10, true},
        {"after level load, end of frame", 0x10, 0.0f, 0.0, 0, 0x20, false},
        {"end of frame", 0x20, 0.0f, 0.0, 0, 0x20, true},
        {"wait in seconds, same frame", 0xA, 0.0f, 5.0, 0, 2, false},
        {"wait in seconds, next frame", 0xA, 0.0f, 5.0, 1, 2, true},
        {"clear-only bit is no phase", 0x40, 0.0f, 1.0, 0, 2, false},
    };
    for (const Case& entry : kCases)
    {
        GetTimeManagerClocks() = TimeManagerClocks{10.0, 10.0, 10.0, 100};
        s_Calls.clear();
        manager->CallDelayed(RecordCall, targetID(), entry.delay, Text(entry.name), 0.0f, nullptr, entry.mode);
        Advance(entry.advance, entry.frames);
        manager->Update(entry.mask);
        EXPECT_EQ(entry.runs, s_Calls.size() == 1) << entry.name;
        // Cases that expect no run leave their entry queued; without this it could run in a later
        // case and spoil its count.
        manager->CancelAllCallDelayed(targetID());
    }
}

// NaN compares false with everything, so a plain ordered insert could lose its place. The queue
// must read 11, 12, 13, infinity, NaN. At 110 the three finite calls run and the other two stay
// until they are cancelled.
TEST_F(DelayedCallFixture, NotANumberDelayIsNeverDueAndKeepsTheOtherCallsOrdered)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    manager->CallDelayed(RecordCall, targetID(), 3.0f, Text("three"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), nan, Text("nan"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("one"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), std::numeric_limits<float>::infinity(), Text("never"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), 2.0f, Text("two"), 0.0f, nullptr, 2);
    std::vector<double> times = QueuedTimes(*manager);
    ASSERT_EQ(5u, times.size());
    EXPECT_EQ(11.0, times[0]);
    EXPECT_EQ(12.0, times[1]);
    EXPECT_EQ(13.0, times[2]);
    EXPECT_TRUE(std::isinf(times[3]));
    EXPECT_TRUE(std::isnan(times[4]));

    Advance(100.0);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), s_Calls);
    EXPECT_EQ(2, manager->GetCallCount());
    manager->CancelCallDelayed(targetID(), RecordCall, MatchText, Text("nan"));
    EXPECT_EQ((std::vector<std::string>{"nan"}), s_Cleanups);
}

// The rate counts as a repeat, so the call is re-queued at 10 + NaN, which is NaN. It then sits
// behind the calls due at 11.0 and 12.0 and must not block them.
TEST_F(DelayedCallFixture, NotANumberRepeatRateRunsOnceThenWaitsBehindEveryCall)
{
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("nan rate"), std::numeric_limits<float>::quiet_NaN(), nullptr, 2);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"nan rate"}), s_Calls);
    manager->CallDelayed(RecordCall, targetID(), 2.0f, Text("later"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("sooner"), 0.0f, nullptr, 2);
    Advance(5.0);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"nan rate", "sooner", "later"}), s_Calls);
    EXPECT_EQ(1, manager->GetCallCount());
}

// With a rate of -1 the next time is 9.0, which is still due, so a pass that looked at time alone
// would never end. Two entries over three passes give 2 x 3 = 6 runs.
TEST_F(DelayedCallFixture, RepeatThatDoesNotMoveItsTimeOnRunsOncePerPass)
{
    struct Case
    {
        const char* name;
        float rate;
    };
    // 10 + 1e-30 is 10 in double precision.
    const Case kCases[] = {{"negative", -1.0f}, {"too small", 1e-30f}};
    for (const Case& entry : kCases)
    {
        s_Calls.clear();
        manager->CallDelayed(RecordCall, targetID(), 0.0f, Text(entry.name), entry.rate, nullptr, 2);
        manager->CallDelayed(RecordCall, targetID(), 0.0f, Text(entry.name), entry.rate, nullptr, 2);
        for (int pass = 0; pass < 3; ++pass)
            manager->Update(2);
        EXPECT_EQ(6u, s_Calls.size()) << entry.name;
        manager->CancelAllCallDelayed(targetID());
    }
}

// The inner pass removes the entry that directly follows the running one, so the outer pass must
// not hold on to a stale next entry. It still reaches "after".
TEST_F(DelayedCallFixture, PassStartedFromACallbackLeavesTheOuterPassOnTrack)
{
    s_NestedMask = 4;
    manager->CallDelayed(RunNestedPass, targetID(), 0.0f, Text("outer"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("nested"), 0.0f, nullptr, 4);
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("after"), 0.0f, nullptr, 2);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"outer", "nested", "after"}), s_Calls);
    EXPECT_EQ(0, manager->GetCallCount());
}

// The cancelled entry is the one the pass would visit next. It is freed with its cleanup during
// the callback, and the pass has to continue with "runs".
TEST_F(DelayedCallFixture, CallbackCancellingTheNextEntryMovesThePassOn)
{
    TestOtherObject* other = NewTestObject<TestOtherObject>();
    s_CancelTarget = other->GetInstanceID();
    manager->CallDelayed(CancelOthers, targetID(), 0.0f, Text("canceller"), 0.0f, nullptr, 2);
    manager->CallDelayed(RecordCall, s_CancelTarget, 0.0f, Text("cancelled"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("runs"), 0.0f, nullptr, 2);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"canceller", "runs"}), s_Calls);
    EXPECT_EQ((std::vector<std::string>{"cancelled"}), s_Cleanups);
    DeleteObject(other);
}

// Left alone, a period of 0.001 over one second would run about a thousand times. Cancelling
// itself must stop the re-queue and run the cleanup exactly once, although the callback also
// returns 1.
TEST_F(DelayedCallFixture, RepeatingCallCancellingItselfEndsWithTheQueueEmpty)
{
    manager->CallDelayed(CancelEverythingOfItsObject, targetID(), 0.0f, Text("self"), 0.001f, RecordCleanup, 2);
    Advance(1.0);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"self"}), s_Calls);
    EXPECT_EQ((std::vector<std::string>{"self"}), s_Cleanups);
    EXPECT_EQ(0, manager->GetCallCount());
}

// ClearAll cleans up the waiting entry first, and the running one gets its cleanup after it. Its
// repeat rate of 0.5 must not bring it back into the emptied queue.
TEST_F(DelayedCallFixture, ClearingFromACallbackEndsThePass)
{
    manager->CallDelayed(ClearTheManager, targetID(), 0.0f, Text("clearer"), 0.5f, RecordCleanup, 2);
    manager->CallDelayed(RecordCall, targetID(), 0.0f, Text("dropped"), 0.0f, RecordCleanup, 2);
    manager->Update(2);
    EXPECT_EQ((std::vector<std::string>{"clearer"}), s_Calls);
    EXPECT_EQ((std::vector<std::string>{"dropped", "clearer"}), s_Cleanups);
    EXPECT_EQ(0, manager->GetCallCount());
}

// The user data is matched only within the given callback: "second" is queued, but under
// ScheduleAnotherCall, so asking for it under RecordCall fails. CancelCallDelayed2 takes either of
// two callbacks and leaves CancelOthers queued.
TEST_F(DelayedCallFixture, MatchFunctionAndSecondCallbackNarrowWhatIsCancelled)
{
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("keep"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(RecordCall, targetID(), 1.0f, Text("drop"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(ScheduleAnotherCall, targetID(), 1.0f, Text("second"), 0.0f, RecordCleanup, 2);
    manager->CallDelayed(CancelOthers, targetID(), 1.0f, Text("untouched"), 0.0f, RecordCleanup, 2);
    EXPECT_TRUE(manager->HasDelayedCall(targetID(), RecordCall, MatchText, Text("drop")));
    EXPECT_FALSE(manager->HasDelayedCall(targetID(), RecordCall, MatchText, Text("second")));
    manager->CancelCallDelayed(targetID(), RecordCall, MatchText, Text("drop"));
    EXPECT_EQ((std::vector<std::string>{"drop"}), s_Cleanups);
    manager->CancelCallDelayed2(targetID(), RecordCall, ScheduleAnotherCall);
    EXPECT_EQ((std::vector<std::string>{"drop", "keep", "second"}), s_Cleanups);
    EXPECT_EQ(1, manager->GetCallCount());
}

// Mode 0x42 is the clear bit 0x40 plus pass 2. ClearAll runs such a callback long before its due
// time of 110, but only while the object exists. The cleanup runs for all three entries.
TEST_F(DelayedCallFixture, ClearRunsClearBitCallbacksOnlyForObjectsThatExist)
{
    TestOtherObject* other = NewTestObject<TestOtherObject>();
    int32_t otherID = other->GetInstanceID();
    manager->CallDelayed(RecordCall, targetID(), 100.0f, Text("alive"), 0.0f, RecordCleanup, 0x42);
    manager->CallDelayed(RecordCall, otherID, 100.0f, Text("gone"), 0.0f, RecordCleanup, 0x42);
    manager->CallDelayed(RecordCall, targetID(), 100.0f, Text("no clear bit"), 0.0f, RecordCleanup, 2);
    DeleteObject(other);
    manager->ClearAll();
    EXPECT_EQ((std::vector<std::string>{"alive"}), s_Calls);
    EXPECT_EQ((std::vector<std::string>{"alive", "gone", "no clear bit"}), s_Cleanups);
    EXPECT_EQ(0, manager->GetCallCount());
}

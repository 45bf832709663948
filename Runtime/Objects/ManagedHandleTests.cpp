// Tests of the managed handle record over a counting backend: what is asked of the runtime for
// each kind, and the states of the record.
#include "Runtime/Objects/ManagedHandle.h"

#include <gtest/gtest.h>

namespace
{
// The fakes pre-increment these, so after a reset the first strong handle is 101 and the first
// weak one 201.
int s_Strong = 0, s_Weak = 0, s_Frees = 0, s_Targets = 0;
// Only the addresses matter: two distinct ones tell a recorded target from the runtime's answer.
char s_Object, s_Resolved;

int32_t NewStrong(void*) { return 100 + ++s_Strong; }
int32_t NewWeak(void*) { return 200 + ++s_Weak; }
void Free(int32_t) { ++s_Frees; }
void* Target(int32_t)
{
    ++s_Targets;
    return &s_Resolved;
}
bool InDomain(int32_t handle) { return handle > 0; }

// The trailing nulls are operations these tests do not reach; a backend may leave members null.
const ScriptingRuntimeProvider kCounting = {NewStrong, NewWeak, Free, Target, InDomain, nullptr, nullptr, nullptr};

class ManagedHandleRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Strong = s_Weak = s_Frees = s_Targets = 0;
        SetScriptingRuntimeProvider(&kCounting);
    }
    // Puts the built-in backend back, so that later tests do not call into these counters.
    void TearDown() override { SetScriptingRuntimeProvider(nullptr); }
};

TEST_F(ManagedHandleRecord, EachKindTakesAndReadsItsOwnWay)
{
    // The weak row expects no recorded target but a non-null read, because the fake runtime
    // answers for whatever handle number it is given.
    struct
    {
        int32_t kind;
        int32_t handle;
        void* target;
        void* read;
        int targetCalls;
    } cases[] = {
        {kHandleStrong, 101, &s_Object, &s_Resolved, 1},
        {kHandleWeak, 201, nullptr, &s_Resolved, 1},
        {kHandleStrongDirect, 101, &s_Object, &s_Object, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Restarting the counters for each row makes both strong kinds expect 101.
        s_Strong = s_Weak = s_Targets = 0;
        ManagedHandle record;
        record.Acquire(&s_Object, c.kind);
        EXPECT_EQ(c.handle, record.handle);
        EXPECT_EQ(c.kind, record.kind);
        EXPECT_EQ(c.target, record.target);
        EXPECT_EQ(c.read, record.GetTarget());
        EXPECT_EQ(c.targetCalls, s_Targets);
        EXPECT_TRUE(record.IsInCurrentDomain());
        record.Release();
    }
}

TEST_F(ManagedHandleRecord, EmptyRecordsNeverAskTheRuntime)
{
    ManagedHandle record;
    EXPECT_EQ(-1, record.handle);
    EXPECT_EQ(kHandleStrong, record.kind);
    // A null object still sets the kind, but no handle is requested and the record stays empty.
    record.Acquire(nullptr, kHandleWeak);
    EXPECT_EQ(-1, record.handle);
    EXPECT_EQ(kHandleWeak, record.kind);
    EXPECT_EQ(nullptr, record.GetTarget());
    EXPECT_FALSE(record.IsInCurrentDomain());
    record.Release();
    record.Release();
    record.FreeHandle();
    EXPECT_EQ(kHandleStrong, record.kind);
    // The counters only go up, so a zero sum proves that each of them is zero.
    EXPECT_EQ(0, s_Frees + s_Targets + s_Strong + s_Weak);
}

TEST_F(ManagedHandleRecord, AcquireKeepsAHeldHandleAndFreeHandleKeepsTheRecord)
{
    ManagedHandle record;
    record.AcquireStrong(&s_Object);
    // The record still shows 101 after this although that handle is gone, which is why FreeHandle
    // suits only records about to be discarded or overwritten.
    record.FreeHandle();
    EXPECT_EQ(1, s_Frees);
    EXPECT_EQ(101, record.handle);
    EXPECT_EQ(&s_Object, record.target);
    // Acquiring again frees nothing: owners release first.
    record.AcquireWeak(&s_Object);
    EXPECT_EQ(1, s_Frees);
    EXPECT_EQ(201, record.handle);
    EXPECT_EQ(nullptr, record.target);
    record.Release();
    EXPECT_EQ(2, s_Frees);
    // The backend did not issue 77; wrapping a number takes no new handle, and the read goes
    // through the runtime because the kind is kHandleStrong.
    const ManagedHandle wrapped = ManagedHandle::FromHandleNumber(77);
    EXPECT_EQ(77, wrapped.handle);
    EXPECT_EQ(kHandleStrong, wrapped.kind);
    EXPECT_EQ(&s_Resolved, wrapped.GetTarget());
}
} // namespace

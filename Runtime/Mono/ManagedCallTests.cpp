// Tests of the managed-call record without a runtime: the runtime's invoke is doubled, so the
// tests see exactly what the runtime would be handed.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Only the addresses of these count: they are cast to opaque runtime handles, and being distinct
// they show which pointer reached the invoke.
char g_Method, g_Target, g_Instance;
int g_Invokes = 0;
void* g_LastThis = nullptr;
void** g_LastArguments = nullptr;

// Stands in for mono_runtime_invoke and keeps the pointers it is handed without copying the
// arguments. It writes through exception unchecked, so a test passing null to Invoke also relies
// on Invoke supplying a variable of its own.
MonoObject* RecordInvoke(MonoMethod*, void* self, void** arguments, MonoObject** exception)
{
    ++g_Invokes;
    g_LastThis = self;
    g_LastArguments = arguments;
    *exception = nullptr;
    return nullptr;
}

class ManagedCallRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The globals outlive each fixture object, so a count left by one test would otherwise
        // carry into the next.
        g_Invokes = 0;
        g_LastThis = nullptr;
        g_MonoFunctions.mono_runtime_invoke = RecordInvoke;
    }
    // As a member it is constructed before SetUp installs the double and destroyed after the test
    // body has finished.
    ScopedMonoFunctionTable m_SavedTable;
    MonoMethod* m_Method = reinterpret_cast<MonoMethod*>(&g_Method);
};

TEST_F(ManagedCallRecord, ValueArgumentsPointIntoTheirOwnSlotsAndWordsGoLowFirst)
{
    ManagedCall call = ManagedCall::Prepare(m_Method);
    call.AddBool(true);
    call.AddInt(-2);
    call.AddFloat(1.5f);
    call.AddDouble(-0.25);
    call.AddEnum(7);
    // Low word first: 0x01234567 shifted up 32 bits, joined with 0x89ABCDEF, reads back as
    // 0x0123456789ABCDEF.
    call.AddInt64(0x89ABCDEFu, 0x01234567u);
    call.AddUInt64(1u, 0x80000000u);
    call.AddIntPtr(&g_Target);
    call.AddObject(reinterpret_cast<MonoObject*>(&g_Target));
    call.AddReference(&g_Instance);
    ASSERT_EQ(10, call.GetArgumentCount());
    EXPECT_TRUE(call.GetArgumentBool(0));
    EXPECT_EQ(-2, call.GetArgumentInt(1));
    EXPECT_EQ(1.5f, call.GetArgumentFloat(2));
    EXPECT_EQ(-0.25, call.GetArgumentDouble(3));
    EXPECT_EQ(7, call.GetArgumentInt(4));
    EXPECT_EQ(int64_t(0x0123456789ABCDEFll), call.GetArgumentInt64(5));
    EXPECT_EQ(int64_t(0x8000000000000001ull), call.GetArgumentInt64(6));
    // The first eight are value arguments, AddIntPtr included: its slot holds the pointer and the
    // argument points at the slot. Objects and references, at 8 and 9, are passed as they are.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<void*>(call.argumentValues[i]), call.GetArgumentPointer(i)) << i;
    EXPECT_EQ(static_cast<void*>(&g_Target), call.GetArgumentPointer(8));
    EXPECT_EQ(static_cast<void*>(&g_Instance), call.GetArgumentPointer(9));
    EXPECT_EQ(kManagedArgumentUInt64, call.GetArgumentKind(6));
    EXPECT_EQ(kManagedArgumentReference, call.GetArgumentKind(9));

    call.Invoke(nullptr);
    EXPECT_EQ(1, g_Invokes);
    // The runtime gets the record's own pointer array, so the record must stay alive and in place
    // during the call.
    EXPECT_EQ(call.GetArgumentPointers(), g_LastArguments);
    // A static call with neither target nor instance pointer hands a null this.
    EXPECT_EQ(nullptr, g_LastThis);
}

TEST_F(ManagedCallRecord, ThisIsTheTargetObjectElseTheInstancePointer)
{
    ManagedCall onInstance = ManagedCall::PrepareOnInstancePointer(&g_Instance, m_Method);
    onInstance.Invoke(nullptr);
    EXPECT_EQ(static_cast<void*>(&g_Instance), g_LastThis);
    // The instance pointer is still set here, so this proves that the target object wins when both
    // are present.
    onInstance.targetObject = reinterpret_cast<MonoObject*>(&g_Target);
    onInstance.Invoke(nullptr);
    EXPECT_EQ(static_cast<void*>(&g_Target), g_LastThis);
    onInstance.ResetInvocation();
    EXPECT_EQ(nullptr, onInstance.method);
    EXPECT_EQ(nullptr, onInstance.instancePointer);
    EXPECT_TRUE(onInstance.logException);
}

TEST_F(ManagedCallRecord, CopyOwnsItsValuesAndSharesPointerArguments)
{
    ManagedCall source = ManagedCall::Prepare(m_Method);
    source.AddInt(5);
    source.AddObject(reinterpret_cast<MonoObject*>(&g_Target));
    source.argumentValues[2][0] = 3; // a Boolean byte that is not 1 copies as false
    source.argumentKinds[2] = kManagedArgumentBoolean;
    // Raises the count to 3 so that the slot filled by hand above takes part in the copy.
    source.SkipArgument();
    ManagedCall copy(source);
    EXPECT_EQ(nullptr, copy.method); // the invocation fields are not copied
    ASSERT_EQ(3, copy.GetArgumentCount());
    // A copied slot address would still refer to the source's storage, so value pointers have to
    // be aimed at the copy's own slots.
    EXPECT_EQ(static_cast<void*>(copy.argumentValues[0]), copy.GetArgumentPointer(0));
    EXPECT_EQ(static_cast<void*>(&g_Target), copy.GetArgumentPointer(1));
    EXPECT_FALSE(copy.GetArgumentBool(2));
    EXPECT_EQ(0, copy.argumentValues[2][0]);
    source.argumentValues[0][0] = 9;
    EXPECT_EQ(5, copy.GetArgumentInt(0));
    ManagedCall assigned;
    assigned = source;
    // Self-assignment has to leave the arguments intact; the 9 read next also shows that
    // assignment took the source's changed value.
    assigned = assigned;
    EXPECT_EQ(9, assigned.GetArgumentInt(0));
    ManagedCall single;
    // Source index 1 lands at index 0, the next free position, and keeps its kind.
    single.AddArgumentFrom(source, 1);
    EXPECT_EQ(kManagedArgumentObject, single.GetArgumentKind(0));
}

TEST_F(ManagedCallRecord, AThirteenthArgumentIsRefusedAndTheCallNotMade)
{
    ManagedCall call = ManagedCall::Prepare(m_Method);
    for (int i = 0; i < ManagedCall::kMaxArguments; ++i)
        call.AddInt(i);
    EXPECT_FALSE(call.HasTooManyArguments());
    LogTestCapture capture;
    // In a debug build the statement runs in a child process that must die, leaving this record
    // unchanged. With NDEBUG it runs here, so its effects can be checked below.
    EXPECT_DEBUG_DEATH(call.AddInt(12), "at most 12 arguments");
#ifdef NDEBUG
    EXPECT_TRUE(call.HasTooManyArguments());
    EXPECT_EQ(12, call.GetArgumentCount());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("takes at most 12 arguments"));
    call.AddObject(nullptr);
    EXPECT_EQ(1u, capture.listened.size()); // reported once
    EXPECT_EQ(nullptr, call.Invoke(nullptr));
    EXPECT_EQ(0, g_Invokes);
    // Clearing the arguments makes the record usable again.
    call.ResetArguments();
    // ResetArguments leaves the method in place, so the call goes through without preparing again.
    call.Invoke(nullptr);
    EXPECT_EQ(1, g_Invokes);
#endif
}

TEST_F(ManagedCallRecord, NullMethodMakesNoCallAndGivesNeutralValues)
{
    ManagedCall call;
    // Starts non-null so that the null found afterwards proves the variable is cleared even when
    // no call is made.
    MonoObject* exception = reinterpret_cast<MonoObject*>(&g_Target);
    EXPECT_EQ(0, call.InvokeInt(&exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_FALSE(call.InvokeBool(nullptr));
    EXPECT_EQ(0.0f, call.InvokeFloat(nullptr));
    EXPECT_STREQ("", call.InvokeString(nullptr).c_str());
    EXPECT_EQ(0, g_Invokes);
}
} // namespace

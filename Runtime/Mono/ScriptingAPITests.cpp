// The scripting API layer without a runtime: trace positions, class identifiers, internal-call
// registration over a recording table entry, the core class table's thread rule, and the
// operations that must stay inert while no runtime is bound.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassSize.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/FakeManagedExceptions.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Extraction reads positions only while the engine's file system exists.
class FileSystemScope
{
public:
    // Ownership is settled once, at construction: where a file system already exists, the scope
    // neither creates nor destroys one, so an instance owned elsewhere survives it.
    FileSystemScope() : m_Created(!HasFileSystem())
    {
        if (m_Created)
            CreateFileSystem();
    }
    ~FileSystemScope()
    {
        if (m_Created)
            DestroyFileSystem();
    }

private:
    // True only if this scope made the file system. The destructor has to test this and not
    // HasFileSystem(), which is also true for an instance somebody else owns.
    bool m_Created;
};
}

// The position is the text between the first "(at " and the next colon, followed by the number
// after that colon. Rows that fail expect the preset -1 and empty string, which shows that the
// outputs are written only on success.
TEST(ScriptingExceptions, FileAndLineComeFromTheFirstSourcePosition)
{
    // Without a file system the extraction returns false before it looks at the text, and each row
    // that expects a position would fail.
    FileSystemScope fileSystem;
    struct Case
    {
        const char* trace;
        bool found;
        const char* file;
        int line;
    };
    const Case cases[] = {
        {"Foo.Bar () (at Assets/Scripts/Foo.cs:42)", true, "Assets/Scripts/Foo.cs", 42},
        {"A.B () (at Assets\\Scripts\\Foo.cs:42)\nC.D () (at Assets/Game.cs:7)", true, "Assets/Scripts/Foo.cs", 42},
        {"Foo.Bar () (at Foo.cs)", false, "", -1},
        {"Foo.Bar () in nowhere", false, "", -1},
        {"(at ", false, "", -1},
        {"(at", false, "", -1},
        {"x (at Foo.cs:)", true, "Foo.cs", 0},
        {"x (at C:12)", true, "C", 12},
    };
    for (const Case& c : cases)
    {
        // Fresh outputs for each row, so that a position left by an earlier success can't show up
        // in a failing row.
        int line = -1;
        EngineString file;
        EXPECT_EQ(c.found, ExtractFileAndLineFromStackTrace(EngineString(c.trace), line, file)) << c.trace;
        EXPECT_STREQ(c.file, file.c_str()) << c.trace;
        EXPECT_EQ(c.line, line) << c.trace;
    }
}

TEST(ScriptingExceptions, NoFileSystemLeavesTheOutputsUntouched)
{
    // This case needs the opposite state to the test above. With a file system present the trace
    // below would parse, so the test steps aside and doesn't tear down an instance it doesn't own.
    if (HasFileSystem())
        GTEST_SKIP() << "a file system already exists in this process";
    // The trace used here would give Foo.cs and 3, so only the absent file system explains the
    // false. The preset values show that neither output is cleared on the way out.
    int line = -1;
    EngineString file("before");
    EXPECT_FALSE(ExtractFileAndLineFromStackTrace(EngineString("Foo.Bar () (at Foo.cs:3)"), line, file));
    EXPECT_EQ(-1, line);
    EXPECT_STREQ("before", file.c_str());
}

namespace
{
// 6,000 characters, in static storage: nothing with a destructor may be alive at a raise.
const char* LongText()
{
    // Static storage starts zeroed and memset fills indexes 0 to 5999, so text[6000] remains the
    // terminator.
    static char text[6001];
    memset(text, 'x', 6000);
    return text;
}
}

// Each row raises through the fake runtime, which records namespace, class and message. The flag
// set after the raise proves that control left the lambda at the raise and did not come back to
// it.
TEST(ScriptingExceptions, RaisesFormatTheirMessagesAndNeverReturn)
{
    FakeManagedExceptions exceptions;
    struct Case
    {
        // A plain function pointer, so the lambdas in the table can't capture anything and the
        // long text has to come from a function.
        void (*raise)();
        const char* nameSpace;
        const char* className;
        std::string message;
    };
    // RaiseNullReferenceIfNull supplies the literal text "(null)", whereas
    // RaiseNullObjectException ignores its object and gives an empty message. The last row formats
    // 6,000 characters into a buffer of kManagedFormatBufferSize; one byte goes to the terminator,
    // so kManagedFormatBufferSize - 1 characters are left.
    const Case cases[] = {
        {[] { RaiseArgumentException("Index %d out of range", 7); }, "System", "ArgumentException", "Index 7 out of range"},
        {[] { RaiseInvalidOperationException("%s", "busy"); }, "System", "InvalidOperationException", "busy"},
        {[] { RaiseNullReferenceIfNull(nullptr); }, "System", "NullReferenceException", "(null)"},
        {[] { RaiseNullObjectException(nullptr); }, "System", "NullReferenceException", ""},
        {[] { RaiseNotImplementedException("later"); }, "System", "NotImplementedException", "later"},
        {[] { RaiseInvalidCastException("cast"); }, "System", "InvalidCastException", "cast"},
        {[] { RaiseSecurityException("no"); }, "System.Security", "SecurityException", "no"},
        {[] { RaiseArgumentNullException("target"); }, "System", "ArgumentNullException", "target"},
        {[] { RaiseManagedExceptionFormat("System.IO", "IOException", "%d", 3); }, "System.IO", "IOException", "3"},
        {[] { RaiseInvalidOperationException("%s", LongText()); }, "System", "InvalidOperationException",
            std::string(kManagedFormatBufferSize - 1, 'x')},
    };
    for (const Case& c : cases)
    {
        // Cleared for each row, so the count checked below belongs to this raise alone.
        exceptions.raised.clear();
        bool returned = false;
        EXPECT_TRUE(exceptions.Catch([&] {
            c.raise();
            returned = true;
        }));
        EXPECT_FALSE(returned);
        // A fatal check, because the next lines index element 0 and must not run on an empty
        // record.
        ASSERT_EQ(1u, exceptions.raised.size());
        EXPECT_EQ(c.nameSpace, exceptions.raised[0].nameSpace);
        EXPECT_EQ(c.className, exceptions.raised[0].className);
        EXPECT_EQ(c.message, exceptions.raised[0].message);
    }
    // A set pointer passes.
    int value = 0;
    // Catch reports false when the body runs to its end, so this covers the path on which nothing
    // is raised.
    EXPECT_FALSE(exceptions.Catch([&] { RequireNonNull(&value); }));
}

// Two parts give assembly and class with an empty namespace, and three parts give all of them;
// with one part or four, only the assembly is written. The "(unset)" presets tell an output set to
// empty from one left alone: "x:y" must yield "" for the namespace, "x" must leave "(unset)".
TEST(ManagedClassLookup, SplitClassIdentifierByItsColons)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
        const char* className;
    };
    // A double colon makes three parts with an empty middle one, so "Assembly-CSharp::Player" ends
    // up like the two-part form. The empty identifier still writes the assembly, as an empty
    // string.
    const Case cases[] = {
        {"x:y", "x", "", "y"},
        {"x:y:z", "x", "y", "z"},
        {"Assembly-CSharp::Player", "Assembly-CSharp", "", "Player"},
        {"x", "x", "(unset)", "(unset)"},
        {"a:b:c:d", "a", "(unset)", "(unset)"},
        {"", "", "(unset)", "(unset)"},
    };
    for (const Case& c : cases)
    {
        EngineString assembly("(unset)"), nameSpace("(unset)"), className("(unset)");
        SplitClassIdentifier(EngineString(c.identifier), assembly, nameSpace, className);
        EXPECT_STREQ(c.assembly, assembly.c_str()) << c.identifier;
        EXPECT_STREQ(c.nameSpace, nameSpace.c_str()) << c.identifier;
        EXPECT_STREQ(c.className, className.c_str()) << c.identifier;
    }
    // Formatting is the inverse of the three-part split: "a", "b" and "c" join to "a:b:c".
    EXPECT_STREQ("a:b:c", FormatClassIdentifier(EngineString("a"), EngineString("b"), EngineString("c")).c_str());
    EXPECT_EQ(nullptr, FindClassByIdentifier(EngineString()));
}

namespace
{
// Shared at file level because the table entry is a plain function pointer and has no place for a
// capture. The record outlives a test, so each test clears it before it registers anything.
std::vector<std::pair<std::string, const void*>> s_Registered;

void RecordInternalCall(const char* name, const void* function)
{
    s_Registered.emplace_back(name, function);
}

// Only the addresses of these two functions are used, as values to recognise in the record.
void GetTime() {}
void GetDeltaTime() {}

// The names end in a null and the functions do not. The arrays pair up by index, so the name list
// alone marks the end and both must be extended together.
const char* const kTimeNames[] = {"KavriEngine.Time::get_time", "KavriEngine.Time::get_deltaTime", nullptr};
const void* const kTimeFunctions[] = {reinterpret_cast<const void*>(&GetTime), reinterpret_cast<const void*>(&GetDeltaTime)};

// It has no parameters, so it can be called directly and also be installed as a core group through
// SetCoreInternalCallGroup.
void RegisterTimeGroup()
{
    RegisterInternalCallTable(kTimeNames, kTimeFunctions);
}
}

// The recorder takes the place of the runtime's registration entry, so s_Registered holds what a
// runtime would be handed, in the order of the calls.
TEST(ScriptingInternalCalls, GroupTableRegistersEachPairInOrderAndRepeatsAreHandedOn)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = RecordInternalCall;
    s_Registered.clear();
    RegisterTimeGroup();
    ASSERT_EQ(2u, s_Registered.size());
    EXPECT_EQ("KavriEngine.Time::get_time", s_Registered[0].first);
    EXPECT_EQ(reinterpret_cast<const void*>(&GetTime), s_Registered[0].second);
    EXPECT_EQ("KavriEngine.Time::get_deltaTime", s_Registered[1].first);
    // A single registration of a name already registered is passed on again.
    RegisterInternalCall("KavriEngine.Time::get_time", reinterpret_cast<const void*>(&GetDeltaTime));
    // Duplicates are not filtered: the name of entry 0 arrives again as entry 2, this time with
    // the other function.
    ASSERT_EQ(3u, s_Registered.size());
    EXPECT_EQ("KavriEngine.Time::get_time", s_Registered[2].first);
}

TEST(ScriptingInternalCalls, TheRegistrationPassHandsTheCoreGroupsToTheRuntime)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = RecordInternalCall;
    s_Registered.clear();
    // The group has to be installed before the pass runs. It goes back to null right afterwards,
    // so a later pass in the same process doesn't hand out the test's own functions.
    SetCoreInternalCallGroup(kCoreInternalCallsTime, RegisterTimeGroup);
    RegisterAllInternalCalls();
    SetCoreInternalCallGroup(kCoreInternalCallsTime, nullptr);
    // Groups the engine installs itself (the script component's) are handed on as well.
    size_t time = 0;
    // Other groups share the record, so the entry is searched for and not expected at a fixed
    // index. If the name is absent, the loop ends with time equal to the size.
    while (time < s_Registered.size() && s_Registered[time].first != "KavriEngine.Time::get_time")
        ++time;
    // Comparing time + 1 covers two failures at once: a missing name, where time equals the size,
    // and a name in last place, where no entry follows it to be read below.
    ASSERT_LT(time + 1, s_Registered.size());
    EXPECT_EQ("KavriEngine.Time::get_deltaTime", s_Registered[time + 1].first);
    bool scriptComponent = false;
    for (const auto& pair : s_Registered)
        scriptComponent = scriptComponent || pair.first == "KavriEngine.MonoBehaviour::StartCoroutine_Auto_Internal";
    EXPECT_TRUE(scriptComponent);
}

// A worker that asks for the table must still get a valid reference, but to one with empty slots,
// and its request must not cause the table to be built.
TEST(CoreScriptingClasses, WorkerThreadsNeverBuildTheTable)
{
    // With a table already built, neither the null slot nor the final HasCoreScriptingClasses()
    // check would say anything about the worker's call.
    if (HasCoreScriptingClasses())
        GTEST_SKIP() << "a table already exists in this process";
    const CoreScriptingClasses* seen = nullptr;
    // Only the address leaves the thread, and join() completes before it is read. The object
    // behind the reference therefore has to outlive the worker.
    std::thread worker([&seen] { seen = &GetCoreScriptingClasses(); });
    worker.join();
    ASSERT_NE(nullptr, seen);
    EXPECT_EQ(nullptr, seen->object);
    EXPECT_FALSE(HasCoreScriptingClasses());
}

TEST(CoreScriptingClasses, WithoutARuntimeTheMainThreadNeitherBuildsNorReports)
{
    if (HasCoreScriptingClasses())
        GTEST_SKIP() << "a table already exists in this process";
    ScopedMonoFunctionTable runtime;
    ClearMonoFunctionTable(g_MonoFunctions);
    LogTestCapture capture;
    // The getter returns a reference even with nothing bound, so callers can read a member and
    // test it for null.
    EXPECT_EQ(nullptr, GetCoreScriptingClasses().applicationCallLogCallback);
    EXPECT_FALSE(HasCoreScriptingClasses());
    // A missing runtime is an ordinary state for this call, so it must not log anything.
    EXPECT_TRUE(capture.listened.empty());
}

// Views the structure as a flat array of pointers and pins five members to their indexes.
// Inserting one member before object, for instance, would move it from slot 101 to 102 and fail
// here.
TEST(CoreScriptingClasses, SlotsLieInListOrder)
{
    CoreScriptingClasses table = {};
    // Only addresses are compared; no slot is read through the converted pointer.
    const void* const* slots = reinterpret_cast<const void* const*>(&table);
    EXPECT_EQ(static_cast<const void*>(&table.underscoreAndroidJNIHelper), static_cast<const void*>(&slots[0]));
    EXPECT_EQ(static_cast<const void*>(&table.applicationCallLogCallback), static_cast<const void*>(&slots[3]));
    EXPECT_EQ(static_cast<const void*>(&table.managedStreamHelpersManagedStreamRead), static_cast<const void*>(&slots[91]));
    EXPECT_EQ(static_cast<const void*>(&table.object), static_cast<const void*>(&slots[101]));
    EXPECT_EQ(static_cast<const void*>(&table.yieldInstruction), static_cast<const void*>(&slots[173]));
}

// Each operation must return its neutral result, such as null, 0, false or an empty string, and
// not call through an empty table entry.
TEST(ScriptingAPI, WithoutARuntimeEverythingIsInert)
{
    ScopedMonoFunctionTable runtime;
    ClearMonoFunctionTable(g_MonoFunctions);
    EXPECT_FALSE(IsManagedRuntimeBound());
    EXPECT_EQ(nullptr, NewManagedString("text"));
    EXPECT_EQ(nullptr, NewManagedString(""));
    EXPECT_TRUE(ManagedStringToString(nullptr).empty());
    EXPECT_EQ(0, GetManagedStringLength(nullptr));
    EXPECT_EQ(nullptr, GetCorlibImage());
    EXPECT_EQ(nullptr, FindManagedClassInImage(nullptr, "KavriEngine", "Object"));
    EXPECT_EQ(nullptr, FindManagedClass("KavriEngine.dll", "KavriEngine", "Object"));
    EXPECT_EQ(nullptr, LivenessCalculationBegin(nullptr, 1, nullptr, nullptr, nullptr, nullptr));
    // Any address that isn't null will do as the object, so the 0 comes from the missing runtime
    // and not from a null argument.
    EXPECT_EQ(0, GetManagedObjectInstanceSize(&runtime));
    CollectManagedGarbage(0);
    // Measured against its starting value, since the test can't assume that nothing incremented
    // the counter before. Unlike the operations above, the counter works without a runtime.
    const int before = GetMonoCounter();
    IncrementMonoCounter();
    EXPECT_EQ(before + 1, GetMonoCounter());
}

namespace
{
// A fake class with a list of methods; each method has a name, a parameter count and a
// parameter type list. Handles are the addresses of the records.
struct FakeMethod
{
    const char* name;
    // Opaque handles from FakeType, compared by address and not read.
    std::vector<MonoType*> parameters;
};

struct FakeRuntimeState
{
    // Method handles are addresses of these elements, so the list must be complete before a handle
    // is taken; growing it later could move the records.
    std::vector<FakeMethod> methods;
    // When false, mono_thread_current returns null, which is how the fake presents a thread that
    // isn't attached.
    bool threadAttached = true;
    std::vector<std::pair<MonoMethod*, void*>> invoked;
    std::vector<void*> freed;
};

// The installed entries capture nothing and reach the state through this pointer. It refers to a
// local of the running test, so each test or row that makes a new state has to call
// InstallFakeMethods again.
FakeRuntimeState* s_Fake = nullptr;
int s_FakeDomain;
int s_FakeClass;
int s_FakeThread;

// The caller starts with a null iterator and passes it back each time. Here the iterator's own
// storage holds the next index, so null reads as index 0. A class with three methods yields
// records 0, 1 and 2, then null on every further call.
MonoMethod* FakeGetMethods(MonoClass*, void** iterator)
{
    size_t& index = reinterpret_cast<size_t&>(*iterator);
    if (index >= s_Fake->methods.size())
        return nullptr;
    return reinterpret_cast<MonoMethod*>(&s_Fake->methods[index++]);
}

// Accepts method and signature handles alike, because the signature entry below returns the
// method's own address.
FakeMethod& AsFake(void* handle) { return *static_cast<FakeMethod*>(handle); }

void InstallFakeMethods(FakeRuntimeState& state)
{
    s_Fake = &state;
    g_MonoFunctions.mono_domain_get = [] { return reinterpret_cast<MonoDomain*>(&s_FakeDomain); };
    g_MonoFunctions.mono_object_get_class = [](MonoObject*) { return reinterpret_cast<MonoClass*>(&s_FakeClass); };
    g_MonoFunctions.mono_class_get_methods = FakeGetMethods;
    g_MonoFunctions.mono_method_get_name = [](MonoMethod* method) { return AsFake(method).name; };
    // The signature handle is the method record itself.
    g_MonoFunctions.mono_method_signature = [](MonoMethod* method) { return reinterpret_cast<MonoMethodSignature*>(method); };
    g_MonoFunctions.mono_signature_get_param_count = [](MonoMethodSignature* signature) {
        return uint32_t(AsFake(signature).parameters.size());
    };
    // The same iterator scheme as in FakeGetMethods, with the index counting the parameters of one
    // signature.
    g_MonoFunctions.mono_signature_get_params = [](MonoMethodSignature* signature, void** iterator) -> MonoType* {
        size_t& index = reinterpret_cast<size_t&>(*iterator);
        const std::vector<MonoType*>& parameters = AsFake(signature).parameters;
        return index < parameters.size() ? parameters[index++] : nullptr;
    };
    g_MonoFunctions.mono_thread_current = [] {
        return s_Fake->threadAttached ? reinterpret_cast<MonoThread*>(&s_FakeThread) : nullptr;
    };
    // Records the method and its target but leaves the exception slot as it was, so whatever a
    // test finds in the slot was put there by the calling code.
    g_MonoFunctions.mono_runtime_invoke = [](MonoMethod* method, void* object, void**, MonoObject**) -> MonoObject* {
        s_Fake->invoked.emplace_back(method, object);
        return nullptr;
    };
    // Records the pointer and releases nothing, since the text handed out in the enum test is a
    // static array.
    g_MonoFunctions.mono_kavri_g_free = [](void* text) { s_Fake->freed.push_back(text); };
}

// Takes 0 to 3. The same index gives the same pointer on every call, so expected and actual types
// can be compared by identity.
MonoType* FakeType(int index)
{
    static int types[4];
    return reinterpret_cast<MonoType*>(&types[index]);
}
}

// The runtime offers parameters only through an iterator, so reaching index 2 takes three steps. A
// negative index, or one past the last parameter, must give null.
TEST(ScriptingAPI, ParameterTypesStepTheRuntimeIterator)
{
    ScopedMonoFunctionTable runtime;
    FakeRuntimeState state;
    state.methods = {{"Move", {FakeType(0), FakeType(1), FakeType(2)}}};
    InstallFakeMethods(state);
    MonoMethod* method = reinterpret_cast<MonoMethod*>(&state.methods[0]);
    const std::pair<int, MonoType*> cases[] = {
        {-1, nullptr}, {0, FakeType(0)}, {1, FakeType(1)}, {2, FakeType(2)}, {3, nullptr}, {10, nullptr}};
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(expected, GetManagedMethodParameterType(method, index)) << "index " << index;
}

TEST(ScriptingAPI, DefaultConstructorRunsOnlyTheOwnParameterlessCtorOnAnAttachedThread)
{
    struct Case
    {
        const char* label;
        std::vector<FakeMethod> methods;
        bool attached;
        int invokedIndex; // -1: nothing runs
        // True where the search ends without a match: the caller's slot is set to null although
        // nothing ran.
        bool exceptionCleared;
        bool reportsUnattached;
    };
    // ".cto" and ".ctorX" rule out prefix matches in both directions, so the third row runs index
    // 2. The fourth passes over the constructor with a parameter and runs index 1, not 2. The last
    // row has a fitting constructor, so only the detached thread can hold it back.
    const Case cases[] = {
        {"only a one-parameter ctor", {{".ctor", {FakeType(0)}}, {"Update", {}}}, true, -1, true, false},
        {"no ctor at all", {{"Start", {}}}, true, -1, true, false},
        {"name must match exactly", {{".cto", {}}, {".ctorX", {}}, {".ctor", {}}}, true, 2, false, false},
        {"first parameterless ctor wins", {{".ctor", {FakeType(1)}}, {".ctor", {}}, {".ctor", {}}}, true, 1, false, false},
        {"unattached thread runs nothing", {{".ctor", {}}}, false, -1, false, true},
    };
    int objectStorage = 0;
    MonoObject* object = reinterpret_cast<MonoObject*>(&objectStorage);
    for (const Case& c : cases)
    {
        ScopedMonoFunctionTable runtime;
        FakeRuntimeState state;
        // The expected handle is the address of an element in this copy, not in the case's own
        // list, because the fake hands out addresses from the state.
        state.methods = c.methods;
        state.threadAttached = c.attached;
        InstallFakeMethods(state);
        LogTestCapture capture;
        // A marker that isn't null and isn't a real exception, so a slot that was cleared can be
        // told from one left alone.
        MonoObject* sentinel = reinterpret_cast<MonoObject*>(&s_FakeThread);
        MonoObject* exception = sentinel;
        InvokeDefaultConstructor(object, &exception);
        if (c.invokedIndex < 0)
            EXPECT_TRUE(state.invoked.empty()) << c.label;
        else
        {
            ASSERT_EQ(1u, state.invoked.size()) << c.label;
            EXPECT_EQ(reinterpret_cast<MonoMethod*>(&state.methods[c.invokedIndex]), state.invoked[0].first) << c.label;
            EXPECT_EQ(static_cast<void*>(object), state.invoked[0].second) << c.label;
        }
        // A failed search clears the slot and an unattached thread leaves the marker in it. Where
        // a constructor ran, the slot is not checked.
        if (c.exceptionCleared)
        {
            EXPECT_EQ(nullptr, exception) << c.label;
        }
        else if (c.invokedIndex < 0)
        {
            EXPECT_EQ(sentinel, exception) << c.label;
        }
        // Searching for the phrase in all printed text ignores whatever surrounds it. Rows on an
        // attached thread must not print it, including those that find no constructor.
        const bool reported = capture.AllPrinted().find("Thread is not attached to scripting runtime") != std::string::npos;
        EXPECT_EQ(c.reportsUnattached, reported) << c.label;
    }
}

// The runtime's type name is text the caller has to free, while the field and class names are not.
// One free is therefore expected, and of exactly the pointer that mono_type_get_name returned.
TEST(ScriptingAPI, UnsupportedEnumMessageNamesTypeFieldAndClassAndFreesTheTypeName)
{
    ScopedMonoFunctionTable runtime;
    FakeRuntimeState state;
    InstallFakeMethods(state);
    // Static storage lets the lambdas below use typeName and parentStorage without a capture,
    // which they need to convert to plain function pointers.
    static char typeName[] = "Game.Weird";
    static int fieldStorage, parentStorage;
    g_MonoFunctions.mono_field_get_type = [](MonoClassField*) { return FakeType(3); };
    g_MonoFunctions.mono_class_from_mono_type = [](MonoType*) { return reinterpret_cast<MonoClass*>(&s_FakeClass); };
    g_MonoFunctions.mono_class_get_type = [](MonoClass*) { return FakeType(3); };
    g_MonoFunctions.mono_type_get_name = [](MonoType*) { return typeName; };
    g_MonoFunctions.mono_field_get_name = [](MonoClassField*) { return "mode"; };
    g_MonoFunctions.mono_field_get_parent = [](MonoClassField*) { return reinterpret_cast<MonoClass*>(&parentStorage); };
    g_MonoFunctions.mono_class_get_name = [](MonoClass*) { return "Player"; };
    const EngineString message = FormatUnsupportedEnumTypeMessage(reinterpret_cast<MonoClassField*>(&fieldStorage));
    EXPECT_STREQ("Unsupported enum type 'Game.Weird' used for field 'mode' in class 'Player'", message.c_str());
    ASSERT_EQ(1u, state.freed.size());
    EXPECT_EQ(static_cast<void*>(typeName), state.freed[0]);
}

TEST(ScriptingAPI, AddedOperationsAreInertWithoutARuntime)
{
    ScopedMonoFunctionTable runtime;
    ClearMonoFunctionTable(g_MonoFunctions);
    // Supplies handles that aren't null, so the neutral results below come from the missing
    // runtime and not from null arguments.
    int storage[4] = {};
    MonoObject* object = reinterpret_cast<MonoObject*>(storage);
    EXPECT_EQ(nullptr, BoxBoolean(true));
    EXPECT_EQ(nullptr, BoxInt32(7));
    EXPECT_EQ(nullptr, BoxUInt32(7u));
    EXPECT_EQ(nullptr, BoxManagedValue(reinterpret_cast<MonoClass*>(storage), storage));
    EXPECT_EQ(nullptr, NewManagedArray2D(reinterpret_cast<MonoClass*>(storage), 4, 2, 3));
    EXPECT_EQ(nullptr, NewManagedArray3D(reinterpret_cast<MonoClass*>(storage), 4, 2, 3, 4));
    EXPECT_EQ(nullptr, GetClassOfSystemType(object));
    EXPECT_EQ(nullptr, GetClassOfSystemType(nullptr));
    EXPECT_EQ(nullptr, GetSystemTypeOfClass(reinterpret_cast<MonoClass*>(storage)));
    EXPECT_EQ(nullptr, GetUserDataOfSystemType(object));
    EXPECT_EQ(0, GetValueTypeSizeOfSystemType(object));
    EXPECT_EQ(nullptr, GetManagedMethodParameterType(reinterpret_cast<MonoMethod*>(storage), 0));
    EXPECT_EQ(nullptr, GetManagedTypeName(reinterpret_cast<MonoType*>(storage)));
    EXPECT_EQ(nullptr, GetManagedFieldParentClass(reinterpret_cast<MonoClassField*>(storage)));
    EXPECT_FALSE(ManagedFieldHasAttribute(nullptr, reinterpret_cast<MonoClassField*>(storage), nullptr));
    EXPECT_TRUE(FormatUnsupportedEnumTypeMessage(reinterpret_cast<MonoClassField*>(storage)).empty());
    // The slot must keep its value here, in contrast to a class without a fitting constructor,
    // where a bound runtime leads to a cleared slot.
    MonoObject* exception = object;
    InvokeDefaultConstructor(object, &exception);
    EXPECT_EQ(object, exception);
    // Nothing is returned to compare; the check is that both calls come back at all, with and
    // without an object.
    RunDefaultConstructor(object);
    RunDefaultConstructor(nullptr);
}

// The address is the data start plus index times element size: index 3 with 8-byte elements lies
// 24 bytes in, index 5 with 1-byte elements lies 5 bytes in. This is plain arithmetic, so it works
// with the function table cleared.
TEST(ScriptingAPI, ArrayElementsArePackedAfterTheLengthWord)
{
    ScopedMonoFunctionTable runtime;
    ClearMonoFunctionTable(g_MonoFunctions);
    alignas(8) char array[64] = {};
    const struct
    {
        uint32_t index;
        int elementSize;
        size_t offset;
    } cases[] = {{0, 4, kManagedArrayDataOffset}, {3, 8, kManagedArrayDataOffset + 24}, {5, 1, kManagedArrayDataOffset + 5}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<void*>(array + c.offset), GetManagedArrayElementAddress(array, c.index, c.elementSize)) << c.index;
    // A null array must give null and not the bare offset, which a caller's null test would let
    // through.
    EXPECT_EQ(nullptr, GetManagedArrayElementAddress(nullptr, 0, 4));
    EXPECT_EQ(nullptr, NewManagedArray(reinterpret_cast<ScriptingClass*>(array), 4, 3));
}

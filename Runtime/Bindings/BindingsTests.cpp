// The bindings without a runtime: what each call does to the engine, the log entries of script
// messages, and what the registration pass hands the runtime.
#include "Runtime/Bindings/ApplicationBindings.h"
#include "Runtime/Bindings/DebugBindings.h"
#include "Runtime/Bindings/TimeBindings.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<std::string, const void*>> s_Registered;

void RecordInternalCall(const char* name, const void* function)
{
    s_Registered.emplace_back(name, function);
}

// A managed wrapper as the bindings read it: the two header words, then the native pointer.
struct FakeWrapper
{
    void* header[2] = {nullptr, nullptr};
    Object* native = nullptr;
    MonoObject* AsManaged() { return reinterpret_cast<MonoObject*>(this); }
};
} // namespace

TEST(ApplicationBindings, QuitSetsBothFlagsAndCancelQuitClearsThem)
{
    InputQuitState& quit = GetInputQuitState();
    const InputQuitState saved = quit;
    quit.shouldQuit = false;
    quit.quitAccepted = false;
    Application_Quit();
    EXPECT_TRUE(quit.shouldQuit);
    EXPECT_TRUE(quit.quitAccepted);
    Application_CancelQuit();
    EXPECT_FALSE(quit.shouldQuit);
    EXPECT_FALSE(quit.quitAccepted);
    // Cancelling when no quit was asked for leaves the flags clear.
    Application_CancelQuit();
    EXPECT_FALSE(quit.shouldQuit);
    quit = saved;
}

TEST(DebugBindings, EachLogTypeReportsItsModeWithTheScriptFlag)
{
    struct Case
    {
        int32_t logType;
        uint32_t mode;
        LogType reported;
        const char* listened; // the text the log's listeners receive
    };
    const Case cases[] = {
        {0, 0x100 | 0x4000, kLogTypeError, "hi\n"},
        {1, 0x200000 | 0x4000, kLogTypeAssert, "Assertion failed: hi\n"},
        {2, 0x200 | 0x4000, kLogTypeWarning, "hi\n"},
        {3, 0x400 | 0x4000, kLogTypeLog, "hi\n"},
        {4, 0x20000 | 0x4000, kLogTypeException, "hi\n"},
        {5, 0x200000 | 0x4000, kLogTypeAssert, "Assertion failed: hi\n"},
        {-1, 0x200000 | 0x4000, kLogTypeAssert, "Assertion failed: hi\n"},
    };
    FakeScriptingStrings strings;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mode, ScriptLogModeOfLogType(c.logType)) << c.logType;
        EXPECT_EQ(c.reported, LogTypeFromMode(ScriptLogModeOfLogType(c.logType))) << c.logType;
        LogTestCapture capture;
        DebugLogHandler_Internal_Log(c.logType, strings.Make({'h', 'i'}, "hi"), nullptr);
        ASSERT_EQ(1u, capture.listened.size()) << c.logType;
        const CapturedListenerCall& entry = capture.listened[0];
        EXPECT_EQ(c.listened, entry.text);
        EXPECT_EQ(c.mode, entry.mode);
        EXPECT_EQ(kDebugBindingsFile, entry.file);
        EXPECT_EQ(kDebugBindingsLogLine, entry.line);
        EXPECT_EQ(0, entry.instanceID);
    }
}

TEST(DebugBindings, NullMessageLogsAnEmptyOne)
{
    FakeScriptingStrings strings;
    LogTestCapture capture;
    DebugLogHandler_Internal_Log(3, nullptr, nullptr);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("\n", capture.listened[0].text);
}

TEST(DebugBindings, ContextIDRidesAlongOnTheMainThreadOnly)
{
    FakeScriptingStrings strings;
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    Object* native = ProduceObject(&kTypeRecordEditorExtension, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, native);
    FakeWrapper bound;
    bound.native = native;
    FakeWrapper unbound;
    ScriptingStringPtr message = strings.Make({'m'}, "m");
    LogTestCapture capture;
    DebugLogHandler_Internal_Log(3, message, bound.AsManaged());
    DebugLogHandler_Internal_Log(3, message, unbound.AsManaged());
    std::thread worker([&]() { DebugLogHandler_Internal_Log(3, message, bound.AsManaged()); });
    worker.join();
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ(native->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ(0, capture.listened[1].instanceID);
    EXPECT_EQ(0, capture.listened[2].instanceID);
    DeleteObject(native);
}

TEST(TimeBindings, FrameCountIsZeroWithoutATimeManager)
{
    EXPECT_EQ(0, Time_get_frameCount());
}

TEST(Bindings, RegistrationPassHandsEveryNameWithItsFunctionOnce)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = RecordInternalCall;
    s_Registered.clear();
    RegisterAllInternalCalls();
    const std::pair<const char*, const void*> expected[] = {
        {"KavriEngine.Application::Quit", reinterpret_cast<const void*>(&Application_Quit)},
        {"KavriEngine.Application::CancelQuit", reinterpret_cast<const void*>(&Application_CancelQuit)},
        {"KavriEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log)},
        {"KavriEngine.Time::get_frameCount", reinterpret_cast<const void*>(&Time_get_frameCount)},
    };
    for (const auto& pair : expected)
    {
        int found = 0;
        for (const auto& registered : s_Registered)
            if (registered.first == pair.first)
            {
                ++found;
                EXPECT_EQ(pair.second, registered.second) << pair.first;
            }
        EXPECT_EQ(1, found) << pair.first;
    }
}

TEST(Bindings, RegistrarsDoNothingWithoutARuntime)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = nullptr;
    RegisterApplicationBindings();
    RegisterDebugLogHandlerBindings();
    RegisterTimeBindings();
}

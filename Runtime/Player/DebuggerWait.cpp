// The debugger waits: the dialog runs on a thread of its own while the main thread waits for it.
#include "Runtime/Player/DebuggerWait.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

#include <cstdlib>

static const char kAttachEnvironmentVariable[] = "KAVRI_GIVE_CHANCE_TO_ATTACH_DEBUGGER";

static bool s_NativeWaitDone = false;
static bool s_ManagedWaitDone = false;
static int s_NativeDecision = -1;
static MessageToolFunction s_MessageTool = nullptr;

int ShowMessageWithTool(const char* text)
{
    if (s_MessageTool != nullptr)
        return s_MessageTool(text);
    dynamic_array<EngineString> arguments(kMemDefault);
    arguments.push_back(EngineString("--info"));
    arguments.push_back(EngineString("--title=Debug"));
    arguments.push_back(Format("--text=%s", text));
    LaunchApplication(EngineString("zenity"), arguments, false, true);
    return 0;
}

void SetMessageToolFunctionForTests(MessageToolFunction function)
{
    s_MessageTool = function;
}

void ResetDebuggerWaitForTests()
{
    s_NativeWaitDone = false;
    s_ManagedWaitDone = false;
    s_NativeDecision = -1;
}

static bool DecideWait(const char* key)
{
    if (getenv(kAttachEnvironmentVariable) != nullptr)
        return true;
    if (BootConfigHasKey(key))
        return ParseBootConfigBool(BootConfigGetValue(key, 0), false);
    return false;
}

static void* MessageThreadEntry(void* text)
{
    ShowMessageWithTool(static_cast<const char*>(text));
    return nullptr;
}

void WaitForNativeDebugger()
{
    if (s_NativeWaitDone)
        return;
    if (s_NativeDecision == -1)
        s_NativeDecision = DecideWait("wait-for-native-debugger") ? 1 : 0;
    if (s_NativeDecision == 0 && getenv(kAttachEnvironmentVariable) == nullptr)
        return;

    static char text[] = "You can attach a native debugger now if you want";
    Thread thread;
    thread.Run(MessageThreadEntry, text);
    thread.WaitForExit(false);
    s_NativeWaitDone = true;
}

void WaitForManagedDebugger()
{
    if (s_ManagedWaitDone)
        return;
    if (!DecideWait("wait-for-managed-debugger"))
        return;

    static char text[] = "You can attach a managed debugger now if you want";
    Thread thread;
    thread.Run(MessageThreadEntry, text);
    while (thread.IsRunning())
        Thread::Sleep(0.1);
    thread.WaitForExit(false);
    s_ManagedWaitDone = true;
}

// The runtime test harness: data folder, runtime start through the bound table, the test
// internal calls, counting wrappers.
#include "Runtime/Testing/MonoTestRuntime.h"

#include "KavriManagedRuntimeFiles.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/RootDomain.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/DynamicLibrary.h"
#include "Runtime/Testing/TestSupport.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/ManagedRuntimeLayout.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Managed code can call TestLogAdd from any thread the runtime runs, so the lines are touched only
// under this lock. The captured runtime output has a lock of its own, and no function here holds
// both.
std::mutex g_TestLogMutex;
std::vector<std::string> g_TestLogLines;
std::mutex g_RuntimeOutputMutex;
std::string g_RuntimeOutput;

// What the runtime prints through its print function, kept for the tests to read.
int CaptureRuntimeOutput(const char* format, va_list arguments)
{
    // Text beyond 4095 characters is cut to fit the buffer. The returned length is vsnprintf's,
    // which counts the uncut text.
    char buffer[4096];
    const int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    std::lock_guard<std::mutex> lock(g_RuntimeOutputMutex);
    g_RuntimeOutput += buffer;
    return length;
}

// The engine start's console lines, recorded and passed on.
std::vector<std::string>* g_StartConsoleLines = nullptr;
// Listens only while g_StartConsoleLines points at a list, and records only console-type lines.
// Returning true for every line leaves the normal printing in place.
bool RecordStartConsoleLine(LogType logType, const char* format, va_list arguments)
{
    if (g_StartConsoleLines != nullptr && logType == kLogTypeConsole)
    {
        char buffer[4096];
        // vsnprintf uses up the argument list it is given. Formatting from a copy leaves the
        // original readable for whoever prints the line next.
        va_list copy;
        va_copy(copy, arguments);
        vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        g_StartConsoleLines->push_back(buffer);
    }
    return true;
}

// The host provider's callback takes no arguments, so the folder reaches it through this global.
// StartThroughEngine fills it before installing the callback.
std::string g_HarnessRuntimeFolder;
EngineString HarnessRuntimeFolder()
{
    return EngineString(g_HarnessRuntimeFolder.c_str());
}

// After the bind, before the root domain: the runtime's own output is captured from the start.
bool CaptureRuntimeOutputAfterBind()
{
    // Goes through g_MonoFunctions, the same table the harness sees as m_Table. It is handed to
    // InitializeScriptingRuntime as a callback because the entry can be called only once the
    // engine has bound the table.
    g_MonoFunctions.mono_kavri_set_vprintf_func(CaptureRuntimeOutput);
    return true;
}

void ReportMissingFunction(const char* name, void* userData)
{
    // userData is the list that Start passes to BindMonoFunctionTable, so each unresolved name
    // ends up in m_MissingFunctions.
    static_cast<std::vector<std::string>*>(userData)->push_back(name);
}

// KavriEngine.TestLog::Add(string)
void TestLogAdd(MonoString* line)
{
    // The text is converted before the lock is taken, so the lock covers only the append. It is
    // released again before LogString, so a log hook that reads the test log cannot block on a
    // mutex this thread already holds.
    const std::string text = MonoTestRuntime::Get().ToUTF8(line);
    {
        std::lock_guard<std::mutex> lock(g_TestLogMutex);
        g_TestLogLines.push_back(text);
    }
    LogString(text.c_str());
}

// KavriTest.CallCostFixture::EmptyInternalCall(): the cost of a call from managed code into C.
void EmptyInternalCall()
{
}

// Registered in the module callback list the domain start runs, as the engine's modules are.
void RegisterTestInternalCalls()
{
    // An internal call is registered under "Namespace.Class::Method", which must match the managed
    // declaration exactly. A renamed fixture class or method needs the same change here.
    const MonoFunctionTable& table = MonoTestRuntime::Get().Table();
    table.mono_add_internal_call("KavriEngine.TestLog::Add", reinterpret_cast<const void*>(&TestLogAdd));
    table.mono_add_internal_call("KavriTest.CallCostFixture::EmptyInternalCall", reinterpret_cast<const void*>(&EmptyInternalCall));
}

// Counting wrappers, one per table entry, generated from the list.
enum MonoFunctionListIndex : int
{
// Expanding the same list for the enum, the wrappers and the wrapper array gives a function one
// position in all of them. A counter can therefore use a single index for its count, its saved
// original and its wrapper.
#define KAVRI_MONO_INDEX_ENTRY(ret, name, params, args) kMonoListIndex_##name,
    KAVRI_MONO_FUNCTIONS(KAVRI_MONO_INDEX_ENTRY)
#undef KAVRI_MONO_INDEX_ENTRY
};

std::atomic<int> g_CallCounts[kMonoFunctionCount];
// Holds the runtime's real function for an entry while a MonoCallCounter has replaced it. Entries
// that were never counted stay null, so a wrapper may run only after its original has been saved
// here.
MonoFunctionTable g_CountedOriginals = {};

// The wrapper has the exact signature of the entry it replaces, so callers need no change. The
// count is atomic because the runtime may be called from several threads at once, and it rises
// before the call is forwarded, so a call that does not return normally is still counted.
#define KAVRI_MONO_COUNTING_ENTRY(ret, name, params, args)                 \
    ret KavriCounting_##name params                                        \
    {                                                                      \
        g_CallCounts[kMonoListIndex_##name].fetch_add(1);                  \
        return g_CountedOriginals.name args;                               \
    }
KAVRI_MONO_FUNCTIONS(KAVRI_MONO_COUNTING_ENTRY)
#undef KAVRI_MONO_COUNTING_ENTRY

void* const kCountingWrappers[kMonoFunctionCount] = {
#define KAVRI_MONO_WRAPPER_ENTRY(ret, name, params, args) reinterpret_cast<void*>(&KavriCounting_##name),
    KAVRI_MONO_FUNCTIONS(KAVRI_MONO_WRAPPER_ENTRY)
#undef KAVRI_MONO_WRAPPER_ENTRY
};
} // namespace

MonoTestRuntime& MonoTestRuntime::Get()
{
    static MonoTestRuntime runtime;
    return runtime;
}

// Builds the data folder, then either hands over to StartThroughEngine or loads the library, binds
// the table, creates the root domain and opens the assemblies itself. Each failure leaves its
// reason in m_StartError. Up to the root domain a failure returns false; after it the result is
// true, because a runtime exists and has to be shut down.
bool MonoTestRuntime::Start(const MonoTestScenario& scenario)
{
    if (!m_Scratch.Create("kavri-mono-test-"))
    {
        m_StartError = "cannot create a scratch folder";
        return false;
    }
    m_DataFolder = m_Scratch.Full("Game_Data");

    GameDescription description;
    description.scripting.enabled = true;
    if (scenario.loadFixtures)
    {
        description.scripting.assemblies.push_back(KAVRI_MANAGED_TEST_FIXTURES);
        description.scripting.assemblies.push_back(KAVRI_MANAGED_TEST_EDITOR_FIXTURES);
    }
    std::string error;
    if (!BuildDataFolder(description, m_DataFolder, error))
    {
        m_StartError = "the data builder failed: " + error;
        return false;
    }

    // With the runtime folder "Mono" this gives <scratch>/Game_Data/Mono/x86/<libraryFile>. It is
    // set before the two ways of starting part, since both need it.
    m_LibraryPath = m_DataFolder + "/" + scenario.runtimeFolder + "/x86/" + scenario.libraryFile;
    if (scenario.startThroughEngine)
        return StartThroughEngine(scenario, m_DataFolder + "/Managed");
    // Global, as the player loads it: the runtime's native helper (libmono-native.so), which the
    // class library loads later, binds to the runtime's exports and finds them only so.
    m_Library = LoadDynamicLibrary(EngineString(m_LibraryPath.c_str()), true);
    if (m_Library == nullptr)
    {
        m_StartError = "cannot load " + m_LibraryPath;
        return false;
    }
    m_MissingFunctions.clear();
    // The result is the number of entries that could not be found. One missing function is enough
    // to stop the start, as later code calls through the table without checking entries for null.
    if (BindMonoFunctionTable(m_Table, m_Library, ReportMissingFunction, &m_MissingFunctions) != 0)
    {
        m_StartError = "the runtime library lacks " + std::to_string(m_MissingFunctions.size()) + " functions, the first " + m_MissingFunctions[0];
        return false;
    }

    m_Table.mono_kavri_set_vprintf_func(CaptureRuntimeOutput);

    // As the player sets the runtime up: the managed folder is where assemblies are searched and
    // the class library is found; the runtime folder's "etc" holds its configuration.
    const std::string managed = m_DataFolder + "/Managed";
    const std::string config = m_DataFolder + "/" + scenario.runtimeFolder + "/etc";
    m_Table.mono_set_dirs(managed.c_str(), config.c_str());
    m_Table.mono_config_parse(nullptr);
    // The call takes a list of folders separated by null characters and ended by an empty one. A
    // single folder therefore needs explicit terminators inside the string: "<data>/Managed", a
    // null, and another null.
    std::string searchPath = managed;
    searchPath.push_back('\0');
    searchPath.push_back('\0');
    m_Table.mono_set_assemblies_path_null_separated(searchPath.c_str());
    // The runtime's own format, which mcs writes.
    constexpr KavriMonoDebugFormat kMonoDebugFormatMono = 1;
    if (scenario.debugInformation)
        m_Table.mono_debug_init(kMonoDebugFormatMono);
    m_Domain = m_Table.mono_jit_init_version("Kavri Root Domain", scenario.runtimeVersion);
    if (m_Domain == nullptr)
    {
        m_StartError = "the root domain was not created";
        return false;
    }
    // The callback list belongs to the process and may already hold the function, hence the check
    // before registering. This path does not go through the engine's domain start, so it has to
    // invoke the list itself, and does so before any assembly is opened.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (!callbacks.registerInternalCalls.IsRegistered(RegisterTestInternalCalls))
        callbacks.registerInternalCalls.Register(RegisterTestInternalCalls);
    callbacks.registerInternalCalls.Invoke();

    struct AssemblyToLoad
    {
        const char* name;
        MonoImage** image;
    };
    // The order matters: the engine assembly and the core module come before the fixtures. The
    // loop stops at the first failure, so the images after it stay null.
    const AssemblyToLoad assemblies[] = {
        {kEngineAssemblyNames[0], &m_EngineImage},
        {kEngineAssemblyNames[1], &m_CoreModuleImage},
        {"KavriTestFixtures.dll", &m_FixturesImage},
        {"KavriTestEditorFixtures.dll", &m_EditorFixturesImage},
    };
    for (const AssemblyToLoad& assembly : assemblies)
    {
        // The fixtures are recognised by the member they fill, not by name. Without loadFixtures
        // the builder was not asked for them, so trying to open them would report a false start
        // error.
        if (!scenario.loadFixtures && (assembly.image == &m_FixturesImage || assembly.image == &m_EditorFixturesImage))
            continue;
        const std::string path = managed + "/" + assembly.name;
        MonoAssembly* loaded = m_Table.mono_domain_assembly_open(m_Domain, path.c_str());
        *assembly.image = loaded != nullptr ? m_Table.mono_assembly_get_image(loaded) : nullptr;
        if (*assembly.image == nullptr)
        {
            m_StartError = "cannot load " + path;
            return true; // the runtime runs: the tests report what is missing
        }
    }
    return true;
}

bool MonoTestRuntime::StartThroughEngine(const MonoTestScenario& scenario, const std::string& managed)
{
    // Set before any step that can fail, because Shut chooses its clean-up by this flag.
    m_StartedThroughEngine = true;
    // The player has its file system before the runtime starts; the override folder is looked
    // for through it.
    if (!HasFileSystem())
        CreateFileSystem();
    // The builder has just written the library, so it is deleted afterwards. m_LibraryPath keeps
    // its value and is still passed to the engine, which then finds nothing there.
    if (scenario.removeRuntimeLibrary)
        unlink(m_LibraryPath.c_str());
    if (scenario.useOverrideFolder)
    {
        m_OverrideFolder = m_Scratch.Full("Override");
        mkdir(m_OverrideFolder.c_str(), 0755);
        const std::string coreModule = std::string("/") + kEngineAssemblyNames[1];
        // Both folders lie in the same scratch folder, so a rename is enough. It also fails when
        // mkdir did not create the target, so this one check covers both steps.
        if (rename((managed + coreModule).c_str(), (m_OverrideFolder + coreModule).c_str()) != 0)
        {
            m_StartError = "cannot move the core module to the override folder";
            return false;
        }
    }
    // Only the exact folder name "MonoBleedingEdge" selects the latest runtime; any other name
    // means the legacy one. It has to be set before InitializeScriptingRuntime runs.
    SetScriptingRuntimeVersion(std::string(scenario.runtimeFolder) == "MonoBleedingEdge" ? kScriptingRuntimeLatest : kScriptingRuntimeLegacy);

    // The player hands the runtime its own command line; the override option rides on it.
    m_Arguments = {"KavriRuntimeTests"};
    if (scenario.useOverrideFolder)
    {
        m_Arguments.push_back("-overrideMonoSearchPath");
        m_Arguments.push_back(m_OverrideFolder);
    }
    // The pointers refer to the characters inside m_Arguments, so they are collected only after
    // the last argument is added; a later push_back could move the strings. Both lists are members
    // so that they outlive this function.
    m_ArgumentPointers.clear();
    for (std::string& argument : m_Arguments)
        m_ArgumentPointers.push_back(argument.data());
    // Ends the list as argv ends, with a null that the count leaves out. With the override folder
    // there are 3 arguments and 4 pointers.
    m_ArgumentPointers.push_back(nullptr);
    SetupCommandLine(int(m_Arguments.size()), m_ArgumentPointers.data());

    m_RuntimeFolder = m_DataFolder + "/" + scenario.runtimeFolder + "/x86";
    g_HarnessRuntimeFolder = m_RuntimeFolder;
    // The current provider is copied, one callback is replaced and the whole is set again, so its
    // other callbacks stay as they were.
    ScriptingHostProvider host = GetScriptingHostProvider();
    host.getManagedRuntimeFolder = HarnessRuntimeFolder;
    SetScriptingHostProvider(host);

    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (!callbacks.registerInternalCalls.IsRegistered(RegisterTestInternalCalls))
        callbacks.registerInternalCalls.Register(RegisterTestInternalCalls);

    dynamic_array<EngineString> folders;
    folders.push_back(EngineString(managed.c_str()));
    const std::string config = m_DataFolder + "/" + scenario.runtimeFolder + "/etc";
    // The hook is swapped only around the engine start and put back before the result is looked
    // at, so a failed start restores it too.
    const PrintHook savedHook = GetPrintHook();
    g_StartConsoleLines = &m_StartConsoleLines;
    SetPrintHook(RecordStartConsoleLine);
    const bool started = InitializeScriptingRuntime(folders, EngineString(config.c_str()), EngineString(managed.c_str()),
        EngineString(m_LibraryPath.c_str()), int(m_Arguments.size()), m_ArgumentPointers.data(), CaptureRuntimeOutputAfterBind);
    SetPrintHook(savedHook);
    g_StartConsoleLines = nullptr;
    if (!started)
    {
        m_StartError = "the engine's runtime start failed";
        // The scenario that removes the library expects exactly this.
        if (scenario.removeRuntimeLibrary)
            m_StartError.clear();
        // When the library was removed, the failed start counts as success: Start returns true
        // with an empty error while m_Domain is still null, so IsRunning() stays false. In other
        // scenarios the failure is returned as it is.
        return scenario.removeRuntimeLibrary;
    }
    // The engine bound g_MonoFunctions, which m_Table refers to, so the harness can call the
    // runtime without binding anything itself. The domain was also created by the engine and is
    // only looked up here.
    m_Domain = m_Table.mono_get_root_domain();
    if (m_Domain == nullptr)
    {
        m_StartError = "the engine's start left no root domain";
        return false;
    }

    const std::string engine = managed + "/" + kEngineAssemblyNames[0];
    MonoAssembly* engineAssembly = m_Table.mono_domain_assembly_open(m_Domain, engine.c_str());
    m_EngineImage = engineAssembly != nullptr ? m_Table.mono_assembly_get_image(engineAssembly) : nullptr;
    if (m_EngineImage == nullptr)
    {
        m_StartError = "cannot load " + engine;
        return true;
    }
    if (!scenario.useOverrideFolder)
    {
        const std::string core = managed + "/" + kEngineAssemblyNames[1];
        MonoAssembly* coreAssembly = m_Table.mono_domain_assembly_open(m_Domain, core.c_str());
        m_CoreModuleImage = coreAssembly != nullptr ? m_Table.mono_assembly_get_image(coreAssembly) : nullptr;
    }
    else
    {
        // Only the search path can find the core module now: the facade forwards to it.
        MonoClass* object = m_Table.mono_class_from_name(m_EngineImage, "KavriEngine", "Object");
        // The class is looked up by way of the engine assembly, but its image is the one that
        // defines it. That yields the core module without naming a path, and shows that the
        // override search path worked.
        m_CoreModuleImage = object != nullptr ? m_Table.mono_class_get_image(object) : nullptr;
    }
    if (m_CoreModuleImage == nullptr)
    {
        m_StartError = "the core module was not found";
        return true;
    }
    if (scenario.loadFixtures)
    {
        const std::pair<const char*, MonoImage**> fixtures[] = {{"KavriTestFixtures.dll", &m_FixturesImage},
            {"KavriTestEditorFixtures.dll", &m_EditorFixturesImage}};
        // Runs after the engine images are known to be present. The first fixture that does not
        // load ends the start with an error, yet returns true because the runtime is running.
        for (const auto& fixture : fixtures)
        {
            const std::string path = managed + "/" + fixture.first;
            MonoAssembly* loaded = m_Table.mono_domain_assembly_open(m_Domain, path.c_str());
            *fixture.second = loaded != nullptr ? m_Table.mono_assembly_get_image(loaded) : nullptr;
            if (*fixture.second == nullptr)
            {
                m_StartError = "cannot load " + path;
                return true;
            }
        }
    }
    return true;
}

// A runtime the engine started is taken down by the engine's own clean-up, one the harness started
// by the runtime's. With no domain neither runs. Clearing m_Domain makes IsRunning() false and
// keeps a second call from cleaning up twice.
void MonoTestRuntime::Shut()
{
    if (m_StartedThroughEngine)
    {
        if (m_Domain != nullptr)
            CleanupScriptingDomain();
    }
    else if (m_Domain != nullptr)
        m_Table.mono_kavri_jit_cleanup(m_Domain);
    m_Domain = nullptr;
    // The library stays loaded: the runtime's threads and handlers may outlive the clean-up.
    m_Scratch.Remove();
}

MonoClass* MonoTestRuntime::FindClass(MonoImage* image, const char* nameSpace, const char* name) const
{
    // A null image gives a null class, and FindMethod and Invoke accept null in turn. Lookups can
    // therefore be chained, and a missing assembly surfaces as "no method to invoke" at the end.
    if (image == nullptr)
        return nullptr;
    return m_Table.mono_class_from_name(image, nameSpace, name);
}

MonoMethod* MonoTestRuntime::FindMethod(MonoClass* klass, const char* name, int parameterCount) const
{
    // Walks from the class towards its bases and stops at the first match, so a method in a
    // derived class hides one of the same name and parameter count further up. A null class skips
    // the loop.
    for (MonoClass* current = klass; current != nullptr; current = m_Table.mono_class_get_parent(current))
        if (MonoMethod* method = m_Table.mono_class_get_method_from_name(current, name, parameterCount))
            return method;
    return nullptr;
}

MonoMethod* MonoTestRuntime::FindFixtureMethod(const char* className, const char* name, int parameterCount) const
{
    return FindMethod(FindClass(m_FixturesImage, "KavriTest", className), name, parameterCount);
}

std::string MonoTestRuntime::FormatNumberWithFixture(double value, std::string* failure) const
{
    // The runtime takes a value-type argument as a pointer to the value, so the array holds the
    // address of the double. If the call fails, text is null and the result is an empty string.
    void* arguments[] = {&value};
    MonoObject* text = Invoke(FindFixtureMethod("HelperFixture", "FormatNumber", 1), nullptr, arguments, failure);
    return ToUTF8(reinterpret_cast<MonoString*>(text));
}

// A null result alone does not mean failure, since void methods and methods returning null give it
// too. failure is written only when something went wrong, so pass in an empty string and test
// that.
MonoObject* MonoTestRuntime::Invoke(MonoMethod* method, void* target, void** arguments, std::string* failure) const
{
    if (method == nullptr)
    {
        if (failure != nullptr)
            *failure = "no method to invoke";
        return nullptr;
    }
    MonoObject* exception = nullptr;
    // Because an exception slot is passed, the runtime stores an exception thrown by the managed
    // code there and returns normally. The slot must be checked before the result is used.
    MonoObject* result = m_Table.mono_runtime_invoke(method, target, arguments, &exception);
    if (exception != nullptr)
    {
        if (failure != nullptr)
            *failure = std::string(m_Table.mono_method_get_name(method)) + " threw " + DescribeException(exception);
        return nullptr;
    }
    return result;
}

MonoString* MonoTestRuntime::NewString(const char* text) const
{
    return m_Table.mono_string_new_wrapper(text);
}

std::string MonoTestRuntime::ToUTF8(MonoString* text) const
{
    if (text == nullptr)
        return std::string();
    // The runtime allocates this buffer and the caller owns it. It is copied into the result and
    // then released with the runtime's own free function, which matches its allocator.
    char* utf8 = m_Table.mono_string_to_utf8(text);
    std::string result = utf8 != nullptr ? utf8 : "";
    m_Table.mono_kavri_g_free(utf8);
    return result;
}

std::string MonoTestRuntime::DescribeException(MonoObject* exception) const
{
    if (exception == nullptr)
        return "(no exception)";
    MonoClass* klass = m_Table.mono_object_get_class(exception);
    std::string text = m_Table.mono_class_get_name(klass);
    // The search starts at the exception's own class, so an overridden Message is preferred, and
    // otherwise climbs to the base that declares it. The getter is managed code and may throw as
    // well; nested catches that, and the description is then just the type name.
    MonoMethod* getMessage = FindMethod(klass, "get_Message", 0);
    MonoObject* nested = nullptr;
    MonoObject* message = getMessage != nullptr ? m_Table.mono_runtime_invoke(getMessage, exception, nullptr, &nested) : nullptr;
    if (nested == nullptr && message != nullptr)
        text += ": " + ToUTF8(reinterpret_cast<MonoString*>(message));
    return text;
}

std::vector<std::string> MonoTestRuntime::GetTestLogLines() const
{
    // Returns a copy made under the lock, so the caller can read it while managed code goes on
    // logging.
    std::lock_guard<std::mutex> lock(g_TestLogMutex);
    return g_TestLogLines;
}

void MonoTestRuntime::ClearTestLog()
{
    std::lock_guard<std::mutex> lock(g_TestLogMutex);
    g_TestLogLines.clear();
}

std::string MonoTestRuntime::TakeRuntimeOutput()
{
    std::lock_guard<std::mutex> lock(g_RuntimeOutputMutex);
    std::string output;
    // Swapping takes the text and empties the buffer in one locked step, so output printed by
    // another thread goes either into this result or into the next one, never lost or repeated.
    output.swap(g_RuntimeOutput);
    return output;
}

MonoCallCounter::MonoCallCounter(const char* functionName) : m_Index(FindMonoFunctionIndex(functionName))
{
    // An unknown function name gives a negative index. The counter then leaves the table alone,
    // its destructor does nothing and GetCount() returns 0, so use IsValid() to tell this from a
    // function that was not called.
    if (m_Index < 0)
        return;
    MonoFunctionTable& table = MonoTestRuntime::Get().m_Table;
    g_CallCounts[m_Index].store(0);
    // The original must be saved before the wrapper goes in, or a call in between would be
    // forwarded to a null entry. Keep one live counter per function: a second would save the
    // wrapper as its own original, and the wrapper would call itself without end.
    SetMonoFunctionEntry(g_CountedOriginals, m_Index, GetMonoFunctionEntry(table, m_Index));
    SetMonoFunctionEntry(table, m_Index, kCountingWrappers[m_Index]);
}

MonoCallCounter::~MonoCallCounter()
{
    if (m_Index < 0)
        return;
    SetMonoFunctionEntry(MonoTestRuntime::Get().m_Table, m_Index, GetMonoFunctionEntry(g_CountedOriginals, m_Index));
}

int MonoCallCounter::GetCount() const
{
    return m_Index < 0 ? 0 : g_CallCounts[m_Index].load();
}

namespace
{
FixtureImageTable g_FixtureImageTable;

// Hands out pointers into the global lists, not copies. Changes to entries are visible through
// them, but resizing a list makes pointers handed out earlier invalid.
bool ProvideFixtureImageTable(ScriptingImageTable& table)
{
    table.names = g_FixtureImageTable.names.data();
    table.nameCount = int(g_FixtureImageTable.names.size());
    table.images = g_FixtureImageTable.images.data();
    table.imageCount = int(g_FixtureImageTable.images.size());
    return true;
}
}

FixtureImageTable& InstallFixtureImageTable(MonoImage* coreModule, const char* coreModuleName)
{
    FixtureImageTable& table = g_FixtureImageTable;
    // 49 slots give the indices 0 to 48, the last being the fixtures. Slots 2 to 47 stay empty
    // with null images. Assigning also wipes whatever an earlier test changed in the table.
    table.names.assign(49, EngineString());
    table.images.assign(49, nullptr);
    table.names[0] = EngineString("KavriEngine.dll");
    table.names[1] = EngineString(coreModuleName);
    table.names[48] = EngineString("KavriTestFixtures.dll");
    table.images[0] = MonoTestRuntime::Get().GetEngineImage();
    table.images[1] = coreModule;
    table.images[48] = MonoTestRuntime::Get().GetFixturesImage();
    SetScriptingImageTableProvider(ProvideFixtureImageTable);
    return table;
}

FixtureImageTable& GetFixtureImageTable()
{
    return g_FixtureImageTable;
}

std::vector<CapturedListenerCall> EngineReportsOf(const LogTestCapture& capture)
{
    std::vector<CapturedListenerCall> reports;
    // TestLogAdd logs from this source file, so its lines are recognised by the file name recorded
    // with the call. Renaming this file means changing the string too.
    for (const CapturedListenerCall& call : capture.listened)
        if (call.file.find("MonoTestRuntime.cpp") == std::string::npos)
            reports.push_back(call);
    return reports;
}

MonoManager* CreateFixtureScriptManager()
{
    // The runtime provider and the image table are installed before the manager is created, and
    // the common classes are filled in before the type tables are rebuilt. The caller owns the
    // returned manager and gives it back to DestroyFixtureScriptManager.
    InstallScriptingRuntimeProvider();
    InstallFixtureImageTable(MonoTestRuntime::Get().GetCoreModuleImage());
    MonoManager* manager = new MonoManager(kMemManager);
    FillCommonManagedClasses(manager->GetCommonManagedClassTable());
    manager->RebuildTypeTables();
    {
        // Lives only for this block, so what building the core classes logs is kept apart from the
        // captures a test makes later.
        LogTestCapture quiet;
        BuildCoreScriptingClasses();
    }
    return manager;
}

void DestroyFixtureScriptManager(MonoManager* manager)
{
    // Undoes the set-up in reverse: the manager goes first, while the image table and the runtime
    // provider are still installed for its destructor.
    delete manager;
    SetScriptingImageTableProvider(nullptr);
    RemoveScriptingRuntimeProvider();
}

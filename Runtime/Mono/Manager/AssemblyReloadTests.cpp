// Assembly loading and reload over a recording runtime table: the order of the runtime calls and
// console lines, the engine phase and the script phase, a corrupt game assembly, a corrupt engine
// assembly, "mono-codegen" set to ahead-of-time code; where files are looked for (the managed
// folder, the override folder and the search folders); the platform-code check and the paths of
// debug-symbol files.
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptReloadHooks.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{
// Runs assembly reloads against a fake runtime table whose entries append text to s_Calls, so a
// whole reload can be compared as a list of strings. Fake handles are pointers into s_Handles, and
// their text tells what each was made from. The fixture saves the process-wide tables and the
// command line, puts the fakes in place before each test and restores the saved ones afterwards. A
// test fills the name list, writes tiny files under "Managed", calls MonoManager, and then
// compares the calls, the images, the printed lines and the listener reports.
std::vector<std::string> s_Calls;
// Stable storage for the fake handles: each image, assembly, class and method is one string.
std::deque<std::string> s_Handles;

// Growing a deque at its end leaves references to its elements valid, where a vector would move
// the strings and break earlier handles. Two calls with the same text give two different pointers,
// so tests compare the text of handles.
void* Handle(const std::string& text)
{
    s_Handles.push_back(text);
    return &s_Handles.back();
}

// The cast is unchecked, so the pointer must have come from Handle and s_Handles must not have
// been cleared since.
const std::string& HandleText(const void* handle)
{
    return *static_cast<const std::string*>(handle);
}

// Dropping the folder keeps the expected call lists the same wherever the test root lies:
// "Managed/Game.dll" gives "Game.dll", and a path without a slash comes back whole.
std::string BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Assembly bytes: "GOOD" opens and loads, "LOAD" opens but does not load, anything else is corrupt.
void InstallRecordingRuntime(MonoFunctionTable& table)
{
    // Entries that are not assigned below stay null, so code that starts to use another runtime
    // function needs a fake for it here.
    table = MonoFunctionTable{};
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    // That is why the record and the handles are file-level variables and not fixture members.
    table.mono_image_open_from_data_with_name = [](char* data, uint32_t size, mono_bool, KavriMonoImageOpenStatus* status, mono_bool, const char* name) -> MonoImage* {
        s_Calls.push_back("open " + BaseName(name));
        // The size bounds the string, since the data need not end in a null character. The
        // comparison is exact, so a file of "GOOD" plus a newline would count as corrupt.
        const std::string bytes(data, size);
        if (bytes == "GOOD" || bytes == "LOAD")
        {
            *status = 0;
            // The file's bytes become the start of the image's text, such as "LOAD Game.dll",
            // which is how the load step below knows what to do.
            return static_cast<MonoImage*>(Handle(bytes + " " + BaseName(name)));
        }
        *status = 3;
        // A failed open hands out no image, so the recorded trace of a corrupt file is its "open"
        // line alone.
        return nullptr;
    };
    table.mono_assembly_load_from_full = [](MonoImage* image, const char*, KavriMonoImageOpenStatus* status, mono_bool) -> MonoAssembly* {
        s_Calls.push_back("load");
        // An rfind that may match only at position 0 is a prefix test.
        if (HandleText(image).rfind("LOAD", 0) == 0)
        {
            *status = 1;
            return nullptr;
        }
        *status = 0;
        return static_cast<MonoAssembly*>(Handle("assembly of " + HandleText(image)));
    };
    // The line carries no name, and the handle's text stays readable after the close. The order in
    // s_Calls is what ties a close to its open.
    table.mono_image_close = [](MonoImage*) { s_Calls.push_back("close"); };
    // The text grows at each step, from "GOOD Game.dll" to "assembly of GOOD Game.dll" to "image
    // of assembly of GOOD Game.dll". A test can thus tell an image taken from the loaded assembly
    // from the one that was opened and closed.
    table.mono_assembly_get_image = [](MonoAssembly* assembly) -> MonoImage* {
        return static_cast<MonoImage*>(Handle("image of " + HandleText(assembly)));
    };
    table.mono_security_set_core_clr_platform_callback = [](MonoCoreClrPlatformCB callback) {
        // Comparing the function's address shows that the loader registers IsPlatformCodeAssembly
        // itself and no other callback.
        s_Calls.push_back(callback == IsPlatformCodeAssembly ? "platform-callback" : "other-callback");
    };
    table.mono_security_set_mode = [](int mode) { s_Calls.push_back("security-mode " + std::to_string(mode)); };
    table.mono_verifier_set_mode = [](int mode) { s_Calls.push_back("verifier-mode " + std::to_string(mode)); };
    table.mono_kavri_socket_security_enabled_set = [](mono_bool on) { s_Calls.push_back("socket-security " + std::to_string(on)); };
    table.mono_profiler_set_events = [](int events) { s_Calls.push_back("profiler-events " + std::to_string(events)); };
    // The collection is expected to use this value, hence "gc-collect 1" in the tests.
    table.mono_gc_max_generation = []() -> int { return 1; };
    table.mono_gc_collect = [](int generation) { s_Calls.push_back("gc-collect " + std::to_string(generation)); };
    // Only the class the loader itself calls exists; the core class table's lookups find nothing.
    table.mono_class_from_name = [](MonoImage*, const char* nameSpace, const char* name) -> MonoClass* {
        if (std::strcmp(name, "ClassLibraryInitializer") != 0)
            return nullptr;
        return static_cast<MonoClass*>(Handle(std::string(nameSpace) + "." + name));
    };
    table.mono_get_corlib = []() -> MonoImage* { return nullptr; };
    // No other assembly is loaded: the type tables' module lookups find nothing.
    table.mono_assembly_foreach = [](MonoFunc, void*) {};
    // Classes without methods or bases: the table's method lookups end at once.
    table.mono_class_get_methods = [](MonoClass*, void**) -> MonoMethod* { return nullptr; };
    table.mono_class_get_parent = [](MonoClass*) -> MonoClass* { return nullptr; };
    table.mono_class_get_nested_types = [](MonoClass*, void**) -> MonoClass* { return nullptr; };
    table.mono_class_get_method_from_name = [](MonoClass* klass, const char* name, int) -> MonoMethod* {
        return static_cast<MonoMethod*>(Handle(HandleText(klass) + "::" + name));
    };
    table.mono_runtime_invoke = [](MonoMethod* method, void*, void** arguments, MonoObject** exception) -> MonoObject* {
        // The first argument, when there is one, is read as a handle, so it must come from a fake
        // such as mono_string_new_wrapper. Later arguments are not recorded.
        std::string call = "invoke " + HandleText(method);
        if (arguments != nullptr && arguments[0] != nullptr)
            call += " " + HandleText(arguments[0]);
        s_Calls.push_back(call);
        *exception = nullptr;
        return nullptr;
    };
    // The text itself is the handle, which lets the invoke line print the folder passed to
    // SetProjectFolder.
    table.mono_string_new_wrapper = [](const char* text) -> MonoString* { return static_cast<MonoString*>(Handle(text)); };
    // The table counts as bound.
    table.mono_domain_get = []() -> MonoDomain* { return static_cast<MonoDomain*>(Handle("domain")); };
}

// The core class table's two methods the reload calls.
CoreScriptingClasses MakeCoreTable()
{
    // Value initialisation leaves the other members null.
    CoreScriptingClasses table{};
    table.stackTraceUtilitySetProjectFolder = static_cast<MonoMethod*>(Handle("KavriEngine.StackTraceUtility::SetProjectFolder"));
    table.kavriSynchronizationContextInitializeSynchronizationContext =
        static_cast<MonoMethod*>(Handle("KavriEngine.KavriSynchronizationContext::InitializeSynchronizationContext"));
    return table;
}

// A plain function, so that the same address can be registered in SetUp and unregistered in
// TearDown.
void RecordList24()
{
    s_Calls.push_back("list 24");
}

void RecordList1()
{
    s_Calls.push_back("list 1");
}

void RecordHook(void* argument)
{
    // Only the presence of the argument is recorded, because its address differs from run to run.
    s_Calls.push_back(argument != nullptr ? "hook" : "hook without manager");
}

const char* const kEngineNames[2] = {"KavriEngine.dll", "KavriEngine.CoreModule.dll"};

// Owns everything that a test changes outside itself: the runtime table, the core class table, the
// command line, the hook, the two callback lists and the boot setting. TearDown gives each of them
// back, so tests do not depend on their order.
class AssemblyReload : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        // Types are registered for the whole process, so the first test to get here does it and
        // later ones find "GameObject" already present. Runtime indices are handed out after
        // registration, when the classes are known.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        m_SavedTable = g_MonoFunctions;
        InstallRecordingRuntime(g_MonoFunctions);
        s_Calls.clear();
        // This has to come before MakeCoreTable, whose method handles live in s_Handles and would
        // be left dangling by a later clear.
        s_Handles.clear();
        m_CoreTable = MakeCoreTable();
        // The table is passed by address and is therefore a member that lasts through the test.
        // The pointer that was in place before is kept for TearDown.
        m_SavedCoreTable = ReplaceCoreScriptingClassesForTests(&m_CoreTable);
        // With the test root as current directory, relative paths such as "Managed/Game.dll" lead
        // into it.
        SetCurrentDirectory(EngineString(m_Root.c_str()));
        MakeDirectory("Managed");
        CreateScriptingDomainState();
        GetEngineEventCallbacks().scriptAssembliesLoaded.Register(RecordList24);
        GetEngineEventCallbacks().didReloadScriptAssemblies.Register(RecordList1);
        SetInstalledHook(RecordHook);
        m_SavedArgc = GetCommandLineStore().argc;
        m_SavedArgv = GetCommandLineStore().argv;
    }
    void TearDown() override
    {
        // The store points into m_Arguments, which dies with the fixture, so the saved values go
        // back first.
        GetCommandLineStore().argc = m_SavedArgc;
        GetCommandLineStore().argv = m_SavedArgv;
        SetInstalledHook(nullptr);
        GetEngineEventCallbacks().scriptAssembliesLoaded.Unregister(RecordList24);
        GetEngineEventCallbacks().didReloadScriptAssemblies.Unregister(RecordList1);
        // Undoes the setting of the ahead-of-time test, since the boot config outlives the
        // fixture.
        GetBootConfig().Set("mono-codegen", nullptr);
        // The domain state goes while the recording table is still installed, mirroring its
        // creation in SetUp; the saved table returns afterwards.
        DestroyScriptingDomainState();
        ReplaceCoreScriptingClassesForTests(m_SavedCoreTable);
        g_MonoFunctions = m_SavedTable;
        FileSystemTestFixture::TearDown();
    }

    // Indices 0 and 1 the engine's, 2 to 46 modules that are not there, 47 present but never
    // loaded, 48 and up the game's.
    void FillNames(MonoManager& manager, const std::vector<std::string>& gameNames)
    {
        // A definite id lets a test check that a failure report names this manager.
        manager.SetInstanceID(9102);
        for (int i = 0; i < 48; ++i)
        {
            // The loop yields two engine names, Module2.dll to Module46.dll, then Never.dll at 47.
            // The game names that follow start at index 48, the index the tests use for Game.dll.
            std::string name = i < 2 ? kEngineNames[i] : i == 47 ? "Never.dll" : "Module" + std::to_string(i) + ".dll";
            manager.GetAssemblyNames().push_back(EngineString(name.c_str()));
        }
        for (const std::string& name : gameNames)
            manager.GetAssemblyNames().push_back(EngineString(name.c_str()));
        // The file is there and would load, so a null image at 47 shows that the index is skipped
        // and not that the file is missing.
        MakeFile("Managed/Never.dll", "GOOD");
    }

    // The store receives bare pointers. The array is kept alive in m_Arguments, but the strings
    // are not copied, so the caller's must live for as long as the command line may be read.
    void SetCommandLine(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        GetCommandLineStore().argc = static_cast<int>(m_Arguments.size());
        GetCommandLineStore().argv = m_Arguments.data();
    }

    MonoFunctionTable m_SavedTable = {};
    CoreScriptingClasses m_CoreTable{};
    const CoreScriptingClasses* m_SavedCoreTable = nullptr;
    int m_SavedArgc = 0;
    const char* const* m_SavedArgv = nullptr;
    std::vector<const char*> m_Arguments;
};

// The texts keep their line ends, so expected lines are written with "\n".
std::vector<std::string> ConsoleLines(const LogTestCapture& capture)
{
    std::vector<std::string> lines;
    for (const CapturedLine& line : capture.printed)
        lines.push_back(line.text);
    return lines;
}

// The reports of the reload itself: the core class table's lookups, which find nothing in the
// recording runtime, report on their own.
std::vector<CapturedListenerCall> ReloadReports(const LogTestCapture& capture)
{
    std::vector<CapturedListenerCall> reports;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.rfind("Unable to find ", 0) != 0)
            reports.push_back(call);
    return reports;
}

// Matches the start only, for lines whose end varies, such as the one with the elapsed time.
bool HasLineStartingWith(const LogTestCapture& capture, const std::string& start)
{
    for (const CapturedLine& line : capture.printed)
        if (line.text.rfind(start, 0) == 0)
            return true;
    return false;
}
} // namespace

TEST_F(AssemblyReload, LoadsEngineThenScriptAssembliesInOrder)
{
    MonoManager manager(kMemManager);
    FillNames(manager, {"Game.dll"});
    MakeFile("Managed/KavriEngine.dll", "GOOD");
    MakeFile("Managed/KavriEngine.CoreModule.dll", "GOOD");
    MakeFile("Managed/Game.dll", "GOOD");
    LogTestCapture capture;
    manager.ReloadAllAssemblies();

    // The reload passes this folder on with a slash added, as the SetProjectFolder entry below
    // expects.
    const std::string folder = GetCurrentDirectory().c_str();
    const std::vector<std::string> expected = {
        "hook",
        "platform-callback", "security-mode 0", "verifier-mode 0", "socket-security 0", "profiler-events 256",
        "open KavriEngine.dll", "load", "close",
        "open KavriEngine.CoreModule.dll", "load", "close",
        "invoke KavriEngine.ClassLibraryInitializer::Init",
        "gc-collect 1",
        "invoke KavriEngine.StackTraceUtility::SetProjectFolder " + folder + "/",
        // The engine assemblies stay loaded; only the script assembly is read again.
        "open Game.dll", "load", "close",
        "invoke KavriEngine.KavriSynchronizationContext::InitializeSynchronizationContext",
        "list 24", "list 1",
    };
    EXPECT_EQ(expected, s_Calls);
    // The 48 fixed names plus Game.dll make 49. The assertion stops the test before the lookups
    // below could run past the end.
    ASSERT_EQ(49u, manager.GetImages().size());
    EXPECT_EQ("image of assembly of GOOD KavriEngine.dll", HandleText(manager.GetImages()[0]));
    EXPECT_EQ("image of assembly of GOOD Game.dll", HandleText(manager.GetImages()[48]));
    // Index 47 has a file and index 2 has none, yet both are null, and neither leaves an "open"
    // line in the list above.
    EXPECT_EQ(nullptr, manager.GetImages()[47]);
    EXPECT_EQ(nullptr, manager.GetImages()[2]);

    // The reload's own lines (the table's lookup reports print too).
    std::vector<std::string> lines;
    // "Failed " and "Found " are let through on purpose: the count of two below then also shows
    // that no such line was printed.
    for (const std::string& line : ConsoleLines(capture))
        if (line.rfind("Begin ", 0) == 0 || line.rfind("- ", 0) == 0 || line.rfind("Failed ", 0) == 0 || line.rfind("Found ", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Begin MonoManager ReloadAssembly\n", lines[0]);
    // The time varies, so only the start and the length are fixed. A time of 0.012 is padded with
    // a space to six characters, and the width holds up to 99.999 seconds.
    EXPECT_EQ(0u, lines[1].rfind("- Completed reload, in ", 0));
    // "%6.3f seconds": six characters of number.
    EXPECT_EQ(std::string("- Completed reload, in ").size() + 6 + std::string(" seconds\n").size(), lines[1].size()) << lines[1];
    EXPECT_TRUE(ReloadReports(capture).empty());
}

TEST_F(AssemblyReload, CorruptGameAssemblyIsReportedAndTheReloadCompletes)
{
    struct Case
    {
        const char* bytes;
        const char* consoleLine;
        std::vector<std::string> calls;
    };
    // "junk" fails at the open, so there is no image to load or close. "LOAD" fails one step
    // later, and its image must still be closed. The two console lines differ only in the quotes
    // around the path.
    const Case cases[] = {
        {"junk", "Failed loading assembly Managed/Game.dll\n", {"open Game.dll"}},
        {"LOAD", "Failed loading assembly 'Managed/Game.dll'\n", {"open Game.dll", "load", "close"}},
    };
    for (const Case& c : cases)
    {
        // SetUp runs once for both cases, so the calls of the first must not be left for the
        // second.
        s_Calls.clear();
        MonoManager manager(kMemManager);
        FillNames(manager, {"Game.dll", "Other.dll"});
        MakeFile("Managed/KavriEngine.dll", "GOOD");
        MakeFile("Managed/KavriEngine.CoreModule.dll", "GOOD");
        MakeFile("Managed/Game.dll", c.bytes);
        MakeFile("Managed/Other.dll", "GOOD");
        LogTestCapture capture;
        // A broken game assembly gives 1 and the reload goes on, where a broken engine assembly
        // gives kReloadFailed and ends it.
        EXPECT_EQ(1, manager.ReloadAssembly(false)) << c.bytes;

        std::vector<std::string> gamePhase;
        bool inGamePhase = false;
        for (const std::string& call : s_Calls)
        {
            // Cuts out the calls that belong to Game.dll: the flag goes up at its "open" and stays
            // up, and the loop ends at the "open" of Other.dll. For "LOAD" this leaves open, load,
            // close.
            inGamePhase = inGamePhase || call == "open Game.dll";
            if (inGamePhase && call == "open Other.dll")
                break;
            if (inGamePhase)
                gamePhase.push_back(call);
        }
        EXPECT_EQ(c.calls, gamePhase) << c.bytes;
        EXPECT_EQ(nullptr, manager.GetImages()[48]);
        // The name after the broken one still loads and keeps its own index, so a failure leaves a
        // null slot and does not shift the list.
        EXPECT_NE(nullptr, manager.GetImages()[49]);
        const std::vector<std::string> lines = ConsoleLines(capture);
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), std::string(c.consoleLine))) << c.bytes;
        EXPECT_TRUE(HasLineStartingWith(capture, "- Completed reload, in ")) << c.bytes;
        ASSERT_EQ(1u, ReloadReports(capture).size()) << c.bytes;
        EXPECT_EQ("Loading script assembly \"Managed/Game.dll\" failed!\n", ReloadReports(capture)[0].text);
        EXPECT_EQ(manager.GetInstanceID(), ReloadReports(capture)[0].instanceID);
        // File and line are compared as literal values, so a change to what the loader reports
        // fails here.
        EXPECT_EQ("Runtime/Mono/MonoManager", ReloadReports(capture)[0].file);
        EXPECT_EQ(964, ReloadReports(capture)[0].line);
    }
}

TEST_F(AssemblyReload, CorruptEngineAssemblyStopsAfterTheFirstPhase)
{
    MonoManager manager(kMemManager);
    FillNames(manager, {"Game.dll"});
    MakeFile("Managed/KavriEngine.dll", "GOOD");
    MakeFile("Managed/KavriEngine.CoreModule.dll", "junk");
    MakeFile("Managed/Game.dll", "GOOD");
    LogTestCapture capture;
    // The second engine file is the broken one, so the first has already been loaded when the
    // failure occurs.
    EXPECT_EQ(MonoManager::kReloadFailed, manager.ReloadAssembly(false));

    // The first phase runs to its collection; nothing of the second phase follows.
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ("gc-collect 1", s_Calls.back());
    EXPECT_EQ(s_Calls.end(), std::find(s_Calls.begin(), s_Calls.end(), "open Game.dll"));
    EXPECT_EQ(s_Calls.end(), std::find(s_Calls.begin(), s_Calls.end(), "list 24"));
    // Even KavriEngine.dll, which loaded well, has no image afterwards: a failed engine phase
    // leaves none behind.
    for (size_t i = 0; i < manager.GetImages().size(); ++i)
        EXPECT_EQ(nullptr, manager.GetImages()[i]) << i;
    EXPECT_EQ(nullptr, manager.GetCommonManagedClassTable().enumeratorClass);
    EXPECT_FALSE(HasLineStartingWith(capture, "- Completed reload"));
    EXPECT_TRUE(HasLineStartingWith(capture, "Failed loading assembly Managed/KavriEngine.CoreModule.dll"));
    ASSERT_EQ(1u, ReloadReports(capture).size());
    EXPECT_EQ("Loading script assembly \"Managed/KavriEngine.CoreModule.dll\" failed!\n", ReloadReports(capture)[0].text);
}

TEST_F(AssemblyReload, AheadOfTimeCodeGenerationSuppressesTheLoadErrors)
{
    // Three spellings of one word, since the setting is compared without regard to case.
    for (const char* value : {"AOTGEN", "aotgen", "AotGen"})
    {
        GetBootConfig().Set("mono-codegen", value);
        s_Calls.clear();
        MonoManager manager(kMemManager);
        FillNames(manager, {"Game.dll"});
        MakeFile("Managed/KavriEngine.dll", "GOOD");
        MakeFile("Managed/KavriEngine.CoreModule.dll", "junk");
        MakeFile("Managed/Game.dll", "junk");
        LogTestCapture capture;
        // Without the error the engine phase does not count as failed either.
        EXPECT_EQ(0, manager.ReloadAssembly(false)) << value;
        EXPECT_TRUE(ReloadReports(capture).empty()) << value;
        // Only the report to the listeners is suppressed; the console line about the file is still
        // printed.
        EXPECT_TRUE(HasLineStartingWith(capture, "Failed loading assembly Managed/Game.dll")) << value;
        EXPECT_TRUE(HasLineStartingWith(capture, "- Completed reload, in ")) << value;
    }
    // Another value brings the error back for the same broken game file, so it is the value that
    // counts and not the presence of the setting.
    GetBootConfig().Set("mono-codegen", "jit");
    MonoManager manager(kMemManager);
    FillNames(manager, {"Game.dll"});
    MakeFile("Managed/KavriEngine.dll", "GOOD");
    MakeFile("Managed/KavriEngine.CoreModule.dll", "GOOD");
    MakeFile("Managed/Game.dll", "junk");
    LogTestCapture capture;
    EXPECT_EQ(1, manager.ReloadAssembly(false));
    EXPECT_EQ(1u, ReloadReports(capture).size());
}

TEST_F(AssemblyReload, SecondReloadReportsAndProceeds)
{
    MonoManager manager(kMemManager);
    FillNames(manager, {});
    MakeFile("Managed/KavriEngine.dll", "GOOD");
    MakeFile("Managed/KavriEngine.CoreModule.dll", "GOOD");
    {
        // The first reload gets a capture of its own that ends with the block, which keeps its
        // output out of the checks below.
        LogTestCapture first;
        manager.ReloadAllAssemblies();
    }
    ASSERT_EQ(48u, manager.GetImages().size());
    // Without this the count below would take in the first reload too and give 4 in place of 2.
    s_Calls.clear();
    LogTestCapture capture;
    EXPECT_EQ(0, manager.ReloadAssembly(false));
    ASSERT_GE(ReloadReports(capture).size(), 1u);
    EXPECT_EQ("Reload Assembly may not be called multiple times in the player\n", ReloadReports(capture)[0].text);
    // Released and loaded again: an exact list of 48 names loads no script assembly.
    EXPECT_EQ(2, std::count(s_Calls.begin(), s_Calls.end(), "load"));
    EXPECT_EQ(48u, manager.GetImages().size());
    EXPECT_EQ(nullptr, manager.GetAssembly(kUnusedAssemblyIndex));
}

TEST_F(AssemblyReload, NothingHappensWithoutARootDomain)
{
    // TearDown makes this call again, so it has to cope with a state that is already gone.
    DestroyScriptingDomainState();
    MonoManager manager(kMemManager);
    FillNames(manager, {});
    LogTestCapture capture;
    manager.ReloadAllAssemblies();
    // SetUp left the list empty, so this shows that not even the hook ran.
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_TRUE(capture.printed.empty());
}

TEST_F(AssemblyReload, WithoutTheOverrideEveryPathIsUnderManaged)
{
    MonoManager manager(kMemManager);
    FillNames(manager, {"Game.dll"});
    MakeDirectory("Search");
    MakeFile("Search/Game.dll", "GOOD");
    MakeFile("Managed/KavriEngine.dll", "GOOD");
    dynamic_array<EngineString> folders(kMemTempAlloc);
    // The folder holds a Game.dll, but the command line has no override option. Index 48 is
    // therefore reported as missing.
    folders.push_back(Path("Search"));
    ReplaceAssemblySearchPaths(folders);
    SetCommandLine({"player"});
    EXPECT_TRUE(manager.AssemblyFileExists(0));
    EXPECT_FALSE(manager.AssemblyFileExists(48));
    EXPECT_EQ(0, manager.GetOverrideState());
    // A path is built from the name alone, so it is returned even though no such file exists.
    EXPECT_EQ("Managed/Game.dll", std::string(manager.GetAssemblyPath(48).c_str()));
    EXPECT_EQ("Managed/KavriEngine.dll", std::string(manager.GetAssemblyPath(0).c_str()));
    // Past the list there is nothing to find.
    EXPECT_FALSE(manager.AssemblyFileExists(49));

    const AssemblyAvailabilitySet all = manager.GetAvailableAssemblies();
    // One bit for each of the 49 names, set only where a file was found and the index may be
    // loaded.
    EXPECT_EQ(49, all.GetBitCount());
    EXPECT_TRUE(all.Test(0));
    EXPECT_FALSE(all.Test(kUnusedAssemblyIndex)) << "present on disk, never loaded";
    const AssemblyAvailabilitySet engine = manager.GetAvailableEngineAssemblies(true);
    // The engine set stops before the game names, so it has 48 bits. With false it has no bit set
    // at all.
    EXPECT_EQ(48, engine.GetBitCount());
    EXPECT_TRUE(engine.Test(0));
    EXPECT_FALSE(manager.GetAvailableEngineAssemblies(false).Any());
}

TEST_F(AssemblyReload, OverrideFolderIsSearchedFirstAndTheOthersAfterIt)
{
    MakeDirectory("Override");
    MakeDirectory("Search");
    // KavriEngine.dll lies in both folders, so the path found for it shows which is tried first.
    // The core module lies only in the second, which shows that the search goes on.
    MakeFile("Override/KavriEngine.dll", "GOOD");
    MakeFile("Search/KavriEngine.CoreModule.dll", "GOOD");
    MakeFile("Search/KavriEngine.dll", "GOOD");
    // Only under "Managed": not found while the override is in force.
    MakeFile("Managed/Game.dll", "GOOD");
    dynamic_array<EngineString> folders(kMemTempAlloc);
    folders.push_back(Path("Override"));
    folders.push_back(Path("Search"));
    ReplaceAssemblySearchPaths(folders);
    const std::string overrideFolder = Full("Override");
    // The folder is a named local because the command line keeps only its character pointer, which
    // a temporary would leave dangling.
    SetCommandLine({"player", "-overrideMonoSearchPath", overrideFolder.c_str()});

    MonoManager manager(kMemManager);
    FillNames(manager, {"Game.dll"});
    manager.GetFoundFolderIndices();
    LogTestCapture capture;
    EXPECT_TRUE(manager.AssemblyFileExists(0));
    EXPECT_TRUE(manager.AssemblyFileExists(1));
    EXPECT_FALSE(manager.AssemblyFileExists(48));
    EXPECT_FALSE(manager.AssemblyFileExists(5));
    EXPECT_EQ(1, manager.GetOverrideState());
    EXPECT_EQ(Full("Override/KavriEngine.dll"), std::string(manager.GetAssemblyPath(0).c_str()));
    EXPECT_EQ(Full("Search/KavriEngine.CoreModule.dll"), std::string(manager.GetAssemblyPath(1).c_str()));
    // After a miss the path falls back to the one under "Managed".
    EXPECT_EQ("Managed/Game.dll", std::string(manager.GetAssemblyPath(48).c_str()));
    ASSERT_EQ(49u, manager.GetFoundFolderIndices().size());
    // The stored value is the position in the search list: 0 for Override, 1 for Search. Index 48
    // was asked for and missed, while index 2 was not asked for and so keeps its "not searched"
    // mark.
    EXPECT_EQ(0, manager.GetFoundFolderIndices()[0]);
    EXPECT_EQ(1, manager.GetFoundFolderIndices()[1]);
    EXPECT_EQ(MonoManager::kFolderNotFound, manager.GetFoundFolderIndices()[48]);
    EXPECT_EQ(MonoManager::kFolderNotSearched, manager.GetFoundFolderIndices()[2]);
    const std::vector<std::string> expectedLines = {
        "Found Assembly:" + Full("Override/KavriEngine.dll") + "\n",
        "Found Assembly:" + Full("Search/KavriEngine.CoreModule.dll") + "\n",
    };
    // Only hits print a line; the misses at 48 and 5 add none.
    EXPECT_EQ(expectedLines, ConsoleLines(capture));
    // A second question is answered from the stored folder, without a line; a stored miss
    // stands for the path under "Managed", which the search itself never tries.
    EXPECT_TRUE(manager.AssemblyFileExists(0));
    EXPECT_TRUE(manager.AssemblyFileExists(48));
    EXPECT_EQ(2u, capture.printed.size());
}

TEST_F(AssemblyReload, PlatformCodeIsWhatLiesInASearchFolder)
{
    MakeDirectory("Search");
    MakeDirectory("Elsewhere");
    dynamic_array<EngineString> folders(kMemTempAlloc);
    folders.push_back(Path("Search"));
    ReplaceAssemblySearchPaths(folders);
    struct Case
    {
        std::string path;
        bool platform;
    };
    // No files are created here, so the answer rests on the folder and not on the file. The second
    // path goes up and back down into Search, which means that it is resolved before the
    // comparison. A bare file name lies in no search folder.
    const Case cases[] = {
        {Full("Search/mscorlib.dll"), true},
        {Full("Search/../Search/Game.dll"), true},
        {Full("Elsewhere/Game.dll"), false},
        {Full("Missing/Game.dll"), false},
        {"Game.dll", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.platform ? 1 : 0, IsPlatformCodeAssembly(c.path.c_str())) << c.path;
    EXPECT_EQ(0, IsPlatformCodeAssembly(nullptr));
}

TEST_F(AssemblyReload, ScriptAssemblyPathsAndDebugSymbolFiles)
{
    MonoManager manager(kMemManager);
    FillNames(manager, {});
    // With exactly 48 names there is no script assembly yet, and Never.dll at index 47 does not
    // count as one.
    EXPECT_FALSE(manager.IsScriptAssemblyPath(EngineString("Managed/Never.dll")));
    manager.GetAssemblyNames().push_back(EngineString("Game.dll"));
    EXPECT_TRUE(manager.IsScriptAssemblyPath(EngineString("Managed/Game.dll")));
    // A full path to the same file is accepted as well as the relative one, while the last check
    // below shows that the case of the name matters.
    EXPECT_TRUE(manager.IsScriptAssemblyPath(EngineString((Full("Managed") + "/Game.dll").c_str())));
    EXPECT_FALSE(manager.IsScriptAssemblyPath(EngineString("Managed/KavriEngine.dll")));
    EXPECT_FALSE(manager.IsScriptAssemblyPath(EngineString("Managed/game.dll")));

    struct Case
    {
        const char* path;
        const char* mdb;
        const char* pdb;
    };
    // The ".mdb" ending is added to the whole path, while ".pdb" takes the place of ".dll", or is
    // simply added when the path has no ".dll".
    const Case cases[] = {
        {"Managed/Game.dll", "Managed/Game.dll.mdb", "Managed/Game.pdb"},
        {"Managed/Game", "Managed/Game.mdb", "Managed/Game.pdb"},
        {"A.dll/B.dll", "A.dll/B.dll.mdb", "A.pdb"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mdb, std::string(GetAssemblyMdbPath(EngineString(c.path)).c_str())) << c.path;
        EXPECT_EQ(c.pdb, std::string(GetAssemblyPdbPath(EngineString(c.path)).c_str())) << c.path;
    }
}

namespace
{
std::vector<int32_t> s_Disabled;

void RecordDisable(Object& object)
{
    s_Disabled.push_back(object.GetInstanceID());
}
} // namespace

TEST_F(AssemblyReload, DisableScriptObjectsSkipsIdsWithoutObjects)
{
    ScriptReloadProvider provider = {};
    provider.callScriptableObjectDisable = RecordDisable;
    // Handed over by address, so the local must outlive its use; it is taken out again further
    // down.
    SetScriptReloadProvider(&provider);
    Object* asset = ProduceObject(&kTypeRecordNamedObject, &kTypeRecordTextAsset, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, asset);
    s_Disabled.clear();
    // Neither 0 nor 987654321 belongs to an object, so both are skipped. The asset appears twice
    // and is disabled twice: order is kept and duplicates are not merged.
    const int32_t ids[] = {0, asset->GetInstanceID(), 987654321, asset->GetInstanceID()};
    DisableScriptObjects(ids, 4);
    EXPECT_EQ((std::vector<int32_t>{asset->GetInstanceID(), asset->GetInstanceID()}), s_Disabled);
    SetScriptReloadProvider(nullptr);
    s_Disabled.clear();
    // With no provider set the same ids lead to no call.
    DisableScriptObjects(ids, 4);
    EXPECT_TRUE(s_Disabled.empty());
    DeleteObject(asset);
}

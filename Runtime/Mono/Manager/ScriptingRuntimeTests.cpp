// Loading and binding the runtime and setting up its root domain, against the recording fake
// runtime: the boot key's values, the exact console lines of a refused library, the calls the
// root domain set-up makes with their arguments, the search-path buffer and the override folder.
#include "KavriMonoPaths.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/RootDomain.h"
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Player/ProcessServices.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <string>
#include <vector>

namespace
{
// The fake's record, read through its own exports.
struct FakeRecord
{
    std::string name;
    std::vector<std::string> arguments;
};

// RTLD_NOLOAD gives a handle only if the fake is already in the process, so null means that it is
// not loaded or lacks the name. The dlclose drops just the reference taken here; the returned
// pointer stays usable for as long as LoadMonoLibrary's own load holds the library.
void* FakeSymbol(const char* name)
{
    void* library = dlopen(KAVRI_MONO_FAKE_PATH, RTLD_NOW | RTLD_NOLOAD);
    void* symbol = library != nullptr ? dlsym(library, name) : nullptr;
    if (library != nullptr)
        dlclose(library);
    return symbol;
}

// Copies the record into strings of its own, so it can still be compared after the fake has been
// reset or unloaded. If one of the four accessors cannot be found the result is empty, which the
// size assertions in the tests turn into a failure.
std::vector<FakeRecord> ReadFakeRecord()
{
    auto count = reinterpret_cast<int (*)()>(FakeSymbol("kavri_fake_mono_record_count"));
    auto name = reinterpret_cast<const char* (*)(int)>(FakeSymbol("kavri_fake_mono_record_name"));
    auto argumentCount = reinterpret_cast<int (*)(int)>(FakeSymbol("kavri_fake_mono_record_argument_count"));
    auto argument = reinterpret_cast<const char* (*)(int, int)>(FakeSymbol("kavri_fake_mono_record_argument"));
    std::vector<FakeRecord> records;
    if (count == nullptr || name == nullptr || argumentCount == nullptr || argument == nullptr)
        return records;
    for (int i = 0; i < count(); ++i)
    {
        FakeRecord record{name(i), {}};
        for (int j = 0; j < argumentCount(i); ++j)
            record.arguments.push_back(argument(i, j));
        records.push_back(record);
    }
    return records;
}

// The -1 keeps an unreachable fake apart from a function that was not called, so an expected count
// of 0 cannot be met just because the library is gone.
int FakeCallCount(const char* function)
{
    auto callCount = reinterpret_cast<int (*)(const char*)>(FakeSymbol("kavri_fake_mono_call_count"));
    return callCount != nullptr ? callCount(function) : -1;
}

void ResetFake()
{
    if (auto reset = reinterpret_cast<void (*)()>(FakeSymbol("kavri_fake_mono_reset")))
        reset();
}

// Keeps only the lines of the console log type, in the order they were printed, so that messages
// of other types do not disturb the exact comparisons in the tests.
std::vector<std::string> ConsoleLines(const LogTestCapture& capture)
{
    std::vector<std::string> lines;
    for (const CapturedLine& line : capture.printed)
    {
        if (line.logType == kLogTypeConsole)
            lines.push_back(line.text);
    }
    return lines;
}

dynamic_array<EngineString> Folders(std::initializer_list<const char*> names)
{
    dynamic_array<EngineString> folders;
    for (const char* name : names)
        folders.push_back(EngineString(name));
    return folders;
}

// Every test leaves the process as it found it: no runtime bound, default version, empty boot
// configuration and the original command line, the fatal signals back to their defaults.
class ScriptingRuntimeFake : public testing::Test
{
protected:
    void SetUp() override
    {
        // A test may install an argv array that lives on its own stack, so the original pointers
        // are kept here and put back in TearDown.
        m_SavedArgc = GetArgc();
        m_SavedArgv = GetArgv();
        // The override folder is looked for through the engine's file system, as in the player.
        m_CreatedFileSystem = !HasFileSystem();
        // Only a file system created here is destroyed in TearDown; one that was already there is
        // left alone.
        if (m_CreatedFileSystem)
            CreateFileSystem();
        GetBootConfig().Clear();
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    }
    void TearDown() override
    {
        // The domain goes first because its clean-up calls into the runtime, for example
        // mono_kavri_jit_cleanup, and after UnloadMonoLibrary the table entries are null.
        CleanupScriptingDomain();
        UnloadMonoLibrary();
        GetBootConfig().Clear();
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
        SetupCommandLine(m_SavedArgc, m_SavedArgv);
        for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            signal(signalNumber, SIG_DFL);
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    bool BindFake()
    {
        if (!LoadMonoLibrary(EngineString(KAVRI_MONO_FAKE_PATH)))
            return false;
        // The reset is itself an export of the fake, so it can only run once the library is
        // loaded. The record then holds just the calls made after binding.
        ResetFake();
        return true;
    }

    int m_SavedArgc = 0;
    const char* const* m_SavedArgv = nullptr;
    bool m_CreatedFileSystem = false;
};

// Each case goes from boot text through the parser and the option reader to the path builder.
// "LATEST" gives version 1 and the MonoBleedingEdge paths; "beta" stays at version 0 with the Mono
// paths and prints one line.
TEST_F(ScriptingRuntimeFake, VersionOptionPicksTheBuildAndItsFolders)
{
    struct Case
    {
        const char* value; // null: the key is absent
        int version;
        const char* library;
        const char* runtimeFolder;
        const char* printed;
    };
    const Case cases[] = {
        {nullptr, 0, "/game/Data/Mono/x86/libmono.so", "/game/Data/Mono", ""},
        {"legacy", 0, "/game/Data/Mono/x86/libmono.so", "/game/Data/Mono", ""},
        {"latest", 1, "/game/Data/MonoBleedingEdge/x86/libmonobdwgc-2.0.so", "/game/Data/MonoBleedingEdge", ""},
        {"LATEST", 1, "/game/Data/MonoBleedingEdge/x86/libmonobdwgc-2.0.so", "/game/Data/MonoBleedingEdge", ""},
        {"Latest", 1, "/game/Data/MonoBleedingEdge/x86/libmonobdwgc-2.0.so", "/game/Data/MonoBleedingEdge", ""},
        {"beta", 0, "/game/Data/Mono/x86/libmono.so", "/game/Data/Mono",
            "Invalid argument 'beta' specified for boot config option 'scripting-runtime-version'\n"},
    };
    for (const Case& c : cases)
    {
        // Both resets are needed in each round: without them the version 1 left by "Latest" would
        // still be set when the "beta" case expects 0.
        GetBootConfig().Clear();
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
        if (c.value != nullptr)
        {
            const std::string text = std::string("scripting-runtime-version=") + c.value + "\n";
            BootConfigParseText(nullptr, 0, text.c_str());
        }
        // The capture starts after the parsing, so only what the option reader prints is compared.
        LogTestCapture capture;
        ReadScriptingRuntimeVersionOption();
        EXPECT_EQ(GetScriptingRuntimeVersion(), c.version) << (c.value ? c.value : "(absent)");
        EXPECT_EQ(capture.AllPrinted(), c.printed) << (c.value ? c.value : "(absent)");
        EngineString library;
        EngineString runtimeFolder;
        GetScriptingRuntimePaths(EngineString("/game/Data"), GetScriptingRuntimeVersion(), library, runtimeFolder);
        EXPECT_STREQ(library.c_str(), c.library);
        EXPECT_STREQ(runtimeFolder.c_str(), c.runtimeFolder);
    }
}

// Starts from the latest version on purpose. The "beta" case in the test above starts from legacy,
// where keeping the version and falling back to the default look the same.
TEST_F(ScriptingRuntimeFake, InvalidValueLeavesAnEarlierVersion)
{
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    BootConfigParseText(nullptr, 0, "scripting-runtime-version=beta\n");
    LogTestCapture capture;
    ReadScriptingRuntimeVersionOption();
    EXPECT_EQ(GetScriptingRuntimeVersion(), kScriptingRuntimeLatest);
}

// Walks the table by index up to kMonoFunctionCount, so a function added to the list is covered
// without a change here. The same index finds its name in kMonoFunctionNames for the failure
// message.
TEST_F(ScriptingRuntimeFake, BindsEveryNameAndUnloadClearsTheTable)
{
    ASSERT_TRUE(LoadMonoLibrary(EngineString(KAVRI_MONO_FAKE_PATH)));
    EXPECT_TRUE(IsMonoLibraryLoaded());
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_NE(GetMonoFunctionEntry(g_MonoFunctions, i), nullptr) << kMonoFunctionNames[i];
    UnloadMonoLibrary();
    EXPECT_FALSE(IsMonoLibraryLoaded());
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_EQ(GetMonoFunctionEntry(g_MonoFunctions, i), nullptr) << kMonoFunctionNames[i];
}

// The first case fails when the file is opened, the second when its exports are bound. Both go
// through InitializeScriptingRuntime, which has to return false before it reaches the root domain.
TEST_F(ScriptingRuntimeFake, RefusedLibrariesPrintExactlyTheirLines)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> console;
        // How many messages starting with "Could not load symbol " the log listeners get: one for
        // each missing name, so 2 in the second case, and 0 when the library could not be opened
        // at all.
        int symbolErrors;
    };
    // A named string, because the first case keeps a pointer into it for the whole loop.
    const std::string missingFile = "/nonexistent/Mono/x86/libmono.so";
    const Case cases[] = {
        {missingFile.c_str(), {"Unable to load mono library from " + missingFile + "\n"}, 0},
        // mono_domain_get comes first in the list; every miss is reported, then the summary.
        {KAVRI_MONO_FAKE_NO_FREE_NO_DOMAIN_PATH,
            {"mono: function mono_domain_get not found\n", "mono: function mono_kavri_g_free not found\n", "mono: function lookup failed\n"}, 2},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        const dynamic_array<EngineString> folders = Folders({"/data/Managed"});
        EXPECT_FALSE(InitializeScriptingRuntime(folders, EngineString("/data/Mono/etc"), EngineString("/data/Managed"), EngineString(c.path), 0,
            nullptr, nullptr));
        EXPECT_EQ(ConsoleLines(capture), c.console) << c.path;
        int symbolErrors = 0;
        for (const CapturedListenerCall& call : capture.listened)
        {
            // With a start position of 0, rfind can only match at the very beginning, which makes
            // this a prefix test.
            if (call.text.rfind("Could not load symbol ", 0) == 0)
                ++symbolErrors;
        }
        EXPECT_EQ(symbolErrors, c.symbolErrors) << c.path;
        EXPECT_FALSE(IsMonoLibraryLoaded());
        EXPECT_FALSE(IsScriptingDomainInitialized());
        // mono_get_root_domain is not among the two names missing in the second case, so a null
        // entry shows that the partly filled table was cleared.
        EXPECT_EQ(g_MonoFunctions.mono_get_root_domain, nullptr);
    }
}

TEST_F(ScriptingRuntimeFake, AfterBindCallbackCanRefuse)
{
    // The callback is a plain function pointer, which only a lambda without captures converts to,
    // so the counter has to be static. It is set to zero by hand because a static keeps its value
    // when the test is repeated in one process.
    static int s_Calls;
    s_Calls = 0;
    const dynamic_array<EngineString> folders = Folders({"/data/Managed"});
    EXPECT_FALSE(InitializeScriptingRuntime(folders, EngineString("/data/Mono/etc"), EngineString("/data/Managed"),
        EngineString(KAVRI_MONO_FAKE_PATH), 0, nullptr, [] {
            ++s_Calls;
            return false;
        }));
    EXPECT_EQ(s_Calls, 1);
    // Refused before the domain set-up: the runtime was never started.
    EXPECT_FALSE(IsScriptingDomainInitialized());
    // A refused callback leaves the library loaded, so the fake can still be asked. Had it been
    // unloaded, the answer would be -1 and not 0.
    EXPECT_EQ(FakeCallCount("mono_jit_init_version"), 0);
}

// Goes through the whole life of a root domain once for each version. Among the recorded calls
// only the string given to mono_jit_init_version differs, "v2.0.50727" against "v4.0.30319". Each
// round ends with the clean-up and the unload, so the next one binds afresh.
TEST_F(ScriptingRuntimeFake, RootDomainSetUpCallsTheRuntimeInOrder)
{
    struct Case
    {
        int version;
        const char* runtimeVersion;
    };
    for (const Case& c : {Case{kScriptingRuntimeLegacy, "v2.0.50727"}, Case{kScriptingRuntimeLatest, "v4.0.30319"}})
    {
        SetScriptingRuntimeVersion(c.version);
        ASSERT_TRUE(BindFake());
        LogTestCapture capture;
        const dynamic_array<EngineString> folders = Folders({"/data/Managed", "/data/Extra"});
        ASSERT_TRUE(CreateRootDomain(folders, EngineString("/data/Mono/etc"), EngineString("/data/Managed"), 0, nullptr));
        EXPECT_TRUE(IsScriptingDomainInitialized());

        // The expected config file is the application path with ".config" added, so
        // "/opt/game/player" would give "/opt/game/player.config".
        EngineString configFile = GetApplicationPath();
        configFile += ".config";
        const std::vector<FakeRecord> records = ReadFakeRecord();
        // Compared position by position, so the order counts: the folders are handed over before
        // mono_jit_init_version starts the runtime, and the domain's config only once there is a
        // domain to set it on.
        const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
            {"mono_set_dirs", {"/data/Managed", "/data/Mono/etc"}},
            {"mono_set_assemblies_path_null_separated", {"/data/Managed", "/data/Extra"}},
            {"mono_kavri_set_data_dir", {"/data/Managed"}},
            {"mono_jit_init_version", {"Kavri Root Domain", c.runtimeVersion}},
            {"mono_kavri_domain_set_config", {GetApplicationFolder().c_str(), configFile.c_str()}},
        };
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].name, expected[i].first);
            EXPECT_EQ(records[i].arguments, expected[i].second) << expected[i].first;
        }
        EXPECT_EQ(ConsoleLines(capture),
            (std::vector<std::string>{"Mono path[0] = '/data/Managed'\n", "Mono path[1] = '/data/Extra'\n", "Mono config path = '/data/Mono/etc'\n"}));
        // The record holds just the calls listed above, so these are checked by their count alone.
        // Their order and arguments are left open.
        for (const char* once : {"mono_set_find_plugin_callback", "mono_dl_fallback_register", "mono_set_signal_chaining", "mono_set_defaults",
                 "mono_kavri_runtime_set_main_args", "mono_config_parse", "mono_thread_set_main", "mono_kavri_set_embeddinghostname",
                 "mono_runtime_unhandled_exception_policy_set", "mono_class_get_userdata_offset"})
            EXPECT_EQ(FakeCallCount(once), 1) << once;

        ASSERT_NE(GetAssemblySearchPaths(), nullptr);
        EXPECT_EQ(GetAssemblySearchPaths()->size(), 2u);
        // The crash handler is ours until the runtime shuts down.
        struct sigaction installed;
        // With a null new action, sigaction only reads the handler now in place and changes
        // nothing.
        sigaction(SIGSEGV, nullptr, &installed);
        EXPECT_TRUE((installed.sa_flags & SA_SIGINFO) != 0);

        CleanupScriptingDomain();
        EXPECT_EQ(FakeCallCount("mono_kavri_jit_cleanup"), 1);
        EXPECT_FALSE(IsScriptingDomainInitialized());
        EXPECT_EQ(GetAssemblySearchPaths(), nullptr);
        for (int signalNumber : {SIGSEGV, SIGABRT})
        {
            struct sigaction restored;
            sigaction(signalNumber, nullptr, &restored);
            EXPECT_EQ(restored.sa_handler, SIG_DFL) << signalNumber;
        }
        // A second clean-up finds nothing to do.
        CleanupScriptingDomain();
        // The count stays at 1. It has to be read before the unload below, as the counter lives in
        // the fake.
        EXPECT_EQ(FakeCallCount("mono_kavri_jit_cleanup"), 1);
        UnloadMonoLibrary();
    }
}

// Checks the raw bytes first and then what the fake reads out of them. Each folder is followed by
// one NUL and the list is closed by another, so {"A", "B"} becomes A, NUL, B, NUL, NUL: five
// bytes.
TEST_F(ScriptingRuntimeFake, SearchPathBufferSeparatesFoldersWithNul)
{
    struct Case
    {
        std::initializer_list<const char*> folders;
        // Built with an explicit length in the cases, since a string made from a plain literal
        // would end at the first NUL. The buffer is turned into a string by its size for the same
        // reason.
        std::string bytes;
    };
    const Case cases[] = {
        {{"A", "B"}, std::string("A\0B\0\0", 5)},
        {{"/data/Managed"}, std::string("/data/Managed\0\0", 15)},
        // An empty folder adds its separator only.
        {{"A", "", "B"}, std::string("A\0\0B\0\0", 6)},
        {{""}, std::string("\0\0", 2)},
    };
    for (const Case& c : cases)
    {
        const dynamic_array<char> buffer = BuildAssemblySearchPathBuffer(Folders(c.folders));
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), c.bytes);
    }

    // What the runtime receives of a list with an empty folder: the runtime stops at the first pair
    // of NUL bytes.
    ASSERT_TRUE(BindFake());
    LogTestCapture capture;
    SetAssemblySearchPaths(Folders({"A", "", "B"}), EngineString("C"));
    const std::vector<FakeRecord> records = ReadFakeRecord();
    ASSERT_EQ(records.size(), 2u);
    // Two calls are recorded, the directories first. The first folder of the list serves as the
    // assembly directory and "C" as the config directory.
    EXPECT_EQ(records[0].arguments, (std::vector<std::string>{"A", "C"}));
    // The empty second folder puts two NULs right after "A", so "B" is in the buffer but does not
    // arrive, although the console lines below still name all three folders.
    EXPECT_EQ(records[1].arguments, (std::vector<std::string>{"A"}));
    EXPECT_EQ(ConsoleLines(capture), (std::vector<std::string>{"Mono path[0] = 'A'\n", "Mono path[1] = ''\n", "Mono path[2] = 'B'\n",
                                         "Mono config path = 'C'\n"}));
}

// Only the first case has a folder that exists, and there it goes in front of "/data/A" and
// "/data/B". A path that does not exist and an empty value both leave the given list as it was.
TEST_F(ScriptingRuntimeFake, OverrideFolderGoesFirstOnlyWhenItExists)
{
    TemporaryFolder overrideFolder("kavri-override-");
    // Without a real folder on disk the first case would behave like the second one, so the test
    // stops here.
    ASSERT_TRUE(overrideFolder.IsValid());
    struct Case
    {
        std::string value;
        std::vector<std::string> searched;
    };
    const Case cases[] = {
        {overrideFolder.Path(), {overrideFolder.Path(), "/data/A", "/data/B"}},
        {overrideFolder.Path() + "/missing", {"/data/A", "/data/B"}},
        {"", {"/data/A", "/data/B"}},
    };
    for (const Case& c : cases)
    {
        // This array ends with the round, so the next SetupCommandLine call, or the one in
        // TearDown, has to replace it before the command line is read again.
        const char* argv[] = {"player", "-overrideMonoSearchPath", c.value.c_str()};
        SetupCommandLine(3, argv);
        ASSERT_TRUE(BindFake());
        LogTestCapture capture;
        ASSERT_TRUE(CreateRootDomain(Folders({"/data/A", "/data/B"}), EngineString("/data/Mono/etc"), EngineString("/data/A"), 3,
            const_cast<char**>(argv)));
        const std::vector<FakeRecord> records = ReadFakeRecord();
        ASSERT_GE(records.size(), 2u);
        // mono_set_dirs gets the first searched folder, so an existing override takes the place of
        // "/data/A" there too.
        EXPECT_EQ(records[0].arguments[0], c.searched[0]) << c.value;
        EXPECT_EQ(records[1].arguments, c.searched) << c.value;
        std::vector<std::string> lines;
        // The numbering follows the final list: with the override in front it is path 0, "/data/A"
        // moves to 1 and "/data/B" to 2.
        for (size_t i = 0; i < c.searched.size(); ++i)
            lines.push_back("Mono path[" + std::to_string(i) + "] = '" + c.searched[i] + "'\n");
        lines.push_back("Mono config path = '/data/Mono/etc'\n");
        EXPECT_EQ(ConsoleLines(capture), lines) << c.value;
        ASSERT_NE(GetAssemblySearchPaths(), nullptr);
        EXPECT_EQ(GetAssemblySearchPaths()->size(), c.searched.size());
        // Ends the domain and drops the library, so the next round's CreateRootDomain starts from
        // nothing.
        CleanupScriptingDomain();
        UnloadMonoLibrary();
    }
}
} // namespace

// The runtime test harness: one real managed runtime per test program, started by a GoogleTest
// global environment (Runtime/Testing/MonoTestMain.cpp) from a data folder that the data builder
// writes, and reached through the function table bound from that folder's runtime library. Each
// start-up scenario is its own program (Runtime/Mono/RuntimeTests/<Scenario>Tests.cpp), which
// names its scenario with KAVRI_MONO_TEST_SCENARIO. The benchmarks start the same way.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Testing/TestSupport.h"

#include <atomic>
#include <string>
#include <vector>

struct MonoTestScenario
{
    const char* runtimeFolder;  // "Mono" or "MonoBleedingEdge"
    const char* libraryFile;    // the runtime library inside <runtime folder>/x86
    const char* runtimeVersion; // what the root domain is created with
    // The game's assemblies: the test fixtures are loaded after the engine's assemblies.
    bool loadFixtures = false;
    // Started as the player starts it: the engine's InitializeScriptingRuntime over the data
    // folder (its root domain set-up and internal-call registration) instead of the harness's
    // own steps; the runtime version follows the runtime folder.
    bool startThroughEngine = false;
    // With startThroughEngine: the data folder's runtime library is removed first, so the start
    // fails; the tests read what it printed.
    bool removeRuntimeLibrary = false;
    // With startThroughEngine: "-overrideMonoSearchPath" names a folder "Override" that alone
    // holds the core module; the harness opens only the facade, which the runtime resolves.
    bool useOverrideFolder = false;
    // The runtime's debug information is switched on before the root domain exists, so that
    // compiled code maps back to source files and lines (the ".mdb" beside each assembly).
    bool debugInformation = false;
};

// Defined by each scenario program.
const MonoTestScenario& GetMonoTestScenario();
#define KAVRI_MONO_TEST_SCENARIO(...)                                    \
    const MonoTestScenario& GetMonoTestScenario()                        \
    {                                                                    \
        static const MonoTestScenario scenario = {__VA_ARGS__};          \
        return scenario;                                                 \
    }

// The line the runtime may print when its clean-up gives up waiting for its own threads; output
// compared around shutdown drops exactly this line.
inline constexpr char kMonoThreadParkTimeoutLine[] = "Waiting on threads to park on joinable thread list timed out.";
// The text with every line equal to kMonoThreadParkTimeoutLine removed (inline: the player
// tests, which run the runtime in a child process, use it without the harness).
inline std::string WithoutThreadParkTimeoutLines(const std::string& text)
{
    std::string result;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        const size_t lineEnd = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, lineEnd - start);
        if (line != kMonoThreadParkTimeoutLine)
            result += text.substr(start, (end == std::string::npos ? text.size() : end + 1) - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}


class MonoTestRuntime
{
public:
    // The process's one runtime (started by the global environment before the first test).
    static MonoTestRuntime& Get();

    bool IsRunning() const { return m_Domain != nullptr; }
    const std::string& GetStartError() const { return m_StartError; }
    const std::vector<std::string>& GetMissingFunctions() const { return m_MissingFunctions; }
    const std::string& GetDataFolder() const { return m_DataFolder; }
    const std::string& GetLibraryPath() const { return m_LibraryPath; }

    // Every call goes through this table: the engine's g_MonoFunctions.
    const MonoFunctionTable& Table() const { return m_Table; }
    MonoDomain* GetDomain() const { return m_Domain; }
    MonoImage* GetEngineImage() const { return m_EngineImage; }
    MonoImage* GetCoreModuleImage() const { return m_CoreModuleImage; }
    MonoImage* GetFixturesImage() const { return m_FixturesImage; }
    // An editor assembly of the fixtures.
    MonoImage* GetEditorFixturesImage() const { return m_EditorFixturesImage; }

    MonoClass* FindClass(MonoImage* image, const char* nameSpace, const char* name) const;
    // The method by name and parameter count (-1: any) in the class or its bases.
    MonoMethod* FindMethod(MonoClass* klass, const char* name, int parameterCount) const;
    // A static method of a fixture class ("KavriTest" namespace); null when missing.
    MonoMethod* FindFixtureMethod(const char* className, const char* name, int parameterCount) const;
    // Invokes and returns the result; a missing method or a thrown exception gives null, with
    // failure (when given) saying which and why.
    MonoObject* Invoke(MonoMethod* method, void* target, void** arguments, std::string* failure) const;
    MonoString* NewString(const char* text) const;
    std::string ToUTF8(MonoString* text) const;
    // The fixture's number formatting (HelperFixture.FormatNumber): it reaches the runtime's
    // native helper, so it shows that the folder's configuration maps it.
    std::string FormatNumberWithFixture(double value, std::string* failure) const;
    // The message of a managed exception ("Type: message").
    std::string DescribeException(MonoObject* exception) const;

    // The console lines the engine's start printed (startThroughEngine scenarios).
    const std::vector<std::string>& GetStartConsoleLines() const { return m_StartConsoleLines; }
    const std::string& GetOverrideFolder() const { return m_OverrideFolder; }
    // The runtime folder the harness hands the engine's set-up (the data folder's "Mono/x86").
    const std::string& GetRuntimeFolder() const { return m_RuntimeFolder; }

    // What the runtime printed through its print function since the last call (from the moment
    // the table is bound, before the root domain exists), then forgotten.
    std::string TakeRuntimeOutput();

    // Lines the managed code added with KavriEngine.TestLog::Add (also reported to the log).
    std::vector<std::string> GetTestLogLines() const;
    void ClearTestLog();

    // Starts the scenario's runtime; the environment calls it once. False when no runtime runs;
    // true with a start error when it runs but an assembly did not load.
    bool Start(const MonoTestScenario& scenario);
    // Cleans the runtime up (the runtime cannot be started again in this process).
    void Shut();

private:
    friend class MonoCallCounter;

    // The engine's own table, so that engine code under test reaches this runtime.
    MonoFunctionTable& m_Table = g_MonoFunctions;
    void* m_Library = nullptr;
    MonoDomain* m_Domain = nullptr;
    MonoImage* m_EngineImage = nullptr;
    MonoImage* m_CoreModuleImage = nullptr;
    MonoImage* m_FixturesImage = nullptr;
    MonoImage* m_EditorFixturesImage = nullptr;
    std::string m_StartError;
    std::string m_DataFolder;
    TemporaryFolder m_Scratch;
    std::string m_LibraryPath;
    std::vector<std::string> m_MissingFunctions;
    bool m_StartedThroughEngine = false;
    std::vector<std::string> m_StartConsoleLines;
    std::string m_OverrideFolder;
    std::string m_RuntimeFolder;
    std::vector<std::string> m_Arguments;
    std::vector<char*> m_ArgumentPointers;

    bool StartThroughEngine(const MonoTestScenario& scenario, const std::string& managed);
};

// Fails the test at once when the runtime did not start (with the reason).
#define KAVRI_REQUIRE_MONO_RUNTIME()                                                               \
    do                                                                                             \
    {                                                                                              \
        ASSERT_TRUE(MonoTestRuntime::Get().IsRunning()) << MonoTestRuntime::Get().GetStartError(); \
    } while (0)

// Counts the calls made through one table entry while it lives: the entry is swapped for a
// counting wrapper that forwards to the runtime's function, and put back afterwards.
class MonoCallCounter
{
public:
    explicit MonoCallCounter(const char* functionName);
    ~MonoCallCounter();
    MonoCallCounter(const MonoCallCounter&) = delete;
    MonoCallCounter& operator=(const MonoCallCounter&) = delete;

    bool IsValid() const { return m_Index >= 0; }
    int GetCount() const;

private:
    int m_Index;
};

// The script manager's image table as the runtime programs set it up: index 0 the engine
// assembly, 1 the core module (or what stands in for it), 48 the test fixtures. Installs it as
// the image table provider; the returned lists stay valid until the next call.
struct FixtureImageTable
{
    std::vector<EngineString> names;
    std::vector<MonoImage*> images;
};
FixtureImageTable& InstallFixtureImageTable(MonoImage* coreModule, const char* coreModuleName = "KavriEngine.CoreModule.dll");
// The table last installed, for tests that read or change its entries.
FixtureImageTable& GetFixtureImageTable();

// The engine's reports a capture heard, without the lines scripts logged through the test log.
std::vector<CapturedListenerCall> EngineReportsOf(const LogTestCapture& capture);

class MonoManager;
// The script manager as the runtime programs set it up: the runtime provider, the fixture image
// table, the common classes, the type tables and the core scripting classes (built quietly: the
// engine classes stand in from the fixtures). DestroyFixtureScriptManager undoes it.
MonoManager* CreateFixtureScriptManager();
void DestroyFixtureScriptManager(MonoManager* manager);

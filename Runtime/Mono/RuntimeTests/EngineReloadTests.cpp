// The script manager's assembly reload on the real legacy runtime, started as the player starts
// it: every assembly of the list loads into the root domain, the engine's views of them are
// rebuilt, and a corrupt game assembly, a corrupt engine assembly and "mono-codegen" set to
// ahead-of-time code each behave as the player relies on.
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// Fills a script manager's list of assembly names, runs its reload with log capture on, and then
// checks the images, the printed lines and the errors passed to log listeners. A position in the
// name list is also the position in the image list, so the expected indices follow from how the
// list was filled. The failure cases put a file with broken content in the managed folder before
// the reload and differ in the slot it takes and in the boot setting. The data folder must be the
// current directory while a reload runs.
KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true, true)

namespace
{
const char kFixtures[] = "KavriTestFixtures.dll";

// The data folder is the current directory, as in the player; each test has a manager of its own.
class EngineReload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The type registry outlives a single test, so the core classes are registered only when a
        // lookup shows they are not there yet. The runtime type indices are assigned after
        // registration.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        // Saved before the switch so that TearDown can restore it. The reload reports its files by
        // relative paths such as "Managed/CorruptGame.dll".
        m_SavedDirectory = GetCurrentDirectory().c_str();
        SetCurrentDirectory(EngineString(MonoTestRuntime::Get().GetDataFolder().c_str()));
    }
    void TearDown() override
    {
        // The boot config is shared by the whole process, so a value set by one test would change
        // the next reload. Clearing it here also covers a test that stopped at a failed assertion.
        GetBootConfig().Set("mono-codegen", nullptr);
        SetCurrentDirectory(EngineString(m_SavedDirectory.c_str()));
    }

    // 0 and 1 the engine's, 2 to 47 empty (as the data builder lists them), then the game's.
    static void FillNames(MonoManager& manager, const char* coreModule, const std::vector<std::string>& gameNames)
    {
        manager.SetInstanceID(7702);
        manager.GetAssemblyNames().push_back(EngineString("KavriEngine.dll"));
        manager.GetAssemblyNames().push_back(EngineString(coreModule));
        // Pads with empty names until the next entry gets the first script index. The two engine
        // names take 0 and 1, so the first game name lands at 48 and a list with one game name has
        // 49 entries.
        while (manager.GetAssemblyNames().size() < size_t(kFirstScriptAssemblyIndex))
            manager.GetAssemblyNames().push_back(EngineString());
        for (const std::string& name : gameNames)
            manager.GetAssemblyNames().push_back(EngineString(name.c_str()));
    }

    static void WriteCorrupt(const std::string& name)
    {
        // The file exists and starts with the "MZ" signature of a Windows executable, but the rest
        // is plain text, so the load fails on the content and not on a missing file. The stream
        // closes on return, before the reload reads the file.
        std::ofstream file(MonoTestRuntime::Get().GetDataFolder() + "/Managed/" + name, std::ios::binary);
        file << "MZ this is not an assembly";
    }

    static bool Printed(const LogTestCapture& capture, const std::string& line)
    {
        // Compares the whole text, so an expected line must include its trailing newline.
        for (const CapturedLine& printed : capture.printed)
            if (printed.text == line)
                return true;
        return false;
    }

    static bool PrintedStart(const LogTestCapture& capture, const std::string& start)
    {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. It suits the completion line, whose end varies with the time taken.
        for (const CapturedLine& printed : capture.printed)
            if (printed.text.rfind(start, 0) == 0)
                return true;
        return false;
    }

    static std::vector<std::string> Errors(const LogTestCapture& capture)
    {
        // Collects what reached the log listeners, not what was printed. A failed load shows up in
        // both places with different wording, and the two can differ in whether they appear at
        // all.
        std::vector<std::string> errors;
        for (const CapturedListenerCall& call : capture.listened)
            errors.push_back(call.text);
        return errors;
    }

    std::string m_SavedDirectory;
};
} // namespace

TEST_F(EngineReload, LoadsEveryListedAssemblyAndRebuildsTheEnginesViews)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    ASSERT_TRUE(IsScriptingDomainInitialized());
    MonoManager manager(kMemManager);
    FillNames(manager, "KavriEngine.CoreModule.dll", {kFixtures});
    LogTestCapture capture;
    manager.ReloadAllAssemblies();

    EXPECT_TRUE(Printed(capture, "Begin MonoManager ReloadAssembly\n"));
    EXPECT_TRUE(PrintedStart(capture, "- Completed reload, in "));
    EXPECT_EQ(std::vector<std::string>{}, Errors(capture));
    // 48 reserved slots and one game assembly.
    ASSERT_EQ(49u, manager.GetImages().size());
    const MonoFunctionTable& table = MonoTestRuntime::Get().Table();
    ASSERT_NE(nullptr, manager.GetImages()[0]);
    ASSERT_NE(nullptr, manager.GetImages()[1]);
    ASSERT_NE(nullptr, manager.GetImages()[48]);
    EXPECT_STREQ("KavriEngine.CoreModule", table.mono_image_get_name(manager.GetImages()[1]));
    EXPECT_STREQ("KavriTestFixtures", table.mono_image_get_name(manager.GetImages()[48]));
    // An empty name keeps its slot as a null image, so later assemblies do not move down.
    for (int i = 2; i <= kUnusedAssemblyIndex; ++i)
        EXPECT_EQ(nullptr, manager.GetImages()[size_t(i)]) << i;
    EXPECT_EQ(nullptr, manager.GetAssembly(kUnusedAssemblyIndex));
    EXPECT_NE(nullptr, manager.GetAssembly(48));
    // The manager answers with the listed file name, extension included, while the runtime's own
    // image name above has none.
    EXPECT_EQ("KavriTestFixtures.dll", std::string(manager.GetAssemblyNameOfImage(manager.GetImages()[48]).c_str()));

    // The engine's views: the runtime's common classes and the core class table.
    EXPECT_NE(nullptr, manager.GetCommonManagedClassTable().int32Class);
    EXPECT_NE(nullptr, manager.GetCommonManagedClassTable().enumeratorMoveNext);
    EXPECT_NE(nullptr, GetCoreScriptingClasses().stackTraceUtilitySetProjectFolder);
    // The rest of the engine sees the manager's table, so boxing finds its classes.
    EXPECT_EQ(&manager.GetCommonManagedClassTable(), &GetCommonManagedClasses());
    EXPECT_NE(nullptr, BoxInt32(7));

    // A script asset resolves against the loaded images; a forwarded engine class through the
    // engine assembly's name.
    MonoScript script(kMemBaseObject);
    script.Init(EngineString(), EngineString("CollectorFixture"), EngineString("KavriTest"), EngineString(kFixtures), false);
    script.Rebuild();
    EXPECT_EQ(MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest", "CollectorFixture"), script.GetManagedClass());
    MonoScript engineScript(kMemBaseObject);
    engineScript.Init(EngineString(), EngineString("StackTraceUtility"), EngineString("KavriEngine"), EngineString("KavriEngine.dll"), false);
    engineScript.Rebuild();
    EXPECT_NE(nullptr, engineScript.GetManagedClass());
    // Loaded from disk (the awake mode's bit of value 2): the class waits for a rebuild.
    MonoScript loaded(kMemBaseObject);
    loaded.Init(EngineString(), EngineString("Square"), EngineString("KavriTest.Adapter"), EngineString(kFixtures), false);
    CallOnLoaded(loaded, kDidLoadFromDisk);
    EXPECT_EQ(nullptr, loaded.GetManagedClass());
    // The second awake, in the create-from-code mode, resolves the class without an explicit
    // Rebuild.
    CallOnLoaded(loaded, kInstantiateOrCreateFromCodeAwake);
    EXPECT_NE(nullptr, loaded.GetManagedClass());

    // A nested class by its enclosing classes' names, and a script made for a class.
    MonoClass* square = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Adapter", "Square");
    // The metadata name of a generic class ends in a backtick and its number of type parameters.
    MonoClass* box = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Adapter", "Box`1");
    ASSERT_NE(nullptr, box);
    MonoScript nested(kMemBaseObject);
    // The slash separates the enclosing class from the nested one, and the namespace given is that
    // of the outer class.
    nested.Init(EngineString(), EngineString("Box`1/Inner"), EngineString("KavriTest.Adapter"), EngineString(kFixtures), false);
    nested.Rebuild();
    ASSERT_NE(nullptr, nested.GetManagedClass());
    EXPECT_EQ(box, table.mono_class_get_nesting_type(nested.GetManagedClass()));
    MonoScript* made = CreateMonoScriptForClass(nested.GetManagedClass());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("Box`1/Inner", std::string(made->GetScriptClassName().c_str()));
    EXPECT_EQ("KavriTest.Adapter", std::string(made->GetNamespace().c_str()));
    // The image's name, which the lookup finds among the loaded assemblies.
    EXPECT_EQ("KavriTestFixtures", std::string(made->GetAssemblyName().c_str()));
    // A script made from a class already has it, with no Rebuild.
    EXPECT_EQ(nested.GetManagedClass(), made->GetManagedClass());
    EXPECT_TRUE(manager.GetScripts().Contains(made->GetInstanceID()));
    // The created script is registered with the manager and belongs to the caller, so it is
    // deleted here. The scripts declared as locals above need no such call.
    DeleteObject(made);
    MonoScript* forSquare = CreateMonoScriptForClass(square);
    ASSERT_NE(nullptr, forSquare);
    EXPECT_EQ(square, forSquare->GetManagedClass());
    EXPECT_NE(nullptr, forSquare->FindMethod("Corners"));
    EXPECT_EQ(nullptr, forSquare->FindMethod("NoSuchMethod"));
    DeleteObject(forSquare);

    MonoScript missing(kMemBaseObject);
    missing.Init(EngineString(), EngineString("NoSuchClass"), EngineString("KavriTest"), EngineString(kFixtures), false);
    // An unknown class leaves the script without a class; the rebuild itself still returns
    // normally.
    missing.Rebuild();
    EXPECT_EQ(nullptr, missing.GetManagedClass());
}

TEST_F(EngineReload, CorruptGameAssemblyIsReportedAndTheReloadCompletes)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    WriteCorrupt("CorruptGame.dll");
    MonoManager manager(kMemManager);
    FillNames(manager, "KavriEngine.CoreModule.dll", {"CorruptGame.dll", kFixtures});
    LogTestCapture capture;
    // The broken assembly takes index 48 and the fixtures 49. The result is 1 here, against 0 for
    // the same list with ahead-of-time code set.
    EXPECT_EQ(1, manager.ReloadAssembly(false));

    EXPECT_TRUE(Printed(capture, "Failed loading assembly Managed/CorruptGame.dll\n"));
    EXPECT_EQ(std::vector<std::string>{"Loading script assembly \"Managed/CorruptGame.dll\" failed!\n"}, Errors(capture));
    ASSERT_EQ(50u, manager.GetImages().size());
    // The failed assembly leaves a null image in its slot, and the one listed after it still
    // loads.
    EXPECT_EQ(nullptr, manager.GetImages()[48]);
    EXPECT_NE(nullptr, manager.GetImages()[49]);
    EXPECT_TRUE(PrintedStart(capture, "- Completed reload, in "));
}

TEST_F(EngineReload, CorruptEngineAssemblyStopsAfterTheFirstPhase)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    WriteCorrupt("KavriEngine.CorruptModule.dll");
    MonoManager manager(kMemManager);
    // The broken file replaces the core module at index 1, so an engine assembly fails and not a
    // game one.
    FillNames(manager, "KavriEngine.CorruptModule.dll", {kFixtures});
    LogTestCapture capture;
    EXPECT_EQ(MonoManager::kReloadFailed, manager.ReloadAssembly(false));

    EXPECT_TRUE(Printed(capture, "Failed loading assembly Managed/KavriEngine.CorruptModule.dll\n"));
    EXPECT_EQ(std::vector<std::string>{"Loading script assembly \"Managed/KavriEngine.CorruptModule.dll\" failed!\n"}, Errors(capture));
    // No image is left at all, not even for KavriEngine.dll in slot 0 or the intact fixtures, and
    // the common class table stays unfilled.
    for (size_t i = 0; i < manager.GetImages().size(); ++i)
        EXPECT_EQ(nullptr, manager.GetImages()[i]) << i;
    EXPECT_EQ(nullptr, manager.GetCommonManagedClassTable().int32Class);
    EXPECT_FALSE(PrintedStart(capture, "- Completed reload"));
}

TEST_F(EngineReload, AheadOfTimeCodeGenerationSuppressesTheLoadErrors)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    WriteCorrupt("CorruptGame.dll");
    // Must be set before the reload that it is meant to affect.
    GetBootConfig().Set("mono-codegen", "AOTGEN");
    MonoManager manager(kMemManager);
    FillNames(manager, "KavriEngine.CoreModule.dll", {"CorruptGame.dll", kFixtures});
    LogTestCapture capture;
    EXPECT_EQ(0, manager.ReloadAssembly(false));

    EXPECT_TRUE(Printed(capture, "Failed loading assembly Managed/CorruptGame.dll\n"));
    // Only the report to listeners and the result change: the failure is still printed, and slot
    // 48 still has no image.
    EXPECT_EQ(std::vector<std::string>{}, Errors(capture));
    EXPECT_EQ(nullptr, manager.GetImages()[48]);
    EXPECT_NE(nullptr, manager.GetImages()[49]);
    EXPECT_TRUE(PrintedStart(capture, "- Completed reload, in "));
}

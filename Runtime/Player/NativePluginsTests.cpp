// Native plugins with the tiny test libraries: preloading passes, the selection of files, loading
// by name with the entry points, the path search and refused names.
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/RenderLoops/Common/NativePluginInterfaces.h"
#include "KavriBuildPaths.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PreloadedPlugins.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/PlayerProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
// Exercises the plugin code with small real libraries, copied into a scratch folder for each test.
// Tests that register by hand open the library twice: one reference goes with the record and is
// closed by UnloadAllPlugins, the other keeps the library mapped so its counters can still be
// read. A derived fixture adds a pretend data folder, so that LoadPlugin finds a library by its
// short name. Records, callbacks and interfaces are process-wide, so tests undo what they can and
// use static objects for interfaces that stay registered.
class NativePluginsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path search asks the engine's file system, as in the player.
        if (!HasFileSystem())
            CreateFileSystem();
        // Naming the folder after the running test keeps one test's files out of another's
        // searches.
        m_Folder = MakeScratchFolder(KAVRI_PLAYER_TEST_SCRATCH_DIR, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        // Runs before the folder is removed and empties the process-wide records, so the next test
        // starts from a count of 0.
        UnloadAllPlugins();
        // TearDown still runs when the assertion in SetUp fails, and the folder name is then
        // empty.
        if (!m_Folder.empty())
            RemoveDirectoryTree(m_Folder);
    }

    // Copies a library to a path below the scratch folder, making the parent folders first:
    // "Plugins/x86/libalpha.so" creates "Plugins/x86".
    std::string Place(const char* source, const std::string& relativePath)
    {
        const std::string path = m_Folder + "/" + relativePath;
        const std::string parent = path.substr(0, path.rfind('/'));
        MakeDirectoryTree(parent);
        // EXPECT is needed here because googletest's ASSERT macros work only in functions that
        // return void.
        EXPECT_TRUE(CopyFileBytes(source, path, 0755)) << path;
        return path;
    }

    template<class T>
    static T Symbol(void* handle, const char* name)
    {
        return reinterpret_cast<T>(dlsym(handle, name));
    }

    std::string m_Folder;
};

std::string PrintedText(const LogTestCapture& capture)
{
    return capture.AllPrinted();
}
}

TEST_F(NativePluginsTest, PreloadOpensADependencyChainOverTwoPassesWhateverTheNameOrder)
{
    // "libadependent.so" needs "libzdependency.so", which sorts after it.
    Place(KAVRI_TEST_PLUGIN_DEPENDENT, "libadependent.so");
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "libzdependency.so");
    LogTestCapture capture;
    EXPECT_TRUE(PreloadPluginsFromFolder(EngineString(m_Folder.c_str())));
    // The first pass tries "libadependent.so", which fails, then opens "libzdependency.so". The
    // second pass opens the remaining one, so the printed order is the reverse of the name order.
    EXPECT_EQ("Preloaded 'libzdependency.so'\nPreloaded 'libadependent.so'\n", PrintedText(capture));
}

TEST_F(NativePluginsTest, PreloadSkipsMetaFilesAndDirectoriesAndListsWhatDoesNotOpen)
{
    // Covers two rules at once: subfolders are searched, and a version after ".so." still counts
    // as a library.
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "sub/libzdependency.so.1");
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "foo.so.meta");
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "FOO.so.META");
    // A directory whose name looks like a library must be walked and neither opened nor listed as
    // a failure.
    MakeDirectoryTree(m_Folder + "/bar.so");
    // The name passes the filter but the contents are no library, so dlopen refuses it in both
    // passes. It is still listed once, because the report is printed after the last pass.
    ASSERT_TRUE(WriteFileBytes(m_Folder + "/broken.so", { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'E', 'L', 'F' }));
    LogTestCapture capture;
    EXPECT_TRUE(PreloadPluginsFromFolder(EngineString(m_Folder.c_str())));
    EXPECT_EQ("Preloaded 'libzdependency.so.1'\nUnable to preload the following plugins:\n\tbroken.so\n", PrintedText(capture));
}

TEST_F(NativePluginsTest, PreloadOfAnEmptyFolderOpensNothing)
{
    LogTestCapture capture;
    // With no candidates the pass loop never starts, so the result is false and neither message is
    // printed.
    EXPECT_FALSE(PreloadPluginsFromFolder(EngineString(m_Folder.c_str())));
    EXPECT_EQ("", PrintedText(capture));
}

TEST_F(NativePluginsTest, FindPluginPathPrefersTheArchitectureFolderAndTheLibPrefix)
{
    const std::string plugins = m_Folder + "/Plugins";
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "Plugins/x86/libalpha.so");
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "Plugins/x86/alpha.so");
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "Plugins/beta.so");
    Place(KAVRI_TEST_PLUGIN_DEPENDENCY, "Plugins/x86/tools/gamma.so");
    // "alpha" exists with and without the prefix, and the prefixed file wins. "beta" misses both
    // forms under x86 and "libbeta.so" in the plugins folder before its plain file matches. The
    // two spellings of "tools/gamma" must give one path, and "missing" comes back unchanged.
    const struct
    {
        const char* name;
        std::string expected;
    } cases[] = {
        { "alpha", plugins + "/x86/libalpha.so" },
        { "beta", plugins + "/beta.so" },
        { "tools/gamma", plugins + "/x86/tools/gamma.so" },
        { "tools\\gamma", plugins + "/x86/tools/gamma.so" },
        { "missing", "missing" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.expected, FindPluginPathInFolder(EngineString(plugins.c_str()), EngineString(entry.name)).c_str()) << entry.name;
}

TEST_F(NativePluginsTest, LoadPluginOfANameFoundNowhereReturnsTheNameWithoutOpening)
{
    static const char kName[] = "KavriNoSuchPlugin";
    // Starts as a non-null value, so the null check below shows that LoadPlugin cleared it.
    void* handle = reinterpret_cast<void*>(1);
    LogTestCapture capture;
    // Compares addresses, not text: the caller's own pointer must come back.
    EXPECT_EQ(kName, LoadPlugin(kName, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(0, GetPluginRecordCount());
    // A name that is found nowhere is no reason for a warning; only a refused name or a failed
    // open logs one.
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(NativePluginsTest, LoadPluginRefusesNamesWithAParentComponent)
{
    // The parent component appears at the start, in the middle, before a backslash and as the
    // whole name, which covers each way a component can end.
    const struct
    {
        const char* name;
    } cases[] = { { "../libc" }, { "sub/../../evil" }, { "..\\evil" }, { ".." } };
    for (const auto& entry : cases)
    {
        LogTestCapture capture;
        EXPECT_EQ(entry.name, LoadPlugin(entry.name)) << entry.name;
        ASSERT_EQ(1u, capture.listened.size()) << entry.name;
        // The captured text ends in a newline that the plugin code's format string does not
        // contain.
        EXPECT_EQ(std::string("Plugins: refused plugin name '") + entry.name + "': it leaves the plugin folder\n", capture.listened[0].text);
        EXPECT_EQ(kLogTypeWarning, LogTypeFromMode(capture.listened[0].mode));
    }
    // The refusal comes before any search or open, so no record may have appeared.
    EXPECT_EQ(0, GetPluginRecordCount());
}

TEST_F(NativePluginsTest, RegisteringTheSameLibraryTwiceKeepsOneRecordAndCallsLoadOnce)
{
    const std::string path = Place(KAVRI_TEST_PLUGIN_ENTRY, "libentry.so");
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle);
    // The record's reference, which UnloadAllPlugins closes; the test keeps its own.
    ASSERT_EQ(handle, dlopen(path.c_str(), RTLD_NOW));
    PluginEntryPoints entryPoints = {};
    entryPoints.pluginLoad = Symbol<KavriPluginLoadFunction>(handle, "KavriPluginLoad");
    entryPoints.pluginUnload = Symbol<KavriPluginUnloadFunction>(handle, "KavriPluginUnload");
    entryPoints.renderEvent = Symbol<KavriRenderEventFunction>(handle, "KavriRenderEvent");
    RegisterPluginEntryPoints(handle, entryPoints);
    // The second call finds the handle among the records and returns before the load function,
    // which is why the library's own count below stays at 1.
    RegisterPluginEntryPoints(handle, entryPoints);
    EXPECT_EQ(1, GetPluginRecordCount());
    EXPECT_EQ(1, Symbol<int (*)()>(handle, "TestPluginLoadCount")());
    // The load function must have received the address of the engine's table itself.
    EXPECT_EQ(static_cast<void*>(GetKavriInterfaces()), Symbol<void* (*)()>(handle, "TestPluginInterfaces")());

    SendPluginRenderEvent(77);
    EXPECT_EQ(77, Symbol<int32_t (*)()>(handle, "TestPluginLastRenderEvent")());

    UnloadAllPlugins();
    // Unloading has called the library's unload function and closed one reference. The counter is
    // read through the other one, so the final dlclose must come last.
    EXPECT_EQ(0, GetPluginRecordCount());
    // The test's own reference keeps the library mapped to read the count.
    EXPECT_EQ(1, Symbol<int (*)()>(handle, "TestPluginUnloadCount")());
    dlclose(handle);
}

namespace
{
    // Both recorders append to one list, so it shows the order between engine and plugin calls. It
    // is global because the callbacks are plain functions with no context argument.
    std::vector<std::string> s_DeviceEvents;
    // Takes the place of a plugin's device entry point and writes, for example, "plugin 17 0 null"
    // for renderer 17, event 0 and no device.
    void RecordPluginDeviceEvent(void* device, int32_t renderer, int32_t eventType)
    {
        s_DeviceEvents.push_back("plugin " + std::to_string(renderer) + " " + std::to_string(eventType) + (device == nullptr ? " null" : ""));
    }
    // With the renderer the graphics interface reports while the event is raised.
    void RecordEngineDeviceEvent(int32_t eventType)
    {
        s_DeviceEvents.push_back("engine " + std::to_string(eventType) + " sees " + std::to_string(GetPluginRenderer()));
    }
}

TEST_F(NativePluginsTest, DeviceEventsReachTheEngineListThenEveryPlugin)
{
    const std::string path = Place(KAVRI_TEST_PLUGIN_ENTRY, "libentry.so");
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle);
    // The second open supplies the reference that UnloadAllPlugins closes, leaving the first for
    // the dlclose at the end.
    ASSERT_EQ(handle, dlopen(path.c_str(), RTLD_NOW));
    PluginEntryPoints entryPoints = {};
    // The record carries a function of the test, so the events show up in the list without asking
    // the library.
    entryPoints.setGraphicsDevice = RecordPluginDeviceEvent;
    RegisterPluginEntryPoints(handle, entryPoints);
    s_DeviceEvents.clear();
    GetEngineEventCallbacks().graphicsDeviceEvent.Register(RecordEngineDeviceEvent);
    // The devices' events come through the device layer's sink.
    NotifyGraphicsDeviceEvent(nullptr, 17, 0);
    // Event 0 stores the renderer before calling anyone, which is why the engine's first entry
    // already reads "sees 17".
    EXPECT_EQ(17, GetPluginRenderer());
    // Uses a different renderer with an event that is neither initialise nor shutdown: the plugin
    // is told 21, while anyone asking still gets 17.
    SendGraphicsDeviceEvent(nullptr, 21, 2);
    EXPECT_EQ(17, GetPluginRenderer()) << "only the initialise event sets the renderer";
    // The shutdown is heard with the device's renderer; after it the null renderer is reported.
    SendGraphicsDeviceEvent(nullptr, 17, 1);
    EXPECT_EQ(4, GetPluginRenderer());
    // Each event gives an engine entry followed by a plugin entry. The shutdown pair still shows
    // 17, because the change to 4 comes after the last listener.
    const std::vector<std::string> expected = {"engine 0 sees 17", "plugin 17 0 null", "engine 2 sees 17", "plugin 21 2 null",
        "engine 1 sees 17", "plugin 17 1 null"};
    EXPECT_EQ(expected, s_DeviceEvents);
    // The callback list outlives the test, so leaving the recorder in it would let later device
    // events write here.
    GetEngineEventCallbacks().graphicsDeviceEvent.Unregister(RecordEngineDeviceEvent);
    UnloadAllPlugins();
    dlclose(handle);
}

TEST_F(NativePluginsTest, InterfaceRegistryFindsWhatWasRegisteredByIdentifierAndKeepsTheFirst)
{
    // Registrations stay for the process, so the interfaces outlive the test.
    static int first = 5;
    static int second = 6;
    static int before = 7;
    KavriInterfaces* interfaces = GetKavriInterfaces();
    const KavriInterfaceGUID id = { 0x1122334455667788ull, 0x99aabbccddeeff00ull };
    // Shares its first half with the registered identifier. The binary search lands on that
    // neighbour, and only the comparison of the second half turns the answer into null.
    const KavriInterfaceGUID other = { 0x1122334455667788ull, 1 };
    // Its first half is one smaller and its second half the largest possible, so an order that
    // looked at the second half first would place it wrongly.
    const KavriInterfaceGUID lower = { 0x1122334455667787ull, 0xffffffffffffffffull };
    interfaces->RegisterInterface(id, &first);
    EXPECT_EQ(&first, interfaces->GetInterface(id));
    EXPECT_EQ(nullptr, interfaces->GetInterface(other));
    // A second registration, either way and even a null one, leaves the first interface in place.
    interfaces->RegisterInterface(id, &second);
    interfaces->RegisterInterfaceByHalves(id.high, id.low, nullptr);
    EXPECT_EQ(&first, interfaces->GetInterface(id));
    // The first half orders before the second: a smaller first half with the largest second.
    interfaces->RegisterInterface(lower, &before);
    EXPECT_EQ(&before, interfaces->GetInterfaceByHalves(lower.high, lower.low));
    // The new entry was inserted in front of this one, so these lookups check that the shifted
    // array is still sorted and searchable.
    EXPECT_EQ(&first, interfaces->GetInterface(id));
    EXPECT_EQ(nullptr, interfaces->GetInterface(other));
}

TEST_F(NativePluginsTest, TheGraphicsInterfaceIsFoundByItsIdentifierEitherWay)
{
    KavriInterfaces* interfaces = GetKavriInterfaces();
    const KavriInterfaceGUID id = { kGraphicsPluginInterfaceIdFirstHalf, kGraphicsPluginInterfaceIdSecondHalf };
    EXPECT_EQ(static_cast<void*>(GetGraphicsPluginInterface()), interfaces->GetInterface(id));
    EXPECT_EQ(static_cast<void*>(GetGraphicsPluginInterface()),
        interfaces->GetInterfaceByHalves(kGraphicsPluginInterfaceIdFirstHalf, kGraphicsPluginInterfaceIdSecondHalf));
    // The halves are the identifier's words 0-1 and 2-3.
    uint32_t words[4];
    // Copies raw bytes, so on a little-endian machine words[0] is the low 32 bits of the first
    // half and words[1] the high 32 bits.
    std::memcpy(&words[0], &id.high, 8);
    std::memcpy(&words[2], &id.low, 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kGraphicsPluginInterfaceIdWords[i], words[i]) << i;
    static int value = 1;
    // Registered through the halves and found through the whole identifier: both forms use the
    // same registry.
    interfaces->RegisterInterfaceByHalves(7, 8, &value);
    EXPECT_EQ(&value, interfaces->GetInterface(KavriInterfaceGUID{ 7, 8 }));
    // The engine's interface cannot be replaced by a plugin's.
    interfaces->RegisterInterface(id, &value);
    EXPECT_EQ(static_cast<void*>(GetGraphicsPluginInterface()), interfaces->GetInterface(id));
}

TEST_F(NativePluginsTest, ALoadedPluginFindsTheGraphicsInterfaceAndReservesEventIds)
{
    const std::string path = Place(KAVRI_TEST_PLUGIN_ENTRY, "libentry.so");
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(handle, dlopen(path.c_str(), RTLD_NOW));
    PluginEntryPoints entryPoints = {};
    entryPoints.pluginLoad = Symbol<KavriPluginLoadFunction>(handle, "KavriPluginLoad");
    entryPoints.renderingExtQuery = dlsym(handle, "KavriRenderingExtQuery");
    entryPoints.shaderCompilerExtEvent = dlsym(handle, "KavriShaderCompilerExtEvent");
    // Has to come before the registration, during which the library reserves its event ids; the 12
    // and 13 expected below count from this reset.
    ResetPluginEventIdsForTests();
    RegisterPluginEntryPoints(handle, entryPoints);
    void* graphics = GetGraphicsPluginInterface();
    EXPECT_EQ(graphics, Symbol<void* (*)(int)>(handle, "TestPluginGraphicsInterface")(0));
    EXPECT_EQ(graphics, Symbol<void* (*)(int)>(handle, "TestPluginGraphicsInterface")(1));
    // 4 is the null renderer, which plugins see while no device has announced itself.
    EXPECT_EQ(4, Symbol<int32_t (*)()>(handle, "TestPluginRendererKind")());
    EXPECT_EQ(12, Symbol<int32_t (*)(int)>(handle, "TestPluginReservedId")(0));
    EXPECT_EQ(13, Symbol<int32_t (*)(int)>(handle, "TestPluginReservedId")(1));
    // Its rendering query is kept; its shader-compiler entry was asked once and, defining no
    // keyword, not kept.
    EXPECT_EQ(1u, GetRenderingExtensionPluginCount());
    EXPECT_EQ(1, QueryRenderingPlugins(5, 1));
    EXPECT_EQ(0, QueryRenderingPlugins(5, 0));
    EXPECT_EQ(1, QueryRenderingPlugins(6, 0));
    EXPECT_EQ(1, Symbol<int (*)()>(handle, "TestPluginShaderCompilerEvents")());
    EXPECT_EQ(0u, GetShaderCompilerExtensionPluginCount());
    UnloadAllPlugins();
    // Puts the process-wide id counter back, so the ids reserved here do not shift those of a
    // later test.
    ResetPluginEventIdsForTests();
    dlclose(handle);
}

namespace
{
    int32_t s_RenderingQueries = 0;
    // Returns how often it has been called, so the answer also shows whether a query reached it.
    int32_t CountRenderingQuery(int32_t) { return ++s_RenderingQueries; }
}

TEST_F(NativePluginsTest, RegisteredEntryPointsFillTheRenderingPluginsUntilUnload)
{
    const std::string path = Place(KAVRI_TEST_PLUGIN_ENTRY, "libentry.so");
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(handle, dlopen(path.c_str(), RTLD_NOW));
    PluginEntryPoints entryPoints = {};
    entryPoints.renderingExtQuery = reinterpret_cast<void*>(CountRenderingQuery);
    RegisterPluginEntryPoints(handle, entryPoints);
    ASSERT_EQ(1u, GetRenderingExtensionPluginCount());
    // The list entry carries the library's handle even though the query function belongs to the
    // test.
    EXPECT_EQ(handle, GetRenderingExtensionPlugins()[0].handle);
    EXPECT_EQ(1, QueryRenderingPlugins(0, 1));
    UnloadAllPlugins();
    EXPECT_EQ(0u, GetRenderingExtensionPluginCount());
    // A second call would have answered 2, so 0 shows that unloading removed the function from the
    // list.
    EXPECT_EQ(0, QueryRenderingPlugins(0, 1));
    dlclose(handle);
}

namespace
{
// A data folder beside a fake executable, so that the plugins folder is "<data>/Plugins".
class DataFolderPluginsTest : public NativePluginsTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first because it creates the scratch folder that the paths below
        // are built on.
        NativePluginsTest::SetUp();
        m_SavedApplicationPath = GetApplicationPathText();
        // The data folder is derived from this path, "Game" giving "Game_Data" beside it. No
        // executable file is created.
        SetApplicationPath(EngineString((m_Folder + "/Game").c_str()));
        MakeDirectoryTree(m_Folder + "/Game_Data/Plugins");
        ASSERT_TRUE(WriteFileBytes(m_Folder + "/Game_Data/globalgamemanagers", {}));
        // Resets the data folder after the new application path and the files are in place, so
        // that the next lookup starts from them.
        ResetPlayerDataFolderForTests();
        m_PluginPath = Place(KAVRI_TEST_PLUGIN_ENTRY, "Game_Data/Plugins/libentry.so");
    }
    void TearDown() override
    {
        // The loader is process-wide, so a test that installed one must not leave it for the next.
        SetPluginLibraryLoader(nullptr);
        NativePluginsTest::TearDown();
        // The saved path is restored after unloading, and the data folder is reset again so that
        // nothing keeps pointing into the removed scratch folder.
        SetApplicationPath(EngineString(m_SavedApplicationPath.c_str()));
        ResetPlayerDataFolderForTests();
    }

    std::string m_SavedApplicationPath;
    std::string m_PluginPath;
};
}

TEST_F(DataFolderPluginsTest, AskingTwiceOpensByPathAgainButRegistersOnce)
{
    void* first = nullptr;
    void* second = nullptr;
    // "entry" resolves to "libentry.so" through the "lib" prefix; with no x86 folder the plugins
    // folder itself is searched.
    EXPECT_STREQ(m_PluginPath.c_str(), LoadPlugin("entry", &first));
    EXPECT_STREQ(m_PluginPath.c_str(), LoadPlugin("entry", &second));
    ASSERT_NE(nullptr, first);
    // The loader hands out one handle per open library, and that handle is what keeps the second
    // call from making another record.
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, GetPluginRecordCount());
    EXPECT_EQ(1, Symbol<int (*)()>(first, "TestPluginLoadCount")());
    // No device exists, so loading tells the plugin of none.
    EXPECT_EQ(0, Symbol<int (*)()>(first, "TestPluginDeviceEventCount")());
    // Each LoadPlugin call took a reference, while unloading closes one per record, so the test
    // gives back the extra one.
    dlclose(second);
}

TEST_F(DataFolderPluginsTest, ALibraryThatDoesNotOpenWarnsAndGivesBackTheName)
{
    // The path search asks only whether the file exists, so this one-byte file is found and the
    // failure comes from dlopen.
    ASSERT_TRUE(WriteFileBytes(m_Folder + "/Game_Data/Plugins/libbroken.so", { 'x' }));
    LogTestCapture capture;
    static const char kName[] = "broken";
    void* handle = nullptr;
    EXPECT_EQ(kName, LoadPlugin(kName, &handle));
    EXPECT_EQ(nullptr, handle);
    ASSERT_EQ(1u, capture.listened.size());
    const std::string prefix = "Plugins: Couldn't open " + m_Folder + "/Game_Data/Plugins/libbroken.so, error: ";
    // Just the fixed beginning is compared, because the rest is the system loader's own wording.
    EXPECT_EQ(prefix, capture.listened[0].text.substr(0, prefix.size()));
    EXPECT_EQ(kLogTypeWarning, LogTypeFromMode(capture.listened[0].mode));
}

TEST_F(DataFolderPluginsTest, PreloadedPluginsOfTheBuildHearOfTheNullDeviceOnce)
{
    // Class registration happens once per process, so it is skipped when an earlier test has
    // already done it.
    if (!kTypeRecordBuildSettings.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    Object* object = ProduceObject(&kTypeRecordGameManager, &kTypeRecordBuildSettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    object->Reset();
    BuildSettings* settings = static_cast<BuildSettings*>(object);
    // The list holds the plain name, which goes through the same search as any name given to
    // LoadPlugin.
    settings->preloadedPlugins.push_back(EngineString("entry"));
    SetManagerByIndex(kManagerBuildSettings, settings);
    // The loader must be installed before the preloading below, which opens the listed plugins
    // through it.
    InstallPluginLibraryLoader();
    LoadPreloadedPlugins();
    // The manager table gives up its pointer before the object is deleted, so it never refers to
    // freed settings.
    SetManagerByIndex(kManagerBuildSettings, nullptr);
    DeleteObject(object);
    EXPECT_EQ(1, GetPluginRecordCount());
    // RTLD_NOLOAD yields a handle only for a library that is already open, so a non-null result
    // proves the preloading opened it. It still takes a reference, which the dlclose below
    // returns.
    void* handle = dlopen(m_PluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, Symbol<int (*)()>(handle, "TestPluginDeviceEventCount")());
    // 4 is the null device type, sent directly to the library right after it loads.
    EXPECT_EQ(4, Symbol<int32_t (*)()>(handle, "TestPluginLastDeviceType")());
    dlclose(handle);
}

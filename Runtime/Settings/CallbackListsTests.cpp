// Tests of the engine event table and the module callback record.
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Checks that event numbers, named members and owner accessors lead to the same callback lists,
// and that module callbacks run in a fixed order. The event tests compare addresses first, then
// register a probe through one route and look for it through another. They work on process-wide
// lists, so each probe is taken out again before its test ends. The module tests build their own
// record where they can, and the last one drives the global record through start-up, initialise
// and cleanup. Callbacks log their names in one shared vector, which must be cleared before a run
// is compared.
TEST(EngineEventCallbacks, EventNumbersNameTheMembersAtThosePositions)
{
    EngineEventCallbacks& callbacks = GetEngineEventCallbacks();
    EXPECT_EQ(&callbacks, &GetEngineEventCallbacks());
    struct Case { EngineEvent event; int number; FixedCallbackListCore* member; };
    // The culling lists take one number per array element: 42 + 11 = 53 is the last of them, and
    // the log message list follows at 54. Inserting or moving a list without renumbering the
    // events makes a row fail.
    const Case cases[] = {
        {kEngineEventDidLoadScene, 0, &callbacks.didLoadScene},
        {kEngineEventUnloadingUnusedAssets, 8, &callbacks.unloadingUnusedAssets.Get()},
        {kEngineEventGlobalGameManagersLoaded, 12, &callbacks.globalGameManagersLoaded},
        {kEngineEventScriptAssembliesLoaded, 24, &callbacks.scriptAssembliesLoaded},
        {kEngineEventPlayerPauseChanged, 29, &callbacks.playerPauseChanged},
        {kEngineEventRendererCulling, 42, &callbacks.rendererCulling[0]},
        {static_cast<EngineEvent>(kEngineEventRendererCulling + 11), 53, &callbacks.rendererCulling[11]},
        {kEngineEventLogMessage, 54, &callbacks.logMessage.Get()},
        {kEngineEventGraphicsDeviceEvent, 60, &callbacks.graphicsDeviceEvent},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.number, static_cast<int>(c.event));
        EXPECT_EQ(c.member, &callbacks.GetList(c.event)) << "list " << c.number;
    }
    // The highest number in the table is 60, so a count of 61 leaves no list after the graphics
    // device one.
    EXPECT_EQ(61, EngineEventCallbacks::kListCount);
}

static void GlobalGameManagersLoadedProbe() {}

TEST(EngineEventCallbacks, RegistrationByNumberReachesTheNamedList)
{
    EngineEventCallbacks& callbacks = GetEngineEventCallbacks();
    FixedCallbackListCore& list = callbacks.GetList(kEngineEventGlobalGameManagersLoaded);
    // The number only yields the untyped core, so registration goes through RegisterAny; the typed
    // member must then see the same entry.
    ASSERT_TRUE(list.RegisterAny(GlobalGameManagersLoadedProbe, nullptr, nullptr));
    EXPECT_TRUE(callbacks.globalGameManagersLoaded.IsRegistered(GlobalGameManagersLoadedProbe));
    callbacks.globalGameManagersLoaded.Unregister(GlobalGameManagersLoadedProbe);
    EXPECT_FALSE(list.IsRegisteredAny(GlobalGameManagersLoadedProbe, nullptr));
}

static void LogMessageProbe(const LogEntry&, LogType, bool) {}
static void UnloadingUnusedAssetsProbe(void*) {}

TEST(EngineEventCallbacks, SlotsOfListsOwnedBelowReachTheOwnersLists)
{
    EngineEventCallbacks& callbacks = GetEngineEventCallbacks();
    // These slots hold no list of their own: Get() returns the owner's list, so a change made on
    // either side shows on the other.
    EXPECT_EQ(&GetLogMessageListeners(), &callbacks.logMessage.Get());
    EXPECT_EQ(&GetUnloadingUnusedAssetsListeners(), &callbacks.unloadingUnusedAssets.Get());

    ASSERT_TRUE(callbacks.logMessage.Register(LogMessageProbe));
    EXPECT_TRUE(GetLogMessageListeners().IsRegistered(LogMessageProbe));
    GetLogMessageListeners().Unregister(LogMessageProbe);
    EXPECT_FALSE(callbacks.logMessage.IsRegistered(LogMessageProbe));

    ASSERT_TRUE(GetUnloadingUnusedAssetsListeners().Register(UnloadingUnusedAssetsProbe));
    EXPECT_TRUE(callbacks.unloadingUnusedAssets.IsRegistered(UnloadingUnusedAssetsProbe));
    FixedCallbackListCore& byNumber = callbacks.GetList(kEngineEventUnloadingUnusedAssets);
    // The cast is needed because the probe takes a void* and the core stores one general function
    // type. The null user data must match the registration, which passed none.
    byNumber.UnregisterAny(reinterpret_cast<FixedCallbackListCore::AnyFunction>(UnloadingUnusedAssetsProbe), nullptr);
    EXPECT_FALSE(GetUnloadingUnusedAssetsListeners().IsRegistered(UnloadingUnusedAssetsProbe));
}

TEST(ModuleCallbacks, ListNumbersNameTheMembers)
{
    auto record = std::make_unique<ModuleCallbacks>();
    EXPECT_EQ(&record->initialize, &record->GetList(kModuleCallbackInitialize));
    EXPECT_EQ(&record->registerInternalCalls, &record->GetList(kModuleCallbackRegisterInternalCalls));
    EXPECT_EQ(&record->cleanup, &record->GetList(kModuleCallbackCleanup));
    EXPECT_EQ(static_cast<FixedCallbackListCore*>(&record->startup), &record->GetList(kModuleCallbackStartup));
    EXPECT_FALSE(record->startupRan);
}

static std::vector<std::string> s_ModuleSteps;
static void StartupStep(ModuleCallbacks* record) { s_ModuleSteps.push_back(record != nullptr ? "startup" : "startup without record"); }
static void StartupStepWithData(void* userData, ModuleCallbacks* record)
{
    // User data comes before the record in this signature, so "data:" with a non-null record logs
    // "data:record".
    s_ModuleSteps.push_back(std::string(static_cast<const char*>(userData)) + (record != nullptr ? "record" : "null"));
}

TEST(ModuleCallbacks, RunModuleStartupWorksOncePerRecordAndPassesTheRecord)
{
    s_ModuleSteps.clear();
    auto record = std::make_unique<ModuleCallbacks>();
    char data[] = "data:";
    record->startup.Register(StartupStep);
    record->startup.Register(StartupStepWithData, data);
    RunModuleStartup(*record);
    // The first run set startupRan, so this call must add no steps; otherwise the vector would
    // hold four entries instead of two.
    RunModuleStartup(*record);
    EXPECT_TRUE(record->startupRan);
    EXPECT_EQ((std::vector<std::string>{"startup", "data:record"}), s_ModuleSteps);
}

static void ModuleInitialize() { s_ModuleSteps.push_back("initialize"); }
static void ModuleCleanup() { s_ModuleSteps.push_back("cleanup"); }

TEST(ModuleCallbacks, GlobalRecordIsCreatedOnceAndRunsItsListsAfterStartup)
{
    ModuleCallbacks& record = GetModuleCallbacks();
    EXPECT_EQ(&record, &GetModuleCallbacks());
    s_ModuleSteps.clear();
    // The global record outlives this test, so start-up may already have run, for instance when
    // tests are repeated in one process. The expected steps depend on this value, read before
    // InitializeModules can change it.
    bool startupHadRun = record.startupRan;
    record.initialize.Register(ModuleInitialize);
    record.cleanup.Register(ModuleCleanup);
    RegisterModuleStartupCallback(StartupStep);
    InitializeModules();
    InitializeModules(); // start-up does not run again; the initialise list does
    CleanupModules();
    EXPECT_TRUE(record.startupRan);
    // On a first run the steps are startup, initialize, initialize, cleanup; if start-up had run
    // before, the first entry is missing.
    std::vector<std::string> expected;
    if (!startupHadRun)
        expected.push_back("startup");
    for (const char* step : {"initialize", "initialize", "cleanup"})
        expected.push_back(step);
    EXPECT_EQ(expected, s_ModuleSteps);
    // Left registered, these functions would run again whenever the global record is used later in
    // the process.
    record.initialize.Unregister(ModuleInitialize);
    record.cleanup.Unregister(ModuleCleanup);
    record.startup.Unregister(StartupStep);
}

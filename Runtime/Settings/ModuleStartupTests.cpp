// Tests of the static module list, the module callback registration and the core internal-call table.
#include "Runtime/Settings/ModuleStartup.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ScriptingAssemblies.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The log the callbacks below write to, shared by the tests of this file. It outlives a test, so
// whoever checks it clears it first.
std::vector<std::string> s_Steps;

// Each callback is a separate function with its own text, so a test can recognise it both by
// pointer in a list and by its step in the log.
void FirstInternalCalls() { s_Steps.push_back("first calls"); }
void FirstInitialize() { s_Steps.push_back("first init"); }
void FirstCleanup() { s_Steps.push_back("first cleanup"); }
void SecondInternalCalls() { s_Steps.push_back("second calls"); }
void SecondInitialize() { s_Steps.push_back("second init"); }
void SecondCleanup() { s_Steps.push_back("second cleanup"); }
void RegisterFirstModule() { RegisterModuleCallbacks(FirstInternalCalls, FirstInitialize, FirstCleanup); }
void RegisterSecondModule() { RegisterModuleCallbacks(SecondInternalCalls, SecondInitialize, SecondCleanup); }

// Takes two slots of the static list for the test and gives them back afterwards, with the
// global module lists restored entry for entry.
class StaticModuleSlots : public ::testing::Test
{
protected:
    // Saves the entries of the three global lists before emptying them, so that TearDown can put
    // them back.
    void SetUp() override
    {
        s_Steps.clear();
        ModuleCallbacks& callbacks = GetModuleCallbacks();
        // The loop index is cast to ModuleCallbackList and also selects the vector in m_Saved;
        // TearDown uses the same pairing.
        for (int i = 0; i < 3; ++i)
        {
            FixedCallbackListCore& list = callbacks.GetList(static_cast<ModuleCallbackList>(i));
            for (uint32_t e = 0; e < list.GetCount(); ++e)
                m_Saved[i].push_back(list.GetEntry(e));
            // Emptied for the test: once the process's module start-up has run, the lists hold
            // every linked module, and running the static list again would overflow them.
            list.Clear();
        }
    }
    // GoogleTest calls this after a failed assertion too, so the global lists are restored in that
    // case as well.
    void TearDown() override
    {
        // Both slots are emptied whether or not the test filled them.
        SetStaticModuleRegistration(kStaticModuleClusterRenderer, nullptr);
        SetStaticModuleRegistration(kStaticModuleNoNativeWork46, nullptr);
        ModuleCallbacks& callbacks = GetModuleCallbacks();
        for (int i = 0; i < 3; ++i)
        {
            FixedCallbackListCore& list = callbacks.GetList(static_cast<ModuleCallbackList>(i));
            // The test's own entries have to go first; otherwise the saved ones would be added
            // behind them.
            list.Clear();
            for (const FixedCallbackListCore::Entry& entry : m_Saved[i])
            {
                // RegisterAny takes a plain function and a user-data function in different
                // arguments, so the saved flag decides where the pointer goes; the other argument
                // is null.
                if (entry.hasUserData)
                    list.RegisterAny(nullptr, entry.function, entry.userData);
                else
                    list.RegisterAny(entry.function, nullptr, entry.userData);
            }
        }
    }
    // One vector per module list, in list order, so that the replay keeps the original sequence.
    std::vector<FixedCallbackListCore::Entry> m_Saved[3];
};
}

TEST(StaticModuleList, HasFortySixModulesInTheFixedOrder)
{
    EXPECT_EQ(46, kStaticModuleCount);
    // Positions count from 1 while the enum counts from 0, hence the + 1 below: kStaticModuleKNET
    // has the value 4 and position 5.
    struct Case { StaticModule module; int position; };
    const Case cases[] = {
        {kStaticModuleClusterRenderer, 1}, {kStaticModuleKNET, 5}, {kStaticModuleAnimation, 13},
        {kStaticModulePhysics, 20}, {kStaticModuleAudio, 28}, {kStaticModuleJSONSerialize, 35},
        {kStaticModuleInput, 39}, {kStaticModuleAssetBundle, 44}, {kStaticModuleNoNativeWork46, 46},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.position, c.module + 1);
}

// Uses the first slot (0) and the last one (45), so whatever else is linked registers between the
// two.
TEST_F(StaticModuleSlots, ModulesRegisterInListOrderAndEachListRunsInModuleOrder)
{
    // Installed in reverse: the list order decides, not the installation order.
    SetStaticModuleRegistration(kStaticModuleNoNativeWork46, RegisterSecondModule);
    SetStaticModuleRegistration(kStaticModuleClusterRenderer, RegisterFirstModule);
    // The lists start empty here, so the first module gets entry 0. Slots 3, 5, 36, 42 and 44 then
    // add at least five empty callbacks before slot 45 registers the second module.
    RunStaticModuleList();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Both modules, and at least the five modules without native work left in their slots.
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(2u + 5u, callbacks.GetList(static_cast<ModuleCallbackList>(i)).GetCount()) << "list " << i;
    // One function is looked up in each list, which shows that the three arguments reach the right
    // lists.
    EXPECT_TRUE(callbacks.registerInternalCalls.IsRegistered(FirstInternalCalls));
    EXPECT_TRUE(callbacks.initialize.IsRegistered(SecondInitialize));
    EXPECT_TRUE(callbacks.cleanup.IsRegistered(SecondCleanup));

    // Entries of a list keep the module order.
    int first = -1;
    // Stays -1 when the function is not found, which would make the comparison at the end fail.
    int second = -1;
    for (uint32_t i = 0; i < callbacks.initialize.GetCount(); ++i)
    {
        FixedCallbackListCore::AnyFunction function = callbacks.initialize.GetEntry(i).function;
        // Entries hold their function under one common pointer type, so the expected function
        // needs the same cast before the two can be compared.
        if (function == reinterpret_cast<FixedCallbackListCore::AnyFunction>(FirstInitialize))
            first = static_cast<int>(i);
        if (function == reinterpret_cast<FixedCallbackListCore::AnyFunction>(SecondInitialize))
            second = static_cast<int>(i);
    }
    EXPECT_LT(first, second);
}

TEST_F(StaticModuleSlots, ModuleRegistrationIntoAFullListReportsAndTakesNoEntry)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Gives each filler its own address as user data, so no two registrations are alike.
    static int fillers[FixedCallbackListCore::kMaxCallback];
    int added = 0;
    // SetUp left the list empty, so this takes kMaxCallback rounds, as many as there are fillers.
    while (callbacks.initialize.GetCount() < FixedCallbackListCore::kMaxCallback)
        callbacks.initialize.Register([](void*) {}, &fillers[added++]);
    // Starts after the filling, so that it hears only what RegisterFirstModule causes.
    LogTestCapture capture;
    RegisterFirstModule();
    // Just one of the three lists is full, hence one report. ASSERT is needed because the next
    // line reads element 0.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.\n", capture.listened[0].text);
    EXPECT_FALSE(callbacks.initialize.IsRegistered(FirstInitialize));
    EXPECT_TRUE(callbacks.registerInternalCalls.IsRegistered(FirstInternalCalls));
    EXPECT_TRUE(callbacks.cleanup.IsRegistered(FirstCleanup));
}

TEST(StaticModuleList, SetModuleOfTypesNamesEachRecord)
{
    TypeRecord a;
    TypeRecord b;
    // The null in the middle shows that a gap is skipped and does not end the walk; the count of 3
    // includes it.
    TypeRecord* types[] = {&a, nullptr, &b};
    SetModuleOfTypes("Physics", types, 3);
    EXPECT_STREQ("Physics", a.module);
    EXPECT_STREQ("Physics", b.module);
}

TEST(CoreInternalCallTable, NinetySixEntriesWithTheCrashReportGroupTwice)
{
    EXPECT_EQ(96, kCoreInternalCallTableSize);
    EXPECT_EQ(95, kCoreInternalCallGroupCount);
    struct Case { int index; CoreInternalCallGroup group; };
    // Indices 9 and 10 pin the repeated group: entry 9 is the second crash report and entry 10 is
    // Gradient, whose enum value is 9.
    const Case cases[] = {
        {0, kCoreInternalCallsSystemInfo}, {3, kCoreInternalCallsCrashReport}, {9, kCoreInternalCallsCrashReport},
        {10, kCoreInternalCallsGradient}, {24, kCoreInternalCallsEmpty}, {57, kCoreInternalCallsBootConfigData},
        {58, kCoreInternalCallsPlayerPrefs}, {95, kCoreInternalCallsScriptableRenderContext},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.group, kCoreInternalCallTable[c.index]) << "entry " << c.index;
}

namespace
{
void CrashReportCalls() { s_Steps.push_back("CrashReport"); }
void SystemInfoCalls() { s_Steps.push_back("SystemInfo"); }
void ModuleInternalCalls() { s_Steps.push_back("module calls"); }
}

// Does not use the fixture, so it clears the log and takes back its registrations itself.
TEST(CoreInternalCallTable, RegisterAllInternalCallsRunsTheTableThenTheModuleLists)
{
    s_Steps.clear();
    SetCoreInternalCallGroup(kCoreInternalCallsCrashReport, CrashReportCalls);
    SetCoreInternalCallGroup(kCoreInternalCallsSystemInfo, SystemInfoCalls);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Registered before the call, because RegisterAllInternalCalls invokes the list as its last
    // step.
    callbacks.registerInternalCalls.Register(ModuleInternalCalls);
    RegisterAllInternalCalls();
    // The slots and the list are global; left in place, these functions would run in later tests
    // too.
    SetCoreInternalCallGroup(kCoreInternalCallsCrashReport, nullptr);
    SetCoreInternalCallGroup(kCoreInternalCallsSystemInfo, nullptr);
    callbacks.registerInternalCalls.Unregister(ModuleInternalCalls);
    EXPECT_TRUE(callbacks.startupRan);
    // SystemInfo is table entry 0 and the crash report group is entries 3 and 9, which gives it
    // two steps before the module's own.
    EXPECT_EQ((std::vector<std::string>{"SystemInfo", "CrashReport", "CrashReport", "module calls"}), s_Steps);
}

namespace
{
struct AssemblyDouble
{
    const char* name;
    int kind;
};
// Covers each outcome of the filter: other kinds are dropped, a user assembly without a name is
// dropped, and the two named user assemblies remain in order.
const AssemblyDouble kAssemblies[] = {
    {"KavriEngine.CoreModule.dll", kScriptingAssemblyEngine},
    {"Assembly-CSharp.dll", kScriptingAssemblyUser},
    {"", kScriptingAssemblyUser},
    {"Plugin.dll", kScriptingAssemblyOther},
    {"Assembly-CSharp-firstpass.dll", kScriptingAssemblyUser},
};
// The callbacks give the count, the name and the kind. They ignore the manager pointer and do not
// check the index.
const ScriptingAssemblyProvider kAssemblyBackend = {
    [](void*) { return static_cast<int>(sizeof(kAssemblies) / sizeof(kAssemblies[0])); },
    [](void*, int index) { return EngineString(kAssemblies[index].name); },
    [](void*, int index) { return kAssemblies[index].kind; },
};
}

TEST(GetAllUserAssemblyNames, ListsNamedUserAssembliesInOrder)
{
    // With no provider set, the list is empty.
    EXPECT_TRUE(GetAllUserAssemblyNames().empty());
    SetScriptingAssemblyProvider(&kAssemblyBackend);
    dynamic_array<EngineString> names = GetAllUserAssemblyNames();
    // Index 5 is one past the five assemblies: it has to be answered as kind Other with an empty
    // name without reaching the array.
    EXPECT_EQ(kScriptingAssemblyOther, GetAssemblyKind(GetMonoManager(), 5));
    EXPECT_TRUE(GetAssemblyName(GetMonoManager(), 5).empty());
    // Removed before the ASSERT, which would leave the test on failure and keep the provider
    // installed for later tests.
    SetScriptingAssemblyProvider(nullptr);
    ASSERT_EQ(2u, names.size());
    EXPECT_STREQ("Assembly-CSharp.dll", names[0].c_str());
    EXPECT_STREQ("Assembly-CSharp-firstpass.dll", names[1].c_str());
}

// Script caches and their method tables against the real latest runtime, over the script classes
// of the fixtures (KavriTest.Scripts): classification, sharing through the script manager's map,
// execution order, the RPC names and the built event, every slot rule with its exact reports.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptMethodTable.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Each test asks the script manager for a class's cache record and compares its type, reference
// count, execution order and method table with expected values. The fixture makes the scripting
// globals and a script manager, swaps in a core class table that points at the fixtures' own
// classes, and undoes this in reverse order. A record holds one slot per fixed script method
// followed by one per engine message, or no slots when the class is not a usable script. Records
// enter the manager's map when first retained and leave it with their last outside holder. Sinks,
// slots and callbacks are global and count as late once a record has been built, so tests register
// them first and clear them before they end.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Looks in the fixtures image, so a name such as "Player" means the test class in
// KavriTest.Scripts and not a class of the engine. The tests that depend on a hit assert that the
// result is not null.
MonoClass* ScriptClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Scripts", name);
}

// The counterpart for real engine classes, searched in the core module image.
MonoClass* EngineClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", name);
}

// Fits the general signature check to the shape a slot checker needs: the method itself when its
// parameters are a Component and an int, or null to leave the slot empty. The owner and the
// manager are passed on for the check's reports.
MonoMethod* CheckStateSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    MonoClass* int32 = reinterpret_cast<MonoClass*>(GetCommonManagedClasses().int32Class);
    return CheckScriptMethodSignature(method, scriptClass, EngineClass("Component"), int32, owner, GetScriptingManagerIfPresent()) ? method : nullptr;
}

// Holds copies of the fields the table test compares, so entries do not depend on the capture they
// came from.
struct ReportedEntry
{
    unsigned mode;
    std::string text;
    int instanceID;
    int identifier;
    std::string file;
};

// The script errors and warnings of the method table.
std::vector<ReportedEntry> ScriptReports(const LogTestCapture& capture)
{
    std::vector<ReportedEntry> entries;
    // Entries of other modes are skipped, so unrelated log output cannot upset the counts. In
    // these tests 0x804 marks a script error and 0x200 the deprecation warning.
    for (const CapturedListenerCall& call : capture.listened)
        if (call.mode == 0x804 || call.mode == 0x200)
        {
            // The listener gets the text with the line end the log adds.
            std::string text = call.text;
            // Takes off one line end at most: "a\nb\n" becomes "a\nb", and line breaks inside a
            // report stay to be compared.
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            entries.push_back({call.mode, text, call.instanceID, call.identifier, call.file});
        }
    return entries;
}

// Gives each test its own manager, core class table and owner object. Tests that change global
// registrations must still undo those themselves, because TearDown does not.
class ScriptCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        // The default execution order comes through the attribute manager, as in the engine.
        CreateScriptingGlobals();
        // Comes after the scripting globals, and TearDown takes the two down in the opposite
        // order.
        m_Manager = CreateFixtureScriptManager();
        // Works on a copy, so the overrides below leave the real table untouched. The signature
        // rules then compare against the fixtures' RenderTexture, BitStream and so on, the types
        // that the fixture scripts use in their parameters.
        m_Core = GetCoreScriptingClasses();
        m_Core.renderTexture = ScriptClass("RenderTexture");
        m_Core.bitStream = ScriptClass("BitStream");
        m_Core.networkMessageInfo = ScriptClass("NetworkMessageInfo");
        m_Core.rPC = ScriptClass("RPC");
        m_Core.enumInfoCreateEnumInfoFromNativeEnum = MonoTestRuntime::Get().FindMethod(ScriptClass("EnumInfo"), "CreateEnumInfoFromNativeEnum", -1);
        // From here the engine reads m_Core through a pointer into this fixture, so the previous
        // table has to be put back before the fixture object dies.
        m_PreviousCore = ReplaceCoreScriptingClassesForTests(&m_Core);
        // The owner is the object that reports are tied to; the method table test expects its
        // instance ID in each entry.
        m_Owner = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
        // An earlier test has usually built a record already. Without this reset, registering a
        // sink or slot in the next test would be reported as too late, and would abort a build
        // without NDEBUG.
        ForgetBuiltMonoScriptCachesForTests();
    }
    void TearDown() override
    {
        // The owner is still null if SetUp ended before making it, since googletest calls TearDown
        // even then.
        if (m_Owner != nullptr)
            DeleteObject(m_Owner);
        ReplaceCoreScriptingClassesForTests(m_PreviousCore);
        DestroyFixtureScriptManager(m_Manager);
        DestroyScriptingGlobals();
    }

    // The number of engine messages currently registered, which is how many slots a valid record
    // has beyond the fixed ones. A list that does not exist counts as 0.
    size_t GlobalMessageCount() const
    {
        const MessageIdentifierList* list = GetMessageIdentifierList();
        return list != nullptr ? list->size() : 0;
    }

    MonoManager* m_Manager = nullptr;
    // Must stay alive and in place while it is installed, which is why it is a member and not a
    // local of SetUp.
    CoreScriptingClasses m_Core = {};
    const CoreScriptingClasses* m_PreviousCore = nullptr;
    Object* m_Owner = nullptr;
};

// --- Records ---

TEST_F(ScriptCache, ClassesAreClassifiedAndOnlyValidOnesGetAMethodTable)
{
    // One class for each outcome that can be told from a loaded class, plus null for a missing
    // script. The order of the tests matters for classes that fit two rows, such as one that is
    // both abstract and generic.
    const struct
    {
        const char* className;
        int32_t scriptType;
    } cases[] = {
        {nullptr, kScriptTypeScriptMissing},
        {"NotDerived", kScriptTypeClassNotDerived},
        {"AbstractScript", kScriptTypeClassIsAbstract},
        {"AbstractGeneric`1", kScriptTypeClassIsAbstract}, // abstract is tested first
        {"GenericScript`1", kScriptTypeClassIsGeneric},
        {"PlainStart", kScriptTypeMonoBehaviourDerived},
        {"MessageMisfits", kScriptTypeScriptableObjectDerived},
    };
    LogTestCapture capture;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className != nullptr ? c.className : "null class");
        MonoClass* klass = c.className != nullptr ? ScriptClass(c.className) : nullptr;
        // Keeps a failed lookup from passing as the null row, which would test the missing script
        // a second time under another name.
        if (c.className != nullptr)
            ASSERT_NE(nullptr, klass);
        MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, m_Owner, 1);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.scriptType, record->m_ScriptType);
        EXPECT_EQ(klass, record->m_Class);
        EXPECT_EQ(GetScriptCacheKey(klass), record->m_MapKey);
        // The single count belongs to the caller. The map holds nothing yet, because a record is
        // registered by its first retain and not by its creation.
        EXPECT_EQ(1, GetMonoScriptCacheRefCount(record));
        // An invalid type gets an empty table, not a table of nulls. With 14 messages registered,
        // for example, a valid record would have kScriptMethodSlotCount + 14 entries.
        EXPECT_EQ(IsValidScriptType(c.scriptType) ? kScriptMethodSlotCount + GlobalMessageCount() : 0u, record->m_Methods.size());
        // The index just past a full table must read as null, and so must the same index in an
        // empty table.
        EXPECT_EQ(nullptr, GetScriptMethod(*record, kScriptMethodSlotCount + int(GlobalMessageCount())));
        EXPECT_EQ(0, record->m_IsStateMachineBehaviour);
        EXPECT_EQ(nullptr, record->m_SerializationCommands);
        // Never retained: the first release destroys it and leaves the map alone.
        ReleaseMonoScriptCache(record);
        EXPECT_EQ(0, m_Manager->GetScriptCaches().size());
    }
#if KAVRI_POINTER_SIZE == 4
    EXPECT_EQ(0xFFFFFFFFu, GetScriptCacheKey(nullptr));
#else
    // The key of the null class has all bits set at pointer width, so missing scripts can live in
    // the same map as real classes.
    EXPECT_EQ(~uintptr_t(0), GetScriptCacheKey(nullptr));
#endif
}

// Follows one record's count through its life: 1 when made, 2 after the first retain (map and
// holder), 3 with a second holder, then back to 2 and gone. Asking for an existing record never
// changes the count.
TEST_F(ScriptCache, RecordsAreSharedThroughTheMapAndLiveAsLongAsAHolderOtherThanTheMap)
{
    MonoClass* klass = ScriptClass("PlainStart");
    MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, m_Owner, 5);
    RetainMonoScriptCache(record);
    EXPECT_EQ(2, GetMonoScriptCacheRefCount(record));
    EXPECT_EQ(record, m_Manager->FindScriptCache(GetScriptCacheKey(klass)));
    // Asking again: order 0 keeps the stored order, a non-zero one overwrites it.
    EXPECT_EQ(record, GetOrCreateMonoScriptCache(klass, true, nullptr, 0));
    EXPECT_EQ(5, record->m_ExecutionOrder);
    // The stored order goes from 5 to 9 for everyone who shares the record, including holders that
    // took it earlier.
    EXPECT_EQ(record, GetOrCreateMonoScriptCache(klass, false, nullptr, 9));
    EXPECT_EQ(9, record->m_ExecutionOrder);
    RetainMonoScriptCache(record);
    // Three requests and two retains give 3: the map and two holders. A requester that keeps the
    // pointer must therefore retain it itself.
    EXPECT_EQ(3, GetMonoScriptCacheRefCount(record));
    EXPECT_EQ(1, m_Manager->GetScriptCaches().size());
    // One of two holders goes: still registered.
    ReleaseMonoScriptCache(record);
    EXPECT_EQ(2, GetMonoScriptCacheRefCount(record));
    EXPECT_EQ(record, m_Manager->FindScriptCache(GetScriptCacheKey(klass)));
    // The last holder goes: the entry and the record with it.
    ReleaseMonoScriptCache(record);
    // The map's own count does not keep the record alive. The pointer is dangling from here on, so
    // the check goes by key and does not touch the record.
    EXPECT_EQ(nullptr, m_Manager->FindScriptCache(GetScriptCacheKey(klass)));
    EXPECT_EQ(0, m_Manager->GetScriptCaches().size());

    // Every missing script shares one record.
    MonoScriptCache* missing = GetOrCreateMonoScriptCache(nullptr, false, nullptr, 0);
    RetainMonoScriptCache(missing);
    // The owner differs from the first request and still the same record comes back, as the key
    // depends on the class alone.
    EXPECT_EQ(missing, GetOrCreateMonoScriptCache(nullptr, false, m_Owner, 0));
    ReleaseMonoScriptCache(missing);
    EXPECT_EQ(0, m_Manager->GetScriptCaches().size());
}

TEST_F(ScriptCache, ExecutionOrderComesFromTheAttributeOnlyWhenNoneWasGiven)
{
    MonoClass* klass = ScriptClass("OrderedScript");
    // Order 0 means "not given", so the class's attribute decides and yields 7. As the record is
    // never retained, the next request builds a new one instead of finding this 7 stored.
    MonoScriptCache* asked = GetOrCreateMonoScriptCache(klass, false, m_Owner, 0);
    EXPECT_EQ(7, asked->m_ExecutionOrder);
    ReleaseMonoScriptCache(asked);
    // Counting starts after the first record, whose attribute lookup may call into managed code. A
    // given order of 3 must then cause no managed call at all.
    MonoCallCounter invokes("mono_runtime_invoke");
    MonoScriptCache* given = GetOrCreateMonoScriptCache(klass, false, m_Owner, 3);
    EXPECT_EQ(3, given->m_ExecutionOrder);
    EXPECT_EQ(0, invokes.GetCount());
    ReleaseMonoScriptCache(given);
}

// These are globals because the callbacks are lambdas without captures, which convert to plain
// function pointers and have nowhere else to put their results.
std::vector<std::string> g_RPCNames;
std::vector<MonoScriptCache*> g_BuiltRecords;

TEST_F(ScriptCache, RemoteCallNamesAndTheBuiltEventSeeEveryValidRecord)
{
    // Both lists outlive a test, so a repeated run in the same process would otherwise start with
    // the old entries.
    g_RPCNames.clear();
    g_BuiltRecords.clear();
    SetScriptRPCNameSink([](const char* name) { g_RPCNames.push_back(name); });
    // Kept in a variable so that Unregister gets the same pointer that Register was given.
    void (*built)(void*) = [](void* record) { g_BuiltRecords.push_back(static_cast<MonoScriptCache*>(record)); };
    GetEngineEventCallbacks().scriptCacheBuilt.Register(built);
    MonoScriptCache* remote = GetOrCreateMonoScriptCache(ScriptClass("RemoteScript"), false, m_Owner, 1);
    MonoScriptCache* invalid = GetOrCreateMonoScriptCache(ScriptClass("NotDerived"), false, m_Owner, 1);
    GetEngineEventCallbacks().scriptCacheBuilt.Unregister(built);
    // Has to come before the sink is cleared: two records now exist, and changing the sink while
    // that is remembered would be reported as a late registration.
    ForgetBuiltMonoScriptCachesForTests();
    SetScriptRPCNameSink(nullptr);
    // The class's own methods first, then its base's; an override and its base both count.
    EXPECT_EQ((std::vector<std::string>{"Ping", "Pong", "Pong"}), g_RPCNames);
    // The NotDerived record raises no event. Neither record is released before this point, so the
    // pointers compared still belong to live objects.
    EXPECT_EQ((std::vector<MonoScriptCache*>{remote}), g_BuiltRecords);
    ReleaseMonoScriptCache(remote);
    ReleaseMonoScriptCache(invalid);
}

TEST_F(ScriptCache, RegistrationsAfterTheFirstRecordAreReported)
{
    MonoScriptCache* record = GetOrCreateMonoScriptCache(ScriptClass("PlainStart"), false, nullptr, 1);
    ReleaseMonoScriptCache(record);
    // The flag records that a cache was ever built, not that one still exists: the record above is
    // already gone and the flag stays set.
    ASSERT_TRUE(HasBuiltAnyMonoScriptCache());
#ifdef NDEBUG
    // With NDEBUG a late registration is logged and the program goes on, so three can be checked
    // in a row. Without it the first one ends the process, which is why the other branch uses a
    // death test.
    LogTestCapture capture;
    SetScriptRPCNameSink(nullptr);
    // Clearing a slot counts as a registration too, even with a null checker and a null name.
    RegisterScriptMethodSlot(kFirstRegisteredScriptMethodSlot, nullptr, nullptr);
    CheckMessageRegistrationPrecedesScriptCaches(MessageIdentifier("OnLateMessage", MessageIdentifier::kSendToScripts, nullptr, nullptr, false));
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ("The RPC name sink is registered after the first script cache was built; existing caches do not see it\n",
        capture.listened[0].text);
    EXPECT_EQ("A script method slot is registered after the first script cache was built; existing caches do not see it\n",
        capture.listened[1].text);
    EXPECT_EQ("The engine message OnLateMessage is registered after the first script cache was built; existing caches do not see "
              "it\n",
        capture.listened[2].text);
    // Before any record nothing is reported.
    ForgetBuiltMonoScriptCachesForTests();
    // The same call that was reported above passes in silence once the flag is reset, so the count
    // stays at 3.
    RegisterScriptMethodSlot(kFirstRegisteredScriptMethodSlot, nullptr, nullptr);
    EXPECT_EQ(3u, capture.listened.size());
#else
    EXPECT_DEATH(SetScriptRPCNameSink(nullptr), "after the first script cache");
#endif
}

// Uses plain TEST because only numbers and strings go in: no fixture, manager or owner is set up.
// An empty class name is shown as 'Unknown', and a type without a message, such as -8, gives an
// empty text.
TEST(ScriptCacheTexts, ErrorMessagesOfEveryScriptType)
{
    const struct
    {
        int32_t type;
        const char* name;
        const char* expected;
    } cases[] = {
        {kScriptTypeScriptMissing, "Player", "The referenced script on this Behaviour is missing!"},
        {kScriptTypeClassIsGeneric, "Player", "The class named 'Player' is generic. Generic MonoBehaviours are not supported!"},
        {kScriptTypeClassIsInterface, "Player", "The class named 'Player' is an interface. The script can't be an interface!"},
        {kScriptTypeClassIsAbstract, "Player", "The class named 'Player' is abstract. The script class can't be abstract!"},
        {kScriptTypeClassDoesNotExist, "Player", "The class named 'Player' does not exist!"},
        {kScriptTypeClassNotDerived, "", "The class named 'Unknown' is not derived from MonoBehaviour or ScriptableObject!"},
        {kScriptTypeNotInitialized, "Player", "The class named 'Player' is not yet initialized!"},
        {kScriptTypeMonoBehaviourDerived, "Player", ""},
        {kScriptTypeEditorScriptableObjectDerived, "Player", ""},
        {-8, "Player", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(std::string(c.expected), GetScriptTypeErrorMessage(c.type, EngineString(c.name)).c_str());
        // The valid types are exactly 0 to 2. The negative ones are failures, so a caller may test
        // the range instead of listing them.
        EXPECT_EQ(c.type >= 0 && c.type <= 2, IsValidScriptType(c.type));
    }
}

TEST_F(ScriptCache, ScriptsAreFoundByQualifiedOrPlainClassNameInListOrder)
{
    // Two scripts share the name Player, one of them without a namespace, and C sits in a nested
    // namespace so that the split between namespace and class name is put to the test.
    const struct
    {
        const char* className;
        const char* nameSpace;
    } scripts[] = {{"Player", "Game"}, {"Player", ""}, {"C", "A.B"}, {"Enemy", "Game"}};
    ScriptInstanceIDList list;
    std::vector<MonoScript*> made;
    for (const auto& s : scripts)
    {
        // Made without a class on purpose: the lookups by name must work from the strings given to
        // Init alone.
        MonoScript* script = CreateMonoScriptForClass(nullptr);
        ASSERT_NE(nullptr, script);
        script->Init(EngineString(), EngineString(s.className), EngineString(s.nameSpace), EngineString("Game.dll"), false);
        InsertScriptIntoScriptList(list, script);
        made.push_back(script);
    }
    // Inserting again changes nothing; a null script inserts 0, which lookups skip.
    InsertScriptIntoScriptList(list, made[0]);
    InsertScriptIntoScriptList(list, nullptr);
    // Four scripts and the single 0 from the null insert; the repeated insert of made[0] added
    // nothing.
    ASSERT_EQ(5u, list.size());
    EXPECT_TRUE(list.Contains(0));
    // Strictly ascending, so this checks both the sorting and the absence of duplicates.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].GetInstanceID(), list[i].GetInstanceID());
    // By class name alone the first of the list (ascending ids) wins, whatever its namespace.
    MonoScript* firstPlayer = made[0]->GetInstanceID() < made[1]->GetInstanceID() ? made[0] : made[1];
    EXPECT_EQ(made[0], FindScriptByClassName(list, EngineString("Game.Player")));
    EXPECT_EQ(firstPlayer, FindScriptByClassName(list, EngineString("Player")));
    EXPECT_EQ(made[2], FindScriptByClassName(list, EngineString("A.B.C")));
    // Part of a namespace is not enough: "B.C" asks for namespace B, while the script is in A.B.
    EXPECT_EQ(nullptr, FindScriptByClassName(list, EngineString("B.C")));
    EXPECT_EQ(nullptr, FindScriptByClassName(list, EngineString("Other.Player")));
    // A matching class name does not suffice here either, as none of the listed scripts was made
    // for a managed class.
    EXPECT_EQ(nullptr, FindScriptForClass(list, ScriptClass("Player")));
    for (MonoScript* script : made)
        DeleteObject(script);
}

TEST_F(ScriptCache, ScriptAssetsOfOneClassShareItsRecordUntilTheLastLetsGo)
{
    // The manager resolves script classes through its own assembly list.
    const FixtureImageTable& table = GetFixtureImageTable();
    // Names and images are parallel lists in the manager, so both are extended in the same step to
    // keep their indices in line.
    for (size_t i = 0; i < table.names.size(); ++i)
    {
        m_Manager->GetAssemblyNames().push_back(table.names[i]);
        m_Manager->GetImages().push_back(table.images[i]);
    }
    MonoClass* klass = ScriptClass("PlainStart");
    MonoScript* first = CreateMonoScriptForClass(klass);
    MonoScript* second = CreateMonoScriptForClass(klass);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(klass, first->GetManagedClass());
    ASSERT_NE(nullptr, first->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(kScriptTypeMonoBehaviourDerived, second->GetScriptType());
    // The map and both scripts.
    EXPECT_EQ(3, GetMonoScriptCacheRefCount(first->GetScriptCache()));
    const ScriptInstanceIDList& scripts = m_Manager->GetScripts();
    // Both scripts match the class, so the one with the lower instance ID is found, as in lookups
    // by name.
    MonoScript* listedFirst = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    EXPECT_EQ(listedFirst, FindScriptForClass(scripts, klass));
    EXPECT_EQ(nullptr, FindScriptForClass(scripts, ScriptClass("Player")));
    DeleteObject(first);
    // The count drops from 3 to 2, the map and the second script. Deleting that one removes the
    // last outside holder, and the map entry goes with it.
    EXPECT_EQ(2, GetMonoScriptCacheRefCount(second->GetScriptCache()));
    DeleteObject(second);
    EXPECT_EQ(nullptr, m_Manager->FindScriptCache(GetScriptCacheKey(klass)));
}

TEST_F(ScriptCache, TheRuntimeAnswersTheComponentRulesClassOfATypeAndScriptLookups)
{
    InstallScriptingRuntimeSeams();
    EXPECT_EQ(EngineClass("GameObject"), reinterpret_cast<MonoClass*>(GetManagedClassForType(&kTypeRecordGameObject)));
    EXPECT_EQ(GetCommonManagedClasses().int32Class, GetManagedClassForType(&kTypeRecordInt));
    MonoScript* script = CreateMonoScriptForClass(nullptr);
    ASSERT_NE(nullptr, script);
    script->Init(EngineString(), EngineString("Hero"), EngineString("Game"), EngineString("Game.dll"), false);
    // No list is passed and the test inserts nothing: a script made and initialised this way can
    // already be found.
    EXPECT_EQ(script, FindScriptByClassName("Game.Hero"));
    EXPECT_EQ(nullptr, FindScriptByClassName("Villain"));
    DeleteObject(script);
    // Removing the seams makes the type lookup answer null again, which shows that the earlier
    // answers came through them.
    RemoveScriptingRuntimeSeams();
    EXPECT_EQ(nullptr, GetManagedClassForType(&kTypeRecordGameObject));
    // The fixture's own provider, as it was.
    InstallScriptingRuntimeProvider();
}

// --- Lookups the tables rest on ---

TEST_F(ScriptCache, MethodLookupsWalkTheBasesAsTheirFiltersAndStopClassesSay)
{
    MonoClass* derived = ScriptClass("DerivedScript");
    MonoClass* base = ScriptClass("BaseScript");
    MonoClass* staticUpdate = ScriptClass("StaticUpdate");
    // Gives the name of the class that declares the found method, since that tells how far up the
    // bases the search went. A miss becomes "null" so that it fits the same comparison.
    auto declaring = [](MonoMethod* method) -> std::string {
        return method != nullptr ? GetManagedClassName(GetManagedMethodClass(method)) : "null";
    };
    // StaticUpdate has a static Update of its own and inherits an instance one from BaseScript. A
    // method the filter rejects does not end the search: asking for instance methods passes over
    // the static one and finds the base's, unless the bases are excluded as well.
    const struct
    {
        MonoClass* klass;
        int flags;
        const char* expected;
    } flagCases[] = {
        {staticUpdate, kManagedMethodInstanceOnly, "BaseScript"},
        {staticUpdate, kManagedMethodStaticOnly, "StaticUpdate"},
        {staticUpdate, kManagedMethodInstanceOnly | kManagedMethodNoBaseClasses, "null"},
        {derived, 0, "DerivedScript"},
        {derived, kManagedMethodWithoutParameters, "DerivedScript"},
        {nullptr, 0, "null"},
    };
    for (const auto& c : flagCases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.expected, declaring(FindManagedMethodWithFlags(c.klass, "Update", c.flags)));
    }
    EXPECT_EQ("StaticUpdate", declaring(FindManagedMethodInAssemblyWithFlags("KavriTestFixtures.dll", "KavriTest.Scripts", "StaticUpdate", "Update", kManagedMethodStaticOnly)));
    EXPECT_EQ("BaseScript", declaring(FindManagedMethodInAssembly("KavriTestFixtures.dll", "KavriTest.Scripts", "DerivedScript", "OnGUI")));
    EXPECT_EQ("null", declaring(FindManagedMethodInAssembly("KavriTestFixtures.dll", "KavriTest.Scripts", "Missing", "OnGUI")));
    EXPECT_EQ("BaseScript", declaring(FindManagedMethodInClassByName(derived, "OnGUI")));
    EXPECT_EQ("null", declaring(FindManagedMethodInClassByName(nullptr, "OnGUI")));

    // The stop class is never searched; the class itself as stop class searches only the class.
    EXPECT_EQ("BaseScript", declaring(FindManagedMethodInHierarchy("OnGUI", derived, nullptr)));
    // OnGUI is declared in BaseScript, the stop class here, so the search ends before reaching it.
    EXPECT_EQ("null", declaring(FindManagedMethodInHierarchy("OnGUI", derived, base)));
    EXPECT_EQ("DerivedScript", declaring(FindManagedMethodInHierarchy("Update", derived, derived)));
    EXPECT_EQ("null", declaring(FindManagedMethodInHierarchy("OnGUI", derived, derived)));

    MonoClass* definition = ScriptClass("GenericScript`1");
    // The parent of ClosedGeneric is GenericScript`1 with its type argument filled in, an inflated
    // class distinct from the definition.
    MonoClass* closed = GetManagedParentClass(ScriptClass("ClosedGeneric"));
    ASSERT_TRUE(IsManagedClassInflated(closed));
    EXPECT_EQ(definition, FindNonGenericBaseClass(definition, definition));
    // Climbs past the inflated class to the first base that is not generic. The stop class wins
    // over that rule: in the neighbouring checks a generic class that is its own stop class is
    // returned as it is.
    EXPECT_EQ(EngineClass("MonoBehaviour"), FindNonGenericBaseClass(closed, EngineClass("Object")));
    EXPECT_EQ(closed, FindNonGenericBaseClass(closed, closed));
    EXPECT_EQ(derived, FindNonGenericBaseClass(derived, nullptr));

    LogTestCapture capture;
    EXPECT_NE(nullptr, FindCorlibMethodOrLogError("System", "String", "Concat"));
    EXPECT_EQ(nullptr, FindCorlibMethodOrLogError("System", "MissingType", "Run"));
    // One entry for two lookups: the successful one logs nothing.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Unable to find method Run in corlib System.MissingType\n", capture.listened[0].text);
}

TEST_F(ScriptCache, EnumerationDescriptionsReachTheManagedMakerIntact)
{
    const char* const names[] = {"Red", "Green", "Blue"};
    const int32_t values[] = {1, 2, 4};
    const char* const second[] = {"warm", nullptr, "cold"};
    // The arrays are parallel and the leading count says how much of them is read: 2 gives
    // "Red,Green" and leaves Blue out. A null array yields an empty section, whereas a null string
    // inside the last array yields "null" in its place. A count of 0 empties the three lists,
    // leaving "|||False".
    const struct
    {
        NativeEnumDescription description;
        const char* expected;
    } cases[] = {
        {{3, names, values, second, true}, "Red,Green,Blue|1,2,4|warm,null,cold|True"},
        {{2, names, nullptr, second, false}, "Red,Green||warm,null|False"},
        {{0, names, values, second, false}, "|||False"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        MonoObject* made = CreateManagedEnumInfo(c.description);
        ASSERT_NE(nullptr, made);
        // SetUp installed the fixtures' own maker, whose result is a string that spells out the
        // arguments it received.
        EXPECT_EQ(std::string(c.expected), ManagedObjectToStringIfString(made).c_str());
    }
}

// --- Method tables ---

struct MethodTableCase
{
    // Also the class name that appears inside the expected reports.
    const char* className;
    // Filled slots and the name of the class that declares the stored method.
    std::map<int, const char*> slots;
    // Mode and text in the order they are logged; the comparison is exact, down to spaces and line
    // breaks.
    std::vector<std::pair<unsigned, std::string>> reports;
};

TEST_F(ScriptCache, MethodTableSlotsAndTheirReportsForEveryRule)
{
    ASSERT_NE(nullptr, ScriptClass("RenderTexture"));
    // Messages of our own: option bit 0 on all but one; parameter types of every kind.
    MessageIdentifier messages[] = {
        {"OnTestObjectNone", MessageIdentifier::kSendToScripts, &kTypeRecordComponent, nullptr, false},
        {"OnTestObjectAny", MessageIdentifier::kSendToScripts, &kTypeRecordComponent, nullptr, false},
        {"OnTestObjectSame", MessageIdentifier::kSendToScripts, &kTypeRecordComponent, nullptr, false},
        {"OnTestObjectBase", MessageIdentifier::kSendToScripts, &kTypeRecordComponent, nullptr, false},
        {"OnTestObjectDerived", MessageIdentifier::kSendToScripts, &kTypeRecordComponent, nullptr, false},
        {"OnTestValueInt", MessageIdentifier::kSendToScripts, &kTypeRecordInt, nullptr, false},
        {"OnTestValueWrong", MessageIdentifier::kSendToScripts, &kTypeRecordInt, nullptr, false},
        {"OnTestNamedClass", MessageIdentifier::kSendToScripts, &kTypeRecordInt, "Display", false},
        {"OnTestNamedInt", MessageIdentifier::kSendToScripts, &kTypeRecordInt, "Display", false},
        {"OnTestManaged", MessageIdentifier::kSendToScripts, &kTypeRecordMonoObject, nullptr, false},
        {"OnTestHidden", 0, nullptr, nullptr, false},
        {"OnTestNoParameter", MessageIdentifier::kSendToScripts, nullptr, nullptr, false},
        {"OnApplicationPause", MessageIdentifier::kSendToScripts, &kTypeRecordBool, nullptr, false},
        {"OnLevelWasLoaded", MessageIdentifier::kSendToScripts, &kTypeRecordInt, nullptr, false},
    };
    // The list stores addresses, so the messages array must outlive every table built from it, and
    // its order fixes the slot numbers.
    dynamic_array<MessageIdentifier*> list(kMemTempAlloc);
    for (MessageIdentifier& message : messages)
        list.push_back(&message);
    // Message i lands in slot m + i, so OnLevelWasLoaded, the fourteenth entry, is m + 13.
    // Inserting a message in the middle of the array shifts the numbers in the cases below.
    const int m = kScriptMethodSlotCount;
    const std::string ignored = "\nThe function will be ignored.";
    // This is a warning and not a rejection: the MessageMisfits case still expects slot m + 13 to
    // be filled.
    const std::string deprecated =
        "OnLevelWasLoaded was found on MessageMisfits\nThis message has been deprecated and will be removed in a later version of "
        "Kavri.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed";
    // A slot that a case does not list must be empty. For Player, Awake is stored while Update and
    // OnEnable are reported and left out. The texts differ on purpose: a wrong parameter count
    // reads "Script error (Name)" with a space, a wrong parameter type "Script error(Name)"
    // without one.
    const MethodTableCase cases[] = {
        {"Player", {{kAwake, "Player"}},
            {{0x804, "Script error (Player): Update() can not be a coroutine."}, {0x804, "Script error (Player): OnEnable() can not take parameters."}}},
        {"CoroutineStart", {{kCoroutineStart, "CoroutineStart"}}, {}},
        {"PlainStart", {{kStart, "PlainStart"}, {kMain, "PlainStart"}, {kCoroutineStart, "PlainStart"}, {kCoroutineMain, "PlainStart"}}, {}},
        {"DerivedScript", {{kUpdate, "DerivedScript"}, {kOnGUI, "BaseScript"}}, {}},
        {"StaticUpdate", {{kUpdate, "BaseScript"}, {kOnGUI, "BaseScript"}}, {}},
        {"RenderImageOne", {}, {{0x804, "Script error (RenderImageOne): OnRenderImage.\nThe function must have exactly 2 parameters." + ignored}}},
        {"RenderImageBases", {{kOnRenderImage, "RenderImageBases"}}, {}},
        {"RenderImageInts", {},
            {{0x804, "Script error(RenderImageInts): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and RenderTexture." + ignored}}},
        {"NetworkViews", {{kOnSerializeNetworkView, "NetworkViews"}, {kOnNetworkInstantiate, "NetworkViews"}, {kOnAudioFilterRead, "NetworkViews"}}, {}},
        {"NetworkViewsWithInfo", {{kOnSerializeNetworkView, "NetworkViewsWithInfo"}},
            {{0x804, "Script error(NetworkViewsWithInfo): OnNetworkInstantiate.\nThe function parameters have to be of type: NetworkMessageInfo." + ignored}}},
        {"NetworkViewsThree", {}, {{0x804, "Script error (NetworkViewsThree): OnSerializeNetworkView.\nThe function must have exactly 2 parameters." + ignored}}},
        {"MessageReceivers",
            {{m + 0, "MessageReceivers"}, {m + 1, "MessageReceivers"}, {m + 2, "MessageReceivers"}, {m + 3, "MessageReceivers"},
                {m + 5, "MessageReceivers"}, {m + 7, "MessageReceivers"}, {m + 8, "MessageReceivers"}, {m + 9, "MessageReceivers"}},
            {{0x804, "Script error: OnTestObjectDerived\nThis message parameter has to be of type: Component\nThe message will be ignored."},
                {0x804, "Script error: OnTestValueWrong\nThis message parameter has to be of type: int\nThe message will be ignored."}}},
        {"MessageMisfits", {{m + 13, "MessageMisfits"}},
            {{0x804, "Script error: OnTestNoParameter\nThe message may not have any parameters.\nThe message will be ignored."},
                {0x804, "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be ignored."},
                {0x200, deprecated}}},
        {"StateScript", {{kFirstRegisteredScriptMethodSlot, "StateScript"}, {27, "StateScript"}},
            {{0x804, "Script error (StateScript): OnStateExit.\nThe function must have exactly 2 parameters." + ignored}}},
    };
    // The animator's kind of registrant: slots 22, 23 with a checker of two classes, 27 without.
    RegisterScriptMethodSlot(22, CheckStateSignature, "OnStateEnter");
    // StateScript's OnStateExit has the wrong number of parameters, so this slot ends up empty
    // with a report, while the slot without a checker, 27, is filled.
    RegisterScriptMethodSlot(23, CheckStateSignature, "OnStateExit");
    RegisterScriptMethodSlot(27, nullptr, "OnStateMachineEnter");
    for (const MethodTableCase& c : cases)
    {
        SCOPED_TRACE(c.className);
        MonoClass* klass = ScriptClass(c.className);
        ASSERT_NE(nullptr, klass);
        // Built by hand on the stack, so the table can be made from the test's own message list
        // and the manager's map stays out of it. It is never retained or released. The values
        // follow the order of the record's fields.
        MonoScriptCache record = {1, klass, dynamic_array<MonoMethod*>(kMemDynamicArray), 0, GetScriptCacheKey(klass), 0, 0, 0, nullptr};
        // A new capture for each class, so its reports cannot mix with those of the class before.
        LogTestCapture capture;
        BuildScriptMethodTable(record, klass, m_Owner, list);
        ASSERT_EQ(size_t(kScriptMethodSlotCount) + list.size(), record.m_Methods.size());
        // Walks the whole table and not just the expected slots, so a method stored in a wrong
        // place is noticed too.
        for (int slot = 0; slot < int(record.m_Methods.size()); ++slot)
        {
            SCOPED_TRACE(slot);
            MonoMethod* method = GetScriptMethod(record, slot);
            auto expected = c.slots.find(slot);
            if (expected == c.slots.end())
            {
                EXPECT_EQ(nullptr, method);
                continue;
            }
            ASSERT_NE(nullptr, method);
            // Compares the text, not the pointers. The declaring class tells an override from an
            // inherited method: DerivedScript has its own Update but gets OnGUI from BaseScript.
            EXPECT_STREQ(expected->second, GetManagedClassName(GetManagedMethodClass(method)));
        }
        const std::vector<ReportedEntry> reports = ScriptReports(capture);
        // Stops the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(c.reports.size(), reports.size());
        for (size_t i = 0; i < reports.size(); ++i)
        {
            EXPECT_EQ(c.reports[i].first, reports[i].mode);
            EXPECT_EQ(c.reports[i].second, reports[i].text);
            EXPECT_EQ(m_Owner->GetInstanceID(), reports[i].instanceID);
            // Errors carry the manager's ID and a fixed file name; the deprecation warning carries
            // neither. Both are tied to the owner.
            if (reports[i].mode == 0x804)
            {
                EXPECT_EQ(m_Manager->GetInstanceID(), reports[i].identifier);
                EXPECT_EQ("Runtime/Mono/MonoScriptCache", reports[i].file);
            }
            else
            {
                EXPECT_EQ(0, reports[i].identifier);
                EXPECT_EQ("", reports[i].file);
            }
        }
    }
    // The slot registrations are global and would otherwise add methods and reports to the tables
    // of later tests.
    for (int slot : {22, 23, 27})
        RegisterScriptMethodSlot(slot, nullptr, nullptr);
}

TEST_F(ScriptCache, SlotsOutsideTheTableReadAsEmpty)
{
    MonoScriptCache* record = GetOrCreateMonoScriptCache(ScriptClass("PlainStart"), false, nullptr, 1);
    EXPECT_NE(nullptr, GetScriptMethod(*record, kStart));
    EXPECT_EQ(nullptr, GetScriptMethod(*record, -1));
    EXPECT_EQ(nullptr, GetScriptMethod(*record, int(record->m_Methods.size())));
    ReleaseMonoScriptCache(record);
    MonoScriptCache* invalid = GetOrCreateMonoScriptCache(ScriptClass("NotDerived"), false, nullptr, 1);
    // kUpdate is a proper slot number, but this record has no table at all. Reading a slot
    // therefore needs no check of the script type beforehand.
    EXPECT_EQ(nullptr, GetScriptMethod(*invalid, kUpdate));
    ReleaseMonoScriptCache(invalid);
}
}

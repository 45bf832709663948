// The collection of unused assets: roots (scene components, managers, bundles, hide flag 32,
// markers, managed code through a recording double), marking through references and cycles,
// the classes never deleted, batched deletion and the console report.
#include "Runtime/Assets/UnusedAssets.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
    // An asset of any class that refers to other objects through its stored references.
    class AssetDouble : public Object
    {
    public:
        explicit AssetDouble(const TypeRecord* type) : Object(kMemBaseObject), references(kMemTempAlloc), m_Type(type)
        {
            // Called in this constructor's body, where m_Type is already set and GetType resolves
            // to this class. The collection classifies the object by its runtime type index, so
            // the double is treated as whatever class it was given.
            Object::CacheTypeIndex(this);
        }
        const TypeRecord* GetType() const override { return m_Type; }
        void CleanupBeforeDestroy() override
        {
            // Deleting another object of the same batch from inside a deletion.
            if (deleteWithMe != 0)
                DeleteObject(FindObjectByInstanceID(deleteWithMe));
        }
        DECLARE_OBJECT_SERIALIZE()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // This is what WalkReferences sees: the array is visited element by element and each
            // id goes to the marking functor.
            transfer.Transfer(references, "m_References");
        }

        dynamic_array<PPtr<Object>> references;
        // An instance id; 0 means that the clean-up deletes nothing else.
        int32_t deleteWithMe = 0;

    private:
        const TypeRecord* m_Type;
    };

    // A scene component (a renderer, or a script component) with references of its own.
    class ComponentDouble : public Component
    {
    public:
        explicit ComponentDouble(const TypeRecord* type) : Component(kMemBaseObject), references(kMemTempAlloc), m_Type(type)
        {
            Object::CacheTypeIndex(this);
        }
        const TypeRecord* GetType() const override { return m_Type; }
        DECLARE_OBJECT_SERIALIZE()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The base part goes first, so a general walk also covers what Component itself
            // stores.
            Component::Transfer(transfer);
            transfer.Transfer(references, "m_References");
        }

        dynamic_array<PPtr<Object>> references;

    private:
        const TypeRecord* m_Type;
    };

    // A manager that is no scene component and carries no hide flag, so the collection makes it a
    // root through its slot and not through classification.
    class ManagerDouble : public GameManager
    {
    public:
        ManagerDouble() : GameManager(kMemBaseObject), references(kMemTempAlloc) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return &kTypeRecordTagManager; }
        DECLARE_OBJECT_SERIALIZE()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(references, "m_References");
        }

        dynamic_array<PPtr<Object>> references;
    };

    std::vector<std::string> s_Printed;

    bool RecordPrint(LogType, const char* format, va_list arguments)
    {
        char text[512];
        // Formatted at once, because the argument list is valid only during the call. Text beyond
        // 511 characters is cut off.
        vsnprintf(text, sizeof(text), format, arguments);
        s_Printed.push_back(text);
        return false;
    }

    // Looks the id up in the map without going through a stored pointer, so it can be asked about
    // an object that has already been deleted.
    bool IsAlive(int32_t instanceID)
    {
        InstanceIDMap::Slot* slot = GetInstanceIDMap()->Find(instanceID);
        return slot != nullptr && slot->value != nullptr;
    }

    // Keeps every object that existed before the test out of the collection, makes the test's
    // objects and deletes the survivors afterwards.
    class CollectionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureTransformClasses();
            if (GetGameObjectLists() == nullptr)
                GameObject::InitializeClass();
            for (InstanceIDMap::iterator it = GetInstanceIDMap()->begin(); it != GetInstanceIDMap()->end(); ++it)
            {
                if (it->value == nullptr)
                    continue;
                // The flags are saved before they are changed, and by id, since the object may be
                // gone by the time TearDown restores them.
                m_Saved.push_back({it->key, it->value->GetHideFlags()});
                // With this flag the existing objects become roots or leave the table, so the
                // numbers in the report depend on the test's objects alone. The qualified call
                // names the base version, so an override in the object's class does not run.
                it->value->Object::SetHideFlags(it->value->GetHideFlags() | kHideFlagDontUnloadUnusedAsset);
            }
            s_Printed.clear();
        }
        void TearDown() override
        {
            // The newest objects go first. Ids that the collection or the test has already deleted
            // are skipped.
            for (size_t i = m_Made.size(); i-- > 0;)
            {
                if (IsAlive(m_Made[i]))
                {
                    Object* object = FindObjectByInstanceID(m_Made[i]);
                    // Persistence is switched off first, so the object is deleted as a plain
                    // runtime object.
                    Object::SetIsPersistent(object, false);
                    DeleteObject(object);
                }
            }
            for (const auto& saved : m_Saved)
            {
                if (IsAlive(saved.first))
                    FindObjectByInstanceID(saved.first)->Object::SetHideFlags(saved.second);
            }
        }

        AssetDouble* Asset(const TypeRecord* type, bool persistent = true)
        {
            AssetDouble* asset = KAVRI_NEW(AssetDouble, kMemBaseObject)(type);
            // The collection finds objects through the instance id map, so a double without an id
            // would be invisible to it.
            Object::AssignInstanceID(asset);
            Object::SetIsPersistent(asset, persistent);
            m_Made.push_back(asset->GetInstanceID());
            return asset;
        }
        ComponentDouble* AddComponent(GameObject* gameObject, const TypeRecord* type)
        {
            ComponentDouble* component = KAVRI_NEW(ComponentDouble, kMemBaseObject)(type);
            Object::AssignInstanceID(component);
            m_Made.push_back(component->GetInstanceID());
            // Passing null leaves the component unattached. For a script component that makes the
            // difference between a root and a candidate.
            if (gameObject != nullptr)
                gameObject->AddComponentInternal(component);
            return component;
        }
        void Run(bool includeManaged = false)
        {
            s_Printed.clear();
            PrintHook saved = GetPrintHook();
            // The hook is in place just for the collection, so s_Printed holds the two report
            // lines and nothing that the test prints around them.
            SetPrintHook(RecordPrint);
            UnloadUnusedAssets(includeManaged);
            SetPrintHook(saved);
        }
        std::string FirstReportLine() const { return s_Printed.empty() ? std::string() : s_Printed[0]; }

        SceneObjects m_Scene;
        std::vector<int32_t> m_Made;
        std::vector<std::pair<int32_t, uint32_t>> m_Saved;
    };

    // Reads the current size of the map, so it has to be called after Run and before the test
    // creates or deletes further objects.
    std::string ReportLine(int unloaded)
    {
        char text[256];
        snprintf(text, sizeof(text), kUnloadReportFormat, unloaded, GetInstanceIDMap()->size());
        return text;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AssetDouble)
IMPLEMENT_OBJECT_SERIALIZE(ComponentDouble)
IMPLEMENT_OBJECT_SERIALIZE(ManagerDouble)

TEST_F(CollectionTest, UnreferencedTextureIsDeletedUnlessItCarriesHideFlag32)
{
    struct Case
    {
        uint32_t hideFlags;
        bool persistent;
        bool survives;
    };
    // Bit 32 decides alone: 32 | 4 is 36 and still contains it, while 64 does not. Being
    // persistent changes nothing for a texture. Survivors of earlier cases keep their flag, so
    // each case reports its own texture alone, 0 or 1.
    const Case cases[] = {{0, false, false}, {0, true, false}, {32, false, true}, {32 | 4, true, true}, {64, false, false}};
    for (const Case& c : cases)
    {
        AssetDouble* texture = Asset(&kTypeRecordTexture2D, c.persistent);
        texture->SetHideFlags(c.hideFlags);
        const int32_t id = texture->GetInstanceID();
        Run();
        EXPECT_EQ(c.survives, IsAlive(id)) << "hide flags " << c.hideFlags << " persistent " << c.persistent;
        EXPECT_EQ(ReportLine(c.survives ? 0 : 1), FirstReportLine()) << c.hideFlags;
    }
}

TEST_F(CollectionTest, TextureUsedThroughASceneRendererSurvivesUntilTheRendererGoes)
{
    GameObject* gameObject = m_Scene.MakeGameObject("Crate");
    AssetDouble* texture = Asset(&kTypeRecordTexture2D);
    AssetDouble* material = Asset(&kTypeRecordMaterial);
    // The chain is renderer, material, texture. The renderer is a root as a scene component, the
    // material is marked by its transfer, and the texture is marked when the material is taken
    // from toScan.
    material->references.push_back(PPtr<Object>(texture->GetInstanceID()));
    ComponentDouble* renderer = AddComponent(gameObject, &kTypeRecordMeshRenderer);
    renderer->references.push_back(PPtr<Object>(material->GetInstanceID()));
    const int32_t textureID = texture->GetInstanceID(), materialID = material->GetInstanceID();

    Run();
    EXPECT_TRUE(IsAlive(textureID));
    EXPECT_TRUE(IsAlive(materialID));
    EXPECT_TRUE(IsAlive(renderer->GetInstanceID()));
    EXPECT_EQ(ReportLine(0), FirstReportLine());

    // Detached before it is deleted, so the game object is not left with a pointer to a dead
    // component.
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(renderer)));
    DeleteObject(renderer);
    Run();
    EXPECT_FALSE(IsAlive(textureID));
    EXPECT_FALSE(IsAlive(materialID));
    // Without the renderer nothing marks the material, and its reference to the texture does not
    // count because an unmarked object is never scanned. Both go, which gives 2.
    EXPECT_EQ(ReportLine(2), FirstReportLine());
}

TEST_F(CollectionTest, SceneGameObjectsTransformsAndBundlesAreNeverDeleted)
{
    GameObject* gameObject = m_Scene.MakeGameObject("Loose");
    GameObject* child = m_Scene.MakeGameObject("Child", gameObject, false);
    AssetDouble* bundle = Asset(&kTypeRecordAssetBundle);
    // A bundle that is not persistent is dropped from the table just like a persistent one.
    // Neither bundle has a hide flag or a reference to it.
    AssetDouble* runtimeBundle = Asset(&kTypeRecordAssetBundle, false);
    const int32_t ids[] = {gameObject->GetInstanceID(), gameObject->GetTransform()->GetInstanceID(), child->GetInstanceID(),
        child->GetTransform()->GetInstanceID(), bundle->GetInstanceID(), runtimeBundle->GetInstanceID()};
    Run();
    for (int32_t id : ids)
        EXPECT_TRUE(IsAlive(id)) << id;
    EXPECT_EQ(ReportLine(0), FirstReportLine());
}

TEST_F(CollectionTest, UnreachableCycleGoesAsAWholeAndAReachedOneStays)
{
    struct Case
    {
        bool keptEntry;
        bool survives;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}})
    {
        AssetDouble* entry = Asset(&kTypeRecordMaterial);
        AssetDouble* first = Asset(&kTypeRecordMaterial);
        AssetDouble* second = Asset(&kTypeRecordTexture2D);
        // first and second refer to each other, so counting references would never free them. With
        // the entry kept, the marking goes entry, first, second, and stops when second leads back
        // to the marked first.
        first->references.push_back(PPtr<Object>(second->GetInstanceID()));
        second->references.push_back(PPtr<Object>(first->GetInstanceID()));
        entry->references.push_back(PPtr<Object>(first->GetInstanceID()));
        if (c.keptEntry)
            entry->SetHideFlags(kHideFlagDontUnloadUnusedAsset);
        const int32_t ids[] = {entry->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()};
        Run();
        for (int32_t id : ids)
            EXPECT_EQ(c.survives, IsAlive(id)) << "kept " << c.keptEntry << " id " << id;
        // In the first round the entry is unreferenced too, so it goes together with the cycle and
        // the count is 3, not 2.
        EXPECT_EQ(ReportLine(c.survives ? 0 : 3), FirstReportLine());
    }
}

namespace
{
    int32_t s_MarkedByCallback = 0;
    int32_t s_KeptByBundle = 0;
    // The state stays a void pointer, which does not convert to ReachabilityState*, so this call
    // goes through the store's seam and not straight to the collection's function. It therefore
    // also checks that the seam is installed while the callbacks run.
    void MarkFromEventList(void* state) { MarkInstanceIDReachable(s_MarkedByCallback, state); }
    void CollectKept(dynamic_array<int32_t>& ids) { ids.push_back(s_KeptByBundle); }
}

TEST_F(CollectionTest, ManagersBundlesAndMarkersKeepWhatTheyReach)
{
    ManagerDouble* manager = KAVRI_NEW(ManagerDouble, kMemBaseObject)();
    Object::AssignInstanceID(manager);
    m_Made.push_back(manager->GetInstanceID());
    GameManager* previous = GetManagerByIndexOrNull(20);
    // Slot 20 lies below the 24 global slots that MarkObjects visits, so the manager becomes a
    // root from there. The previous occupant is remembered and put back before TearDown deletes
    // the double.
    SetManagerByIndex(20, manager);
    AssetDouble* byManager = Asset(&kTypeRecordTexture2D);
    manager->references.push_back(PPtr<Object>(byManager->GetInstanceID()));
    AssetDouble* byMarker = Asset(&kTypeRecordTexture2D);
    AssetDouble* byBundle = Asset(&kTypeRecordMaterial);
    AssetDouble* belowBundle = Asset(&kTypeRecordTexture2D);
    // Checks that a kept id is scanned and not just marked: the texture is reachable through the
    // material alone.
    byBundle->references.push_back(PPtr<Object>(belowBundle->GetInstanceID()));
    AssetDouble* unused = Asset(&kTypeRecordTexture2D);
    s_MarkedByCallback = byMarker->GetInstanceID();
    s_KeptByBundle = byBundle->GetInstanceID();
    SetCollectKeptInstanceIDsProvider(CollectKept);
    GetEngineEventCallbacks().unloadingUnusedAssets.Register(MarkFromEventList);

    Run();
    // The global hooks are removed before the checks, so they cannot affect a later test whatever
    // the outcome here.
    GetEngineEventCallbacks().unloadingUnusedAssets.Unregister(MarkFromEventList);
    SetCollectKeptInstanceIDsProvider(nullptr);
    SetManagerByIndex(20, previous);
    EXPECT_TRUE(IsAlive(manager->GetInstanceID()));
    EXPECT_TRUE(IsAlive(byManager->GetInstanceID()));
    EXPECT_TRUE(IsAlive(s_MarkedByCallback));
    EXPECT_TRUE(IsAlive(byBundle->GetInstanceID()));
    EXPECT_TRUE(IsAlive(belowBundle->GetInstanceID()));
    EXPECT_FALSE(IsAlive(unused->GetInstanceID()));
    // Five of the six objects are held by a slot, a callback, the provider or a reference from one
    // of these. The last texture has nothing.
    EXPECT_EQ(ReportLine(1), FirstReportLine());
}

namespace
{
    // The scripting runtime as a recording double: fake managed objects stand for engine objects.
    struct ManagedDouble
    {
        static std::vector<std::string>& Calls()
        {
            static std::vector<std::string> calls;
            return calls;
        }
        // Maps the address of a fake managed object to the instance id of the engine object that
        // it stands for.
        static std::map<void*, int32_t>& Engine()
        {
            static std::map<void*, int32_t> engine;
            return engine;
        }
        // Managed objects that the statics reach.
        static std::vector<void*>& Statics()
        {
            static std::vector<void*> statics;
            return statics;
        }
        // Begin stores the callback, its user data and the maximum count here, so that FromStatics
        // can report back as the runtime would and a test can check the count.
        static KavriMonoLivenessReportFunc report;
        static void* userData;
        static int maximumCount;
        // Its address serves as the class passed to the filter and also as the liveness handle.
        // The value is never read.
        static int objectClassToken;

        static void* ObjectClass() { return &objectClassToken; }
        static KavriMonoLivenessState* Begin(MonoClass* filter, int maxCount, KavriMonoLivenessReportFunc reportFunction, void* data,
            KavriMonoWorldFunc, KavriMonoWorldFunc)
        {
            // Records whether the class from GetObjectClass really arrived as the filter.
            Calls().push_back(static_cast<void*>(filter) == &objectClassToken ? "begin with the object class" : "begin with another class");
            report = reportFunction;
            userData = data;
            maximumCount = maxCount;
            // Has to be non-null, because a null handle makes the collection skip the statics, the
            // roots and the end call.
            return reinterpret_cast<KavriMonoLivenessState*>(&objectClassToken);
        }
        static void FromStatics(KavriMonoLivenessState*)
        {
            Calls().push_back("statics");
            // Reports synchronously, so the marks are on toScan when
            // LivenessCalculationFromStatics returns and before the first root is scanned.
            if (!Statics().empty())
                report(reinterpret_cast<MonoObject**>(Statics().data()), int(Statics().size()), userData);
        }
        static void FromRoot(MonoObject* managedObject, KavriMonoLivenessState*)
        {
            // Records the call but reports nothing, so whatever a script's managed object would
            // reach stays unmarked in these tests.
            Calls().push_back("root " + std::to_string(Engine()[managedObject]));
        }
        static void End(KavriMonoLivenessState*) { Calls().push_back("end"); }
        static MonoDomain* Domain()
        {
            static int domain;
            return reinterpret_cast<MonoDomain*>(&domain);
        }
        // The runtime's four calculation functions.
        static void Install()
        {
            // Writes into the global function table, so the tests declare a
            // ScopedMonoFunctionTable before calling this.
            g_MonoFunctions.mono_domain_get = Domain;
            g_MonoFunctions.mono_kavri_liveness_calculation_begin = Begin;
            g_MonoFunctions.mono_kavri_liveness_calculation_from_statics = FromStatics;
            g_MonoFunctions.mono_kavri_liveness_calculation_from_root = FromRoot;
            g_MonoFunctions.mono_kavri_liveness_calculation_end = End;
        }
        static int32_t InstanceIDOf(void* managedObject) { return Engine()[managedObject]; }
        // The reverse lookup in Engine. Null for an object without a fake wrapper, and the scan
        // then skips the walk from that object.
        static void* WrapperOf(Object* behaviour)
        {
            for (auto& pair : Engine())
            {
                if (pair.second == behaviour->GetInstanceID())
                    return pair.first;
            }
            return nullptr;
        }
        static void NotifyBeforeUnload(Object* behaviour) { Calls().push_back("teardown " + std::to_string(behaviour->GetInstanceID())); }
    };
    KavriMonoLivenessReportFunc ManagedDouble::report = nullptr;
    void* ManagedDouble::userData = nullptr;
    int ManagedDouble::maximumCount = 0;
    int ManagedDouble::objectClassToken = 0;

    // The two null members are GetScriptInstanceID and CollectManagedReferences. Without the
    // latter, script components take the managed route only when a liveness handle exists and are
    // walked by their stored form otherwise.
    const ManagedLivenessProvider kManagedDouble = {
        ManagedDouble::ObjectClass, ManagedDouble::InstanceIDOf, nullptr, ManagedDouble::WrapperOf, nullptr, ManagedDouble::NotifyBeforeUnload,
    };
}

TEST_F(CollectionTest, ManagedStaticsKeepAnUnattachedScriptComponentWhenManagedObjectsAreIncluded)
{
    struct Case
    {
        bool includeManaged;
        bool referencedByStatic;
        bool survives;
    };
    // In the third case the static still refers to the component, but managed objects are not
    // included, so the statics are never asked and the component goes.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    ScopedMonoFunctionTable runtime;
    ManagedDouble::Install();
    SetManagedLivenessProvider(&kManagedDouble);
    for (const Case& c : cases)
    {
        ManagedDouble::Calls().clear();
        ManagedDouble::Engine().clear();
        ManagedDouble::Statics().clear();
        // No game object and not persistent, so Classify makes it a candidate that needs something
        // to reach it.
        ComponentDouble* loose = AddComponent(nullptr, &kTypeRecordMonoBehaviour);
        // Only the address matters. It is the same in each case, which works because Engine is
        // cleared at the start of the loop.
        static int looseManaged;
        ManagedDouble::Engine()[&looseManaged] = loose->GetInstanceID();
        if (c.referencedByStatic)
            ManagedDouble::Statics().push_back(&looseManaged);
        const int32_t id = loose->GetInstanceID();
        Run(c.includeManaged);
        EXPECT_EQ(c.survives, IsAlive(id)) << "managed " << c.includeManaged << " static " << c.referencedByStatic;
        // A script component reached from the statics is scanned through its managed object.
        std::vector<std::string> expected;
        // The list is built in the order the collection works: begin, statics, the scan of a
        // marked component, end, and then the teardown call, which belongs to the deletion step
        // and so follows the end.
        if (c.includeManaged)
            expected = {"begin with the object class", "statics"};
        if (c.survives)
            expected.push_back("root " + std::to_string(id));
        if (c.includeManaged)
            expected.push_back("end");
        if (!c.survives)
            expected.push_back("teardown " + std::to_string(id));
        EXPECT_EQ(expected, ManagedDouble::Calls()) << "managed " << c.includeManaged << " static " << c.referencedByStatic;
        // A survivor is removed by hand, so that the next case does not also tear it down and
        // spoil the list of calls.
        if (IsAlive(id))
            DeleteObject(loose);
    }
    SetManagedLivenessProvider(nullptr);
}

TEST_F(CollectionTest, AttachedScriptComponentIsARootWhoseManagedObjectIsWalked)
{
    ScopedMonoFunctionTable runtime;
    ManagedDouble::Install();
    SetManagedLivenessProvider(&kManagedDouble);
    ManagedDouble::Calls().clear();
    ManagedDouble::Engine().clear();
    ManagedDouble::Statics().clear();
    GameObject* gameObject = m_Scene.MakeGameObject("Player");
    // Being attached makes the script component a root. Statics is empty here, so the recorded
    // root call can come from the classification alone.
    ComponentDouble* script = AddComponent(gameObject, &kTypeRecordMonoBehaviour);
    static int scriptManaged;
    ManagedDouble::Engine()[&scriptManaged] = script->GetInstanceID();
    // Held by the script's transfer and by nothing else. With a liveness handle
    // ScanScriptComponent takes over and the transfer is not run, so this texture goes.
    AssetDouble* onlyInTheStoredForm = Asset(&kTypeRecordTexture2D);
    script->references.push_back(PPtr<Object>(onlyInTheStoredForm->GetInstanceID()));

    Run(true);
    EXPECT_TRUE(IsAlive(script->GetInstanceID()));
    const std::vector<std::string> expected = {"begin with the object class", "statics", "root " + std::to_string(script->GetInstanceID()), "end"};
    EXPECT_EQ(expected, ManagedDouble::Calls());
    // With managed objects the script's own fields are the runtime's business.
    EXPECT_FALSE(IsAlive(onlyInTheStoredForm->GetInstanceID()));
    // The maximum count is the number of table entries, and the script component is certainly one
    // of them.
    EXPECT_GE(ManagedDouble::maximumCount, 1);

    // Without them its stored form is walked like any other object's.
    AssetDouble* again = Asset(&kTypeRecordTexture2D);
    // The old id belongs to the texture deleted in the first run, so the reference is replaced and
    // not added to.
    script->references[0] = PPtr<Object>(again->GetInstanceID());
    // Now the handle is null and the table has no read-only pass, so ScanObjectReferences falls
    // through to WalkReferences, which does see the array.
    Run(false);
    EXPECT_TRUE(IsAlive(again->GetInstanceID()));
    SetManagedLivenessProvider(nullptr);
}

namespace
{
    // The runtime's read-only pass as a double: hands over the ids listed for the behaviour.
    std::map<int32_t, std::vector<int32_t>>& FieldReferences()
    {
        static std::map<int32_t, std::vector<int32_t>> references;
        return references;
    }
    void CollectFieldReferences(Object* behaviour, GenerateIDFunctor& functor)
    {
        // A behaviour without a list gets an empty one from the lookup and reports nothing. The
        // second argument is ignored by the collection's functor.
        for (int32_t id : FieldReferences()[behaviour->GetInstanceID()])
            functor.GenerateInstanceID(id, 0);
    }
    ManagedLivenessProvider WithReadOnlyPass()
    {
        // Works on a copy, so the shared table keeps its null member for the other tests.
        ManagedLivenessProvider provider = kManagedDouble;
        provider.CollectManagedReferences = CollectFieldReferences;
        return provider;
    }
}

TEST_F(CollectionTest, ScriptComponentFieldsAreSeenOnlyThroughTheReadOnlyPass)
{
    ScopedMonoFunctionTable runtime;
    ManagedDouble::Install();
    // A named local and not a temporary, because the collection keeps the pointer. It is
    // uninstalled at the end of the test, before this variable goes out of scope.
    const ManagedLivenessProvider provider = WithReadOnlyPass();
    SetManagedLivenessProvider(&provider);
    for (const bool includeManaged : {false, true})
    {
        SCOPED_TRACE(includeManaged ? "with managed objects" : "without managed objects");
        // Drops the wrapper of the first round's script. That script is still a root in the second
        // round, but WrapperOf now gives null for it.
        ManagedDouble::Engine().clear();
        GameObject* gameObject = m_Scene.MakeGameObject("Player");
        ComponentDouble* script = AddComponent(gameObject, &kTypeRecordMonoBehaviour);
        static int scriptManaged;
        ManagedDouble::Engine()[&scriptManaged] = script->GetInstanceID();
        AssetDouble* held = Asset(&kTypeRecordTexture2D);
        // A scriptable object asset the script refers to, which refers to a texture in turn.
        ComponentDouble* scriptable = AddComponent(nullptr, &kTypeRecordMonoBehaviour);
        // Persistent and unattached, so it is no root and survives only if the script's field is
        // followed.
        Object::SetIsPersistent(scriptable, true);
        AssetDouble* heldByTheAsset = Asset(&kTypeRecordTexture2D);
        // Two steps are needed: the script, a root, names the texture and the scriptable object,
        // and that object has to be scanned through the same pass before its own texture is
        // marked.
        FieldReferences()[script->GetInstanceID()] = {held->GetInstanceID(), scriptable->GetInstanceID()};
        FieldReferences()[scriptable->GetInstanceID()] = {heldByTheAsset->GetInstanceID()};
        // The stored form is not walked: what only it names goes, and it is not rewritten.
        AssetDouble* onlyInTheStoredForm = Asset(&kTypeRecordTexture2D);
        script->references.push_back(PPtr<Object>(onlyInTheStoredForm->GetInstanceID()));
        Run(includeManaged);
        EXPECT_TRUE(IsAlive(script->GetInstanceID()));
        EXPECT_TRUE(IsAlive(held->GetInstanceID()));
        EXPECT_TRUE(IsAlive(scriptable->GetInstanceID()));
        EXPECT_TRUE(IsAlive(heldByTheAsset->GetInstanceID()));
        EXPECT_FALSE(IsAlive(onlyInTheStoredForm->GetInstanceID()));
        // With the lists gone, the first round's assets are unreferenced and go in the second run.
        // This test therefore compares no report line.
        FieldReferences().clear();
    }
    SetManagedLivenessProvider(nullptr);
}

TEST_F(CollectionTest, ManyObjectsAreDeletedInBatchesEvenWhenOneDeletionTakesAnotherAlong)
{
    std::vector<int32_t> ids;
    // 600 objects need three batches: 256, 256 and 88. A mistake at a batch boundary would leave
    // some of these ids alive.
    for (int i = 0; i < 600; ++i)
        ids.push_back(Asset(&kTypeRecordTexture2D)->GetInstanceID());
    // The first one's clean-up deletes the last one, which the same pass would visit later.
    static_cast<AssetDouble*>(FindObjectByInstanceID(ids.front()))->deleteWithMe = ids.back();
    Run();
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id)) << id;
    // The count stays 600 although one object is deleted by another's clean-up, because the report
    // compares the size of the map before and after.
    EXPECT_EQ(ReportLine(600), FirstReportLine());
    ASSERT_EQ(2u, s_Printed.size());
    // A result of 0 from find means that the timing line starts with this text. The times
    // themselves vary and are not checked.
    EXPECT_EQ(0u, s_Printed[1].find("Total: "));
}

TEST_F(CollectionTest, ObjectsLoadedDuringMarkingAreReportedAndSurvive)
{
    struct Loader
    {
        static void Load(void*)
        {
            AssetDouble* late = KAVRI_NEW(AssetDouble, kMemBaseObject)(&kTypeRecordTexture2D);
            Object::AssignInstanceID(late);
            // The callback is a plain function without captures, so the new id is handed out
            // through this variable. The object is not marked here.
            s_MarkedByCallback = late->GetInstanceID();
        }
    };
    GetEngineEventCallbacks().unloadingUnusedAssets.Register(Loader::Load);
    LogTestCapture capture;
    Run();
    GetEngineEventCallbacks().unloadingUnusedAssets.Unregister(Loader::Load);
    // Not made by Asset, so it is added by hand for TearDown to delete.
    m_Made.push_back(s_MarkedByCallback);
    // The table was filled before the callback ran, so the new object has no entry and cannot be
    // among the unused ones.
    EXPECT_TRUE(IsAlive(s_MarkedByCallback));
    ASSERT_EQ(1u, capture.listened.size());
    // The captured text ends in a newline that the message constant does not have.
    EXPECT_EQ(std::string(kUnloadCausedLoadingMessage) + "\n", capture.listened[0].text);
}

TEST_F(CollectionTest, NoScanClassesAreMarkedButTheirReferencesAreNot)
{
    AssetDouble* mesh = Asset(&kTypeRecordMesh);
    // The flag makes the mesh a root, so it is marked, but MakeRoot keeps it off the root list.
    // Its reference is therefore never followed and the texture goes.
    mesh->SetHideFlags(kHideFlagDontUnloadUnusedAsset);
    AssetDouble* texture = Asset(&kTypeRecordTexture2D);
    mesh->references.push_back(PPtr<Object>(texture->GetInstanceID()));
    Run();
    EXPECT_TRUE(IsAlive(mesh->GetInstanceID()));
    EXPECT_FALSE(IsAlive(texture->GetInstanceID()));
}

TEST(NoScanClassSet, FamilyIsClippedToTheSetAndIndicesBeyondItAreScanned)
{
    struct Case
    {
        uint32_t first;
        uint32_t count;
        std::vector<uint32_t> inside;
        std::vector<uint32_t> outside;
    };
    // The first family covers 10 to 12. The second would run from 1020 to 1029 and is clipped
    // after 1023. The third lies wholly beyond the set, so no bit is set and 1023 stays clear.
    const Case cases[] = {
        {10, 3, {10, 11, 12}, {9, 13}},
        {1020, 10, {1020, 1023}, {1019, 1024, 1029, 0xFFFFFFFFu}},
        {5000, 4, {}, {5000, 5003, 1023}},
    };
    for (const Case& c : cases)
    {
        TypeRecord family{};
        family.runtimeTypeIndex = c.first;
        family.descendantCount = c.count;
        NoScanClassSet set;
        set.Fill(&family);
        for (uint32_t index : c.inside)
            EXPECT_TRUE(set.Contains(index)) << index;
        for (uint32_t index : c.outside)
            EXPECT_FALSE(set.Contains(index)) << index;
    }
    TypeRecord unnumbered{};
    // Stands for a class without a valid number. Fill has to leave the set empty, which the loop
    // below checks bit by bit.
    unnumbered.runtimeTypeIndex = 0x80000000u;
    unnumbered.descendantCount = 0;
    NoScanClassSet set;
    set.Fill(&unnumbered);
    for (uint32_t index = 0; index < NoScanClassSet::kBitCount; ++index)
        ASSERT_FALSE(set.Contains(index)) << index;
}

TEST(UnusedAssets, FullReferenceCalculationIsNotAvailable)
{
    LogTestCapture capture;
    CalculateAllObjectReferences();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Internal: CalculateAllObjectReferences is not implemented when memory profiler is disabled. Enable memory profiler for the build\n", capture.listened[0].text);
}

TEST_F(CollectionTest, PrefabGameObjectKeepsItsComponentsAndWhatTheyReach)
{
    for (bool referenced : {true, false})
    {
        GameObject* prefab = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(prefab);
        m_Made.push_back(prefab->GetInstanceID());
        Transform* transform = KAVRI_NEW(Transform, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(transform);
        m_Made.push_back(transform->GetInstanceID());
        // Made unattached and then appended to the prefab by hand, like the transform.
        ComponentDouble* filter = AddComponent(nullptr, &kTypeRecordMeshFilter);
        prefab->AppendComponentWithoutNotification(transform);
        prefab->AppendComponentWithoutNotification(filter);
        AssetDouble* mesh = Asset(&kTypeRecordTexture2D);
        filter->references.push_back(PPtr<Object>(mesh->GetInstanceID()));
        // Decisive for the test: while not persistent, the game object and transform would be
        // dropped from the table and the filter would be a root, so all would survive without a
        // reference.
        for (Object* object : std::initializer_list<Object*>{prefab, transform, filter})
            Object::SetIsPersistent(object, true);
        AssetDouble* user = Asset(&kTypeRecordMaterial);
        if (referenced)
            user->SetHideFlags(kHideFlagDontUnloadUnusedAsset);
        // The one way in. From the prefab the marking goes on to its components, and from the
        // filter to the object it refers to.
        user->references.push_back(PPtr<Object>(prefab->GetInstanceID()));
        const int32_t ids[] = {prefab->GetInstanceID(), transform->GetInstanceID(), filter->GetInstanceID(), mesh->GetInstanceID()};

        Run();
        for (int32_t id : ids)
            EXPECT_EQ(referenced, IsAlive(id)) << "referenced " << referenced << " id " << id;
        // Five without the flag: the prefab, its transform, the filter, the object the filter
        // refers to, and the material that refers to the prefab.
        EXPECT_EQ(ReportLine(referenced ? 0 : 5), FirstReportLine()) << referenced;
        if (referenced)
        {
            // Taken apart by hand: the teardown deletes what is left in creation order.
            for (int32_t id : ids)
                Object::SetIsPersistent(FindObjectByInstanceID(id), false);
            Object::SetIsPersistent(user, false);
            // The flagged material must not stay behind. The rest is no longer persistent, so in
            // the second round the old filter is a root that keeps its object, and the expected
            // count remains 5.
            DeleteObject(user);
        }
    }
}

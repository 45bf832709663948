// Execution-order table: its life between creation and destruction, the entries of classes, and
// the orders and comparisons of objects (script behaviours through the hook, stored objects
// loaded on the way).
#include "Runtime/Objects/ExecutionOrderTable.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectTestTypes.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Checks the process-wide execution-order table, the order and comparison functions that read
    // it, and the hook that orders script behaviours. The fixture removes the table and the hook
    // before and after a test; a test then creates the table, places classes by their type
    // records, and asks for orders by instance id, by type or by comparing two ids. TypedObject
    // reports whatever type record it was built with, so one class can play a mesh, a light or a
    // script behaviour. In the last test a counting loader replaces the persistent store, which
    // shows when an id is resolved by loading.
    class TypedObject : public Object
    {
    public:
        TypedObject(MemLabel label, const TypeRecord* type) : Object(label), m_Type(type) {}
        const TypeRecord* GetType() const override { return m_Type; }

    private:
        const TypeRecord* m_Type;
    };

    // Knows one stored object that is not in the instance-id map, and counts the loads asked of it.
    class OneStoredObjectLoader : public ObjectLoader
    {
    public:
        // Borrowed: the loader hands it out but does not delete it.
        Object* stored = nullptr;
        int32_t storedID = 0;
        int loads = 0;

        // Misses are counted as well as hits, which the total at the end of the last test relies
        // on.
        Object* LoadObject(int32_t instanceID) override
        {
            ++loads;
            return instanceID == storedID ? stored : nullptr;
        }
        void ForgetObject(int32_t, int) override {}
        int32_t InstanceIDFromFileAndPathID(int32_t, int64_t) override { return 0; }
        FileAndPathID FileAndPathIDFromInstanceID(int32_t) override { return FileAndPathID{0, 0}; }
        Object* FindOrLoadObjectThreaded(int32_t instanceID) override { return LoadObject(instanceID); }
        Object* FindLoadedObject(int32_t) override { return nullptr; }
        bool CanLoadObject(int32_t instanceID) override { return instanceID == storedID; }
        bool IsReadingObjectOnCurrentThread() override { return false; }
    };
    // The provider lambda captures nothing and returns a reference, so the loader needs static
    // storage. Its fields outlive a test, hence the reset of the count before use.
    OneStoredObjectLoader s_Loader;

    // Id 4242 gives -2. The remainder takes the sign of the id, so -4242 would give 2.
    int32_t OrderFromInstanceID(const Object& behaviour)
    {
        // Any order the tests can predict: the id's last digit, made negative.
        return -(behaviour.GetInstanceID() % 10);
    }

    class ExecutionOrderTableTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The table has one entry per numbered class, so the numbering has to come before a
            // test creates it.
            EnsureEngineClassesNumbered();
            // Creating a table while one exists keeps the old entries, so a leftover table would
            // carry its orders into this test.
            DestroyExecutionOrderTable();
            SetScriptExecutionOrderFunction(nullptr);
        }
        void TearDown() override
        {
            for (Object* object : m_Objects)
                DeleteObject(object);
            SetScriptExecutionOrderFunction(nullptr);
            DestroyExecutionOrderTable();
        }
        // The id is given after construction, and the object then belongs to the fixture: TearDown
        // deletes it, so a test must not.
        Object* Make(const TypeRecord* type)
        {
            Object* object = KAVRI_NEW(TypedObject, kMemBaseObject)(kMemBaseObject, type);
            Object::AssignInstanceID(object);
            m_Objects.push_back(object);
            return object;
        }
        std::vector<Object*> m_Objects;
    };
}

TEST_F(ExecutionOrderTableTest, LivesFromCreationToDestructionWithOneUnplacedEntryPerClass)
{
    EXPECT_EQ(nullptr, GetExecutionOrderTable());
    CreateExecutionOrderTable();
    ExecutionOrderTable* table = GetExecutionOrderTable();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(size_t(GetTypeRegistry()->GetRuntimeTypeCount()), table->GetEntryCount());
    EXPECT_EQ(kNoOwnAwakeGroup, table->GetAwakeQueue(&kTypeRecordMesh));
    EXPECT_EQ(0, table->GetTypeExecutionOrder(&kTypeRecordMesh));
    // Values unlike both defaults, so the checks after the second creation can tell a kept entry
    // from a fresh one.
    table->SetTypeOrder(&kTypeRecordMesh, 17, -100);
    // A second creation keeps the table and what modules placed in it.
    CreateExecutionOrderTable();
    EXPECT_EQ(table, GetExecutionOrderTable());
    EXPECT_EQ(17, GetExecutionOrderTable()->GetAwakeQueue(&kTypeRecordMesh));
    EXPECT_EQ(-100, GetExecutionOrderTable()->GetTypeExecutionOrder(&kTypeRecordMesh));
    table->RemoveEntry(&kTypeRecordMesh);
    EXPECT_EQ(kNoOwnAwakeGroup, table->GetAwakeQueue(&kTypeRecordMesh));
    // The local pointer dangles from here on; the remaining checks go through the free functions.
    DestroyExecutionOrderTable();
    EXPECT_EQ(nullptr, GetExecutionOrderTable());
    // Without a table every class orders as 0.
    EXPECT_EQ(0, GetExecutionOrderOfObjectOrType(0, &kTypeRecordMesh));
}

TEST_F(ExecutionOrderTableTest, AClassWithoutAnIndexIsIgnoredAndALaterOneGrowsTheTable)
{
    CreateExecutionOrderTable();
    ExecutionOrderTable& table = *GetExecutionOrderTable();
    // The runtime index stays at its default, which the table treats as no index: the entry set
    // below is dropped instead of landing on another class.
    TypeRecord unnumbered = {};
    unnumbered.className = "Unnumbered";
    table.SetEntry(&unnumbered, 3, 5);
    EXPECT_EQ(kNoOwnAwakeGroup, table.GetAwakeQueue(&unnumbered));
    EXPECT_EQ(0, table.GetTypeExecutionOrder(nullptr));

    TypeRecord late = {};
    late.className = "NumberedLater";
    // Past the end with a gap: with 100 entries the index is 103, and setting it must grow the
    // table to 104.
    late.runtimeTypeIndex = uint32_t(table.GetEntryCount()) + 3;
    // Reading beyond the last entry answers as for an unplaced class.
    EXPECT_EQ(kNoOwnAwakeGroup, table.GetAwakeQueue(&late));
    table.SetEntry(&late, 4, -7);
    EXPECT_EQ(size_t(late.runtimeTypeIndex) + 1, table.GetEntryCount());
    EXPECT_EQ(4, table.GetAwakeQueue(&late));
    EXPECT_EQ(-7, table.GetTypeExecutionOrder(&late));
}

TEST_F(ExecutionOrderTableTest, ObjectsOrderByTheirClassAndScriptBehavioursByTheHookOnly)
{
    CreateExecutionOrderTable();
    ExecutionOrderTable& table = *GetExecutionOrderTable();
    table.SetTypeOrder(&kTypeRecordMesh, kNoOwnAwakeGroup, -5);
    // The 9 must not show up when a script behaviour is looked up by id, only when the type record
    // decides.
    table.SetTypeOrder(&kTypeRecordMonoBehaviour, kNoOwnAwakeGroup, 9);
    Object* mesh = Make(&kTypeRecordMesh);
    Object* light = Make(&kTypeRecordLight);
    Object* script = Make(&kTypeRecordMonoBehaviour);

    struct Case
    {
        const char* name;
        int32_t instanceID;
        int32_t order;
    };
    // Built after the objects, since their ids are known only at run time.
    const Case withoutHook[] = {
        {"id 0", 0, 0},
        {"an id that names nothing", 0x7FFFFF00, 0},
        {"its class's entry", mesh->GetInstanceID(), -5},
        {"a class left unplaced", light->GetInstanceID(), 0},
        {"a script behaviour without its script is 0, not its class's entry", script->GetInstanceID(), 0},
    };
    for (const Case& c : withoutHook)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.order, GetExecutionOrderOfObject(c.instanceID));
    }
    SetScriptExecutionOrderFunction(OrderFromInstanceID);
    EXPECT_EQ(-(script->GetInstanceID() % 10), GetExecutionOrderOfObject(script->GetInstanceID()));
    // With the hook installed, an object of another class still takes its order from its class
    // entry.
    EXPECT_EQ(-5, GetExecutionOrderOfObject(mesh->GetInstanceID()));
    // The type decides unless the id names a script behaviour.
    EXPECT_EQ(-(script->GetInstanceID() % 10), GetExecutionOrderOfObjectOrType(script->GetInstanceID(), &kTypeRecordMesh));
    // The mesh's own entry is -5, so 9 shows that the type passed in was used and not the type of
    // the object.
    EXPECT_EQ(9, GetExecutionOrderOfObjectOrType(mesh->GetInstanceID(), &kTypeRecordMonoBehaviour));
    EXPECT_EQ(9, GetExecutionOrderOfObjectOrType(0, &kTypeRecordMonoBehaviour));
}

TEST_F(ExecutionOrderTableTest, ComparisonsBreakTiesOnlyInTheStableForm)
{
    CreateExecutionOrderTable();
    GetExecutionOrderTable()->SetTypeOrder(&kTypeRecordMesh, kNoOwnAwakeGroup, -5);
    const int32_t early = Make(&kTypeRecordMesh)->GetInstanceID();
    // Both lights are unplaced and order as 0, so only their ids can separate them.
    const int32_t tieA = Make(&kTypeRecordLight)->GetInstanceID();
    const int32_t tieB = Make(&kTypeRecordLight)->GetInstanceID();
    struct Case
    {
        const char* name;
        int32_t a;
        int32_t b;
        bool less;
        bool stableLess;
    };
    // The stable results of the ties are computed from the ids, so the table does not depend on
    // which ids were handed out. Neither form puts an object before itself, as a sort comparator
    // requires.
    const Case cases[] = {
        {"lower order first", early, tieA, true, true},
        {"higher order after", tieA, early, false, false},
        {"equal orders: the larger id first", tieA, tieB, false, tieA > tieB},
        {"equal orders reversed", tieB, tieA, false, tieB > tieA},
        {"an object against itself", tieA, tieA, false, false},
        {"id 0 ties with an unplaced class", 0, tieA, false, 0 > tieA},
        {"unknown id ties with id 0", 0x7FFFFF00, 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.less, CompareExecutionOrder(c.a, c.b));
        EXPECT_EQ(c.stableLess, CompareExecutionOrderStable(c.a, c.b));
    }
}

TEST_F(ExecutionOrderTableTest, AStoredObjectNotYetLoadedIsLoadedToOrderIt)
{
    CreateExecutionOrderTable();
    GetExecutionOrderTable()->SetTypeOrder(&kTypeRecordMesh, kNoOwnAwakeGroup, -5);
    // Id and type index are set by hand because the object bypasses Make; it lives on the stack
    // and is not deleted by TearDown.
    TypedObject stored(kMemBaseObject, &kTypeRecordMesh);
    stored.SetInstanceID(4242);
    Object::CacheTypeIndex(&stored);
    s_Loader.stored = &stored;
    s_Loader.storedID = 4242;
    s_Loader.loads = 0;
    SetObjectLoaderProvider([]() -> ObjectLoader& { return s_Loader; });
    // Results are kept in locals and checked only once the persistent store is the provider again.
    const int32_t order = GetExecutionOrderOfObject(4242);
    const int32_t missing = GetExecutionOrderOfObject(4244);
    const bool less = CompareExecutionOrder(4242, 4244);
    SetObjectLoaderProvider([]() -> ObjectLoader& { return GetPersistentStore(); });
    EXPECT_EQ(-5, order);
    EXPECT_EQ(0, missing);
    EXPECT_TRUE(less);
    // One load for each single lookup and two for the comparison: the loaded object is not
    // registered under its id, so 4242 is asked for again.
    EXPECT_EQ(4, s_Loader.loads);
}

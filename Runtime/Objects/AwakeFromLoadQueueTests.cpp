// Awake-from-load queue: class groups, the two wake orders, skipped entries, the refusal of
// messages while game objects wake, and batch registration in the instance-id map.
#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectTestTypes.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
    struct WakeRecord
    {
        int32_t instanceID;
        std::string className;
        int32_t mode;
        uint32_t disallowedFlags;
    };
    std::vector<WakeRecord> s_Woken;

    // An object of any engine class that writes down when it is woken.
    class RecordingObject : public Object
    {
    public:
        RecordingObject(MemLabel label, const TypeRecord* type) : Object(label), m_Type(type) {}
        const TypeRecord* GetType() const override { return m_Type; }
        void OnLoaded() override
        {
            s_Woken.push_back(WakeRecord{GetInstanceID(), m_Type->className, GetAwakeModeInProgress(), GetDisallowedCallFlags()});
        }

    private:
        const TypeRecord* m_Type;
    };

    class AwakeFromLoadQueueTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureEngineClassesNumbered();
            CreateExecutionOrderTable();
            s_Woken.clear();
        }
        void TearDown() override
        {
            for (RecordingObject* object : m_Objects)
                DeleteObject(object);
            SetScriptExecutionOrderFunction(nullptr);
            DestroyExecutionOrderTable();
        }

        // A live object with a run-time id, in the instance-id map.
        RecordingObject* Make(const TypeRecord* type)
        {
            RecordingObject* object = KAVRI_NEW(RecordingObject, kMemBaseObject)(kMemBaseObject, type);
            Object::AssignInstanceID(object);
            m_Objects.push_back(object);
            return object;
        }
        // An object with a chosen id, not yet in the map (as the loading thread leaves them).
        RecordingObject* MakeUnregistered(const TypeRecord* type, int32_t instanceID)
        {
            RecordingObject* object = KAVRI_NEW(RecordingObject, kMemBaseObject)(kMemBaseObject, type);
            object->SetInstanceID(instanceID);
            Object::CacheTypeIndex(object);
            m_Objects.push_back(object);
            return object;
        }
        void Forget(RecordingObject* object)
        {
            for (size_t i = 0; i < m_Objects.size(); ++i)
            {
                if (m_Objects[i] == object)
                {
                    m_Objects.erase(m_Objects.begin() + long(i));
                    return;
                }
            }
        }

        std::vector<std::string> WokenClassNames() const
        {
            std::vector<std::string> names;
            for (const WakeRecord& record : s_Woken)
                names.push_back(record.className);
            return names;
        }
        std::vector<int32_t> WokenIDs() const
        {
            std::vector<int32_t> ids;
            for (const WakeRecord& record : s_Woken)
                ids.push_back(record.instanceID);
            return ids;
        }

        std::vector<RecordingObject*> m_Objects;
    };

    int32_t s_FirstScriptID = 0;
    // The first script gets order -100, every other one 0.
    int32_t FirstScriptFirst(const Object& behaviour)
    {
        return behaviour.GetInstanceID() == s_FirstScriptID ? -100 : 0;
    }
}

TEST_F(AwakeFromLoadQueueTest, GroupOfTypeFollowsTheClassRules)
{
    struct Case
    {
        const TypeRecord* type;
        int group;
    };
    const Case kCases[] = {
        {&kTypeRecordTransform, 2},
        {&kTypeRecordRectTransform, 2},
        {&kTypeRecordMonoBehaviour, 17},
        {&kTypeRecordGameObject, 1},
        {&kTypeRecordTerrainData, 6},
        {&kTypeRecordAnimator, 15},
        {&kTypeRecordRigidbody, 11},
        {&kTypeRecordRigidbody2D, 11},
        {&kTypeRecordCompositeCollider2D, 12},
        {&kTypeRecordBoxCollider2D, 13},
        {&kTypeRecordTilemapCollider2D, 13},
        {&kTypeRecordCanvas, 8},
        {&kTypeRecordSortingGroup, 16},
        {&kTypeRecordGrid, 9},
        {&kTypeRecordTilemap, 10},
        {&kTypeRecordMeshRenderer, 14},
        {&kTypeRecordCamera, 14},
        // 3D colliders are ordinary components.
        {&kTypeRecordBoxCollider, 14},
        {&kTypeRecordRenderSettings, 0},
        {&kTypeRecordTagManager, 0},
        {&kTypeRecordMaterial, 5},
        // Only Material itself has the material group.
        {&kTypeRecordProceduralMaterial, 7},
        {&kTypeRecordShader, 4},
        {&kTypeRecordTexture2D, 3},
        {&kTypeRecordRenderTexture, 3},
        {&kTypeRecordCubemap, 3},
        {&kTypeRecordMesh, 7},
        {&kTypeRecordAnimationClip, 7},
        {&kTypeRecordMonoScript, 7},
        {&kTypeRecordFont, 7},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.group, AwakeFromLoadQueue::GroupOfType(c.type)) << c.type->className;
}

TEST_F(AwakeFromLoadQueueTest, GroupPlacedByAModuleWinsOverTheClassRules)
{
    EXPECT_EQ(14, AwakeFromLoadQueue::GroupOfType(&kTypeRecordWindZone));
    GetExecutionOrderTable()->SetEntry(&kTypeRecordWindZone, 17, -100);
    EXPECT_EQ(17, AwakeFromLoadQueue::GroupOfType(&kTypeRecordWindZone));
    EXPECT_EQ(-100, GetExecutionOrderOfObjectOrType(0, &kTypeRecordWindZone));
    GetExecutionOrderTable()->RemoveEntry(&kTypeRecordWindZone);
    EXPECT_EQ(14, AwakeFromLoadQueue::GroupOfType(&kTypeRecordWindZone));
}

TEST_F(AwakeFromLoadQueueTest, AwakeAllFromLoadWakesGroupByGroupInAscendingInstanceIDs)
{
    // Added out of order, with the ids of each group scrambled.
    struct Row
    {
        const TypeRecord* type;
        int32_t instanceID;
    };
    const Row kRows[] = {
        {&kTypeRecordMonoBehaviour, 40}, {&kTypeRecordMeshRenderer, 30}, {&kTypeRecordTexture2D, 12},
        {&kTypeRecordMaterial, 20}, {&kTypeRecordTransform, 8}, {&kTypeRecordGameObject, 10},
        {&kTypeRecordMonoBehaviour, 6}, {&kTypeRecordGameObject, 2}, {&kTypeRecordTransform, 44},
    };
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (const Row& row : kRows)
        queue.Add(*MakeUnregistered(row.type, row.instanceID));
    queue.RegisterAllInInstanceIDMap();
    queue.AwakeAllFromLoad();

    EXPECT_EQ((std::vector<int32_t>{2, 10, 8, 44, 12, 20, 30, 6, 40}), WokenIDs());
    EXPECT_EQ((std::vector<std::string>{"GameObject", "GameObject", "Transform", "Transform", "Texture2D", "Material",
                  "MeshRenderer", "MonoBehaviour", "MonoBehaviour"}),
        WokenClassNames());
    for (const WakeRecord& record : s_Woken)
        EXPECT_EQ(3, record.mode);
}

TEST_F(AwakeFromLoadQueueTest, MessagesAreRefusedOnlyWhileGameObjectsWake)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*Make(&kTypeRecordRenderSettings));
    queue.Add(*Make(&kTypeRecordGameObject));
    queue.Add(*Make(&kTypeRecordTransform));
    uint32_t before = SetDisallowedCallFlags(kDisallowDestroyImmediate);
    queue.AwakeAllFromLoad();
    uint32_t after = SetDisallowedCallFlags(before);

    ASSERT_EQ(3u, s_Woken.size());
    EXPECT_EQ(kDisallowDestroyImmediate, s_Woken[0].disallowedFlags);
    // Replaced, not added to: the destroy refusal is not in force meanwhile.
    EXPECT_EQ(kDisallowSendMessage, s_Woken[1].disallowedFlags);
    EXPECT_EQ(kDisallowDestroyImmediate, s_Woken[2].disallowedFlags);
    EXPECT_EQ(kDisallowDestroyImmediate, after);
}

TEST_F(AwakeFromLoadQueueTest, AwakeInExecutionOrderKeepsInsertionOrderBeforeTheScripts)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Run-time ids descend, so insertion order is the reverse of id order.
    RecordingObject* first = Make(&kTypeRecordTransform);
    RecordingObject* second = Make(&kTypeRecordTransform);
    RecordingObject* third = Make(&kTypeRecordTransform);
    RecordingObject* gameObject = Make(&kTypeRecordGameObject);
    queue.Add(*first);
    queue.Add(*second);
    queue.Add(*third);
    queue.Add(*gameObject);
    queue.AwakeInExecutionOrder(kInstantiateOrCreateFromCodeAwake);

    EXPECT_EQ((std::vector<int32_t>{gameObject->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID(), third->GetInstanceID()}),
        WokenIDs());
    for (const WakeRecord& record : s_Woken)
    {
        EXPECT_EQ(4, record.mode);
        // Only the load wake refuses messages.
        EXPECT_EQ(0u, record.disallowedFlags & kDisallowSendMessage);
    }
}

TEST_F(AwakeFromLoadQueueTest, ScriptsOfEqualOrderWakeLargerInstanceIDFirst)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    RecordingObject* a = MakeUnregistered(&kTypeRecordMonoBehaviour, 100);
    RecordingObject* b = MakeUnregistered(&kTypeRecordMonoBehaviour, 300);
    RecordingObject* c = MakeUnregistered(&kTypeRecordMonoBehaviour, 200);
    queue.Add(*a);
    queue.Add(*b);
    queue.Add(*c);
    queue.RegisterAllInInstanceIDMap();
    queue.AwakeInExecutionOrder(kActivateAwake);
    EXPECT_EQ((std::vector<int32_t>{300, 200, 100}), WokenIDs());
    EXPECT_EQ(8, s_Woken[0].mode);
}

TEST_F(AwakeFromLoadQueueTest, SmallerScriptExecutionOrderWakesFirstWhateverTheIDs)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    RecordingObject* late = MakeUnregistered(&kTypeRecordMonoBehaviour, 900);
    RecordingObject* early = MakeUnregistered(&kTypeRecordMonoBehaviour, 102);
    s_FirstScriptID = 102;
    SetScriptExecutionOrderFunction(FirstScriptFirst);
    queue.Add(*late);
    queue.Add(*early);
    queue.RegisterAllInInstanceIDMap();
    queue.AwakeInExecutionOrder(kInstantiateOrCreateFromCodeAwake);
    EXPECT_EQ((std::vector<int32_t>{102, 900}), WokenIDs());

    AwakeFromLoadQueueEntry earlyEntry{early, 102, &kTypeRecordMonoBehaviour};
    AwakeFromLoadQueueEntry lateEntry{late, 900, &kTypeRecordMonoBehaviour};
    EXPECT_TRUE(ExecutionOrderLess(earlyEntry, lateEntry));
    EXPECT_FALSE(ExecutionOrderLess(lateEntry, earlyEntry));
    EXPECT_FALSE(ExecutionOrderLess(earlyEntry, earlyEntry));
}

TEST_F(AwakeFromLoadQueueTest, DestroyedObjectsAndEntriesWithoutIDAreSkipped)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    RecordingObject* kept = Make(&kTypeRecordMesh);
    RecordingObject* destroyed = Make(&kTypeRecordMesh);
    RecordingObject* loadedLater = MakeUnregistered(&kTypeRecordMesh, 5000);
    RecordingObject* withoutID = MakeUnregistered(&kTypeRecordMesh, 0);
    queue.Add(*kept);
    queue.Add(*destroyed);
    queue.Add(*loadedLater);
    queue.Add(*withoutID);
    Forget(destroyed);
    DeleteObject(destroyed);
    // Neither in the map nor loadable: the store knows nothing of id 5000.
    queue.AwakeInExecutionOrder(kDefaultAwake);
    queue.AwakeAllFromLoad();
    EXPECT_EQ((std::vector<int32_t>{kept->GetInstanceID(), kept->GetInstanceID()}), WokenIDs());
}

TEST_F(AwakeFromLoadQueueTest, RegisterAllKeepsAnObjectAlreadyEnteredUnderTheSameID)
{
    RecordingObject* resident = MakeUnregistered(&kTypeRecordMesh, 7002);
    RegisterObjectInMapLocked(resident);
    RecordingObject* newcomer = MakeUnregistered(&kTypeRecordMesh, 7002);
    RecordingObject* fresh = MakeUnregistered(&kTypeRecordShader, 7004);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*newcomer);
    queue.Add(*fresh);
    queue.RegisterAllInInstanceIDMap();
    EXPECT_EQ(resident, FindObjectByInstanceID(7002));
    EXPECT_EQ(fresh, FindObjectByInstanceID(7004));
    // The second object under 7002 never entered the map: only the resident one leaves it.
    Forget(newcomer);
    KAVRI_DELETE(newcomer, kMemBaseObject);
}

TEST_F(AwakeFromLoadQueueTest, RegisterAllRefreshesTheCachedTypeIndex)
{
    RecordingObject* object = KAVRI_NEW(RecordingObject, kMemBaseObject)(kMemBaseObject, &kTypeRecordTexture2D);
    object->SetInstanceID(7010);
    m_Objects.push_back(object);
    ASSERT_EQ(Object::kUnknownTypeIndex, object->GetRuntimeTypeIndex());
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*object);
    // An unnumbered object falls back to its class.
    EXPECT_EQ(1u, queue.GetGroup(3).size());
    queue.RegisterAllInInstanceIDMap();
    EXPECT_EQ(kTypeRecordTexture2D.runtimeTypeIndex, object->GetRuntimeTypeIndex());
    EXPECT_EQ(object, FindObjectByInstanceID(7010));
}

TEST_F(AwakeFromLoadQueueTest, LargeGroupsSortByAscendingIDsWhateverTheirSpread)
{
    // Groups large enough to be placed by their id span, and ones that must be compared instead:
    // ids spread wide, and an id queued twice.
    struct Case
    {
        const char* name;
        int32_t step;
        bool repeatOne;
    };
    const Case kCases[] = {
        {"ids two apart", 2, false},
        {"ids one apart", 1, false},
        {"ids spread wide", 1000, false},
        {"one id queued twice", 2, true},
    };
    constexpr int kCount = 300;
    for (const Case& c : kCases)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < kCount; ++i)
            ids.push_back(-2000000 + c.step * i);
        if (c.repeatOne)
            ids.push_back(ids[17]);
        // Scrambled, in runs as a table's order leaves them.
        std::vector<int32_t> queued;
        for (int run = 0; run < 5; ++run)
        {
            for (size_t i = size_t((run * 3) % 5); i < ids.size(); i += 5)
                queued.push_back(ids[i]);
        }
        ASSERT_EQ(ids.size(), queued.size()) << c.name;
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (int32_t id : queued)
            queue.Add(*MakeUnregistered(&kTypeRecordMesh, id));
        queue.SortByInstanceID();
        std::vector<int32_t> sorted;
        for (const AwakeFromLoadQueueEntry& entry : queue.GetGroup(AwakeFromLoadQueue::GroupOfType(&kTypeRecordMesh)))
        {
            sorted.push_back(entry.instanceID);
            EXPECT_EQ(entry.instanceID, entry.object->GetInstanceID()) << c.name;
        }
        std::vector<int32_t> expected = ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted) << c.name;
    }
}

TEST_F(AwakeFromLoadQueueTest, RegisterAllAfterAnUnloadSweepsTheUnloadedSlots)
{
    InstanceIDMap* map = GetInstanceIDMap();
    ASSERT_NE(nullptr, map);
    constexpr int kCount = 4000;
    auto idOf = [](int i) { return 1900000 + 2 * i; };
    // Loaded and unloaded: the ids stay behind in the map as dead slots.
    for (int i = 0; i < kCount; ++i)
    {
        RecordingObject* object = MakeUnregistered(&kTypeRecordMesh, idOf(i));
        RegisterObjectInMapLocked(object);
        Forget(object);
        DeleteObject(object);
    }
    const uint32_t slots = map->GetSlotCount();
    // The next batch, under other ids: it goes into a table rebuilt at its size, so the slots of
    // the unloaded objects are free room again rather than left to lengthen every probe.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<RecordingObject*> objects;
    for (int i = 0; i < kCount; ++i)
    {
        objects.push_back(MakeUnregistered(&kTypeRecordMesh, idOf(kCount + i)));
        queue.Add(*objects.back());
    }
    queue.RegisterAllInInstanceIDMap();
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(objects[size_t(i)], FindObjectByInstanceID(idOf(kCount + i))) << i;
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(nullptr, FindObjectByInstanceID(idOf(i))) << i;
    EXPECT_EQ(slots, map->GetSlotCount());
    EXPECT_EQ(int(2 * map->GetSlotCount() / 3) - map->size(), map->GetFreeBudget());
}

TEST_F(AwakeFromLoadQueueTest, ReserveLeavesTheManagerGroupToGrowAlone)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(5);
    EXPECT_EQ(0u, queue.GetGroup(0).capacity());
    for (int group = 1; group < AwakeFromLoadQueue::kGroupCount; ++group)
        EXPECT_EQ(5u, queue.GetGroup(group).capacity()) << group;
    queue.Reserve(3);
    EXPECT_EQ(5u, queue.GetGroup(1).capacity());

    // Without a reserve a group doubles from 1.
    queue.Add(*Make(&kTypeRecordTimeManager));
    EXPECT_EQ(1u, queue.GetGroup(0).capacity());
    queue.Add(*Make(&kTypeRecordAudioManager));
    queue.Add(*Make(&kTypeRecordInputManager));
    EXPECT_EQ(4u, queue.GetGroup(0).capacity());
    EXPECT_EQ(kMemTempAlloc, queue.GetGroup(0).get_memory_label());
}

TEST_F(AwakeFromLoadQueueTest, ContainsCollectAndClear)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    RecordingObject* script = Make(&kTypeRecordMonoBehaviour);
    RecordingObject* manager = Make(&kTypeRecordTimeManager);
    RecordingObject* mesh = Make(&kTypeRecordMesh);
    RecordingObject* absent = Make(&kTypeRecordMesh);
    queue.Add(*script);
    queue.Add(*manager);
    queue.Add(*mesh);
    EXPECT_TRUE(queue.Contains(*script));
    EXPECT_TRUE(queue.Contains(*mesh));
    EXPECT_FALSE(queue.Contains(*absent));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(1);
    queue.CollectInstanceIDs(ids);
    ASSERT_EQ(4u, ids.size());
    EXPECT_EQ(1, ids[0]);
    // Group order: the manager (0), the mesh (7), the script (17).
    EXPECT_EQ(manager->GetInstanceID(), ids[1]);
    EXPECT_EQ(mesh->GetInstanceID(), ids[2]);
    EXPECT_EQ(script->GetInstanceID(), ids[3]);

    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    for (int group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
        EXPECT_EQ(0u, queue.GetGroup(group).capacity());
    queue.AwakeAllFromLoad();
    EXPECT_TRUE(s_Woken.empty());
}

TEST_F(AwakeFromLoadQueueTest, CallOnLoadedHandsItsModeOnAndRestoresTheOuterOne)
{
    RecordingObject* object = Make(&kTypeRecordMesh);
    EXPECT_EQ(0, GetAwakeModeInProgress());
    CallOnLoaded(*object, kAnimationBindingAwake);
    ASSERT_EQ(1u, s_Woken.size());
    EXPECT_EQ(16, s_Woken[0].mode);
    EXPECT_EQ(0, GetAwakeModeInProgress());
}

// Both queues of the same objects, one filled by AddAll and one object at a time, hold the same
// entries in every group.
static void ExpectAddAllPlacesAsAddDoes(const std::vector<Object*>& objects)
{
    AwakeFromLoadQueue batch(kMemTempAlloc);
    batch.AddAll(objects.data(), objects.size());
    AwakeFromLoadQueue single(kMemTempAlloc);
    for (Object* object : objects)
        single.Add(*object);
    for (int group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
    {
        const AwakeFromLoadQueue::Group& expected = single.GetGroup(group);
        const AwakeFromLoadQueue::Group& got = batch.GetGroup(group);
        ASSERT_EQ(expected.size(), got.size()) << group;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(expected[i].object, got[i].object) << group << " " << i;
            EXPECT_EQ(expected[i].instanceID, got[i].instanceID) << group << " " << i;
            EXPECT_EQ(expected[i].type, got[i].type) << group << " " << i;
        }
    }
}

// A batch of a random mix (fixed seed) places each object as Add would: classes whose cached
// indices share their low bits, runs of one class, and objects whose class index is not cached yet
// (they answer for their class themselves).
TEST_F(AwakeFromLoadQueueTest, AddAllOfARandomMixPlacesEveryObjectAsAddDoes)
{
    const TypeRecord* const kTypes[] = {&kTypeRecordGameObject, &kTypeRecordTransform, &kTypeRecordMeshRenderer, &kTypeRecordMonoBehaviour,
        &kTypeRecordMaterial, &kTypeRecordShader, &kTypeRecordTexture2D, &kTypeRecordAnimator, &kTypeRecordCanvas, &kTypeRecordGrid,
        &kTypeRecordTilemap, &kTypeRecordRigidbody, &kTypeRecordTagManager, &kTypeRecordMesh, &kTypeRecordSortingGroup};
    constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);
    std::mt19937 random(20270101u);
    std::vector<Object*> objects;
    int32_t nextUnnumberedID = 700001;
    for (int i = 0; i < 3000; ++i)
    {
        const TypeRecord* type = kTypes[random() % kTypeCount];
        if (random() % 8 == 0)
        {
            RecordingObject* unnumbered = KAVRI_NEW(RecordingObject, kMemBaseObject)(kMemBaseObject, type);
            unnumbered->SetInstanceID(nextUnnumberedID);
            nextUnnumberedID += 2;
            m_Objects.push_back(unnumbered);
            objects.push_back(unnumbered);
            continue;
        }
        objects.push_back(Make(type));
    }
    ExpectAddAllPlacesAsAddDoes(objects);
}

// A batch places each object as Add would, whatever the mix: classes interleaved and repeated,
// and more classes than the batch keeps the groups of, so that remembered classes are replaced.
TEST_F(AwakeFromLoadQueueTest, AddAllPlacesEveryObjectAsAddDoes)
{
    const TypeRecord* const kTypes[] = {&kTypeRecordGameObject, &kTypeRecordTransform, &kTypeRecordMeshRenderer, &kTypeRecordMeshRenderer,
        &kTypeRecordMonoBehaviour, &kTypeRecordMaterial, &kTypeRecordShader, &kTypeRecordTexture2D, &kTypeRecordAnimator,
        &kTypeRecordCanvas, &kTypeRecordGrid, &kTypeRecordTilemap, &kTypeRecordRigidbody, &kTypeRecordGameObject,
        &kTypeRecordTransform, &kTypeRecordTagManager, &kTypeRecordMesh, &kTypeRecordGameObject, &kTypeRecordSortingGroup,
        &kTypeRecordMaterial, &kTypeRecordTransform};
    std::vector<Object*> objects;
    for (int round = 0; round < 3; ++round)
    {
        for (const TypeRecord* type : kTypes)
            objects.push_back(Make(type));
    }
    ExpectAddAllPlacesAsAddDoes(objects);
}

namespace
{
    // Destroys another object of the batch when woken, as an awake that tears down a sibling does.
    class DestroyingObject : public RecordingObject
    {
    public:
        DestroyingObject(MemLabel label, const TypeRecord* type) : RecordingObject(label, type) {}
        void OnLoaded() override
        {
            RecordingObject::OnLoaded();
            if (victim != nullptr)
                DeleteObject(victim);
            victim = nullptr;
        }
        Object* victim = nullptr;
    };
}

// Registered and woken as a load does: the woken objects are those the map holds for the ids,
// and one destroyed by an earlier awake is not woken, wherever it stands in the batch.
TEST_F(AwakeFromLoadQueueTest, AwakeAfterRegisterWakesWhatTheMapHoldsAndSkipsWhatAnAwakeDestroyed)
{
    struct Case
    {
        const char* name;
        int victimPlace;
        std::vector<int32_t> woken;
    };
    const Case cases[] = {
        {"nothing destroyed", -1, {9002, 9004, 9006, 9008}},
        {"next one destroyed", 1, {9002, 9006, 9008}},
        {"last one destroyed", 3, {9002, 9004, 9006}},
    };
    for (const Case& c : cases)
    {
        s_Woken.clear();
        DestroyingObject* first = KAVRI_NEW(DestroyingObject, kMemBaseObject)(kMemBaseObject, &kTypeRecordMesh);
        first->SetInstanceID(9002);
        Object::CacheTypeIndex(first);
        m_Objects.push_back(first);
        RecordingObject* others[3] = {MakeUnregistered(&kTypeRecordMesh, 9004), MakeUnregistered(&kTypeRecordMesh, 9006),
            MakeUnregistered(&kTypeRecordMesh, 9008)};
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // Added out of order: the awake sorts by id.
        queue.Add(*others[2]);
        queue.Add(*others[0]);
        queue.Add(*first);
        queue.Add(*others[1]);
        queue.RegisterAllInInstanceIDMap();
        if (c.victimPlace > 0)
        {
            first->victim = others[c.victimPlace - 1];
            Forget(others[c.victimPlace - 1]);
        }
        queue.AwakeAllFromLoad();
        EXPECT_EQ(c.woken, WokenIDs()) << c.name;
        for (RecordingObject* object : std::vector<RecordingObject*>(m_Objects))
        {
            Forget(object);
            DeleteObject(object);
        }
    }

    // An id the map held already: its resident is woken, the newcomer never entered the map.
    s_Woken.clear();
    RecordingObject* resident = MakeUnregistered(&kTypeRecordMesh, 9102);
    RegisterObjectInMapLocked(resident);
    RecordingObject* newcomer = MakeUnregistered(&kTypeRecordShader, 9102);
    RecordingObject* fresh = MakeUnregistered(&kTypeRecordShader, 9104);
    RecordingObject* freshMesh = MakeUnregistered(&kTypeRecordMesh, 9108);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*newcomer);
    queue.Add(*fresh);
    queue.Add(*freshMesh);
    queue.RegisterAllInInstanceIDMap();
    // An entry put into a registered group afterwards, whose id the map does not know: skipped
    // as any entry whose object neither lives nor loads.
    RecordingObject* unregistered = MakeUnregistered(&kTypeRecordMesh, 9110);
    queue.GetGroup(AwakeFromLoadQueue::GroupOfType(&kTypeRecordMesh)).push_back(AwakeFromLoadQueueEntry{unregistered, 9110, &kTypeRecordMesh});
    queue.AwakeAllFromLoad();
    EXPECT_EQ((std::vector<std::string>{"Mesh", "Shader", "Mesh"}), WokenClassNames());
    EXPECT_EQ((std::vector<int32_t>{9102, 9104, 9108}), WokenIDs());
    Forget(newcomer);
    KAVRI_DELETE(newcomer, kMemBaseObject);
}

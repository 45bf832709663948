// The object refresh after bundle patching: which objects are woken again, with which mode and in
// which order against the procedural material system, the device and the terrain colliders.
#include "Runtime/Textures/BundlePatchRefresh.h"

#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // The tests drive the refresh with fake objects, queries and a fake device that write to one
    // shared event list, so a single sequence shows both what was woken and when. The fixture
    // empties the list and installs the recording queries before each test, then destroys the
    // surviving objects and restores the default queries. The tests cover the classes woken and
    // their order, objects destroyed during the pass, the default queries with the resource
    // manager's flag, and the module's registration.
    std::vector<std::string> s_Events;

    // Stands in for an engine class by reporting the type record it was given, so the type lookups
    // treat it as that class without needing the real one. Waking it appends its name and the mode
    // in progress, for example "font 0".
    class RefreshObject : public Object
    {
    public:
        RefreshObject(MemLabel label, const TypeRecord* type, const char* name) : Object(label), m_Type(type), m_Name(name) {}
        const TypeRecord* GetType() const override { return m_Type; }
        void OnLoaded() override
        {
            s_Events.push_back(std::string(m_Name) + " " + std::to_string(GetAwakeModeInProgress()));
            // The lookup comes first because the victim may already be gone.
            if (victim != 0 && FindObjectByInstanceID(victim) != nullptr)
                DeleteObjectByInstanceID(victim, false);
        }
        // What the refresh queries answer for this object.
        bool live = false;
        // An object this one destroys when it is woken.
        int32_t victim = 0;

    private:
        const TypeRecord* m_Type;
        // The pointer is borrowed, so the name has to outlive the object; the tests pass string
        // literals.
        const char* m_Name;
    };

    // Both predicates read the same flag: for a procedural material it means a live texture input,
    // for a collider an existing physics shape. The casts hold only while every object asked about
    // was built by Make.
    const BundlePatchRefreshQueries kRecordingQueries = {
        [](Object& material) { return static_cast<RefreshObject&>(material).live; },
        []() { s_Events.push_back("procedural work"); },
        [](Object& collider) { return static_cast<RefreshObject&>(collider).live; },
    };

    class FinishRecordingDevice : public RecordingGfxDevice
    {
    public:
        void FinishRendering() override { s_Events.push_back("device"); }
    };

    class BundlePatchRefresh : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Type numbering has to be in place before objects are registered and collected by
            // type.
            EnsureEngineClassesNumbered();
            s_Events.clear();
            SetBundlePatchRefreshQueries(&kRecordingQueries);
        }
        void TearDown() override
        {
            // A wake-up may have destroyed some of these objects already, so each id is looked up
            // before deletion.
            for (int32_t id : m_IDs)
                if (FindObjectByInstanceID(id) != nullptr)
                    DeleteObjectByInstanceID(id, false);
            SetBundlePatchRefreshQueries(nullptr);
        }
        // The id is assigned before it is stored in m_IDs, and registration is what lets the
        // collection by type find the object. Cleanup works from the stored ids, not from pointers
        // that could dangle.
        RefreshObject* Make(const TypeRecord* type, const char* name, bool live = false)
        {
            RefreshObject* object = KAVRI_NEW(RefreshObject, kMemBaseObject)(kMemBaseObject, type, name);
            object->live = live;
            Object::AssignInstanceID(object);
            Object::CacheTypeIndexAndRegister(object);
            m_IDs.push_back(object->GetInstanceID());
            return object;
        }
        // Used where a test checks which objects were woken but not their order within the pass.
        static std::vector<std::string> Sorted(std::vector<std::string> events)
        {
            std::sort(events.begin(), events.end());
            return events;
        }
        std::vector<int32_t> m_IDs;
    };
}

TEST_F(BundlePatchRefresh, TheCachingClassesAndTheirDerivedOnesAreWokenWithModeZeroBeforeTheDeviceAndTheColliders)
{
    Make(&kTypeRecordMeshRenderer, "mesh renderer");
    Make(&kTypeRecordMaterial, "material");
    Make(&kTypeRecordProceduralMaterial, "live procedural", true);
    Make(&kTypeRecordProceduralMaterial, "idle procedural", false);
    Make(&kTypeRecordLightmapSettings, "lightmap settings");
    Make(&kTypeRecordGUITexture, "gui texture");
    Make(&kTypeRecordParticleSystem, "particle system");
    Make(&kTypeRecordFont, "font");
    // The texture and the mesh are counterexamples: neither belongs to a collected class, so
    // neither may appear among the events.
    Make(&kTypeRecordTexture2D, "texture");
    Make(&kTypeRecordMesh, "mesh");
    Make(&kTypeRecordTerrainCollider, "shapeless collider", false);
    Make(&kTypeRecordTerrainCollider, "collider with shape", true);
    FinishRecordingDevice device;
    SetGfxDevice(&device);

    RefreshObjectsAfterBundlePatch();
    // The device lives on the stack, so it is taken out of the registry before the test ends.
    SetGfxDevice(nullptr);

    // Twelve objects are made and four stay asleep: the idle procedural material, the texture, the
    // mesh and the collider with a shape. The eight wake-ups and the two barrier events make ten.
    ASSERT_EQ(10u, s_Events.size());
    const std::vector<std::string> woken(s_Events.begin(), s_Events.begin() + 7);
    EXPECT_EQ(Sorted({"mesh renderer 0", "material 0", "live procedural 0", "lightmap settings 0", "gui texture 0", "particle system 0",
                  "font 0"}),
        Sorted(woken));
    // The order is exact here, since both barrier steps must come after the first pass and before
    // any collider.
    EXPECT_EQ((std::vector<std::string>{"procedural work", "device", "shapeless collider 0"}),
        std::vector<std::string>(s_Events.begin() + 7, s_Events.end()));
}

TEST_F(BundlePatchRefresh, AnObjectDestroyedByAnEarlierWakeUpIsSkippedNotLoaded)
{
    RefreshObject* first = Make(&kTypeRecordMaterial, "first");
    RefreshObject* second = Make(&kTypeRecordMaterial, "second");
    // Each names the other as victim, so the test holds whichever one the collection returns
    // first.
    first->victim = second->GetInstanceID();
    second->victim = first->GetInstanceID();
    RefreshObjectsAfterBundlePatch();
    // Whichever is woken first destroys the other, which is then never woken.
    ASSERT_EQ(2u, s_Events.size());
    EXPECT_TRUE(s_Events[0] == "first 0" || s_Events[0] == "second 0") << s_Events[0];
    EXPECT_EQ("procedural work", s_Events[1]);
    // Exactly one of the two is left: the one woken first.
    EXPECT_EQ(1, int(FindObjectByInstanceID(m_IDs[0]) != nullptr) + int(FindObjectByInstanceID(m_IDs[1]) != nullptr));
}

TEST_F(BundlePatchRefresh, TheResourceManagersFlagIsSetAgainAndWithoutHelpersNothingOptionalIsWoken)
{
    ResourceManager* manager = static_cast<ResourceManager*>(
        ProduceObject(&kTypeRecordGlobalGameManager, &kTypeRecordResourceManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, manager);
    EXPECT_TRUE(manager->GetContentsChanged()) << "set on construction";
    // Cleared so that the later check can pass only if the refresh sets the flag again.
    manager->ClearContentsChanged();
    SetManagerByIndex(kManagerResourceManager, manager);
    SetBundlePatchRefreshQueries(nullptr);
    // Both objects carry a true flag, but the default queries never read it: they answer false,
    // which skips the material and wakes the collider.
    Make(&kTypeRecordProceduralMaterial, "procedural", true);
    Make(&kTypeRecordTerrainCollider, "collider", true);

    RefreshObjectsAfterBundlePatch();
    EXPECT_TRUE(manager->GetContentsChanged());
    EXPECT_EQ((std::vector<std::string>{"collider 0"}), s_Events) << "no procedural materials live, no collider has a shape";
    // The manager was not built by Make, so TearDown would not delete it.
    DeleteObject(manager);
}

TEST_F(BundlePatchRefresh, TheModuleAddsOneEntryToEachOfItsThreeListsFromItsSlotInTheStaticList)
{
    EXPECT_EQ(&RegisterPatchRefreshModule, GetStaticModuleRegistration(kStaticModuleBundlePatchRefresh));
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Compared as differences, because the lists may already hold entries.
    const uint32_t before[3] = {callbacks.registerInternalCalls.GetCount(), callbacks.initialize.GetCount(), callbacks.cleanup.GetCount()};
    RegisterPatchRefreshModule();
    EXPECT_EQ(before[0] + 1, callbacks.registerInternalCalls.GetCount());
    EXPECT_EQ(before[1] + 1, callbacks.initialize.GetCount());
    EXPECT_EQ(before[2] + 1, callbacks.cleanup.GetCount());
}

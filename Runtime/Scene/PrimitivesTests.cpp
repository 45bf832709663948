// Primitive game objects through doubles of the mesh filter, colliders and renderer classes and of
// the modules' services: names, component order, built-in mesh, collider set-up and material.
#include "Runtime/Scene/Primitives.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
    // Stands in for a class without code in the build; answers as the record it was made for.
    class PrimitivePartDouble : public Component
    {
    public:
        // The record is passed in, so one C++ class can play the mesh filter, the colliders and
        // the renderer.
        PrimitivePartDouble(MemLabel label, const TypeRecord* type) : Component(label), m_Type(type) {}
        // Component lookups by type depend on this answer: a double made for the BoxCollider
        // record is found as a collider.
        const TypeRecord* GetType() const override { return m_Type; }
        void Reset() override { Record("reset"); }
        void ScriptReset() override { Record("script reset"); }
        // The awake mode is part of the entry, so a test can tell a wake-up in mode 0 from one in
        // another mode.
        void OnLoaded() override { Record("awake " + std::to_string(GetAwakeModeInProgress())); }

    private:
        // Entries read like "BoxCollider reset" and go into the shared scene log, which keeps the
        // order of calls across components.
        void Record(const std::string& what) { SceneTestLog().push_back(std::string(m_Type->className) + " " + what); }
        const TypeRecord* m_Type;
    };

    // A factory receives a label and a creation mode but no record. Making the record a template
    // argument gives each class its own function, which can be stored in that record's factory
    // field.
    template<TypeRecord* Record>
    Object* ProducePart(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(PrimitivePartDouble, label)(label, Record);
    }

    struct ServiceLog
    {
        std::vector<std::string> calls;
        int32_t material = 0;
    };
    // The recording services are plain function pointers and cannot capture the fixture, so they
    // reach its log through this pointer. It must be set before a service is called.
    ServiceLog* s_Log = nullptr;

    // The initialisers are positional and must follow the member order of PrimitiveProvider: mesh,
    // capsule height, default material, set material. Floats go through std::to_string, so a
    // height of 2 is logged as "2.000000".
    const PrimitiveProvider kRecordingServices = {
        [](Component& meshFilter, int32_t mesh) { s_Log->calls.push_back(std::string(meshFilter.GetType()->className) + " mesh " + std::to_string(mesh)); },
        [](Component& capsule, float height) { s_Log->calls.push_back(std::string(capsule.GetType()->className) + " height " + std::to_string(height)); },
        []() { return s_Log->material; },
        [](Component& renderer, int32_t index, int32_t material) {
            s_Log->calls.push_back(std::string(renderer.GetType()->className) + " material " + std::to_string(index) + " " + std::to_string(material));
        },
    };

    class PrimitivesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureTransformClasses();
            // Existing lists mean the GameObject class is already initialised, so it is not
            // initialised a second time.
            if (GetGameObjectLists() == nullptr)
                GameObject::InitializeClass();
            // Every class named in the primitives table gets a double here; a new component class
            // in that table needs a line of its own.
            Lend<&kTypeRecordMeshFilter>();
            Lend<&kTypeRecordMeshRenderer>();
            Lend<&kTypeRecordSphereCollider>();
            Lend<&kTypeRecordCapsuleCollider>();
            Lend<&kTypeRecordBoxCollider>();
            Lend<&kTypeRecordMeshCollider>();
            s_Log = &m_Log;
            SetPrimitiveProvider(&kRecordingServices);
            // Cleared last, so a test starts with an empty scene log.
            SceneTestLog().clear();
        }
        void TearDown() override
        {
            // The created objects go first, while the provider, the log pointer and the lent
            // factories are still in place.
            for (GameObject* gameObject : m_Created)
                Delete(gameObject);
            SetPrimitiveProvider(nullptr);
            s_Log = nullptr;
            // Puts back the factory that each record had before SetUp, since the records are
            // global and outlive the test.
            for (auto& saved : m_Saved)
                saved.first->factory = saved.second;
            SceneTestLog().clear();
        }

        template<TypeRecord* Record>
        void Lend()
        {
            // The old factory has to be saved before the next line overwrites it.
            m_Saved.emplace_back(Record, Record->factory);
            Record->factory = &ProducePart<Record>;
        }
        // Passes the pointer through so that creation can be wrapped in place; null is not stored,
        // which lets TearDown delete without checking.
        GameObject* Keep(GameObject* gameObject)
        {
            if (gameObject != nullptr)
                m_Created.push_back(gameObject);
            return gameObject;
        }
        static void Delete(GameObject* gameObject)
        {
            // The components are gathered first, so the deleting loop does not index the game
            // object's list while its components are going away. The game object itself goes last.
            std::vector<Object*> components;
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                components.push_back(gameObject->GetComponentAtIndex(i));
            for (Object* component : components)
                DeleteObject(component);
            DeleteObject(gameObject);
        }
        static std::vector<std::string> ClassNames(GameObject* gameObject)
        {
            std::vector<std::string> names;
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                names.push_back(gameObject->GetComponentAtIndex(i)->GetType()->className);
            return names;
        }

        // GoogleTest builds a new fixture for each test, so the calls start empty and the material
        // starts at 0.
        ServiceLog m_Log;
        std::vector<GameObject*> m_Created;
        std::vector<std::pair<TypeRecord*, ObjectFactoryFunction>> m_Saved;
    };
}

TEST_F(PrimitivesTest, EveryTypeGetsItsNameComponentsAndSetUp)
{
    struct Case
    {
        uint32_t type;
        const char* name;
        std::vector<std::string> components;
        std::vector<std::string> services;
    };
    // The fixture installs no built-in resource provider, hence "mesh 0", and the default material
    // of ServiceLog gives "material 0 0": entry 0, material 0. The service lists also fix the
    // order: mesh, then capsule height where there is one, then material.
    const Case cases[] = {
        {0, "Sphere", {"Transform", "MeshFilter", "SphereCollider", "MeshRenderer"}, {"MeshFilter mesh 0", "MeshRenderer material 0 0"}},
        {1, "Capsule", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"},
            {"MeshFilter mesh 0", "CapsuleCollider height 2.000000", "MeshRenderer material 0 0"}},
        {2, "Cylinder", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"},
            {"MeshFilter mesh 0", "CapsuleCollider height 2.000000", "MeshRenderer material 0 0"}},
        {3, "Cube", {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}, {"MeshFilter mesh 0", "MeshRenderer material 0 0"}},
        {4, "Plane", {"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}, {"MeshFilter mesh 0", "MeshRenderer material 0 0"}},
        {5, "Quad", {"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}, {"MeshFilter mesh 0", "MeshRenderer material 0 0"}},
    };
    for (const Case& c : cases)
    {
        // Calls pile up in one log, so it is emptied before each shape; otherwise the second case
        // would also hold the sphere's entries.
        m_Log.calls.clear();
        GameObject* primitive = Keep(CreatePrimitive(c.type));
        ASSERT_NE(nullptr, primitive) << c.type;
        EXPECT_STREQ(c.name, primitive->GetName());
        EXPECT_EQ(c.components, ClassNames(primitive)) << c.type;
        EXPECT_EQ(c.services, m_Log.calls) << c.type;
        EXPECT_TRUE(primitive->IsActive()) << c.type;
    }
}

TEST_F(PrimitivesTest, FlatAndBoxCollidersAreResetAndWokenAfterTheMesh)
{
    // The last field says whether the shape's collider is expected to be reset and woken again
    // after the mesh was assigned.
    struct Case
    {
        uint32_t type;
        const char* collider;
        bool refitted;
    };
    const Case cases[] = {{0, "SphereCollider", false}, {1, "CapsuleCollider", false}, {3, "BoxCollider", true}, {4, "MeshCollider", true}, {5, "MeshCollider", true}};
    for (const Case& c : cases)
    {
        SceneTestLog().clear();
        Keep(CreatePrimitive(c.type));
        // The three entries ResetAndOnLoaded leaves for a collider, in order: reset, script reset,
        // then a wake-up in mode 0.
        const std::vector<std::string> refit = {std::string(c.collider) + " reset", std::string(c.collider) + " script reset", std::string(c.collider) + " awake 0"};
        const std::vector<std::string>& log = SceneTestLog();
        // Guards the iterator arithmetic below, as end() - 3 needs at least three entries.
        ASSERT_GE(log.size(), 3u) << c.type;
        const std::vector<std::string> tail(log.end() - 3, log.end());
        // Compares two truth values, so it checks both ways: a cube's log must end with the refit,
        // while a sphere's must not. Comparing the tail also shows that nothing is logged after
        // the refit.
        EXPECT_EQ(c.refitted, tail == refit) << c.type;
    }
}

TEST_F(PrimitivesTest, DefaultMaterialGoesIntoTheFirstRendererEntry)
{
    m_Log.material = 4242;
    Keep(CreatePrimitive(kPrimitiveCube));
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(m_Log.calls.empty());
    // Setting the material is the last service call of a creation, so it is the last entry: index
    // 0, then the ID 4242.
    EXPECT_EQ("MeshRenderer material 0 4242", m_Log.calls.back());
}

TEST_F(PrimitivesTest, TypeAboveFiveCreatesNothing)
{
    // Counting game objects before and after shows that a rejected type leaves nothing behind,
    // which the null results alone would not prove.
    dynamic_array<Object*> before(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordGameObject, before, false);
    // 6 equals kPrimitiveTypeCount and is the first value refused; 7 checks the named form beyond
    // it.
    EXPECT_EQ(nullptr, CreatePrimitive(6));
    EXPECT_EQ(nullptr, CreatePrimitiveNamed(EngineString("Thing"), 7));
    dynamic_array<Object*> after(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordGameObject, after, false);
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(SceneTestLog().empty());
}

TEST_F(PrimitivesTest, NamedFormKeepsTheGivenName)
{
    // The given name replaces the table's "Plane", while the type still picks the components.
    GameObject* primitive = Keep(CreatePrimitiveNamed(EngineString("Floor"), kPrimitivePlane));
    ASSERT_NE(nullptr, primitive);
    EXPECT_STREQ("Floor", primitive->GetName());
}

// Names and hide flags shared between a game object and its components; reset and class callbacks.
#include "Runtime/Scene/GameObject.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    class NamedComponent : public Component
    {
    public:
        explicit NamedComponent(const TypeRecord* type) : Component(kMemBaseObject), m_Type(type) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return m_Type; }

    private:
        const TypeRecord* m_Type;
    };

    // The engine classes numbered in the process's registry, as the player has them.
    void EnsureEngineClasses()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    std::string s_HookedName;
}

TEST(GameObject, RenamingAComponentRenamesItsGameObject)
{
    EnsureEngineClasses();
    GameObject gameObject(kMemBaseObject);
    NamedComponent renderer(&kTypeRecordMeshRenderer);
    NamedComponent filter(&kTypeRecordMeshFilter);
    gameObject.AddComponentInternal(&renderer);
    gameObject.AddComponentInternal(&filter);
    renderer.SetName("Crate");
    EXPECT_STREQ("Crate", gameObject.GetName());
    EXPECT_STREQ("Crate", filter.GetName());
    EXPECT_STREQ("Crate", renderer.GetName());
}

TEST(GameObject, ComponentWithoutGameObjectReportsItsClassName)
{
    EnsureEngineClasses();
    NamedComponent renderer(&kTypeRecordMeshRenderer);
    EXPECT_STREQ("MeshRenderer", renderer.GetName());
    renderer.SetName("ignored");
    EXPECT_STREQ("MeshRenderer", renderer.GetName());
}

TEST(GameObject, HideFlagsOfGameObjectReachEveryComponentButNotTheOtherWay)
{
    GameObject gameObject(kMemBaseObject);
    NamedComponent first(&kTypeRecordComponent);
    NamedComponent second(&kTypeRecordComponent);
    gameObject.AddComponentInternal(&first);
    gameObject.AddComponentInternal(&second);
    gameObject.SetHideFlags(0x85);
    EXPECT_EQ(0x05u, gameObject.GetHideFlags());
    EXPECT_EQ(0x05u, first.GetHideFlags());
    EXPECT_EQ(0x05u, second.GetHideFlags());
    first.SetHideFlags(0x02);
    EXPECT_EQ(0x02u, first.GetHideFlags());
    EXPECT_EQ(0x05u, second.GetHideFlags());
    EXPECT_EQ(0x05u, gameObject.GetHideFlags());
}

TEST(GameObject, NameChangeHookSeesTheNewName)
{
    s_HookedName.clear();
    GameObject::SetNameChangeHook([](GameObject*, const char* name) { s_HookedName = name; });
    GameObject gameObject(kMemBaseObject);
    gameObject.SetName("Player");
    EXPECT_EQ("Player", s_HookedName);
    GameObject::SetNameChangeHook(nullptr);
}

TEST(GameObject, ResetClearsLayerTagAndActivity)
{
    GameObject gameObject(kMemBaseObject);
    gameObject.Reset();
    EXPECT_EQ(0u, gameObject.GetLayer());
    EXPECT_EQ(0, gameObject.GetTag());
    EXPECT_FALSE(gameObject.IsActive());
}

TEST(GameObject, ClassCallbacksCreateAndFreeTheBookkeepingRecord)
{
    EXPECT_EQ(nullptr, GameObject::GetBookkeepingRecord());
    GameObject::InitializeClass();
    EXPECT_NE(nullptr, GameObject::GetBookkeepingRecord());
    GameObject::CleanupClass();
    EXPECT_EQ(nullptr, GameObject::GetBookkeepingRecord());
    GameObject::CleanupClass();
}

TEST(GameObject, RegisteredClassesProduceTheirObjects)
{
    EnsureEngineClasses();
    Object* gameObject = ProduceObject(&kTypeRecordEditorExtension, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, gameObject);
    EXPECT_TRUE(gameObject->IsDerivedFrom(&kTypeRecordGameObject));
    EXPECT_FALSE(gameObject->IsDerivedFrom(&kTypeRecordComponent));
    DeleteObject(gameObject);
    EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordComponent, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
}

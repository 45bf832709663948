// Component: the enabled-switch warning, the repair of a game object that does not list its
// component, and the stored game-object link with and without the copy option.
#include "Runtime/Scene/Component.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformTestUtilities.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Registered objects that the test owns.
    struct Objects
    {
        // Runs before the first Make, since the constructor is the only place in this fixture that
        // prepares the classes.
        Objects() { EnsureTransformClasses(); }
        // Deletes in creation order, so a game object made first goes before the components that
        // point to it. The pointers are not rechecked, which means a test must not delete an
        // object it got from Make.
        ~Objects()
        {
            for (Object* object : owned)
                DeleteObject(object);
        }
        template<class T>
        T* Make()
        {
            // The label is given twice: first for the allocation, then as the constructor's
            // argument.
            T* object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
            Object::AssignInstanceID(object);
            owned.push_back(object);
            return object;
        }
        std::vector<Object*> owned;
    };

    // Returns exactly the bytes the component's transfer emits under the given flags; an empty
    // vector means that it wrote nothing. CompleteWriting has to come before the copy, because the
    // cached writer sits between the transfer and the byte array.
    std::vector<uint8_t> Write(Component& component, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer writer(flags);
        writer.GetCachedWriter().Init(cache);
        component.VirtualTransfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Comparing End with the size proves that the transfer consumed all it was given: 12 for a
    // plain link, 0 for an empty source.
    void Read(Component& component, const std::vector<uint8_t>& source, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(source.data(), source.data() + source.size());
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(flags);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        component.VirtualTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
}

TEST(Component, SetEnabledWithoutAnEnabledSwitchWarnsAndChangesNothing)
{
    Objects objects;
    Component* component = objects.Make<Component>();
    LogTestCapture capture;
    component->SetEnabled(false);
    EXPECT_TRUE(component->GetEnabled());
    EXPECT_FALSE(component->HasEnabledProperty());
    // ASSERT ends the test here on a wrong count, so the next line cannot index an empty list.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Component of class 'Component' does not support SetEnabled calls. Do not call SetEnabled on this class.\n", capture.listened[0].text);
}

// With no game object to take a name from, the class name is the answer, and SetName has no
// visible effect on it.
TEST(Component, DetachedComponentIsNamedAfterItsClass)
{
    Objects objects;
    Transform* transform = objects.Make<Transform>();
    EXPECT_STREQ("Transform", transform->GetName());
    transform->SetName("ignored");
    EXPECT_STREQ("Transform", transform->GetName());
}

TEST(Component, ConsistencyCheckOfAListedComponentChangesNothing)
{
    Objects objects;
    GameObject* gameObject = objects.Make<GameObject>();
    Component* component = objects.Make<Component>();
    gameObject->AddComponentInternal(component);
    // Capturing starts after the component is added, so only messages from the check itself count.
    LogTestCapture capture;
    component->CheckConsistency();
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(1u, gameObject->GetComponents().size());
}

TEST(Component, ConsistencyCheckListsAnUnlistedComponentAndReportsIt)
{
    Objects objects;
    GameObject* gameObject = objects.Make<GameObject>();
    // The qualified call runs Object's own version. The value 4 serves as a marker that the repair
    // must carry over to the component, as the last expectation shows.
    gameObject->Object::SetHideFlags(4);
    Component* component = objects.Make<Component>();
    // Sets only the component's side of the link; the game object's list stays without it, which
    // is the state to be repaired.
    component->SetGameObjectInternal(gameObject);
    LogTestCapture capture;
    component->CheckConsistency();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("CheckConsistency: GameObject does not reference component Component. Fixing.\n", capture.listened[0].text);
    // The message is attributed to the game object whose list was incomplete, not to the
    // component.
    EXPECT_EQ(gameObject->GetInstanceID(), capture.listened[0].instanceID);
    ASSERT_EQ(1u, gameObject->GetComponents().size());
    EXPECT_EQ(component, gameObject->GetComponents()[0].component);
    EXPECT_EQ(component->GetRuntimeTypeIndex(), gameObject->GetComponents()[0].runtimeTypeIndex);
    EXPECT_EQ(4u, component->GetHideFlags());
}

TEST(Component, GameObjectLinkIsStoredAndResolvedOnlyToGameObjects)
{
    Objects objects;
    GameObject* gameObject = objects.Make<GameObject>();
    Component* source = objects.Make<Component>();
    source->SetGameObjectInternal(gameObject);
    std::vector<uint8_t> bytes = Write(*source, 0);
    ASSERT_EQ(12u, bytes.size());
    int32_t storedID;
    // The instance ID occupies the first four of the 12 bytes; the other eight are not examined
    // here.
    memcpy(&storedID, bytes.data(), sizeof(storedID));
    EXPECT_EQ(gameObject->GetInstanceID(), storedID);

    // A fresh component has no link yet, so the pointer found after reading can come only from the
    // bytes.
    Component* target = objects.Make<Component>();
    Read(*target, bytes, 0);
    EXPECT_EQ(gameObject, target->GetGameObjectPtr());

    // A reference to something that is not a game object reads as null.
    int32_t otherID = source->GetInstanceID();
    // The new ID belongs to a live Component, so the null result comes from its type, not from a
    // failed lookup. As target still holds the link from the first read, it also shows that
    // reading clears an old link.
    memcpy(bytes.data(), &otherID, sizeof(otherID));
    Read(*target, bytes, 0);
    EXPECT_EQ(nullptr, target->GetGameObjectPtr());
}

TEST(Component, CopyOptionLeavesTheGameObjectLinkOut)
{
    Objects objects;
    GameObject* gameObject = objects.Make<GameObject>();
    Component* component = objects.Make<Component>();
    component->SetGameObjectInternal(gameObject);
    EXPECT_TRUE(Write(*component, kSerializeForCopyOption).empty());
    // Reading from no bytes must succeed and keep the link that was set before.
    Read(*component, std::vector<uint8_t>(), kSerializeForCopyOption);
    EXPECT_EQ(gameObject, component->GetGameObjectPtr());
}

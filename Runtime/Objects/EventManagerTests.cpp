// Object event callbacks: pinned delivery, removal during delivery, pool node accounting.
#include "Runtime/Objects/EventManager.h"

#include "Runtime/Objects/ObjectTestTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    struct Recorder
    {
        std::vector<std::string> calls;
    };

    struct Listener
    {
        const char* name;
        Recorder* recorder;
        Object::EventCallback removeTarget;
        void* removeData;
        Object::EventCallback addOnCall;
        void* addData;
    };

    void Record(void* userData, Object* object, int eventKind)
    {
        Listener* listener = static_cast<Listener*>(userData);
        listener->recorder->calls.push_back(std::string(listener->name) + ":" + std::to_string(eventKind));
        if (listener->removeTarget != nullptr)
            object->RemoveEventCallback(listener->removeTarget, listener->removeData);
        if (listener->addOnCall != nullptr)
        {
            object->AddEventCallback(listener->addOnCall, listener->addData);
            listener->addOnCall = nullptr;
        }
    }
}

TEST(EventManager, CallbacksRunNewestFirst)
{
    TestOtherObject object(kMemBaseObject);
    Recorder recorder;
    Listener a{"a", &recorder, nullptr, nullptr, nullptr, nullptr};
    Listener b{"b", &recorder, nullptr, nullptr, nullptr, nullptr};
    object.AddEventCallback(Record, &a);
    object.AddEventCallback(Record, &b);
    object.InvokeEvent(0);
    EXPECT_EQ((std::vector<std::string>{"b:0", "a:0"}), recorder.calls);
    EventManager::FreeList(object.GetEventList());
}

TEST(EventManager, CallbackRemovingItselfIsCalledOnceAndFreedAfterTheWalk)
{
    int32_t liveBefore = EventManager::GetLiveNodeCount();
    TestOtherObject object(kMemBaseObject);
    Recorder recorder;
    Listener self{"self", &recorder, Record, nullptr, nullptr, nullptr};
    self.removeData = &self;
    object.AddEventCallback(Record, &self);
    object.InvokeEvent(1);
    object.InvokeEvent(1);
    EXPECT_EQ((std::vector<std::string>{"self:1"}), recorder.calls);
    EXPECT_FALSE(object.HasEventCallback(Record, &self));
    EXPECT_EQ(liveBefore, EventManager::GetLiveNodeCount());
}

TEST(EventManager, CallbackRemovingTheNextNodeSkipsIt)
{
    int32_t liveBefore = EventManager::GetLiveNodeCount();
    TestOtherObject object(kMemBaseObject);
    Recorder recorder;
    Listener later{"later", &recorder, nullptr, nullptr, nullptr, nullptr};
    Listener first{"first", &recorder, Record, &later, nullptr, nullptr};
    object.AddEventCallback(Record, &later);
    object.AddEventCallback(Record, &first);
    object.InvokeEvent(0);
    EXPECT_EQ((std::vector<std::string>{"first:0"}), recorder.calls);
    EventManager::FreeList(object.GetEventList());
    EXPECT_EQ(liveBefore, EventManager::GetLiveNodeCount());
}

TEST(EventManager, CallbackAddedDuringDeliveryWaitsForTheNextEvent)
{
    TestOtherObject object(kMemBaseObject);
    Recorder recorder;
    Listener added{"added", &recorder, nullptr, nullptr, nullptr, nullptr};
    Listener adder{"adder", &recorder, nullptr, nullptr, Record, &added};
    object.AddEventCallback(Record, &adder);
    object.InvokeEvent(0);
    EXPECT_EQ((std::vector<std::string>{"adder:0"}), recorder.calls);
    recorder.calls.clear();
    object.InvokeEvent(3);
    EXPECT_EQ((std::vector<std::string>{"added:3", "adder:3"}), recorder.calls);
    EventManager::FreeList(object.GetEventList());
}

TEST(EventManager, RemovingPairAddedTwiceRemovesOnlyTheNewer)
{
    TestOtherObject object(kMemBaseObject);
    Recorder recorder;
    Listener twice{"twice", &recorder, nullptr, nullptr, nullptr, nullptr};
    object.AddEventCallback(Record, &twice);
    EventCallbackNode* older = object.GetEventList();
    object.AddEventCallback(Record, &twice);
    object.RemoveEventCallback(Record, &twice);
    EXPECT_EQ(older, object.GetEventList());
    EXPECT_TRUE(object.HasEventCallback(Record, &twice));
    object.InvokeEvent(0);
    EXPECT_EQ((std::vector<std::string>{"twice:0"}), recorder.calls);
    EventManager::FreeList(object.GetEventList());
}

TEST(EventManager, DestructionSendsKindTwoAndReturnsEveryNode)
{
    int32_t liveBefore = EventManager::GetLiveNodeCount();
    Recorder recorder;
    Listener a{"a", &recorder, nullptr, nullptr, nullptr, nullptr};
    Listener b{"b", &recorder, nullptr, nullptr, nullptr, nullptr};
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    object->AddEventCallback(Record, &a);
    object->AddEventCallback(Record, &b);
    DeleteObject(object);
    EXPECT_EQ((std::vector<std::string>{"b:2", "a:2"}), recorder.calls);
    EXPECT_EQ(liveBefore, EventManager::GetLiveNodeCount());
}

// Test support of the controller assets: registered objects, the controller classes' message
// handlers and users that record what they are told ("<message> <tag>" in SceneTestLog).
#pragma once

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorOverrideController.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <deque>
#include <string>

// Reads object localID of a serialized file's bytes into the object as the loader does; false when
// the file does not open.
inline bool ReadObjectFromFile(const std::vector<uint8_t>& bytes, Object& object, int64_t localID)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    // The reader points at data and the file reads through the reader, so this declaration order
    // matters: locals are destroyed in reverse, the file first.
    MemoryCacheReader reader(&data);
    SerializedFile file(kMemSerialization);
    // Zero means the file opened. The return value of this function reports that step alone, not
    // how the object's own read went.
    if (file.InitializeReadFromReader(&reader, false, ResourceImageGroup(), 0, 0, kSerializedFileReadToEnd) != 0)
        return false;
    bool safeRead = false;
    file.ReadObject(localID, kCreateObjectDefault, true, nullptr, &safeRead, object);
    return true;
}

// Sets up the process-wide message handler table for a test and resets it afterwards, so two of
// these must not be alive at once. Users made by LinkUser write the messages they receive to
// SceneTestLog, which starts empty.
class ControllerAssetWorld
{
public:
    ControllerAssetWorld()
    {
        EnsureEngineClassesNumbered();
        MessageHandlers* table = GetMessageHandlers();
        table->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        AnimatorController::RegisterMessageHandlers(*table);
        AnimatorOverrideController::RegisterMessageHandlers(*table);
        table->RegisterMessageHandler(&kTypeRecordMeshFilter, kDidModifyAnimatorControllerMessage, Record, nullptr);
        table->RegisterMessageHandler(&kTypeRecordMeshFilter, kDidModifyOverrideClipMessage, Record, nullptr);
        // Built last, once all handlers of the engine, the controllers and the recorder are
        // registered.
        table->BuildMessageHandlerTable();
        SceneTestLog().clear();
    }
    ~ControllerAssetWorld()
    {
        // Unlinks the users while the objects on both sides still exist, since members are
        // destroyed only after this body.
        for (BackReferenceList& list : m_UserLists)
            list.Clear();
        MessageHandlers* table = GetMessageHandlers();
        table->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
    }

    AnimationClip* MakeClip(const char* name)
    {
        AnimationClip* clip = objects.Make<AnimationClip>();
        clip->SetName(name);
        return clip;
    }

    // A recording user linked to the controller's user list, as an Animator links itself.
    RecordingComponent* LinkUser(RuntimeAnimatorController& controller, const char* tag)
    {
        RecordingComponent* user = objects.Make<RecordingComponent>();
        user->tag = tag;
        // A deque keeps its elements in place when it grows at the end. Linked lists refer to each
        // other, so earlier ones must not move when another user is added.
        BackReferenceList& list = m_UserLists.emplace_back(user, kMemDynamicArray);
        BackReferenceList::LinkMutual(list, controller.GetUserList());
        m_ListOf.push_back(user);
        return user;
    }
    // Matches by position, as LinkUser appends to both containers together. An unknown user gets
    // the first list, so at least one user must have been linked.
    BackReferenceList& UserListOf(RecordingComponent* user)
    {
        for (size_t i = 0; i < m_ListOf.size(); ++i)
            if (m_ListOf[i] == user)
                return m_UserLists[i];
        return m_UserLists.front();
    }

    // Declared before the lists, so it is destroyed after them.
    SceneObjects objects;

private:
    // The cast holds only if every receiver registered under this type is a RecordingComponent.
    // The entry is logged before onMessage runs, so messages sent from that callback appear after
    // it.
    static void Record(Object* receiver, int messageID, MessageData*)
    {
        RecordingComponent* user = static_cast<RecordingComponent*>(receiver);
        SceneTestLog().push_back(std::string(GetMessageIdentifier(messageID)->messageName) + " " + user->tag);
        if (user->onMessage)
            user->onMessage(messageID);
    }

    std::deque<BackReferenceList> m_UserLists;
    std::vector<RecordingComponent*> m_ListOf;
};

// RuntimeAnimatorController: its class record (abstract), the two lists, the users' message and
// the rebuilding of the clip dependencies.
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"

// Links a controller with the objects that depend on it and with the clips it depends on, through
// two lists. RegisterClipDependencies rebuilds the clip side, while SendMessageToUsers passes
// changes on to the users. Cleanup sends a last message before it empties both lists.
MessageIdentifier kDidModifyAnimatorControllerMessage("OnDidModifyAnimatorController", 0);
MessageIdentifier kDidModifyOverrideClipMessage("OnDidModifyOverrideClip", 0);

namespace
{
    const bool s_RuntimeAnimatorControllerFunctions =
        SetEngineClassFunctions(kTypeRecordRuntimeAnimatorController, nullptr, sizeof(RuntimeAnimatorController));
}

PPtr<AnimationClip> AnimationClipOverride::GetEffectiveClip() const
{
    // A set id is not enough: the target has to load, or the original clip is used.
    if (!m_OverrideClip.IsNull() && FindOrLoadPPtrTarget(m_OverrideClip.GetInstanceID()) != nullptr)
        return m_OverrideClip;
    return m_OriginalClip;
}

const TypeRecord* RuntimeAnimatorController::GetTypeRecord()
{
    return &kTypeRecordRuntimeAnimatorController;
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
    , m_UserList(this, kMemDynamicArray)
    , m_DependencyList(this, kMemDynamicArray)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    m_DependencyList.Clear();
    m_UserList.Clear();
}

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    // Has to come before the lists are cleared, or no user would be told.
    SendMessageToUsers(kDidModifyAnimatorControllerMessage);
    m_DependencyList.Clear();
    m_UserList.Clear();
    NamedObject::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::SendMessageToUsers(const MessageIdentifier& message)
{
    // A handler that leads back here sends nothing; the nested message is dropped, not queued.
    if (m_SendingMessage)
        return;
    m_SendingMessage = true;
    m_UserList.NotifyAll(message, nullptr);
    m_SendingMessage = false;
}

void RuntimeAnimatorController::RegisterClipDependencies()
{
    // The ids are collected before the old links are removed.
    const dynamic_array<int32_t> clips = GetDependencyClips();
    m_DependencyList.Clear();
    for (int32_t id : clips)
    {
        if (id == 0)
            continue;
        Object* object = FindOrLoadPPtrTarget(id);
        // The type test guards the cast, so ids that fail to load or name other objects are
        // skipped.
        if (object != nullptr && object->Is<Motion>())
            static_cast<Motion*>(object)->LinkUser(m_DependencyList);
    }
}

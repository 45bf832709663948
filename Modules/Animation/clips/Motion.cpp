// Motion: its class record (abstract, no factory), the user list and its two messages.
#include "Modules/Animation/clips/Motion.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"

MessageIdentifier kDidModifyMotionMessage("OnDidModifyMotion", 0);
MessageIdentifier kDidDeleteMotionMessage("OnDidDeleteMotion", 0);

namespace
{
    // The variable exists so that the registration runs during static initialisation; nullptr
    // stands in the factory's place.
    const bool s_MotionFunctions = SetEngineClassFunctions(kTypeRecordMotion, nullptr, sizeof(Motion));
}

const TypeRecord* Motion::GetTypeRecord()
{
    return &kTypeRecordMotion;
}

Motion::Motion(MemLabel label)
    : NamedObject(label)
    , m_Dependants(this, kMemDynamicArray)
{
}

Motion::~Motion()
{
    m_Dependants.Clear();
}

void Motion::CleanupBeforeDestroy()
{
    // Users are unlinked before the base class cleans up. The destructor clears the list again,
    // which covers a motion destroyed without this call.
    m_Dependants.Clear();
    NamedObject::CleanupBeforeDestroy();
}

void Motion::LinkUser(BackReferenceList& userList)
{
    BackReferenceList::LinkMutual(userList, m_Dependants);
}

void Motion::NotifyUsers(const MessageIdentifier& message)
{
    m_Dependants.NotifyAll(message, nullptr);
}

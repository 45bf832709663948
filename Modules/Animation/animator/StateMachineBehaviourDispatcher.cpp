// Finding a message's behaviours through the controller's ranges and calling their methods.
#include "Modules/Animation/animator/StateMachineBehaviourDispatcher.h"

#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Utilities/Format.h"

// Turns a state or state machine message into calls of script methods on the attached behaviours.
// SendStateMessage and SendStateMachineMessage both end in Dispatch and differ only in the key,
// the arguments and the accepted parameter counts. Dispatch finds the key's range with
// FindBehaviourRange, follows it through the index table to instance ids, and calls each enabled
// behaviour that has a fitting method. Bind belongs before the first message, since without an
// owner the first argument of the calls is null.
const char* GetStateMachineBehaviourMethodName(uint32_t message)
{
    switch (message)
    {
        case kStateMessageEnter: return "OnStateEnter";
        case kStateMessageExit: return "OnStateExit";
        case kStateMessageUpdate: return "OnStateUpdate";
        case kStateMessageMove: return "OnStateMove";
        case kStateMessageIK: return "OnStateIK";
        case kStateMessageStateMachineEnter: return "OnStateMachineEnter";
        case kStateMessageStateMachineExit: return "OnStateMachineExit";
        default: return nullptr;
    }
}

bool StateMachineBehaviourDispatcher::IsValid() const
{
    return m_Source != nullptr && m_Source->IsValid();
}

bool StateMachineBehaviourDispatcher::HasBehaviours() const
{
    return m_Source != nullptr && m_Source->HasStateMachineBehaviours();
}

bool StateMachineBehaviourDispatcher::DeliverStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message)
{
    return SendStateMachineMessage(fullPathID, layerIndex, message);
}

bool StateMachineBehaviourDispatcher::SendStateMessage(const StateInfo& state, int32_t layerIndex, uint32_t message)
{
    const Arguments arguments{&state, 0, layerIndex};
    return Dispatch(state.words[2], layerIndex, arguments, message, true);
}

bool StateMachineBehaviourDispatcher::SendStateMachineMessage(uint32_t pathHash, int32_t layerIndex, uint32_t message)
{
    const Arguments arguments{nullptr, pathHash, layerIndex};
    return Dispatch(pathHash, layerIndex, arguments, message, false);
}

BehaviourRange FindBehaviourRange(uint32_t keyHash, int32_t layerIndex, const StateMachineBehaviourVectorDescription& table)
{
    // The ranges are sorted by hash, then layer.
    const StateBehaviourRanges& ranges = table.m_StateMachineBehaviourRanges;
    size_t low = 0, high = ranges.size();
    // Lower-bound search: low ends at the first key that is not below the wanted one. With keys
    // (5,0), (5,1), (9,0) and a search for (5,1), middle 1 sets high to 1, then middle 0 sets low
    // to 1, and ranges[1] matches.
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        const StateKey& key = ranges[middle].key;
        if (key.m_StateID < keyHash || (key.m_StateID == keyHash && key.m_LayerIndex < layerIndex))
            low = middle + 1;
        else
            high = middle;
    }
    // When the wanted key is absent, the search stops at the end or on the next larger key, so
    // both parts of the key are compared again.
    if (low == ranges.size() || ranges[low].key.m_StateID != keyHash || ranges[low].key.m_LayerIndex != layerIndex)
        return {};
    return {ranges[low].value.m_StartIndex, ranges[low].value.m_Count};
}

bool StateMachineBehaviourDispatcher::Dispatch(uint32_t keyHash, int32_t layerIndex, const Arguments& arguments, uint32_t message, bool stateMessage)
{
    if (m_Source == nullptr)
        return false;
    // Two lookups lead to a behaviour: the description maps the key's range to behaviour numbers,
    // and this array maps a number to an instance id. A range with first 4 and count 2 reads
    // indices 4 and 5; if they hold 7 and 2, behaviours 7 and 2 are called in that order.
    const dynamic_array<int32_t>* behaviours = m_Source->GetStateMachineBehaviours();
    const StateMachineBehaviourVectorDescription* description = m_Source->GetStateMachineBehaviourVectorDescription();
    if (behaviours == nullptr || description == nullptr)
        return false;

    const BehaviourRange found = FindBehaviourRange(keyHash, layerIndex, *description);
    if (found.count == 0)
        return false;
    const StateRange range{found.first, found.count};
    const dynamic_array<uint32_t>& indices = description->m_StateMachineBehaviourIndices;
    const char* methodName = GetStateMachineBehaviourMethodName(message);
    const int32_t ownerID = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;

    bool delivered = false;
    // The sum is taken in 64 bits so that it cannot wrap: a start of 0xFFFFFFFF with count 2 would
    // end at 1 in 32 bits.
    for (uint64_t position = range.m_StartIndex; position < uint64_t(range.m_StartIndex) + range.m_Count; ++position)
    {
        // A previous call may have taken the controller away.
        if (!m_Source->IsValid())
            break;
        // Positions only rise, so once one is past the table the rest are too and the loop ends. A
        // bad behaviour number below costs only that one entry.
        if (position >= indices.size())
            break;
        const uint32_t number = indices[size_t(position)];
        if (number >= behaviours->size())
            continue;
        const int32_t id = (*behaviours)[number];
        if (id == 0)
            continue;
        Object* object = FindOrLoadPPtrTarget(id);
        if (object == nullptr || !object->Is<MonoBehaviour>())
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        MonoObject* instance = behaviour->GetInstance();
        if (instance == nullptr || !behaviour->GetEnabled())
            continue;
        // This check comes after the enabled check, so an unknown id is logged only when an
        // enabled behaviour would have received it.
        if (methodName == nullptr)
        {
            ReportLogEntry(Format("Unknow Message ID: %x", message).c_str(), 0, __FILE__, __LINE__, kLogModeWarning, ownerID);
            continue;
        }
        MonoMethod* method = FindManagedMethodByName(behaviour->GetManagedClass(), methodName, -1);
        if (method == nullptr)
            continue;
        // Only the listed parameter counts are called: a method of another count would read
        // arguments that were never passed.
        const int32_t parameterCount = GetManagedMethodParameterCount(method);
        if (!IsAcceptedBehaviourParameterCount(stateMessage, parameterCount))
            continue;
        ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
        call.AddObject(m_Owner != nullptr ? GetOrCreateScriptingWrapper(m_Owner) : nullptr);
        if (stateMessage)
            call.AddStructPointer(arguments.state);
        else
            call.AddInt(int32_t(arguments.pathHash));
        if (stateMessage)
            call.AddInt(arguments.layerIndex);
        // Declared outside the if because the call is given its address, which must stay valid
        // until Invoke has run.
        PlayableHandle handle;
        if (m_ControllerPlayable != nullptr && ((stateMessage && parameterCount == 4) || (!stateMessage && parameterCount == 3)))
        {
            handle = m_ControllerPlayable->GetHandle();
            call.AddStructPointer(&handle);
        }
        call.AdjustArgumentCount();
        call.contextInstanceID = id;
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        // An exception in one behaviour does not stop the others; the result is true once at least
        // one call ended without one.
        delivered = delivered || exception == nullptr;
    }
    return delivered;
}

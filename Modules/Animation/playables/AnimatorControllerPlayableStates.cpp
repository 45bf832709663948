// The controller playable's parameters, layers, state queries and state requests. Every operation
// first asks IsValid; an invalid playable answers the neutral value (or status 8) and changes
// nothing.
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Modules/Animation/playables/AnimationMixerPlayable.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

namespace
{
// Type tags as ValueConstant::m_Type stores them. GetParameters also hands the stored tag on
// unchanged as the record's type, so these numbers have to stay in step with the compiled
// controller data.
enum : uint32_t
{
    kParameterFloat = 1,
    kParameterInt = 3,
    kParameterBool = 4,
    kParameterTrigger = 9,
};

// Result of a parameter lookup. On any failure entry is null and parameter is -1, so callers test
// status before touching either.
struct ParameterSlot
{
    int32_t status;
    const ValueConstant* entry;
    // Position in the layout, which is what m_ParameterCurves is indexed by. It differs from
    // entry->m_Index, which counts within the values of one type: with a float followed by a bool,
    // the bool has parameter 1 but m_Index 0.
    int32_t parameter;
};

// The match is one-sided: a request for a bool accepts a trigger as well, because both live in
// m_BoolValues, while floats and ints need their exact tag. This is what lets SetTrigger and
// ResetTrigger go through SetBool.
bool TypeFits(uint32_t type, uint32_t wanted)
{
    if (wanted == kParameterBool)
        return type == kParameterBool || type == kParameterTrigger;
    return type == wanted;
}
}

// The lookup every parameter operation shares.
static ParameterSlot FindParameter(const ControllerConstant* constant, const ControllerMemory* memory, uint32_t id)
{
    // Callers pass a null constant when IsValid fails, so an invalid playable and one whose value
    // memory is absent end in the same status. Nothing of the layout is read before this test.
    if (constant == nullptr || memory == nullptr || constant->m_Values.IsNull() || memory->m_Values.IsNull())
        return {kParameterNotInitialized, nullptr, -1};
    const ValueArrayConstant* layout = constant->m_Values.Get();
    const int32_t index = ValueArrayConstant::FindValueIndex(layout, id);
    if (index < 0)
        return {kParameterDoesNotExist, nullptr, -1};
    return {kParameterSucceeded, &layout->m_ValueArray.Get()[index], index};
}

// Builds a getter. The output is zeroed before the lookup, so a caller that ignores the status
// reads 0 or false on every failure path. The type is checked before the read because m_Index is
// meaningful only within the array of the entry's own type; a float's index applied to m_IntValues
// would hit an unrelated value.
#define KAVRI_PARAMETER_GET(Name, Type, Wanted, Field)                                                               \
    int32_t AnimatorControllerPlayable::Name(uint32_t id, Type& value) const                                        \
    {                                                                                                                \
        value = Type{};                                                                                              \
        const ParameterSlot slot = FindParameter(IsValid() ? m_ControllerConstant : nullptr, m_ControllerMemory, id); \
        if (slot.status != kParameterSucceeded)                                                                      \
            return slot.status;                                                                                      \
        if (!TypeFits(slot.entry->m_Type, Wanted))                                                                   \
            return kParameterTypeMismatch;                                                                           \
        value = m_ControllerMemory->m_Values->Field.Get()[slot.entry->m_Index];                                      \
        return kParameterSucceeded;                                                                                  \
    }

KAVRI_PARAMETER_GET(GetFloat, float, kParameterFloat, m_FloatValues)
KAVRI_PARAMETER_GET(GetInteger, int32_t, kParameterInt, m_IntValues)
KAVRI_PARAMETER_GET(GetBool, bool, kParameterBool, m_BoolValues)
#undef KAVRI_PARAMETER_GET

#define KAVRI_PARAMETER_SET(Name, Type, Wanted, Field)                                                               \
    int32_t AnimatorControllerPlayable::Name(uint32_t id, Type value)                                               \
    {                                                                                                                \
        const ParameterSlot slot = FindParameter(IsValid() ? m_ControllerConstant : nullptr, m_ControllerMemory, id); \
        if (slot.status != kParameterSucceeded)                                                                      \
            return slot.status;                                                                                      \
        if (uint32_t(slot.parameter) < m_ParameterCurves.size() && m_ParameterCurves[size_t(slot.parameter)] != -1)   \
            return kParameterControlledByCurve;                                                                      \
        if (!TypeFits(slot.entry->m_Type, Wanted))                                                                   \
            return kParameterTypeMismatch;                                                                           \
        m_ControllerMemory->m_Values->Field.Get()[slot.entry->m_Index] = value;                                      \
        return kParameterSucceeded;                                                                                  \
    }

KAVRI_PARAMETER_SET(SetFloat, float, kParameterFloat, m_FloatValues)
KAVRI_PARAMETER_SET(SetInteger, int32_t, kParameterInt, m_IntValues)
KAVRI_PARAMETER_SET(SetBool, bool, kParameterBool, m_BoolValues)
#undef KAVRI_PARAMETER_SET

int32_t AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    // A trigger is a stored bool, so raising it is a plain SetBool. The status rules come with it:
    // a parameter driven by a curve is refused with kParameterControlledByCurve before its type is
    // even looked at, and an ordinary bool parameter is accepted too.
    return SetBool(id, true);
}

int32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    // Lowers the stored bool under the same checks as SetTrigger, so a trigger raised earlier and
    // still set reads false afterwards.
    return SetBool(id, false);
}

// Answers with a status, not a yes or no: kParameterControlledByCurve when a curve drives the
// parameter, kParameterSucceeded when it exists and is free, and the lookup's own failure
// otherwise. Callers must compare with the exact status.
int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    const ParameterSlot slot = FindParameter(IsValid() ? m_ControllerConstant : nullptr, m_ControllerMemory, id);
    if (slot.status != kParameterSucceeded)
        return slot.status;
    // The curve table is indexed by layout position and holds -1 where no curve drives the
    // parameter. A position past the table's end counts as not driven, so an empty table leaves
    // every parameter writable. The setters apply the same test.
    if (uint32_t(slot.parameter) < m_ParameterCurves.size() && m_ParameterCurves[size_t(slot.parameter)] != -1)
        return kParameterControlledByCurve;
    return kParameterSucceeded;
}

// Looks at existence alone. The type plays no part, so a true answer does not promise that a given
// getter will succeed.
bool AnimatorControllerPlayable::HasParameter(uint32_t id) const
{
    return FindParameter(IsValid() ? m_ControllerConstant : nullptr, m_ControllerMemory, id).status == kParameterSucceeded;
}

void AnimatorControllerPlayable::ReportParameterError(int32_t status, uint32_t id) const
{
    // The id is printed as a signed number, so hashes with the top bit set appear negative:
    // 0xFFFFFFFF is logged as "Hash -1".
    ReportParameterErrorByName(status, Format("Hash %d", int32_t(id)).c_str());
}

void AnimatorControllerPlayable::ReportParameterErrorByName(int32_t status, const char* parameterName) const
{
    // Ties the log entry to the controller object; 0 stands for none when the playable has no
    // controller.
    const int32_t instanceID = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    // A null name becomes an empty one here, because passing null to a %s conversion is undefined.
    const EngineString name(parameterName != nullptr ? parameterName : "");
    // The status is tested bit by bit rather than with a switch, so a value with several bits set
    // logs one warning for each of them.
    if ((status & kParameterTypeMismatch) != 0)
        ReportLogEntry(Format("Parameter type '%s' does not match.", name.c_str()).c_str(), 0, "", 0, kLogModeWarning, instanceID);
    if ((status & kParameterDoesNotExist) != 0)
        ReportLogEntry(Format("Parameter '%s' does not exist.", name.c_str()).c_str(), 0, "", 0, kLogModeWarning, instanceID);
    if ((status & kParameterNotInitialized) != 0)
        ReportLogEntry("Animator has not been initialized.", 0, "", 0, kLogModeWarning, instanceID);
    if ((status & kParameterControlledByCurve) != 0)
        ReportLogEntry(Format("Parameter '%s' is controlled by a curve.", name.c_str()).c_str(), 0, "", 0, kLogModeWarning, instanceID);
}

// Shared gate of the layer operations. An invalid playable fails silently, while an index outside
// 0 to GetLayerCount() - 1 also logs an error. With one layer, index 2 logs "Invalid Layer Index
// '2'". Callers that must stay quiet, such as GetLayerWeight, do their own range test instead.
bool AnimatorControllerPlayable::ValidateLayer(int32_t layer) const
{
    if (!IsValid())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    ReportLogEntry(Format("Invalid Layer Index '%d'", layer).c_str(), 0, "", 0, kLogModeError, m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsValid() || name == nullptr)
        return -1;
    // Layers carry no text, only the CRC32 of their name in m_Binding, so the name is hashed once
    // and compared as a number. If two layers share a hash, the lower index is returned.
    const uint32_t hash = ComputeCRC32(name, std::strlen(name));
    for (int32_t l = 0; l < GetLayerCount(); ++l)
        if (const LayerConstant* layer = m_ControllerConstant->GetLayer(uint32_t(l)))
            if (layer->m_Binding == hash)
                return l;
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // Without usable weights the answer is 1 for layer 0 and 0 for any other index, negative ones
    // included. Nothing is logged here, unlike in SetLayerWeight.
    if (!IsValid() || layer < 0 || layer >= GetLayerCount() || m_ControllerMemory->m_LayerWeights.IsNull())
        return layer == 0 ? 1.0f : 0.0f;
    return m_ControllerMemory->m_LayerWeights.Get()[layer];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    // ValidateLayer comes first because it also proves the playable valid, which the memory access
    // after it relies on. The weight is stored as given, without clamping.
    if (ValidateLayer(layer) && !m_ControllerMemory->m_LayerWeights.IsNull())
        m_ControllerMemory->m_LayerWeights.Get()[layer] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!ValidateLayer(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Fills nine words for one of four state slots: 0 current, 1 next, 2 interrupted, 3 exit. Floats
// travel as their raw bits in the unsigned words. On a false return info is untouched, so callers
// that read it regardless must initialise it themselves.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t slot, uint32_t (&info)[9]) const
{
    if (!ValidateLayer(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMemory(layer);
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    if (memory == nullptr || machine == nullptr)
        return false;
    uint32_t index = 0;
    float time = 0.0f, duration = 0.0f, speed = 1.0f;
    switch (slot)
    {
        case 0:
            index = memory->m_CurrentStateIndex;
            time = memory->m_CurrentStatePreviousTime;
            duration = memory->m_CurrentStateDuration;
            speed = memory->m_CurrentStateSpeedModifier;
            break;
        case 1:
            // The next state has meaning only during a transition; outside one its fields are not
            // reported. Slots 2 and 3 have no such test and give whatever the memory holds.
            if (!memory->m_InTransition)
                return false;
            index = memory->m_NextStateIndex;
            time = memory->m_NextStatePreviousTime;
            duration = memory->m_NextStateDuration;
            speed = memory->m_NextStateSpeedModifier;
            break;
        case 2:
            index = memory->m_InterruptedStateIndex;
            time = memory->m_InterruptedStatePreviousTime;
            duration = memory->m_InterruptedStateDuration;
            speed = memory->m_InterruptedStateSpeedModifier;
            break;
        case 3:
            index = memory->m_ExitStateIndex;
            time = memory->m_ExitStatePreviousTime;
            duration = memory->m_ExitStateDuration;
            speed = memory->m_ExitStateSpeedModifier;
            break;
        default:
            return false;
    }
    // The index comes from runtime memory, so it is checked against the constant's state count
    // before it is used for a lookup.
    if (index >= machine->m_StateConstantCount)
        return false;
    const StateConstant* state = machine->GetState(index);
    if (state == nullptr)
        return false;
    info[0] = state->m_NameID;
    info[1] = state->m_PathID;
    info[2] = state->m_FullPathID;
    // memcpy keeps the bit pattern where an assignment would convert the number: 1.0f arrives as
    // 0x3F800000, not as 1. Readers must copy the word back into a float the same way.
    std::memcpy(&info[3], &time, 4);
    std::memcpy(&info[4], &duration, 4);
    // Words 5 and 6 hold two separate speeds, the state's fixed one from the constant and the
    // runtime modifier from memory. They are not multiplied here.
    std::memcpy(&info[5], &state->m_Speed, 4);
    std::memcpy(&info[6], &speed, 4);
    info[7] = state->m_TagID;
    info[8] = state->m_Loop ? 1u : 0u;
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t id) const
{
    if (!ValidateLayer(layer))
        return false;
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    // FindStateIndexByHash gives a negative index when the machine has no state for the id, so 0,
    // the first state, still counts as found.
    return machine != nullptr && FindStateIndexByHash(*machine, id) >= 0;
}

// Posts a request and does not switch states itself: the parameters go into the layer's entry of
// m_GotoStateInfos and m_ActiveGotoState marks it as pending. Each refusal returns before the flag
// is set, so a rejected call leaves no half-written request. A second call for the same layer
// overwrites the first.
void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t stateID, float time, float duration, float transitionTime, bool fixedTime)
{
    if (!IsValid() || m_ControllerConstant == nullptr || m_ControllerInput == nullptr || m_ControllerInput->m_GotoStateInfos == nullptr)
        return;
    if (layer == -1)
    {
        // With neither a layer nor a state named, the request goes to layer 0 and the search below
        // does not run, since its loop condition already fails.
        if (stateID == 0)
            layer = 0;
        // The loop ends as soon as a layer is chosen, so if several layers contain the state the
        // lowest index wins.
        for (int32_t l = 0; layer == -1 && l < GetLayerCount(); ++l)
        {
            const LayerConstant* constant = m_ControllerConstant->GetLayer(uint32_t(l));
            // Layers with a nonzero motion set index are passed over, because the same layers are
            // refused further down. Choosing one here would turn a request that another layer
            // could serve into an error.
            const StateMachineConstant* machine = constant != nullptr && constant->m_StateMachineMotionSetIndex == 0 ? GetStateMachineConstant(l) : nullptr;
            if (machine != nullptr && FindStateIndexByHash(*machine, stateID) >= 0)
                layer = l;
        }
        if (layer == -1)
        {
            ReportLogEntry("Animator.GotoState: State could not be found", 0, "", 0, kLogModeError, 0);
            return;
        }
    }
    if (!ValidateLayer(layer))
        return;
    const LayerConstant* constant = m_ControllerConstant->GetLayer(uint32_t(layer));
    // The unsigned index holds -1 for a layer without a state machine, which is a silent no-op.
    // This must come before the range test below, where the same value reads as 4294967295 and
    // would be logged as an error.
    if (constant == nullptr || int32_t(constant->m_StateMachineIndex) == -1)
        return;
    if (constant->m_StateMachineIndex >= m_ControllerConstant->m_StateMachineCount)
    {
        ReportLogEntry("Animator.GotoState: Cannot find statemachine", 0, "", 0, kLogModeError, 0);
        return;
    }
    if (constant->m_StateMachineMotionSetIndex != 0)
    {
        ReportLogEntry("Calling Animator.GotoState on Synchronize layer", 0, "", 0, kLogModeError, 0);
        return;
    }
    StateMachineMemory* memory = GetLayerStateMemory(layer);
    if (memory == nullptr)
        return;
    // Negative infinity means that the caller gave no start time. During a transition it becomes
    // 0. Otherwise, if the layer already plays the requested state, the call is dropped so that
    // the state runs on instead of restarting; for a different state it becomes 0.
    if (std::isinf(time) && time < 0.0f)
    {
        if (memory->m_InTransition)
            time = 0.0f;
        else
        {
            uint32_t info[9] = {};
            // The id may be the name, path or full path hash of the current state. If the state
            // cannot be read, the test fails and the request goes ahead from time 0.
            if (GetAnimatorStateInfo(layer, 0, info) && (stateID == info[2] || stateID == info[0] || stateID == info[1]))
                return;
            time = 0.0f;
        }
    }
    memory->m_ActiveGotoState = true;
    GotoStateInfo& request = m_ControllerInput->m_GotoStateInfos[layer];
    request.m_StateID = stateID;
    // One time argument feeds two fields and the unused one is cleared. A time of 0.5 gives
    // m_NormalizedTime 0.5 and m_TimeOffset 0, or the reverse when fixedTime is set, so nothing is
    // left over from an earlier request.
    request.m_NormalizedTime = fixedTime ? 0.0f : time;
    request.m_TimeOffset = fixedTime ? time : 0.0f;
    request.m_TransitionDuration = duration;
    request.m_TransitionTime = transitionTime;
    request.m_FixedTransition = fixedTime;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, uint32_t (&info)[8]) const
{
    if (!ValidateLayer(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMemory(layer);
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    if (memory == nullptr || machine == nullptr || !memory->m_InTransition)
        return false;
    // A running transition need not have a constant behind it. The ids then read 0, while the
    // timing words still come from the memory.
    const TransitionConstant* transition = GetActiveTransition(*machine, *memory);
    info[0] = transition != nullptr ? transition->m_FullPathID : 0u;
    info[1] = transition != nullptr ? transition->m_UserID : 0u;
    info[2] = transition != nullptr ? transition->m_ID : 0u;
    info[3] = memory->m_FixedTransition ? 1u : 0u;
    std::memcpy(&info[4], &memory->m_TransitionDuration, 4);
    std::memcpy(&info[5], &memory->m_TransitionTime, 4);
    // Set for a transition from any state and also when there is no constant. An ordinary
    // transition from Idle to Walk gives 0.
    info[6] = transition == nullptr || IsAnyStateTransition(*memory) ? 1u : 0u;
    info[7] = transition != nullptr ? memory->m_TransitionType : 0u;
    return true;
}

EngineString AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!ValidateLayer(layer) || m_Controller == nullptr)
        return EngineString(kMemString);
    const LayerConstant* constant = m_ControllerConstant->GetLayer(uint32_t(layer));
    // The layer's m_Binding hash is turned back into text by the controller. The returned string
    // is empty when the hash is not in its table.
    return constant != nullptr ? m_Controller->StringFromID(constant->m_Binding) : EngineString(kMemString);
}

EngineString AnimatorControllerPlayable::ResolveHash(uint32_t hash) const
{
    // Needs only a controller, not a valid playable, because the string lookup does not use the
    // constant or the memory.
    return m_Controller != nullptr ? m_Controller->StringFromID(hash) : EngineString(kMemString);
}

// Appends to the list and keeps what it already held. The defaults come from the controller's
// constant, so values changed at run time through the setters do not show up here.
void AnimatorControllerPlayable::GetParameters(dynamic_array<AnimatorControllerParameter>& list) const
{
    if (!IsValid() || m_ControllerConstant == nullptr || m_ControllerConstant->m_Values.IsNull())
        return;
    const ValueArrayConstant* layout = m_ControllerConstant->m_Values.Get();
    const ValueArray* defaults = m_ControllerConstant->m_DefaultValues.IsNull() ? nullptr : m_ControllerConstant->m_DefaultValues.Get();
    // The type is checked before the static_cast because m_Controller is only known to be a
    // RuntimeAnimatorController. For another kind the records are still filled, with a null owner.
    AnimatorController* owner =
        m_Controller->GetType()->IsDerivedFrom(AnimatorController::GetTypeRecord()) ? static_cast<AnimatorController*>(m_Controller) : nullptr;
    list.reserve(list.size() + layout->m_ValueCount);
    for (uint32_t i = 0; i < layout->m_ValueCount; ++i)
    {
        const ValueConstant& entry = layout->m_ValueArray.Get()[i];
        AnimatorControllerParameterScripting record;
        record.name = m_Controller->StringFromID(entry.m_ID);
        record.type = int32_t(entry.m_Type);
        if (defaults != nullptr)
        {
            // m_Index counts within one type's array, so it is checked against that type's count.
            // An entry without a stored default keeps what the fresh record starts with.
            if (entry.m_Type == kParameterFloat && entry.m_Index < defaults->m_FloatCount)
                record.defaultFloat = defaults->m_FloatValues.Get()[entry.m_Index];
            else if (entry.m_Type == kParameterInt && entry.m_Index < defaults->m_IntCount)
                record.defaultInt = defaults->m_IntValues.Get()[entry.m_Index];
            else if ((entry.m_Type == kParameterBool || entry.m_Type == kParameterTrigger) && entry.m_Index < defaults->m_BoolCount)
                record.defaultBool = defaults->m_BoolValues.Get()[entry.m_Index];
        }
        AnimatorControllerParameter& parameter = list.emplace_back();
        parameter.FromScripting(record);
        parameter.SetController(owner);
    }
}

namespace
{
// The state mixer the clip queries read and its share of the transition, or null.
AnimationPlayable* ClipInfoStateMixer(const AnimationTransitionMixerPlayable* transition, const StateMachineMemory* memory, bool current, float& share)
{
    // Both clip queries start here, so they agree on which mixer is meant. On a null return share
    // is not written, which is why the callers initialise it.
    if (transition == nullptr || memory == nullptr || transition->GetCacheIndex() == 0)
        return nullptr;
    if (current && memory->m_InInterruptedTransition)
        return nullptr;
    // Port 0 is the current state's mixer and port 1 the next one's, except that an interrupted
    // transition has the current query read port 1 as well.
    const int32_t port = (current && !transition->GetInterrupted()) ? 0 : 1;
    const float first = transition->GetInputCount() > 0 ? transition->GetInputWeight(0) : 0.0f;
    // The two shares add up to 1. With input 0 weighing 0.6, the current state gets 0.6 and the
    // next one 0.4.
    share = current ? first : 1.0f - first;
    return GetAnimationInputPlayable(transition, port);
}
}

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    if (!ValidateLayer(layer))
        return 0;
    // Required by ClipInfoStateMixer but not used for counting, since only the mixer's own weights
    // decide here.
    float share = 0.0f;
    const AnimationPlayable* mixer = ClipInfoStateMixer(GetStateMachinePlayable(layer), GetLayerStateMemory(layer), current, share);
    if (mixer == nullptr)
        return 0;
    // The mixer's last input is no motion.
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < mixer->GetInputCount(); ++i)
        if (mixer->GetInputWeight(i) != 0.0f)
            ++count;
    return count;
}

void AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfoEntry>& infos) const
{
    if (!ValidateLayer(layer))
        return;
    float share = 0.0f;
    const AnimationPlayable* mixer = ClipInfoStateMixer(GetStateMachinePlayable(layer), GetLayerStateMemory(layer), current, share);
    if (mixer == nullptr)
        return;
    for (int32_t i = 0; i + 1 < mixer->GetInputCount(); ++i)
    {
        const float weight = mixer->GetInputWeight(i);
        const AnimationPlayable* input = GetAnimationInputPlayable(mixer, i);
        const AnimationClip* clip = input != nullptr ? input->GetClip() : nullptr;
        // An input has to hold a clip and carry weight to be listed. The reported weight includes
        // the state's part in the transition: a clip at 0.5 in a state with share 0.6 is reported
        // at 0.3.
        if (clip != nullptr && weight != 0.0f)
            infos.push_back(AnimatorClipInfoEntry{clip->GetInstanceID(), weight * share});
    }
}

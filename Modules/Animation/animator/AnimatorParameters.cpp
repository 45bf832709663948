// The Animator's parameter, layer and state forms: each goes to the Animator's own controller
// playables; the statuses follow the Animator's rules (64, 0) where it has none. These forms do not log
// (the scripting layer reports the status); the controller playable's own calls do.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueDamping.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <limits>

namespace
{
constexpr float kNoTime = -std::numeric_limits<float>::infinity();
}

// Writes go to every controller playable (statuses ORed; 64 without outputs, 0 with outputs but no
// controller playable); reads come from the first (64 in both cases).
namespace
{
constexpr int32_t kNoOutputsStatus = kParameterNoOutputs;
}

// The statuses are ORed, so a bit reported by one playable is not hidden by the answer of the
// next. All playables get the write, even after one of them has reported a problem.
template<class Write>
static int32_t WriteAll(const dynamic_array<AnimatorOutputEntry>& outputs, const dynamic_array<AnimatorControllerPlayable*>& playables, Write write)
{
    if (outputs.empty())
        return kNoOutputsStatus;
    int32_t status = 0;
    for (AnimatorControllerPlayable* playable : playables)
        status |= write(*playable);
    return status;
}

// Both paths return, so this has to be the last statement of a method, and an out parameter must
// be given its neutral value before it. The semicolon comes from the place of use.
#define KAVRI_ANIMATOR_READ(Call)                                              \
    if (m_Outputs.empty() || m_ControllerPlayables.empty())                    \
        return kNoOutputsStatus;                                               \
    return m_ControllerPlayables[0]->Call

int32_t Animator::SetFloat(int32_t id, float value)
{
    return WriteAll(m_Outputs, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetFloat(uint32_t(id), value); });
}

// The damped value is worked out once and then written to all playables, so they end up equal even
// if they held different values before. A damp time of 0 or less writes the given value directly.
int32_t Animator::SetFloatDamp(int32_t id, float value, float dampTime, float deltaTime)
{
    if (dampTime > 0.0f)
    {
        // The last playable that holds the parameter gives the current value.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        {
            float read = 0.0f;
            // A failed read leaves the value found so far in place. If no playable holds the
            // parameter, damping starts from 0, and the status comes from the write at the end.
            if (playable->GetFloat(uint32_t(id), read) == kParameterSucceeded)
                current = read;
        }
        FloatDamp damp{dampTime, current};
        DampFloat(damp, value, deltaTime);
        value = damp.m_Value;
    }
    return SetFloat(id, value);
}

int32_t Animator::GetFloat(int32_t id, float& value) const
{
    // Cleared first because the macro may return before any playable has been asked.
    value = 0.0f;
    KAVRI_ANIMATOR_READ(GetFloat(uint32_t(id), value));
}

int32_t Animator::SetInteger(int32_t id, int32_t value)
{
    return WriteAll(m_Outputs, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetInteger(uint32_t(id), value); });
}

int32_t Animator::GetInteger(int32_t id, int32_t& value) const
{
    value = 0;
    KAVRI_ANIMATOR_READ(GetInteger(uint32_t(id), value));
}

int32_t Animator::SetBool(int32_t id, bool value)
{
    return WriteAll(m_Outputs, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetBool(uint32_t(id), value); });
}

int32_t Animator::GetBool(int32_t id, bool& value) const
{
    value = false;
    KAVRI_ANIMATOR_READ(GetBool(uint32_t(id), value));
}

int32_t Animator::SetTrigger(int32_t id)
{
    return WriteAll(m_Outputs, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(uint32_t(id)); });
}

int32_t Animator::ResetTrigger(int32_t id)
{
    return WriteAll(m_Outputs, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(uint32_t(id)); });
}

int32_t Animator::IsParameterControlledByCurve(int32_t id) const
{
    KAVRI_ANIMATOR_READ(IsParameterControlledByCurve(uint32_t(id)));
}

#undef KAVRI_ANIMATOR_READ

// Like the read macro this returns on both paths and must end the method. The fallback may be left
// empty in a method that returns nothing.
#define KAVRI_ANIMATOR_FORWARD(Call, Fallback)                       \
    if (m_ControllerPlayables.empty())                               \
        return Fallback;                                             \
    return m_ControllerPlayables[0]->Call

bool Animator::HasParameter(int32_t id) const
{
    KAVRI_ANIMATOR_FORWARD(HasParameter(uint32_t(id)), false);
}

int32_t Animator::GetLayerCount() const
{
    KAVRI_ANIMATOR_FORWARD(GetLayerCount(), 0);
}

float Animator::GetLayerWeight(int32_t layer) const
{
    // Without a controller the base layer still answers full weight, and the other layers answer
    // 0.
    KAVRI_ANIMATOR_FORWARD(GetLayerWeight(layer), layer == 0 ? 1.0f : 0.0f);
}

// The weight goes to all playables, while GetLayerWeight asks the first one only.
void Animator::SetLayerWeight(int32_t layer, float weight)
{
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->SetLayerWeight(layer, weight);
}

int32_t Animator::GetLayerIndex(const char* name) const
{
    KAVRI_ANIMATOR_FORWARD(GetLayerIndex(name), -1);
}

bool Animator::IsInTransition(int32_t layer) const
{
    KAVRI_ANIMATOR_FORWARD(IsInTransition(layer), false);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool next) const
{
    // The flag is turned round: callers here ask whether they want the next state, and the
    // playable asks whether it should use the current one.
    KAVRI_ANIMATOR_FORWARD(GetAnimatorClipInfoCount(layer, !next), 0);
}

void Animator::GetAnimatorClipInfo(int32_t layer, bool next, dynamic_array<AnimatorClipInfoEntry>& infos) const
{
    KAVRI_ANIMATOR_FORWARD(GetAnimatorClipInfo(layer, !next, infos), );
}

bool Animator::GetCurrentAnimatorStateInfo(int32_t layer, uint32_t (&info)[9]) const
{
    // The parameter is a reference to an array, so sizeof covers all nine words, 36 bytes, and not
    // a pointer. Callers get zeros when there is no controller.
    std::memset(info, 0, sizeof(info));
    KAVRI_ANIMATOR_FORWARD(GetAnimatorStateInfo(layer, 0, info), false);
}

bool Animator::GetNextAnimatorStateInfo(int32_t layer, uint32_t (&info)[9]) const
{
    std::memset(info, 0, sizeof(info));
    // Slot 1 is the next state and slot 0 the current one, as the message sending further down
    // uses them too.
    KAVRI_ANIMATOR_FORWARD(GetAnimatorStateInfo(layer, 1, info), false);
}

bool Animator::HasState(int32_t layer, int32_t id) const
{
    KAVRI_ANIMATOR_FORWARD(HasState(layer, uint32_t(id)), false);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, uint32_t (&info)[8]) const
{
    std::memset(info, 0, sizeof(info));
    KAVRI_ANIMATOR_FORWARD(GetAnimatorTransitionInfo(layer, info), false);
}

EngineString Animator::GetLayerName(int32_t layer) const
{
    KAVRI_ANIMATOR_FORWARD(GetLayerName(layer), EngineString(kMemString));
}

#undef KAVRI_ANIMATOR_FORWARD

// Without a controller the list is left exactly as the caller passed it.
void Animator::GetParameters(dynamic_array<AnimatorControllerParameter>& list) const
{
    if (!m_ControllerPlayables.empty())
        m_ControllerPlayables[0]->GetParameters(list);
}

EngineString Animator::ResolveHash(int32_t hash) const
{
    // Asks the Animator's own controller playable, where the other reads in these forms go to the
    // first one in the list.
    return m_ControllerPlayable != nullptr ? m_ControllerPlayable->ResolveHash(uint32_t(hash)) : EngineString(kMemString);
}

// A jump is a cross-fade of zero length with no transition time gone by, so it shares the checks
// and the path of CrossFade.
void Animator::Play(int32_t stateID, int32_t layer, float normalizedTime)
{
    CrossFade(stateID, 0.0f, layer, normalizedTime, 0.0f);
}

void Animator::PlayInFixedTime(int32_t stateID, int32_t layer, float fixedTime)
{
    CrossFadeInFixedTime(stateID, 0.0f, layer, fixedTime, 0.0f);
}

// Nothing happens without a controller asset and its playable. Otherwise the request goes to all
// playables, and the last argument tells GotoState that the times are normalised.
void Animator::CrossFade(int32_t stateID, float duration, int32_t layer, float normalizedTime, float transitionTime)
{
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoState(layer, uint32_t(stateID), normalizedTime, duration, transitionTime, false);
}

void Animator::CrossFadeInFixedTime(int32_t stateID, float duration, int32_t layer, float fixedTime, float transitionTime)
{
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    // Same path as CrossFade, but the final true makes GotoState take the times as fixed time.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoState(layer, uint32_t(stateID), fixedTime, duration, transitionTime, true);
}

// For each playable it goes through the state machines, then the layers running each machine, then
// the three states a machine reports on, and sends the bits that are both pending and in the mask.
// The result is 1 if at least one send reported success, else 0.
int32_t Animator::SendStateMachineBehaviourMessages(uint32_t mask)
{
    (void)kNoTime;
    // A callback may change the list, unbind the Animator or destroy the controller.
    // Handles first: a playable is touched only while its handle still resolves.
    dynamic_array<PlayableHandle> handles(kMemTempAlloc);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        handles.push_back(playable->GetHandle());
    int32_t result = 0;
    for (const PlayableHandle& handle : handles)
    {
        // A callback of the previous playable may have unbound the Animator; the remaining ones
        // are then dropped rather than sent to.
        if (!IsBound())
            break;
        if (!handle.IsValid() || handle.Resolve()->IsDestroyed())
            continue;
        AnimatorControllerPlayable* playable = static_cast<AnimatorControllerPlayable*>(AsAnimationPlayable(handle.Resolve()));
        if (playable == nullptr || playable->GetControllerMemory() == nullptr || !playable->HasStateMachineBehaviours())
            continue;
        const ControllerConstant* controller = playable->GetControllerConstant();
        const uint32_t machines = controller != nullptr ? controller->m_StateMachineCount : 0;
        // The conditions are checked again on every round because the last message may have
        // destroyed the playable. The handle is tested before the playable is touched, and the
        // inner loops follow the same order.
        for (uint32_t machine = 0; machine < machines && IsBound() && handle.IsValid() && playable->GetControllerMemory() != nullptr; ++machine)
        {
            const StateMachineOutput* output = playable->GetStateMachineOutput(machine);
            const StateMachineMemory* memory = playable->GetControllerMemory()->GetStateMachineMemory(machine);
            if (output == nullptr || memory == nullptr)
                continue;
            // An interrupted transition moves the states to other slots. Normally the current
            // state is read from slot 0 and the next from slot 1; when interrupted, they come from
            // slots 2 and 0. The exit messages use slot 3 in both cases.
            const bool interrupted = memory->m_InInterruptedTransition;
            // {messages, state slot}: the current, the interrupted and the next state.
            const struct
            {
                int32_t messages;
                int32_t slot;
            } sends[] = {
                {output->m_CurrentStateMessages, interrupted ? 2 : 0},
                {output->m_ExitStateMessages, 3},
                {output->m_NextStateMessages, interrupted ? 0 : 1},
            };
            for (int32_t layer = 0; IsBound() && handle.IsValid() && layer < playable->GetLayerCount(); ++layer)
            {
                // Several layers may run the same machine. Each of them gets the messages with its
                // own layer number, and layers of other machines wait for their own round.
                const LayerConstant* constant = controller->GetLayer(uint32_t(layer));
                if (constant == nullptr || constant->m_StateMachineIndex != machine)
                    continue;
                for (const auto& send : sends)
                {
                    // Only the five lowest bits are message kinds, and the loop below sends them
                    // one by one from 1 up to 16. With pending messages 5 and a mask of 4, only
                    // the message with bit 4 goes out.
                    const uint32_t wanted = uint32_t(send.messages) & mask & 31u;
                    if (wanted == 0 || !IsBound() || !handle.IsValid())
                        continue;
                    // The info is read afresh for each entry, and an entry whose slot holds no
                    // state is passed over.
                    StateMachineBehaviourDispatcher::StateInfo info{};
                    if (!playable->GetAnimatorStateInfo(layer, send.slot, info.words))
                        continue;
                    for (uint32_t bit = 1; bit <= 16 && IsBound() && handle.IsValid(); bit <<= 1)
                        if ((wanted & bit) != 0)
                            result |= playable->GetDispatcher().SendStateMessage(info, layer, bit) ? 1 : 0;
                }
            }
        }
    }
    return result;
}

// Bound on demand so that a script may ask before the first frame.
static void CollectBehaviourPlayables(Animator& animator, dynamic_array<AnimatorControllerPlayable*>& playables)
{
    if (!animator.IsBound() || animator.GetOutputs().empty())
        animator.Rebind();
    // The playables are gathered from the outputs themselves, and a source that is gone or is no
    // animation playable adds nothing.
    for (const AnimatorOutputEntry& entry : animator.GetOutputs())
        if (AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull()))
            source->CollectControllerPlayables(playables);
}

// The flag is tested first, so an Animator without behaviours is not rebound just for being asked.
// After that the first match in output order wins.
Object* Animator::GetBehaviour(MonoClass* behaviourClass)
{
    if (!m_HasStateMachineBehaviours)
        return nullptr;
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    CollectBehaviourPlayables(*this, playables);
    for (AnimatorControllerPlayable* playable : playables)
        if (Object* found = playable->GetBehaviour(behaviourClass))
            return found;
    return nullptr;
}

void Animator::GetBehaviours(MonoClass* behaviourClass, dynamic_array<int32_t>& ids)
{
    if (!m_HasStateMachineBehaviours)
        return;
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    // This may rebind the Animator, so the list has to be gathered afresh here and not kept from
    // an earlier call.
    CollectBehaviourPlayables(*this, playables);
    for (AnimatorControllerPlayable* playable : playables)
        playable->GetBehaviours(behaviourClass, ids);
}

// Being const, this one does not bind on demand as the two above do; it looks at the playables
// already there, and an unbound Animator simply adds no ids.
void Animator::GetBehavioursByKey(int32_t fullPathHash, int32_t layer, dynamic_array<int32_t>& ids) const
{
    if (!m_HasStateMachineBehaviours)
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        const StateMachineBehaviourVectorDescription* table = playable->GetStateMachineBehaviourVectorDescription();
        const dynamic_array<int32_t>* behaviours = playable->GetStateMachineBehaviours();
        if (!playable->IsValid() || !playable->HasStateMachineBehaviours() || table == nullptr || behaviours == nullptr)
            continue;
        // The key gives a range of positions in an index table, and that table in turn gives
        // places in the behaviour list. A range starting at 4 with a count of 2 reads entries 4
        // and 5; if entry 4 holds 7, the behaviour is number 7.
        const BehaviourRange range = FindBehaviourRange(uint32_t(fullPathHash), layer, *table);
        // The end is added up in 64 bits, so a large start and count cannot wrap round to a small
        // number. The table's size bounds the walk as well.
        for (uint64_t position = range.first; position < uint64_t(range.first) + range.count && position < table->m_StateMachineBehaviourIndices.size(); ++position)
        {
            const uint32_t number = table->m_StateMachineBehaviourIndices[size_t(position)];
            if (number >= behaviours->size())
                continue;
            // An id of 0 stands for no object and is skipped without a lookup. For the others the
            // object may have to be loaded first.
            const int32_t id = (*behaviours)[number];
            Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
            // An id is handed out only if its object is a script component that has a script
            // instance, so callers do not receive ids with nothing behind them.
            if (object != nullptr && object->Is<MonoBehaviour>() && static_cast<MonoBehaviour*>(object)->GetInstance() != nullptr)
                ids.push_back(id);
        }
    }
}

// The Animator's class start-up and clean-up: message handlers, the animation runtime's tables,
// the seven state machine behaviour methods with their signature checks, and the rebind of every
// Animator in engine event list 25 (registered, never raised).
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptMethodTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Settings/CallbackLists.h"

namespace
{
MonoClass* Int32Class()
{
    return reinterpret_cast<MonoClass*>(GetCommonManagedClasses().int32Class);
}

// Only the listed signatures count; any other parameter count is refused, since the message
// would be called with fewer arguments than the method reads.
MonoMethod* CheckBehaviourMethod(MonoMethod* method, MonoClass* scriptClass, Object* owner, bool stateMessage)
{
    if (method == nullptr)
        return nullptr;
    const int count = GetManagedMethodParameterCount(method);
    if (!IsAcceptedBehaviourParameterCount(stateMessage, count))
        return nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    if (classes.animator == nullptr || classes.animatorControllerPlayable == nullptr || (stateMessage && classes.animatorStateInfo == nullptr))
        return nullptr;
    MonoClass* expected[4];
    int n = 0;
    expected[n++] = classes.animator;
    if (stateMessage)
        expected[n++] = classes.animatorStateInfo;
    expected[n++] = Int32Class();
    if (count > n)
        expected[n++] = classes.animatorControllerPlayable;
    return CheckScriptMethodSignature(method, scriptClass, expected, n, owner, GetScriptingManagerIfPresent()) ? method : nullptr;
}
}

MonoMethod* ValidateStateMessage(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    return CheckBehaviourMethod(method, scriptClass, owner, true);
}

MonoMethod* ValidateStateMachineMessage(MonoMethod* method, MonoClass* scriptClass, Object* owner)
{
    return CheckBehaviourMethod(method, scriptClass, owner, false);
}

const AnimatorBehaviourSlot kAnimatorBehaviourSlots[kAnimatorBehaviourSlotCount] = {
    {22, "OnStateEnter", true},
    {23, "OnStateExit", true},
    {24, "OnStateUpdate", true},
    {25, "OnStateMove", true},
    {26, "OnStateIK", true},
    {27, "OnStateMachineEnter", false},
    {28, "OnStateMachineExit", false},
};

void Animator::InitializeClass()
{
    kTypeRecordAnimator.module = "Animation";
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
    // The stored forms' renames, the binding-name and human tables (the CRC-32 is the one of
    // Runtime/Utilities, ready without a table build).
    InitializeAvatarRuntime();
    for (const AnimatorBehaviourSlot& slot : kAnimatorBehaviourSlots)
        RegisterScriptMethodSlot(slot.slot, slot.stateMessage ? ValidateStateMessage : ValidateStateMachineMessage, slot.methodName);
    // Once however often the class starts: one cleanup must leave no entry behind.
    FixedCallbackList<>& refresh = GetEngineEventCallbacks().neverRaised25;
    if (!refresh.IsRegistered(RefreshAllAnimators))
        refresh.Register(RefreshAllAnimators);
    InstallAnimatorClipSampling(true);
}

void Animator::CleanupClass()
{
    InstallAnimatorClipSampling(false);
    CleanupAvatarRuntime();
    GetEngineEventCallbacks().neverRaised25.Unregister(RefreshAllAnimators);
}

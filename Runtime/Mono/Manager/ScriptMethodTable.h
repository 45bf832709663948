// The method table of a script cache: which managed method of a script class answers each fixed
// engine callback and each engine message sent to scripts, decided once when the class's record is
// built. A method whose signature does not fit is reported once as a script error (carrying the
// asking object's instance id) and its slot stays empty, so the engine never calls it.
//
// Slot layout: kScriptMethodSlotCount fixed slots, then slot 29 + i for the message of index i.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionNames.h"

class Object;
class ScriptManagerBase;
struct MessageIdentifier;
struct MonoScriptCache;

enum ScriptMethodSlot : int
{
    kUpdate = 0,
    kLateUpdate = 1,
    kFixedUpdate = 2,
    kAwake = 3,
    kInternalAwake = 4,
    // A coroutine "Start" or "Main" leaves these empty (silently) and fills the coroutine slots.
    kStart = 5,
    kMain = 6,
    kOnRenderObject = 7,
    kOnEnable = 8,
    kOnDisable = 9,
    kOnDisableInternal = 10,
    kCoroutineStart = 11,
    kCoroutineMain = 12,
    kOnRenderImage = 13,
    kOnDrawGizmos = 14,
    kOnGUI = 15,
    kOnValidate = 16,
    kOnSerializeNetworkView = 17,
    kOnNetworkInstantiate = 18,
    kOnDestroy = 19,
    kOnAudioFilterRead = 20,
    kOnDidApplyAnimationProperties = 21,
    // 22 to 28: empty until a module registers them (the animator's state callbacks).
    kFirstRegisteredScriptMethodSlot = 22,
    kScriptMethodSlotCount = 29,
};

// The slot of the message of index messageIndex.
inline int GetScriptMessageMethodSlot(int messageIndex)
{
    return kScriptMethodSlotCount + messageIndex;
}

// Given the method found under the slot's name (instance methods only, most derived class first),
// the script class and the asking object: the method to store, or null to leave the slot empty
// (after reporting why).
typedef MonoMethod* (*ScriptMethodSlotChecker)(MonoMethod* method, MonoClass* scriptClass, Object* owner);

// Stores the name (null: the slot has no method) and the checker (null: the built-in rule, no
// parameters and no coroutine) of a fixed slot, replacing what was there. Records built before
// keep what they found, so modules register when they start up, before the first record.
void RegisterScriptMethodSlot(int slot, ScriptMethodSlotChecker checker, const char* methodName);
const char* GetScriptMethodSlotName(int slot);
ScriptMethodSlotChecker GetScriptMethodSlotChecker(int slot);

// Fills record.m_Methods for the class, sized 29 + the number of engine messages registered now.
void BuildScriptMethodTable(MonoScriptCache& record, MonoClass* scriptClass, Object* owner);
// The same over the given messages (message i is messages[i]); tests build lists of their own.
void BuildScriptMethodTable(MonoScriptCache& record, MonoClass* scriptClass, Object* owner,
    const dynamic_array<MessageIdentifier*>& messages);

// True when the method takes exactly count parameters and each expected class is the parameter's
// class, derives from it or implements it (a System.Object parameter takes anything). Otherwise the
// script error is reported (owner's instance id, the manager's as identifier) and false returned.
bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* const* expected, int count,
    Object* owner, const ScriptManagerBase* manager);
bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, Object* owner,
    const ScriptManagerBase* manager);
bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, MonoClass* second,
    Object* owner, const ScriptManagerBase* manager);
bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, MonoClass* second,
    MonoClass* third, Object* owner, const ScriptManagerBase* manager);
bool CheckScriptMethodSignature(MonoMethod* method, MonoClass* scriptClass, MonoClass* first, MonoClass* second,
    MonoClass* third, MonoClass* fourth, Object* owner, const ScriptManagerBase* manager);

// The built-in checkers of slots 13, 17, 18 and 20.
MonoMethod* CheckOnRenderImageSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner);
MonoMethod* CheckOnSerializeNetworkViewSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner);
MonoMethod* CheckOnNetworkInstantiateSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner);
MonoMethod* CheckOnAudioFilterReadSignature(MonoMethod* method, MonoClass* scriptClass, Object* owner);

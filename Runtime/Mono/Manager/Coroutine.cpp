// Coroutine records, their stepping and scheduling, and the stop operations of a script component.
#include "Runtime/Mono/Manager/Coroutine.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptMethodCalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    // Steps managed enumerators and decides from each yielded value when the next step comes. A
    // start wraps the enumerator in a counted record, links it into the behaviour's list and runs
    // Step, which calls MoveNext, fetches the yielded value and registers a delayed call, a waiter
    // link or an operation callback. Whatever will resume the record holds one reference, so a
    // step that registers nothing lets the count fall to zero and Cleanup ends the record. The
    // stop functions cancel pending delayed calls first and then detach records from the
    // behaviour. A record can outlive its run while a managed Coroutine object still points at it.
    CoroutineFreedObserver s_FreedObserver = nullptr;

    // The update pass, not before the next frame.
    constexpr int32_t kNextFrameModes = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

    void FreeRecord(Coroutine* coroutine)
    {
        // The observer runs before the delete, so the record it is given can still be read.
        if (s_FreedObserver != nullptr)
            s_FreedObserver(coroutine);
        delete coroutine;
    }

    // Valid only for nodes that are records. The list head is a bare node inside the behaviour, so
    // callers compare against it before converting.
    Coroutine* RecordOf(CoroutineListNode* node) { return static_cast<Coroutine*>(node); }

    // The caller has already added the reference that the delayed call will hold; this function
    // passes that reference on or drops it.
    void Schedule(Coroutine* coroutine, float delay, int32_t mode)
    {
        DelayedCallManager* delayed = GetDelayedCallManager();
        if (delayed == nullptr)
        {
            // With no manager nothing will ever resume the coroutine, so the reference meant for
            // the delayed call is dropped here and may end the record.
            Coroutine::Release(coroutine);
            return;
        }
        const int32_t instanceID = coroutine->behaviour != nullptr ? coroutine->behaviour->GetInstanceID() : 0;
        delayed->CallDelayed(ResumeCoroutineDelayed, instanceID, delay, coroutine, 0.0f, Coroutine::ReleaseCallback, mode);
    }

    // The operation's completion: the coroutine no longer waits for it, so a later stop must not
    // drop the reference the completion is about to release.
    void ResumeAfterOperation(Object* object, void* record)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(record);
        if (AsyncOperation* operation = coroutine->asyncOperation)
        {
            // Cleared before the step below, because that step may yield a new operation and store
            // it in this same field.
            coroutine->asyncOperation = nullptr;
            operation->Release();
        }
        ResumeCoroutineDelayed(object, record);
    }

    // Picks the resumption by the class of the yielded object. Each path that arranges a
    // resumption adds a reference first; a path that returns without one leaves the coroutine to
    // end when its caller drops the last reference.
    void ScheduleAfterYield(Coroutine* coroutine, MonoObject* value)
    {
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        MonoClass* klass = GetManagedObjectClass(value);
        MonoBehaviour* behaviour = coroutine->behaviour;
        const int32_t contextID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
        auto is = [klass](MonoClass* base) { return base != nullptr && IsManagedSubclassOf(klass, base); };
        if (is(core.waitForSeconds))
        {
            ++coroutine->refCount;
            float seconds = 0.0f;
            // The wait time is read straight from the object's first field, so the managed class
            // must keep its float there.
            std::memcpy(&seconds, reinterpret_cast<const uint8_t*>(value) + kManagedFirstFieldOffset, sizeof(seconds));
            if (std::isnan(seconds))
                ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", contextID);
            // The delay comes on top of the next-frame mode, so even a wait of 0 seconds does not
            // resume within the current pass.
            Schedule(coroutine, seconds, kNextFrameModes);
            return;
        }
        if (is(core.waitForFixedUpdate))
        {
            ++coroutine->refCount;
            Schedule(coroutine, 0.0f, DelayedCallManager::kRunFixedFrameRate);
            return;
        }
        if (is(core.waitForEndOfFrame))
        {
            ++coroutine->refCount;
            Schedule(coroutine, -1.0f, DelayedCallManager::kEndOfFrame);
            return;
        }
        if (is(reinterpret_cast<MonoClass*>(GetCommonManagedClasses().enumeratorClass)))
        {
            // This reference becomes the one the nested coroutine holds through its waiter field.
            // It is taken before the nested start because that start already runs script code.
            ++coroutine->refCount;
            Coroutine* nested = nullptr;
            if (behaviour == nullptr || !StartCoroutineFromEnumerator(behaviour, value, nullptr, &nested))
            {
                // The nested start also reports failure when its first step threw. The outer
                // coroutine is then not rescheduled, so an exception in a nested enumerator ends
                // the outer one too.
                Coroutine::Release(coroutine);
                return;
            }
            if (nested != nullptr)
            {
                // The flags let the stop matchers reach the nested coroutine's pending resumption
                // through the outer one. A wait on an already started Coroutine object leaves them
                // unset, so stopping the waiter does not cancel the other.
                nested->startedByYield = 1;
                coroutine->startedByYield = 1;
                nested->waiter = coroutine;
                coroutine->awaited = nested;
                return;
            }
            // A null nested record means that it did not stay pending after its first step, so
            // there is nothing to wait for and the outer one goes on in the next frame.
            Schedule(coroutine, 0.0f, kNextFrameModes);
            return;
        }
        if (is(core.coroutine))
        {
            Coroutine* other = GetCoroutineOfManagedObject(value);
            if (other == nullptr)
            {
                ++coroutine->refCount;
                Schedule(coroutine, 0.0f, kNextFrameModes);
                return;
            }
            if (other->finished != 0)
            {
                // The awaited coroutine has already ended and would never wake anyone, so this one
                // continues at once, in the same frame. Step takes its own reference, hence none
                // is added here.
                Coroutine::Step(coroutine, nullptr);
                return;
            }
            if (other->waiter != nullptr)
            {
                ReportLogEntry("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                    0, __FILE__, __LINE__, kLogModeLog, contextID);
                // No reference was added, so nothing resumes this coroutine. If it came from a
                // delayed call with a count of 1, dropping that call's reference brings it to 0
                // and ends it.
                return;
            }
            ++coroutine->refCount;
            other->waiter = coroutine;
            coroutine->awaited = other;
            return;
        }
        // Values of no recognised class also arrive here. The operation stays null for them, so
        // yielding a boxed number, for example, simply waits for the next frame.
        AsyncOperation* operation = nullptr;
        if (is(core.asyncOperation))
            std::memcpy(&operation, reinterpret_cast<const uint8_t*>(value) + kManagedFirstFieldOffset, sizeof(operation));
        ++coroutine->refCount;
        if (operation == nullptr || operation->IsDone())
        {
            Schedule(coroutine, 0.0f, kNextFrameModes);
            return;
        }
        // An operation has room for one completion callback, and setting a second would lose the
        // first waiter. The late coroutine gets an error and a next-frame resumption instead.
        if (operation->HasCompletionCallback())
        {
            ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                contextID);
            Schedule(coroutine, 0.0f, kNextFrameModes);
            return;
        }
        operation->SetCompletionCallback(ResumeAfterOperation, behaviour, coroutine, Coroutine::ReleaseCallback);
        if (coroutine->asyncOperation != nullptr)
            coroutine->asyncOperation->Release();
        coroutine->asyncOperation = operation;
        // The record keeps the operation alive so that Cleanup can still remove the callback from
        // it. ResumeAfterOperation or Cleanup gives this reference back.
        operation->Retain();
    }

    void FetchYieldedValue(Coroutine* coroutine)
    {
        MonoObject* enumerator = coroutine->GetEnumerator();
        MonoClass* klass = GetManagedObjectClass(enumerator);
        // A struct enumerator arrives boxed, and its methods expect a pointer to the value behind
        // the object header rather than to the object itself.
        ManagedCall call = IsManagedValueType(klass)
            ? ManagedCall::PrepareOnInstancePointer(reinterpret_cast<uint8_t*>(enumerator) + kManagedBoxedValueOffset, coroutine->currentGetter)
            : ManagedCall::PrepareOnObject(enumerator, coroutine->currentGetter);
        call.contextInstanceID = coroutine->behaviour != nullptr ? coroutine->behaviour->GetInstanceID() : 0;
        MonoObject* exception = nullptr;
        MonoObject* value = call.Invoke(&exception);
        // A throwing getter schedules nothing, so the coroutine ends once the caller drops its
        // reference.
        if (exception != nullptr)
            return;
        if (value == nullptr)
        {
            ++coroutine->refCount;
            Schedule(coroutine, 0.0f, kNextFrameModes);
            return;
        }
        ScheduleAfterYield(coroutine, value);
    }

    // Takes a coroutine away from its behaviour and drops the reference held by what it waits for.
    // A delayed call's reference is not handled here, so callers cancel those first. The record
    // may be freed on return, so its links must not be read afterwards.
    void Detach(Coroutine* coroutine)
    {
        coroutine->Unlink();
        // With no behaviour, a step still in progress ignores its yielded value and a later
        // resumption is refused.
        coroutine->behaviour = nullptr;
        if (Coroutine* awaited = coroutine->awaited)
        {
            // The awaited coroutine keeps running, but its end must no longer wake this one. The
            // release below drops the reference it held through that pointer.
            awaited->waiter = nullptr;
            coroutine->awaited = nullptr;
            Coroutine::Release(coroutine);
        }
        else if (coroutine->asyncOperation != nullptr)
            Coroutine::Release(coroutine);
    }

    // Matchers over the coroutine of a pending resumption.
    bool MatchesName(void* record, void* name)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(record);
        // Coroutines started directly from an enumerator have no start method, so a stop by name
        // never matches them.
        return coroutine->startMethod != nullptr && std::strcmp(GetManagedMethodName(coroutine->startMethod), static_cast<const char*>(name)) == 0;
    }
    bool MatchesEnumerator(void* record, void* enumerator)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(record);
        if (coroutine->GetEnumerator() == enumerator)
            return true;
        // When A yields an enumerator that starts B, the pending delayed call belongs to B.
        // Stopping A must therefore also match B, through its waiter. Only the direct waiter is
        // looked at, not a longer chain.
        return coroutine->startedByYield != 0 && coroutine->waiter != nullptr && coroutine->waiter->GetEnumerator() == enumerator;
    }
    bool MatchesHandle(void* record, void* handle)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(record);
        return coroutine == handle || (coroutine->startedByYield != 0 && coroutine->waiter == handle);
    }

    // Pending calls were registered under the behaviour's instance ID, so only that behaviour's
    // coroutines are considered. Waits on coroutines or operations are not delayed calls and are
    // left to Detach.
    void CancelResumptions(MonoBehaviour* behaviour, DelayedCallManager::MatchFunction match, void* data)
    {
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CancelCallDelayed(behaviour->GetInstanceID(), ResumeCoroutineDelayed, match, data);
    }

    // The record must still be pending when it is wrapped. If the managed object cannot be created
    // the coroutine keeps running, but the script gets null and has no handle to it.
    MonoObject* WrapForManaged(Coroutine* coroutine)
    {
        MonoClass* klass = GetCoreScriptingClasses().coroutine;
        MonoObject* managed = klass != nullptr ? NewManagedObject(klass) : nullptr;
        if (managed == nullptr)
            return nullptr;
        // From here on Cleanup leaves the ended record in memory, so the managed object's pointer
        // stays valid until its finaliser releases it.
        coroutine->heldByManaged = 1;
        // The finaliser reads this word on the runtime's finaliser thread. The collector orders
        // the two, but by stopping threads in ways the race checker cannot see; the release store
        // and the finaliser's acquire load make the order explicit.
        __atomic_store_n(reinterpret_cast<Coroutine**>(reinterpret_cast<uint8_t*>(managed) + kManagedFirstFieldOffset), coroutine, __ATOMIC_RELEASE);
        return managed;
    }

    void ReleaseFromManagedOnMainThread(void* record)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(record);
        if (coroutine == nullptr || coroutine->heldByManaged == 0)
            return;
        if (coroutine->refCount > 0)
        {
            // The coroutine is still running, so only the managed claim is dropped and the later
            // Cleanup frees the record. With a count of zero Cleanup has already run, and the
            // record is freed below.
            coroutine->heldByManaged = 0;
            return;
        }
        // Ended records are never linked; one that is would leave its list dangling.
        if (coroutine->IsInList())
        {
            KAVRI_REPORT("coroutine->IsInList()", kLogModeAssert);
            coroutine->Unlink();
        }
        FreeRecord(coroutine);
    }
}

void CoroutineListNode::Unlink()
{
    // A null prev marks a node outside any list, which makes a second call harmless. Detach and
    // then Cleanup both unlink the same record.
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

// The position must already be linked. Inserting before the head appends at the tail: with head, A
// in the list, adding B gives head, A, B.
void CoroutineListNode::InsertBefore(CoroutineListNode& position)
{
    next = &position;
    prev = position.prev;
    position.prev->next = this;
    position.prev = this;
}

Coroutine::Coroutine()
{
    enumerator.Acquire(nullptr, kHandleStrong);
}

bool Coroutine::Release(Coroutine* coroutine)
{
    if (--coroutine->refCount > 0)
        return true;
    // The result can be true although the count is zero: an ended record that a managed object
    // holds still exists, but it no longer runs.
    return Cleanup(coroutine);
}

void Coroutine::ReleaseCallback(void* coroutine)
{
    Release(static_cast<Coroutine*>(coroutine));
}

// Waiters are not resumed here, they only lose the reference this record held. A coroutine that
// runs to its end resumes its waiter in Step, which clears the link first, so a waiter found here
// belongs to one that was stopped or threw.
bool Coroutine::Cleanup(Coroutine* first)
{
    bool firstSurvives = true;
    // Each ending may end the coroutine that waited for it: a loop, so that long chains cannot
    // exhaust the stack.
    for (Coroutine* current = first; current != nullptr;)
    {
        Coroutine* next = nullptr;
        current->finished = 1;
        if (Coroutine* waiter = current->waiter)
        {
            current->waiter = nullptr;
            waiter->awaited = nullptr;
            // If A waits for B and B waits for C, ending C takes B from 1 to 0 and makes it next;
            // ending B then does the same to A.
            if (--waiter->refCount <= 0)
                next = waiter;
        }
        if (Coroutine* awaited = current->awaited)
        {
            awaited->waiter = nullptr;
            current->awaited = nullptr;
        }
        current->Unlink();
        if (AsyncOperation* operation = current->asyncOperation)
        {
            // Others may keep the operation alive beyond this record, so its callback must go
            // before the record does, or completion would use freed memory.
            operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
            current->asyncOperation = nullptr;
            operation->Release();
        }
        // Dropped even if the record survives, so that a script keeping its Coroutine object does
        // not also keep the enumerator alive.
        current->enumerator.Release();
        const bool survives = current->heldByManaged != 0;
        if (current == first)
            firstSurvives = survives;
        if (!survives)
            FreeRecord(current);
        current = next;
    }
    return firstSurvives;
}

bool Coroutine::Step(Coroutine* coroutine, bool* threw)
{
    // Script code inside MoveNext may stop this very coroutine and drop its other references. This
    // extra one keeps the record valid until the call returns.
    ++coroutine->refCount;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    uint8_t moved = 0;
    MonoObject* exception = nullptr;
    {
        ManagedCall call = ManagedCall::Prepare(core.setupCoroutineInvokeMoveNext);
        call.contextInstanceID = coroutine->behaviour != nullptr ? coroutine->behaviour->GetInstanceID() : 0;
        call.AddObject(coroutine->GetEnumerator());
        // The managed helper reports whether the enumerator moved by writing to this local, so it
        // must stay in scope until the call has returned.
        call.AddIntPtr(&moved);
        call.Invoke(&exception);
    }
    // Zero means that the other references went away during the call. The false result tells the
    // caller not to touch the record or release it again.
    if (--coroutine->refCount <= 0)
    {
        Cleanup(coroutine);
        return false;
    }
    // Written only when the record outlived the call, so callers must initialise their flag.
    if (threw != nullptr)
        *threw = exception != nullptr;
    // After an exception nothing is scheduled and the waiter is not stepped. The caller's release
    // then ends the record, and Cleanup drops the waiter's reference.
    if (exception != nullptr)
        return true;
    if (moved != 0)
    {
        // The behaviour is null when the script stopped the coroutine during its own step; the
        // yielded value is then not even fetched.
        if (coroutine->behaviour != nullptr)
            FetchYieldedValue(coroutine);
        return true;
    }
    if (Coroutine* waiter = coroutine->waiter)
    {
        // Both links are cleared before the waiter runs. Otherwise a stop during its step would
        // find the wait in Detach and drop the reference that is released below.
        waiter->awaited = nullptr;
        coroutine->waiter = nullptr;
        if (waiter->behaviour != nullptr)
        {
            // Set before the waiter runs: if the waiter yields this same coroutine again, it must
            // be seen as ended and not be waited for.
            coroutine->finished = 1;
            Step(waiter, nullptr);
        }
        // Drops the reference that this record held on the waiter. If the waiter yielded again,
        // its new resumption holds another one and it lives on.
        Release(waiter);
    }
    return true;
}

bool StartCoroutineFromEnumerator(MonoBehaviour* behaviour, MonoObject* enumerator, MonoMethod* startMethod, Coroutine** out)
{
    if (out != nullptr)
        *out = nullptr;
    const CommonManagedClasses& common = GetCommonManagedClasses();
    MonoMethod* moveNext = nullptr;
    MonoMethod* current = nullptr;
    if (enumerator != nullptr && common.enumeratorMoveNext != nullptr && common.enumeratorGetCurrent != nullptr)
    {
        // Finds the enumerator's own implementations of the interface methods. A null enumerator
        // leaves both null and takes the failure path below.
        moveNext = g_MonoFunctions.mono_object_get_virtual_method(enumerator, reinterpret_cast<MonoMethod*>(common.enumeratorMoveNext));
        current = g_MonoFunctions.mono_object_get_virtual_method(enumerator, reinterpret_cast<MonoMethod*>(common.enumeratorGetCurrent));
    }
    if (moveNext == nullptr || current == nullptr)
    {
        EngineString text = startMethod != nullptr ? Format("Coroutine '%s' couldn't be started!", GetManagedMethodName(startMethod))
                                                   : EngineString("Coroutine couldn't be started!");
        ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeLog, behaviour->GetInstanceID());
        return false;
    }
    Coroutine* coroutine = new Coroutine();
    coroutine->enumerator.AcquireStrong(enumerator);
    coroutine->startMethod = startMethod;
    coroutine->SetMoveNextMethod(moveNext);
    coroutine->SetCurrentGetter(current);
    coroutine->behaviour = behaviour;
    // The starting reference keeps the record readable after the first step, whatever that step
    // did.
    coroutine->refCount = 1;
    coroutine->InsertBefore(behaviour->GetActiveCoroutines());

    bool threw = false;
    Coroutine::Step(coroutine, &threw);
    // Step restores the count it found, so anything above 1 is a pending resumption. A first yield
    // of WaitForSeconds goes 1, 2, 1, 2; the release leaves 1, owned by the delayed call. If the
    // enumerator ends at once the count is 1, and the release below ends the record.
    if (coroutine->refCount > 1)
    {
        Coroutine::Release(coroutine);
        if (out != nullptr)
            *out = coroutine;
        return true;
    }
    Coroutine::Release(coroutine);
    return !threw;
}

Coroutine* StartCoroutineFromMethodResult(MonoBehaviour* behaviour, MonoMethod* method, MonoObject* returned)
{
    // A method with any other return type has simply run as a call; null is then no error.
    if (returned == nullptr || !MethodReturnsEnumerator(method, GetCommonManagedClasses()))
        return nullptr;
    Coroutine* coroutine = nullptr;
    StartCoroutineFromEnumerator(behaviour, returned, method, &coroutine);
    return coroutine;
}

MonoObject* StartCoroutineForManaged(MonoBehaviour* behaviour, MonoObject* enumerator)
{
    GameObject* gameObject = behaviour->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        EngineString text = Format("Coroutine couldn't be started because the the game object '%s' is inactive!", behaviour->GetName());
        ErrorStringObject(text.c_str(), behaviour->GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    StartCoroutineFromEnumerator(behaviour, enumerator, nullptr, &coroutine);
    // Null is also the result for a coroutine that finished within its first step, because no
    // record is left to wrap.
    return coroutine != nullptr ? WrapForManaged(coroutine) : nullptr;
}

MonoObject* StartCoroutineByNameForManaged(MonoBehaviour* behaviour, const char* methodName, MonoObject* argument)
{
    GameObject* gameObject = behaviour->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        EngineString text = Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", methodName,
            behaviour->GetName());
        ErrorStringObject(text.c_str(), behaviour->GetInstanceID());
        return nullptr;
    }
    MonoObject* instance = behaviour->GetInstance();
    // A behaviour without a managed instance leaves the method null and reports the same error as
    // an unknown name.
    MonoMethod* method = instance != nullptr ? FindManagedMethodInHierarchy(methodName, behaviour->GetManagedClass(), nullptr) : nullptr;
    if (method == nullptr)
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started!", methodName).c_str(), behaviour->GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = CallMethodAndStartCoroutine(behaviour, method, argument);
    return coroutine != nullptr ? WrapForManaged(coroutine) : nullptr;
}

Coroutine* CallMethodAndStartCoroutine(MonoBehaviour* behaviour, MonoMethod* method, MonoObject* argument)
{
    const int32_t instanceID = behaviour->GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* result = CallMethodWithOptionalArgument(behaviour, method, argument, &exception);
    if (exception != nullptr)
    {
        // The exception is logged here and goes no further; the caller only sees that no coroutine
        // was started.
        LogManagedException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    return StartCoroutineFromMethodResult(behaviour, method, result);
}

void StopCoroutineByName(MonoBehaviour* behaviour, const char* name)
{
    if (name == nullptr)
        return;
    // Cancels the delayed calls of all coroutines with this name. The walk then detaches just the
    // first match still linked, such as one waiting for an operation, which has no delayed call to
    // cancel.
    CancelResumptions(behaviour, MatchesName, const_cast<char*>(name));
    CoroutineListNode& head = behaviour->GetActiveCoroutines();
    for (CoroutineListNode* node = head.next; node != &head; node = node->next)
        if (MatchesName(RecordOf(node), const_cast<char*>(name)))
        {
            Detach(RecordOf(node));
            // Detach may have freed the node, so the walk cannot go on from it.
            return;
        }
}

void StopCoroutineByEnumerator(MonoBehaviour* behaviour, MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    // Also reaches a coroutine that the given enumerator started by yielding, while the walk below
    // compares only each record's own enumerator.
    CancelResumptions(behaviour, MatchesEnumerator, enumerator);
    CoroutineListNode& head = behaviour->GetActiveCoroutines();
    for (CoroutineListNode* node = head.next; node != &head; node = node->next)
        if (RecordOf(node)->GetEnumerator() == enumerator)
        {
            Detach(RecordOf(node));
            return;
        }
}

void StopCoroutineByHandle(MonoBehaviour* behaviour, Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // Cancelling may end the coroutine. When the call comes from a script, the managed object
    // still holds the record, so Detach can use it and finds nothing left to drop.
    CancelResumptions(behaviour, MatchesHandle, coroutine);
    Detach(coroutine);
}

void StopAllCoroutinesOfBehaviour(MonoBehaviour* behaviour)
{
    CoroutineListNode& head = behaviour->GetActiveCoroutines();
    if (head.IsEmptyHead())
        return;
    CancelResumptions(behaviour, nullptr, nullptr);
    // Reads the head anew each time, because Detach unlinks the record and may free it.
    while (!head.IsEmptyHead())
        Detach(RecordOf(head.next));
}

void ForgetCoroutinesOfBehaviour(MonoBehaviour* behaviour)
{
    CoroutineListNode& head = behaviour->GetActiveCoroutines();
    while (!head.IsEmptyHead())
    {
        Coroutine* coroutine = RecordOf(head.next);
        coroutine->Unlink();
        coroutine->behaviour = nullptr;
    }
}

void ReleaseCoroutineFromManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    if (CurrentThreadIsMainThread())
    {
        ReleaseFromManagedOnMainThread(coroutine);
        return;
    }
    // The finaliser thread must not touch the record: the main thread may be stepping it.
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ScheduleMainThreadJob(ReleaseFromManagedOnMainThread, coroutine);
}

int32_t ResumeCoroutineDelayed(Object* object, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    // The object is null or a different one when the behaviour is gone or the coroutine was
    // detached or forgotten. The step is skipped, and returning 1 leaves the reference to be
    // dropped.
    if (object == nullptr || coroutine->behaviour != object)
    {
        ErrorString("Coroutine continue failure");
        return 1;
    }
    // A freed record has no reference left for the cleanup to drop.
    return Coroutine::Step(coroutine, nullptr) ? 1 : 0;
}

Coroutine* GetCoroutineOfManagedObject(MonoObject* managedCoroutine)
{
    if (managedCoroutine == nullptr)
        return nullptr;
    // Pairs with the store in WrapForManaged (the word is pointer-aligned after the object header).
    return __atomic_load_n(reinterpret_cast<Coroutine* const*>(reinterpret_cast<const uint8_t*>(managedCoroutine) + kManagedFirstFieldOffset), __ATOMIC_ACQUIRE);
}

void SetCoroutineFreedObserver(CoroutineFreedObserver observer)
{
    s_FreedObserver = observer;
}

// --- Internal calls ---
namespace
{
    // A null wrapper, a wrapper without a native object or one of another class gives null, and
    // the internal calls below then do nothing.
    MonoBehaviour* BehaviourOf(MonoObject* self)
    {
        Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
        return object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
    }

    MonoObject* MonoBehaviour_StartCoroutine_Auto_Internal(MonoObject* self, MonoObject* routine)
    {
        MonoBehaviour* behaviour = BehaviourOf(self);
        return behaviour != nullptr ? StartCoroutineForManaged(behaviour, routine) : nullptr;
    }
    MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, ScriptingStringPtr methodName, MonoObject* value)
    {
        MonoBehaviour* behaviour = BehaviourOf(self);
        if (behaviour == nullptr)
            return nullptr;
        // The named local keeps the characters alive for the whole start, which runs script code.
        EngineString name = ManagedStringToString(methodName);
        return StartCoroutineByNameForManaged(behaviour, name.c_str(), value);
    }
    void MonoBehaviour_StopCoroutine(MonoObject* self, ScriptingStringPtr methodName)
    {
        if (MonoBehaviour* behaviour = BehaviourOf(self))
            StopCoroutineByName(behaviour, ManagedStringToString(methodName).c_str());
    }
    void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
    {
        if (MonoBehaviour* behaviour = BehaviourOf(self))
            StopCoroutineByEnumerator(behaviour, routine);
    }
    void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
    {
        if (MonoBehaviour* behaviour = BehaviourOf(self))
            StopCoroutineByHandle(behaviour, GetCoroutineOfManagedObject(routine));
    }
    void MonoBehaviour_StopAllCoroutines(MonoObject* self)
    {
        if (MonoBehaviour* behaviour = BehaviourOf(self))
            StopAllCoroutinesOfBehaviour(behaviour);
    }
    // Reads only the pointer stored in the managed object, as this may run on the finaliser
    // thread; the record itself is left to the main thread.
    void Coroutine_ReleaseCoroutine(MonoObject* self)
    {
        ReleaseCoroutineFromManaged(GetCoroutineOfManagedObject(self));
    }

}

void RegisterCoroutineInternalCalls()
{
    // Without a bound runtime there is nothing to register with.
    if (g_MonoFunctions.mono_add_internal_call == nullptr)
        return;
    // The casts discard the signatures, so the compiler cannot check them. The names and parameter
    // lists must be kept in step with the managed declarations by hand.
    RegisterInternalCall("KavriEngine.MonoBehaviour::StartCoroutine_Auto_Internal", reinterpret_cast<const void*>(&MonoBehaviour_StartCoroutine_Auto_Internal));
    RegisterInternalCall("KavriEngine.MonoBehaviour::StartCoroutine", reinterpret_cast<const void*>(&MonoBehaviour_StartCoroutine));
    RegisterInternalCall("KavriEngine.MonoBehaviour::StopCoroutine", reinterpret_cast<const void*>(&MonoBehaviour_StopCoroutine));
    RegisterInternalCall("KavriEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",
        reinterpret_cast<const void*>(&MonoBehaviour_StopCoroutineViaEnumerator_Auto));
    RegisterInternalCall("KavriEngine.MonoBehaviour::StopCoroutine_Auto", reinterpret_cast<const void*>(&MonoBehaviour_StopCoroutine_Auto));
    RegisterInternalCall("KavriEngine.MonoBehaviour::StopAllCoroutines", reinterpret_cast<const void*>(&MonoBehaviour_StopAllCoroutines));
    RegisterInternalCall("KavriEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&Coroutine_ReleaseCoroutine));
}

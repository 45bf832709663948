// Coroutines: managed enumerators that the engine steps, each step scheduled by what the previous
// one yielded (the next frame, seconds, the next fixed step, the end of the frame, the end of
// another coroutine, an asynchronous operation). Each is a reference-counted native record owned
// by the script component that started it; the delayed-call manager's pending resumptions, the
// coroutine it waits for and the operation it waits for each hold one reference.
//
// Threads: main thread only, except ReleaseCoroutineFromManaged, which the runtime's finaliser
// thread may call and which hands its work to the main thread.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/ManagedHandle.h"

#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;

// A node of a behaviour's circular list of active coroutines; the head lives in the behaviour.
struct CoroutineListNode
{
    CoroutineListNode* prev = nullptr;
    CoroutineListNode* next = nullptr;

    void MakeEmptyHead() { prev = next = this; }
    bool IsEmptyHead() const { return next == this; }
    bool IsInList() const { return prev != nullptr; }
    void Unlink();
    void InsertBefore(CoroutineListNode& position);
};

struct Coroutine : CoroutineListNode
{
    Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    ManagedHandle enumerator;
    MonoMethod* startMethod = nullptr;
    MonoMethod* moveNextMethod = nullptr;
    MonoMethod* currentGetter = nullptr;
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 0;
    int32_t heldByManaged = 0;
    uint8_t finished = 0;
    // The coroutine that resumes when this one ends; this record holds a reference on it.
    Coroutine* waiter = nullptr;
    // The coroutine this one waits for (no reference: the other points back through waiter).
    Coroutine* awaited = nullptr;
    AsyncOperation* asyncOperation = nullptr;
    // Set on both when one yielded an enumerator that started the other.
    uint8_t startedByYield = 0;

    void SetMoveNextMethod(MonoMethod* method) { moveNextMethod = method; }
    void SetCurrentGetter(MonoMethod* method) { currentGetter = method; }
    MonoObject* GetEnumerator() const { return static_cast<MonoObject*>(enumerator.GetTarget()); }

    // Drops one reference; at zero ends the record (Cleanup). True while the record still exists.
    static bool Release(Coroutine* coroutine);
    // Ends a record whose count already reached zero: marks it finished, releases what it waits
    // for and who waits for it, unlinks it and frees it unless a managed Coroutine object owns it.
    // A chain of waiters ending together is walked in a loop, never by recursion.
    static bool Cleanup(Coroutine* coroutine);
    // The release callback of the delayed calls and operations that hold a reference.
    static void ReleaseCallback(void* coroutine);

    // One MoveNext and the scheduling of what it yielded. False when the record was freed.
    static bool Step(Coroutine* coroutine, bool* threw);
};

// Starts a coroutine on the behaviour from the enumerator and runs its first step. *out gets the
// coroutine when it is still running afterwards, else null. False when it could not be started,
// else whether the first step ran without an exception.
bool StartCoroutineFromEnumerator(MonoBehaviour* behaviour, MonoObject* enumerator, MonoMethod* startMethod, Coroutine** out);
// A coroutine from a method's result when the method returns the enumerator interface.
Coroutine* StartCoroutineFromMethodResult(MonoBehaviour* behaviour, MonoMethod* method, MonoObject* returned);
// The scripting calls: a new managed Coroutine holding the record while it runs, else null.
MonoObject* StartCoroutineForManaged(MonoBehaviour* behaviour, MonoObject* enumerator);
MonoObject* StartCoroutineByNameForManaged(MonoBehaviour* behaviour, const char* methodName, MonoObject* argument);
// Calls the named method (one argument when given) and starts a coroutine from its result.
Coroutine* CallMethodAndStartCoroutine(MonoBehaviour* behaviour, MonoMethod* method, MonoObject* argument);

void StopCoroutineByName(MonoBehaviour* behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour* behaviour, MonoObject* enumerator);
void StopCoroutineByHandle(MonoBehaviour* behaviour, Coroutine* coroutine);
void StopAllCoroutinesOfBehaviour(MonoBehaviour* behaviour);
// The behaviour is going away: its coroutines forget it without being released, so that their
// pending resumptions end them later without touching the behaviour.
void ForgetCoroutinesOfBehaviour(MonoBehaviour* behaviour);

// The managed Coroutine's finaliser. Any thread: the release runs on the main thread (at once on
// it, otherwise through the background queue's main-thread jobs).
void ReleaseCoroutineFromManaged(Coroutine* coroutine);
// The callback of every scheduled resumption.
int32_t ResumeCoroutineDelayed(Object* object, void* coroutine);

// The managed Coroutine object's record (its first field).
Coroutine* GetCoroutineOfManagedObject(MonoObject* managedCoroutine);

// Tests: called with the thread id whenever a record is freed (null: none).
typedef void (*CoroutineFreedObserver)(const Coroutine* coroutine);
void SetCoroutineFreedObserver(CoroutineFreedObserver observer);

// The MonoBehaviour and Coroutine internal calls of the core module (run by the MonoBehaviour
// group's registrar of the bindings).
void RegisterCoroutineInternalCalls();

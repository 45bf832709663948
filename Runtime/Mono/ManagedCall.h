// Calls into managed code: the prepared-call record every native-to-managed call goes through,
// the common core-library classes, managed arrays, thread attachment and the one report of a
// managed exception. Everything goes through the runtime's function table.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Threads/ThreadId.h"

#include <cstdint>

// Opaque runtime objects.
struct ScriptingMethod;
struct ScriptingClass;

// The runtime's built-in classes (and two IEnumerator methods) the engine reaches without a lookup:
// 33 handles, held by the script manager, filled from the core library after every load of the
// assemblies (RunAfterAssemblyLoadCallbacks) and null before the first and after every unload.
struct CommonManagedClasses
{
    ScriptingClass* objectClass;
    ScriptingClass* typeClass;
    ScriptingClass* stringClass;
    ScriptingClass* booleanClass;
    ScriptingClass* charClass;
    ScriptingClass* sbyteClass;
    ScriptingClass* byteClass;
    ScriptingClass* int16Class;
    ScriptingClass* uint16Class;
    ScriptingClass* int32Class;
    ScriptingClass* uint32Class;
    ScriptingClass* int64Class;
    ScriptingClass* uint64Class;
    ScriptingClass* singleClass;
    ScriptingClass* doubleClass;
    ScriptingClass* intPtrClass;
    ScriptingClass* uintPtrClass;
    ScriptingClass* enumClass;
    ScriptingClass* valueTypeClass;
    ScriptingClass* arrayClass;
    ScriptingClass* delegateClass;
    ScriptingClass* multicastDelegateClass;
    ScriptingClass* exceptionClass;
    ScriptingClass* attributeClass;
    ScriptingClass* enumerableClass;
    ScriptingClass* enumeratorClass;
    ScriptingClass* disposableClass;
    ScriptingClass* listInterfaceClass;
    ScriptingClass* genericListClass;
    ScriptingClass* decimalClass;
    ScriptingClass* voidClass;
    // System.Collections.IEnumerator's MoveNext and get_Current.
    ScriptingMethod* enumeratorMoveNext;
    ScriptingMethod* enumeratorGetCurrent;
};
static_assert(sizeof(CommonManagedClasses) == 33 * sizeof(void*), "33 handles");

// Looks the classes up in the core library (every handle null when there is none); Clear sets all
// 33 to null. The assembly reload runners (CoreScriptingClasses.h) call both.
void FillCommonManagedClasses(CommonManagedClasses& table);
void ClearCommonManagedClasses(CommonManagedClasses& table);

// Stored with each argument; only Object is read by the argument check.
enum ManagedArgumentKind : int32_t
{
    kManagedArgumentBoolean = 0,
    kManagedArgumentInt = 1,
    kManagedArgumentFloat = 2,
    kManagedArgumentDouble = 3,
    kManagedArgumentString = 4,
    kManagedArgumentObject = 5,
    kManagedArgumentStructPointer = 6,
    kManagedArgumentArray = 7,
    kManagedArgumentEnum = 8,
    kManagedArgumentInt64 = 9,
    kManagedArgumentIntPtr = 10,
    kManagedArgumentUInt64 = 11,
    kManagedArgumentReference = 12,
};

// One native-to-managed call, kept on the caller's stack: the method, its object and up to twelve
// arguments in the form the runtime's invoke takes. A managed exception never propagates: it is
// left in the caller's variable, logged once (with contextInstanceID) unless logException is off,
// and the result is the neutral value. No heap allocation except AddString's managed string.
struct ManagedCall
{
    static constexpr int kMaxArguments = 12;

    ManagedCall() = default;
    ManagedCall(const ManagedCall& other) { CopyArgumentsFrom(other); }
    ManagedCall& operator=(const ManagedCall& other)
    {
        if (this != &other)
            CopyArgumentsFrom(other);
        return *this;
    }

    // --- Preparation: each clears the arguments and resets the invocation fields first ---
    static ManagedCall Prepare(MonoMethod* method);
    static ManagedCall PrepareOnObject(MonoObject* target, MonoMethod* method);
    static ManagedCall PrepareOnInstancePointer(void* instance, MonoMethod* method);
    // The first method of the name (any parameter count) in the object's class or its bases.
    static ManagedCall PrepareByName(MonoObject* target, const char* methodName);
    // Static call of a method of a class in a loaded assembly; method null when either is missing.
    static ManagedCall PrepareByNames(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    static ManagedCall PrepareOnClass(MonoClass* klass, const char* methodName);
    // The method only when its signature loads; otherwise the loader error is logged (instance 0).
    static ManagedCall PrepareValidated(MonoMethod* method);
    void ResetInvocation();
    void ResetArguments();

    // --- Arguments, in parameter order ---
    void AddBool(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    void AddString(const char* utf8);
    void AddManagedString(MonoString* string);
    void AddObject(MonoObject* object);
    void AddNullObject() { AddObject(nullptr); }
    void AddStructPointer(const void* data);
    void AddArray(MonoArray* array);
    void AddEnum(int32_t value);
    void AddInt64(uint32_t low, uint32_t high);
    void AddInt64(int64_t value) { AddInt64(uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32)); }
    void AddIntPtr(void* value);
    void AddUInt64(uint32_t low, uint32_t high);
    void AddReference(void* variableAddress);
    // Drops arguments beyond the method's parameter count; never raises the count.
    void AdjustArgumentCount();
    // One more argument without storing anything.
    void SkipArgument();
    void CopyArgumentsFrom(const ManagedCall& other);
    void AddArgumentFrom(const ManagedCall& other, int index);

    int GetArgumentCount() const { return argumentCount; }
    ManagedArgumentKind GetArgumentKind(int index) const { return ManagedArgumentKind(argumentKinds[index]); }
    bool GetArgumentBool(int index) const;
    int32_t GetArgumentInt(int index) const;
    int64_t GetArgumentInt64(int index) const;
    float GetArgumentFloat(int index) const;
    double GetArgumentDouble(int index) const;
    void* GetArgumentPointer(int index) const { return argumentPointers[index]; }
    void** GetArgumentPointers() { return argumentPointers; }
    // True after an Add beyond twelve arguments: such a call is refused.
    bool HasTooManyArguments() const { return m_TooManyArguments; }

    // --- Invocation: the exception variable is set to null first ---
    MonoObject* Invoke(MonoObject** exception);
    template<typename T>
    T* InvokeForObject(MonoObject** exception) { return reinterpret_cast<T*>(Invoke(exception)); }
    void InvokeVoid(MonoObject** exception) { Invoke(exception); }
    bool InvokeBool(MonoObject** exception);
    int32_t InvokeInt(MonoObject** exception);
    float InvokeFloat(MonoObject** exception);
    EngineString InvokeString(MonoObject** exception);
    // After the argument, method and target checks; null when one fails.
    MonoObject* InvokeChecked(MonoObject** exception = nullptr);
    bool CheckCall() const;
    bool ArgumentsMatchMethod() const;

    alignas(8) uint8_t argumentValues[kMaxArguments][8] = {};
    void* argumentPointers[kMaxArguments] = {};
    int32_t argumentKinds[kMaxArguments] = {};
    int32_t argumentCount = 0;
    MonoMethod* method = nullptr;
    MonoObject* targetObject = nullptr;
    void* instancePointer = nullptr;
    int32_t contextInstanceID = 0;
    bool logException = true;

private:
    // The preparations return a prvalue of this, so the invocation fields, which copies do not
    // take over, always arrive.
    ManagedCall(MonoMethod* preparedMethod, MonoObject* target, void* instance)
        : method(preparedMethod), targetObject(target), instancePointer(instance) {}
    // The slot of the next value argument, or null (reported) when the call is full.
    uint8_t* NextValueSlot(ManagedArgumentKind kind);
    void AddPointer(ManagedArgumentKind kind, void* pointer);
    bool TakeArgumentIndex();
    bool m_TooManyArguments = false;
};

// The script manager's table once it exists (it fills the table after every assembly load); an
// empty table while the provider answers null. Setting one gives back the one it replaces.
typedef const CommonManagedClasses* (*CommonManagedClassesProvider)();
CommonManagedClassesProvider SetCommonManagedClassesProvider(CommonManagedClassesProvider provider);
const CommonManagedClasses& GetCommonManagedClasses();

// A one-dimensional array in the current domain; null without a runtime or a class.
void* NewManagedArray(ScriptingClass* elementClass, int elementSize, uint32_t count);
// The element's address (no bounds check): the data start, which start-up checks against the
// runtime's own element address, plus index x elementSize.
void* GetManagedArrayElementAddress(void* array, uint32_t index, int elementSize);
// The element count of a one-dimensional array, read from the array; 0 for null.
uint32_t GetManagedArrayLength(const void* array);
// A reference stored into managed memory (a field or an array slot), through the collector's
// store barrier.
void StoreManagedReference(uint8_t* address, void* value);

// The layout facts the serializer and the queries rely on, checked once the core library is
// loaded: array data where the runtime's own element address says (+16 on the 32-bit product,
// computed on the host build), and the generic list's "_items", "_size" and "_version" fields,
// found by name. False, with an error naming what differs or is missing, when a fact fails.
struct ManagedListLayout
{
    int32_t itemsOffset = -1;
    int32_t sizeOffset = -1;
    int32_t versionOffset = -1;
};
bool CheckManagedLayoutFacts(MonoClass* genericListClass, MonoClass* byteClass);
// The offsets recorded by the last check (-1 before it).
const ManagedListLayout& GetManagedListLayout();
// Readies a generic list to hold count elements: its item array is replaced by a new array of
// the element class only when shorter, then its size becomes count and its version moves on. The
// item array for the caller to fill, or null with the list untouched (layout unknown, or no array
// could be made; the first is reported).
void* PrepareManagedListItems(void* list, ScriptingClass* elementClass, int elementSize, uint32_t count);
// A generic list's item array and its size, cut to the array's length; null with a count of 0 when
// the layout is unknown or the list has no array.
void* GetManagedListItems(void* list, uint32_t& outCount);

// --- Exceptions ---
// One exception entry (mode 0x20100) with the exception's message (after the prefix, glued
// without a separator), traces, file and line, carrying instanceID; the entry's from-native flag
// is fromNative. Never call it from a signal handler: the extraction runs managed code.
void LogManagedException(void* exception, int32_t instanceID, const char* prefix, bool fromNative);
// A new instance with its parameterless constructor run; a throwing constructor is logged (instance
// 0) and the object returned all the same. Null only when the runtime cannot create it.
MonoObject* CreateManagedObjectLoggingException(MonoClass* klass);

// --- Runtime version and thread attachment ---
// "4.5" for the latest runtime, "2.0" for the legacy one.
const char* GetScriptingRuntimeVersionString();
// Nothing on the main thread. Latest runtime: counted per thread, the first attach calls
// mono_thread_attach and the last detach mono_thread_detach. Legacy runtime: a thread without a
// current domain is attached once; it is detached when the thread exits.
void AttachThreadToScriptingRuntime(MonoDomain* domain);
void DetachThreadFromScriptingRuntime();
// Attached for the life of the scope; scopes nest.
class ScopedThreadAttach
{
public:
    explicit ScopedThreadAttach(MonoDomain* domain) { AttachThreadToScriptingRuntime(domain); }
    ~ScopedThreadAttach() { DetachThreadFromScriptingRuntime(); }
    ScopedThreadAttach(const ScopedThreadAttach&) = delete;
    ScopedThreadAttach& operator=(const ScopedThreadAttach&) = delete;
};
// Latest runtime: the attach count of the calling thread (0 when not listed); for tests.
int GetScriptingThreadAttachCount();
// The attached threads' platform ids in the order they first attached; for tests.
void GetAttachedScriptingThreads(dynamic_array<ThreadId>& threads);

// The per-thread context slot object loading saves and restores (null on every thread until set;
// the engine's cleanup drops every thread's value).
void* GetThreadContextSlot();
void SetThreadContextSlot(void* value);
// Start-up and script-instance hooks that do nothing in the player.
void NotifyMainThreadRecorded();
void NotifyScriptInstanceCreation(void* behaviour);

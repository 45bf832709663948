// Calls into managed code as the core sees them: the core classes' methods, prepared static
// calls with their arguments, managed arrays, thread attachment and exception reports. The
// scripting runtime installs the backend when it loads; tests install doubles.
#pragma once

#include "Runtime/Mono/CoreScriptingClasses.h"

#include <cstdint>

// Opaque runtime objects.
struct ScriptingMethod;
struct ScriptingClass;

// The runtime's built-in classes (and two IEnumerator methods) the engine reaches without a lookup:
// 33 handles, filled by the script manager from the core library once the root domain exists
// (Runtime/Mono/Manager/MonoManager.h, FillCommonManagedClasses), null before.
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

enum ManagedArgumentKind : int32_t
{
    kManagedArgumentArray,
    kManagedArgumentInt,
    kManagedArgumentInt64,
    kManagedArgumentEnum,
    kManagedArgumentObject,
    kManagedArgumentIntPtr,
};

struct ManagedArgument
{
    ManagedArgumentKind kind;
    int64_t integer;
    void* pointer;
};

// A static method call being prepared; invoking it never propagates a managed exception.
class ManagedCall
{
public:
    static constexpr int kMaxArguments = 8;

    static ManagedCall Prepare(ScriptingMethod* method);

    void AddArray(void* array) { Add(kManagedArgumentArray, 0, array); }
    void AddInt(int32_t value) { Add(kManagedArgumentInt, value, nullptr); }
    void AddInt64(int64_t value) { Add(kManagedArgumentInt64, value, nullptr); }
    void AddEnum(int32_t value) { Add(kManagedArgumentEnum, value, nullptr); }
    void AddObject(void* object) { Add(kManagedArgumentObject, 0, object); }
    void AddIntPtr(void* address) { Add(kManagedArgumentIntPtr, 0, address); }

    // The result object; a thrown exception is returned through exception (null when none).
    void* Invoke(void** exception);

    ScriptingMethod* GetMethod() const { return m_Method; }
    int GetArgumentCount() const { return m_Count; }
    const ManagedArgument& GetArgument(int index) const { return m_Arguments[index]; }

private:
    void Add(ManagedArgumentKind kind, int64_t integer, void* pointer);

    ScriptingMethod* m_Method = nullptr;
    int m_Count = 0;
    ManagedArgument m_Arguments[kMaxArguments] = {};
};

// Operations of the scripting runtime behind the calls. Any member may be null.
struct ManagedCallProvider
{
    CommonManagedClasses commonClasses;
    void* (*invoke)(const ManagedCall& call, void** exception);
    void* (*newArray)(ScriptingClass* elementClass, int elementSize, uint32_t count);
    void* (*arrayElementAddress)(void* array, uint32_t index, int elementSize);
    void (*attachThread)(void* argument);
    void (*detachThread)(void* argument);
    void (*logException)(void* exception, int32_t instanceID, const char* prefix, bool fromNative);
};

// Null restores the stand-in: no methods are found and no call is made.
void SetManagedCallProvider(const ManagedCallProvider* backend);

// The script manager's table once it exists (it fills the table after every assembly load); the
// backend's copy answers while the provider answers null.
typedef const CommonManagedClasses* (*CommonManagedClassesProvider)();
void SetCommonManagedClassesProvider(CommonManagedClassesProvider provider);
const CommonManagedClasses& GetCommonManagedClasses();
void* NewManagedArray(ScriptingClass* elementClass, int elementSize, uint32_t count);
void* GetManagedArrayElementAddress(void* array, uint32_t index, int elementSize);
// Counted per thread by the runtime; nothing happens on the main thread.
void AttachThreadToScriptingRuntime(void* argument);
void DetachThreadFromScriptingRuntime(void* argument);
void LogManagedException(void* exception, int32_t instanceID, const char* prefix, bool fromNative);

// Calls into managed code as the core sees them: the core classes' methods, prepared static
// calls with their arguments, managed arrays, thread attachment and exception reports. The
// scripting runtime installs the backend when it loads; tests install doubles.
#pragma once

#include <cstdint>

// Opaque runtime objects.
struct ScriptingMethod;
struct ScriptingClass;

// The entries of the core scripting classes table the core uses; null where not found.
struct CoreScriptingClasses
{
    // "ManagedStreamRead", "ManagedStreamSeek", "ManagedStreamLength" of "KavriEngine.ManagedStreamHelpers"
    // in "KavriEngine.CoreModule.dll".
    ScriptingMethod* managedStreamRead;
    ScriptingMethod* managedStreamSeek;
    ScriptingMethod* managedStreamLength;
};

struct CommonManagedClasses
{
    ScriptingClass* byteClass;
};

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
    CoreScriptingClasses coreClasses;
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

const CoreScriptingClasses& GetCoreScriptingClasses();
const CommonManagedClasses& GetCommonManagedClasses();
void* NewManagedArray(ScriptingClass* elementClass, int elementSize, uint32_t count);
void* GetManagedArrayElementAddress(void* array, uint32_t index, int elementSize);
// Counted per thread by the runtime; nothing happens on the main thread.
void AttachThreadToScriptingRuntime(void* argument);
void DetachThreadFromScriptingRuntime(void* argument);
void LogManagedException(void* exception, int32_t instanceID, const char* prefix, bool fromNative);

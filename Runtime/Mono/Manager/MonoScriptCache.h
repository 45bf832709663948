// The script cache: one shared, reference-counted record per script class holding what the engine
// needs to know about the class once (its script type, the method table of ScriptMethodTable.h,
// its execution order, the animator's two flags, the serialization command lists), registered in
// the script manager's map so that every object of the class shares it. Also the lookups over the
// script manager's list of script assets.
//
// Threads: records are created, retained and released on the main thread, one at a time (the map
// has no lock of its own); only the reference count is changed atomically and the command cache
// pointer is installed with a compare-and-swap, since loading threads read records too.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

class Object;
class MonoScript;
class ScriptInstanceIDList;
struct MessageIdentifier;
struct SerializationCommandCache;

// The classification of a script class; only 0, 1 and 2 are usable as scripts.
enum ScriptType : int32_t
{
    kScriptTypeScriptMissing = -7,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeClassNotDerived = -2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeEditorScriptableObjectDerived = 2,
};

// The key of a record in the script manager's map: the complement of the class handle. The 32-bit
// product keys by 32 bits; the 64-bit host build keys by the whole pointer, so that no two classes
// can share a key. A null class gives all bits set (0xFFFFFFFF on i386).
#if KAVRI_POINTER_SIZE == 4
typedef uint32_t ScriptCacheKey;
#else
typedef uintptr_t ScriptCacheKey;
#endif
inline ScriptCacheKey GetScriptCacheKey(MonoClass* klass)
{
    return ~ScriptCacheKey(reinterpret_cast<uintptr_t>(klass));
}

struct MonoScriptCache
{
    // Holders; 1 when created. Changed only through Retain/Release (atomic).
    int32_t m_RefCount;
    // Null when no class was found for the script.
    MonoClass* m_Class;
    // The method table: kScriptMethodSlotCount fixed slots, then slot 29 + i for message i; empty
    // when the script type is not valid. Read it through GetScriptMethod, never by index.
    dynamic_array<MonoMethod*> m_Methods;
    int32_t m_ScriptType;
    ScriptCacheKey m_MapKey;
    // Set by the animator's callback on the script-cache-built event list.
    uint8_t m_IsStateMachineBehaviour;
    uint8_t m_IsSharedBetweenAnimators;
    int32_t m_ExecutionOrder;
    // Null until script serialization first needs it; installed by compare-and-swap, owned here.
    SerializationCommandCache* m_SerializationCommands;
};

// The record of the class (null: the shared record of every missing script), registered or made
// anew. The caller does not hold it yet and follows with RetainMonoScriptCache. The owner's
// instance id is what the script errors of a new record carry. A non-zero execution order
// overwrites the registered record's; 0 keeps it (a new record then asks the class's attribute).
// isEditorScript does not influence the record.
MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, bool isEditorScript, Object* owner, int32_t executionOrder);
// Adds a holder and makes sure the record is registered (the creation reference becomes the map's).
void RetainMonoScriptCache(MonoScriptCache* record);
// Drops a holder; when only the map's reference is left the entry is erased and the record
// destroyed. A record never retained is destroyed by its first release without touching the map.
void ReleaseMonoScriptCache(MonoScriptCache* record);
int32_t GetMonoScriptCacheRefCount(const MonoScriptCache* record);
// The script manager's destruction: drops the map's reference without looking at any map.
void DropMonoScriptCacheMapReference(MonoScriptCache* record);

// The method of a slot (fixed slot or 29 + message index), null when the table has no such slot
// (an invalid script type, or a message registered after the record was built).
MonoMethod* GetScriptMethod(const MonoScriptCache& record, int slot);

bool IsValidScriptType(int32_t scriptType);
// The text a behaviour reports for an invalid script type ("Unknown" for an empty name); empty for
// a valid type.
EngineString GetScriptTypeErrorMessage(int32_t scriptType, const EngineString& className);

// Over the script manager's list (instance ids ascending): the first script of the class, the
// first script by "Namespace.Class" (the part after the last '.') or by class name alone.
MonoScript* FindScriptForClass(const ScriptInstanceIDList& scripts, MonoClass* klass);
MonoScript* FindScriptByClassName(const ScriptInstanceIDList& scripts, const EngineString& name);
// Sorted insertion of the script's instance id (0 for null); nothing when listed already.
void InsertScriptIntoScriptList(ScriptInstanceIDList& scripts, MonoScript* script);

// Frees a record's serialization command cache; a seam until script serialization installs its
// own (without one the cache pointer must be null when the record dies).
typedef void (*SerializationCommandCacheDestroyer)(SerializationCommandCache* cache);
void SetSerializationCommandCacheDestroyer(SerializationCommandCacheDestroyer destroyer);
void DestroySerializationCommandCache(SerializationCommandCache* cache);

// Process-wide sink for the names of remote procedure call methods (instance methods carrying the
// "KavriEngine.RPC" attribute), handed every such method when a record is built; null by default.
// Set it before the first record is built.
typedef void (*ScriptRPCNameSink)(const char* methodName);
void SetScriptRPCNameSink(ScriptRPCNameSink sink);
ScriptRPCNameSink GetScriptRPCNameSink();

// True once any record has been built in this process; registrations that every record must see
// (method slots, engine messages, the RPC sink) come before.
bool HasBuiltAnyMonoScriptCache();
// Called by those registrations: a debug assert and an error report (naming what) when a record
// was built already. The registration itself still takes effect for later records.
void CheckRegistrationPrecedesScriptCaches(const char* what);
// The same for an engine message entering the message list (installed as its observer).
void CheckMessageRegistrationPrecedesScriptCaches(const MessageIdentifier& message);
// Tests that build records and then register on purpose start from a clean state.
void ForgetBuiltMonoScriptCachesForTests();

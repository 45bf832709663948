// JSON of script objects and the KavriEngine.JsonUtility scripting calls.
#include "Modules/JSONSerialize/JsonUtility.h"

#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonScriptFieldHandlers.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <cstdio>
#include <cstring>

namespace
{
// The class's list of the kind: the cache's when there is one, else built into list.
const SerializationCommand* CommandsOf(MonoClass* klass, MonoScriptCache* cache, uint8_t kind, SerializationCommandList& list, int32_t& count)
{
    // The second part of the key is 0 here and in PrebuildJsonCommandLists alike, so lists put
    // into a cache there are the ones this lookup finds.
    const TransferKindKey key = {kind, 0};
    if (cache != nullptr)
    {
        // A cache without a list for this kind falls through to a fresh build. A hit returns a
        // pointer into the cache's own array, which is not copied.
        if (const dynamic_array<SerializationCommand>* cached = GetCachedSerializationCommands(cache, key, nullptr))
        {
            count = int32_t(cached->size());
            return cached->data();
        }
    }
    // Without the kind's table (no assemblies loaded yet) there is nothing to move.
    count = 0;
    if (GetSerializationHandlerSet(key) == nullptr)
        return nullptr;
    // The commands land in the caller's list, so the returned pointer is good only while that list
    // lives unchanged.
    BuildSerializationCommandList(klass, key, list);
    count = int32_t(list.commands.size());
    return list.commands.data();
}

// The kind must fit Transfer, the write kind with JsonWriter and the read kind with JsonReader,
// because the commands hand &transfer to that kind's handlers. A null object or class moves
// nothing and reports nothing.
template<class Transfer>
void RunScriptObject(Transfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache, uint8_t kind)
{
    if (object == nullptr || klass == nullptr)
        return;
    // Declared here and not inside CommandsOf because the commands may point into it until the run
    // below has ended.
    SerializationCommandList list(false);
    int32_t count = 0;
    const SerializationCommand* commands = CommandsOf(klass, cache, kind, list, count);
    if (count > 0)
        RunSerializationCommands(commands, count, ManagedInstanceLocation{1, reinterpret_cast<uint8_t*>(object), klass, -1}, &transfer);
}

// Travels through the untyped userData of ReadJsonTextIntoObject. For a new object it also carries
// the result back: object starts null and the callback fills it in.
struct ReadTarget
{
    MonoObject* object;
    MonoClass* klass;
};

void ReadTargetFields(JsonReader& reader, void* userData)
{
    ReadTarget& target = *static_cast<ReadTarget*>(userData);
    ReadScriptObjectFromJson(reader, target.object, target.klass, nullptr);
}

// Engine objects other than script components and scriptable objects are refused.
bool IsRefusedEngineObject(MonoClass* klass)
{
    // Without a known engine base class nothing is refused.
    MonoClass* engineObject = GetCoreScriptingClasses().object;
    if (klass == nullptr || engineObject == nullptr || !IsManagedSubclassOf(klass, engineObject))
        return false;
    // Script components and scriptable objects both map to the MonoBehaviour record. An engine
    // class with no record gives null here, which is also refused.
    const TypeRecord* type = FindNativeTypeOfManagedClass(klass);
    return type != &kTypeRecordMonoBehaviour;
}

// The text the reader parses in place, so a writable copy.
EngineString CopyManagedText(ScriptingStringPtr json)
{
    EngineString text(kMemTempAlloc);
    text = ManagedStringToString(json);
    return text;
}

// The object decides the path: when given, it is overwritten using its own class and klass is
// ignored; when null, an instance of klass is made.
MonoObject* FromJsonInternal(ScriptingStringPtr json, MonoObject* object, MonoClass* klass)
{
    // Raising leaves this frame without running destructors: the texts live in a scope that has
    // ended by then.
    char message[1024];
    {
        EngineString text = CopyManagedText(json);
        EngineString error(kMemTempAlloc);
        MonoObject* result = object;
        if (object != nullptr)
            JsonToExistingObject(text.GetMutableData(), object, error, 0);
        else
            result = JsonToNewObject(text.GetMutableData(), klass, error, 0);
        // An empty error text is the sign of success here; the bool of JsonToExistingObject is not
        // looked at.
        if (error.empty())
            return result;
        // Copied to the stack buffer because error is destroyed at the end of this scope. Text
        // beyond 1023 characters is cut off.
        std::snprintf(message, sizeof(message), "%s", error.c_str());
    }
    RaiseArgumentException("%s", message);
}

// RegisterJsonUtilityBindings picks these by index, so the order must match the functions it pairs
// them with.
const char* const kJsonUtilityCallNames[] = {
    "KavriEngine.JsonUtility::ToJson",
    "KavriEngine.JsonUtility::FromJson",
    "KavriEngine.JsonUtility::FromJsonOverwrite",
};
} // namespace

void WriteScriptObjectToJson(JsonWriter& writer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObject(writer, object, klass, cache, kTransferKindJsonWrite);
}

void ReadScriptObjectFromJson(JsonReader& reader, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    RunScriptObject(reader, object, klass, cache, kTransferKindJsonRead);
}

void ObjectToJson(MonoObject* object, EngineString& text, bool prettyPrint, uint32_t transferFlags)
{
    JsonWriter writer(transferFlags);
    // A null object passes a null class too, so no member is written, but the text is still
    // produced from the writer.
    WriteScriptObjectToJson(writer, object, object != nullptr ? GetManagedObjectClass(object) : nullptr, nullptr);
    writer.ToString(text, prettyPrint);
}

bool JsonToExistingObject(char* text, MonoObject* object, EngineString& errorText, uint32_t transferFlags)
{
    ReadTarget target = {object, object != nullptr ? GetManagedObjectClass(object) : nullptr};
    return ReadJsonTextIntoObject(text, transferFlags, errorText, ReadTargetFields, &target);
}

MonoObject* JsonToNewObject(char* text, MonoClass* klass, EngineString& errorText, uint32_t transferFlags)
{
    ReadTarget target = {nullptr, klass};
    // The object is made only once the text has parsed to an object.
    const bool read = ReadJsonTextIntoObject(text, transferFlags, errorText, [](JsonReader& reader, void* userData) {
        ReadTarget& t = *static_cast<ReadTarget*>(userData);
        t.object = NewManagedObject(t.klass);
        // Runs before the fields are read, so a field with no member in the text keeps the value
        // its constructor gave it.
        RunDefaultConstructor(t.object);
        ReadScriptObjectFromJson(reader, t.object, t.klass, nullptr);
    }, &target);
    return read ? target.object : nullptr;
}

namespace JsonUtility
{
ScriptingStringPtr ToJson(MonoObject* object, uint8_t prettyPrint)
{
    if (object == nullptr)
        return NewEmptyManagedString();
    // Checked before any EngineString exists in this frame, since raising would skip its
    // destructor.
    if (IsRefusedEngineObject(GetManagedObjectClass(object)))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    EngineString text(kMemTempAlloc);
    ObjectToJson(object, text, prettyPrint != 0, 0);
    return NewManagedStringFromBuffer(text.c_str(), text.size());
}

MonoObject* FromJson(ScriptingStringPtr json, MonoObject* type)
{
    // Tested before the type, so null or empty text returns null even when type is null as well.
    if (json == nullptr || GetManagedStringLength(json) == 0)
        return nullptr;
    if (type == nullptr)
        RaiseArgumentNullException("type");
    MonoClass* klass = GetClassOfSystemType(type);
    MonoClass* engineObject = GetCoreScriptingClasses().object;
    // Stricter than FromJsonOverwrite: every engine object class is refused, script components and
    // scriptable objects included, as is an abstract class, which cannot be instantiated.
    if (klass == nullptr || IsManagedClassAbstract(klass) || (engineObject != nullptr && IsManagedSubclassOf(klass, engineObject)))
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Cannot deserialize JSON to new instances of type '%s.'", klass != nullptr ? GetManagedClassName(klass) : "");
        RaiseArgumentException("%s", message);
    }
    return FromJsonInternal(json, nullptr, klass);
}

void FromJsonOverwrite(ScriptingStringPtr json, MonoObject* objectToOverwrite)
{
    // Null or empty text leaves the object as it is and raises nothing, even when the object is
    // null.
    if (json == nullptr || GetManagedStringLength(json) == 0)
        return;
    if (objectToOverwrite == nullptr)
        RaiseArgumentNullException("objectToOverwrite");
    MonoClass* klass = GetManagedObjectClass(objectToOverwrite);
    if (IsRefusedEngineObject(klass))
        RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    FromJsonInternal(json, objectToOverwrite, klass);
}
} // namespace JsonUtility

void RegisterJsonUtilityBindings()
{
    RegisterInternalCall(kJsonUtilityCallNames[0], reinterpret_cast<const void*>(&JsonUtility::ToJson));
    RegisterInternalCall(kJsonUtilityCallNames[1], reinterpret_cast<const void*>(&JsonUtility::FromJson));
    RegisterInternalCall(kJsonUtilityCallNames[2], reinterpret_cast<const void*>(&JsonUtility::FromJsonOverwrite));
}

// Until both tables are registered, CommandsOf finds no handler set and conversions without a
// cached list move no fields.
void BuildJsonCommandTables()
{
    CreateAndRegisterSerializationHandlerSet(kTransferKindJsonRead, InitJsonReadHandlers);
    CreateAndRegisterSerializationHandlerSet(kTransferKindJsonWrite, InitJsonWriteHandlers);
}

// Uses the same keys as CommandsOf. Both builds share depthReported, so what the first one notes
// there is seen by the second.
void PrebuildJsonCommandLists(MonoClass* klass, SerializationCommandCache& cache, bool* depthReported)
{
    BuildCommandListForKind(TransferKindKey{kTransferKindJsonRead, 0}, klass, cache, depthReported);
    BuildCommandListForKind(TransferKindKey{kTransferKindJsonWrite, 0}, klass, cache, depthReported);
}

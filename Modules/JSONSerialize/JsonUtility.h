// JSON of script objects: a managed object's serializable fields written to and read from JSON
// text through the JSON kinds' command lists, the scripting calls of KavriEngine.JsonUtility, and
// the command tables the module builds whenever the script assemblies are loaded.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

class JsonReader;
class JsonWriter;
struct MonoScriptCache;
struct SerializationCommandCache;

// One member per serializable field into the writer's current object, in command order. The
// list comes from the script cache when one is given, else is built for the call.
void WriteScriptObjectToJson(JsonWriter& writer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);
// Each field whose member the reader's current object holds is set from it; the others keep
// their values.
void ReadScriptObjectFromJson(JsonReader& reader, MonoObject* object, MonoClass* klass, MonoScriptCache* cache);

// The object's fields as compact text, or pretty text with 4-space indents.
void ObjectToJson(MonoObject* object, EngineString& text, bool prettyPrint, uint32_t transferFlags);
// text is parsed in place. False (object untouched) with errorText set when the text does not
// parse or its root is not an object.
bool JsonToExistingObject(char* text, MonoObject* object, EngineString& errorText, uint32_t transferFlags);
// A new instance of the class (its parameterless constructor run) filled from the text; null with
// errorText set as above.
MonoObject* JsonToNewObject(char* text, MonoClass* klass, EngineString& errorText, uint32_t transferFlags);

// The scripting calls; refusals are raised to the calling script as managed exceptions.
namespace JsonUtility
{
ScriptingStringPtr ToJson(MonoObject* object, uint8_t prettyPrint);
MonoObject* FromJson(ScriptingStringPtr json, MonoObject* type);
void FromJsonOverwrite(ScriptingStringPtr json, MonoObject* objectToOverwrite);
}

void RegisterJsonUtilityBindings();
// Fresh read (kind 9) and write (kind 8) tables registered with script serialization, replacing
// those of the previous load.
void BuildJsonCommandTables();
// Adds the class's kind 9 and kind 8 lists to a script cache being built.
void PrebuildJsonCommandLists(MonoClass* klass, SerializationCommandCache& cache, bool* depthReported);

// Game-controller configuration JSON read into the native input's controller mapping.
#pragma once

#include "Runtime/Containers/EngineString.h"

class JsonReader;
struct ControllerMapping;

// One member of the reader's current object as text: a string's text, "true"/"false", an
// integer's decimal text, any other number with six decimals; out stays as it was for a missing
// member, null, an object or an array.
void ReadJsonMemberAsText(JsonReader& reader, EngineString& out, const char* name);

// "guid", "name" and the 21 element names of a JSON object; text that is no JSON object leaves
// every text of mapping as it was.
void ReadControllerMappingFromJson(const EngineString& json, ControllerMapping& mapping);

// Installs the reader above for the input layer (the module's initialisation calls it).
void InstallControllerMappingJson();

struct InputDeviceDescriptor;
// A native input device's descriptor as compact JSON through the JSON writer (texts escaped).
EngineString WriteInputDeviceDescriptorJson(const InputDeviceDescriptor& descriptor);

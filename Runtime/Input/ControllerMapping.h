// SDL's game-controller mapping strings as this player reads and writes them: the parsed form
// with the 21 standard elements in a fixed order, its parser and its composer.
#pragma once

#include "Runtime/Containers/EngineString.h"

constexpr int kControllerMappingElementCount = 21;

// The element names in the fixed order of ControllerMapping::bindings.
extern const char* const kControllerMappingElements[kControllerMappingElementCount];

struct ControllerMapping
{
    EngineString guid;
    EngineString name;
    // SDL's binding texts, unchanged; empty for an element the string does not bind.
    EngineString bindings[kControllerMappingElementCount];

    // The element's position in the fixed order, or -1 (names compare case-sensitively).
    static int FindElement(const char* name, size_t length);
};

// Null after the error "Error parsing SDL gamepad configuration string '<text>'" when fewer than
// three non-empty comma-separated pieces remain; the caller releases the result (KAVRI_DELETE,
// kMemInput).
ControllerMapping* ParseControllerMapping(const char* text);
// GUID, name, then every element with its binding and a comma each (the text ends with one).
EngineString ComposeControllerMapping(const ControllerMapping& mapping);

// Reads configuration JSON (an object with "guid", "name" and the element names) into a mapping
// whose texts start empty; installed by the JSON module, none without it (every text stays empty).
typedef void (*ControllerMappingJsonFunction)(const EngineString& json, ControllerMapping& mapping);
void SetControllerMappingJsonFunction(ControllerMappingJsonFunction function);
void ReadControllerMappingJson(const EngineString& json, ControllerMapping& mapping);

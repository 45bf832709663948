// The text module's managed classes, found by name in "KavriEngine.TextRenderingModule.dll"
// (namespace "KavriEngine") on first use, freed before every assembly unload and found again
// after the next load.
#pragma once

#include "Runtime/Mono/ManagedCall.h"

#include <cstdint>

// The engine's UIVertex layout: position, normal, colour bytes, four texture coordinate sets,
// tangent.
struct UIVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv[4][2];
    float tangent[4];
};
static_assert(sizeof(UIVertex) == 76, "the managed UIVertex is 76 bytes");
static_assert(offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv) == 28 && offsetof(UIVertex, tangent) == 60, "UIVertex layout");

struct TextRenderingScriptingClasses
{
    ScriptingClass* uiVertex;
};

// Null members while no scripting runtime has the assembly loaded.
const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();

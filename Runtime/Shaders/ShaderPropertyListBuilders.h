// Building the property records a serialized shader exposes to materials: one record from a
// parsed declaration, its attribute words turned into flag bits, appended to a property list.
#pragma once

#include "Runtime/Shaders/SerializedShader.h"

#include <cstddef>

// Attribute flag bits, in the order the words are tested.
enum SerializedPropertyFlags : uint32_t
{
    kSerializedPropertyFlagHideInInspector = 0x1,
    kSerializedPropertyFlagPerRendererData = 0x2,
    kSerializedPropertyFlagNoScaleOffset = 0x4,
    kSerializedPropertyFlagNormal = 0x8,
    kSerializedPropertyFlagHDR = 0x10,
};

// A word matching a flag name (ASCII case ignored) sets its bit; any other word is kept.
void InitSerializedProperty(SerializedProperty& property, const char* name, const char* description, int32_t type,
    const char* const* attributes, size_t attributeCount);

void AddSerializedColorProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, const float value[4]);
void AddSerializedVectorProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, const float value[4]);
void AddSerializedFloatProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, float value);
void AddSerializedRangeProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, float value, float minimum, float maximum);
void AddSerializedTextureProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, const SerializedTextureProperty& texture);

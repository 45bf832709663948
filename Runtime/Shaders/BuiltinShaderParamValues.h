// BuiltinShaderParamValues: the block of built-in shader values every graphics device carries,
// indexed by the built-in parameter indices, and the seam through which the shaders reach the
// calling thread's device block (the device layer sits above the shaders and installs it).
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

struct BuiltinShaderParamValues
{
    // Set whenever a value changes; the device clears it once it has taken the values.
    uint8_t dirty;
    Vector4f vectors[kShaderVecBuiltinCount];
    Matrix4x4f matrices[kShaderMatBuiltinCount];
    TextureSlot textures[kShaderTexBuiltinCount];
};

// The calling thread's device block, or null when the thread has no device.
typedef BuiltinShaderParamValues* (*BuiltinShaderParamValuesProvider)();
// Null restores the default (no device).
void SetBuiltinShaderParamValuesProvider(BuiltinShaderParamValuesProvider provider);
BuiltinShaderParamValuesProvider GetBuiltinShaderParamValuesProvider();
// The calling thread's device block; without a device, a block of its own with the reset values
// (zero vectors and matrices, empty texture slots), so lookups never meet a null block.
BuiltinShaderParamValues& GetCurrentBuiltinShaderParamValues();

// The engine's stereo constant buffers: for each, its property name id and the size the engine
// expects, so that sub-program creation can tell the engine's own buffers from a mismatched one.
#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

struct StereoConstantBufferInfo
{
    FastPropertyName name;
    int32_t size;
};

// Zero until the order-1 initialiser has run.
extern StereoConstantBufferInfo g_StereoGlobals;
extern StereoConstantBufferInfo g_StereoGlobalsLeftRight;
extern StereoConstantBufferInfo g_StereoEyeIndex;
extern StereoConstantBufferInfo g_EyeIndexLeft;
extern StereoConstantBufferInfo g_EyeIndexRight;
extern StereoConstantBufferInfo g_StereoEyeIndices;
extern StereoConstantBufferInfo g_StereoEyeIndicesLeftRight;
extern StereoConstantBufferInfo g_DrawCallInfo;

// The warning of a buffer whose size differs: expected size, found size, shader name.
inline constexpr const char* kStereoConstantBufferSizeWarning =
    "Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.";

void InitializeStereoConstantBufferNames();
// The record of a buffer whose size sub-program creation compares (the four checked buffers), or
// null for any other name id.
const StereoConstantBufferInfo* FindCheckedStereoConstantBuffer(int32_t nameID);
// Sizes are compared rounded up to a multiple of 16.
inline bool StereoConstantBufferSizeMatches(const StereoConstantBufferInfo& info, int32_t size)
{
    return ((size + 15) & ~15) == info.size;
}

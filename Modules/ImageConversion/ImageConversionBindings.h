// The four KavriEngine.ImageConversion internal calls and their registration.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

namespace ImageConversionBindings
{
// The encoders return a new managed byte array, or null when encoding is refused.
MonoArray* EncodeToPNG(MonoObject* texture);
// quality is clamped to 0..100.
MonoArray* EncodeToJPG(MonoObject* texture, int32_t quality);
MonoArray* EncodeToEXR(MonoObject* texture, int32_t flags);
// data holds an encoded file's bytes.
uint8_t LoadImage(MonoObject* texture, MonoArray* data, uint8_t makeNonReadable);
}

void RegisterImageConversionBindings();

// The texture copy and conversion calls of KavriEngine.Graphics: each overload of CopyTexture and
// ConvertTexture hands its textures (null for a null or destroyed one) to Runtime/Textures'
// copies, which check every argument and report their refusals themselves. Registered by the
// Texture group's registrar.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

void RegisterGraphicsCopyBindings();

void Graphics_CopyTexture_Full(MonoObject* source, MonoObject* destination);
void Graphics_CopyTexture_Slice_AllMips(MonoObject* source, int32_t sourceElement, MonoObject* destination, int32_t destinationElement);
void Graphics_CopyTexture_Slice(MonoObject* source, int32_t sourceElement, int32_t sourceMip, MonoObject* destination,
    int32_t destinationElement, int32_t destinationMip);
void Graphics_CopyTexture_Region(MonoObject* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t sourceWidth, int32_t sourceHeight, MonoObject* destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY);
bool Graphics_ConvertTexture_Full(MonoObject* source, MonoObject* destination);
bool Graphics_ConvertTexture_Slice(MonoObject* source, int32_t sourceElement, MonoObject* destination, int32_t destinationElement);

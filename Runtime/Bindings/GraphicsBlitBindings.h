// The blit calls of KavriEngine.Graphics: the arguments checked ("material is null", "offsets is
// null" as argument exceptions), then the blits of Runtime/Camera/Blit with the global pass
// context. Registered by the Camera group's registrar.
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

void RegisterGraphicsBlitBindings();

void Graphics_Blit(MonoObject* source, MonoObject* destination);
void Graphics_INTERNAL_CALL_Blit(MonoObject* source, MonoObject* destination, const Vector2f* scale, const Vector2f* offset);
void Graphics_INTERNAL_CALL_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int32_t pass,
    bool setRenderTarget, const Vector2f* scale, const Vector2f* offset);
void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material, MonoArray* offsets);

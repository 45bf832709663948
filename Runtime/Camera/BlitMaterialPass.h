// The full-target quad drawn with one pass of a material. The camera's image-filter code installs
// the drawing; until it does, nothing is drawn.
#pragma once

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Material;
class RenderTexture;
class Texture;

// source may be null; pass -1 draws every pass.
typedef void (*BlitMaterialPassFunction)(Texture* source, RenderTexture* destination, int32_t depthSlice,
    Material* material, int32_t pass, const Vector2f& scale, const Vector2f& offset);

void SetBlitMaterialPassFunction(BlitMaterialPassFunction function);
BlitMaterialPassFunction GetBlitMaterialPassFunction();

void BlitMaterialPass(Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material, int32_t pass,
    const Vector2f& scale, const Vector2f& offset);

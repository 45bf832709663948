// The full-target quad drawn with one pass of a material, and the plain copy without one. The
// camera's blit code installs both; until it does, nothing is drawn.
#pragma once

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Material;
class RenderTexture;
class Texture;
struct ShaderPassContext;

// source may be null; pass -1 draws every pass.
typedef void (*BlitMaterialPassFunction)(Texture* source, RenderTexture* destination, int32_t depthSlice,
    Material* material, int32_t pass, const Vector2f& scale, const Vector2f& offset);

void SetBlitMaterialPassFunction(BlitMaterialPassFunction function);
BlitMaterialPassFunction GetBlitMaterialPassFunction();

void BlitMaterialPass(Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material, int32_t pass,
    const Vector2f& scale, const Vector2f& offset);

// A whole-texture copy with the source's coordinates scaled and offset; a null state is the
// global pass state, a null source grabs the screen.
typedef void (*BlitCopyFunction)(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    const Vector2f& scale, const Vector2f& offset);

void SetBlitCopyFunction(BlitCopyFunction function);
BlitCopyFunction GetBlitCopyFunction();

void BlitCopyWithoutMaterial(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    const Vector2f& scale, const Vector2f& offset);

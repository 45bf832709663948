// The full-target quad drawn with one pass of a material, the same for holders of a material's
// state block, and the plain copy without one. The camera's blit code installs all three; until
// it does, nothing is drawn.
#pragma once

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Material;
class MaterialStateBlock;
class Shader;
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

// The first subshader's passes of the shader with the block's properties (pass -1: all); flags
// bit 0 binds the destination, bit 1 binds the source as "_MainTex". A null state is the global
// pass state; the name is the material's in messages.
typedef void (*BlitStateBlockFunction)(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    MaterialStateBlock* block, const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace,
    const Vector2f& scale, const Vector2f& offset);

void SetBlitStateBlockFunction(BlitStateBlockFunction function);
BlitStateBlockFunction GetBlitStateBlockFunction();

void BlitWithStateBlock(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice, MaterialStateBlock* block,
    const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset);

// Full-target copies and material draws: a unit quad drawn once per pass (and per eye for
// single-pass stereo targets) into a render texture or the back buffer, the eight built-in blit
// materials behind them, and the target preparation every blit shares.
#pragma once

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Material;
class MaterialStateBlock;
class RenderTexture;
class Shader;
class Texture;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

enum BlitFlags : uint32_t
{
    // Make the destination the render target even when the active one needs no rebinding.
    kBlitSetRenderTarget = 1,
    // Bind the source as "_MainTex" in the blit's own sheet, with "_MainTex_ST".
    kBlitBindMainTexture = 2,
    // Leave the viewport as it is when the destination is bound.
    kBlitKeepViewport = 4,
};

enum BuiltinBlitMaterial : int32_t
{
    kBlitMaterialCopy = 0,
    kBlitMaterialTexArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialToDepth = 4,
    kBlitMaterialToDepthMSAA = 5,
    kBlitMaterialTexArraySliceToDepth = 6,
    kBlitMaterialTexArraySliceToDepthMSAA = 7,
    kBlitMaterialCount = 8,
};

inline constexpr const char* kBlitShaderNotReadyMessage = "Unable to blit. Shader is not yet initialized!";
inline constexpr const char* kBlitInvalidPassMessage = "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)";

// The shader name of a built-in blit material; null outside 0..7.
const char* GetBlitShaderName(int32_t index);
// The cached material of the index, made (hide flags 61) from its shader on first use. A missing
// shader is reported and nothing is cached, so the next call looks again.
Material* GetBlitMaterial(int32_t index);
Material* GetBlitCopyDepthMaterial();
Material* GetConvertTextureMaterial();
// Reports the missing shader; always null.
Material* ReportBlitShaderNotReady();
// Forgets the eight cached materials (the object model owns them).
void ReleaseBlitMaterials();

// A null source with a destination grabs the current camera's region of the screen into it;
// source == destination does nothing. Depth sources go through "Hidden/BlitCopyDepth".
void BlitCopy(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale,
    const Vector2f& offset, bool keepViewport);
// pass -1 draws every pass; flags are BlitFlags (bit 2 is added when the material has "_MainTex").
void BlitMaterialPass(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material,
    int32_t pass, uint32_t flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset);
// The core of both: the first subshader's passes of the shader with the block's properties.
void BlitShaderPasses(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    MaterialStateBlock* block, const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace,
    const Vector2f& scale, const Vector2f& offset);
// Every pass of the material with one texture-coordinate set per tap; no taps draws nothing.
void BlitMultiTap(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material,
    int32_t tapCount, const Vector2f* taps, int32_t cubeFace);

// target flags: 1 keeps the viewport, 2 resolves the bound multisampled targets. A texture that
// cannot be created leaves the back buffer bound.
void SetBlitRenderTarget(RenderTexture* texture, int32_t depthSlice, uint32_t targetFlags, int32_t cubeFace);
void DiscardBlitTargetContents(RenderTexture* texture);
void NotifyMultisampledTarget(RenderTexture* texture, bool after);

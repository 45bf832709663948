// Cube render textures blended and convolved on the GPU: one full-face quad per face and mip level
// drawn with the hidden built-in shaders "Hidden/CubeBlend", "Hidden/CubeBlur" and
// "Hidden/CubeCopy". The convolution ping-pongs between the source and a scratch texture (odd
// levels land in the scratch texture, even ones in the source), then fills the source's glossy
// levels from the blurred chain by roughness.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstdint>

class GfxDevice;
class Material;
class PropertySheet;
class RenderTexture;
class Texture;

// The direction each corner of a face's quad carries, by face (+X, -X, +Y, -Y, +Z, -Z), then corner.
extern const Vector3f kCubeFaceCornerDirections[6][4];

// The depth of the first face quad; every face the convolution draws lies 1/65536 nearer.
inline constexpr float kCubeFaceQuadDepth = 0.9999847f;

// What one face draw applies: the pass of the material, then the sheet (may be null), which is
// emptied after each draw.
struct CubeFacePassState
{
    Material* material;
    int32_t pass;
    PropertySheet* properties;
    GfxDevice* device;
};

// Draws one face quad into the destination's face at that mip.
void DrawCubeFace(const CubeFacePassState& state, RenderTexture* destination, float z, int32_t mip, int32_t face);
// Draws pass 0 into every face of every mip of the destination ("_Level" the level), or level 0
// only when the destination has no mips or generates them itself; the back buffer is active after.
void DrawCubeMaterialAllFaces(Material* material, RenderTexture* destination);
// Blends a and b by t (clamped to 0..1) into every face and mip of the destination; false
// without the blend shader.
bool CubemapBlend(Texture* a, Texture* b, float t, RenderTexture* destination);
// -1 for a null texture or a missing shader; otherwise whether the convolution is complete (bit 5
// of faceMask on the pass that finished the chain).
int32_t CubemapConvolve(RenderTexture* source, RenderTexture* scratch, bool skipCopy, uint32_t faceMask, uint32_t firstMip,
    uint32_t lastMip, bool finalize);

// The blurred-chain level that the source's glossy mip samples: roughness r = mip / 6 spread over
// w = width x 2 x r^1.9 texels, 7 once the mip is 1 texel wide.
float GetCubeGlossySampleLevel(int32_t sourceWidth, int32_t mip);

enum CubemapFilterShader : int32_t
{
    kCubemapFilterBlend = 0,
    kCubemapFilterBlur = 1,
    kCubemapFilterCopy = 2,
    kCubemapFilterShaderCount = 3,
};
// The cached material of the shader, made on first use; null while the shader is missing.
Material* GetCubemapFilterMaterial(CubemapFilterShader which);
// The shutdown step: forgets the three cached materials.
void ClearCubemapFilterMaterials();

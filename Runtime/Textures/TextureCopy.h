// Copies between textures: whole textures, one element's level, every level of an element and a
// rectangle. Every argument is checked first, in a fixed order and with fixed messages; the device
// copies the texels and readable textures have their CPU pixels brought along. Conversions draw the
// source into a temporary render texture of the destination's format, which the device then copies.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

class RenderTexture;
class Texture;

// The CPU pixels of one element of a texture (its level 0), or null, with the texture's format
// (-1 for textures without CPU pixels). A 2D texture's pixel block is made unique first.
uint8_t* GetTextureImageData(Texture* texture, int32_t element, int32_t& format);

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureSlice(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
    int32_t destinationMip);
bool CopyTextureSliceAllMips(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
bool CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
    int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY);
// The region copy, then the same rectangle between the two render textures' depth textures.
bool CopyTextureRegionWithDepth(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY, bool copyDepth);

// Conversions: refused on devices without format-converting copies, for render texture destinations
// and for destination formats the device cannot render into.
bool ConvertTexture(Texture* source, Texture* destination);
bool ConvertTextureSlice(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
// The drawing step of both: a pooled render texture of the destination's size and render format
// holding the converted source element at its own index; null when refused. The caller gives it
// back to the pool.
RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);

// The render texture format a conversion into the texture format draws in; -1 for none.
int32_t GetConversionRenderTextureFormat(int32_t textureFormat);

// One draw of the cube conversion's material (its pass 0, with "_faceIndex" = face) from source into
// cubeFace of destination. The blit code, above the textures, installs it; until then a cube
// conversion draws nothing.
typedef void (*ConvertTextureFaceFunction)(Texture* source, RenderTexture* destination, int32_t face, int32_t cubeFace);
void SetConvertTextureFaceFunction(ConvertTextureFaceFunction function);
ConvertTextureFaceFunction GetConvertTextureFaceFunction();

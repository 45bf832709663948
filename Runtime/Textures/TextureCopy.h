// Copies between textures: whole textures, one element's level, every level of an element and a
// rectangle. Every argument is checked first, in a fixed order and with fixed messages; the device
// copies the texels and readable textures have their CPU pixels brought along.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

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

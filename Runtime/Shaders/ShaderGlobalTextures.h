// Global texture properties: textures every shader sees by property name, such as the inputs a
// render sub-pass reads through framebuffer fetch.
#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

// Texture dimension numbers: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
inline constexpr int32_t kGlobalTextureDim2D = 2;

void SetGlobalTexture(const FastPropertyName& name, uint32_t textureID, int32_t dimension);
// False when the name was never set; the outputs are then left alone.
bool GetGlobalTexture(const FastPropertyName& name, uint32_t& outTextureID, int32_t& outDimension);
// Entries naming the texture id read 0 afterwards (the texture is being destroyed).
void ClearGlobalTextureID(uint32_t textureID);
// Forgets every global texture (tests and shut-down).
void ClearGlobalTextures();

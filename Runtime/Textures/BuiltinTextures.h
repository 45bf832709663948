// The textures the engine makes itself while graphics start: plain colours, a flat normal map,
// ramps and falloff tables, dither levels, random rotations, a specular lookup and one default
// texture per dimension; the default texture slots and the device's built-in texture parameters
// that point at them.
#pragma once

#include "Runtime/Math/Random.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

class Texture;
class Texture2D;
class Cubemap;
class Texture3D;

// The graphics-initialisation callback of the render settings record: once until reset.
void CreateBuiltinTextures();
// Forgets the textures (the object model destroys them) and restores the eight default slots (one
// per dimension and the multisampled one) to their start values.
void ResetBuiltinTextures();
// Destroys the textures made and forgets them, as a device that goes takes their surfaces (tests).
void DestroyBuiltinTextures();
// The cleanup callback of the render settings record: the built-in textures are forgotten, the
// reflection probe manager and its capture camera destroyed.
void CleanupRenderSettingsClass();

Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
uint32_t GetBuiltinBlackTextureID();
Texture2D* GetBuiltinHaloTexture();
Texture2D* GetBuiltinAttenuationTexture();
Cubemap* GetBuiltinBlackCubeTexture();
uint32_t GetBuiltinBlackCubeTextureID();
Texture2D* GetBuiltinDitherMask2DTexture();
Texture3D* GetBuiltinDitherMask3DTexture();
// The texture id of the default texture of a dimension (0 to 6), 0 when there is none.
uint32_t GetDefaultTextureIDForDimension(int32_t dimension);
Texture* GetDefaultTextureForDimension(int32_t dimension);
// The default slots reach the shader bindings through their provider (GetDefaultTextureSlot,
// Runtime/Shaders/ShaderPropertyLookup.h), installed at creation.
// Any built-in texture by its name ("KavriWhite", ...), null when not made.
Texture* FindBuiltinTexture(const char* name);

// The texel formulas, one value each.
uint8_t BuiltinHaloTexel(int32_t x, int32_t y, int32_t width, int32_t height);
// The default spot cookie "Soft.psd" of the built-in resources: 1 at the centre, easing to 0 at the
// inscribed circle; the outermost rows and columns are 0 so that a clamped cookie lights nothing
// outside the cone.
uint8_t BuiltinSpotCookieTexel(int32_t x, int32_t y, int32_t width, int32_t height);
// The attenuation table's value at x: the point-light falloff, the last texel 0.
float BuiltinAttenuationValue(int32_t x, int32_t width);
float BuiltinNHxRoughnessValue(int32_t x, int32_t y, int32_t width, int32_t height);
// One step of the generator gives one rotation texel (cos, -sin, sin, cos packed into bytes).
void BuiltinRandomRotationTexel(RandomState& state, uint8_t out[4]);
// 16 dither levels of 4 x 4 bytes, level L at bytes 16L to 16L + 15.
void FillBuiltinDitherLevels(uint8_t out[256]);

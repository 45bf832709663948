// A small lit shader of our own for scenes drawn by the forward loop: "_Color" lit by the main
// light's colour and direction plus the ambient of the object's SH probe (the scene's ambient
// where no light probe applies; drawn in gamma space), with a "FOG_LINEAR" variant, and an additive
// pass per pixel light. GLSL for OpenGL core and ES, and a Vulkan form (VulkanShaders/Lit*). The
// deferred passes, the transparent form and the shadowed form keep a fixed ambient of a fifth of
// "_Color"; the shadowed form receives the main light's shadow and casts shadows itself.
#pragma once

#include "Tools/DataWriter/ShaderData.h"

// The ambient share of "_Color" the passes with a fixed ambient add.
inline constexpr float kLitShaderAmbient = 0.2f;

// The forward base pass, depth tested and written, and the additive pass, added where the base
// pass drew; back faces culled. Named name (its "_Color" defaults to white).
ShaderFileData MakeLitShaderData(const char* name);
// The same lighting blended over what is behind by "_Color"'s alpha, in the transparent queue,
// without depth writes; OpenGL core and ES only.
ShaderFileData MakeTransparentLitShaderData(const char* name);
// The lit shader whose base pass receives the main light's shadow, by the shadow keywords: none,
// "SHADOWS_DEPTH" (the map sampled with "kavri_WorldToShadow0", four taps of "_ShadowOffsets0..3"
// with "SHADOWS_SOFT"), "SHADOWS_SCREEN" (the screen-space mask at the fragment's screen position);
// the lit part is scaled by the shadow, faded by "_LightShadowData.x". The additive pass takes a
// point light's cube shadow with "SHADOWS_CUBE" (distances over "_LightPositionRange.w"), times
// its cube cookie's alpha ("_LightTexture0" through "kavri_WorldToLight") with "POINT_COOKIE". A
// "SHADOWCASTER" pass writes depth, pushed back by "kavri_LightShadowBias" (x in clip space, z along
// the normal), and with "SHADOWS_CUBE" the distance from the light over its range into colour. Every
// variant has its Vulkan form (VulkanShaders/ShadowedLit*, ShadowCaster*).
ShaderFileData MakeShadowedLitShaderData(const char* name);

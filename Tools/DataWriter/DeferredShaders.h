// The hidden built-in shaders of the deferred paths and the camera's motion vectors, GLSL for the
// OpenGL core and ES renderers with their Vulkan forms (VulkanShaders/Deferred*, PrePassLight*,
// CameraMotion*, ObjectMotion*, ObjectPosition.vert with NoColor.frag, CombineDepthNormals.frag). Every screen-space pass finds its pixel's G-buffer texels at
// its fragment position and its world position from the depth texture along the ray from the camera
// that its vertices carry: the world position of a light volume's vertex, or the normal of a quad
// drawn in the unit square (the viewport point's world position).
// - "Hidden/Internal-DeferredShading" (graphics settings' m_Deferred): pass 0 one light from
//   "_CameraGBufferTexture0" (albedo) and "...2" (normal) with "_LightPos", "_LightDir",
//   "_LightColor", the cookie "_LightTexture0" through "kavri_WorldToLight", the attenuation
//   "_LightTextureB0" and the "SHADOWS_SCREEN" mask or "SHADOWS_DEPTH" map "_ShadowMapTexture",
//   blended by "_SrcBlend" and "_DstBlend": added (1, 1) into an HDR target, multiplied (2, 0) into
//   the LDR lighting buffer, which holds 2^-light; pass 1 the final copy of that buffer
//   ("_LightBuffer") into the camera target where the stencil has "_StencilNonBackground";
// - "Hidden/Internal-DeferredReflections" (m_DeferredReflections): pass 0 the reflection of
//   "kavri_SpecCube0" (box-projected by "kavri_SpecCube0_ProbePosition", weighted by the distance into
//   the box "kavri_SpecCube0_BoxMin".."Max" over the blend distance in
//   "kavri_SpecCube1_ProbePosition".w) times the specular colour of "_CameraGBufferTexture1"; pass 1
//   "_CameraReflectionsTexture" onto the lighting target, blended as the lights are;
// - "Hidden/Internal-PrePassLighting" (m_LegacyDeferred): the legacy path's lights from
//   "_CameraNormalsTexture" into the light buffer: pass 0 multiplied into the LDR buffer (2^-light,
//   cleared white), pass 1 added into the HDR one;
// - "Hidden/Internal-MotionVectors" (m_MotionVectors): pass 0 ("MOTIONVECTORS") an object's motion
//   from "_PreviousVP" x "_PreviousM" to "_NonJitteredVP" (none with "_ForceNoMotion"), pass 1 the
//   camera's motion of the depth texture's points, pass 2 the same writing that depth: half the
//   difference of the two normalized device positions in red and green;
// - "Hidden/Internal-StencilWrite": a light volume drawn for its depth test only (the marking
//   states are the caller's);
// - "Hidden/Internal-CombineDepthNormals": the camera's depth-normals texture from the depth texture
//   and the G-buffer's normals, encoded as "Hidden/Internal-DepthNormalsTexture" does.
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <vector>

extern const char kDeferredShadingShaderName[];
extern const char kDeferredReflectionsShaderName[];
extern const char kPrePassLightingShaderName[];
extern const char kMotionVectorsShaderName[];
extern const char kStencilWriteShaderName[];
extern const char kCombineDepthNormalsShaderName[];

// In the order above.
std::vector<const char*> GetDeferredHiddenShaderNames();
// The parsed form and each pass's variants of one of them; false for any other name.
bool DescribeDeferredHiddenShader(const char* name, SerializedShader& parsed, std::vector<std::vector<GLSLPassText>>& passes);

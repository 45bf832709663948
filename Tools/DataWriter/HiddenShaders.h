// The project's own hidden built-in shaders beside the cube filters, GLSL for the OpenGL core and
// ES renderers and their Vulkan forms (VulkanShaders/):
// - the eight blit shaders of the engine's blit table ("Hidden/BlitCopy" ... in its index order):
//   full-target quads in the unit square reading "_MainTex" through "_MainTex_ST"; the copies
//   write colour, the "ToDepth" ones write only depth (from the red channel), "Hidden/BlitCopyDepth"
//   both; the texture-array ones read slice "_ArraySliceIndex", the "_MSAA" ones sample 0 of each
//   texel of a multisampled source;
// - the depth-normals shader the cameras draw their depth-normals texture with (replacement tag
//   "RenderType": "Opaque" and "TransparentCutout"): the view-space normal in two channels and the
//   linear depth over the far plane in two more;
// - the GUI texture shaders: "_MainTex" times the vertex colour, alpha-blended; the rounded-rect
//   one also cut to "_Rect" with "_CornerRadiuses" and framed by "_BorderWidths";
// - the lens-flare shader: "_FlareTexture" times the vertex colour, added to the target;
// - the halo shader behind the graphics settings' light-halo record: the vertex colour faded
//   from the disc's centre to its rim, added to the target;
// - "Hidden/BlitCopyWithDepth", with which the scriptable render context shows its back-buffer
//   proxies: "_MainTex" as colour and the red channel of "_dname" as depth. OpenGL only: devices
//   with native render passes get no proxies.
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <vector>

extern const char kDepthNormalsShaderName[];
extern const char kGUITextureShaderName[];
extern const char kGUIRoundedRectShaderName[];
extern const char kGUITextureBlitShaderName[];
extern const char kGUITextureClipShaderName[];
extern const char kGUITextureClipTextShaderName[];
extern const char kLensFlareShaderName[];
extern const char kLightHaloShaderName[];
// The depth-normals encoding function ("EncodeDepthNormal") the shaders writing that texture share.
extern const char kDepthNormalsEncodeText[];

// Every hidden shader but the cube filters: the blit shaders in blit-table order, then the
// depth-normals, the two GUI, the lens-flare, the halo and the screen-space shadow mask shader,
// then the deferred paths' and the motion-vector shaders (DeferredShaders.h).
std::vector<const char*> GetHiddenShaderNames();
// The graphics settings' built-in shader records (their type) the hidden shaders fill: depth-normals,
// lens flare, light halo, deferred shading, deferred reflections, legacy deferred lighting,
// motion vectors and the screen-space shadow mask.
struct BuiltinShaderRecord
{
    int32_t type;
    const char* shaderName;
};
std::vector<BuiltinShaderRecord> GetBuiltinShaderRecords();
// The program texts of the shader's passes in sub-shader order, each pass's variants in turn (as
// their blob entries follow: element k is the program of blob entry 2k); empty for an unknown name.
std::vector<GLSLPassText> GetHiddenShaderPrograms(const char* shaderName);
// The Shader object with its parsed form and GL core, ES and Vulkan program tables; an unknown
// name gives an object without sub-shaders.
ShaderFileData MakeHiddenShaderData(const char* shaderName);
// "Hidden/BlitCopyWithDepth" (GL core and ES tables, no Vulkan one).
ShaderFileData MakeBlitCopyWithDepthShaderData();

// The screen-space shadow mask of cascaded directional lights, the graphics settings' built-in
// shader 3 ("Hidden/Internal-ScreenSpaceShadows"): the camera's depth texture turned back into world
// positions along the far-plane corners the quad carries (second texture coordinate), the cascade
// chosen by "kavri_ShadowSplitSpheres0..3" with "SHADOWS_SPLIT_SPHERES", else by "_LightSplitsNear"
// and "_LightSplitsFar" (cascade 0 only with "SHADOWS_SINGLE_CASCADE"), "_ShadowMapTexture" compared
// through "kavri_WorldToShadow0..3", faded by "_LightShadowData"; the attenuation in red. Sub-shader
// 0 takes one tap, the "ShadowmapFilter" "PCF_SOFT" one four. One of the hidden shaders above, with
// GL core, ES and Vulkan tables.
extern const char kScreenSpaceShadowsShaderName[];
ShaderFileData MakeScreenSpaceShadowsShaderData();

// A depth texture ("_MainTex", read raw: the caller turns comparisons off) copied into the red,
// green and blue of a colour target, alpha 1: how tests read shadow maps and depth buffers back.
// GL core, ES and Vulkan tables.
extern const char kCopyDepthShaderName[];
ShaderFileData MakeCopyDepthShaderData();

// "Hidden/Compositing", the texture mixer playable's blend: "_MainTex" times "_AlphaParam" plus
// "_SecondTex" (black by default) times "_SecondAlphaParam", clamped. GL core and ES tables.
extern const char kCompositingShaderDataName[];
ShaderFileData MakeCompositingShaderData();

#version 450
#extension GL_GOOGLE_include_directive : require
// The G-buffer's world normal turned into the view space of the depth-normals texture (looking
// down -z) and the linear depth over the far plane; the far plane keeps the texture's clear value.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    mat4 kavri_WorldToCamera;
    vec4 _ZBufferParams;
};
layout(set = 0, binding = 2) uniform sampler2D _CameraDepthTexture;
layout(set = 0, binding = 3) uniform sampler2D _CameraGBufferTexture2;
layout(location = 0) out vec4 SV_Target0;
#include "DepthNormalsEncode.glsl"
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    float depth = texelFetch(_CameraDepthTexture, texel, 0).r;
    vec3 normal = texelFetch(_CameraGBufferTexture2, texel, 0).xyz * 2.0 - 1.0;
    vec3 view = mat3(kavri_WorldToCamera) * normal * vec3(1.0, 1.0, -1.0);
    float linear = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    SV_Target0 = depth < 1.0 ? EncodeDepthNormal(vec4(view, linear)) : vec4(0.5, 0.5, 1.0, 1.0);
}

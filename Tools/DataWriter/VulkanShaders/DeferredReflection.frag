#version 450
#extension GL_GOOGLE_include_directive : require
// The probe's reflection of the view ray, box-projected when the probe asks for it, at the
// smoothness's mip, scaled by the specular colour; its weight fades over the blend distance
// outside its box (the default reflection's box is infinite).
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    mat4 kavri_WorldToCamera;
    vec4 _ZBufferParams;
    vec4 _WorldSpaceCameraPos;
    vec4 kavri_SpecCube0_HDR;
    vec4 kavri_SpecCube0_BoxMin;
    vec4 kavri_SpecCube0_BoxMax;
    vec4 kavri_SpecCube0_ProbePosition;
    vec4 kavri_SpecCube1_ProbePosition;
};
#include "DeferredWorldPosition.glsl"
layout(set = 0, binding = 3) uniform sampler2D _CameraGBufferTexture1;
layout(set = 0, binding = 4) uniform sampler2D _CameraGBufferTexture2;
layout(set = 0, binding = 5) uniform samplerCube kavri_SpecCube0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 world = WorldPosition(texel);
    vec4 specular = texelFetch(_CameraGBufferTexture1, texel, 0);
    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, texel, 0).xyz * 2.0 - 1.0);
    vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);
    if (kavri_SpecCube0_ProbePosition.w > 0.0)
    {
        vec3 exit = mix(kavri_SpecCube0_BoxMin.xyz, kavri_SpecCube0_BoxMax.xyz, step(0.0, direction));
        vec3 t = (exit - world) / direction;
        direction = world + direction * min(min(t.x, t.y), t.z) - kavri_SpecCube0_ProbePosition.xyz;
    }
    vec4 probe = textureLod(kavri_SpecCube0, direction, (1.0 - specular.a) * 6.0);
    float scale = kavri_SpecCube0_HDR.x * (kavri_SpecCube0_HDR.w == 1.0 ? pow(probe.a, kavri_SpecCube0_HDR.y) : 1.0);
    vec3 outside = max(max(kavri_SpecCube0_BoxMin.xyz - world, world - kavri_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = clamp(1.0 - length(outside) / kavri_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(probe.rgb * scale * specular.rgb, weight);
}

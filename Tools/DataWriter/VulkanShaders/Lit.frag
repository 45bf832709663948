#version 450
#extension GL_GOOGLE_include_directive : require
// The forward base pass: the main light by its direction, plus the ambient of the object's probe.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
    vec4 _LightColor0;
    vec4 _WorldSpaceLightPos0;
    vec4 kavri_SHAr;
    vec4 kavri_SHAg;
    vec4 kavri_SHAb;
    vec4 kavri_SHBr;
    vec4 kavri_SHBg;
    vec4 kavri_SHBb;
    vec4 kavri_SHC;
};
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
#include "LitAmbient.glsl"
void main()
{
    vec3 n = normalize(vs_NORMAL0);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert + _Color.rgb * ShadeAmbient(n), 1.0);
}

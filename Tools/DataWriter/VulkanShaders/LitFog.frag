#version 450
#extension GL_GOOGLE_include_directive : require
// The forward base pass under linear fog: the lit colour blended towards the fog colour by the
// view depth (1 at the fog start, 0 at its end).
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
    vec4 kavri_FogColor;
    vec4 kavri_FogParams;
};
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 2) in float vs_FOG0;
layout(location = 0) out vec4 SV_Target0;
#include "LitAmbient.glsl"
void main()
{
    vec3 n = normalize(vs_NORMAL0);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
    vec3 color = _Color.rgb * _LightColor0.rgb * lambert + _Color.rgb * ShadeAmbient(n);
    float fog = clamp(vs_FOG0 * kavri_FogParams.z + kavri_FogParams.w, 0.0, 1.0);
    SV_Target0 = vec4(mix(kavri_FogColor.rgb, color, fog), 1.0);
}

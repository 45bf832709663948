#version 450
// One pixel light added: its colour, lit by the direction to its position, without attenuation.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
    vec4 _LightColor0;
    vec4 _WorldSpaceLightPos0;
};
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 1) in vec3 vs_POSITION0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(dot(normalize(vs_NORMAL0), towards), 0.0), 1.0);
}

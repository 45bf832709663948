#version 450
// The forward base pass: the main light by its direction, plus a fifth of the colour as ambient.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
    vec4 _LightColor0;
    vec4 _WorldSpaceLightPos0;
};
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float lambert = max(dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz), 0.0);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert + _Color.rgb * 0.2, 1.0);
}

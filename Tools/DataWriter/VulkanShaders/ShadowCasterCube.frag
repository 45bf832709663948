#version 450
// A point light's cube faces hold the distance from the light over its range, in every channel.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _LightPositionRange;
};
layout(location = 0) in vec3 vs_POSITION0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(length(vs_POSITION0 - _LightPositionRange.xyz) * _LightPositionRange.w);
}

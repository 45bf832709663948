#version 450
// The legacy deferred path's base pass: the world normal, no specular power.
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);
}

#version 450
// Per-instance matrices and colours in two arrays of 128 in the instancing block, indexed by the
// instance; positions leave in the device's clip convention (rows run down, depth from 1 to 0),
// as the device's own projection would put them.
layout(set = 0, binding = 0) uniform KavriInstancingData
{
    mat4 kavri_ObjectToWorldArray[128];
    vec4 _Color[128];
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec4 vs_COLOR0;
void main()
{
    vec4 p = kavri_ObjectToWorldArray[gl_InstanceIndex] * in_POSITION0;
    gl_Position = vec4(p.x, -p.y, 0.5 * (p.w - p.z), p.w);
    vs_COLOR0 = _Color[gl_InstanceIndex];
}

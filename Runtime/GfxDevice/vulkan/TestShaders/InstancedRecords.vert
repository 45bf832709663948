#version 450
// The same values as one array of per-instance records: the program factory sets its length to
// the instances one draw carries.
struct InstanceRecord
{
    mat4 kavri_ObjectToWorldArray;
    vec4 _Color;
};
layout(set = 0, binding = 0) uniform KavriInstancingData
{
    InstanceRecord KavriInstances[2];
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec4 vs_COLOR0;
void main()
{
    InstanceRecord r = KavriInstances[gl_InstanceIndex];
    vec4 p = r.kavri_ObjectToWorldArray * in_POSITION0;
    gl_Position = vec4(p.x, -p.y, 0.5 * (p.w - p.z), p.w);
    vs_COLOR0 = r._Color;
}

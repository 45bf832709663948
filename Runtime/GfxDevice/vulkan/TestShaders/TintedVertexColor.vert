#version 450
// Positions through the object-to-world matrix alone, into the device's clip convention; vertex
// colours times the value "_Tint".
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    vec4 _Tint;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 0) out vec4 vs_COLOR0;
void main()
{
    vec4 p = kavri_ObjectToWorld * in_POSITION0;
    gl_Position = vec4(p.x, -p.y, 0.5 * (p.w - p.z), p.w);
    vs_COLOR0 = in_COLOR0 * _Tint;
}

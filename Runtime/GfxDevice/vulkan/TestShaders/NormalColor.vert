#version 450
// Positions through the object-to-world matrix alone, into the device's clip convention; the
// colour shows the normal's direction (each component mapped from -1..1 to 0..1).
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec4 vs_COLOR0;
void main()
{
    vec4 p = kavri_ObjectToWorld * in_POSITION0;
    gl_Position = vec4(p.x, -p.y, 0.5 * (p.w - p.z), p.w);
    vs_COLOR0 = vec4(normalize(mat3(kavri_ObjectToWorld) * in_NORMAL0) * 0.5 + 0.5, 1.0);
}

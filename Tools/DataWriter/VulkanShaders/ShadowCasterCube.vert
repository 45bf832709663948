#version 450
// A point light's caster: the world position for the distance the fragment stage writes.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec3 vs_POSITION0;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_POSITION0 = world.xyz;
    gl_Position = kavri_MatrixVP * world;
}

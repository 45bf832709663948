#version 450
// The lit shader's vertex stage: world position and normal through the object matrix (scaled
// normals are normalised per pixel), and the view depth the fog reads.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_NORMAL0;
layout(location = 1) out vec3 vs_POSITION0;
layout(location = 2) out float vs_FOG0;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = mat3(kavri_ObjectToWorld) * in_NORMAL0;
    gl_Position = kavri_MatrixVP * world;
    vs_FOG0 = gl_Position.w;
}

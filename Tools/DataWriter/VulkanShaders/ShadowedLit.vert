#version 450
// The shadowed lit shader's vertex stage: the lit one's, with the clip position for the screen mask.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_NORMAL0;
layout(location = 1) out vec3 vs_POSITION0;
layout(location = 2) out vec4 vs_SCREEN0;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = mat3(kavri_ObjectToWorld) * in_NORMAL0;
    gl_Position = kavri_MatrixVP * world;
    vs_SCREEN0 = gl_Position;
}

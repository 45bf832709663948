#version 450
// The shadowed lit shader's caster: depth only, pushed away from the light, along the normal by
// bias z, then in clip space by bias x (whose sign already follows this device's reversed depth).
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
    vec4 kavri_LightShadowBias;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vec3 normal = normalize(mat3(kavri_ObjectToWorld) * in_NORMAL0);
    world.xyz -= normal * kavri_LightShadowBias.z;
    gl_Position = kavri_MatrixVP * world;
    gl_Position.z += kavri_LightShadowBias.x * gl_Position.w;
}

#version 450
// Light volumes are placed by the object matrix; a quad lies in the unit square of its orthographic
// projection and carries the world position of its viewport point as its normal. Either way the
// fragment gets the ray from the camera to the point it lies on.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
    vec4 _WorldSpaceCameraPos;
    float _LightAsQuad;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_TEXCOORD0;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kavri_MatrixVP * mix(world, vec4(in_POSITION0.xyz, 1.0), _LightAsQuad);
    vs_TEXCOORD0 = mix(world.xyz, in_NORMAL0, _LightAsQuad) - _WorldSpaceCameraPos.xyz;
}

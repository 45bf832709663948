#version 450
// The projector test shader's vertex stage: the receiver's position through its world matrix and
// the camera's view-projection, and the same object-space position through the projector's
// texture-space and depth matrices.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
    mat4 kavri_Projector;
    mat4 kavri_ProjectorClip;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec4 vs_TEXCOORD0;
layout(location = 1) out float vs_TEXCOORD1;
void main()
{
    vec4 position = vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = kavri_Projector * position;
    vs_TEXCOORD1 = (kavri_ProjectorClip * position).x;
    gl_Position = kavri_MatrixVP * (kavri_ObjectToWorld * position);
}

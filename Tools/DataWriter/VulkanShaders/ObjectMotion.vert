#version 450
// An object's motion: its position now through the non-jittered view-projection against last
// frame's position through last frame's matrices.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
    mat4 _NonJitteredVP;
    mat4 _PreviousVP;
    mat4 _PreviousM;
    float _MotionVectorDepthBias;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec4 vs_TEXCOORD0;
layout(location = 1) out vec4 vs_TEXCOORD1;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kavri_MatrixVP * world;
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_TEXCOORD0 = _NonJitteredVP * world;
    vs_TEXCOORD1 = _PreviousVP * (_PreviousM * vec4(in_POSITION0.xyz, 1.0));
}

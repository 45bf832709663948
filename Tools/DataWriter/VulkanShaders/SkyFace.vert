#version 450
// A sky mesh vertex through the object matrix (the sky's scale around the camera) and the
// view-projection.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
void main()
{
    gl_Position = kavri_MatrixVP * (kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}

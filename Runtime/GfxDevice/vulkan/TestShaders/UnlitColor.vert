#version 450
// Positions through the built-in object-to-world and view-projection matrices (the device's
// projection is already in its clip convention).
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

#version 450
// Canvas vertices are in root-canvas space, which the world matrix (camera and world canvases) or
// the overlay projection (overlay canvases) maps; the fragment gets the canvas-space position
// for the clip rectangle.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec4 vs_COLOR0;
layout(location = 1) out vec2 vs_TEXCOORD0;
layout(location = 2) out vec2 vs_TEXCOORD1;
void main()
{
    gl_Position = kavri_MatrixVP * (kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_POSITION0.xy;
}

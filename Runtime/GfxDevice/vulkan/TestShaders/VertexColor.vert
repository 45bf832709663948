#version 450
// Positions straight through into the device's clip convention, the vertex colour.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 0) out vec4 vs_COLOR0;
void main()
{
    gl_Position = vec4(in_POSITION0.x, -in_POSITION0.y, 0.5 - 0.5 * in_POSITION0.z, 1.0);
    vs_COLOR0 = in_COLOR0;
}

#version 450
// Positions straight through into the device's clip convention, with the first texture
// coordinate.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = vec4(in_POSITION0.x, -in_POSITION0.y, 0.5 - 0.5 * in_POSITION0.z, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}

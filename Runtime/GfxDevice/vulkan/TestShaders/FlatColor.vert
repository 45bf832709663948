#version 450
// Positions straight through into the device's clip convention (rows run down, depth reversed
// from 1 to 0), as the device's own projection would put them.
layout(location = 0) in vec4 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0.x, -in_POSITION0.y, 0.5 - 0.5 * in_POSITION0.z, 1.0);
}

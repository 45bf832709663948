#version 450
// Position and colour straight from the vertex streams, without transforms. Clip-space y is
// negated as the device's projection adjustment would, so the picture stands as on OpenGL.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 vertexColor;
layout(location = 0) out vec4 color;
void main()
{
    color = vertexColor;
    gl_Position = vec4(position.x, -position.y, position.z, 1.0);
}

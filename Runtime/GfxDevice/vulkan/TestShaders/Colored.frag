#version 450
// The interpolated vertex colour, each channel clamped to [0, 1].
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 result;
void main()
{
    vec4 c = color;
    for (int i = 0; i < 4; ++i)
        c[i] = clamp(c[i], 0.0, 1.0);
    result = c;
}

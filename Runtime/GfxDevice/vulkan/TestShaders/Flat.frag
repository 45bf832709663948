#version 450
// A constant buffer's colour.
layout(set = 0, binding = 0) uniform B
{
    vec4 c;
} b;
layout(location = 0) out vec4 o;
void main()
{
    o = b.c;
}

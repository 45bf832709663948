#version 450
// Colour chosen by two specialization constants, passed through identity transforms.
layout(constant_id = 0) const bool kRed = false;
layout(constant_id = 1) const bool kBlue = false;
layout(location = 0) out vec4 result;
vec4 Pass(vec4 c, mat4 m)
{
    return m * c * m;
}
void main()
{
    mat4 i = mat4(1.0);
    vec4 c = vec4(kRed ? 1.0 : 0.0, 0.0, kBlue ? 1.0 : 0.0, 1.0);
    result = Pass(Pass(Pass(c, i), i * i), transpose(i)).xyzw;
}

#version 450
// A fragment stage whose colour two boolean specialization constants choose, as expression
// variants of a program select them.
layout(constant_id = 0) const bool kRed = false;
layout(constant_id = 1) const bool kBlue = false;
layout(location = 0) out vec4 result;
void main()
{
    result = vec4(kRed ? 1.0 : 0.0, 0.0, kBlue ? 1.0 : 0.0, 1.0);
}

#version 450
// Casters write depth only; the colour is not read.
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}

#version 450
// Drawn for its depth and stencil only.
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}

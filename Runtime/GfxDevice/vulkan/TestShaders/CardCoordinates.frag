#version 450
// Red with the card's atlas coordinate in green and blue: where each texel of the card landed.
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0, vs_TEXCOORD0, 1.0);
}

#version 450
// The halo strip maps its disc's centre to (0.5, 0.5) and its rim to the unit square's edge: the
// glow falls off with the square of the distance from the centre, nothing beyond the rim.
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float glow = clamp(1.0 - 2.0 * length(vs_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);
    SV_Target0 = vs_COLOR0 * (glow * glow);
}

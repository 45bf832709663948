#version 450
// A conversion copies the top level only, whatever mips the source has.
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, 0.0);
}

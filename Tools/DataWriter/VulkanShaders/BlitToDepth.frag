#version 450
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
void main()
{
    gl_FragDepth = texture(_MainTex, vs_TEXCOORD0).r;
}

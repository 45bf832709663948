#version 450
// A depth texture read raw (comparisons off) into the red, green and blue of a colour target.
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vec3(texture(_MainTex, vs_TEXCOORD0).r), 1.0);
}

#version 450
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _value;
    float _Level;
};
layout(set = 0, binding = 2) uniform samplerCube _TexA;
layout(set = 0, binding = 3) uniform samplerCube _TexB;
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);
}

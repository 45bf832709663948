#version 450
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _Level;
};
layout(set = 0, binding = 2) uniform samplerCube _MainTex;
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level);
}

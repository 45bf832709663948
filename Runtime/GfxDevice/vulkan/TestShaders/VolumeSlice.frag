#version 450
// The volume "_MainTex" at the interpolated coordinate, at the depth "_Slice".x.
layout(set = 0, binding = 1) uniform sampler3D _MainTex;
layout(set = 0, binding = 2) uniform FragmentGlobals
{
    vec4 _Slice;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vec3(vs_TEXCOORD0, _Slice.x));
}

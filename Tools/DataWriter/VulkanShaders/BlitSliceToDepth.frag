#version 450
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _ArraySliceIndex;
};
layout(set = 0, binding = 2) uniform sampler2DArray _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
void main()
{
    gl_FragDepth = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex)).r;
}

#version 450
// One flat colour "_Color" from the fragment stage's block.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
};
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color;
}

// The lit shader's G-buffer: albedo, no specular colour, the world normal and the ambient the
// lights add onto (2^-ambient in the encoded LDR lighting buffer; as it is with KAVRI_HDR_ON).
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
};
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
void main()
{
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    vec3 ambient = _Color.rgb * 0.2;
#ifdef KAVRI_HDR_ON
    SV_Target3 = vec4(ambient, 1.0);
#else
    SV_Target3 = vec4(exp2(-ambient), 1.0);
#endif
}

#version 450
// The projector coordinates as colour: texture-space u and v in red and green, the depth between
// the projector's near and far planes in blue; nothing outside the projector's volume.
layout(location = 0) in vec4 vs_TEXCOORD0;
layout(location = 1) in float vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;
    if (vs_TEXCOORD0.w <= 0.0 || uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || vs_TEXCOORD1 < 0.0 || vs_TEXCOORD1 > 1.0)
        discard;
    SV_Target0 = vec4(uv, vs_TEXCOORD1, 1.0);
}

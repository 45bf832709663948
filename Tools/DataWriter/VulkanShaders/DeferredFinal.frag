#version 450
// The LDR lighting buffer decoded into the camera target.
layout(set = 0, binding = 2) uniform sampler2D _LightBuffer;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(-log2(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb), 1.0);
}

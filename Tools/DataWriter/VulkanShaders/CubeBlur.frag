#version 450
// A Gaussian-weighted square of (2 radius + 1)^2 taps in the plane across the direction, one tap
// per texel of the level read (_Texel is half a texel of the level drawn).
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _Level;
    float _Texel;
    float _Scale;
    float _Radius;
};
layout(set = 0, binding = 2) uniform samplerCube _MainTex;
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 d = normalize(vs_TEXCOORD0);
    vec3 up = abs(d.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 u = normalize(cross(up, d));
    vec3 v = cross(d, u);
    int r = int(_Radius);
    float spread = max(float(r * r), 1.0);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = -r; j <= r; ++j)
    {
        for (int i = -r; i <= r; ++i)
        {
            float w = exp(-float(i * i + j * j) / spread);
            vec3 tap = d + (float(i) * u + float(j) * v) * (_Texel * _Scale);
            sum += textureLod(_MainTex, tap, _Level) * w;
            total += w;
        }
    }
    SV_Target0 = sum / total;
}

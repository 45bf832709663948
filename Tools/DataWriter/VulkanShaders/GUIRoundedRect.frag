#version 450
// "_Rect" is (x, y, width, height) in GUI space, where y grows downward; the radii run top-left,
// top-right, bottom-right, bottom-left; the border widths left, top, right, bottom. Borders that
// meet in the middle fill the shape. Edges are covered by the pixel's distance to them.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _Rect[4];
    float _CornerRadiuses[4];
    float _BorderWidths[4];
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
float RoundedBoxDistance(vec2 p, vec2 centre, vec2 halfSize, float radius)
{
    vec2 q = abs(p - centre) - (halfSize - vec2(radius));
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - radius;
}
void main()
{
    vec2 p = vs_TEXCOORD1;
    vec2 origin = vec2(_Rect[0], _Rect[1]);
    vec2 size = vec2(_Rect[2], _Rect[3]);
    vec2 centre = origin + 0.5 * size;
    bool right = p.x >= centre.x;
    bool bottom = p.y >= centre.y;
    int corner = bottom ? (right ? 2 : 3) : (right ? 1 : 0);
    float radius = _CornerRadiuses[corner];
    float coverage = clamp(0.5 - RoundedBoxDistance(p, centre, 0.5 * size, radius), 0.0, 1.0);
    vec2 innerMin = origin + vec2(_BorderWidths[0], _BorderWidths[1]);
    vec2 innerMax = origin + size - vec2(_BorderWidths[2], _BorderWidths[3]);
    if (innerMax.x > innerMin.x && innerMax.y > innerMin.y)
    {
        float borderX = right ? _BorderWidths[2] : _BorderWidths[0];
        float borderY = bottom ? _BorderWidths[3] : _BorderWidths[1];
        vec2 innerHalf = 0.5 * (innerMax - innerMin);
        float innerRadius = min(max(radius - max(borderX, borderY), 0.0), min(innerHalf.x, innerHalf.y));
        float inner = RoundedBoxDistance(p, 0.5 * (innerMin + innerMax), innerHalf, innerRadius);
        coverage *= clamp(0.5 + inner, 0.0, 1.0);
    }
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    SV_Target0.a *= coverage;
}

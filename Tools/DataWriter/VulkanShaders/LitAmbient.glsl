// The ambient of the lit shader's base pass: the object's SH probe (the scene's ambient probe where
// no light probe applies) at the normal, in linear space, brought to the gamma space the project's
// scenes are drawn in.
float LinearToGamma(float v)
{
    if (v <= 0.0)
        return 0.0;
    if (v <= 0.0031308)
        return 12.92 * v;
    if (v < 1.0)
        return 1.055 * pow(v, 1.0 / 2.4) - 0.055;
    if (v == 1.0)
        return 1.0;
    return pow(v, 1.0 / 2.2);
}
vec3 ShadeAmbient(vec3 n)
{
    vec4 linear = vec4(n, 1.0);
    vec3 sh = vec3(dot(kavri_SHAr, linear), dot(kavri_SHAg, linear), dot(kavri_SHAb, linear));
    vec4 quadratic = n.xyzz * n.yzzx;
    sh += vec3(dot(kavri_SHBr, quadratic), dot(kavri_SHBg, quadratic), dot(kavri_SHBb, quadratic));
    sh += kavri_SHC.rgb * (n.x * n.x - n.y * n.y);
    return vec3(LinearToGamma(sh.r), LinearToGamma(sh.g), LinearToGamma(sh.b));
}

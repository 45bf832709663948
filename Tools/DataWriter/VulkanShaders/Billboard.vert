#version 450
// The billboard card (the OpenGL core form is Runtime/Effects/BillboardShaderSource.h): across along
// the view's tangent, up along world y from the asset's bottom, both scaled by the instance; the
// atlas image facing the view's yaw from the instance's own yaw.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_MatrixVP;
    vec4 kavri_BillboardTangent;
    vec4 kavri_BillboardCameraParams;
    vec4 kavri_BillboardInfo;
    vec4 kavri_BillboardSize;
    vec4 kavri_BillboardImageTexCoords[16];
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 4) in vec4 in_TEXCOORD1;
layout(location = 0) out vec2 vs_TEXCOORD0;
void main()
{
    vec3 across = kavri_BillboardTangent.xyz;
    float x = (in_TEXCOORD0.x - 0.5) * kavri_BillboardSize.x * in_TEXCOORD1.x;
    float y = (in_TEXCOORD0.y * kavri_BillboardSize.y + kavri_BillboardSize.z) * in_TEXCOORD1.y;
    gl_Position = kavri_MatrixVP * vec4(in_POSITION0.xyz + across * x + vec3(0.0, y, 0.0), 1.0);
    vec4 image = vec4(0.0, 0.0, 1.0, 1.0);
    if (kavri_BillboardInfo.x > 0.0)
    {
        float turn = mod(kavri_BillboardCameraParams.w - in_TEXCOORD1.z, 6.28318530718);
        int index = int(mod(floor(turn * kavri_BillboardInfo.y + 0.5), kavri_BillboardInfo.x));
        image = kavri_BillboardImageTexCoords[index];
    }
    vs_TEXCOORD0 = image.w < 0.0 ? image.xy + vec2(-image.z * in_TEXCOORD0.y, -image.w * in_TEXCOORD0.x) : image.xy + image.zw * in_TEXCOORD0;
}

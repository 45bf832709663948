// The billboard shader's GLSL stages, shared by the data builder's billboard shader and the device
// tests.
// The card is built from each vertex's instance position, card vertex (0..1 across and up the
// card), scale and yaw: across along the view's tangent ("kavri_BillboardTangent", or the direction
// to the camera's position with BILLBOARD_FACE_CAMERA_POS), up along world y from the asset's bottom;
// the atlas image is the one facing the view's yaw seen from the instance's own yaw.
#pragma once

#include <string>

// The stage bodies without their version line (the data builder's shader adds its own, OpenGL core
// or ES).
inline constexpr const char kBillboardVertexBody[] =
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "in vec4 in_TEXCOORD1;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "uniform vec4 kavri_BillboardTangent;\n"
    "uniform vec4 kavri_BillboardCameraParams;\n"
    "uniform vec4 kavri_BillboardInfo;\n"
    "uniform vec4 kavri_BillboardSize;\n"
    "uniform vec4 kavri_BillboardImageTexCoords[16];\n"
    "out vec2 vs_TEXCOORD0;\n"
    "void main()\n"
    "{\n"
    "    vec3 across = kavri_BillboardTangent.xyz;\n"
    "#ifdef BILLBOARD_FACE_CAMERA_POS\n"
    "    vec3 toCamera = kavri_BillboardCameraParams.xyz - in_POSITION0.xyz;\n"
    "    vec3 side = vec3(toCamera.z, 0.0, -toCamera.x);\n"
    "    if (dot(side, side) > 1e-8) across = normalize(side);\n"
    "#endif\n"
    "    float x = (in_TEXCOORD0.x - 0.5) * kavri_BillboardSize.x * in_TEXCOORD1.x;\n"
    "    float y = (in_TEXCOORD0.y * kavri_BillboardSize.y + kavri_BillboardSize.z) * in_TEXCOORD1.y;\n"
    "    vec4 world = vec4(in_POSITION0.xyz + across * x + vec3(0.0, y, 0.0), 1.0);\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
    "    vec4 image = vec4(0.0, 0.0, 1.0, 1.0);\n"
    "    if (kavri_BillboardInfo.x > 0.0)\n"
    "    {\n"
    "        float turn = mod(kavri_BillboardCameraParams.w - in_TEXCOORD1.z, 6.28318530718);\n"
    "        int index = int(mod(floor(turn * kavri_BillboardInfo.y + 0.5), kavri_BillboardInfo.x));\n"
    "        image = kavri_BillboardImageTexCoords[index];\n"
    "    }\n"
    // A rotated image (negative sizes) runs its axes swapped.
    "    vs_TEXCOORD0 = image.w < 0.0 ? image.xy + vec2(-image.z * in_TEXCOORD0.y, -image.w * in_TEXCOORD0.x)\n"
    "                                 : image.xy + image.zw * in_TEXCOORD0;\n"
    "}\n";
inline constexpr const char kBillboardFragmentBody[] =
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = texture(_MainTex, vs_TEXCOORD0);\n"
    // Cut-out cards: the atlas's clear texels leave the scene behind them.
    "    if (c.a < 0.5) discard;\n"
    "    SV_Target0 = c;\n"
    "}\n";

// The vertex half alone as a program's vertex stage, for programs that pair it with another
// fragment stage.
inline std::string BillboardVertexGLSL()
{
    return std::string("#ifdef VERTEX\n#version 150\n") + kBillboardVertexBody + "#endif\n";
}

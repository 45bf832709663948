// The hidden built-in blit, depth-normals, GUI, lens-flare and halo shaders: GLSL, parsed forms and
// Shader objects.
#include "Tools/DataWriter/HiddenShaders.h"

#include "Tools/DataWriter/DeferredShaders.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <string>

// Builds the hidden shaders from the GLSL texts and Vulkan program descriptions kept here.
// Describe matches a name to a table row or a builder, which fills a HiddenShaderSource with the
// parsed form and the program variants; names it does not know go on to the deferred shaders.
// MakeHiddenShaderData turns the result into a Shader object, while GetHiddenShaderPrograms
// returns the same variants as one flat list. The entries of the passes list must stay in the
// order of the sub-shaders, and the two blit tables in the engine's blit order. The copy-depth,
// copy-with-depth and compositing shaders have their own functions and are not reached through
// Describe.
const char kDepthNormalsShaderName[] = "Hidden/Internal-DepthNormalsTexture";
const char kGUITextureShaderName[] = "Hidden/Internal-GUITexture";
const char kGUIRoundedRectShaderName[] = "Hidden/Internal-GUIRoundedRect";
const char kGUITextureBlitShaderName[] = "Hidden/Internal-GUITextureBlit";
const char kGUITextureClipShaderName[] = "Hidden/Internal-GUITextureClip";
const char kGUITextureClipTextShaderName[] = "Hidden/Internal-GUITextureClipText";
const char kLensFlareShaderName[] = "Hidden/Internal-Flare";
const char kLightHaloShaderName[] = "Hidden/Internal-Halo";

namespace
{
    // Blend factors, compare functions and cull modes as the pass state stores them.
    constexpr float kFactorOne = 1.0f, kFactorSrcAlpha = 5.0f, kFactorOneMinusSrcAlpha = 10.0f;
    constexpr float kCompareLessEqual = 4.0f;
    constexpr float kCullBack = 2.0f;

    // The blit quad lies in the unit square of the blit's orthographic projection; the object
    // matrix is whatever the last draw left, so only view and projection apply.
    const char kBlitVertex[] =
        "in vec4 in_POSITION0;\n"
        "in vec2 in_TEXCOORD0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "uniform vec4 _MainTex_ST;\n"
        "out vec2 vs_TEXCOORD0;\n"
        "void main() {\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
        "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
        "}\n";

    const char kBlitCopyFragment[] =
        "uniform sampler2D _MainTex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0); }\n";

    // The depth goes two ways: into the depth buffer through gl_FragDepth and into all four colour
    // channels. The first needs depth writes switched on, which this shader's row in kBlitSources
    // asks for.
    const char kBlitCopyDepthFragment[] =
        "uniform sampler2D _MainTex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    float depth = texture(_MainTex, vs_TEXCOORD0).r;\n"
        "    gl_FragDepth = depth;\n"
        "    SV_Target0 = vec4(depth);\n"
        "}\n";

    // A conversion copies the top level only, whatever mips the source has.
    const char kConvertTextureFragment[] =
        "uniform sampler2D _MainTex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, 0.0); }\n";

    // The slice arrives as a float because it is the third texture coordinate. An array lookup
    // rounds it to the nearest layer and clamps it to the layers that exist.
    const char kBlitSliceFragment[] =
        "uniform sampler2DArray _MainTex;\n"
        "uniform float _ArraySliceIndex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex)); }\n";

    // No colour output is declared, so the colour a target would receive is undefined. The row in
    // kBlitSources therefore says that colour is not written, and DescribeBlitShader masks the
    // colour channels off.
    const char kBlitToDepthFragment[] =
        "uniform sampler2D _MainTex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "void main() { gl_FragDepth = texture(_MainTex, vs_TEXCOORD0).r; }\n";

    // A multisampled texture cannot be sampled with filtering, so the coordinate is turned into a
    // texel index. The clamp matters at the far edge: with a width of 256 a coordinate of 1.0
    // gives 256, which becomes 255. Only sample 0 is read; the other samples are not averaged in.
    const char kBlitToDepthMSAAFragment[] =
        "uniform sampler2DMS _MainTex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "void main() {\n"
        "    ivec2 size = textureSize(_MainTex);\n"
        "    ivec2 texel = clamp(ivec2(vs_TEXCOORD0 * vec2(size)), ivec2(0), size - ivec2(1));\n"
        "    gl_FragDepth = texelFetch(_MainTex, texel, 0).r;\n"
        "}\n";

    const char kBlitSliceToDepthFragment[] =
        "uniform sampler2DArray _MainTex;\n"
        "uniform float _ArraySliceIndex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "void main() { gl_FragDepth = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex)).r; }\n";

    // The size of an array texture has a third component, the layer count, hence the .xy. The
    // slice is cut to an integer here, whereas the filtered array lookup rounds it: 1.9 fetches
    // layer 1 here but would sample layer 2 there. Callers should pass whole numbers.
    const char kBlitSliceToDepthMSAAFragment[] =
        "uniform sampler2DMSArray _MainTex;\n"
        "uniform float _ArraySliceIndex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "void main() {\n"
        "    ivec2 size = textureSize(_MainTex).xy;\n"
        "    ivec2 texel = clamp(ivec2(vs_TEXCOORD0 * vec2(size)), ivec2(0), size - ivec2(1));\n"
        "    gl_FragDepth = texelFetch(_MainTex, ivec3(texel, int(_ArraySliceIndex)), 0).r;\n"
        "}\n";

    // The normal reaches view space through the inverse transpose of the object matrix (a row
    // vector times the world-to-object matrix); the depth is linear, 0 at the eye, 1 at the far
    // plane.
#define KAVRI_DEPTH_NORMALS_VERTEX_HEAD \
    "in vec4 in_POSITION0;\n" \
    "in vec3 in_NORMAL0;\n" \
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n" \
    "uniform vec4 hlslcc_mtx4x4kavri_WorldToObject[4];\n" \
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixV[4];\n" \
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n" \
    "uniform vec4 _ProjectionParams;\n" \
    "out vec4 vs_TEXCOORD0;\n" \
    "void ViewNormalAndDepth() {\n" \
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n" \
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3] * in_POSITION0.w;\n" \
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n" \
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n" \
    "    float viewZ = hlslcc_mtx4x4kavri_MatrixV[0].z * world.x + hlslcc_mtx4x4kavri_MatrixV[1].z * world.y +\n" \
    "        hlslcc_mtx4x4kavri_MatrixV[2].z * world.z + hlslcc_mtx4x4kavri_MatrixV[3].z * world.w;\n" \
    "    vec3 worldNormal = vec3(dot(in_NORMAL0, hlslcc_mtx4x4kavri_WorldToObject[0].xyz),\n" \
    "        dot(in_NORMAL0, hlslcc_mtx4x4kavri_WorldToObject[1].xyz), dot(in_NORMAL0, hlslcc_mtx4x4kavri_WorldToObject[2].xyz));\n" \
    "    vec3 viewNormal = hlslcc_mtx4x4kavri_MatrixV[0].xyz * worldNormal.x + hlslcc_mtx4x4kavri_MatrixV[1].xyz * worldNormal.y +\n" \
    "        hlslcc_mtx4x4kavri_MatrixV[2].xyz * worldNormal.z;\n" \
    "    vs_TEXCOORD0 = vec4(normalize(viewNormal), -viewZ * _ProjectionParams.w);\n" \
    "}\n"

    // The shared head declares the inputs, the uniforms and ViewNormalAndDepth but no main, so
    // that each vertex shader can add its own. The view looks down negative z, so the head negates
    // the view-space z before scaling it to a depth.
    const char kDepthNormalsVertex[] = KAVRI_DEPTH_NORMALS_VERTEX_HEAD "void main() { ViewNormalAndDepth(); }\n";

    // The extra declarations follow the head's function, which GLSL allows at global scope. The
    // texture coordinate leaves in vs_TEXCOORD1, since vs_TEXCOORD0 already carries the normal and
    // the depth.
    const char kDepthNormalsCutoutVertex[] = KAVRI_DEPTH_NORMALS_VERTEX_HEAD
        "in vec2 in_TEXCOORD0;\n"
        "uniform vec4 _MainTex_ST;\n"
        "out vec2 vs_TEXCOORD1;\n"
        "void main() {\n"
        "    ViewNormalAndDepth();\n"
        "    vs_TEXCOORD1 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
        "}\n";
#undef KAVRI_DEPTH_NORMALS_VERTEX_HEAD

    // The normal's stereographic projection, scaled into [0, 1], in red and green; the depth in
    // two bytes' worth of precision in blue and alpha.
#define KAVRI_DEPTH_NORMALS_ENCODE \
    "vec4 EncodeDepthNormal(vec4 normalDepth) {\n" \
    "    vec3 n = normalize(normalDepth.xyz);\n" \
    "    vec2 stereo = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n" \
    "    vec2 depth = fract(vec2(1.0, 255.0) * clamp(normalDepth.w, 0.0, 1.0));\n" \
    "    depth.x -= depth.y * (1.0 / 255.0);\n" \
    "    return vec4(stereo, depth);\n" \
    "}\n"

    // The encoder normalizes again because interpolation shortens the normal. A normal facing the
    // camera, (0, 0, 1), encodes as (0.5, 0.5). A depth of 0.5 gives fractions 0.5 and 0.5 (from
    // 127.5); taking 0.5 / 255 off the first leaves about 0.498, and a reader gets 0.5 back as the
    // first plus the second divided by 255.
    const char kDepthNormalsFragment[] =
        "in vec4 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n" KAVRI_DEPTH_NORMALS_ENCODE
        "void main() { SV_Target0 = EncodeDepthNormal(vs_TEXCOORD0); }\n";

    // The alpha test runs first and discards a fragment before anything is encoded, so holes leave
    // neither colour nor depth. The comparison is strict: an alpha equal to _Cutoff is kept.
    const char kDepthNormalsCutoutFragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform vec4 _Color;\n"
        "uniform float _Cutoff;\n"
        "in vec4 vs_TEXCOORD0;\n"
        "in vec2 vs_TEXCOORD1;\n"
        "out vec4 SV_Target0;\n" KAVRI_DEPTH_NORMALS_ENCODE
        "void main() {\n"
        "    if (texture(_MainTex, vs_TEXCOORD1).a * _Color.a < _Cutoff)\n"
        "        discard;\n"
        "    SV_Target0 = EncodeDepthNormal(vs_TEXCOORD0);\n"
        "}\n";
}

// The encoder by itself, for use in another shader's text that must pack depth and normals the
// same way. It has to stay above the #undef, as the macro is expanded here.
const char kDepthNormalsEncodeText[] = KAVRI_DEPTH_NORMALS_ENCODE;
#undef KAVRI_DEPTH_NORMALS_ENCODE

namespace
{

    // GUI vertices are in GUI space, which the caller's matrices map; the fragment also gets the
    // GUI-space position for the rounded-rect shape.
    const char kGUIVertex[] =
        "in vec4 in_POSITION0;\n"
        "in vec4 in_COLOR0;\n"
        "in vec2 in_TEXCOORD0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "uniform vec4 _MainTex_ST;\n"
        "out vec4 vs_COLOR0;\n"
        "out vec2 vs_TEXCOORD0;\n"
        "out vec2 vs_TEXCOORD1;\n"
        "void main() {\n"
        "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
        "    vs_COLOR0 = in_COLOR0;\n"
        "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
        "    vs_TEXCOORD1 = in_POSITION0.xy;\n"
        "}\n";

    // The second coordinate is not used here. It is declared because kGUIVertex, which the
    // rounded-rect shader shares, writes it.
    const char kGUITextureFragment[] =
        "uniform sampler2D _MainTex;\n"
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "in vec2 vs_TEXCOORD1;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0; }\n";

    // The clipping GUI shaders: the clip matrix maps the position after the object matrix (the
    // clip's own space) onto the opaque interior of the global "_GUIClipTexture", so whatever
    // lies outside the clip rect gets zero alpha.
    const char kGUIClipVertex[] =
        "in vec4 in_POSITION0;\n"
        "in vec4 in_COLOR0;\n"
        "in vec2 in_TEXCOORD0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "uniform vec4 hlslcc_mtx4x4kavri_GUIClipTextureMatrix[4];\n"
        "uniform vec4 _MainTex_ST;\n"
        "out vec4 vs_COLOR0;\n"
        "out vec2 vs_TEXCOORD0;\n"
        "out vec2 vs_TEXCOORD1;\n"
        "void main() {\n"
        "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
        "    vs_COLOR0 = in_COLOR0;\n"
        "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
        "    vs_TEXCOORD1 = (hlslcc_mtx4x4kavri_GUIClipTextureMatrix[0] * world.x + hlslcc_mtx4x4kavri_GUIClipTextureMatrix[1] * world.y +\n"
        "        hlslcc_mtx4x4kavri_GUIClipTextureMatrix[3]).xy;\n"
        "}\n";

    // Only the alpha is scaled by the clip texture, because the pass blends by source alpha: where
    // the clip alpha is 0 the target's colour stays as it was.
    const char kGUITextureClipFragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform sampler2D _GUIClipTexture;\n"
        "uniform vec4 _Color;\n"
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "in vec2 vs_TEXCOORD1;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;\n"
        "    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;\n"
        "    SV_Target0 = color;\n"
        "}\n";

    // The texture gives only glyph coverage, through its alpha; the colour is the vertex colour
    // times _Color. With a tint alpha of 1, a coverage of 0.5 and a clip alpha of 0.5 the result
    // is 0.25.
    const char kGUITextureClipTextFragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform sampler2D _GUIClipTexture;\n"
        "uniform vec4 _Color;\n"
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "in vec2 vs_TEXCOORD1;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec4 tint = vs_COLOR0 * _Color;\n"
        "    SV_Target0 = vec4(tint.rgb, tint.a * texture(_MainTex, vs_TEXCOORD0).a * texture(_GUIClipTexture, vs_TEXCOORD1).a);\n"
        "}\n";

    // The same clipping without the _Color factor, so this shader declares no such property and
    // its Vulkan program has no fragment block.
    const char kGUITextureBlitFragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform sampler2D _GUIClipTexture;\n"
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "in vec2 vs_TEXCOORD1;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n"
        "    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;\n"
        "    SV_Target0 = color;\n"
        "}\n";

    // "_Rect" is (x, y, width, height) in GUI space, where y grows downward; the radii run
    // top-left, top-right, bottom-right, bottom-left; the border widths left, top, right, bottom.
    // Borders that meet in the middle (as (width, height, width, height) does) fill the shape.
    // Edges are covered by the pixel's distance to them, so they blend smoothly.
    const char kGUIRoundedRectFragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform float _Rect[4];\n"
        "uniform float _CornerRadiuses[4];\n"
        "uniform float _BorderWidths[4];\n"
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "in vec2 vs_TEXCOORD1;\n"
        "out vec4 SV_Target0;\n"
        "float RoundedBoxDistance(vec2 p, vec2 centre, vec2 halfSize, float radius) {\n"
        "    vec2 q = abs(p - centre) - (halfSize - vec2(radius));\n"
        "    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - radius;\n"
        "}\n"
        "void main() {\n"
        "    vec2 p = vs_TEXCOORD1;\n"
        "    vec2 origin = vec2(_Rect[0], _Rect[1]);\n"
        "    vec2 size = vec2(_Rect[2], _Rect[3]);\n"
        "    vec2 centre = origin + 0.5 * size;\n"
        "    bool right = p.x >= centre.x;\n"
        "    bool bottom = p.y >= centre.y;\n"
        "    int corner = bottom ? (right ? 2 : 3) : (right ? 1 : 0);\n"
        "    float radius = _CornerRadiuses[corner];\n"
        "    float coverage = clamp(0.5 - RoundedBoxDistance(p, centre, 0.5 * size, radius), 0.0, 1.0);\n"
        "    vec2 innerMin = origin + vec2(_BorderWidths[0], _BorderWidths[1]);\n"
        "    vec2 innerMax = origin + size - vec2(_BorderWidths[2], _BorderWidths[3]);\n"
        "    if (innerMax.x > innerMin.x && innerMax.y > innerMin.y) {\n"
        "        float borderX = right ? _BorderWidths[2] : _BorderWidths[0];\n"
        "        float borderY = bottom ? _BorderWidths[3] : _BorderWidths[1];\n"
        "        vec2 innerHalf = 0.5 * (innerMax - innerMin);\n"
        "        float innerRadius = min(max(radius - max(borderX, borderY), 0.0), min(innerHalf.x, innerHalf.y));\n"
        "        float inner = RoundedBoxDistance(p, 0.5 * (innerMin + innerMax), innerHalf, innerRadius);\n"
        "        coverage *= clamp(0.5 + inner, 0.0, 1.0);\n"
        "    }\n"
        "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n"
        "    SV_Target0.a *= coverage;\n"
        "}\n";

    // Flare and halo vertices are in camera space (the drawing sets an identity view and object
    // matrix).
    const char kFlareVertex[] =
        "in vec4 in_POSITION0;\n"
        "in vec4 in_COLOR0;\n"
        "in vec2 in_TEXCOORD0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "out vec4 vs_COLOR0;\n"
        "out vec2 vs_TEXCOORD0;\n"
        "void main() {\n"
        "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
        "    vs_COLOR0 = in_COLOR0;\n"
        "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
        "}\n";

    // The pass adds its output to the target, so a black texel leaves the colour behind it
    // unchanged and the flare texture needs no alpha to shape it.
    const char kFlareFragment[] =
        "uniform sampler2D _FlareTexture;\n"
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texture(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0; }\n";

    // The halo strip maps its disc's centre to (0.5, 0.5) and its rim to the unit square's edge:
    // the glow falls off with the square of the distance from the centre, nothing beyond the rim.
    const char kHaloFragment[] =
        "in vec4 vs_COLOR0;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    float glow = clamp(1.0 - 2.0 * length(vs_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);\n"
        "    SV_Target0 = vs_COLOR0 * (glow * glow);\n"
        "}\n";

    // The Vulkan forms (Tools/DataWriter/VulkanShaders/): the vertex stage's uniform block at
    // binding 0, the fragment stage's at 1, the texture at 2, all in set 0.
    constexpr uint32_t kVertexBlock = VulkanBindingWord(0, 0, 1);
    // The last argument of VulkanBindingWord tells the stages apart: 1 on the vertex block, 2 on
    // whatever the fragment stage reads.
    constexpr uint32_t kFragmentBlock = VulkanBindingWord(0, 1, 2);
    constexpr uint32_t kFragmentTexture = VulkanBindingWord(0, 2, 2);
    // One bit per vertex input. Each program's mask has to name the inputs its vertex shader
    // declares; the GUI mask, for instance, is 1 + 4 + 8 = 13.
    constexpr uint32_t kChannelPosition = 1u << 0, kChannelNormal = 1u << 1, kChannelColor = 1u << 2, kChannelTexCoord0 = 1u << 3;

    // Describes a 4 by 4 matrix at a byte offset. It takes 64 bytes, so the value after a matrix
    // at 0 starts at 64.
    VulkanProgramValue Matrix(const char* name, int32_t offset)
    {
        return {name, offset, 4, 4};
    }

    // The matrix fills bytes 0 to 63 and the scale and offset vector bytes 64 to 79, 80 in all.
    // The object matrix is absent because kBlitVertex does not use it.
    const VulkanProgramBuffer kBlitVertexBlock = {"VertexGlobals", 80, kVertexBlock, {Matrix("kavri_MatrixVP", 0), {"_MainTex_ST", 64, 4}}};
    // One 4-byte float in a block of 16, since uniform block sizes are rounded up to 16 bytes.
    const VulkanProgramBuffer kSliceBlock = {"FragmentGlobals", 16, kFragmentBlock, {{"_ArraySliceIndex", 0, 1}}};

    // Describes one blit's Vulkan program: the shared vertex stage with the given fragment module.
    // The slice block is added just for array textures, the sources whose fragments read
    // _ArraySliceIndex. It runs while kBlitPrograms is initialized, and constants of one source
    // file are initialized from top to bottom, so the two blocks it copies must stay defined above
    // that table.
    VulkanPassProgram BlitProgram(const char* fragment, int32_t texDim, bool multisampled)
    {
        VulkanPassProgram program{"Blit_vert_plain", fragment, kChannelPosition | kChannelTexCoord0, {kBlitVertexBlock},
            {{"_MainTex", kFragmentTexture, texDim, multisampled}}};
        if (texDim == kTexDim2DArray)
            program.buffers.push_back(kSliceBlock);
        return program;
    }

    // In the engine's blit-table order.
    const VulkanPassProgram kBlitPrograms[kBlitMaterialCount] = {
        BlitProgram("BlitCopy_frag_plain", kTexDim2D, false),
        BlitProgram("BlitSlice_frag_plain", kTexDim2DArray, false),
        BlitProgram("BlitCopyDepth_frag_plain", kTexDim2D, false),
        BlitProgram("ConvertTexture_frag_plain", kTexDim2D, false),
        BlitProgram("BlitToDepth_frag_plain", kTexDim2D, false),
        BlitProgram("BlitToDepthMSAA_frag_plain", kTexDim2D, true),
        BlitProgram("BlitSliceToDepth_frag_plain", kTexDim2DArray, false),
        BlitProgram("BlitSliceToDepthMSAA_frag_plain", kTexDim2DArray, true),
    };

    // Lays out the block for both depth-normals vertex shaders. Four matrices take 4 * 64 = 256
    // bytes and _ProjectionParams brings it to 272; the cutout form appends _MainTex_ST at 272,
    // which makes 288. The size and the appended value depend on the same flag and have to change
    // together.
    VulkanProgramBuffer DepthNormalsVertexBlock(bool cutout)
    {
        VulkanProgramBuffer block = {"VertexGlobals", cutout ? 288 : 272, kVertexBlock,
            {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_WorldToObject", 64), Matrix("kavri_MatrixV", 128), Matrix("kavri_MatrixVP", 192),
                {"_ProjectionParams", 256, 4}}};
        if (cutout)
            block.values.push_back({"_MainTex_ST", 272, 4});
        return block;
    }

    const VulkanPassProgram kDepthNormalsProgram = {"DepthNormals_vert_plain", "DepthNormals_frag_plain", kChannelPosition | kChannelNormal,
        {DepthNormalsVertexBlock(false)}, {}};
    // _Color fills the first 16 bytes of the fragment block and _Cutoff starts at 16; the size is
    // then rounded up from 20 to 32. The texture coordinate joins the channels because the alpha
    // test samples the texture.
    const VulkanPassProgram kDepthNormalsCutoutProgram = {"DepthNormalsCutout_vert_plain", "DepthNormalsCutout_frag_plain",
        kChannelPosition | kChannelNormal | kChannelTexCoord0,
        {DepthNormalsVertexBlock(true), {"FragmentGlobals", 32, kFragmentBlock, {{"_Color", 0, 4}, {"_Cutoff", 16, 1}}}},
        {{"_MainTex", kFragmentTexture, kTexDim2D}}};

    // Two matrices and one vector: 64 + 64 + 16 = 144 bytes. Both unclipped GUI programs use this
    // block.
    const VulkanProgramBuffer kGUIVertexBlock = {"VertexGlobals", 144, kVertexBlock,
        {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_MatrixVP", 64), {"_MainTex_ST", 128, 4}}};
    constexpr uint32_t kGUIChannels = kChannelPosition | kChannelColor | kChannelTexCoord0;
    // The fragment stage reads no uniforms, so binding 1 stays empty while the texture keeps
    // binding 2.
    const VulkanPassProgram kGUITextureProgram = {"GUI_vert_plain", "GUITexture_frag_plain", kGUIChannels, {kGUIVertexBlock},
        {{"_MainTex", kFragmentTexture, kTexDim2D}}};
    // Float arrays in a uniform block step 16 bytes an element.
    const VulkanPassProgram kGUIRoundedRectProgram = {"GUI_vert_plain", "GUIRoundedRect_frag_plain", kGUIChannels,
        {kGUIVertexBlock,
            {"FragmentGlobals", 192, kFragmentBlock, {{"_Rect", 0, 1, 0, 4}, {"_CornerRadiuses", 64, 1, 0, 4}, {"_BorderWidths", 128, 1, 0, 4}}}},
        {{"_MainTex", kFragmentTexture, kTexDim2D}}};

    // This extends the plain GUI block: the clip matrix follows _MainTex_ST at 128 + 16 = 144 and
    // ends at 208. The first three values keep their offsets.
    const VulkanProgramBuffer kGUIClipVertexBlock = {"VertexGlobals", 208, kVertexBlock,
        {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_MatrixVP", 64), {"_MainTex_ST", 128, 4}, Matrix("kavri_GUIClipTextureMatrix", 144)}};
    // Binding 3, because _MainTex already holds 2 in each program that uses the clip texture.
    const VulkanProgramTexture kGUIClipTextureBinding = {"_GUIClipTexture", VulkanBindingWord(0, 3, 2), kTexDim2D};
    const VulkanProgramBuffer kGUIColorBlock = {"FragmentGlobals", 16, kFragmentBlock, {{"_Color", 0, 4}}};
    const VulkanPassProgram kGUITextureClipProgram = {"GUIClip_vert_plain", "GUITextureClip_frag_plain", kGUIChannels,
        {kGUIClipVertexBlock, kGUIColorBlock}, {{"_MainTex", kFragmentTexture, kTexDim2D}, kGUIClipTextureBinding}};
    const VulkanPassProgram kGUITextureClipTextProgram = {"GUIClip_vert_plain", "GUITextureClipText_frag_plain", kGUIChannels,
        {kGUIClipVertexBlock, kGUIColorBlock}, {{"_MainTex", kFragmentTexture, kTexDim2D}, kGUIClipTextureBinding}};
    // Unlike the two programs above it has no colour block, since its fragment stage reads no
    // _Color.
    const VulkanPassProgram kGUITextureBlitProgram = {"GUIClip_vert_plain", "GUITextureBlit_frag_plain", kGUIChannels,
        {kGUIClipVertexBlock}, {{"_MainTex", kFragmentTexture, kTexDim2D}, kGUIClipTextureBinding}};

    // There is no _MainTex_ST here: the flare vertex shader passes its texture coordinates through
    // unscaled. The halo program shares the block along with the vertex stage.
    const VulkanProgramBuffer kFlareVertexBlock = {"VertexGlobals", 128, kVertexBlock, {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_MatrixVP", 64)}};
    const VulkanPassProgram kFlareProgram = {"Flare_vert_plain", "Flare_frag_plain", kGUIChannels, {kFlareVertexBlock},
        {{"_FlareTexture", kFragmentTexture, kTexDim2D}}};
    // No texture is listed because the halo's glow is computed from the texture coordinate alone.
    const VulkanPassProgram kHaloProgram = {"Flare_vert_plain", "Halo_frag_plain", kGUIChannels, {kFlareVertexBlock}, {}};

    // One row of the blit table: the fragment text and what its pass needs around it.
    // DescribeBlitShader turns the two write flags into pass state and the texture dimension into
    // properties. A row must agree with the entry of the same index in kBlitPrograms, as Describe
    // picks both with one index.
    struct BlitShaderSource
    {
        const char* fragment;
        int32_t texDim;
        bool writesColor;
        bool writesDepth;
        // The lowest GLSL ES version that has the sampler the fragment uses: 300 for ordinary and
        // array textures, 310 for multisampled ones and 320 for multisampled arrays.
        int esVersion;
    };

    // In the engine's blit-table order.
    const BlitShaderSource kBlitSources[kBlitMaterialCount] = {
        {kBlitCopyFragment, kTexDim2D, true, false, 300},
        {kBlitSliceFragment, kTexDim2DArray, true, false, 300},
        {kBlitCopyDepthFragment, kTexDim2D, true, true, 300},
        {kConvertTextureFragment, kTexDim2D, true, false, 300},
        {kBlitToDepthFragment, kTexDim2D, false, true, 300},
        {kBlitToDepthMSAAFragment, kTexDim2D, false, true, 310},
        {kBlitSliceToDepthFragment, kTexDim2DArray, false, true, 300},
        {kBlitSliceToDepthMSAAFragment, kTexDim2DArray, false, true, 320},
    };

    // Each pass's variants, in sub-shader order.
    struct HiddenShaderSource
    {
        SerializedShader parsed;
        std::vector<std::vector<GLSLPassText>> passes;
    };
    // Declared ahead because Describe calls it, while its body comes after the shadow texts and
    // Vulkan tables it uses.
    HiddenShaderSource DescribeScreenSpaceShadowsShader();

    // Appends a sub-shader holding the one given pass. A null render type leaves it without tags.
    // The pass is copied, so a caller can add the same one twice, as the depth-normals and shadow
    // shaders do. The sub-shaders keep the order of the calls, and the program lists have to
    // follow that order.
    void AddSubShader(SerializedShader& shader, SerializedPass pass, const char* renderType)
    {
        SerializedSubShader subShader;
        if (renderType != nullptr)
            subShader.m_Tags.tags.emplace(GetOrCreateShaderTagID(EngineString("RenderType", kMemTempAlloc)),
                GetOrCreateShaderTagID(EngineString(renderType, kMemTempAlloc)));
        subShader.m_Passes.push_back(pass);
        shader.m_SubShaders.push_back(subShader);
    }

    void SetBlend(SerializedShaderState& state, float source, float destination)
    {
        state.rtBlend[0].srcBlend = MakeShaderValue(source);
        state.rtBlend[0].destBlend = MakeShaderValue(destination);
        // For alpha a source-alpha factor is replaced by one, so that the target's alpha gathers
        // coverage: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75 rather than 0.5. Any other
        // source factor is used for alpha as it is.
        state.rtBlend[0].srcBlendAlpha = MakeShaderValue(source == kFactorSrcAlpha ? kFactorOne : source);
        state.rtBlend[0].destBlendAlpha = MakeShaderValue(destination);
    }

    // Builds one blit shader from its table row. The pass text takes the address of the Vulkan
    // program, so the argument has to outlive the result; Describe passes an element of the
    // constant table, never a temporary.
    HiddenShaderSource DescribeBlitShader(const char* name, const BlitShaderSource& source, const VulkanPassProgram& vulkan)
    {
        HiddenShaderSource result;
        SerializedShader& shader = result.parsed;
        shader.m_Name = name;
        // The property carries the row's texture dimension, so that an array source is declared as
        // an array and not as a plain 2D texture.
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_MainTex", kSerializedPropertyTexture, source.texDim));
        // The same condition as in BlitProgram, which keeps the property and the Vulkan slice
        // block present together or absent together.
        if (source.texDim == kTexDim2DArray)
            shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_ArraySliceIndex", kSerializedPropertyFloat));
        SerializedPass pass;
        pass.m_State = MakeOverlayPassState("Blit");
        // Without depth writes the value the fragment puts in gl_FragDepth would never reach the
        // depth buffer.
        if (source.writesDepth)
            pass.m_State.zWrite = MakeShaderValue(1.0f);
        // A mask of 0 blocks all colour channels for the fragments that declare no colour output.
        // The copy-depth blit writes both colour and depth, so it takes the branch above but not
        // this one.
        if (!source.writesColor)
            pass.m_State.rtBlend[0].colMask = MakeShaderValue(0.0f);
        AddSubShader(shader, pass, nullptr);
        result.passes = {{GLSLPassText{kBlitVertex, source.fragment, source.esVersion, &vulkan}}};
        return result;
    }

    // Builds a shader with two sub-shaders that share one pass state and differ in their render
    // type tag and programs: the opaque one ignores the texture, the cutout one tests its alpha.
    HiddenShaderSource DescribeDepthNormalsShader()
    {
        HiddenShaderSource result;
        SerializedShader& shader = result.parsed;
        shader.m_Name = kDepthNormalsShaderName;
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_MainTex", kSerializedPropertyTexture));
        // Slot 0 holds the default cutoff of 0.5 and slot 2 the top of the range, 1; slot 1 stays
        // as MakeShaderProperty left it.
        SerializedProperty cutoff = MakeShaderProperty("_Cutoff", kSerializedPropertyRange);
        cutoff.m_DefValue[0] = 0.5f;
        cutoff.m_DefValue[2] = 1.0f;
        shader.m_PropInfo.m_Props.push_back(cutoff);
        // White by default, so a material without its own _Color leaves the texture's alpha as it
        // is in the cutout test.
        SerializedProperty color = MakeShaderProperty("_Color", kSerializedPropertyColor);
        for (float& value : color.m_DefValue)
            value = 1.0f;
        shader.m_PropInfo.m_Props.push_back(color);
        SerializedPass pass;
        // This pass draws scene meshes and not a screen quad, so the overlay state's depth and
        // culling settings are replaced: the nearest surface has to win, and back faces would give
        // normals that point away from the camera.
        pass.m_State = MakeOverlayPassState("DepthNormals");
        pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
        pass.m_State.zWrite = MakeShaderValue(1.0f);
        pass.m_State.culling = MakeShaderValue(kCullBack);
        AddSubShader(shader, pass, "Opaque");
        AddSubShader(shader, pass, "TransparentCutout");
        // The first list belongs to the "Opaque" sub-shader and the second to "TransparentCutout".
        // Swapped, opaque meshes would be alpha-tested and cutout meshes would lose their holes.
        result.passes = {{GLSLPassText{kDepthNormalsVertex, kDepthNormalsFragment, 300, &kDepthNormalsProgram}},
            {GLSLPassText{kDepthNormalsCutoutVertex, kDepthNormalsCutoutFragment, 300, &kDepthNormalsCutoutProgram}}};
        return result;
    }

    // Common base of the GUI shaders: the texture property, the alpha blend and the unclipped
    // vertex shader. DescribeGUIClipShader starts from it as well.
    HiddenShaderSource DescribeGUIShader(const char* name, const char* fragment, const VulkanPassProgram& vulkan)
    {
        HiddenShaderSource result;
        SerializedShader& shader = result.parsed;
        shader.m_Name = name;
        SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
        // With no texture set the white default makes the product equal the vertex colour, so
        // plain coloured rectangles need no texture of their own.
        mainTex.m_DefTexture.m_DefaultName = "white";
        shader.m_PropInfo.m_Props.push_back(mainTex);
        SerializedPass pass;
        pass.m_State = MakeOverlayPassState("GUI");
        SetBlend(pass.m_State, kFactorSrcAlpha, kFactorOneMinusSrcAlpha);
        AddSubShader(shader, pass, nullptr);
        result.passes = {{GLSLPassText{kGUIVertex, fragment, 300, &vulkan}}};
        return result;
    }

    // The clipping GUI shaders take "_GUIClipTexture" from the global properties, so they declare
    // no property of that name that a material value could hide it behind.
    HiddenShaderSource DescribeGUIClipShader(const char* name, const char* fragment, const VulkanPassProgram& vulkan, bool withColor)
    {
        HiddenShaderSource result = DescribeGUIShader(name, fragment, vulkan);
        // Just the two shaders whose fragment multiplies by _Color ask for it. White as the
        // default leaves the vertex colour unchanged.
        if (withColor)
        {
            SerializedProperty color = MakeShaderProperty("_Color", kSerializedPropertyColor);
            for (float& value : color.m_DefValue)
                value = 1.0f;
            result.parsed.m_PropInfo.m_Props.push_back(color);
        }
        // Replaces the program list from DescribeGUIShader. The clip fragments read vs_TEXCOORD1
        // as a coordinate in the clip texture, which only kGUIClipVertex computes; the plain
        // vertex shader would hand them a GUI-space position.
        result.passes = {{GLSLPassText{kGUIClipVertex, fragment, 300, &vulkan}}};
        return result;
    }

    // "_FlareTexture" is global (set per run of flares), so the shader declares no property that
    // a material value could hide it behind.
    HiddenShaderSource DescribeLensFlareShader()
    {
        HiddenShaderSource result;
        SerializedShader& shader = result.parsed;
        shader.m_Name = kLensFlareShaderName;
        SerializedPass pass;
        pass.m_State = MakeOverlayPassState("Flare");
        // Both factors are one, so flares add up and their order does not change the sum: 0.25 and
        // then 0.5 over 0.125 gives 0.875 either way, as long as the target does not clamp.
        SetBlend(pass.m_State, kFactorOne, kFactorOne);
        AddSubShader(shader, pass, nullptr);
        result.passes = {{GLSLPassText{kFlareVertex, kFlareFragment, 300, &kFlareProgram}}};
        return result;
    }

    // Halos are drawn after the scene, in view space (the drawing sets identity view and object
    // matrices): added to the target, tested against the scene's depth without writing it.
    HiddenShaderSource DescribeLightHaloShader()
    {
        HiddenShaderSource result;
        SerializedShader& shader = result.parsed;
        shader.m_Name = kLightHaloShaderName;
        SerializedPass pass;
        pass.m_State = MakeOverlayPassState("Halo");
        // Less-or-equal hides the halo where nearer geometry has already written depth. The flare
        // shader does not set this test.
        pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
        SetBlend(pass.m_State, kFactorOne, kFactorOne);
        AddSubShader(shader, pass, nullptr);
        // The flare's vertex shader serves halos too, since both send camera-space positions, a
        // colour and one texture coordinate. kHaloProgram pairs the same two stages for Vulkan.
        result.passes = {{GLSLPassText{kFlareVertex, kHaloFragment, 300, &kHaloProgram}}};
        return result;
    }

    // Colour comes from _MainTex and depth from the red channel of _dname, both at the same
    // coordinate, so one draw restores both. Only MakeBlitCopyWithDepthShaderData uses this text.
    const char kBlitCopyWithDepthFragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform sampler2D _dname;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n"
        "    gl_FragDepth = texture(_dname, vs_TEXCOORD0).r;\n"
        "}\n";

    // False for an unknown name.
    bool Describe(const char* name, HiddenShaderSource& out)
    {
        // The check has to come first because strcmp must not be given a null pointer.
        if (name == nullptr)
            return false;
        // The blit names come from the engine's table, and the index that matches selects the
        // source row and the Vulkan program. Both tables therefore have to keep the engine's
        // order, or a name would get another blit's shader.
        for (int32_t i = 0; i < kBlitMaterialCount; ++i)
            if (std::strcmp(name, GetBlitShaderName(i)) == 0)
            {
                out = DescribeBlitShader(name, kBlitSources[i], kBlitPrograms[i]);
                return true;
            }
        // Each match fills the result and ends at the final return true. A name that matches
        // nothing goes to DescribeDeferredHiddenShader, which fills the same two members or
        // returns false for a name it does not know either. A new shader needs a branch here and
        // an entry in GetHiddenShaderNames.
        if (std::strcmp(name, kDepthNormalsShaderName) == 0)
            out = DescribeDepthNormalsShader();
        else if (std::strcmp(name, kGUITextureShaderName) == 0)
            out = DescribeGUIShader(kGUITextureShaderName, kGUITextureFragment, kGUITextureProgram);
        else if (std::strcmp(name, kGUIRoundedRectShaderName) == 0)
            out = DescribeGUIShader(kGUIRoundedRectShaderName, kGUIRoundedRectFragment, kGUIRoundedRectProgram);
        else if (std::strcmp(name, kGUITextureBlitShaderName) == 0)
            out = DescribeGUIClipShader(kGUITextureBlitShaderName, kGUITextureBlitFragment, kGUITextureBlitProgram, false);
        else if (std::strcmp(name, kGUITextureClipShaderName) == 0)
            out = DescribeGUIClipShader(kGUITextureClipShaderName, kGUITextureClipFragment, kGUITextureClipProgram, true);
        else if (std::strcmp(name, kGUITextureClipTextShaderName) == 0)
            out = DescribeGUIClipShader(kGUITextureClipTextShaderName, kGUITextureClipTextFragment, kGUITextureClipTextProgram, true);
        else if (std::strcmp(name, kLensFlareShaderName) == 0)
            out = DescribeLensFlareShader();
        else if (std::strcmp(name, kLightHaloShaderName) == 0)
            out = DescribeLightHaloShader();
        else if (std::strcmp(name, kScreenSpaceShadowsShaderName) == 0)
            out = DescribeScreenSpaceShadowsShader();
        else
            return DescribeDeferredHiddenShader(name, out.parsed, out.passes);
        return true;
    }
}

namespace
{
    // Each corner carries a ray in vs_TEXCOORD1, which is interpolated across the quad and scaled
    // by the depth in the fragment shader. As with the blits, the object matrix is not applied.
    const char kScreenSpaceShadowsVertex[] =
        "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nin vec3 in_TEXCOORD1;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "out vec2 vs_TEXCOORD0;\nout vec3 vs_TEXCOORD1;\n"
        "void main() {\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
        "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
        "    vs_TEXCOORD1 = in_TEXCOORD1;\n"
        "}\n";

    // The fragment's world position from the depth texture, the cascade weights, the compare.
    std::string ScreenSpaceShadowsFragment(bool splitSpheres, bool singleCascade, bool soft)
    {
        // GLSL ES has no default precision for shadow samplers, so the precision line is required
        // there. Every variant declares the full set of uniforms, even those it does not read,
        // which lets all of them share one Vulkan fragment block. Apply treats the point's w as 1,
        // so the matrix's translation is added whole.
        std::string text =
            "precision highp sampler2DShadow;\n"
            "uniform sampler2D _CameraDepthTexture;\nuniform sampler2DShadow _ShadowMapTexture;\n"
            "uniform vec4 _ZBufferParams;\nuniform vec4 _LightShadowData;\nuniform vec4 hlslcc_mtx4x4kavri_CameraToWorld[4];\n"
            "uniform vec4 hlslcc_mtx4x4kavri_WorldToShadow0[4];\nuniform vec4 hlslcc_mtx4x4kavri_WorldToShadow1[4];\n"
            "uniform vec4 hlslcc_mtx4x4kavri_WorldToShadow2[4];\nuniform vec4 hlslcc_mtx4x4kavri_WorldToShadow3[4];\n"
            "uniform vec4 _LightSplitsNear;\nuniform vec4 _LightSplitsFar;\n"
            "uniform vec4 kavri_ShadowSplitSpheres0;\nuniform vec4 kavri_ShadowSplitSpheres1;\n"
            "uniform vec4 kavri_ShadowSplitSpheres2;\nuniform vec4 kavri_ShadowSplitSpheres3;\nuniform vec4 kavri_ShadowSplitSqRadii;\n"
            "in vec2 vs_TEXCOORD0;\nin vec3 vs_TEXCOORD1;\nout vec4 SV_Target0;\n"
            "vec4 Apply(vec4 m[4], vec3 p) { return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]; }\n";
        // Weights returns one weight per cascade. Single cascade is tested first and so wins over
        // the spheres. With spheres, a point inside 1, 2 and 3 but not 0 starts as (0, 1, 1, 1);
        // taking each weight's left neighbour away leaves (0, 1, 0, 0), the first sphere that
        // holds it. Otherwise the view depth is tested against each split, near end included and
        // far end excluded, so a depth on a shared border falls into the farther cascade alone.
        if (singleCascade)
            text += "vec4 Weights(vec3 world, float z) { return vec4(1.0, 0.0, 0.0, 0.0); }\n";
        else if (splitSpheres)
            text +=
                "vec4 Weights(vec3 world, float z) {\n"
                "    vec3 d0 = world - kavri_ShadowSplitSpheres0.xyz, d1 = world - kavri_ShadowSplitSpheres1.xyz;\n"
                "    vec3 d2 = world - kavri_ShadowSplitSpheres2.xyz, d3 = world - kavri_ShadowSplitSpheres3.xyz;\n"
                "    vec4 w = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), kavri_ShadowSplitSqRadii));\n"
                "    w.yzw = clamp(w.yzw - w.xyz, 0.0, 1.0);\n"
                "    return w;\n"
                "}\n";
        else
            text += "vec4 Weights(vec3 world, float z) { return vec4(greaterThanEqual(vec4(z), _LightSplitsNear)) * vec4(lessThan(vec4(z), _LightSplitsFar)); }\n";
        // The fraction with _ZBufferParams turns the stored depth into a linear one, 1 at the far
        // plane, so the interpolated ray has to end on that plane. Its z must be positive ahead of
        // the camera, because it is compared with the split distances. All four cascade
        // coordinates are computed and summed by weight: with the weights (0, 1, 0, 0) c is
        // exactly the second cascade's coordinate.
        text +=
            "void main() {\n"
            "    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;\n"
            "    vec3 view = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));\n"
            "    vec3 world = Apply(hlslcc_mtx4x4kavri_CameraToWorld, view).xyz;\n"
            "    vec4 w = Weights(world, view.z);\n"
            "    vec4 c = Apply(hlslcc_mtx4x4kavri_WorldToShadow0, world) * w.x + Apply(hlslcc_mtx4x4kavri_WorldToShadow1, world) * w.y +\n"
            "        Apply(hlslcc_mtx4x4kavri_WorldToShadow2, world) * w.z + Apply(hlslcc_mtx4x4kavri_WorldToShadow3, world) * w.w;\n";
        // The soft form averages four comparisons, each half a texel off the centre on both axes;
        // on a map 1024 wide that is 0.5 / 1024. With three of four lit and _LightShadowData.x at
        // 0.2 the result is 0.2 + 0.8 * 0.75 = 0.8. The hard form makes one comparison, and a
        // fully shadowed point gets 0.2 in both.
        if (soft)
            text +=
                "    vec2 texel = 0.5 / vec2(textureSize(_ShadowMapTexture, 0));\n"
                "    float s = texture(_ShadowMapTexture, c.xyz + vec3(-texel.x, -texel.y, 0.0)) + texture(_ShadowMapTexture, c.xyz + vec3(texel.x, -texel.y, 0.0)) +\n"
                "        texture(_ShadowMapTexture, c.xyz + vec3(-texel.x, texel.y, 0.0)) + texture(_ShadowMapTexture, c.xyz + vec3(texel.x, texel.y, 0.0));\n"
                "    float shadow = mix(_LightShadowData.x, 1.0, s * 0.25);\n";
        else
            text += "    float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c.xyz));\n";
        // The fade is added to the shadow term and the sum clamped: 0.2 with a fade of 0.5 gives
        // 0.7, and a fade of 1 gives full light whatever the map says. The mask is in red only.
        // The comment inside the GLSL needs its line break, or it would swallow the statement
        // after it.
        text +=
            "    // Past the shadow distance the shadow fades out.\n"
            "    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);\n"
            "    SV_Target0 = vec4(clamp(shadow + fade, 0.0, 1.0), 1.0, 1.0, 1.0);\n"
            "}\n";
        return text;
    }
}

const char kScreenSpaceShadowsShaderName[] = "Hidden/Internal-ScreenSpaceShadows";

namespace
{
    // The Vulkan forms (VulkanShaders/ScreenSpaceShadows*): the quad's matrix, the fragment block
    // shared by every variant, the camera's depth at binding 2 and the map at 3.
    const VulkanProgramBuffer kMaskVertexBlock = {"VertexGlobals", 64, kVertexBlock, {Matrix("kavri_MatrixVP", 0)}};
    // The offsets follow the order of the list: two vectors to 32, five matrices of 64 bytes to
    // 352, then seven vectors to 464. The compiled fragment modules read by these offsets, so
    // moving a value here alone would feed them the wrong data.
    const VulkanProgramBuffer kMaskFragmentBlock = {"FragmentGlobals", 464, kFragmentBlock,
        {{"_ZBufferParams", 0, 4}, {"_LightShadowData", 16, 4}, Matrix("kavri_CameraToWorld", 32), Matrix("kavri_WorldToShadow0", 96),
            Matrix("kavri_WorldToShadow1", 160), Matrix("kavri_WorldToShadow2", 224), Matrix("kavri_WorldToShadow3", 288),
            {"_LightSplitsNear", 352, 4}, {"_LightSplitsFar", 368, 4}, {"kavri_ShadowSplitSpheres0", 384, 4},
            {"kavri_ShadowSplitSpheres1", 400, 4}, {"kavri_ShadowSplitSpheres2", 416, 4}, {"kavri_ShadowSplitSpheres3", 432, 4},
            {"kavri_ShadowSplitSqRadii", 448, 4}}};
    // The next free channel bit, for the ray. The mask's vertex stage takes position, both texture
    // coordinates and no colour: 1 + 8 + 16 = 25.
    constexpr uint32_t kChannelTexCoord1 = 1u << 4;
    // Only the fragment module differs between the mask programs; blocks and textures are common
    // to all. Like BlitProgram it runs while a table is initialized, so the two blocks have to
    // stay above kMaskPrograms.
    VulkanPassProgram MaskProgram(const char* fragment)
    {
        return {"ScreenSpaceShadows_vert_plain", fragment, kChannelPosition | kChannelTexCoord0 | kChannelTexCoord1,
            {kMaskVertexBlock, kMaskFragmentBlock},
            {{"_CameraDepthTexture", kFragmentTexture, kTexDim2D}, {"_ShadowMapTexture", VulkanBindingWord(0, 3, 2), kTexDim2D}}};
    }
    // By filter, then by keyword variant (bit 0 split spheres, bit 1 single cascade, which
    // overrides the spheres).
    const VulkanPassProgram kMaskPrograms[2][4] = {
        {MaskProgram("ScreenSpaceShadows_frag_plain"), MaskProgram("ScreenSpaceShadowsSpheres_frag_plain"),
            MaskProgram("ScreenSpaceShadowsSingle_frag_plain"), MaskProgram("ScreenSpaceShadowsSingle_frag_plain")},
        {MaskProgram("ScreenSpaceShadowsSoft_frag_plain"), MaskProgram("ScreenSpaceShadowsSoftSpheres_frag_plain"),
            MaskProgram("ScreenSpaceShadowsSoftSingle_frag_plain"), MaskProgram("ScreenSpaceShadowsSoftSingle_frag_plain")}};

    // Builds two sub-shaders with the same state, hard filter first and soft second, each with
    // four keyword variants. The variant number's bits mean the same in the texts, in
    // kMaskPrograms and in the keyword lists, and all three must agree.
    HiddenShaderSource DescribeScreenSpaceShadowsShader()
    {
        HiddenShaderSource result;
        SerializedShader& shader = result.parsed;
        shader.m_Name = kScreenSpaceShadowsShaderName;
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_ShadowMapTexture", kSerializedPropertyTexture));
        SerializedPass pass;
        pass.m_State = MakeOverlayPassState("ScreenSpaceShadows");
        AddSubShader(shader, pass, nullptr);
        AddSubShader(shader, pass, nullptr);
        // The tag is added afterwards because AddSubShader can only set a render type. It marks
        // the second sub-shader as the soft one, so index 1 must exist by now and must match the
        // soft list in the passes.
        shader.m_SubShaders[1].m_Tags.tags.emplace(GetOrCreateShaderTagID(EngineString("ShadowmapFilter", kMemTempAlloc)),
            GetOrCreateShaderTagID(EngineString("PCF_SOFT", kMemTempAlloc)));
        // Every keyword combination of each filter, kept for the shader's life.
        static const std::vector<std::string> texts = [] {
            // Stored hard filter first, four variants each, to fit the index soft * 4 + variant
            // used below. The pass texts point into these strings, so the list is built once and
            // must not change afterwards; a local list would leave dangling pointers. Variants 2
            // and 3 hold the same text, as single cascade overrides the spheres.
            std::vector<std::string> all;
            for (bool soft : {false, true})
                for (int32_t variant = 0; variant < 4; ++variant)
                    all.push_back(ScreenSpaceShadowsFragment((variant & 1) != 0, (variant & 2) != 0, soft));
            return all;
        }();
        // One list for each of the two sub-shaders added above.
        result.passes.resize(2);
        for (int32_t soft = 0; soft < 2; ++soft)
            for (int32_t variant = 0; variant < 4; ++variant)
            {
                // Variant 0 has no keywords and variant 3 has both, so each combination of the two
                // keywords has a program of its own.
                std::vector<std::string> keywords;
                if ((variant & 1) != 0)
                    keywords.push_back("SHADOWS_SPLIT_SPHERES");
                if ((variant & 2) != 0)
                    keywords.push_back("SHADOWS_SINGLE_CASCADE");
                // The soft filter with split spheres, for example, is variant 1 of row 1: text 1 *
                // 4 + 1 = 5 and kMaskPrograms[1][1].
                const GLSLPassText text{kScreenSpaceShadowsVertex, texts[size_t(soft * 4 + variant)].c_str(), 300, &kMaskPrograms[soft][variant], keywords};
                result.passes[size_t(soft)].push_back(text);
            }
        return result;
    }
}

// A named shortcut: the shader is built by Describe like any other name in the hidden list.
ShaderFileData MakeScreenSpaceShadowsShaderData()
{
    return MakeHiddenShaderData(kScreenSpaceShadowsShaderName);
}

const char kCopyDepthShaderName[] = "Hidden/Internal-CopyDepth";

// Builds a shader that shows a depth texture as grey: depth in red, green and blue with alpha 1.
// Unlike the copy-depth blit it writes no depth itself, so the overlay state is used unchanged.
// Describe does not know this name, which leaves this function as the way to get the shader.
ShaderFileData MakeCopyDepthShaderData()
{
    static const char fragment[] =
        "uniform sampler2D _MainTex;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(vec3(texture(_MainTex, vs_TEXCOORD0).r), 1.0); }\n";
    SerializedShader shader;
    shader.m_Name = kCopyDepthShaderName;
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_MainTex", kSerializedPropertyTexture));
    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("CopyDepth");
    AddSubShader(shader, pass, nullptr);
    // Static, because the pass text takes its address and must not point into this call's stack
    // frame. For a plain 2D texture BlitProgram adds no fragment block, which suits a fragment
    // without uniforms.
    static const VulkanPassProgram vulkan = BlitProgram("CopyDepth_frag_plain", kTexDim2D, false);
    return MakeGLSLShaderData(kCopyDepthShaderName, std::move(shader), std::vector<GLSLPassText>{GLSLPassText{kBlitVertex, fragment, 300, &vulkan}});
}

// Lists the blits in table order, then the shaders described here, then the deferred ones.
// Describe accepts each of these names, so a caller can pass any of them to MakeHiddenShaderData.
// The shaders with their own Make functions that Describe does not know are left out. The pointers
// refer to names owned elsewhere and must not be freed.
std::vector<const char*> GetHiddenShaderNames()
{
    std::vector<const char*> names;
    for (int32_t i = 0; i < kBlitMaterialCount; ++i)
        names.push_back(GetBlitShaderName(i));
    for (const char* name : {kDepthNormalsShaderName, kGUITextureShaderName, kGUIRoundedRectShaderName, kGUITextureBlitShaderName,
             kGUITextureClipShaderName, kGUITextureClipTextShaderName, kLensFlareShaderName, kLightHaloShaderName,
             kScreenSpaceShadowsShaderName})
        names.push_back(name);
    for (const char* name : GetDeferredHiddenShaderNames())
        names.push_back(name);
    return names;
}

// Pairs the engine's built-in shader slots with the names that fill them. Every name is one
// Describe can resolve, the deferred ones through its fallback. The blit and GUI shaders have no
// slot in this list.
std::vector<BuiltinShaderRecord> GetBuiltinShaderRecords()
{
    return {{kBuiltinShaderDepthNormals, kDepthNormalsShaderName}, {kBuiltinShaderLensFlare, kLensFlareShaderName},
        {kBuiltinShaderLightHalo, kLightHaloShaderName}, {kBuiltinShaderDeferred, kDeferredShadingShaderName},
        {kBuiltinShaderDeferredReflections, kDeferredReflectionsShaderName}, {kBuiltinShaderLegacyDeferred, kPrePassLightingShaderName},
        {kBuiltinShaderMotionVectors, kMotionVectorsShaderName}, {kBuiltinShaderScreenSpaceShadows, kScreenSpaceShadowsShaderName}};
}

// Returns every variant of every pass in one list, without the borders between sub-shaders: the
// depth-normals shader gives 2 entries, and the screen-space shadows 8, the four hard ones first.
// A null or unknown name gives an empty list.
std::vector<GLSLPassText> GetHiddenShaderPrograms(const char* shaderName)
{
    HiddenShaderSource source;
    std::vector<GLSLPassText> programs;
    if (Describe(shaderName, source))
        for (const std::vector<GLSLPassText>& variants : source.passes)
            programs.insert(programs.end(), variants.begin(), variants.end());
    return programs;
}

ShaderFileData MakeHiddenShaderData(const char* shaderName)
{
    HiddenShaderSource source;
    // The parsed form is moved out, since source is not used again; the program lists are a
    // separate member and stay valid for the same call.
    if (Describe(shaderName, source))
        return MakeGLSLShaderData(shaderName, std::move(source.parsed), source.passes);
    // An unknown name still gives an object that carries the name but has no sub-shaders or
    // programs, so a caller cannot tell failure from the name alone. A null name gives a default
    // object.
    ShaderFileData unknown;
    if (shaderName != nullptr)
    {
        unknown.m_Name = shaderName;
        unknown.m_ParsedForm.m_Name = shaderName;
    }
    return unknown;
}

// Builds the shader that copies colour and depth in one draw. It uses the blit vertex shader, so
// both textures share the scale and offset of _MainTex.
ShaderFileData MakeBlitCopyWithDepthShaderData()
{
    SerializedShader shader;
    shader.m_Name = kBlitCopyWithDepthShaderName;
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_MainTex", kSerializedPropertyTexture));
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_dname", kSerializedPropertyTexture));
    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("BlitWithDepth");
    // Needed for the depth half of the copy: with writes off, gl_FragDepth would have no effect on
    // the target.
    pass.m_State.zWrite = MakeShaderValue(1.0f);
    AddSubShader(shader, pass, nullptr);
    // No Vulkan program is given here, so the pass text holds GLSL only and keeps the defaults of
    // its other fields.
    return MakeGLSLShaderData(kBlitCopyWithDepthShaderName, std::move(shader), {GLSLPassText{kBlitVertex, kBlitCopyWithDepthFragment}});
}

const char kCompositingShaderDataName[] = "Hidden/Compositing";

// Builds the shader that mixes two textures, each scaled by its own factor and the sum clamped to
// the range 0 to 1. Two white inputs with the factors 0.75 and 0.5 add up to 1.25 and come out as
// 1. Both are sampled at the same coordinate, so the scale and offset of _MainTex also apply to
// the second one.
ShaderFileData MakeCompositingShaderData()
{
    // The texture mixer's blend: each input weighted by its own alpha and added; an absent second
    // texture reads the black default and adds nothing.
    static const char fragment[] =
        "uniform sampler2D _MainTex;\n"
        "uniform sampler2D _SecondTex;\n"
        "uniform float _AlphaParam;\n"
        "uniform float _SecondAlphaParam;\n"
        "in vec2 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    SV_Target0 = clamp(texture(_MainTex, vs_TEXCOORD0) * _AlphaParam + texture(_SecondTex, vs_TEXCOORD0) * _SecondAlphaParam, 0.0, 1.0);\n"
        "}\n";
    SerializedShader shader;
    shader.m_Name = kCompositingShaderDataName;
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_MainTex", kSerializedPropertyTexture));
    SerializedProperty second = MakeShaderProperty("_SecondTex", kSerializedPropertyTexture);
    second.m_DefTexture.m_DefaultName = "black";
    shader.m_PropInfo.m_Props.push_back(second);
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_AlphaParam", kSerializedPropertyFloat));
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_SecondAlphaParam", kSerializedPropertyFloat));
    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("Compositing");
    AddSubShader(shader, pass, nullptr);
    // Starts from the plain blit program and adds what this fragment needs besides. The 2D form
    // has no fragment block yet, so binding 1 is free for the two factors, packed at bytes 0 and 4
    // of a 16-byte block; the second texture takes binding 3, after _MainTex at 2. The result is
    // static because the pass text holds its address.
    static const VulkanPassProgram vulkan = [] {
        VulkanPassProgram program = BlitProgram("Compositing_frag_plain", kTexDim2D, false);
        program.buffers.push_back({"FragmentGlobals", 16, kFragmentBlock, {{"_AlphaParam", 0, 1}, {"_SecondAlphaParam", 4, 1}}});
        program.textures.push_back({"_SecondTex", VulkanBindingWord(0, 3, 2), kTexDim2D});
        return program;
    }();
    return MakeGLSLShaderData(kCompositingShaderDataName, std::move(shader), std::vector<GLSLPassText>{GLSLPassText{kBlitVertex, fragment, 300, &vulkan}});
}

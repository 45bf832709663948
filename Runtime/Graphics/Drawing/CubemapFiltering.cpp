// Cube blending and convolution as full-face quads on the current device.
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cmath>

// Filters cube render textures by drawing a quad over one face of one mip level at a time, with
// cached materials built from hidden shaders. Blending sets its inputs on the material and draws
// the destination's faces level by level. Convolution blurs each level from the one before,
// alternating between two textures, and passes its values through a property sheet refilled for
// each face. Both paths end in the same face draw, which relies on its caller having set the
// projection and takes its cube directions from this table.
const Vector3f kCubeFaceCornerDirections[6][4] = {
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
};

namespace
{
    FastPropertyName s_MainTexName("_MainTex");
    FastPropertyName s_TexelName("_Texel");
    FastPropertyName s_LevelName("_Level");
    FastPropertyName s_ScaleName("_Scale");
    FastPropertyName s_RadiusName("_Radius");
    FastPropertyName s_TexAName("_TexA");
    FastPropertyName s_TexBName("_TexB");
    FastPropertyName s_ValueName("_value");

    // Hidden, not saved, not editable: what the engine's own run-time materials carry.
    constexpr uint32_t kFilterMaterialHideFlags = 61;
    // The starting depth 0.9999847 is 1 - 1/65536, so the first quad already lies one step short
    // of 1.
    constexpr float kFaceDepthStep = 1.0f / 65536.0f;
    constexpr int32_t kFilterPoint = 0;
    constexpr int32_t kFilterTrilinear = 2;

    // Indexed by CubemapFilterShader, so the order must follow the enum.
    const char* const kFilterShaderNames[kCubemapFilterShaderCount] = {"Hidden/CubeBlend", "Hidden/CubeBlur", "Hidden/CubeCopy"};
    // Filled on first use. Clearing only nulls the entries, so code that destroys a material must
    // also clear its entry or a dangling pointer would be handed out.
    Material* s_FilterMaterials[kCubemapFilterShaderCount] = {};

    void ClearMaterialsAtShutdown(void*) { ClearCubemapFilterMaterials(); }
    RegisterRuntimeInitializeAndCleanup s_FilterMaterialsCleanup(nullptr, ClearMaterialsAtShutdown, 0);

    int32_t TextureWidth(const RenderTexture& texture) { return texture.GetWidth(); }

    bool DrawsMipChain(const RenderTexture& texture)
    {
        const uint32_t flags = texture.GetFlags();
        return (flags & kRTFlagMipMap) != 0 && (flags & kRTFlagAutoGenerateMips) == 0;
    }

    // The face draws of one convolution: the faces of the mask only, each one step nearer.
    struct ConvolutionDraws
    {
        CubeFacePassState state;
        // Bit n selects face n; bits above 5 have no effect.
        uint32_t faceMask;
        // Runs on through all blur and copy draws of one convolution. A full run on 16-texel faces
        // draws 24 blurred, 18 gathered and 24 glossy faces, so it ends 66 steps nearer, at about
        // 0.99898.
        float z;

        template<class SetValues>
        void DrawFaces(Material* material, RenderTexture* destination, int32_t mip, SetValues setValues)
        {
            state.material = material;
            for (int32_t face = 0; face < 6; ++face)
            {
                if ((faceMask & (1u << face)) == 0)
                    continue;
                // Set again for every face because DrawCubeFace empties the sheet after applying
                // it.
                setValues(*state.properties);
                DrawCubeFace(state, destination, z, mip, face);
                z -= kFaceDepthStep;
            }
        }

        // mip is the level written and level the one sampled; they differ only in the glossy step,
        // where level is fractional.
        void Copy(Material* copy, RenderTexture* from, RenderTexture* destination, int32_t mip, float level)
        {
            DrawFaces(copy, destination, mip, [&](PropertySheet& sheet) {
                sheet.SetTextureByName(s_MainTexName.index, from);
                sheet.SetFloat(s_LevelName.index, level);
            });
        }
    };
}

void DrawCubeFace(const CubeFacePassState& state, RenderTexture* destination, float z, int32_t mip, int32_t face)
{
    GfxDevice& device = *state.device;
    // The target must be active before the optional clear, which would otherwise hit the previous
    // target.
    RenderTexture::SetActive(destination, mip, face, 0, 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.clearBeforeCubeFaceDraw || caps.clearBeforeCubeMipDraw)
    {
        const float color[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kGfxClearColor, color, 1.0f, 0);
    }
    const int32_t channels = state.material->SetPass(state.pass, &GetDefaultPassContext(), 0, false);
    if (state.properties != nullptr)
    {
        device.SetShaderPropertiesCopied(*state.properties);
        state.properties->Clear(true);
    }
    const Vector3f* corners = kCubeFaceCornerDirections[face];
    // Corner order around the quad: 0, 3, 2, 1 at (0, 0), (0, 1), (1, 1), (1, 0).
    static const int kCornerOfVertex[4] = {0, 3, 2, 1};
    static const float kVertexXY[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int v = 0; v < 4; ++v)
    {
        const Vector3f& d = corners[kCornerOfVertex[v]];
        // The directions are not normalised: a cube lookup ignores length, and interpolation keeps
        // the face's main axis at 1 or -1. The middle of face 0 gets (1, 0, 0).
        device.ImmediateTexCoordAll(d.x, d.y, d.z);
        device.ImmediateVertex(kVertexXY[v][0], kVertexXY[v][1], z);
    }
    device.ImmediateEnd();
}

void DrawCubeMaterialAllFaces(Material* material, RenderTexture* destination)
{
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || destination == nullptr || device == nullptr)
        return;
    {
        DeviceMatricesBackup matrices(*device);
        SetUnitOrthoProjection(-1.0f, 100.0f, *device);
        device->SetInvertProjectionMatrix(destination->IsRenderedFlipped());
        const CubeFacePassState state = {material, 0, nullptr, device};
        const bool chain = DrawsMipChain(*destination);
        for (int32_t level = 0;; ++level)
        {
            // With no sheet in use the level goes onto the material itself, so it must be set
            // before the face draws call SetPass.
            material->SetFloat(s_LevelName.index, float(level));
            for (int32_t face = 0; face < 6; ++face)
                DrawCubeFace(state, destination, kCubeFaceQuadDepth, level, face);
            // Tested after drawing, so level 0 is drawn in any case. A 16-texel chain stops after
            // level 4, where 16 >> 4 is 1; the limit of 30 keeps the shift valid.
            if (!chain || level >= 30 || (TextureWidth(*destination) >> level) <= 1)
                break;
        }
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

bool CubemapBlend(Texture* a, Texture* b, float t, RenderTexture* destination)
{
    Material* material = GetCubemapFilterMaterial(kCubemapFilterBlend);
    if (material == nullptr)
        return false;
    // These values stay on the shared cached material until the next blend replaces them.
    material->SetTexture(s_TexAName.index, a);
    material->SetTexture(s_TexBName.index, b);
    material->SetFloat(s_ValueName.index, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    DrawCubeMaterialAllFaces(material, destination);
    return true;
}

float GetCubeGlossySampleLevel(int32_t sourceWidth, int32_t mip)
{
    // The range test comes first because a negative or too large shift would be undefined.
    if (mip < 0 || mip >= 31 || (sourceWidth >> mip) <= 1)
        return 7.0f;
    const float roughness = float(mip) / 6.0f;
    const float w = float(sourceWidth) * 2.0f * std::pow(roughness, 1.9f);
    // Continues the scale below without a jump: w = 256 gives 7, and width 256 at mip 6 gives w =
    // 512 and level 8.
    if (w >= 256.0f)
        return 7.0f + (w - 256.0f) / 256.0f;
    // The largest D with 2^D <= w; below 2 texels D stays 0 and the level falls under the base,
    // which samples the base level.
    int32_t d = 7;
    while (d > 0 && float(1 << d) > w)
        --d;
    const float low = float(1 << d);
    // Whole part from the power of two, fraction from the way to the next. Width 128 at mip 3
    // gives w of about 68.6, so d = 6, low = 64 and the level is about 5.07.
    return float(d - 1) + (w - low) / low;
}

// The work can be spread over calls by mip range. Level 0 is the input and is never blurred, so a
// firstMip of 0 or 1 acts alike, and lastMip may exceed the chain.
int32_t CubemapConvolve(RenderTexture* source, RenderTexture* scratch, bool skipCopy, uint32_t faceMask, uint32_t firstMip,
    uint32_t lastMip, bool finalize)
{
    if (source == nullptr || scratch == nullptr)
        return -1;
    Material* blur = GetCubemapFilterMaterial(kCubemapFilterBlur);
    Material* copy = GetCubemapFilterMaterial(kCubemapFilterCopy);
    GfxDevice* device = GetGfxDevice();
    // The failing exits all come before the textures, the frame or the sheet are touched, so -1
    // leaves nothing to undo.
    if (blur == nullptr || copy == nullptr || device == nullptr)
        return -1;

    source->SetFilterMode(kFilterPoint);
    scratch->SetFilterMode(kFilterPoint);
    // A frame is ended below only if it was begun here; a caller's open frame stays open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    PropertySheet* sheet = PropertySheet::CreateStandalone(kMemTempAlloc);
    const int32_t width = TextureWidth(*source);
    // The level whose faces are one texel wide; the blur chain is complete once it is drawn.
    uint32_t lastLevel = 0;
    // A width of 16 gives 4.
    while (lastLevel < 30 && (width >> (lastLevel + 1)) >= 1)
        ++lastLevel;
    // Looks at lastMip alone: levels before firstMip must come from earlier calls.
    const bool chainComplete = lastMip >= lastLevel;
    int32_t result = 0;
    {
        DeviceMatricesBackup matrices(*device);
        SetUnitOrthoProjection(-1.0f, 100.0f, *device);
        // Set once from the scratch texture but also used for draws into the source, so both must
        // be flipped alike.
        device->SetInvertProjectionMatrix(scratch->IsRenderedFlipped());
        ConvolutionDraws draws = {{nullptr, 0, sheet, device}, faceMask, kCubeFaceQuadDepth};

        int32_t half = width / 2;
        // One texel of the level being drawn: for width 16, 1/8 at level 1, doubling to 1 at level
        // 4.
        float texel = half >= 1 ? 1.0f / float(half) : 0.0f;
        for (uint32_t i = 1; half >= 1; ++i, half /= 2, texel *= 2.0f)
        {
            // Between unfinalized calls the source holds the chain. Resuming at level 4 therefore
            // first copies level 3 back to scratch, unless skipCopy says it is still there;
            // resuming at an odd level needs no copy, since the even level before it is in the
            // source.
            if (i <= lastMip && i >= firstMip)
            {
                const bool odd = (i & 1) != 0;
                RenderTexture* from = odd ? source : scratch;
                RenderTexture* destination = odd ? scratch : source;
                draws.DrawFaces(blur, destination, int32_t(i), [&](PropertySheet& values) {
                    values.SetFloat(s_TexelName.index, texel);
                    values.SetFloat(s_ScaleName.index, 1.0f);
                    values.SetFloat(s_RadiusName.index, 3.0f);
                    values.SetFloat(s_LevelName.index, float(i - 1));
                    values.SetTextureByName(s_MainTexName.index, from);
                });
            }
            else if (i + 1 == firstMip && source != scratch && (i & 1) != 0 && !skipCopy)
            {
                // The next (even) level reads this one from the scratch texture.
                draws.Copy(copy, source, scratch, int32_t(i), float(i));
            }
        }

        if (chainComplete && finalize)
        {
            // Gathers the whole chain in scratch before the next loop overwrites the source's
            // levels. Odd levels from firstMip on were blurred there already.
            for (uint32_t m = 0; m <= lastLevel; ++m)
                if (m < firstMip || (m & 1) == 0)
                    draws.Copy(copy, source, scratch, int32_t(m), float(m));
            // Glossy levels sample between two mips, which point filtering would not mix.
            scratch->SetFilterMode(kFilterTrilinear);
            for (uint32_t k = 1; k <= lastLevel; ++k)
                draws.Copy(copy, scratch, source, int32_t(k), GetCubeGlossySampleLevel(width, int32_t(k)));
            // Face 5 is drawn last, so its bit marks the call that finishes a cube filtered face
            // by face.
            result = int32_t((faceMask >> 5) & 1);
            if (result != 0)
                source->SetFilterMode(kFilterTrilinear);
        }
        else
        {
            // Brings the odd levels just blurred back from scratch, so the source holds them for a
            // later call or a reader.
            if (source != scratch && width >= 2)
                for (uint32_t i = 1; i <= lastLevel; i += 2)
                    if (i >= firstMip && i <= lastMip)
                        draws.Copy(copy, scratch, source, int32_t(i), float(i));
            result = chainComplete ? int32_t((faceMask >> 5) & 1) : 0;
        }
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        sheet->Release();
    }
    if (beganFrame)
        device->EndFrame();
    return result;
}

Material* GetCubemapFilterMaterial(CubemapFilterShader which)
{
    if (which < 0 || which >= kCubemapFilterShaderCount)
        return nullptr;
    Material*& cached = s_FilterMaterials[which];
    if (cached != nullptr)
        return cached;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    // A failed lookup is not cached, so a later call tries again.
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(kFilterShaderNames[which], kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    cached = Material::CreateMaterial(shader, kFilterMaterialHideFlags);
    return cached;
}

void ClearCubemapFilterMaterials()
{
    for (Material*& material : s_FilterMaterials)
        material = nullptr;
}

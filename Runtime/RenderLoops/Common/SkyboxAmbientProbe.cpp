// The skybox's ambient probe: six face draws, read back and projected.
#include "Runtime/RenderLoops/Common/SkyboxAmbientProbe.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>

namespace
{
    // One instance shared by the functions of this file. The setter replaces the whole struct, so
    // a field left null in the new value drops the earlier callback; the probe checks each pointer
    // before it calls through it.
    SkyboxAmbientProbeServices s_Services;
    // The render settings compute their skybox probe here.
    const bool s_ProbeInstalled = (SetSkyboxAmbientProbeFunction(ComputeSkyboxAmbientProbeIfAny), true);

    // Used both as the index into supportsRenderTextureFormat and as the format given to the pool,
    // so the two uses must keep the same numbering.
    constexpr int32_t kHalfColorFormat = 2;
    constexpr int32_t kDefaultColorFormat = 0;
    // The sky is drawn without a depth test, so the target needs no depth surface.
    constexpr int32_t kNoDepth = 0;
    constexpr float kFourPi = 12.566370614359172f;
    // The clamped-cosine convolution of each band, basis signs folded in.
    const float* const kBandScales = SHConvolutionConstants;

    // Even a float image receives its colours through 8-bit RGBA here, so it gets at most 256
    // levels per channel; finer data needs a readPixels service.
    bool ReadPixelsThroughDevice(ImageBuffer& image)
    {
        GfxDevice* device = GetGfxDevice();
        const int32_t width = image.m_Width, height = image.m_Height;
        if (device == nullptr || width <= 0 || height <= 0 || image.m_Data == nullptr)
            return false;
        dynamic_array<uint8_t> rgba(kMemTempAlloc);
        // Zeroed: a read the device fails leaves black, never stale memory.
        rgba.resize_initialized(size_t(width) * size_t(height) * 4, 0);
        if (!device->ReadPixels(RectInt{0, 0, width, height}, rgba.data(), int32_t(rgba.size())))
            return false;
        // The view describes the bytes with a row stride of width * 4 (256 for a 64-wide face),
        // and the blit converts them to the image's own format and component order.
        ImageBuffer view;
        view.InitWithData(width, height, width * 4, TextureFormat::kRGBA32, rgba.data());
        image.BlitFrom(view, 0);
        return true;
    }

    // Picks the target and the read-back format together, so that the image the caller allocates
    // suits the target. A missing format and a pool that returns null both fall through to the
    // 8-bit target; null comes back only when that fails too.
    Object* GetProbeTarget(TextureFormat& readFormat)
    {
        TempBufferManager& pool = GetTempBufferManager();
        const int32_t size = kSkyboxAmbientProbeFaceSize;
        if (GetGraphicsCaps().supportsRenderTextureFormat[kHalfColorFormat])
        {
            if (Object* texture = pool.GetTempBuffer(size, size, kNoDepth, kHalfColorFormat, 0, 1, 0, 0, 1, 0))
            {
                readFormat = TextureFormat::kARGBFloat;
                return texture;
            }
        }
        readFormat = TextureFormat::kARGB32;
        return pool.GetTempBuffer(size, size, kNoDepth, kDefaultColorFormat, 0, 1, 0, 0, 1, 0);
    }

    // The pool hands out a plain Object, so its kind is tested first; the second cast is unchecked
    // and relies on there being just these two kinds.
    void ActivateTarget(GfxDevice& device, Object& texture)
    {
        if (texture.Is<RenderTexture>())
        {
            RenderTexture::SetActive(static_cast<RenderTexture*>(&texture), 0, -1, 0, 0);
            return;
        }
        // The device layer's stand-in texture: bound by its surfaces.
        TempRenderTexture& stand = static_cast<TempRenderTexture&>(texture);
        stand.Create();
        RenderSurfaceBase* color = stand.GetColorSurface().object;
        SetRenderTargetsFromSurfaces(device, 1, &color, stand.GetDepthSurface().object, 0, -1, 0, 0);
    }

    float ChannelValue(float value, bool linearize) { return linearize ? GammaToLinearSpace(value) : value; }
}

void SetSkyboxAmbientProbeServices(const SkyboxAmbientProbeServices& services)
{
    s_Services = services;
}

const SkyboxAmbientProbeServices& GetSkyboxAmbientProbeServices()
{
    return s_Services;
}

// Sums colour times basis times texel weight, then divides by the sum of the weights, so a face
// counts for 4 pi / 6 at any resolution. The result is added to sh, which the caller clears once
// before the first face.
void AddCubeFaceToSphericalHarmonics(const ImageBuffer& face, int32_t faceIndex, bool linearize, SphericalHarmonicsL2& sh)
{
    const bool bytes = face.m_Format == TextureFormat::kARGB32;
    if ((!bytes && face.m_Format != TextureFormat::kARGBFloat) || face.m_Data == nullptr || faceIndex < 0 || faceIndex >= 6)
        return;
    // Safe to index only after the range check above.
    const CubemapFaceBasis& basis = kCubemapFaceBases[faceIndex];
    const int32_t width = face.m_Width, height = face.m_Height;
    float sums[3][SphericalHarmonicsL2::kCoefficientCount] = {};
    float weightSum = 0.0f;
    for (int32_t j = 0; j < height; ++j)
    {
        const uint8_t* row = face.GetRowPtr(j);
        // Samples sit at texel centres: with 64 rows, j = 0 gives -0.984375 and j = 63 gives
        // 0.984375. Row 0 is therefore the edge opposite basis.up, and the image must be stored
        // bottom row first.
        const float y = -1.0f + float(2 * j + 1) / float(height);
        for (int32_t i = 0; i < width; ++i)
        {
            const float x = -1.0f + float(2 * i + 1) / float(width);
            // Squared distance from the cube's centre to a point on a face one unit away: 1 at the
            // middle, 3 at a corner, so the weight falls from 4 to about 0.77.
            const float d2 = x * x + y * y + 1.0f;
            // The texel's solid angle up to a constant: 4 / d^3.
            const float weight = 4.0f / (d2 * std::sqrt(d2));
            // The face looks along minus basis.back. The basis functions expect a unit vector,
            // hence the division by the length.
            Vector3f direction = basis.right * x + basis.up * y - basis.back;
            direction = direction / std::sqrt(Dot(direction, direction));
            float color[3];
            if (bytes)
            {
                // Component 0 is alpha and is skipped; red starts at index 1, here and in the
                // 16-byte float texels below.
                const uint8_t* texel = row + size_t(i) * 4;
                for (int c = 0; c < 3; ++c)
                    color[c] = ChannelValue(float(texel[1 + c]) / 255.0f, linearize);
            }
            else
            {
                const float* texel = reinterpret_cast<const float*>(row + size_t(i) * 16);
                for (int c = 0; c < 3; ++c)
                    color[c] = ChannelValue(texel[1 + c], linearize);
            }
            float values[SphericalHarmonicsL2::kCoefficientCount];
            SphericalHarmonicsL2::EvaluateBasis(direction, values);
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
                    sums[c][k] += weight * color[c] * values[k];
            weightSum += weight;
        }
    }
    // An empty face leaves the sum at zero and stops here, before the division. The negated test
    // also catches NaN, which a plain <= would let through.
    if (!(weightSum > 0.0f))
        return;
    SphericalHarmonicsL2 faceSH;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            faceSH.sh[c * SphericalHarmonicsL2::kCoefficientCount + k] = sums[c][k] * kBandScales[k];
    // Each face covers a sixth of the sphere.
    sh.AddWeighted(faceSH, kFourPi / weightSum / 6.0f);
}

bool ComputeSkyboxAmbientProbeIfAny(Material* skybox, SphericalHarmonicsL2& sh)
{
    // Cleared before the null check, so a refusal hands back zeros and the faces, which only add,
    // start from nothing.
    sh.Clear();
    return skybox != nullptr && ComputeSkyboxAmbientProbe(*skybox, sh);
}

bool ComputeSkyboxAmbientProbe(Material& skybox, SphericalHarmonicsL2& sh)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // A frame begun here has to be ended on each way out below, while a frame the caller already
    // opened stays open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            return false;
        }
    }
    TextureFormat readFormat = TextureFormat::kARGB32;
    Object* target = GetProbeTarget(readFormat);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    // Saved before the target, matrices and culling change, so that the state handed back at the
    // end is the caller's.
    void* savedCamera = s_Services.saveCameraRenderState != nullptr ? s_Services.saveCameraRenderState() : nullptr;
    ImageBuffer image;
    image.Allocate(kSkyboxAmbientProbeFaceSize, kSkyboxAmbientProbeFaceSize, readFormat);
    ActivateTarget(*device, *target);
    const bool invertCulling = device->GetInvertCulling();
    device->SetInvertCulling(true);
    Matrix4x4f projection;
    // Ninety degrees at aspect 1 makes each view cover exactly one cube face, matching the -1 to 1
    // range of x and y in the projection onto harmonics.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);

    Vector3f sunDirection(0.0f, 0.0f, -1.0f);
    if (s_Services.getSunDirection != nullptr)
    {
        Vector3f direction;
        if (s_Services.getSunDirection(direction))
            sunDirection = direction;
    }
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    // The w of 0 marks a direction, not a position. The colour below is black, so the sky gets the
    // sun's direction without its light.
    builtins.vectors[kShaderVecWorldSpaceLightPos0] = Vector4f(sunDirection.x, sunDirection.y, sunDirection.z, 0.0f);
    builtins.vectors[kShaderVecMainLightColor0] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    builtins.dirty = 1;

    const uint32_t targetFlags = GetTempBufferTextureProvider().GetRenderTextureDesc(*target).flags;
    // The harmonics are sums of light and need linear values, so colours are decoded when the
    // target holds sRGB or the project works in gamma space.
    const bool linearize = (targetFlags & kRTFlagSRGB) != 0 || GetActiveColorSpace() == kGammaColorSpace;
    // The pass count alone decides: six passes are drawn one per face through the table, any other
    // count gets -1 on each face.
    const bool sixSided = skybox.GetPassCount() == 6;
    bool (*readPixels)(ImageBuffer&) = s_Services.readPixels != nullptr ? s_Services.readPixels : ReadPixelsThroughDevice;
    for (int32_t face = 0; face < 6; ++face)
    {
        const CubemapFaceBasis& basis = kCubemapFaceBases[face];
        Matrix4x4f view;
        view.SetBasisTransposed(basis.right, basis.up, basis.back);
        device->SetViewMatrix(view);
        const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The six faces share one target, so each must be cleared before its draw and read back
        // before the next clear.
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
        if (s_Services.drawSkybox != nullptr)
            s_Services.drawSkybox(skybox, sixSided ? kSixSidedSkyboxFacePass[face] : -1);
        // A face that cannot be read adds nothing, and the loop goes on with the next.
        if (!readPixels(image))
            continue;
        // Brings the bottom row to index 0, the order AddCubeFaceToSphericalHarmonics assumes;
        // without it up and down would swap within the face.
        if (!GetGraphicsCaps().usesOpenGLTextureCoords)
            image.FlipVertical();
        AddCubeFaceToSphericalHarmonics(image, face, linearize, sh);
    }

    device->SetInvertCulling(invertCulling);
    if (s_Services.restoreCameraRenderState != nullptr)
        s_Services.restoreCameraRenderState(savedCamera);
    GetTempBufferManager().ReleaseTempBuffer(target);
    KAVRI_FREE(kMemNewDelete, image.m_Data);
    if (beganFrame)
        device->EndFrame();
    return true;
}

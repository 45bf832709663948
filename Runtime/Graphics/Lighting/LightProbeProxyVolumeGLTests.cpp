// The proxy volume's textures on the real OpenGL device (llvmpipe): the manager fills a volume
// from four probes, the volume texture goes up through the texture code, and a program that
// fetches every texel of it draws what the device holds; the read-back frame matches the filled
// texels, so the upload carried the right bytes in the right place.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/Lighting/ProxyVolumeTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Pixel (x, y) shows texel (x, y mod 2, y / 2) of a volume two texels high.
const char* const kVolumeFetchSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "uniform sampler3D _MainTex;\n"
    "out vec4 SV_Target0;\n"
    "void main() { ivec2 p = ivec2(gl_FragCoord.xy); SV_Target0 = texelFetch(_MainTex, ivec3(p.x, p.y % 2, p.y / 2), 0); }\n"
    "#endif\n";

class ProxyVolumeOnLlvmpipe : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        InstallAsCurrentDevice();
        LightProbeProxyVolumeManager::Cleanup();
        LightProbeProxyVolumeManager::Initialize();
    }
    void TearDown() override
    {
        LightProbeProxyVolumeManager::Cleanup();
        LlvmpipeProgramTest::TearDown();
    }

    GLSLProgramGLES* m_Program = nullptr;
};
} // namespace

TEST_F(ProxyVolumeOnLlvmpipe, TheFilledVolumeTextureIsWhatTheDeviceSamples)
{
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(GetGraphicsCaps().has3DTextures);
    GLSLProgramCreateInfo info;
    m_Program = Create(kVolumeFetchSource, info);
    ASSERT_TRUE(m_Program->IsSupported());

    // Four probes of distinct colours, every coefficient in 0.05..0.5 and the seventh the smallest,
    // so each stored float (c[3], c[1], c[2] and c[0] - c[6] per channel) stays inside the unit
    // range the 8-bit frame can show.
    LightProbeData probes;
    MakeOneCellProbes(probes, [](int p, int i) { return (i % 9) == 6 ? 0.05f : 0.1f + 0.1f * float((p + i) % 4); });
    const SceneLightingData lighting = ProxyVolumeLightingOf(probes);
    SceneObjects objects;
    LightProbeProxyVolume* volume = MakeCustomProxyVolume(objects, Vector3f(8, 8, 8), 4, 2, 2);

    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
    manager.Update(lighting, true, false);
    Texture3D* texture = static_cast<Texture3D*>(FindObjectByInstanceID(volume->m_CombinedTextures[volume->m_CurrentSlot]));
    ASSERT_NE(nullptr, texture);
    const int32_t width = texture->GetWidth(), height = texture->GetHeight(), depth = texture->GetDepth();
    ASSERT_EQ(16, width);
    ASSERT_EQ(2, height);
    ASSERT_EQ(2, depth);
    ASSERT_NE(nullptr, texture->GetImageData());
    ASSERT_TRUE(texture->IsUploaded());

    ASSERT_NE(nullptr, device->GetNativeTexturePointer(texture->GetTextureID()));
    const float* filled = reinterpret_cast<const float*>(texture->GetImageData());
    bool varies = false;
    for (int32_t i = 0; i < width * height * depth * 4; ++i)
    {
        ASSERT_GE(filled[i], 0.0f) << i;
        ASSERT_LE(filled[i], 1.0f) << i;
        varies |= filled[i] != filled[0];
    }
    ASSERT_TRUE(varies) << "a uniform volume would hide a misplaced upload";

    device->BeginFrame();
    device->SetRenderTargetsNative(BackBufferTargetSetup(*device));
    device->SetViewport(RectInt{0, 0, width, height * depth});
    const float black[4] = {0, 0, 0, 0};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    DrawTextureOverTarget(m_Program, texture->GetTextureID(), kTexDim3D);
    Texture2D* readBack = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_TRUE(readBack->InitTexture(width, height * depth, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    readBack->ReadPixels(0, 0, 0, width, height * depth, 0, 0, false, false);
    device->EndFrame();

    std::vector<ColorRGBA32> pixels(size_t(width * height * depth));
    ASSERT_TRUE(readBack->GetPixels32(0, pixels.data(), int32_t(pixels.size())));
    for (int32_t z = 0; z < depth; ++z)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const float* texel = filled + ((z * height + y) * width + x) * 4;
                const ColorRGBA32& pixel = pixels[size_t((z * height + y) * width + x)];
                const uint8_t shown[4] = {pixel.r, pixel.g, pixel.b, pixel.a};
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(texel[c] * 255.0f, float(shown[c]), 0.51f) << "texel " << x << "," << y << "," << z << " channel " << c;
            }
    DeleteObject(readBack);
    volume->CleanupBeforeDestroy();
}

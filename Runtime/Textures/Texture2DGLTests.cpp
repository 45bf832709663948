// Texture2D on the real OpenGL device (llvmpipe): a small non-power-of-two RGBA32 texture is
// applied, drawn with a test shader that fetches each texel under its pixel, read back with
// ReadPixels into a second texture, and the texels compared.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Pixel (x, y) of the target shows texel (x, y) of level 0, exactly.
    const char* const kTexelFetchSource =
        "#ifdef VERTEX\n"
        "#version 150\n"
        "in vec4 in_POSITION0;\n"
        "void main() { gl_Position = in_POSITION0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#version 150\n"
        "uniform sampler2D _MainTex;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texelFetch(_MainTex, ivec2(gl_FragCoord.xy), 0); }\n"
        "#endif\n";

    // Draws a texture into the back buffer one texel per pixel and compares what ReadPixels brings
    // back with the source's CPU pixels. SetUp makes the fixture's device the current one,
    // NewTexture hands out textures that the fixture deletes, and FillGradient gives the source
    // known texels. A test must upload the source and set m_Program before it calls
    // ExpectDrawnTexelForTexel. The same comparison serves a plain upload and one repeated after
    // the context was lost.
    class Texture2DOnLlvmpipe : public LlvmpipeProgramTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeProgramTest::SetUp();
            // Without a device the set-up stops here, and each test then fails on its own check of
            // the pointer.
            if (device == nullptr)
                return;
            // The registry outlives a single test, so the classes are registered only when an
            // earlier test has not done it.
            if (FindTypeByName("GameObject") == nullptr)
            {
                RegisterCoreClasses();
                GetTypeRegistry()->AssignRuntimeTypeIndices();
            }
            SetGfxDevice(device);
            SetBackendGfxDevice(device);
        }
        void TearDown() override
        {
            // The textures are deleted while the device is still set, because they hold device
            // textures.
            for (Texture2D* texture : m_Textures)
                DeleteObject(texture);
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            LlvmpipeProgramTest::TearDown();
        }
        Texture2D* NewTexture(int32_t width, int32_t height)
        {
            Texture2D* texture = static_cast<Texture2D*>(
                ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
            m_Textures.push_back(texture);
            // No creation flags, so no mip maps: one image with level 0 only.
            EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
            return texture;
        }
        // Texel (x, y) holds (40x, 50y, 255 - 10(x + y), 255).
        void FillGradient(Texture2D* texture, int32_t width, int32_t height)
        {
            ImageBuffer image;
            ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    // Each row is found through GetRowPtr, so the row stride need not be width *
                    // 4.
                    uint8_t* texel = image.GetRowPtr(y) + x * 4;
                    // At 6 x 5 nothing wraps: red and green reach 200 and blue falls no lower than
                    // 255 - 10 * 9 = 165. Red gives the column and green the row, so a shifted or
                    // flipped image shows up.
                    texel[0] = uint8_t(40 * x);
                    texel[1] = uint8_t(50 * y);
                    texel[2] = uint8_t(255 - 10 * (x + y));
                    texel[3] = 255;
                }
        }
        // The texture drawn under the texel-fetch program and read back equals its own pixels.
        void ExpectDrawnTexelForTexel(Texture2D* source, int32_t width, int32_t height)
        {
            device->BeginFrame();
            device->SetRenderTargetsNative(BackBufferTargetSetup(*device));
            // The shader takes its texel from the pixel position, so the viewport starts at 0, 0
            // and has the texture's size.
            device->SetViewport(RectInt{0, 0, width, height});
            const float black[4] = {0, 0, 0, 1};
            // If the draw did nothing, the black would be read back and fail on blue, which is at
            // least 165 in the source.
            device->Clear(kGfxClearAll, black, 1.0f, 0);
            DrawTextureOverTarget(m_Program, source->GetTextureID(), 2);

            Texture2D* readBack = NewTexture(width, height);
            // Read before EndFrame, while the back buffer drawn to is still the active target. The
            // pixels land in the CPU copy, so GetPixels32 needs no upload of this texture.
            readBack->ReadPixels(0, 0, 0, width, height, 0, 0, false, false);
            device->EndFrame();

            // Room for 6 * 5 = 30 texels, which is also the capacity passed below; a larger
            // texture needs larger arrays.
            ColorRGBA32 expected[30], actual[30];
            ASSERT_TRUE(source->GetPixels32(0, expected, 30));
            ASSERT_TRUE(readBack->GetPixels32(0, actual, 30));
            for (int32_t i = 0; i < width * height; ++i)
            {
                EXPECT_EQ(expected[i].r, actual[i].r) << "texel " << i;
                EXPECT_EQ(expected[i].g, actual[i].g) << "texel " << i;
                EXPECT_EQ(expected[i].b, actual[i].b) << "texel " << i;
                EXPECT_EQ(expected[i].a, actual[i].a) << "texel " << i;
            }
        }

        GLSLProgramGLES* m_Program = nullptr;
        std::vector<Texture2D*> m_Textures;
    };
}

TEST_F(Texture2DOnLlvmpipe, AppliedNPOTTextureIsDrawnAndReadBackTexelForTexel)
{
    ASSERT_NE(nullptr, device);
    GLSLProgramCreateInfo info;
    m_Program = Create(kTexelFetchSource, info);
    ASSERT_TRUE(m_Program->IsSupported());

    const int32_t width = 6, height = 5;
    Texture2D* source = NewTexture(width, height);
    FillGradient(source, width, height);
    source->Apply(false, false);
    ASSERT_TRUE(source->IsUploaded());
    // GetTextureID answers the second id when a padded image was uploaded, so equal ids show that
    // the device took 6 x 5 as it is.
    EXPECT_EQ(source->GetOwnTextureID(), source->GetTextureID());

    ExpectDrawnTexelForTexel(source, width, height);
}

// A lost context takes the texture's GL object with it: the rebuild uploads every texture again
// (and says that shaders are not reloaded), so the same texels are drawn afterwards.
TEST_F(Texture2DOnLlvmpipe, TextureIsUploadedAgainAfterALostContext)
{
    ASSERT_NE(nullptr, device);
    const int32_t width = 6, height = 5;
    Texture2D* source = NewTexture(width, height);
    FillGradient(source, width, height);
    // The second false keeps the CPU copy, from which the texture is uploaded again after the
    // loss.
    source->Apply(false, false);
    ASSERT_TRUE(source->IsUploaded());
    {
        LogTestCapture capture;
        // Destroying the context first gives HandleInvalidState a loss to find; it has to report
        // that it rebuilt the device.
        DestroyMasterGraphicsContext();
        ASSERT_TRUE(device->HandleInvalidState());
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Cannot reload shaders on this platform"));
    }
    EXPECT_TRUE(source->IsUploaded());
    GLSLProgramCreateInfo info;
    // The program is created only now because the rebuild does not bring shaders back.
    m_Program = Create(kTexelFetchSource, info);
    ASSERT_TRUE(m_Program->IsSupported());
    ExpectDrawnTexelForTexel(source, width, height);
}

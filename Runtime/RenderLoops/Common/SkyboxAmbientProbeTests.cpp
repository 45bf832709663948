// The skybox ambient probe: the projection of read-back faces against hand-computed moments of a
// cube face, and the six face draws on the recording device (passes, matrices, sun, frame,
// culling restored, refusals).
#include "Runtime/RenderLoops/Common/SkyboxAmbientProbe.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr float kPi = 3.14159265f;

    // A face image of one colour (components A, R, G, B).
    struct FaceImage
    {
        // Builds a square face, 64 texels wide unless a test asks for another size, and fills it
        // at once; the destructor frees the pixels.
        FaceImage(TextureFormat format, float r, float g, float b, int32_t size = kSkyboxAmbientProbeFaceSize)
        {
            image.Allocate(size, size, format);
            Fill(r, g, b);
        }
        ~FaceImage() { KAVRI_FREE(kMemNewDelete, image.m_Data); }
        void Fill(float r, float g, float b)
        {
            // Alpha is set to 1 and comes first, the component order the projection reads.
            const float argb[4] = {1.0f, r, g, b};
            for (int32_t y = 0; y < image.m_Height; ++y)
                for (int32_t x = 0; x < image.m_Width; ++x)
                {
                    uint8_t* texel = image.GetRowPtr(y) + size_t(x) * image.GetBytesPerPixel();
                    for (int c = 0; c < 4; ++c)
                    {
                        // Floats are stored as given, so values above 1 survive. Bytes are rounded
                        // with halves away from zero: 0.5 gives 127.5 and is stored as 128.
                        if (image.m_Format == TextureFormat::kARGBFloat)
                            std::memcpy(texel + 4 * c, &argb[c], 4);
                        else
                            texel[c] = uint8_t(std::lround(argb[c] * 255.0f));
                    }
                }
        }
        ImageBuffer image;
    };

    // Compares the same nine values with all three channels, so it suits only grey input. Channel
    // c starts at index 9 * c.
    void ExpectCoefficients(const SphericalHarmonicsL2& sh, const float expected[9], float tolerance, const char* what)
    {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(sh.sh[9 * c + k], expected[k], tolerance) << what << " channel " << c << " coefficient " << k;
    }

    TEST(SkyboxAmbientProbeProjection, UniformWhiteSkyGivesTheConstantTermOnly)
    {
        // 0.282095 x 0.282095 x 4 pi: the constant basis times its band scale over the sphere.
        const float expected[9] = {0.282095f * 0.282095f * 4.0f * kPi, 0, 0, 0, 0, 0, 0, 0, 0};
        // A full byte decodes to 255 / 255 = 1, so both formats must meet the same expected
        // values.
        for (TextureFormat format : {TextureFormat::kARGB32, TextureFormat::kARGBFloat})
        {
            FaceImage white(format, 1.0f, 1.0f, 1.0f);
            SphericalHarmonicsL2 sh;
            sh.Clear();
            for (int face = 0; face < 6; ++face)
                AddCubeFaceToSphericalHarmonics(white.image, face, false, sh);
            ExpectCoefficients(sh, expected, 1e-3f, format == TextureFormat::kARGB32 ? "bytes" : "floats");
            // States the product as a plain number: 0.0795775 x 12.56637 is 1, so a uniform sky's
            // constant term equals its own colour.
            EXPECT_NEAR(sh.sh[0], 1.0f, 1e-3f);
        }
    }

    // Projects each face alone into a cleared probe, which pins down the sign and the axis of each
    // face; a sum over all six would let such errors cancel.
    TEST(SkyboxAmbientProbeProjection, OneLitFacePointsItsLinearTermAlongTheFace)
    {
        // For a white face and black others, coefficient k is its band scale times the integral of
        // basis k over the face's solid angle (4 pi / 6). The first moment of a face along its
        // normal is 2 sqrt(2) atan(1 / sqrt(2)); the second moments, n^2 and t^2 along the normal
        // and a tangent, satisfy A + 2B = 4 pi / 6 with B = 0.3132315 (integrated numerically).
        const float firstMoment = 2.0f * std::sqrt(2.0f) * std::atan(1.0f / std::sqrt(2.0f));
        // The first moment is about 1.7408 and the product of band scale and basis constant about
        // 0.159155, which gives 0.27706. The sign in the table follows the face and the signs
        // folded into the basis and band scale.
        const float linear = 0.325735f * 0.488603f * firstMoment;
        const float sixth = 4.0f * kPi / 6.0f;
        const float tangent2 = 0.3132315f;
        // About 2.094395 - 0.626463 = 1.467932: most of the squared direction lies along the
        // face's normal.
        const float normal2 = sixth - 2.0f * tangent2;
        // Basis 6 is 0.946175 (z^2 - 1/3). On the X and Y faces z is a tangent, so this is
        // 0.0746039 x (0.3132315 - 0.6981317) = -0.0287; on the Z faces z is the normal and the
        // value is about 0.0574, twice as large with the other sign.
        const float c6Tangent = 0.0788479f * 0.946175f * (tangent2 - sixth / 3.0f);
        const float c6Normal = 0.0788479f * 0.946175f * (normal2 - sixth / 3.0f);
        // Basis 8 is 0.546274 (x^2 - y^2): positive on the X faces, negative on the Y faces, and
        // zero on the Z faces, where x and y are both tangents.
        const float c8 = 0.136569f * 0.546274f * (normal2 - tangent2);
        // One face's share of the constant term: 0.0795775 x 2.094395 = 1/6.
        const float c0 = 0.282095f * 0.282095f * sixth;
        // Face order +X, -X, +Y, -Y, +Z, -Z; coefficient 1 is -y, 2 is z, 3 is -x.
        const float expected[6][9] = {
            {c0, 0, 0, linear, 0, 0, c6Tangent, 0, c8},
            {c0, 0, 0, -linear, 0, 0, c6Tangent, 0, c8},
            {c0, linear, 0, 0, 0, 0, c6Tangent, 0, -c8},
            {c0, -linear, 0, 0, 0, 0, c6Tangent, 0, -c8},
            {c0, 0, linear, 0, 0, 0, c6Normal, 0, 0},
            {c0, 0, -linear, 0, 0, 0, c6Normal, 0, 0},
        };
        FaceImage white(TextureFormat::kARGBFloat, 1.0f, 1.0f, 1.0f);
        for (int face = 0; face < 6; ++face)
        {
            SphericalHarmonicsL2 sh;
            sh.Clear();
            AddCubeFaceToSphericalHarmonics(white.image, face, false, sh);
            ExpectCoefficients(sh, expected[face], 1e-4f, "lit face");
        }
        // Checks the hand-derived constants themselves, so that a slip in the formulas above is
        // told apart from a fault in the projection.
        EXPECT_NEAR(c6Tangent, -0.0287151f, 1e-5f);
        EXPECT_NEAR(c8, 0.0861454f, 1e-5f);
    }

    TEST(SkyboxAmbientProbeProjection, ChannelsStayApartAndConvertFromGamma)
    {
        // Three different channel values make a swapped or mixed channel visible: red 1, green
        // stored as 128, blue 0.
        FaceImage color(TextureFormat::kARGB32, 1.0f, 0.5f, 0.0f);
        SphericalHarmonicsL2 plain, converted;
        plain.Clear();
        converted.Clear();
        for (int face = 0; face < 6; ++face)
        {
            AddCubeFaceToSphericalHarmonics(color.image, face, false, plain);
            AddCubeFaceToSphericalHarmonics(color.image, face, true, converted);
        }
        // The stored byte decodes to about 0.50196, not 0.5, a difference larger than the
        // tolerance.
        const float half = 128.0f / 255.0f;
        // Indices 0, 9 and 18 are the constant terms of red, green and blue, which equal the
        // channel's colour when all six faces are alike.
        EXPECT_NEAR(plain.sh[0], 1.0f, 1e-3f);
        EXPECT_NEAR(plain.sh[9], half, 1e-3f);
        EXPECT_NEAR(plain.sh[18], 0.0f, 1e-6f);
        EXPECT_NEAR(converted.sh[0], 1.0f, 1e-3f);
        EXPECT_NEAR(converted.sh[9], GammaToLinearSpace(half), 1e-3f);
        // Does not lean on GammaToLinearSpace: a value near 0.5 must come out clearly darker,
        // which proves that the linearize flag had an effect.
        EXPECT_LT(converted.sh[9], 0.25f);
    }

    TEST(SkyboxAmbientProbeProjection, OtherFormatsAndFacesAddNothing)
    {
        ImageBuffer rgba;
        rgba.Allocate(4, 4, TextureFormat::kRGBA32);
        // 4 x 4 texels of 4 bytes make the 64. The image is white, so if its format were accepted
        // the probe would no longer be zero.
        std::memset(rgba.m_Data, 0xFF, 64);
        FaceImage white(TextureFormat::kARGB32, 1, 1, 1, 4);
        SphericalHarmonicsL2 sh;
        sh.Clear();
        AddCubeFaceToSphericalHarmonics(rgba, 0, false, sh);
        // 6 and -1 lie just outside the valid faces 0 to 5, and the image itself is valid, so only
        // the index can cause the refusal.
        AddCubeFaceToSphericalHarmonics(white.image, 6, false, sh);
        AddCubeFaceToSphericalHarmonics(white.image, -1, false, sh);
        for (float value : sh.sh)
            EXPECT_EQ(value, 0.0f);
        KAVRI_FREE(kMemNewDelete, rgba.m_Data);
    }

    // The six face draws on the recording device, with the sky and the read-back installed.
    class SkyboxAmbientProbeTest : public testing::Test
    {
    protected:
        // Adds two things to the recording device: a switch that makes its state invalid, and a
        // copy of each view matrix in call order. The base call is kept so that recording goes on
        // as before.
        class ProbeDevice : public RecordingGfxDevice
        {
        public:
            bool IsValidState() override { return valid; }
            void SetViewMatrix(const Matrix4x4f& m) override
            {
                RecordingGfxDevice::SetViewMatrix(m);
                views.push_back(m);
            }
            bool valid = true;
            std::vector<Matrix4x4f> views;
        };

        void SetUp() override
        {
            // Both device pointers are global, so they are kept here and put back in TearDown for
            // the tests that follow.
            m_SavedDevice = GetGfxDevice();
            m_SavedBackend = GetBackendGfxDevice();
            SetGfxDevice(&device);
            SetBackendGfxDevice(&device);
            CreateRenderSurfaceOwnerMap();
            GraphicsCaps& caps = device.EditCaps();
            caps.maxRenderTextureSize = 4096;
            caps.npotSupport = 2;
            // With all formats but 0 switched off, GetProbeTarget takes its 8-bit path by default;
            // a test that wants the half-float path turns index 2 on.
            for (bool& supported : caps.supportsRenderTextureFormat)
                supported = false;
            caps.supportsRenderTextureFormat[0] = true;
            // Keeps the probe from flipping the images, so the fake read-back fills them as they
            // are projected.
            caps.usesOpenGLTextureCoords = true;
            // The callbacks are plain function pointers and their lambdas cannot capture, so their
            // data lives in statics, which outlast a test and are reset here.
            s_Passes.clear();
            s_Restored = 0;
            s_FaceColors.clear();
            SkyboxAmbientProbeServices services;
            services.drawSkybox = [](Material&, int32_t pass) { s_Passes.push_back(pass); };
            // Hands out the counter's own address as the saved state. The restore callback
            // increments through the pointer it receives, so a count of 1 shows that the same
            // pointer came back once.
            services.saveCameraRenderState = []() -> void* { return &s_Restored; };
            services.restoreCameraRenderState = [](void* state) { ++*static_cast<int*>(state); };
            services.readPixels = [](ImageBuffer& image) {
                // The probe draws a face before it reads it, so the number of draws so far names
                // the current face. Faces without an entry in s_FaceColors read as white.
                const size_t face = s_Passes.size() - 1;
                const float v = face < s_FaceColors.size() ? s_FaceColors[face] : 1.0f;
                const float argb[4] = {1.0f, v, v, v};
                for (int32_t y = 0; y < image.m_Height; ++y)
                    for (int32_t x = 0; x < image.m_Width; ++x)
                        for (int c = 0; c < 4; ++c)
                        {
                            uint8_t* texel = image.GetRowPtr(y) + size_t(x) * image.GetBytesPerPixel();
                            if (image.m_Format == TextureFormat::kARGBFloat)
                                std::memcpy(texel + 4 * c, &argb[c], 4);
                            else
                                texel[c] = uint8_t(std::lround(argb[c] * 255.0f));
                        }
                return true;
            };
            SetSkyboxAmbientProbeServices(services);
        }
        void TearDown() override
        {
            SetSkyboxAmbientProbeServices(SkyboxAmbientProbeServices());
            // The pool is emptied while the recording device is still installed, since its targets
            // were made with that device; the saved devices go back last.
            GetTempBufferManager().DestroyAll();
            SetBackendGfxDevice(m_SavedBackend);
            SetGfxDevice(m_SavedDevice);
        }
        // Builds a material whose one subshader has the given number of passes, which is what the
        // probe looks at to tell a six-sided sky from others.
        Material* MakeSky(int passes)
        {
            TestShaderRecipe recipe;
            recipe.subShaderPasses = {{}};
            for (int p = 0; p < passes; ++p)
                recipe.subShaderPasses[0].push_back("SKY");
            Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/Sky", recipe));
            // Installed again after the shader helpers have run, so that the probe uses this
            // fixture's device whatever they left in place.
            SetGfxDevice(&device);
            SetBackendGfxDevice(&device);
            return material;
        }

        static std::vector<int32_t> s_Passes;
        static std::vector<float> s_FaceColors;
        static int s_Restored;
        ProbeDevice device;
        // Declared after the device and therefore destroyed before it.
        TestShaders shaders;

    private:
        GfxDevice* m_SavedDevice = nullptr;
        GfxDevice* m_SavedBackend = nullptr;
    };
    std::vector<int32_t> SkyboxAmbientProbeTest::s_Passes;
    std::vector<float> SkyboxAmbientProbeTest::s_FaceColors;
    int SkyboxAmbientProbeTest::s_Restored = 0;

    TEST_F(SkyboxAmbientProbeTest, SixSidedSkyDrawsOnePassPerFaceWithTheFaceViews)
    {
        Material* sky = MakeSky(6);
        SphericalHarmonicsL2 sh;
        // This test calls ComputeSkyboxAmbientProbe directly, which adds to sh without clearing
        // it.
        sh.Clear();
        // Drops what making the material recorded, so the counts below cover the probe alone.
        device.ClearLog();
        ASSERT_TRUE(ComputeSkyboxAmbientProbe(*sky, sh));
        // The X and Y faces use passes 2 to 5, and +Z and -Z use 0 and 1.
        EXPECT_EQ(s_Passes, (std::vector<int32_t>{2, 3, 4, 5, 0, 1}));
        ASSERT_EQ(device.views.size(), 6u);
        for (int face = 0; face < 6; ++face)
        {
            Matrix4x4f expected;
            expected.SetBasisTransposed(kCubemapFaceBases[face].right, kCubemapFaceBases[face].up, kCubemapFaceBases[face].back);
            // Exact equality is fair, since both matrices come from the same function and the same
            // table entries.
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(device.views[face].m_Data[i], expected.m_Data[i]) << face;
        }
        EXPECT_EQ(device.CallsStartingWith("Clear(").size(), 6u);
        EXPECT_EQ(device.CallsStartingWith("Clear(")[0], "Clear(7, 0 0 0 0, 1, 0)");
        // The device was outside a frame, so the probe opens one and closes it itself.
        EXPECT_EQ(device.CallsStartingWith("BeginFrame").size(), 1u);
        EXPECT_EQ(device.CallsStartingWith("EndFrame").size(), 1u);
        // Culling is inverted while the faces draw and put back after.
        EXPECT_EQ(device.CallsStartingWith("SetInvertCulling"), (std::vector<std::string>{"SetInvertCulling(1)", "SetInvertCulling(0)"}));
        EXPECT_EQ(s_Restored, 1);
        // No sun: the light points along -z, without colour.
        const BuiltinShaderParamValues& builtins = device.GetBuiltinParams();
        EXPECT_EQ(builtins.vectors[kShaderVecWorldSpaceLightPos0], Vector4f(0, 0, -1, 0));
        EXPECT_EQ(builtins.vectors[kShaderVecMainLightColor0], Vector4f(0, 0, 0, 0));
        // A white sky read back as bytes in the linear colour space: no conversion.
        EXPECT_NEAR(sh.sh[0], 1.0f, 1e-3f);
        // Checked after a successful run; a target kept in use would stay taken on each probe.
        EXPECT_EQ(GetTempBufferManager().GetInUseCount(), 0u) << "the target goes back to the pool";
    }

    TEST_F(SkyboxAmbientProbeTest, OtherSkiesDrawWholeAndTheSunSetsTheLight)
    {
        Material* sky = MakeSky(4);
        // Starts from the installed services because setting them replaces the whole struct; a
        // fresh one would lose the drawing and reading callbacks.
        SkyboxAmbientProbeServices services = GetSkyboxAmbientProbeServices();
        services.getSunDirection = [](Vector3f& direction) {
            direction = Vector3f(0.0f, -1.0f, 0.0f);
            return true;
        };
        SetSkyboxAmbientProbeServices(services);
        // Only the +X face is lit.
        s_FaceColors = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(ComputeSkyboxAmbientProbeIfAny(sky, sh));
        // Four passes are not six, so each face asks for the whole material with -1.
        EXPECT_EQ(s_Passes, (std::vector<int32_t>(6, -1)));
        EXPECT_EQ(device.GetBuiltinParams().vectors[kShaderVecWorldSpaceLightPos0], Vector4f(0, -1, 0, 0));
        EXPECT_NEAR(sh.sh[0], 1.0f / 6.0f, 1e-3f);
        // The exact value is about 0.27706, as derived for a lit face above, so the bound checks
        // both sign and size.
        EXPECT_GT(sh.sh[3], 0.27f) << "the x term of the lit +X face";
        // Coefficient 1 follows y, and the +X face is symmetric about y = 0, so its two halves
        // cancel.
        EXPECT_NEAR(sh.sh[1], 0.0f, 1e-4f);
    }

    TEST_F(SkyboxAmbientProbeTest, HalfFloatTargetsReadBackFloats)
    {
        // Index 2 is the half-float format, which moves GetProbeTarget to its first choice and
        // makes the read-back image kARGBFloat.
        device.EditCaps().supportsRenderTextureFormat[2] = true;
        Material* sky = MakeSky(6);
        // All six faces hold 2, so the constant term must be 2 as well.
        s_FaceColors = std::vector<float>(6, 2.0f);
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(ComputeSkyboxAmbientProbeIfAny(sky, sh));
        // Values above 1 survive the float read-back (bytes would clamp them at 1).
        EXPECT_NEAR(sh.sh[0], 2.0f, 2e-3f);
    }

    TEST_F(SkyboxAmbientProbeTest, RefusalsLeaveTheProbeCleared)
    {
        SphericalHarmonicsL2 sh;
        // Filled with a value that is not zero, so that the clearing can be seen even when there
        // is no material.
        for (float& value : sh.sh)
            value = 3.0f;
        EXPECT_FALSE(ComputeSkyboxAmbientProbeIfAny(nullptr, sh));
        for (float value : sh.sh)
            EXPECT_EQ(value, 0.0f);

        Material* sky = MakeSky(6);
        // The state is tested after BeginFrame, so this refusal has a frame to close; the empty
        // pass list below shows that it came before any draw.
        device.valid = false;
        device.ClearLog();
        EXPECT_FALSE(ComputeSkyboxAmbientProbeIfAny(sky, sh));
        EXPECT_EQ(device.CallsStartingWith("EndFrame").size(), 1u) << "the frame it began is ended";
        EXPECT_TRUE(s_Passes.empty());
        for (float value : sh.sh)
            EXPECT_EQ(value, 0.0f);
    }

    TEST_F(SkyboxAmbientProbeTest, RenderSettingsComputeTheirProbeHere)
    {
        Material* sky = MakeSky(6);
        SphericalHarmonicsL2 probe;
        probe.Clear();
        // Leftover data in a coefficient that a uniform sky leaves at zero: it would still be
        // there if the probe only added.
        probe.sh[5] = 4.0f;
        // Goes through the render settings' entry point, which reaches the probe by way of the
        // function that s_ProbeInstalled registers at start-up.
        EXPECT_TRUE(SkyboxAmbientProbe(sky, probe));
        EXPECT_NEAR(probe.sh[0], 1.0f, 1e-3f);
        EXPECT_NEAR(probe.sh[5], 0.0f, 1e-4f) << "cleared first";
        EXPECT_FALSE(SkyboxAmbientProbe(nullptr, probe));
    }

    TEST_F(SkyboxAmbientProbeTest, DefaultReadBackGoesThroughTheDevice)
    {
        // With each callback null, the probe skips drawing and camera saving and falls back to
        // ReadPixelsThroughDevice.
        SetSkyboxAmbientProbeServices(SkyboxAmbientProbeServices());
        Material* sky = MakeSky(6);
        device.ClearLog();
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(ComputeSkyboxAmbientProbeIfAny(sky, sh));
        // One read of the full 64 x 64 target, from its origin, for each face.
        EXPECT_EQ(device.CallsStartingWith("ReadPixels"), std::vector<std::string>(6, "ReadPixels(0, 0, 64, 64)"));
        // The recording device reads black.
        for (float value : sh.sh)
            EXPECT_EQ(value, 0.0f);
    }
}

// The built-in textures over the recording device: the texel formulas (ramp, halo, attenuation,
// dither levels, rotations, the specular lookup), one creation until reset, the default slots per
// dimension and the device's built-in texture parameters.
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Gives each test a fresh start, since the texture table and the provider are process-wide and
    // would carry over into the next test.
    class BuiltinTexturesTest : public Texture2DDeviceTest
    {
    protected:
        void TearDown() override
        {
            // This only forgets the textures. A test that made some calls DestroyCreated first,
            // because after the reset they can't be found by name any more.
            ResetBuiltinTextures();
            SetDefaultTextureProvider(nullptr);
            Texture2DDeviceTest::TearDown();
        }
        // Destroys what creation made: the object model owns the textures.
        void DestroyCreated()
        {
            // Lists every built-in name, whatever the device of the test supports; names whose
            // texture was not made are skipped because the lookup gives null.
            for (const char* name : {"KavriNormalMap", "KavriWhite", "KavriBlack", "KavriRandomRotation", "KavriRed", "KavriGrey",
                     "KavriGrayscaleRamp", "KavriHalo", "KavriAttenuation", "KavriBlackCube", "KavriDefault2D", "KavriDefault2DArray",
                     "KavriDefaultCubeArray", "KavriDefaultCube", "KavriDitherMask2D", "KavriNHxRoughness", "KavriDefault3D",
                     "KavriDitherMask3D"})
                if (Texture* texture = FindBuiltinTexture(name))
                    DeleteObject(texture);
        }
    };

    // Reads level 0 of a 2D texture and takes the rows to be packed without padding. The caller
    // has to pass the texel size that fits the format: 4, 1 or 2 here.
    const uint8_t* Texel(const Texture* texture, int32_t x, int32_t y, int32_t bytesPerTexel)
    {
        const SharedTextureData* block = static_cast<const Texture2D*>(texture)->GetSharedTextureData();
        return block->GetData() + (size_t(y) * size_t(block->m_Width) + size_t(x)) * size_t(bytesPerTexel);
    }
}

TEST(BuiltinTextureFormulas, HaloAttenuationAndRoughness)
{
    // The corner lies outside the circle: u and v are both -0.984, so d is about 1.94 and the
    // texel is 0.
    EXPECT_EQ(0, BuiltinHaloTexel(0, 0, 64, 64));
    // d = 0.00049 at the centre: (1 - d) x 255 = 254.875, rounded to the nearest.
    EXPECT_EQ(255, BuiltinHaloTexel(32, 32, 64, 64));
    // The two texels on either side of the centre must match, which fails if the half-texel shift
    // is lost.
    EXPECT_EQ(BuiltinHaloTexel(31, 31, 64, 64), BuiltinHaloTexel(32, 32, 64, 64));
    // d = 0.5^2 + 0.0156^2 on the way out: (1 - d) x 255 rounded.
    const float u = (float(48 - 32) + 0.5f) / 32.0f, v = 0.5f / 32.0f;
    // u = 16.5 / 32 = 0.5156 and v = 0.0156, so d = 0.2661 and the texel is 187.
    EXPECT_EQ(uint8_t(int((1.0f - (u * u + v * v)) * 255.0f + 0.5f)), BuiltinHaloTexel(48, 32, 64, 64));

    EXPECT_FLOAT_EQ(1.0f, BuiltinAttenuationValue(0, 1024));
    // Compared exactly, because the last texel is set to 0 and not computed.
    EXPECT_EQ(0.0f, BuiltinAttenuationValue(1023, 1024));
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f * 0.5f), PointLightAttenuation(0.5f));
    // At 0.82 the plain falloff 1 / 21.5 is halved by the fade towards the end of the range: 0.18
    // / 0.36 = 0.5. At 0.5, in the line above, no fade applies yet.
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f * 0.82f) * (1.0f - 0.18f / 0.36f), PointLightAttenuation(0.82f));
    EXPECT_EQ(0.0f, PointLightAttenuation(1.01f));

    // Takes the edges of the table, where the formula is most extreme: row 0 has an enormous
    // exponent and needs the upper clamp, and column 0 raises a base of 0.
    for (int32_t y : {0, 1, 30, 63})
        for (int32_t x : {0, 100, 255})
        {
            const float value = BuiltinNHxRoughnessValue(x, y, 256, 64);
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
    // Row 0 at the last column is scaled to nothing by r / 0.05.
    EXPECT_EQ(0.0f, BuiltinNHxRoughnessValue(255, 0, 256, 64));
}

// Checks the number of texels on per level, and then that each texel switches on at exactly its
// place in the order.
TEST(BuiltinTextureFormulas, DitherLevelsSwitchOnInOrderAndMirror)
{
    uint8_t levels[256];
    FillBuiltinDitherLevels(levels);
    const int order[7] = {0, 10, 8, 2, 5, 15, 13};
    for (int32_t level = 0; level < 16; ++level)
    {
        int32_t set = 0;
        // A byte that is neither 0 nor 255 adds 100, which no expected count can reach, so a stray
        // grey value fails the test.
        for (int32_t i = 0; i < 16; ++i)
            set += levels[16 * level + i] == 255 ? 1 : (levels[16 * level + i] == 0 ? 0 : 100);
        // The upper half has one texel more than its level number: level 8 has 16 - 7 = 9 and
        // level 15 has all 16.
        EXPECT_EQ(level < 8 ? level : level == 15 ? 16 : 16 - (15 - level), set) << level;
    }
    // Texel order[rank] must still be off at level rank and on one level later; the last one,
    // texel 13, appears between levels 6 and 7.
    for (int32_t rank = 0; rank < 7; ++rank)
    {
        EXPECT_EQ(0, levels[16 * rank + order[rank]]) << rank;
        EXPECT_EQ(255, levels[16 * (rank + 1) + order[rank]]) << rank;
    }
}

TEST(BuiltinTextureFormulas, RotationsFollowTheSeedZeroGeneratorWithinOneUnit)
{
    RandomState state;
    state.InitState(0);
    // Fixes the seeding itself, so a change in the generator shows up here and not just as odd
    // texels.
    EXPECT_EQ(0x6C078966u, state.z);
    EXPECT_EQ(0x714ACB3Fu, state.w);
    // The step is tried on a copy, so that state still stands at its start and the texel below
    // uses this same first output.
    RandomState copy = state;
    // For seed 0 the first output depends on the word w alone and comes to 0x714AC516.
    const uint32_t w = 0x714ACB3Fu ^ (0x714ACB3Fu >> 19);
    EXPECT_EQ(w, copy.Get());
    uint8_t texel[4];
    BuiltinRandomRotationTexel(state, texel);
    // The C library's sine and cosine differ between builds: compare with the formula within one.
    const double angle = double(float(w & 0x7FFFFFu) * 1.19209304e-7f * 6.2831855f);
    // Left unrounded: rounding in the code under test moves a byte by up to 0.5, and the tolerance
    // of 1 leaves room for the sine and cosine.
    auto f = [](double v) { return std::min(1.0, std::max(0.0, v * 0.5 + 0.5)) * 255.0; };
    EXPECT_NEAR(f(std::cos(angle)), texel[0], 1.0);
    EXPECT_NEAR(f(-std::sin(angle)), texel[1], 1.0);
    EXPECT_NEAR(f(std::sin(angle)), texel[2], 1.0);
    // Both bytes come from the same cosine, so they must match exactly whatever the library
    // returns.
    EXPECT_EQ(texel[0], texel[3]);
}

// Uses a device with 2D arrays but without cube arrays, 3D textures or the 16-bit format, so one
// pass covers the textures made, the ones left out and the 8-bit fallback.
TEST_F(BuiltinTexturesTest, CreatedOnceWithTheirTexelsDefaultsAndParameters)
{
    m_Device.EditCaps().shaderCaps |= kShaderRequire2DArray;
    m_Device.EditCaps().shaderCaps &= ~uint32_t(kShaderRequireCubeArray);
    m_Device.EditCaps().has3DTextures = false;
    m_Device.EditCaps().supportsTextureFormat[9] = false;
    m_Device.EditCaps().maxTextureArraySlices = 16;
    CreateBuiltinTextures();
    Texture2D* white = GetBuiltinWhiteTexture();
    ASSERT_NE(nullptr, white);
    // With all textures alive the second call must do nothing, so the pointer stays the same.
    CreateBuiltinTextures();
    EXPECT_EQ(white, GetBuiltinWhiteTexture());
    EXPECT_STREQ("KavriWhite", white->GetName());
    EXPECT_EQ(125u, white->GetHideFlags());
    EXPECT_TRUE(white->IsUploaded());

    const Texture* ramp = FindBuiltinTexture("KavriGrayscaleRamp");
    ASSERT_NE(nullptr, ramp);
    // Column 200 holds 200 in its first and last byte; row 1 is read to show that the second row
    // is filled as well.
    EXPECT_EQ(200, Texel(ramp, 200, 1, 4)[0]);
    EXPECT_EQ(200, Texel(ramp, 200, 1, 4)[3]);
    EXPECT_EQ(1, ramp->GetSettings().m_WrapV);
    EXPECT_EQ(0, Texel(GetBuiltinHaloTexture(), 0, 0, 1)[0]);
    EXPECT_EQ(255, Texel(GetBuiltinHaloTexture(), 32, 32, 1)[0]);
    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    EXPECT_EQ(TextureFormat::kAlpha8, attenuation->GetTextureFormat());
    EXPECT_EQ(255, Texel(attenuation, 0, 0, 1)[0]);
    EXPECT_EQ(0, Texel(attenuation, 1023, 0, 1)[0]);
    const Texture2D* dither = GetBuiltinDitherMask2DTexture();
    int32_t level8 = 0, level7 = 0;
    // Walks one 4 x 4 level as column i % 4 and row i / 4. Level 8 starts at row 4 x 8 = 32 and
    // level 7 at row 28.
    for (int32_t i = 0; i < 16; ++i)
    {
        level8 += Texel(dither, i % 4, 32 + i / 4, 1)[0] == 255;
        level7 += Texel(dither, i % 4, 28 + i / 4, 1)[0] == 255;
    }
    // Level 8 is the inverse of level 7, hence 16 - 7 = 9 texels on.
    EXPECT_EQ(9, level8);
    EXPECT_EQ(7, level7);
    EXPECT_EQ(0, dither->GetSettings().m_FilterMode);

    // Default slots: dimension 1 holds id 0 while the dimension-1 default is the 2D default.
    const uint32_t default2D = FindBuiltinTexture("KavriDefault2D")->GetTextureID();
    EXPECT_EQ(0u, GetDefaultTextureSlot(1, false)->textureID);
    EXPECT_EQ(default2D, GetDefaultTextureIDForDimension(1));
    EXPECT_EQ(default2D, GetDefaultTextureSlot(2, false)->textureID);
    // Without 3D textures the slot has no texture but still names its dimension, as the next line
    // checks.
    EXPECT_EQ(0u, GetDefaultTextureSlot(3, false)->textureID);
    EXPECT_EQ(3, GetDefaultTextureSlot(3, false)->dimension);
    EXPECT_EQ(FindBuiltinTexture("KavriDefault2DArray")->GetTextureID(), GetDefaultTextureSlot(5, false)->textureID);
    EXPECT_EQ(nullptr, FindBuiltinTexture("KavriDefaultCubeArray"));
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(6));
    // Each dimension gets the one multisampled slot, which points at the 2D default.
    for (int32_t d = 0; d < 7; ++d)
    {
        EXPECT_EQ(default2D, GetDefaultTextureSlot(d, true)->textureID);
        EXPECT_EQ(1, GetDefaultTextureSlot(d, true)->multisampled);
    }

    const BuiltinShaderParamValues& params = GetCurrentBuiltinShaderParamValues();
    EXPECT_EQ(white->GetTextureID(), params.textures[0].textureID);
    EXPECT_EQ(2, params.textures[0].dimension);
    EXPECT_EQ(FindBuiltinTexture("KavriNormalMap")->GetTextureID(), params.textures[7].textureID);
    // Parameter 16 is the 3D dither mask. It wasn't made on this device, so both its id and its
    // dimension are 0.
    EXPECT_EQ(0u, params.textures[16].textureID);
    EXPECT_EQ(0, params.textures[16].dimension);

    // Has to come before the reset: DestroyCreated finds the textures by name, and after a reset
    // it would find none and leave them alive.
    DestroyCreated();
    ResetBuiltinTextures();
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture());
    EXPECT_EQ(0u, GetBuiltinBlackTextureID());
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(2));
    // The multisampled slot too: it must not keep the destroyed 2D default's id.
    for (int32_t d = 0; d < 8; ++d)
    {
        // Rounds 0 to 6 read the slots by dimension, and round 7 reads the multisampled slot, for
        // which the dimension doesn't matter.
        const TextureSlot* slot = GetDefaultTextureSlot(d < 7 ? d : 2, d == 7);
        EXPECT_EQ(0u, slot->textureID) << d;
        EXPECT_EQ(0, slot->dimension);
        // The values 1 and -1 are those of a newly made TextureSlot. Creation doesn't write these
        // two fields, so they also show that the reset assigns whole slots.
        EXPECT_EQ(1, slot->expectedDimension);
        EXPECT_EQ(0, slot->multisampled);
        EXPECT_EQ(-1, slot->defaultTextureProperty);
    }
}

// A device that samples the 16-bit format gets the attenuation and specular tables in it; the
// format has no image view, so the texels are written through the block's bytes.
TEST_F(BuiltinTexturesTest, SixteenBitTablesHoldTheirFormulasWhereTheDeviceSamplesThem)
{
    m_Device.EditCaps().supportsTextureFormat[int32_t(TextureFormat::kR16)] = true;
    CreateBuiltinTextures();
    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    ASSERT_NE(nullptr, attenuation);
    EXPECT_EQ(TextureFormat::kR16, attenuation->GetTextureFormat());
    // Copies two bytes out of the block, the counterpart of how the 16-bit generators write them.
    auto texel16 = [](const Texture* texture, int32_t x, int32_t y) {
        uint16_t value;
        std::memcpy(&value, Texel(texture, x, y, 2), 2);
        return value;
    };
    EXPECT_EQ(65535, texel16(attenuation, 0, 0));
    EXPECT_EQ(0, texel16(attenuation, 1023, 0));
    // Halfway along, the falloff is 1 / 13.5, so the formula gives 4854.4 and the texel holds
    // 4854; the tolerance covers the rounding.
    EXPECT_NEAR(BuiltinAttenuationValue(512, 1024) * 65535.0f, texel16(attenuation, 512, 0), 1.0f);
    const Texture* roughness = FindBuiltinTexture("KavriNHxRoughness");
    ASSERT_NE(nullptr, roughness);
    EXPECT_EQ(TextureFormat::kR16, static_cast<const Texture2D*>(roughness)->GetTextureFormat());
    // Column 255 of row 0 is among these points, so the fade to 0 is checked in the stored texels
    // too.
    for (int32_t y : {0, 30, 63})
        for (int32_t x : {0, 100, 255})
            EXPECT_NEAR(BuiltinNHxRoughnessValue(x, y, 256, 64) * 65535.0f, texel16(roughness, x, y), 1.0f) << x << "," << y;
    DestroyCreated();
}

TEST_F(BuiltinTexturesTest, CubesFillTheCubeParametersAndTheCubeDefault)
{
    // Empties the call log, so that the upload count below covers this creation alone.
    m_Device.ClearLog();
    CreateBuiltinTextures();
    Cubemap* black = GetBuiltinBlackCubeTexture();
    ASSERT_NE(nullptr, black);
    EXPECT_EQ(black, FindBuiltinTexture("KavriBlackCube"));
    EXPECT_EQ(black->GetTextureID(), GetBuiltinBlackCubeTextureID());
    EXPECT_EQ(61u, black->GetHideFlags());
    EXPECT_TRUE(black->IsUploaded());
    EXPECT_EQ(1, black->GetSettings().m_WrapW);
    // One upload for the black cube and one for the cube default.
    EXPECT_EQ(2u, m_Device.CallsStartingWith("UploadTextureCube(").size());
    const Texture* grey = FindBuiltinTexture("KavriDefaultCube");
    ASSERT_NE(nullptr, grey);
    // Reads alpha on the black cube, since a usual opaque black would have 255 there, and red on
    // the grey one.
    for (int32_t face = 0; face < 6; ++face)
    {
        ImageBuffer image;
        ASSERT_TRUE(black->GetImageReference(image, face, 0));
        EXPECT_EQ(0, image.GetRowPtr(0)[3]);
        ASSERT_TRUE(static_cast<const Texture2D*>(grey)->GetImageReference(image, face, 0));
        EXPECT_EQ(128, image.GetRowPtr(0)[0]);
    }
    EXPECT_EQ(grey->GetTextureID(), GetDefaultTextureSlot(4, false)->textureID);
    EXPECT_EQ(grey, GetDefaultTextureForDimension(4));
    const BuiltinShaderParamValues& params = GetCurrentBuiltinShaderParamValues();
    // Two parameters share the black cube, so both must carry its id and the cube dimension 4.
    for (int32_t i : {8, 20})
    {
        EXPECT_EQ(black->GetTextureID(), params.textures[i].textureID) << i;
        EXPECT_EQ(4, params.textures[i].dimension) << i;
    }
    DestroyCreated();
}

TEST_F(BuiltinTexturesTest, VolumesWithThreeDimensionalTextures)
{
    m_Device.EditCaps().has3DTextures = true;
    CreateBuiltinTextures();
    const Texture3D* volume = static_cast<const Texture3D*>(FindBuiltinTexture("KavriDefault3D"));
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(volume, GetDefaultTextureForDimension(3));
    EXPECT_EQ(volume->GetTextureID(), GetDefaultTextureSlot(3, false)->textureID);
    EXPECT_TRUE(volume->IsUploaded());
    // The last of the texel's four bytes, so alpha was filled too.
    EXPECT_EQ(128, volume->GetImageData()[3]);
    const Texture3D* dither = GetBuiltinDitherMask3DTexture();
    ASSERT_NE(nullptr, dither);
    EXPECT_EQ(16, dither->GetDepth());
    EXPECT_EQ(0, dither->GetSettings().m_FilterMode);
    uint8_t levels[256];
    FillBuiltinDitherLevels(levels);
    // The volume must hold the levels byte for byte, as slice L is bytes 16L to 16L + 15 of the
    // same table.
    EXPECT_EQ(0, std::memcmp(levels, dither->GetImageData(), 256));
    const BuiltinShaderParamValues& params = GetCurrentBuiltinShaderParamValues();
    EXPECT_EQ(dither->GetTextureID(), params.textures[16].textureID);
    EXPECT_EQ(3, params.textures[16].dimension);
    DestroyCreated();
}

// The render settings reach the built-in textures by name and any texture by id through the queries
// installed here; ids of other objects and unknown names give none.
TEST_F(BuiltinTexturesTest, RenderSettingsFindTheBuiltinTexturesAndResolveTextureIds)
{
    CreateBuiltinTextures();
    const RenderSettingsTextureQueries queries = GetRenderSettingsTextureQueries();
    ASSERT_NE(nullptr, queries.findBuiltinTexture);
    EXPECT_EQ(GetBuiltinHaloTexture(), queries.findBuiltinTexture("KavriHalo"));
    EXPECT_EQ(GetBuiltinAttenuationTexture(), queries.findBuiltinTexture("KavriAttenuation"));
    EXPECT_EQ(nullptr, queries.findBuiltinTexture("Soft.psd")) << "the cookie is a resource, not a made texture";
    // Goes from a live texture to its id and back, so the query must return the very same object.
    EXPECT_EQ(GetBuiltinWhiteTexture(), queries.resolveTexture(GetBuiltinWhiteTexture()->GetInstanceID()));
    SceneObjects objects;
    // This id belongs to a live object of another type, so finding the object isn't enough: the
    // query must also check that it is a texture.
    EXPECT_EQ(nullptr, queries.resolveTexture(objects.MakeGameObject("not a texture")->GetInstanceID()));
    EXPECT_EQ(nullptr, queries.resolveTexture(0x7FFFFFF0));
    DestroyCreated();
}

// Runs the cleanup twice: first with the capture camera alive, then with the camera already
// destroyed. Both times a later request must find a fresh start.
TEST(RenderSettingsClassCleanup, EndsTheReflectionProbeManagerAndItsCaptureCamera)
{
    // This test has no fixture that registers the classes, and when run after others they may
    // already be there. Registering is therefore tied to the camera type being missing.
    if (FindTypeByName("Camera") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    const TypeRegistry::ClassCallbacks* renderSettings = nullptr;
    for (const TypeRegistry::ClassCallbacks& callbacks : GetTypeRegistry()->GetClassCallbacks())
        if (callbacks.persistentTypeID == 104)
            renderSettings = &callbacks;
    ASSERT_NE(nullptr, renderSettings);
    // The callback was put into the record during static initialisation, without a call from this
    // test.
    EXPECT_EQ(CleanupRenderSettingsClass, renderSettings->cleanup);

    ReflectionProbeData probe;
    // The manager is given the address of a local variable. The first cleanup ends that manager
    // while the probe still exists.
    GetReflectionProbeManager().AddActiveProbe(&probe);
    GetReflectionProbeManager().SetDefaultReflection(7, 2.0f);
    Camera* camera = GetReflectionProbeCaptureCamera();
    ASSERT_NE(nullptr, camera);
    // The ids are read beforehand, since the camera pointer must not be used once the cleanup has
    // run.
    const int32_t cameraID = camera->GetInstanceID();
    const int32_t gameObjectID = camera->GetGameObjectPtr()->GetInstanceID();

    // Outside the engine's shutdown the camera still lives when the class cleanup runs.
    renderSettings->cleanup();
    EXPECT_EQ(nullptr, FindObjectByInstanceID(cameraID));
    // The game object that carries the camera must go as well, or a bare object would stay behind.
    EXPECT_EQ(nullptr, FindObjectByInstanceID(gameObjectID));
    EXPECT_TRUE(GetReflectionProbeManager().GetActiveProbes().empty()) << "a new manager lists no probe";
    EXPECT_EQ(0, GetReflectionProbeManager().GetDefaultReflectionTextureID());

    // At shutdown the object cleanup has destroyed the camera first: the class cleanup only lets
    // its id go, and the next start makes a new camera.
    camera = GetReflectionProbeCaptureCamera();
    ASSERT_NE(nullptr, camera);
    // Destroying the game object takes the camera with it and stands in for the object cleanup at
    // shutdown.
    DestroyObjectImmediate(camera->GetGameObjectPtr(), false);
    renderSettings->cleanup();
    Camera* again = GetReflectionProbeCaptureCamera();
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ(kReflectionProbeCaptureCameraName, again->GetGameObjectPtr()->GetName());
    // Ends what the checks above have made again, so no camera or manager is left for later tests.
    DestroyReflectionProbeCaptureCamera();
    DestroyReflectionProbeManager();
}

// An object clean-up that destroys the textures behind the table's back (the player's clean-up
// of every object does): the lookups answer null instead of reading freed textures, and the next
// graphics start makes them again.
TEST_F(BuiltinTexturesTest, TexturesDestroyedBehindTheTableReadAsMissingAndAreMadeAgain)
{
    CreateBuiltinTextures();
    Texture2D* white = GetBuiltinWhiteTexture();
    ASSERT_NE(nullptr, white);
    const int32_t whiteID = white->GetInstanceID();
    ASSERT_NE(0u, GetBuiltinBlackCubeTextureID());
    // These deletions go past the table, which keeps its pointers and ids; only the check in the
    // lookups can notice them. The third one is the 2D default.
    DeleteObject(white);
    DeleteObject(GetBuiltinBlackCubeTexture());
    DeleteObject(GetDefaultTextureForDimension(2));
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture());
    EXPECT_EQ(nullptr, FindBuiltinTexture("KavriWhite"));
    EXPECT_EQ(0u, GetBuiltinBlackCubeTextureID());
    EXPECT_EQ(nullptr, GetDefaultTextureForDimension(2));
    EXPECT_NE(nullptr, GetBuiltinBlackTexture()) << "the others live on";
    // The set still counts as created, but the missing textures make this call destroy the
    // remaining ones and build all of them again.
    CreateBuiltinTextures();
    ASSERT_NE(nullptr, GetBuiltinWhiteTexture());
    // Compares ids and not addresses, because the new texture may be placed where the old one was.
    EXPECT_NE(whiteID, GetBuiltinWhiteTexture()->GetInstanceID());
    EXPECT_NE(0u, GetBuiltinBlackCubeTextureID());
    EXPECT_NE(nullptr, GetDefaultTextureForDimension(2));
    DestroyCreated();
}

// Light cookies over real textures through the installed query: a spot light keeps only a square
// 2D cookie, a point light only a cubemap, and a kept cookie is described for the renderers.
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Runs real textures through a light's cookie check and reads back what the light kept.
    // KeptCookie builds a temporary light for each question, so no state passes from one case to
    // the next. The base fixture supplies the 2D textures and the recording device, while this
    // class owns the one cubemap.
    class LightCookieQueryTest : public Texture2DDeviceTest
    {
    protected:
        void TearDown() override
        {
            // The cube is produced here and not by the base fixture, so it is deleted here, before
            // the base tears down.
            if (m_Cube != nullptr)
                DeleteObject(m_Cube);
            Texture2DDeviceTest::TearDown();
        }
        Texture2D* NewTexture(int32_t width, int32_t height)
        {
            Texture2D* texture = Texture2DDeviceTest::NewTexture();
            EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
            return texture;
        }
        Cubemap* NewCube()
        {
            m_Cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
            EXPECT_TRUE(m_Cube->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4));
            return m_Cube;
        }
        // The cookie a light of the type keeps after the consistency check (0 when dropped).
        int32_t KeptCookie(int32_t type, int32_t textureID, LightCookieDescription* description = nullptr)
        {
            SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
            light->Reset();
            light->m_OwnerInstanceID = 55;
            light->m_Type = type;
            light->SetCookie(textureID);
            // The check may drop the cookie, so it has to come before the refresh, which then
            // describes what is left.
            light->CheckConsistency();
            light->RefreshCookieInfo();
            // The cookie and its description are copied out before Release gives up the light.
            const int32_t kept = light->m_Cookie;
            if (description != nullptr)
                *description = light->m_CookieDescription;
            light->Release();
            return kept;
        }
        Cubemap* m_Cube = nullptr;
    };
}

TEST_F(LightCookieQueryTest, CookiesAreKeptByTheRulesOfTheLightTypeAndDescribed)
{
    Texture2D* square = NewTexture(64, 64);
    Texture2D* wide = NewTexture(64, 32);
    Cubemap* cube = NewCube();

    LightCookieDescription description = {};
    EXPECT_EQ(square->GetInstanceID(), KeptCookie(kLightSpot, square->GetInstanceID(), &description));
    EXPECT_EQ(square->GetInstanceID(), description.textureID);
    EXPECT_EQ(2, description.dimension);
    EXPECT_FLOAT_EQ(64.0f, description.dataWidth);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, description.texelSize[0]);
    EXPECT_EQ(cube->GetInstanceID(), KeptCookie(kLightPoint, cube->GetInstanceID(), &description));
    EXPECT_EQ(4, description.dimension);
    EXPECT_EQ(square->GetInstanceID(), KeptCookie(kLightDirectional, square->GetInstanceID()));

    LogTestCapture capture;
    EXPECT_EQ(0, KeptCookie(kLightPoint, square->GetInstanceID(), &description));
    // The description still held the cube from an earlier call, so 0 shows that a dropped cookie
    // yields an empty one.
    EXPECT_EQ(0, description.textureID);
    EXPECT_EQ(0, KeptCookie(kLightDirectional, cube->GetInstanceID()));
    // The point and directional lights drop a cookie of the wrong kind without a message; the spot
    // light's 64 x 32 cookie below is the case that logs.
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(0, KeptCookie(kLightSpot, wide->GetInstanceID()));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(kSpotCookieMustBeSquareMessage, capture.ListenedTexts()[0]);
    // 55 is the owner id KeptCookie gives the light, so the message is tied to the light's owner
    // and not to the texture.
    EXPECT_EQ(55, capture.listened[0].instanceID);
}

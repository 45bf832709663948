// The lower-resolution back buffer's texture over the recording device: its answers, and a
// clean-up that forgets the native texture without deleting it.
#include "Runtime/Textures/LowerResBlitTexture.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST_F(Texture2DDeviceTest, LowerResBlitTextureForgetsTheNativeTextureWithoutDeletingIt)
{
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(
        ProduceObject(&kTypeRecordLowerResBlitTexture, &kTypeRecordLowerResBlitTexture, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(&kTypeRecordLowerResBlitTexture, texture->GetType());
    EXPECT_EQ(0, texture->GetWidth());
    EXPECT_EQ(0, texture->GetHeight());
    EXPECT_EQ(2, texture->GetDimension());
    texture->SetSize(640, 360);
    EXPECT_EQ(640, texture->GetWidth());
    EXPECT_EQ(360, texture->GetHeight());
    const TextureID id = texture->GetTextureID();
    m_Device.ClearLog();
    texture->ApplySettings();
    texture->UnloadFromDevice(true);
    texture->ReloadToDevice();
    EXPECT_TRUE(m_Device.calls.empty());
    DeleteObject(texture);
    // The id is given back; the texture behind it is the back buffer's and stays.
    EXPECT_EQ((std::vector<std::string>{"UnregisterNativeTexture(" + std::to_string(id) + ")", "FreeTextureID(" + std::to_string(id) + ")"}),
        m_Device.calls);
}

// Camera textures' portable layer: the default device name with and without cameras, the device
// registry (once per name, removal keeping the others' order), textures made through a fake
// registered device (call order only; frames go through the real buffer and conversion), and the
// device list that merges the platform's cameras with the registered devices.
#include "Runtime/Textures/WebCamTexture.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The camera names FakePlatform reports, read afresh on each call, so a test can change them
// without installing the enumerator again. Both vectors outlive a test, which is why SetUp empties
// them.
std::vector<std::string> s_Platform;
std::vector<std::string> s_Calls;

void FakePlatform(dynamic_array<WebCamDeviceRecord>& out)
{
    for (const std::string& name : s_Platform)
        out.push_back(WebCamDeviceRecord{EngineString(name.c_str()), 0});
}

// Stands in for a device's own factory: it logs the call and returns a bare object. Loading it and
// storing the request and name are left to WebCamTexture::Create.
WebCamTexture* FakeDevice(const EngineString& name)
{
    s_Calls.push_back(std::string("factory ") + name.c_str());
    return static_cast<WebCamTexture*>(ProduceObject(WebCamTexture::GetTypeRecord(), WebCamTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
}

class WebCamTextureTest : public Texture2DDeviceTest
{
protected:
    void SetUp() override
    {
        Texture2DDeviceTest::SetUp();
        s_Platform.clear();
        s_Calls.clear();
        SetWebCamPlatformEnumerator(FakePlatform);
    }
    void TearDown() override
    {
        // The registry is static and would carry records into the next test, so a name that a new
        // test registers belongs in this list too. Most tests register only some of these names,
        // or none; removing an absent one has to be harmless.
        for (const char* name : {"Fake A", "Fake B", "Fake C", "Cam 1"})
            WebCamTexture::UnregisterDevice(EngineString(name));
        for (WebCamTexture* texture : m_Cams)
            DeleteObject(texture);
        SetWebCamPlatformEnumerator(nullptr);
        Texture2DDeviceTest::TearDown();
    }
    // Textures made here belong to the fixture: TearDown deletes them, so a test must not.
    WebCamTexture* Create(const char* name, int w = 0, int h = 0, float fps = 0.0f)
    {
        WebCamTexture* texture = WebCamTexture::Create(EngineString(name), w, h, fps);
        if (texture != nullptr)
            m_Cams.push_back(texture);
        return texture;
    }
    // Renders each record as "name:flags", such as "Fake B:1", so one vector comparison checks
    // names, flags and order together.
    static std::vector<std::string> Names(const dynamic_array<WebCamDeviceRecord>& devices)
    {
        std::vector<std::string> names;
        for (const WebCamDeviceRecord& d : devices)
            names.push_back(std::string(d.name.c_str()) + ":" + std::to_string(d.flags));
        return names;
    }
    std::vector<WebCamTexture*> m_Cams;
};
}

TEST_F(WebCamTextureTest, AnEmptyDeviceNameFallsBackToTheFirstCameraOrSaysThereIsNone)
{
    struct Case
    {
        std::vector<std::string> platform;
        const char* requested;
        // Not a line to alter
        const char* name;
    } kCases[] = {
        {{}, "", "no camera available."},
        {{"Cam 1", "Cam 2"}, "", "Cam 1"},
        {{"Cam 1"}, "Cam 9", "Cam 9"},
    };
    for (const Case& c : kCases)
    {
        // Set before Create, which settles the device name while it runs. In the last case "Cam 9"
        // is not among the cameras and is still kept: a requested name is not checked against the
        // list.
        s_Platform = c.platform;
        WebCamTexture* texture = Create(c.requested, 640, 480, 30.0f);
        ASSERT_NE(nullptr, texture);
        EXPECT_STREQ(c.name, texture->GetDevice().c_str());
        EXPECT_EQ(640, texture->GetRequestedWidth());
        EXPECT_EQ(480, texture->GetRequestedHeight());
        EXPECT_FLOAT_EQ(30.0f, texture->GetRequestedFPS());
        EXPECT_EQ(WebCamTexture::GetTypeRecord(), texture->GetType());
    }
}

TEST_F(WebCamTextureTest, DevicesRegisterOnceAndUnregisterKeepingTheOthersInOrder)
{
    WebCamTexture::RegisterDevice(EngineString("Fake A"), 0, FakeDevice);
    WebCamTexture::RegisterDevice(EngineString("Fake B"), 1, FakeDevice);
    // A repeat with different flags, so the list shows which record survived: "Fake A:0" is the
    // first, "Fake A:1" would be this one.
    WebCamTexture::RegisterDevice(EngineString("Fake A"), 1, FakeDevice);
    // On a little-endian machine 0x100 is stored as bytes 00 01 00 00; the first is zero, so the
    // device is listed with flags 0 although the whole value is not zero.
    WebCamTexture::RegisterDevice(EngineString("Fake C"), 0x100, FakeDevice);
    EXPECT_TRUE(WebCamTexture::IsDeviceRegistered(EngineString("Fake A")));
    // A prefix of registered names must not match; the whole name counts.
    EXPECT_FALSE(WebCamTexture::IsDeviceRegistered(EngineString("Fake")));
    dynamic_array<WebCamDeviceRecord> devices(kMemWebCam);
    WebCamTexture::GetDevices(devices);
    EXPECT_EQ((std::vector<std::string>{"Fake A:0", "Fake B:1", "Fake C:0"}), Names(devices)) << "the first registration wins; only the first flag byte counts";
    WebCamTexture::UnregisterDevice(EngineString("Fake A"));
    devices.clear();
    WebCamTexture::GetDevices(devices);
    EXPECT_EQ((std::vector<std::string>{"Fake B:1", "Fake C:0"}), Names(devices));
}

TEST_F(WebCamTextureTest, TheDeviceListPutsThePlatformCamerasFirstAndSkipsRegisteredDuplicates)
{
    s_Platform = {"Cam 1", "Cam 2"};
    // The platform reports this name with flags 0 and the registry holds 1, so "Cam 1:0" below
    // proves that the platform's entry is the one kept.
    WebCamTexture::RegisterDevice(EngineString("Cam 1"), 1, FakeDevice);
    WebCamTexture::RegisterDevice(EngineString("Fake B"), 1, FakeDevice);
    dynamic_array<WebCamDeviceRecord> devices(kMemWebCam);
    WebCamTexture::GetDevices(devices);
    EXPECT_EQ((std::vector<std::string>{"Cam 1:0", "Cam 2:0", "Fake B:1"}), Names(devices));
}

// A registered device makes the texture; the portable layer then loads it (into the live list),
// stores the request and the name, and frames go through the real buffer and conversion.
TEST_F(WebCamTextureTest, ARegisteredDeviceMakesItsTextureWhichTakesFramesThroughTheBuffer)
{
    WebCamTexture::RegisterDevice(EngineString("Fake A"), 0, FakeDevice);
    WebCamTexture* texture = Create("Fake A", 4, 2, 15.0f);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ((std::vector<std::string>{"factory Fake A"}), s_Calls);
    EXPECT_STREQ("Fake A", texture->GetDevice().c_str());
    const auto& live = BaseVideoTexture::GetVideoTextures();
    EXPECT_NE(live.end(), std::find(live.begin(), live.end(), texture));
    texture->InitVideoMemory(4, 2);
    // Two bytes a pixel, brightness first, with neutral chroma of 128. Brightness is 235 235 16 16
    // in the first row and 16 16 235 235 in the second, so both a missing flip and a mirrored row
    // would show.
    const uint8_t frame[16] = {235, 128, 235, 128, 16, 128, 16, 128, 16, 128, 16, 128, 235, 128, 235, 128};
    texture->ConvertYUYVFrame(frame, 4, 2);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
    // ARGB32, flipped: the source's first row is the buffer's last.
    EXPECT_EQ(255, pixels[4 * 4 + 0]);
    // A buffer row is 4 pixels of 4 bytes, so byte 16 starts the second row and byte 17 is its
    // first red value: source brightness 235 comes out as 254.
    EXPECT_EQ(254, pixels[4 * 4 + 1]);
    EXPECT_EQ(0, pixels[4 * 4 + 4 * 2 + 1]);
    EXPECT_EQ(0, pixels[1]);
    // Third pixel of the buffer's first row, taken from the source's second row, where brightness
    // is 235 again.
    EXPECT_EQ(254, pixels[2 * 4 + 1]);
    // Asked directly, the registry answers null for an unknown name; the fallback to another kind
    // of texture belongs to Create.
    EXPECT_EQ(nullptr, WebCamTexture::CreateRegisteredDevice(EngineString("Fake Z")));
}

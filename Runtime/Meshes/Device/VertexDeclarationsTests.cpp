/*
 * Checks the device side of vertex declarations against recording devices. The fixture installs
 * one device as the backend and another for the thread, each answering declaration requests with
 * its own tag, so a test can tell from the returned pointer which device was asked and from the
 * kept layouts how often. The tests cover caching, the default-channel mask, appended default
 * streams and the clearing of caches after a device is destroyed.
 */
#include "Runtime/Meshes/Device/VertexDeclarations.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

namespace
{
// A recording device that also answers declarations: one tag per device, the layouts kept.
class DeclarationDevice : public RecordingGfxDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override
    {
        layouts.push_back(*static_cast<const VertexChannelLayout*>(channelLayout));
        // The tag's address serves only to tell the devices apart; it must not be dereferenced as
        // a declaration.
        return reinterpret_cast<VertexDeclaration*>(&tag);
    }
    std::vector<VertexChannelLayout> layouts;
    uint8_t tag = 0;
};

class DeviceDeclarationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMain = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        m_SavedMask = GetGraphicsCaps().defaultVertexChannelMask;
        // Set explicitly, so the tests do not depend on a provider left by another test.
        SetVertexDeclarationProvider(GetDeviceVertexDeclarationProvider());
        SetBackendGfxDevice(&backend);
        SetThreadGfxDevice(&current);
    }
    void TearDown() override
    {
        GetGraphicsCaps().defaultVertexChannelMask = m_SavedMask;
        SetThreadGfxDevice(m_SavedMain);
        SetBackendGfxDevice(m_SavedBackend);
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
    }

    static VertexChannelLayout Packed(uint32_t mask)
    {
        VertexChannelLayout layout = {};
        BuildPackedVertexLayout(mask, kDefaultVertexChannelFormats, layout);
        return layout;
    }

    DeclarationDevice backend;
    DeclarationDevice current;

private:
    GfxDevice* m_SavedMain = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    uint32_t m_SavedMask = 0;
};
}

TEST_F(DeviceDeclarationsTest, FormatsAskTheirDeviceOnceAndBackendFormatsTheBackend)
{
    VertexFormat plain(Packed(0x01), 1);
    VertexFormat backendFormat(Packed(0x01), 2, true);
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&current.tag), plain.LookUpDeclaration(0x01, nullptr, 0));
    // The repeated lookup is answered from the format's cache, which is why one layout is recorded
    // below.
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&current.tag), plain.LookUpDeclaration(0x01, nullptr, 0));
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&backend.tag), backendFormat.LookUpDeclaration(0x01, nullptr, 0));
    EXPECT_EQ(1u, current.layouts.size());
    ASSERT_EQ(1u, backend.layouts.size());
    EXPECT_EQ(Packed(0x01), backend.layouts[0]);
}

TEST_F(DeviceDeclarationsTest, TheCapabilitiesDefaultMaskKeepsMissingChannelsInTheKey)
{
    VertexFormat format(Packed(0x01), 1);
    GetGraphicsCaps().defaultVertexChannelMask = 0;
    format.LookUpDeclaration(0x01 | 0x02, nullptr, 0);
    format.LookUpDeclaration(0x01, nullptr, 0);
    EXPECT_EQ(1u, current.layouts.size()) << "normal dropped from the key";

    GetGraphicsCaps().defaultVertexChannelMask = 0x86;
    format.LookUpDeclaration(0x01 | 0x02, nullptr, 0);
    // Bit 0x02 is now in the default mask, so the normal stays in the key and a second declaration
    // is requested, although the format itself holds positions only.
    ASSERT_EQ(2u, current.layouts.size());
    EXPECT_EQ((ChannelInfo{1, 0, kVertexFormatColor, 4}), current.layouts[1].channels[kShaderChannelNormal]);
}

TEST_F(DeviceDeclarationsTest, DefaultStreamIsAppendedOnlyForChannelsTheDeviceDefaults)
{
    GetGraphicsCaps().defaultVertexChannelMask = 0x86;
    struct Case
    {
        uint32_t required, available;
        int32_t expectedCount;
    };
    // The missing channels decide: 0x03 without 0x01 leaves 0x02, which is in 0x86, so a stream is
    // added; 0x09 leaves 0x08, which is not; 0x85 leaves 0x84, two defaulted channels that still
    // share one stream.
    const Case cases[] = {{0x03, 0x01, 2}, {0x03, 0x03, 1}, {0x09, 0x01, 1}, {0x85, 0x01, 2}};
    for (const Case& c : cases)
    {
        DrawStreamList list = {1, {{nullptr, 12}}};
        AddDefaultVertexStream(current, list, 10, c.required, c.available);
        ASSERT_EQ(c.expectedCount, list.count) << c.required;
        if (list.count == 2)
        {
            EXPECT_EQ(16u, list.streams[1].stride);
            ASSERT_NE(nullptr, list.streams[1].buffer);
            EXPECT_GE(list.streams[1].buffer->GetBufferSize(), 16u * 10);
        }
    }

    // The range form reaches base vertex + first vertex + vertex count.
    DrawStreamList list = {0, {}};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 3, 100, 20, 30, 1, 0};
    // 100 + 20 + 30 gives 150 vertices, which at 16 bytes each need 2400 bytes.
    AddDefaultVertexStream(current, list, range, 0x02, 0x01);
    ASSERT_EQ(1, list.count);
    EXPECT_GE(list.streams[0].buffer->GetBufferSize(), 16u * 150);

    // Four streams are the most a draw takes.
    DrawStreamList full = {4, {}};
    // Channel 0x02 would be defaulted here, so the full list alone keeps the count at 4.
    AddDefaultVertexStream(current, full, 1, 0x02, 0x01);
    EXPECT_EQ(4, full.count);
}

TEST_F(DeviceDeclarationsTest, ADestroyedDeviceLeavesNoDeclarationInTheSharedFormats)
{
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    ASSERT_NE(nullptr, registry);
    VertexFormat* format = registry->GetDefaultFormat(0x01);
    // The shared format may hold declarations from earlier use; clearing them makes the count of 1
    // below exact.
    registry->ClearAllDeclarations();
    {
        DeclarationDevice gone;
        SetThreadGfxDevice(&gone);
        EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&gone.tag), format->LookUpDeclaration(0x01, nullptr, 0));
        EXPECT_EQ(1u, format->GetDeclarationCount());
        // Switched back before the device goes out of scope, so the thread is not left with a
        // destroyed one. Its destruction then triggers the callback that empties the caches.
        SetThreadGfxDevice(&current);
    }
    EXPECT_EQ(0u, format->GetDeclarationCount());
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&current.tag), format->LookUpDeclaration(0x01, nullptr, 0));
}

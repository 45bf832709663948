// Light indices over per-object light lists: the map's renumbering and dropping with the node
// ranges rewritten, a short map, and the compute buffer copy with its size check.
#include "Runtime/Graphics/ScriptableRenderLoop/LightIndices.h"

#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Lists of the given visible light per entry (importance 0.5 + k, so the second word shows) and
// node offsets.
void MakeLists(PerObjectLightLists& lists, const std::vector<int32_t>& lights, const std::vector<uint32_t>& offsets)
{
    lists.pairs.clear();
    for (size_t k = 0; k < lights.size(); ++k)
        lists.pairs.push_back(ObjectLightPair{lights[k], 0.5f + float(k)});
    // One offset more than there are nodes: node n owns the entries from offsets[n] up to
    // offsets[n + 1].
    lists.offsets.assign(offsets.data(), offsets.data() + offsets.size());
}

// Only the light numbers, in entry order, so that a whole list compares with one expectation.
std::vector<int32_t> Lights(const PerObjectLightLists& lists)
{
    std::vector<int32_t> lights;
    for (const ObjectLightPair& pair : lists.pairs)
        lights.push_back(pair.lightIndex);
    return lights;
}

// A device that keeps the bytes compute buffers receive.
class UploadRecordingDevice : public RecordingGfxDevice
{
public:
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset) override
    {
        RecordingGfxDevice::SetComputeBufferData(buffer, data, size, offset);
        // Replaces the earlier bytes, so only the last upload can be examined. The base class runs
        // first and keeps its call log, which the refusal cases search.
        uploaded.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    std::vector<uint8_t> uploaded;
};

// Puts the recording device in place of both the current and the backend device for the length of
// one test, so that buffer uploads end in a byte vector the test can compare.
class LightIndexUploads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGfxDevice();
        m_PreviousBackend = GetBackendGfxDevice();
        // The renderer kind and the compute capability are set before the device is installed, so
        // nothing sees it without them.
        device.SetRendererKind(kGfxRendererVulkan);
        device.EditCaps().shaderCaps |= kShaderRequireCompute;
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        // Both pointers go back before the fixture is destroyed, as the device is a member of it
        // and would otherwise leave them dangling.
        SetBackendGfxDevice(m_PreviousBackend);
        SetGfxDevice(m_Previous);
    }
    UploadRecordingDevice device;

private:
    // Borrowed pointers, held only to be put back by TearDown.
    GfxDevice* m_Previous = nullptr;
    GfxDevice* m_PreviousBackend = nullptr;
};
} // namespace

TEST(LightIndices, TheMapRenumbersOrDropsLightsAndRewritesEveryNodesRange)
{
    constexpr uint32_t kOffScreen = kObjectLightsOffScreenBit;
    // Node 0: lights 0 1 2; node 1: light 1; node 2: none; node 3: lights 0 2.
    const std::vector<int32_t> lights = {0, 1, 2, 1, 0, 2};
    // Five offsets for four nodes. The off-screen bit on the second one must be masked before it
    // is used as an index, and the expected offsets below show that it is gone after the rewrite.
    const std::vector<uint32_t> offsets = {0, 3 | kOffScreen, 4, 4, 6};
    struct Case
    {
        const char* name;
        std::vector<int32_t> map;
        std::vector<int32_t> lights;
        std::vector<float> importances;
        std::vector<uint32_t> offsets;
        // The number of visible lights given to the map, which may be smaller than the highest
        // light number in the lists.
        int32_t visibleLights = 3;
    };
    // With light 1 dropped, the six entries get the positions 0, -1, 1, -1, 2, 3. The nodes keep
    // 2, 0, 0 and 2 entries, and the running sums of these are the offsets 0, 2, 2, 2, 4.
    const Case cases[] = {
        {"identity", {0, 1, 2}, {0, 1, 2, 1, 0, 2}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}, {0, 3, 4, 4, 6}},
        // The lists name light 2 while only two lights are visible: its entries are dropped, never
        // looked up past the map's end.
        {"light 2 past the visible count", {0, 1}, {0, 1, 1, 0}, {0.5f, 1.5f, 3.5f, 4.5f}, {0, 2, 3, 3, 4}, 2},
        {"light 1 dropped", {0, -1, 2}, {0, 2, 0, 2}, {0.5f, 2.5f, 4.5f, 5.5f}, {0, 2, 2, 2, 4}},
        {"light 2 becomes 7", {0, 1, 7}, {0, 1, 7, 1, 0, 7}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}, {0, 3, 4, 4, 6}},
        {"light 0 dropped, first entry of node 0 gone", {-1, 4, 5}, {4, 5, 4, 5}, {1.5f, 2.5f, 3.5f, 5.5f}, {0, 2, 3, 3, 4}},
        {"a map that reaches light 0 only", {3}, {3, 3}, {0.5f, 4.5f}, {0, 1, 1, 1, 2}},
        {"no values", {}, {}, {}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        PerObjectLightLists lists;
        MakeLists(lists, lights, offsets);
        LightIndexMap map(kMemTempAlloc);
        // Starting from the identity shows that a short value list really overwrites the rest with
        // -1 rather than leaving the old numbers.
        InitLightIndexMap(map, c.visibleLights);
        SetLightIndexMap(lists, map, c.visibleLights, c.map.data(), int32_t(c.map.size()));
        // Fatal on a mismatch, because the loop below indexes the map up to this size.
        ASSERT_EQ(size_t(c.visibleLights), map.size()) << c.name;
        for (size_t i = 0; i < size_t(c.visibleLights); ++i)
            EXPECT_EQ(i < c.map.size() ? c.map[i] : -1, map[i]) << c.name << ": light " << i;
        EXPECT_EQ(c.lights, Lights(lists)) << c.name;
        std::vector<float> importances;
        for (const ObjectLightPair& pair : lists.pairs)
            importances.push_back(pair.importance);
        // Importances are unique per entry, so they also show which of several entries for the
        // same light survived.
        EXPECT_EQ(c.importances, importances) << c.name << ": the second word is kept";
        EXPECT_EQ(c.offsets, std::vector<uint32_t>(lists.offsets.begin(), lists.offsets.end())) << c.name;
        EXPECT_EQ(int32_t(c.lights.size()), GetLightIndicesCount(lists)) << c.name;
    }
}

// With no entries SetLightIndexMap returns right after storing the map, so the swapped values must
// be there while the single empty node keeps its offsets.
TEST(LightIndices, WithoutEntriesTheMapIsStoredAndNothingElseChanges)
{
    PerObjectLightLists lists;
    MakeLists(lists, {}, {0, 0});
    LightIndexMap map(kMemTempAlloc);
    InitLightIndexMap(map, 2);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), std::vector<int32_t>(map.begin(), map.end()));
    const int32_t values[] = {1, 0};
    SetLightIndexMap(lists, map, 2, values, 2);
    EXPECT_EQ((std::vector<int32_t>{1, 0}), std::vector<int32_t>(map.begin(), map.end()));
    EXPECT_EQ(0, GetLightIndicesCount(lists));
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), std::vector<uint32_t>(lists.offsets.begin(), lists.offsets.end()));
}

TEST_F(LightIndexUploads, TheIndicesFillABufferOfAtLeastFourBytesAnEntryAndSmallerOnesAreRefused)
{
    struct Case
    {
        const char* name;
        int32_t entries;
        int32_t count, stride;
        bool accepted;
    };
    // 5 entries need 20 bytes: 19 elements of 1 byte are refused, and 8 of 16 bytes receive 32
    // bytes, 12 of them padding. 700 entries need 2800 bytes, more than the 1996 of the stack
    // array. No entries is an accepted upload of 0 bytes.
    const Case cases[] = {
        {"exactly 4 bytes an entry", 5, 5, 4, true},
        {"one byte smaller", 5, 19, 1, false},
        {"larger", 5, 8, 16, true},
        {"many entries, gathered off the stack", 700, 700, 4, true},
        {"no entries", 0, 1, 4, true},
    };
    for (const Case& c : cases)
    {
        PerObjectLightLists lists;
        std::vector<int32_t> lights;
        for (int32_t k = 0; k < c.entries; ++k)
            lights.push_back((k * 7) % 11);
        MakeLists(lists, lights, {0, uint32_t(c.entries)});
        ComputeBuffer buffer(c.count, c.stride, 0);
        // Cleared after the buffer is made and before the fill, since the device is shared by all
        // cases and the checks must see this fill only.
        device.ClearLog();
        device.uploaded.clear();
        LogTestCapture capture;
        EXPECT_EQ(c.accepted, FillLightIndices(lists, &buffer)) << c.name;
        if (!c.accepted)
        {
            // Exactly one message, and no upload: a refused fill must leave the buffer as it was.
            EXPECT_EQ((std::vector<std::string>{kFillLightIndicesBufferTooSmall}), capture.ListenedTexts()) << c.name;
            EXPECT_TRUE(device.CallsStartingWith("SetComputeBufferData").empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(capture.ListenedTexts().empty()) << c.name;
        // Whole elements: the last partial one is padded with zeros.
        const size_t bytes = size_t(c.entries) * 4;
        const size_t whole = (bytes + size_t(c.stride) - 1) / size_t(c.stride) * size_t(c.stride);
        // Fatal on a mismatch, because the checks below read the first bytes and step an iterator
        // past them.
        ASSERT_EQ(whole, device.uploaded.size()) << c.name;
        // An empty vector may hand out a null pointer, which memcmp must not be given even for a
        // length of 0.
        if (c.entries != 0)
        {
            EXPECT_EQ(0, std::memcmp(lights.data(), device.uploaded.data(), bytes)) << c.name;
        }
        EXPECT_EQ(std::vector<uint8_t>(whole - bytes, 0), std::vector<uint8_t>(device.uploaded.begin() + long(bytes), device.uploaded.end())) << c.name;
    }

    // A missing buffer is refused even without entries.
    PerObjectLightLists empty;
    LogTestCapture capture;
    // The lists need 0 bytes here, so only the null test can cause the refusal.
    EXPECT_FALSE(FillLightIndices(empty, nullptr));
    EXPECT_EQ((std::vector<std::string>{kFillLightIndicesBufferTooSmall}), capture.ListenedTexts());
}

// Render textures over the recording device: the description's defaults and setters with their
// refusals, the checks after loading, the memory estimate, creation rows of (capabilities,
// description) -> (messages in order, surfaces, ids), release, and render-target activation with
// its viewport, flip, one-shot actions and automatic resolve.
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureTestSupport.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    // Drives render textures against a recording device and compares its requests, its state and
    // the logged messages with exact expectations. The fixture switches optional support on, and
    // automatic resolve, native depth and native shadow maps off, so a test changes just the
    // capability it is about. Messages are read in order through LogTestCapture and surface
    // requests through SurfaceCalls. NewTexture leaves deletion to the fixture. The device log
    // accumulates, so tests clear it right before the step they examine.
    uint64_t Samples(std::initializer_list<int> counts)
    {
        // Bit n stands for n samples, not for a power of two: {1, 2, 4} gives 2 + 4 + 16 = 0x16.
        uint64_t mask = 0;
        for (int n : counts)
            mask |= uint64_t(1) << n;
        return mask;
    }

    std::vector<std::string> Messages(const LogTestCapture& capture)
    {
        return capture.ListenedTexts();
    }

    class RenderTextureTest : public RenderTextureDeviceTest
    {
    protected:
        void SetUp() override
        {
            RenderTextureDeviceTest::SetUp();
            GraphicsCaps& caps = m_Device.EditCaps();
            for (bool& supported : caps.supportsRandomWriteFormat)
                supported = true;
            caps.supportsRandomWrite = true;
            caps.hasMipMappedRenderTextures = true;
            caps.hasMultiSample = true;
            caps.hasRenderToCubemap = true;
            caps.supportsDepthCubemapRenderTextures = true;
            caps.has3DTextures = caps.has3DRenderTextures = true;
            caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
            caps.supportsDepthBufferTextures = true;
            // Off, so a multisampled texture gets a separate single-sampled surface to resolve
            // into; the resolve tests count on that surface.
            caps.multisampleAutoResolve = false;
            // With these on, colour formats 1 and 3 move the texture id from the colour surface to
            // the depth surface, as the native depth and shadow map rows show.
            caps.hasNativeDepthTexture = caps.hasNativeShadowMap = false;
            caps.noRenderTextureFlip = false;
            for (uint64_t& mask : caps.msaaSampleMask)
                mask = Samples({1, 2, 4, 8});
            for (uint64_t& mask : caps.msaaSampleMaskSRGB)
                mask = Samples({1, 2, 4, 8});
            for (uint64_t& mask : caps.depthMsaaSampleMask)
                mask = Samples({1, 2, 4, 8});
        }

        // "Color"/"Depth" creation lines with the ids spelled T (texture id), D (depth id) or 0.
        std::vector<std::string> SurfaceCalls(const RenderTexture& texture)
        {
            std::vector<std::string> lines;
            for (const std::string& call : m_Device.surfaceRequests)
            {
                // Both names are 17 characters long, so the comparison covers just the name and
                // skips other kinds of request.
                if (call.compare(0, 17, "CreateRenderColor") != 0 && call.compare(0, 17, "CreateRenderDepth") != 0)
                    continue;
                const size_t open = call.find('(');
                const size_t comma = call.find(',');
                const unsigned id = unsigned(std::stoul(call.substr(open + 1, comma - open - 1)));
                // Real ids depend on what was created before, so they can't stand in expected
                // text. Zero is tested first, and an id that belongs to neither the texture nor
                // its depth becomes "?", which makes the comparison fail.
                const std::string idText = id == 0 ? "0" : id == texture.GetTextureID() ? "T" : id == texture.GetDepthTextureID() ? "D" : "?";
                // Characters 12 to 16 are "Color" or "Depth", and everything from the first comma
                // on is kept. A colour request for the texture's own id thus becomes "Color(T,
                // 256, 256, ...".
                lines.push_back(call.substr(12, 5) + "(" + idText + call.substr(comma));
            }
            return lines;
        }
    };
}

TEST_F(RenderTextureTest, ANewTextureHasTheDefaultDescription)
{
    // Produced directly, because NewTexture sets width and height and would hide the defaults
    // checked here.
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    // Handed to the fixture so that TearDown deletes it like the others.
    m_Textures.push_back(texture);
    const RenderTextureDesc& d = texture->GetDesc();
    EXPECT_EQ(256, d.width);
    EXPECT_EQ(256, d.height);
    EXPECT_EQ(1, d.antiAliasing);
    EXPECT_EQ(1, d.volumeDepth);
    EXPECT_EQ(0, d.colorFormat);
    EXPECT_EQ(2, d.depthBufferBits);
    EXPECT_EQ(2, d.dimension);
    EXPECT_EQ(0x82u, d.flags);
    EXPECT_EQ(1, texture->GetSettings().m_WrapU);
    EXPECT_EQ(1, texture->GetSettings().m_WrapW);
    EXPECT_FALSE(texture->IsCreated());
    // Both ids exist before any surface does, and they differ because colour and depth can each be
    // addressed as a texture.
    EXPECT_NE(0u, texture->GetDepthTextureID());
    EXPECT_NE(texture->GetTextureID(), texture->GetDepthTextureID());
}

TEST_F(RenderTextureTest, SettersRefuseBadValuesAndEveryChangeOnceCreated)
{
    RenderTexture* texture = NewTexture(64, 64);
    {
        LogTestCapture capture;
        m_Device.defaultColorFormat = 14;
        // Format 7 is replaced by the device's default, so with that at 14 the texture stores 14.
        // Format 28 is then refused with a message and the 14 stays.
        texture->SetColorFormat(7);
        EXPECT_EQ(14, texture->GetColorFormat());
        texture->SetColorFormat(28);
        EXPECT_EQ(14, texture->GetColorFormat());
        texture->SetDimension(7);
        texture->SetBindTextureMS(false);
        // A cube gives the multisampled binding a texture type it is refused for; the dimension
        // goes back to 2 afterwards so that the rest of the test works on a 2D texture.
        texture->SetDimension(4);
        texture->SetBindTextureMS(true);
        texture->SetDimension(2);
        texture->SetDepthFormat(3);
        texture->SetAntiAliasing(0);
        EXPECT_EQ((std::vector<std::string>{"Invalid RenderTextureFormat!",
                      "Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                      "Invalid operation for this texture type", "Invalid DepthBufferFormat!", "Invalid antiAliasing value (must be at least 1)"}),
            Messages(capture));
        // The colour and depth format checks report with instance id 0, while the dimension
        // message carries the texture's id.
        EXPECT_EQ(0, capture.listened[0].instanceID);
        EXPECT_EQ(texture->GetInstanceID(), capture.listened[1].instanceID);
        EXPECT_EQ(0, capture.listened[3].instanceID);
    }
    // Choosing this depth kind of format leaves the anisotropy at 0 as a side effect. The format
    // is then set back for the steps below.
    texture->SetColorFormat(1);
    EXPECT_EQ(0, texture->GetSettings().m_Aniso);
    texture->SetColorFormat(0);
    // Width 0 is stored without complaint and only Create refuses it. Meanwhile the mip count
    // stays at 1, and the texel size keeps the value for the former width, 1/64, instead of
    // dividing by zero.
    texture->SetWidth(0);
    EXPECT_EQ(1, texture->GetMipmapCount());
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, x);
    texture->SetWidth(64);

    ASSERT_TRUE(texture->Create());
    LogTestCapture capture;
    // Setting the sample count the texture already has is silent even after creation, and so is
    // the next call; the first message comes from the width.
    texture->SetAntiAliasing(1);
    texture->SetAutoGenerateMips(true);
    texture->SetWidth(32);
    texture->SetAntiAliasing(4);
    // The range check comes before the check for a created texture, so 0 gets the message about
    // the value and not the one about creation.
    texture->SetAntiAliasing(0);
    texture->SetDepthFormat(0);
    texture->SetColorFormat(2);
    texture->SetUseMipMap(true);
    texture->SetSRGBReadWrite(true);
    // One call, two messages: colour and depth allocation are refused separately.
    texture->SetVRAllocation(true, true);
    // Refused as a whole with a single message, although the description equals the current one
    // and would change nothing.
    texture->SetRenderTextureDescFromScript(texture->GetDesc());
    EXPECT_EQ((std::vector<std::string>{"Setting width of already created render texture is not supported!",
                  "Setting anti-aliasing of already created render texture is not supported!",
                  "Invalid antiAliasing value (must be at least 1)",
                  "Setting depth format of already created render texture is not supported!",
                  "Setting color format of already created render texture is not supported!",
                  "Setting mipmap mode of already created render texture is not supported!",
                  "Setting sRGB mode of already created render texture is not supported!",
                  "Setting allocate color with VR device of already created render texture is not supported!",
                  "Setting allocate depth with VR device of already created render texture is not supported!",
                  "Setting render texture desc of already created render texture is not supported!"}),
        Messages(capture));
    for (const CapturedListenerCall& call : capture.listened)
        EXPECT_EQ(1u, call.mode);
    EXPECT_EQ(64, texture->GetWidth());
    // The mark for script creation is there even though the description that came with it was
    // refused.
    EXPECT_NE(0u, texture->GetFlags() & kRTFlagCreatedFromScript);
}

TEST_F(RenderTextureTest, MipMapsFollowTheDeviceAndTheWholeDescriptionKeepsRefusedFields)
{
    RenderTexture* texture = NewTexture(64, 64);
    m_Device.EditCaps().hasMipMappedRenderTextures = false;
    // Without device support the request is dropped and the flag stays clear, so turning the
    // capability on later has no effect until the setter is called again.
    texture->SetUseMipMap(true);
    EXPECT_EQ(0u, texture->GetFlags() & kRTFlagMipMap);
    EXPECT_EQ(1, texture->GetMipmapCount());
    m_Device.EditCaps().hasMipMappedRenderTextures = true;
    texture->SetUseMipMap(true);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(7, texture->GetMipmapCount());

    RenderTextureDesc desc = texture->GetDesc();
    // The description goes through field by field: the width is taken, while format 40, depth 9, 0
    // samples and dimension 9 each log one message and keep the texture's former value. A refused
    // field does not undo the accepted ones.
    desc.width = 128;
    desc.colorFormat = 40;
    desc.depthBufferBits = 9;
    desc.antiAliasing = 0;
    desc.dimension = 9;
    LogTestCapture capture;
    texture->SetRenderTextureDesc(desc);
    EXPECT_EQ(4u, capture.listened.size());
    EXPECT_EQ(128, texture->GetWidth());
    EXPECT_EQ(0, texture->GetColorFormat());
    EXPECT_EQ(2, texture->GetDepthFormat());
    EXPECT_EQ(1, texture->GetAntiAliasing());
    EXPECT_EQ(2, texture->GetDimension());
}

TEST_F(RenderTextureTest, OnLoadedCompletesTheDescriptionAndRefusesOutOfRangeLoadedValues)
{
    RenderTexture* texture = NewTexture(128, 64);
    RenderTextureDesc desc = texture->GetDesc();
    // A cube needs equal sides, so the 128 x 64 texture ends up with the height of its width, 128.
    // The 64 samples asked for come down to 32.
    desc.dimension = 4;
    desc.antiAliasing = 64;
    texture->SetRenderTextureDesc(desc);
    texture->OnLoaded();
    EXPECT_EQ(128, texture->GetHeight());
    EXPECT_EQ(32, texture->GetAntiAliasing());
    // The count belongs to the class and not to the fixture, so it is 1 only if textures of
    // earlier tests were deleted.
    EXPECT_EQ(1, RenderTexture::CountRenderTextures());

    // A loaded texture stores what the file says; tables are indexed only after this check.
    RenderTexture* loaded = NewTexture(0, -3);
    // Written past the setters, which would have refused these values, to put the texture in the
    // state that unchecked file data would leave.
    RenderTextureDesc& raw = const_cast<RenderTextureDesc&>(loaded->GetDesc());
    raw.colorFormat = 1000;
    raw.depthBufferBits = -1;
    raw.dimension = 0;
    LogTestCapture capture;
    loaded->OnLoaded();
    EXPECT_EQ((std::vector<std::string>{"Invalid RenderTextureFormat!", "Invalid DepthBufferFormat!",
                  "Setting unsupported RenderTexture dimension 0 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"}),
        Messages(capture));
    EXPECT_EQ(0, loaded->GetColorFormat());
    EXPECT_EQ(2, loaded->GetDepthFormat());
    EXPECT_EQ(2, loaded->GetDimension());
    // The size is corrected in silence: 0 and -3 both become 1, and none of the three messages
    // mentions them.
    EXPECT_EQ(1, loaded->GetWidth());
    EXPECT_EQ(1, loaded->GetHeight());
    EXPECT_EQ(2, RenderTexture::CountRenderTextures());
}

TEST_F(RenderTextureTest, MemoryEstimate)
{
    RenderTexture* texture = NewTexture();
    // 256 x 256 is 65536 pixels; at 4 bytes each for colour and for depth that is 262144 + 262144
    // = 524288.
    EXPECT_EQ(524288u, texture->GetRuntimeMemorySize());
    texture->SetUseMipMap(true);
    // The mip chain adds a third to the colour only: 262144 * 4 / 3 is 349525 after rounding down,
    // and with the 262144 of depth that makes 611669.
    EXPECT_EQ(611669u, texture->GetRuntimeMemorySize());
    texture->SetAntiAliasing(4);
    // The sample count multiplies the whole sum, depth and mips included.
    EXPECT_EQ(611669u * 4, texture->GetRuntimeMemorySize());
    EXPECT_EQ(611669, RenderTexture::EstimateMemorySize(256, 256, 1, 0, 2, 2, true));
    // Cubes count six faces of colour, the depth once.
    EXPECT_EQ(6 * 262144 + 262144, RenderTexture::EstimateMemorySize(256, 256, 1, 0, 2, 4, false));
    m_Device.EditCaps().hasNativeDepthTexture = true;
    // With native depth, format 1 costs no colour memory, so only the 16 bit depth buffer counts:
    // 65536 * 2 = 131072.
    EXPECT_EQ(131072, RenderTexture::EstimateMemorySize(256, 256, 1, 1, 1, 2, false));
}

TEST_F(RenderTextureTest, CreationRows)
{
    // One creation case: changes to the device, changes to a fresh 256 x 256 texture, and the
    // outcome expected from Create.
    struct Row
    {
        const char* name;
        // Null leaves the fixture's capabilities as they are. The device is passed too, because
        // the size it accepts and its refusal of surfaces are its own members and not
        // capabilities.
        std::function<void(GraphicsCaps&, RecordingGfxDevice&)> caps;
        // Runs on the new texture after the device changes, since some setters look at the
        // capabilities. Null keeps the defaults.
        std::function<void(RenderTexture&)> describe;
        bool created;
        // A message does not imply failure: the memoryless colour and missing depth buffer rows
        // log a correction and still create the texture.
        std::vector<std::string> messages;
        // After the id come width, height, samples, volume depth, dimension, format and flags. The
        // list is empty when a check stops Create before the device is asked; when the device
        // itself refuses, both requests are still listed.
        std::vector<std::string> surfaces;
    };
    // With a depth buffer, eight samples under a mask of 1, 2 and 4 become four. That makes three
    // surfaces: 4-sample colour with id 0, single-sample colour carrying the texture id, and
    // 4-sample depth. With automatic resolve or multisampled binding no second colour surface is
    // made, and the multisampled one carries the id. Without a depth buffer a depth surface is
    // still requested, with id 0 and format 0. A 4096 square is fitted to an accepted 1024, while
    // 300 x 200 is refused at 256.
    const Row rows[] = {
        {"plain", nullptr, nullptr, true, {}, {"Color(T, 256, 256, 1, 1, 2, 0, 0x80)", "Depth(D, 256, 256, 1, 1, 2, 2, 0x0)"}},
        {"no depth buffer", nullptr, [](RenderTexture& t) { t.SetDepthFormat(0); }, true, {},
            {"Color(T, 256, 256, 1, 1, 2, 0, 0x80)", "Depth(0, 256, 256, 1, 1, 2, 0, 0x1040)"}},
        {"zero width", nullptr, [](RenderTexture& t) { t.SetWidth(0); }, false,
            {"RenderTexture.Create failed: width & height must be larger than 0"}, {}},
        {"cube of 256 x 128", nullptr, [](RenderTexture& t) { t.SetHeight(128); t.SetDimension(4); }, false,
            {"RenderTexture.Create failed: cube maps must be power of two and width must match height"}, {}},
        {"300 x 200 refused", [](GraphicsCaps&, RecordingGfxDevice& d) { d.maxAcceptedTextureSize = 256; },
            [](RenderTexture& t) { t.SetWidth(300); t.SetHeight(200); }, false, {"RenderTexture.Create failed: requested size is too large."}, {}},
        {"4096 fitted to 1024", [](GraphicsCaps&, RecordingGfxDevice& d) { d.maxAcceptedTextureSize = 1024; },
            [](RenderTexture& t) { t.SetWidth(4096); t.SetHeight(4096); }, true, {},
            {"Color(T, 1024, 1024, 1, 1, 2, 0, 0x80)", "Depth(D, 1024, 1024, 1, 1, 2, 2, 0x0)"}},
        {"nothing fits", [](GraphicsCaps&, RecordingGfxDevice& d) { d.maxAcceptedTextureSize = 2; }, nullptr, false,
            {"RenderTexture.Create failed: requested size is too large."}, {}},
        {"tiny maximum", [](GraphicsCaps& c, RecordingGfxDevice& d) { d.maxAcceptedTextureSize = 2; c.maxRenderTextureSize = 2; }, nullptr, false,
            {"RenderTexture.Create failed: maxRenderTextureSize(2) is too small"}, {}},
        {"format", [](GraphicsCaps& c, RecordingGfxDevice&) { c.supportsRenderTextureFormat[11] = false; },
            [](RenderTexture& t) { t.SetColorFormat(11); }, false, {"RenderTexture.Create failed: format unsupported - 11."}, {}},
        {"random write format", [](GraphicsCaps& c, RecordingGfxDevice&) { c.supportsRandomWriteFormat[0] = false; },
            [](RenderTexture& t) { t.SetEnableRandomWrite(true); }, false, {"RenderTexture.Create failed: format unsupported for random writes - 0."}, {}},
        {"npot", [](GraphicsCaps& c, RecordingGfxDevice&) { c.npotSupport = 0; }, [](RenderTexture& t) { t.SetWidth(100); }, false,
            {"RenderTexture.Create failed: non-power-of-two sizes not supported."}, {}},
        {"depth cube", [](GraphicsCaps& c, RecordingGfxDevice&) { c.supportsDepthCubemapRenderTextures = false; },
            [](RenderTexture& t) { t.SetDimension(4); t.SetColorFormat(1); }, false, {"RenderTexture.Create failed: cubemap not supported."}, {}},
        {"volume", [](GraphicsCaps& c, RecordingGfxDevice&) { c.has3DRenderTextures = false; }, [](RenderTexture& t) { t.SetDimension(3); }, false,
            {"RenderTexture.Create failed: volume texture not supported."}, {}},
        {"volume by random write", [](GraphicsCaps& c, RecordingGfxDevice&) { c.has3DRenderTextures = false; },
            [](RenderTexture& t) { t.SetDimension(3); t.SetVolumeDepth(4); t.SetEnableRandomWrite(true); }, true, {},
            {"Color(T, 256, 256, 1, 4, 3, 0, 0x90)", "Depth(0, 256, 256, 1, 4, 3, 2, 0x0)"}},
        {"2D array", [](GraphicsCaps& c, RecordingGfxDevice&) { c.supports2DArrayTextures = false; }, [](RenderTexture& t) { t.SetDimension(5); },
            false, {"RenderTexture.Create failed: 2DArray textures are not supported."}, {}},
        {"cube array", [](GraphicsCaps& c, RecordingGfxDevice&) { c.supportsCubemapArrayTextures = false; },
            [](RenderTexture& t) { t.SetDimension(6); }, false, {"RenderTexture.Create failed: CubeArray textures are not supported."}, {}},
        {"random write with memoryless colour", nullptr,
            [](RenderTexture& t) { t.SetEnableRandomWrite(true); t.SetMemorylessMode(kRTMemorylessColor); }, true,
            {"RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding RenderTextureMemoryles.Color."},
            {"Color(T, 256, 256, 1, 1, 2, 0, 0x90)", "Depth(D, 256, 256, 1, 1, 2, 2, 0x0)"}},
        {"native depth without a depth buffer", [](GraphicsCaps& c, RecordingGfxDevice&) { c.hasNativeDepthTexture = true; },
            [](RenderTexture& t) { t.SetColorFormat(1); t.SetDepthFormat(0); }, true,
            {"RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer."},
            {"Color(0, 256, 256, 1, 1, 2, 1, 0xc0)", "Depth(T, 256, 256, 1, 1, 2, 1, 0x0)"}},
        {"shadow map", [](GraphicsCaps& c, RecordingGfxDevice&) { c.hasNativeShadowMap = true; }, [](RenderTexture& t) { t.SetColorFormat(3); }, true,
            {}, {"Color(0, 256, 256, 1, 1, 2, 3, 0xc0)", "Depth(T, 256, 256, 1, 1, 2, 2, 0x8)"}},
        {"eight samples where four work", [](GraphicsCaps& c, RecordingGfxDevice&) { c.msaaSampleMask[0] = Samples({1, 2, 4}); },
            [](RenderTexture& t) { t.SetAntiAliasing(8); }, true, {},
            {"Color(0, 256, 256, 4, 1, 2, 0, 0x80)", "Color(T, 256, 256, 1, 1, 2, 0, 0x80)", "Depth(0, 256, 256, 4, 1, 2, 2, 0x0)"}},
        {"eight samples without depth", [](GraphicsCaps& c, RecordingGfxDevice&) { c.msaaSampleMask[0] = Samples({1, 2, 4}); },
            [](RenderTexture& t) { t.SetAntiAliasing(8); t.SetDepthFormat(0); }, true, {},
            {"Color(0, 256, 256, 8, 1, 2, 0, 0x80)", "Color(T, 256, 256, 1, 1, 2, 0, 0x80)", "Depth(0, 256, 256, 8, 1, 2, 0, 0x1040)"}},
        {"multisampled with automatic resolve", [](GraphicsCaps& c, RecordingGfxDevice&) { c.multisampleAutoResolve = true; },
            [](RenderTexture& t) { t.SetAntiAliasing(4); }, true, {}, {"Color(T, 256, 256, 4, 1, 2, 0, 0x80)", "Depth(0, 256, 256, 4, 1, 2, 2, 0x0)"}},
        {"bound multisampled", nullptr, [](RenderTexture& t) { t.SetAntiAliasing(4); t.SetBindTextureMS(true); }, true, {},
            {"Color(T, 256, 256, 4, 1, 2, 0, 0x4080)", "Depth(0, 256, 256, 4, 1, 2, 2, 0x4000)"}},
        {"no flip, mips, sRGB not linear", nullptr,
            [](RenderTexture& t) { t.SetFlagBits(kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips, false); t.SetUseMipMap(true); t.SetSRGBReadWrite(true); },
            true, {}, {"Color(T, 256, 256, 1, 1, 2, 0, 0x8002)", "Depth(D, 256, 256, 1, 1, 2, 2, 0x8000)"}},
        {"surfaces refused", [](GraphicsCaps&, RecordingGfxDevice& d) { d.refuseSurfaces = true; }, nullptr, false, {"RenderTexture.Create failed"},
            {"Color(T, 256, 256, 1, 1, 2, 0, 0x80)", "Depth(D, 256, 256, 1, 1, 2, 2, 0x0)"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingGfxDevice& device = m_Device;
        // A copy, because the row edits the device's capabilities in place; it is written back at
        // the end so that rows do not affect each other.
        GraphicsCaps saved = device.EditCaps();
        if (row.caps)
            row.caps(device.EditCaps(), device);
        RenderTexture* texture = NewTexture();
        if (row.describe)
            row.describe(*texture);
        device.ClearLog();
        // SurfaceCalls reads this list, so requests left from the previous row would show up as
        // this row's.
        device.surfaceRequests.clear();
        const int64_t memoryBefore = device.GetRenderTextureMemory();
        LogTestCapture capture;
        EXPECT_EQ(row.created, texture->Create());
        // The return value and the texture's own state must agree, for refused creations as well.
        EXPECT_EQ(row.created, texture->IsCreated());
        EXPECT_EQ(row.messages, Messages(capture));
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_EQ(texture->GetInstanceID(), call.instanceID);
        EXPECT_EQ(row.surfaces, SurfaceCalls(*texture));
        if (row.created)
        {
            // The device is charged exactly the estimate: 524288 for the plain row.
            EXPECT_EQ(memoryBefore + int64_t(texture->GetRuntimeMemorySize()), device.GetRenderTextureMemory());
            // The owner map must lead from the surface back to the texture, because code that sees
            // only bound surfaces has no other way to find it.
            EXPECT_EQ(texture, FindRenderSurfaceOwner(texture->GetColorSurface()));
            EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
            // Creating again creates nothing.
            device.surfaceRequests.clear();
            EXPECT_TRUE(texture->Create());
            EXPECT_TRUE(SurfaceCalls(*texture).empty());
            texture->Release();
        }
        // Checked for both outcomes: a failed Create must leave no surfaces and no memory charged,
        // just as Release does.
        EXPECT_FALSE(texture->IsCreated());
        EXPECT_EQ(memoryBefore, device.GetRenderTextureMemory());
        device.EditCaps() = saved;
        // Zero means no limit here; later rows create 256 x 256 textures with it.
        device.maxAcceptedTextureSize = 0;
        device.refuseSurfaces = false;
    }
}

// Create fits the size before it checks the format, and writes the fitted size into the
// description. When the format then fails, the texture keeps 1024 x 1024 instead of going back to
// 4096, so a second attempt starts from the smaller size.
TEST_F(RenderTextureTest, FittedAndCorrectedValuesStayAfterARefusal)
{
    m_Device.maxAcceptedTextureSize = 1024;
    RenderTexture* texture = NewTexture(4096, 4096);
    m_Device.EditCaps().supportsRenderTextureFormat[0] = false;
    LogTestCapture capture;
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(1024, texture->GetWidth());
    EXPECT_EQ(1024, texture->GetHeight());
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureWarnsAndReturnsToTheBackBuffer)
{
    RenderTexture* texture = NewTexture(64, 64);
    // There was no call to Create: activation makes the surfaces itself, which is why the device
    // already reports memory below.
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    EXPECT_NE(0, m_Device.GetRenderTextureMemory());
    LogTestCapture capture;
    texture->Release();
    EXPECT_EQ((std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"}), Messages(capture));
    EXPECT_EQ(0x200u, capture.listened[0].mode);
    // Release must rebind the back buffer, or the device would go on pointing at a surface that no
    // longer exists.
    EXPECT_EQ(m_Device.GetBackBufferColorSurface().object, m_Device.GetActiveColorSurface(0).object);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(0, m_Device.GetRenderTextureMemory());

    // A texture bound as the second colour target, and one bound only as the depth target.
    RenderTexture* first = NewTexture(64, 64);
    RenderTexture* second = NewTexture(64, 64);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    RenderSurfaceBase* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* owners[2] = {first, second};
    // The second texture is bound twice, as colour target 1 and as the depth target, while the
    // first holds colour target 0.
    SetRenderTargetSurfaces(2, colors, second->GetDepthSurface(), owners, 0, -1, 0, 0);
    LogTestCapture more;
    // Only the colour message is logged, although its depth surface is bound as well. It is also
    // not reported as the active texture, since it is not colour target 0.
    second->Release();
    RenderSurfaceBase* back[1] = {nullptr};
    // Create succeeds at once for a texture that still has its surfaces, so this holds whether or
    // not the release above touched the first one.
    ASSERT_TRUE(first->Create());
    // The null entry binds no colour surface of the texture, so its depth surface is the only tie
    // left and the depth message is the one expected.
    SetRenderTargetSurfaces(1, back, first->GetDepthSurface(), owners, 0, -1, 0, 0);
    first->Release();
    EXPECT_EQ((std::vector<std::string>{"Releasing render texture that has a target bound as an active color surface!",
                  "Releasing render texture that has a target bound as an active depth surface!"}),
        Messages(more));
}

TEST_F(RenderTextureTest, ActivationChoosesMipViewportAndFlip)
{
    m_Device.EditCaps().hasMipMappedRenderTextures = true;
    RenderTexture* texture = NewTexture(64, 64);
    texture->SetUseMipMap(true);
    texture->SetAutoGenerateMips(false);
    struct Row
    {
        int32_t mip;
        bool mips;
        int32_t expectedMip;
        int32_t viewport;
    };
    // A 64 wide texture has levels 0 to 6, and the viewport is the width shifted by the level: 64
    // >> 5 = 2. Level 9 is limited to 6, which is 1 wide, and -3 becomes 0. Without mip maps any
    // level becomes 0, so the last row gets the full 64.
    for (const Row& row : {Row{5, true, 5, 2}, Row{9, true, 6, 1}, Row{-3, true, 0, 64}, Row{5, false, 0, 64}})
    {
        RenderTexture* target = row.mips ? texture : NewTexture(64, 64);
        m_Device.ClearLog();
        RenderTexture::SetActive(target, row.mip, -1, 0, 0);
        EXPECT_EQ(row.expectedMip, m_Device.GetBoundSetup().mipLevel) << row.mip;
        EXPECT_EQ(row.viewport, m_Device.GetViewport().width) << row.mip;
        EXPECT_TRUE(m_Device.GetInvertProjectionMatrix());
    }

    // The back buffer: its own surfaces, mip 0, the screen size when no camera renders, no flip.
    m_Device.ClearLog();
    RenderTexture::SetActive(nullptr, 3, -1, 0, 0);
    EXPECT_EQ(m_Device.GetBackBufferColorSurface().object, m_Device.GetBoundSetup().color[0]);
    EXPECT_EQ(m_Device.GetBackBufferDepthSurface().object, m_Device.GetBoundSetup().depth);
    EXPECT_EQ(0, m_Device.GetBoundSetup().mipLevel);
    EXPECT_FALSE(m_Device.GetInvertProjectionMatrix());

    // A device without flipping, and a texture that does not allow it, are not flipped; caller
    // flag 1 leaves the viewport alone but still sets the flip.
    m_Device.EditCaps().noRenderTextureFlip = true;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    EXPECT_FALSE(m_Device.GetInvertProjectionMatrix());
    m_Device.EditCaps().noRenderTextureFlip = false;
    m_Device.SetViewportQuietly(RectInt{1, 2, 3, 4});
    m_Device.ClearLog();
    RenderTexture::SetActive(texture, 0, -1, 0, kRTKeepViewport);
    EXPECT_TRUE(m_Device.CallsStartingWith("SetViewport").empty());
    EXPECT_TRUE(m_Device.GetInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, ARefusedSetupStillSetsViewportAndFlip)
{
    RenderTexture* texture = NewTexture(32, 16);
    ASSERT_TRUE(texture->Create());
    // A depth surface in a colour slot makes the setup invalid, so the device refuses it before
    // its native call.
    RenderSurfaceBase* colors[1] = {texture->GetDepthSurface()};
    RenderTexture* owners[1] = {texture};
    m_Device.ClearLog();
    LogTestCapture capture;
    SetRenderTargetSurfaces(1, colors, texture->GetDepthSurface(), owners, 0, -1, 0, 0);
    EXPECT_TRUE(m_Device.CallsStartingWith("SetRenderTargetsNative").empty());
    // The size comes from the texture named as owner, so the viewport changes to 32 x 16 although
    // the targets stay as they were.
    EXPECT_EQ((std::vector<std::string>{"SetViewport(0, 0, 32, 16)"}), m_Device.CallsStartingWith("SetViewport"));
    EXPECT_TRUE(m_Device.GetInvertProjectionMatrix());
}

// A load action set on a surface is used up by the next activation and returns to 0, so a second
// activation loads normally. A flag from the caller wins over it, 2 instead of 1 here, and the
// surface's own action is still reset, so it can't turn up in a later activation.
TEST_F(RenderTextureTest, LoadAndStoreActionsApplyToOneActivation)
{
    RenderTexture* texture = NewTexture(16, 16);
    ASSERT_TRUE(texture->Create());
    texture->GetColorSurface()->loadAction = 1;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    EXPECT_EQ(1, m_Device.GetBoundSetup().colorLoadAction[0]);
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    EXPECT_EQ(0, m_Device.GetBoundSetup().colorLoadAction[0]);
    texture->GetColorSurface()->loadAction = 1;
    RenderTexture::SetActive(texture, 0, -1, 0, kRTColorLoadDontCare);
    EXPECT_EQ(2, m_Device.GetBoundSetup().colorLoadAction[0]);
    EXPECT_EQ(0, texture->GetColorSurface()->loadAction);
    EXPECT_EQ(0x1u, m_Device.GetBoundSetup().flags);
}

TEST_F(RenderTextureTest, LeavingAMultisampledTextureResolvesIt)
{
    RenderTexture* msaa = NewTexture(16, 16);
    msaa->SetAntiAliasing(4);
    RenderTexture* other = NewTexture(16, 16);
    RenderTexture::SetActive(msaa, 0, -1, 0, 0);
    // The counts below depend on this separate surface; without it there would be nothing to
    // resolve into.
    ASSERT_NE(nullptr, msaa->GetResolvedColorSurface());
    struct Step
    {
        RenderTexture* target;
        uint32_t flags;
        size_t resolves;
    };
    // Binding the same texture again does not resolve it unless the caller's flag asks for that,
    // and the opposite flag suppresses the resolve on leaving.
    for (const Step& step : {Step{msaa, 0, 0}, Step{msaa, kRTResolveBoundTargets, 1}, Step{other, kRTNoAutoResolve, 0}})
    {
        // Each step starts with the multisampled texture bound, since the step before may have
        // left another one active. The log is cleared afterwards so that calls made by this
        // activation are not counted.
        RenderTexture::SetActive(msaa, 0, -1, 0, 0);
        m_Device.ClearLog();
        RenderTexture::SetActive(step.target, 0, -1, 0, step.flags);
        EXPECT_EQ(step.resolves, m_Device.CallsStartingWith("ResolveColorSurface").size()) << step.flags;
    }
    RenderTexture::SetActive(msaa, 0, -1, 0, 0);
    m_Device.ClearLog();
    // No flags and a different target: this is the plain case in which leaving resolves once.
    RenderTexture::SetActive(other, 0, -1, 0, 0);
    EXPECT_EQ(1u, m_Device.CallsStartingWith("ResolveColorSurface").size());
}

TEST_F(RenderTextureTest, GetActiveFindsTheBackBufferColourFirst)
{
    RenderTexture* depthOnly = NewTexture(16, 16);
    ASSERT_TRUE(depthOnly->Create());
    RenderSurfaceBase* back[1] = {nullptr};
    RenderTexture* owners[1] = {nullptr};
    SetRenderTargetSurfaces(1, back, depthOnly->GetDepthSurface(), owners, 0, -1, 0, 0);
    // Target 0 is answered by its colour surface, so a texture bound only through its depth does
    // not count as active.
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}

TEST_F(RenderTextureTest, GenerateMipsGrabAndClearOnCreatedTextures)
{
    RenderTexture* texture = NewTexture(64, 64);
    {
        LogTestCapture capture;
        // Three refusals in the order of the checks: no surfaces yet, then no mip maps, then mip
        // maps that are generated automatically, which is the default for a new texture.
        texture->GenerateMips();
        ASSERT_TRUE(texture->Create());
        texture->GenerateMips();
        // Released first because a created texture refuses a change of its mip map mode.
        texture->Release();
        texture->SetUseMipMap(true);
        ASSERT_TRUE(texture->Create());
        texture->GenerateMips();
        EXPECT_EQ((std::vector<std::string>{
                      "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.",
                      "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).",
                      "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to disable that behavior)."}),
            Messages(capture));
    }
    texture->Release();
    texture->SetAutoGenerateMips(false);
    ASSERT_TRUE(texture->Create());
    m_Device.ClearLog();
    texture->GenerateMips();
    // With automatic generation off, the request passes all three checks and reaches the device as
    // its only call.
    EXPECT_EQ((std::vector<std::string>{"GenerateMips"}), m_Device.calls);

    m_Device.ClearLog();
    // The rectangle is limited to the 64 x 64 texture: the start -10 becomes 0 and the width 100
    // becomes 64, while the height 50 fits and stays.
    texture->GrabFromCurrentTarget(-10, 0, 100, 50);
    EXPECT_EQ((std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 64, 50)"}), m_Device.calls);

    // Bound as colour target 2: cleared in place, the binding unchanged.
    RenderTexture* a = NewTexture(16, 16);
    RenderTexture* b = NewTexture(16, 16);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    RenderSurfaceBase* colors[3] = {a->GetColorSurface(), b->GetColorSurface(), texture->GetColorSurface()};
    RenderTexture* owners[3] = {a, b, texture};
    SetRenderTargetSurfaces(3, colors, a->GetDepthSurface(), owners, 0, -1, 0, 0);
    m_Device.ClearLog();
    ClearRenderTexture(texture);
    EXPECT_EQ((std::vector<std::string>{"Clear(7, 0 0 0 0, 1, 0)"}), m_Device.calls);
    // Not bound: bound for the clear, then the old targets and viewport come back.
    RenderTexture* loose = NewTexture(8, 8);
    // A viewport unlike the 8 x 8 texture's, so that the check below can tell a restored viewport
    // from one left behind by the clear.
    m_Device.SetViewportQuietly(RectInt{0, 0, 16, 16});
    m_Device.ClearLog();
    ClearRenderTexture(loose);
    // All three targets must come back and not just the first, so the third is compared too.
    EXPECT_EQ(3, m_Device.GetActiveRenderTargetCount());
    EXPECT_EQ(texture->GetColorSurface(), m_Device.GetActiveColorSurface(2).object);
    EXPECT_EQ(16, m_Device.GetViewport().width);
    EXPECT_EQ(1u, m_Device.CallsStartingWith("Clear(").size());

    m_Device.ClearLog();
    texture->DiscardContents();
    // One call for colour and one for depth.
    EXPECT_EQ(2u, m_Device.CallsStartingWith("DiscardSurfaceContents").size());
}

TEST_F(RenderTextureTest, ReleaseAllEmptiesTheRegistryOfSurfaces)
{
    RenderTexture* a = NewTexture(16, 16);
    RenderTexture* b = NewTexture(16, 16);
    RenderTexture* c = NewTexture(16, 16);
    // Loading enters the textures in the registry that the static counts and ReleaseAll work
    // through.
    for (RenderTexture* t : {a, b, c})
        t->OnLoaded();
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(c->Create());
    EXPECT_EQ(3, RenderTexture::CountRenderTextures());
    // The second texture is registered but has no surfaces, so it is in the first count and not in
    // this one.
    EXPECT_EQ(2, RenderTexture::CountCreatedRenderTextures());
    // Each 16 x 16 texture takes 256 * 4 for colour and 256 * 4 for depth, 2048 bytes, so the two
    // created ones sum to 4096.
    EXPECT_EQ(int32_t(a->GetRuntimeMemorySize() + c->GetRuntimeMemorySize()), RenderTexture::SumCreatedRenderTextureMemory());
    // One texture is left bound so that ReleaseAll also has to release the active one.
    RenderTexture::SetActive(a, 0, -1, 0, 0);
    RenderTexture::ReleaseAll();
    EXPECT_EQ(0, RenderTexture::CountCreatedRenderTextures());
    EXPECT_EQ(0, m_Device.GetRenderTextureMemory());
    // Taken out of the fixture's list before it is deleted, or TearDown would delete it a second
    // time.
    m_Textures.erase(m_Textures.begin() + 1);
    DeleteObject(b);
    // ReleaseAll gives up surfaces and not registrations, so the count drops from 3 to 2 only
    // through the deletion.
    EXPECT_EQ(2, RenderTexture::CountRenderTextures());
}

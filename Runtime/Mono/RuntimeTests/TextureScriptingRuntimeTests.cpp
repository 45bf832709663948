// The texture, render texture and custom render texture calls from managed code against the real
// latest runtime: atlases of generated textures and of bare sizes, a custom render texture's
// settings through its properties, the cube, volume and array textures' pixels by face, slice and
// level, temporary render textures from the pool, read-back of the render target, copies and
// conversions between textures, and the refusals with their exceptions and reports. Uploads go to a recording device.
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/TextureBindings.h"
#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls managed texture scripts by name and checks three kinds of evidence: the lines the script
// logged, the reports the engine wrote and the calls that reached a recording graphics device.
// SetUp installs the device, its capabilities, the render texture pool and the script manager
// before any script runs, and TearDown takes them away again. Run returns the script's lines and
// empties the log; FirstLinesOf reduces the captured reports to comparable text. Exceptions meant
// to occur are caught and logged by the script, because one that escapes fails Run.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

// Read-back gives each row the red value of its target row plus one, so flips show.
class RowPatternDevice : public RecordingGfxDevice
{
public:
    // Lets the base class record the call and fill the buffer, then overwrites the red byte of
    // each pixel. Reading from y 0 gives rows of 1, 2 and 3; reading from y 2 starts at 3. The
    // value is a byte, so it wraps after 255.
    bool ReadPixels(const RectInt& r, uint8_t* destination, int32_t bytes) override
    {
        RecordingGfxDevice::ReadPixels(r, destination, bytes);
        for (int32_t row = 0; row < r.height; ++row)
            for (int32_t x = 0; x < r.width; ++x)
            {
                // Offset of the pixel in tightly packed rows of four bytes: with a width of 3, x 1
                // in row 2 is at (2 * 3 + 1) * 4 = 28.
                const size_t at = (size_t(row) * size_t(r.width) + size_t(x)) * 4;
                // The caller's buffer may be smaller than the rectangle, so a pixel that does not
                // fit whole is left out.
                if (at + 4 <= size_t(bytes))
                    destination[at] = uint8_t(r.y + row + 1);
            }
        return true;
    }
};

// Stands in for the viewport service that reports the stereo mode. The value appears again as
// "descriptor vr usage: 2" in the pool test.
int32_t StereoSetupModeTwo()
{
    return 2;
}

class TextureScripting : public ::testing::Test
{
protected:
    // Prepares everything the scripts rely on, in order of dependence: types, device and
    // capabilities, pool, script manager, list layout, then the bindings. A skip returns before
    // any of it is installed, which is why m_Manager starts as null.
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        // Types are registered once per process. The lookup tells whether an earlier test has
        // already done so, as registration must not be repeated.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        SetGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        // Generous capabilities keep refusals down to those a test asks for. The limits return in
        // the expectations: 16385 is one over the texture size, and 2048 slices at six faces a
        // cube allow 341 cubes.
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.npotSupport = 2;
        caps.maxTextureSize = 16384;
        caps.maxRenderTextureSize = 16384;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.has3DTextures = true;
        caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
        caps.maxTextureArraySlices = 2048;
        InstallRenderTexturePoolProvider();
        m_Manager = CreateFixtureScriptManager();
        // The list layout the engine checks when it loads the scripts: the list-filling calls need it.
        const CommonManagedClasses& common = GetCommonManagedClasses();
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
        InstallScriptingRuntimeSeams();
        RegisterTextureBindings();
        RegisterObjectBindings();
        // Drops anything logged during set-up, so the first Run sees just its own lines.
        MonoTestRuntime::Get().ClearTestLog();
    }
    // Also runs when SetUp skipped or failed part way, hence the check on the manager. Pooled
    // textures are destroyed first, while the device they were created on is still installed.
    void TearDown() override
    {
        GetTempBufferManager().DestroyAll();
        RemoveRenderTexturePoolProvider();
        if (m_Manager != nullptr)
        {
            RemoveScriptingRuntimeSeams();
            DestroyFixtureScriptManager(m_Manager);
        }
        // The device is a member of the fixture and dies with it, so the global pointers must be
        // cleared before that.
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    // Runs a static fixture method with one argument or none. The argument count follows from
    // whether the pointer is null, so a null reference cannot be passed as an argument through
    // here.
    Lines Run(const char* method, MonoObject* argument = nullptr)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found =
            runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Textures", "TextureScripting"), method, argument != nullptr ? 1 : 0);
        void* arguments[1] = {argument};
        runtime.Invoke(found, nullptr, argument != nullptr ? arguments : nullptr, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = runtime.GetTestLogLines();
        runtime.ClearTestLog();
        return lines;
    }

    // Cuts each report at its first line break, leaving out what follows the message. A report
    // without a break is kept whole, because substr accepts npos as a length.
    static Lines FirstLinesOf(const LogTestCapture& capture)
    {
        Lines reports;
        for (const CapturedListenerCall& call : EngineReportsOf(capture))
            reports.push_back(call.text.substr(0, call.text.find('\n')));
        return reports;
    }

    RowPatternDevice m_Device;
    MonoManager* m_Manager = nullptr;
};
}

TEST_F(TextureScripting, PackTexturesPlacesGeneratedTexturesAndSkipsUnreadableOnes)
{
    LogTestCapture capture;
    const Lines expected = {
        "rects 4, atlas 16x16, format ARGB32",
        "input 0: pixels in place True",
        "input 1: pixels in place True",
        "input 2: 0 0 0 0",
        "input 3: pixels in place True",
        "unreadable input: 0 0 0 0, other in place True",
        "atlas no longer readable: KavriEngine.KavriException: Texture '' is not readable, the texture memory can not be accessed from scripts. "
        "You can make the texture readable in the Texture Import Settings.",
        "pixels of unreadable: KavriEngine.KavriException: Texture '' is not readable, the texture memory can not be accessed from scripts. "
        "You can make the texture readable in the Texture Import Settings.",
        "null textures: ok",
    };
    EXPECT_EQ(expected, Run("PackAtlas"));
    // One report comes from the unreadable input, which packing skips with an empty rectangle. The
    // two later accesses to unreadable textures raise exceptions and add no report.
    EXPECT_EQ(Lines{"Texture atlas needs textures to have Readable flag set!"}, FirstLinesOf(capture));
}

TEST_F(TextureScripting, GenerateAtlasFillsTheListOrLeavesItAndRefusesBadSizes)
{
    LogTestCapture capture;
    const Lines expected = {
        "packed True, 3 rects",
        "sizes kept, inside and apart True",
        "two pages: False, still 3 ",
        "too large: True, shrunk to 64 wide",
        "not a number: False, still 1",
        "infinite: False",
        "negative: False",
        "null sizes: System.ArgumentNullException: Value cannot be null.\nParameter name: sizes",
        "null results: System.ArgumentNullException: Value cannot be null.\nParameter name: results",
        "roomy: True, 3 rects, capacity 16",
    };
    const Lines lines = Run("GenerateAtlas");
    // Fatal, since the loop below indexes the lines by the expected count.
    ASSERT_EQ(expected.size(), lines.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The third line is compared by its beginning alone; what the script prints after "still 3
        // " is left open.
        if (i == 2)
            EXPECT_EQ(0u, lines[i].find(expected[i])) << lines[i];
        else
            EXPECT_EQ(expected[i], lines[i]);
    }
    // The three reports belong, in order, to the sizes that are not a number, infinite and
    // negative. A set that does not fit reports nothing, and the null arguments raise exceptions
    // instead.
    EXPECT_EQ((Lines{"GenerateAtlas: size 1 is negative or not finite", "GenerateAtlas: size 0 is negative or not finite",
                  "GenerateAtlas: size 0 is negative or not finite"}),
        FirstLinesOf(capture));
}

TEST_F(TextureScripting, CreationAndPixelCallsRefuseBadSizesAndLevels)
{
    LogTestCapture capture;
    // Creation one over the limit of 16384 both reports and raises. A bad level is milder: reading
    // gives null and writing returns normally, each leaving just a report.
    const Lines expected = {
        "16385 wide: KavriEngine.KavriException: Failed to create texture because of invalid parameters.",
        "mips 1, pixels of mip 1: null",
        "set mip -1: ok",
        "destroyed: System.NullReferenceException",
    };
    EXPECT_EQ(expected, Run("CreationAndPixelRefusals"));
    EXPECT_EQ((Lines{"Texture has out of range width / height", "GetPixels32 failed: invalid miplevel, must be between 0 and 1",
                  "SetPixels32 failed: invalid miplevel, must be between 0 and 1"}),
        FirstLinesOf(capture));
}

TEST_F(TextureScripting, SamplerSettingsAndPoliciesRoundTrip)
{
    // The texel size is one over the width and height, so 0.25 0.5 belongs to a texture 4 wide and
    // 2 high.
    const Lines expected = {
        "defaults: Bilinear 1 0 Repeat, dimension Tex2D, texel 0.25 0.5",
        "set: Trilinear 4 -0.5 Clamp Clamp Mirror Clamp",
        "limit 1",
        "filtering ForceEnable",
        "custom render texture dimension Tex2D",
    };
    EXPECT_EQ(expected, Run("SamplerSettings"));
}

TEST_F(TextureScripting, RenderTextureDescriptionRoundTripsThroughTheProperties)
{
    // The settings are changed while the texture is not yet created, when they may still change.
    // Cube and volume are two values of one dimension setting, so choosing volume turns cube off.
    // 300 lies between 256 and 512 and is no power of two.
    const Lines expected = {
        "made 256x128, depth 16, power of two True, created False, enabled True",
        "set: depth 24, samples 2, volume 4, mips True False, random write True, bind MS True, cube True Cube",
        "volume True Tex3D, cube False",
        "300 wide: power of two False, dynamic scale False",
        "stencil of null: ok",
        "destroyed: System.NullReferenceException",
    };
    EXPECT_EQ(expected, Run("RenderTextureDescription"));
}

TEST_F(TextureScripting, DescriptorsRoundTripAndThePoolRefusesBadRequests)
{
    LogTestCapture capture;
    const Lines expected = {
        "release null: ok",
        "no samples: null",
        "descriptor set: 32x16 ARGBHalf 16, mips True True",
        "active is back buffer: True",
        "colour buffer: created True, surface True, depth surface True",
        "refused once created: ok 32",
        "released: created False",
        "buffer of destroyed: True",
    };
    EXPECT_EQ(expected, Run("TemporariesAndDescriptors"));
    // Changing the width after creation raises nothing: the call returns, the width stays 32 and
    // this report is the sole trace. The null release and the request without samples report
    // nothing.
    EXPECT_EQ(Lines{"Setting width of already created render texture is not supported!"}, FirstLinesOf(capture));
}

TEST_F(TextureScripting, PixelsAndRawDataRoundTripAndShortInputsAreRefused)
{
    LogTestCapture capture;
    // Refusals differ by call. A pixel block that is too short is reported and ignored, too little
    // raw data raises, and no raw data at all is again just reported. Raw size 8 for DXT1 is one
    // block, which covers 4x4 pixels in 8 bytes.
    const Lines expected = {
        "pixel 1, repeated 1, bilinear near it red True",
        "block 2: 1 1, all 8",
        "huge block: null",
        "short block: ok",
        "raw 32: 255 0",
        "short raw: KavriEngine.KavriException: LoadRawTextureData: not enough data provided (will result in overread).",
        "no raw: ok",
        "loaded: 7",
        "resized 8x8, RGBA32",
        "compressed DXT1, raw 8",
        "unreadable raw: 0, pixel KavriEngine.KavriException",
        // No raise here: the texture refuses the resize itself.
        "unreadable resize: False 8",
    };
    m_Device.ClearLog();
    EXPECT_EQ(expected, Run("PixelsAndRawData"));
    // The external texture is bound as a 2D texture.
    const std::vector<std::string> bound = m_Device.CallsStartingWith("RegisterNativeTexture(");
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(1u, bound.size());
    EXPECT_NE(std::string::npos, bound[0].find(", 2)")) << bound[0];
    // A 4x3 area needs 12 pixels, so an array of 10 is refused.
    EXPECT_EQ((Lines{"SetPixels32 failed: array of size 10 cannot contain 4x3 area", "No texture data provided to LoadRawTextureData",
                  "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", "Texture is not readable."}),
        FirstLinesOf(capture));
}

TEST_F(TextureScripting, CustomRenderTextureSettingsRoundTripThroughTheProperties)
{
    Object* ink = ProduceObject(&kTypeRecordMaterial, &kTypeRecordMaterial, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, ink);
    // The name is needed for the report below, which quotes the material.
    ink->SetName("Ink");
    MonoObject* wrapper = GetOrCreateScriptingWrapper(ink);
    ASSERT_NE(nullptr, wrapper);
    LogTestCapture capture;
    // The zones line and the pixel line show the same zone in two spaces. On a 32x16 texture the
    // centre 0.5 0.25 becomes 16 4 and the size 0.5 0.5 becomes 16 8, while the third coordinate,
    // the angle and the pass stay as they are. Faces 5 sets bits 0 and 2 of the mask. The last
    // line shows that a null list is refused before the destroyed texture is noticed.
    const Lines expected = {
        "size 32x16, format ARGB32, sRGB False, depth 0",
        "defaults: material True, colour 1 1 1 1, update OnLoad, init OnDemand, source TextureAndColor, pass 0, faces FFFFFFFF, double False, "
        "wrap False, space Normalized",
        "set: material same True, update Realtime, init OnLoad, faces 5, double True, wrap True, colour 0.25 0.5 0.75, texture same True, pass 0",
        "from material: source Material, material same True, texture none, colour 1 1 1",
        "material cleared: True",
        "zones 2: 0.5 0.25 0.5 / 0.5 0.5 / 45 -1 False | 0.5 0.25 0.5 / 0.5 0.5 / 45 1 True",
        "in pixels (Pixel): 16 4 0.5 / 16 8 / 45 -1 False",
        "null list: System.NullReferenceException: updateZones is null",
        "null zones: 0",
        "cleared: 0",
        "requests: ok",
        "sRGB texture: True, depth 24 -> ok 24",
        "default read-write sRGB: False",
        "destroyed: System.NullReferenceException",
        "destroyed null list: System.NullReferenceException: updateZones is null",
    };
    EXPECT_EQ(expected, Run("CustomRenderTextureSettings", wrapper));
    // Pass 3 does not exist on this material, so it is replaced by 0, which is the pass the script
    // then reads back.
    EXPECT_EQ(Lines{"Trying to set a non existing pass 3 on material Ink for Custom Render Texture . Setting pass to 0 instead."},
        FirstLinesOf(capture));
    DeleteObject(ink);
}

TEST_F(TextureScripting, TemporariesAreRealRenderTexturesReusedForTheSameDescription)
{
    // Installed for this test alone, so that default descriptors pick up a stereo mode that can be
    // recognised.
    SetRenderTargetViewportServices(RenderTargetViewportServices{nullptr, StereoSetupModeTwo});
    m_Device.ClearLog();
    LogTestCapture capture;
    const Lines expected = {
        "temporary: 32x16 depth 24, created True, filter Bilinear",
        "same after release: True, filter Bilinear",
        "other size: new True, 16x16 depth 0; same size in use: new True",
        "released twice: ok",
        "descriptor vr usage: 2",
        "destroyed mark: System.NullReferenceException",
    };
    const Lines lines = Run("TemporaryPool");
    // Put back straight after the script and before the first check, so that a fatal failure
    // further down cannot leave the service installed for other tests.
    SetRenderTargetViewportServices(RenderTargetViewportServices{});
    EXPECT_EQ(expected, lines);
    // The second release of the same texture is refused with this report and no exception.
    EXPECT_EQ(Lines{"Attempting to release RenderTexture that were not gotten as a temp buffer"}, FirstLinesOf(capture));
    // The point filter reached the device before the pool reset it to bilinear.
    const std::vector<std::string> samplers = m_Device.CallsStartingWith("SetTextureParams(");
    size_t pointFilters = 0;
    // Adds one for each sampler call that carries the point filter. The total must be exactly one:
    // none would mean that the script's setting never reached the device.
    for (const std::string& call : samplers)
        pointFilters += call.find(", 2, 0, ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1u, pointFilters);
    // Colour and depth surfaces, and no resolved one.
    EXPECT_EQ((std::vector<std::string>{"ExpectSurfaceRestore(32)", "ExpectSurfaceRestore(32)", "ExpectSurfaceRestore(0)"}),
        m_Device.CallsStartingWith("ExpectSurfaceRestore("));
    // The global texture is the pooled render texture, with scale 1 and offset 0.
    const FastPropertyName name("_PoolTexture");
    // The property sheet stores a texture ID and not a pointer, so the texture is found again
    // through that ID.
    Texture* published = Texture::FindTextureByID(GetSheetTextureID(GetGlobalPropertySheet(), name.index));
    ASSERT_NE(nullptr, published);
    ASSERT_TRUE(published->Is<RenderTexture>());
    // Checks the beginning of the name alone, which marks the texture as one made by the pool.
    EXPECT_EQ(0u, std::string(published->GetName()).find("TempBuffer ")) << published->GetName();
    float scaleOffset[4] = {};
    GetSheetVector(GetGlobalPropertySheet(), FastPropertyName("_PoolTexture_ST").index, scaleOffset);
    // The vector holds the scale in its first two components and the offset in the last two. It is
    // copied to a std::vector because plain arrays would be compared by address.
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), std::vector<float>(scaleOffset, scaleOffset + 4));
}

TEST_F(TextureScripting, ReadPixelsCopiesTheClippedTargetAndFlipsRenderTextureRows)
{
    m_Device.ClearLog();
    LogTestCapture capture;
    // The device numbers the rows 1, 2, 3 from the target's first row. Read from a render texture
    // they arrive reversed as 3 2 1, from the back buffer as 1 2. The value 200 is what the
    // texture held before, in pixels outside the clipped rectangle.
    const Lines expected = {
        "flipped rows: 3 2 1, kept 200 200",
        "back buffer rows: 1 2",
        "unreadable: KavriEngine.KavriException",
    };
    EXPECT_EQ(expected, Run("ReadPixelsIntoTexture"));
    // Two reads reach the device, already clipped to their targets. The unreadable texture is
    // refused before a third one is issued.
    EXPECT_EQ((std::vector<std::string>{"ReadPixels(0, 0, 3, 3)", "ReadPixels(0, 0, 4, 2)"}), m_Device.CallsStartingWith("ReadPixels("));
    EXPECT_EQ((Lines{"ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
                  "Trying to read pixels out of bounds"}),
        FirstLinesOf(capture));
}

TEST_F(TextureScripting, CubemapPixelsGoByFaceAndLevel)
{
    m_Device.ClearLog();
    LogTestCapture capture;
    // A size of 8 has the levels 8, 4, 2 and 1, hence four mips: level 1 holds 4 * 4 = 16 pixels a
    // face and level 3 holds one. The six face values are 51 apart, so a mix-up of two faces would
    // show.
    const Lines expected = {
        "cube 8x8, mips 4, RGBA32, Cube",
        "16385: KavriEngine.KavriException: Failed to create texture because of invalid parameters.",
        "faces 0 51 102 153 204 255",
        "pixel +Y 1, -Y 0",
        "mip 1: 16 1, mip 3: 1",
        "unreadable: KavriEngine.KavriException, format RGBA32",
        "destroyed: System.NullReferenceException",
    };
    EXPECT_EQ(expected, Run("CubemapCalls"));
    EXPECT_EQ((Lines{"Texture has out of range width / height", "SetPixel called on an undefined image (valid values are 0 - 5"}),
        FirstLinesOf(capture));
    // Made (loading uploads what the texture holds), then applied twice.
    EXPECT_EQ(3u, m_Device.CallsStartingWith("UploadTextureCube(").size());
}

TEST_F(TextureScripting, VolumePixelsGoByWholeLevels)
{
    m_Device.ClearLog();
    LogTestCapture capture;
    // Levels are counted as whole volumes: 4 * 2 * 2 = 16 texels, then 2 * 1 * 1 = 2, then 1. An
    // array too short for its level is refused as a whole, so texel 9 keeps its value.
    const Lines expected = {
        "volume 4x2x2, RGBA32, Tex3D, levels 16 2 1",
        "texel 9: 9, as float 9",
        "short level kept: 9",
        "mip 1 set: 1, mip -1: 1",
        "compressed: KavriEngine.KavriException: Failed to create texture because of invalid parameters.",
        "unreadable: KavriEngine.KavriException, depth 2",
    };
    EXPECT_EQ(expected, Run("VolumeCalls"));
    EXPECT_EQ((Lines{"SetPixels32 called with invalid number of pixels in the array", "Invalid mip level",
                  "Texture3D does not support compressed formats (format 10)"}),
        FirstLinesOf(capture));
    EXPECT_EQ(3u, m_Device.CallsStartingWith("UploadTexture3D(").size());
}

TEST_F(TextureScripting, ArrayPixelsGoBySliceFaceAndLevel)
{
    m_Device.ClearLog();
    LogTestCapture capture;
    // Failed creation both reports and raises, while a bad slice, face or level is reported and
    // the script goes on. "kept 10" shows that refused writes leave the slice as it was.
    const Lines expected = {
        "slices 4x2x3, RGBA32, Tex2DArray",
        "slice reds 0 10 20",
        "mip 1: 2",
        "kept 10",
        "no slices: KavriEngine.KavriException: Failed to create 2D array texture because of invalid parameters.",
        "unreadable slices: KavriEngine.KavriException",
        "cubes 4, 2, RGBA32, CubeArray, mip 2 1",
        "images 9 0 11",
        "cube count 0: KavriEngine.KavriException: Failed to create cubemap array texture because of invalid parameters.",
        "unreadable cubes: KavriEngine.KavriException, count 2",
    };
    EXPECT_EQ(expected, Run("ArrayCalls"));
    // The refused indices are one past the last valid one: element 3 of three, face 6 where faces
    // run from 0 to 5, element 2 of two. The cube limit of 341 is the 2048 slices divided by six
    // faces, rounded down.
    EXPECT_EQ((Lines{"Invalid Texture2DArray array element (has 3 elements, got index 3)", "Invalid Texture2DArray mip level (has 1 mips, got mip 1)",
                  "SetPixels32 called with invalid number of pixels in the array", "Texture2DArray has out of range depth (got 0 max supported 2048)",
                  "Invalid CubemapArray face 6", "Invalid CubemapArray array element (has 2 elements, got index 2)",
                  "SetPixels32 called with invalid number of pixels in the array",
                  "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"}),
        FirstLinesOf(capture));
    EXPECT_EQ(2u, m_Device.CallsStartingWith("UploadTexture2DArray(").size());
    EXPECT_EQ(3u, m_Device.CallsStartingWith("UploadTextureCubeArray(").size());
}

namespace
{
// Kept at namespace scope because the free function below has no fixture object to count in. The
// test sets it to zero before the script runs.
int s_ConversionDraws = 0;
// The conversion's drawing step is the blitter's; here it is only counted.
void CountConversionDraw(ShaderPassContext*, Texture*, RenderTexture*, int32_t, const Vector2f&, const Vector2f&)
{
    ++s_ConversionDraws;
}
}

TEST_F(TextureScripting, CopiesAndConversionsReachTheDeviceAndReportTheirRefusals)
{
    // SetUp does not touch copy support, so the test sets it here, before the script asks for a
    // copy.
    m_Device.EditCaps().copyTextureSupport = 0x1F;
    m_Device.ClearLog();
    // The blit function is shared by the whole process, so the current one is saved and put back
    // right after the script.
    const BlitCopyFunction savedBlit = GetBlitCopyFunction();
    SetBlitCopyFunction(CountConversionDraw);
    s_ConversionDraws = 0;
    LogTestCapture capture;
    const Lines expected = {
        "whole: True",
        "level: True",
        "element: True",
        "region: 9 10 10",
        "convert: True",
        "convert element: True",
        "convert into a render texture: False",
    };
    EXPECT_EQ(expected, Run("CopiesAndConversions"));
    SetBlitCopyFunction(savedBlit);
    // One draw for the whole conversion and one for the single element. The conversion into a
    // render texture is refused before it draws.
    EXPECT_EQ(2, s_ConversionDraws);
    // The refused copies raise nothing in the script; these reports are their trace, in the order
    // of the calls. The region one starts at 3 and is 2 wide and high, so it would end at 5.
    EXPECT_EQ((Lines{"Graphics.CopyTexture called with null source texture",
                  "Graphics.CopyTexture called with invalid source mip level (got 3, have 1 mips)",
                  "Graphics.CopyTexture called with invalid destination element index (got 2, have 1 elements/layers)",
                  "Graphics.CopyTexture called with region not fitting in source element (srcX 3, srcY 3, srcWidth 2, srcHeight 2, srcMip 0)",
                  "Graphics.CopyTexture called with null destination texture",
                  "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead."}),
        FirstLinesOf(capture));
    // The whole copy and the conversion copy whole textures; the level, the element's one level and
    // the converted element one level each.
    EXPECT_EQ(2u, m_Device.CallsStartingWith("CopyTextureFull(").size());
    EXPECT_EQ(3u, m_Device.CallsStartingWith("CopyTextureSlice(").size());
    // The region that did not fit issued no device call, so the accepted one is the single entry.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("CopyTextureRegion(").size());
}

// Texture copies over the recording device: the refusals in their order with their messages and
// ids, and the CPU pixels that whole, slice, all-level and region copies bring along.
#include "Runtime/Textures/TextureCopy.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Fixture for the copy tests. Make builds 2D textures with a known byte pattern in their shared
// block, Own keeps arrays and volumes for deletion, and Number fills raw storage. Tests snapshot
// bytes as strings, run a copy, then compare both the CPU pixels and the calls the recording
// device logged.
class TextureCopyTest : public Texture2DDeviceTest
{
protected:
    // A readable texture whose byte i of image c is (c * 40 + i) & 0xFF.
    Texture2D* Make(int32_t size, TextureFormat format, bool mips, int32_t images = 1)
    {
        Texture2D* texture = NewTexture();
        // EXPECT rather than ASSERT, because googletest's ASSERT macros work only in functions
        // returning void and this one returns the texture.
        EXPECT_TRUE(texture->InitTexture(size, size, format, mips ? kTexture2DMipMaps : 0, images, -1, nullptr, 2));
        SharedTextureData* block = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
        // m_ImageSize spans all levels of one image, so the pattern runs on through the mips and
        // restarts at each image. Byte 64 of image 2 is 80 + 64 = 144; in image 5 it is 200 + 64 =
        // 264, which wraps to 8. The same offset therefore differs from image to image, which the
        // slice checks depend on.
        for (int32_t c = 0; c < images; ++c)
            for (int32_t i = 0; i < block->m_ImageSize; ++i)
                block->GetData()[int64_t(c) * block->m_ImageSize + i] = uint8_t(c * 40 + i);
        return texture;
    }
    // Offsets are in bytes from the start of the block, where the images lie back to back. The
    // result is a copy, so a snapshot taken before a texture copy stays as it was, and the
    // explicit length keeps zero bytes.
    static std::string Bytes(const Texture2D* texture, int64_t offset, int64_t count)
    {
        const uint8_t* data = texture->GetSharedTextureData()->GetData();
        return std::string(reinterpret_cast<const char*>(data + offset), size_t(count));
    }
    // Arrays and volumes the fixture deletes, their bytes numbered from seed.
    template<class T>
    T* Own(T* texture)
    {
        // The pointer goes back in its own type, so a creation can be wrapped in place. A texture
        // handed in here must not be deleted by the test as well.
        m_Others.push_back(texture);
        return texture;
    }
    // The step of 7 is odd, so values repeat only after 256 bytes. Two blocks numbered from
    // different small seeds differ at each index, so equal bytes afterwards mean a copy took
    // place.
    static void Number(uint8_t* data, uint32_t size, int seed)
    {
        for (uint32_t i = 0; i < size; ++i)
            data[i] = uint8_t(seed + i * 7);
    }
    // The owned textures are deleted first, while everything the base fixture set up is still
    // there; the base teardown comes last.
    void TearDown() override
    {
        for (Texture* texture : m_Others)
            DeleteObject(texture);
        Texture2DDeviceTest::TearDown();
    }
    std::vector<Texture*> m_Others;
};
}

// Table of calls that must each fail with exactly one message. The calls run later, in the loop,
// so each one has its own log capture and a cleared device log.
TEST_F(TextureCopyTest, EveryRefusalReportsItsMessageWithItsTextureAndCopiesNothing)
{
    // a and b match in everything, and the others each break a rule against them: small has other
    // dimensions, flat has one level instead of four, and rgb has equal levels but three bytes a
    // pixel. Levels 8, 4, 2 and 1 make 64 + 16 + 4 + 1 = 85 pixels, so rgb holds 255 bytes and b
    // 340.
    Texture2D* a = Make(8, TextureFormat::kRGBA32, true);
    Texture2D* b = Make(8, TextureFormat::kRGBA32, true);
    Texture2D* small = Make(4, TextureFormat::kRGBA32, false);
    Texture2D* flat = Make(8, TextureFormat::kRGBA32, false);
    Texture2D* rgb = Make(8, TextureFormat::kRGB24, true);
    const std::string before = Bytes(b, 0, b->GetSharedTextureData()->m_ImageSize);
    // The id expected when a message is reported without a texture, as for null arguments.
    const int32_t none = 0;
    struct Case
    {
        const char* name;
        // Deferred as a function so that building the table copies nothing and logs nothing.
        std::function<bool()> call;
        std::string message;
        // Usually the source's id. The invalid destination mip and element cases expect the
        // destination's, while a region that does not fit the destination is still reported on the
        // source.
        int32_t instanceID;
    };
    // Some cases also fix the order of checks: small differs from a in both size and mip count,
    // and the size message must win. Copying level 0 of a to its own level 1 passes the identity
    // check and fails on 8x8 against 4x4. Level 1 of an 8x8 texture is 4x4, giving 16 pixels and
    // so 48 bytes against 64 for the two formats. In that level a region at x 2 of width 3 ends at
    // 5, past the edge at 4.
    const Case cases[] = {
        {"null source", [&] { return CopyTexture(nullptr, b); }, "Graphics.CopyTexture called with null source texture", none},
        {"null destination", [&] { return CopyTextureSlice(a, 0, 0, nullptr, 0, 0); },
            "Graphics.CopyTexture called with null destination texture", none},
        {"sizes", [&] { return CopyTexture(a, small); },
            "Graphics.CopyTexture called with mismatching texture sizes (src 8x8x1 dst 4x4x1)", a->GetInstanceID()},
        {"mip counts", [&] { return CopyTexture(a, flat); },
            "Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)", a->GetInstanceID()},
        {"same texture", [&] { return CopyTexture(a, a); },
            "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", a->GetInstanceID()},
        {"data sizes", [&] { return CopyTexture(rgb, b); },
            "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=255 dstsize=340)",
            rgb->GetInstanceID()},
        {"source mip", [&] { return CopyTextureSlice(a, 0, 4, b, 0, 0); },
            "Graphics.CopyTexture called with invalid source mip level (got 4, have 4 mips)", a->GetInstanceID()},
        {"destination mip", [&] { return CopyTextureSlice(a, 0, 0, flat, 0, 1); },
            "Graphics.CopyTexture called with invalid destination mip level (got 1, have 1 mips)", flat->GetInstanceID()},
        {"source element", [&] { return CopyTextureSlice(a, 1, 0, b, 0, 0); },
            "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)", a->GetInstanceID()},
        {"destination element", [&] { return CopyTextureSlice(a, 0, 0, b, -1, 0); },
            "Graphics.CopyTexture called with invalid destination element index (got -1, have 1 elements/layers)", b->GetInstanceID()},
        {"same element", [&] { return CopyTextureSlice(a, 0, 2, a, 0, 2); },
            "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 2, dstElement 0, dstMip 2).",
            a->GetInstanceID()},
        {"level sizes", [&] { return CopyTextureSlice(a, 0, 0, a, 0, 1); },
            "Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 4x4)", a->GetInstanceID()},
        {"level data sizes", [&] { return CopyTextureSlice(rgb, 0, 1, b, 0, 1); },
            "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=48 dstsize=64)",
            rgb->GetInstanceID()},
        {"negative region", [&] { return CopyTextureRegion(a, 0, 0, 0, -1, 2, 2, b, 0, 0, 0, 0); },
            "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY -1, srcWidth 2, srcHeight 2, dstX 0, dstY 0)",
            a->GetInstanceID()},
        {"region outside source", [&] { return CopyTextureRegion(a, 0, 1, 2, 0, 3, 4, b, 0, 0, 0, 0); },
            "Graphics.CopyTexture called with region not fitting in source element (srcX 2, srcY 0, srcWidth 3, srcHeight 4, srcMip 1)",
            a->GetInstanceID()},
        {"region outside destination", [&] { return CopyTextureRegion(a, 0, 0, 0, 0, 8, 8, small, 0, 0, 0, 0); },
            "Graphics.CopyTexture called with region not fitting in destination element (dstX 0, dstY 0, srcWidth 8, srcHeight 8, dstMip 0)",
            a->GetInstanceID()},
        {"all mips, counts", [&] { return CopyTextureSliceAllMips(a, 0, flat, 0); },
            "Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)", a->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        // Adds the case's name to failures inside the loop, since all cases share the same
        // assertion lines.
        SCOPED_TRACE(c.name);
        LogTestCapture capture;
        m_Device.ClearLog();
        EXPECT_FALSE(c.call());
        // Must be an ASSERT: the lines below index the first message, which would be out of range
        // if nothing had been logged.
        ASSERT_EQ(1u, capture.listened.size());
        // The logged text ends in a line break that the table leaves out.
        EXPECT_EQ(c.message + "\n", capture.listened[0].text);
        EXPECT_EQ(c.instanceID, capture.listened[0].instanceID);
        // Refusals carry mode 1. The message in the region test, whose copy still succeeds,
        // carries 0x200.
        EXPECT_EQ(1u, capture.listened[0].mode);
        // The prefix without a parenthesis matches the full, slice and region calls alike, so no
        // kind of device copy may have been issued.
        EXPECT_TRUE(m_Device.CallsStartingWith("CopyTexture").empty());
    }
    EXPECT_EQ(before, Bytes(b, 0, b->GetSharedTextureData()->m_ImageSize));
}

// Runs three copies into the same target, each building on the pixels the previous one left, so
// their order matters to the expected bytes.
TEST_F(TextureCopyTest, WholeCopiesBringEveryImageAlongAndSlicesTheirLevels)
{
    // Six images, as a cube's faces are stored: every face must arrive, not the first alone.
    Texture2D* cube = Make(4, TextureFormat::kRGBA32, true, 6);
    Texture2D* target = Make(4, TextureFormat::kRGBA32, true, 6);
    Texture2D* shared = Make(4, TextureFormat::kRGBA32, true, 6);
    // Takes a second reference to the target's block, so the block is shared when the copy starts.
    // It is given back by ReleaseSharedTextureData below, only after its pixels have been read for
    // the last time.
    SharedTextureData* sharedBlock = target->AcquireSharedTextureData();
    // One image with its three levels: 64 + 16 + 4 = 84 bytes. Image n starts at n * 84.
    const int32_t imageSize = cube->GetSharedTextureData()->m_ImageSize;
    const std::string everything = Bytes(cube, 0, int64_t(imageSize) * 6);
    const std::string targetBefore = Bytes(target, 0, int64_t(imageSize) * 6);
    EXPECT_TRUE(CopyTexture(cube, target));
    EXPECT_EQ(everything, Bytes(target, 0, int64_t(imageSize) * 6));
    // The copy went to a unique block: the other holder keeps its pixels.
    EXPECT_NE(sharedBlock, target->GetSharedTextureData());
    EXPECT_EQ(targetBefore, std::string(reinterpret_cast<const char*>(sharedBlock->GetData()), size_t(imageSize) * 6));
    ReleaseSharedTextureData(sharedBlock);
    // The whole copy must be a single device call for all six images. The device log names
    // textures by texture id, not by the instance id used in messages.
    EXPECT_EQ((std::vector<std::string>{"CopyTextureFull(" + std::to_string(cube->GetTextureID()) + ", " +
                  std::to_string(target->GetTextureID()) + ")"}),
        m_Device.CallsStartingWith("CopyTexture"));

    // Level 1 of image 2 into level 1 of image 5 (4 pixels of 4 bytes at offset 64).
    m_Device.ClearLog();
    EXPECT_TRUE(CopyTextureSlice(shared, 2, 1, target, 5, 1));
    // Source offset 2 * 84 + 64 = 232, destination offset 5 * 84 + 64 = 484. The first byte there
    // changes from 8 to 144, so the comparison fails if the level was not copied or came from
    // another image.
    EXPECT_EQ(Bytes(shared, int64_t(imageSize) * 2 + 64, 16), Bytes(target, int64_t(imageSize) * 5 + 64, 16));
    // Level 0 of image 5, just before the written level, must still hold what the whole copy put
    // there.
    EXPECT_EQ(Bytes(cube, int64_t(imageSize) * 5, 64), Bytes(target, int64_t(imageSize) * 5, 64));
    EXPECT_EQ(1u, m_Device.CallsStartingWith("CopyTextureSlice(").size());

    m_Device.ClearLog();
    EXPECT_TRUE(CopyTextureSliceAllMips(shared, 1, target, 0));
    // The full 84 bytes of image 1 now stand in image 0, where the first byte goes from 0 to 40.
    EXPECT_EQ(Bytes(shared, imageSize, imageSize), Bytes(target, 0, imageSize));
    // One device call for each of the levels 4x4, 2x2 and 1x1.
    EXPECT_EQ(3u, m_Device.CallsStartingWith("CopyTextureSlice(").size());
}

// Unlike slice copies, region copies accept formats of different pixel sizes. The CPU pixels are
// converted one by one, which compressed blocks do not allow; there only the device copy is made.
TEST_F(TextureCopyTest, RegionCopiesConvertCpuPixelsExceptForCompressedFormats)
{
    Texture2D* source = Make(4, TextureFormat::kRGBA32, false);
    Texture2D* destination = Make(4, TextureFormat::kRGB24, false);
    const std::string untouched = Bytes(destination, 0, 48);
    // A rectangle 2 wide and 1 high, from (1, 2) in the source to (0, 3) in the destination.
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 1, 2, 2, 1, destination, 0, 0, 0, 3));
    // Source pixels (1, 2) and (2, 2) land at (0, 3) and (1, 3) without their alpha.
    const std::string from = Bytes(source, (2 * 4 + 1) * 4, 8);
    // Both offsets come to 36: (2 * 4 + 1) * 4 in the source and (3 * 4 + 0) * 3 in the
    // destination. The source bytes are 36 to 43; leaving out the alphas 39 and 43 gives 36, 37,
    // 38, 40, 41, 42 in the destination.
    const std::string to = Bytes(destination, (3 * 4 + 0) * 3, 6);
    EXPECT_EQ(from.substr(0, 3), to.substr(0, 3));
    EXPECT_EQ(from.substr(4, 3), to.substr(3, 3));
    // Rows 0 to 2, 12 bytes each, lie above the written row and must not change.
    EXPECT_EQ(untouched.substr(0, 36), Bytes(destination, 0, 36));
    EXPECT_EQ(1u, m_Device.CallsStartingWith("CopyTextureRegion(").size());

    Texture2D* compressed = Make(8, TextureFormat::kDXT1, false);
    Texture2D* plain = Make(8, TextureFormat::kRGBA32, false);
    const std::string plainBefore = Bytes(plain, 0, 256);
    // The capture starts only here, so the single message counted below belongs to the compressed
    // copy.
    LogTestCapture capture;
    // Returns true although a message is logged: the device copy goes ahead and only the CPU
    // pixels are left out.
    EXPECT_TRUE(CopyTextureRegion(compressed, 0, 0, 0, 0, 4, 4, plain, 0, 0, 4, 4));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format 10)\n",
        capture.listened[0].text);
    EXPECT_EQ(0x200u, capture.listened[0].mode);
    EXPECT_EQ(plainBefore, Bytes(plain, 0, 256));
    // The device log has not been cleared since the first region copy, so the count covers both.
    EXPECT_EQ(2u, m_Device.CallsStartingWith("CopyTextureRegion(").size());
}

// The same rules for textures that keep their pixels outside SharedTextureData. Arrays give them
// through GetData, volumes through GetImageData, so the helpers here work on raw pointers.
TEST_F(TextureCopyTest, ArraysAndVolumesBringTheirCpuPixelsAlong)
{
    m_Device.EditCaps().shaderCaps |= kShaderRequire2DArray;
    m_Device.EditCaps().maxTextureArraySlices = 256;
    m_Device.EditCaps().has3DTextures = true;
    // Three 4x4 layers with mips. Different seeds give source and target different bytes before
    // the copy.
    auto newArray = [&](int32_t format, int seed) {
        Texture2DArray* array = Own(static_cast<Texture2DArray*>(
            ProduceObject(&kTypeRecordTexture2DArray, &kTypeRecordTexture2DArray, 0, kMemTexture, kCreateObjectDefault)));
        EXPECT_TRUE(array->InitTexture(4, 4, 3, format, true));
        Number(array->GetData().data, array->GetData().dataSize, seed);
        return array;
    };
    // Two 4x4 slices without mips, 32 texels in all: 128 bytes in RGBA32 and 96 in RGB24.
    auto newVolume = [&](TextureFormat format, int seed) {
        Texture3D* volume = Own(static_cast<Texture3D*>(
            ProduceObject(&kTypeRecordTexture3D, &kTypeRecordTexture3D, 0, kMemTexture, kCreateObjectDefault)));
        EXPECT_TRUE(volume->InitTexture(4, 4, 2, format, false));
        Number(volume->GetImageData(), volume->GetDataSize(), seed);
        return volume;
    };
    auto bytes = [](const uint8_t* data, int64_t offset, int64_t count) {
        return std::string(reinterpret_cast<const char*>(data + offset), size_t(count));
    };

    // Every layer arrives with a whole copy; a slice copy moves one layer's level.
    Texture2DArray* layers = newArray(4, 1);
    Texture2DArray* target = newArray(4, 2);
    const TextureArrayData& from = layers->GetData();
    const TextureArrayData& to = target->GetData();
    EXPECT_TRUE(CopyTextureSlice(layers, 2, 1, target, 0, 1));
    // Level 1 of a 4x4 RGBA32 layer: 16 bytes after the 64 of level 0.
    EXPECT_EQ(bytes(from.data, from.imageSize * 2 + 64, 16), bytes(to.data, 64, 16));
    // Seeds 1 and 2 make these blocks differ, and they must still differ here: the slice copy may
    // touch level 1 only. This has to be checked before the whole copy below makes them equal.
    EXPECT_NE(bytes(from.data, 0, 64), bytes(to.data, 0, 64));
    EXPECT_TRUE(CopyTexture(layers, target));
    EXPECT_EQ(bytes(from.data, 0, from.dataSize), bytes(to.data, 0, to.dataSize));

    Texture3D* volume = newVolume(TextureFormat::kRGBA32, 3);
    Texture3D* copy = newVolume(TextureFormat::kRGBA32, 4);
    EXPECT_TRUE(CopyTexture(volume, copy));
    EXPECT_EQ(bytes(volume->GetImageData(), 0, volume->GetDataSize()), bytes(copy->GetImageData(), 0, copy->GetDataSize()));

    // Equal sizes and mips but blocks of different lengths: refused, nothing copied.
    Texture3D* rgb = newVolume(TextureFormat::kRGB24, 5);
    const std::string before = bytes(copy->GetImageData(), 0, copy->GetDataSize());
    LogTestCapture capture;
    // The earlier copies succeeded and were logged, so the log is emptied before checking that the
    // refused one issues no device call.
    m_Device.ClearLog();
    EXPECT_FALSE(CopyTexture(rgb, copy));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=96 dstsize=128)\n",
        capture.listened[0].text);
    EXPECT_EQ(before, bytes(copy->GetImageData(), 0, copy->GetDataSize()));
    EXPECT_TRUE(m_Device.CallsStartingWith("CopyTexture").empty());
}

namespace
{
// Conversions over the recording device with real pooled render textures; the copy blit and the
// cube face draw are recorded, creating their target as the real ones do.
class TextureConversionTest : public TextureCopyTest
{
protected:
    // One recorded draw. Both face fields are -1 for a plain copy. The target may be inspected
    // after the conversion has given it back, because the pool keeps the texture until the
    // teardown destroys it.
    struct Draw
    {
        std::string kind;
        int32_t sourceID;
        RenderTexture* target;
        int32_t face;
        int32_t cubeFace;
        // Read while the draw runs, since the conversion puts the device state back before it
        // returns.
        bool sRGBWrite;
    };
    // The installed hooks are plain function pointers and cannot reach the fixture, so the record
    // is static. It outlives each test, which is why SetUp clears it.
    static std::vector<Draw>& Draws()
    {
        static std::vector<Draw> draws;
        return draws;
    }
    static bool SRGBWrite() { return GetGfxDevice()->GetSRGBWrite(); }
    static void RecordCopy(ShaderPassContext*, Texture* source, RenderTexture* destination, int32_t, const Vector2f&, const Vector2f&)
    {
        // Creates the device texture before the conversion goes on to copy from it.
        destination->Create();
        Draws().push_back({"copy", source->GetInstanceID(), destination, -1, -1, SRGBWrite()});
    }
    static void RecordFace(Texture* source, RenderTexture* destination, int32_t face, int32_t cubeFace)
    {
        destination->Create();
        Draws().push_back({"face", source->GetInstanceID(), destination, face, cubeFace, SRGBWrite()});
    }
    // Stands for the linear colour space. Only the test that needs it installs it, and TearDown
    // removes it again.
    static int LinearColorSpace() { return 1; }

    void SetUp() override
    {
        TextureCopyTest::SetUp();
        CreateRenderSurfaceOwnerMap();
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.maxRenderTextureSize = 16384;
        // All five low bits set. The refusal table uses 0xF, without the 0x10 bit, to make
        // conversions unsupported.
        caps.copyTextureSupport = 0x1F;
        caps.shaderCaps |= kShaderRequireCubeArray | kShaderRequire2DArray;
        caps.maxTextureArraySlices = 256;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        InstallRenderTexturePoolProvider();
        // The current hooks are saved before they are replaced, so TearDown can restore them for
        // tests outside this fixture.
        m_SavedCopy = GetBlitCopyFunction();
        m_SavedFace = GetConvertTextureFaceFunction();
        SetBlitCopyFunction(RecordCopy);
        SetConvertTextureFaceFunction(RecordFace);
        Draws().clear();
    }
    // Order matters: the pooled textures are destroyed while their provider is still installed,
    // and both steps come before the base classes take down what they set up.
    void TearDown() override
    {
        SetBlitCopyFunction(m_SavedCopy);
        SetConvertTextureFaceFunction(m_SavedFace);
        SetActiveColorSpaceProvider(nullptr);
        GetTempBufferManager().DestroyAll();
        RemoveRenderTexturePoolProvider();
        TextureCopyTest::TearDown();
    }
    // The faces get no byte pattern, because the conversion tests look at draws and device calls
    // and not at CPU pixels.
    Cubemap* MakeCube(int32_t size, TextureFormat format, bool mips)
    {
        Cubemap* cube = Own(static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault)));
        EXPECT_TRUE(cube->InitTexture(size, size, format, mips ? kTexture2DMipMaps : 0, 6, -1, nullptr, 4));
        return cube;
    }
    std::string Id(const Texture* texture) const { return std::to_string(texture->GetTextureID()); }

    BlitCopyFunction m_SavedCopy = nullptr;
    ConvertTextureFaceFunction m_SavedFace = nullptr;
};
}

// Each case runs with full device support unless its prepare step takes some away. No case may
// draw, copy, or keep a pooled texture.
TEST_F(TextureConversionTest, RefusalsReportTheirMessageInOrderAndDrawNothing)
{
    Texture2D* source = Make(8, TextureFormat::kRGBA32, false);
    Texture2D* destination = Make(8, TextureFormat::kRGB24, false);
    Texture2D* compressed = Make(8, TextureFormat::kDXT1, false);
    Cubemap* cube = MakeCube(8, TextureFormat::kRGBA32, false);
    // Left without a size and uncreated: being a render texture is enough for the refusal.
    RenderTexture* target = Own(
        static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault)));
    const int32_t none = 0;
    struct Case
    {
        const char* name;
        // Run just before the call to change the device's caps; null where the defaults will do.
        std::function<void()> prepare;
        std::function<bool()> call;
        std::string message;
        int32_t instanceID;
    };
    // A reference to the device's own caps, so edits made in a prepare step take effect at once.
    GraphicsCaps& caps = m_Device.EditCaps();
    // The null cases fix the order: a render texture destination is reported even without a
    // source, while two nulls report the source. Converting a texture to itself gives the element
    // message, not the whole-texture one. A cube into a 2D texture fails on types in
    // ConvertTexture, but the slice form gets as far as the drawing step. RGB24 draws in render
    // format 0, so clearing that one entry refuses it.
    const Case cases[] = {
        // The device's support comes before every argument.
        {"no device support", [&] { caps.copyTextureSupport = 0xF; }, [&] { return ConvertTexture(nullptr, nullptr); },
            "Graphics.ConvertTexture is not supported on the target device.", none},
        {"both null", nullptr, [&] { return ConvertTextureSlice(nullptr, 0, nullptr, 0); },
            "Graphics.CopyTexture called with null source texture", none},
        {"null destination", nullptr, [&] { return ConvertTexture(source, nullptr); },
            "Graphics.CopyTexture called with null destination texture", none},
        {"render texture destination", nullptr, [&] { return ConvertTexture(source, target); },
            "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", source->GetInstanceID()},
        {"render texture destination without source", nullptr, [&] { return ConvertTexture(nullptr, target); },
            "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", none},
        {"null source", nullptr, [&] { return ConvertTexture(nullptr, destination); },
            "Graphics.CopyTexture called with null source texture", none},
        {"types", nullptr, [&] { return ConvertTexture(cube, destination); },
            "Graphics.ConvertTexture called with mismatched texture types (src=4 dst=2)", cube->GetInstanceID()},
        {"same element", nullptr, [&] { return ConvertTexture(source, source); },
            "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 0, dstElement 0, dstMip 0).",
            source->GetInstanceID()},
        {"destination element", nullptr, [&] { return ConvertTextureSlice(source, 0, destination, 1); },
            "Graphics.CopyTexture called with invalid destination element index (got 1, have 1 elements/layers)", destination->GetInstanceID()},
        {"no render format", nullptr, [&] { return ConvertTexture(source, compressed); },
            "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not support this format as a rendertarget format.",
            source->GetInstanceID()},
        {"render format unsupported", [&] { caps.supportsRenderTextureFormat[0] = false; }, [&] { return ConvertTexture(source, destination); },
            "Unsupported destination format in Graphics.ConvertTexture (3). This is likely because the device does not support this format as a rendertarget format.",
            source->GetInstanceID()},
        // A cube can be drawn only into a cube or a cube array.
        {"cube into a 2D texture", nullptr, [&] { return ConvertTextureSlice(cube, 2, destination, 0); },
            "Graphics.ConvertTexture called with unsupported source and destination texture types (src=4 dst=2)", cube->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Support is restored before every case, so what one prepare step took away cannot decide
        // the next result.
        caps.copyTextureSupport = 0x1F;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        if (c.prepare)
            c.prepare();
        LogTestCapture capture;
        m_Device.ClearLog();
        EXPECT_FALSE(c.call());
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(c.message + "\n", capture.listened[0].text);
        EXPECT_EQ(c.instanceID, capture.listened[0].instanceID);
        EXPECT_TRUE(m_Device.CallsStartingWith("CopyTexture").empty());
        // The draw list is not cleared in the loop, so it has to stay empty across all cases.
        EXPECT_TRUE(Draws().empty());
        // A refused conversion keeps no pooled texture, and leaves the sRGB write state as it was.
        EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
        EXPECT_FALSE(m_Device.GetSRGBWrite());
    }
}

// Follows one conversion from draw to device copy, then a second that reuses a pooled texture with
// different mip settings.
TEST_F(TextureConversionTest, A2DConversionCopiesThroughATemporaryOfTheDestinationsFormatAndMips)
{
    Texture2D* source = Make(8, TextureFormat::kRGBA32, false);
    Texture2D* destination = Make(8, TextureFormat::kRGB24, true);
    destination->SetStoredColorSpace(1);
    SetActiveColorSpaceProvider(LinearColorSpace);
    m_Device.ClearLog();
    EXPECT_TRUE(ConvertTexture(source, destination));

    ASSERT_EQ(1u, Draws().size());
    // Refers into the shared list, so it must not be used after the list is cleared further down.
    const Draw& draw = Draws()[0];
    EXPECT_EQ("copy", draw.kind);
    EXPECT_EQ(source->GetInstanceID(), draw.sourceID);
    // A linear destination in the linear colour space is drawn with sRGB writes, restored after.
    EXPECT_TRUE(draw.sRGBWrite);
    EXPECT_FALSE(m_Device.GetSRGBWrite());
    RenderTexture* temporary = draw.target;
    EXPECT_EQ(0, temporary->GetColorFormat());
    EXPECT_EQ(8, temporary->GetWidth());
    EXPECT_TRUE(temporary->HasMipMap());
    // The draw is a single one, so the remaining levels are generated before the copy. The source
    // has no mips; the destination alone decides that the temporary needs them.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("GenerateMips").size());
    EXPECT_EQ((std::vector<std::string>{"CopyTextureFull(" + Id(temporary) + ", " + Id(destination) + ")"}),
        m_Device.CallsStartingWith("CopyTexture"));
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());

    // Without mips on the destination the temporary has none either and nothing is generated. The
    // pool hands back a texture another user created with automatic mips: it is changed without
    // a refusal.
    Texture2D* flat = Make(8, TextureFormat::kARGB32, false);
    // Asks the pool for an 8x8 texture the conversion will accept as a match, then creates and
    // releases it, so the next conversion gets this very texture in its created state.
    RenderTexture* used = AsPooledRenderTexture(GetTempBufferManager().GetTempBufferSingleSlice(8, 8, 0, 0, 2, 1, 0, 1, 0));
    ASSERT_NE(nullptr, used);
    ASSERT_TRUE(used->Create());
    GetTempBufferManager().ReleaseTempBuffer(used);
    Draws().clear();
    m_Device.ClearLog();
    LogTestCapture capture;
    EXPECT_TRUE(ConvertTexture(source, flat));
    EXPECT_TRUE(capture.listened.empty());
    // Guards the index, as the count is only asserted on the next line. Equality shows that the
    // pooled texture really was reused.
    EXPECT_EQ(used, Draws().empty() ? nullptr : Draws()[0].target);
    ASSERT_EQ(1u, Draws().size());
    // The linear colour space is still installed, but flat was not given stored colour space 1 as
    // the first destination was, so sRGB writes stay off.
    EXPECT_FALSE(Draws()[0].sRGBWrite);
    EXPECT_FALSE(Draws()[0].target->HasMipMap());
    EXPECT_TRUE(m_Device.CallsStartingWith("GenerateMips").empty());
}

// Covers a whole cube, a single face into a cube array, and a whole array to array conversion.
TEST_F(TextureConversionTest, CubesAreDrawnFaceByFaceIntoATemporaryCube)
{
    Cubemap* source = MakeCube(8, TextureFormat::kRGBA32, false);
    Cubemap* destination = MakeCube(8, TextureFormat::kRGB24, false);
    m_Device.ClearLog();
    EXPECT_TRUE(ConvertTexture(source, destination));
    // Asserted because the loop below indexes six entries. Source face and target face must go up
    // together.
    ASSERT_EQ(6u, Draws().size());
    for (int32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ("face", Draws()[face].kind);
        EXPECT_EQ(face, Draws()[face].face);
        EXPECT_EQ(face, Draws()[face].cubeFace);
    }
    RenderTexture* temporary = Draws()[0].target;
    EXPECT_EQ(kTexDimCube, temporary->GetDimension());
    // One full copy after all six draws, not one copy for each face.
    EXPECT_EQ((std::vector<std::string>{"CopyTextureFull(" + Id(temporary) + ", " + Id(destination) + ")"}),
        m_Device.CallsStartingWith("CopyTexture"));

    // Face 3 into element 3 of a cube array with mips: one draw, every level of element 3 copied.
    CubemapArray* array = Own(static_cast<CubemapArray*>(
        ProduceObject(&kTypeRecordCubemapArray, &kTypeRecordCubemapArray, 0, kMemTexture, kCreateObjectDefault)));
    ASSERT_TRUE(array->InitTexture(8, 8, 2, 4, true));
    Cubemap* mipped = MakeCube(8, TextureFormat::kRGBA32, true);
    Draws().clear();
    m_Device.ClearLog();
    EXPECT_TRUE(ConvertTextureSlice(mipped, 3, array, 3));
    ASSERT_EQ(1u, Draws().size());
    // Face 3 is drawn to face 3 of the temporary, the same index as the destination element, and
    // the copies below read it from there.
    EXPECT_EQ(3, Draws()[0].face);
    EXPECT_EQ(3, Draws()[0].cubeFace);
    RenderTexture* cubeTemporary = Draws()[0].target;
    EXPECT_EQ(kTexDimCube, cubeTemporary->GetDimension());
    std::vector<std::string> expected;
    for (int32_t mip = 0; mip < cubeTemporary->GetMipmapCount(); ++mip)
        expected.push_back("CopyTextureSlice(" + Id(cubeTemporary) + ", 3, " + std::to_string(mip) + ", " + Id(array) + ", 3, " +
            std::to_string(mip) + ")");
    // The expected list is built from the temporary's own mip count, so the count is pinned
    // separately: 8, 4, 2 and 1 make four levels.
    EXPECT_EQ(4u, expected.size());
    EXPECT_EQ(expected, m_Device.CallsStartingWith("CopyTexture"));
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());

    // Arrays are not drawn: the copy goes ahead without mips to generate and without a message.
    CubemapArray* other = Own(static_cast<CubemapArray*>(
        ProduceObject(&kTypeRecordCubemapArray, &kTypeRecordCubemapArray, 0, kMemTexture, kCreateObjectDefault)));
    ASSERT_TRUE(other->InitTexture(8, 8, 2, 3, true));
    Draws().clear();
    m_Device.ClearLog();
    LogTestCapture capture;
    EXPECT_TRUE(ConvertTexture(array, other));
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("CopyTextureFull(").size());
}

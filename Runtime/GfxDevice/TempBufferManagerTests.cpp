// The temporary render-texture pool: descriptions, matching, sizes from the camera, names,
// release errors and ageing over scripted frames, against the recording device.
#include "Runtime/GfxDevice/TempBufferManager.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{
// Drives a TempBufferManager through scripted requests, releases and collections and checks what
// comes back. The fixture installs a recording device and a switchable colour space, and the tests
// then read results from the returned TempRenderTexture, the pool's counts and free-list head, the
// captured log and the device's call list. Frames pass only when a test calls GarbageCollect or
// sets the counter, so ages are exact. Tests that need just the static description helpers, or the
// process-wide manager, run without the fixture.
class FixedCamera : public Camera
{
public:
    FixedCamera(int32_t width, int32_t height) : Camera(kMemTest), m_Width(width), m_Height(height) {}
    // The argument is ignored, so the manager gets the same size whichever rectangle it asks for.
    RectInt GetPixelRectInt(bool) const override { return RectInt{0, 0, m_Width, m_Height}; }

private:
    int32_t m_Width;
    int32_t m_Height;
};

// Lives outside the fixture because the provider is a plain function with no access to fixture
// members. SetUp puts it back to gamma, so a value set by one test does not reach the next.
int s_ColorSpace = kGammaColorSpace;
int TestColorSpace() { return s_ColorSpace; }

class TempBufferManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetThreadGfxDevice(&device);
        SetActiveColorSpaceProvider(TestColorSpace);
        s_ColorSpace = kGammaColorSpace;
    }
    void TearDown() override
    {
        // Must come before the device is removed: a texture gives its surfaces back through the
        // calling thread's device, and with none installed ReleaseSurfaces only clears its
        // handles. It also disposes of textures that a test left in use.
        manager.DestroyAll();
        // Tests register cameras that are local variables, so the registry must not keep such a
        // pointer for the next test.
        GetCameraRegistry().SetCurrentCamera(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        SetThreadGfxDevice(nullptr);
    }

    // The plainest request: colour format 0, no depth, no options, one slice, linear read/write
    // and one sample. Tests that use it vary the size alone.
    static RenderTextureDesc Desc(int32_t width, int32_t height)
    {
        return TempBufferManager::MakeTempBufferDesc(width, height, 0, 0, 0, 1, 1, 1, 0);
    }
    static TempRenderTexture* AsRT(Object* object) { return static_cast<TempRenderTexture*>(object); }

    RecordingGfxDevice device;
    // Declared after the device, so it is destroyed first.
    TempBufferManager manager;
};
}

TEST(TempBufferManagerDesc, GetTempBufferBuildsTheDescriptionFromItsArguments)
{
    struct Case
    {
        uint32_t options;
        int32_t readWriteMode;
        int32_t dimension;
        uint32_t flags;
    };
    // Each row starts from 0x82 and adds bits. Any read/write mode but 1 adds 0x04, and the
    // options map on-demand to 0x20, option 2 to 0x40, option 4 to 0x10 and dynamic scale to
    // 0x400. Options 0x7F with mode 0 thus give 0x82 + 0x04 + 0x20 + 0x40 + 0x10 + 0x400 = 0x4F6;
    // option bit 3 adds nothing. Cube wins over 2D array when both are set.
    const Case kCases[] = {
        {0, 1, kTexDim2D, 0x82},
        {0, 0, kTexDim2D, 0x86},
        {0, 2, kTexDim2D, 0x86},
        {kTempBufferCube, 1, kTexDimCube, 0x82},
        {kTempBufferCube | kTempBuffer2DArray, 1, kTexDimCube, 0x82},
        {kTempBuffer2DArray, 1, kTexDim2DArray, 0x82},
        {kTempBufferCreateOnDemand, 1, kTexDim2D, 0xA2},
        {kTempBufferOption2, 1, kTexDim2D, 0xC2},
        {kTempBufferOption4, 1, kTexDim2D, 0x92},
        {kTempBufferDynamicScale, 1, kTexDim2D, 0x482},
        {0x7F, 0, kTexDimCube, 0x4F6},
    };
    for (const Case& c : kCases)
    {
        // The arguments are distinct nonzero values, so two swapped fields would show up in the
        // checks below.
        const RenderTextureDesc desc = TempBufferManager::MakeTempBufferDesc(64, 32, 24, 7, c.options, 3, c.readWriteMode, 4, 1);
        EXPECT_EQ(c.dimension, desc.dimension) << c.options;
        EXPECT_EQ(c.flags, desc.flags) << c.options << " " << c.readWriteMode;
        EXPECT_EQ(64, desc.width);
        EXPECT_EQ(32, desc.height);
        EXPECT_EQ(4, desc.antiAliasing);
        EXPECT_EQ(3, desc.volumeDepth);
        EXPECT_EQ(0, desc.mipCount);
        EXPECT_EQ(7, desc.colorFormat);
        EXPECT_EQ(24, desc.depthBufferBits);
        EXPECT_EQ(2, desc.mode);
        EXPECT_EQ(0, desc.perEye);
        EXPECT_EQ(1, desc.memoryless);
    }
}

TEST(TempBufferManagerDesc, MatchingComparesEveryWordButTheModeAndOnlyTheMaskedFlags)
{
    const RenderTextureDesc base = TempBufferManager::MakeTempBufferDesc(64, 64, 16, 0, 0, 1, 1, 1, 0);
    struct Case
    {
        const char* what;
        void (*change)(RenderTextureDesc&);
        bool matches;
    };
    // Flags are toggled with XOR, so the bit differs whatever the base holds: the base flags are
    // 0x82, so 0x80 is cleared while the other bits get set. Every other row changes one field to
    // a value the base does not have.
    const Case kCases[] = {
        {"mode", [](RenderTextureDesc& d) { d.mode = 9; }, true},
        {"unmasked flag 0x80", [](RenderTextureDesc& d) { d.flags ^= 0x80; }, true},
        {"unmasked flag 0x20", [](RenderTextureDesc& d) { d.flags ^= 0x20; }, true},
        {"masked flag 0x04", [](RenderTextureDesc& d) { d.flags ^= 0x04; }, false},
        {"masked flag 0x10", [](RenderTextureDesc& d) { d.flags ^= 0x10; }, false},
        {"masked flag 0x40", [](RenderTextureDesc& d) { d.flags ^= 0x40; }, false},
        {"masked flag 0x100", [](RenderTextureDesc& d) { d.flags ^= 0x100; }, false},
        {"masked flag 0x400", [](RenderTextureDesc& d) { d.flags ^= 0x400; }, false},
        {"width", [](RenderTextureDesc& d) { d.width = 65; }, false},
        {"height", [](RenderTextureDesc& d) { d.height = 65; }, false},
        {"anti-aliasing", [](RenderTextureDesc& d) { d.antiAliasing = 2; }, false},
        {"volume depth", [](RenderTextureDesc& d) { d.volumeDepth = 2; }, false},
        {"mip count", [](RenderTextureDesc& d) { d.mipCount = 1; }, false},
        {"colour format", [](RenderTextureDesc& d) { d.colorFormat = 2; }, false},
        {"depth bits", [](RenderTextureDesc& d) { d.depthBufferBits = 24; }, false},
        {"dimension", [](RenderTextureDesc& d) { d.dimension = kTexDim3D; }, false},
        {"per-eye", [](RenderTextureDesc& d) { d.perEye = 1; }, false},
        {"memoryless", [](RenderTextureDesc& d) { d.memoryless = 1; }, false},
    };
    for (const Case& c : kCases)
    {
        // A new copy for each row keeps the changes from piling up.
        RenderTextureDesc other = base;
        c.change(other);
        EXPECT_EQ(c.matches, TempBufferManager::DescriptionsMatch(base, other)) << c.what;
    }
}

TEST_F(TempBufferManagerTest, ReleaseThenGetReusesTheTextureUnlessTheSRGBBitDiffers)
{
    // In gamma space the manager drops the sRGB bit from the texture, and the flag check below
    // would fail.
    s_ColorSpace = kLinearColorSpace;
    RenderTextureDesc desc = TempBufferManager::MakeTempBufferDesc(256, 256, 0, 0, 0, 1, 0, 1, 0);
    Object* first = manager.GetTempBufferFromDesc(desc);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(0u, AsRT(first)->desc.flags & kRTFlagSRGB);
    manager.ReleaseTempBuffer(first);
    EXPECT_EQ(first, manager.GetTempBufferFromDesc(desc));
    manager.ReleaseTempBuffer(first);

    // The mode is not part of the match, so a different one still finds the pooled texture.
    RenderTextureDesc otherMode = desc;
    otherMode.mode = 5;
    EXPECT_EQ(first, manager.GetTempBufferFromDesc(otherMode));
    manager.ReleaseTempBuffer(first);

    // Only the sRGB bit differs, and it is compared. The first texture therefore stays free while
    // a second is made: two created, one free, one in use.
    RenderTextureDesc linear = desc;
    linear.flags &= ~uint32_t(kRTFlagSRGB);
    Object* second = manager.GetTempBufferFromDesc(linear);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2, manager.GetCreatedCount());
    EXPECT_EQ(1, manager.GetFreeCount());
    EXPECT_EQ(1u, manager.GetInUseCount());
}

TEST_F(TempBufferManagerTest, SRGBStaysOnlyInLinearSpaceAndNeverForTheDefaultHDRFormat)
{
    struct Case
    {
        int colorSpace;
        int32_t colorFormat;
        bool srgb;
    };
    // The recording device's default formats are 0 (colour) and 2 (HDR).
    const Case kCases[] = {
        {kLinearColorSpace, 0, true}, {kLinearColorSpace, kRTFormatDefault, true}, {kLinearColorSpace, kRTFormatDefaultHDR, false},
        {kLinearColorSpace, 2, false}, {kLinearColorSpace, 3, true}, {kGammaColorSpace, 0, false}, {kGammaColorSpace, 3, false},
        {kUninitializedColorSpace, 0, false},
    };
    for (const Case& c : kCases)
    {
        s_ColorSpace = c.colorSpace;
        // Read/write mode 0 asks for sRGB, so a missing bit in the result was removed by the
        // manager.
        Object* texture = manager.GetTempBuffer(32, 32, 0, c.colorFormat, 0, 1, 0, 0, 1, 0);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.srgb, (AsRT(texture)->desc.flags & kRTFlagSRGB) != 0) << c.colorSpace << " " << c.colorFormat;
        // The description keeps the unresolved format.
        EXPECT_EQ(c.colorFormat, AsRT(texture)->desc.colorFormat);
        manager.ReleaseTempBuffer(texture);
        // Empties the pool so that the next case gets a newly made texture. Without it the
        // uninitialised-space case could be served by the texture of the gamma case with the same
        // format.
        manager.DestroyAll();
    }
}

TEST_F(TempBufferManagerTest, MissingSizesComeFromTheCurrentCamera)
{
    FixedCamera camera(640, 480);
    struct Case
    {
        int32_t width, height;
        int32_t expectedWidth, expectedHeight;
    };
    // One size of zero or less makes both come from the camera: 0x256 gives 640x480, and the 256
    // is dropped. A negative size divides the camera's, so -2 gives 640 / 2 = 320 and -4 gives 480
    // / 4 = 120. The result is at least 1: 640 / 1000 rounds down to 0 and becomes 1.
    const Case kCases[] = {
        {0, 256, 640, 480},
        {256, 0, 640, 480},
        {-2, 0, 320, 480},
        {-2, -4, 320, 120},
        {0, -1, 640, 480},
        {-1000, -1000, 1, 1},
        // The divisor is clamped before it is negated: no overflow at the bottom of the range.
        {INT_MIN, INT_MIN, 1, 1},
        {INT_MIN + 1, -3, 1, 160},
    };
    GetCameraRegistry().SetCurrentCamera(&camera);
    for (const Case& c : kCases)
    {
        Object* texture = manager.GetTempBufferFromDesc(Desc(c.width, c.height));
        ASSERT_NE(nullptr, texture) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedWidth, AsRT(texture)->desc.width) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, AsRT(texture)->desc.height) << c.width << "x" << c.height;
    }
    // Without a camera there is nothing to take the missing size from, so the request fails.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    EXPECT_EQ(nullptr, manager.GetTempBufferFromDesc(Desc(0, 256)));
}

TEST_F(TempBufferManagerTest, InvalidRequestsReturnNullWithoutAMessage)
{
    // At 512x512 the camera would supply a square size much like the accepted 128x128 cube. The
    // rejected cube without a size therefore shows that cubes do not fall back to the camera.
    FixedCamera camera(512, 512);
    GetCameraRegistry().SetCurrentCamera(&camera);
    LogTestCapture capture;
    struct Case
    {
        const char* what;
        int32_t width, height;
        uint32_t options;
        int32_t antiAliasing;
        bool valid;
    };
    // The cubes of 100x100 and 128x64 fail while 128x128 passes, and 100x100 is fine for a 2D
    // texture, so the size rule belongs to cubes alone. Anti-aliasing below 1 is refused for 2D
    // textures as well.
    const Case kCases[] = {
        {"cube 100x100", 100, 100, kTempBufferCube, 1, false},
        {"cube 128x64", 128, 64, kTempBufferCube, 1, false},
        {"cube without size", 0, 0, kTempBufferCube, 1, false},
        {"cube 128x128", 128, 128, kTempBufferCube, 1, true},
        {"no anti-aliasing", 64, 64, 0, 0, false},
        {"negative anti-aliasing", 64, 64, 0, -4, false},
        {"2D 100x100", 100, 100, 0, 1, true},
    };
    for (const Case& c : kCases)
    {
        Object* texture = manager.GetTempBuffer(c.width, c.height, 0, 0, c.options, 1, 1, 0, c.antiAliasing, 0);
        EXPECT_EQ(c.valid, texture != nullptr) << c.what;
    }
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(TempBufferManagerTest, NamesCountUpWhateverTheSizes)
{
    // All three stay in use, so the third request cannot reuse the first texture despite its equal
    // description. The number in the name follows creation order and does not restart for each
    // size.
    Object* a = manager.GetTempBufferFromDesc(Desc(256, 256));
    Object* b = manager.GetTempBufferFromDesc(Desc(128, 64));
    Object* c = manager.GetTempBufferFromDesc(Desc(256, 256));
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_STREQ("TempBuffer 1 256x256", a->GetName());
    EXPECT_STREQ("TempBuffer 2 128x64", b->GetName());
    EXPECT_STREQ("TempBuffer 3 256x256", c->GetName());
    EXPECT_EQ(0x3Du, a->GetHideFlags());
}

TEST_F(TempBufferManagerTest, ReleasingATextureThePoolDidNotHandOutIsReportedAndChangesNothing)
{
    LogTestCapture capture;
    manager.ReleaseTempBuffer(nullptr);
    EXPECT_TRUE(capture.listened.empty());

    Object* texture = manager.GetTempBufferFromDesc(Desc(16, 16));
    ASSERT_NE(nullptr, texture);
    manager.ReleaseTempBuffer(texture);
    // The first release moved the texture from the in-use map to the free list, so this one no
    // longer finds it in use. It is reported once and adds no second free entry, which would let
    // one texture be handed out twice.
    manager.ReleaseTempBuffer(texture);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(std::string(kTempBufferNotPooledMessage) + "\n", capture.listened[0].text);
    EXPECT_EQ(texture->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ(1, manager.GetFreeCount());

    // Has a valid instance ID but was never handed out, so it takes the same path as the double
    // release.
    TempRenderTexture stranger(kMemTexture);
    Object::AssignInstanceID(&stranger);
    manager.ReleaseTempBuffer(&stranger);
    EXPECT_EQ(2u, capture.listened.size());
    EXPECT_EQ(1, manager.GetFreeCount());
    EXPECT_EQ(0u, manager.GetInUseCount());
    // The texture is a local, so its ID must leave the object map before it goes out of scope. The
    // object mutex is held around the removal.
    LockObjectMutex();
    UnregisterObject(&stranger);
    UnlockObjectMutex();
}

TEST_F(TempBufferManagerTest, TheDeviceHearsWhenSurfacesAreHandedOutAndComeBack)
{
    RenderTextureDesc desc = TempBufferManager::MakeTempBufferDesc(64, 32, 24, 0, 0, 1, 1, 1, 0);
    // Leaves only the calls of the request below in the list, which is compared whole and in
    // order.
    device.ClearLog();
    Object* texture = manager.GetTempBufferFromDesc(desc);
    ASSERT_NE(nullptr, texture);
    // One sample means no resolve surface, so there is one colour and one depth surface. A new
    // texture is announced as acquired too, just like a reused one.
    const std::vector<std::string> created = {"CreateColorRenderSurfacePlatform(64, 32, 0)", "CreateDepthRenderSurfacePlatform(64, 32, 24)",
        "HintColorSurfaceAcquired(64, 0)", "HintDepthSurfaceAcquired(64, 0)"};
    EXPECT_EQ(created, device.calls);
    device.ClearLog();
    manager.ReleaseTempBuffer(texture);
    // The extra parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<std::string>{"HintColorSurfaceReleased(64, 0)", "HintDepthSurfaceReleased(64, 0)"}), device.calls);
    device.ClearLog();
    EXPECT_EQ(texture, manager.GetTempBufferFromDesc(desc));
    // Only hints appear here: the surfaces made for the first request are kept while the texture
    // is pooled.
    EXPECT_EQ((std::vector<std::string>{"HintColorSurfaceAcquired(64, 0)", "HintDepthSurfaceAcquired(64, 0)"}), device.calls);
}

TEST_F(TempBufferManagerTest, ReuseResetsSamplingAndDiscardsTexturesCreatedOnDemand)
{
    RenderTextureDesc lazy = TempBufferManager::MakeTempBufferDesc(32, 32, 0, 0, kTempBufferCreateOnDemand, 1, 1, 1, 0);
    Object* texture = manager.GetTempBufferFromDesc(lazy);
    ASSERT_NE(nullptr, texture);
    TempRenderTexture* rt = AsRT(texture);
    // Created on demand: no surfaces yet.
    EXPECT_FALSE(rt->IsCreated());
    // Sets values that differ from what a reuse restores, so each check below can fail if its
    // reset is skipped.
    rt->filterMode = 2;
    rt->aniso = 8;
    rt->wrapU = 0;
    rt->texelHeightPositive = false;
    manager.ReleaseTempBuffer(texture);
    EXPECT_EQ(texture, manager.GetTempBufferFromDesc(lazy));
    EXPECT_EQ(1, rt->filterMode);
    EXPECT_EQ(0, rt->aniso);
    EXPECT_EQ(1, rt->wrapU);
    EXPECT_EQ(1, rt->wrapW);
    // A count of one shows that the reset ran on reuse and not on creation.
    EXPECT_EQ(1, rt->applySettingsCount);
    EXPECT_TRUE(rt->texelHeightPositive);
    EXPECT_EQ(1, rt->discardCount);
    EXPECT_NE(0u, rt->flags & kRTFlagCreateOnDemand);

    // A plain request matches the same texture (bit 5 is not compared) and clears the bit.
    manager.ReleaseTempBuffer(texture);
    EXPECT_EQ(texture, manager.GetTempBufferFromDesc(Desc(32, 32)));
    EXPECT_EQ(0u, rt->flags & kRTFlagCreateOnDemand);
    // Still one from before, as a plain reuse does not discard the contents.
    EXPECT_EQ(1, rt->discardCount);
}

TEST_F(TempBufferManagerTest, ATextureStaysPooledUntilItsAgeExceedsTheLimit)
{
    struct Case
    {
        int32_t maxAge;
        int collectionsSurvived;
    };
    // A collection advances the counter first and destroys only when the age is greater than the
    // limit. With a limit of 15, the fifteenth collection sees age 15 and keeps the texture, and
    // the sixteenth sees 16 and destroys it. With a limit of 0 the first collection already
    // destroys it.
    const Case kCases[] = {{15, 15}, {0, 0}, {1, 1}, {3, 3}};
    for (const Case& c : kCases)
    {
        Object* texture = manager.GetTempBufferFromDesc(Desc(8, 8));
        ASSERT_NE(nullptr, texture);
        // Kept because the pointer may not be used once the texture is destroyed; looking up the
        // ID tells whether it still exists.
        const int32_t id = texture->GetInstanceID();
        manager.ReleaseTempBuffer(texture);
        for (int i = 0; i < c.collectionsSurvived; ++i)
        {
            manager.GarbageCollect(c.maxAge);
            ASSERT_EQ(1, manager.GetFreeCount()) << c.maxAge << " collection " << i + 1;
            ASSERT_NE(nullptr, FindObjectByInstanceID(id));
        }
        manager.GarbageCollect(c.maxAge);
        EXPECT_EQ(0, manager.GetFreeCount()) << c.maxAge;
        EXPECT_EQ(nullptr, FindObjectByInstanceID(id)) << c.maxAge;
    }
}

TEST_F(TempBufferManagerTest, ResetAgesRestampsAndAgeingFollowsReleaseOrder)
{
    Object* older = manager.GetTempBufferFromDesc(Desc(8, 8));
    // Requested while the first is still in use, so the two are separate textures with equal
    // descriptions.
    Object* newer = manager.GetTempBufferFromDesc(Desc(8, 8));
    manager.ReleaseTempBuffer(older);
    manager.GarbageCollect(15);
    manager.GarbageCollect(15);
    manager.ReleaseTempBuffer(newer);
    // The oldest release sits at the head and is matched first.
    ASSERT_NE(nullptr, manager.GetFreeListHead());
    EXPECT_EQ(older->GetInstanceID(), manager.GetFreeListHead()->instanceID);
    // The older texture was released two collections before the newer one, so their ages are now 3
    // and 1, and a limit of 1 removes only the older.
    manager.GarbageCollect(1);
    EXPECT_EQ(1, manager.GetFreeCount());
    EXPECT_EQ(newer->GetInstanceID(), manager.GetFreeListHead()->instanceID);
    manager.ResetAges();
    EXPECT_EQ(manager.GetFrameCounter(), manager.GetFreeListHead()->frameStamp);
    // The restamped entry reaches age 1 here and stays. With its old stamp it would be at age 2
    // and be destroyed.
    manager.GarbageCollect(1);
    EXPECT_EQ(1, manager.GetFreeCount());
}

TEST_F(TempBufferManagerTest, TexturesDestroyedElsewhereAreSkippedAndIgnored)
{
    Object* gone = manager.GetTempBufferFromDesc(Desc(8, 8));
    Object* kept = manager.GetTempBufferFromDesc(Desc(8, 8));
    manager.ReleaseTempBuffer(gone);
    manager.ReleaseTempBuffer(kept);
    // The free entry stores an instance ID and not a pointer, so it outlives its texture. It sits
    // at the head, and the next request must step over it to reach the live one.
    DeleteObject(gone);
    EXPECT_EQ(kept, manager.GetTempBufferFromDesc(Desc(8, 8)));
    EXPECT_EQ(1, manager.GetFreeCount());
    // The entry left over is the one without a texture. Ageing removes it even though there is
    // nothing to destroy.
    manager.GarbageCollect(0);
    EXPECT_EQ(0, manager.GetFreeCount());
    EXPECT_EQ(1u, manager.GetInUseCount());
}

TEST_F(TempBufferManagerTest, DestroyAllDestroysBothCollections)
{
    Object* inUse = manager.GetTempBufferFromDesc(Desc(8, 8));
    Object* free = manager.GetTempBufferFromDesc(Desc(16, 16));
    // Both IDs are read before DestroyAll, after which neither pointer may be used.
    const int32_t inUseID = inUse->GetInstanceID();
    const int32_t freeID = free->GetInstanceID();
    manager.ReleaseTempBuffer(free);
    manager.DestroyAll();
    EXPECT_EQ(0, manager.GetFreeCount());
    EXPECT_EQ(0u, manager.GetInUseCount());
    EXPECT_EQ(nullptr, FindObjectByInstanceID(inUseID));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(freeID));
}

TEST(TempBufferManagerSingleton, CreateAndDestroyManageTheOneManager)
{
    // Starts from a known state, since code run earlier in the process may have created the
    // manager.
    DestroyTempBufferManager();
    EXPECT_EQ(nullptr, GetTempBufferManagerPtr());
    CreateTempBufferManager();
    TempBufferManager* manager = GetTempBufferManagerPtr();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, &GetTempBufferManager());
    DestroyTempBufferManager();
    EXPECT_EQ(nullptr, GetTempBufferManagerPtr());
    // A second call with no manager left must do nothing.
    DestroyTempBufferManager();
}

TEST_F(TempBufferManagerTest, AWrappedFrameCounterDestroysTheFreeTextures)
{
    // One step below the maximum, so the first collection reaches INT_MAX without wrapping.
    manager.SetFrameCounterForTests(INT_MAX - 1);
    Object* texture = manager.GetTempBufferFromDesc(Desc(8, 8));
    const int32_t id = texture->GetInstanceID();
    manager.ReleaseTempBuffer(texture);
    // INT_MAX: age 1, kept.
    manager.GarbageCollect(15);
    EXPECT_EQ(INT_MAX, manager.GetFrameCounter());
    EXPECT_EQ(1, manager.GetFreeCount());
    // INT_MIN: the counter wrapped and the entry's age would read as negative.
    manager.SetFrameCounterForTests(INT_MIN + 5);
    // The request reuses the texture already pooled, so id still names it, and the release stamps
    // it with INT_MIN + 5. After the wrap the counter is INT_MIN, 5 below that stamp. An age of -5
    // would never exceed the limit, yet the texture must go.
    manager.ReleaseTempBuffer(manager.GetTempBufferFromDesc(Desc(8, 8)));
    manager.SetFrameCounterForTests(INT_MAX);
    manager.GarbageCollect(15);
    EXPECT_EQ(INT_MIN, manager.GetFrameCounter());
    EXPECT_EQ(0, manager.GetFreeCount());
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
}

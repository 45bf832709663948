// Render surfaces over a native plug-in's GL objects and the VR device's say in a surface's
// texture storage, on the recording fake GL.
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// These tests check how surface records are wrapped, built over given names, prepared and
// released, judging the result by the record's fields, the texture id map and the calls logged by
// the fake GL. The fixture installs its own device as the backend device, because the functions
// that make a record without being given one take it from there, and puts the earlier backend back
// afterwards. A test usually clears the log just before the step it measures, so earlier calls do
// not count. The recording VR device stands in for the real one and notes what it is offered.
// Capabilities, the backend and the VR device are global, so each is restored by the code that
// changed it.
class FakeNativeSurfaces : public FakeGLDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the backend pointer is switched
        // only while the base fixture is in place.
        FakeGLDeviceTest::SetUp();
        savedBackend = GetBackendGfxDevice();
        SetBackendGfxDevice(device);
    }
    void TearDown() override
    {
        // The global pointer is put back before the base is torn down, so it does not go on naming
        // this fixture's device.
        SetBackendGfxDevice(savedBackend);
        FakeGLDeviceTest::TearDown();
    }
    // Adds up the immutable and mutable 2D allocations, with and without multisampling.
    // Renderbuffer storage and other texture targets are not counted, so zero speaks for these
    // four calls only.
    int StorageCalls() const
    {
        const FakeGL& fake = FakeGL::Get();
        return fake.Count("glTexStorage2D") + fake.Count("glTexImage2D") + fake.Count("glTexStorage2DMultisample") +
            fake.Count("glTexImage2DMultisample");
    }
    // The device takes a handle, so the bare record is wrapped in a local one. The caller's own
    // pointer is not cleared and must not be used afterwards.
    void Destroy(RenderSurfaceBase* surface)
    {
        RenderSurfaceHandle handle(surface);
        device->DestroyRenderSurface(handle);
    }
    GfxDevice* savedBackend = nullptr;
};

// Records what it is offered; optionally puts its own texture into the record and keeps the storage.
class RecordingVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool ProvideSurfaceTextureGL(uint32_t textureName, RenderSurfaceBase* surface, void* reserved, void* textureRecord) override
    {
        ++offers;
        offeredName = textureName;
        offeredSurface = surface;
        offeredReserved = reserved;
        // The record arrives as an untyped pointer and is written in place, which is how the
        // device learns of another texture. A replacement of zero leaves the offered name alone.
        if (replacement != 0)
            static_cast<TextureRecordGLES*>(textureRecord)->name = replacement;
        return providesStorage;
    }
    int offers = 0;
    uint32_t offeredName = 0;
    RenderSurfaceBase* offeredSurface = nullptr;
    // Starts as a non-null value, so a later null proves that the call passed null and not merely
    // that the field was never written.
    void* offeredReserved = reinterpret_cast<void*>(1);
    GLuint replacement = 0;
    bool providesStorage = false;
};
}

TEST_F(FakeNativeSurfaces, WrappedSurfacesHaveNoStorageAndKeepTheirCounter)
{
    // Depth 4, dimension 3 and 4 samples differ on purpose from the one-sample 2D result, so
    // taking any of them over by mistake would show.
    const NativeRenderSurfaceDescGLES desc = {320, 200, 4, 3, 4, 1};
    RenderSurfaceGLES* wrapped = CreateWrappedRenderSurface(true, desc);
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(uint32_t(kSurfaceNoStorage), wrapped->flags);
    EXPECT_EQ(1, wrapped->samples) << "the description's samples are not taken";
    EXPECT_EQ(2, wrapped->dimension);
    EXPECT_EQ(320, wrapped->width);
    EXPECT_EQ(200, wrapped->height);
    EXPECT_EQ(1, wrapped->colorSurface);
    EXPECT_EQ(1, wrapped->backBuffer);
    ASSERT_NE(nullptr, wrapped->refCount);
    EXPECT_EQ(1, wrapped->refCount->load());
    // Initialising it again clears what it held but keeps the counter copies may share.
    std::atomic<int32_t>* counter = wrapped->refCount;
    // A leftover id makes the zero fill of the second initialisation visible.
    wrapped->textureID = 940001;
    // The colour argument and the back-buffer byte are both flipped from 1 to 0, so the checks
    // below cannot pass on old values.
    InitWrappedRenderSurface(*wrapped, false, NativeRenderSurfaceDescGLES{16, 8, 1, 2, 1, 0});
    EXPECT_EQ(counter, wrapped->refCount);
    EXPECT_EQ(0u, wrapped->textureID);
    EXPECT_EQ(0, wrapped->colorSurface);
    EXPECT_EQ(0, wrapped->backBuffer);
    // Neither framebuffers nor the release touch a surface that has no GL objects.
    FakeGL::Get().log.clear();
    Destroy(wrapped);
    EXPECT_EQ(0, FakeGL::Get().Count("glDeleteTextures") + FakeGL::Get().Count("glDeleteRenderbuffers"));
}

TEST_F(FakeNativeSurfaces, SurfacesFromNativeObjectsTakeTheirShapeAndRegisterTheirTexture)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the changed value is kept and written
    // back after the loop.
    const bool savedMemoryless = caps.supportsMemorylessRenderTargets;
    struct Case
    {
        uint32_t flags;
        bool memorylessSupported;
        uint8_t wantLoad;
        uint8_t wantStore;
    };
    // The last two rows differ only in the capability: the same memoryless flag discards its
    // contents where supported and falls back to ordinary load and store where not.
    const Case cases[] = {
        {0, true, kSurfaceLoad, kSurfaceStore},
        {kSurfaceMemoryless, true, kSurfaceDontCare, kSurfaceDiscard},
        {kSurfaceMemoryless, false, kSurfaceLoad, kSurfaceStore},
    };
    for (const Case& c : cases)
    {
        caps.supportsMemorylessRenderTargets = c.memorylessSupported;
        const TextureID id = 940010;
        // Asks for 64 samples, far above the fake driver's maximum of 8, so the lowering is
        // visible in the record.
        const NativeRenderSurfaceDescGLES desc = {64, 32, 1, 2, 64, 0};
        // A null record asks for a new one from the backend device, which is why the fixture has
        // to install it.
        RenderSurfaceGLES* surface = CreateRenderSurfaceFromNative(c.flags, nullptr, true, id, desc, 0, 8);
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ(c.wantLoad, surface->loadAction) << c.flags << " " << c.memorylessSupported;
        EXPECT_EQ(c.wantStore, surface->storeAction) << c.flags << " " << c.memorylessSupported;
        EXPECT_EQ(8, surface->samples) << "lowered to the driver's maximum";
        EXPECT_EQ(8, surface->format);
        EXPECT_EQ(64, surface->width);
        EXPECT_EQ(32, surface->height);
        EXPECT_EQ(id, surface->textureID);
        ASSERT_NE(nullptr, surface->refCount);
        EXPECT_NE(nullptr, FindTextureRecordGLES(id)) << "the id is registered";
        Destroy(surface);
        // The release must unregister the id. The next case uses the same id again and would
        // otherwise find this case's record.
        EXPECT_EQ(nullptr, FindTextureRecordGLES(id));
    }
    caps.supportsMemorylessRenderTargets = savedMemoryless;

    // A plug-in's renderbuffer in a given record is attached as it is.
    RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(false));
    // The given record itself must come back, not a fresh one.
    ASSERT_EQ(depth, CreateRenderSurfaceFromNative(0, depth, false, 0, NativeRenderSurfaceDescGLES{64, 64, 1, 2, 1, 0}, 4711, 89));
    RenderSurfaceHandle color = device->CreateRenderColorSurface(940011, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    // Zeroing the whole setup leaves the unused colour slots null.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color.object;
    setup.colorCount = 1;
    setup.depth = depth;
    setup.cubemapFace = -1;
    FakeGL::Get().log.clear();
    device->SetRenderTargetsNative(setup);
    // The plug-in's name 4711 has to reach the attachment call unchanged, with no renderbuffer of
    // the device's own in its place.
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glFramebufferRenderbuffer", {GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 4711})));

    // With flag 0x40 the record is only initialised as a wrapped one.
    RenderSurfaceGLES* none = CreateRenderSurfaceFromNative(kSurfaceNoStorage, nullptr, true, 940012, NativeRenderSurfaceDescGLES{8, 8, 1, 2, 4, 0}, 0, 8);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(uint32_t(kSurfaceNoStorage), none->flags);
    EXPECT_EQ(0u, none->textureID);
    EXPECT_EQ(nullptr, FindTextureRecordGLES(940012));
    Destroy(none);
    device->DestroyRenderSurface(color);
    // The name is taken out before the release, which would otherwise delete renderbuffer 4711, a
    // name no call here generated.
    depth->renderbuffer = 0;
    Destroy(depth);
}

TEST_F(FakeNativeSurfaces, PreparingASurfaceMakesItsRecordButNoStorage)
{
    RenderSurfaceGLES* color = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(true));
    color->textureID = 940020;
    color->dimension = 2;
    color->width = color->height = 16;
    // 32 samples are to be lowered to 8 by the preparation itself, before any storage exists.
    color->samples = 32;
    FakeGL::Get().log.clear();
    const TextureRecordGLES* record = PrepareRenderSurfaceGLObjects(device->GetApi(), *color, 8);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, FindTextureRecordGLES(940020));
    EXPECT_NE(0u, record->name);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), record->target);
    EXPECT_EQ(8, record->format);
    EXPECT_EQ(8, color->samples);
    ASSERT_NE(nullptr, color->refCount);
    EXPECT_EQ(0, StorageCalls());

    // The depth form makes the texture record only.
    RenderSurfaceGLES* depth = static_cast<RenderSurfaceGLES*>(device->AllocRenderSurface(false));
    depth->textureID = 940021;
    // Dimension 4 is a cube, which the target check below confirms.
    depth->dimension = 4;
    const TextureRecordGLES* depthRecord = PrepareSurfaceTextureRecord(device->GetApi(), *depth, 87);
    ASSERT_NE(nullptr, depthRecord);
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), depthRecord->target);
    EXPECT_EQ(87, depthRecord->format);
    // This form leaves the shared counter alone, so the test has to supply one before it can
    // release the surface.
    EXPECT_EQ(nullptr, depth->refCount);
    EXPECT_EQ(0, StorageCalls());
    // A renderbuffer surface has no texture record to prepare.
    depth->renderbuffer = 9;
    depth->textureID = 940022;
    EXPECT_EQ(nullptr, PrepareSurfaceTextureRecord(device->GetApi(), *depth, 87));
    EXPECT_EQ(nullptr, FindTextureRecordGLES(940022));
    // The record is put back to its first texture id, so the release finds the texture record made
    // above and leaves the invented renderbuffer name 9 alone.
    depth->renderbuffer = 0;
    depth->textureID = 940021;
    Destroy(color);
    // A count of one makes the coming release the last one, which is the case that deletes the
    // texture and its record.
    depth->refCount = KAVRI_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
    Destroy(depth);
    EXPECT_EQ(nullptr, FindTextureRecordGLES(940020));
    EXPECT_EQ(nullptr, FindTextureRecordGLES(940021));
}

TEST_F(FakeNativeSurfaces, AVRSurfaceOffersItsTextureToTheVRDeviceFirst)
{
    RecordingVRDevice vr;
    VRDeviceInterface* savedVR = GetVRDevice();
    SetVRDevice(&vr);
    struct Case
    {
        uint32_t flags;
        GLuint replacement;
        bool providesStorage;
        int wantOffers;
        int wantStorageCalls;
        int wantDeletes;
    };
    // The first row has a VR device willing to provide storage, so one storage call and no offer
    // prove that the surface flag decides, not the device's answer.
    const Case cases[] = {
        {0, 0, true, 0, 1, 0},                 // not a VR surface: never offered
        {kSurfaceVR, 0, false, 1, 1, 0},       // offered, declined: the device allocates
        {kSurfaceVR, 5555, true, 1, 0, 1},     // the VR device's own texture replaces the offered one
        {kSurfaceVR, 0, true, 1, 0, 0},        // storage given for the offered texture itself
    };
    TextureID id = 940030;
    for (const Case& c : cases)
    {
        // Assigning a fresh object resets the counts and recorded values but keeps the address, so
        // the registered pointer stays valid.
        vr = RecordingVRDevice();
        vr.replacement = c.replacement;
        vr.providesStorage = c.providesStorage;
        FakeGL::Get().log.clear();
        RenderSurfaceHandle surface = device->CreateRenderColorSurface(id, 32, 16, 1, 1, 2, 0, c.flags);
        ASSERT_NE(nullptr, surface.object);
        const TextureRecordGLES* record = FindTextureRecordGLES(id);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.wantOffers, vr.offers) << c.flags << " " << c.replacement;
        EXPECT_EQ(c.wantStorageCalls, StorageCalls()) << c.flags << " " << c.replacement;
        // Counted before the surface is destroyed, so the one delete in the 5555 case is the name
        // first generated for the record, dropped in favour of the replacement.
        EXPECT_EQ(c.wantDeletes, FakeGL::Get().Count("glDeleteTextures")) << c.flags << " " << c.replacement;
        if (c.wantOffers != 0)
        {
            EXPECT_EQ(surface.object, vr.offeredSurface);
            EXPECT_EQ(nullptr, vr.offeredReserved);
            EXPECT_NE(0u, vr.offeredName);
        }
        if (c.replacement != 0)
            EXPECT_EQ(c.replacement, record->name);
        // The record carries the surface's size even when the VR device supplied the storage.
        EXPECT_EQ(32, record->width);
        EXPECT_EQ(16, record->height);
        device->DestroyRenderSurface(surface);
        ++id;
    }
    // The registered object lives on this test's stack, so the global pointer must be changed back
    // before the function returns.
    SetVRDevice(savedVR);
}

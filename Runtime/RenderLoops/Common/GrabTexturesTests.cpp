// Grab textures on the recording device: their sizes, formats and names from the camera, the
// copies made by prepared entries (the default texture at every grab pass, a named one once per
// camera, across render loops too), release at the camera's end, the immediate grab, and the whole
// intermediate eye texture grabbed by a stereo camera.
#include "Runtime/RenderLoops/Common/GrabTextures.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A camera whose pixel rectangle is the one given to its constructor, whatever the bool argument,
// so the sizes and rectangles the tests expect can be read straight from the test.
class RectCamera : public Camera
{
public:
    explicit RectCamera(RectInt rect) : Camera(kMemTest), m_Rect(rect) {}
    RectInt GetPixelRectInt(bool) const override { return m_Rect; }
    RectInt m_Rect;
};

// Every test gets a fresh recording device, but the grab textures, the temp buffer pool and the
// current camera are process-wide. The fixture therefore has to clear them itself, or one test
// would see the textures of another.
class GrabTexturesTest : public ::testing::Test
{
protected:
    // The device goes in both as the current and as the backend device before anything is grabbed.
    // The release then makes sure that no name counts as already grabbed.
    void SetUp() override
    {
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
        ReleaseGrabTextures();
    }
    // The order matters: the grab textures go back to the pool, then the pool destroys its
    // textures while the device is still installed, and only then are the device pointers cleared.
    // The device is a member and dies with the fixture, so neither registry may keep pointing to
    // it. The current camera is a local of the test that set it, so that pointer is cleared as
    // well.
    void TearDown() override
    {
        ReleaseGrabTextures();
        GetTempBufferManager().DestroyAll();
        GetCameraRegistry().SetCurrentCamera(nullptr);
        for (ShaderPass* pass : passes)
            pass->Release();
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    // Builds a grab pass from serialized data and keeps it in passes until TearDown, so a test
    // must not release it. Called without a name, it gives a pass that grabs the default texture.
    ShaderPass* GrabPass(const char* textureName = "")
    {
        SerializedPass serialized;
        serialized.m_Type = kSerializedPassGrab;
        serialized.m_TextureName = textureName;
        passes.push_back(BuildGrabPass(serialized));
        return passes.back();
    }
    // Returns the grabs logged since the last call and empties the whole log, other calls
    // included. Each check therefore counts only the copies made after the previous one.
    std::vector<std::string> TakeGrabs()
    {
        std::vector<std::string> grabs = device.CallsStartingWith("Grab");
        device.ClearLog();
        return grabs;
    }
    // The cast is unchecked: pass only a non-null texture that came from the grab functions, which
    // take theirs from the temp buffer pool.
    static const TempRenderTexture& AsRT(const Object* texture) { return *static_cast<const TempRenderTexture*>(texture); }
    // Finds the texture entry for the name and reads its value at the offset held in the masked
    // bits of the entry's description. A missing entry fails the test and gives an empty value, so
    // no negative index is used. EXPECT is used because ASSERT cannot return from a function that
    // has a result.
    static TexturePropertyValue TextureIn(const PropertySheet& sheet, int32_t name)
    {
        const int entry = sheet.FindEntry(name, kPropertyKindTexture);
        EXPECT_GE(entry, 0);
        return entry < 0 ? TexturePropertyValue() : sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask);
    }

    RecordingGfxDevice device;
    // One reference for each GrabPass call, released in TearDown.
    std::vector<ShaderPass*> passes;
};
}

// The same request is made for a camera without and with HDR. Only the colour format may differ
// between the two.
TEST_F(GrabTexturesTest, OnTheScreenATextureOfTheCameraRectangleInTheCameraFormat)
{
    struct Case
    {
        bool hdr;
        int32_t format;
    };
    for (const Case& c : {Case{false, kRTFormatDefault}, Case{true, kRTFormatDefaultHDR}})
    {
        // Width and height differ, so a swap of the two would show.
        RectCamera camera(RectInt{0, 0, 48, 32});
        camera.SetHDR(c.hdr);
        // Starts as true, so the check for false below proves that the call wrote it.
        bool alreadyGrabbed = true;
        Object* texture = GetGrabTexture(camera, PropertyNameToID("_Behind"), false, true, alreadyGrabbed);
        ASSERT_NE(nullptr, texture);
        EXPECT_FALSE(alreadyGrabbed);
        const TempRenderTexture& rt = AsRT(texture);
        EXPECT_EQ(48, rt.desc.width);
        EXPECT_EQ(32, rt.desc.height);
        EXPECT_EQ(1, rt.desc.volumeDepth);
        EXPECT_EQ(c.format, rt.desc.colorFormat);
        EXPECT_EQ(kTexDim2D, rt.desc.dimension);
        EXPECT_EQ(1, rt.desc.antiAliasing);
        EXPECT_EQ(0, rt.desc.depthBufferBits);
        // Only asks that all the pool's default bits are set; further flags are allowed.
        EXPECT_EQ(kRTFlagPoolDefaults, rt.desc.flags & kRTFlagPoolDefaults);
        EXPECT_STREQ("GrabPass Temp", texture->GetName());
        EXPECT_TRUE(rt.IsCreated());
        EXPECT_FALSE(rt.texelHeightPositive);
        EXPECT_EQ(1, rt.filterMode);
        // Grabbed at once, and the second request for the name is the same texture, not grabbed again.
        EXPECT_EQ((std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 48, 32)"}), TakeGrabs());
        EXPECT_EQ(texture, GetGrabTexture(camera, PropertyNameToID("_Behind"), false, true, alreadyGrabbed));
        EXPECT_TRUE(alreadyGrabbed);
        EXPECT_TRUE(TakeGrabs().empty());
        // The second case asks for the same name. Without this release it would get the first
        // case's texture, in the wrong format and already marked as grabbed.
        ReleaseGrabTextures();
    }
}

// Follows prepared entries through two render loops of one camera. Preparing finds the texture and
// publishes it in the sheets, Apply makes the copy, and the entry's flags decide whether a later
// Apply copies again.
TEST_F(GrabTexturesTest, TheDefaultTextureIsCopiedAtEveryGrabPassANamedOneOnce)
{
    RectCamera camera(RectInt{0, 0, 64, 40});
    ShaderPass* defaultPass = GrabPass();
    ShaderPass* namedPass = GrabPass("_Behind");
    const int32_t defaultName = GetDefaultGrabTextureName();
    const int32_t behind = PropertyNameToID("_Behind");

    GrabPassEntryMap map(kMemTempJobAlloc);
    EXPECT_TRUE(PrepareGrabPass(map, *defaultPass, camera));
    EXPECT_TRUE(PrepareGrabPass(map, *namedPass, camera));
    // A second pass of a prepared name shares its entry.
    EXPECT_TRUE(PrepareGrabPass(map, *GrabPass(), camera));
    // Three passes were prepared, but two of them use the default texture, so there are two
    // entries.
    ASSERT_EQ(2u, map.entries.size());
    const GrabPassEntry& defaultEntry = *map.entries.find(defaultName)->second;
    const GrabPassEntry& namedEntry = *map.entries.find(behind)->second;
    EXPECT_EQ(kGrabEntryDefaultName, defaultEntry.flags);
    EXPECT_EQ(0, namedEntry.flags);
    EXPECT_EQ(64, namedEntry.descriptor.width);
    EXPECT_EQ(40, namedEntry.descriptor.height);
    EXPECT_EQ(0, namedEntry.grabRect.x);
    EXPECT_EQ(40, namedEntry.grabRect.height);
    EXPECT_TRUE(namedEntry.surface.IsValid());
    // The entry's surface is the colour surface of the grab texture itself, so the copy lands in
    // the texture that the sheets name.
    EXPECT_EQ(AsRT(GetDefaultGrabTexture()).GetColorSurface().object, defaultEntry.surface.object);

    // The entry's sheet and the default pass state's sheet hold the texture under the name.
    const TexturePropertyValue own = TextureIn(namedEntry.properties, behind);
    EXPECT_NE(0u, own.slot.textureID);
    EXPECT_EQ(kTexDim2D, own.slot.dimension);
    EXPECT_EQ(own.slot.textureID, TextureIn(GetDefaultPassContext().properties, behind).slot.textureID);
    EXPECT_EQ(TextureIn(defaultEntry.properties, defaultName).slot.textureID,
        TextureIn(GetDefaultPassContext().properties, defaultName).slot.textureID);
    // Preparing alone copies nothing; the copy waits for Apply.
    EXPECT_TRUE(TakeGrabs().empty());

    ShaderPassContext context;
    // Two rounds over both passes give three copies: the default texture in each round and the
    // named one only in the first. All have the same rectangle, so it is the number of log lines
    // that tells the rule.
    for (int i = 0; i < 2; ++i)
    {
        defaultPass->Apply(0, nullptr, &context, nullptr, 0, &map, nullptr, nullptr);
        namedPass->Apply(0, nullptr, &context, nullptr, 0, &map, nullptr, nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 64, 40)", "GrabIntoRenderTexture(0, 0, 64, 40)",
                  "GrabIntoRenderTexture(0, 0, 64, 40)"}),
        TakeGrabs());
    // Apply also puts the texture into the context's own sheet, under the name it was prepared
    // with.
    EXPECT_EQ(own.slot.textureID, TextureIn(context.properties, behind).slot.textureID);

    // A second render loop of the camera: the named texture already holds its grab.
    GrabPassEntryMap second(kMemTempJobAlloc);
    EXPECT_TRUE(PrepareGrabPass(second, *namedPass, camera));
    EXPECT_TRUE(PrepareGrabPass(second, *defaultPass, camera));
    // The new map shares no entries with the first, so the flag must come from the state kept with
    // the named texture. The default texture never gets it here, which is why it is copied again.
    EXPECT_EQ(kGrabEntryGrabbed, second.entries.find(behind)->second->flags);
    EXPECT_EQ(kGrabEntryDefaultName, second.entries.find(defaultName)->second->flags);
    namedPass->Apply(0, nullptr, &context, nullptr, 0, &second, nullptr, nullptr);
    defaultPass->Apply(0, nullptr, &context, nullptr, 0, &second, nullptr, nullptr);
    // The one copy is that of the default pass; the named pass found its entry already grabbed.
    EXPECT_EQ((std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 64, 40)"}), TakeGrabs());
    // The default texture is not part of this count.
    EXPECT_EQ(1, GetNamedGrabTextureCount());
    ClearGrabPassEntries(map);
    ClearGrabPassEntries(second);
    EXPECT_TRUE(map.entries.empty());
}

// Checks through the pool's counters that release hands the textures back for reuse, and that
// forgetting drops the names without handing anything back.
TEST_F(GrabTexturesTest, ReleaseAtTheCameraEndGivesTheTexturesBackAndTheNextGrabStartsAfresh)
{
    RectCamera camera(RectInt{0, 0, 32, 32});
    ShaderPass* namedPass = GrabPass("_Behind");
    TempBufferManager& pool = GetTempBufferManager();
    // The pool outlives single tests, so its created count is compared with this starting value
    // and not with zero.
    const int32_t createdBefore = pool.GetCreatedCount();
    {
        GrabPassEntryMap map(kMemTempJobAlloc);
        ASSERT_TRUE(PrepareGrabPass(map, *namedPass, camera));
        ASSERT_TRUE(PrepareGrabPass(map, *GrabPass(), camera));
        namedPass->Apply(0, nullptr, nullptr, nullptr, 0, &map, nullptr, nullptr);
    }
    // One texture for the default grab and one for the name.
    EXPECT_EQ(2u, pool.GetInUseCount());
    ReleaseGrabTextures();
    EXPECT_EQ(0u, pool.GetInUseCount());
    // Release keeps both textures in the pool as free ones instead of destroying them.
    EXPECT_EQ(2, pool.GetFreeCount());
    EXPECT_EQ(nullptr, GetDefaultGrabTexture());
    EXPECT_EQ(0, GetNamedGrabTextureCount());

    // The next camera's grab takes a texture from the pool again and copies into it.
    device.ClearLog();
    GrabPassEntryMap next(kMemTempJobAlloc);
    ASSERT_TRUE(PrepareGrabPass(next, *namedPass, camera));
    // No grabbed flag: release also forgot that the name held a copy, so the Apply below has to
    // copy again.
    EXPECT_EQ(0, next.entries.begin()->second->flags);
    // The copy does not depend on a context: with a null one the grab is still recorded.
    namedPass->Apply(0, nullptr, nullptr, nullptr, 0, &next, nullptr, nullptr);
    EXPECT_EQ(1u, TakeGrabs().size());
    EXPECT_EQ(1u, pool.GetInUseCount());
    // The named request is served by a free texture of the same description.
    EXPECT_EQ(createdBefore + 2, pool.GetCreatedCount());

    // Forgetting leaves the texture with the pool's in-use list (engine cleanup destroys it there).
    EXPECT_TRUE(GetEngineEventCallbacks().engineCleanupFirst.IsRegistered(ForgetGrabTextures));
    ForgetGrabTextures();
    EXPECT_EQ(0, GetNamedGrabTextureCount());
    // Release would have brought this to 0. After forgetting, the texture still counts as in use,
    // and TearDown destroys it with the pool.
    EXPECT_EQ(1u, pool.GetInUseCount());
}

// Clamping applies to the rectangle that is copied, not to the size of the texture.
TEST_F(GrabTexturesTest, TheGrabRectangleIsClampedToTheTexture)
{
    // The camera's rectangle reaches past the target's origin: the texture has its size, the copy
    // starts at the origin and keeps what is left.
    RectCamera camera(RectInt{-8, -4, 40, 20});
    GrabPassEntryMap map(kMemTempJobAlloc);
    ASSERT_TRUE(PrepareGrabPass(map, *GrabPass(), camera));
    const GrabPassEntry& entry = *map.entries.begin()->second;
    EXPECT_EQ(40, entry.descriptor.width);
    EXPECT_EQ(20, entry.descriptor.height);
    EXPECT_EQ(0, entry.grabRect.x);
    EXPECT_EQ(0, entry.grabRect.y);
    // Of 40 columns starting at -8, 32 lie past the origin; of 20 rows starting at -4, 16 do.
    EXPECT_EQ(32, entry.grabRect.width);
    EXPECT_EQ(16, entry.grabRect.height);
}

// Covers two ways of getting no texture. In both, preparing answers false and must leave no entry
// behind.
TEST_F(GrabTexturesTest, WithoutATextureThePassIsNotAGrab)
{
    // Nothing from the pool: no current camera to size an empty rectangle from.
    RectCamera empty(RectInt{0, 0, 0, 0});
    GrabPassEntryMap map(kMemTempJobAlloc);
    EXPECT_FALSE(PrepareGrabPass(map, *GrabPass("_Behind"), empty));
    EXPECT_TRUE(map.entries.empty());

    // The device refuses the surface.
    RectCamera camera(RectInt{0, 0, 16, 16});
    device.refuseSurfaces = true;
    EXPECT_FALSE(PrepareGrabPass(map, *GrabPass(), camera));
    EXPECT_TRUE(map.entries.empty());
    device.refuseSurfaces = false;
}

// With a null entry map, Apply grabs at once, using the current camera, instead of looking up a
// prepared entry.
TEST_F(GrabTexturesTest, AnImmediateGrabNeedsACurrentCameraAndPublishesTheTexture)
{
    ShaderPass* defaultPass = GrabPass();
    ShaderPass* namedPass = GrabPass("_Behind");
    ShaderPassContext context;
    // No camera is current yet, so the pass neither copies nor publishes; the negative index below
    // means that the sheet has no such entry.
    defaultPass->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(TakeGrabs().empty());
    EXPECT_LT(context.properties.FindEntry(GetDefaultGrabTextureName(), kPropertyKindTexture), 0);

    RectCamera camera(RectInt{0, 0, 24, 12});
    GetCameraRegistry().SetCurrentCamera(&camera);
    // The rule is the same as for prepared entries: two copies of the default texture and one of
    // the named one.
    for (int i = 0; i < 2; ++i)
    {
        defaultPass->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, nullptr);
        namedPass->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 24, 12)", "GrabIntoRenderTexture(0, 0, 24, 12)",
                  "GrabIntoRenderTexture(0, 0, 24, 12)"}),
        TakeGrabs());
    const TexturePropertyValue grabbed = TextureIn(context.properties, GetDefaultGrabTextureName());
    // The published id is the one the temp buffer provider gives for the default grab texture, so
    // shaders sample the texture just copied into.
    EXPECT_EQ(GetTempBufferTextureProvider().GetTextureID(*GetDefaultGrabTexture()), grabbed.slot.textureID);
    EXPECT_NE(0u, TextureIn(context.properties, PropertyNameToID("_Behind")).slot.textureID);
}

// An active render texture takes precedence over the camera for the size, the format and the
// copied rectangle.
TEST_F(GrabTexturesTest, WhileARenderTextureIsActiveTheGrabTakesItsSizeAndFormat)
{
    // Type registration is process-wide and another test may have done it already, so it runs only
    // when a core type cannot be found. The render texture below is produced from its type record.
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    CreateRenderSurfaceOwnerMap();
    // The recording device's limits are widened first, so that the 40 by 24 target is not turned
    // down for its size or format.
    GraphicsCaps& caps = device.EditCaps();
    caps.maxRenderTextureSize = 4096;
    caps.npotSupport = 2;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    RenderTexture* target = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    target->SetWidth(40);
    target->SetHeight(24);
    // Half-float colour, unlike either camera default.
    target->SetColorFormat(2);
    ASSERT_TRUE(target->Create());
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // Without an active target the grab would follow the camera, and the checks below would fail
    // for a misleading reason.
    ASSERT_EQ(target, RenderTexture::GetActive(0));

    // The camera's rectangle (another size) is not what a grab into the target copies.
    RectCamera camera(RectInt{0, 0, 64, 64});
    // Drops whatever creating and activating the target has logged.
    device.ClearLog();
    bool alreadyGrabbed = false;
    Object* texture = GetGrabTexture(camera, GetDefaultGrabTextureName(), true, true, alreadyGrabbed);
    ASSERT_NE(nullptr, texture);
    const RenderTextureDesc& desc = AsRT(texture).desc;
    EXPECT_EQ(40, desc.width);
    EXPECT_EQ(24, desc.height);
    EXPECT_EQ(target->GetColorFormat(), desc.colorFormat);
    EXPECT_EQ(target->GetDesc().volumeDepth, desc.volumeDepth);
    EXPECT_EQ(target->GetDimension(), desc.dimension);
    EXPECT_EQ((std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 40, 24)"}), TakeGrabs());

    // The target is made inactive before it is deleted, so the active slot never points to a dead
    // object.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    ReleaseGrabTextures();
    GetTempBufferManager().DestroyAll();
    DeleteObject(target);
}

namespace
{
// A VR device that is always active. A test chooses through rendersToEyeTextures whether it
// reports stereo rendering into the eye textures.
class StereoVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool IsActive() const override { return true; }
    bool GetStereoRenderingState() const override { return rendersToEyeTextures; }
    bool rendersToEyeTextures = true;
};
}

// The source rectangle follows the intermediate texture only while the device renders into the eye
// textures; otherwise it stays the camera's own.
TEST_F(GrabTexturesTest, AStereoCameraGrabsTheWholeIntermediateEyeTexture)
{
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    // The intermediate texture the camera renders each eye into, smaller than the camera's rectangle.
    RenderTexture* intermediate = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    intermediate->SetWidth(40);
    intermediate->SetHeight(24);
    StereoVRDevice vr;
    SetVRDevice(&vr);
    struct Case
    {
        const char* what;
        bool rendersToEyeTextures;
        bool hasIntermediate;
        RectInt expected;
    };
    // The camera's rectangle starts at (8, 4) and measures 48 by 32, so it cannot be mistaken for
    // the 40 by 24 texture. Stereo without an intermediate texture gives an empty rectangle, yet
    // preparing still succeeds.
    const Case cases[] = {
        {"stereo into the eye textures", true, true, RectInt{0, 0, 40, 24}},
        {"stereo without an intermediate texture", true, false, RectInt{0, 0, 0, 0}},
        {"not into the eye textures", false, true, RectInt{8, 4, 48, 32}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vr.rendersToEyeTextures = c.rendersToEyeTextures;
        RectCamera camera(RectInt{8, 4, 48, 32});
        // Holds in the third case too: the camera counts as stereo while the VR device is active,
        // even when it does not render into the eye textures.
        ASSERT_TRUE(camera.GetStereoEnabled());
        // The camera refers to the texture by instance id; 0 stands for none.
        camera.SetCurrentTargetID(c.hasIntermediate ? intermediate->GetInstanceID() : 0);
        GrabPassEntryMap map(kMemTempJobAlloc);
        ASSERT_TRUE(PrepareGrabPass(map, *GrabPass(), camera));
        // The camera's rectangle outside stereo; the grab texture has the camera's size.
        const RectInt rect = map.entries.begin()->second->grabRect;
        EXPECT_EQ(c.expected.x, rect.x);
        EXPECT_EQ(c.expected.y, rect.y);
        EXPECT_EQ(c.expected.width, rect.width);
        EXPECT_EQ(c.expected.height, rect.height);
        ClearGrabPassEntries(map);
        // The next case has a new camera and must not meet the texture prepared for this one.
        ReleaseGrabTextures();
    }
    // The VR device is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    SetVRDevice(nullptr);
    DeleteObject(intermediate);
}

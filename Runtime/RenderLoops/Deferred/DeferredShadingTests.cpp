// The deferred shading path: the stencil layout per object class, the light-layer map and the
// lights' masks, objects handed to the forward leftovers, the G-buffer targets in HDR and LDR, the
// blends, a failed G-buffer texture, shadow references dropped once, missing light volume meshes,
// and the G-buffer jobs drawing the same on every worker count.
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"

#include "Runtime/RenderLoops/Deferred/CameraMotionVectors.h"
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/RenderLoops/Deferred/PrePassRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Common/ProbeValuesTestSupport.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An entry with a light record of its own (the list holds its reference).
VisibleLightEntry& AddLight(VisibleLightList& lights)
{
    // The reference points into the list's own storage. Callers finish setting up one light before
    // they add the next, so none of them relies on an entry staying in place while the list grows;
    // keep that order in new tests.
    VisibleLightEntry& entry = lights.Grow();
    entry = VisibleLightEntry();
    entry.lightData = SharedLightData::Create(kMemTempAlloc);
    entry.lightData->Reset();
    // The copy is taken right after Reset, so a test that later writes lightData->m_Type leaves
    // lightType at the reset value. The stage tests set the type on the record, while tests that
    // call the volume functions directly set lightType or pass the type as an argument.
    entry.lightType = entry.lightData->m_Type;
    return entry;
}
}

// Checks the reference as a sum of parts: 0x80 for every object, 0x40 only for objects lit by
// neither a valid lightmap nor probes nor a proxy volume, and one low bit for the excluded-layer
// channel. Channel 2 on a plain object gives 0x80 + 0x40 + (1 << 2) = 0xC4; channel 3 on a
// lightmapped one gives 0x80 + 0x08 = 0x88.
TEST(DeferredStencilTest, GBufferReferencePerObjectClass)
{
    struct Case
    {
        const char* what;
        uint16_t staticLightmap;
        int32_t mode;
        int32_t channel;
        uint32_t ref;
    };
    // The lighting mode decides together with the lightmap index. Index 0xFFFE with mode 1 still
    // counts as plain and keeps 0x40, while mode 6 drops 0x40 although the index 0xFFFF names no
    // lightmap. Channel -1 adds no low bit, which is also what objects on a fifth excluded layer
    // get.
    const Case cases[] = {
        {"plain", 0xFFFF, 1, -1, 0xC0},
        {"lightmapped", 0, 0, -1, 0x80},
        {"lightmap index kept but not valid", 0xFFFE, 1, -1, 0xC0},
        {"lit by probes", 0xFFFF, 6, -1, 0x80},
        {"proxy volume over a lightmap", 3, 4, -1, 0x80},
        {"plain on an excluded layer of channel 2", 0xFFFF, 1, 2, 0xC4},
        {"lightmapped on an excluded layer of channel 3", 1, 0, 3, 0x88},
        {"on the fifth excluded layer (no channel)", 0xFFFF, 1, -1, 0xC0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t ref = ComputeGBufferStencilRef(c.staticLightmap, c.mode, c.channel);
        EXPECT_EQ(c.ref, ref);
        // The write mask is 0xCF, so within the low byte the test leaves 0x30 free. The mark of a
        // light volume, 0x10 in the light pass states, lies in that gap; a reference that set it
        // would make an object look marked before any light had drawn.
        EXPECT_EQ(0u, ref & ~uint32_t(kDeferredGBufferStencilWriteMask)) << "bits 4 and 5 stay for the lights";
    }
}

// Only layers that hold deferred objects and that some light leaves out need a channel. Here these
// are layers 1, 3, 5, 8 and 9: layer 12 is left out by no light and layer 20 has no deferred
// object. Channels are handed out downwards from 3 in layer order, so layer 1 gets 3, layer 8 gets
// 0 and layer 9 gets none.
TEST(DeferredStencilTest, LightLayerMapGivesFourChannelsAndLightsMaskTheirExcludedLayers)
{
    LightLayerStencilMap map;
    const uint32_t deferredLayers = (1u << 1) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 12);
    const uint32_t excluded = (1u << 1) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 20);
    BuildLightLayerStencilMap(deferredLayers, excluded, map);
    EXPECT_EQ(deferredLayers & excluded, map.mask);
    // The count goes on past the four channels, so a count above 4 tells that some excluded layer
    // has no stencil bit of its own. Code that indexes by channel has to look at channels[], not
    // at the count.
    EXPECT_EQ(5, map.count) << "the fifth layer is counted";
    EXPECT_EQ(3, map.channels[1]);
    EXPECT_EQ(2, map.channels[3]);
    EXPECT_EQ(1, map.channels[5]);
    EXPECT_EQ(0, map.channels[8]);
    EXPECT_EQ(-1, map.channels[9]) << "no channel for the fifth";
    EXPECT_EQ(-1, map.channels[12]);

    struct Case
    {
        uint32_t cullingMask;
        uint32_t bits;
    };
    // Each excluded layer with a channel contributes the bit 1 << channel. Leaving out layer 3
    // gives 1 << 2, leaving out layers 1 and 8 gives 8 | 1 = 9, and leaving out everything gives
    // 0xF. Leaving out layer 9 gives 0 since that layer got no channel, so the stencil cannot keep
    // the light off it.
    const Case cases[] = {{0xFFFFFFFFu, 0u}, {~(1u << 3), 1u << 2}, {~(1u << 9), 0u}, {~((1u << 1) | (1u << 8)), (1u << 3) | 1u}, {0u, 0xFu}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, ComputeLightStencilMask(c.cullingMask, map)) << std::hex << c.cullingMask;
}

TEST(DeferredStencilTest, ExcludedLayersAreThoseSomeLightingLightLeavesOut)
{
    VisibleLightList lights(kMemTempAlloc);
    EXPECT_EQ(0u, ComputeLightExcludedLayers(lights));
    // A culling mask of 0 would, if simply inverted, report all 32 layers as excluded and use up
    // the channels for nothing. The light has to be skipped before its complement joins the union.
    AddLight(lights).cullingMask = 0;
    EXPECT_EQ(0u, ComputeLightExcludedLayers(lights)) << "a light of no layer does not count";
    // The result is the union of what the lights leave out: one light omits layer 5, the other
    // layer 7, and both bits come back even though each of these layers is lit by the other light.
    AddLight(lights).cullingMask = ~(1u << 5);
    AddLight(lights).cullingMask = ~(1u << 7);
    EXPECT_EQ((1u << 5) | (1u << 7), ComputeLightExcludedLayers(lights));
}

// The two variables are shared by both calls, so each call has to write both outputs: dst goes
// from 1 back to 0 in the second one. The stage tests below look for the same pairs in the
// _SrcBlend and _DstBlend properties of the light and reflection materials.
TEST(DeferredStencilTest, LightingBlendsAreAdditiveInHDRAndDoubledInLDR)
{
    float src = 0.0f, dst = 0.0f;
    GetDeferredLightingBlend(true, src, dst);
    EXPECT_EQ(1.0f, src);
    EXPECT_EQ(1.0f, dst);
    GetDeferredLightingBlend(false, src, dst);
    EXPECT_EQ(2.0f, src);
    EXPECT_EQ(0.0f, dst);
}

namespace
{
// What the fakes saw of the built-in temporaries.
struct TextureLog
{
    // Holds only the types that were really handed out, in request order. A type refused through
    // failType is missing here and in the two request lists, so comparing this list with the
    // released one shows whether every obtained texture came back.
    std::vector<int32_t> acquired;
    // "type:width:colour format" of each request, and its depth format.
    std::vector<std::string> requests;
    std::vector<int32_t> depthFormats;
    std::vector<int32_t> released;
    // Owns the render textures made during a test, including camera targets and other objects that
    // tests push themselves. TearDown deletes them; nothing in the list may be deleted earlier by
    // other means.
    std::vector<Object*> made;
    // The built-in texture type whose request fails, -1 for none. It can be changed between two
    // runs of one test to try a different failure on the same scene.
    int32_t failType = -1;
    bool hdr = false;
    Material* deferred = nullptr;
    Material* reflections = nullptr;
    Material* legacy = nullptr;
    Material* motion = nullptr;
    int32_t depthTextureMode = 0;
    // Null stands for rendering to the back buffer. The HDR case of the G-buffer test sets it,
    // since there the camera's own texture has to appear as the lighting target.
    Object* cameraTarget = nullptr;
    int32_t extraBits = 0;
};
// The function table holds plain function pointers without a user argument, so the fakes reach the
// running test's log through this pointer. SetUp sets it before the fakes are installed and
// TearDown clears it after they have been taken out.
TextureLog* s_Log = nullptr;

Object* FakeAcquire(int32_t type, int32_t width, int32_t, int32_t depthFormat, int32_t colorFormat, uint32_t, int32_t, int32_t)
{
    // The refusal comes before anything is recorded, which keeps the lists free of textures the
    // path never got. A test with failType 12 therefore expects 10 and 11 in acquired, not 12.
    if (type == s_Log->failType)
        return nullptr;
    s_Log->acquired.push_back(type);
    s_Log->depthFormats.push_back(depthFormat);
    s_Log->requests.push_back(std::to_string(type) + ":" + std::to_string(width) + ":" + std::to_string(colorFormat));
    // Each request gets a new object, also when a type is asked for again. Tests may therefore
    // compare pointers, and log.made.back() is the texture of the latest request as long as the
    // test has pushed nothing after it.
    Object* texture = GetTempBufferTextureProvider().NewRenderTexture();
    s_Log->made.push_back(texture);
    return texture;
}
void FakeRelease(int32_t type)
{
    // Only notes the release. The texture stays alive in log.made until TearDown; deleting it here
    // as well would destroy it twice.
    s_Log->released.push_back(type);
}
Material* FakeMaterial(int32_t type)
{
    if (type == kBuiltinShaderLegacyDeferred)
        return s_Log->legacy;
    if (type == kBuiltinShaderMotionVectors)
        return s_Log->motion;
    // Any other built-in type, and any material the test has not set, comes back as null.
    // Reflections are off by default for this reason: a test turns the deferred reflections stage
    // on by giving log.reflections a material.
    return type == kBuiltinShaderDeferred ? s_Log->deferred : (type == kBuiltinShaderDeferredReflections ? s_Log->reflections : nullptr);
}
int32_t FakeDepthTextureMode(Camera&)
{
    return s_Log->depthTextureMode;
}
bool FakeHDR(Camera&)
{
    return s_Log->hdr;
}
void FakeTarget(Camera&, GfxDevice& device, DeferredRenderTarget& out)
{
    // Starting from a default target clears whatever the caller left in it, such as the depth
    // texture ID or the dynamic scale flag. The surfaces are those of the back buffer even when
    // cameraTarget is set, so only the texture pointer tells the two situations apart.
    out = DeferredRenderTarget();
    out.texture = s_Log->cameraTarget;
    out.color = device.GetBackBufferColorSurface().object;
    out.depth = device.GetBackBufferDepthSurface().object;
    out.width = 64;
    out.height = 64;
}
int32_t FakeExtraBits(GfxDevice&)
{
    return s_Log->extraBits;
}

void RecordEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    // Events go into the same log as the object draws, so their relative order is kept. The
    // dispatcher test uses this to tell which draws fall between event 10 and the next one. The
    // command buffer itself is not looked at, which is why SetUp can register null buffers.
    DrawLog::Get().Add("event " + std::to_string(event));
}

class DeferredShadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Log = &log;
        // The draw log is one object shared by all tests, and taking it empties it. Without this,
        // lines left from an earlier test would be counted as draws of this one.
        DrawLog::Get().Take();
        // Shaders keep their deferred passes only on devices that can shade deferred.
        savedDeferredCaps = GetGraphicsCaps().hasDeferredShading;
        // Has to be set before the shaders below are made, as their deferred passes are kept or
        // dropped at that time. The saved value goes back in TearDown because the caps are global.
        GetGraphicsCaps().hasDeferredShading = true;
        CreateJobQueue("Deferred", "Deferred Worker", 2);
        GameObject* gameObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        loop = RenderLoop::Create(*camera);
        cull.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
        deferredShader = MakeLightModePassShader(shaders, "Test/Deferred", "DEFERRED");
        forwardShader = MakeLightModePassShader(shaders, "Test/ForwardOnly", "FORWARDBASE");
        deferredMaterial = shaders.MakeMaterial(deferredShader, "Deferred");
        forwardMaterial = shaders.MakeMaterial(forwardShader, "Forward");
        // Each block is acquired once here and released once in TearDown. The nodes added by the
        // tests name these blocks, so they have to live until the render loop has been destroyed.
        deferredBlock = deferredMaterial->AcquireStateBlock();
        forwardBlock = forwardMaterial->AcquireStateBlock();
        // The object material also serves as the built-in deferred shading material. The path does
        // nothing at all without one, so a default has to be present; the test for that situation
        // sets it to null.
        log.deferred = deferredMaterial;
        // Members that stay null keep the path's own functions, so the lights, the reflections,
        // the shadow fade and the clears of the path run for real. A test that replaces one more
        // member edits this table and installs it again.
        functions = DeferredShadingFunctions();
        functions.hdrActive = FakeHDR;
        functions.resolveTarget = FakeTarget;
        functions.extraStencilRefBits = FakeExtraBits;
        functions.builtinMaterial = FakeMaterial;
        functions.acquireBuiltinTexture = FakeAcquire;
        functions.releaseBuiltinTexture = FakeRelease;
        SetDeferredShadingFunctions(&functions);
        buffers = std::make_unique<RenderEventCommandBuffers>(kMemTempAlloc);
        // Registers an entry for each camera event, so every event the path raises reaches
        // RecordEvent and leaves a line in the log. An event without an entry could not be told
        // from an event that was not raised.
        for (int32_t event = 0; event < kCameraEventCount; ++event)
            buffers->AddCommandBuffer(event, nullptr, ~0u);
        SetCommandBufferExecuteProvider(RecordEvent);
        loop->SetCommandBuffers(buffers.get());
    }
    void TearDown() override
    {
        // The loop lets go of the command buffers first, since the fixture owns them and they go
        // away with it. The fakes are removed before s_Log becomes null, and the textures are
        // deleted only after the loop, which could still refer to them, is gone.
        loop->SetCommandBuffers(nullptr);
        SetCommandBufferExecuteProvider(nullptr);
        SetDeferredShadingFunctions(nullptr);
        RenderLoop::Destroy(loop);
        deferredBlock->Release();
        forwardBlock->Release();
        DestroyJobQueue();
        // The tests on worker jobs switch the threading mode for the whole process. Setting it
        // back here covers them even when an assertion ends the test early, and costs nothing for
        // the others.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        for (Object* texture : log.made)
            DeleteObject(texture);
        DrawLog::Get().Take();
        s_Log = nullptr;
        GetGraphicsCaps().hasDeferredShading = savedDeferredCaps;
    }
    void AddNode(const RenderNode& node, bool deferred = true)
    {
        // The queue gets a plain pointer to the provider, so the provider has to outlive the
        // queue's use of it. Holding each one through unique_ptr keeps its address the same when
        // the vector grows. Nodes get their indices in the order they are added, which the tests
        // rely on when they compare node indices.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node,
            std::vector<RenderNodeMaterial>{deferred ? RenderNodeMaterial{deferredBlock, deferredMaterial->GetInstanceID()}
                                                     : RenderNodeMaterial{forwardBlock, forwardMaterial->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
    }
    RenderLoopContext& MakeContext()
    {
        // The loop keeps one context, and the previous one has to go before another is created.
        // The order after that matters too: the camera data is set up before the object lists are
        // built, and the lists take in the nodes added so far, so a node added later needs a new
        // context.
        loop->ReleaseContext();
        RenderLoopContext* context = CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
        context->SetupCameraData(0, false);
        BuildRenderObjectLists(*context, cull);
        return *context;
    }
    DeferredPathOutput Run(dynamic_array<RenderObjectData>& forward)
    {
        RenderLoopContext& context = MakeContext();
        // The context stays with the loop after the run, so tests can still look at it, for
        // instance at its reference count. They release it themselves when they are done.
        return DoDeferredShadingRenderLoop(context, context.opaqueObjects, forward, cull);
    }
    static std::vector<int32_t> NodeIndices(const dynamic_array<RenderObjectData>& objects)
    {
        std::vector<int32_t> indices;
        for (const RenderObjectData& object : objects)
            indices.push_back(object.nodeIndex);
        // Sorted because the forward list follows the path's own object order, which these tests
        // do not mean to fix. Repeated indices are kept, so an object handed over twice still
        // makes the comparison fail.
        std::sort(indices.begin(), indices.end());
        return indices;
    }
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        // Taking the log empties it and the draw lines are dropped here. A test that needs both
        // draws and events from one run has to take the log itself and split it, as the dispatcher
        // test does.
        for (const std::string& line : DrawLog::Get().Take())
            if (line.rfind("event", 0) == 0)
                events.push_back(line);
        return events;
    }

    TextureLog log;
    // The fakes installed for every test; a test adds its own and installs them again.
    DeferredShadingFunctions functions = {};
    bool savedDeferredCaps = false;
    TestShaders shaders;
    SceneObjects objects;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    CullResults cull;
    Shader* deferredShader = nullptr;
    Shader* forwardShader = nullptr;
    Material* deferredMaterial = nullptr;
    Material* forwardMaterial = nullptr;
    MaterialStateBlock* deferredBlock = nullptr;
    MaterialStateBlock* forwardBlock = nullptr;
    std::unique_ptr<RenderEventCommandBuffers> buffers;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};

// The recording device for one test, the previous devices back at its end.
class ScopedRecordingDevice
{
public:
    ScopedRecordingDevice() : m_Previous(GetGfxDevice()), m_PreviousBackend(GetBackendGfxDevice())
    {
        // Both the client device and the backend device become the recorder, so calls made through
        // either pointer end up in one list in the order they happened. The destructor puts both
        // back, also when an ASSERT leaves the test early.
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    ~ScopedRecordingDevice()
    {
        SetBackendGfxDevice(m_PreviousBackend);
        SetGfxDevice(m_Previous);
    }
    RecordingGfxDevice device;

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousBackend;
};
}

TEST_F(DeferredShadingTest, ObjectsThatCannotGoDeferredReachTheForwardLeftoversAndTheOthersWriteTheirStencil)
{
    ScopedRecordingDevice recording;
    RenderNode plain = MakeLoggedNode(Vector3f(0, 0, 1));
    RenderNode lightmapped = MakeLoggedNode(Vector3f(0, 0, 2));
    lightmapped.lightmapIndex = 0;
    RenderNode excludedLayer = MakeLoggedNode(Vector3f(0, 0, 3));
    excludedLayer.layer = 4;
    AddNode(plain);                                   // node 0
    AddNode(MakeLoggedNode(Vector3f(0, 0, 4)), false); // node 1: no deferred pass
    AddNode(lightmapped);                             // node 2
    AddNode(excludedLayer);                           // node 3
    AddNode(MakeLoggedNode(Vector3f(0, 0, 5)), false); // node 4
    // The light leaves out layer 4, where node 3 sits. It is the first excluded layer that holds a
    // deferred object, so it gets channel 3 and node 3 gets the extra stencil bit 0x08. Without
    // this light there would be only two different references.
    AddLight(cull.lightCulling.visibleLights).cullingMask = ~(1u << 4);
    // The device's own bit lies above the stencil byte and is added to every reference. In decimal
    // the log then shows 0x100 + 0x80 = 384, 0x100 + 0xC0 = 448 and 0x100 + 0xC8 = 456.
    log.extraBits = 0x100;

    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    Run(forward);
    EXPECT_EQ((std::vector<int32_t>{1, 4}), NodeIndices(forward)) << "the objects without a deferred pass";
    std::vector<std::string> refs = recording.device.CallsStartingWith("SetStencilState");
    // The lights stage leaves the stencil off (reference 0) when it is done.
    refs.erase(std::remove(refs.begin(), refs.end(), "SetStencilState(0)"), refs.end());
    // The draws follow the path's sorting, not the order in which the nodes were added. Sorting
    // the strings checks which references were set without fixing the draw order.
    std::sort(refs.begin(), refs.end());
    // 0xC0 plain, 0x80 lightmapped, 0xC8 plain on the first excluded layer (channel 3); the device's bit on top.
    EXPECT_EQ((std::vector<std::string>{"SetStencilState(384)", "SetStencilState(448)", "SetStencilState(456)"}), refs);
    loop->ReleaseContext();
}

TEST_F(DeferredShadingTest, GBufferTargetsInLDRAndTheCameraTargetAsLightingTargetInHDR)
{
    ScopedRecordingDevice recording;
    AddNode(MakeLoggedNode());
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        log.hdr = hdr;
        // The list has to start empty in each round: the run through the whole path at the end of
        // the loop body adds its own requests after the direct call has been checked.
        log.acquired.clear();
        log.cameraTarget = GetTempBufferTextureProvider().NewRenderTexture();
        log.made.push_back(log.cameraTarget);
        // The default pass context outlives a round. The LDR round comes first and publishes
        // _LightBuffer, so without clearing the properties the HDR round would still find it and
        // its check for a missing final pass would fail.
        GetDefaultPassContext().properties.Clear(false);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DrawLog::Get().Take();
        RenderLoopContext& context = MakeContext();
        Object* targets[kGBufferTargetCount] = {};
        // RenderGBuffer is called directly here, without the sort and split jobs before it. The
        // order and the forward flags they would produce are therefore filled in by hand: one
        // object, at position 0, not flagged as forward.
        DeferredShadingData* data = KAVRI_NEW(DeferredShadingData, kMemTempJobAlloc)(context);
        data->objects = context.opaqueObjects;
        data->order.push_back(0);
        data->forwardFlags.push_back(0);
        // A preparation instance carries settings only, so its context is null and it holds no
        // reference. The empty fence below fits this: no preparation job is running that the draws
        // would have to wait for.
        GBufferJobData* preparation = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(GetDefaultPassContext(), nullptr);
        DeferredRenderTarget target;
        FakeTarget(*camera, recording.device, target);
        JobFence none;
        int32_t count = 0;
        ASSERT_TRUE(RenderGBuffer(*data, target, targets, hdr, none, *preparation, count, nullptr));
        EXPECT_EQ(4, count) << "no shadow-mask target";
        // In HDR the lighting goes straight into the camera's target, so type 13 is not requested
        // although four targets are bound. In LDR the lighting needs an encoded texture of its
        // own, which the final pass later copies.
        EXPECT_EQ(hdr ? (std::vector<int32_t>{10, 11, 12}) : (std::vector<int32_t>{10, 11, 12, 13}), log.acquired);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_STREQ("Deferred GBuffer", targets[i]->GetName());
        if (hdr)
            EXPECT_EQ(log.cameraTarget, targets[kGBufferLightingTarget]);
        else
            EXPECT_STREQ("Deferred GBuffer", targets[kGBufferLightingTarget]->GetName());
        EXPECT_EQ(nullptr, targets[kGBufferShadowMaskTarget]);
        // Both records were created by hand, so the test drops its own references. A drawing job
        // still holding one would free the record when it finishes.
        ReleaseGraphicsJobData(preparation);
        ReleaseGraphicsJobData(data);

        // Through the whole path: the textures published by name, the final pass only in LDR.
        DrawLog::Get().Take();
        // What follows checks the complete path, so the calls of the direct RenderGBuffer above
        // must not be mixed in.
        recording.device.ClearLog();
        Run(forward);
        const PropertySheet& sheet = GetDefaultPassContext().properties;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(sheet.HasProperty(FastPropertyName(kGBufferTextureNames[i]).index)) << kGBufferTextureNames[i];
        // Only the final pass sets _LightBuffer, so the property being there or not tells whether
        // that pass ran. With HDR nothing is left to copy, as the lights already wrote to the
        // camera's target.
        EXPECT_EQ(!hdr, sheet.HasProperty(FastPropertyName("_LightBuffer").index)) << "the final pass reads the lighting texture";
        EXPECT_EQ((std::vector<std::string>{"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"}), Events());
        loop->ReleaseContext();
    }
}

// The third request fails, so two textures exist at that point and both must go back. The three
// deferred objects then join the forward-only object, and that one must not appear a second time
// even though the path would have sent it forward anyway.
TEST_F(DeferredShadingTest, FailedGBufferTextureReleasesWhatWasObtainedAndSendsEveryOpaqueObjectForward)
{
    ScopedRecordingDevice recording;
    for (int i = 0; i < 3; ++i)
        AddNode(MakeLoggedNode(Vector3f(0, 0, float(i))));
    AddNode(MakeLoggedNode(Vector3f(0, 0, 9)), false);
    log.failType = 12;
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    const DeferredPathOutput output = Run(forward);
    EXPECT_EQ((std::vector<int32_t>{10, 11}), log.acquired);
    EXPECT_EQ((std::vector<int32_t>{10, 11}), log.released) << "each obtained texture given back once";
    // Comparing the whole sorted list catches both kinds of mistake: an object that is lost when
    // the deferred path gives up, and one added both by the forward split and by the fallback.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), NodeIndices(forward)) << "each opaque object once";
    EXPECT_TRUE(recording.device.CallsStartingWith("SetStencilState").empty()) << "nothing drawn deferred";
    EXPECT_EQ(nullptr, output.textureA);
    EXPECT_TRUE(Events().empty());
    loop->ReleaseContext();
}

// A missing shading material is handled unlike a failed texture. The path stops before it requests
// anything and does not hand its objects over, so the forward list stays empty; with a failed
// texture all of them go forward.
TEST_F(DeferredShadingTest, WithoutTheDeferredMaterialNothingIsDrawnAndNothingGoesForward)
{
    ScopedRecordingDevice recording;
    AddNode(MakeLoggedNode());
    log.deferred = nullptr;
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    Run(forward);
    EXPECT_TRUE(forward.empty());
    EXPECT_TRUE(log.acquired.empty());
    loop->ReleaseContext();
}

// Graphics jobs on workers: the same draws in the same order whatever the worker count.
TEST_F(DeferredShadingTest, GBufferJobsDrawTheSameOnEveryWorkerCount)
{
    // Every fifth node uses the forward-only material: 600 / 5 = 120 go forward and 480 are drawn
    // into the G-buffer. The number is large enough that the draws can be divided among several
    // jobs.
    for (int i = 0; i < 600; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(float(i % 7), 0, float(i)));
        node.flags = 0;
        AddNode(node, i % 5 != 0);
    }
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    std::vector<std::string> first;
    // With 0 workers the jobs have no thread of their own to run on, with 7 they can finish in any
    // order. The draws have to come out in the same sequence either way, so the first round's log
    // serves as the reference for the second.
    for (int workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        // The queue cannot change its number of workers, so it is taken down and built again.
        // TearDown destroys whichever queue exists at the end, so each round has to leave exactly
        // one behind.
        DestroyJobQueue();
        CreateJobQueue("Deferred", "Deferred Worker", workers);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        DrawLog::Get().Take();
        Run(forward);
        EXPECT_EQ(120u, forward.size());
        std::vector<std::string> draws;
        for (const std::string& line : DrawLog::Get().Take())
            if (line.rfind("event", 0) != 0)
                draws.push_back(line);
        EXPECT_EQ(480u, draws.size());
        // Jobs that finish after the path returned drop their references too: only the loop's stays.
        GetGfxDevice()->WaitForPendingJobs();
        EXPECT_EQ(1, loop->GetContext()->refCount.load());
        // The first round only stores its draws. The later comparison is by sequence and not
        // sorted, as the order of the draws is what this test is about.
        if (first.empty())
            first = draws;
        else
            EXPECT_EQ(first, draws);
        loop->ReleaseContext();
    }
}

namespace
{
int s_Prepared = 0;
std::vector<int> s_Released;
struct FakeShadowJob
{
    int id;
};
// The number of jobs prepared so far is used as the index, so a test may prepare at most eight
// before it sets s_Prepared back to 0.
FakeShadowJob s_Jobs[8];
ShadowMapJobData* CountingPrepare(CullResults&, const VisibleLightEntry&, const DeferredReceiverBounds&)
{
    FakeShadowJob* job = &s_Jobs[s_Prepared];
    job->id = s_Prepared++;
    // The path only passes shadow job pointers on and hands them back, so a small record with an
    // ID can stand in for the real type. CountingRelease casts back to the same type; nothing may
    // read the pointer as a ShadowMapJobData in between.
    return reinterpret_cast<ShadowMapJobData*>(job);
}
void CountingRelease(ShadowMapJobData* data)
{
    s_Released.push_back(reinterpret_cast<FakeShadowJob*>(data)->id);
}
}

TEST(DeferredSharedTest, ShadowReferencesAreTakenForShadowedLightsAndDroppedOnce)
{
    // The counters are file-level state. Starting the IDs at 0 lets the test name the references
    // it expects to see released as 0 and 1.
    s_Prepared = 0;
    s_Released.clear();
    // The installed shadow stage comes back afterwards: the scenes drawn later shadow through it.
    const DeferredShadowFunctions installed = GetDeferredShadowFunctions();
    const DeferredShadowFunctions counting = {CountingPrepare, CountingRelease};
    SetDeferredShadowFunctions(&counting);
    VisibleLightList lights(kMemTempAlloc);
    auto add = [&lights](int32_t shadowEntry, bool offScreen) {
        VisibleLightEntry& entry = AddLight(lights);
        entry.shadowEntryIndex = shadowEntry;
        entry.offScreen = offScreen ? 1 : 0;
    };
    add(0, false);  // main light
    add(1, false);  // shadowed
    add(-1, false); // no caster entry
    add(2, true);   // off screen
    lights.mainLightPresent = 1;
    lights.directionalCount = 1;
    // The count covers the three lights after the main one, including the one flagged as off
    // screen. The preparation has to leave that one out by its flag, which is why the list ends
    // with two entries and not three.
    lights.onScreenPointCount = 3;
    CullResults cull;
    DeferredLightList list;
    EXPECT_EQ(&lights.entries[0], PrepareDeferredLightShadows(list, lights, cull, nullptr, DeferredReceiverBounds::Empty()));
    ASSERT_EQ(2u, list.entries.size()) << "the on-screen lights besides the main one";
    EXPECT_NE(nullptr, list.entries[0].shadowJob);
    // A light without a shadow caster entry still belongs in the list, as it has to be drawn; it
    // just has no job. Code that walks the list therefore has to expect a null shadowJob.
    EXPECT_EQ(nullptr, list.entries[1].shadowJob);
    EXPECT_NE(nullptr, list.mainShadowJob);
    EXPECT_EQ(2, s_Prepared);
    ReleaseDeferredLightShadows(list);
    // The second call must find nothing left to drop. The first one has to clear the pointers it
    // releases, or the IDs 0 and 1 would each be listed twice.
    ReleaseDeferredLightShadows(list);
    std::sort(s_Released.begin(), s_Released.end());
    EXPECT_EQ((std::vector<int>{0, 1}), s_Released) << "every reference dropped exactly once";
    SetDeferredShadowFunctions(&installed);
}

namespace
{
std::vector<std::string> s_MeshDraws;
void RecordMeshDraw(GfxDevice&, Object* mesh, const Matrix4x4f& matrix, int32_t argument)
{
    // Element 10 is the third value on the diagonal of the matrix, the scale along z when there is
    // no rotation. A light of range 3 is expected to give "scale 3". The word "none" shows that
    // the draw was reached although no mesh was loaded.
    s_MeshDraws.push_back(std::string(mesh != nullptr ? "mesh" : "none") + " scale " + std::to_string(int(matrix.m_Data[10])) + " arg " +
        std::to_string(argument));
}
int s_QuadCorners = 0;
Vector3f CountCorner(Camera&, const Vector3f& viewport, int32_t)
{
    // A quad asks for its four corners one by one, so the counter divided by four is the number of
    // quads drawn.
    ++s_QuadCorners;
    return viewport;
}
}

TEST(DeferredSharedTest, MissingLightVolumeMeshesDrawNothingAndOtherLightsDrawQuads)
{
    ScopedRecordingDevice recording;
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Camera");
    Camera* camera = objects.Make<Camera>();
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    // The meshes are kept between tests, so they are dropped first and then looked up again. In
    // this setup the lookup finds none, which is the state the test needs.
    ResetLightVolumeMeshes();
    LoadLightVolumeMeshes();
    SetLightVolumeMeshDrawFunction(RecordMeshDraw);
    SetDeferredViewportToWorldFunction(CountCorner);
    s_MeshDraws.clear();
    s_QuadCorners = 0;
    VisibleLightEntry light = VisibleLightEntry();
    light.range = 3.0f;
    light.screenRects[0] = Rectf(0, 0, 1, 0.25f);
    // Type 2 is the point light, 0 the spot light and 1 the directional light. The first two are
    // drawn as volumes and give one line each, the directional one has no bounded volume and asks
    // for four quad corners.
    for (int32_t type : {2, 0, 1})
    {
        light.lightType = type;
        DrawLightVolume(recording.device, *camera, light, Vector3f(1, 2, 3), Matrix4x4f::identity, false, 7);
    }
    EXPECT_EQ((std::vector<std::string>{"none scale 3 arg 7", "none scale 3 arg 7"}), s_MeshDraws)
        << "point and spot volumes reach the draw without a mesh; the directional light draws a quad";
    EXPECT_EQ(4, s_QuadCorners);
    // The same point light as before, now with the quad argument set: the number of corners goes
    // from 4 to 8. The caller can thus force a quad for a light whose type would use a volume.
    light.lightType = 2;
    DrawLightVolume(recording.device, *camera, light, Vector3f(1, 2, 3), Matrix4x4f::identity, true, 7);
    EXPECT_EQ(8, s_QuadCorners) << "a point light asked for as a quad";
    SetLightVolumeMeshDrawFunction(nullptr);
    SetDeferredViewportToWorldFunction(nullptr);
}

TEST(DeferredLightsTest, LightPassStencilPerBakeUsageAndMarking)
{
    struct Case
    {
        const char* what;
        int32_t bakeUsage;
        uint32_t lightBits;
        bool marked;
        int32_t reference;
        uint8_t readMask;
        uint8_t writeMask;
        uint8_t passOp;
    };
    // A light passes where (stencil & readMask) equals the reference. Leaving out channel 2 gives
    // mask 0x84 and reference 0x80: an object on that layer holds 0xC4, which is masked to 0x84
    // and fails, while 0xC0 is masked to 0x80 and passes. A mixed light asks for 0xC0, so
    // lightmapped pixels with 0x80 are left out.
    const Case cases[] = {
        {"realtime light of every layer", 0, 0, false, 0x80, 0x80, 0xFF, 0},
        {"realtime light leaving out channel 2", 0, 4, false, 0x80, 0x84, 0xFF, 0},
        {"mixed light: lightmapped pixels are not lit again", 1, 0, false, 0xC0, 0xC0, 0xFF, 0},
        {"baked light", 2, 1, false, 0x80, 0x81, 0xFF, 0},
        {"marked volume, cleared by its pass", 0, 8, true, 0x90, 0x98, 0x10, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int32_t reference = 0;
        // The excluded-layer bits go into the read mask but not into the reference, so these bits
        // have to be zero for a pixel to be lit. A marked volume adds 0x10 to both, and its write
        // mask of 0x10 makes sure that clearing the mark leaves the class and layer bits as they
        // are.
        const GfxStencilState stencil = MakeLightPassStencilState(c.bakeUsage, c.lightBits, c.marked, reference);
        EXPECT_EQ(c.reference, reference);
        EXPECT_EQ(c.readMask, stencil.readMask);
        EXPECT_EQ(c.writeMask, stencil.writeMask);
        EXPECT_EQ(3, stencil.stencilFuncFront) << "equal";
        EXPECT_EQ(c.passOp, stencil.stencilPassOpFront);
        EXPECT_EQ(c.passOp, stencil.stencilZFailOpBack);
    }
}

TEST(DeferredLightsTest, QuadAndMarkingDecisions)
{
    struct Case
    {
        const char* what;
        int32_t type;
        uint8_t nearPlane;
        uint8_t farPlane;
        int32_t bakeUsage;
        bool quad;
        bool marked;
    };
    // Type 1 is a quad whatever the planes say; a bounded volume turns into one only when it
    // crosses both planes, since then neither set of its faces can be relied on. Marking needs a
    // volume clear of both planes and a light that is not mixed, and the area light, type 3, gets
    // neither.
    const Case cases[] = {
        {"directional", 1, 0, 0, 0, true, false},
        {"point inside the depth range", 2, 0, 0, 0, false, true},
        {"spot inside the depth range, mixed", 0, 0, 0, 1, false, false},
        {"point containing the near plane", 2, 1, 0, 0, false, false},
        {"point through both planes", 2, 1, 1, 0, true, false},
        {"area", 3, 0, 0, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The entry is built from scratch for each case and only the fields under test are set.
        // The type goes in as an argument, so the entry's own lightType does not take part.
        VisibleLightEntry light = VisibleLightEntry();
        light.intersectsNearPlane = c.nearPlane;
        light.intersectsFarPlane = c.farPlane;
        light.lightmapUsage = c.bakeUsage;
        EXPECT_EQ(c.quad, IsDeferredLightQuad(light, c.type));
        EXPECT_EQ(c.marked, IsDeferredLightMarked(light, c.type));
    }
}

namespace
{
std::vector<std::string> s_LightDraws;
void RecordLightMesh(GfxDevice&, Object*, const Matrix4x4f& matrix, int32_t)
{
    // Element 12 is the x translation. The tests put each light at a different x, 5 or 7, so the
    // name of a volume tells which light was drawn.
    s_LightDraws.push_back("volume " + std::to_string(int(matrix.m_Data[12])));
}
Vector3f RecordQuadCorner(Camera&, const Vector3f& viewport, int32_t)
{
    // The four corners of one quad are folded into a single entry. Two quads directly after each
    // other would be folded as well, so this recorder suits tests that expect one quad next to
    // volumes; the reflections tests use a recorder that keeps them apart.
    if (s_LightDraws.empty() || s_LightDraws.back() != "quad")
        s_LightDraws.push_back("quad");
    return viewport;
}
}

TEST_F(DeferredShadingTest, MainLightDrawsLastWithTheBlendOfTheCameraAndVolumesCullByThePlanes)
{
    ScopedRecordingDevice recording;
    VisibleLightList& lights = cull.lightCulling.visibleLights;
    VisibleLightEntry& main = AddLight(lights);
    // The main light is the first entry in the list and is directional. The test expects it to be
    // drawn last all the same, so the drawing order must come from the stage and not from the
    // list.
    main.lightData->m_Type = 1;
    VisibleLightEntry& inside = AddLight(lights);
    inside.lightData->m_Type = 2;
    inside.lightData->m_ShaderData.position = Vector4f(5, 0, 0, 1);
    VisibleLightEntry& nearPoint = AddLight(lights);
    nearPoint.lightData->m_Type = 2;
    nearPoint.lightData->m_ShaderData.position = Vector4f(7, 0, 0, 1);
    // This light reaches the near plane, so the front faces of its volume may be cut away. The
    // stage is expected to draw the back faces with a greater depth test instead, which shows up
    // in the created depth and raster states.
    nearPoint.intersectsNearPlane = 1;
    // The counts are what divides the entries: one directional light, which is the main light,
    // followed by two on-screen lights. They are set by hand because no culling runs in this test,
    // and they have to agree with the order in which the lights were added.
    lights.mainLightPresent = 1;
    lights.directionalCount = 1;
    lights.onScreenPointCount = 2;
    SetLightVolumeMeshDrawFunction(RecordLightMesh);
    SetDeferredViewportToWorldFunction(RecordQuadCorner);
    for (bool hdr : {true, false})
    {
        SCOPED_TRACE(hdr);
        log.hdr = hdr;
        s_LightDraws.clear();
        recording.device.ClearLog();
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        // The nodes stay in the queue, so the second round renders two objects. The checks only
        // look at the lights and are not affected; the path just needs at least one object to work
        // on.
        AddNode(MakeLoggedNode());
        Run(forward);
        EXPECT_EQ((std::vector<std::string>{"volume 5", "volume 7", "quad"}), s_LightDraws)
            << "the stencil mark needs its shader, so only the light passes draw; the main light last";
        // The blend is read from the material after the run, so it shows the last values written.
        // Both rounds share the material, and the second one has to overwrite the HDR pair of the
        // first.
        EXPECT_EQ(hdr ? 1.0f : 2.0f, deferredMaterial->GetFloat(FastPropertyName("_SrcBlend").index));
        EXPECT_EQ(hdr ? 1.0f : 0.0f, deferredMaterial->GetFloat(FastPropertyName("_DstBlend").index));
        const std::vector<std::string> depth = recording.device.CallsStartingWith("CreateDepthState");
        EXPECT_NE(depth.end(), std::find(depth.begin(), depth.end(), "CreateDepthState(0, 5)")) << "the near point tests greater";
        const std::vector<std::string> raster = recording.device.CallsStartingWith("CreateRasterState");
        EXPECT_NE(raster.end(), std::find(raster.begin(), raster.end(), "CreateRasterState(1)")) << "and culls front faces";
        loop->ReleaseContext();
    }
    SetLightVolumeMeshDrawFunction(nullptr);
    SetDeferredViewportToWorldFunction(nullptr);
}

namespace
{
int s_PoolRequests = 0;
int s_PoolFailAt = -1;
std::vector<Object*> s_PoolLive;
Object* CountingTemporary(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    // The counter is compared before it is raised, so the index starts at 0: with s_PoolFailAt = 2
    // two requests succeed and the third fails. The value -1 matches no request.
    if (s_PoolRequests++ == s_PoolFailAt)
        return nullptr;
    Object* texture = GetTempBufferTextureProvider().NewRenderTexture();
    s_PoolLive.push_back(texture);
    return texture;
}
void CountingRelease(Object* texture)
{
    // The texture leaves the list of live ones and is then deleted, unlike in FakeRelease. This
    // function shares its name with the shadow release above; the parameter type picks the right
    // one when the provider is filled in.
    s_PoolLive.erase(std::remove(s_PoolLive.begin(), s_PoolLive.end(), texture), s_PoolLive.end());
    DeleteObject(texture);
}
}

// The camera's own built-in temporaries: a failed request gives the others back to the pool and
// empties their slots, so the camera's release at the end of its render finds nothing twice.
TEST_F(DeferredShadingTest, FailedRequestThroughTheCameraStackEmptiesTheSlotsItFilled)
{
    ScopedRecordingDevice recording;
    // The two texture functions are left null on purpose. The path then goes through its default
    // ones, which use the camera stack state and the provider installed below, and that is the
    // code this test wants to reach.
    DeferredShadingFunctions defaults = {};
    defaults.hdrActive = FakeHDR;
    defaults.resolveTarget = FakeTarget;
    defaults.builtinMaterial = FakeMaterial;
    // Null brings back every default first. Installing the new table alone could leave the
    // fixture's texture fakes in place, as a null member does not replace anything with a value of
    // its own.
    SetDeferredShadingFunctions(nullptr);
    SetDeferredShadingFunctions(&defaults);
    CameraStackProvider provider = {};
    provider.getTemporary = CountingTemporary;
    provider.releaseTemporary = CountingRelease;
    const CameraStackProvider* savedProvider = GetCameraStackProvider();
    SetCameraStackProvider(&provider);
    CameraStackRenderingState state;
    ResetCameraStackRenderingState(state);
    SetCurrentCameraStackState(&state);
    AddNode(MakeLoggedNode());
    AddNode(MakeLoggedNode(Vector3f(0, 0, 2)));

    s_PoolRequests = 0;
    // In LDR the requests are for types 10, 11, 12 and 13. Failing the one with index 2 means that
    // types 10 and 11 have been obtained and stand in their slots when the path gives up.
    s_PoolFailAt = 2;
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    Run(forward);
    EXPECT_EQ(2u, forward.size());
    EXPECT_TRUE(s_PoolLive.empty()) << "both obtained textures back in the pool";
    // Giving the textures back is not enough. A slot that still pointed to a released texture
    // would have it released again when the camera stack is cleaned up, so each slot has to be
    // null.
    for (Object* slot : state.builtinTempRTs)
        EXPECT_EQ(nullptr, slot);
    loop->ReleaseContext();

    s_PoolRequests = 0;
    s_PoolFailAt = -1;
    forward.clear();
    Run(forward);
    EXPECT_TRUE(forward.empty());
    // The same scene now succeeds and the path leaves its four textures in the slots. They belong
    // to the camera from here on and go back to the pool in ReleaseStackTextures, not at the end
    // of the path.
    EXPECT_EQ(4u, s_PoolLive.size());
    for (int32_t type : {10, 11, 12, 13})
        EXPECT_NE(nullptr, state.builtinTempRTs[type]) << type;
    ReleaseStackTextures(state);
    EXPECT_TRUE(s_PoolLive.empty());
    loop->ReleaseContext();
    // The state is a local variable, so the global pointer to it has to be cleared before the test
    // returns. The provider goes back after the textures were released through it.
    SetCurrentCameraStackState(nullptr);
    SetCameraStackProvider(savedProvider);
}

TEST_F(DeferredShadingTest, DepthCopyOnlyOnTheGLDevices)
{
    ScopedRecordingDevice recording;
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool made;
    };
    // The list has both desktop GL and GLES 3 with a copy, and GLES 2, Vulkan and the null device
    // without. A device without a copy must not request a texture either, which the empty acquired
    // list confirms.
    const Case cases[] = {{kGfxRendererOpenGLCore, true}, {kGfxRendererOpenGLES3x, true}, {kGfxRendererVulkan, false},
        {kGfxRendererOpenGLES20, false}, {kGfxRendererNull, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        recording.device.SetRendererKind(c.renderer);
        log.acquired.clear();
        DeferredDepthCopy copy;
        ResolveDeferredDepth(recording.device, 2, copy);
        EXPECT_EQ(c.made, copy.made);
        EXPECT_EQ(c.made ? std::vector<int32_t>{5} : std::vector<int32_t>{}, log.acquired);
        if (c.made)
            EXPECT_STREQ("Deferred Depth", copy.texture->GetName());
    }
    recording.device.SetRendererKind(kGfxRendererNull);
}

TEST_F(DeferredShadingTest, BasePassDepthDrawsTheBasePassesOfLegacyDeferredObjectsInIndexOrder)
{
    ScopedRecordingDevice recording;
    Shader* legacy = MakeLightModePassShader(shaders, "Test/Legacy", "PREPASSBASE");
    Material* legacyMaterial = shaders.MakeMaterial(legacy, "Legacy");
    MaterialStateBlock* legacyBlock = legacyMaterial->AcquireStateBlock();
    RenderNode node = MakeLoggedNode();
    node.flags = 0;
    // Three legacy objects followed by one with only a deferred pass. The last one is there to
    // show that an index in the list is not enough to be drawn.
    for (int i = 0; i < 3; ++i)
    {
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{legacyBlock, legacyMaterial->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
    }
    AddNode(node);
    RenderLoopContext& context = MakeContext();
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // These are positions in the opaque list, deliberately out of order. The draws have to follow
    // this order, so the object at position 2 comes before the one at 0, and position 3 is skipped
    // because its shader has no legacy sub-shader.
    for (int32_t index : {2, 3, 0})
        indices.push_back(index);
    DrawLog::Get().Take();
    Object* texture = RenderBasePassDepth(context, context.opaqueObjects, indices, GetDefaultPassContext());
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("Deferred BasePassDepth", texture->GetName());
    EXPECT_EQ(std::vector<int32_t>{6}, log.acquired);
    std::vector<std::string> draws = DrawLog::Get().Take();
    ASSERT_EQ(2u, draws.size()) << "the object without a legacy sub-shader is left out";
    // A find result of 0 means that the line starts with this text. The colon belongs to the
    // searched text so that node 1, for example, cannot match a line for node 10.
    EXPECT_EQ(0u, draws[0].find("draw " + std::to_string(context.opaqueObjects[2].nodeIndex) + ":"));
    EXPECT_EQ(0u, draws[1].find("draw " + std::to_string(context.opaqueObjects[0].nodeIndex) + ":"));
    EXPECT_FALSE(recording.device.CallsStartingWith("Clear(7, 0 0 0 0, 1, 0)").empty());
    loop->ReleaseContext();
    // This block was acquired in the test itself, so TearDown does not know about it and the
    // reference has to be dropped here.
    legacyBlock->Release();
}

namespace
{
Object* s_ReflectionsTexture = nullptr;
Object* FakeReflections(DeferredShadingData&, const DeferredRenderTarget&)
{
    // Returning a texture makes the path go on to composite it, without any probe being drawn.
    // This separates the composite from the reflections stage, which has tests of its own further
    // down.
    return s_ReflectionsTexture;
}
}

TEST_F(DeferredShadingTest, ReflectionsAddOntoTheLightingTargetWithTheCameraBlend)
{
    ScopedRecordingDevice recording;
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"PROBES", "COMPOSITE"}};
    recipe.subShaderTags = {{}};
    Shader* shader = shaders.MakeShaderFromParsedForm("Test/Reflections", ParsedFormOf("Test/Reflections", recipe));
    log.reflections = shaders.MakeMaterial(shader, "Reflections");
    s_ReflectionsTexture = GetTempBufferTextureProvider().NewRenderTexture();
    log.made.push_back(s_ReflectionsTexture);
    functions.renderReflections = FakeReflections;
    // The table was already installed in SetUp, so a change to the fixture's copy has no effect
    // until it is installed again.
    SetDeferredShadingFunctions(&functions);
    AddNode(MakeLoggedNode());
    for (bool hdr : {true, false})
    {
        SCOPED_TRACE(hdr);
        log.hdr = hdr;
        GetDefaultPassContext().properties.Clear(false);
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        Run(forward);
        EXPECT_EQ(hdr ? 1.0f : 2.0f, log.reflections->GetFloat(FastPropertyName("_SrcBlend").index));
        EXPECT_EQ(hdr ? 1.0f : 0.0f, log.reflections->GetFloat(FastPropertyName("_DstBlend").index));
        EXPECT_TRUE(GetDefaultPassContext().properties.HasProperty(FastPropertyName("_CameraReflectionsTexture").index));
        loop->ReleaseContext();
    }
    // The texture is owned by log.made and deleted in TearDown, so this pointer must not be left
    // behind for a later test.
    s_ReflectionsTexture = nullptr;
}

TEST_F(DeferredShadingTest, TheDispatcherDrawsTheForwardLeftoversAfterTheDeferredStages)
{
    for (int i = 0; i < 4; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(i)));
        node.flags = 0;
        // Nodes 0 and 2 have a deferred pass, nodes 1 and 3 only a forward one. The last check
        // therefore accepts just the draws of 1 and 3 after the forward event.
        AddNode(node, i % 2 == 0);
    }
    // A lit scene: the forward objects draw their base passes.
    cull.visibleLightCount = 1;
    // Unlike MakeContext, this creates the context alone and leaves out the camera setup and the
    // object lists. The test goes in through the dispatcher, so these steps are part of what runs
    // under it.
    loop->ReleaseContext();
    CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);
    DrawLog::Get().Take();
    DoRenderLoop(*loop, 3, cull, nullptr, 0);
    std::vector<std::string> lines = DrawLog::Get().Take();
    std::vector<std::string> events;
    std::vector<std::string> afterForwardEvent;
    bool inForward = false;
    for (const std::string& line : lines)
    {
        if (line.rfind("event", 0) == 0)
        {
            events.push_back(line);
            // True from event 10 until the next event line, since every event sets the flag anew.
            // Draws in the G-buffer stage come before that event and are not collected, so a
            // deferred object drawn again as a leftover would show up here.
            inForward = line == "event 10";
        }
        else if (inForward)
            afterForwardEvent.push_back(line);
    }
    // No skybox, so no skybox events.
    EXPECT_EQ((std::vector<std::string>{"event 4", "event 5", "event 6", "event 7", "event 8", "event 9", "event 10", "event 11", "event 12",
                  "event 13", "event 16", "event 17"}),
        events);
    ASSERT_EQ(2u, afterForwardEvent.size()) << "the two objects without a deferred pass, drawn forward";
    for (const std::string& draw : afterForwardEvent)
        EXPECT_TRUE(draw.rfind("draw 1:", 0) == 0 || draw.rfind("draw 3:", 0) == 0) << draw;
    loop->ReleaseContext();
}

TEST_F(DeferredShadingTest, PreparationSplitsObjectsByShadowMaskModeAndMixedLighting)
{
    RenderNode plain = MakeLoggedNode(Vector3f(0, 0, 1));
    RenderNode lightmapped = MakeLoggedNode(Vector3f(0, 0, 2));
    lightmapped.lightmapIndex = 0;
    RenderNode keptIndex = MakeLoggedNode(Vector3f(0, 0, 3));
    keptIndex.lightmapIndex = 0xFFFE;
    RenderNode probeLit = MakeLoggedNode(Vector3f(0, 0, 4));
    probeLit.probeUsageByte = 1;
    AddNode(plain);      // 0
    AddNode(lightmapped); // 1
    AddNode(keptIndex);  // 2
    AddNode(probeLit);   // 3
    RenderNode receiver = MakeLoggedNode(Vector3f(0, 0, 5));
    receiver.flagByte = kProviderReceiveShadowsBit;
    AddNode(receiver, false); // 4: forward shader, receives shadows
    struct Case
    {
        int32_t shadowMaskMode;
        uint8_t mixedForward;
        std::vector<int32_t> forward;
    };
    // Mode 2 sends every object with a lightmap index forward, also the one with 0xFFFE. The
    // mixed-lighting flag goes by how an object is lit: the lightmapped and the probe-lit object
    // leave, while 0xFFFE stays deferred. With both set the results are merged and no object is
    // listed twice. Node 4 has no deferred pass and is forward in every case.
    const Case cases[] = {
        {0, 0, {4}},
        {1, 0, {4}},
        {2, 0, {1, 2, 4}},
        {0, 1, {1, 3, 4}},
        {2, 1, {1, 2, 3, 4}},
    };
    RenderLoopContext& context = MakeContext();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.shadowMaskMode) + " " + std::to_string(c.mixedForward));
        DeferredShadingData* data = KAVRI_NEW(DeferredShadingData, kMemTempJobAlloc)(context);
        // The list is copied, so all the cases start from the same objects although they share one
        // context.
        data->objects = context.opaqueObjects;
        // The order simply runs from 0 up. Flag i belongs to the object at order[i], so here it
        // also belongs to object i.
        for (size_t i = 0; i < data->objects.size(); ++i)
            data->order.push_back(int32_t(i));
        data->sceneLighting.flags = kSceneLightingBakedLighting;
        // The preparation job takes the distance from the data and does not ask the camera. It is
        // set well above the receiver's depth of about 5, so the receiver counts as near.
        data->shadowDistance = 100.0f;
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        data->forwardList = &forward;
        GBufferJobData* preparation = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(GetDefaultPassContext(), nullptr);
        preparation->shadowMaskMode = c.shadowMaskMode;
        preparation->mixedForward = c.mixedForward;
        // The job frees this record itself, so it has to come from the same allocator and must not
        // be touched after the call. The two records it points to stay with the test, which
        // releases them at the end of the case.
        DeferredPreparationInput* input = static_cast<DeferredPreparationInput*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(DeferredPreparationInput)));
        *input = DeferredPreparationInput{preparation, data, 0};
        PrepareDeferredObjectsJob(input);
        EXPECT_EQ(c.forward, NodeIndices(forward));
        size_t flagged = 0;
        for (uint8_t flag : data->forwardFlags)
            flagged += flag & 1;
        // Node 4 is in the forward list but not flagged, so the list is one longer than the number
        // of flags. In the case with mode 2 and mixed lighting the list has four objects and three
        // of them are flagged. Later stages cannot rely on the flag alone to know what is drawn
        // forward.
        EXPECT_EQ(c.forward.size() - 1, flagged) << "the object without a deferred pass needs no flag";
        EXPECT_EQ(1, data->receiversNear) << "a receiver inside the shadow distance went forward";
        // Every receiver inside the shadow distance counts, the forward one too.
        EXPECT_EQ(Vector3f(-0.5f, -0.5f, 4.5f), data->receiverBounds.min);
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 5.5f), data->receiverBounds.max);
        ReleaseGraphicsJobData(preparation);
        ReleaseGraphicsJobData(data);
    }
    loop->ReleaseContext();
}

TEST_F(DeferredShadingTest, ShadowMaskTargetIsClearedWhiteAndACameraThatClearsNothingKeepsDepthAndStencil)
{
    ScopedRecordingDevice recording;
    AddNode(MakeLoggedNode());
    struct Case
    {
        int32_t shadowMaskMode;
        uint32_t cameraClearFlags;
        int32_t count;
        std::vector<int32_t> acquired;
        std::vector<std::string> clears;
    };
    const Case cases[] = {
        {1, 1, 5, {10, 11, 12, 13, 16}, {"Clear(7, 1 1 1 1, 1, 0)", "Clear(7, 0 0 0 0, 1, 0)"}},
        {2, 1, 4, {10, 11, 12, 13}, {"Clear(7, 0 0 0 0, 1, 0)"}},
        {0, 4, 4, {10, 11, 12, 13}, {"Clear(1, 0 0 0 0, 1, 0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shadowMaskMode);
        camera->SetClearFlags(c.cameraClearFlags);
        log.acquired.clear();
        recording.device.ClearLog();
        RenderLoopContext& context = MakeContext();
        DeferredShadingData* data = KAVRI_NEW(DeferredShadingData, kMemTempJobAlloc)(context);
        GBufferJobData* preparation = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(GetDefaultPassContext(), nullptr);
        preparation->shadowMaskMode = c.shadowMaskMode;
        DeferredRenderTarget target;
        FakeTarget(*camera, recording.device, target);
        Object* targets[kGBufferTargetCount] = {};
        JobFence none;
        int32_t count = 0;
        // The data has no objects and no order, so nothing is drawn. Requesting, binding and
        // clearing the targets has to work for an empty scene too, and the log then contains only
        // that.
        ASSERT_TRUE(RenderGBuffer(*data, target, targets, false, none, *preparation, count, nullptr));
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.acquired, log.acquired);
        EXPECT_EQ(c.clears, recording.device.CallsStartingWith("Clear("));
        EXPECT_EQ(c.shadowMaskMode == 1, targets[kGBufferShadowMaskTarget] != nullptr);
        ReleaseGraphicsJobData(preparation);
        ReleaseGraphicsJobData(data);
        loop->ReleaseContext();
    }
}

TEST(DeferredReflectionsTest, ProbesDrawByImportanceThenLargerFirst)
{
    ReflectionProbeData lowSmall, lowLarge, high, negative;
    lowSmall.importance = 1;
    lowSmall.size = Vector3f(2, 2, 2);
    lowLarge.importance = 1;
    // By volume the two probes would be equal: 2 * 2 * 2 = 8 and |-8 * 1 * 1| = 8. The expected
    // order therefore depends on comparing the sides by their absolute value, not on their
    // product.
    lowLarge.size = Vector3f(-8, 1, 1); // the sign of a size does not make it smaller
    high.importance = 2;
    high.size = Vector3f(100, 100, 100);
    negative.importance = -1;
    negative.size = Vector3f(1, 1, 1);
    struct Case
    {
        const char* what;
        const ReflectionProbeData* a;
        const ReflectionProbeData* b;
        bool before;
    };
    // A null pointer stands for the default reflection. Against a probe of importance 1 or more it
    // comes first, against one of importance 0 or less it does not. The last case checks that
    // equal probes give false in the comparison, which a sort needs.
    const Case cases[] = {
        {"equal importance: the larger first", &lowLarge, &lowSmall, true},
        {"equal importance: the smaller after", &lowSmall, &lowLarge, false},
        {"lower importance first whatever the size", &lowSmall, &high, true},
        {"higher importance after", &high, &lowSmall, false},
        {"importance is signed", &negative, &lowSmall, true},
        {"the default reflection before probes of importance 1", nullptr, &lowLarge, true},
        {"and after probes of importance 0 or less", nullptr, &negative, false},
        {"and before those of importance 2", nullptr, &high, true},
        {"a probe is not before itself", &lowSmall, &lowSmall, false},
    };
    // Lower importance comes first because what is drawn later lies on top. A high-importance
    // probe thus covers the less important ones where they overlap, and among equals the smaller
    // probe covers the larger.
    for (const Case& c : cases)
        EXPECT_EQ(c.before, ReflectionProbeDrawsBefore(c.a, c.b)) << c.what;
}

TEST(DeferredReflectionsTest, ProbeBoxAgainstTheViewDepthRange)
{
    struct Case
    {
        const char* what;
        float depth;
        float radius;
        DeferredProbeDraw draw;
    };
    // Planes at 1 and 100.
    const Case cases[] = {
        {"reaches past both planes", 50.0f, 60.0f, kDeferredProbeQuad},
        {"wholly inside", 50.0f, 10.0f, kDeferredProbeMarkedVolume},
        {"around the camera", 0.0f, 5.0f, kDeferredProbeBackFaces},
        {"touching the near plane counts as past it", 6.0f, 5.0f, kDeferredProbeBackFaces},
        {"past the far plane only", 98.0f, 5.0f, kDeferredProbeFrontFaces},
        {"touching the far plane counts as past it", 95.0f, 5.0f, kDeferredProbeFrontFaces},
        {"behind the camera", -50.0f, 5.0f, kDeferredProbeBackFaces},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.draw, ClassifyDeferredProbe(c.depth, c.radius, 1.0f, 100.0f)) << c.what;
}

namespace
{
// One draw of the reflections stage: what was drawn, the blend of the material then, the stencil
// reference and whether the probe's back faces were drawn against a greater depth test.
struct ReflectionDraw
{
    std::string what;
    float src;
    float dst;
    std::string stencil;
    bool backFaces;
    // The vector comparison in the tests needs this. The floats are compared exactly, which is
    // fine as the blend values are small whole numbers written to the material and read back.
    bool operator==(const ReflectionDraw& o) const
    {
        return what == o.what && src == o.src && dst == o.dst && stencil == o.stencil && backFaces == o.backFaces;
    }
};
std::ostream& operator<<(std::ostream& out, const ReflectionDraw& d)
{
    // Without this, a failed comparison would print the raw bytes of the draws in place of their
    // names and blends.
    return out << d.what << " blend " << d.src << "/" << d.dst << " " << d.stencil << (d.backFaces ? " back faces" : "");
}
std::vector<ReflectionDraw> s_ReflectionDraws;
RecordingGfxDevice* s_ReflectionDevice = nullptr;
Material* s_ReflectionMaterial = nullptr;
// The position in the device's call list up to which earlier draws have read. Each draw looks only
// at calls made since the previous one, so a state set for one probe is not credited to the next.
size_t s_ReflectionCallMark = 0;

void RecordReflectionDraw(const std::string& what)
{
    const std::vector<std::string>& calls = s_ReflectionDevice->calls;
    // The blend is read while the stage is drawing. The stage changes these properties between the
    // default reflection, the probes and the composite, so reading them after the run would only
    // show the last pair.
    ReflectionDraw draw = {what, s_ReflectionMaterial->GetFloat(FastPropertyName("_SrcBlend").index),
        s_ReflectionMaterial->GetFloat(FastPropertyName("_DstBlend").index), "", false};
    // Applying a pass sets its own states and ends with the disabled-stencil reference; the
    // stage's overrides come after that.
    bool raster = false;
    bool depth = false;
    for (size_t i = s_ReflectionCallMark; i < calls.size(); ++i)
    {
        if (calls[i].rfind("SetStencilState", 0) == 0)
            draw.stencil = calls[i];
        // Applying a pass also sets raster and depth states, and that must not count as an
        // override. This call ends the pass's own states, so the flags start again and only what
        // the stage sets afterwards remains.
        if (calls[i].rfind("SetStencilRefWhenDisabled", 0) == 0)
            raster = depth = false;
        raster = raster || calls[i] == "SetRasterState";
        depth = depth || calls[i] == "SetDepthState";
    }
    // Drawing back faces takes both overrides: culling the front faces and testing for greater
    // depth. One of them alone would not be a correct back-face draw and is reported as a plain
    // one.
    draw.backFaces = raster && depth;
    s_ReflectionCallMark = calls.size();
    s_ReflectionDraws.push_back(draw);
}
void RecordReflectionBox(GfxDevice&, Object*, const Matrix4x4f& matrix, int32_t)
{
    // Element 14 is the z translation and element 0 the scale along x. A probe at z = 50 with
    // extent 2 and blend distance 0.5 appears as "box at 50 size 5", since 2 * (2 + 0.5) = 5.
    RecordReflectionDraw("box at " + std::to_string(int(matrix.m_Data[14])) + " size " + std::to_string(int(matrix.m_Data[0])));
}
Vector3f RecordReflectionQuad(Camera&, const Vector3f& viewport, int32_t)
{
    // Only the corner at (0, 0) records, so each quad gives one entry and two quads in a row stay
    // separate. The default reflection is followed by a quad probe, which a recorder that merges
    // neighbours would lose.
    if (viewport.x == 0.0f && viewport.y == 0.0f)
        RecordReflectionDraw("quad");
    return viewport;
}

ReflectionProbeData MakeProbe(int16_t importance, float z, float extent, float blend)
{
    ReflectionProbeData probe;
    probe.importance = importance;
    // The size used for sorting is the full edge length, twice the extent, while the bounds keep
    // the half length. The blend distance is not part of either; the stage adds it when it draws
    // the box.
    probe.size = Vector3f(2 * extent, 2 * extent, 2 * extent);
    probe.boundsCenter = Vector3f(0, 0, z);
    probe.boundsExtent = Vector3f(extent, extent, extent);
    probe.blendDistance = blend;
    return probe;
}
}

class DeferredReflectionsStageTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {{"PROBES", "COMPOSITE"}};
        recipe.subShaderTags = {{}};
        Shader* shader = shaders.MakeShaderFromParsedForm("Test/Reflections", ParsedFormOf("Test/Reflections", recipe));
        log.reflections = shaders.MakeMaterial(shader, "Reflections");
        s_ReflectionMaterial = log.reflections;
        s_ReflectionDraws.clear();
        SetLightVolumeMeshDrawFunction(RecordReflectionBox);
        SetDeferredViewportToWorldFunction(RecordReflectionQuad);
        // The path needs something to draw before the reflections stage comes into play, so each
        // test of this fixture starts with one deferred object.
        AddNode(MakeLoggedNode());
    }
    void TearDown() override
    {
        // The probe records the tests registered live on their stacks.
        ReflectionProbeManager& manager = GetReflectionProbeManager();
        // A copy, not a reference: removing a probe changes the manager's own list, and walking
        // that list during the removal would skip entries or run past its end.
        const dynamic_array<const ReflectionProbeData*> listed = manager.GetActiveProbes();
        for (const ReflectionProbeData* probe : listed)
            manager.RemoveActiveProbe(probe);
        manager.SetDefaultReflection(0, 1.0f);
        SetLightVolumeMeshDrawFunction(nullptr);
        SetDeferredViewportToWorldFunction(nullptr);
        s_ReflectionDevice = nullptr;
        s_ReflectionMaterial = nullptr;
        // The base comes last because it deletes the textures in log.made. By then the manager has
        // already been told to forget the default reflection texture, which one of the tests keeps
        // there.
        DeferredShadingTest::TearDown();
    }
    void RunOn(RecordingGfxDevice& device)
    {
        s_ReflectionDevice = &device;
        device.ClearLog();
        // The mark is an index into the call list that was just cleared, so the two are reset
        // together. A mark left from the previous run would skip the calls of the first draws.
        s_ReflectionCallMark = 0;
        s_ReflectionDraws.clear();
        DrawLog::Get().Take();
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        Run(forward);
        loop->ReleaseContext();
    }
};

TEST_F(DeferredReflectionsStageTest, DefaultReflectionThenProbesInOrderEachByItsClassThenTheComposite)
{
    ScopedRecordingDevice recording;
    // Camera at the origin looking along +z, planes 0.3 and 1000.
    const ReflectionProbeData far = MakeProbe(2, 999, 5, 0);
    const ReflectionProbeData nearCamera = MakeProbe(1, 0, 1, 0);
    const ReflectionProbeData enclosing = MakeProbe(0, 0, 2000, 1);
    const ReflectionProbeData inside = MakeProbe(1, 50, 2, 0.5f);
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    // The probes are registered in a different order from the one they are drawn in, so the
    // expected list proves that the stage sorts them by importance and size.
    for (const ReflectionProbeData* probe : {&far, &nearCamera, &enclosing, &inside})
        manager.AddActiveProbe(probe);
    Texture2D* sky = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    Object::AssignInstanceID(sky);
    // Handing the texture to log.made lets TearDown delete it along with the render textures,
    // after the manager has dropped the instance ID.
    log.made.push_back(sky);
    manager.SetDefaultReflection(sky->GetInstanceID(), 2.0f);

    for (bool hdr : {true, false})
    {
        SCOPED_TRACE(hdr);
        log.hdr = hdr;
        RunOn(recording.device);
        const std::string drawn = "SetStencilState(128)";
        const std::vector<ReflectionDraw> expected = {
            {"quad", 1, 0, drawn, false},                  // the default reflection, replacing
            {"quad", 5, 10, drawn, false},                 // importance 0 encloses the view: a quad
            {"box at 50 size 5", 5, 10, drawn, false},     // importance 1, the larger; no stencil-write shader: unmarked
            {"box at 0 size 2", 5, 10, drawn, true},       // importance 1, around the camera: back faces
            {"box at 999 size 10", 5, 10, drawn, false},   // importance 2, past the far plane
            {"quad", hdr ? 1.0f : 2.0f, hdr ? 1.0f : 0.0f, "SetStencilState(0)", false}, // the composite, stencil off
        };
        EXPECT_EQ(expected, s_ReflectionDraws);
        EXPECT_EQ(kDeferredReflectionsTextureType, log.acquired.back());
        const std::vector<std::string> events = Events();
        // Gives the position of an event in the list, or the size of the list when it is missing.
        // Events 21 and 22 enclose the reflections, and the checks place both after event 5 and
        // before event 6.
        const auto at = [&events](const char* name) { return std::find(events.begin(), events.end(), name) - events.begin(); };
        EXPECT_LT(at("event 5"), at("event 21"));
        EXPECT_LT(at("event 21"), at("event 22"));
        EXPECT_LT(at("event 22"), at("event 6"));
    }
}

TEST_F(DeferredReflectionsStageTest, WithoutDefaultReflectionOnlyProbesDrawAndWithoutTextureNothingDraws)
{
    ScopedRecordingDevice recording;
    // The blend distance is 0 to check the lower limit: the shader is expected to get 0.001 in the
    // w component, which keeps it from being zero where the shader might divide by it.
    const ReflectionProbeData inside = MakeProbe(1, 50, 2, 0);
    GetReflectionProbeManager().AddActiveProbe(&inside);
    RunOn(recording.device);
    ASSERT_EQ(2u, s_ReflectionDraws.size());
    EXPECT_EQ("box at 50 size 4", s_ReflectionDraws[0].what) << "no default quad without a default texture";
    EXPECT_EQ("quad", s_ReflectionDraws[1].what) << "the lights stage draws nothing here: the composite";
    EXPECT_EQ(0.001f, recording.device.GetBuiltinParamValues().vectors[kShaderVecSpecCube1ProbePosition].w) << "blend distance at least 0.001";

    // The scene stays the same and only the texture request fails now. The stage is then left out
    // as a whole: no probe, no composite and no event 21.
    log.failType = kDeferredReflectionsTextureType;
    RunOn(recording.device);
    EXPECT_TRUE(s_ReflectionDraws.empty()) << "no reflections texture: no probe and no composite";
    const std::vector<std::string> events = Events();
    EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "event 21"));
}

namespace
{
// A shader whose one sub-shader has a pass per light mode.
Shader* MakeLightModesShader(TestShaders& shaders, const char* name, const std::vector<const char*>& lightModes)
{
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {std::vector<std::string>(lightModes.size(), "PASS")};
    recipe.subShaderTags = {{}};
    SerializedShader parsed = ParsedFormOf(name, recipe);
    for (size_t i = 0; i < lightModes.size(); ++i)
    {
        // The light mode is written both to the tags of the pass and to those of its state. The
        // parsed form carries the tag in both places, so they are kept the same whichever one is
        // read.
        SetTestTag(parsed.m_SubShaders[0].m_Passes[i].m_State.m_Tags, "LIGHTMODE", lightModes[i]);
        SetTestTag(parsed.m_SubShaders[0].m_Passes[i].m_Tags, "LIGHTMODE", lightModes[i]);
    }
    return shaders.MakeShaderFromParsedForm(name, parsed);
}
}

class PrePassRenderLoopTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        // The legacy path draws each object twice, first with PREPASSBASE for normals and depth
        // and later with PREPASSFINAL for the lit colour. The shader needs both passes for an
        // object to go the whole way.
        Shader* legacy = MakeLightModesShader(shaders, "Test/Legacy", {"PREPASSBASE", "PREPASSFINAL"});
        legacyMaterial = shaders.MakeMaterial(legacy, "Legacy");
        legacyBlock = legacyMaterial->AcquireStateBlock();
        // This is the material the lights are drawn with, separate from the one on the objects.
        // Its two passes have no special light mode, so the stage has to choose them by index.
        log.legacy = shaders.MakeMaterial(MakeLightModesShader(shaders, "Test/LegacyLighting", {"ALWAYS", "ALWAYS"}), "Lighting");
        SetLightVolumeMeshDrawFunction(RecordLightMesh);
        SetDeferredViewportToWorldFunction(RecordQuadCorner);
    }
    void TearDown() override
    {
        SetLightVolumeMeshDrawFunction(nullptr);
        SetDeferredViewportToWorldFunction(nullptr);
        legacyBlock->Release();
        DeferredShadingTest::TearDown();
    }
    void AddLegacyNode(const RenderNode& node)
    {
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{legacyBlock, legacyMaterial->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
    }
    DeferredPathOutput RunPrePass(RecordingGfxDevice& device, dynamic_array<RenderObjectData>& forward)
    {
        // The device log, the requests, the light draws and the draw log all start empty, so a
        // test can call this again with other settings. The list of made textures goes on growing,
        // and tests look at its end.
        device.ClearLog();
        log.requests.clear();
        s_LightDraws.clear();
        DrawLog::Get().Take();
        RenderLoopContext& context = MakeContext();
        return DoPrePassRenderLoop(context, context.opaqueObjects, forward, cull);
    }
    // The draws of the objects, in order: "draw <node>" per logged line.
    static std::vector<std::string> ObjectDraws(const std::vector<std::string>& lines)
    {
        std::vector<std::string> draws;
        for (const std::string& line : lines)
            if (line.rfind("draw", 0) == 0 || line.rfind("batch", 0) == 0)
                draws.push_back(line.substr(0, line.find(':')));
        return draws;
    }

    Material* legacyMaterial = nullptr;
    MaterialStateBlock* legacyBlock = nullptr;
};

TEST_F(PrePassRenderLoopTest, StagesInOrderObjectsWithoutThePathGoForwardAndWithoutLightsTheFakeLightBuffer)
{
    ScopedRecordingDevice recording;
    // A value other than 0 makes the HDR format visible in the request strings. With 0 in both
    // cases the test could not tell whether the light buffer follows the HDR setting.
    recording.device.defaultHDRColorFormat = 9;
    RenderNode node = MakeLoggedNode(Vector3f(0, 0, 1));
    node.flags = 0;
    AddLegacyNode(node);                                   // node 0
    AddNode(MakeLoggedNode(Vector3f(0, 0, 2)), false);    // node 1: forward only
    // The node is used again with new bounds only, at z = 3 behind the first one at z = 1. This is
    // what gives the two legacy objects a defined front-to-back order.
    node.worldAABB = AABB(Vector3f(0, 0, 3), Vector3f(0.5f, 0.5f, 0.5f));
    AddLegacyNode(node);                                   // node 2
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        log.hdr = hdr;
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        RunPrePass(recording.device, forward);
        EXPECT_EQ(std::vector<int32_t>{1}, NodeIndices(forward));
        ASSERT_LE(2u, log.made.size());
        EXPECT_STREQ("Deferred NormalsSpec", log.made[log.made.size() - 2]->GetName());
        // With no light there is nothing to accumulate, so a small texture of width 16 takes the
        // place of the light buffer. Its colour format stays 0 in HDR as well, since it holds a
        // single colour.
        EXPECT_EQ((std::vector<std::string>{"7:64:0", "8:16:0"}), log.requests) << "no light: the fake buffer, always 8-bit";
        EXPECT_STREQ("Fake Light Buffer", log.made.back()->GetName());
        const std::vector<std::string> clears = recording.device.CallsStartingWith("Clear(1,");
        // The cleared value means "no light", and it depends on the encoding: 0 in HDR, 1 in LDR.
        // Clearing with the wrong one would make unlit objects fully bright or black.
        const std::string unlit = hdr ? "Clear(1, 0 0 0 0, 1, 0)" : "Clear(1, 1 1 1 1, 1, 0)";
        EXPECT_NE(clears.end(), std::find(clears.begin(), clears.end(), unlit)) << "unlit: black in HDR, white in LDR";

        const std::vector<std::string> lines = DrawLog::Get().Take();
        std::vector<std::string> events;
        for (const std::string& line : lines)
            if (line.rfind("event", 0) == 0)
                events.push_back(line);
        EXPECT_EQ((std::vector<std::string>{"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"}), events);
        // The base pass and the final pass each draw the two legacy objects front to back.
        const std::string first = "draw " + std::to_string(0);
        const std::string second = "draw " + std::to_string(2);
        // Nodes 0 and 2 appear once for the base pass and once for the final pass. Node 1 has
        // neither pass and is missing here because it went to the forward list.
        EXPECT_EQ((std::vector<std::string>{first, second, first, second}), ObjectDraws(lines));
        loop->ReleaseContext();
    }
}

TEST_F(PrePassRenderLoopTest, LightBufferFormatFollowsHDRTheMainLightDrawsLastAndLightPassesTestTheBaseStencil)
{
    ScopedRecordingDevice recording;
    recording.device.defaultHDRColorFormat = 9;
    RenderNode node = MakeLoggedNode(Vector3f(0, 0, 1));
    node.flags = 0;
    AddLegacyNode(node);
    VisibleLightList& lights = cull.lightCulling.visibleLights;
    VisibleLightEntry& main = AddLight(lights);
    main.lightData->m_Type = 1;
    VisibleLightEntry& mixed = AddLight(lights);
    mixed.lightData->m_Type = 2;
    mixed.lightData->m_ShaderData.position = Vector4f(5, 0, 0, 1);
    // Usage 1 makes this a mixed light. It must leave out lightmapped pixels, so its draw tests
    // for 0xC0 = 192, while the realtime point light and the main light test for 0x80 = 128.
    mixed.lightmapUsage = 1;
    mixed.intersectsNearPlane = 1;
    mixed.cullingMask = ~(1u << 4);
    VisibleLightEntry& point = AddLight(lights);
    point.lightData->m_Type = 2;
    point.lightData->m_ShaderData.position = Vector4f(7, 0, 0, 1);
    point.intersectsNearPlane = 1;
    lights.mainLightPresent = 1;
    lights.directionalCount = 1;
    lights.onScreenPointCount = 2;
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        log.hdr = hdr;
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        RunPrePass(recording.device, forward);
        // Only one request for type 8 although three lights are drawn: the buffer is made for the
        // first light and kept for the rest. Its format is 9 in HDR and 0 in LDR.
        EXPECT_EQ((std::vector<std::string>{"7:64:0", std::string("8:64:") + (hdr ? "9" : "0")}), log.requests)
            << "the first light makes the buffer, the others reuse it";
        EXPECT_STREQ("Light Buffer", log.made.back()->GetName());
        EXPECT_EQ((std::vector<std::string>{"volume 5", "volume 7", "quad"}), s_LightDraws) << "the main light last";

        const std::vector<std::string>& calls = recording.device.calls;
        const std::string clear = hdr ? "Clear(1, 0 0 0 0, 1, 0)" : "Clear(1, 1 1 1 1, 1, 0)";
        // The search for stencil references starts at the clear of the light buffer. The base pass
        // sets references of its own before that, which would otherwise be taken for those of the
        // lights.
        const auto made = std::find(calls.begin(), calls.end(), clear);
        ASSERT_NE(calls.end(), made) << "the light buffer is cleared colour only";
        std::vector<std::string> refs;
        for (auto at = made; at != calls.end(); ++at)
            if (at->rfind("SetStencilState", 0) == 0 && *at != "SetStencilState(0)")
                refs.push_back(*at);
        // The mixed light only lights pixels without a static lightmap (0xC0); the layer it
        // excludes has no object here, so its bit stays in the read mask only.
        EXPECT_EQ((std::vector<std::string>{"SetStencilState(192)", "SetStencilState(128)", "SetStencilState(128)"}),
            std::vector<std::string>(refs.begin(), refs.begin() + std::min<size_t>(refs.size(), 3)));
        loop->ReleaseContext();
    }
}

TEST_F(PrePassRenderLoopTest, FailedTextureRequestsFallBackWithoutTouchingTheMissingTexture)
{
    ScopedRecordingDevice recording;
    RenderNode node = MakeLoggedNode(Vector3f(0, 0, 1));
    node.flags = 0;
    AddLegacyNode(node);
    AddNode(MakeLoggedNode(Vector3f(0, 0, 2)), false);
    AddLight(cull.lightCulling.visibleLights).lightData->m_Type = 1;
    cull.lightCulling.visibleLights.mainLightPresent = 1;
    cull.lightCulling.visibleLights.directionalCount = 1;

    // Without the normals texture nothing draws on this path: every object goes forward.
    log.failType = kPrePassNormalsTextureType;
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    RunPrePass(recording.device, forward);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), NodeIndices(forward));
    EXPECT_TRUE(ObjectDraws(DrawLog::Get().Take()).empty());
    EXPECT_TRUE(s_LightDraws.empty());
    loop->ReleaseContext();

    // Without a light buffer the lights are left out and the final pass reads the built-in fallback.
    log.failType = kPrePassLightBufferTextureType;
    forward.clear();
    RunPrePass(recording.device, forward);
    EXPECT_EQ(std::vector<int32_t>{1}, NodeIndices(forward));
    EXPECT_TRUE(s_LightDraws.empty());
    EXPECT_EQ((std::vector<std::string>{"draw 0", "draw 0"}), ObjectDraws(DrawLog::Get().Take())) << "base and final pass";
    loop->ReleaseContext();
}

class CameraMotionVectorsTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        functions.depthTextureMode = FakeDepthTextureMode;
        SetDeferredShadingFunctions(&functions);
        // Bit 1 asks for depth and bit 4 for motion vectors, together 5. The stage runs only with
        // both, which the test with single bits checks.
        log.depthTextureMode = 5;
        // The built-in motion shader has to have three passes, the first for objects. The test for
        // the switched-off stage shows that two passes, or three without a MOTIONVECTORS pass, are
        // not accepted.
        log.motion = shaders.MakeMaterial(MakeLightModesShader(shaders, "Test/Motion", {"MOTIONVECTORS", "ALWAYS", "ALWAYS"}), "Motion");
        // An object material that brings its own motion-vector pass. Such objects are drawn even
        // when they stand still, because the shader may move vertices by itself.
        ownMotionMaterial = shaders.MakeMaterial(MakeLightModesShader(shaders, "Test/OwnMotion", {"FORWARDBASE", "MOTIONVECTORS"}), "Own");
        ownMotionBlock = ownMotionMaterial->AcquireStateBlock();
        SetDeferredViewportToWorldFunction(RecordQuadCorner);
    }
    void TearDown() override
    {
        SetDeferredViewportToWorldFunction(nullptr);
        ownMotionBlock->Release();
        DeferredShadingTest::TearDown();
    }
    void AddMovingNode(int32_t mode, float moved, bool lastPosition, bool ownPass)
    {
        // The depth follows from the number of nodes added so far, so every node gets its own
        // distance and the sorting does not have to fall back on equal keys.
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(providers.size() + 1)));
        node.flags = 0;
        node.flagByte = uint8_t(mode << kProviderMotionVectorsShift);
        node.previousWorldMatrix = node.worldMatrix;
        // Only the x translation differs between the two matrices, so the value is the distance
        // the object moved since the last frame. A value of 0 gives two equal matrices.
        node.previousWorldMatrix.m_Data[12] += moved;
        if (lastPosition)
        {
            node.motionFlags = kRenderNodeHasLastPositionData;
            // Objects with last-position data are drawn through their own callback. It logs
            // "other" in place of "draw", which lets a test see which of the two ways was taken.
            node.callbacks.drawMotionVectors = LogOtherNodeDraw;
        }
        providers.push_back(std::make_unique<TemplateNodeProvider>(node,
            std::vector<RenderNodeMaterial>{ownPass ? RenderNodeMaterial{ownMotionBlock, ownMotionMaterial->GetInstanceID()}
                                                    : RenderNodeMaterial{deferredBlock, deferredMaterial->GetInstanceID()}}));
        AddRenderNodeImmediate(providers.back().get(), *cull.sharedSceneData->queue);
    }
    void RunMotionVectors(RecordingGfxDevice& device)
    {
        device.ClearLog();
        log.requests.clear();
        log.depthFormats.clear();
        DrawLog::Get().Take();
        RenderCameraMotionVectors(MakeContext());
    }

    Material* ownMotionMaterial = nullptr;
    MaterialStateBlock* ownMotionBlock = nullptr;
};

TEST_F(CameraMotionVectorsTest, ObjectsDrawnByModeStaticThresholdOwnPassAndLastPositionData)
{
    ScopedRecordingDevice recording;
    struct Case
    {
        const char* what;
        int32_t mode;
        float moved;
        bool lastPosition;
        bool ownPass;
        const char* drawn;
    };
    // Mode 0 turns object motion off, even with last positions. Mode 1 draws an object when it
    // moved noticeably, has last positions or has its own pass; a move of 0.5e-5 is below the
    // threshold and one of 1e-3 above it. Mode 2 draws a static object too, so that it overwrites
    // the camera's motion.
    const Case cases[] = {
        {"camera motion only, moved", 0, 1.0f, false, false, nullptr},
        {"per object, static", 1, 0.0f, false, false, nullptr},
        {"per object, moved within 1e-5", 1, 0.5e-5f, false, false, nullptr},
        {"per object, moved", 1, 1e-3f, false, false, "draw"},
        {"no motion forced, static", 2, 0.0f, false, false, "draw"},
        {"last positions, static: the renderer draws itself", 1, 0.0f, true, false, "other"},
        {"last positions, camera motion only", 0, 0.0f, true, false, nullptr},
        {"own motion-vector pass, static", 1, 0.0f, false, true, "draw"},
    };
    // The cases are added in table order, so the node index equals the case index. The expected
    // lines are built from that: case 3 has to appear as "draw 3" and case 5 as "other 5".
    for (const Case& c : cases)
        AddMovingNode(c.mode, c.moved, c.lastPosition, c.ownPass);
    RunMotionVectors(recording.device);
    std::vector<std::string> expected;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        if (cases[i].drawn != nullptr)
            expected.push_back(std::string(cases[i].drawn) + " " + std::to_string(i));
    std::vector<std::string> drawn;
    for (const std::string& line : DrawLog::Get().Take())
        drawn.push_back(line.substr(0, line.find(':')));
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, drawn);
    loop->ReleaseContext();
}

TEST_F(CameraMotionVectorsTest, CameraPassDepthByTargetSamplesMatricesAndThisFrameKept)
{
    ScopedRecordingDevice recording;
    Matrix4x4f previous = Matrix4x4f::identity;
    // An offset of 3 marks this matrix. It is set as the current one and then stored as the
    // previous one, and it has to reach the shader as _PreviousVP unchanged in each case.
    previous.m_Data[12] = 3.0f;
    camera->SetCurrentViewProjection(previous);
    camera->StorePreviousViewProjection();
    Matrix4x4f projection = camera->GetNonJitteredProjectionMatrix();
    // The expected matrix is built as the shader needs it: the projection without jitter, adjusted
    // for the device, times the view matrix. Leaving jitter in would show up as motion on a camera
    // that stands still.
    recording.device.AdjustProjectionMatrixForDevice(projection, false, !GetGraphicsCaps().usesOpenGLTextureCoords);
    Matrix4x4f expected;
    MultiplyMatrices4x4(projection, camera->GetWorldToCameraMatrix(), expected);

    Object* target = GetTempBufferTextureProvider().NewRenderTexture();
    log.made.push_back(target);
    struct Case
    {
        const char* what;
        int32_t samples;
        int32_t depthFormat;
    };
    // Depth format 0 means that no depth buffer is requested and the target's own is shared. This
    // works only with one sample per pixel, as the motion-vector texture has a single sample and a
    // depth buffer must match it; otherwise a buffer of its own is requested.
    const Case cases[] = {
        {"no camera target: a depth buffer of its own", 0, 2},
        {"single-sampled target: its depth", 1, 0},
        {"multi-sampled target: a depth buffer of its own", 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.cameraTarget = nullptr;
        if (c.samples != 0)
        {
            RenderTextureDesc desc = GetTempBufferTextureProvider().GetRenderTextureDesc(*target);
            desc.antiAliasing = c.samples;
            GetTempBufferTextureProvider().SetRenderTextureDesc(*target, desc);
            log.cameraTarget = target;
        }
        // Set to identity before each run, so the last check can only pass if the stage stored
        // this frame's matrix. Without it the value of the previous case would still be there.
        camera->SetCurrentViewProjection(Matrix4x4f::identity);
        RunMotionVectors(recording.device);
        EXPECT_EQ(std::vector<std::string>{"15:64:13"}, log.requests);
        EXPECT_EQ(std::vector<int32_t>{c.depthFormat}, log.depthFormats);
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(previous, log.motion->GetMatrix(FastPropertyName("_PreviousVP").index), 0.0f));
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(expected, log.motion->GetMatrix(FastPropertyName("_NonJitteredVP").index), 0.0f));
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(expected, camera->GetCurrentViewProjection(), 0.0f)) << "kept for the next frame";
        loop->ReleaseContext();
    }
}

TEST_F(CameraMotionVectorsTest, StageOffWithoutDepthAndMotionBitsAUsableShaderOrItsTexture)
{
    ScopedRecordingDevice recording;
    // Mode 2 is drawn even without movement, so this object would leave a line in the log in every
    // case if the stage ran.
    AddMovingNode(2, 0.0f, false, false);
    Material* twoPasses = shaders.MakeMaterial(MakeLightModesShader(shaders, "Test/TwoPasses", {"MOTIONVECTORS", "ALWAYS"}), "Two");
    Material* noMotionPass = shaders.MakeMaterial(MakeLightModesShader(shaders, "Test/NoMotion", {"ALWAYS", "ALWAYS", "ALWAYS"}), "None");
    struct Case
    {
        const char* what;
        int32_t depthTextureMode;
        Material* material;
    };
    const Case cases[] = {
        {"motion vectors without depth", 4, log.motion},
        {"depth without motion vectors", 1, log.motion},
        {"a shader of two passes", 5, twoPasses},
        {"no motion-vector pass", 5, noMotionPass},
        {"no shader", 5, nullptr},
    };
    // The loop writes the material of each case into log.motion, so the good one is kept here and
    // put back before the last part. The table took its pointers before the loop and is not
    // affected.
    Material* const usable = log.motion;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.depthTextureMode = c.depthTextureMode;
        log.motion = c.material;
        RunMotionVectors(recording.device);
        EXPECT_TRUE(log.requests.empty());
        EXPECT_TRUE(DrawLog::Get().Take().empty());
        loop->ReleaseContext();
    }
    log.motion = usable;

    // No motion-vector texture: nothing drawn and this frame's view-projection not taken.
    log.depthTextureMode = 5;
    log.failType = kMotionVectorsTextureType;
    // The offset of 9 marks the matrix kept so far. It has to survive the failed run: the stage
    // may take over this frame's matrix only after it has its texture.
    Matrix4x4f marker = Matrix4x4f::identity;
    marker.m_Data[13] = 9.0f;
    camera->SetCurrentViewProjection(marker);
    RunMotionVectors(recording.device);
    EXPECT_TRUE(DrawLog::Get().Take().empty());
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(marker, camera->GetCurrentViewProjection(), 0.0f));
    loop->ReleaseContext();
}

TEST_F(CameraMotionVectorsTest, EntriesSortBySortingWordQueueDistanceBucketBatchKeysThenIndex)
{
    AddNode(MakeLoggedNode());
    RenderNode tagged = MakeLoggedNode();
    // The two nodes differ in this word, and objects refer to them by index. It gives the sort one
    // more key that groups draws which can share a batch.
    tagged.canvasWord = 7;
    AddNode(tagged);
    RenderLoopContext& context = MakeContext();
    MotionVectorJobData* data = KAVRI_NEW(MotionVectorJobData, kMemTempJobAlloc)(context, nullptr);
    struct Key
    {
        uint32_t sortingWord;
        int16_t queue;
        float distance;
        uint32_t subMeshAndLightmap;
        int32_t node;
    };
    const Key objects[] = {
        {2, 1000, 1, 0, 0},     // 0: a later sorting word
        {1, 2000, 10, 0, 0},    // 1
        {1, 1000, 10, 0, 0},    // 2: the lower queue
        {1, 2000, 10, 5, 0},    // 3: the larger sub-mesh word first
        {1, 2000, 10.5f, 0, 0}, // 4: same distance bucket, farther first
        {1, 2000, 10, 0, 1},    // 5: the larger node word first
        {1, 2000, 10, 0, 0},    // 6: as 1, by index
        {1, 2000, 1000, 0, 0},  // 7: a farther distance bucket
    };
    for (int32_t i = 0; i < 8; ++i)
    {
        RenderObjectData object = {};
        object.sortingWord = int32_t(objects[i].sortingWord);
        object.renderQueue = objects[i].queue;
        object.sortDistance = objects[i].distance;
        object.subMeshAndLightmap = objects[i].subMeshAndLightmap;
        object.nodeIndex = objects[i].node;
        data->objects.push_back(object);
        MotionVectorDrawEntry entry = {};
        // The entries start in reverse, so object 6 stands before object 1 although their keys are
        // the same. The expected order has 1 first, which shows that the index decides and not the
        // starting position.
        entry.objectIndex = 7 - i;
        data->entries.push_back(entry);
    }
    std::sort(data->entries.begin(), data->entries.end(),
        [data](const MotionVectorDrawEntry& a, const MotionVectorDrawEntry& b) { return MotionVectorEntryLess(*data, a, b); });
    std::vector<int32_t> order;
    for (const MotionVectorDrawEntry& entry : data->entries)
        order.push_back(entry.objectIndex);
    // Reading the keys from the result: 0 is last by its sorting word and 2 first by its queue.
    // Object 7 lies in a farther bucket. Within the near bucket 3 wins by its sub-mesh word, then
    // 4 by being farther, then 5 by its node word, and 1 and 6 are left to the index.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5, 1, 6, 7, 0}), order);
    ReleaseGraphicsJobData(data);
    loop->ReleaseContext();
}

TEST_F(CameraMotionVectorsTest, DrawJobsDrawTheSameOnEveryWorkerCountAndDropTheirReferences)
{
    for (int i = 0; i < 600; ++i)
        AddMovingNode(1 + i % 2, i % 3 == 0 ? 0.0f : 1.0f, false, false);
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    std::vector<std::string> first;
    for (int workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        DestroyJobQueue();
        CreateJobQueue("Motion", "Motion Worker", workers);
        DrawLog::Get().Take();
        RenderCameraMotionVectors(MakeContext());
        GetGfxDevice()->WaitForPendingJobs();
        const std::vector<std::string> draws = DrawLog::Get().Take();
        EXPECT_EQ(500u, draws.size()) << "all but the static ones of mode 1";
        EXPECT_EQ(1, loop->GetContext()->refCount.load()) << "only the loop's reference stays";
        if (first.empty())
            first = draws;
        else
            EXPECT_EQ(first, draws);
        loop->ReleaseContext();
    }
}

namespace
{
// What each G-buffer draw saw of its device's per-object values.
struct GBufferDrawValues
{
    Vector4f shAr;
    Vector4f occlusion;
    uint32_t cube;
    Vector4f cubeDecode;
    uint32_t lightmap;
    float volumeUsed;
};
// Keyed by node index, so the order of the draws does not matter. When an object is drawn more
// than once, as in the legacy path, the values of its last draw remain.
std::map<uint32_t, GBufferDrawValues> s_GBufferDraws;

void RecordGBufferValues(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t)
{
    // The values have to be read inside the draw callback. The device holds one set that is
    // overwritten for the next object, so after the run only the last object's values could be
    // seen.
    const BuiltinShaderParamValues& values = GetGfxDevice()->GetBuiltinParamValues();
    s_GBufferDraws[nodeIndex] = {values.vectors[kShaderVecSHAr], values.vectors[kShaderVecProbesOcclusion],
        values.textures[kShaderTexSpecCube0].textureID, values.vectors[kShaderVecSpecCube0HDR], values.textures[kShaderTexLightmap].textureID,
        values.vectors[kShaderVecProbeVolumeParams].x};
}

// Nodes that use probes lie wholly at probe 0; nodes naming a reflection probe get cube 500 + its index.
bool AtFirstProbe(const RenderNode& node, ProbeInterpolation& out)
{
    // The low two bits hold the probe usage, and 0 means that the object takes no probes.
    // Returning false leaves it with the ambient probe.
    if ((node.probeUsageByte & 3) == 0)
        return false;
    out = ProbeInterpolation(0);
    out.weights[0] = 1.0f;
    return true;
}
bool OwnReflectionProbe(const RenderNode& node, const ReflectionProbeBlend&, ReflectionProbeBlend& out)
{
    if (node.probeIndices[0] < 0)
        return false;
    GetBlackReflectionProbeBlend(out);
    // The texture ID is derived from the probe index, so 4 gives 504 and 7 gives 507. This tells
    // an object's own probe apart from the black default cube and from another object's probe.
    out.probes[0].cubeTexture = 500u + uint32_t(node.probeIndices[0]);
    out.probes[0].hdrDecode = Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    return true;
}
}

TEST_F(DeferredShadingTest, GBufferDrawsSeeTheirOwnProbesLightmapsReflectionsAndVolumes)
{
    ScopedRecordingDevice recording;
    RenderSettings render;
    render.m_AmbientProbe.Clear();
    // Only the first coefficient is set, so the light is the same from all directions. The ambient
    // probe has 1 and the light probes have 3, 4, 5 and 6, so the value found in a draw tells
    // where it came from.
    render.m_AmbientProbe[0] = 1.0f;
    render.m_AmbientMode = 4;
    render.UpdateAmbientProbe();
    LightmapSettings lightmaps;
    lightmaps.m_HasBakedLighting = true;
    lightmaps.GetSharedLightingData().m_Lightmaps.push_back({77u, 78u, 79u});
    LightProbeData probes;
    for (int i = 0; i < 4; ++i)
    {
        probes.positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
        SphericalHarmonicsL2 sh;
        sh.Clear();
        sh[0] = 3.0f + float(i);
        probes.bakedCoefficients.push_back(sh);
    }
    // One cell with the four probes as its corners. The query places objects wholly at probe 0, so
    // a probe-lit object has to get exactly the 3 of that probe and no mixture.
    probes.m_Tetrahedralization.m_Tetrahedra.push_back({{0, 1, 2, 3}, {}, {}});
    lightmaps.m_LightProbeData = &probes;
    RenderSettings* savedRender = GetRenderSettings();
    LightmapSettings* savedLightmaps = GetLightmapSettings();
    SetRenderSettings(&render);
    SetLightmapSettings(&lightmaps);
    const RenderNodeProbeQueries queries = {AtFirstProbe, OwnReflectionProbe};
    SetRenderNodeProbeQueries(&queries);

    struct Case
    {
        const char* what;
        uint8_t probeUsage;
        uint16_t lightmap;
        int16_t reflectionProbe;
        int16_t volume;
        Vector4f shAr;
        uint32_t cube;
        float volumeUsed;
    };
    const uint32_t black = GetBuiltinBlackCubeTextureID();
    // Each case changes one source and keeps the others at their defaults. A lightmapped object
    // gets zero SH, as its indirect light is already in the lightmap and would otherwise be
    // counted twice.
    const Case cases[] = {
        {"plain: the ambient probe, the scene's default reflection", 0, 0xFFFF, -1, -1, FirstSHVector(1.0f), black, 0.0f},
        {"probe-lit: its cell's SH", 1, 0xFFFF, -1, -1, FirstSHVector(3.0f), black, 0.0f},
        {"lightmapped: no SH, its lightmap", 0, 0, -1, -1, FirstSHVector(0.0f), black, 0.0f},
        {"own reflection probe", 0, 0xFFFF, 4, -1, FirstSHVector(1.0f), 504u, 0.0f},
        {"proxy volume named", 0, 0xFFFF, -1, 0, FirstSHVector(1.0f), black, 1.0f},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(i + 1)));
        node.flags = 0;
        node.callbacks.draw = RecordGBufferValues;
        node.probeUsageByte = cases[i].probeUsage;
        node.lightmapIndex = cases[i].lightmap;
        node.probeIndices[0] = cases[i].reflectionProbe;
        node.lightProbeProxyVolumeIndex = cases[i].volume;
        AddNode(node);
    }
    s_GBufferDraws.clear();
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    Run(forward);
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), s_GBufferDraws.size());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const GBufferDrawValues& seen = s_GBufferDraws[uint32_t(i)];
        EXPECT_EQ(cases[i].shAr, seen.shAr);
        EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 1.0f), seen.occlusion) << "no shadow-mask target: no probe occlusion";
        EXPECT_EQ(cases[i].cube, seen.cube);
        EXPECT_EQ(cases[i].volumeUsed, seen.volumeUsed);
    }
    EXPECT_EQ(77u, s_GBufferDraws[2].lightmap);
    EXPECT_EQ(Vector4f(2.0f, 1.0f, 0.0f, 0.0f), s_GBufferDraws[3].cubeDecode);

    // With deferred reflections every object keeps the black cube without decode, its own probe or not.
    loop->ReleaseContext();
    s_GBufferDraws.clear();
    // Any material will do here; its presence is what turns deferred reflections on. The objects
    // then must not add reflections of their own, since the reflections stage adds them later, so
    // even case 3 with its own probe sees the black cube.
    log.reflections = deferredMaterial;
    forward.clear();
    Run(forward);
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), s_GBufferDraws.size());
    for (const auto& draw : s_GBufferDraws)
    {
        EXPECT_EQ(black, draw.second.cube);
        EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), draw.second.cubeDecode);
    }

    // The settings and the queries refer to local objects of this test, so the globals are set
    // back before these go out of scope.
    SetRenderNodeProbeQueries(nullptr);
    SetLightmapSettings(savedLightmaps);
    SetRenderSettings(savedRender);
    loop->ReleaseContext();
}

TEST_F(DeferredShadingTest, ForwardObjectsDepthTakesTheDepthBiasOnlyWhenTheDeviceAsksForIt)
{
    ScopedRecordingDevice recording;
    RenderNode node = MakeLoggedNode(Vector3f(0, 0, 2));
    node.flagByte = kProviderReceiveShadowsBit;
    AddNode(node, false);
    const bool saved = GetGraphicsCaps().usesDepthBiasForDepthOnlyDraws;
    for (bool biased : {false, true})
    {
        SCOPED_TRACE(biased);
        GetGraphicsCaps().usesDepthBiasForDepthOnlyDraws = biased;
        RenderLoopContext& context = MakeContext();
        recording.device.ClearLog();
        RenderForwardObjectsDepth(context, context.opaqueObjects, nullptr, nullptr, true);
        // The bias is set back to zero in both cases, and only a device that asks for it gets the
        // value 1 before that. A bias left on would shift the depth of everything drawn
        // afterwards.
        const std::vector<std::string> expected = biased ? std::vector<std::string>{"SetGlobalDepthBias(1, 0)", "SetGlobalDepthBias(0, 0)"}
                                                         : std::vector<std::string>{"SetGlobalDepthBias(0, 0)"};
        EXPECT_EQ(expected, recording.device.CallsStartingWith("SetGlobalDepthBias"));
    }
    GetGraphicsCaps().usesDepthBiasForDepthOnlyDraws = saved;
    loop->ReleaseContext();
}

namespace
{
class LoadActionDevice : public RecordingGfxDevice
{
public:
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override
    {
        // The load actions are written down and then passed on, so the recording device behaves as
        // usual. In these strings 2 stands for contents that are not loaded and 0 for loaded ones.
        loads.push_back(std::to_string(setup.colorCount) + " colour " + std::to_string(setup.colorLoadAction[0]) + " depth " +
            std::to_string(setup.depthLoadAction));
        RecordingGfxDevice::SetRenderTargetsNative(setup);
    }
    std::vector<std::string> loads;
};

class ViewportVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool IsActive() const override { return active; }
    void NotifyCameraViewport(const Rectf& rect) override { viewports.push_back(rect); }
    bool active = true;
    std::vector<Rectf> viewports;
};
}

TEST_F(DeferredShadingTest, GBufferClearsLoadNothingTheyClearAndAnActiveVRDeviceHearsTheViewport)
{
    // Installed by hand because ScopedRecordingDevice owns a plain recorder and this test needs
    // the derived class. Both device pointers are saved and put back at the end.
    LoadActionDevice device;
    GfxDevice* previous = GetGfxDevice();
    GfxDevice* previousBackend = GetBackendGfxDevice();
    SetGfxDevice(&device);
    SetBackendGfxDevice(&device);
    ViewportVRDevice vr;
    SetVRDevice(&vr);
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    AddNode(MakeLoggedNode());
    struct Case
    {
        uint32_t cameraClearFlags;
        bool vrActive;
        const char* load;
    };
    // Clear flags 4 keep the camera's depth and stencil: the depth is loaded.
    const Case cases[] = {{1, true, "4 colour 2 depth 2"}, {4, false, "4 colour 2 depth 0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cameraClearFlags);
        camera->SetClearFlags(c.cameraClearFlags);
        vr.active = c.vrActive;
        vr.viewports.clear();
        device.loads.clear();
        RenderLoopContext& context = MakeContext();
        DeferredShadingData* data = KAVRI_NEW(DeferredShadingData, kMemTempJobAlloc)(context);
        GBufferJobData* preparation = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(GetDefaultPassContext(), nullptr);
        DeferredRenderTarget target;
        FakeTarget(*camera, device, target);
        Object* targets[kGBufferTargetCount] = {};
        JobFence none;
        int32_t count = 0;
        ASSERT_TRUE(RenderGBuffer(*data, target, targets, false, none, *preparation, count, nullptr));
        ASSERT_FALSE(device.loads.empty());
        // Only the first binding is checked. That is the one at which the targets are cleared; a
        // later binding in the same run would have to load what has been written.
        EXPECT_EQ(c.load, device.loads.front());
        ASSERT_EQ(c.vrActive ? 1u : 0u, vr.viewports.size());
        if (c.vrActive)
            EXPECT_EQ(Rectf(0.25f, 0.0f, 0.5f, 1.0f), vr.viewports[0]);
        ReleaseGraphicsJobData(preparation);
        ReleaseGraphicsJobData(data);
        loop->ReleaseContext();
    }
    SetVRDevice(nullptr);
    SetBackendGfxDevice(previousBackend);
    SetGfxDevice(previous);
}

TEST_F(PrePassRenderLoopTest, BaseAndFinalPassesSeeEachObjectsProbesAndReflections)
{
    ScopedRecordingDevice recording;
    RenderSettings render;
    render.m_AmbientProbe.Clear();
    render.m_AmbientProbe[0] = 1.0f;
    render.m_AmbientMode = 4;
    render.UpdateAmbientProbe();
    RenderSettings* savedRender = GetRenderSettings();
    SetRenderSettings(&render);
    const RenderNodeProbeQueries queries = {AtFirstProbe, OwnReflectionProbe};
    SetRenderNodeProbeQueries(&queries);
    RenderNode plain = MakeLoggedNode(Vector3f(0, 0, 1));
    plain.flags = 0;
    plain.callbacks.draw = RecordGBufferValues;
    plain.probeIndices[0] = -1;
    // A copy that differs only in its bounds and its reflection probe, so any difference in the
    // recorded values comes from the probe.
    RenderNode probed = plain;
    probed.worldAABB = AABB(Vector3f(0, 0, 2), Vector3f(0.5f, 0.5f, 0.5f));
    probed.probeIndices[0] = 7;
    AddLegacyNode(plain);
    AddLegacyNode(probed);
    s_GBufferDraws.clear();
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    RunPrePass(recording.device, forward);
    ASSERT_EQ(2u, s_GBufferDraws.size());
    EXPECT_EQ(FirstSHVector(1.0f), s_GBufferDraws[0].shAr) << "the ambient probe";
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), s_GBufferDraws[0].cube) << "no default reflection: the black cube";
    EXPECT_EQ(507u, s_GBufferDraws[1].cube) << "its own probe";
    SetRenderNodeProbeQueries(nullptr);
    SetRenderSettings(savedRender);
    loop->ReleaseContext();
}

TEST_F(DeferredShadingTest, ProbeLitObjectsTakeTheirCellsOcclusionOnlyWithTheShadowMaskTarget)
{
    ScopedRecordingDevice recording;
    LightmapSettings lightmaps;
    lightmaps.m_HasBakedLighting = true;
    LightProbeData probes;
    for (int i = 0; i < 4; ++i)
    {
        probes.positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
        SphericalHarmonicsL2 sh;
        sh.Clear();
        probes.bakedCoefficients.push_back(sh);
        // The channel -1 marks an unused entry and an occlusion of 1 means not shadowed. Probe 0
        // alone puts 0.25 into channel 1, so a probe-lit object there has to see 0.25 in y and 1
        // elsewhere.
        LightProbeOcclusion occlusion = {{-1, -1, -1, -1}, {1.0f, 1.0f, 1.0f, 1.0f}, {-1, -1, -1, -1}};
        if (i == 0)
        {
            occlusion.m_OcclusionMaskChannel[0] = 1;
            occlusion.m_Occlusion[0] = 0.25f;
        }
        probes.occlusion.push_back(occlusion);
    }
    probes.m_Tetrahedralization.m_Tetrahedra.push_back({{0, 1, 2, 3}, {}, {}});
    lightmaps.m_LightProbeData = &probes;
    LightmapSettings* savedLightmaps = GetLightmapSettings();
    SetLightmapSettings(&lightmaps);
    const RenderNodeProbeQueries queries = {AtFirstProbe, OwnReflectionProbe};
    SetRenderNodeProbeQueries(&queries);
    const int32_t savedTargets = GetGraphicsCaps().maxMRTs;
    // The shadow-mask data needs the fifth target. Raising the limit keeps the path from choosing
    // the mode for devices with at most four, in which lightmapped objects would go forward.
    GetGraphicsCaps().maxMRTs = 8;

    RenderNode plain = MakeLoggedNode(Vector3f(0, 0, 1));
    plain.flags = 0;
    plain.callbacks.draw = RecordGBufferValues;
    plain.probeIndices[0] = -1;
    RenderNode probeLit = plain;
    probeLit.worldAABB = AABB(Vector3f(0, 0, 2), Vector3f(0.5f, 0.5f, 0.5f));
    probeLit.probeUsageByte = 1;
    AddNode(plain);
    AddNode(probeLit);
    VisibleLightList& lights = cull.lightCulling.visibleLights;
    AddLight(lights);
    for (uint8_t mixed : {0, 1})
    {
        SCOPED_TRACE(int(mixed));
        // The same scene is drawn without and with a mixed light. Without it no shadow-mask target
        // is bound and the occlusion has to stay at 1 even for the probe-lit object, as nothing
        // could store it.
        lights.directionalMixedLight = mixed;
        s_GBufferDraws.clear();
        dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
        Run(forward);
        ASSERT_EQ(2u, s_GBufferDraws.size());
        EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 1.0f), s_GBufferDraws[0].occlusion) << "not lit by probes";
        EXPECT_EQ(mixed != 0 ? Vector4f(1.0f, 0.25f, 1.0f, 1.0f) : Vector4f(1.0f, 1.0f, 1.0f, 1.0f), s_GBufferDraws[1].occlusion);
        loop->ReleaseContext();
    }
    GetGraphicsCaps().maxMRTs = savedTargets;
    SetRenderNodeProbeQueries(nullptr);
    SetLightmapSettings(savedLightmaps);
}

TEST_F(DeferredShadingTest, GBufferDrawsTakeTheProbeValuesTheirRenderersFillIn)
{
    ScopedRecordingDevice recording;
    ProbeCellScene scene(true);
    scene.lightmaps.m_HasBakedLighting = true;
    const int32_t savedTargets = GetGraphicsCaps().maxMRTs;
    GetGraphicsCaps().maxMRTs = 8;
    Transform* anchor = objects.MakeGameObject("anchor")->GetTransform();
    // The anchor lies away from the bounds of the object that uses it. That case has to give
    // 18.75, while an object with the same bounds but no anchor gives 20, so the two cannot be
    // confused.
    anchor->SetLocalPosition(Vector3f(2.0f, 1.0f, 0.5f));

    const Vector4f& probeDecode = scene.probe.hdrDecode;
    // The SH value and the occlusion of a blended case come from the same probe weights: 25 goes
    // with 0.5, 18.75 with 0.375 and 20 with 0.4, a ratio of 50 each time. Objects that are not
    // sampled keep the ambient 1 and full occlusion.
    const ProbeValuesCase cases[] = {
        {"probes off: the ambient probe and the default reflection", 0, 0, scene.inCell, false, 1.0f, scene.defaultDecode, 1.0f},
        {"blend: the cell at the bounds centre, the probe around it", 1, 1, scene.inCell, false, 25.0f, probeDecode, 0.5f},
        {"blend at the anchor", 1, 1, scene.outside, true, 18.75f, probeDecode, 0.375f},
        {"proxy volume without a volume blends", 2, 1, scene.inCell, false, 25.0f, probeDecode, 0.5f},
        {"custom coefficients: not sampled", 3, 0, scene.inCell, false, 1.0f, scene.defaultDecode, 1.0f},
        // By symmetry a third of each of the three hull probes it faces.
        {"outside the hull and every probe: the outer cell of probes 0, 1 and 2", 1, 1, scene.outside, false, 20.0f, scene.defaultDecode, 0.4f},
    };
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    AddProbeFilledNodes(cases, count, RecordGBufferValues, RenderNodeMaterial{deferredBlock, deferredMaterial->GetInstanceID()}, *anchor,
        providers, *cull.sharedSceneData->queue);
    AddLight(cull.lightCulling.visibleLights);
    cull.lightCulling.visibleLights.directionalMixedLight = 1;
    s_GBufferDraws.clear();
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    Run(forward);
    ASSERT_EQ(count, s_GBufferDraws.size());
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const GBufferDrawValues& seen = s_GBufferDraws[uint32_t(i)];
        ExpectFirstSHVector(cases[i].sh, seen.shAr);
        // Only the y channel carries occlusion in this scene, so x has to stay at 1. The small
        // tolerances allow for rounding in the interpolation weights, while the decode values are
        // copied and compared exactly.
        EXPECT_NEAR(1.0f, seen.occlusion.x, 1e-6f);
        EXPECT_NEAR(cases[i].occlusion, seen.occlusion.y, 1e-5f);
        EXPECT_EQ(cases[i].decode, seen.cubeDecode);
    }

    GetGraphicsCaps().maxMRTs = savedTargets;
    loop->ReleaseContext();
}

// Drawing a shadow map on the recording device: a point light's six faces cleared to white with
// the light events around them, the cascade atlas tiles of two and four cascades, the caster draws
// in key order, one caster job even without casters, and the record's references dropped once.
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/BillboardCameraParams.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One entry of the recorded event log: a light event together with the OR of the mask bits of the
// buffers that ran for it.
struct LightEvent
{
    int32_t event;
    uint32_t mask;
    bool operator==(const LightEvent& o) const { return event == o.event && mask == o.mask; }
};
// The light's command buffers: at each light event one buffer per mask bit (0..10), so the buffers
// an event runs spell out its mask.
constexpr int32_t kMaskBits = 11;
// RecordLightBuffer is a plain function and has no fixture to reach, so it writes through these
// pointers. SetUp points them at the fixture's members and TearDown nulls them.
std::vector<LightEvent>* s_Events = nullptr;
// The single mask bit each set-up buffer was registered with, found by the buffer's address.
std::map<const RenderingCommandBuffer*, uint32_t>* s_BufferBits = nullptr;
// The instance id handed to the most recent buffer run, overwritten by each one.
int32_t s_EventInstanceID = 0;
// The billboard camera values each shadow-map pass starts with (one buffer runs per pass).
std::vector<Vector4f>* s_BillboardParams = nullptr;
// Per shadow-map pass: whether the view-projection the casters read is the pass's projection
// times its view.
std::vector<bool>* s_ViewProjectionsMatch = nullptr;
// Takes the place of executing a buffer: it logs which event ran it and with which bit. A bit
// joins the last entry when the event is the same and that entry holds no higher bit. Bits 1, 2
// and 4 of one event thus become mask 7, and a following bit 1 of the same event starts a new
// entry, because 7 has bits above it. This relies on an event running its buffers in ascending bit
// order.
void RecordLightBuffer(RenderingCommandBuffer* buffer, int32_t lightEvent, ShaderPassState&, RenderNodeQueue*, int32_t instanceID)
{
    // Throws for a buffer that SetUp did not register, so a foreign buffer cannot go unnoticed.
    const uint32_t bit = s_BufferBits->at(buffer);
    if (s_BillboardParams != nullptr && lightEvent == kLightEventBeforeShadowMapPass)
        s_BillboardParams->push_back(GetGfxDevice()->GetBuiltinParamValues().vectors[kShaderVecBillboardCameraParams]);
    if (s_ViewProjectionsMatch != nullptr && lightEvent == kLightEventBeforeShadowMapPass)
    {
        // Read while the pass event runs, after the pass has set its matrices and before its
        // casters draw, so these are the values the casters will see.
        const Matrix4x4f* matrices = GetGfxDevice()->GetBuiltinParamValues().matrices;
        Matrix4x4f expected;
        MultiplyMatrices4x4Scalar(matrices[kShaderMatGlMatrixProjection], matrices[kShaderMatMatrixV], expected);
        bool same = true;
        // The absolute tolerance absorbs float rounding between the two ways of multiplying. A NaN
        // element compares false and counts as a mismatch.
        for (int32_t e = 0; e < 16; ++e)
            same = same && std::fabs(expected[e] - matrices[kShaderMatMatrixVP][e]) <= 1e-5f;
        s_ViewProjectionsMatch->push_back(same);
    }
    s_EventInstanceID = instanceID;
    // Buffers of one event run one after the other: they make up one entry.
    if (!s_Events->empty() && s_Events->back().event == lightEvent && (s_Events->back().mask & ~((bit << 1) - 1)) == 0)
        s_Events->back().mask |= bit;
    else
        s_Events->push_back(LightEvent{lightEvent, bit});
}

// A perspective camera at the origin looking down -Z.
ShadowCullingContext MakeCulling()
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context, false, 40.0f);
    // The expected map sizes in the prepare test depend on this 256-pixel rectangle.
    context.pixelRectWidth = context.pixelRectHeight = 256;
    return context;
}

// Gives each test a recording device, a light with one buffer per mask bit at each light event,
// and room for one shadow-map record in `data`. A test that makes several records has to release
// the current one and null `data` before the next MakeRecord, since TearDown releases only the
// record still held there.
class ShadowRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the client and the backend device are replaced, so calls made through either one
        // end up in the same log.
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
        GraphicsCaps& caps = device.EditCaps();
        caps.hasRenderToCubemap = true;
        caps.hasNativeShadowMap = true;
        // With every format reported as supported, the format choice depends on the light type and
        // the two capabilities above, not on a missing format.
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        s_Events = &events;
        s_BufferBits = &bufferBits;
        // Made for its instance id, which the light copies as its owner and which the buffers are
        // later run with.
        component = objects.Make<LightComponent>();
        // Throws away draws logged by earlier tests, as the log is shared by the whole process.
        DrawLog::Get().Take();
        light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        light->m_OwnerInstanceID = component->GetInstanceID();
        // Counts through the event numbers from the first to the last, so events that shadow
        // drawing does not raise get buffers too and would show up in the log if they ran. With
        // the numbers the tests expect, 0 to 5, this makes 66 buffers.
        for (int32_t lightEvent = kLightEventBeforeShadowMap; lightEvent <= kLightEventAfterShadowMapPass; ++lightEvent)
            for (int32_t bit = 0; bit < kMaskBits; ++bit)
            {
                RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemTempAlloc);
                // The fixture keeps the creation reference until TearDown; the light holds its
                // own.
                buffers.push_back(buffer);
                bufferBits[buffer] = 1u << bit;
                // Filter mask and recorded bit are the same value, so an event raised with mask 5
                // runs the buffers of bits 1 and 4 and is logged as 5.
                light->AddCommandBuffer(lightEvent, buffer, 1u << bit);
            }
        SetCommandBufferExecuteProvider(RecordLightBuffer);
        light->m_Range = 20.0f;
        light->m_SpotCotangent = 1.0f;
        light->m_Shadows.m_Type = 1;
        light->m_Shadows.m_Bias = 0.05f;
        light->m_Shadows.m_NormalBias = 0.4f;
        light->m_Shadows.m_NearPlane = 0.2f;
        // The light looks mostly downwards. The axes come from crossing world up with z, which
        // works only while z is not parallel to up; otherwise x would have no length to normalize.
        const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
        const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
        light->m_LightToWorld.SetPositionAndAxes(Vector3f(1, 8, -5), x, Cross(z, x), z);
        // Has to follow the line above, because it inverts the matrix just built.
        Matrix4x4f::Invert(light->m_LightToWorld, light->m_WorldToLight);
    }
    void TearDown() override
    {
        if (data != nullptr)
        {
            // The queued nodes go first, while the record, the providers and the state blocks they
            // were made from are all still alive.
            data->queue->Clear();
            ReleaseShadowMapJobData(data);
        }
        // Returns the references MakeRecord acquired, once no queue holds nodes that use the
        // blocks.
        for (MaterialStateBlock* block : blocks)
            block->Release();
        // Checked after the record is gone, since the record holds a reference of its own until
        // then. A count of 2 means it leaked, a count of 0 that it was dropped twice.
        EXPECT_EQ(1, light->GetRefCount()) << "the record's light reference is dropped once";
        light->Release();
        // Removed before the static pointers are nulled, as the recorder dereferences them without
        // a check. It also removes the real execution that one test installs.
        SetCommandBufferExecuteProvider(nullptr);
        for (RenderingCommandBuffer* buffer : buffers)
            buffer->Release();
        s_Events = nullptr;
        s_BufferBits = nullptr;
        // The maps made on this device leave the pool with it.
        GetTempBufferManager().DestroyAll();
        // The devices go back only after the pool is emptied, so that its maps are destroyed on
        // the device that made them.
        SetBackendGfxDevice(previousBackend);
        SetGfxDevice(previous);
        DrawLog::Get().Take();
    }

    // A record as the set-up leaves it, its casters in the queue; the job is run in place.
    void MakeRecord(int32_t type, int32_t cascades, int32_t size, const std::vector<Vector3f>& casters)
    {
        // The type is set before the record is created from the light. Everything else the record
        // needs is then filled in by hand, so the drawing can be tested without PrepareShadowMap.
        light->m_Type = type;
        const BoundsMinMax receivers(Vector3f(-30, -1, -60), Vector3f(30, 1, 0));
        data = CreateShadowMapJobData(light, MakeCulling(), &receivers);
        ShadowQualityValues quality = {};
        quality.shadowCascades = cascades;
        quality.shadowCascade2Split = 0.3f;
        quality.shadowCascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
        // Only a directional light is split. The near and far distances are 0.3 and 40, the far
        // one matching the distance given to the culling context.
        const ShadowSplits splits = ComputeShadowSplits(type == kLightDirectional, quality, 0.3f, 40.0f);
        data->cascadeCount = splits.cascadeCount;
        // Both arrays are copied with all their slots, not just the ones the cascade count uses.
        std::copy(splits.distances, splits.distances + kShadowSplitSlots, data->splitDistances);
        std::copy(splits.fractions, splits.fractions + kShadowSplitSlots, data->splitFractions);
        data->shadowProjection = 1;
        data->cameraProjection = data->culling.projection;
        data->width = size;
        // Two cascades lie side by side, so the atlas is half as high and its tiles stay square:
        // size 256 gives a 256 by 128 map with two 128 by 128 tiles. Four cascades use two rows,
        // giving 128 by 128 tiles in a 256 by 256 map.
        data->height = cascades == 2 ? size / 2 : size;
        data->atlasColumns = cascades >= 2 ? 2 : 1;
        data->atlasRows = cascades == 4 ? 2 : 1;
        data->tileWidth = data->width / data->atlasColumns;
        data->tileHeight = data->height / data->atlasRows;
        bool cube = false;
        // The call also decides, through its last argument, whether the map is a cube.
        data->textureFormat = ChooseShadowMapFormat(type, GetShadowCapabilities(), cube);
        data->cube = cube ? 1 : 0;
        if (!casters.empty())
        {
            // The number of blocks made so far is part of the name, so repeated calls in one test
            // get distinct shaders.
            Shader* shader = MakeRenderLoopTestShader(shaders, ("Test/Caster" + std::to_string(blocks.size())).c_str());
            // Kept for the casters added here and by later AddCaster calls, and released in
            // TearDown.
            blocks.push_back(shaders.MakeMaterial(shader)->AcquireStateBlock());
        }
        for (const Vector3f& position : casters)
            AddCaster(MakeLoggedNode(position));
        // Runs on the calling thread, so the record's caster lists are filled when MakeRecord
        // returns. Casters added afterwards need another run.
        ShadowJob(data);
    }
    // Uses the newest state block, so MakeRecord must have been called with at least one caster
    // before; with no block, back() would be undefined.
    void AddCaster(const RenderNode& node)
    {
        // Each provider is allocated on its own, so the pointer given to the queue stays valid
        // when the vector grows.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{blocks.back(), 1}}));
        AddRenderNodeImmediate(providers.back().get(), *data->queue);
    }
    // Renders the record once into a fresh call log and gives the map straight back to the pool.
    // The returned pointer therefore only tells whether a map was made; a test that wants to
    // inspect the map calls RenderShadowMap itself.
    Object* Render()
    {
        device.ClearLog();
        Object* map = RenderShadowMap(*data, state, 0);
        EXPECT_NE(nullptr, map);
        EXPECT_EQ(1, data->refCount.load()) << "every caster job dropped its reference";
        GetTempBufferManager().ReleaseTempBuffer(map);
        return map;
    }
    int32_t Count(const char* prefix) { return int32_t(device.CallsStartingWith(prefix).size()); }

    // Members are initialized in declaration order, so the devices in use are read before the
    // recording device below is constructed.
    GfxDevice* previous = GetGfxDevice();
    GfxDevice* previousBackend = GetBackendGfxDevice();
    RecordingGfxDevice device;
    std::vector<LightEvent> events;
    SceneObjects objects;
    LightComponent* component = nullptr;
    std::vector<RenderingCommandBuffer*> buffers;
    std::map<const RenderingCommandBuffer*, uint32_t> bufferBits;
    SharedLightData* light = nullptr;
    // Owned by the fixture while not null.
    ShadowMapJobData* data = nullptr;
    ShaderPassState state;
    TestShaders shaders;
    std::vector<MaterialStateBlock*> blocks;
    // Declared to outlive the tests' queues: the nodes were added from these providers.
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};
}

// A light event runs the light record's own buffers whose flag word shares a bit with the event's
// mask (the set-up's buffers are empty: they draw nothing).
TEST_F(ShadowRenderingTest, ALightEventRunsTheRecordsBuffersOfItsMask)
{
    // Replaces the recorder with real execution, so that a buffer's commands reach the device.
    InstallCommandBufferEventExecution();
    RenderingCommandBuffer* spot = RenderingCommandBuffer::Create(kMemTempAlloc);
    // The odd viewport size serves as a marker: seeing it in the log shows that this buffer ran.
    spot->AddSetViewport(0, 0, 4, 4);
    RenderingCommandBuffer* cascades = RenderingCommandBuffer::Create(kMemTempAlloc);
    cascades->AddSetViewport(0, 0, 9, 9);
    ASSERT_TRUE(light->AddCommandBuffer(kLightEventBeforeShadowMap, spot, kShadowMaskSpot));
    ASSERT_TRUE(light->AddCommandBuffer(kLightEventBeforeShadowMap, cascades, kShadowMaskAllCascades));
    // The light took its own references, so the buffers are still alive when the events run.
    spot->Release();
    cascades->Release();
    device.ClearLog();
    RunShadowLightEvent(*light, kLightEventBeforeShadowMap, kShadowMaskSpot, state, nullptr);
    // Neither marked buffer was added to this event, so it must not add a second viewport to the
    // log.
    RunShadowLightEvent(*light, kLightEventAfterShadowMap, kShadowMaskSpot, state, nullptr);
    const std::vector<std::string> expected = {"SetViewport(0, 0, 4, 4)"};
    std::vector<std::string> viewports;
    for (const std::string& call : device.calls)
        if (call.rfind("SetViewport", 0) == 0)
            viewports.push_back(call);
    EXPECT_EQ(expected, viewports);
    light->ClearCommandBuffers();
}

TEST_F(ShadowRenderingTest, PointLightDrawsSixFacesEachClearedToWhite)
{
    MakeRecord(kLightPoint, 1, 64, {});
    Render();
    const std::vector<std::string> targets = device.CallsStartingWith("SetRenderTargetsNative");
    const std::vector<std::string> clears = device.CallsStartingWith("Clear(");
    ASSERT_EQ(6u, targets.size());
    ASSERT_EQ(6u, clears.size());
    for (int32_t f = 0; f < 6; ++f)
    {
        // The third argument is the face, so the faces are bound in order from 0 to 5.
        EXPECT_EQ("SetRenderTargetsNative(1, 0, " + std::to_string(f) + ", 0)", targets[size_t(f)]);
        EXPECT_EQ("Clear(7, 1 1 1 1, 1, 0)", clears[size_t(f)]);
    }
    // The events around the whole map carry the bits of all six faces: 1 + 2 + 4 + 8 + 16 + 32 =
    // 63.
    std::vector<LightEvent> expected = {{0, 63}};
    for (uint32_t f = 0; f < 6; ++f)
    {
        // Each face's pass carries its own bit alone; face 3 gives mask 8 before and after its
        // casters.
        expected.push_back({4, 1u << f});
        expected.push_back({5, 1u << f});
    }
    expected.push_back({1, 63});
    EXPECT_EQ(expected, events);
    EXPECT_EQ(component->GetInstanceID(), s_EventInstanceID) << "the buffers run with the light's id";
    // Culling is inverted once around the six faces, not per face, and is back to normal at the
    // end.
    EXPECT_EQ(std::vector<std::string>({"SetInvertCulling(1)", "SetInvertCulling(0)"}), device.CallsStartingWith("SetInvertCulling"));
    // No casters: still one caster job per face, which draws nothing.
    EXPECT_EQ(6, Count("SetGlobalDepthBias(1, 1)"));
    EXPECT_TRUE(DrawLog::Get().Take().empty());
}

TEST_F(ShadowRenderingTest, CascadesDrawIntoTheirAtlasTiles)
{
    struct Case
    {
        int32_t cascades;
        std::vector<std::string> viewports;
    };
    // The whole map's first, set with its binding so that the clear covers it on every device.
    const Case cases[] = {
        {1, {"SetViewport(0, 0, 256, 256)", "SetViewport(0, 0, 256, 256)"}},
        {2, {"SetViewport(0, 0, 256, 128)", "SetViewport(0, 0, 128, 128)", "SetViewport(128, 0, 128, 128)"}},
        {4, {"SetViewport(0, 0, 256, 256)", "SetViewport(0, 0, 128, 128)", "SetViewport(128, 0, 128, 128)",
                "SetViewport(0, 128, 128, 128)", "SetViewport(128, 128, 128, 128)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cascades);
        std::vector<Vector3f> casters;
        // Spreads the casters in depth from z = -2 to z = -35, within the 40-unit view, so that
        // near and far cascades both have something to draw.
        for (int32_t i = 0; i < 12; ++i)
            casters.push_back(Vector3f(float(i % 5) - 2.0f, 0.5f, -2.0f - 3.0f * float(i)));
        MakeRecord(kLightDirectional, c.cascades, 256, casters);
        // Starts the event log afresh for this case; the fixture's log otherwise keeps growing
        // over the loop.
        events.clear();
        Render();
        EXPECT_EQ(c.viewports, device.CallsStartingWith("SetViewport"));
        // 960 is 64 + 128 + 256 + 512, the bits of all four cascades. The whole-map events carry
        // it even when the map has one or two cascades.
        std::vector<LightEvent> expected = {{0, 960}};
        for (int32_t i = 0; i < c.cascades; ++i)
        {
            // Cascade bits start at 64, above the six face bits; the fourth cascade has 64 << 3 =
            // 512.
            expected.push_back({4, 64u << i});
            expected.push_back({5, 64u << i});
        }
        expected.push_back({1, 960});
        EXPECT_EQ(expected, events);
        // One cascade only keeps its drawing a pixel inside the tile.
        EXPECT_EQ(c.cascades == 1 ? std::vector<std::string>{"SetScissorRect(1, 1, 254, 254)"} : std::vector<std::string>{},
            device.CallsStartingWith("SetScissorRect"));
        EXPECT_EQ(1u, device.CallsStartingWith("Clear(").size()) << "the whole atlas is cleared once";
        EXPECT_FALSE(DrawLog::Get().Take().empty()) << "casters are drawn";
        data->queue->Clear();
        ReleaseShadowMapJobData(data);
        // Without this the next MakeRecord or TearDown would work with a pointer to a released
        // record.
        data = nullptr;
    }
}

TEST_F(ShadowRenderingTest, CasterDrawsFollowTheirKeys)
{
    // Spot light casters at growing distance; the nearest one two-sided, which sorts it last.
    MakeRecord(kLightSpot, 1, 128, {Vector3f(1, 0, -9)});
    RenderNode twoSided = MakeLoggedNode(Vector3f(1, 7, -5.5f));
    // The top two bits of the byte hold 2 and the low bits 1, which makes 129. The other nodes
    // keep the type byte of MakeLoggedNode.
    twoSided.typeByte = uint8_t(1 | (2 << 6));
    // The casters become nodes 1, 2 and 3 after MakeRecord's node 0. From the light at (1, 8, -5)
    // their distances are about 6.1, 1.1 and 3.1, and node 0 is about 8.9 away.
    for (const RenderNode& node : {MakeLoggedNode(Vector3f(1, 2, -6)), twoSided, MakeLoggedNode(Vector3f(1, 5, -5.8f))})
        AddCaster(node);
    // MakeRecord has already run the job for the first caster. Emptying its results lets the
    // second run collect all four from the start, not add to the old list.
    data->casterNodes.clear();
    data->casterEntries.clear();
    ShadowJob(data);
    ASSERT_EQ(4u, data->casterNodes.size());

    dynamic_array<ShadowCasterDraw> draws(kMemTempAlloc);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4Scalar(data->spotProjection, data->spotView, viewProjection);
    BuildShadowCasterDraws(*data, viewProjection, 0, 0, 4, draws);
    ASSERT_EQ(4u, draws.size());
    // Strictly rising keys mean no ties, so the order does not depend on how the sort treats equal
    // keys.
    for (size_t i = 1; i < draws.size(); ++i)
        EXPECT_LT(draws[i - 1].key, draws[i].key);
    // It is the nearest of the four, so its place shows that the two-sided part of the key
    // outweighs distance.
    EXPECT_EQ(2, draws[3].node) << "the two-sided caster comes last";
    // The one-sided casters nearest the light first.
    EXPECT_EQ(3, draws[0].node);
    EXPECT_EQ(1, draws[1].node);
    EXPECT_EQ(0, draws[2].node);

    events.clear();
    Render();
    // A spot light's map is one pass: every event carries mask 1024.
    EXPECT_EQ((std::vector<LightEvent>{{0, 1024}, {4, 1024}, {5, 1024}, {1, 1024}}), events);
    const std::vector<std::string> culls = device.CallsStartingWith("SetForcedCullMode");
    ASSERT_FALSE(culls.empty());
    // The forced mode must be reset after the last caster, or the two-sided setting would carry
    // over into later drawing.
    EXPECT_EQ("SetForcedCullMode(-1)", culls.back());
    EXPECT_NE(std::find(culls.begin(), culls.end(), "SetForcedCullMode(0)"), culls.end()) << "two-sided casters draw without culling";
}

TEST_F(ShadowRenderingTest, PrepareRefusesWithoutReceivers)
{
    CullResults cull;
    VisibleLightEntry entry = VisibleLightEntry();
    entry.lightData = light;
    entry.shadowEntryIndex = 0;
    const float inf = std::numeric_limits<float>::infinity();
    // A box whose minimum lies above its maximum is an empty one: no receiver has been added to
    // it.
    EXPECT_EQ(nullptr, PrepareShadowMap(cull, entry, BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf))));
    // The box is valid here, but the entry's index 0 points into an empty caster list.
    EXPECT_EQ(nullptr, PrepareShadowMap(cull, entry, BoundsMinMax(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))) << "no caster entry";
}

TEST_F(ShadowRenderingTest, PrepareSchedulesTheJobWithSizeSplitsAndFormat)
{
    struct Case
    {
        int32_t type;
        int32_t width;
        int32_t height;
        uint8_t cube;
    };
    // A 256-pixel camera, a light covering its whole screen, medium resolution (shift 2).
    const Case cases[] = {{kLightDirectional, 256, 256, 0}, {kLightPoint, 64, 64, 1}, {kLightSpot, 128, 128, 0}};
    // Lives outside the loop because each cull result only points to it and the scheduled job may
    // still be reading it.
    const ShadowCullingContext culling = MakeCulling();
    GraphicsCaps& caps = device.EditCaps();
    // Large limits keep the device from reducing the sizes the cases expect.
    caps.maxRenderTextureSize = caps.maxCubemapSize = 4096;
    caps.videoMemoryMB = 1024.0f;
    CreateJobQueue("Shadow Set-up", "Shadow Set-up Worker", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CullResults cull;
        cull.lightCulling.context = &culling;
        cull.lightCulling.shadowCasters.push_back(ShadowCasterCullingEntry{});
        light->m_Type = c.type;
        light->m_Shadows.m_Resolution = 1;
        VisibleLightEntry entry = VisibleLightEntry();
        entry.lightData = light;
        entry.shadowEntryIndex = 0;
        // The light covers the full screen, in fractions of the view, so its size on screen does
        // not shrink the map.
        entry.screenRects[0] = Rectf(0, 0, 1, 1);
        ShadowMapJobData* prepared = PrepareShadowMap(cull, entry, BoundsMinMax(Vector3f(-5, -1, -20), Vector3f(5, 1, -1)));
        ASSERT_NE(nullptr, prepared);
        // The record is filled partly by the scheduled job, so nothing it writes may be read
        // before the fence is done.
        WaitForJobFence(prepared->fence);
        EXPECT_EQ(c.width, prepared->width);
        EXPECT_EQ(c.height, prepared->height);
        EXPECT_EQ(c.cube, prepared->cube);
        EXPECT_EQ(1, prepared->cascadeCount) << "cascades off in the tier";
        EXPECT_FLOAT_EQ(0.3f, prepared->splitDistances[0]);
        EXPECT_FLOAT_EQ(40.0f, prepared->splitDistances[1]);
        // The slot after the last cascade lies one percent beyond the far distance: 40 * 1.01 =
        // 40.4.
        EXPECT_FLOAT_EQ(40.0f * 1.01f, prepared->splitDistances[2]);
        EXPECT_EQ(c.type, prepared->lightType) << "the job has run";
        EXPECT_TRUE(prepared->casterNodes.empty());
        // These records are not stored in `data`, so TearDown would not release them.
        ReleaseShadowMapJobData(prepared);
    }
    DestroyJobQueue();
}

TEST_F(ShadowRenderingTest, CasterJobsDrawTheSameOnEveryWorkerCount)
{
    std::vector<Vector3f> casters;
    // The three remainders repeat together only after 9 * 5 * 11 = 495 steps, so the 300 positions
    // are all different.
    for (int32_t i = 0; i < 300; ++i)
        casters.push_back(Vector3f(float(i % 9) * 0.3f, float(i % 5) * 0.2f, -6.0f - float(i % 11) * 0.1f));
    MakeRecord(kLightSpot, 1, 128, casters);
    // Lets the device split caster drawing into jobs. The direct mode is put back at the end, as
    // the setting outlives the test.
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    std::vector<std::string> first;
    // The same record is rendered with both counts. Without workers the casters form one share;
    // with seven, 300 / 128 rounds up to three.
    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Shadow Casters", "Shadow Caster Worker", workers);
        Render();
        // 300 casters: three shares of about 128, when the device runs that many jobs.
        EXPECT_EQ(workers == 0 ? 1 : 3, Count("SetGlobalDepthBias(1, 1)"));
        // The draws of every share, whatever batches they formed.
        std::vector<std::string> log;
        for (const std::string& line : DrawLog::Get().Take())
        {
            // Skips the line's first word, then collects each space-separated token that contains
            // a colon: "Draw a:1 b:2" would give "a:1" and "b:2". The last token has no space
            // after it, so start becomes npos and the loop ends.
            size_t start = line.find(' ');
            while (start != std::string::npos && line.find(':', start) != std::string::npos)
            {
                const size_t end = line.find(' ', start + 1);
                const std::string token = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
                if (token.find(':') != std::string::npos)
                    log.push_back(token);
                start = end;
            }
        }
        // Shares and batches may log the draws in another order, so only the sorted set is
        // compared between runs.
        std::sort(log.begin(), log.end());
        EXPECT_EQ(300u, log.size());
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(first, log) << "the same casters are drawn";
        // Destroyed in each round so that the next one can create a queue with its own worker
        // count.
        DestroyJobQueue();
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

namespace
{
struct CasterCallbackRecord
{
    std::vector<RenderNodeProvider*> providers;
    void* light = nullptr;
    int32_t calls = 0;
};
CasterCallbackRecord* s_CasterCallback = nullptr;
// A callback with untyped arguments: the count arrives as the value of a pointer, not as something
// to dereference. The provider pointers are copied, so the record does not depend on the list
// after the call.
void RecordShadowCasters(void* list, void* count, void*, void* light)
{
    RenderNodeProvider* const* providers = static_cast<RenderNodeProvider* const*>(list);
    s_CasterCallback->providers.assign(providers, providers + reinterpret_cast<uintptr_t>(count));
    s_CasterCallback->light = light;
    ++s_CasterCallback->calls;
}
}

TEST_F(ShadowRenderingTest, VisibleCastersReachTheirRendererTypesCallbacks)
{
    RenderNode meshNode = MakeLoggedNode();
    RenderNode particleNode = MakeLoggedNode();
    // Differs from the mesh node's type, so it belongs to another slot of the callback table.
    particleNode.rendererType = 5;
    // The hidden provider shares the mesh's node and so its type; only its missing index in the
    // visible list can keep it out.
    TemplateNodeProvider mesh(meshNode, {}), particles(particleNode, {}), hidden(meshNode, {});
    SceneRendererEntry entries[3] = {};
    entries[0].provider = &mesh;
    entries[1].provider = &particles;
    entries[2].provider = &hidden;
    const AABB bounds[3] = {};
    SceneCullingParameters parameters = {};
    parameters.renderers[0] = RendererList{bounds, entries, 3};
    // Indices into the entries above; entry 2 is left out.
    int32_t visible[] = {0, 1};
    VisibleList lists[kRendererListCount] = {};
    lists[0] = VisibleList{visible, 2, 0};

    CasterCallbackRecord record;
    s_CasterCallback = &record;
    auto& meshes = GetEngineEventCallbacks().rendererCulling[1];
    meshes.Register(RecordShadowCasters);
    PrepareShadowCasterRenderers(lists, parameters, *light);
    // The callback table is global and the callback writes through s_CasterCallback, so it has to
    // be unregistered before that pointer is nulled.
    meshes.Unregister(RecordShadowCasters);
    s_CasterCallback = nullptr;
    EXPECT_EQ(1, record.calls) << "only the mesh type registered; the particle type is left alone";
    EXPECT_EQ(std::vector<RenderNodeProvider*>{&mesh}, record.providers) << "the visible caster only";
    EXPECT_EQ(static_cast<void*>(light), record.light);
}

TEST_F(ShadowRenderingTest, DeferredPointLightSamplesItsCubeMapWhichGoesBackToThePool)
{
    MakeRecord(kLightPoint, 1, 64, {});
    VisibleLightEntry visible = VisibleLightEntry();
    visible.lightData = light;
    DeferredLightEntry entry = {&visible, data, nullptr};
    Material* material = shaders.MakeMaterial(MakeRenderLoopTestShader(shaders, "Test/DeferredLight"));
    DeferredShadowTarget target;
    target.material = material;
    // Taken before the set-up, so the later comparison shows that the map was both borrowed and
    // returned.
    const size_t inUse = GetTempBufferManager().GetInUseCount();
    ASSERT_TRUE(SetupDeferredLightShadows(target, entry, state));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsCube));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsDepth));
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Half a texel of the 64-pixel face, negative in x and y.
    EXPECT_EQ(Vector4f(-0.5f / 64, -0.5f / 64, 0, 0), builtins.vectors[kShaderVecShadowOffsets0]);
    // The light's position, with the inverse of its range in w: 1 / 20 = 0.05.
    EXPECT_EQ(Vector4f(1, 8, -5, 1.0f / 20.0f), builtins.vectors[kShaderVecLightPositionRange]);
    EXPECT_EQ(inUse, GetTempBufferManager().GetInUseCount()) << "the map is given back after the light's pass is set up";
    EXPECT_EQ(1, data->refCount.load()) << "the list keeps its one reference";
    // The set-up itself rendered the map, one clear per face.
    EXPECT_EQ(6u, device.CallsStartingWith("Clear(").size());

    DeferredLightEntry none = {&visible, nullptr, nullptr};
    EXPECT_FALSE(SetupDeferredLightShadows(target, none, state)) << "no job and no cached map";
}

// Before each view's casters the billboards face that view: a point light's faces from the light's
// position, a spot light's view from the origin; the camera's values come back afterwards.
TEST_F(ShadowRenderingTest, BillboardsFaceEachShadowViewAndGetTheirValuesBack)
{
    std::vector<Vector4f> seen;
    s_BillboardParams = &seen;
    // A reference to the device's live values, so the test can plant a camera value here and read
    // it back after rendering.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const Vector4f before(1, 2, 3, 4);
    for (int32_t type : {kLightPoint, kLightSpot})
    {
        SCOPED_TRACE(type);
        seen.clear();
        // Set again for each light type, so the check after rendering cannot pass on a value left
        // by the previous round.
        builtins.vectors[kShaderVecBillboardCameraParams] = before;
        MakeRecord(type, 1, 64, {});
        Render();
        // Starts from the six cube faces; a spot light replaces them with its single view.
        std::vector<Matrix4x4f> views(data->faceViews, data->faceViews + 6);
        if (type == kLightSpot)
            views = {data->spotView};
        // The recorder adds one value per pass, so this also checks the number of passes before
        // the values are indexed.
        ASSERT_EQ(views.size(), seen.size());
        for (size_t v = 0; v < views.size(); ++v)
        {
            Vector3f tangent, normal;
            float yaw = 0.0f;
            // Only yaw is compared; the tangent and normal are outputs the function requires.
            CalculateBillboardCameraParams(views[v], tangent, normal, yaw);
            const Vector3f from = type == kLightPoint ? Vector3f(1, 8, -5) : Vector3f(0, 0, 0);
            EXPECT_EQ(Vector4f(from.x, from.y, from.z, yaw), seen[v]) << v;
        }
        EXPECT_EQ(before, builtins.vectors[kShaderVecBillboardCameraParams]) << "restored after the last view";
        data->queue->Clear();
        ReleaseShadowMapJobData(data);
        data = nullptr;
    }
    s_BillboardParams = nullptr;
}

namespace
{
// A VR device that only answers the depth-format query, with whatever the current case put into
// depthFormat.
class ShadowDepthVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    int32_t GetShadowMapDepthFormat() const override { return depthFormat; }
    int32_t depthFormat = 0;
};
}

// The map's depth format: the record's (2 with 32-bit shadow maps) on the device kinds that keep
// it (2 among them); 1 elsewhere, our GL core included, and 1 whenever a VR device's depth-format
// query says so.
TEST_F(ShadowRenderingTest, VRDeviceDepthFormatQueryForcesSixteenBitMaps)
{
    ShadowDepthVRDevice vr;
    VRDeviceInterface* previousVR = GetVRDevice();
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool withVR;
        int32_t vrAnswer;
        int32_t depthFormat;
    };
    const Case cases[] = {
        {GfxDeviceRenderer(2), false, 0, 2},
        {GfxDeviceRenderer(2), true, 0, 2},
        {GfxDeviceRenderer(2), true, 2, 2},
        {GfxDeviceRenderer(2), true, 1, 1},
        {kGfxRendererOpenGLCore, false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.renderer) + " " + std::to_string(c.withVR) + " " + std::to_string(c.vrAnswer));
        device.SetRendererKind(c.renderer);
        vr.depthFormat = c.vrAnswer;
        SetVRDevice(c.withVR ? &vr : nullptr);
        MakeRecord(kLightSpot, 1, 64, {});
        // Set after MakeRecord, which leaves this field alone, so each case starts from a request
        // for format 2.
        data->depthFormat = 2;
        // Called directly because Render gives the map back at once, and its description is read
        // here while the map is still in use.
        Object* map = RenderShadowMap(*data, state, 0);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(c.depthFormat, GetTempBufferTextureProvider().GetRenderTextureDesc(*map).depthBufferBits);
        GetTempBufferManager().ReleaseTempBuffer(map);
        data->queue->Clear();
        ReleaseShadowMapJobData(data);
        data = nullptr;
    }
    SetVRDevice(previousVR);
    // The fixture's device gets the null kind back before TearDown uses it to destroy the pooled
    // maps.
    device.SetRendererKind(kGfxRendererNull);
}

// Every face, cascade and spot view sets its projection before its view, so the view-projection the
// casters draw with is that view's; and a map is one 2D slice (or a cube) whatever layout options
// the caller passes.
TEST_F(ShadowRenderingTest, EachShadowViewDrawsWithItsOwnViewProjectionIntoASingleSlice)
{
    std::vector<bool> matches;
    s_ViewProjectionsMatch = &matches;
    struct Case
    {
        int32_t type;
        int32_t cascades;
        // The number of passes expected: six faces, four cascades, or the one spot view.
        size_t views;
        int32_t dimension;
    };
    const Case cases[] = {{kLightPoint, 1, 6, kTexDimCube}, {kLightDirectional, 4, 4, kTexDim2D}, {kLightSpot, 1, 1, kTexDim2D}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        matches.clear();
        // Another projection left over from the camera.
        device.SetProjectionMatrix(Matrix4x4f::identity);
        std::vector<Vector3f> casters;
        for (int32_t i = 0; i < 8; ++i)
            casters.push_back(Vector3f(float(i % 3) - 1.0f, 0.5f, -3.0f - 4.0f * float(i)));
        MakeRecord(c.type, c.cascades, 128, casters);
        Object* map = RenderShadowMap(*data, state, kTempBuffer2DArray);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(c.dimension, GetTempBufferTextureProvider().GetRenderTextureDesc(*map).dimension) << "the array option is not the map's";
        GetTempBufferManager().ReleaseTempBuffer(map);
        // Compares length as well as contents, so a missing or extra pass fails just like a wrong
        // matrix.
        EXPECT_EQ(std::vector<bool>(c.views, true), matches);
        data->queue->Clear();
        ReleaseShadowMapJobData(data);
        data = nullptr;
    }
    s_ViewProjectionsMatch = nullptr;
}

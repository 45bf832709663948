// Where the frame's cameras draw inside a camera stack, on the recording device: the stack's
// texture, the camera's own target or the screen; the first camera's copy of what is already in
// the target when it keeps it; the last camera's copy (or final image effect) into the real target.
#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Names what a camera draws into: the screen, the test's render texture, or the stack's texture.
struct TargetNames
{
    int32_t textureID = 0;
    int32_t stackID = 0;

    std::string Name(int32_t id)
    {
        if (id == 0)
            return "screen";
        if (id == textureID)
            return "rt";
        if (stackID == 0)
            stackID = id;
        return id == stackID ? "stack" : "other";
    }
};
TargetNames* s_Names = nullptr;
RecordingGfxDevice* s_Device = nullptr;

std::string NameOf(const RenderTexture* texture) { return s_Names->Name(texture != nullptr ? texture->GetInstanceID() : 0); }

// Marks, in the device's calls, where each camera starts drawing and where it draws after its
// image effects.
void MarkCameraEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t instanceID)
{
    if (event != kCameraEventBeforeForwardOpaque && event != kCameraEventAfterImageEffects)
        return;
    Object* object = FindObjectByInstanceID(instanceID);
    const Camera* camera = object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
    if (camera == nullptr)
        return;
    const char* name = camera->GetDepth() == 0.0f ? "a" : "b";
    s_Device->calls.push_back(std::string(name) + (event == kCameraEventAfterImageEffects ? " ends in " : " draws into ") +
                              s_Names->Name(camera->GetCurrentTargetID()));
}

void RecordingFilter(Behaviour*, RenderTexture* source, RenderTexture* destination)
{
    s_Device->calls.push_back("filter(" + NameOf(source) + ", " + NameOf(destination) + ")");
}

class CameraStackTargetsTest : public CameraRenderTestBase
{
protected:
    void SetUp() override
    {
        CameraRenderTestBase::SetUp();
        s_Names = &names;
        s_Device = &device;
        SetCommandBufferExecuteProvider(MarkCameraEvent);
        GraphicsCaps& caps = device.EditCaps();
        caps.maxRenderTextureSize = 16384;
        caps.npotSupport = 2;
        caps.imageEffectsSupport = 1;
        caps.usesOpenGLTextureCoords = true;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // Textures earlier tests left in the pool were made by another provider.
        GetTempBufferManager().DestroyAll();
        InstallRenderTexturePoolProvider();
        m_SavedMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
        ScriptMapper* mapper =
            static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        shaders.Own(mapper);
        SetManagerByIndex(kManagerScriptMapper, mapper);
        TestShaderRecipe recipe;
        recipe.textures.push_back("_MainTex");
        recipe.subShaderPasses = {{"P0"}};
        mapper->AddShader(*shaders.MakeShader("Hidden/BlitCopy", recipe));
        ReleaseBlitMaterials();
    }
    void TearDown() override
    {
        if (Material* material = GetBlitMaterial(kBlitMaterialCopy))
            shaders.Own(material);
        ReleaseBlitMaterials();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        GetTempBufferManager().DestroyAll();
        RemoveRenderTexturePoolProvider();
        SetManagerByIndex(kManagerScriptMapper, m_SavedMapper);
        s_Names = nullptr;
        s_Device = nullptr;
        CameraRenderTestBase::TearDown();
    }

    TargetNames names;
    TestShaders shaders;

private:
    GameManager* m_SavedMapper = nullptr;
};
}

// Two cameras a (depth 0) then b (depth 1) sharing a target: each case's marks, grabs, clears,
// copies (one "DrawChunk" per blit) and filter runs in the order the device saw them.
TEST_F(CameraStackTargetsTest, EachCameraDrawsWhereItsStackSaysAndTheLastEndsInTheRealTarget)
{
    GraphicsSettings settings{kMemDefault};
    ScopedManager graphicsInstalled(kManagerGraphicsSettings, &settings);
    QualitySettings qualitySettings(kMemDefault);
    ScopedManager qualityInstalled(kManagerQualitySettings, &qualitySettings);
    settings.GetTierSettings(device.EditCaps().activeTier).useHDR = true;
    qualitySettings.GetCurrent().antiAliasing = 4;
    device.EditCaps().hasMultiSample = true;

    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    texture->SetWidth(640);
    texture->SetHeight(480);
    names.textureID = texture->GetInstanceID();
    Camera* a = camera;
    Camera* b = MakeTestCamera(objects, Vector3f(0, 0, -5));
    b->SetDepth(1.0f);
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        b->GetCommandBuffers().AddCommandBuffer(event, nullptr, ~0u);

    struct Case
    {
        const char* name;
        bool hdr;
        bool msaa;
        bool effects;
        bool toTexture;
        uint32_t firstClearFlags;
        std::vector<std::string> calls;
    };
    // a clears colour and depth (or depth only) with its background; b clears to its skybox, so
    // depth alone.
    const std::string clearA = "Clear(7, 0.192157 0.301961 0.47451 0, 1, 0)";
    const std::string clearADepth = "Clear(6, 0.192157 0.301961 0.47451 0, 1, 0)";
    const std::string clearB = "Clear(6, 0 0 0 0, 1, 0)";
    const std::string blit = "DrawChunk(1, 9, 0)";
    const Case cases[] = {
        {"nothing asked of the target: the screen", false, false, false, false, 2,
            {clearA, "a draws into screen", "a ends in screen", clearB, "b draws into screen", "b ends in screen"}},
        {"multisampling: the stack's texture, copied to the screen by the last", false, true, false, false, 2,
            {clearA, "a draws into stack", "a ends in stack", clearB, "b draws into stack", blit, "b ends in screen"}},
        {"HDR likewise", true, false, false, false, 2,
            {clearA, "a draws into stack", "a ends in stack", clearB, "b draws into stack", blit, "b ends in screen"}},
        {"the last camera's effect writes the real target", false, false, true, false, 2,
            {clearA, "a draws into stack", "a ends in stack", clearB, "b draws into stack", "filter(stack, screen)", "b ends in screen"}},
        // A grab keeps the sample count: the screen's picture comes through a temporary.
        {"a first camera clearing depth only keeps the screen's picture", false, true, false, false, 3,
            {"GrabIntoRenderTexture(0, 0, 640, 480)", blit, clearADepth, "a draws into stack", "a ends in stack", clearB,
                "b draws into stack", blit, "b ends in screen"}},
        {"a render texture takes the draws itself", false, true, false, true, 2,
            {clearA, "a draws into rt", "a ends in rt", clearB, "b draws into rt", "b ends in rt"}},
        // Clearing nothing, a still starts from a clear depth buffer.
        {"an HDR stack over a plain render texture goes through the stack's texture", true, false, false, true, 4,
            {"GrabIntoRenderTexture(0, 0, 640, 480)", "Clear(6, 0 0 0 0, 1, 0)", "a draws into stack", "a ends in stack", clearB,
                "b draws into stack", blit, "b ends in rt"}},
    };
    for (const Case& c : cases)
    {
        for (Camera* each : {a, b})
        {
            each->SetHDR(c.hdr);
            each->SetAllowMSAA(c.msaa);
            each->SetEnabled(false);
            each->SetTargetTextureID(c.toTexture ? texture->GetInstanceID() : 0);
            each->SetEnabled(true);
        }
        a->SetClearFlags(c.firstClearFlags);
        if (c.effects)
            b->AddImageFilter({b, RecordingFilter, 0, 1});
        names.stackID = 0;
        device.ClearLog();
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderScreenCameras(0, nullptr);
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
        {
            for (const char* prefix : {"a ", "b ", "filter(", "GrabIntoRenderTexture", "DrawChunk", "Clear("})
                if (call.compare(0, std::strlen(prefix), prefix) == 0)
                    seen.push_back(call);
        }
        EXPECT_EQ(c.calls, seen) << c.name;
        EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount()) << c.name;
        if (c.effects)
            b->RemoveImageFilter({b, RecordingFilter, 0, 1});
    }
    for (Camera* each : {a, b})
        each->SetTargetTextureID(0);
    b->CleanupBeforeDestroy();
    // The last copy left the texture active.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    DeleteObject(texture);
}

// The scriptable render pipeline entry without a managed runtime: when the pipeline is invoked,
// with what, and what the asset queries answer.
#include "Runtime/Bindings/ScriptableRenderPipelineEntry.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Exercises the pipeline entry with fake runtime hooks in place of managed code. An observer
// records the core invoker calls in a shared list, which shows whether the managed loop was called
// and with which context. The other tests put hand-made function tables into the graphics seam and
// check what it forwards, refuses or falls back from. The hooks and the seam are global state, so
// the tests put them back before they end.
struct ObservedCall
{
    int slot;
    void* context;
};
// Filled by the observer and cleared before each case, so its size is the number of calls made by
// one invocation.
std::vector<ObservedCall> s_Calls;

void Observe(int slot, const ManagedCall& call)
{
    void* context = nullptr;
    // Slot 66 is the one the first test expects from the pipeline call, whose arguments are asset,
    // cameras and context; index 2 is therefore the context. The argument pointer addresses the
    // stored pointer, hence the extra dereference.
    if (slot == 66)
        context = *static_cast<void* const*>(call.GetArgumentPointer(2));
    s_Calls.push_back({slot, context});
}

// Only its address matters: it is the non-null manager that makes a runtime count as present.
int s_FakeManager = 0;
ScriptingRuntimeProvider MakeRuntimeProvider()
{
    // Zero-initialised first, so a hook that is not assigned below is null and not garbage.
    ScriptingRuntimeProvider provider = {};
    provider.newHandle = [](void*) { return int32_t(1); };
    provider.newWeakHandle = [](void*) { return int32_t(1); };
    provider.freeHandle = [](int32_t) {};
    provider.getTarget = [](int32_t) -> void* { return nullptr; };
    provider.isInCurrentDomain = [](int32_t) { return false; };
    provider.clearNativeObject = [](void*) {};
    provider.invokeAsyncCompletion = [](void*) {};
    provider.getMonoManager = []() -> void* { return &s_FakeManager; };
    return provider;
}
}

TEST(ScriptableRenderPipelineEntry, ThePipelineIsInvokedOnlyWithARuntimeAndTheAssetOnlyAnswersWhenItResolves)
{
    SceneObjects objects;
    GameObject* assetStandIn = objects.MakeGameObject("Pipeline asset");
    GraphicsSettings settings{kMemDefault};
    // The entry finds the settings through the manager table, so the local object has to be
    // installed there. Declared after the settings, this guard is destroyed before them.
    ScopedManager installed(kManagerGraphicsSettings, &settings);
    const ScriptingRuntimeProvider runtime = MakeRuntimeProvider();
    struct Case
    {
        bool runtime;
        bool asset;
        bool invoked;
        bool active;
    };
    // Columns are runtime, asset, invoked, active. The second row shows that an asset alone does
    // nothing, since both the call and the active query need a runtime.
    const Case cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        // With a runtime and no asset the manager is still called, with a null asset.
        {true, false, true, false},
        {true, true, true, true},
    };
    SetCoreInvokerObserver(Observe);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "runtime " << c.runtime << ", asset " << c.asset);
        SetScriptingRuntimeProvider(c.runtime ? &runtime : nullptr);
        // The settings hold just an instance id, so a plain game object can serve as an asset that
        // resolves.
        settings.SetCustomRenderPipeline(c.asset ? assetStandIn->GetInstanceID() : 0);
        s_Calls.clear();
        LogTestCapture capture;
        ScriptableRenderContext context;
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        EXPECT_EQ(nullptr, InvokeRenderPipeline(cameras, context, nullptr, nullptr)) << "no cull was made";
        ASSERT_EQ(c.invoked ? 1u : 0u, s_Calls.size());
        if (c.invoked)
        {
            EXPECT_EQ(66, s_Calls[0].slot);
            EXPECT_EQ(&context, s_Calls[0].context);
        }
        // The third case is invoked yet not active: the call needs only a runtime, the active
        // query also needs a resolved asset.
        EXPECT_EQ(c.active, IsScriptableRenderPipelineActiveThroughRuntime());
        // The stand-in asset is no script object: no getter is found.
        for (int kind = 0; kind <= 8; ++kind)
            EXPECT_EQ(nullptr, GetDefaultMaterialFromRenderPipelineAsset(DefaultMaterialKind(kind)));
        EXPECT_EQ(nullptr, GetDefaultShaderFromRenderPipelineAsset());
        EXPECT_EQ(0, Default2DMaterialInstanceID()) << "the settings keep their own sprite material";
    }
    // Puts the global hooks back and empties the reference, so that nothing from this test reaches
    // a later one.
    SetCoreInvokerObserver(nullptr);
    SetScriptingRuntimeProvider(nullptr);
    settings.SetCustomRenderPipeline(0);
}

TEST(ScriptableRenderPipelineEntry, TheGraphicsSeamForwardsToTheInstalledEntryAndRefusesKindsAboveSeven)
{
    // With no table installed the seam has to answer for itself, and the answer is inactive.
    SetScriptableRenderPipelineFunctions(nullptr);
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    // Static because the lambdas below become plain function pointers and so cannot capture a
    // local variable.
    static int s_Kinds = 0;
    static const ScriptableRenderPipelineFunctions recording = {
        nullptr,
        [] { return true; },
        [](DefaultMaterialKind) -> Material* { ++s_Kinds; return nullptr; },
        nullptr,
    };
    SetScriptableRenderPipelineFunctions(&recording);
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    GetDefaultMaterialFromRenderPipeline(kDefault2DMaterial);
    // One past the last kind. The counter stays at 1 from the call before, which shows that the
    // seam rejects it without reaching the table.
    GetDefaultMaterialFromRenderPipeline(DefaultMaterialKind(8));
    EXPECT_EQ(1, s_Kinds) << "kind 8 calls nothing";
    // The recording table has a null shader entry, so the seam must return null and not call
    // through it.
    EXPECT_EQ(nullptr, GetDefaultShaderFromRenderPipeline());
    InstallScriptableRenderPipelineEntry();
}

TEST(ScriptableRenderPipelineEntry, TheBuiltinDefaultMaterialIsThePipelinesWhenItGivesOne)
{
    TestShaders scope;
    Material* own = scope.MakeMaterial(scope.MakeShader("Test/PipelineDefault", TestShaderRecipe()), "Pipeline default");
    static Material* s_Answer = nullptr;
    static int s_Kind = -1;
    static const ScriptableRenderPipelineFunctions pipeline = {
        nullptr,
        [] { return true; },
        [](DefaultMaterialKind kind) -> Material* { s_Kind = kind; return s_Answer; },
        nullptr,
    };
    // The full install hooks up the default material function; the next line then swaps only the
    // table. The built-in query thus runs through the real hook into the fake pipeline.
    InstallScriptableRenderPipelineEntry();
    SetScriptableRenderPipelineFunctions(&pipeline);

    s_Answer = own;
    EXPECT_EQ(own, GetBuiltinDefaultMaterial());
    EXPECT_EQ(kDefaultMaterial, s_Kind);
    // With no source material the instance is made from the default one, and the name proves that
    // it was the pipeline's.
    Material* instance = scope.Own(Material::InstantiateForRenderer(nullptr, 5));
    EXPECT_STREQ("Pipeline default (Instance)", instance->GetName());
    // Asked each time: a pipeline that stops answering gives "Standard" again.
    s_Answer = nullptr;
    EXPECT_EQ(GetStandardMaterial(), GetBuiltinDefaultMaterial());

    // Puts the real table back, since the fake one would otherwise keep answering in later tests.
    InstallScriptableRenderPipelineEntry();
}

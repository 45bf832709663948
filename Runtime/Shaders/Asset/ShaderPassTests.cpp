// ShaderPass: application of normal and grab passes on a recording device, the support test, type
// and flags from tags, and the material layer's hashes.
#include "Runtime/Shaders/Asset/ShaderPass.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

namespace
{
    // A runtime form built straight from a parsed form (no Shader object).
    struct BuiltShader
    {
        // The constructor may leave runtime null when the shader is unsupported, so tests check it
        // before calling Pass.
        explicit BuiltShader(SerializedShader parsed) : parsedForm(std::move(parsed))
        {
            // Built from the member, because the parameter has already been moved from.
            runtime = CreateRuntimeShader(parsedForm, dependencies, false, nullptr);
            if (runtime != nullptr)
                runtime->UpdateSelection(nullptr);
        }
        // Also runs with a null runtime, as in the fragment-only test below.
        ~BuiltShader() { DestroyRuntimeShader(runtime); }
        ShaderPass* Pass(int32_t subShader = 0, int32_t pass = 0) { return runtime->GetSubShader(subShader).GetPass(pass); }

        SerializedShader parsedForm;
        dynamic_array<PPtr<Shader>> dependencies{kMemTempAlloc};
        RuntimeShader* runtime = nullptr;
    };

    // Keeps the calls that begin with "Set", in recorded order: rfind with position 0 can match
    // only at the start. Other device calls do not disturb the comparisons.
    std::vector<std::string> StateCalls(const RecordingGfxDevice& device)
    {
        std::vector<std::string> result;
        for (const std::string& call : device.calls)
            if (call.rfind("Set", 0) == 0)
                result.push_back(call);
        return result;
    }
}

TEST(ShaderPassApply, NormalPassSetsProgramsThenStatesAndReturnsTheVertexChannels)
{
    // Declared before the shader, so it is destroyed after it and the programs still have their
    // device when they are released.
    ScopedProgramTestDevice scoped;
    SerializedPass serialized = TestPass("Main");
    // This mask is what Apply must return for the vertex variant.
    serialized.m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = 0x9;
    serialized.m_State.stencilRef = TestProperty("_StencilRef");
    BuiltShader built(TestShader("Kavri/Apply", {serialized}));
    ASSERT_NE(nullptr, built.runtime);
    ShaderPass* pass = built.Pass();

    struct Case
    {
        float reference;
        uint8_t applyStencil;
        const char* stencilCall;
    };
    // The reference is a float property cut towards zero: 2.9 becomes 2 and -1.5 becomes -1, where
    // rounding down would give -2. The context's byte chooses the call: 0 gives
    // SetStencilRefWhenDisabled, 1 gives SetStencilState.
    const Case cases[] = {{2.9f, 0, "SetStencilRefWhenDisabled(2)"}, {-1.5f, 0, "SetStencilRefWhenDisabled(-1)"}, {7.0f, 1, "SetStencilState(7)"}};
    for (const Case& c : cases)
    {
        PropertySheet local(kMemShader);
        local.SetFloat(FastPropertyName("_StencilRef").index, c.reference);
        ShaderPassContext context;
        context.overrideByte = c.applyStencil;
        PassPrograms programs;
        // Creating the shader and its programs may log calls too, so the log is cleared right
        // before the application under test.
        scoped.device.ClearLog();
        EXPECT_EQ(0x9, pass->Apply(0, &local, &context, nullptr, 3, nullptr, &programs, nullptr));
        // The test pass has programs in slots 1 and 2 only, so slot 0 must come back null.
        EXPECT_EQ(nullptr, programs.stages[0]);
        EXPECT_NE(nullptr, programs.stages[1]);
        EXPECT_NE(nullptr, programs.stages[2]);
        // The order matters as well as the content: programs first, then blend, depth, raster and
        // stencil.
        const std::vector<std::string> expected = {"SetShadersMainThread", "SetBlendState", "SetDepthState", "SetRasterState", c.stencilCall};
        EXPECT_EQ(expected, StateCalls(scoped.device)) << c.reference;
    }
}

TEST(ShaderPassApply, MissingVertexVariantReturnsMinusOneAndStillAppliesTheRest)
{
    ScopedProgramTestDevice scoped;
    SerializedPass serialized = TestPass("FragmentOnly");
    // The vertex slot stays but has no variants, which the support test treats like a missing
    // program.
    serialized.m_Programs[1].m_SubPrograms.clear();
    {
        // The pass is unsupported (no vertex program), so is its only subshader and the shader.
        LogTestCapture capture;
        // Built inside the capture's scope, because the warnings are printed during construction.
        BuiltShader built(TestShader("Kavri/FragmentOnly", {serialized}));
        EXPECT_EQ(nullptr, built.runtime);
        std::vector<std::string> printed;
        for (const CapturedLine& line : capture.printed)
            printed.push_back(line.text);
        // Each message arrives as a prefix and a text. The pass's warning comes first, then the
        // error for the whole shader, which is left with no usable subshader.
        const std::vector<std::string> expected = {"WARNING: Shader ", "Unsupported: 'Kavri/FragmentOnly' - Pass 'FragmentOnly' has no vertex shader\n",
            "ERROR: Shader ", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"};
        EXPECT_EQ(expected, printed);
    }
    // Applied on its own it still sets the fragment program and the states.
    ShaderPass* pass = BuildShaderPass(serialized, nullptr);
    ASSERT_NE(nullptr, pass);
    PassPrograms programs;
    scoped.device.ClearLog();
    EXPECT_EQ(-1, pass->Apply(0, nullptr, nullptr, nullptr, 0, nullptr, &programs, nullptr));
    EXPECT_EQ(nullptr, programs.stages[1]);
    EXPECT_NE(nullptr, programs.stages[2]);
    // Five calls, as many as a complete pass makes: programs, blend, depth, raster and stencil.
    EXPECT_EQ(5u, StateCalls(scoped.device).size());
    pass->Release();
}

TEST(ShaderPassApply, OverridesReplaceTheStatesTheirMaskNames)
{
    ScopedProgramTestDevice scoped;
    BuiltShader built(TestShader("Kavri/Override", {TestPass("Main")}));
    ASSERT_NE(nullptr, built.runtime);
    const DeviceDepthState depth = {{1, 3}};
    const DeviceStencilState stencil = {};
    // Blend and raster have no override and their mask bits are not set. The 42 is the stencil
    // reference that goes with the stencil state.
    RenderStateOverride overrides = {nullptr, &depth, nullptr, &stencil, 42, kOverrideDepth | kOverrideStencil};
    ShaderPassContext context;
    context.overrideByte = 1;
    scoped.device.ClearLog();
    built.Pass()->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, &overrides);
    // Stencil is set last, so the last call shows the override's reference of 42 in place of the
    // pass's own.
    EXPECT_EQ("SetStencilState(42)", StateCalls(scoped.device).back());
}

TEST(ShaderPassApply, GrabPassCopiesTheDefaultTextureEveryTimeANamedOneOnce)
{
    ScopedProgramTestDevice scoped;
    SerializedPass defaultGrab;
    defaultGrab.m_Type = kSerializedPassGrab;
    SerializedPass namedGrab = defaultGrab;
    namedGrab.m_TextureName = "_Behind";
    ShaderPass* defaultPass = BuildGrabPass(defaultGrab);
    ShaderPass* namedPass = BuildGrabPass(namedGrab);
    // -1 marks a grab pass without a texture name of its own; its map entry is filed under
    // GetDefaultGrabTextureName instead.
    EXPECT_EQ(-1, defaultPass->GetGrabTextureName());
    EXPECT_EQ(FastPropertyName("_Behind").index, namedPass->GetGrabTextureName());

    GrabPassEntryMap map(kMemShader);
    GrabPassEntry* defaultEntry = AddGrabPassEntry(map, GetDefaultGrabTextureName());
    defaultEntry->flags = kGrabEntryDefaultName;
    defaultEntry->grabRect = {0, 0, 64, 32};
    GrabPassEntry* namedEntry = AddGrabPassEntry(map, namedPass->GetGrabTextureName());
    namedEntry->grabRect = {1, 2, 3, 4};
    // Adding a name a second time returns null and leaves the first entry as it was: the copies
    // below still use its rectangle 1, 2, 3, 4.
    EXPECT_EQ(nullptr, AddGrabPassEntry(map, namedPass->GetGrabTextureName()));

    ShaderPassContext context;
    PassPrograms programs;
    // Any non-null address will do. It is never followed, and only shows that a grab pass clears
    // the stages.
    programs.stages[1] = reinterpret_cast<SubProgram*>(&programs);
    scoped.device.ClearLog();
    // Two rounds make four applications but three copies: the entry flagged as the default name is
    // copied in both rounds, the named one only in the first.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(-1, defaultPass->Apply(0, nullptr, &context, nullptr, 0, &map, &programs, nullptr));
        EXPECT_EQ(-1, namedPass->Apply(0, nullptr, &context, nullptr, 0, &map, nullptr, nullptr));
    }
    for (SubProgram* stage : programs.stages)
        EXPECT_EQ(nullptr, stage);
    const std::vector<std::string> expected = {"GrabIntoRenderTexture(0, 0, 64, 32)", "GrabIntoRenderTexture(1, 2, 3, 4)", "GrabIntoRenderTexture(0, 0, 64, 32)"};
    EXPECT_EQ(expected, scoped.device.CallsStartingWith("Grab"));

    // A name without an entry copies nothing; without a source and a current camera nothing is grabbed.
    GrabPassEntryMap empty(kMemShader);
    // Cleared so that the three copies above do not count against the two applications that must
    // copy nothing.
    scoped.device.ClearLog();
    namedPass->Apply(0, nullptr, &context, nullptr, 0, &empty, nullptr, nullptr);
    namedPass->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(scoped.device.CallsStartingWith("Grab").empty());
    defaultPass->Release();
    namedPass->Release();
}

// Tag values match whatever their case: "forwardadd" gives kPassForwardAdd, and "onlyDIRECTIONAL"
// sets the directional flag.
TEST(ShaderPass, TypeAndFlagsFromTags)
{
    struct Case
    {
        const char* lightMode;
        const char* requireOptions;
        const char* passFlags;
        int32_t type;
        int32_t flags;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, kPassAlways, 0},
        {"forwardadd", nullptr, nullptr, kPassForwardAdd, 0},
        {"NoSuchPassType", nullptr, nullptr, kPassNeverExecuted, 0},
        {"ShadowCaster", "softvegetation", "OnlyDirectional", kPassShadowCaster, kPassFlagSoftVegetation | kPassFlagOnlyDirectional},
        {"ForwardBase", nullptr, "onlyDIRECTIONAL", kPassForwardBase, kPassFlagOnlyDirectional},
    };
    for (const Case& c : cases)
    {
        ShaderPass* pass = KAVRI_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
        auto tag = [&](const char* name, const char* value) {
            // A null value leaves the tag out altogether, so the first case tests an absent
            // LIGHTMODE and not an unknown one.
            if (value != nullptr)
                pass->GetTags()[GetOrCreateShaderTagID(EngineString(name))] = GetOrCreateShaderTagID(EngineString(value));
        };
        tag("LIGHTMODE", c.lightMode);
        tag("REQUIREOPTIONS", c.requireOptions);
        tag("PASSFLAGS", c.passFlags);
        pass->UpdateTypeAndFlags();
        // The type is read from the state, where UpdateTypeAndFlags puts it; GetType would still
        // return kShaderPassNormal.
        EXPECT_EQ(c.type, pass->GetState().GetLightModeIndex()) << (c.lightMode ? c.lightMode : "none");
        EXPECT_EQ(c.flags, pass->GetPassFlags()) << (c.lightMode ? c.lightMode : "none");
        // Gives back the reference the pass was created with, which destroys it before the next
        // case.
        pass->Release();
    }
}

TEST(ShaderPass, SupportTestNamesTheMissingStage)
{
    ScopedProgramTestDevice scoped;
    struct Case
    {
        int slotToClear;
        const char* line;
    };
    const Case cases[] = {{1, "Unsupported: 'Kavri/S' - Pass 'P' has no vertex shader\n"}, {2, "Unsupported: 'Kavri/S' - Pass 'P' has no fragment shader\n"}};
    for (const Case& c : cases)
    {
        SerializedPass serialized = TestPass("P");
        // The other stage keeps its variants, so each case lacks exactly one stage and must get
        // that stage's message.
        serialized.m_Programs[c.slotToClear].m_SubPrograms.clear();
        ShaderPass* pass = BuildShaderPass(serialized, nullptr);
        // Starts after the pass is built, so that only the two prints of IsSupported are counted.
        LogTestCapture capture;
        EXPECT_FALSE(pass->IsSupported(EngineString("Kavri/S")));
        ASSERT_EQ(2u, capture.printed.size());
        EXPECT_EQ("WARNING: Shader ", capture.printed[0].text);
        EXPECT_EQ(c.line, capture.printed[1].text);
        pass->Release();
    }
    // A grab pass made directly has no programs at all, yet its answer follows maxMRTs alone: 0
    // refuses it, 4 accepts it.
    ShaderPass* grab = KAVRI_NEW(ShaderPass, kMemShader)(kShaderPassGrab);
    scoped.device.EditCaps().maxMRTs = 0;
    EXPECT_FALSE(grab->IsSupported(EngineString("Kavri/S")));
    scoped.device.EditCaps().maxMRTs = 4;
    EXPECT_TRUE(grab->IsSupported(EngineString("Kavri/S")));
    grab->Release();
}

TEST(ShaderPass, StatePropertiesHash)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // With no ids the key is 0 and neither sheet is looked at, so both may be null.
    EXPECT_EQ(0u, ComputeStatePropertiesHash(ids, nullptr, nullptr));
    const int32_t a = FastPropertyName("_HashA").index;
    const int32_t b = FastPropertyName("_HashB").index;
    ids.push_back(a);
    ids.push_back(b);
    // One sheet holds both values, while the other two split them between local and global.
    PropertySheet local(kMemShader), global(kMemShader), together(kMemShader);
    local.SetFloat(a, 1.0f);
    global.SetFloat(b, 2.0f);
    together.SetFloat(a, 1.0f);
    together.SetFloat(b, 2.0f);
    // Where a value was found does not enter the key: 1 from the local and 2 from the global sheet
    // hash like 1 and 2 from a single sheet.
    EXPECT_EQ(ComputeStatePropertiesHash(ids, &local, &global), ComputeStatePropertiesHash(ids, &together, nullptr));
    // Changing one value from 2 to 3 must change the key, or a material would keep using device
    // states prepared for the old value.
    together.SetFloat(b, 3.0f);
    EXPECT_NE(ComputeStatePropertiesHash(ids, &local, &global), ComputeStatePropertiesHash(ids, &together, nullptr));
}

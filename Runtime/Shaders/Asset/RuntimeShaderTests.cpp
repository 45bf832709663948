// RuntimeShader: construction from parsed forms (defaults, fallback names, use-pass sharing, grab
// and lit passes), fallbacks, the support test, subshader selection and render-queue texts.
#include "Runtime/Shaders/Asset/RuntimeShader.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
    // The result belongs to the caller, who hands it to DestroyRuntimeShader while the test device
    // is still installed. The list of referenced shaders lives only for this call, and the null
    // shader means messages have no Shader object to name.
    RuntimeShader* Build(SerializedShader& parsedForm)
    {
        dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
        return CreateRuntimeShader(parsedForm, dependencies, false, nullptr);
    }

    SerializedSubShader SubShaderOf(std::initializer_list<SerializedPass> passes, int32_t lod = 0)
    {
        SerializedSubShader subShader;
        for (const SerializedPass& pass : passes)
            subShader.m_Passes.push_back(pass);
        subShader.m_LOD = lod;
        return subShader;
    }

    // For a normal pass the tag belongs in the tags of the pass state. A grab pass keeps its tags
    // directly in m_Tags instead.
    SerializedPass LitPass(const char* name, const char* lightMode)
    {
        SerializedPass pass = TestPass(name);
        SetTestTag(pass.m_State.m_Tags, "LIGHTMODE", lightMode);
        return pass;
    }

    // The reference joins shader name and pass name, split at the last slash: "Kavri/A/B/C" means
    // pass "C" of shader "Kavri/A/B".
    SerializedPass UsePass(const char* reference)
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassUse;
        pass.m_UseName = reference;
        return pass;
    }
}

TEST(RuntimeShaderQueue, TextsWithNamesAndOffsets)
{
    struct Case
    {
        const char* text;
        bool parsed;
        int32_t queue;
    };
    // A queue text is a base name in any letter case plus an optional signed offset, and what
    // follows the digits is ignored: "Geometry-500" gives 2000 - 500 = 1500, "Overlay+10junk"
    // gives 4000 + 10. A bare sign or an unknown name fails. The last case lands exactly on the
    // limit: 4000 + 2147479647 = 2147483647.
    const Case cases[] = {
        {"Transparent+1", true, 3001},
        {"geometry", true, 2000},
        {"Geometry-500", true, 1500},
        {"Overlay 10", true, 4010},
        {"Overlay+10junk", true, 4010},
        {"AlphaTest", true, 2450},
        {"Background", true, 1000},
        {"Geometry+", false, -7},
        {"Queue2000", false, -7},
        {"", false, -7},
        // An offset past the 32-bit range names no queue instead of wrapping around.
        {"Geometry+2147483647", false, -7},
        {"Background-99999999999999999999", false, -7},
        {"Overlay+2147479647", true, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        // The start value -7 is no result of a successful case, so finding it again proves that a
        // failed parse leaves the output untouched.
        int32_t queue = -7;
        EXPECT_EQ(c.parsed, ParseRenderQueue(EngineString(c.text), queue)) << c.text;
        EXPECT_EQ(c.queue, queue) << c.text;
    }
}

TEST(RuntimeShaderConstruction, DefaultsFallbackNameAndPassFields)
{
    ScopedProgramTestDevice scoped;
    SerializedShader parsed = TestShader("Kavri/Built", {TestPass("First")});
    // A shader that names itself as fallback would append its own subshaders, so construction
    // drops the name and GetFallbackName comes back empty.
    parsed.m_FallbackName = "Kavri/Built";
    parsed.m_CustomEditorName = "Editor";
    // Appends to the parsed form by reference and gives all components of the default the same
    // value.
    auto property = [&](const char* name, int32_t type, uint32_t flags, float value) {
        SerializedProperty p;
        p.m_Name = name;
        p.m_Type = type;
        p.m_Flags = flags;
        for (float& component : p.m_DefValue)
            component = value;
        parsed.m_PropInfo.m_Props.push_back(p);
    };
    property("_TintColor", kSerializedPropertyColor, 0, 0.5f);
    property("_Vector", kSerializedPropertyVector, kSerializedPropertyFlagGamma, 0.25f);
    property("_Amount", kSerializedPropertyRange, 0, 3.0f);
    // Type 5 gets no default value: the checks below look for the name in both the float and the
    // vector section and expect a negative index from each.
    property("_Skipped", 5, 0, 1.0f);
    property("_MainTex", kSerializedPropertyTexture, 0, 0.0f);
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    grab.m_Name = "GRAB";
    SetTestTag(grab.m_Tags, "Queue", "Transparent");
    SerializedPass lit = LitPass("Lit", "ForwardBase");
    // The lighting flag outweighs the light mode tag: the pass is written as ForwardBase, but the
    // built pass reports Vertex.
    lit.m_State.lighting = true;
    lit.m_HasInstancingVariant = true;
    parsed.m_SubShaders[0].m_Passes.push_back(grab);
    parsed.m_SubShaders[0].m_Passes.push_back(lit);

    RuntimeShader* runtime = Build(parsed);
    ASSERT_NE(nullptr, runtime);
    EXPECT_TRUE(runtime->GetFallbackName().empty());
    EXPECT_EQ(EngineString("Kavri/Built"), runtime->GetName());
    const PropertySheet* defaults = runtime->GetDefaultProperties();
    ASSERT_NE(nullptr, defaults);
    // Colours and vectors share the vector section, while a range is stored as a plain float. A
    // lookup returns an index, so 0 or more means found.
    EXPECT_GE(FindPropertyInSection(defaults, kPropertyKindVector, FastPropertyName("_TintColor").index), 0);
    EXPECT_GE(FindPropertyInSection(defaults, kPropertyKindVector, FastPropertyName("_Vector").index), 0);
    EXPECT_GE(FindPropertyInSection(defaults, kPropertyKindFloat, FastPropertyName("_Amount").index), 0);
    EXPECT_LT(FindPropertyInSection(defaults, kPropertyKindFloat, FastPropertyName("_Skipped").index), 0);
    EXPECT_LT(FindPropertyInSection(defaults, kPropertyKindVector, FastPropertyName("_Skipped").index), 0);
    EXPECT_GE(FindPropertyInSection(defaults, kPropertyKindTexture, FastPropertyName("_MainTex").index), 0);

    const SubShader& subShader = runtime->GetSubShader(0);
    ASSERT_EQ(3, subShader.GetPassCount());
    ShaderPass* grabPass = subShader.GetPass(1);
    EXPECT_EQ(kShaderPassGrab, grabPass->GetType());
    // The parsed grab pass names no texture, which the built pass reports as -1.
    EXPECT_EQ(-1, grabPass->GetGrabTextureName());
    EXPECT_EQ(EngineString("GRAB"), grabPass->GetName());
    EXPECT_NE(kShaderTagIDNone, grabPass->GetTag(kShaderTagQueue));
    ShaderPass* litPass = subShader.GetPass(2);
    EXPECT_EQ(kShaderTagVertex, litPass->GetTag(kShaderTagLightMode));
    EXPECT_TRUE(litPass->GetHasInstancingVariant());
    EXPECT_EQ(EngineString("Lit"), litPass->GetName());
    DestroyRuntimeShader(runtime);

    // A fallback that differs only in letter case is another shader's name.
    parsed.m_FallbackName = "kavri/built";
    runtime = Build(parsed);
    {
        ASSERT_NE(nullptr, runtime);
        EXPECT_EQ(EngineString("kavri/built"), runtime->GetFallbackName());
    }
    DestroyRuntimeShader(runtime);
}

TEST(RuntimeShaderConstruction, DeferredPassesNeedTheDeviceAbility)
{
    ScopedProgramTestDevice scoped;
    SerializedShader parsed = TestShader("Kavri/Deferred", {LitPass("D", "Deferred"), TestPass("Plain")});
    for (bool deferred : {true, false})
    {
        // The ability has to be set before Build, because a deferred pass is left out while the
        // subshader is being constructed. Without it the count falls from 2 to 1, and "Plain"
        // keeps the subshader usable.
        scoped.device.EditCaps().hasDeferredShading = deferred;
        RuntimeShader* runtime = Build(parsed);
        ASSERT_NE(nullptr, runtime);
        EXPECT_EQ(deferred ? 2 : 1, runtime->GetSubShader(0).GetPassCount());
        DestroyRuntimeShader(runtime);
    }
}

TEST(RuntimeShaderConstruction, UsePassesShareThePassesTheyName)
{
    ScopedProgramTestDevice scoped;
    TestShaderLibrary library;
    // Two passes are called "C" with another between them, to show that a reference takes each
    // pass of that name, in order, and not just the first.
    Shader* source = library.Add(TestShader("Kavri/A/B", {TestPass("C"), TestPass("X"), TestPass("C")}));
    ASSERT_TRUE(source->IsSupported());
    ShaderPass* first = source->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    ShaderPass* third = source->GetRuntimeShader()->GetSubShader(0).GetPass(2);

    SerializedShader borrower = TestShader("Kavri/Borrower", {UsePass("Kavri/A/B/C")});
    RuntimeShader* runtime = Build(borrower);
    ASSERT_NE(nullptr, runtime);
    const SubShader& subShader = runtime->GetSubShader(0);
    ASSERT_EQ(2, subShader.GetPassCount());
    EXPECT_EQ(first, subShader.GetPass(0));
    EXPECT_EQ(third, subShader.GetPass(1));
    // Passes are shared by reference count, not copied: one reference is held by the source shader
    // and one by the borrower.
    EXPECT_EQ(2, first->GetRefCount());
    EXPECT_EQ(2, third->GetRefCount());

    // References that find nothing drop their subshader; the shader then has none.
    for (const char* reference : {"NoSlash", "/C", "Kavri/Missing/C", "Kavri/A/B/Nope"})
    {
        // The subshader also has a working pass of its own, so a null result shows that one
        // unresolved reference discards the whole subshader. The four references lack a slash, a
        // shader name, an existing shader and an existing pass.
        SerializedShader broken = TestShader("Kavri/Broken", {TestPass("Own"), UsePass(reference)});
        LogTestCapture capture;
        EXPECT_EQ(nullptr, Build(broken)) << reference;
    }
    DestroyRuntimeShader(runtime);
    // Destroying the borrower gives back only its own reference, and the source shader keeps the
    // pass alive.
    EXPECT_EQ(1, first->GetRefCount());
}

TEST(RuntimeShaderConstruction, FallbackSubShadersShareTheFallbacksPasses)
{
    ScopedProgramTestDevice scoped;
    TestShaderLibrary library;
    Shader* fallback = library.Add(TestShader("Kavri/Simple", {TestPass("S")}));
    ASSERT_TRUE(fallback->IsSupported());
    SerializedShader parsed = TestShader("Kavri/Fancy", {TestPass("F")});
    parsed.m_FallbackName = "Kavri/Simple";
    RuntimeShader* runtime = Build(parsed);
    ASSERT_NE(nullptr, runtime);
    // The shader's own subshader comes first at index 0 and the fallback's follows at index 1, so
    // selection meets the own one first.
    ASSERT_EQ(2, runtime->GetSubShaderCount());
    ShaderPass* shared = fallback->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    EXPECT_EQ(shared, runtime->GetSubShader(1).GetPass(0));
    EXPECT_EQ(2, shared->GetRefCount());
    DestroyRuntimeShader(runtime);

    // A missing fallback is not fatal: it prints one message, and the shader runs on its own
    // subshader alone.
    parsed.m_FallbackName = "Kavri/Nowhere";
    {
        LogTestCapture capture;
        runtime = Build(parsed);
        ASSERT_EQ(1u, capture.printed.size());
        EXPECT_EQ("Shader 'Kavri/Fancy': fallback shader 'Kavri/Nowhere' not found\n", capture.printed[0].text);
    }
    EXPECT_EQ(1, runtime->GetSubShaderCount());
    DestroyRuntimeShader(runtime);
}

TEST(RuntimeShaderSupport, AnUnsupportedForwardBaseTakesTheForwardAddPassesWithIt)
{
    ScopedProgramTestDevice scoped;
    SerializedPass base = LitPass("Base", "ForwardBase");
    // The program mask still lists slot 1, but the slot has no variant left, so the pass cannot be
    // supported.
    base.m_Programs[1].m_SubPrograms.clear();
    SerializedShader parsed = TestShader("Kavri/Forward", {base, LitPass("Add", "ForwardAdd"), LitPass("Caster", "ShadowCaster"), TestPass("Always")});
    LogTestCapture capture;
    RuntimeShader* runtime = Build(parsed);
    ASSERT_NE(nullptr, runtime);
    const SubShader& subShader = runtime->GetSubShader(0);
    // Four passes shrink to two and the rest move up: "Caster" goes from index 2 to 0. ForwardAdd
    // has working programs but goes along with its base, while the shadow caster and the untagged
    // pass do not depend on it.
    ASSERT_EQ(2, subShader.GetPassCount());
    EXPECT_EQ(EngineString("Caster"), subShader.GetPass(0)->GetName());
    EXPECT_EQ(EngineString("Always"), subShader.GetPass(1)->GetName());
    DestroyRuntimeShader(runtime);

    // A subshader left with only a grab pass cannot run.
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    SerializedShader onlyGrab = TestShader("Kavri/OnlyGrab", {base, grab});
    SetTestTag(onlyGrab.m_SubShaders[0].m_Passes[0].m_State.m_Tags, "LIGHTMODE", "ForwardBase");
    LogTestCapture second;
    EXPECT_EQ(nullptr, Build(onlyGrab));
    bool allRemoved = false;
    // Other messages may be printed as well, so all captured lines are searched instead of
    // expecting this one at a fixed place.
    for (const CapturedLine& line : second.printed)
        allRemoved = allRemoved || line.text == "Unsupported: 'Kavri/OnlyGrab' - All passes removed\n";
    EXPECT_TRUE(allRemoved);
}

TEST(RuntimeShaderSelection, LevelOfDetailRenderPipelineAndPaths)
{
    ScopedProgramTestDevice scoped;
    SerializedShader parsed;
    parsed.m_Name = "Kavri/Paths";
    // 0: forward only; 1: vertex-lit and deferred shading; 2: forward, too detailed at 200.
    parsed.m_SubShaders.push_back(SubShaderOf({LitPass("FB", "ForwardBase")}, 100));
    parsed.m_SubShaders.push_back(SubShaderOf({LitPass("V", "Vertex"), LitPass("D", "Deferred")}, 100));
    parsed.m_SubShaders.push_back(SubShaderOf({LitPass("FB2", "ForwardBase")}, 300));
    SetTestTag(parsed.m_SubShaders[0].m_Tags, "Queue", "Transparent+1");
    SetTestTag(parsed.m_SubShaders[0].m_Tags, "IgnoreProjector", "true");
    SetTestTag(parsed.m_SubShaders[0].m_Tags, "DisableBatching", "LodFading");
    // Set before Build, or the "D" pass of subshader 1 would be dropped during construction.
    scoped.device.EditCaps().hasDeferredShading = true;
    RuntimeShader* runtime = Build(parsed);
    ASSERT_NE(nullptr, runtime);
    // Setting the limit also repeats the selection, so the results can be read at once. At 200 the
    // two subshaders of level 100 qualify and the one of 300 does not. The first that qualifies
    // becomes the overall choice, and each path has its own choice, or -1 for none.
    runtime->SetMaximumLOD(200, nullptr);
    EXPECT_EQ(0, runtime->GetSelectedSubShaderIndex());
    EXPECT_EQ(1, runtime->GetPathSubShader(kRenderPathVertex));
    EXPECT_EQ(0, runtime->GetPathSubShader(kRenderPathForward));
    EXPECT_EQ(-1, runtime->GetPathSubShader(kRenderPathDeferred));
    EXPECT_EQ(3001, runtime->GetRenderQueue());
    EXPECT_EQ(3001, runtime->GetSubShaderQueue(0));
    // Subshader 1 has no Queue tag, so it reports the shader's queue, 3000 + 1 from the tag of
    // subshader 0.
    EXPECT_EQ(3001, runtime->GetSubShaderQueue(1));
    EXPECT_TRUE(runtime->GetIgnoreProjector());
    EXPECT_EQ(2, runtime->GetDisableBatching());
    EXPECT_TRUE(runtime->HasLightingPathPasses());

    // Nothing qualifies under a limit of 50: subshader 0 anyway, no path has one.
    runtime->SetMaximumLOD(50, nullptr);
    EXPECT_EQ(0, runtime->GetSelectedSubShaderIndex());
    for (int32_t path = 0; path < kRenderPathCount; ++path)
        EXPECT_EQ(-1, runtime->GetPathSubShader(path));

    // A render pipeline tag other than the global name skips its subshader.
    runtime->SetMaximumLOD(1000, nullptr);
    // The tag is changed in the parsed form, which the existing runtime form does not follow, so
    // the runtime form is built anew.
    SetTestTag(parsed.m_SubShaders[0].m_Tags, "RenderPipeline", "KavriPipeline");
    DestroyRuntimeShader(runtime);
    runtime = Build(parsed);
    // The limit belongs to the destroyed object and must be set again. 1000 lies above all three
    // levels, which leaves the pipeline tag as the only reason to skip subshader 0.
    runtime->SetMaximumLOD(1000, nullptr);
    EXPECT_EQ(1, runtime->GetSelectedSubShaderIndex());
    Shader::SetGlobalRenderPipeline(EngineString("KavriPipeline"));
    // The choice is stored, so it has to be made again after the global name changes. Now the tag
    // matches and subshader 0 wins by order.
    runtime->UpdateSelection(nullptr);
    EXPECT_EQ(0, runtime->GetSelectedSubShaderIndex());
    // The pipeline name is global and would otherwise carry over into later tests.
    Shader::SetGlobalRenderPipeline(EngineString(""));
    DestroyRuntimeShader(runtime);
}

TEST(RuntimeShaderSelection, OnlyAlwaysPassesServeVertexLitAndForwardWithoutLighting)
{
    ScopedProgramTestDevice scoped;
    SerializedShader parsed = TestShader("Kavri/Always", {TestPass("A")});
    // "Nowhere" is no queue name: the subshader then has no queue of its own (-1), and the shader
    // falls back to 2000, the Geometry queue.
    SetTestTag(parsed.m_SubShaders[0].m_Tags, "Queue", "Nowhere");
    RuntimeShader* runtime = Build(parsed);
    ASSERT_NE(nullptr, runtime);
    // Opened after Build, so the first line it holds comes from the UpdateSelection call below.
    LogTestCapture capture;
    runtime->UpdateSelection(nullptr);
    // 5 is 1 + 4, so bits 0 and 2 are set: an untagged pass serves two paths without counting as a
    // lighting pass.
    EXPECT_EQ(5, runtime->GetSubShader(0).GetPathMask());
    EXPECT_FALSE(runtime->GetSubShader(0).HasLightingPathPasses());
    EXPECT_EQ(2000, runtime->GetRenderQueue());
    EXPECT_EQ(-1, runtime->GetSubShader(0).GetRenderQueue());
    ASSERT_FALSE(capture.listened.empty());
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its ending open. "Unknown" stands there because the shader passed
    // is null.
    EXPECT_EQ(0u, capture.listened[0].text.rfind("Shader Unknown uses undefined Queue: 'Nowhere'", 0));
    DestroyRuntimeShader(runtime);
}

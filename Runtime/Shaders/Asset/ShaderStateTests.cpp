// ShaderState: building from the serialized state, evaluation with its clamps against property
// values, the per-key device-state cache, the property scan, the variant choice with retries and
// the per-thread memo of choices in front of it.
#include "Runtime/Shaders/Asset/ShaderState.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // Builds the state the bias test varies: the two offsets come from the caller, and the
    // shadow-caster tag is set only on request, so a case can differ from another in the tag
    // alone.
    SerializedShaderState ShadowCasterState(SerializedShaderFloatValue units, SerializedShaderFloatValue factor, bool shadowCaster)
    {
        SerializedShaderState state = TestState();
        state.offsetUnits = units;
        state.offsetFactor = factor;
        if (shadowCaster)
            SetTestTag(state.m_Tags, "LIGHTMODE", "SHADOWCASTER");
        return state;
    }
}

// The bias goes only when the pass is tagged as a shadow caster and both offsets are the constant
// 1. Constants 1 and 2 survive, an untagged 1 and 1 survives, and a factor read from a property
// keeps the units even though it evaluates to 0 here.
TEST(ShaderState, ShadowCastersDropOnlyTheConstantUnitOffset)
{
    // Build ends by making device states, so the test device has to be in place before any state
    // is built.
    ScopedProgramTestDevice scoped;
    struct Case
    {
        SerializedShaderFloatValue units, factor;
        bool shadowCaster;
        // The units offset arrives as depthBias and the factor as slopeScaledDepthBias.
        float expectedBias, expectedSlope;
    };
    const Case cases[] = {
        {TestValue(1), TestValue(1), true, 0, 0},
        {TestValue(1), TestValue(2), true, 1, 2},
        {TestValue(1), TestValue(1), false, 1, 1},
        {TestValue(1), TestProperty("_OffsetFactor"), true, 1, 0},
    };
    // Each case builds a new state on the same device, so the list of raster states grows and only
    // its last element belongs to the current case.
    for (const Case& c : cases)
    {
        ShaderState state;
        state.Build(ShadowCasterState(c.units, c.factor, c.shadowCaster), nullptr);
        // Calling back() on an empty vector is undefined, so the test stops here if Build made no
        // raster state.
        ASSERT_FALSE(scoped.device.rasters.empty());
        EXPECT_EQ(c.expectedBias, scoped.device.rasters.back().depthBias);
        EXPECT_EQ(c.expectedSlope, scoped.device.rasters.back().slopeScaledDepthBias);
    }
}

// Floats are first truncated toward zero, then limited per field. A source factor of 12.7 becomes
// 12 and is held at 10, an operation of 40 is held at 35, and a depth test of 9 is held at 8;
// negative blend values become 0. The read mask keeps its low eight bits instead: 511.9 becomes
// 511 and gives 255, while 256 gives 0.
TEST(ShaderState, EvaluationTruncatesAndClampsPropertyValues)
{
    ScopedProgramTestDevice scoped;
    SerializedShaderState serialized = TestState();
    serialized.rtBlend[0].srcBlend = TestProperty("_Src");
    serialized.rtBlend[0].blendOp = TestProperty("_Op");
    // The second target reads the same property as the first, so a change of _Src would show up
    // there if the evaluation did not ignore that target's own values.
    serialized.rtBlend[1].srcBlend = TestProperty("_Src");
    serialized.stencilReadMask = TestProperty("_ReadMask");
    serialized.zTest = TestProperty("_ZTest");
    // An out-of-range constant is limited just like a property value: 7 ends as cull mode 2 in
    // every case below.
    serialized.culling = TestValue(7);
    ShaderState state;
    // The state is built once and evaluated against three different sheets; evaluation is const
    // and writes its result to the caller's description, so one case leaves nothing behind for the
    // next.
    state.Build(serialized, nullptr);
    struct Case
    {
        float src, op, readMask, zTest;
        uint8_t expectedSrc, expectedOp, expectedReadMask, expectedZTest;
    };
    const Case cases[] = {
        {12.7f, 40.0f, 511.9f, 3.9f, 10, 35, 255, 3},
        {-3.0f, -1.0f, 256.0f, 9.0f, 0, 0, 0, 8},
        {5.5f, 2.0f, 17.0f, 0.0f, 5, 2, 17, 0},
    };
    for (const Case& c : cases)
    {
        // The sheet stands for a material: it is passed as the local sheet, the one searched
        // first, and holds all four properties the state reads, so the global sheet can be null.
        PropertySheet local(kMemShader);
        local.SetFloat(FastPropertyName("_Src").index, c.src);
        local.SetFloat(FastPropertyName("_Op").index, c.op);
        local.SetFloat(FastPropertyName("_ReadMask").index, c.readMask);
        local.SetFloat(FastPropertyName("_ZTest").index, c.zTest);
        GfxBlendState blend;
        state.EvaluateBlendState(&local, nullptr, blend);
        EXPECT_EQ(c.expectedSrc, blend.renderTarget[0].srcBlend) << c.src;
        EXPECT_EQ(c.expectedOp, blend.renderTarget[0].blendOp) << c.op;
        // Without separate blending only the first target follows the material.
        EXPECT_EQ(1, blend.renderTarget[1].srcBlend);
        GfxDepthState depth;
        state.EvaluateDepthState(&local, nullptr, depth);
        EXPECT_EQ(c.expectedZTest, depth.depthFunc) << c.zTest;
        GfxRasterState raster;
        state.EvaluateRasterState(&local, nullptr, raster);
        EXPECT_EQ(2, raster.cullMode);
        GfxStencilState stencil;
        // Stencil evaluation takes the cull mode already resolved by the raster evaluation, so the
        // raster state has to be evaluated first.
        state.EvaluateStencilState(&local, nullptr, raster.cullMode, stencil);
        EXPECT_EQ(c.expectedReadMask, stencil.readMask) << c.readMask;
        // A read mask does not switch the stencil test on by itself: the test stays disabled even
        // in the case where the mask comes out as 255.
        EXPECT_EQ(0, stencil.stencilEnable);
    }
}

// The two-sided group is copied to the faces that culling leaves visible. Cull 0 keeps both, so
// both compare with 3; cull 1 drops the front, which stays at 8; cull 2 drops the back in the same
// way.
TEST(ShaderState, TwoSidedStencilReplacesTheFacesCullingLeaves)
{
    // Neither Build nor a device is needed: stencil evaluation only fills a description, and it
    // starts from the values the constructor gave.
    ShaderState state;
    // Property -1 marks a constant, which is why both sheets can be null below. The order is
    // compare, pass, fail, depth fail, so this group compares with 3 and has pass operation 2.
    state.stencilOp = {{3, -1}, {2, -1}, {0, -1}, {0, -1}};
    struct Case
    {
        int32_t cull;
        uint8_t enabled, frontCompare, backCompare;
    };
    // Compare 3 from the two-sided group; an inactive face group keeps 8.
    const Case cases[] = {{0, 1, 3, 3}, {1, 1, 8, 3}, {2, 1, 3, 8}};
    for (const Case& c : cases)
    {
        GfxStencilState stencil;
        state.EvaluateStencilState(nullptr, nullptr, c.cull, stencil);
        EXPECT_EQ(c.enabled, stencil.stencilEnable) << c.cull;
        EXPECT_EQ(c.frontCompare, stencil.stencilFuncFront) << c.cull;
        EXPECT_EQ(c.backCompare, stencil.stencilFuncBack) << c.cull;
    }
}

// The state keeps one entry per key in a linked list. Build leaves the entry of key 0, twenty
// further keys bring the count to 21, and asking for key 7 a second time is refused without adding
// anything.
TEST(ShaderState, DeviceStatesAreCachedOncePerKeyAndStayPut)
{
    ScopedProgramTestDevice scoped;
    ShaderState state;
    state.Build(TestState(), nullptr);
    ASSERT_EQ(1, state.GetDeviceStateCount());
    // This pointer is kept across all the appends below to show that growing the cache does not
    // relocate or replace the first entry.
    const ShaderStateCacheEntry* first = state.FindDeviceStates(0);
    for (int32_t key = 1; key <= 20; ++key)
        EXPECT_TRUE(state.CacheDeviceStates(key, nullptr, nullptr));
    // False means the key was already there, not that making the states failed; the count checked
    // next must therefore stay the same.
    EXPECT_FALSE(state.CacheDeviceStates(7, nullptr, nullptr));
    EXPECT_EQ(21, state.GetDeviceStateCount());
    // Entries never move: a reader holding one keeps a valid entry while others are appended.
    EXPECT_EQ(first, state.FindDeviceStates(0));
    EXPECT_EQ(7, state.FindDeviceStates(7)->key);
    // An unknown key falls to the first entry.
    EXPECT_EQ(first, state.FindDeviceStates(99));
}

// A constant gives no id and no flag. A property with a float in the default sheet gives its id
// only. A property the sheet lacks gives its id and also forces evaluation at apply time, since
// its value cannot be settled from the defaults.
TEST(ShaderState, PropertyScanFlagsValuesTheShaderDoesNotDeclare)
{
    ScopedProgramTestDevice scoped;
    PropertySheet defaults(kMemShader);
    defaults.SetFloat(FastPropertyName("_Declared").index, 1.0f);
    struct Case
    {
        const char* zWriteProperty;
        bool evaluateOnApply;
        size_t ids;
    };
    const Case cases[] = {{nullptr, false, 0}, {"_Declared", false, 1}, {"_Undeclared", true, 1}};
    for (const Case& c : cases)
    {
        SerializedShaderState serialized = TestState();
        // The stencil reference is read at apply time on its own and never counts here.
        serialized.stencilRef = TestProperty("_StencilOnly");
        if (c.zWriteProperty != nullptr)
            serialized.zWrite = TestProperty(c.zWriteProperty);
        // Build and the scan report to different places: the stencil reference enters this name
        // set during Build, while the ids of the other values are gathered later by
        // CollectPropertyNames.
        ShaderPropertyNameSet names;
        ShaderState state;
        state.Build(serialized, &names);
        EXPECT_TRUE(names.Contains(FastPropertyName("_StencilOnly").index));
        // The list starts empty for each case, so its size can be compared directly with the ids
        // the state recorded for itself.
        dynamic_array<int32_t> list(kMemTempAlloc);
        state.CollectPropertyNames(&defaults, list);
        EXPECT_EQ(c.evaluateOnApply, state.GetEvaluateOnApply());
        EXPECT_EQ(c.ids, state.GetPropertyIds().size());
        EXPECT_EQ(c.ids, list.size());
    }
}

// Operation 0 passes without any extra ability, 3 is refused without hasBlendMinMax, and 4 passes
// with it. Operation 25 needs hasBlendAdvanced and must be set for both colour and alpha: 25
// paired with 0 is refused in either order even when the device has the ability.
TEST(ShaderState, BlendSupportFollowsTheDeviceAbilities)
{
    ScopedProgramTestDevice scoped(kGfxRendererOpenGLCore);
    struct Case
    {
        float colorOp, alphaOp;
        bool minMax, advanced;
        bool supported;
    };
    const Case cases[] = {
        {0, 0, false, false, true},
        {3, 0, false, false, false},
        {4, 4, true, false, true},
        {25, 25, false, true, true},
        {25, 25, false, false, false},
        {25, 0, false, true, false},
        {0, 25, false, true, false},
    };
    for (const Case& c : cases)
    {
        // Both abilities are written for every case, so nothing carries over from the case before.
        scoped.device.EditCaps().glCaps.hasBlendMinMax = c.minMax;
        scoped.device.EditCaps().glCaps.hasBlendAdvanced = c.advanced;
        SerializedShaderState serialized = TestState();
        serialized.rtBlend[0].blendOp = TestValue(c.colorOp);
        serialized.rtBlend[0].blendOpAlpha = TestValue(c.alphaOp);
        ShaderState state;
        state.Build(serialized, nullptr);
        EXPECT_EQ(c.supported, state.IsBlendStateSupported()) << c.colorOp << " " << c.alphaOp;
    }
}

namespace
{
    // Ties a built pass to a scope. Declare it after the test device: locals are destroyed in
    // reverse order, so the pass is then released while the device still exists.
    struct VariantPass
    {
        explicit VariantPass(std::initializer_list<ShaderKeywordSet> variants) : pass(BuildShaderPass(TestPass("V", variants), nullptr)) {}
        ~VariantPass() { pass->Release(); }
        ShaderPass* pass;
    };

    // Runs the variant choice with a fresh context that carries only the keywords. All six stages
    // are written to out, and the vertex variant, slot 1, is also returned for convenience.
    SubProgram* Select(ShaderPass* pass, const ShaderKeywordSet& keywords, SubProgram* out[6])
    {
        ShaderPassContext context;
        context.keywords = keywords;
        pass->GetState().SelectVariants(nullptr, pass, out, context);
        return out[1];
    }
}

// The request matches the failing variant exactly, so the first choice has to be given up.
// Replacing only the stage that failed could pair a vertex and a fragment program of different
// keyword sets, so the test asks for agreement between the stages as well as for another variant.
TEST(ShaderStateVariants, AnUnusableChoiceRestartsAtStageZeroAndAvoidsItInEveryStage)
{
    ScopedProgramTestDevice scoped;
    const ShaderKeywordSet a = TestKeywords({20}), b = TestKeywords({21}), none;
    // The keyword-20 variant's programs fail on this device, in both stages.
    scoped.device.unsupported = {a};
    VariantPass built({none, a, b});
    SubProgram* out[6] = {};
    SubProgram* vertex = Select(built.pass, a, out);
    ASSERT_NE(nullptr, vertex);
    ASSERT_NE(nullptr, out[2]);
    // Comparing one word is enough, because keywords 20 and 21 both lie in the first word of the
    // set.
    EXPECT_NE(a.words[0], vertex->GetKeywords().words[0]);
    EXPECT_EQ(vertex->GetKeywords().words[0], out[2]->GetKeywords().words[0]);
    // The failed variant was removed from every stage.
    EXPECT_EQ(2, built.pass->GetState().GetProgram(1)->GetVariantCount());
    EXPECT_EQ(2, built.pass->GetState().GetProgram(2)->GetVariantCount());
}

// With worker jobs the variant lists must stay as they are, so an unusable variant is logged and
// avoided but kept: both variants remain, and the request for keyword 20 falls back to the variant
// without keywords.
TEST(ShaderStateVariants, JobifiedRenderingReportsInsteadOfRemoving)
{
    ScopedProgramTestDevice scoped;
    const ShaderKeywordSet a = TestKeywords({20}), none;
    scoped.device.unsupported = {a};
    VariantPass built({none, a});
    // The threading mode is global, so the old value is saved and put back for the tests that
    // follow.
    const int32_t savedMode = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    LogTestCapture capture;
    SubProgram* out[6] = {};
    Select(built.pass, a, out);
    // The mode is restored before the first check, because a failing ASSERT returns from the test
    // at once and would otherwise leave the mode changed.
    SetGfxThreadingMode(savedMode);
    bool reported = false;
    // A reverse search limited to position 0 is a prefix test, so further text after this sentence
    // does not matter.
    for (const CapturedListenerCall& call : capture.listened)
        reported = reported || call.text.rfind("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_EQ(2, built.pass->GetState().GetProgram(1)->GetVariantCount());
    // The choice still avoids the unusable set.
    ASSERT_NE(nullptr, out[1]);
    EXPECT_EQ(0u, out[1]->GetKeywords().words[0]);
}

// Twelve variants in each of two stages all fail, so no retry can succeed. The choice must still
// come to an end and leave every stage empty instead of returning a failing program.
TEST(ShaderStateVariants, NoUsableVariantGoesToTheErrorShaderAndQueuesARepair)
{
    ScopedProgramTestDevice scoped;
    // Every variant fails: the first at load (dropped at once), the others when chosen.
    std::vector<ShaderKeywordSet> sets;
    for (uint32_t k = 0; k < 12; ++k)
        sets.push_back(TestKeywords({40 + k}));
    scoped.device.unsupported = sets;
    // The pass starts without variants and both stages are filled by hand, since the list is
    // computed at run time and VariantPass accepts only an initializer list. For the same reason
    // the pass is released by hand at the end.
    SerializedPass serialized = TestPass("AllFail", {});
    for (int slot = 1; slot <= 2; ++slot)
        for (const ShaderKeywordSet& keywords : sets)
            serialized.m_Programs[slot].m_SubPrograms.push_back(TestVariant(keywords));
    ShaderPass* pass = BuildShaderPass(serialized, nullptr);
    ASSERT_NE(nullptr, pass);
    SubProgram* out[6] = {};
    // No error shader is loaded in this test: the error path leaves the stages empty.
    EXPECT_EQ(nullptr, Select(pass, sets[3], out));
    for (SubProgram* stage : out)
        EXPECT_EQ(nullptr, stage);
    // Either outcome is accepted: the state is marked unsupported, or failing variants have left
    // stage 1 with fewer than twelve. The first test short-circuits, so the program is not looked
    // at when the state is already unsupported.
    EXPECT_TRUE(pass->GetState().IsUnsupported() || pass->GetState().GetProgram(1)->GetVariantCount() < int32_t(sets.size()));
    pass->Release();
}

// Eight threads make 300 choices each while the main thread appends 64 cache entries. The test
// covers both promises at once: choices avoid the failing variants without changing the lists, and
// readers can walk the cache during an append.
TEST(ShaderStateVariants, DrawingThreadsChooseWhileTheStatesCacheGrows)
{
    ScopedProgramTestDevice scoped;
    const uint32_t kA = 20, kB = 21, kC = 22;
    // Programs of keyword C fail on this device; jobified rendering keeps them in the lists.
    scoped.device.unsupported = {TestKeywords({kC}), TestKeywords({kA, kC})};
    // Requests for C alone and for A with C have an exact match that fails, so those draws must
    // settle on a variant without C.
    VariantPass built({ShaderKeywordSet(), TestKeywords({kA}), TestKeywords({kB}), TestKeywords({kC}), TestKeywords({kA, kC})});
    const int32_t savedMode = GetGfxThreadingMode();
    // The mode is set before the first thread starts and restored after the last has joined, so
    // every choice runs under the same rule.
    SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
    LogTestCapture quiet;
    // The threads only count their mistakes in this atomic; the main thread checks the total once,
    // after joining them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own fixed seed, 3 for the first and 7922 for the second, so the
            // request sequences differ between threads but repeat from run to run.
            std::mt19937 random(uint32_t(t) * 7919u + 3u);
            for (int i = 0; i < 300; ++i)
            {
                ShaderKeywordSet requested;
                for (uint32_t k : {kA, kB, kC})
                    if (random() & 1)
                        requested.Enable(k);
                SubProgram* out[6] = {};
                Select(built.pass, requested, out);
                // Never a failing variant, and the same variant in both stages.
                if (out[1] == nullptr || out[2] == nullptr || out[1]->GetKeywords().IsEnabled(kC) ||
                    std::memcmp(out[1]->GetKeywords().words, out[2]->GetKeywords().words, sizeof(requested.words)) != 0)
                    ++wrong;
                // Build made the entry of key 0 before the threads started, so a lookup must find
                // it at every moment of the growth.
                if (built.pass->GetState().FindDeviceStates(0) == nullptr)
                    ++wrong;
            }
        });
    // Material updates add device states while the threads read the cache.
    for (int32_t key = 1; key <= 64; ++key)
        built.pass->GetState().CacheDeviceStates(key, nullptr, nullptr);
    for (std::thread& thread : threads)
        thread.join();
    SetGfxThreadingMode(savedMode);
    EXPECT_EQ(0, wrong.load());
    // The 64 added keys and the one from Build make 65.
    EXPECT_EQ(65, built.pass->GetState().GetDeviceStateCount());
    // All five variants are still listed, including the two that fail on this device.
    EXPECT_EQ(5, built.pass->GetState().GetProgram(1)->GetVariantCount());
}

namespace
{
    // The choice the best-match search makes over the program's own variants, without any cache.
    SubProgram* ReferenceChoice(ShaderProgram* program, const ShaderKeywordSet& requested)
    {
        // A stage without a program has no variant to choose, which matches the null that
        // SelectVariants leaves in that slot.
        if (program == nullptr)
            return nullptr;
        // The keyword sets are gathered in variant order, so the index the search returns can be
        // used directly to fetch the variant.
        dynamic_array<ShaderKeywordSet> keywords(kMemTempAlloc);
        for (int32_t i = 0; i < program->GetVariantCount(); ++i)
            keywords.push_back(program->GetVariant(i)->GetKeywords());
        const int32_t index = ShaderProgram::FindBestMatch(requested, keywords, dynamic_array<ShaderKeywordSet>(kMemTempAlloc));
        // A negative index means that no variant matched.
        return index >= 0 ? program->GetVariant(index) : nullptr;
    }
}

// Three keywords give eight possible requests for each of two passes, so 400 draws repeat each
// combination about 25 times and many answers can come from the memo. Keyword B has a variant in
// both passes: a memo that looked at keywords alone would hand one pass the other's program.
TEST(ShaderStateVariantMemo, RepeatedChoicesFollowKeywordsAndPassesLikeTheSearch)
{
    ScopedProgramTestDevice scoped;
    const uint32_t kA = 20, kB = 21, kC = 22;
    // Two passes with different variant lists, as two materials on different shaders.
    VariantPass first({ShaderKeywordSet(), TestKeywords({kA}), TestKeywords({kB}), TestKeywords({kA, kB})});
    VariantPass second({ShaderKeywordSet(), TestKeywords({kB}), TestKeywords({kC}), TestKeywords({kB, kC})});
    std::mt19937 random(20261231u);
    for (int i = 0; i < 400; ++i)
    {
        ShaderPass* pass = (random() & 1) ? first.pass : second.pass;
        ShaderKeywordSet requested;
        for (uint32_t k : {kA, kB, kC})
            if (random() & 1)
                requested.Enable(k);
        SubProgram* out[6] = {};
        Select(pass, requested, out);
        // All six stages are compared, so an empty stage must come back null and not hold a
        // leftover from another choice.
        for (int e = 0; e < 6; ++e)
            ASSERT_EQ(ReferenceChoice(pass->GetState().GetProgram(e), requested), out[e]) << "draw " << i << " stage " << e;
    }
}

// The variants are removed directly from the programs, without going through the state. The
// repeated request must notice this, although the state's address and the keywords are the same as
// in the remembered choice.
TEST(ShaderStateVariantMemo, RemovedVariantsAreNotChosenAgain)
{
    ScopedProgramTestDevice scoped;
    const ShaderKeywordSet a = TestKeywords({20}), none;
    VariantPass built({none, a});
    SubProgram* out[6] = {};
    SubProgram* before = Select(built.pass, a, out);
    ASSERT_NE(nullptr, before);
    dynamic_array<ShaderKeywordSet> removed(kMemTempAlloc);
    removed.push_back(a);
    for (int e = 1; e <= 2; ++e)
        built.pass->GetState().GetProgram(e)->RemoveVariantsWithKeywords(removed);
    SubProgram* after = Select(built.pass, a, out);
    // The old pointer is only compared here and not followed, since its variant has been taken out
    // of the program.
    EXPECT_NE(before, after);
    EXPECT_EQ(ReferenceChoice(built.pass->GetState().GetProgram(1), a), after);
}

// The memo is asked with the state's address, and an address can be reused. Each round puts a new
// state in the same storage and asks for the same keywords, so an answer remembered for the
// previous state would be wrong; in the last round even a non-null stage would be.
TEST(ShaderStateVariantMemo, AStateMadeAgainAtTheSameAddressChoosesFromItsOwnPrograms)
{
    ScopedProgramTestDevice scoped;
    const ShaderKeywordSet a = TestKeywords({20}), none;
    VariantPass first({none, a});
    VariantPass second({none, a});
    alignas(ShaderState) unsigned char storage[sizeof(ShaderState)];
    // A shader replaced by another, and then by one whose pass has no programs at all.
    ShaderPass* const sources[] = {first.pass, second.pass, nullptr};
    for (ShaderPass* source : sources)
    {
        ShaderState* state = new (storage) ShaderState();
        if (source != nullptr)
            for (int e = 1; e <= 2; ++e)
                state->SetProgram(e, source->GetState().GetProgram(e));
        SubProgram* out[6] = {};
        ShaderPassContext context;
        context.keywords = a;
        // The pass argument and the keywords are the same in all three rounds, which leaves the
        // state's own programs as the only thing that may change the result.
        state->SelectVariants(nullptr, first.pass, out, context);
        for (int e = 0; e < 6; ++e)
            EXPECT_EQ(source != nullptr ? ReferenceChoice(source->GetState().GetProgram(e), a) : nullptr, out[e]) << e;
        // Placement new needs an explicit destructor call, and it has to run before the next round
        // builds over the same bytes.
        state->~ShaderState();
    }
}

// The variants a pass applies from without the search are the search's own choice for exactly the
// keywords asked, of this state, chosen since its programs last changed; never a fragment-only
// choice, where the search may put the error shader in its place.
TEST(ShaderStateVariantMemo, RememberedVariantsAreTheSearchsChoiceForTheSameStateAndKeywords)
{
    ScopedProgramTestDevice scoped;
    const uint32_t kA = 20, kB = 21, kC = 22;
    VariantPass first({ShaderKeywordSet(), TestKeywords({kA}), TestKeywords({kB}), TestKeywords({kA, kB})});
    VariantPass second({ShaderKeywordSet(), TestKeywords({kB}), TestKeywords({kC}), TestKeywords({kB, kC})});
    const auto randomKeywords = [](std::mt19937& random) {
        ShaderKeywordSet keywords;
        for (uint32_t k : {kA, kB, kC})
            if (random() & 1)
                keywords.Enable(k);
        return keywords;
    };
    std::mt19937 random(20270101u);
    // Counts the answers that came from the memo, so that the test cannot pass merely because
    // every lookup missed.
    int remembered = 0;
    for (int i = 0; i < 600; ++i)
    {
        ShaderPass* pass = (random() & 1) ? first.pass : second.pass;
        const ShaderKeywordSet chosenFor = randomKeywords(random);
        SubProgram* chosen[6] = {};
        Select(pass, chosenFor, chosen);
        // One time in four the question goes to the other pass, and one time in four the keywords
        // are drawn again. This mixes lookups that should hit with ones where a careless memo
        // would return the choice just made.
        ShaderPass* asked = (random() % 4 == 0) ? (pass == first.pass ? second.pass : first.pass) : pass;
        const ShaderKeywordSet keywords = (random() % 4 == 0) ? randomKeywords(random) : chosenFor;
        SubProgram* out[6] = {};
        // A miss is allowed, since the caller can then run the search; only an answer that is
        // given has to be right.
        if (!asked->GetState().FindRememberedVariants(keywords, out))
            continue;
        ++remembered;
        for (int e = 0; e < 6; ++e)
            ASSERT_EQ(ReferenceChoice(asked->GetState().GetProgram(e), keywords), out[e]) << "draw " << i << " stage " << e;
    }
    // A question repeats the choice just made with probability 3/4 times (3/4 + 1/4 times 1/8),
    // about 0.59. That is roughly 350 of 600 draws, which leaves some room above 300.
    EXPECT_GT(remembered, 300);

    // Variants removed since the choice: it is not answered again.
    const ShaderKeywordSet a = TestKeywords({kA});
    SubProgram* before[6] = {};
    // This choice puts the variant for keyword A in the memo right before it is removed, so the
    // lookup below meets the freshest possible stale entry.
    ASSERT_EQ(ReferenceChoice(first.pass->GetState().GetProgram(1), a), Select(first.pass, a, before));
    dynamic_array<ShaderKeywordSet> removed(kMemTempAlloc);
    removed.push_back(a);
    for (int e = 1; e <= 2; ++e)
        first.pass->GetState().GetProgram(e)->RemoveVariantsWithKeywords(removed);
    SubProgram* after[6] = {};
    // The memo may either miss or answer with the search's new choice; the one thing ruled out is
    // the removed variant. A slot left null passes the last comparison too.
    if (first.pass->GetState().FindRememberedVariants(a, after))
        EXPECT_EQ(ReferenceChoice(first.pass->GetState().GetProgram(1), a), after[1]);
    EXPECT_NE(before[1], after[1]);

    // A fragment program alone: its choice is never answered from the memo.
    alignas(ShaderState) unsigned char storage[sizeof(ShaderState)];
    ShaderState* fragmentOnly = new (storage) ShaderState();
    // Only slot 2 is filled, which gives a fragment program without a vertex program.
    fragmentOnly->SetProgram(2, first.pass->GetState().GetProgram(2));
    SubProgram* out[6] = {};
    ShaderPassContext context;
    context.keywords = TestKeywords({kA});
    // The search runs first so that the memo has had the chance to record this choice; the refusal
    // below then comes from the rule about fragment-only choices and not just from an unknown key.
    fragmentOnly->SelectVariants(nullptr, first.pass, out, context);
    ASSERT_EQ(nullptr, out[1]);
    ASSERT_NE(nullptr, out[2]);
    EXPECT_FALSE(fragmentOnly->FindRememberedVariants(context.keywords, out));
    fragmentOnly->~ShaderState();
}

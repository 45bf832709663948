// The pass state cache on the recording device with display lists switched on: a hit replays the
// recording with the global sheet, misses record, the least recently used of four recordings
// goes, the job threading modes and the excluded passes never record, and every material change
// drops the cache.
#include "Runtime/Shaders/Materials/PassStateCache.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
    // Two passes in one sub-shader let a test show that a second pass gets its own record. The
    // render state reads _Cull, which the recipe also declares as a float, so the state does not
    // wait for a global value and the passes can be recorded. The global cull case swaps in a name
    // the recipe does not declare.
    TestShaderRecipe CachedShader()
    {
        TestShaderRecipe recipe;
        recipe.floats = {{"_Glossiness", 0.5f}, {"_Cull", 2.0f}};
        recipe.vectors = {{"_Color", {1, 0.5f, 0.25f, 1}}};
        recipe.textures = {"_MainTex"};
        recipe.subShaderPasses = {{"FORWARD", "ShadowCaster"}};
        recipe.stateProperties = {"_Cull"};
        return recipe;
    }

    int Count(const std::vector<std::string>& calls, const char* name)
    {
        return int(std::count(calls.begin(), calls.end(), std::string(name)));
    }

    EngineString Text(const char* text)
    {
        return EngineString(text, kMemTempAlloc);
    }

    // One material on a device that records, with a context that lives as long as the fixture.
    // Keywords enabled in the context therefore stay on for later SetPass calls, and a test picks
    // the cache key by editing them between calls.
    struct CacheFixture
    {
        CacheFixture()
        {
            // With this switch off the device logs no BeginDisplayList at all, which the case of a
            // device that records nothing relies on.
            device().recordDisplayLists = true;
            shader = scope.MakeShader("Test/Cached", CachedShader());
            material = scope.MakeMaterial(shader, "Cached");
        }

        ProgramTestDevice& device() { return scope.Device(); }
        // Counts passes that have a record, not recordings: four keyword combinations of one pass
        // still give 1. The block is peeked anew on each call because a material change can give
        // the material another block.
        size_t CacheSize() const { return material->PeekStateBlock()->GetPassCacheSize(); }

        // The calls of one SetPass of pass 0.
        std::vector<std::string> SetPass(int32_t* result = nullptr, int32_t pass = 0)
        {
            // Cleared first, so the returned log holds this application alone and its front entry
            // tells a hit (PlayDisplayList) from a miss (BeginDisplayList).
            device().ClearLog();
            const int32_t channels = material->SetPass(pass, &context, 0, true);
            if (result != nullptr)
                *result = channels;
            return device().calls;
        }

        TestShaders scope;
        Shader* shader = nullptr;
        Material* material = nullptr;
        ShaderPassContext context;
    };

    // Puts the threading mode back when the scope ends, since the mode is shared by all tests in
    // the process. The old mode is read in the initializer, before the constructor's body sets the
    // new one.
    struct ScopedThreadingMode
    {
        explicit ScopedThreadingMode(int32_t mode) : saved(GetGfxThreadingMode()) { SetGfxThreadingMode(mode); }
        ~ScopedThreadingMode() { SetGfxThreadingMode(saved); }
        int32_t saved;
    };
}

// Follows one material through a miss, a hit, a second keyword mask, a return to the first mask
// and a second pass, checking the device's log and the number of living recordings along the way.
TEST(PassStateCache, MissRecordsAndAHitReplaysWithTheGlobalSheetAndTheRecordedResult)
{
    CacheFixture f;
    int32_t applied = 0;
    const std::vector<std::string> miss = f.SetPass(&applied);
    ASSERT_NE(-1, applied);
    // The comparison below cuts off the first and the last call, which needs at least two of them.
    ASSERT_GE(miss.size(), 2u);
    EXPECT_EQ("BeginDisplayList", miss.front());
    EXPECT_EQ("EndDisplayList", miss.back());
    EXPECT_EQ(&f.context.properties, f.device().lastDisplayListProperties);
    EXPECT_EQ(1, f.device().displayListsAlive);

    int32_t replayed = 0;
    const std::vector<std::string> hit = f.SetPass(&replayed);
    EXPECT_EQ(applied, replayed);
    // The replay repeats exactly the calls the application made while it was recorded.
    std::vector<std::string> expected = {"PlayDisplayList"};
    // A miss logged as Begin, a, b, End gives the expected hit Play, a, b: the recording's own
    // brackets are not part of what it replays.
    expected.insert(expected.end(), miss.begin() + 1, miss.end() - 1);
    EXPECT_EQ(expected, hit);
    EXPECT_EQ(1, f.device().displayListPlays);
    EXPECT_EQ(&f.context.properties, f.device().lastDisplayListProperties);

    // Other global keywords are another key: recorded beside the first, which stays.
    f.context.keywords.Enable(GetOrCreateShaderKeyword("KW_CACHE_GLOBAL"));
    EXPECT_EQ("BeginDisplayList", f.SetPass().front());
    EXPECT_EQ(2, f.device().displayListsAlive);
    // Disabling the keyword restores the first mask bit for bit, so the first recording is found
    // again although another was made since.
    f.context.keywords.Disable(GetOrCreateShaderKeyword("KW_CACHE_GLOBAL"));
    EXPECT_EQ("PlayDisplayList", f.SetPass().front());
    // A second pass has a record of its own.
    EXPECT_EQ("BeginDisplayList", f.SetPass(nullptr, 1).front());
    // Pass 0 has one record with two recordings and pass 1 has one record with one, so the size is
    // 2 while three recordings are alive.
    EXPECT_EQ(2u, f.CacheSize());
}

// Calls ApplyPassWithCache directly to get at the out record, which SetPass does not hand back to
// the test.
TEST(PassStateCache, HitHandsOutTheRecordedStageRecords)
{
    CacheFixture f;
    MaterialStateBlock* block = f.material->AcquireStateBlock();
    ShaderPass* pass = GetShaderPass(block->shader, 0, 0);
    PassPrograms recorded = {};
    PassPrograms replayed = {};
    const int32_t applied = ApplyPassWithCache(*block, &f.context, block->shader, pass, 0, true, nullptr, &recorded, nullptr);
    const int32_t hit = ApplyPassWithCache(*block, &f.context, block->shader, pass, 0, true, nullptr, &replayed, nullptr);
    EXPECT_EQ(1, f.device().displayListPlays);
    // A hit computes its result from this stage and returns -1 when it is null. The check also
    // keeps the loop below from passing on nothing but null records.
    ASSERT_NE(nullptr, recorded.stages[1]);
    EXPECT_EQ(applied, hit);
    for (int stage = 0; stage < kShaderStateProgramSlots; ++stage)
        EXPECT_EQ(recorded.stages[stage], replayed.stages[stage]) << stage;
    block->Release();
}

TEST(PassStateCache, FifthCombinationReplacesTheLeastRecentlyUsed)
{
    CacheFixture f;
    uint32_t keywords[5];
    for (int i = 0; i < 5; ++i)
        keywords[i] = GetOrCreateShaderKeyword(("KW_LRU_" + std::to_string(i)).c_str());
    struct Step
    {
        int combination;
        bool hit;
        int alive;
    };
    // 0..3 fill the record; 0 is used again, so the fifth replaces 1, the least recently used.
    const Step steps[] = {{0, false, 1}, {1, false, 2}, {2, false, 3}, {3, false, 4}, {0, true, 4}, {4, false, 4},
        {0, true, 4}, {2, true, 4}, {3, true, 4}, {4, true, 4}, {1, false, 4}, {0, false, 4}};
    // Recency, newest first: after the fill 3 2 1 0, and using 0 gives 0 3 2 1. Combination 4
    // replaces 1, giving 4 0 3 2. The hits on 0, 2, 3 and 4 leave 4 3 2 0, so 1 misses and
    // replaces 0, giving 1 4 3 2. The last step then misses on 0 and replaces 2.
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& step = steps[i];
        // Cleared so that exactly one keyword is on in each step; otherwise the masks would pile
        // up and no combination would come back as the same key.
        f.context.keywords.Clear();
        f.context.keywords.Enable(keywords[step.combination]);
        const std::vector<std::string> calls = f.SetPass();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(step.hit ? "PlayDisplayList" : "BeginDisplayList", calls.front()) << "step " << i;
        // The count stays at 4 when a fifth combination is recorded, which shows that the replaced
        // recording was released and not just forgotten.
        EXPECT_EQ(step.alive, f.device().displayListsAlive) << "step " << i;
    }
    EXPECT_EQ(1u, f.CacheSize());
}

// Runs each case twice on one fixture. The second application is the one that would hit if the
// first had left a recording, so it must log the same calls as the first and return the same
// result.
TEST(PassStateCache, ExcludedModesPassesAndDevicesApplyThePassEveryTime)
{
    struct Case
    {
        const char* name;
        // Makes the fixture's case; the answer is what a direct application returns.
        std::function<int32_t(CacheFixture&, std::vector<std::string>&)> apply;
        // Whether a recording is begun (and then not kept) on every application.
        bool begins;
    };
    // Empty on purpose: the cache is bypassed because the pointer is not null, whatever the
    // override contains.
    const RenderStateOverride noOverride = {};
    const Case cases[] = {
        {"client worker jobs", [](CacheFixture& f, std::vector<std::string>& calls) {
             // Lives until the lambda returns, so the mode covers the application and is restored
             // before the next one.
             ScopedThreadingMode mode(kGfxThreadingModeClientWorkerJobs);
             int32_t result = 0;
             calls = f.SetPass(&result);
             return result;
         }, false},
        {"native jobs", [](CacheFixture& f, std::vector<std::string>& calls) {
             ScopedThreadingMode mode(kGfxThreadingModeNativeJobs);
             int32_t result = 0;
             calls = f.SetPass(&result);
             return result;
         }, false},
        {"cache not allowed", [](CacheFixture& f, std::vector<std::string>& calls) {
             f.device().ClearLog();
             const int32_t result = f.material->SetPass(0, &f.context, 0, false);
             calls = f.device().calls;
             return result;
         }, false},
        {"extra argument", [&noOverride](CacheFixture& f, std::vector<std::string>& calls) {
             // Goes around SetPass, whose calls here take no render state override. The acquired
             // block has to be released again before the lambda returns.
             MaterialStateBlock* block = f.material->AcquireStateBlock();
             ShaderPass* pass = GetShaderPass(block->shader, 0, 0);
             f.device().ClearLog();
             const int32_t result = ApplyPassWithCache(*block, &f.context, block->shader, pass, 0, true, nullptr, nullptr, &noOverride);
             calls = f.device().calls;
             block->Release();
             return result;
         }, false},
        {"grab pass", [](CacheFixture& f, std::vector<std::string>& calls) {
             MaterialStateBlock* block = f.material->AcquireStateBlock();
             // A bare pass made for this case, because the recipe's shader has no grab pass.
             ShaderPass* grab = KAVRI_NEW(ShaderPass, kMemShader)(kShaderPassGrab);
             f.device().ClearLog();
             const int32_t result = ApplyPassWithCache(*block, &f.context, block->shader, grab, 0, true, nullptr, nullptr, nullptr);
             calls = f.device().calls;
             // The block is asked for a record before the pass type is tested, so it may hold one
             // for this pass; it is dropped while the pass still exists.
             block->InvalidatePassCache();
             grab->Release();
             block->Release();
             return result;
         }, false},
        {"render state reads a global", [](CacheFixture& f, std::vector<std::string>& calls) {
             TestShaderRecipe recipe = CachedShader();
             recipe.stateProperties = {"_GlobalCullOfTheCache"};
             Material* material = f.scope.MakeMaterial(f.scope.MakeShader("Test/GlobalCull", recipe), "GlobalCull");
             // Confirms the premise: a state property that the shader does not declare marks the
             // state as evaluated on apply, which is what rules out the recording.
             EXPECT_TRUE(GetShaderPass(material->GetShader(), 0, 0)->GetState().GetEvaluateOnApply());
             f.device().ClearLog();
             const int32_t result = material->SetPass(0, &f.context, 0, true);
             calls = f.device().calls;
             return result;
         }, false},
        {"device that records nothing", [](CacheFixture& f, std::vector<std::string>& calls) {
             f.device().recordDisplayLists = false;
             int32_t result = 0;
             calls = f.SetPass(&result);
             return result;
         }, false},
        {"recording not kept", [](CacheFixture& f, std::vector<std::string>& calls) {
             // BeginDisplayList succeeds here but no list comes out at the end, so nothing is
             // inserted and the second application begins a recording again.
             f.device().keepDisplayLists = false;
             int32_t result = 0;
             calls = f.SetPass(&result);
             return result;
         }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so device switches turned off by one case do not reach the
        // next.
        CacheFixture f;
        std::vector<std::string> first, second;
        const int32_t a = c.apply(f, first);
        const int32_t b = c.apply(f, second);
        EXPECT_EQ(a, b);
        EXPECT_EQ(first, second);
        EXPECT_EQ(0, Count(second, "PlayDisplayList"));
        EXPECT_EQ(c.begins ? 1 : 0, Count(second, "BeginDisplayList"));
        // The log of the second application was checked above; this counter runs over the
        // fixture's whole life and so covers the first one too.
        EXPECT_EQ(0, f.device().displayListPlays);
        EXPECT_EQ(0, f.device().displayListsAlive);
    }
}

// For each setter, first proves that a recording is in use, then applies the change and expects
// the cache to be empty at once, before the pass is applied again.
TEST(PassStateCache, EveryMaterialChangeDropsTheCacheAndTheNextApplicationRecords)
{
    struct Case
    {
        const char* name;
        std::function<void(CacheFixture&)> change;
    };
    // The drop does not depend on whether the change matters to the shader: _CacheMatrix,
    // _CacheFloats and _CacheBuffer are not declared by the recipe, and SetShader assigns the
    // shader the material already has.
    const Case cases[] = {
        {"SetFloat", [](CacheFixture& f) { f.material->SetFloat(PropertyID("_Glossiness"), 0.75f); }},
        {"SetVector", [](CacheFixture& f) {
             const float value[4] = {0, 1, 0, 1};
             f.material->SetVector(PropertyID("_Color"), value);
         }},
        {"SetColorComponent", [](CacheFixture& f) { f.material->SetColorComponent(PropertyID("_Color"), 2, 0.5f); }},
        {"SetMatrix", [](CacheFixture& f) { f.material->SetMatrix(PropertyID("_CacheMatrix"), Matrix4x4f::identity); }},
        {"SetFloatArray", [](CacheFixture& f) {
             const float values[2] = {1, 2};
             f.material->SetFloatArray(PropertyID("_CacheFloats"), values, 2);
         }},
        {"SetBuffer", [](CacheFixture& f) { f.material->SetBuffer(PropertyID("_CacheBuffer"), 7); }},
        {"SetTexture", [](CacheFixture& f) { f.material->SetTexture(PropertyID("_MainTex"), nullptr); }},
        {"SetTextureScaleOffset", [](CacheFixture& f) {
             f.material->SetTextureScaleOffset(PropertyID("_MainTex"), Vector2f(2, 2), Vector2f(0.5f, 0));
         }},
        {"EnableKeyword", [](CacheFixture& f) { f.material->EnableKeyword(Text("KW_CACHE_MATERIAL")); }},
        {"SetShaderKeywords", [](CacheFixture& f) {
             dynamic_array<EngineString> names(kMemTempAlloc);
             names.push_back(Text("KW_CACHE_OTHER"));
             f.material->SetShaderKeywords(names);
         }},
        {"SetEnableInstancingVariants", [](CacheFixture& f) { f.material->SetEnableInstancingVariants(true); }},
        {"SetShader", [](CacheFixture& f) { f.material->SetShader(f.shader); }},
        {"CopyPropertiesFrom", [](CacheFixture& f) { f.material->CopyPropertiesFrom(*f.scope.MakeMaterial(f.shader, "Source")); }},
        {"CopySettingsFrom", [](CacheFixture& f) { f.material->CopySettingsFrom(*f.scope.MakeMaterial(f.shader, "Source")); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CacheFixture f;
        f.SetPass();
        // Without this hit the checks after the change would also pass for a material that had
        // never cached anything.
        ASSERT_EQ("PlayDisplayList", f.SetPass().front());
        ASSERT_EQ(1u, f.CacheSize());
        c.change(f);
        EXPECT_EQ(0u, f.CacheSize());
        // Zero right after the change because nobody else holds the old block; the next test
        // covers a block that is held.
        EXPECT_EQ(0, f.device().displayListsAlive);
        EXPECT_EQ("BeginDisplayList", f.SetPass().front());
        EXPECT_EQ(1, f.device().displayListsAlive);
    }
}

// The counterpart of the test above: with a second holder, the change gives the material another
// block and leaves the held one, with its recording, as it was.
TEST(PassStateCache, HeldBlockKeepsItsRecordingsAndTheMaterialsCopyStartsEmpty)
{
    CacheFixture f;
    f.SetPass();
    // This reference is what makes the block shared, and it must be taken before SetFloat for the
    // material to move to a new block.
    MaterialStateBlock* held = f.material->AcquireStateBlock();
    f.material->SetFloat(PropertyID("_Glossiness"), 0.125f);
    EXPECT_NE(held, f.material->PeekStateBlock());
    EXPECT_EQ(1u, held->GetPassCacheSize());
    EXPECT_EQ(0u, f.CacheSize());
    // The one living recording belongs to the held block, since the material's new block has none
    // yet.
    EXPECT_EQ(1, f.device().displayListsAlive);
    // The last release of the held block releases its recording.
    held->Release();
    EXPECT_EQ(0, f.device().displayListsAlive);
}

// A block can outlive the passes it recorded (a renderer holds it while the shader is replaced);
// a pass made later at a destroyed one's address must not replay the old recordings.
TEST(PassStateCache, APassAtADestroyedPassesAddressRecordsAfresh)
{
    CacheFixture f;
    MaterialStateBlock* block = f.material->AcquireStateBlock();
    // Fixed storage makes the address reuse certain; with heap allocation it would be left to
    // chance.
    alignas(ShaderPass) unsigned char storage[sizeof(ShaderPass)];
    ShaderPass* pass = new (storage) ShaderPass(kShaderPassNormal);
    // Applies whatever pass currently points to, as the lambda captures by reference, and answers
    // with the first device call, or an empty string when there was none.
    const auto apply = [&] {
        f.device().ClearLog();
        ApplyPassWithCache(*block, &f.context, block->shader, pass, 0, true, nullptr, nullptr, nullptr);
        return f.device().calls.empty() ? std::string() : f.device().calls.front();
    };
    EXPECT_EQ("BeginDisplayList", apply());
    EXPECT_EQ("PlayDisplayList", apply());
    // Copied out now, because the pass it belongs to is destroyed before the comparison.
    const uint32_t serial = pass->GetSerial();

    // Destroyed by hand, since the storage belongs to this function and only the object may go.
    pass->~ShaderPass();
    pass = new (storage) ShaderPass(kShaderPassNormal);
    EXPECT_NE(serial, pass->GetSerial());
    // Block, keywords and address are the same as for the hit above; only the serial tells the two
    // passes apart.
    EXPECT_EQ("BeginDisplayList", apply());
    // The old recording went when the record was taken over; the new one is the only one.
    EXPECT_EQ(1, f.device().displayListsAlive);
    EXPECT_EQ("PlayDisplayList", apply());
    pass->~ShaderPass();
    // The recording belongs to the block, not to the pass, so it is still alive after the
    // destructor and goes here.
    block->InvalidatePassCache();
    EXPECT_EQ(0, f.device().displayListsAlive);
    block->Release();
}

// The material's shader replaced between two frames, as a reload does: the Shader read again
// from other data and rebuilt, so its passes are new (a new pass often takes the old one's
// address). The next frame applies and records the new pass instead of replaying what the old
// one recorded, and the frame after replays the new recording; the material's next change
// releases every recording.
TEST(PassStateCache, AShaderReplacedBetweenTwoFramesRecordsAfreshInsteadOfReplayingTheOldPass)
{
    CacheFixture f;
    EXPECT_EQ("BeginDisplayList", f.SetPass().front());
    EXPECT_EQ("PlayDisplayList", f.SetPass().front());
    ASSERT_EQ(1, f.device().displayListsAlive);
    const ShaderPass* before = f.shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    // The serial is kept by value because the rebuild below replaces the passes, after which the
    // pointer must not be used.
    const uint32_t serial = before->GetSerial();

    TestShaderRecipe replaced = CachedShader();
    // An added property makes the data differ while the two passes and their state stay as they
    // were, so the keywords and the pass index still match.
    replaced.floats.push_back({"_Replaced", 1.0f});
    ShaderFileData data;
    data.m_Name = "Test/Cached";
    data.m_ParsedForm = ParsedFormOf("Test/Cached", replaced);
    data.AddPlatform(uint32_t(GetShaderCompilerPlatform(kGfxRendererVulkan)), BuildShaderProgramBlob({}));
    // Reads into the existing Shader object, so the material keeps pointing at it and none of its
    // setters runs, which would have dropped the cache by itself.
    ReadWithStreamTransfer(*f.shader, TransferToBytes(data, false, 0));
    f.shader->RebuildRuntimeShader();
    f.shader->RefreshSelection();
    const ShaderPass* after = f.shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    // If the serial had not changed, the test would not be exercising a replaced pass, so it stops
    // here.
    ASSERT_NE(serial, after->GetSerial()) << "the rebuilt shader has new passes";

    EXPECT_EQ("BeginDisplayList", f.SetPass().front()) << "the old pass's recording is never replayed";
    EXPECT_EQ("PlayDisplayList", f.SetPass().front());
    f.material->SetFloat(PropertyID("_Glossiness"), 0.25f);
    EXPECT_EQ(0, f.device().displayListsAlive);
}

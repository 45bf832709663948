/*
 * Tests how variants are scored, looked up, cached, refused and removed, with a fake device in
 * place of the real one. FakeDevice installs its callbacks when constructed and puts the former
 * ones back when destroyed, so a test creates it before its program and releases the program while
 * it is alive. Variant and Program build the objects under test, which have no GPU programs until
 * a lookup or EnsureGpuProgram calls Create. The tests then compare the device's counters with the
 * variants and cache entries they expect.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // A device whose programs are unsupported for chosen keyword sets; it counts what it does.
    struct FakeDevice
    {
        // The callbacks are static functions that receive no device argument, so they reach the
        // running test's settings and counters through this pointer.
        static FakeDevice*& Current()
        {
            static FakeDevice* s_Current = nullptr;
            return s_Current;
        }
        std::vector<ShaderKeywordSet> unsupported;
        bool nullDevice = false;
        bool makeNothing = false;
        // With -1, Create reports no reflected parameter; another value is handed back as the
        // channel mask together with one parameter, "_Reflected".
        int32_t reflectedMask = -1;
        // Atomic because the eight-thread test can have several programs created and released at
        // the same time.
        std::atomic<int> created{0}, released{0}, destroyed{0}, registered{0};

        // The attempt is counted before makeNothing is looked at, so failed attempts show up in
        // created too. A program is marked unsupported when its variant's keyword set equals a
        // listed one in all eight words.
        static GpuProgram* Create(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationData& data)
        {
            FakeDevice& device = *Current();
            ++device.created;
            if (device.makeNothing)
                return nullptr;
            GpuProgram* program = KAVRI_NEW(GpuProgram, kMemGfxDevice)();
            for (const ShaderKeywordSet& keywords : device.unsupported)
                if (std::equal(keywords.words, keywords.words + 8, data.keywords.words))
                    program->SetNotSupported(true);
            data.inputChannelMask = device.reflectedMask;
            if (device.reflectedMask != -1)
                CreateGpuProgramParameters(data)->AddVectorParam("_Reflected", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
            return program;
        }
        static void Register(GpuProgram*, const EngineString&) { ++Current()->registered; }
        // Frees with the label Create allocates with, so a program that a test makes by hand must
        // use kMemGfxDevice as well.
        static void Release(GpuProgram* program)
        {
            ++Current()->released;
            KAVRI_DELETE(program, kMemGfxDevice);
        }
        static void Destroy(SubProgram* variant)
        {
            ++Current()->destroyed;
            KAVRI_DELETE(variant, kSubProgramLabel);
        }
        static bool IsNull() { return Current()->nullDevice; }

        FakeDevice() : m_Saved(&GetShaderProgramDeviceProvider())
        {
            Current() = this;
            // Static, so the table outlives the single FakeDevice, and a pointer to it saved by a
            // nested device stays valid.
            static const ShaderProgramDeviceProvider provider = {Create, Register, Release, Destroy, IsNull};
            SetShaderProgramDeviceProvider(&provider);
        }
        // Current becomes null even when another FakeDevice encloses this one, so no program may
        // be used or released on the outer device after an inner one has gone.
        ~FakeDevice()
        {
            SetShaderProgramDeviceProvider(m_Saved);
            Current() = nullptr;
        }
        const ShaderProgramDeviceProvider* m_Saved;
    };

    ShaderKeywordSet Keywords(std::initializer_list<uint32_t> indices)
    {
        ShaderKeywordSet set;
        for (uint32_t i : indices)
            set.Enable(i);
        return set;
    }

    // The code bytes and the shader name are there to be checked later: the creation test expects
    // both to be dropped once a program exists and the three bytes to remain when none was made.
    SubProgram* Variant(const ShaderKeywordSet& keywords)
    {
        SubProgram* variant = KAVRI_NEW(SubProgram, kSubProgramLabel)();
        variant->SetKeywords(keywords);
        variant->SetGpuProgramType(6);
        const uint8_t code[3] = {1, 2, 3};
        variant->SetCode(code, 3);
        variant->SetShaderName("Kavri/Variants");
        return variant;
    }

    ShaderProgram* Program(std::initializer_list<ShaderKeywordSet> sets)
    {
        ShaderProgram* program = KAVRI_NEW(ShaderProgram, kMemShader)(kMemShader, int32_t(sets.size()), 1);
        // With the default id of -1, a program without variants would answer null before reaching
        // the cache; 0 keeps lookups on the full path. The variants added below have no GPU
        // program yet, so even those the device will reject are accepted here.
        program->SetGpuProgramID(0);
        for (const ShaderKeywordSet& set : sets)
            program->AddSubProgram(Variant(set));
        return program;
    }

    // These indices lie past the 33 built-in keywords and in the second word of the set, so they
    // never touch the shadow keyword bits.
    constexpr uint32_t A = 40, B = 41, C = 42;
}

TEST(ShaderProgramBestMatch, ScoresRequestedAgainstUnrequestedKeywords)
{
    struct Case
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> candidates;
        std::vector<ShaderKeywordSet> unsupported;
        int32_t expected;
    };
    // In the first case the scores are 1, 2 - 16 = -14 and 0, so the variant with an unrequested
    // keyword loses even to the one without any. In the third both score -16 and the first is
    // taken. The fifth repeats the fourth with its winner unsupported and falls back to {A}.
    const Case cases[] = {
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B, C}), Keywords({})}, {}, 0},
        {Keywords({}), {Keywords({}), Keywords({A})}, {}, 0},
        {Keywords({A}), {Keywords({B}), Keywords({C})}, {}, 0}, // equal scores: the first added
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B})}, {}, 1},
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B})}, {Keywords({A, B})}, 0},
        {Keywords({A}), {Keywords({A})}, {Keywords({A})}, -1},
        {Keywords({A}), {}, {}, -1},
        {Keywords({200, 255}), {Keywords({255}), Keywords({200, 255})}, {}, 1}, // the last words count too
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        dynamic_array<ShaderKeywordSet> candidates(kMemTempAlloc), unsupported(kMemTempAlloc);
        for (const ShaderKeywordSet& set : cases[i].candidates)
            candidates.push_back(set);
        for (const ShaderKeywordSet& set : cases[i].unsupported)
            unsupported.push_back(set);
        EXPECT_EQ(cases[i].expected, ShaderProgram::FindBestMatch(cases[i].requested, candidates, unsupported)) << "case " << i;
    }
}

TEST(ShaderProgramLookup, UnusableVariantIsReportedOnceThenAvoided)
{
    FakeDevice device;
    device.unsupported.push_back(Keywords({A, B}));
    ShaderProgram* program = Program({Keywords({A}), Keywords({A, B})});
    int32_t status = -1;
    ShaderKeywordSet rejected;
    // {A, B} scores 2 against 1 for {A} and is chosen, and only then is its program made and found
    // unsupported. The variant is still returned, with status 2 telling the caller to ask again.
    SubProgram* first = program->FindSubProgram(nullptr, nullptr, Keywords({A, B}), 2, &rejected, &status);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, status);
    EXPECT_TRUE(first->GetKeywords().IsEnabled(B));
    EXPECT_TRUE(rejected.IsEnabled(B));
    EXPECT_EQ(0u, program->GetLookupCache().GetElementCount()) << "nothing is cached for an unusable choice";
    // The recorded set now rules out the {A, B} variant, so {A} wins and is cached under the
    // requested key {A, B}.
    SubProgram* second = program->FindSubProgram(nullptr, nullptr, Keywords({A, B}), 2, nullptr, &status);
    EXPECT_EQ(0, status);
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(second->GetKeywords().IsEnabled(B));
    EXPECT_EQ(1u, program->GetLookupCache().GetElementCount());
    EXPECT_EQ(second, program->FindSubProgram(nullptr, nullptr, Keywords({A, B}), 2, nullptr, &status));
    EXPECT_EQ(1u, program->CopyUnsupportedKeywords().size()) << "requested and rejected sets are the same set, entered once";
    program->Release();
    EXPECT_EQ(2, device.destroyed.load());

    // The null device takes the unsupported program.
    FakeDevice null;
    // On a null device FindSubProgram does not reject an unsupported program, so the same kind of
    // variant comes back with status 0.
    null.nullDevice = true;
    null.unsupported.push_back(Keywords({A}));
    program = Program({Keywords({A})});
    EXPECT_NE(nullptr, program->FindSubProgram(nullptr, nullptr, Keywords({A}), 2, nullptr, &status));
    EXPECT_EQ(0, status);
    program->Release();
}

TEST(ShaderProgramLookup, NullAnswersAreCachedAndTheCacheGrowsAndResets)
{
    FakeDevice device;
    ShaderProgram* program = Program({Keywords({A})});
    // Recording the only variant's set as unsupported leaves the search without a candidate, so
    // the lookups below answer null, and those nulls are cached.
    program->AddUnsupportedKeywords(Keywords({A}));
    int32_t status;
    EXPECT_EQ(nullptr, program->FindSubProgram(nullptr, nullptr, Keywords({A}), 2, nullptr, &status));
    EXPECT_EQ(1u, program->GetLookupCache().GetElementCount());
    EXPECT_EQ(32u, program->GetLookupCache().GetBucketCount());
    // Fifteen more keys bring the cache to 16 entries, exactly half of its 32 buckets and the most
    // it holds without growing.
    for (uint32_t k = 100; k < 115; ++k)
        program->FindSubProgram(nullptr, nullptr, Keywords({k}), 2, nullptr, &status);
    EXPECT_EQ(16u, program->GetLookupCache().GetElementCount());
    EXPECT_EQ(32u, program->GetLookupCache().GetBucketCount());
    program->FindSubProgram(nullptr, nullptr, Keywords({120}), 2, nullptr, &status);
    EXPECT_EQ(64u, program->GetLookupCache().GetBucketCount()) << "the 17th entry grows the table";
    EXPECT_EQ(17u, program->GetLookupCache().GetElementCount());
    // Every entry is still found after the rebuild.
    SubProgram* cached = reinterpret_cast<SubProgram*>(1);
    // The pointer starts as a made-up non-null value that is never dereferenced, so reading null
    // afterwards proves that Find wrote the cached answer.
    EXPECT_TRUE(program->GetLookupCache().Find(Keywords({103}), HashShaderKeywordSet(Keywords({103})), cached));
    EXPECT_EQ(nullptr, cached);

    dynamic_array<ShaderKeywordSet> list(kMemTempAlloc);
    list.push_back(Keywords({A}));
    EXPECT_TRUE(program->HasVariantWithKeywords(list));
    program->RemoveVariantsWithKeywords(list);
    EXPECT_EQ(32u, program->GetLookupCache().GetBucketCount());
    EXPECT_EQ(0u, program->GetLookupCache().GetElementCount());
    EXPECT_EQ(0, program->GetVariantCount());
    EXPECT_FALSE(program->HasUsableVariants());
    // Checked before Release, so the one destruction comes from the removal itself.
    EXPECT_EQ(1, device.destroyed.load());
    program->Release();
}

// Starting from {A}, {B}, {A}, {C}, the first removal moves {C} to index 0, giving {C}, {B}, {A}.
// The remaining {A} is then last and is simply dropped, which leaves {C}, {B}.
TEST(ShaderProgramLookup, RemovalMovesTheLastVariantIntoTheGap)
{
    FakeDevice device;
    ShaderProgram* program = Program({Keywords({A}), Keywords({B}), Keywords({A}), Keywords({C})});
    dynamic_array<ShaderKeywordSet> list(kMemTempAlloc);
    list.push_back(Keywords({A}));
    program->RemoveVariantsWithKeywords(list);
    ASSERT_EQ(2, program->GetVariantCount());
    EXPECT_TRUE(program->GetVariant(0)->GetKeywords().IsEnabled(C));
    EXPECT_TRUE(program->GetVariant(1)->GetKeywords().IsEnabled(B));
    EXPECT_FALSE(program->HasShadowKeywords());
    // Keyword 6 is one of the three shadow keywords. The flag turns true through the update call
    // on the next line, not through adding the variant.
    program->AddSubProgram(Variant(Keywords({6})));
    program->UpdateShadowKeywordFlag();
    EXPECT_TRUE(program->HasShadowKeywords());
    program->Release();
}

TEST(ShaderProgramLookup, AddSubProgramRefusesAVariantWhoseProgramIsUnsupported)
{
    FakeDevice device;
    ShaderProgram* program = Program({});
    SubProgram* bad = Variant(Keywords({B}));
    GpuProgram* unsupported = KAVRI_NEW(GpuProgram, kMemGfxDevice)();
    unsupported->SetNotSupported(true);
    // The variant gets its program before it is added, because AddSubProgram can refuse only a
    // program that already exists. After the refusal the variant is destroyed, so bad must not be
    // used again.
    bad->SetGpuProgram(unsupported);
    program->AddSubProgram(bad);
    EXPECT_EQ(0, program->GetVariantCount());
    EXPECT_FALSE(program->HasUsableVariants());
    ASSERT_EQ(1u, program->CopyUnsupportedKeywords().size());
    EXPECT_EQ(1, device.released.load()) << "the refused variant's program went back to the device";
    program->Release();
}

TEST(SubProgramCreation, TheDevicesFindingsReplaceTheVariantsDescription)
{
    FakeDevice device;
    device.reflectedMask = 0x13;
    SubProgram* variant = Variant(Keywords({A}));
    // Set before the program exists, since creation is what carries the channel targets into the
    // program's binding indices, checked below.
    variant->GetChannelTargets()[2] = 5;
    variant->GetParameters().AddVectorParam("_Serialized", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    variant->EnsureGpuProgram();
    GpuProgram* program = variant->GetGpuProgram();
    ASSERT_NE(nullptr, program);
    variant->EnsureGpuProgram();
    EXPECT_EQ(1, device.created.load());
    EXPECT_EQ(1, device.registered.load());
    EXPECT_EQ(5, program->GetBindingIndices()[2]);
    EXPECT_EQ(0x13, variant->GetInputChannelMask());
    // One value remains although "_Serialized" was added by hand: the parameters reported by the
    // device replace the stored ones instead of joining them.
    ASSERT_EQ(1u, variant->GetParameters().GetValues().size());
    EXPECT_EQ(PropertyNameToID("_Reflected"), variant->GetParameters().GetValues()[0].nameId);
    EXPECT_TRUE(variant->GetCode().empty()) << "code and name are dropped once the program exists";
    EXPECT_TRUE(variant->GetShaderName().empty());
    KAVRI_DELETE(variant, kSubProgramLabel);
    EXPECT_EQ(1, device.released.load());

    // No program made: the variant keeps its code and tries again next time.
    device.makeNothing = true;
    variant = Variant(Keywords({A}));
    variant->EnsureGpuProgram();
    variant->EnsureGpuProgram();
    // One creation from the first half plus two failed attempts here.
    EXPECT_EQ(3, device.created.load());
    EXPECT_EQ(3u, variant->GetCode().size());
    KAVRI_DELETE(variant, kSubProgramLabel);
}

// The expected answer is computed without cache or locks by calling FindBestMatch on a private
// copy of the keyword sets, listed in variant order so that its index fits GetVariant. Nothing is
// unsupported here, so any status other than 0 counts as wrong.
TEST(ShaderProgramLookup, EightThreadsAgreeWithTheSingleThreadedBestMatch)
{
    FakeDevice device;
    ShaderProgram* program = Program({Keywords({}), Keywords({A}), Keywords({B}), Keywords({A, B}), Keywords({A, C}), Keywords({A, B, C})});
    dynamic_array<ShaderKeywordSet> candidates(kMemTempAlloc), none(kMemTempAlloc);
    for (int32_t i = 0; i < program->GetVariantCount(); ++i)
        candidates.push_back(program->GetVariant(i)->GetKeywords());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // A fixed seed per thread gives each its own sequence of requests and the same
            // sequences on every run.
            std::mt19937 random(uint32_t(t) * 7919u + 1u);
            for (int i = 0; i < 400; ++i)
            {
                ShaderKeywordSet requested;
                // 50 and 60 occur in no variant, so they leave the scores alone but make further
                // cache keys. The five keywords allow 32 different requests, more than the 16
                // entries the first table takes, so the cache can grow while other threads look
                // things up.
                for (uint32_t k : {A, B, C, 50u, 60u})
                    if (random() & 1)
                        requested.Enable(k);
                int32_t status;
                SubProgram* found = program->FindSubProgram(nullptr, nullptr, requested, 2, nullptr, &status);
                const int32_t expected = ShaderProgram::FindBestMatch(requested, candidates, none);
                // Mismatches are counted in an atomic and checked once on the main thread after
                // the joins.
                if (status != 0 || found != program->GetVariant(expected))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    // Two threads may both make one variant's program: the one not stored went back to the device.
    int withProgram = 0;
    for (int32_t i = 0; i < program->GetVariantCount(); ++i)
        withProgram += program->GetVariant(i)->GetGpuProgram() != nullptr ? 1 : 0;
    // Programs created minus programs released must equal the variants that hold one, so a surplus
    // program from a race would show up here if it had not been released.
    EXPECT_EQ(withProgram, device.created.load() - device.released.load());
    program->Release();
}

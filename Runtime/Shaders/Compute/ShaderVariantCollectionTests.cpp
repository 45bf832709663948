// Shader variant collections: adding, removing and testing variants with their refusals, the
// warmed-up flag, keyword names to sets, the stored form (keyword names as text, the first of a
// shader stored twice winning, the type tree), and warming variants up.
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Unknown names are registered on the way, so the tests can make up keywords freely. The
    // temporary strings only need to live until the set has been built.
    ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
    {
        std::vector<EngineString> list;
        for (const char* name : names)
            list.emplace_back(name, kMemTempAlloc);
        return KeywordSetFromNames(list.data(), list.size());
    }

    class ShaderVariantCollectionTest : public testing::Test
    {
    protected:
        // The two shaders are bare objects without passes. Tests on this fixture use them only as
        // keys told apart by instance id, so nothing here may count on them being drawable.
        void SetUp() override
        {
            EnsureComputeClassesRegistered();
            // Indices are assigned for the whole registry, so this is skipped when an earlier test
            // in the same process has already had it done.
            if (!kTypeRecordShader.HasValidRuntimeTypeIndex())
                GetTypeRegistry()->AssignRuntimeTypeIndices();
            collection = static_cast<ShaderVariantCollection*>(
                ProduceObject(&kTypeRecordObject, &kTypeRecordShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault));
            for (Shader*& shader : shaders)
                shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        }
        void TearDown() override
        {
            DeleteObject(collection);
            for (Shader* shader : shaders)
                DeleteObject(shader);
        }
        ShaderVariantCollection* collection = nullptr;
        Shader* shaders[2] = {};
    };

    // The stored form of a collection from before it had shaders.
    struct NameOnlyData
    {
        // The field name has to be the one the collection stores, because a read by type tree
        // finds its fields by name.
        EngineString m_Name{kMemString};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Name, "m_Name");
        }
    };

    // A collection's stored form with the shader list as written, duplicates allowed.
    struct CollectionData
    {
        EngineString m_Name{kMemString};
        // A pair list instead of the map: the map keeps one entry per shader, so it could not
        // write the duplicates that the reading test needs.
        TransferPairList<PPtr<Shader>, ShaderInfo> m_Shaders{kMemTempAlloc};

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_Shaders, "m_Shaders");
        }
    };
}

TEST_F(ShaderVariantCollectionTest, VariantsAreAddedOnceAndRefusedOutsideThePassTypes)
{
    Shader* shader = shaders[0];
    const ShaderKeywordSet fog = Keywords({"FOG_LINEAR"});
    struct Case
    {
        int32_t passType;
        bool added;
    };
    // The rows build on each other. The second fails because the first already added that variant,
    // 14 is the last valid type and 15 the first beyond kPassTypeCount. The variant count
    // therefore runs 1, 1, 2 and stays 2 for the remaining rows.
    const Case kCases[] = {{0, true}, {0, false}, {14, true}, {15, false}, {-1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    int32_t expectedCount = 0;
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.added, collection->AddVariant(shader, c.passType, fog)) << c.passType;
        expectedCount += c.added ? 1 : 0;
        EXPECT_EQ(expectedCount, collection->GetVariantCount()) << c.passType;
    }
    // This refusal, like the failed lookups and removals below, must not create an entry; the
    // shader count of 1 further down checks that.
    EXPECT_FALSE(collection->AddVariant(nullptr, 0, fog));
    EXPECT_TRUE(collection->ContainsVariant(shader, 14, fog));
    EXPECT_FALSE(collection->ContainsVariant(shader, 15, fog));
    EXPECT_FALSE(collection->ContainsVariant(shader, -1, fog));
    EXPECT_FALSE(collection->RemoveVariant(shader, 15, fog));
    EXPECT_FALSE(collection->RemoveVariant(shader, -1, fog));
    EXPECT_FALSE(collection->RemoveVariant(nullptr, 0, fog));
    EXPECT_FALSE(collection->ContainsVariant(shaders[1], 0, fog)) << "a shader without an entry";
    // Pass type 0 is present at this point, but with the fog keyword. Both parts of a variant have
    // to match before it is removed.
    EXPECT_FALSE(collection->RemoveVariant(shader, 0, ShaderKeywordSet())) << "another keyword set";
    EXPECT_EQ(1, collection->GetShaderCount());

    // Removing the last variant empties the shader's list but keeps its entry. Code that walks the
    // map must therefore cope with an entry that has no variants.
    EXPECT_TRUE(collection->RemoveVariant(shader, 0, fog));
    EXPECT_FALSE(collection->ContainsVariant(shader, 0, fog));
    EXPECT_TRUE(collection->RemoveVariant(shader, 14, fog));
    EXPECT_EQ(0, collection->GetVariantCount());
    EXPECT_EQ(1, collection->GetShaderCount()) << "a shader whose last variant went stays counted";
}

TEST_F(ShaderVariantCollectionTest, OnlySuccessfulChangesClearTheWarmedUpFlag)
{
    const ShaderKeywordSet none;
    // The steps below depend on this variant: adding type 1 again fails because it is here, and
    // removing type 2 fails because it is not. The later add then supplies the type 2 variant that
    // the remove step takes out, so the steps cannot be reordered.
    collection->AddVariant(shaders[0], 1, none);
    struct Step
    {
        const char* name;
        // A plain function pointer is enough since the lambdas capture nothing; they get the
        // collection and the shader as arguments.
        bool (*apply)(ShaderVariantCollection&, Shader*);
        bool warmedUpAfter;
    };
    const Step kSteps[] = {
        {"failed add", [](ShaderVariantCollection& c, Shader* s) { return c.AddVariant(s, 1, ShaderKeywordSet()); }, true},
        {"failed remove", [](ShaderVariantCollection& c, Shader* s) { return c.RemoveVariant(s, 2, ShaderKeywordSet()); }, true},
        {"add", [](ShaderVariantCollection& c, Shader* s) { return c.AddVariant(s, 2, ShaderKeywordSet()); }, false},
        {"remove", [](ShaderVariantCollection& c, Shader* s) { return c.RemoveVariant(s, 2, ShaderKeywordSet()); }, false},
        {"clear", [](ShaderVariantCollection& c, Shader*) { c.Clear(); return true; }, false},
    };
    for (const Step& step : kSteps)
    {
        // Raised again before each step, so the value checked afterwards is the work of that step
        // alone and not left over from the one before.
        collection->SetWarmedUp(true);
        step.apply(*collection, shaders[0]);
        EXPECT_EQ(step.warmedUpAfter, collection->IsWarmedUp()) << step.name;
    }
    // Clear drops the shader entries too, unlike removing a shader's variants one by one.
    EXPECT_EQ(0, collection->GetShaderCount());
}

TEST_F(ShaderVariantCollectionTest, KeywordNamesAreTrimmedAndFormSets)
{
    EXPECT_EQ(Keywords({"FOG_LINEAR"}), Keywords({"  FOG_LINEAR\t"}));
    // Names that are blank after trimming are skipped, so a list of nothing but blanks gives the
    // empty set and registers no keyword with an empty name.
    EXPECT_TRUE(Keywords({" ", "\t\t", ""}).IsEmpty());
    EXPECT_EQ(Keywords({"KW_A", "KW_B"}), Keywords({"KW_B", "KW_A"}));
    // The same name twice, once with spaces around it, turns on one keyword, so neither repeats
    // nor padding can make a different set.
    EXPECT_EQ(Keywords({"KW_A"}), Keywords({"KW_A", " KW_A "}));
    EXPECT_EQ(1, Keywords({"FOG_LINEAR"}).Count());

    EXPECT_TRUE(collection->AddVariant(shaders[0], 0, Keywords({"KW_A", "KW_B"})));
    EXPECT_FALSE(collection->AddVariant(shaders[0], 0, Keywords({"KW_B", "KW_A"}))) << "sets, not lists";
}

TEST_F(ShaderVariantCollectionTest, VariantsStaySortedByPassTypeThenHighestKeywordWord)
{
    // Index 200 lies in a later word than index 3, and words are compared from the last one down,
    // so high sorts after low. Comparing from the first word up would reverse them, as high has
    // nothing set there.
    ShaderKeywordSet low, high;
    low.Enable(3);
    high.Enable(200);
    // Added out of order on purpose: 4/low, 2/high, 2/low, 2/empty must come out as 2/empty,
    // 2/low, 2/high, 4/low. Each add has to insert at its sorted place, since the lookups search a
    // sorted list.
    collection->AddVariant(shaders[0], 4, low);
    collection->AddVariant(shaders[0], 2, high);
    collection->AddVariant(shaders[0], 2, low);
    collection->AddVariant(shaders[0], 2, ShaderKeywordSet());
    // Only the first shader has an entry yet, so begin() is that entry. The reference and the
    // pointer taken from it are not used once the second shader is added below, as a new entry can
    // move the existing ones in memory.
    const ShaderInfo& info = collection->GetShaderMap().begin()->value;
    ASSERT_EQ(4u, info.variants.size());
    const VariantInfo* v = info.variants.begin();
    EXPECT_TRUE(v[0].passType == 2 && v[0].keywords.IsEmpty());
    EXPECT_TRUE(v[1].passType == 2 && v[1].keywords == low);
    EXPECT_TRUE(v[2].passType == 2 && v[2].keywords == high);
    EXPECT_TRUE(v[3].passType == 4);

    dynamic_array<ShaderKeywordSet> sets(kMemTempAlloc);
    collection->AddVariant(shaders[1], 0, high);
    // Both calls fill the same vector. The first shader brings empty, low and high, with low
    // listed under pass types 2 and 4; the second brings high again. Five variants thus leave
    // three sets, still in sorted order.
    EXPECT_TRUE(collection->CollectKeywordSets(shaders[0], sets));
    EXPECT_TRUE(collection->CollectKeywordSets(shaders[1], sets));
    ASSERT_EQ(3u, sets.size()) << "each set once, pass types ignored";
    EXPECT_TRUE(sets[0].IsEmpty());
    EXPECT_EQ(low, sets[1]);
    EXPECT_EQ(high, sets[2]);
    EXPECT_FALSE(collection->CollectKeywordSets(nullptr, sets));

    const dynamic_array<Shader*> listed = collection->GetShaders();
    ASSERT_EQ(2u, listed.size());
    // The ids are given out when the objects are produced, so the test works out which shader
    // should come first instead of assuming creation order.
    EXPECT_EQ(shaders[0]->GetInstanceID() < shaders[1]->GetInstanceID() ? shaders[0] : shaders[1], listed[0]) << "instance-id order";
}

TEST_F(ShaderVariantCollectionTest, StoredFormRoundTripsWithKeywordNamesAsText)
{
    collection->SetName("Warm");
    // The names are given in reverse alphabetical order, so finding them sorted in the bytes shows
    // that writing sorts them and does not just repeat the input.
    collection->AddVariant(shaders[0], 1, Keywords({"ZETA_ON", "ALPHA_ON"}));
    collection->AddVariant(shaders[0], 3, ShaderKeywordSet());
    collection->AddVariant(shaders[1], 0, Keywords({"ALPHA_ON"}));
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*collection);
    // The bytes contain zeros. Building the string from a range keeps everything after them, which
    // a C string would cut off.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(std::string::npos, text.find("ALPHA_ON ZETA_ON")) << "names sorted, one space between";

    ShaderVariantCollection* read = static_cast<ShaderVariantCollection*>(
        ProduceObject(&kTypeRecordObject, &kTypeRecordShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault));
    // The flag is set before the read so that the check at the end can tell a flag left alone from
    // one that was reset.
    read->SetWarmedUp(true);
    // The returned position must equal the size written: a reader that stopped early or ran on
    // would be out of step with the writer.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*read, bytes));
    EXPECT_STREQ("Warm", read->GetName());
    EXPECT_EQ(2, read->GetShaderCount());
    EXPECT_EQ(3, read->GetVariantCount());
    EXPECT_TRUE(read->ContainsVariant(shaders[0], 1, Keywords({"ALPHA_ON", "ZETA_ON"})));
    EXPECT_TRUE(read->ContainsVariant(shaders[0], 3, ShaderKeywordSet()));
    EXPECT_TRUE(read->ContainsVariant(shaders[1], 0, Keywords({"ALPHA_ON"})));
    EXPECT_TRUE(read->IsWarmedUp()) << "loading leaves the flag";
    // TearDown deletes only the fixture's own collection, so this second one has to be deleted
    // here.
    DeleteObject(read);
}

TEST_F(ShaderVariantCollectionTest, AnEmptyKeywordSetIsAnEmptyStringAndTheFirstOfAShaderStoredTwiceWins)
{
    // The two lists differ in length and pass types, so the outcome tells the policies apart: the
    // first one winning leaves 1 variant, the last one winning would leave 2 and merging would
    // leave 3.
    CollectionData data;
    ShaderInfo first;
    first.variants.insert(VariantInfo{ShaderKeywordSet(), 5});
    ShaderInfo second;
    second.variants.insert(VariantInfo{Keywords({"LATE_ON"}), 6});
    second.variants.insert(VariantInfo{ShaderKeywordSet(), 7});
    data.m_Shaders.Append(PPtr<Shader>(shaders[0]->GetInstanceID()), first);
    data.m_Shaders.Append(PPtr<Shader>(shaders[0]->GetInstanceID()), second);
    const std::vector<uint8_t> bytes = TransferToBytes(data, false, 0);
    // Name, count 2, then per shader: PPtr (4 + 8), variant count, per variant: keywords, pass type.
    std::vector<uint8_t> firstShader = {0, 0, 0, 0, 2, 0, 0, 0};
    // The id goes in lowest byte first: 0x1234 becomes 34 12 00 00. It is cast to unsigned before
    // the shift so that a negative id gives its plain bit pattern.
    for (int i = 0; i < 4; ++i)
        firstShader.push_back(uint8_t(uint32_t(shaders[0]->GetInstanceID()) >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        firstShader.push_back(0);
    // One variant, a keyword string of length 0 with no characters after it, then pass type 5.
    // With the 8 bytes for name and count and the 12 of the shader reference, the expected prefix
    // is 32 bytes long.
    for (uint8_t b : {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0})
        firstShader.push_back(b);
    // The comparison below takes a range of this length from the start of the bytes, which would
    // run past the end if the output were shorter.
    ASSERT_LE(firstShader.size(), bytes.size());
    EXPECT_EQ(firstShader, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(firstShader.size())));

    // The second entry's value is still read in full, into the slot that is thrown away. Skipping
    // it would leave the reader in the middle of the data and the sizes would not match.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*collection, bytes));
    EXPECT_EQ(1, collection->GetShaderCount());
    EXPECT_EQ(1, collection->GetVariantCount());
    EXPECT_TRUE(collection->ContainsVariant(shaders[0], 5, ShaderKeywordSet()));
}

TEST_F(ShaderVariantCollectionTest, TheTypeTreeAndAStoredTreeWithoutTheMap)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeBuildTransfer transfer(tree, 0, collection, int32_t(sizeof(ShaderVariantCollection)));
        // The root node is opened by hand and the members land beneath it, so each AddNode needs
        // its EndNode. The braces end the transfer before the tree is dumped.
        transfer.AddNode("Base", "ShaderVariantCollection", collection, 0);
        collection->VirtualTransfer(transfer);
        transfer.EndNode();
    }
    const std::string dump = DumpTree(tree);
    // The collection is empty here, so the nodes for pairs, shader infos and variants must come
    // from the element types and not from stored elements.
    for (const char* expected : {"m_Shaders", "map", "pair", "PPtr<Shader>", "m_PathID", "ShaderInfo", "set", "VariantInfo", "keywords", "passType"})
        EXPECT_NE(std::string::npos, dump.find(expected)) << expected << "\n" << dump;

    // A stored tree without the map leaves the collection's shaders as they are.
    collection->AddVariant(shaders[0], 2, ShaderKeywordSet());
    NameOnlyData nameOnly;
    nameOnly.m_Name = "Renamed";
    ReadWithTypeTree(*collection, BuildTypeTree(nameOnly, "ShaderVariantCollection", 0), TransferToBytes(nameOnly, false, 0));
    // The new name proves that the read took place; otherwise the surviving variant could simply
    // mean that nothing was read.
    EXPECT_STREQ("Renamed", collection->GetName());
    EXPECT_EQ(1, collection->GetVariantCount());
}

TEST(ShaderVariantCollectionCreation, AHiddenCollectionIsARunTimeObjectWithItsHideFlags)
{
    // This test has no fixture, so it registers the classes itself before an object can be
    // produced.
    EnsureComputeClassesRegistered();
    ShaderVariantCollection* collection = CreateHiddenShaderVariantCollection();
    ASSERT_NE(nullptr, collection);
    EXPECT_EQ(61u, collection->GetHideFlags());
    EXPECT_NE(0, collection->GetInstanceID());
    EXPECT_FALSE(collection->IsWarmedUp());
    EXPECT_EQ(0, collection->GetShaderCount());
    DeleteObject(collection);
}

// ---------------------------------------------------------------------------------------------
// Warm-up, counted on the recording device.

namespace
{
    // The LIGHTMODE tag gives the pass its type, which the warm-up compares with a variant's pass
    // type. Without a list the pass gets a single variant with no keywords.
    SerializedPass LitPass(const char* name, const char* lightMode, std::initializer_list<ShaderKeywordSet> variants = {ShaderKeywordSet()})
    {
        SerializedPass pass = TestPass(name, variants);
        SetTestTag(pass.m_State.m_Tags, "LIGHTMODE", lightMode);
        return pass;
    }

    // Subshader 0 (LOD 100): a forward-base pass with two variants and a shadow caster; subshader 1
    // (LOD 500): another forward-base pass.
    SerializedShader WarmupShaderForm(const char* name)
    {
        SerializedShader parsed = TestShader(name, {LitPass("Base", "ForwardBase", {ShaderKeywordSet(), Keywords({"KW_WARM_A"})}),
            LitPass("Caster", "ShadowCaster")});
        // The LODs lie on either side of the limits used below: a maximum of 200 admits only this
        // subshader, 1000 admits both.
        parsed.m_SubShaders[0].m_LOD = 100;
        SerializedSubShader high;
        high.m_LOD = 500;
        high.m_Passes.push_back(LitPass("HighBase", "ForwardBase"));
        parsed.m_SubShaders.push_back(high);
        return parsed;
    }

    // The maximum LOD is global. Restoring it in the destructor keeps it from leaking into other
    // tests even when a failed ASSERT returns early.
    struct ScopedMaximumLOD
    {
        // The old value is saved in the initializer list, before the body overwrites it.
        explicit ScopedMaximumLOD(int32_t lod) : saved(Shader::GetGlobalMaximumLOD()) { Shader::SetGlobalMaximumLOD(lod); }
        ~ScopedMaximumLOD() { Shader::SetGlobalMaximumLOD(saved); }
        int32_t saved;
    };

    // The members are public because the case lambdas in a test reach them through a reference to
    // this base class, which protected access would not allow.
    class ShaderWarmupTest : public testing::Test
    {
    public:
        void SetUp() override
        {
            shader = scope.MakeShaderFromParsedForm("Test/Warm", WarmupShaderForm("Test/Warm"));
            collection = scope.Own(static_cast<ShaderVariantCollection*>(
                ProduceObject(&kTypeRecordObject, &kTypeRecordShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault)));
        }
        ProgramTestDevice& device() { return scope.Device(); }
        // Counts from the last ClearLog on, so a test clears the log right before the call it
        // wants to measure.
        int Draws() { return int(device().CallsStartingWith("DrawChunk(").size()); }

        TestShaders scope;
        Shader* shader = nullptr;
        ShaderVariantCollection* collection = nullptr;
    };

    // The counts of "Shader warmup: %i shaders %i combinations %.3fs\n", or -1s.
    std::pair<int, int> WarmupCounts(const LogTestCapture& capture)
    {
        int shaders = -1, combinations = -1;
        double seconds = -1;
        // A line counts only when all three numbers are converted, and the last such line wins.
        // Without a summary the counts stay at -1, which callers check before they compute
        // differences.
        for (const CapturedLine& line : capture.printed)
            if (std::sscanf(line.text.c_str(), "Shader warmup: %d shaders %d combinations %lfs", &shaders, &combinations, &seconds) == 3)
            {
                EXPECT_GE(seconds, 0.0);
                // sscanf stops at the seconds and cannot tell whether the line ended properly, so
                // the newline is checked separately.
                EXPECT_EQ('\n', line.text.back());
            }
        return {shaders, combinations};
    }
}

TEST_F(ShaderWarmupTest, CollectionDrawsEachVariantsPassesWithinTheMaximumLODOnce)
{
    struct Case
    {
        int32_t maximumLOD;
        int draws;
    };
    // Two forward-base variants and one shadow caster; the high subshader's pass only within its LOD.
    for (const Case& c : {Case{200, 3}, Case{1000, 5}})
    {
        SCOPED_TRACE(c.maximumLOD);
        // With 200, the two forward-base variants each draw Base and the shadow variant draws
        // Caster: 3. With 1000, both forward-base variants also draw HighBase, making 5. HighBase
        // was built with the empty set only, so passes are picked by type and not by whether they
        // have that exact keyword set.
        ScopedMaximumLOD lod(c.maximumLOD);
        // Clear also lowers the warmed-up flag. Without it the second case would draw nothing, as
        // the first has already warmed the collection up.
        collection->Clear();
        ASSERT_TRUE(collection->AddVariant(shader, kPassForwardBase, ShaderKeywordSet()));
        ASSERT_TRUE(collection->AddVariant(shader, kPassForwardBase, Keywords({"KW_WARM_A"})));
        ASSERT_TRUE(collection->AddVariant(shader, kPassShadowCaster, ShaderKeywordSet()));
        // No pass of this type: nothing.
        ASSERT_TRUE(collection->AddVariant(shader, kPassSRPDefaultUnlit, ShaderKeywordSet()));
        device().ClearLog();
        collection->WarmUp();
        EXPECT_TRUE(collection->IsWarmedUp());
        EXPECT_EQ(c.draws, Draws());
        // One zeroed triangle, drawn with the warm-up format, inside a frame begun for it.
        EXPECT_EQ(std::vector<std::string>{"GetChunk(60, 3, 2, 0, 1)"}, device().CallsStartingWith("GetChunk("));
        // back() on an empty list would be undefined, so the test stops here if no chunk was
        // released.
        ASSERT_FALSE(device().GetRecordingGeometryBuffer().released.empty());
        const std::vector<uint8_t>& vertices = device().GetRecordingGeometryBuffer().released.back().vertices;
        // 3 vertices of 60 bytes each, the sizes asked for in GetChunk. That chunk is requested
        // once and shared by all the draws.
        EXPECT_EQ(180u, vertices.size());
        EXPECT_TRUE(std::all_of(vertices.begin(), vertices.end(), [](uint8_t byte) { return byte == 0; }));
        for (const std::string& draw : device().CallsStartingWith("DrawChunk("))
            EXPECT_NE(std::string::npos, draw.find(", 159, ")) << draw;
        EXPECT_EQ("BeginFrame", device().calls.front());
        EXPECT_EQ("EndFrame", device().calls.back());
        EXPECT_FALSE(device().IsInsideFrame());

        // Warmed up: a second call does nothing.
        device().ClearLog();
        collection->WarmUp();
        EXPECT_TRUE(device().calls.empty());
    }
}

TEST_F(ShaderWarmupTest, CollectionWithoutDrawingStillCountsAsWarmedUp)
{
    struct Case
    {
        const char* name;
        std::function<void(ShaderWarmupTest&)> prepare;
        std::vector<std::string> calls;
    };
    // The lists are the complete device calls expected. An empty collection does not even begin a
    // frame, while the other cases give up inside one and must still end it.
    const Case cases[] = {
        {"empty collection", [](ShaderWarmupTest&) {}, {}},
        {"null device", [](ShaderWarmupTest& t) {
             t.collection->AddVariant(t.shader, kPassForwardBase, ShaderKeywordSet());
             t.device().SetRendererKind(kGfxRendererNull);
         }, {"BeginFrame", "EndFrame"}},
        {"invalid device state", [](ShaderWarmupTest& t) {
             t.collection->AddVariant(t.shader, kPassForwardBase, ShaderKeywordSet());
             t.device().validState = false;
         }, {"BeginFrame", "EndFrame"}},
        {"no chunk", [](ShaderWarmupTest& t) {
             t.collection->AddVariant(t.shader, kPassForwardBase, ShaderKeywordSet());
             t.device().GetRecordingGeometryBuffer().refuseChunks = true;
         }, {"BeginFrame", "GetChunk(60, 3, 2, 0, 1)", "EndFrame"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty collection and a working device, so what the previous
        // case broke does not carry over. Clearing also lowers the flag that would stop WarmUp at
        // once.
        collection->Clear();
        device().SetRendererKind(kGfxRendererVulkan);
        device().validState = true;
        device().GetRecordingGeometryBuffer().refuseChunks = false;
        // Runs after the reset, which would undo it, and before the log is cleared, so its own
        // device calls are not counted as the warm-up's.
        c.prepare(*this);
        device().ClearLog();
        collection->WarmUp();
        EXPECT_TRUE(collection->IsWarmedUp());
        EXPECT_EQ(c.calls, device().calls);
    }
    // Inside a frame already: the frame is left open.
    collection->Clear();
    device().SetRendererKind(kGfxRendererVulkan);
    device().validState = true;
    // The last case left the buffer refusing chunks, which would prevent the draw expected here.
    device().GetRecordingGeometryBuffer().refuseChunks = false;
    // Only subshader 0 has a shadow caster, so this is one draw whatever the maximum LOD is; a
    // forward-base variant could match a pass in each subshader.
    collection->AddVariant(shader, kPassShadowCaster, ShaderKeywordSet());
    // Begun before the log is cleared, so a BeginFrame found afterwards could only come from the
    // warm-up.
    device().BeginFrame();
    device().ClearLog();
    collection->WarmUp();
    EXPECT_EQ(1, Draws());
    EXPECT_EQ(0u, device().CallsStartingWith("BeginFrame").size() + device().CallsStartingWith("EndFrame").size());
    EXPECT_TRUE(device().IsInsideFrame());
    device().EndFrame();
}

TEST_F(ShaderWarmupTest, AllShadersDrawEveryProgramVariantOnceAndPrintTheSummary)
{
    // Shaders other tests left alive are counted too: the difference is this test's.
    LogTestCapture before;
    // The fixture's own shader is part of this base too. No warmed-up flag holds this function
    // back: the second call below draws everything again.
    WarmupAllShaders();
    const std::pair<int, int> base = WarmupCounts(before);
    ASSERT_GE(base.first, 0);

    scope.MakeShaderFromParsedForm("Test/Warm2", WarmupShaderForm("Test/Warm2"));
    device().ClearLog();
    LogTestCapture capture;
    WarmupAllShaders();
    const std::pair<int, int> counts = WarmupCounts(capture);
    // One shader more: base 2 variants, caster 1 and the high subshader's pass 1 (no LOD test).
    EXPECT_EQ(base.first + 1, counts.first);
    // 2 for Base, 1 for Caster and 1 for HighBase. Here the variants a pass was built with are
    // counted, so HighBase adds 1 and not the 2 it gives a collection that lists two forward-base
    // variants.
    EXPECT_EQ(base.second + 4, counts.second);
    // Every combination counted here was drawn (no pass lacks both programs).
    EXPECT_EQ(counts.second, Draws());

    // Nothing at all on the null device, not even the line.
    device().SetRendererKind(kGfxRendererNull);
    device().ClearLog();
    LogTestCapture silent;
    WarmupAllShaders();
    EXPECT_TRUE(silent.printed.empty());
    EXPECT_TRUE(device().CallsStartingWith("DrawChunk(").empty());
}

TEST_F(ShaderWarmupTest, InstancedVariantsDrawOncePerBatchSizeClassUpToTheCapacity)
{
    // Static because the table holds plain function pointers: lambdas that capture could not be
    // converted to them. The values outlast a run of the loop, so each case sets or clears what it
    // uses.
    static int32_t s_Capacity = 0;
    static std::vector<int32_t> s_Sizes;
    static int s_LiveBatches = 0;
    static int s_Batch = 0;
    static const ShaderWarmupInstancing kInstancing = {
        [] { return true; },
        [](const PassPrograms& stages, int32_t& capacity) -> void* {
            // Without a program in this slot there is no instancing layout to report, hence -1.
            capacity = stages.stages[1] != nullptr ? s_Capacity : -1;
            // Counted up here and down in destroyBatch, so a count of 0 after a warm-up shows that
            // each description was freed.
            ++s_LiveBatches;
            return &s_Batch;
        },
        [](void* batch, int32_t size) {
            EXPECT_EQ(&s_Batch, batch);
            s_Sizes.push_back(size);
        },
        [](void* batch) {
            EXPECT_EQ(&s_Batch, batch);
            --s_LiveBatches;
        },
    };
    const ShaderWarmupInstancing* installed = GetShaderWarmupInstancing();
    const ShaderKeywordSet instancing = Keywords({"INSTANCING_ON"});
    // The name must lead to the built-in keyword and not to a newly registered one, or the variant
    // would not count as instanced.
    ASSERT_TRUE(instancing.IsEnabled(kKeywordInstancingOn));
    Shader* instanced = scope.MakeShaderFromParsedForm("Test/Instanced",
        TestShader("Test/Instanced", {LitPass("Base", "ForwardBase", {ShaderKeywordSet(), instancing})}));
    ShaderPass* pass = instanced->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    pass->SetHasInstancingVariant(true);
    SetShaderWarmupInstancing(&kInstancing);
    struct Case
    {
        int32_t capacity;
        std::vector<int32_t> sizes;
    };
    // Sizes go up in steps of 32 and end at the capacity. 100 gives 32, 64, 96 and then 100; 64 is
    // itself a step and appears once. The closing 0 hands the device its own sizes back, and with
    // -1 it is the only call.
    for (const Case& c : {Case{100, {32, 64, 96, 100, 0}}, Case{64, {32, 64, 0}}, Case{-1, {0}}})
    {
        SCOPED_TRACE(c.capacity);
        s_Capacity = c.capacity;
        s_Sizes.clear();
        collection->Clear();
        collection->AddVariant(instanced, kPassForwardBase, instancing);
        device().ClearLog();
        collection->WarmUp();
        EXPECT_EQ(c.sizes, s_Sizes);
        // Each size but the closing 0 has one draw: 4, 2 and 0 for the three cases.
        EXPECT_EQ(int(c.sizes.size()) - 1, Draws());
        // The description is freed also when it could not be prepared.
        EXPECT_EQ(0, s_LiveBatches);
    }
    // Without the keyword the variant is drawn once.
    s_Sizes.clear();
    // The pass still has its instancing variant and the functions are still installed, so the
    // listed keyword set alone decides that no batch size is set.
    collection->Clear();
    collection->AddVariant(instanced, kPassForwardBase, ShaderKeywordSet());
    device().ClearLog();
    collection->WarmUp();
    EXPECT_TRUE(s_Sizes.empty());
    EXPECT_EQ(1, Draws());
    // The table is global and points at this test's static data, so the previous one is put back
    // for the tests that follow.
    SetShaderWarmupInstancing(installed);
}

TEST_F(ShaderWarmupTest, VariantPassSelectionWithoutDrawing)
{
    // Keeps subshader 1 out, whose HighBase would otherwise be reported as a second forward-base
    // pass.
    ScopedMaximumLOD lod(200);
    collection->AddVariant(shader, kPassForwardBase, Keywords({"KW_WARM_A"}));
    // No pass has this type, so the variant must not lead to a call.
    collection->AddVariant(shader, kPassMeta, ShaderKeywordSet());
    std::vector<std::string> seen;
    // The callback is a plain function pointer and cannot capture, so the result list travels
    // through the first user pointer.
    collection->ForEachVariantPass(
        [](Shader*, int32_t subShader, ShaderPass* pass, const VariantInfo& variant, void* user, void*, ShaderPassContext& state) {
            EXPECT_EQ(variant.keywords, state.keywords);
            static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(subShader) + " " + pass->GetName().c_str());
        },
        &seen, nullptr);
    EXPECT_EQ(std::vector<std::string>{"0 Base"}, seen);
    // Selecting passes is not warming up: the flag stays down, and a later WarmUp would still
    // draw.
    EXPECT_FALSE(collection->IsWarmedUp());
    EXPECT_TRUE(device().CallsStartingWith("DrawChunk(").empty());
}

// A pass that a second shader uses by name is the same pass: it is warmed up once.
TEST(ShaderWarmupShared, APassSharedByTwoShadersIsWarmedOnce)
{
    ScopedProgramTestDevice scoped;
    TestShaderLibrary library;
    LogTestCapture before;
    WarmupAllShaders();
    const std::pair<int, int> base = WarmupCounts(before);
    ASSERT_GE(base.first, 0);

    // Added before the borrower, whose pass refers to it by name.
    Shader* source = library.Add(TestShader("Kavri/Warm/Source", {TestPass("C", {ShaderKeywordSet(), Keywords({"KW_WARM_SHARED"})})}));
    SerializedPass use;
    use.m_Type = kSerializedPassUse;
    // The shader's name followed by the pass's name. The shader name contains slashes itself, so
    // only the last part is the pass.
    use.m_UseName = "Kavri/Warm/Source/C";
    Shader* borrower = library.Add(TestShader("Kavri/Warm/Borrower", {use}));
    // The counts below mean something only if both shaders really hold the same pass object and
    // not two equal copies.
    ASSERT_EQ(source->GetRuntimeShader()->GetSubShader(0).GetPass(0), borrower->GetRuntimeShader()->GetSubShader(0).GetPass(0));
    scoped.device.ClearLog();
    LogTestCapture capture;
    WarmupAllShaders();
    const std::pair<int, int> counts = WarmupCounts(capture);
    EXPECT_EQ(base.first + 2, counts.first);
    // Both shaders are counted, but the shared pass adds its two variants once; warming it for
    // each shader would add 4.
    EXPECT_EQ(base.second + 2, counts.second);
    EXPECT_EQ(counts.second, int(scoped.device.CallsStartingWith("DrawChunk(").size()));
}

// The bytes the instance fills write: block arrays shorter than the draw, single values, the
// material's fallback, conversions to half and integers, LOD fade in sixteenths, sprite colour and
// flip, transforms with their inverses, per-renderer values, and the warnings.
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SpriteDrawData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoops/Instancing/InstanceDataFill.h"
#include "Runtime/RenderLoops/Instancing/InstancingTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// One per-instance buffer of the given values (arrays of 100) in declaration order, filled into a
// block of sentinel bytes so that unwritten bytes show.
class InstanceFillTest : public InstancingTest
{
protected:
    // The tests read type 0 back as float, 1 as int32_t and 3 as a 16-bit half; type 2 serves as
    // one the fill rejects.
    struct Value
    {
        const char* name;
        int32_t type;
        uint8_t rows;
        uint8_t columns;
    };
    // Sets up everything the other helpers rely on: the program's buffer, the layout built from it
    // and a block covering the declared values. Call it before Entry, At or a fill.
    void Declare(std::initializer_list<Value> values)
    {
        GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingProps", 16384);
        int32_t offset = 0;
        for (const Value& v : values)
        {
            // Each value reserves 6400 bytes, so three values start at 0, 6400 and 12800, whatever
            // their real size.
            TestProgram::AddValue(cb, v.name, offset, 100, v.type, v.rows, v.columns);
            // 64 bytes per instance of every value: ample for every shape.
            offset += 100 * 64;
        }
        BuildLayout(layout, {&program});
        ASSERT_TRUE(layout.IsInstanced());
        block.assign(size_t(offset), 0xCD);
    }
    // Linear search by name ID. A name the layout lacks yields an empty entry with static storage,
    // so the returned reference stays valid but describes no real value.
    const InstancedPropertyEntry& Entry(const char* name) const
    {
        const int32_t id = PropertyNameToID(name);
        for (const InstancedPropertyEntry& e : layout.entries)
        {
            if (e.nameID == id)
                return e;
        }
        static const InstancedPropertyEntry none = {};
        return none;
    }
    template<typename T>
    T At(const char* name, uint32_t instance, uint32_t element) const
    {
        const InstancedPropertyEntry& e = Entry(name);
        // The instance is a slot in the block, counted from the start of the filled range, not of
        // the draw. With a stride of 16, slot 2 and float element 3 lie 2 * 16 + 3 * 4 = 44 bytes
        // past the entry's offset.
        return ReadAt<T>(block, size_t(e.offset) + size_t(instance) * e.stride + element * sizeof(T));
    }
    // Fills from the fixture's properties sheet. The matrices may stay null as long as the layout
    // has no transform entries.
    void FillArrays(uint32_t start, uint32_t count, const PropertySheet* fallback, const Matrix4x4f* matrices = nullptr)
    {
        // There is one block pointer, so the layout under test must keep its entries in buffer 0.
        uint8_t* blocks[1] = {block.data()};
        FillInstanceDataFromArrays(layout.entries, blocks, start, count, fallback, InstanceArraySource{matrices, &properties});
    }
    void FillNodes(const std::vector<RenderNodeBatchPair>& instances, const PropertySheet* fallback)
    {
        uint8_t* blocks[1] = {block.data()};
        FillInstanceDataFromRenderNodes(layout.entries, blocks, 0, uint32_t(instances.size()), fallback, InstanceNodeSource{instances.data(), &queue});
    }
    RenderNode SpriteNode(const SpriteDrawData* data)
    {
        RenderNode node = MakeLoggedNode();
        node.rendererType = kRendererTypeSprite;
        // The node holds just the pointer, so the sprite data must outlive the fill that reads it.
        node.userData = const_cast<SpriteDrawData*>(data);
        return node;
    }

    TestProgram program;
    InstancingLayout layout;
    // Destination of both fills, passed as blocks[0].
    std::vector<uint8_t> block;
    // The property block of array fills; node fills take their values from each node's own sheet
    // instead.
    PropertySheet properties{kMemTempAlloc};
    // Takes effect only where a test passes it as the fallback.
    PropertySheet material{kMemTempAlloc};
};
}

// A block array shorter than the draw feeds its own instances; the rest take the material's value,
// or zeros without one. A single value is an array of one.
TEST_F(InstanceFillTest, ShortBlockArraysFallBackToTheMaterial)
{
    Declare({{"_Color", 0, 1, 4}});
    struct Case
    {
        const char* what;
        int arrayLength;
        bool materialHasColor;
        uint32_t start;
    };
    // With ten colours and 25 instances, slots 0 to 9 read the array and 10 to 24 fall back.
    // Starting at 12, even slot 0 is past the array, so the whole batch falls back.
    const Case cases[] = {
        {"ten of 25, material", 10, true, 0},
        {"ten of 25, no material value", 10, false, 0},
        {"single value", 1, true, 0},
        {"second batch starting past the array", 10, true, 12},
    };
    for (const Case& c : cases)
    {
        // The sheets are shared by the cases. Without clearing, the colour the first case gives
        // the material would still be there in the case that expects zeros.
        properties.Clear(false);
        material.Clear(false);
        std::vector<float> colors;
        // The x component equals the element's index, so a value read from the wrong element shows
        // at once.
        for (int i = 0; i < c.arrayLength; ++i)
            colors.insert(colors.end(), {float(i), float(i) + 0.25f, 1.0f, 0.5f});
        properties.SetArrayProperty(PropertyNameToID("_Color"), kPropertyKindVector, colors.data(), c.arrayLength);
        const float materialColor[4] = {7, 8, 9, 10};
        if (c.materialHasColor)
            material.SetVector(PropertyNameToID("_Color"), materialColor);
        // Sentinels are restored so that a case cannot pass on bytes an earlier one wrote.
        block.assign(block.size(), 0xCD);
        FillArrays(c.start, 25, &material);
        for (uint32_t j = 0; j < 25; ++j)
        {
            // k is the index in the draw and j the slot in the block: with start 12, slot 3 holds
            // instance 15.
            const uint32_t k = c.start + j;
            const float expectedX = int(k) < c.arrayLength ? float(k) : c.materialHasColor ? 7.0f : 0.0f;
            const float expectedW = int(k) < c.arrayLength ? 0.5f : c.materialHasColor ? 10.0f : 0.0f;
            EXPECT_EQ(At<float>("_Color", j, 0), expectedX) << c.what << " instance " << k;
            EXPECT_EQ(At<float>("_Color", j, 3), expectedW) << c.what << " instance " << k;
        }
    }
}

// Halves through the engine's conversion, integers truncated toward zero, three-element vectors
// taking x, y, z of the stored vector.
TEST_F(InstanceFillTest, ValuesAreConvertedToTheEntryType)
{
    Declare({{"_HalfTint", 3, 1, 4}, {"_Count", 1, 1, 1}, {"_Offset", 0, 1, 3}});
    // Two tints for three instances. 65504 is the largest finite half, so it checks the top of the
    // range.
    const float tints[8] = {1.0f, 0.0f, -2.0f, 0.5f, 65504.0f, 1.0f, 1.0f, 1.0f};
    properties.SetArrayProperty(PropertyNameToID("_HalfTint"), kPropertyKindVector, tints, 2);
    // Rounding to nearest would give 3, -3 and 1, and rounding down would give -3 for the second,
    // so these values single out truncation.
    const float counts[3] = {2.7f, -2.7f, 0.99f};
    properties.SetArrayProperty(PropertyNameToID("_Count"), kPropertyKindFloat, counts, 3);
    const float offset[4] = {1, 2, 3, 4};
    properties.SetVector(PropertyNameToID("_Offset"), offset);
    FillArrays(0, 3, nullptr);

    const std::array<uint16_t, 4> halves0 = {At<uint16_t>("_HalfTint", 0, 0), At<uint16_t>("_HalfTint", 0, 1), At<uint16_t>("_HalfTint", 0, 2),
        At<uint16_t>("_HalfTint", 0, 3)};
    // As halves, 1 is 0x3C00, -2 is 0xC000 and 0.5 is 0x3800.
    EXPECT_EQ(halves0, (std::array<uint16_t, 4>{0x3C00, 0x0000, 0xC000, 0x3800}));
    EXPECT_EQ(At<uint16_t>("_HalfTint", 1, 0), 0x7BFF);
    // Instance 2 lies past the two tints and there is no fallback sheet, so it reads zero.
    EXPECT_EQ(At<uint16_t>("_HalfTint", 2, 0), 0);
    EXPECT_EQ(At<int32_t>("_Count", 0, 0), 2);
    EXPECT_EQ(At<int32_t>("_Count", 1, 0), -2);
    EXPECT_EQ(At<int32_t>("_Count", 2, 0), 0);
    EXPECT_EQ(At<float>("_Offset", 0, 2), 3.0f);
    // The single vector serves instance 0 alone; the next one gets zeros, not a repeat.
    EXPECT_EQ(At<float>("_Offset", 1, 0), 0.0f);
}

TEST_F(InstanceFillTest, TransformsAndTheirInversesFromTheMatrixArray)
{
    UseRenderer(kGfxRendererOpenGLCore, 65536);
    // Each record takes 128 bytes: the transform first, its inverse from byte 64.
    AddTransformRecord(program, 128, 64);
    BuildLayout(layout, {&program});
    // Room for four records while three are filled, so a write past the count would show in the
    // last.
    block.assign(128 * 4, 0xCD);
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
    {
        matrices[i] = Matrix4x4f::identity;
        // Element 12 is the x translation and element 0 the x scale. The translation differs per
        // matrix and so tells which one was read.
        matrices[i].m_Data[12] = float(i + 1);
        matrices[i].m_Data[0] = 2.0f;
    }
    // Starting at 1 skips matrices[0]: slot 0 gets matrices[1], whose translation is 2.
    FillArrays(1, 3, nullptr, matrices);
    for (uint32_t j = 0; j < 3; ++j)
    {
        EXPECT_EQ(ReadAt<float>(block, j * 128 + 12 * 4), float(j + 2)) << j;
        EXPECT_EQ(ReadAt<float>(block, j * 128 + 0), 2.0f);
        // The inverse of x * 2 + t is x * 0.5 - t * 0.5. For slot 0, t is 2, which gives a scale
        // of 0.5 and a translation of -1.
        EXPECT_EQ(ReadAt<float>(block, j * 128 + 64 + 0), 0.5f);
        EXPECT_EQ(ReadAt<float>(block, j * 128 + 64 + 12 * 4), -float(j + 2) * 0.5f);
    }
    EXPECT_EQ(ReadAt<uint32_t>(block, 3 * 128), 0xCDCDCDCDu);
}

TEST_F(InstanceFillTest, LODFadeIsWrittenInSixteenths)
{
    Declare({{"kavri_LODFadeArray", 0, 1, 1}});
    const float fades[] = {0.53f, 0.99f, -0.25f, 0.0f, 1.0f};
    // 0.53 * 16 is 8.48, cut to 8, hence 0.5; 0.99 gives 15 / 16. A full 1.0 also ends at 15 / 16,
    // and -0.25 is simply negated.
    const float expected[] = {0.5f, 0.9375f, 0.25f, 0.0f, 0.9375f};
    std::vector<RenderNodeBatchPair> instances;
    for (float fade : fades)
    {
        RenderNode node = MakeLoggedNode();
        node.lodFade = fade;
        instances.push_back(RenderNodeBatchPair{AddNode(node), 0});
    }
    FillNodes(instances, nullptr);
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(At<float>("kavri_LODFadeArray", uint32_t(i), 0), expected[i]) << fades[i];
}

TEST_F(InstanceFillTest, SpriteColourAndFlipFromSpriteNodes)
{
    struct Case
    {
        const char* what;
        int32_t type;
    };
    for (const Case& c : {Case{"float", 0}, Case{"half", 3}})
    {
        // A new program for each format, or the second layout would also see the buffer of the
        // first.
        program = TestProgram();
        GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingSprites", 4096);
        // Colour then flip, adjacent in one record per instance: one combined value.
        const int32_t element = c.type == 0 ? 4 : 2;
        // The record is eight elements wide although colour and flip use six: 32 bytes for float,
        // 16 for half.
        GpuProgramParameters::StructParameter& record = TestProgram::AddStruct(cb, "KavriInstancedSprites", 0, 8 * element, 100);
        TestProgram::AddMember(record, "kavri_SpriteRendererColorArray", 0, c.type, 1, 4);
        TestProgram::AddMember(record, "kavri_SpriteFlipArray", 4 * element, c.type, 1, 2);
        BuildLayout(layout, {&program});
        // The two adjacent members must have merged into one entry, since the checks below use its
        // stride for both.
        ASSERT_EQ(GetEntryKind(layout.entries[0]), kInstancedSpriteColorAndFlip) << c.what;
        block.assign(4096, 0xCD);
        // Sprite 0 is flipped in x and sprite 1 in y. A set flag is written as -1 and a clear one
        // as 1, so their flips read (-1, 1) and (1, -1).
        const SpriteDrawData sprites[2] = {{{1.0f, 0.5f, 0.0f, 1.0f}, 1, 0}, {{0.0f, 0.0f, 1.0f, 0.5f}, 0, 1}};
        const std::vector<RenderNodeBatchPair> instances = {{AddNode(SpriteNode(&sprites[0])), 0}, {AddNode(SpriteNode(&sprites[1])), 0}};
        FillNodes(instances, nullptr);
        const InstancedPropertyEntry& combined = layout.entries[0];
        if (c.type == 0)
        {
            EXPECT_EQ(ReadAt<float>(block, 1 * 4), 0.5f);
            EXPECT_EQ(ReadAt<float>(block, 4 * 4), -1.0f);
            EXPECT_EQ(ReadAt<float>(block, 5 * 4), 1.0f);
            EXPECT_EQ(ReadAt<float>(block, combined.stride + 6 * 0 + 2 * 4), 1.0f);
        }
        else
        {
            EXPECT_EQ(ReadAt<uint16_t>(block, 0), 0x3C00);
            EXPECT_EQ(ReadAt<uint16_t>(block, 2), 0x3800);
            // The half flip starts after four colour elements, at byte 8; 0xBC00 is -1.
            EXPECT_EQ(ReadAt<uint16_t>(block, 8), 0xBC00);
            EXPECT_EQ(ReadAt<uint16_t>(block, 10), 0x3C00);
            EXPECT_EQ(ReadAt<uint16_t>(block, combined.stride + 8), 0x3C00);
            EXPECT_EQ(ReadAt<uint16_t>(block, combined.stride + 10), 0xBC00);
        }
        // The nodes point at this iteration's local sprites, so they must leave the queue before
        // those go out of scope.
        queue.Clear();
    }
}

// A mesh renderer drawn with a shader that reads sprite values: one warning for the fill, with the
// renderer as the log object, and nothing written.
TEST_F(InstanceFillTest, SpriteValuesOfOtherRenderersWarnOncePerFill)
{
    // The second value is an ordinary one, there to show that the fill carries on past the entry
    // it cannot serve.
    Declare({{"kavri_SpriteFlipArray", 0, 1, 2}, {"_Color", 0, 1, 4}});
    std::vector<RenderNodeBatchPair> instances;
    for (int i = 0; i < 3; ++i)
    {
        RenderNode node = MakeLoggedNode();
        node.rendererInstanceID = 4242;
        instances.push_back(RenderNodeBatchPair{AddNode(node), 0});
    }
    LogTestCapture capture;
    FillNodes(instances, nullptr);
    // Three nodes, one message. The assert also guards the indexing of the first message below.
    ASSERT_EQ(capture.listened.size(), 1u);
    EXPECT_EQ(capture.ListenedTexts()[0], "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.");
    EXPECT_EQ(capture.listened[0].instanceID, 4242);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(At<uint32_t>("kavri_SpriteFlipArray", i, 0), 0xCDCDCDCDu);
        // Zero rather than the sentinel: this entry was written, with neither a sheet nor a
        // fallback to supply a value.
        EXPECT_EQ(At<float>("_Color", i, 0), 0.0f);
    }
}

// Per-renderer values: each node reads its own sheet at the offset found for its run of equal
// property layouts; nodes without the property take the material's value.
TEST_F(InstanceFillTest, PerRendererValuesFollowEachNodesSheet)
{
    Declare({{"_Tint", 0, 1, 4}, {"_Strength", 0, 1, 1}});
    // The sheets sit behind pointers because the nodes keep their addresses while the vector
    // grows.
    std::vector<std::unique_ptr<PropertySheet>> sheets;
    const float material[4] = {9, 9, 9, 9};
    this->material.SetVector(PropertyNameToID("_Tint"), material);
    std::vector<RenderNodeBatchPair> instances;
    // Nodes 0-1: a tint; node 2: only a strength (another layout); node 3: no sheet.
    for (int i = 0; i < 4; ++i)
    {
        RenderNode node = MakeLoggedNode();
        if (i < 3)
        {
            sheets.push_back(std::make_unique<PropertySheet>(kMemTempAlloc));
            if (i < 2)
            {
                const float tint[4] = {float(i), 1, 2, 3};
                sheets.back()->SetVector(PropertyNameToID("_Tint"), tint);
            }
            else
            {
                sheets.back()->SetFloat(PropertyNameToID("_Strength"), 0.75f);
            }
            // The hash is brought up to date before it is read, so that the node carries the hash
            // of the sheet's present contents.
            sheets.back()->UpdateHash();
            node.customProperties = sheets.back().get();
            node.customPropertiesLayoutHash = sheets.back()->GetLayoutHash();
        }
        instances.push_back(RenderNodeBatchPair{AddNode(node), 0});
    }
    FillNodes(instances, &this->material);
    EXPECT_EQ(At<float>("_Tint", 0, 0), 0.0f);
    // Nodes 0 and 1 have equal layouts but different tints, so a fill that reused node 0's sheet
    // for the run would fail here.
    EXPECT_EQ(At<float>("_Tint", 1, 0), 1.0f);
    EXPECT_EQ(At<float>("_Tint", 1, 3), 3.0f);
    // Node 2 does have a sheet, but one without a tint, and so takes the same fallback as node 3
    // without any.
    EXPECT_EQ(At<float>("_Tint", 2, 0), 9.0f);
    EXPECT_EQ(At<float>("_Tint", 3, 0), 9.0f);
    // The material has no strength either, so nodes without one end at zero.
    EXPECT_EQ(At<float>("_Strength", 0, 0), 0.0f);
    EXPECT_EQ(At<float>("_Strength", 2, 0), 0.75f);
    EXPECT_EQ(At<float>("_Strength", 3, 0), 0.0f);
    // The sheets are the test's: the queue's clear must not release them.
    for (uint32_t i = 0; i < queue.GetSize(); ++i)
        queue.GetNode(i).customProperties = nullptr;
}

TEST_F(InstanceFillTest, UnsupportedEntriesWarnAndWriteNothing)
{
    struct Case
    {
        const char* name;
        int32_t type;
        uint8_t rows;
        uint8_t columns;
        const char* message;
    };
    // Each row breaks a different rule: an unsupported type, an integer matrix and a five-element
    // vector.
    const Case cases[] = {
        {"_Flags", 2, 1, 1, "Instancing: Ignore property '_Flags' because the data type is not supported. Values are undefined."},
        {"_Wide", 1, 4, 4, "Instancing: Ignore property '_Wide' because the data type is not supported. Values are undefined."},
        {"_Odd", 0, 1, 5, "Instancing: Ignore property '_Odd' because the data type is not supported. Values are undefined."},
    };
    for (const Case& c : cases)
    {
        program = TestProgram();
        Declare({{c.name, c.type, c.rows, c.columns}});
        LogTestCapture capture;
        // Two instances are filled but one message is expected, so the warning belongs to the
        // entry, not to the instance.
        FillArrays(0, 2, nullptr);
        EXPECT_EQ(capture.ListenedTexts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(ReadAt<uint32_t>(block, 0), 0xCDCDCDCDu) << c.name;
    }
}

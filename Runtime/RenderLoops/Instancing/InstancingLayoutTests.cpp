// Instancing layouts from hand-built parameter descriptions: maximum counts, per-draw sizing and
// its refusals, duplicates across programs, the merged transform pair, the name list's shapes.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/RenderLoops/Instancing/InstancingTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using InstancingLayoutTest = InstancingTest;

// Looks the name up by its id in the finished layout's name list and answers the shape stored
// there, or -1 when the list holds no such name, so an absent name can be told from a listed but
// unusable one.
int32_t ShapeOf(const InstancingLayout& layout, const char* name)
{
    const int32_t id = PropertyNameToID(name);
    for (const InstancedProperty& p : layout.properties)
    {
        if (p.nameID == id)
            return p.kind;
    }
    return -1;
}
}

// The fixture starts as OpenGL ES 2.0, which has no per-draw sizing, so the declared array lengths
// decide the count: the smaller of 500 and 250.
TEST_F(InstancingLayoutTest, ArraysLimitTheCountWithoutPerDrawSizing)
{
    TestProgram program;
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingProps", 12000);
    // 500 elements of 16 bytes fill bytes 0 to 7999, so "_Scale" can start at 8000. It ends at
    // 8000 + 250 * 4 = 9000, short of the declared 12000.
    TestProgram::AddValue(cb, "_Color", 0, 500, 0, 1, 4);
    TestProgram::AddValue(cb, "_Scale", 8000, 250, 0, 1, 1);
    InstancingLayout layout;
    BuildLayout(layout, {&program});
    EXPECT_FALSE(layout.HasPerDrawSizing());
    EXPECT_EQ(layout.GetMaxInstances(), 250u);
    // Stops the test here on a wrong count, because the next lines index the entries.
    ASSERT_EQ(layout.entries.size(), 2u);
    // 1 row * 4 columns * 4 bytes.
    EXPECT_EQ(layout.entries[0].stride, 16);
    EXPECT_EQ(layout.entries[1].offset, 8000);
    EXPECT_EQ(layout.entries[1].stride, 4);
    ASSERT_EQ(layout.buffers.size(), 1u);
    EXPECT_EQ(layout.buffers[0].size, 12000);
    // The extent is the entry that ends last: "_Scale".
    EXPECT_EQ(layout.extentEntries[0], 1u);
}

// With per-draw sizing the declared two-element array is only a shape. The count is the limit
// divided by the stride, rounded down: 65536 / 128 = 512, and 16384 / 160 = 102.4 gives 102.
TEST_F(InstancingLayoutTest, PerDrawSizingCountsWhatFitsTheBufferLimit)
{
    struct Case
    {
        GfxDeviceRenderer kind;
        int32_t limit;
        int32_t stride;
        uint32_t expected;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 65536, 128, 512},
        {kGfxRendererVulkan, 65536, 128, 512},
        {kGfxRendererOpenGLES3x, 16384, 160, 102},
        // No per-draw sizing: the declared two elements.
        {kGfxRendererOpenGLES20, 65536, 128, 2},
    };
    for (const Case& c : cases)
    {
        // Has to come before BuildLayout: the same program yields 512 or 2 depending on the
        // renderer in force when the layout is built.
        UseRenderer(c.kind, c.limit);
        TestProgram program;
        // The second matrix follows the first directly in each row. A stride of 128 is exactly the
        // two matrices, while 160 leaves 32 more bytes per record.
        AddTransformRecord(program, c.stride, 64);
        InstancingLayout layout;
        BuildLayout(layout, {&program});
        EXPECT_EQ(layout.GetMaxInstances(), c.expected) << c.kind;
    }
}

// A record with a zero stride (a member of an unsupported type) or an extent starting past the
// limit cannot be sized: not instanced, rather than a division by zero or a wrapped count.
TEST_F(InstancingLayoutTest, UnsizableRecordsAreNotInstanced)
{
    UseRenderer(kGfxRendererOpenGLES3x, 16384);
    struct Case
    {
        const char* what;
        int32_t offset;
        int32_t stride;
        int32_t memberType;
        uint32_t expected;
    };
    // The space counted is what remains between the record's offset and the limit of 16384. At
    // 16384 nothing remains, which is a valid count of 0 and not kNotInstanced; at 16000 there
    // remain 384 bytes, and 384 / 64 = 6.
    const Case cases[] = {
        {"zero stride", 0, 0, 2, InstancingLayout::kNotInstanced},
        {"past the limit", 20000, 64, 0, InstancingLayout::kNotInstanced},
        {"at the limit", 16384, 64, 0, 0},
        {"inside", 16000, 64, 0, 6},
    };
    for (const Case& c : cases)
    {
        TestProgram program;
        // Declared larger than the limit, so that a record at 20000 still lies inside its buffer
        // and only the device limit can refuse it.
        GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingData", 32768);
        GpuProgramParameters::StructParameter& record = TestProgram::AddStruct(cb, "KavriInstancedData", c.offset, c.stride, 2);
        // The member's offset is relative to its record, so 0 holds for each row wherever the
        // record itself starts.
        TestProgram::AddMember(record, "_Data", 0, c.memberType, 1, 4);
        InstancingLayout layout;
        BuildLayout(layout, {&program});
        EXPECT_EQ(layout.GetMaxInstances(), c.expected) << c.what;
    }
}

// Both programs describe the same buffer with the same values, as two stages of one pass do. The
// layout must come out as if one had been given.
TEST_F(InstancingLayoutTest, ASecondProgramAddsNoDuplicates)
{
    TestProgram vertex;
    GpuProgramParameters::ConstantBuffer& cb = vertex.AddBuffer("KavriInstancingProps", 8192);
    TestProgram::AddValue(cb, "_Color", 0, 500, 0, 1, 4);
    // 48 elements of 4 bytes from 8000 end at 8192, exactly the buffer's size.
    TestProgram::AddValue(cb, "kavri_LODFadeArray", 8000, 48, 0, 1, 1);
    TestProgram fragment;
    GpuProgramParameters::ConstantBuffer& same = fragment.AddBuffer("KavriInstancingProps", 8192);
    TestProgram::AddValue(same, "_Color", 0, 500, 0, 1, 4);
    TestProgram::AddValue(same, "kavri_LODFadeArray", 8000, 48, 0, 1, 1);
    InstancingLayout layout;
    // The null between the programs checks that Build passes over an absent program and still
    // reads the one after it.
    BuildLayout(layout, {&vertex, nullptr, &fragment});
    EXPECT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.buffers.size(), 1u);
    // The fade array is recognised by its name and sets its bit in the mask. It is not in the name
    // list, which therefore holds "_Color" alone.
    EXPECT_EQ(layout.GetBuiltinMask(), 1u << kInstancedLODFade);
    EXPECT_EQ(layout.properties.size(), 1u);
    // Built-in arrays limit the count too: the smaller of 500 and 48.
    EXPECT_EQ(layout.GetMaxInstances(), 48u);
}

// The first matrix takes bytes 0 to 63 of the record. A second one at 64 touches it and the two
// can be written as one block; at 80 a gap of 16 bytes keeps them apart.
TEST_F(InstancingLayoutTest, TheTransformPairMergesOnlyWhenAdjacent)
{
    UseRenderer(kGfxRendererOpenGLCore, 65536);
    struct Case
    {
        int32_t secondOffset;
        bool merged;
    };
    for (const Case& c : {Case{64, true}, Case{80, false}})
    {
        TestProgram program;
        AddTransformRecord(program, 160, c.secondOffset);
        InstancingLayout layout;
        BuildLayout(layout, {&program});
        // The mask names the two single transforms in both cases, so code that asks for either one
        // need not know about merging.
        EXPECT_EQ(layout.GetBuiltinMask(), (1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject));
        // Merging adds an entry in front and keeps the two it covers, hence three entries against
        // two.
        ASSERT_EQ(layout.entries.size(), c.merged ? 3u : 2u) << c.secondOffset;
        const InstancedPropertyEntry& first = layout.entries[0];
        if (c.merged)
        {
            // The combined entry stands for two properties and so carries no single name.
            EXPECT_EQ(first.nameID, -1);
            EXPECT_EQ(GetEntryKind(first), kInstancedObjectToWorldAndInverse);
            // Two matrices of 16 elements each. The stride stays that of the whole record, 160,
            // since merging changes what is written per instance and not the distance between
            // instances.
            EXPECT_EQ(first.elementCount, 32);
            EXPECT_EQ(first.stride, 160);
            // The covered entries stay in the list but are marked, so that they can be told from
            // entries which still stand alone.
            EXPECT_TRUE(IsEntryMerged(layout.entries[1]));
            EXPECT_TRUE(IsEntryMerged(layout.entries[2]));
            EXPECT_EQ(layout.entries[layout.extentEntries[0]].elementCount, 32);
        }
        else
        {
            EXPECT_EQ(GetEntryKind(first), kInstancedObjectToWorld);
            EXPECT_FALSE(IsEntryMerged(first));
            EXPECT_EQ(GetEntryShape(first), kInstancedPropertyMatrix);
            // Without merging the extent is the second matrix, which ends at 80 + 64 = 144.
            EXPECT_EQ(layout.entries[layout.extentEntries[0]].offset, 80);
        }
    }
}

// The list covers names from per-instance buffers, from ordinary buffers and from textures. Those
// which cannot vary per instance are listed as unusable and not left out.
TEST_F(InstancingLayoutTest, NamesCarryTheirShapes)
{
    TestProgram program;
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingProps", 8192);
    TestProgram::AddValue(cb, "_Color", 0, 100, 0, 1, 4);
    // "_Color" ends at 100 * 16 = 1600, where this one starts; its 100 elements of 2 bytes end at
    // 1800, before "_Bend" at 2000.
    TestProgram::AddValue(cb, "_Glow", 1600, 100, 3, 1, 1);
    TestProgram::AddValue(cb, "_Bend", 2000, 10, 0, 4, 4);
    // The name lacks the per-instance prefix, so AddBuffer marks this buffer as an ordinary one.
    GpuProgramParameters::ConstantBuffer& shared = program.AddBuffer("MaterialValues", 32);
    TestProgram::AddValue(shared, "_Cutoff", 0, 0, 0, 1, 1);
    // Both per-instance and shared: per-instance wins.
    TestProgram::AddValue(shared, "_Color", 16, 0, 0, 1, 4);
    program.parameters.AddTextureParam("_MainTex", 0, 0, 0, 2, nullptr);
    InstancingLayout layout;
    BuildLayout(layout, {&program});
    EXPECT_EQ(ShapeOf(layout, "_MainTex"), kInstancedPropertyUnusable);
    EXPECT_EQ(ShapeOf(layout, "_Color"), kInstancedPropertyVector);
    EXPECT_EQ(ShapeOf(layout, "_Glow"), kInstancedPropertyFloat);
    EXPECT_EQ(ShapeOf(layout, "_Bend"), kInstancedPropertyMatrix);
    EXPECT_EQ(ShapeOf(layout, "_Cutoff"), kInstancedPropertyUnusable);
    // The ids must rise strictly. That checks the sorting and also that "_Color", declared in two
    // buffers, is listed once.
    for (size_t i = 1; i < layout.properties.size(); ++i)
        EXPECT_LT(layout.properties[i - 1].nameID, layout.properties[i].nameID);
    // The half entry: 2-byte elements.
    EXPECT_EQ(GetEntryDataType(layout.entries[1]), kInstancedDataHalf);
    EXPECT_EQ(layout.entries[1].stride, 2);
}

TEST_F(InstancingLayoutTest, NonArraysAreSkippedWithAWarning)
{
    // Must exist before the layout is built, since the warning is logged during the build.
    LogTestCapture capture;
    TestProgram program;
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingProps", 64);
    // An array size of 0 describes a single value, which has no element per instance.
    TestProgram::AddValue(cb, "_Single", 0, 0, 0, 1, 4);
    InstancingLayout layout;
    BuildLayout(layout, {&program});
    // The skipped value was the only one, so the buffer contributes nothing and the pass is not
    // instanced.
    EXPECT_FALSE(layout.IsInstanced());
    EXPECT_TRUE(layout.entries.empty());
    // Compares the whole list, so a second message would fail the test as well as a changed text.
    EXPECT_EQ(capture.ListenedTexts(), std::vector<std::string>{"Instancing: Ignore non-array property '_Single' declared in cb 'KavriInstancingProps'."});
}

TEST_F(InstancingLayoutTest, APassWithoutPerInstanceBuffersStaysEmpty)
{
    TestProgram program;
    TestProgram::AddValue(program.AddBuffer("MaterialValues", 16), "_Color", 0, 0, 0, 1, 4);
    InstancingLayout layout;
    // Leaves a count behind on purpose: Build must reset it, or the layout would still pass for
    // instanced.
    layout.SetMaxInstances(7);
    BuildLayout(layout, {&program});
    EXPECT_FALSE(layout.IsInstanced());
    // "_Color" from an ordinary buffer is not listed here, unlike in a pass that does have
    // per-instance buffers.
    EXPECT_TRUE(layout.properties.empty());
}

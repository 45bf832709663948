// The Renderer level of the stored form: the 19 nodes of its type tree, the binary layout byte
// for byte, round trips, masked bit fields, older trees without a field, and reference remapping.
#include "Runtime/Graphics/RendererTestSupport.h"

#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    class RendererTransferTest : public ::testing::Test
    {
    protected:
        void SetUp() override { TestRendererType(); }

        // A renderer without a game object, so that the level starts with a null m_GameObject.
        TestRenderer* MakeDetached()
        {
            TestRenderer* renderer = m_Objects.Make<TestRenderer>();
            renderer->SetMaterialCount(2);
            // The IDs differ from one another, so two swapped fields cannot cancel out in the
            // checks.
            renderer->SetMaterial(0, 101);
            renderer->SetMaterial(1, 102);
            renderer->SetShadowCastingMode(2);
            renderer->SetReceiveShadows(false);
            renderer->SetMotionVectorGenerationMode(2);
            renderer->SetLightProbeUsage(3);
            renderer->SetReflectionProbeUsage(0);
            // Sets only the first index and, next, only the second tiling offset. The other half
            // of each pair keeps its default, which the layout test reads as 0xFFFF and a leading
            // 1.0.
            renderer->SetLightmapIndex(7, 0);
            renderer->SetLightmapST(Vector4f(2, 3, 4, 5), 1);
            renderer->SetStaticBatchInfo(4, 1);
            renderer->SetStaticBatchRoot(201);
            renderer->SetProbeAnchor(202);
            renderer->SetLightProbeVolumeOverride(203);
            // Negative, to show that the sign survives the 16-bit field.
            renderer->SetSortingOrder(-2);
            return renderer;
        }

        SceneObjects m_Objects;
        ScopedSceneRendererTable m_Table;
    };

    // Copies the children of one node depth first, calling itself for each copied child. The
    // skipped name is compared at every level, not only below the root, so it has to be unique in
    // the tree.
    void CopyChildren(const TypeTree& from, TypeTreeIterator source, TypeTree& to, TypeTreeIterator target, const char* skipped)
    {
        for (TypeTreeIterator child = TypeTreeFirstChild(source); !child.IsNull(); child = TypeTreeNextSibling(child))
        {
            // Leaving before the recursive call drops the node together with everything below it.
            if (strcmp(TypeTreeFieldName(child), skipped) == 0)
                continue;
            const TypeTreeIterator copy = to.AddChildNode(target);
            const TypeTreeNode& stored = *TypeTreeNodeAt(child);
            // Fetched after the node is added and last used before the names are set, so the
            // reference is not used across the recursive call, which adds further nodes.
            TypeTreeNode& node = to.GetNode(copy);
            node.m_Version = stored.m_Version;
            node.m_TypeFlags = stored.m_TypeFlags;
            node.m_ByteSize = stored.m_ByteSize;
            node.m_Index = stored.m_Index;
            node.m_MetaFlag = stored.m_MetaFlag;
            // The names are set through the target tree, while the plain fields above are copied
            // directly.
            to.SetNodeTypeName(copy, TypeTreeTypeName(child));
            to.SetNodeName(copy, TypeTreeFieldName(child));
            CopyChildren(from, child, to, copy, skipped);
        }
    }

    // The tree as an older version without the named top-level field wrote it.
    void CopyTypeTreeWithout(const TypeTree& tree, const char* skipped, TypeTree& out)
    {
        TypeTreeNode& root = out.GetNode(out.Root());
        // The whole node is assigned first; the type name and "Base" are then set in the new tree,
        // replacing whatever naming the assignment carried over.
        root = *TypeTreeNodeAt(tree.Root());
        out.SetNodeTypeName(out.Root(), TypeTreeTypeName(tree.Root()));
        out.SetNodeName(out.Root(), "Base");
        CopyChildren(tree, tree.Root(), out, out.Root(), skipped);
    }
}

// Pins name, type, size, flags and order of every top-level field, so a moved or renamed transfer
// call fails here.
TEST_F(RendererTransferTest, TypeTreeListsTheNineteenNodesAfterTheGameObject)
{
    TestRenderer* renderer = MakeDetached();
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*renderer, tree, 0);
    EXPECT_STREQ("Base", TypeTreeFieldName(tree.Root()));

    // Listed in transfer order, because the loop below pairs entries by index. The size -1 belongs
    // to m_Materials, whose length varies with the number of elements.
    const struct
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
    } expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x41},
        {"m_Enabled", "bool", 1, 0x1},
        {"m_CastShadows", "UInt8", 1, 0},
        {"m_ReceiveShadows", "UInt8", 1, 0x100},
        {"m_DynamicOccludee", "UInt8", 1, 0x100},
        {"m_MotionVectors", "UInt8", 1, 0},
        {"m_LightProbeUsage", "UInt8", 1, 0},
        {"m_ReflectionProbeUsage", "UInt8", 1, 0},
        {"m_LightmapIndex", "UInt16", 2, 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 2, 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 16, 0xA00001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 16, 0xA00001},
        {"m_Materials", "vector", -1, 0},
        {"m_StaticBatchInfo", "StaticBatchInfo", 4, 0x1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 12, 0x1},
        {"m_ProbeAnchor", "PPtr<Transform>", 12, 0},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 12, 0},
        {"m_SortingLayerID", "int", 4, 0x800001},
        {"m_SortingLayer", "SInt16", 2, 0x1},
        {"m_SortingOrder", "SInt16", 2, 0x1},
    };
    const std::vector<StoredTreeField> fields = RootFields(tree);
    // Has to stop the test on a mismatch, since a longer field list would index past the end of
    // expected.
    ASSERT_EQ(20u, fields.size()) << "m_GameObject and the renderer level's 19 nodes; the test renderer adds none";
    for (size_t index = 0; index < fields.size(); ++index)
    {
        EXPECT_EQ(expected[index].name, fields[index].name) << index;
        EXPECT_EQ(expected[index].type, fields[index].type) << fields[index].name;
        EXPECT_EQ(expected[index].size, fields[index].size) << fields[index].name;
        EXPECT_EQ(expected[index].metaFlags, fields[index].metaFlags) << fields[index].name;
    }

    // Alignment points: after the seven bytes, inside m_Materials, after the references and at the end.
    const char* aligned[] = {"m_ReflectionProbeUsage", "m_LightProbeVolumeOverride", "m_SortingOrder"};
    // Each field is checked both ways, so an alignment mark on an unlisted field fails as well as
    // a missing one. The alignment inside m_Materials belongs to a deeper node and does not show
    // on the field itself.
    for (const StoredTreeField& field : fields)
    {
        bool wanted = false;
        for (const char* name : aligned)
            wanted |= field.name == name;
        EXPECT_EQ(wanted, field.aligned) << field.name;
    }
    // The element type is not a top-level field, so it is looked for in the dump of the whole
    // tree.
    EXPECT_NE(std::string::npos, DumpTree(tree).find("PPtr<Material>"));
}

// Fixes the offsets themselves, which a round trip cannot do: a write and a read that changed
// together would still agree with each other.
TEST_F(RendererTransferTest, BinaryLayoutByteForByte)
{
    TestRenderer* renderer = MakeDetached();
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*renderer);
    // m_GameObject (12), seven bytes and a pad, two indices, eight floats, two materials (4 + 24),
    // the batch info, three references, the sorting fields.
    ASSERT_EQ(12u + 8 + 4 + 32 + 28 + 4 + 36 + 8, bytes.size());
    // In order: enabled, cast shadows 2, receive shadows off, occludee on, motion vectors 2, light
    // probes 3, reflection probes 0, and the pad byte.
    const uint8_t flags[8] = {1, 2, 0, 1, 2, 3, 0, 0};
    EXPECT_EQ(0, memcmp(flags, bytes.data() + 12, 8));
    // Offset 20 is the 12-byte game object reference plus the eight bytes just compared.
    EXPECT_EQ(7, ReadAt<uint16_t>(bytes, 20));
    EXPECT_EQ(0xFFFF, ReadAt<uint16_t>(bytes, 22));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 24));
    // The static offset fills 24 to 39, so the dynamic one starts at 40 and its fourth float lies
    // at 40 + 12 = 52.
    EXPECT_EQ(2.0f, ReadAt<float>(bytes, 40));
    EXPECT_EQ(5.0f, ReadAt<float>(bytes, 52));
    // The count sits at 56 and the 12-byte elements follow at 60 and 72, each with its instance ID
    // in the first four bytes.
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, 56));
    EXPECT_EQ(101, ReadAt<int32_t>(bytes, 60));
    EXPECT_EQ(102, ReadAt<int32_t>(bytes, 72));
    EXPECT_EQ(4, ReadAt<uint16_t>(bytes, 84));
    EXPECT_EQ(1, ReadAt<uint16_t>(bytes, 86));
    // The three references are 12 bytes apart, at 88, 100 and 112, and the sorting fields begin at
    // 124.
    EXPECT_EQ(201, ReadAt<int32_t>(bytes, 88));
    EXPECT_EQ(202, ReadAt<int32_t>(bytes, 100));
    EXPECT_EQ(203, ReadAt<int32_t>(bytes, 112));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 124));
    EXPECT_EQ(0, ReadAt<int16_t>(bytes, 128));
    EXPECT_EQ(-2, ReadAt<int16_t>(bytes, 130));

    // An empty material list is a count of 0, and the batch info follows at once.
    TestRenderer* empty = m_Objects.Make<TestRenderer>();
    // Two materials of 12 bytes each make the difference of 24; the count itself is still written.
    const std::vector<uint8_t> emptyBytes = WriteWithStreamTransfer(*empty);
    EXPECT_EQ(bytes.size() - 24, emptyBytes.size());
    EXPECT_EQ(0, ReadAt<int32_t>(emptyBytes, 56));
}

TEST_F(RendererTransferTest, RoundTripsAndMasksTheBitFields)
{
    TestRenderer* source = MakeDetached();
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    TestRenderer* copy = m_Objects.Make<TestRenderer>();
    // The reader returns how many bytes it used, so equality shows that nothing was left over.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*copy, bytes));
    // Writing the copy again compares all stored fields at once, including those without a check
    // of their own below.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*copy));
    EXPECT_EQ(2, copy->GetMaterialCount());
    EXPECT_EQ(102, copy->GetMaterial(1));
    EXPECT_EQ(2, copy->GetShadowCastingMode());
    EXPECT_EQ(kRendererTypeMesh, copy->GetRendererType()) << "the type bits stay";
    EXPECT_EQ(203, copy->GetLightProbeVolumeOverride());

    // Byte 13 is m_CastShadows, one past the 12-byte reference and m_Enabled. The value 7 has a
    // bit above the two that are kept, and 7 & 3 gives 3.
    bytes[13] = 7;
    // Byte 14 is m_ReceiveShadows. The value 2 has bit 0 clear, so a plain test for nonzero would
    // wrongly give true.
    bytes[14] = 2;
    ReadWithStreamTransfer(*copy, bytes);
    EXPECT_EQ(3, copy->GetShadowCastingMode()) << "only the low bits of a stored byte count";
    EXPECT_FALSE(copy->GetReceiveShadows());
}

TEST_F(RendererTransferTest, OlderTreeWithoutDynamicOccludeeKeepsTheDefault)
{
    TestRenderer* source = MakeDetached();
    // The source differs from the default of true, so a value leaking through from its data would
    // show in the copy.
    source->SetAllowOcclusionWhenDynamic(false);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*source, tree, 0);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);

    // The same data and tree with the m_DynamicOccludee node and byte taken out.
    TypeTree older(kMemTempAlloc);
    std::vector<uint8_t> olderBytes = bytes;
    // Byte 15 is m_DynamicOccludee, the fourth of the seven. Six bytes now need two pads: the old
    // one moves down to 18 and a new zero goes in at 19, so the lightmap indices stay at 20.
    olderBytes.erase(olderBytes.begin() + 15);
    olderBytes.insert(olderBytes.begin() + 19, 0);
    CopyTypeTreeWithout(tree, "m_DynamicOccludee", older);
    TestRenderer* copy = m_Objects.Make<TestRenderer>();
    ReadWithTypeTree(*copy, older, olderBytes);
    EXPECT_TRUE(copy->GetAllowOcclusionWhenDynamic()) << "an absent field keeps its value";
    // This field lies before the gap; the material and the sorting order lie behind it and would
    // be wrong if the reader lost its place.
    EXPECT_EQ(2, copy->GetShadowCastingMode());
    EXPECT_EQ(102, copy->GetMaterial(1));
    EXPECT_EQ(-2, copy->GetSortingOrder());
}

// The references are seen in transfer order, starting with 0 for the null m_GameObject. The
// functor's results are 1000 higher than its inputs, so 101 is stored as 1101.
TEST_F(RendererTransferTest, RemappingVisitsEveryReference)
{
    TestRenderer* renderer = MakeDetached();
    RemapAdd remap;
    // The second argument asks for the results to be written back, which Renderer::Transfer reads
    // through IsReadingReferences().
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    renderer->VirtualTransfer(transfer);
    EXPECT_EQ((std::vector<int32_t>{0, 101, 102, 201, 202, 203}), remap.seen);
    EXPECT_EQ(1101, renderer->GetMaterial(0));
    EXPECT_EQ(1201, renderer->GetStaticBatchRoot());
    EXPECT_EQ(1202, renderer->GetProbeAnchor());

    // The functor still runs on this pass, but a result such as 2101 for material 1101 must not
    // reach the renderer.
    PPtrRemapTransfer visitOnly(0, false);
    visitOnly.SetGenerateIDFunctor(&remap);
    renderer->VirtualTransfer(visitOnly);
    EXPECT_EQ(1101, renderer->GetMaterial(0)) << "values are written back only when asked";
}

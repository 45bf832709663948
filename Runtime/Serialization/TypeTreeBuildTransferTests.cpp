// Tests of the type-tree builder (flag inheritance and propagation, sizes, numbering, memory
// offsets, GenerateTypeTree) and of the reference remapping transfer's meta-flag stack.
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Mono/ManagedClassSize.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by every SerializedTestObject and filled in by its constructor, so the name and size that
// GetType hands out are there only once an instance has been built.
TypeRecord g_SerializedTestObjectType;

class SerializedTestObject : public Object
{
public:
    SerializedTestObject() : Object(kMemBaseObject)
    {
        // Each construction writes the same values again, so building several instances is
        // harmless. The class name set here is what the root node prints as its type.
        g_SerializedTestObjectType.className = "SerializedTestObject";
        g_SerializedTestObjectType.size = int32_t(sizeof(SerializedTestObject));
    }
    const TypeRecord* GetType() const override { return &g_SerializedTestObjectType; }
    DECLARE_OBJECT_SERIALIZE()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // With flags 0 the base part adds no nodes: the expected tree has m_Enabled at index 1,
        // right after the root.
        Object::Transfer(transfer);
        // No field is open here, so the version goes to the root node. m_Enabled, which sets none,
        // keeps version 1.
        transfer.SetVersion(3);
        transfer.Transfer(m_Enabled, "m_Enabled");
        // Must follow m_Enabled directly: the mark lands on the field closed last (16384 on
        // m_Enabled), and the root gets 32768 for having an aligned descendant.
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Weights, "m_Weights");
        // The strong flag shows as 64 on m_Target. Its two members inherit it and gain the
        // reference flags: 0x800000 + 0x40 + 1 = 8388673.
        transfer.Transfer(m_Target, "m_Target", kStrongPPtrMask);
    }

    bool m_Enabled = false;
    int32_t m_Count = 0;
    EngineString m_Name;
    dynamic_array<float> m_Weights;
    PPtr<Object> m_Target;
};
IMPLEMENT_OBJECT_SERIALIZE(SerializedTestObject)

const char kSerializedTestObjectTree[] =
    "Base Type:SerializedTestObject ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
    "\tm_Enabled Type:bool ByteSize:1 MetaFlag:16384 (node index: 1)\n"
    "\tm_Count Type:int ByteSize:4 MetaFlag:0 (node index: 2)\n"
    "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 3)\n"
    "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 4)\n"
    "\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 5)\n"
    "\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 6)\n"
    "\tm_Weights Type:vector ByteSize:-1 MetaFlag:32768 (node index: 7)\n"
    "\t\tArray Type:Array ByteSize:-1 MetaFlag:16384 IsArray (node index: 8)\n"
    "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 9)\n"
    "\t\t\tdata Type:float ByteSize:4 MetaFlag:0 (node index: 10)\n"
    "\tm_Target Type:PPtr<Object> ByteSize:12 MetaFlag:64 (node index: 11)\n"
    "\t\tm_FileID Type:int ByteSize:4 MetaFlag:8388673 (node index: 12)\n"
    "\t\tm_PathID Type:SInt64 ByteSize:8 MetaFlag:8388673 (node index: 13)\n";

std::string Dump(const TypeTree& tree)
{
    EngineString text;
    DumpTypeTreeText(tree.Root(), 0, text);
    return std::string(text.c_str(), text.size());
}

// The position counts nodes in the order they were added, parents before children. It differs from
// m_Index once a node is left unnumbered. The reference points into the tree, which must outlive
// it.
const TypeTreeNode& NodeAt(const TypeTree& tree, uint32_t position)
{
    return *TypeTreeNodeAt(TypeTreeIterator{&tree, position});
}

template<class T>
void Build(TypeTree& tree, T& value, uint32_t flags = 0)
{
    // The object range is exactly the value, so its direct fields get offsets while the
    // temporaries used for array elements, which lie outside it, do not.
    TypeTreeBuildTransfer builder(tree, flags, &value, int32_t(sizeof(T)));
    builder.Transfer(value, "Base");
    // A null current node shows that each AddNode was matched by an EndNode, the root's included.
    EXPECT_TRUE(builder.GetCurrentNode().IsNull());
}

struct IntFloat
{
    int32_t a = 0;
    float b = 0;
    static const char* GetTypeString() { return "IntFloat"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(a, "a");
        t.Transfer(b, "b");
    }
};

struct IntFloatVector
{
    IntFloat pair;
    dynamic_array<int32_t> values;
    static const char* GetTypeString() { return "IntFloatVector"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(pair, "pair");
        t.Transfer(values, "values");
    }
};

// The alignment sits between the two fields, so it must mark flag and leave value alone.
struct BoolAlignInt
{
    bool flag = false;
    int32_t value = 0;
    static const char* GetTypeString() { return "BoolAlignInt"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(flag, "flag");
        t.Align();
        t.Transfer(value, "value");
    }
};

struct Outer
{
    BoolAlignInt inner;
    // Follows the aligned struct to show that neither alignment mark leaks into a later sibling.
    int16_t tail = 0;
    static const char* GetTypeString() { return "Outer"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(inner, "inner");
        t.Transfer(tail, "tail");
    }
};
}

TEST(TypeTreeBuildTransfer, GeneratedTreeOfATestClassPrintsAsExpected)
{
    SerializedTestObject object;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(object, tree, 0);
    EXPECT_EQ(kSerializedTestObjectTree, Dump(tree));
    // Versions are not part of the printed text, so they are checked separately.
    EXPECT_EQ(3, NodeAt(tree, 0).m_Version);
    EXPECT_EQ(1, NodeAt(tree, 1).m_Version);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&object);
    EXPECT_EQ(0, TypeTreeByteOffset(tree.Root()));
    // Expected offsets come from real addresses, because the base class and the padding after
    // m_Enabled decide where the members lie.
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&object.m_Count) - base), TypeTreeByteOffset(TypeTreeIterator{&tree, 2}));
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&object.m_Weights) - base), TypeTreeByteOffset(TypeTreeIterator{&tree, 7}));
    // Nodes of no field of the object (array parts) have no offset.
    EXPECT_EQ(-1, TypeTreeByteOffset(TypeTreeIterator{&tree, 4}));
}

TEST(TypeTreeBuildTransfer, FixedFieldsAddUpAndAVectorMakesTheSizeVariable)
{
    IntFloat fixed;
    TypeTree fixedTree(kMemTypeTree);
    Build(fixedTree, fixed);
    ASSERT_EQ(3u, fixedTree.GetNodes().size());
    // The root's size is the sum of its children: 4 for a plus 4 for b.
    EXPECT_EQ(8, NodeAt(fixedTree, 0).m_ByteSize);
    EXPECT_EQ(4, NodeAt(fixedTree, 1).m_ByteSize);
    EXPECT_EQ(4, NodeAt(fixedTree, 2).m_ByteSize);

    IntFloatVector variable;
    TypeTree variableTree(kMemTypeTree);
    Build(variableTree, variable);
    // One variable-sized descendant, the array inside values, turns the root's size into -1. The
    // fixed sibling pair, at position 1, still has its 8 bytes.
    EXPECT_EQ(-1, NodeAt(variableTree, 0).m_ByteSize);
    EXPECT_EQ(8, NodeAt(variableTree, 1).m_ByteSize);
}

TEST(TypeTreeBuildTransfer, AlignMarksTheLastFieldAndPropagatesUpwards)
{
    Outer outer;
    TypeTree tree(kMemTypeTree);
    Build(tree, outer);
    // Base, inner, flag, value, tail.
    EXPECT_EQ(uint32_t(kAnyChildUsesAlignBytesFlag), NodeAt(tree, 0).m_MetaFlag);
    EXPECT_EQ(uint32_t(kAnyChildUsesAlignBytesFlag), NodeAt(tree, 1).m_MetaFlag);
    EXPECT_EQ(uint32_t(kAlignBytesFlag), NodeAt(tree, 2).m_MetaFlag);
    EXPECT_EQ(0u, NodeAt(tree, 3).m_MetaFlag);
    EXPECT_EQ(0u, NodeAt(tree, 4).m_MetaFlag);
    // The size is the plain sum 1 + 4, without the three padding bytes. Stored from position 0,
    // flag ends at 1, aligns to 4, and value ends at 8. That is why TypeTreeReadTransfer does not
    // treat a node with kAnyChildUsesAlignBytesFlag as fixed-size and walks its children instead.
    EXPECT_EQ(5, NodeAt(tree, 1).m_ByteSize);
}

TEST(TypeTreeBuildTransfer, ChildrenInheritFlagsButNotTheAlignmentInsideMark)
{
    TypeTree tree(kMemTypeTree);
    // A null object of size 0 is enough here: the nodes are added by hand and only their flags are
    // checked.
    TypeTreeBuildTransfer builder(tree, 0, nullptr, 0);
    builder.AddNode("Base", "Outer", nullptr, 0x8001);
    builder.AddNode("child", "int", nullptr, 0x10);
    builder.EndNode();
    builder.EndNode();
    EXPECT_EQ(0x8001u, NodeAt(tree, 0).m_MetaFlag);
    // The child takes the parent's flags without 0x8000 and adds its own: (0x8001 & ~0x8000) |
    // 0x10 = 0x11. Inheriting 0x8000 would claim an aligned descendant that a leaf cannot have.
    EXPECT_EQ(0x11u, NodeAt(tree, 1).m_MetaFlag);
}

// A flag added to the open node after its members stays the node's: the members declared before
// keep theirs, a member declared after inherits it.
TEST(TypeTreeBuildTransfer, AnAddedFlagBelongsToTheOpenNodeAlone)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer builder(tree, 0, nullptr, 0);
    builder.AddNode("Base", "Outer", nullptr, 0);
    builder.AddNode("colour", "ColorRGBA", nullptr, 0);
    builder.AddNode("r", "float", nullptr, 1);
    builder.EndNode();
    // r is already closed, so the open node is colour, at position 1.
    builder.AddMetaFlag(0x200000);
    builder.AddNode("late", "float", nullptr, 0);
    builder.EndNode();
    builder.EndNode();
    builder.EndNode();
    // Unlike the alignment mark, an added flag does not travel up to the parent.
    EXPECT_EQ(0u, NodeAt(tree, 0).m_MetaFlag);
    EXPECT_EQ(0x200000u, NodeAt(tree, 1).m_MetaFlag);
    EXPECT_EQ(1u, NodeAt(tree, 2).m_MetaFlag);
    EXPECT_EQ(0x200000u, NodeAt(tree, 3).m_MetaFlag);
}

TEST(TypeTreeBuildTransfer, IgnoreIndexMaskLeavesNodesUnnumberedOnlyWithTheOption)
{
    struct Case
    {
        uint32_t flags;
        // Expected m_Index by node position. A skipped node gets -1 and does not use up a number,
        // so with the option set, kept at position 2 has index 1.
        int32_t indices[4];
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}},
        {kHonourIgnoreIndexOption, {0, -1, 1, 2}},
    };
    for (const Case& c : cases)
    {
        TypeTree tree(kMemTypeTree);
        TypeTreeBuildTransfer builder(tree, c.flags, nullptr, 0);
        builder.AddNode("Base", "Thing", nullptr, 0);
        builder.AddNode("skipped", "int", nullptr, kIgnoreIndexMask);
        builder.EndNode();
        builder.AddNode("kept", "int", nullptr, 0);
        builder.EndNode();
        builder.AddNode("last", "int", nullptr, 0);
        builder.EndNode();
        builder.EndNode();
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.indices[i], NodeAt(tree, i).m_Index) << c.flags << " node " << i;
    }
}

TEST(TypeTreeBuildTransfer, OffsetsAreRecordedInsideTheObjectOrTheManagedRangeOnly)
{
    // One block, so that the ranges do not touch by chance: native [0, 16), managed [32, 48).
    uint8_t block[64];
    // Only addresses inside the block are passed on and its bytes are not read, so it can stay
    // uninitialized.
    uint8_t* native = block;
    uint8_t* managed = block + 32;
    uint8_t* elsewhere = block + 56;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer builder(tree, 0, native, 16);
    builder.SetManagedRange(managed, 16);
    builder.AddNode("Base", "Script", native, 0);
    builder.AddNode("native", "int", native + 12, 0);
    builder.EndNode();
    // The first address past the native range. The end is exclusive, so this node must get -1
    // rather than 16.
    builder.AddNode("pastNative", "int", native + 16, 0);
    builder.EndNode();
    builder.AddNode("managed", "int", managed + 8, 0);
    builder.EndNode();
    builder.AddNode("outside", "int", elsewhere, 0);
    builder.EndNode();
    builder.EndNode();
    EXPECT_EQ(0, TypeTreeByteOffset(TypeTreeIterator{&tree, 0}));
    EXPECT_EQ(12, TypeTreeByteOffset(TypeTreeIterator{&tree, 1}));
    EXPECT_EQ(-1, TypeTreeByteOffset(TypeTreeIterator{&tree, 2}));
    // Offset 8 in the managed range with bit 31 set: 0x80000000 | 8. As an int32_t this is
    // negative, so a negative offset alone does not mean "no offset"; -1 does.
    EXPECT_EQ(int32_t(0x80000008u), TypeTreeByteOffset(TypeTreeIterator{&tree, 3}));
    EXPECT_EQ(-1, TypeTreeByteOffset(TypeTreeIterator{&tree, 4}));
}

namespace
{
// All members stay empty. Element nodes still appear because the builder describes a
// default-constructed element instead of looking at the contents.
struct BulkFields
{
    TypelessData bytes;
    StreamingInfo info;
    HashMap<int32_t, float> table{kMemTempAlloc};
    static const char* GetTypeString() { return "BulkFields"; }
    template<class T>
    void Transfer(T& t)
    {
        // The flag ends up on the data node alone (16). The bytes node prints just the alignment
        // mark 16384, and its size node prints 0.
        t.Transfer(bytes, "bytes", kNotEditableMask);
        t.Transfer(info, "info");
        // The map's array is not aligned, unlike that of a vector, so table and its array print 0.
        // The pair is fixed at 4 + 4 = 8 bytes.
        t.Transfer(table, "table");
    }
};
}

TEST(TypeTreeBuildTransfer, TypelessDataStreamingInfoAndMapNodes)
{
    BulkFields fields;
    TypeTree tree(kMemTypeTree);
    Build(tree, fields);
    const char kExpected[] =
        "Base Type:BulkFields ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tbytes Type:TypelessData ByteSize:-1 MetaFlag:16384 IsArray (node index: 1)\n"
        "\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 2)\n"
        "\t\tdata Type:UInt8 ByteSize:1 MetaFlag:16 (node index: 3)\n"
        "\tinfo Type:StreamingInfo ByteSize:-1 MetaFlag:32768 (node index: 4)\n"
        "\t\toffset Type:unsigned int ByteSize:4 MetaFlag:0 (node index: 5)\n"
        "\t\tsize Type:unsigned int ByteSize:4 MetaFlag:0 (node index: 6)\n"
        "\t\tpath Type:string ByteSize:-1 MetaFlag:32768 (node index: 7)\n"
        "\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 8)\n"
        "\t\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 9)\n"
        "\t\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 10)\n"
        "\ttable Type:map ByteSize:-1 MetaFlag:0 (node index: 11)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:0 IsArray (node index: 12)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 13)\n"
        "\t\t\tdata Type:pair ByteSize:8 MetaFlag:0 (node index: 14)\n"
        "\t\t\t\tfirst Type:int ByteSize:4 MetaFlag:0 (node index: 15)\n"
        "\t\t\t\tsecond Type:float ByteSize:4 MetaFlag:0 (node index: 16)\n";
    EXPECT_EQ(kExpected, Dump(tree));
}

namespace
{
struct RecordingFunctor : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, uint32_t>> seen;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        // The new ID is always different from the old one, so a reference that was written back
        // can be told from one that was merely visited.
        return instanceID + 1000;
    }
};

// Needs no GetTypeString, because its Transfer is called directly on the remapping transfer and no
// root field is opened around it.
struct References
{
    PPtr<Object> plain{1};
    PPtr<Object> strong{2};
    dynamic_array<PPtr<Object>> list;
    int32_t number = 5;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(plain, "plain");
        // Applies to strong only, and is combined with that field's own flag: 0x40 | 1 = 0x41. The
        // pop must come before list, or its elements would report 0x40 as well.
        t.PushMetaFlags(kStrongPPtrMask);
        t.Transfer(strong, "strong", kHideInEditorMask);
        t.PopMetaFlags();
        t.Transfer(list, "list", kNotEditableMask);
        // Not a reference, so the functor must not see it and its value must survive the rewriting
        // pass.
        t.Transfer(number, "number");
    }
};
}

TEST(PPtrRemapTransfer, PushedFlagsAccumulateAndPopReturnsToTheOuterSet)
{
    PPtrRemapTransfer transfer(0, false);
    EXPECT_EQ(0u, transfer.GetMetaFlags());
    transfer.PushMetaFlags(0x40);
    transfer.PushMetaFlags(1);
    EXPECT_EQ(0x41u, transfer.GetMetaFlags());
    transfer.PopMetaFlags();
    EXPECT_EQ(0x40u, transfer.GetMetaFlags());
    // Changes the innermost set, 0x40 | 0x10 = 0x50, without pushing a new one, so the single pop
    // below removes both flags.
    transfer.AddMetaFlag(0x10);
    EXPECT_EQ(0x50u, transfer.GetMetaFlags());
    transfer.PopMetaFlags();
    EXPECT_EQ(0u, transfer.GetMetaFlags());
}

TEST(PPtrRemapTransfer, FunctorSeesEveryReferenceWithTheFlagsInForce)
{
    References references;
    references.list.push_back(PPtr<Object>(3));
    RecordingFunctor functor;
    // With false as second argument the functor is called but its results are not stored, which is
    // why strong still holds 2 afterwards.
    PPtrRemapTransfer observer(0, false);
    observer.SetGenerateIDFunctor(&functor);
    references.Transfer(observer);
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{1, 0u}, {2, 0x41u}, {3, 0x10u}};
    // Compared before the second pass, which uses the same functor and appends to seen again. The
    // list's element is reported with the flags given for the list, 0x10.
    EXPECT_EQ(expected, functor.seen);
    EXPECT_EQ(2, references.strong.GetInstanceID());
    EXPECT_EQ(0u, observer.GetMetaFlags());

    // With true the returned IDs replace the stored ones, including those inside the list: 1, 2
    // and 3 become 1001, 1002 and 1003.
    PPtrRemapTransfer rewriter(0, true);
    rewriter.SetGenerateIDFunctor(&functor);
    references.Transfer(rewriter);
    EXPECT_EQ(1001, references.plain.GetInstanceID());
    EXPECT_EQ(1002, references.strong.GetInstanceID());
    EXPECT_EQ(1003, references.list[0].GetInstanceID());
    EXPECT_EQ(5, references.number);
}

namespace
{
// A script component whose second field lives in its managed object.
class ScriptComponent : public Object
{
public:
    ScriptComponent() : Object(kMemBaseObject) {}
    const TypeRecord* GetType() const override { return &kTypeRecordMonoBehaviour; }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Native, "m_Native");
        // Dereferenced to pass the field's address in the managed block, not that of the pointer
        // member. m_ManagedField must therefore be set before any transfer runs.
        transfer.Transfer(*m_ManagedField, "m_ManagedField");
    }
    int32_t m_Native = 0;
    float* m_ManagedField = nullptr;
};
IMPLEMENT_OBJECT_SERIALIZE(ScriptComponent)

// The runtime's class of every object, and its instance size.
MonoClass* AnyClass(MonoObject*)
{
    // Only the address matters: it serves as a non-null handle that the stub below ignores.
    static int klass;
    return reinterpret_cast<MonoClass*>(&klass);
}
int32_t ThirtyTwoBytes(MonoClass*)
{
    // Must equal the size of the managed buffer in the test, as it bounds the range in which
    // offsets get bit 31.
    return 32;
}
}

TEST(TypeTreeBuildTransfer, ScriptComponentFieldsInTheManagedObjectGetBit31Offsets)
{
    // Stands in for the managed object. Declared before the script, so it outlives it.
    alignas(8) uint8_t managed[32] = {};
    ScriptComponent script;
    script.m_ManagedField = reinterpret_cast<float*>(managed + 12);
    script.SetCachedScriptingObject(managed);
    TypeTree tree(kMemTypeTree);
    {
        ScopedMonoFunctionTable runtime;
        // The stubs have to be in place before GenerateTypeTree, which needs the managed object's
        // class and instance size to know the managed range.
        g_MonoFunctions.mono_object_get_class = AnyClass;
        g_MonoFunctions.mono_class_instance_size = ThirtyTwoBytes;
        GenerateTypeTree(script, tree, 0);
    }
    // Detaches the stack buffer before the script is destroyed.
    script.SetCachedScriptingObject(nullptr);
    EXPECT_STREQ("m_ManagedField", TypeTreeFieldName(TypeTreeIterator{&tree, 2}));
    // The field lies 12 bytes into the managed buffer: 0x80000000 | 12 = 0x8000000C.
    EXPECT_EQ(int32_t(0x8000000Cu), TypeTreeByteOffset(TypeTreeIterator{&tree, 2}));
}

namespace
{
struct OneReference
{
    PPtr<Object> target;
    // Not transferred itself; it only supplies the meta flags of target. The tree thus has four
    // nodes: Base, target, m_FileID and m_PathID.
    uint32_t flags = 0;
    static const char* GetTypeString() { return "OneReference"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(target, "target", flags);
    }
};
}

TEST(TypeTreeBuildTransfer, ReferenceMembersCarryTheReferenceFlagsExceptOnHiddenStrongLinks)
{
    struct Case
    {
        uint32_t declared;
        // Normally the declared flags plus 0x800001, so 0x40 gives 0x800041. When hidden and
        // strong are both declared, 0x800000 is not added and the strong bit is dropped: 0x51
        // gives 0x11.
        uint32_t expectedMembers;
    };
    const Case cases[] = {
        {0x0, 0x800001},
        {kStrongPPtrMask, 0x800041},
        {kHideInEditorMask, 0x800001},
        {0x10, 0x800011},
        // The links between game objects and their components.
        {kHideInEditorMask | kStrongPPtrMask, 0x1},
        {kHideInEditorMask | kStrongPPtrMask | 0x10, 0x11},
    };
    for (const Case& c : cases)
    {
        OneReference value;
        value.flags = c.declared;
        TypeTree tree(kMemTypeTree);
        Build(tree, value);
        const TypeTreeNode& reference = NodeAt(tree, 1);
        // The reference node keeps the declared flags unchanged in every case; the adjustment
        // shows on its members alone.
        EXPECT_EQ(c.declared, reference.m_MetaFlag) << c.declared;
        EXPECT_EQ(c.expectedMembers, NodeAt(tree, 2).m_MetaFlag) << "m_FileID of " << c.declared;
        EXPECT_EQ(c.expectedMembers, NodeAt(tree, 3).m_MetaFlag) << "m_PathID of " << c.declared;
    }
}

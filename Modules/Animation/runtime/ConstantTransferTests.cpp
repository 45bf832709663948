// Tests of the animation constants in every transfer kind: seeded random constants round-trip
// through the stream (both byte orders), the type-tree read (both byte orders) and the blob
// writer; the stored trees; the type-tree conversions; and the stored-data faults (shared counts,
// oversized fixed arrays, counts beyond the data) against a poisoning allocator.
#include "Modules/Animation/runtime/AnimationConstantTestData.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AnimationTransferTest;
using namespace AnimationTestData;

namespace
{
    // Places a T in allocator memory and value-initialises it, so the fields start from T's own
    // defaults and not from the fill bytes the allocator hands out. Nothing here runs a
    // destructor; the storage belongs to the allocator.
    template<class T>
    T* New(AnimationAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), alignof(T))) T();
    }

    // Each case struct pairs a constant type with a static Make that builds one from a seeded
    // generator. The typed test uses nothing but Type and Make, so a new constant is covered by
    // adding such a struct and listing it in ConstantCases.
    struct SkeletonCase
    {
        typedef Skeleton Type;
        // Asks for 1 to 9 nodes and 0 to 3 axes, so a skeleton without axes is among the possible
        // inputs.
        static Skeleton* Make(PoisoningAllocator& allocator, std::mt19937& random) { return MakeSkeleton(allocator, random, 1 + random() % 9, random() % 4); }
    };
    struct SkeletonPoseCase
    {
        typedef SkeletonPose Type;
        // The pose is built from a temporary skeleton of 0 to 6 nodes and no axes. The zero case
        // lets an empty pose go through the round trip.
        static SkeletonPose* Make(PoisoningAllocator& allocator, std::mt19937& random) { return MakePose(allocator, random, *MakeSkeleton(allocator, random, random() % 7, 0)); }
    };
    struct HumanCase
    {
        typedef Human Type;
        // The three sizes run from 2 to 7, 0 to 2 and 0 to 3, so the last two can leave their part
        // of the human empty.
        static Human* Make(PoisoningAllocator& allocator, std::mt19937& random) { return MakeHuman(allocator, random, 2 + random() % 6, random() % 3, random() % 4); }
    };
    struct HandCase
    {
        typedef Hand Type;
        static Hand* Make(PoisoningAllocator& allocator, std::mt19937& random) { return MakeHand(allocator, random); }
    };
    struct HandleCase
    {
        typedef Handle Type;
        static Handle* Make(PoisoningAllocator& allocator, std::mt19937& random)
        {
            Handle* handle = New<Handle>(allocator);
            FillHandle(*handle, random);
            return handle;
        }
    };
    struct ColliderCase
    {
        typedef HumanCollider Type;
        static HumanCollider* Make(PoisoningAllocator& allocator, std::mt19937& random)
        {
            HumanCollider* collider = New<HumanCollider>(allocator);
            FillCollider(*collider, random);
            return collider;
        }
    };
    struct AxesCase
    {
        typedef Axes Type;
        static Axes* Make(PoisoningAllocator& allocator, std::mt19937& random)
        {
            Axes* axes = New<Axes>(allocator);
            FillAxes(*axes, random);
            return axes;
        }
    };
    struct ValueArrayConstantCase
    {
        typedef ValueArrayConstant Type;
        // 0 to 19 values, so an empty constant is possible too.
        static ValueArrayConstant* Make(PoisoningAllocator& allocator, std::mt19937& random) { return MakeValueArrayConstant(allocator, random, random() % 20); }
    };
    struct HumanPoseCase
    {
        typedef HumanPose Type;
        static HumanPose* Make(PoisoningAllocator& allocator, std::mt19937& random)
        {
            HumanPose* pose = New<HumanPose>(allocator);
            FillHumanPose(*pose, random);
            return pose;
        }
    };
    struct SkeletonMaskCase
    {
        typedef SkeletonMask Type;
        // 0 to 5 entries, zero included.
        static SkeletonMask* Make(PoisoningAllocator& allocator, std::mt19937& random) { return MakeSkeletonMask(allocator, random, random() % 6); }
    };

    // Holds no state: the test body builds a new capture, allocator and generator for each seed,
    // so one seed can't influence the next.
    template<class Case>
    class ConstantRoundTrip : public ::testing::Test
    {
    };
    typedef ::testing::Types<SkeletonCase, SkeletonPoseCase, HumanCase, HandCase, HandleCase, ColliderCase, AxesCase, ValueArrayConstantCase, HumanPoseCase, SkeletonMaskCase> ConstantCases;
    TYPED_TEST_SUITE(ConstantRoundTrip, ConstantCases);
}

// The blob image of the original is the reference. Each transfer kind fills a new constant, and
// that constant's own blob image must equal the reference, which compares arrays and pointer
// targets by content, where comparing the structs would compare pointers.
TYPED_TEST(ConstantRoundTrip, EveryKindGivesTheSameConstantBack)
{
    typedef typename TypeParam::Type T;
    // Fixed seeds make a failure repeatable; the seed is streamed into most of the expectations so
    // that the failing constant can be rebuilt.
    for (uint32_t seed = 1; seed <= 8; ++seed)
    {
        // Must exist before the transfers run, because the last check of the loop demands that
        // none of them logged anything.
        LogTestCapture capture;
        PoisoningAllocator allocator;
        std::mt19937 random(seed);
        T* original = TypeParam::Make(allocator, random);
        // The blob image is a deep copy: equal images mean equal constants.
        const Bytes image = BlobImage(*original);
        // An assertion, since two empty images would compare equal and make the checks below pass
        // without testing anything.
        ASSERT_FALSE(image.empty());

        const Bytes stream = WriteStream(*original, &allocator);
        T* fromStream = New<T>(allocator);
        // ReadStream returns how far it read. Equality with the stream size shows that the reader
        // neither stopped early nor ran over the end, which matching fields alone would not
        // reveal.
        EXPECT_EQ(stream.size(), ReadStream(*fromStream, stream, &allocator)) << seed;
        EXPECT_EQ(image, BlobImage(*fromStream)) << seed;
        // Reading again into the same constant reuses its targets and gives the same.
        ReadStream(*fromStream, stream, &allocator);
        EXPECT_EQ(image, BlobImage(*fromStream)) << seed;

        // Swapping changes the order of bytes inside a value, not the layout, hence the same size
        // as the native stream.
        const Bytes swapped = WriteStream<StreamWriteTransferSwapped>(*original, &allocator);
        EXPECT_EQ(stream.size(), swapped.size());
        T* fromSwapped = New<T>(allocator);
        ReadStream<StreamReadTransferSwapped>(*fromSwapped, swapped, &allocator);
        EXPECT_EQ(image, BlobImage(*fromSwapped)) << seed;

        // One tree, built from the original, describes both streams. The stored layout is the
        // same, and kSwapEndianOption on the second read is what tells the reader about the byte
        // order.
        TypeTree tree(kMemTypeTree);
        BuildTree(*original, tree);
        T* fromTree = New<T>(allocator);
        ReadTypeTree(*fromTree, tree, stream, &allocator);
        EXPECT_EQ(image, BlobImage(*fromTree)) << seed;
        T* fromSwappedTree = New<T>(allocator);
        ReadTypeTree(*fromSwappedTree, tree, swapped, &allocator, kSwapEndianOption);
        EXPECT_EQ(image, BlobImage(*fromSwappedTree)) << seed;

        uint32_t size = 0;
        T* copy = CopyConstantBlob(*original, allocator, &size);
        // Stops here on null because the checks below dereference the copy.
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(image.size(), size);
        // The copy lies at another address than the image yet has the same bytes, so the pointers
        // inside it can't be absolute addresses. Writing the copy out again in the next check also
        // follows its own pointers to their targets.
        EXPECT_EQ(0, memcmp(copy, image.data(), size));
        EXPECT_EQ(image, BlobImage(*copy));
        // The streamed message is evaluated just when the expectation fails, so front() isn't
        // called on an empty list.
        EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;
    }
}

namespace
{
    // One node of a type tree in flat form; the root has depth 0.
    struct TreeLine
    {
        int depth;
        std::string name;
        std::string type;
    };

    // Walks depth first and adds a node before its children, with siblings in stored order. The
    // lines therefore follow the order in which the fields are transferred, and the depth alone is
    // enough to show the nesting.
    void Flatten(TypeTreeIterator node, int depth, std::vector<TreeLine>& lines)
    {
        lines.push_back(TreeLine{depth, TypeTreeFieldName(node), TypeTreeTypeName(node)});
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
            Flatten(child, depth + 1, lines);
    }

    // Indents by two spaces a level: depth 2, name "data" and type "Skeleton" give four spaces,
    // then "data Skeleton" and a newline. The expected text of the test below depends on exactly
    // this form.
    std::string Describe(const std::vector<TreeLine>& lines)
    {
        std::string text;
        for (const TreeLine& line : lines)
            text += std::string(size_t(line.depth) * 2, ' ') + line.name + " " + line.type + "\n";
        return text;
    }

    // The path is made of field names joined by dots and starts below the given node, so the
    // root's own name is left out. Returns null when nothing matches.
    const TypeTreeNode* FindNode(TypeTreeIterator node, const char* path)
    {
        const TypeTreeIterator found = FindTypeTreeNodeByPath(node, path);
        return found.IsNull() ? nullptr : TypeTreeNodeAt(found);
    }

    // Puts the skeleton behind a pointer, so that the tree also shows how a pointer is described:
    // a node of type OffsetPtr with the target as its "data" child.
    struct SkeletonHolder
    {
        OffsetPtr<Skeleton> m_Skeleton;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Skeleton, "m_Skeleton"); }
    };
}

TEST(ConstantTypeTree, SkeletonFieldsAndTypesInOrder)
{
    // The pointer is null and there are no array elements, yet the expected tree goes down to the
    // fields of Node and Axes: the tree describes types, not the contents of this object.
    SkeletonHolder holder;
    TypeTree tree(kMemTypeTree);
    BuildTree(holder, tree);
    // The whole tree is compared as one text, so a renamed, retyped, moved, added or missing field
    // fails the test. Such a change would alter the stored format that the readers have to match.
    const std::string expected =
        "Base Holder\n"
        "  m_Skeleton OffsetPtr\n"
        "    data Skeleton\n"
        "      m_Node vector\n"
        "        Array Array\n"
        "          size int\n"
        "          data Node\n"
        "            m_ParentId int\n"
        "            m_AxesId int\n"
        "      m_ID vector\n"
        "        Array Array\n"
        "          size int\n"
        "          data unsigned int\n"
        "      m_AxesArray vector\n"
        "        Array Array\n"
        "          size int\n"
        "          data Axes\n"
        "            m_PreQ float4\n"
        "              x float\n"
        "              y float\n"
        "              z float\n"
        "              w float\n"
        "            m_PostQ float4\n"
        "              x float\n"
        "              y float\n"
        "              z float\n"
        "              w float\n"
        "            m_Sgn float3\n"
        "              x float\n"
        "              y float\n"
        "              z float\n"
        "            m_Limit Limit\n"
        "              m_Min float3\n"
        "                x float\n"
        "                y float\n"
        "                z float\n"
        "              m_Max float3\n"
        "                x float\n"
        "                y float\n"
        "                z float\n"
        "            m_Length float\n"
        "            m_Type unsigned int\n";
    std::vector<TreeLine> lines;
    Flatten(tree.Root(), 0, lines);
    EXPECT_EQ(expected, Describe(lines));
    // The vector types carry the compact-value flag, their members and transforms do not.
    const TypeTreeNode* sgn = FindNode(tree.Root(), "m_Skeleton.data.m_AxesArray.Array.data.m_Sgn");
    const TypeTreeNode* sgnX = FindNode(tree.Root(), "m_Skeleton.data.m_AxesArray.Array.data.m_Sgn.x");
    ASSERT_TRUE(sgn != nullptr && sgnX != nullptr);
    EXPECT_EQ(kCompactValueFlag, sgn->m_MetaFlag & kCompactValueFlag);
    EXPECT_EQ(0u, sgnX->m_MetaFlag & kCompactValueFlag);
    // Three stored floats of 4 bytes make 12. A float3 has a fourth component in memory, w, which
    // is not part of the stored form; the float4 below stores all four and takes 16.
    EXPECT_EQ(12, sgn->m_ByteSize);
    EXPECT_EQ(16, FindNode(tree.Root(), "m_Skeleton.data.m_AxesArray.Array.data.m_PreQ")->m_ByteSize);
    EXPECT_EQ(4, sgnX->m_ByteSize);
}

TEST(ConstantTypeTree, HumanIsVersionTwoAndAlignsAfterItsLastField)
{
    Human human;
    TypeTree tree(kMemTypeTree);
    BuildTree(human, tree);
    EXPECT_EQ(2, TypeTreeNodeAt(tree.Root())->m_Version);
    std::vector<TreeLine> lines;
    // Visits the direct children alone, so the list below names the human's own fields and not
    // those of the hands or skeletons.
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
        lines.push_back(TreeLine{1, TypeTreeFieldName(child), TypeTreeTypeName(child)});
    const char* const expected[][2] = {{"m_RootX", "xform"}, {"m_Skeleton", "OffsetPtr"}, {"m_SkeletonPose", "OffsetPtr"}, {"m_LeftHand", "OffsetPtr"},
        {"m_RightHand", "OffsetPtr"}, {"m_Handles", "vector"}, {"m_ColliderArray", "vector"}, {"m_HumanBoneIndex", "staticvector"},
        {"m_HumanBoneMass", "staticvector"}, {"m_ColliderIndex", "staticvector"}, {"m_Scale", "float"}, {"m_ArmTwist", "float"},
        {"m_ForeArmTwist", "float"}, {"m_UpperLegTwist", "float"}, {"m_LegTwist", "float"}, {"m_ArmStretch", "float"},
        {"m_LegStretch", "float"}, {"m_FeetSpacing", "float"}, {"m_HasLeftHand", "bool"}, {"m_HasRightHand", "bool"}, {"m_HasTDoF", "bool"}};
    // The loop indexes expected by the number of lines found, so a different count has to end the
    // test first.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(expected[i][0], lines[i].name);
        EXPECT_EQ(expected[i][1], lines[i].type);
    }
    const TypeTreeNode* last = FindNode(tree.Root(), "m_HasTDoF");
    // The three bools end the human at 3 bytes past a multiple of 4. The align flag on the last of
    // them brings in the pad byte, while its own size stays 1.
    EXPECT_NE(0u, last->m_MetaFlag & kAlignBytesFlag);
    EXPECT_EQ(1, last->m_ByteSize);
    EXPECT_EQ(0u, FindNode(tree.Root(), "m_RootX")->m_MetaFlag & kCompactValueFlag);
    EXPECT_EQ(40, FindNode(tree.Root(), "m_RootX")->m_ByteSize);
    EXPECT_STREQ("Hand", TypeTreeTypeName(FindTypeTreeNodeByPath(tree.Root(), "m_LeftHand.data")));
}

TEST(ConstantStream, FormsOfTheStoredTypes)
{
    PoisoningAllocator allocator;
    // The identity transform is ten floats; the human ends with its three bools and one pad byte.
    xform identity;
    // A local class can't have member templates, so Transfer names the stream writer directly.
    // That is enough here because the holder goes through no other transfer kind.
    struct XformHolder
    {
        xform* x;
        void Transfer(StreamWriteTransfer& transfer) { transfer.Transfer(*x, "x"); }
    } holder{&identity};
    const Bytes xformBytes = WriteStream(holder, &allocator);
    // Three zeros, the rotation 0, 0, 0, 1, then a scale of three ones. Ten floats of 4 bytes give
    // the 40 bytes asserted below, with no padding in between.
    const float expected[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    ASSERT_EQ(40u, xformBytes.size());
    EXPECT_EQ(0, memcmp(expected, xformBytes.data(), 40));

    // Sets the first and third flag and leaves m_HasRightHand false, so the last four bytes are 1,
    // 0, 1 and the pad 0. A swapped flag order or a missing pad would change them.
    Human& human = *New<Human>(allocator);
    human.m_HasLeftHand = true;
    human.m_HasTDoF = true;
    // Pointers add no bytes of their own; each null one is written as a default target. The
    // skeleton gives three zero counts, 12 bytes. A hand is a count and 15 indices, 4 + 60 = 64.
    // Each 25-entry array is 4 + 100 = 104. Eight floats make 32. The total is 540 bytes.
    const Bytes humanBytes = WriteStream(human, &allocator);
    ASSERT_EQ(0u, humanBytes.size() % 4);
    EXPECT_EQ(std::vector<uint8_t>({1, 0, 1, 0}), std::vector<uint8_t>(humanBytes.end() - 4, humanBytes.end()));
    // 40 root, 4 skeleton counts, 4 pose count, 2 x 64 hands, 4 + 4 counts, 3 x 104 arrays,
    // 32 floats, 3 bools + 1.
    EXPECT_EQ(40u + 12 + 4 + 128 + 8 + 312 + 32 + 4, humanBytes.size());
}

namespace
{
    struct HandHolder
    {
        OffsetPtr<Hand> m_Hand;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Hand, "m_Hand"); }
    };
}

// The stream has no mark for null, so the writer gives the pointer a default target and writes
// that. Writing thus changes the source object, and the new target lives in the allocator passed
// to WriteStream.
TEST(ConstantStream, ANullPointerIsWrittenAsADefaultTargetThatTheSourceKeeps)
{
    PoisoningAllocator allocator;
    HandHolder& holder = *New<HandHolder>(allocator);
    const Bytes bytes = WriteStream(holder, &allocator);
    ASSERT_FALSE(holder.m_Hand.IsNull());
    for (int32_t index : holder.m_Hand->m_HandBoneIndex)
        EXPECT_EQ(-1, index);
    HandHolder& read = *New<HandHolder>(allocator);
    // The pointer of the reading holder is null at this point, so the reader has to allocate the
    // hand before it can fill it.
    ReadStream(read, bytes, &allocator);
    ASSERT_FALSE(read.m_Hand.IsNull());
    for (int32_t index : read.m_Hand->m_HandBoneIndex)
        EXPECT_EQ(-1, index);
    // In a blob a null pointer stays null.
    HandHolder& empty = *New<HandHolder>(allocator);
    // Needs a fresh holder because the stream write above has already given the first one a
    // target. The result is all zero, so the blob writer put in no default hand.
    const Bytes image = BlobImage(empty);
    EXPECT_EQ(Bytes(16, 0), image);
}

// The skeleton starts with 4 nodes and 2 axes, and the stream holds three zero counts. Reading
// must clear the pointers together with the counts, or the old arrays would stay reachable from a
// skeleton that claims to be empty.
TEST(ConstantStream, AnArrayReadWithCountZeroIsNull)
{
    PoisoningAllocator allocator;
    std::mt19937 random(5);
    Skeleton* skeleton = MakeSkeleton(allocator, random, 4, 2);
    Skeleton& empty = *New<Skeleton>(allocator);
    const Bytes bytes = WriteStream(empty, &allocator);
    ReadStream(*skeleton, bytes, &allocator);
    EXPECT_EQ(0u, skeleton->m_Count);
    EXPECT_TRUE(skeleton->m_Node.IsNull() && skeleton->m_ID.IsNull() && skeleton->m_AxesArray.IsNull());
    EXPECT_EQ(0u, skeleton->m_AxesCount);
}

namespace
{
    // A skeleton stored with node and id arrays of their own counts.
    struct SkeletonWithTwoCounts
    {
        // Skeleton has one m_Count for nodes and ids, though each stored array carries its own
        // count. Separate counts here make it possible to store two that disagree.
        uint32_t nodeCount = 0;
        OffsetPtr<Node> nodes;
        uint32_t idCount = 0;
        OffsetPtr<uint32_t> ids;
        uint32_t axesCount = 0;
        OffsetPtr<Axes> axes;
        static const char* GetTypeString() { return "Skeleton"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The names and the order repeat those of Skeleton. A tree read finds the fields by
            // name, while a plain stream has no names and relies on the order.
            TransferBlobArray(nodes, nodeCount, "m_Node", transfer);
            TransferBlobArray(ids, idCount, "m_ID", transfer);
            TransferBlobArray(axes, axesCount, "m_AxesArray", transfer);
        }
    };

    // Builds a chain in which node i has parent i - 1, so node 0 gets -1 and is the root, with no
    // axes used. The ids are 100, 101 and so on. A count of zero sets a null pointer instead of
    // allocating.
    void MakeTwoCounts(SkeletonWithTwoCounts& layout, AnimationAllocator& allocator, uint32_t nodeCount, uint32_t idCount)
    {
        layout.nodeCount = nodeCount;
        layout.nodes.Set(nodeCount != 0 ? static_cast<Node*>(allocator.Allocate(sizeof(Node) * nodeCount, 4)) : nullptr);
        for (uint32_t i = 0; i < nodeCount; ++i)
            new (&layout.nodes[i]) Node{int32_t(i) - 1, -1};
        layout.idCount = idCount;
        layout.ids.Set(idCount != 0 ? static_cast<uint32_t*>(allocator.Allocate(4 * idCount, 4)) : nullptr);
        for (uint32_t i = 0; i < idCount; ++i)
            layout.ids[i] = 100 + i;
    }
}

// Goes through both the stream and the tree reader. With 3 nodes and 5 ids the skeleton must come
// out empty with both pointers null, not cut down to the smaller count, and the last logged
// message must say "corrupted".
TEST(ConstantFaults, ASharedCountStoredTwiceWithDifferentValuesEmptiesTheSkeleton)
{
    for (bool throughTree : {false, true})
    {
        LogTestCapture capture;
        PoisoningAllocator allocator;
        SkeletonWithTwoCounts& layout = *New<SkeletonWithTwoCounts>(allocator);
        MakeTwoCounts(layout, allocator, 3, 5);
        const Bytes bytes = WriteStream(layout, &allocator);
        SkeletonHolder& holder = *New<SkeletonHolder>(allocator);
        if (throughTree)
        {
            TypeTree tree(kMemTypeTree);
            // The tree comes from the layout that was written, so it describes the bytes as
            // stored; Skeleton is just the target of the read.
            BuildTree(layout, tree);
            Skeleton* skeleton = New<Skeleton>(allocator);
            ReadTypeTree(*skeleton, tree, bytes, &allocator);
            holder.m_Skeleton.Set(skeleton);
        }
        else
        {
            Skeleton* skeleton = New<Skeleton>(allocator);
            ReadStream(*skeleton, bytes, &allocator);
            holder.m_Skeleton.Set(skeleton);
        }
        const Skeleton& skeleton = *holder.m_Skeleton;
        EXPECT_EQ(0u, skeleton.m_Count);
        EXPECT_TRUE(skeleton.m_Node.IsNull() && skeleton.m_ID.IsNull());
        // Asserted because back() is used next and needs at least one message.
        ASSERT_FALSE(capture.listened.empty());
        EXPECT_NE(std::string::npos, capture.listened.back().text.find("corrupted")) << capture.listened.back().text;
        // Equal counts read as they are.
        SkeletonWithTwoCounts& good = *New<SkeletonWithTwoCounts>(allocator);
        // The counterpart with 3 and 3 shows that the mismatch caused the emptying. The last id is
        // 100 + 2 = 102 and the parent of node 2 is 1.
        MakeTwoCounts(good, allocator, 3, 3);
        Skeleton* read = New<Skeleton>(allocator);
        ReadStream(*read, WriteStream(good, &allocator), &allocator);
        EXPECT_EQ(3u, read->m_Count);
        EXPECT_EQ(102u, read->m_ID[2]);
        EXPECT_EQ(1, read->m_Node[2].m_ParentId);
    }
}

TEST(ConstantFaults, NodesReachingOutsideTheSkeletonEmptyIt)
{
    struct Case
    {
        int32_t parent;
        int32_t axes;
    };
    // With 3 nodes and 1 axes, the last node gets in turn: itself as parent, a parent past the
    // end, a parent below -1, axes index 1 where 0 is the highest, and an axes index below -1. The
    // value -1 means none and is valid in both fields. The last two cases use the valid parent 0,
    // so the axes index alone is at fault.
    const Case cases[] = {{2, -1}, {5, -1}, {-2, -1}, {0, 1}, {0, -3}};
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        PoisoningAllocator allocator;
        std::mt19937 random(1);
        Skeleton* source = MakeSkeleton(allocator, random, 3, 1);
        // Changed after the skeleton was built, so the rest of it stays valid and this node is
        // what the reader has to object to.
        source->m_Node[2] = Node{c.parent, c.axes};
        Skeleton* read = New<Skeleton>(allocator);
        ReadStream(*read, WriteStream(*source, &allocator), &allocator);
        EXPECT_EQ(0u, read->m_Count) << c.parent << " " << c.axes;
        // The axes go as well, even where the bad index was a parent: the skeleton is emptied as a
        // whole.
        EXPECT_EQ(0u, read->m_AxesCount);
        EXPECT_FALSE(capture.listened.empty());
    }
}

namespace
{
    // Calls the hand's Transfer directly, which puts the marker right behind the hand's own fields
    // in the stream, as StoredIndices does. The marker starts at 0, so finding the stored value
    // shows that the reader was at the right position.
    struct HandWithMarker
    {
        Hand hand;
        uint32_t marker = 0;
        static const char* GetTypeString() { return "Marked"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            hand.Transfer(transfer);
            transfer.Transfer(marker, "marker");
        }
    };
    // Stores a fixed array of a chosen length, under a chosen name and version, followed by a
    // marker. The tests use it to imitate hands and humans whose array length differs from the
    // current one. The indices have no initial value and must be filled before writing.
    template<size_t N>
    struct StoredIndices
    {
        int32_t indices[N];
        uint32_t marker = 0xFEEDu;
        int version = 1;
        const char* name = "m_HandBoneIndex";
        static const char* GetTypeString() { return "Marked"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Comes before the fields, since the version applies to the type that is being
            // transferred.
            transfer.SetVersion(version);
            TransferStaticArray(indices, name, transfer);
            transfer.Transfer(marker, "marker");
        }
    };
}

// The stream holds the count 20, 20 indices and the marker, 4 + 80 + 4 = 88 bytes, while a hand
// has room for 15. The reader must keep the first 15 and step over the other 5. If it stopped at
// slot 15, the marker would be read as 10 + 15 = 25.
TEST(ConstantFaults, AStreamFixedArrayLongerThanItsCapacityIsReadPast)
{
    StoredIndices<20> stored;
    for (int i = 0; i < 20; ++i)
        stored.indices[i] = 10 + i;
    PoisoningAllocator allocator;
    const Bytes bytes = WriteStream(stored, &allocator);
    HandWithMarker read;
    EXPECT_EQ(bytes.size(), ReadStream(read, bytes, &allocator));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(10 + i, read.hand.m_HandBoneIndex[i]);
    EXPECT_EQ(0xFEEDu, read.marker);
}

TEST(ConstantFaults, CountsBeyondTheDataAreRefusedBeforeAllocating)
{
    struct Case
    {
        // The raw stream, word by word, in native byte order. In the third case the words are node
        // count 1, parent -1, axes index -1 and then the id count. In the fourth, zero nodes and
        // zero ids are followed by an axes count of 16777215 with no data behind it.
        std::vector<uint32_t> words;
    };
    // A node count of 2^28 with nothing after it; a negative count; an id count far past the end.
    const Case cases[] = {{{0x10000000u}}, {{0xFFFFFFFEu}}, {{1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu}}, {{0, 0, 0x00FFFFFFu}}};
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        PoisoningAllocator allocator;
        Bytes bytes(c.words.size() * 4);
        memcpy(bytes.data(), c.words.data(), bytes.size());
        Skeleton* skeleton = New<Skeleton>(allocator);
        ReadStream(*skeleton, bytes, &allocator);
        // Looks at the requests themselves, because an empty result would not show that a huge
        // array had first been allocated. The limit leaves room for small legitimate requests,
        // such as the single 8-byte node of the third case.
        for (const PoisoningAllocator::Record& record : allocator.GetHistory())
            EXPECT_LE(record.size, 64u);
        EXPECT_EQ(0u, skeleton->m_Count);
        EXPECT_FALSE(capture.listened.empty());
    }
}

namespace
{
    // Reports the type name of the real Node but stores the parent alone, which leaves m_AxesId
    // absent from the tree.
    struct PartialNode
    {
        int32_t parent = -1;
        static const char* GetTypeString() { return "Node"; }
        // One 4-byte integer is all that an element stores. The value has to follow Transfer if a
        // field is added.
        static constexpr size_t kMinimumStreamSize = 4;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(parent, "m_ParentId"); }
    };
    struct PartialAxes
    {
        float length = 7.0f;
        static const char* GetTypeString() { return "Axes"; }
        static constexpr size_t kMinimumStreamSize = 4;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(length, "m_Length"); }
    };
    // Nodes without "m_AxesId", ids stored as another type, axes with only "m_Length".
    struct PartialSkeleton
    {
        // Shared by nodes and ids as in Skeleton, so the two stored counts agree and the read
        // isn't rejected for that reason.
        uint32_t count = 3;
        OffsetPtr<PartialNode> nodes;
        // Written under the name "m_ID" but with a struct as element, where Skeleton has unsigned
        // integers; this gives the type mismatch.
        OffsetPtr<PartialNode> ids;
        uint32_t axesCount = 2;
        OffsetPtr<PartialAxes> axes;
        static const char* GetTypeString() { return "Skeleton"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobArray(nodes, count, "m_Node", transfer);
            TransferBlobArray(ids, count, "m_ID", transfer);
            TransferBlobArray(axes, axesCount, "m_AxesArray", transfer);
        }
    };
    // Has the type and field name of SkeletonHolder, so that a tree built from this one can be
    // read into the other.
    struct PartialSkeletonHolder
    {
        OffsetPtr<PartialSkeleton> m_Skeleton;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Skeleton, "m_Skeleton"); }
    };
}

namespace
{
    struct HumanHolder
    {
        OffsetPtr<Human> m_Human;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Human, "m_Human"); }
    };
    // A human of version 2 that stores its masses and nothing else, so the other fields have to
    // come from the defaults.
    struct StoredMasses
    {
        float masses[25];
        static const char* GetTypeString() { return "Human"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            TransferStaticArray(masses, "m_HumanBoneMass", transfer);
        }
    };
}

TEST(ConstantDefaults, ReadersDefaultWhatTheStoredDataLacksNotWhatTheAllocatorHandedOut)
{
    // The fill byte 0xCD is neither zero nor one of the expected defaults, so an element field
    // that the reader leaves unset shows up as a wrong value.
    PoisoningAllocator allocator(0xCD);
    PartialSkeletonHolder& stored = *New<PartialSkeletonHolder>(allocator);
    PartialSkeleton* layout = New<PartialSkeleton>(allocator);
    stored.m_Skeleton.Set(layout);
    // These arrays are raw memory on which no constructor runs. The assignments below set the one
    // field that each element has, before anything is written.
    layout->nodes.Set(static_cast<PartialNode*>(allocator.Allocate(sizeof(PartialNode) * 3, 4)));
    layout->ids.Set(static_cast<PartialNode*>(allocator.Allocate(sizeof(PartialNode) * 3, 4)));
    layout->axes.Set(static_cast<PartialAxes*>(allocator.Allocate(sizeof(PartialAxes) * 2, 4)));
    for (int i = 0; i < 3; ++i)
    {
        layout->nodes[i].parent = i - 1;
        // Not zero, so a reader that took the mismatched ids over anyway would be noticed.
        layout->ids[i].parent = 55;
    }
    layout->axes[0].length = 2.5f;
    layout->axes[1].length = 3.5f;
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    const Bytes bytes = WriteStream(stored, &allocator);

    SkeletonHolder& read = *New<SkeletonHolder>(allocator);
    ReadTypeTree(read, tree, bytes, &allocator);
    ASSERT_FALSE(read.m_Skeleton.IsNull());
    const Skeleton& skeleton = *read.m_Skeleton;
    ASSERT_EQ(3u, skeleton.m_Count);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i - 1, skeleton.m_Node[i].m_ParentId);
        EXPECT_EQ(-1, skeleton.m_Node[i].m_AxesId);
        EXPECT_EQ(0u, skeleton.m_ID[i]); // stored as another type: the zero fill stays
    }
    ASSERT_EQ(2u, skeleton.m_AxesCount);
    // Looks at the second element, to show that the defaults are applied beyond the first one. Its
    // length 3.5 is stored; the values below it are defaults.
    const Axes& axes = skeleton.m_AxesArray[1];
    EXPECT_EQ(3.5f, axes.m_Length);
    EXPECT_EQ(3u, axes.m_Type);
    EXPECT_EQ(1.0f, axes.m_PreQ.w);
    EXPECT_EQ(1.0f, axes.m_Sgn.z);
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.x);
    EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.y);
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.w);

    // A human reached through a null pointer takes the human defaults.
    PoisoningAllocator writer;
    // Neither the hands nor the skeleton inside the human exist here, so the defaults must be
    // created through nested pointers: the human first, then its own targets. The checks on slots
    // 24 and 14 look at the last entry of each index array.
    HumanHolder& emptyHuman = *New<HumanHolder>(writer);
    const Bytes humanBytes = WriteStream(emptyHuman, &writer);
    HumanHolder& readHuman = *New<HumanHolder>(allocator);
    ReadStream(readHuman, humanBytes, &allocator);
    ASSERT_FALSE(readHuman.m_Human.IsNull());
    EXPECT_EQ(-1, readHuman.m_Human->m_HumanBoneIndex[24]);
    EXPECT_FLOAT_EQ(12.0f / 82.5f, readHuman.m_Human->m_HumanBoneMass[0]);
    ASSERT_FALSE(readHuman.m_Human->m_LeftHand.IsNull());
    EXPECT_EQ(-1, readHuman.m_Human->m_LeftHand->m_HandBoneIndex[14]);
    EXPECT_EQ(0u, readHuman.m_Human->m_Skeleton->m_Count);
}

// An index array from before version 2 with 24 entries gets a new slot 9 set to -1, and the later
// entries move up by one.
TEST(ConstantTypeTreeConversions, VersionOneHumansGainUpperChest)
{
    struct Case
    {
        int version;
        bool twentyFive;
        bool converted;
    };
    // Both conditions are needed for the conversion. Versions 0 and 1 with 24 entries are
    // converted. Version 1 with 25 entries is copied as it is, and version 2 with 24 entries fills
    // slots 0 to 23 and leaves slot 24 at its default of -1.
    const Case cases[] = {{1, false, true}, {0, false, true}, {1, true, false}, {2, false, false}};
    for (const Case& c : cases)
    {
        PoisoningAllocator allocator;
        StoredIndices<24> stored24;
        StoredIndices<25> stored25;
        stored24.version = stored25.version = c.version;
        stored24.name = stored25.name = "m_HumanBoneIndex";
        for (int i = 0; i < 25; ++i)
        {
            // The shorter array ends at index 23, while the loop also serves the one with 25
            // entries.
            if (i < 24)
                stored24.indices[i] = i;
            stored25.indices[i] = i;
        }
        TypeTree tree(kMemTypeTree);
        Bytes bytes;
        if (c.twentyFive)
        {
            // The struct calls itself "Marked", so the type name is passed in to make the tree
            // that of a human.
            BuildTree(stored25, tree, "Human");
            bytes = WriteStream(stored25, &allocator);
        }
        else
        {
            BuildTree(stored24, tree, "Human");
            bytes = WriteStream(stored24, &allocator);
        }
        Human& human = *New<Human>(allocator);
        // The stored marker has no matching field in Human, so the tree read must pass over it.
        ReadTypeTree(human, tree, bytes, &allocator);
        for (int i = 0; i < 25; ++i)
        {
            int32_t expected;
            // Stored entry 8 stays in slot 8, slot 9 becomes -1, stored entry 9 goes to slot 10
            // and stored entry 23 ends in slot 24. Since each stored value equals its index, a
            // wrong shift shows directly.
            if (c.converted)
                expected = i < 9 ? i : i == 9 ? -1 : i - 1;
            else
                expected = c.twentyFive ? i : (i < 24 ? i : -1);
            EXPECT_EQ(expected, human.m_HumanBoneIndex[i]) << "version " << c.version << " index " << i;
        }
        // What was not stored keeps its value.
        EXPECT_EQ(1.0f, human.m_Scale);
        EXPECT_FLOAT_EQ(12.0f / 82.5f, human.m_HumanBoneMass[0]);
    }
}

TEST(ConstantTypeTreeConversions, StaticVectorsKeepTheirCapacityAndStoredMassesReplaceTheDefaults)
{
    PoisoningAllocator allocator;
    // 30 stored hand indices fill the 15 slots with the first 15; 10 fill slots 0 to 9.
    StoredIndices<30> many;
    StoredIndices<10> few;
    for (int i = 0; i < 30; ++i)
        many.indices[i] = 100 + i;
    for (int i = 0; i < 10; ++i)
        few.indices[i] = 200 + i;
    TypeTree manyTree(kMemTypeTree);
    BuildTree(many, manyTree, "Hand");
    Hand hand;
    ReadTypeTree(hand, manyTree, WriteStream(many, &allocator), &allocator);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(100 + i, hand.m_HandBoneIndex[i]);
    TypeTree fewTree(kMemTypeTree);
    BuildTree(few, fewTree, "Hand");
    // Reads into the same hand on purpose. Slots 0 to 9 become 200 to 209, and slots 10 to 14 keep
    // 110 to 114 from the first read: a shorter stored array leaves the remaining slots alone and
    // doesn't reset them.
    ReadTypeTree(hand, fewTree, WriteStream(few, &allocator), &allocator);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(i < 10 ? 200 + i : 100 + i, hand.m_HandBoneIndex[i]);

    StoredMasses masses;
    for (int i = 0; i < 25; ++i)
        masses.masses[i] = 0.01f * float(i);
    TypeTree massTree(kMemTypeTree);
    // No type name is passed here because StoredMasses already reports "Human".
    BuildTree(masses, massTree);
    Human& human = *New<Human>(allocator);
    ReadTypeTree(human, massTree, WriteStream(masses, &allocator), &allocator);
    // Exact comparison is right because the floats are stored and read back without arithmetic,
    // and both sides compute the same expression.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(0.01f * float(i), human.m_HumanBoneMass[i]);
    EXPECT_EQ(-1, human.m_HumanBoneIndex[0]);
}

namespace
{
    // Claims to be a float3 but stores just x and y, which leaves z out of the tree.
    struct FloatXY
    {
        float x = 0.0f;
        float y = 0.0f;
        static const char* GetTypeString() { return "float3"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };
    struct StoredVector
    {
        FloatXY v;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(v, "v"); }
    };
    struct VectorHolder
    {
        // Nines differ from the stored values and from zero, so it is visible whether z and w were
        // left alone or cleared.
        float3 v{9.0f, 9.0f, 9.0f, 9.0f};
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(v, "v"); }
    };
    // Stores nodes and ids like Skeleton but has no "m_AxesArray" at all, which is different from
    // storing that array with a count of zero.
    struct SkeletonWithoutAxes
    {
        uint32_t count = 0;
        OffsetPtr<Node> nodes;
        OffsetPtr<uint32_t> ids;
        static const char* GetTypeString() { return "Skeleton"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobArray(nodes, count, "m_Node", transfer);
            TransferBlobArray(ids, count, "m_ID", transfer);
        }
    };
}

TEST(ConstantTypeTreeConversions, AbsentFieldsKeepTheirValues)
{
    PoisoningAllocator allocator;
    StoredVector stored;
    stored.v.x = 1.5f;
    stored.v.y = -2.5f;
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    VectorHolder holder;
    ReadTypeTree(holder, tree, WriteStream(stored, &allocator), &allocator);
    EXPECT_EQ(1.5f, holder.v.x);
    EXPECT_EQ(-2.5f, holder.v.y);
    EXPECT_EQ(9.0f, holder.v.z);
    EXPECT_EQ(9.0f, holder.v.w);

    // A skeleton stored without "m_AxesArray" keeps its axes.
    std::mt19937 random(11);
    Skeleton* skeleton = MakeSkeleton(allocator, random, 2, 2);
    // Remembered so that the last check can compare addresses: the axes must be the very same
    // array, not an equal copy.
    Axes* axesBefore = skeleton->m_AxesArray.Get();
    SkeletonWithoutAxes& withoutAxes = *New<SkeletonWithoutAxes>(allocator);
    withoutAxes.count = 2;
    // Two nodes of 8 bytes each; the ids below take two times 4 bytes.
    withoutAxes.nodes.Set(static_cast<Node*>(allocator.Allocate(16, 4)));
    withoutAxes.ids.Set(static_cast<uint32_t*>(allocator.Allocate(8, 4)));
    // The axes indices 1 and 0 are valid just because the two existing axes are kept. Had the read
    // dropped them, both indices would reach outside the skeleton and it would be emptied, so the
    // node count of 2 below depends on this too.
    withoutAxes.nodes[0] = Node{-1, 1};
    withoutAxes.nodes[1] = Node{0, 0};
    withoutAxes.ids[0] = 7;
    withoutAxes.ids[1] = 8;
    TypeTree skeletonTree(kMemTypeTree);
    BuildTree(withoutAxes, skeletonTree);
    ReadTypeTree(*skeleton, skeletonTree, WriteStream(withoutAxes, &allocator), &allocator);
    EXPECT_EQ(2u, skeleton->m_Count);
    EXPECT_EQ(8u, skeleton->m_ID[1]);
    EXPECT_EQ(1, skeleton->m_Node[0].m_AxesId);
    EXPECT_EQ(2u, skeleton->m_AxesCount);
    EXPECT_EQ(axesBefore, skeleton->m_AxesArray.Get());
}

// Tests of the controller constants' stored forms: a controller with every record kind round-trips
// through the stream (both byte orders), the type-tree read and the blob writer; records created
// by reading take their defaults; the renamed layer array, the exactly named blending mode, the
// conversions of older states and nodes, and the stored sizes of nodes and value arrays.
#include "Modules/Animation/controllers/ControllerConstantTestData.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

using namespace AnimationTransferTest;
using namespace StateMachineTest;

namespace
{
    // A root that reaches its record through an offset pointer, so that a read starts from a null
    // pointer and has to create the record. The type string is the same for every T, which lets
    // ReadThroughTree read what a Holder of a stored layout wrote into a Holder of the real
    // constant. The tree paths in the last test begin with this field's name.
    template<class T>
    struct Holder
    {
        OffsetPtr<T> m_Data;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Data, "m_Data"); }
    };

    // The holder only points to the data; both belong to the allocators they came from.
    template<class T>
    Holder<T>* Hold(T* data, AnimationAllocator& allocator)
    {
        Holder<T>* holder = New<Holder<T>>(allocator);
        holder->m_Data.Set(data);
        return holder;
    }
}

// The blob image of the original is the yardstick: each stored form is read into a fresh holder,
// laid out as a blob again and compared byte for byte, so a field that is lost or changed on the
// way shows up whatever its type.
TEST(ControllerConstantTransfer, EveryKindGivesTheSameControllerBack)
{
    LogTestCapture capture;
    BlobAllocator allocator(kMemAnimation);
    Holder<ControllerConstant>* original = Hold(ControllerConstantTestData::MakeController(allocator), allocator);
    // The first write attaches default records to every null pointer; the image follows it.
    const Bytes stream = WriteStream(*original, &allocator);
    // Has to be taken after the first write. An image from before it would lack the attached
    // default records that everything read back contains.
    const Bytes image = BlobImage(*original->m_Data);
    EXPECT_EQ(stream, WriteStream(*original, &allocator)) << "a second write finds nothing more to attach";

    Holder<ControllerConstant>* fromStream = New<Holder<ControllerConstant>>(allocator);
    // The returned size equals the whole stream, so the reader consumed exactly what the writer
    // produced.
    EXPECT_EQ(stream.size(), ReadStream(*fromStream, stream, &allocator));
    EXPECT_EQ(image, BlobImage(*fromStream->m_Data));

    const Bytes swapped = WriteStream<StreamWriteTransferSwapped>(*original, &allocator);
    // Byte order changes the values' bytes but not the layout, so both streams have the same
    // length.
    ASSERT_EQ(stream.size(), swapped.size());
    Holder<ControllerConstant>* fromSwapped = New<Holder<ControllerConstant>>(allocator);
    ReadStream<StreamReadTransferSwapped>(*fromSwapped, swapped, &allocator);
    EXPECT_EQ(image, BlobImage(*fromSwapped->m_Data));

    // One tree serves both byte orders, as it describes the layout; the flag alone tells the
    // reader that the data is swapped.
    TypeTree tree(kMemTypeTree);
    BuildTree(*original, tree);
    for (bool swap : {false, true})
    {
        Holder<ControllerConstant>* fromTree = New<Holder<ControllerConstant>>(allocator);
        ReadTypeTree(*fromTree, tree, swap ? swapped : stream, &allocator, swap ? uint32_t(kSwapEndianOption) : 0u);
        EXPECT_EQ(image, BlobImage(*fromTree->m_Data)) << swap;
    }
    uint32_t size = 0;
    ControllerConstant* copy = CopyConstantBlob(*original->m_Data, allocator, &size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(image, BlobImage(*copy));
    // The checks from here on compare with the numbers MakeController sets, not with another
    // image, and follow pointers in the copy through layers, mask, transitions and default values.
    EXPECT_EQ(0.75f, copy->GetLayer(0)->m_DefaultWeight);
    EXPECT_EQ(0.5f, copy->GetLayer(1)->m_SkeletonMask->m_Data[1].m_Weight);
    EXPECT_EQ(kInterruptionSourceDestinationThenSource, copy->GetStateMachine(0)->GetState(0)->GetTransition(0)->m_InterruptionSource);
    EXPECT_EQ(3.5f, copy->m_DefaultValues->m_FloatValues[1]);
    // Anything logged during the round trips fails the test. The message after << is evaluated
    // only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;
}

namespace
{
    // Stored layouts of our own: older or partial forms of the records.
    struct StoredCondition
    {
        // The only field stored. Mode and threshold are left out so that the reader has to supply
        // them.
        uint32_t eventID = 5;
        // Each stored layout gives the type name of the constant it stands in for, as the tree
        // records it and the reader meets it there.
        static const char* GetTypeString() { return "ConditionConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(eventID, "m_EventID"); }
    };
    struct StoredTransition
    {
        // Matches the single entry that LinkOne makes; a test that links more has to raise the
        // count too.
        uint32_t conditionCount = 1;
        OffsetPtr<OffsetPtr<StoredCondition>> conditions;
        uint32_t destination = 2;
        static const char* GetTypeString() { return "TransitionConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobArray(conditions, conditionCount, "m_ConditionConstantArray", transfer);
            transfer.Transfer(destination, "m_DestinationState");
        }
    };
    // Stores a mode of 2 under the plain name. The constant's field is named with the "(int&)"
    // prefix, so the 2 must not arrive there.
    struct StoredLayer
    {
        float weight = 0.5f;
        int32_t mode = 2;
        static const char* GetTypeString() { return "LayerConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(weight, "m_DefaultWeight");
            transfer.Transfer(mode, "m_LayerBlendingMode");
        }
    };
    struct StoredHumanController
    {
        // Fixed at two, so the array linked to it must have two entries.
        uint32_t layerCount = 2;
        OffsetPtr<OffsetPtr<StoredLayer>> layers;
        static const char* GetTypeString() { return "ControllerConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferBlobArray(layers, layerCount, "m_HumanLayerArray", transfer); }
    };

    // Builds a tree from the stored layout, writes the record in that layout and reads the bytes
    // as a T. Fields are matched through the tree, so those T lacks are passed over and those the
    // layout lacks keep T's defaults. T can't be deduced, so callers name both types. The result
    // lives in the allocator, not in the tree or the bytes, which end with this call.
    template<class Stored, class T>
    T* ReadThroughTree(Holder<Stored>& stored, AnimationAllocator& allocator)
    {
        TypeTree tree(kMemTypeTree);
        BuildTree(stored, tree);
        const Bytes bytes = WriteStream(stored, &allocator);
        Holder<T>* read = New<Holder<T>>(allocator);
        ReadTypeTree(*read, tree, bytes, &allocator);
        return read->m_Data.Get();
    }

    // Makes an array of exactly one offset pointer, so the count stored beside it must be 1.
    template<class T>
    void LinkOne(OffsetPtr<OffsetPtr<T>>& array, T* element, AnimationAllocator& allocator)
    {
        OffsetPtr<T>* entries = New<OffsetPtr<T>>(allocator);
        entries->Set(element);
        array.Set(entries);
    }
}

// Records a reader creates for stored data that lacks fields take their defaults: a condition
// mode 1, a transition exit time 0.9 with ordered interruption; "m_LayerBlendingMode" is not the
// field "(int&)m_LayerBlendingMode".
TEST(ControllerConstantTransfer, CreatedRecordsTakeTheirDefaults)
{
    BlobAllocator allocator(kMemAnimation);
    StoredTransition* storedTransition = New<StoredTransition>(allocator);
    LinkOne(storedTransition->conditions, New<StoredCondition>(allocator), allocator);
    TransitionConstant* transition = ReadThroughTree<StoredTransition, TransitionConstant>(*Hold(storedTransition, allocator), allocator);
    ASSERT_NE(nullptr, transition);
    // The stored fields, this one and the event id below, show that the record was really read, so
    // the defaults around them are not just those of an untouched object.
    EXPECT_EQ(2u, transition->m_DestinationState);
    EXPECT_FLOAT_EQ(0.9f, transition->m_ExitTime);
    EXPECT_TRUE(transition->m_OrderedInterruption);
    EXPECT_FALSE(transition->m_CanTransitionToSelf);
    ASSERT_NE(nullptr, transition->GetCondition(0));
    EXPECT_EQ(uint32_t(kConditionModeIf), transition->GetCondition(0)->m_ConditionMode);
    EXPECT_EQ(5u, transition->GetCondition(0)->m_EventID);

    LayerConstant* layer = ReadThroughTree<StoredLayer, LayerConstant>(*Hold(New<StoredLayer>(allocator), allocator), allocator);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(0.5f, layer->m_DefaultWeight);
    // Still the default 0, although 2 was stored under the similar name.
    EXPECT_EQ(0, layer->m_LayerBlendingMode);
    EXPECT_TRUE(layer->m_IKPass);

    // A fresh state as the reader makes it.
    StateConstant state;
    EXPECT_EQ(1.0f, state.m_Speed);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues);
    EXPECT_FALSE(state.m_Loop || state.m_Mirror);
}

// Stored data naming the layer array "m_HumanLayerArray" loads into m_LayerArray once the renames
// are registered.
TEST(ControllerConstantTransfer, HumanLayerArrayLoadsIntoTheLayerArray)
{
    RegisterControllerConstantRenames();
    BlobAllocator allocator(kMemAnimation);
    StoredHumanController* stored = New<StoredHumanController>(allocator);
    // Allocate returns raw memory, so the loop constructs each layer and each entry in place
    // before using it.
    StoredLayer* storedLayers = static_cast<StoredLayer*>(allocator.Allocate(sizeof(StoredLayer) * 2, 4));
    OffsetPtr<StoredLayer>* entries = static_cast<OffsetPtr<StoredLayer>*>(allocator.Allocate(sizeof(OffsetPtr<StoredLayer>) * 2, 4));
    for (int i = 0; i < 2; ++i)
    {
        new (&storedLayers[i]) StoredLayer();
        // 0.25 and 0.5: different weights, so the checks at the end also catch swapped or repeated
        // layers.
        storedLayers[i].weight = 0.25f * float(i + 1);
        new (&entries[i]) OffsetPtr<StoredLayer>();
        entries[i].Set(&storedLayers[i]);
    }
    stored->layers.Set(entries);
    ControllerConstant* constant = ReadThroughTree<StoredHumanController, ControllerConstant>(*Hold(stored, allocator), allocator);
    ASSERT_NE(nullptr, constant);
    // Asserted before the layers are dereferenced, so a failed rename ends the test here instead
    // of following missing entries.
    ASSERT_EQ(2u, constant->m_LayerCount);
    EXPECT_EQ(0.25f, constant->GetLayer(0)->m_DefaultWeight);
    EXPECT_EQ(0.5f, constant->GetLayer(1)->m_DefaultWeight);
}

namespace
{
    // One row of the older leaf table. A clip id found in the row becomes indexOffset plus its
    // position there: 77 in {12, 77, 5} with offset 10 becomes 10 + 1 = 11.
    struct StoredLeafInfo
    {
        uint32_t idCount = 0;
        OffsetPtr<uint32_t> ids;
        uint32_t indexOffset = 0;
        static const char* GetTypeString() { return "LeafInfoConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobArray(ids, idCount, "m_IDArray", transfer);
            transfer.Transfer(indexOffset, "m_IndexOffset");
        }
    };
    // A state of version 1 or 2: one tree with one leaf of a stored clip id, and the leaf table.
    struct StoredState
    {
        // The tree is built from a fresh record: the version to store is the type's.
        static inline int version = 2;
        uint32_t indexCount = 1;
        OffsetPtr<int32_t> indices;
        uint32_t treeCount = 1;
        // The trees use the current record, so only the state around them has an older form.
        OffsetPtr<OffsetPtr<BlendTreeConstant>> trees;
        uint32_t leafCount = 0;
        OffsetPtr<StoredLeafInfo> leaves;
        // Not zero, so that the reset made for version 1 can be told from a value that was kept.
        float cycleOffset = 0.5f;
        static const char* GetTypeString() { return "StateConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Comes before the fields and applies to the type as a whole, both when the tree is
            // built and when the stream is written.
            transfer.SetVersion(version);
            TransferBlobArray(indices, indexCount, "m_BlendTreeConstantIndexArray", transfer);
            TransferBlobArray(trees, treeCount, "m_BlendTreeConstantArray", transfer);
            TransferBlobArray(leaves, leafCount, "m_LeafInfoArray", transfer);
            transfer.Transfer(cycleOffset, "m_CycleOffset");
        }
    };

    // Also sets the static version, which all stored states share: a state has to be written
    // before another one is made with a different version.
    StoredState* MakeStoredState(int version, uint32_t clipID, const std::vector<std::pair<std::vector<uint32_t>, uint32_t>>& table, AnimationAllocator& allocator)
    {
        StoredState* state = New<StoredState>(allocator);
        StoredState::version = version;
        int32_t* index = New<int32_t>(allocator);
        state->indices.Set(index);
        LinkOne(state->trees, CreateSingleClipBlendTree(clipID, allocator), allocator);
        // An empty table leaves the pointer null and the count 0, which is a case of its own
        // below.
        if (!table.empty())
        {
            StoredLeafInfo* leaves = static_cast<StoredLeafInfo*>(allocator.Allocate(sizeof(StoredLeafInfo) * table.size(), 4));
            for (size_t i = 0; i < table.size(); ++i)
            {
                new (&leaves[i]) StoredLeafInfo();
                // The order of the ids is kept, since the position of an id in its row is part of
                // the converted index.
                uint32_t* ids = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * table[i].first.size(), 4));
                for (size_t k = 0; k < table[i].first.size(); ++k)
                    ids[k] = table[i].first[k];
                leaves[i].ids.Set(ids);
                leaves[i].idCount = uint32_t(table[i].first.size());
                leaves[i].indexOffset = table[i].second;
            }
            state->leaves.Set(leaves);
            state->leafCount = uint32_t(table.size());
        }
        return state;
    }
}

TEST(ControllerConstantTransfer, OlderStatesAreConverted)
{
    struct Case
    {
        const char* name;
        int version;
        std::vector<std::pair<std::vector<uint32_t>, uint32_t>> table;
        uint32_t clipID;
        float cycleOffset;
    };
    // Every case stores clip id 77. In the second, the first row gives 10 + 1 = 11, then the
    // second row finds 77 at position 0 and gives 20 + 0 = 20, which replaces it. The version 3
    // case has a matching row, so an unchanged 77 there proves that the version, not the table,
    // decides.
    const Case cases[] = {
        {"version 2: the leaf's id becomes its index", 2, {{{12, 77, 5}, 10}}, 11, 0.5f},
        {"version 2: the last match wins", 2, {{{12, 77, 5}, 10}, {{77}, 20}}, 20, 0.5f},
        {"version 2: an empty table changes nothing", 2, {}, 77, 0.5f},
        {"version 2: an id the table lacks stays", 2, {{{1, 2}, 10}}, 77, 0.5f},
        {"version 1: cycle offsets become 0", 1, {}, 77, 0.0f},
        {"version 3: nothing converted", 3, {{{77}, 10}}, 77, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New for each case, so no record of one case is reused in the next.
        BlobAllocator allocator(kMemAnimation);
        StateConstant* state = ReadThroughTree<StoredState, StateConstant>(*Hold(MakeStoredState(c.version, 77, c.table, allocator), allocator), allocator);
        ASSERT_NE(nullptr, state);
        ASSERT_EQ(1u, state->m_BlendTreeConstantCount);
        EXPECT_EQ(1u, state->m_BlendTreeConstantIndexCount) << "the index array keeps its own count";
        // The single clip tree has its leaf at node 0, which is where the converted id ends up.
        EXPECT_EQ(c.clipID, state->m_BlendTreeConstantArray[0]->GetNode(0)->m_ClipID);
        // 0.5 and 0 are exact as floats, so plain equality is enough.
        EXPECT_EQ(c.cycleOffset, state->m_CycleOffset);
    }
}

namespace
{
    // A node of version 1 kept its thresholds in itself.
    struct StoredNode
    {
        // Static for the same reason as in StoredState: the tree is built from a fresh record that
        // would not carry a value set on one object.
        static inline int version = 1;
        uint32_t count = 3;
        OffsetPtr<float> thresholds;
        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            // Writes the array directly in the node, where the current layout has it inside
            // m_Blend1dData.
            TransferBlobArray(thresholds, count, "m_ChildThresholdArray", transfer);
        }
    };
}

// The same bytes are stored under both versions, so the version number alone decides whether the
// thresholds are moved into the 1D blend data.
TEST(ControllerConstantTransfer, VersionOneNodesKeepTheirThresholdsInTheNode)
{
    for (int version : {1, 2})
    {
        BlobAllocator allocator(kMemAnimation);
        StoredNode* stored = New<StoredNode>(allocator);
        // Set before ReadThroughTree, which builds the tree and writes the stream with whatever
        // version is current then.
        StoredNode::version = version;
        // Three floats of 4 bytes, as many as the default count of the stored node.
        float* thresholds = static_cast<float*>(allocator.Allocate(12, 4));
        thresholds[0] = 0.0f;
        thresholds[1] = 0.5f;
        thresholds[2] = 1.0f;
        stored->thresholds.Set(thresholds);
        BlendTreeNodeConstant* node = ReadThroughTree<StoredNode, BlendTreeNodeConstant>(*Hold(stored, allocator), allocator);
        ASSERT_NE(nullptr, node);
        if (version == 1)
        {
            // Asserted first because the checks below read through this pointer.
            ASSERT_FALSE(node->m_Blend1dData.IsNull());
            ASSERT_EQ(3u, node->m_Blend1dData->m_ChildCount);
            EXPECT_EQ(0.5f, node->m_Blend1dData->m_ChildThresholdArray[1]);
        }
        else
            EXPECT_TRUE(node->m_Blend1dData.IsNull()) << "version 2 ignores a node-level threshold array";
    }
}

// A new node is 64 bytes in a stream; a value array with three positions stores them in 4 + 36
// bytes and holds them in 48 bytes of 16-aligned memory.
TEST(ControllerConstantTransfer, StoredSizes)
{
    BlobAllocator allocator(kMemAnimation);
    BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>(allocator);
    const Bytes nodeBytes = WriteStream(*node, &allocator);
    // Asserted, since the copy below reads all 64 bytes as 16 words.
    ASSERT_EQ(64u, nodeBytes.size());
    uint32_t words[16];
    memcpy(words, nodeBytes.data(), 64);
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0xFFFFFFFFu, words[1]);
    EXPECT_EQ(0xFFFFFFFFu, words[12]) << "the clip word";
    // The test never set this pointer; it was null until the stream was written.
    EXPECT_FALSE(node->m_Blend2dData.IsNull()) << "the write attached default data records";

    ValueArrayConstant* constant = CreateUniformValueArrayConstant(kValueTypePosition, 3, allocator);
    ValueArray* values = AllocateValueArray(*constant, allocator);
    // Only the last position is set. Its first three components are stored, and the fourth has to
    // come back as 0.
    values->m_PositionValues[2] = float4{7, 8, 9, 0};
    const Bytes valueBytes = WriteStream(*Hold(values, allocator), &allocator);
    // The position group takes a 4-byte count and 3 * 12 bytes, the other five a 4-byte count
    // each: 60 in all. The holder's pointer adds nothing to the stream.
    EXPECT_EQ(4u + 36u + 5u * 4u, valueBytes.size()) << "the other five groups are empty";
    Holder<ValueArray>* read = New<Holder<ValueArray>>(allocator);
    ReadStream(*read, valueBytes, &allocator);
    ASSERT_EQ(3u, read->m_Data->m_PositionCount);
    // Checks the real address, as the reader has to widen 12 stored bytes to a 16-byte float4 for
    // each position and place them aligned.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(read->m_Data->m_PositionValues.Get()) % 16);
    EXPECT_EQ(9.0f, read->m_Data->m_PositionValues[2].z);
    EXPECT_EQ(0.0f, read->m_Data->m_PositionValues[2].w);
}

// The tree comes from a controller without layers, machines or values, yet the paths lead through
// several nested arrays. So it describes the types and not the contents, and data can be read by
// it however many elements it holds.
TEST(ControllerConstantTransfer, StoredTreeNamesAndVersions)
{
    BlobAllocator allocator(kMemAnimation);
    Holder<ControllerConstant>* holder = Hold(New<ControllerConstant>(allocator), allocator);
    TypeTree tree(kMemTypeTree);
    BuildTree(*holder, tree);
    const TypeTreeIterator root = tree.Root();
    // In a path an array adds "Array.data" for its element, and an offset pointer adds "data" for
    // what it points to. An array of offset pointers therefore reads "Array.data.data", while
    // m_ValueArray, which holds its records directly, has a single "data".
    const char* paths[] = {"m_Data.data.m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "m_Data.data.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data.m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data.m_Blend2dData.data.m_ChildPositionArray.Array.data",
        "m_Data.data.m_DefaultValues.data.m_PositionValues.Array.data", "m_Data.data.m_Values.data.m_ValueArray.Array.data.m_Index",
        "m_Data.data.m_StateMachineArray.Array.data.data.m_SelectorStateConstantArray.Array.data.data.m_TransitionConstantArray.Array.data.data.m_ConditionConstantArray.Array.data.data.m_EventThreshold"};
    for (const char* path : paths)
        EXPECT_FALSE(FindTypeTreeNodeByPath(root, path).IsNull()) << path;
    const TypeTreeIterator state = FindTypeTreeNodeByPath(root, "m_Data.data.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data");
    ASSERT_FALSE(state.IsNull());
    // Version 3 is the one OlderStatesAreConverted expects to be left alone. If the type stored a
    // lower number, newly written states would be converted when read back.
    EXPECT_EQ(3, TypeTreeNodeAt(state)->m_Version);
    const TypeTreeIterator position = FindTypeTreeNodeByPath(root, "m_Data.data.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data.m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data.m_Blend2dData.data.m_ChildPositionArray.Array.data");
    EXPECT_EQ("Vector2f", std::string(TypeTreeTypeName(position)));
    // The flag sits on the element of the array, not on the array itself.
    EXPECT_NE(0u, TypeTreeNodeAt(position)->m_MetaFlag & kCompactValueFlag);
    const TypeTreeIterator node = FindTypeTreeNodeByPath(root, "m_Data.data.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data.m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data");
    // Version 2 is where a threshold array in the node itself is ignored, as the node test above
    // checks.
    EXPECT_EQ(2, TypeTreeNodeAt(node)->m_Version);
}

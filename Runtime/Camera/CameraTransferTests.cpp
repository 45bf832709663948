// The camera's stored form: the 21 nodes of its type tree with their flags and two align points,
// the binary layout byte for byte, round trips, data that ends early, older trees (a missing field,
// the old orthographic name) and reference remapping.
#include "Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    class CameraTransferTest : public CameraTestBase
    {
    protected:
        // A camera without a game object, so that the stored form starts with a null m_GameObject.
        Camera* MakeDetached()
        {
            Camera* camera = m_Objects.Make<Camera>();
            camera->Reset();
            // The values set here reappear as fixed bytes in BinaryLayoutByteForByte and as
            // expected values in the test of older trees, so a change here has to be made there
            // too.
            camera->SetClearFlags(2);
            camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
            camera->SetNormalizedViewportRect(Rectf(0.125f, 0.25f, 0.5f, 0.75f));
            camera->SetNearClipPlane(0.5f);
            camera->SetFarClipPlane(250.0f);
            camera->SetFieldOfView(45.0f);
            camera->SetOrthographic(true);
            camera->SetOrthographicSize(7.5f);
            camera->SetDepth(-3.0f);
            camera->SetCullingMask(0x00FF00F0u);
            camera->SetRenderingPath(kRenderingPathDeferredShading);
            camera->SetTargetTextureID(0);
            camera->SetTargetDisplay(2);
            camera->SetStereoTargetEye(2);
            camera->SetHDR(false);
            camera->SetAllowMSAA(true);
            camera->SetAllowDynamicResolution(true);
            camera->SetForceIntoRenderTexture(false);
            camera->SetOcclusionCulling(true);
            camera->SetStereoConvergence(12.0f);
            camera->SetStereoSeparation(0.05f);
            return camera;
        }
    };

    void ExpectSameStoredFields(Camera& a, Camera& b)
    {
        EXPECT_EQ(a.GetClearFlags(), b.GetClearFlags());
        EXPECT_EQ(a.GetBackgroundColor().b, b.GetBackgroundColor().b);
        EXPECT_EQ(a.GetNormalizedViewportRect().height, b.GetNormalizedViewportRect().height);
        EXPECT_EQ(a.GetNearClipPlane(), b.GetNearClipPlane());
        EXPECT_EQ(a.GetFarClipPlane(), b.GetFarClipPlane());
        EXPECT_EQ(a.GetFieldOfView(), b.GetFieldOfView());
        EXPECT_EQ(a.GetOrthographic(), b.GetOrthographic());
        EXPECT_EQ(a.GetOrthographicSize(), b.GetOrthographicSize());
        EXPECT_EQ(a.GetDepth(), b.GetDepth());
        EXPECT_EQ(a.GetCullingMask(), b.GetCullingMask());
        EXPECT_EQ(a.GetRenderingPath(), b.GetRenderingPath());
        EXPECT_EQ(a.GetTargetTextureID(), b.GetTargetTextureID());
        EXPECT_EQ(a.GetTargetDisplay(), b.GetTargetDisplay());
        EXPECT_EQ(a.GetTargetEye(), b.GetTargetEye());
        EXPECT_EQ(a.GetHDR(), b.GetHDR());
        EXPECT_EQ(a.GetAllowMSAA(), b.GetAllowMSAA());
        EXPECT_EQ(a.GetAllowDynamicResolution(), b.GetAllowDynamicResolution());
        EXPECT_EQ(a.GetForceIntoRenderTexture(), b.GetForceIntoRenderTexture());
        EXPECT_EQ(a.GetOcclusionCulling(), b.GetOcclusionCulling());
        EXPECT_EQ(a.GetStereoConvergence(), b.GetStereoConvergence());
    }

    // Child number of a top-level field in the built tree (m_GameObject is 0).
    uint32_t ChildNumber(const TypeTree& tree, const char* name)
    {
        uint32_t number = 0;
        for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child), ++number)
            if (strcmp(TypeTreeFieldName(child), name) == 0)
                return number;
        // Stands for "no such field". As a child number it would split a tree in the wrong place,
        // so the test that does so asserts the number first.
        return ~0u;
    }
}

TEST_F(CameraTransferTest, TypeTreeListsTheTwentyOneFieldsAfterTheBehaviour)
{
    Camera* camera = MakeDetached();
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*camera, tree, 0);
    EXPECT_STREQ("Base", TypeTreeFieldName(tree.Root()));
    EXPECT_STREQ("Camera", TypeTreeTypeName(tree.Root()));
    // The 2 comes from the SetVersion call in Camera::Transfer and sits on the root node.
    EXPECT_EQ(2, TypeTreeNodeAt(tree.Root())->m_Version);

    const struct
    {
        // Sizes leave out padding: a PPtr is 4 + 8 = 12, and a bool stays 1 even where padding
        // follows. 0x800000 marks the three fields transferred with kReferenceOnlyMetaFlags,
        // 0x200000 the colour with kCompactValueFlag.
        const char* name;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
        int16_t version;
    } expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x41, 1},
        {"m_Enabled", "UInt8", 1, 0x101, 1},
        {"m_ClearFlags", "unsigned int", 4, 0, 1},
        {"m_BackGroundColor", "ColorRGBA", 16, 0x200000, 1},
        {"m_NormalizedViewPortRect", "Rectf", 16, 0, 2},
        {"near clip plane", "float", 4, 0, 1},
        {"far clip plane", "float", 4, 0, 1},
        {"field of view", "float", 4, 0, 1},
        {"orthographic", "bool", 1, 0, 1},
        {"orthographic size", "float", 4, 0, 1},
        {"m_Depth", "float", 4, 0, 1},
        {"m_CullingMask", "BitField", 4, 0, 2},
        {"m_RenderingPath", "int", 4, 0x800000, 1},
        {"m_TargetTexture", "PPtr<RenderTexture>", 12, 0, 1},
        {"m_TargetDisplay", "int", 4, 0x800000, 1},
        {"m_TargetEye", "int", 4, 0, 1},
        {"m_HDR", "bool", 1, 0, 1},
        {"m_AllowMSAA", "bool", 1, 0, 1},
        {"m_AllowDynamicResolution", "bool", 1, 0x800000, 1},
        {"m_ForceIntoRT", "bool", 1, 0, 1},
        {"m_OcclusionCulling", "bool", 1, 0, 1},
        {"m_StereoConvergence", "float", 4, 0, 1},
        {"m_StereoSeparation", "float", 4, 0, 1},
    };
    const std::vector<StoredTreeField> fields = RootFields(tree);
    // Stops the test on a mismatch, because the loop below uses one index for both lists and would
    // run past the 23 rows of expected if the tree had more fields.
    ASSERT_EQ(23u, fields.size()) << "the behaviour's two nodes and the camera's 21";
    for (size_t index = 0; index < fields.size(); ++index)
    {
        const StoredTreeField& stored = fields[index];
        EXPECT_EQ(expected[index].name, stored.name) << index;
        EXPECT_EQ(expected[index].type, stored.type) << stored.name;
        EXPECT_EQ(expected[index].size, stored.size) << stored.name;
        EXPECT_EQ(expected[index].metaFlags, stored.metaFlags) << stored.name;
        EXPECT_EQ(expected[index].version, stored.version) << stored.name;
        // Padding is recorded on the field before it. The first of these comes from the behaviour,
        // the other two from the Align calls in CameraStoredFields::Transfer.
        const bool aligned = stored.name == "m_Enabled" || stored.name == "orthographic" || stored.name == "m_OcclusionCulling";
        EXPECT_EQ(aligned, stored.aligned) << stored.name;
    }

    // The children of the composite nodes.
    const uint32_t alignBits = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
    const std::string dump = DumpTree(tree);
    for (const char* child : {"r", "g", "b", "a", "x", "y", "width", "height", "m_Bits", "m_FileID", "m_PathID"})
        EXPECT_NE(std::string::npos, dump.find(child)) << child;
    for (TypeTreeIterator field = TypeTreeFirstChild(tree.Root()); !field.IsNull(); field = TypeTreeNextSibling(field))
    {
        if (strcmp(TypeTreeFieldName(field), "m_TargetTexture") == 0)
        {
            const TypeTreeIterator fileID = TypeTreeFirstChild(field);
            const TypeTreeIterator pathID = TypeTreeNextSibling(fileID);
            EXPECT_STREQ("int", TypeTreeTypeName(fileID));
            EXPECT_STREQ("SInt64", TypeTreeTypeName(pathID));
            EXPECT_EQ(8, TypeTreeNodeAt(pathID)->m_ByteSize);
            // The align bits are masked out, so the comparison covers the remaining flags and does
            // not depend on how padding is marked.
            EXPECT_EQ(0x800001u, TypeTreeNodeAt(fileID)->m_MetaFlag & ~alignBits);
            EXPECT_EQ(0x800001u, TypeTreeNodeAt(pathID)->m_MetaFlag & ~alignBits);
        }
        if (strcmp(TypeTreeFieldName(field), "m_CullingMask") == 0)
        {
            const TypeTreeIterator bits = TypeTreeFirstChild(field);
            EXPECT_STREQ("unsigned int", TypeTreeTypeName(bits));
            EXPECT_EQ(0x400001u, TypeTreeNodeAt(bits)->m_MetaFlag & ~alignBits);
        }
    }
}

TEST_F(CameraTransferTest, BinaryLayoutByteForByte)
{
    Camera* camera = MakeDetached();
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*camera);
    // The behaviour (12 + 1 + pad), then 104 bytes of camera.
    ASSERT_EQ(16u + 104u, bytes.size());
    // The camera's part starts at 16, as the behaviour's 12 + 1 bytes are padded by 3. From there
    // the offsets add up from the field sizes: after 4 bytes of clear flags the colour is at 20
    // with its alpha at 20 + 3 * 4 = 32, and the viewport is at 36 with its height at 48.
    EXPECT_EQ(2u, ReadAt<uint32_t>(bytes, 16));
    EXPECT_EQ(0.1f, ReadAt<float>(bytes, 20));
    EXPECT_EQ(0.4f, ReadAt<float>(bytes, 32));
    EXPECT_EQ(0.125f, ReadAt<float>(bytes, 36));
    EXPECT_EQ(0.75f, ReadAt<float>(bytes, 48));
    EXPECT_EQ(0.5f, ReadAt<float>(bytes, 52));
    EXPECT_EQ(250.0f, ReadAt<float>(bytes, 56));
    EXPECT_EQ(45.0f, ReadAt<float>(bytes, 60));
    const uint8_t orthographicAndPad[4] = {1, 0, 0, 0};
    // One byte of bool and three of padding, which puts the orthographic size at 68 and not at 65.
    EXPECT_EQ(0, memcmp(orthographicAndPad, bytes.data() + 64, 4));
    EXPECT_EQ(7.5f, ReadAt<float>(bytes, 68));
    EXPECT_EQ(-3.0f, ReadAt<float>(bytes, 72));
    EXPECT_EQ(0x00FF00F0u, ReadAt<uint32_t>(bytes, 76));
    // 3 is the stored number of deferred shading; giving the constant another value would change
    // what existing data means.
    EXPECT_EQ(3, ReadAt<int32_t>(bytes, 80));
    // A null target texture: file id 0, path id 0.
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 84));
    EXPECT_EQ(0, ReadAt<int64_t>(bytes, 88));
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, 96));
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, 100));
    // m_HDR, m_AllowMSAA, m_AllowDynamicResolution, m_ForceIntoRT, m_OcclusionCulling and the pad.
    const uint8_t flags[8] = {0, 1, 1, 0, 1, 0, 0, 0};
    // The last of the five bools is at 108, and three pad bytes bring the convergence to 112. The
    // padding is compared too, so it has to be written as zeros.
    EXPECT_EQ(0, memcmp(flags, bytes.data() + 104, 8));
    EXPECT_EQ(12.0f, ReadAt<float>(bytes, 112));
    EXPECT_EQ(0.05f, ReadAt<float>(bytes, 116));

    // Without file references the target texture's instance id sits in the file id slot.
    camera->SetTargetTextureID(4242);
    const std::vector<uint8_t> withTexture = WriteWithStreamTransfer(*camera);
    EXPECT_EQ(4242, ReadAt<int32_t>(withTexture, 84));
    EXPECT_EQ(0, ReadAt<int64_t>(withTexture, 88));
}

TEST_F(CameraTransferTest, StreamRoundTripKeepsEveryField)
{
    for (int32_t targetTexture : {0, 4242})
    {
        Camera* source = MakeDetached();
        source->SetTargetTextureID(targetTexture);
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
        // The copy is not reset, so the values compared below have to come from the bytes.
        Camera* copy = m_Objects.Make<Camera>();
        // The returned count is how far the read got; equal to the size, it shows that no bytes
        // were left over.
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*copy, bytes));
        ExpectSameStoredFields(*source, *copy);
        EXPECT_FLOAT_EQ(0.05f, copy->GetStereoSeparation());
        EXPECT_TRUE(copy->IsProjectionDirty());
        // Writing the copy again compares every stored byte, including the colour channels and
        // viewport parts that ExpectSameStoredFields does not look at.
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*copy));
    }
}

TEST_F(CameraTransferTest, DataThatEndsEarlyChangesNothing)
{
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*MakeDetached());
    // 20 ends right after the clear flags, 64 right before the orthographic bool, and the last cut
    // lacks a single byte of the stereo separation at 116 to 119. Even there, with 20 of the 21
    // fields complete, nothing may be taken over.
    for (size_t cut : {size_t(20), size_t(64), bytes.size() - 1})
    {
        Camera* camera = m_Objects.Make<Camera>();
        camera->Reset();
        Camera* before = m_Objects.Make<Camera>();
        before->Reset();
        LogTestCapture capture;
        ReadWithStreamTransfer(*camera, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        ExpectSameStoredFields(*before, *camera);
        bool reported = false;
        // A call counts when its text begins with the message and it carries this camera's id;
        // further text after the message and other log calls are allowed.
        for (const CapturedListenerCall& call : capture.listened)
            reported |= call.text.find("The stored data of a Camera ends before its settings; they are left as they were.") == 0 &&
                        call.instanceID == camera->GetInstanceID();
        EXPECT_TRUE(reported) << "cut at " << cut;
    }
}

TEST_F(CameraTransferTest, OlderTreesKeepMissingFieldsAndReadTheOldOrthographicName)
{
    Camera* source = MakeDetached();
    // The source says false and the copy below is set to true, so a value still true after the
    // read cannot have come from the data.
    source->SetAllowDynamicResolution(false);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*source, tree, 0);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);

    // Without m_AllowDynamicResolution: its byte goes, and the flags pad to four again.
    const uint32_t dynamicResolution = ChildNumber(tree, "m_AllowDynamicResolution");
    // Two fields of the behaviour and 16 of the camera come before it. The tree is split at this
    // number, so a wrong one has to stop the test here.
    ASSERT_EQ(18u, dynamicResolution);
    TypeTree older(kMemTempAlloc);
    // The two ranges are children 0 to 17 and 19 to the end, with ~0u as an open upper bound;
    // child 18 is left out.
    older.CopyChildRange(tree.Root(), 0, dynamicResolution, true);
    older.CopyChildRange(tree.Root(), dynamicResolution + 1, ~0u, false);
    std::vector<uint8_t> olderBytes = bytes;
    // The flags start at 104, so byte 106 is the third, the dynamic resolution. Removing it leaves
    // four bools at 104 to 107 and moves the three pad bytes to 108 to 110. These go too, since
    // four bools need no padding.
    olderBytes.erase(olderBytes.begin() + 106);
    olderBytes.erase(olderBytes.begin() + 108, olderBytes.begin() + 111);

    Camera* copy = m_Objects.Make<Camera>();
    copy->Reset();
    copy->SetAllowDynamicResolution(true);
    ReadWithTypeTree(*copy, older, olderBytes);
    EXPECT_TRUE(copy->GetAllowDynamicResolution()) << "an absent field keeps its value";
    // Fields on both sides of the gap must still be read from the right bytes: the orthographic
    // size and mask before it, occlusion culling and convergence after it.
    EXPECT_TRUE(copy->GetOcclusionCulling());
    EXPECT_EQ(12.0f, copy->GetStereoConvergence());
    EXPECT_EQ(7.5f, copy->GetOrthographicSize());
    EXPECT_EQ(0x00FF00F0u, copy->GetCullingMask());

    // Data written under the old name "is ortho graphic"; the class registration enters the rename.
    Camera::InitializeClass();
    TypeTree renamed(kMemTempAlloc);
    renamed.CopyChildRange(tree.Root(), 0, ~0u, true);
    TypeTreeIterator orthographic = TypeTreeFirstChild(renamed.Root());
    for (uint32_t i = 0; i < ChildNumber(tree, "orthographic"); ++i)
        orthographic = TypeTreeNextSibling(orthographic);
    // The name changes and the layout does not, so the unaltered bytes fit this tree.
    renamed.SetNodeName(orthographic, "is ortho graphic");
    Camera* fromOld = m_Objects.Make<Camera>();
    fromOld->Reset();
    // Guards the check after the read: the reset camera is not orthographic, so a true afterwards
    // shows that the old name was matched. Without the rename the field would count as absent and
    // stay false.
    ASSERT_FALSE(fromOld->GetOrthographic());
    ReadWithTypeTree(*fromOld, renamed, bytes);
    EXPECT_TRUE(fromOld->GetOrthographic());
    ExpectSameStoredFields(*source, *fromOld);
}

TEST_F(CameraTransferTest, RemappingVisitsTheTargetTextureOnly)
{
    Camera* camera = MakeDetached();
    camera->SetTargetTextureID(55);
    RemapAdd remap;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    camera->VirtualTransfer(transfer);
    // The 0 is the null m_GameObject, so null references are visited too. Plain integers such as
    // the target display are not.
    EXPECT_EQ((std::vector<int32_t>{0, 55}), remap.seen) << "m_GameObject, then the target texture";
    // The functor turned 55 into 1055, and Camera::Transfer copied the result back because the
    // transfer was made with true as its second argument.
    EXPECT_EQ(1055, camera->GetTargetTextureID());

    PPtrRemapTransfer visitOnly(0, false);
    visitOnly.SetGenerateIDFunctor(&remap);
    camera->VirtualTransfer(visitOnly);
    // A second write-back would have replaced 1055 by the functor's new answer; with false the
    // camera keeps its id.
    EXPECT_EQ(1055, camera->GetTargetTextureID()) << "values are written back only when asked";
}

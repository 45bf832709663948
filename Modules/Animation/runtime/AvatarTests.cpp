// The avatar constant built over a humanoid rig and a plain skeleton, its stored forms (blob,
// stream, type tree, older versions and renamed fields), and the per-animator records.
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/AvatarFuzzTargets.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <limits>
#include <vector>

using namespace AnimationTransferTest;

namespace
{
    // Gives each stored record the same root: one offset pointer in a field named m_Avatar.
    // Because the root looks alike for each T, bytes written from AvatarHolder<StoredOldAvatar>
    // can be read into AvatarHolder<AvatarConstant>, which is how ReadOld works.
    template<class T>
    struct AvatarHolder
    {
        OffsetPtr<T> m_Avatar;
        static const char* GetTypeString() { return "Avatar"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Avatar, "m_Avatar"); }
    };

    // The object is built in place and no test here destroys or deallocates it by itself; its
    // memory is left to the allocator, which therefore has to outlive each use of the pointer.
    template<class T>
    T* NewIn(AnimationAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), alignof(T))) T();
    }

    // A plain chain skeleton of count nodes with ids 100 + i.
    Skeleton* NewChain(uint32_t count, AnimationAllocator& allocator)
    {
        Skeleton* skeleton = CreateSkeleton(count, 0, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Node 0 gets parent -1 and is the root; node 3 gets parent 2.
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            skeleton->m_ID[i] = 100 + i;
        }
        return skeleton;
    }

    // The caller gets the pose back through the reference so that it can compare against it later.
    // The one pose serves as both pose arguments, the root motion bone is 3 and there is no root
    // motion skeleton. The constant comes from the rig's allocator and must be destroyed with that
    // same allocator.
    AvatarConstant* NewRigAvatar(HumanoidRig& rig, SkeletonPose*& pose)
    {
        pose = rig.NewPose();
        return CreateAvatarConstant(&rig.GetSkeleton(), pose, pose, &rig.GetHuman(), nullptr, 3, IdentityXform(), rig.GetAllocator());
    }
}

// Builds the constant on a rig whose human uses the avatar's own skeleton, so the forward and the
// reverse map must both be the identity, then checks that destruction gives back just what
// creation took.
TEST(AvatarConstant, HumanMapsAndTheirInverse)
{
    HumanoidRig rig;
    SkeletonPose* pose = rig.NewPose();
    // Counted after the pose exists and before the constant does, so the comparison at the end
    // covers the constant's own allocations and nothing else.
    const size_t liveBefore = rig.GetAllocator().GetLiveCount();
    AvatarConstant* constant = CreateAvatarConstant(&rig.GetSkeleton(), pose, pose, &rig.GetHuman(), nullptr, 3, IdentityXform(), rig.GetAllocator());
    ASSERT_NE(constant, nullptr);
    const uint32_t nodes = rig.GetNodeCount();
    ASSERT_EQ(constant->m_HumanSkeletonIndexCount, nodes);
    ASSERT_EQ(constant->m_HumanSkeletonReverseIndexCount, nodes);
    for (uint32_t i = 0; i < nodes; ++i)
    {
        EXPECT_EQ(constant->m_HumanSkeletonIndexArray[i], int32_t(i)) << "same skeleton: identity map";
        EXPECT_EQ(constant->m_HumanSkeletonReverseIndexArray[i], int32_t(i));
    }
    EXPECT_EQ(constant->m_RootMotionSkeletonIndexCount, 0u) << "a humanoid ignores the root motion bone";
    EXPECT_TRUE(constant->m_RootMotionSkeletonIndexArray.IsNull());
    // The index is kept as given even though no root motion map was built from it.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, 3);
    EXPECT_TRUE(AvatarIsHuman(*constant));
    // Only the record and its index arrays go; the rig's parts stay.
    DestroyAvatarConstant(constant, rig.GetAllocator());
    EXPECT_EQ(rig.GetAllocator().GetLiveCount(), liveBefore);
    EXPECT_EQ(rig.GetSkeleton().m_Count, nodes);
}

// Drives the id matching through a missing id, a repeated id and a reordered id. The avatar's ids
// are 100 to 103, so a matched id minus 100 is the expected node index.
TEST(AvatarConstant, UnmatchedIdsMapToMinusOneAndRootMotionMap)
{
    PoisoningAllocator allocator;
    Skeleton* avatar = NewChain(4, allocator);
    Skeleton* other = NewChain(3, allocator);
    other->m_ID[1] = 999; // no avatar node has it
    // The human skeleton's ids are now 100, 999, 100: nodes 0 and 2 both name avatar node 0, which
    // makes the reverse map choose between them.
    other->m_ID[2] = 100;
    Human* human = NewIn<Human>(allocator);
    human->m_Skeleton.Set(other);
    AvatarConstant* constant = CreateAvatarConstant(avatar, nullptr, nullptr, human, nullptr, -1, IdentityXform(), allocator);
    ASSERT_EQ(constant->m_HumanSkeletonIndexCount, 3u);
    EXPECT_EQ(constant->m_HumanSkeletonIndexArray[0], 0);
    EXPECT_EQ(constant->m_HumanSkeletonIndexArray[1], -1);
    EXPECT_EQ(constant->m_HumanSkeletonIndexArray[2], 0);
    // Avatar node 0 is claimed by human nodes 0 and 2 and the later one stands, hence 2. Nodes 1
    // to 3 have ids 101 to 103, which the human skeleton lacks, hence -1.
    const int32_t reverse[] = {2, -1, -1, -1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(constant->m_HumanSkeletonReverseIndexArray[i], reverse[i]) << i;
    DestroyAvatarConstant(constant, allocator);

    // Without a human, the root motion skeleton maps onto the avatar skeleton by id.
    Skeleton* rootSkeleton = NewChain(2, allocator);
    // The ids become 103 and 101, so the expected map is 3, 1. An identity map would give 0, 1 and
    // fail on the first entry.
    rootSkeleton->m_ID[0] = 103;
    constant = CreateAvatarConstant(avatar, nullptr, nullptr, nullptr, rootSkeleton, 1, IdentityXform(), allocator);
    ASSERT_EQ(constant->m_RootMotionSkeletonIndexCount, 2u);
    EXPECT_EQ(constant->m_RootMotionSkeletonIndexArray[0], 3);
    EXPECT_EQ(constant->m_RootMotionSkeletonIndexArray[1], 1);
    EXPECT_EQ(constant->m_HumanSkeletonIndexCount, 0u);
    EXPECT_FALSE(AvatarIsHuman(*constant));
    DestroyAvatarConstant(constant, allocator);
    // Both constants have been destroyed by now; a release of a pointer this allocator did not
    // hand out would show in this count.
    EXPECT_EQ(allocator.GetUnknownReleases(), 0u);
}

// Pins the byte sizes that stored blobs depend on. Adding, removing or reordering fields in either
// record can move these numbers, and blobs built with the former layout would then no longer line
// up with the record.
TEST(AvatarConstant, LayoutSizes)
{
    EXPECT_EQ(AvatarConstantBlobSize(), 112u);
    AvatarConstant constant;
    EXPECT_EQ(BlobSizeTransfer::Measure(constant, true), 160u) << "8-byte pointers";
    EXPECT_EQ(AvatarMemoryBlobSize(), 176u);
    AvatarMemory memory;
    EXPECT_EQ(BlobSizeTransfer::Measure(memory, true), 176u) << "no pointers: one size for both widths";
}

// The compact copy of a humanoid avatar resolves wherever its bytes land on a 16-byte boundary.
TEST(AvatarConstant, BlobResolvesAfterAByteCopy)
{
    HumanoidRig rig;
    SkeletonPose* pose = nullptr;
    AvatarConstant* constant = NewRigAvatar(rig, pose);
    const Bytes image = BlobImage(*constant);
    // The record alone takes 112 bytes, so a larger image shows that the skeleton, pose, human and
    // index arrays were written along with it.
    ASSERT_GT(image.size(), 112u);
    // Static storage keeps these 131072 bytes off the stack. The image is copied 16 bytes in,
    // which keeps the alignment while giving the bytes an address unrelated to the one they were
    // built at.
    alignas(16) static uint8_t moved[1 << 17];
    ASSERT_LE(image.size(), sizeof(moved) - 16);
    std::memcpy(moved + 16, image.data(), image.size());
    // The bytes are used as the record directly, with no pointer fix-up step. This works only
    // because an OffsetPtr finds its target relative to its own place in the image.
    const AvatarConstant& copy = *reinterpret_cast<const AvatarConstant*>(moved + 16);
    ASSERT_FALSE(copy.m_AvatarSkeleton.IsNull());
    EXPECT_EQ(copy.m_AvatarSkeleton->m_Count, rig.GetNodeCount());
    EXPECT_EQ(copy.m_AvatarSkeleton->m_ID[5], rig.GetSkeleton().m_ID[5]);
    ASSERT_FALSE(copy.m_Human.IsNull());
    EXPECT_EQ(std::memcmp(copy.m_Human->m_HumanBoneIndex, rig.GetHuman().m_HumanBoneIndex, sizeof(rig.GetHuman().m_HumanBoneIndex)), 0);
    EXPECT_EQ(copy.m_Human->m_Skeleton->m_Count, rig.GetNodeCount());
    ASSERT_EQ(copy.m_HumanSkeletonReverseIndexCount, rig.GetNodeCount());
    EXPECT_EQ(copy.m_HumanSkeletonReverseIndexArray[7], 7);
    // Compares a whole transform with the pose the avatar was built from, so the pose data has to
    // survive the copy bit for bit and not just its node count.
    EXPECT_EQ(std::memcmp(&copy.m_AvatarSkeletonPose->m_X[2], &pose->m_X[2], sizeof(xform)), 0);
    EXPECT_EQ(copy.m_RootMotionBoneIndex, 3);
    EXPECT_TRUE(copy.m_RootMotionSkeleton.IsNull());
    DestroyAvatarConstant(constant, rig.GetAllocator());
}

// Writes one avatar, then reads it twice, once by the plain stream and once guided by the type
// tree. Both readers must consume the same bytes and produce records that write the same stream
// again.
TEST(AvatarConstant, StreamAndTypeTreeGiveTheSameAvatarBack)
{
    HumanoidRig rig;
    SkeletonPose* pose = nullptr;
    AvatarConstant* constant = NewRigAvatar(rig, pose);
    // Distinct values in x, y and z let the later check on z notice swapped or shifted components,
    // which an identity transform would hide.
    constant->m_RootMotionBoneX.t = float3{1.0f, 2.0f, 3.0f, 0.0f};
    AvatarHolder<AvatarConstant>* holder = NewIn<AvatarHolder<AvatarConstant>>(rig.GetAllocator());
    holder->m_Avatar.Set(constant);
    const Bytes stream = WriteStream(*holder, &rig.GetAllocator());
    TypeTree tree(kMemTypeTree);
    BuildTree(*holder, tree);
    const Bytes original = BlobImage(*constant);

    // The copies are read into an allocator of their own, so the rig's allocator holds the source
    // avatar and the blob allocator holds what was read.
    BlobAllocator allocator(kMemAnimation);
    for (int kind = 0; kind < 2; ++kind)
    {
        AvatarHolder<AvatarConstant>* read = NewIn<AvatarHolder<AvatarConstant>>(allocator);
        const uint32_t end = kind == 0 ? ReadStream(*read, stream, &allocator) : ReadTypeTree(*read, tree, stream, &allocator);
        // The reader has to stop exactly at the end of the stream. Stopping earlier or later would
        // mean that the fields it read do not match the fields that were written.
        EXPECT_EQ(end, stream.size()) << kind;
        ASSERT_FALSE(read->m_Avatar.IsNull());
        // The fourth components of stored vectors are not kept: the stream image is compared,
        // and the blob's size and layout.
        EXPECT_EQ(WriteStream(*read, &allocator), stream) << (kind == 0 ? "stream" : "type tree");
        EXPECT_EQ(BlobImage(*read->m_Avatar).size(), original.size());
        EXPECT_EQ(read->m_Avatar->m_RootMotionBoneX.t.z, 3.0f);
    }
    DestroyAvatarConstant(constant, rig.GetAllocator());
}

// A non-humanoid avatar keeps a null human in memory and in its blob; read back from a stream it
// holds a default human, and its index arrays stay empty.
TEST(AvatarConstant, NonHumanoidReadsBackWithADefaultHuman)
{
    BlobAllocator allocator(kMemAnimation);
    Skeleton* skeleton = NewChain(3, allocator);
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    AvatarHolder<AvatarConstant>* holder = NewIn<AvatarHolder<AvatarConstant>>(allocator);
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, IdentityXform(), allocator);
    holder->m_Avatar.Set(constant);
    // The blob is taken from the avatar before any stream is involved, which separates the two
    // behaviours: here the null human stays null, while the stream read further down produces one.
    const Bytes blob = BlobImage(*constant);
    EXPECT_TRUE(reinterpret_cast<const AvatarConstant*>(blob.data())->m_Human.IsNull());

    const Bytes stream = WriteStream(*holder, &allocator);
    AvatarHolder<AvatarConstant>* read = NewIn<AvatarHolder<AvatarConstant>>(allocator);
    ReadStream(*read, stream, &allocator);
    ASSERT_FALSE(read->m_Avatar->m_Human.IsNull());
    // A default human has bone index -1, and AvatarIsHuman answers false for it. After a stream
    // read, a null test on m_Human therefore cannot tell a humanoid from other avatars;
    // AvatarIsHuman can.
    EXPECT_EQ(read->m_Avatar->m_Human->m_HumanBoneIndex[0], -1);
    EXPECT_FALSE(AvatarIsHuman(*read->m_Avatar));
    EXPECT_EQ(read->m_Avatar->m_HumanSkeletonIndexCount, 0u);
    EXPECT_EQ(read->m_Avatar->m_AvatarSkeleton->m_Count, 3u);
}

namespace
{
    // Older stored avatars: the skeleton under its former names, a stored version, a reverse map.
    struct StoredOldAvatar
    {
        // The type tree is built from a default record: the version to store is set here.
        static inline int s_Version = 2;
        OffsetPtr<Skeleton> m_Skeleton;
        OffsetPtr<SkeletonPose> m_SkeletonPose;
        OffsetPtr<Human> m_Human;
        uint32_t m_HumanSkeletonIndexCount = 0;
        OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
        uint32_t m_HumanSkeletonReverseIndexCount = 0;
        OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
        int32_t m_RootMotionBoneIndex = -1;

        // Stored under the current type's name, so the type tree presents this record as an
        // AvatarConstant whose fields differ.
        static const char* GetTypeString() { return "AvatarConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version comes from the static and not from a member, so the tree and the stream
            // carry the same number as long as s_Version is not changed between building one and
            // writing the other.
            transfer.SetVersion(s_Version);
            transfer.Transfer(m_Skeleton, "m_Skeleton");
            transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
            transfer.Transfer(m_Human, "m_Human");
            // Array and count travel together: the count has to be set along with the pointer
            // before writing, and a count left at 0 stores an empty map.
            TransferBlobArray(m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray", transfer);
            TransferBlobArray(m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray", transfer);
            transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        }
    };

    // Writes the old record together with its type tree and reads the result as today's
    // AvatarConstant. Set s_Version before the call, since both the tree and the bytes take it
    // from there. The returned record lives in the given allocator.
    AvatarConstant* ReadOld(StoredOldAvatar* stored, BlobAllocator& allocator)
    {
        AvatarHolder<StoredOldAvatar>* holder = NewIn<AvatarHolder<StoredOldAvatar>>(allocator);
        holder->m_Avatar.Set(stored);
        TypeTree tree(kMemTypeTree);
        BuildTree(*holder, tree);
        const Bytes bytes = WriteStream(*holder, &allocator);
        AvatarHolder<AvatarConstant>* read = NewIn<AvatarHolder<AvatarConstant>>(allocator);
        ReadTypeTree(*read, tree, bytes, &allocator);
        return read->m_Avatar.Get();
    }
}

// Reads stored avatars of versions 1 to 3 and checks three upgrades: renamed fields are found, the
// reverse map is rebuilt up to version 2, and version 1 derives its root motion skeleton when it
// has a root motion bone.
TEST(AvatarConstant, OlderVersionsAndRenamedFields)
{
    // Registered before the first read, because the stored names m_Skeleton and m_SkeletonPose
    // have to find the fields m_AvatarSkeleton and m_AvatarSkeletonPose.
    RegisterAvatarConstantRenames();
    BlobAllocator allocator(kMemAnimation);
    Skeleton* avatar = NewChain(4, allocator);
    Skeleton* humanSkeleton = NewChain(2, allocator);
    // Ids 102 and 101 belong to avatar nodes 2 and 1, which is the forward map 2, 1 stored below.
    // The crossed order makes the inverse differ from an identity map.
    humanSkeleton->m_ID[0] = 102;
    humanSkeleton->m_ID[1] = 101;
    SkeletonPose* pose = AllocateSkeletonPose(*avatar, allocator);
    pose->m_X[2].t = float3{4.0f, 5.0f, 6.0f, 0.0f};

    const struct
    {
        int version;
        int32_t rootMotionBone;
        bool derivesRootMotion;
    } cases[] = {{3, 2, false}, {2, 2, false}, {1, 2, true}, {1, -1, false}};
    for (const auto& c : cases)
    {
        StoredOldAvatar* stored = NewIn<StoredOldAvatar>(allocator);
        StoredOldAvatar::s_Version = c.version;
        stored->m_Skeleton.Set(avatar);
        stored->m_SkeletonPose.Set(pose);
        Human* human = NewIn<Human>(allocator);
        human->m_Skeleton.Set(humanSkeleton);
        stored->m_Human.Set(human);
        // Eight bytes hold the two int32_t entries, one per human skeleton node.
        int32_t* map = static_cast<int32_t*>(allocator.Allocate(8, 4));
        map[0] = 2;
        map[1] = 1;
        stored->m_HumanSkeletonIndexArray.Set(map);
        stored->m_HumanSkeletonIndexCount = 2;
        // A stale reverse map that versions up to 2 recompute.
        int32_t* reverse = static_cast<int32_t*>(allocator.Allocate(16, 4));
        // The value 7 is no valid node of either skeleton, so it can only appear in the result if
        // the stored map was kept untouched, which is what version 3 must do.
        for (int i = 0; i < 4; ++i)
            reverse[i] = 7;
        stored->m_HumanSkeletonReverseIndexArray.Set(reverse);
        stored->m_HumanSkeletonReverseIndexCount = 4;
        stored->m_RootMotionBoneIndex = c.rootMotionBone;

        const AvatarConstant* read = ReadOld(stored, allocator);
        ASSERT_NE(read, nullptr);
        ASSERT_FALSE(read->m_AvatarSkeleton.IsNull()) << "m_Skeleton reads into m_AvatarSkeleton";
        EXPECT_EQ(read->m_AvatarSkeleton->m_Count, 4u);
        ASSERT_FALSE(read->m_AvatarSkeletonPose.IsNull()) << "m_SkeletonPose reads into m_AvatarSkeletonPose";
        EXPECT_EQ(read->m_AvatarSkeletonPose->m_X[2].t.y, 5.0f);
        ASSERT_EQ(read->m_HumanSkeletonReverseIndexCount, 4u);
        // The inverse of the forward map 2, 1: human node 0 sits on avatar node 2 and human node 1
        // on avatar node 1. Avatar nodes 0 and 3 have no human node and get -1.
        const int32_t expectedReverse[] = {-1, 1, 0, -1};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read->m_HumanSkeletonReverseIndexArray[i], c.version <= 2 ? expectedReverse[i] : 7) << "version " << c.version << " node " << i;
        EXPECT_EQ(read->m_RootMotionSkeleton.IsNull(), !c.derivesRootMotion) << c.version;
        if (c.derivesRootMotion)
        {
            // The derived root motion parts carry the avatar's own data: node 3 has id 103, the
            // pose of node 2 has z 6, and the index map sends node 3 to itself.
            EXPECT_EQ(read->m_RootMotionSkeleton->m_ID[3], 103u);
            EXPECT_EQ(read->m_RootMotionSkeletonPose->m_X[2].t.z, 6.0f);
            ASSERT_EQ(read->m_RootMotionSkeletonIndexCount, 4u);
            EXPECT_EQ(read->m_RootMotionSkeletonIndexArray[3], 3);
        }
    }
}

// A stored forward map shorter than its human skeleton cannot be inverted: every avatar node
// gets -1 instead of a read past the map.
TEST(AvatarConstant, ShortStoredMapGivesNoReverseEntries)
{
    RegisterAvatarConstantRenames();
    BlobAllocator allocator(kMemAnimation);
    // s_Version is static and keeps the value an earlier test left in it, so each test that stores
    // an old avatar sets it first.
    StoredOldAvatar::s_Version = 2;
    StoredOldAvatar* stored = NewIn<StoredOldAvatar>(allocator);
    stored->m_Skeleton.Set(NewChain(3, allocator));
    Human* human = NewIn<Human>(allocator);
    human->m_Skeleton.Set(NewChain(3, allocator));
    stored->m_Human.Set(human);
    const AvatarConstant* read = ReadOld(stored, allocator);
    // Neither map was stored, so both stored counts are 0. The rebuilt reverse map is still sized
    // by the avatar skeleton, which has 3 nodes.
    ASSERT_EQ(read->m_HumanSkeletonReverseIndexCount, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read->m_HumanSkeletonReverseIndexArray[i], -1);
}

// Checks the per-animator memory in its three forms: the packed stream, the blob whose bytes match
// the live record, and the records read back from stream and type tree.
TEST(AvatarMemory, StoredFormsAndBlobPadding)
{
    BlobAllocator allocator(kMemAnimation);
    AvatarHolder<AvatarMemory>* holder = NewIn<AvatarHolder<AvatarMemory>>(allocator);
    AvatarConstant empty;
    AvatarMemory* memory = CreateAvatarMemory(empty, allocator);
    holder->m_Avatar.Set(memory);
    memory->m_AvatarX.t = float3{1.0f, 2.0f, 3.0f, 0.0f};
    memory->m_LeftFootX.q = float4{0.0f, 0.6f, 0.0f, 0.8f};
    memory->m_RightFootX.s = float3{2.0f, 2.0f, 2.0f, 1.0f};
    // The 9 in the fourth component marks a value that the blob keeps and the stream drops, which
    // is why the comparison at the end of the test has a gap.
    memory->m_Pivot = float3{0.5f, 0.25f, -1.0f, 9.0f};
    memory->m_PivotWeight = 0.75f;
    memory->m_FirstEval = false;
    memory->m_SkeletonPoseOutputReady = true;

    // Three transforms of 10 stored floats take 120 bytes, the pivot's three floats 12 and the
    // weight 4. The two flags bring it to 138, which alignment rounds up to 140.
    EXPECT_EQ(WriteStream(*memory, &allocator).size(), 140u);

    const Bytes blob = BlobImage(*memory);
    ASSERT_EQ(blob.size(), 176u);
    // The record has no pointers, so its blob follows the layout in memory. The fields end after
    // 166 bytes; the live record's padding behind them has no defined content and is left out of
    // the comparison.
    EXPECT_EQ(std::memcmp(blob.data(), memory, 166), 0);
    // The blob's tail padding must be zero, so that equal records give equal blobs.
    for (size_t i = 166; i < 176; ++i)
        EXPECT_EQ(blob[i], 0) << i;

    const Bytes stream = WriteStream(*holder, &allocator);
    TypeTree tree(kMemTypeTree);
    BuildTree(*holder, tree);
    for (int kind = 0; kind < 2; ++kind)
    {
        AvatarHolder<AvatarMemory>* read = NewIn<AvatarHolder<AvatarMemory>>(allocator);
        if (kind == 0)
            ReadStream(*read, stream, &allocator);
        else
            ReadTypeTree(*read, tree, stream, &allocator);
        ASSERT_FALSE(read->m_Avatar.IsNull());
        const Bytes readBlob = BlobImage(*read->m_Avatar);
        // The pivot's fourth component is not stored.
        EXPECT_EQ(std::memcmp(readBlob.data(), blob.data(), 156), 0) << kind;
        // The comparison resumes at byte 160, after the four bytes of the pivot's fourth component
        // at 156, and runs to the end at 176. It covers the weight, the flags and the padding.
        EXPECT_EQ(std::memcmp(readBlob.data() + 160, blob.data() + 160, 16), 0) << kind;
    }
}

namespace
{
    // A stored AvatarMemory with just two of its fields. Both defaults differ from the 0.5 and
    // true of a newly created record, so a match after reading proves that the values came from
    // the stored bytes.
    struct StoredMemoryWithoutReadyFlag
    {
        float m_PivotWeight = 0.25f;
        bool m_FirstEval = false;
        static const char* GetTypeString() { return "AvatarMemory"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PivotWeight, "m_PivotWeight");
            transfer.Transfer(m_FirstEval, "m_FirstEval");
            transfer.Align();
        }
    };
}

// A type tree read fills the fields that the tree names and leaves the others as they were before
// the read.
TEST(AvatarMemory, TypeTreeWithoutAFieldLeavesIt)
{
    BlobAllocator allocator(kMemAnimation);
    StoredMemoryWithoutReadyFlag stored;
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    const Bytes bytes = WriteStream(stored, &allocator);
    AvatarMemory memory;
    // Set to true, the opposite of the value a created record has, so a reader that reset missing
    // fields would be noticed.
    memory.m_SkeletonPoseOutputReady = true;
    ReadTypeTree(memory, tree, bytes, &allocator);
    EXPECT_EQ(memory.m_PivotWeight, 0.25f);
    EXPECT_FALSE(memory.m_FirstEval);
    EXPECT_TRUE(memory.m_SkeletonPoseOutputReady);
}

// Checks the starting values of the per-animator records and which optional parts each kind of
// avatar is given, then that the destroy functions return all of it.
TEST(AvatarRecords, CreationValuesAndWhatEachAvatarGets)
{
    HumanoidRig rig;
    SkeletonPose* pose = nullptr;
    PoisoningAllocator& allocator = rig.GetAllocator();
    AvatarConstant* humanoid = NewRigAvatar(rig, pose);
    AvatarConstant* plain = CreateAvatarConstant(&rig.GetSkeleton(), pose, pose, nullptr, nullptr, -1, IdentityXform(), allocator);
    AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), allocator);
    // Taken after the three avatars are built, so it measures only the input, memory, output and
    // workspace records made below.
    const size_t liveBefore = allocator.GetLiveCount();

    AvatarInput* input = CreateAvatarInput(*humanoid, allocator);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotActive, 1.0f);
    EXPECT_FALSE(input->m_StabilizeFeet || input->m_LayersAffectMassCenter || input->m_LinearVelocityBlending || input->m_IKOnFeet);
    AvatarMemory* memory = CreateAvatarMemory(*humanoid, allocator);
    EXPECT_EQ(memory->m_AvatarX.q.w, 1.0f);
    EXPECT_EQ(memory->m_RightFootX.s.y, 1.0f);
    EXPECT_EQ(memory->m_Pivot.x, 0.0f);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);

    const struct
    {
        const AvatarConstant* constant;
        bool hierarchy;
        // With a transform hierarchy no avatar gets a matrix pose, and only the humanoid still
        // gets a skeleton pose. Without one, an avatar with a skeleton gets both. The human and
        // workspace poses depend on the human alone, and the empty avatar gets none of the parts.
        bool skeletonPose, matrixPose, humanPoses, workspacePoses;
    } cases[] = {
        {humanoid, true, true, false, true, true},
        {humanoid, false, true, true, true, true},
        {plain, true, false, false, false, false},
        {plain, false, true, true, false, false},
        {empty, true, false, false, false, false},
        {empty, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        AvatarOutput* output = CreateAvatarOutput(*c.constant, c.hierarchy, allocator);
        EXPECT_EQ(output->m_SkeletonPose != nullptr, c.skeletonPose);
        EXPECT_EQ(output->m_SkeletonMatrixPose != nullptr, c.matrixPose);
        EXPECT_EQ(output->m_HumanPose != nullptr && output->m_HumanPoseIK != nullptr, c.humanPoses);
        EXPECT_TRUE(output->m_Values == nullptr && output->m_ValuesMask == nullptr && output->m_MotionOutput == nullptr);
        if (c.humanPoses)
            EXPECT_EQ(output->m_HumanPose->m_RootX.q.w, 1.0f) << "a reset pose";
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*c.constant, allocator);
        EXPECT_EQ(workspace->m_BodySkeletonPose != nullptr && workspace->m_BodySkeletonPoseWork != nullptr && workspace->m_BodySkeletonPoseScratch != nullptr, c.workspacePoses);
        EXPECT_EQ(workspace->m_BodyX.q.w, 1.0f);
        EXPECT_FALSE(workspace->m_IKGoalHints || workspace->m_IKPass || workspace->m_OutputPending);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarOutput(output, allocator);
    }
    DestroyAvatarInput(input, allocator);
    DestroyAvatarMemory(memory, allocator);
    EXPECT_EQ(allocator.GetLiveCount(), liveBefore) << "every record returns all it took";
    // Destroying a null output or workspace is allowed and must have no effect on the allocator.
    DestroyAvatarOutput(nullptr, allocator);
    DestroyAvatarWorkspace(nullptr, allocator);
    DestroyAvatarConstant(empty, allocator);
    DestroyAvatarConstant(plain, allocator);
    DestroyAvatarConstant(humanoid, allocator);
    EXPECT_EQ(allocator.GetUnknownReleases(), 0u);
}

// The flag can only go from true to false. A step of either zero leaves it alone, any other step
// clears it, and later zero steps do not bring it back: 0.016 followed by 0 ends as false.
TEST(AvatarRecords, FirstEvalStaysOnlyWhileEveryStepIsZero)
{
    const struct
    {
        std::vector<float> steps;
        bool first;
    } cases[] = {
        {{}, true},
        {{0.0f}, true},
        {{0.0f, -0.0f, 0.0f}, true},
        {{0.0f, 0.016f}, false},
        {{0.016f, 0.0f}, false},
        {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, false},
        {{-0.1f}, false},
    };
    for (const auto& c : cases)
    {
        AvatarMemory memory;
        for (float dt : c.steps)
            UpdateFirstEval(memory, dt);
        EXPECT_EQ(memory.m_FirstEval, c.first) << c.steps.size();
    }
}

namespace
{
    // One fuzz input with the file name it is saved under.
    struct AvatarSeed
    {
        std::string name;
        Bytes input;
    };

    // Turns a record into fuzz inputs made of one flag byte, then the type tree blob if the tree
    // bit is set, then the stream. With both byte orders a record gives six seeds, otherwise two.
    // The record must stay alive during the call only, since seeds hold copies of the bytes.
    template<class T>
    void AddAvatarSeeds(std::vector<AvatarSeed>& seeds, const std::string& name, T* record, uint8_t kindBit, AnimationAllocator& allocator, bool bothOrders = true)
    {
        AvatarHolder<T>* root = NewIn<AvatarHolder<T>>(allocator);
        root->m_Avatar.Set(record);
        TypeTree tree(kMemTypeTree);
        BuildTree(*root, tree);
        for (bool big : {false, true})
        {
            if (big && !bothOrders)
                continue;
            const Bytes stream = big ? WriteStream<StreamWriteTransferSwapped>(*root, &allocator) : WriteStream(*root, &allocator);
            // The flag byte tells the fuzz target how to read the rest, so its order bit has to
            // agree with the writer chosen above and with the order passed to WriteBlob.
            const uint8_t order = big ? AvatarFuzz::kBigEndianBit : 0;
            const std::string suffix = big ? "-big-endian" : "-little-endian";
            Bytes streamInput{uint8_t(kindBit | order)};
            streamInput.insert(streamInput.end(), stream.begin(), stream.end());
            dynamic_array<uint8_t> treeBlob(kMemTempAlloc);
            tree.WriteBlob(treeBlob, big);
            Bytes treeInput{uint8_t(kindBit | order | AvatarFuzz::kTypeTreeBit)};
            treeInput.insert(treeInput.end(), treeBlob.begin(), treeBlob.end());
            treeInput.insert(treeInput.end(), stream.begin(), stream.end());
            // Plain stream seeds are left out for the older records: without a type tree nothing
            // in the bytes would tell the reader their version or field names.
            if (bothOrders)
                seeds.push_back({name + "-stream" + suffix, streamInput});
            seeds.push_back({name + "-tree" + suffix, treeInput});
            Bytes truncated = treeInput;
            // Keeps the flag byte and the whole tree and cuts the stream in half. With a tree of
            // 100 bytes and a stream of 40, 121 of the 141 bytes remain, so the data runs out
            // while fields are being read.
            truncated.resize(treeBlob.size() + 1 + stream.size() / 2);
            seeds.push_back({name + "-tree" + suffix + "-truncated", truncated});
        }
    }
}

// The AvatarConstant fuzz corpus, written by our own writers: every seed reads cleanly. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/runtime), the seeds are also written
// to FuzzCorpus/AvatarConstant/ there.
TEST(AvatarConstantFuzzSeeds, EverySeedReadsCleanly)
{
    // Created before anything is read, so that messages logged by the seeds end up in the capture.
    LogTestCapture capture;
    RegisterAvatarConstantRenames();
    HumanoidRig rig;
    SkeletonPose* pose = nullptr;
    AvatarConstant* humanoid = NewRigAvatar(rig, pose);
    BlobAllocator allocator(kMemAnimation);
    std::vector<AvatarSeed> seeds;
    AddAvatarSeeds(seeds, "humanoid", humanoid, 0, rig.GetAllocator());

    Skeleton* chain = NewChain(3, allocator);
    SkeletonPose* chainPose = AllocateSkeletonPose(*chain, allocator);
    Skeleton* rootSkeleton = NewChain(2, allocator);
    AddAvatarSeeds(seeds, "generic", CreateAvatarConstant(chain, chainPose, chainPose, nullptr, rootSkeleton, 1, IdentityXform(), allocator), 0, allocator);
    AvatarConstant empty;
    AvatarMemory* memory = CreateAvatarMemory(empty, allocator);
    memory->m_Pivot = float3{1.0f, 2.0f, 3.0f, 0.0f};
    AddAvatarSeeds(seeds, "memory", memory, AvatarFuzz::kMemoryBit, allocator);
    for (int version : {1, 2})
    {
        // Set before AddAvatarSeeds, which builds the tree and writes the stream with the version
        // found here.
        StoredOldAvatar::s_Version = version;
        StoredOldAvatar* stored = NewIn<StoredOldAvatar>(allocator);
        stored->m_Skeleton.Set(chain);
        stored->m_SkeletonPose.Set(chainPose);
        Human* human = NewIn<Human>(allocator);
        human->m_Skeleton.Set(NewChain(2, allocator));
        stored->m_Human.Set(human);
        stored->m_RootMotionBoneIndex = 0;
        AddAvatarSeeds(seeds, "version-" + std::to_string(version), stored, 0, allocator, false);
    }
    for (const AvatarSeed& seed : seeds)
    {
        if (seed.name.find("truncated") == std::string::npos)
            AvatarFuzz::Run(seed.input.data(), seed.input.size());
    }
    // Checked before the truncated seeds run, because those do log. The message is only evaluated
    // on failure, when the list has a first entry.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;
    // Truncated data is reported and read no further.
    for (const AvatarSeed& seed : seeds)
    {
        if (seed.name.find("truncated") != std::string::npos)
            AvatarFuzz::Run(seed.input.data(), seed.input.size());
    }
    // The seeds own their bytes, so the avatar can go before they are written to files.
    DestroyAvatarConstant(humanoid, rig.GetAllocator());

    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    // Without the variable the test ends here and touches no files.
    if (folder == nullptr)
        return;
    for (const AvatarSeed& seed : seeds)
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AvatarConstant/" + seed.name, seed.input));
}

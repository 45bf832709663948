// Sample avatars: the constant assembled from the runtime's skeleton and human records in a
// scratch arena, then copied into the avatar by SetAsset with the rig's table of strings.
#include "Tools/DataWriter/AvatarData.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cstring>
#include <new>

namespace
{
    // A path's position is its node index, and NewRigSkeleton reads kRigNodeCount entries, so the
    // count must change along with this list.
    const char* const kRigPaths[] = {"", "Hips", "Hips/LeftUpperLeg", "Hips/LeftUpperLeg/LeftLowerLeg", "Hips/Spine/Chest/LeftShoulder/LeftArm/LeftHand/LeftThumb"};
    constexpr uint32_t kRigNodeCount = 5;

    uint32_t PathHash(const char* path) { return ComputeCRC32(path, std::strlen(path)); }

    // Nodes in a chain with the path hashes as ids; the first axesCount nodes after the root get
    // one axes record each.
    Skeleton* NewRigSkeleton(uint32_t axesCount, AnimationAllocator& allocator)
    {
        Skeleton* skeleton = CreateSkeleton(kRigNodeCount, axesCount, allocator);
        for (uint32_t i = 0; i < kRigNodeCount; ++i)
        {
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            // The root's parent is -1 and it never gets axes. With axesCount 4, nodes 1 to 4 use
            // axes 0 to 3; with 0, every node has -1.
            skeleton->m_Node[i].m_AxesId = i >= 1 && i - 1 < axesCount ? int32_t(i - 1) : -1;
            skeleton->m_ID[i] = PathHash(kRigPaths[i]);
        }
        return skeleton;
    }

    // Adds the same paths whose hashes serve as node ids, so each id in the skeletons has its text
    // in the table.
    void AddPaths(AvatarStringTable& tos)
    {
        for (const char* path : kRigPaths)
            AddToTOS(tos, EngineString(path));
    }
}

void FillSampleHumanAvatar(Avatar& avatar, const uint32_t (&axesTypes)[4])
{
    // Every record below is allocated from this local arena, so none is deleted singly and no
    // pointer to them may be kept after the function returns.
    BlobAllocator scratch(kMemTempAlloc);
    Skeleton* avatarSkeleton = NewRigSkeleton(0, scratch);
    // Both skeletons have the same nodes in the same order, but only the human one carries axes.
    Skeleton* humanSkeleton = NewRigSkeleton(4, scratch);
    for (uint32_t i = 0; i < 4; ++i)
    {
        Axes& axes = humanSkeleton->m_AxesArray[i];
        // A turn of 45 degrees about z: the sine and cosine of 22.5 degrees.
        axes.m_PreQ = float4{0.0f, 0.0f, 0.38268343f, 0.92387953f};
        axes.m_PostQ = float4{0.0f, 0.0f, 0.0f, 2.0f};
        // Only the second record, the left upper leg, has a flipped sign, so the sample holds both
        // signs.
        axes.m_Sgn = float3{1.0f, i == 1 ? -1.0f : 1.0f, 1.0f, 1.0f};
        axes.m_Limit.m_Min = float3{-1.0f, -0.5f, -1.5f, 0.0f};
        axes.m_Limit.m_Max = float3{1.0f, 0.5f, 0.9f, 0.0f};
        axes.m_Length = 0.1f * float(i + 1);
        axes.m_Type = axesTypes[i];
    }
    Human* human = new (scratch.Allocate(sizeof(Human), alignof(Human))) Human();
    human->m_Skeleton.Set(humanSkeleton);
    // The values are node indices in the human skeleton: slots 0, 1 and 3 point to the hips, upper
    // leg and lower leg. The thumb, node 4, is reached through the left hand instead.
    human->m_HumanBoneIndex[0] = 1;
    human->m_HumanBoneIndex[1] = 2;
    human->m_HumanBoneIndex[3] = 3;
    human->m_ColliderIndex[1] = 0;
    human->m_Scale = 1.25f;
    Hand* left = new (scratch.Allocate(sizeof(Hand), alignof(Hand))) Hand();
    left->m_HandBoneIndex[0] = 4;
    human->m_LeftHand.Set(left);
    human->m_HasLeftHand = true;
    AvatarConstant* constant = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, human, nullptr, -1, IdentityXform(), scratch);
    AvatarStringTable tos;
    AddPaths(tos);
    avatar.SetName("humanoid");
    avatar.SetAsset(constant, tos);
}

void FillSampleGenericAvatar(Avatar& avatar)
{
    BlobAllocator scratch(kMemTempAlloc);
    Skeleton* skeleton = NewRigSkeleton(0, scratch);
    // Here the human is null and the same skeleton is passed a second time with node 1, "Hips", as
    // the root-motion bone. The human avatar passes null and -1 in those places.
    AvatarConstant* constant = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, skeleton, 1, IdentityXform(), scratch);
    AvatarStringTable tos;
    AddPaths(tos);
    avatar.SetName("generic");
    avatar.SetAsset(constant, tos);
}

std::vector<uint8_t> AvatarBytes(Avatar& avatar, bool bigEndian, uint32_t flags)
{
    return TransferToBytes(avatar, bigEndian, flags);
}

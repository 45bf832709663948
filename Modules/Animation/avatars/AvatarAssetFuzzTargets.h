// Shared by the Avatar fuzz target and its seed test: byte 0 picks big-endian data (bit 2) and the
// type-tree read against the avatar's own tree (bit 3); the rest is a stored Avatar, which is read,
// checked for consistency, asked every query its users make (every bone's axes included) and
// written back.
#pragma once

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <cstdint>

namespace AvatarAssetFuzz
{
    inline constexpr uint8_t kBigEndianBit = 0x04;
    inline constexpr uint8_t kTypeTreeBit = 0x08;

    inline void Query(Avatar& avatar)
    {
        avatar.CheckConsistency();
        (void)avatar.IsValid();
        (void)avatar.IsHuman();
        (void)avatar.HasRootMotion();
        (void)avatar.GetHumanScale();
        (void)avatar.GetLeftFeetBottomHeight();
        (void)avatar.GetRightFeetBottomHeight();
        for (const AvatarStringTable::Element& element : const_cast<AvatarStringTable&>(avatar.GetTOS()))
            (void)LookupTOS(avatar.GetTOS(), element.key).size();
        const float4 identity{0.0f, 0.0f, 0.0f, 1.0f};
        for (int32_t bone = -1; bone <= HumanTrait::kBoneCount; ++bone)
        {
            (void)avatar.GetAxisLength(bone);
            (void)avatar.GetPreRotation(bone);
            (void)avatar.GetLimitSign(bone);
            (void)avatar.GetZYRoll(bone, float4{0.5f, -0.5f, 0.25f, 0.0f});
            (void)avatar.GetZYPostQ(bone, identity, float4{0.0f, 0.38268343f, 0.0f, 0.92387953f});
            (void)avatar.HasCollider(bone);
        }
        for (int32_t muscle = -1; muscle <= HumanTrait::kMuscleCount; ++muscle)
            avatar.SetMuscleMinMax(muscle, -30.0f, 30.0f);
        for (int32_t parameter = -1; parameter < 8; ++parameter)
            avatar.SetParameter(parameter, 0.5f);
    }

    inline void RunInput(const uint8_t* data, size_t size)
    {
        if (size < 2)
            return;
        EnsureEngineClassesNumbered();
        const bool big = (data[0] & kBigEndianBit) != 0;
        const bool typeTree = (data[0] & kTypeTreeBit) != 0;
        const AnimationTransferTest::Bytes bytes(data + 1, data + size);
        Avatar avatar(kMemAnimation);
        ControllerAssetsFuzz::Read(avatar, "Avatar", bytes, big, typeTree);
        Query(avatar);
        (void)ControllerAssetsFuzz::WriteBack(avatar, big);
    }
}

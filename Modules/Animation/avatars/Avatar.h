// Avatar (class 90): the asset that describes a rig to the animator. It holds the runtime's
// avatar constant as one relocatable blob in its own arena and the table of strings from the
// CRC-32 of every transform path back to the path; its users hear "OnDidModifyAvatar" after every
// change, after loading and before destruction. The human-bone queries and edits behind the
// scripting API read the constant's human skeleton and its axes.
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/NamedObject.h"

#include <cstdint>

struct AvatarConstant;
struct Axes;
struct MessageIdentifier;

extern MessageIdentifier kDidModifyAvatarMessage;

// The same stored form and first-id-wins rule as a controller's table of strings.
using AvatarStringTable = ControllerStringTable;

// Enters a path (its CRC-32 as the key); a key already present keeps its path.
uint32_t AddToTOS(AvatarStringTable& tos, const EngineString& path);
// The path of the hash; empty when absent.
EngineString LookupTOS(const AvatarStringTable& tos, uint32_t hash);

class Avatar final : public NamedObject
{
public:
    explicit Avatar(MemLabel label, ObjectCreationMode mode = kCreateObjectDefault);
    ~Avatar() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const AvatarConstant* GetAsset() const { return m_Avatar; }
    AvatarConstant* GetAsset() { return m_Avatar; }
    const AvatarStringTable& GetTOS() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    // Copies the constant into the arena as one blob and the table beside it, then tells the users.
    void SetAsset(const AvatarConstant* constant, const AvatarStringTable& tos);

    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;

    // Human bones (0-54, the model's numbering); neutral answers for any missing part.
    int32_t HumanBoneToSkeletonNode(int32_t bone) const;
    float GetAxisLength(int32_t bone) const;
    float4 GetPreRotation(int32_t bone) const;
    float4 GetPostRotation(int32_t bone) const;
    float4 GetLimitSign(int32_t bone) const;
    float4 GetZYRoll(int32_t bone, const float4& muscles) const;
    float4 GetZYPostQ(int32_t bone, const float4& parentRotation, const float4& rotation) const;
    void SetMuscleMinMax(int32_t muscle, float minimumDegrees, float maximumDegrees);
    void SetParameter(int32_t parameter, float value);
    bool HasCollider(int32_t bone) const;

    void NotifyUsers(const MessageIdentifier& message);
    BackReferenceList& GetUserList() { return m_UserList; }

private:
    const Axes* FindAxes(int32_t bone) const;
    // An empty constant in a block reserved for the stored size.
    void EnsureConstant();

    BlobAllocator m_BlobArena;
    AvatarConstant* m_Avatar = nullptr;
    AvatarStringTable m_TOS;
    uint32_t m_AvatarSize = 0;
    BackReferenceList m_UserList;
};

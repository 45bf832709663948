// AvatarMask: which parts of a character an animation layer may drive: 13 humanoid body-part
// switches and transform paths with weights. Layers turn it into the two runtime masks (the human
// pose bits and the skeleton mask of path hashes); its users hear of every change.
#pragma once

#include "Modules/Animation/runtime/HumanPose.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/NamedObject.h"

#include <cstdint>

class AnimationAllocator;
class Transform;
struct SkeletonMask;

struct TransformMaskElement
{
    EngineString m_Path{kMemString};
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "TransformMaskElement"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

class AvatarMask final : public NamedObject
{
public:
    static constexpr uint32_t kBodyPartCount = 13;

    explicit AvatarMask(MemLabel label, ObjectCreationMode mode = kCreateObjectDefault);
    ~AvatarMask() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void RegisterFieldRenames();

    void CleanupBeforeDestroy() override;
    // Tells the users, whatever the load.
    void OnLoaded() override;
    // Every body part on, no transforms.
    void Reset() override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // An index above 12 reports "Invalid BodyPart Index" (false; nothing set).
    bool GetBodyPartActive(uint32_t index) const;
    void SetBodyPartActive(uint32_t index, bool active);
    bool HasFeetIK() const;

    int32_t GetTransformCount() const { return int32_t(m_Elements.size()); }
    // Negative counts as 0; new entries have an empty path and weight 0.
    void SetTransformCount(int32_t count);
    // An index outside the entries reports "Invalid Transform Index" (empty path, weight 0).
    EngineString GetTransformPath(int32_t index) const;
    void SetTransformPath(int32_t index, const char* path);
    float GetTransformWeight(int32_t index) const;
    void SetTransformWeight(int32_t index, float weight);
    // The transform's path below its root (and, when recursive, every child's below it) with
    // weight 1; an existing equal path is not looked for.
    void AddTransformPath(Transform& transform, bool recursive);
    // Entries equal to the transform's path, or, when recursive, beginning with its characters.
    void RemoveTransformPath(Transform& transform, bool recursive);

    // The OR of the bits of every part that is on.
    HumanPoseMask GetHumanPoseMask() const;
    // Null without transform entries; otherwise one element per entry, the CRC-32 of its path.
    SkeletonMask* CreateSkeletonMask(AnimationAllocator& allocator) const;
    void LinkUser(BackReferenceList& userList);
    BackReferenceList& GetUserList() { return m_UserList; }

    const dynamic_array<uint32_t>& GetBodyPartWords() const { return m_Mask; }
    const dynamic_array<TransformMaskElement>& GetElements() const { return m_Elements; }

private:
    void NotifyUsers();
    bool CheckTransformIndex(int32_t index) const;
    void AddTransformPathRecursive(Transform& transform, const EngineString& parentPath, bool recursive);

    dynamic_array<TransformMaskElement> m_Elements;
    dynamic_array<uint32_t> m_Mask;
    BackReferenceList m_UserList;
};

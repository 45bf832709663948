// Avatar: class record, the constant blob and its table of strings, the users' notification and
// the stored form.
#include "Modules/Animation/avatars/Avatar.h"

#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

// Keeps a rig's constant as one blob in the object's own arena beside a table from path hash to
// path, and messages the linked users when that content is replaced, loaded or about to go.
// SetAsset copies both parts in from a caller; Transfer instead lets EnsureConstant place an empty
// constant in the arena and fills it from the stored data, after which OnLoaded sends the message.
// m_Avatar points into m_BlobArena, so the pointer must be cleared whenever the arena is released.
// The queries test for a missing constant first and then give neutral values.
MessageIdentifier kDidModifyAvatarMessage("OnDidModifyAvatar", 0);

namespace
{
    Object* ProduceAvatar(MemLabel label, ObjectCreationMode mode)
    {
        // The object is built in place in this 16-byte aligned block; when the allocation fails no
        // constructor runs and the caller gets null.
        void* memory = KavriMallocAligned(sizeof(Avatar), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) Avatar(label, mode) : nullptr;
    }

    void InitializeAvatarClass()
    {
        kTypeRecordAvatar.module = "Animation";
    }

    // The variable exists for its initializer: the producer, size and class setup are registered
    // during static initialization, before main runs.
    const bool s_AvatarFunctions = SetEngineClassFunctions(kTypeRecordAvatar, ProduceAvatar, sizeof(Avatar), InitializeAvatarClass);
}

uint32_t AddToTOS(AvatarStringTable& tos, const EngineString& path)
{
    // The terminator is not hashed. An empty path therefore hashes zero bytes and gets the key 0.
    const uint32_t hash = ComputeCRC32(path.c_str(), std::strlen(path.c_str()));
    if (tos.Find(hash) == nullptr)
        tos.Insert(hash, path.c_str());
    return hash;
}

EngineString LookupTOS(const AvatarStringTable& tos, uint32_t hash)
{
    // An unknown hash and a stored empty path both come back as an empty string, so use Find where
    // the two must be told apart.
    const EngineString* found = tos.Find(hash);
    return found != nullptr ? EngineString(*found) : EngineString(kMemString);
}

const TypeRecord* Avatar::GetTypeRecord()
{
    return &kTypeRecordAvatar;
}

Avatar::Avatar(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
    , m_BlobArena(label, 4096)
    , m_UserList(this, kMemDynamicArray)
{
}

Avatar::~Avatar()
{
    // Unlinking comes first, and the arena goes last because m_Avatar points into it. No message
    // is sent here; CleanupBeforeDestroy is the place for that.
    m_UserList.Clear();
    m_TOS.clear();
    m_Avatar = nullptr;
    m_BlobArena.Release();
}

void Avatar::CleanupBeforeDestroy()
{
    // The users drop their bindings while the constant still exists.
    NotifyUsers(kDidModifyAvatarMessage);
    NamedObject::CleanupBeforeDestroy();
}

void Avatar::OnLoaded()
{
    NotifyUsers(kDidModifyAvatarMessage);
}

void Avatar::NotifyUsers(const MessageIdentifier& message)
{
    m_UserList.NotifyAll(message, nullptr);
}

void Avatar::SetAsset(const AvatarConstant* constant, const AvatarStringTable& tos)
{
    m_BlobArena.Release();
    m_Avatar = nullptr;
    m_AvatarSize = 0;
    if (constant != nullptr)
    {
        // The writer takes a mutable root; it only reads it.
        uint32_t size = 0;
        m_Avatar = CopyConstantBlob(const_cast<AvatarConstant&>(*constant), m_BlobArena, &size);
        // A failed copy leaves the avatar without a constant, so the size falls back to 0 with it.
        m_AvatarSize = m_Avatar != nullptr ? size : 0;
    }
    // A caller may pass this avatar's own table. Clearing m_TOS would then empty the source before
    // the loop reads it, so the table is left as it is.
    if (&tos != &m_TOS)
    {
        m_TOS.clear();
        for (const AvatarStringTable::Element& element : const_cast<AvatarStringTable&>(tos))
            m_TOS.Insert(element.key, element.value.c_str());
    }
    // Sent last, so users that query the avatar from their handler see the new constant and the
    // new table together. A null constant is announced too.
    NotifyUsers(kDidModifyAvatarMessage);
}

bool Avatar::IsHuman() const
{
    return m_Avatar != nullptr && AvatarIsHuman(*m_Avatar);
}

bool Avatar::HasRootMotion() const
{
    // -1 marks a constant built without a root motion bone.
    return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1;
}

float Avatar::GetHumanScale() const
{
    return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f;
}

float Avatar::GetLeftFeetBottomHeight() const
{
    return IsHuman() ? GetAxisLength(kLeftFoot) : 0.0f;
}

float Avatar::GetRightFeetBottomHeight() const
{
    return IsHuman() ? GetAxisLength(kRightFoot) : 0.0f;
}

// Rebuilds the map from human skeleton nodes to avatar skeleton nodes by matching IDs. With human
// IDs {A, B} and avatar IDs {X, A, B} the map becomes {1, 2}. Equal counts are taken to mean that
// the map is already there.
void Avatar::CheckConsistency()
{
    if (!IsHuman())
        return;
    const Skeleton& human = *m_Avatar->m_Human->m_Skeleton;
    if (m_Avatar->m_HumanSkeletonIndexCount == human.m_Count)
        return;
    // The map lives in the arena next to the constant that points to it. If the allocation fails,
    // the old count and array stay paired.
    int32_t* indices = static_cast<int32_t*>(m_BlobArena.Allocate(sizeof(int32_t) * size_t(human.m_Count), alignof(int32_t)));
    if (indices == nullptr)
        return;
    const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < human.m_Count; ++i)
    {
        // A human node whose ID the avatar skeleton lacks keeps -1, as do all nodes when there is
        // no avatar skeleton.
        indices[i] = -1;
        for (uint32_t j = 0; avatarSkeleton != nullptr && j < avatarSkeleton->m_Count; ++j)
            if (avatarSkeleton->m_ID[j] == human.m_ID[i])
            {
                indices[i] = int32_t(j);
                break;
            }
    }
    m_Avatar->m_HumanSkeletonIndexCount = human.m_Count;
    m_Avatar->m_HumanSkeletonIndexArray.Set(indices);
}

void Avatar::EnsureConstant()
{
    // An existing constant is kept, so writing uses its present content.
    if (m_Avatar != nullptr)
        return;
    // One block for the whole stored constant. The stored size is outside data: a larger constant
    // still reads (the arena chains further blocks), but a hostile size reserves at most 256 KB.
    constexpr uint32_t kMaximumReservation = 256u << 10;
    m_BlobArena.ReserveForStoredSize(m_AvatarSize, kMaximumReservation);
    void* memory = m_BlobArena.Allocate(sizeof(AvatarConstant), alignof(AvatarConstant));
    if (memory != nullptr)
        m_Avatar = new (memory) AvatarConstant();
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The avatar holds no object references.
        return;
    }
    else
    {
        transfer.SetUserData(static_cast<AnimationAllocator*>(&m_BlobArena));
        transfer.Transfer(m_AvatarSize, "m_AvatarSize");
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsWriting())
        {
            // Writing an avatar that has no constant creates an empty one here and stores that, so
            // IsValid turns true as a side effect. If the allocation fails, the field is skipped.
            EnsureConstant();
            if (m_Avatar != nullptr)
                transfer.Transfer(*m_Avatar, "m_Avatar");
        }
        else
        {
            // Passes that neither read nor write need just the layout, so a default constant on
            // the stack stands in and the arena is not touched.
            AvatarConstant declared;
            transfer.Transfer(declared, "m_Avatar");
        }
        // Clearing first keeps entries of an earlier load out of the table that is read now.
        if constexpr (TransferFunction::IsReading())
            m_TOS.clear();
        transfer.Transfer(m_TOS, "m_TOS");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar)
template void Avatar::Transfer(StreamReadTransferSwapped& transfer);
// The body of Transfer is in this source file and not in the header, so the kinds used elsewhere
// must be instantiated here to link.
template void Avatar::Transfer(StreamWriteTransferSwapped& transfer);
template void Avatar::Transfer(StreamReadTransfer& transfer);
template void Avatar::Transfer(StreamWriteTransfer& transfer);
template void Avatar::Transfer(TypeTreeReadTransfer& transfer);
template void Avatar::Transfer(TypeTreeBuildTransfer& transfer);

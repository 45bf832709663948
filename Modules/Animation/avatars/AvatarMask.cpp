// AvatarMask: class record, body parts and their human pose bits, transform entries, the two
// runtime masks and the stored form.
#include "Modules/Animation/avatars/AvatarMask.h"

#include "Modules/Animation/clips/Motion.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformPaths.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

namespace
{
    Object* ProduceAvatarMask(MemLabel label, ObjectCreationMode mode)
    {
        // The block is raw memory, so the object is built in it by placement new; a null block
        // skips the constructor and the caller gets null.
        void* memory = KavriMallocAligned(sizeof(AvatarMask), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) AvatarMask(label, mode) : nullptr;
    }

    // Registration happens as a side effect of initialising this constant, at static
    // initialisation; nothing reads the value in this file.
    const bool s_AvatarMaskFunctions = SetEngineClassFunctions(kTypeRecordAvatarMask, ProduceAvatarMask, sizeof(AvatarMask), AvatarMask::InitializeClass);

    // The human pose bits of each body part: up to two runs [first, last].
    struct BodyPartBits
    {
        // Both ends are inclusive. A run starting at -1 is unused: the loop in SetBits demands bit
        // >= 0 and so never enters it.
        int first0, last0, first1, last1;
    };
    // The row number is the body part index, so rows must not be reordered. Together the runs
    // cover bits 0 to 82 exactly once, which makes a mask with all parts on come out without gaps.
    const BodyPartBits kBodyPartBits[AvatarMask::kBodyPartCount] = {
        {0, 0, -1, -1},
        {1, 9, 62, 64},
        {10, 21, 65, 66},
        {22, 29, 67, 70},
        {30, 37, 71, 74},
        {38, 46, 75, 78},
        {47, 55, 79, 82},
        {60, 60, -1, -1},
        {61, 61, -1, -1},
        {56, 56, -1, -1},
        {57, 57, -1, -1},
        {58, 58, -1, -1},
        {59, 59, -1, -1},
    };

    void SetBits(HumanPoseMask& mask, int first, int last)
    {
        for (int bit = first; bit >= 0 && bit <= last; ++bit)
        {
            // A run may cross a word border, so the word is chosen again for each bit. The run 62
            // to 64 sets bits 30 and 31 of word1, then bit 0 of word2.
            uint32_t& word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
            word |= 1u << (bit % 32);
        }
    }

    void ReportInvalidBodyPart()
    {
        ReportLogEntry("Invalid BodyPart Index", 0, __FILE__, __LINE__, kLogModeError);
    }
}

const TypeRecord* AvatarMask::GetTypeRecord()
{
    return &kTypeRecordAvatarMask;
}

void AvatarMask::InitializeClass()
{
    kTypeRecordAvatarMask.module = "Animation";
    RegisterFieldRenames();
}

void AvatarMask::RegisterFieldRenames()
{
    // The last argument of these calls is the name that a Transfer function passes for the field,
    // so renaming a field there means changing it here too.
    RegisterFieldRename("AvatarMask", "elements", "m_Elements");
    RegisterFieldRename("TransformMaskElement", "path", "m_Path");
    RegisterFieldRename("TransformMaskElement", "weight", "m_Weight");
}

AvatarMask::AvatarMask(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
    , m_Elements(label)
    , m_Mask(label)
    , m_UserList(this, kMemDynamicArray)
{
    // The accessors index m_Mask after checking only against kBodyPartCount, so the list must hold
    // 13 words from construction on.
    m_Mask.resize_initialized(kBodyPartCount, 1u);
}

AvatarMask::~AvatarMask()
{
    // An object can be destroyed without CleanupBeforeDestroy having run, as a mask on the stack
    // is, so the links are dropped here as well.
    m_UserList.Clear();
}

void AvatarMask::CleanupBeforeDestroy()
{
    m_UserList.Clear();
    NamedObject::CleanupBeforeDestroy();
}

void AvatarMask::OnLoaded()
{
    // Transfer writes the fields directly and tells nobody, so users learn of loaded data here.
    NotifyUsers();
}

void AvatarMask::Reset()
{
    NamedObject::Reset();
    // Growing keeps the words already present, so the list is emptied first; otherwise parts that
    // were off would stay off.
    m_Mask.resize_uninitialized(0);
    m_Mask.resize_initialized(kBodyPartCount, 1u);
    m_Elements.clear_dealloc();
}

void AvatarMask::NotifyUsers()
{
    m_UserList.NotifyAll(kDidModifyMotionMessage, nullptr);
}

void AvatarMask::LinkUser(BackReferenceList& userList)
{
    BackReferenceList::LinkMutual(userList, m_UserList);
}

bool AvatarMask::GetBodyPartActive(uint32_t index) const
{
    // The index is unsigned, so a -1 passed by a caller arrives as 4294967295 and this single
    // comparison rejects it too.
    if (index >= kBodyPartCount)
    {
        ReportInvalidBodyPart();
        return false;
    }
    return m_Mask[index] != 0;
}

void AvatarMask::SetBodyPartActive(uint32_t index, bool active)
{
    if (index >= kBodyPartCount)
    {
        ReportInvalidBodyPart();
        return;
    }
    // Loaded data may hold a word other than 0 and 1, which reads as on. Switching such a part on
    // rewrites it to 1 and counts as a change.
    const uint32_t word = active ? 1u : 0u;
    if (m_Mask[index] == word)
        return;
    m_Mask[index] = word;
    NotifyUsers();
}

bool AvatarMask::HasFeetIK() const
{
    // Indexes directly, relying on the 13 words that the constructor, Reset and Transfer maintain.
    // Both parts must be on.
    return m_Mask[9] != 0 && m_Mask[10] != 0;
}

void AvatarMask::SetTransformCount(int32_t count)
{
    // The clamp comes before the cast, since -4 cast to size_t would ask for an enormous array.
    const size_t wanted = count < 0 ? 0 : size_t(count);
    if (wanted == m_Elements.size())
        return;
    m_Elements.resize_initialized(wanted);
    NotifyUsers();
}

bool AvatarMask::CheckTransformIndex(int32_t index) const
{
    // The sign is tested first because a negative index would turn into a huge size_t in the
    // second comparison.
    if (index >= 0 && size_t(index) < m_Elements.size())
        return true;
    ReportLogEntry("Invalid Transform Index", 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

EngineString AvatarMask::GetTransformPath(int32_t index) const
{
    if (!CheckTransformIndex(index))
        return EngineString(kMemString);
    return m_Elements[size_t(index)].m_Path;
}

void AvatarMask::SetTransformPath(int32_t index, const char* path)
{
    if (!CheckTransformIndex(index))
        return;
    // Null is taken as empty text, so strlen, memcmp and Assign get a valid pointer.
    const char* text = path != nullptr ? path : "";
    EngineString& stored = m_Elements[size_t(index)].m_Path;
    const size_t length = std::strlen(text);
    if (length == stored.size() && std::memcmp(stored.c_str(), text, length) == 0)
        return;
    stored.Assign(text, length);
    NotifyUsers();
}

float AvatarMask::GetTransformWeight(int32_t index) const
{
    return CheckTransformIndex(index) ? m_Elements[size_t(index)].m_Weight : 0.0f;
}

void AvatarMask::SetTransformWeight(int32_t index, float weight)
{
    if (!CheckTransformIndex(index))
        return;
    // The comparison is exact, without a tolerance, so even a tiny difference is stored and
    // reported.
    if (m_Elements[size_t(index)].m_Weight == weight)
        return;
    m_Elements[size_t(index)].m_Weight = weight;
    NotifyUsers();
}

void AvatarMask::AddTransformPathRecursive(Transform& transform, const EngineString& parentPath, bool recursive)
{
    // An empty parent path means either the outermost call or a parent that is the root, and the
    // path is then built from the hierarchy. This keeps a leading slash off the root's children:
    // "", then "Hips", then "Hips/Spine".
    EngineString path(kMemString);
    if (parentPath.empty())
        path = BuildTransformPath(&transform, transform.GetRoot());
    else
    {
        path = parentPath;
        path.Append("/");
        path.Append(transform.GetName());
    }
    // The recursion below appends to the same array, which may move its entries. This reference is
    // therefore finished with before it, and the children receive the local path rather than
    // element.m_Path.
    TransformMaskElement& element = m_Elements.emplace_back();
    element.m_Path = path;
    element.m_Weight = 1.0f;
    if (!recursive)
        return;
    // The children's list may not move while we append, but copy it: a user could reparent.
    const dynamic_array<Transform*> children(transform.GetChildren());
    for (Transform* child : children)
    {
        if (child != nullptr)
            AddTransformPathRecursive(*child, path, true);
    }
}

void AvatarMask::AddTransformPath(Transform& transform, bool recursive)
{
    // The recursive helper stays silent so that a whole subtree produces one message.
    AddTransformPathRecursive(transform, EngineString(kMemString), recursive);
    NotifyUsers();
}

void AvatarMask::RemoveTransformPath(Transform& transform, bool recursive)
{
    const EngineString prefix = BuildTransformPath(&transform, transform.GetRoot());
    size_t kept = 0;
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        const EngineString& path = m_Elements[i].m_Path;
        // The size test must come first, as it stops memcmp from reading past a path shorter than
        // the prefix.
        const bool matches = recursive ? path.size() >= prefix.size() && std::memcmp(path.c_str(), prefix.c_str(), prefix.size()) == 0
                                       : path.size() == prefix.size() && std::memcmp(path.c_str(), prefix.c_str(), prefix.size()) == 0;
        if (matches)
            continue;
        // Survivors slide down over removed entries and keep their order. Since kept never exceeds
        // i, the target slot has already been examined; the check avoids moving an entry onto
        // itself.
        if (kept != i)
            m_Elements[kept] = static_cast<TransformMaskElement&&>(m_Elements[i]);
        ++kept;
    }
    m_Elements.resize_initialized(kept);
    NotifyUsers();
}

HumanPoseMask AvatarMask::GetHumanPoseMask() const
{
    HumanPoseMask mask;
    // The second bound matters for a list shorter than 13; words beyond 13, which loading does not
    // trim, are ignored.
    for (uint32_t part = 0; part < kBodyPartCount && part < m_Mask.size(); ++part)
    {
        if (m_Mask[part] == 0)
            continue;
        SetBits(mask, kBodyPartBits[part].first0, kBodyPartBits[part].last0);
        SetBits(mask, kBodyPartBits[part].first1, kBodyPartBits[part].last1);
    }
    return mask;
}

SkeletonMask* AvatarMask::CreateSkeletonMask(AnimationAllocator& allocator) const
{
    if (m_Elements.empty())
        return nullptr;
    dynamic_array<SkeletonMaskElement> elements(kMemTempAlloc);
    elements.resize_uninitialized(m_Elements.size());
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        elements[i].m_PathHash = ComputeCRC32(m_Elements[i].m_Path.c_str(), m_Elements[i].m_Path.size());
        elements[i].m_Weight = m_Elements[i].m_Weight;
    }
    // The leading :: is needed because the member of the same name hides the free function.
    return ::CreateSkeletonMask(uint32_t(elements.size()), elements.data(), allocator);
}

template<class TransferFunction>
void AvatarMask::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The order of these calls is the order in the stored stream: the base class data, the part
    // words, then the entries. Swapping them makes existing data unreadable as a plain stream.
    transfer.Transfer(m_Mask, "m_Mask");
    transfer.Transfer(m_Elements, "m_Elements");
    if constexpr (TransferFunction::IsReading())
    {
        // Every accessor reads 13 words: parts missing from shorter data are on, as Reset leaves
        // them.
        if (m_Mask.size() < kBodyPartCount)
            m_Mask.resize_initialized(kBodyPartCount, 1u);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AvatarMask)
template void AvatarMask::Transfer(StreamReadTransferSwapped& transfer);
// The template's body is visible only in this .cpp, so a transfer type used from elsewhere needs
// its own instantiation here or the program fails to link.
template void AvatarMask::Transfer(StreamWriteTransferSwapped& transfer);
template void AvatarMask::Transfer(StreamReadTransfer& transfer);
template void AvatarMask::Transfer(StreamWriteTransfer& transfer);
template void AvatarMask::Transfer(TypeTreeReadTransfer& transfer);
template void AvatarMask::Transfer(TypeTreeBuildTransfer& transfer);

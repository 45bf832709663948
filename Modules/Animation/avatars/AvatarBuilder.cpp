// The avatar builder.
#include "Modules/Animation/avatars/AvatarBuilder.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanHands.h"
#include "Modules/Animation/runtime/HumanSetup.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformPaths.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Builds an avatar constant from a game object's transform hierarchy and a human description.
// BuildAvatar checks the description, collects the transforms into a list of records, validates
// them, and then has BuildAvatarConstant turn the list into skeletons, poses and, for a human
// avatar, the human part. The position of a record in that list is also its node index in the
// avatar skeleton, and a parent is listed before its children; much of the code leans on both
// rules. Names link the description to the transforms, while path hashes link one skeleton to
// another. The work happens in a temporary arena, and Avatar::SetAsset copies the result out of
// it. CheckPoseErrors is a separate comparison of the finished constant's poses.
constexpr int32_t kBuilderBodyBoneCount = 25;
constexpr int32_t kFingerBoneCount = 15;
// 25 body bones plus 15 finger bones for each of the two hands: 25 + 2 * 15 = 55.
constexpr int32_t kBuilderAllBoneCount = 55;
constexpr uint32_t kBuildBlockSize = 30720;

// A null transform, or one without a game object, gives an empty name instead of failing.
EngineString NameOf(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return EngineString(gameObject != nullptr ? gameObject->GetName() : "", kMemString);
}

// An empty filter accepts everything. Asking for skeleton names with an empty description skeleton
// therefore collects the whole tree.
bool FilterAccepts(const dynamic_array<EngineString>& filter, const EngineString& name)
{
    if (filter.empty())
        return true;
    for (const EngineString& entry : filter)
        if (SameName(entry, name))
            return true;
    return false;
}

// Compares pointers and not names, so equally named transforms stay apart. A null parent, or one
// the filter left out, gives -1, which serves directly as the parent index of a root node.
int32_t IndexOfTransform(const NamedTransformList& list, const Transform* transform)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].m_Transform == transform)
            return int32_t(i);
    return -1;
}

uint32_t CRC32Of(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}

// "Hips/Spine" gives "Spine"; a path without a slash is returned whole. The result points into the
// path's own storage, so it is good just as long as the path is unchanged.
const char* LastPathComponent(const EngineString& path)
{
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    return slash != nullptr ? slash + 1 : text;
}

float4 ToFloat4(const Quaternionf& q)
{
    return float4{q.x, q.y, q.z, q.w};
}

void SetXform(xform& x, const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    x.t = float3{t.x, t.y, t.z, 0.0f};
    x.q = ToFloat4(q);
    x.s = float3{s.x, s.y, s.z, 0.0f};
}

EngineString HumanBoneNameAt(int32_t bone)
{
    return HumanTrait::BoneName(bone);
}

// human stays null until BuildHumanConstant has run to its end, so an early return there means an
// avatar without a human part.
struct HumanBuildResult
{
    Human* human = nullptr;
};

// Works in stages: give list records their human bone numbers, keep the nodes on chains up to the
// hips, copy those into a smaller human skeleton, set up its axes from the global pose, then apply
// the description's limits. avatarWorkPose is scratch space. The three index arrays run parallel
// to the list and hold a bone number or -1.
void BuildHumanConstant(const NamedTransformList& list, const HumanDescription& description, const Skeleton& avatarSkeleton,
    const SkeletonPose& skeletonPose, SkeletonPose& avatarWorkPose, BlobAllocator& allocator, HumanBuildResult& result)
{
    const int32_t n = int32_t(list.size());
    dynamic_array<int32_t> bodyIndex(kMemTempAlloc), leftIndex(kMemTempAlloc), rightIndex(kMemTempAlloc);
    bodyIndex.resize_initialized(size_t(n), -1);
    leftIndex.resize_initialized(size_t(n), -1);
    rightIndex.resize_initialized(size_t(n), -1);
    const HumanBoneMapping* first = description.m_Human.data();
    const HumanBoneMapping* last = first + description.m_Human.size();

    // Maps human name to transform name to list records. If bone 1 is mapped to a transform at
    // record 4, index[4] becomes 1. Duplicate names match several records; the strays are removed
    // by the chain check further down. Returns the number of records matched.
    auto assign = [&](dynamic_array<int32_t>& index, int32_t bone, const EngineString& humanName) {
        int32_t matched = 0;
        const HumanBoneMapping* found = FindHumanBoneByHumanName(first, last, humanName);
        if (found == last)
            return 0;
        for (int32_t j = 0; j < n; ++j)
        {
            if (SameName(list[size_t(j)].m_Name, found->m_BoneName))
            {
                index[size_t(j)] = bone;
                ++matched;
            }
        }
        return matched;
    };
    for (int32_t i = 0; i < kBuilderBodyBoneCount; ++i)
        assign(bodyIndex, i, HumanTrait::GetBodyBoneName(i));
    int32_t leftMatches = 0, rightMatches = 0;
    for (int32_t f = 0; f < kFingerBoneCount; ++f)
        leftMatches += assign(leftIndex, f, HumanTrait::GetFingerBoneName(f, true));
    for (int32_t f = 0; f < kFingerBoneCount; ++f)
        rightMatches += assign(rightIndex, f, HumanTrait::GetFingerBoneName(f, false));
    const bool hasLeft = leftMatches > 0;
    const bool hasRight = rightMatches > 0;

    int32_t bodyCount = 0, leftCount = 0, rightCount = 0, hips = -1;
    for (int32_t j = 0; j < n; ++j)
    {
        // The comparisons add 0 or 1. The three counts together later give the number of axes to
        // allocate.
        bodyCount += bodyIndex[size_t(j)] >= 0;
        leftCount += leftIndex[size_t(j)] >= 0;
        rightCount += rightIndex[size_t(j)] >= 0;
        if (bodyIndex[size_t(j)] == 0)
            hips = j;
    }
    // Without hips there is no top for the human skeleton. The result stays null and the avatar is
    // built without a human part.
    if (hips < 0)
        return;

    // Records whose chain does not reach the hips (a duplicate name elsewhere in the hierarchy)
    // get no human index rather than a chain that runs off the skeleton.
    dynamic_array<uint8_t> marks(kMemTempAlloc);
    marks.resize_initialized(size_t(n), 0);
    for (int32_t j = 0; j < n; ++j)
    {
        if (bodyIndex[size_t(j)] < 0 && leftIndex[size_t(j)] < 0 && rightIndex[size_t(j)] < 0)
            continue;
        // Marks the record and what lies between it and the hips, including transforms that are
        // not human bones. In a chain Hips, Twist, Leg, marking Leg also keeps Twist, so the human
        // skeleton has no gaps.
        if (!AvatarBuilder::MarkChainToAncestor(avatarSkeleton, marks, j, hips))
        {
            // The counts have to follow the indices, because the axes array is sized from them.
            bodyCount -= bodyIndex[size_t(j)] >= 0;
            leftCount -= leftIndex[size_t(j)] >= 0;
            rightCount -= rightIndex[size_t(j)] >= 0;
            bodyIndex[size_t(j)] = leftIndex[size_t(j)] = rightIndex[size_t(j)] = -1;
        }
    }
    // A failed chain may have marked part of another record's chain: keep only nodes whose own
    // chain reaches the hips.
    for (int32_t j = 0; j < n; ++j)
    {
        if (marks[size_t(j)] == 0)
            continue;
        // The walk ends at the hips or at -1 above a root. Marks are cleared without touching the
        // parent links, so the order in which records are tested does not matter.
        int32_t node = j;
        while (node >= 0 && node != hips)
            node = avatarSkeleton.m_Node[size_t(node)].m_ParentId;
        if (node != hips)
            marks[size_t(j)] = 0;
    }
    int32_t markedCount = 0;
    for (uint8_t mark : marks)
        markedCount += mark != 0;

    // One node more than was marked, since node 0 is kept for the hips' parent. Hips, Twist and
    // Leg with just Hips and Leg mapped give 4 nodes and 2 axes.
    Skeleton* humanSkeleton = CreateSkeleton(uint32_t(markedCount + 1), uint32_t(bodyCount + leftCount + rightCount), allocator);
    const int32_t hipsParent = avatarSkeleton.m_Node[size_t(hips)].m_ParentId;
    // A hips without a listed parent gets the ID 0 for node 0.
    humanSkeleton->m_ID[0] = hipsParent >= 0 ? avatarSkeleton.m_ID[size_t(hipsParent)] : 0;
    humanSkeleton->m_Node[0].m_ParentId = -1;
    humanSkeleton->m_Node[0].m_AxesId = -1;
    int32_t next = 1, axes = 0;
    for (int32_t j = 0; j < n; ++j)
    {
        if (marks[size_t(j)] == 0)
            continue;
        // IDs are filled in list order, where a parent precedes its children. The parent's ID is
        // thus already present when the lookup two lines down searches for it.
        humanSkeleton->m_ID[size_t(next)] = avatarSkeleton.m_ID[size_t(j)];
        const int32_t parent = avatarSkeleton.m_Node[size_t(j)].m_ParentId;
        humanSkeleton->m_Node[size_t(next)].m_ParentId = parent >= 0 ? FindIDInOffsetArray(*humanSkeleton, avatarSkeleton.m_ID[size_t(parent)]) : -1;
        const bool human = bodyIndex[size_t(j)] >= 0 || leftIndex[size_t(j)] >= 0 || rightIndex[size_t(j)] >= 0;
        // Axes are numbered in list order and go to human bones alone. Nodes in between get -1,
        // which later code has to test before it indexes the axes array.
        humanSkeleton->m_Node[size_t(next)].m_AxesId = human ? axes++ : -1;
        ++next;
    }
    // Parents were looked up among the ids filled so far; node 0 (the hips' parent) is one of them.
    SkeletonPose* humanPose = AllocateSkeletonPose(*humanSkeleton, allocator);
    // Scratch for the setup calls below; it is not attached to the human.
    SkeletonPose* globalPose = AllocateSkeletonPose(*humanSkeleton, allocator);
    Human* human = CreateHuman(humanSkeleton, humanPose, 0, 0, allocator);
    if (human == nullptr)
        return;
    Hand* leftHand = hasLeft ? CreateHand(allocator) : nullptr;
    Hand* rightHand = hasRight ? CreateHand(allocator) : nullptr;
    if (leftHand != nullptr)
        human->m_LeftHand.Set(leftHand);
    if (rightHand != nullptr)
        human->m_RightHand.Set(rightHand);
    // The flags follow the pointers and not hasLeft or hasRight, so a hand that could not be
    // allocated is also marked as absent.
    human->m_HasLeftHand = leftHand != nullptr;
    human->m_HasRightHand = rightHand != nullptr;
    for (int32_t j = 0; j < n; ++j)
    {
        // Converts from record index to human skeleton node through the path hash. Records that
        // kept a bone number are on a marked chain, so their ID is in the human skeleton.
        const int32_t node = FindIDInOffsetArray(*humanSkeleton, avatarSkeleton.m_ID[size_t(j)]);
        if (bodyIndex[size_t(j)] >= 0)
            human->m_HumanBoneIndex[bodyIndex[size_t(j)]] = node;
        if (leftIndex[size_t(j)] >= 0 && leftHand != nullptr)
            leftHand->m_HandBoneIndex[leftIndex[size_t(j)]] = node;
        if (rightIndex[size_t(j)] >= 0 && rightHand != nullptr)
            rightHand->m_HandBoneIndex[rightIndex[size_t(j)]] = node;
    }
    human->m_ArmTwist = description.m_ArmTwist;
    human->m_ForeArmTwist = description.m_ForeArmTwist;
    human->m_UpperLegTwist = description.m_UpperLegTwist;
    human->m_LegTwist = description.m_LegTwist;
    human->m_ArmStretch = description.m_ArmStretch;
    human->m_LegStretch = description.m_LegStretch;
    human->m_FeetSpacing = description.m_FeetSpacing;
    human->m_HasTDoF = description.m_HasTranslationDoF;

    // Local transforms are first accumulated over the full avatar skeleton and then picked out by
    // ID. Doing it the other way round would lose the transforms of ancestors that the human
    // skeleton leaves out.
    PoseLocalToGlobal(avatarSkeleton, skeletonPose, avatarWorkPose);
    PoseCopyByID(avatarSkeleton, avatarWorkPose, *humanSkeleton, *globalPose);
    // Comes after the copy, which can fill node 0 from the hips' parent.
    globalPose->m_X[0] = xform();
    globalPose->m_X[0].s.w = 1.0f;
    globalPose->m_X[0].t.w = 0.0f;
    FoldMissingBoneMasses(*human);
    // The setup calls take the bone indices and the global pose as input, so both must be complete
    // by now.
    HumanSetup(*human, *globalPose);
    HumanSetupColliders(*human, *globalPose);
    if (leftHand != nullptr)
        SetupHandAxes(leftHand->m_HandBoneIndex, *globalPose, *humanSkeleton, true);
    if (rightHand != nullptr)
        SetupHandAxes(rightHand->m_HandBoneIndex, *globalPose, *humanSkeleton, false);

    // Limits in radians (pi/180 in single precision) where the description marks them modified.
    const float degrees = 3.14159265358979f / 180.0f;
    // Runs after the setup, so the description's values replace the limits found in the axes. A
    // limit of 90 degrees is stored as about 1.5708. Bones that are not described, not marked as
    // modified or not in the skeleton keep what they have.
    auto applyLimit = [&](const EngineString& humanName, int32_t node) {
        const HumanBoneMapping* bone = FindHumanBoneByHumanName(first, last, humanName);
        if (bone == last || !bone->m_Limit.m_Modified || node < 0)
            return;
        const int32_t axesId = humanSkeleton->m_Node[size_t(node)].m_AxesId;
        // Guards the array access: nodes that are not human bones carry -1.
        if (axesId < 0 || uint32_t(axesId) >= humanSkeleton->m_AxesCount)
            return;
        Axes& a = humanSkeleton->m_AxesArray[size_t(axesId)];
        a.m_Limit.m_Min = float3{bone->m_Limit.m_Min.x * degrees, bone->m_Limit.m_Min.y * degrees, bone->m_Limit.m_Min.z * degrees, 0.0f};
        a.m_Limit.m_Max = float3{bone->m_Limit.m_Max.x * degrees, bone->m_Limit.m_Max.y * degrees, bone->m_Limit.m_Max.z * degrees, 0.0f};
    };
    for (int32_t i = 0; i < kBuilderBodyBoneCount; ++i)
        applyLimit(HumanTrait::GetBodyBoneName(i), human->m_HumanBoneIndex[i]);
    if (leftHand != nullptr)
        for (int32_t f = 0; f < kFingerBoneCount; ++f)
            applyLimit(HumanTrait::GetFingerBoneName(f, true), leftHand->m_HandBoneIndex[f]);
    if (rightHand != nullptr)
        for (int32_t f = 0; f < kFingerBoneCount; ++f)
            applyLimit(HumanTrait::GetFingerBoneName(f, false), rightHand->m_HandBoneIndex[f]);
    result.human = human;
}
}

// Compares length first and then bytes, so case matters: "Hips" and "hips" differ. Two empty names
// count as equal.
bool SameName(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Returns the first match, or last when there is none. Taking a range lets the duplicate checks
// search just the entries behind the current one.
const HumanBoneMapping* FindHumanBoneByHumanName(const HumanBoneMapping* first, const HumanBoneMapping* last, const EngineString& name)
{
    for (; first != last; ++first)
        if (SameName(first->m_HumanName, name))
            return first;
    return last;
}

const HumanBoneMapping* FindHumanBoneByBoneName(const HumanBoneMapping* first, const HumanBoneMapping* last, const EngineString& name)
{
    for (; first != last; ++first)
        if (SameName(first->m_BoneName, name))
            return first;
    return last;
}

// Here too last means not found, and with duplicate names the earliest record wins, which is the
// one nearest the front of the depth-first list.
const NamedTransform* FindNamedTransform(const NamedTransform* first, const NamedTransform* last, const EngineString& name)
{
    for (; first != last; ++first)
        if (SameName(first->m_Name, name))
            return first;
    return last;
}

namespace AvatarBuilder
{
// Looks at the description alone, with no transforms involved: required bones must be present, a
// human bone may not appear twice, and neither may a transform. error is written just before a
// false return and is otherwise left untouched.
bool CheckHumanDescription(const HumanDescription& description, EngineString& error)
{
    const HumanBoneMapping* first = description.m_Human.data();
    const HumanBoneMapping* last = first + description.m_Human.size();
    for (int32_t bone = 0; bone < kBuilderBodyBoneCount; ++bone)
    {
        if (!HumanTrait::RequiredBone(bone))
            continue;
        const EngineString name = HumanTrait::GetBodyBoneName(bone);
        // An entry for the bone is enough here. Whether the transform it names exists is tested
        // later by CheckHumanTransforms.
        if (FindHumanBoneByHumanName(first, last, name) == last)
        {
            error = Format("Required human bone '%s' not found", name.c_str());
            return false;
        }
    }
    for (const HumanBoneMapping* j = first; j != last; ++j)
    {
        if (j->m_BoneName.empty())
            continue;
        // Starting at j + 1 compares a pair once and keeps an entry from matching itself.
        const HumanBoneMapping* match = FindHumanBoneByHumanName(j + 1, last, j->m_HumanName);
        if (match != last)
        {
            error = Format("Found duplicate human bone '%s' with transform '%s' and '%s'", j->m_HumanName.c_str(), match->m_BoneName.c_str(), j->m_BoneName.c_str());
            return false;
        }
    }
    for (const HumanBoneMapping* k = first; k != last; ++k)
    {
        if (k->m_BoneName.empty())
            continue;
        // The reverse of the loop above: one transform may not serve two human bones. Entries
        // without a transform name are skipped, as several of them would look like duplicates of
        // one another.
        const HumanBoneMapping* match = FindHumanBoneByBoneName(k + 1, last, k->m_BoneName);
        if (match != last)
        {
            error = Format("Found duplicate transform '%s' for human bone '%s' and '%s'", k->m_BoneName.c_str(), match->m_HumanName.c_str(), k->m_HumanName.c_str());
            return false;
        }
    }
    return true;
}

// Adds the transform before its children, which gives the parent-first order that the skeleton
// code depends on. A transform rejected by the filter is left out, but its children are still
// visited and their paths still contain its name.
void CollectTransformTree(Transform& transform, EngineString& path, NamedTransformList& list, const dynamic_array<EngineString>& filter)
{
    const EngineString name = NameOf(&transform);
    if (FilterAccepts(filter, name))
    {
        NamedTransform& record = list.push_back(NamedTransform());
        record.m_Name = name;
        record.m_Path = path;
        record.m_Transform = &transform;
    }
    for (Transform* child : transform.GetChildren())
    {
        const size_t length = path.size();
        // One buffer is shared by the whole recursion: the child's name is appended, and the
        // resize below cuts it off again. At "Hips", of length 4, the child is visited as
        // "Hips/Spine" and the path then returns to 4 characters for the next child.
        AppendTransformPathComponent(path, NameOf(child).c_str());
        CollectTransformTree(*child, path, list, filter);
        path.resize(length);
    }
}

void CollectTransformsBelow(Transform& transform, NamedTransformList& list, const dynamic_array<EngineString>& filter)
{
    // Paths are relative to the top of the hierarchy even when the walk starts lower down, so a
    // transform gets the same path whichever start is used.
    EngineString path = BuildTransformPath(&transform, transform.GetRoot());
    CollectTransformTree(transform, path, list, filter);
}

void CollectAncestors(Transform& transform, NamedTransformList& list, const dynamic_array<EngineString>& filter, bool includeSelf)
{
    // The chain is gathered from the bottom up and then read backwards, so the records are added
    // from the root down, parent first like in the other collectors.
    dynamic_array<Transform*> chain(kMemTempAlloc);
    for (Transform* at = includeSelf ? &transform : transform.GetParent(); at != nullptr; at = at->GetParent())
        chain.push_back(at);
    Transform* root = transform.GetRoot();
    // Testing before the decrement lets an unsigned index stop at 0 without wrapping round.
    for (size_t i = chain.size(); i-- > 0;)
    {
        const EngineString name = NameOf(chain[i]);
        if (!FilterAccepts(filter, name))
            continue;
        NamedTransform& record = list.push_back(NamedTransform());
        record.m_Name = name;
        record.m_Path = BuildTransformPath(chain[i], root);
        record.m_Transform = chain[i];
    }
}

// The index counts from first and not from the start of the list. A caller that passes begin() + 1
// must add 1 to it.
int32_t FindTransformIndexByName(const NamedTransform* first, const NamedTransform* last, const EngineString& name)
{
    const NamedTransform* found = FindNamedTransform(first, last, name);
    return found != last ? int32_t(found - first) : -1;
}

Transform* FindTransformByName(const EngineString& name, const NamedTransformList& list)
{
    const NamedTransform* found = FindNamedTransform(list.begin(), list.end(), name);
    return found != list.end() ? found->m_Transform : nullptr;
}

// Goes from bone number to human name, from there to the transform name in the description, and
// then to the listed transform. A bone out of range, one that is not described and one whose
// transform is not listed all give null.
Transform* GetHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& list)
{
    if (bone < 0 || bone >= kBuilderAllBoneCount)
        return nullptr;
    const HumanBoneMapping* first = description.m_Human.data();
    const HumanBoneMapping* last = first + description.m_Human.size();
    const HumanBoneMapping* found = FindHumanBoneByHumanName(first, last, HumanBoneNameAt(bone));
    if (found == last)
        return nullptr;
    return FindTransformByName(found->m_BoneName, list);
}

void RemoveUnusedTransforms(NamedTransformList& list, const HumanDescription& description)
{
    const HumanBoneMapping* first = description.m_Human.data();
    const HumanBoneMapping* last = first + description.m_Human.size();
    // Goes from the end because children are listed behind their parents: the fate of a child is
    // settled before its parent is looked at. Erasing record i shifts just the records already
    // handled.
    for (size_t i = list.size(); i-- > 0;)
    {
        bool childKept = false;
        for (Transform* child : list[i].m_Transform->GetChildren())
        {
            const EngineString childName = NameOf(child);
            // A parent stays as long as one of its children is still listed, mapped or not. In
            // Hips, Twist, Hand with Hand mapped, Twist is kept for Hand's sake. The search can
            // start at i since children come later.
            if (FindNamedTransform(list.begin() + i, list.end(), childName) != list.end())
            {
                childKept = true;
                break;
            }
        }
        if (childKept)
            continue;
        // With no child left, a transform stays only if the description maps it to a human bone.
        // Unmapped tips go first, and then their parents in turn.
        if (FindHumanBoneByBoneName(first, last, list[i].m_Name) == last)
            list.erase(list.begin() + i, list.begin() + i + 1);
    }
}

// Tests the description against the collected transforms in order: mapped body bones exist, the
// hips have a listed parent, bones sit below their nearest required ancestor, and the parents of
// listed transforms are listed too. The first failure ends the check with its message.
bool CheckHumanTransforms(const HumanDescription& description, const NamedTransformList& list, Transform& root, EngineString& error)
{
    const HumanBoneMapping* first = description.m_Human.data();
    const HumanBoneMapping* last = first + description.m_Human.size();
    for (int32_t bone = 0; bone < kBuilderBodyBoneCount; ++bone)
    {
        const EngineString name = HumanTrait::GetBodyBoneName(bone);
        const HumanBoneMapping* entry = FindHumanBoneByHumanName(first, last, name);
        // A body bone without an entry is accepted here; the required ones were checked before. An
        // entry that names a transform missing from the list is an error.
        if (entry != last && FindNamedTransform(list.begin(), list.end(), entry->m_BoneName) == list.end())
        {
            error = Format("Transform '%s' for human bone '%s' not found", entry->m_BoneName.c_str(), name.c_str());
            return false;
        }
    }
    if (Transform* hips = GetHumanBoneTransform(0, description, list))
    {
        // The human skeleton reserves its node 0 for the hips' parent, so the hips may not be the
        // top transform and the parent has to be in the list.
        Transform* parent = hips->GetParent();
        if (parent == nullptr)
        {
            error = Format("Hips bone '%s' must have a parent", NameOf(hips).c_str());
            return false;
        }
        if (FindNamedTransform(list.begin(), list.end(), NameOf(parent)) == list.end())
        {
            error = Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton", NameOf(parent).c_str());
            return false;
        }
    }
    for (int32_t bone = 0; bone < kBuilderAllBoneCount; ++bone)
    {
        Transform* transform = GetHumanBoneTransform(bone, description, list);
        if (transform == nullptr)
            continue;
        int32_t ancestor = HumanTrait::GetParentBone(bone);
        // Optional bones can be missing from a rig, so the walk passes over them to the nearest
        // bone that must be there. A bone with no such ancestor has nothing to be checked against.
        while (ancestor >= 0 && !HumanTrait::RequiredBone(ancestor))
            ancestor = HumanTrait::GetParentBone(ancestor);
        if (ancestor < 0)
            continue;
        Transform* ancestorTransform = GetHumanBoneTransform(ancestor, description, list);
        if (ancestorTransform != nullptr && ancestorTransform != transform && !Transform::IsChildOf(transform, ancestorTransform))
        {
            error = Format("Transform '%s' is not an ancestor of '%s'", NameOf(ancestorTransform).c_str(), NameOf(transform).c_str());
            return false;
        }
    }
    for (const NamedTransform& record : list)
    {
        Transform* parent = record.m_Transform->GetParent();
        // The root and its direct children are exempt, so the root itself may be left out by the
        // filter. For others an unlisted parent would give a node the parent index -1 and split
        // the skeleton.
        if (record.m_Transform == &root || parent == &root || parent == nullptr)
            continue;
        if (IndexOfTransform(list, parent) < 0)
        {
            error = Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton", record.m_Name.c_str(), NameOf(parent).c_str());
            return false;
        }
    }
    if (description.m_CheckSkeletonParents)
        return CheckSkeletonParents(description, list, root, error);
    return true;
}

bool CheckSkeletonParents(const HumanDescription& description, const NamedTransformList& list, Transform&, EngineString& error)
{
    for (const NamedTransform& record : list)
    {
        Transform* parent = record.m_Transform->GetParent();
        if (parent == nullptr)
            continue;
        // Stays null when no entry has the record's name. When one is found the skeleton has at
        // least one entry, which makes the access to element 0 below valid.
        const SkeletonBone* bone = nullptr;
        for (const SkeletonBone& candidate : description.m_Skeleton)
        {
            if (SameName(candidate.m_Name, record.m_Name))
            {
                bone = &candidate;
                break;
            }
        }
        if (bone == nullptr)
        {
            error = Format("Transform '%s' not found in HumanDescription.", record.m_Name.c_str());
            return false;
        }
        // A bone without a parent name is not compared, nor is one directly under the first entry.
        // That entry stands for the root, which may be named differently in the scene;
        // BuildAvatarConstant likewise applies it to record 0 without looking at the name.
        if (bone->m_ParentName.empty() || SameName(bone->m_ParentName, description.m_Skeleton[0].m_Name))
            continue;
        const EngineString parentName = NameOf(parent);
        if (!SameName(parentName, bone->m_ParentName))
        {
            error = Format("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead of '%s'.", record.m_Name.c_str(), parentName.c_str(),
                bone->m_ParentName.c_str());
            return false;
        }
    }
    return true;
}

// Fills transforms with what the constant is built from. humanTransforms is a second, pruned list
// that serves just the human checks, so transforms that are not part of the human still reach the
// avatar skeleton.
bool CollectAvatarTransforms(GameObject& gameObject, NamedTransformList& transforms, NamedTransformList& humanTransforms, const HumanDescription& description,
    int32_t avatarType, bool useSkeletonNames, EngineString& error)
{
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
    {
        error = "Game object has no Transform.";
        return false;
    }
    Transform* root = transform->GetRoot();
    // Paths are formed relative to the root, so the build has to begin there.
    if (root != transform)
    {
        error = Format("Transform '%s' must be the top most parent, found '%s'.", NameOf(transform).c_str(), NameOf(root).c_str());
        return false;
    }
    const dynamic_array<EngineString> noFilter(kMemTempAlloc);
    NamedTransformList everything(kMemTempAlloc);
    CollectTransformsBelow(*root, everything, noFilter);
    // Searched in the unfiltered list, so this error means that the hierarchy has no such
    // transform, and not that the filter hid it.
    if (avatarType == kAvatarTypeGeneric && !description.m_RootMotionBoneName.empty() && FindTransformByName(description.m_RootMotionBoneName, everything) == nullptr)
    {
        error = Format("Cannot find root motion transform '%s'.", description.m_RootMotionBoneName.c_str());
        return false;
    }
    dynamic_array<EngineString> filter(kMemTempAlloc);
    // Without the option the filter stays empty, and an empty filter accepts the whole hierarchy.
    if (useSkeletonNames)
        for (const SkeletonBone& bone : description.m_Skeleton)
            filter.push_back(bone.m_Name);
    CollectTransformsBelow(*root, transforms, filter);
    if (avatarType == kAvatarTypeHuman)
    {
        CollectTransformsBelow(*root, humanTransforms, filter);
        RemoveUnusedTransforms(humanTransforms, description);
        return CheckHumanTransforms(description, humanTransforms, *root, error);
    }
    return true;
}

void ReadLocalPose(SkeletonPose& pose, const NamedTransformList& list)
{
    // Pose entry i belongs to record i, so the pose must come from a skeleton built on the same
    // list. The second bound keeps a shorter pose from being overrun.
    for (size_t i = 0; i < list.size() && i < pose.m_Count; ++i)
    {
        const Transform& transform = *list[i].m_Transform;
        SetXform(pose.m_X[i], transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    }
}

// Walks up the parent links and marks the nodes it passes, both ends included. Marks are set on
// the way, so after a false return part of a chain is marked and the caller has to deal with that.
// A node that is its own ancestor marks itself and succeeds.
bool MarkChainToAncestor(const Skeleton& skeleton, dynamic_array<uint8_t>& marks, int32_t node, int32_t ancestor)
{
    int32_t at = node;
    while (at >= 0 && uint32_t(at) < skeleton.m_Count && size_t(at) < marks.size())
    {
        marks[size_t(at)] = 1;
        if (at == ancestor)
            return true;
        at = skeleton.m_Node[size_t(at)].m_ParentId;
    }
    return false;
}

void BuildAvatarConstant(Avatar& avatar, const NamedTransformList& list, const HumanDescription& description, int32_t avatarType)
{
    // The skeletons, poses and constant built here live in this local arena and vanish with it on
    // return, so nothing may keep a pointer to them afterwards.
    BlobAllocator allocator(kMemTempAlloc, kBuildBlockSize);
    AvatarStringTable tos;
    const uint32_t n = uint32_t(list.size());
    Skeleton* skeleton = CreateSkeleton(n, 0, allocator);
    for (uint32_t j = 0; j < n; ++j)
    {
        // A parent that is not in the list becomes -1, which makes the node a root.
        skeleton->m_Node[j].m_ParentId = IndexOfTransform(list, list[j].m_Transform->GetParent());
        skeleton->m_Node[j].m_AxesId = -1;
        // The node ID is the path's hash, and the same call enters the path in the table, so each
        // ID in the skeleton can be turned back into a path.
        skeleton->m_ID[j] = AddToTOS(tos, list[j].m_Path);
    }
    // defaultPose holds the scene's local transforms, skeletonPose the same with the description's
    // values laid over it, and workPose is scratch for the human build.
    SkeletonPose* defaultPose = AllocateSkeletonPose(*skeleton, allocator);
    SkeletonPose* skeletonPose = AllocateSkeletonPose(*skeleton, allocator);
    SkeletonPose* workPose = AllocateSkeletonPose(*skeleton, allocator);
    uint32_t* nameIDs = nullptr;
    if (n > 0)
    {
        nameIDs = static_cast<uint32_t*>(allocator.Allocate(n * sizeof(uint32_t), 4));
        // Hashes the bare name, whereas m_ID hashes the full path: for "Hips/Spine" this is the
        // hash of "Spine".
        for (uint32_t j = 0; j < n; ++j)
            nameIDs[j] = CRC32Of(LastPathComponent(list[j].m_Path));
    }
    ReadLocalPose(*defaultPose, list);
    // Copied first, so transforms that the description does not mention keep their scene values.
    PoseCopy(*defaultPose, *skeletonPose);
    if (!description.m_Skeleton.empty() && n > 0)
    {
        const SkeletonBone& rootBone = description.m_Skeleton[0];
        // The first entry goes to record 0 whatever its name is, since it describes the root.
        SetXform(skeletonPose->m_X[0], rootBone.m_Position, rootBone.m_Rotation, rootBone.m_Scale);
        for (size_t k = 1; k < description.m_Skeleton.size(); ++k)
        {
            const SkeletonBone& bone = description.m_Skeleton[k];
            // The search skips record 0, which was set above, so the index found is one too low
            // for the pose. A bone at record 3 gives 2 and is written to m_X[3].
            const int32_t index = n > 1 ? FindTransformIndexByName(list.begin() + 1, list.end(), bone.m_Name) : -1;
            if (index >= 0)
                SetXform(skeletonPose->m_X[size_t(index) + 1], bone.m_Position, bone.m_Rotation, bone.m_Scale);
        }
    }
    xform rootMotionX;
    rootMotionX.t = float3{0.0f, 0.0f, 0.0f, 0.0f};
    rootMotionX.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t rootMotionIndex = -1;
    Skeleton* rootMotionSkeleton = nullptr;
    Human* human = nullptr;
    if (avatarType == kAvatarTypeGeneric)
    {
        // -1 when no bone is named or when it is not in the list; no root motion skeleton is built
        // then.
        const int32_t r = description.m_RootMotionBoneName.empty() ? -1 : FindTransformIndexByName(list.begin(), list.end(), description.m_RootMotionBoneName);
        if (r >= 0)
        {
            rootMotionIndex = r;
            rootMotionX.q = ToFloat4(description.m_RootMotionBoneRotation);
            dynamic_array<uint8_t> marks(kMemTempAlloc);
            marks.resize_initialized(n, 0);
            // Marks the way from the root motion bone up to record 0, which gives the nodes of the
            // small skeleton below.
            MarkChainToAncestor(*skeleton, marks, r, 0);
            uint32_t marked = 0;
            for (uint8_t mark : marks)
                marked += mark != 0;
            rootMotionSkeleton = CreateSkeleton(marked, 0, allocator);
            uint32_t next = 0;
            for (uint32_t j = 0; j < n; ++j)
            {
                if (marks[j] == 0)
                    continue;
                rootMotionSkeleton->m_ID[next] = skeleton->m_ID[j];
                // The marked nodes form one chain listed from parent to child, so the parent is
                // simply the node before. Records 0, 2 and 5 become nodes 0, 1 and 2 with the
                // parents -1, 0 and 1.
                rootMotionSkeleton->m_Node[next].m_ParentId = int32_t(next) - 1;
                rootMotionSkeleton->m_Node[next].m_AxesId = -1;
                ++next;
            }
        }
    }
    else if (n > 0)
    {
        // Reached for types other than generic. human stays null if the build gives up early, for
        // example without hips, and the constant is then made without one.
        HumanBuildResult result;
        BuildHumanConstant(list, description, *skeleton, *skeletonPose, *workPose, allocator, result);
        human = result.human;
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, skeletonPose, defaultPose, human, rootMotionSkeleton, rootMotionIndex, rootMotionX, allocator);
    // If no constant could be made, the avatar keeps what it had and its users are not told.
    if (constant != nullptr)
    {
        // The name hashes are not an argument of CreateAvatarConstant, so they are attached here,
        // before SetAsset copies the blob.
        constant->m_SkeletonNameIDCount = n;
        constant->m_SkeletonNameIDArray.Set(nameIDs);
        // Has to come before the return, because the copy reads from the local arena.
        avatar.SetAsset(constant, tos);
    }
}

// Compares the human's reference pose with the avatar's default pose node by node and adds a line
// per deviation to the two texts. Returns true when nothing exceeds the tolerances, and also when
// there is no human skeleton or pose to compare. The list must be the one the constant was built
// from, as it supplies the names.
bool CheckPoseErrors(const AvatarConstant& constant, const NamedTransformList& list, EngineString& positionErrors, EngineString& rotationErrors)
{
    const Human* human = constant.m_Human.Get();
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0 || human->m_SkeletonPose.IsNull())
        return true;
    const Skeleton& humanSkeleton = *human->m_Skeleton;
    const SkeletonPose& reference = *human->m_SkeletonPose;
    MemLabelAllocatorAdapter allocator(kMemTempAlloc);
    SkeletonPose* pose = AllocateSkeletonPose(humanSkeleton, allocator);
    if (pose == nullptr)
        return true;
    // Brings the default pose into the node order of the human skeleton, so both poses can be read
    // with the same index.
    PoseCopyByID(*constant.m_AvatarSkeleton, *constant.m_DefaultPose, humanSkeleton, *pose);
    dynamic_array<uint8_t> marked(kMemTempAlloc);
    marked.resize_initialized(humanSkeleton.m_Count, 0);
    // Marked nodes are human bones. Their rotation is not checked, since they are the ones the
    // human pose turns; the nodes in between are expected to stay fixed.
    auto mark = [&](int32_t node) {
        if (node >= 0 && uint32_t(node) < humanSkeleton.m_Count)
            marked[size_t(node)] = 1;
    };
    for (int32_t bone = 0; bone < kBuilderBodyBoneCount; ++bone)
        mark(human->m_HumanBoneIndex[bone]);
    for (const Hand* hand : {human->m_HasLeftHand ? human->m_LeftHand.Get() : nullptr, human->m_HasRightHand ? human->m_RightHand.Get() : nullptr})
        if (hand != nullptr)
            for (int32_t f = 0; f < kFingerBoneCount; ++f)
                mark(hand->m_HandBoneIndex[f]);
    bool clean = true;
    // Comparison starts at the node of human bone 1, so the hips and what is listed before that
    // node are left out. If the bone is missing, the index is negative and the loop does not run.
    const int32_t first = human->m_HumanBoneIndex[1];
    const uint32_t count = std::min(std::min(humanSkeleton.m_Count, reference.m_Count), pose->m_Count);
    for (int32_t j = first; first >= 0 && uint32_t(j) < count; ++j)
    {
        // Takes the human node to its avatar node and so to the list record. Without a map entry
        // the name is reported as empty.
        const int32_t avatarIndex = uint32_t(j) < constant.m_HumanSkeletonIndexCount ? constant.m_HumanSkeletonIndexArray[size_t(j)] : -1;
        const char* name = avatarIndex >= 0 && size_t(avatarIndex) < list.size() ? list[size_t(avatarIndex)].m_Name.c_str() : "";
        const xform& a = reference.m_X[size_t(j)];
        const xform& b = pose->m_X[size_t(j)];
        const float dx = a.t.x - b.t.x, dy = a.t.y - b.t.y, dz = a.t.z - b.t.z;
        // A scale of 0 is replaced by 1 to avoid dividing by zero.
        const float scale = human->m_Scale != 0.0f ? human->m_Scale : 1.0f;
        // Dividing by the human scale makes the tolerance independent of the size of the rig. A
        // distance of 0.003 at scale 1.5 gives 0.002 * 1000 = 2, which is above the limit of 1.
        const float millimetres = std::sqrt(dx * dx + dy * dy + dz * dz) / scale * 1000.0f;
        if (millimetres > 1.0f)
        {
            positionErrors += Format("\t'%s' : position error = %f mm\n", name, millimetres);
            clean = false;
        }
        if (marked[size_t(j)] != 0)
            continue;
        // The conjugate of a times b is the rotation that leads from a to b; it is the identity
        // when the two agree.
        const float4 relative = QuaternionNormalize(QuaternionMultiply(float4{-a.q.x, -a.q.y, -a.q.z, a.q.w}, b.q));
        const float vector = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
        // The vector part of a unit quaternion has the length of the sine of half the angle, hence
        // the factor 2. Rounding can push it just above 1, where asin has no result, so it is
        // capped. A length of 0.001 gives about 0.115 degrees and is reported.
        const float degrees = 2.0f * std::asin(std::min(vector, 1.0f)) * 57.29578f;
        if (degrees > 0.05f)
        {
            rotationErrors += Format("\t'%s' : rotation error = %f deg\n", name, degrees);
            clean = false;
        }
    }
    // This pose comes from the allocator adapter and not from an arena, so it has to be freed by
    // hand. No return lies between its allocation and this line.
    FreeSkeletonPose(pose, allocator);
    return clean;
}

// Returns an empty string on success and otherwise a message with the game object's name. The
// avatar is not touched until the checks have passed, so after an error it still holds its former
// content.
EngineString BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, int32_t avatarType, int32_t options)
{
    EngineString reason(kMemString);
    // The flag is the second-lowest byte of options: 0x0100 turns it on, while 0x00FF leaves it
    // off.
    const bool useSkeletonNames = ((options >> 8) & 0xFF) != 0;
    // A generic avatar does not use the human mapping, so its description is not checked for one.
    if (avatarType == kAvatarTypeHuman && !CheckHumanDescription(description, reason))
        return Format("AvatarBuilder '%s': %s", gameObject.GetName(), reason.c_str());
    NamedTransformList transforms(kMemTempAlloc);
    NamedTransformList humanTransforms(kMemTempAlloc);
    if (!CollectAvatarTransforms(gameObject, transforms, humanTransforms, description, avatarType, useSkeletonNames, reason))
        return Format("AvatarBuilder '%s': %s", gameObject.GetName(), reason.c_str());
    BuildAvatarConstant(avatar, transforms, description, avatarType);
    return EngineString(kMemString);
}
}

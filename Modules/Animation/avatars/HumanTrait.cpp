/*
 * Answers questions about the bones and muscles of a humanoid, numbered as one range with the body
 * first, then the left hand, then the right. For a hand, the methods subtract that hand's start,
 * ask the tables both hands share, and add the start back to results that are bones or muscles.
 * InitializeTables builds the name lists and id maps into the shared g_Tables, and Cleanup frees
 * them. Outside that span the list getters return empty lists, while the id conversions compute
 * their answer directly.
 */
#include "Modules/Animation/avatars/HumanTrait.h"

#include "Modules/Animation/runtime/HumanHands.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Runtime/Memory/Allocation.h"

#include <string>

namespace
{
    // The lists exist between InitializeTables and Cleanup.
    struct HumanTraitTables
    {
        std::vector<EngineString> muscleNames;
        std::vector<EngineString> boneNames;
        std::vector<EngineString> scriptingBoneNames;
        // These two arrays are inverses of each other and are filled in the same loop.
        int32_t boneFromHumanId[HumanTrait::kBoneCount];
        int32_t humanIdFromBone[HumanTrait::kBoneCount];
    };
    HumanTraitTables* g_Tables = nullptr;

    // Human id i names bone i up to the chest, then moves up by one past the upper chest, which
    // comes last.
    int32_t MapHumanId(int32_t id)
    {
        // Id 8 stays 8, id 9 gives bone 10, id 53 gives 54, and id 54 gives the upper chest. The
        // mapping is one to one only while kUpperChest is 9 and kBoneCount is 55.
        if (id < 0 || id >= HumanTrait::kBoneCount)
            return -1;
        if (id <= 8)
            return id;
        return id == 54 ? int32_t(kUpperChest) : id + 1;
    }

    int32_t MapBone(int32_t bone)
    {
        if (bone < 0 || bone >= HumanTrait::kBoneCount)
            return -1;
        // Undoes MapHumanId: bone 10 gives id 9 and bone 54 gives id 53. The two functions must be
        // changed together.
        if (bone <= 8)
            return bone;
        return bone == int32_t(kUpperChest) ? 54 : bone - 1;
    }

    bool IsLeftHandBone(int32_t bone) { return bone >= HumanTrait::kLeftHandBoneStart && bone < HumanTrait::kRightHandBoneStart; }

    // The runtime's default record of a bone: a body bone's own, a finger bone's from the hand
    // table, which both hands share.
    const HumanBoneAxesDefault* BoneDefaults(int32_t bone)
    {
        if (bone < 0 || bone >= HumanTrait::kBoneCount)
            return nullptr;
        if (bone < HumanTrait::kLeftHandBoneStart)
            return GetHumanBoneAxesDefault(uint32_t(bone));
        // Subtracting the hand's own start gives the same index for the matching left and right
        // bones, hence the same record.
        return GetHandBoneAxesDefault(uint32_t(IsLeftHandBone(bone) ? bone - HumanTrait::kLeftHandBoneStart : bone - HumanTrait::kRightHandBoneStart));
    }

    int32_t DofOfMuscle(int32_t muscle, int32_t& bone)
    {
        // Finds the axis by asking the forward mapping about each of the bone's three axes until
        // one returns this muscle. An invalid muscle sets bone to -1, so the loop never runs and
        // the result is -1.
        bone = HumanTrait::BoneFromMuscle(muscle);
        for (int32_t dof = 0; dof < 3 && bone >= 0; ++dof)
            if (HumanTrait::MuscleFromBone(bone, dof) == muscle)
                return dof;
        return -1;
    }

    EngineString Composed(const char* prefix, const char* first, const char* second)
    {
        // If either name is missing, the result is the prefix alone, with its trailing space.
        std::string text = prefix;
        if (first != nullptr && second != nullptr)
        {
            text += first;
            text += ' ';
            text += second;
        }
        return EngineString(text.c_str(), text.size(), kMemString);
    }
}

void HumanTrait::InitializeTables()
{
    // A repeated call keeps the existing tables, so nothing is built twice or lost.
    if (g_Tables != nullptr)
        return;
    g_Tables = KAVRI_NEW(HumanTraitTables, kMemAnimation)();
    for (int32_t m = 0; m < kMuscleCount; ++m)
        g_Tables->muscleNames.push_back(MuscleName(m));
    for (int32_t b = 0; b < kBoneCount; ++b)
        g_Tables->boneNames.push_back(BoneName(b));
    for (int32_t i = 0; i < kBoneCount; ++i)
    {
        g_Tables->boneFromHumanId[i] = MapHumanId(i);
        // Each slot gets written only because MapHumanId hits every bone once; a duplicate would
        // leave another slot uninitialised.
        g_Tables->humanIdFromBone[MapHumanId(i)] = i;
    }
    // Must follow the loops above, as it reads both boneNames and boneFromHumanId. Entry 9 takes
    // the name of bone 10.
    for (int32_t i = 0; i < kBoneCount; ++i)
        g_Tables->scriptingBoneNames.push_back(g_Tables->boneNames[size_t(g_Tables->boneFromHumanId[i])]);
}

void HumanTrait::Cleanup()
{
    KAVRI_DELETE(g_Tables, kMemAnimation);
    // The null pointer is what sends the getters to their fallbacks and lets InitializeTables
    // build again.
    g_Tables = nullptr;
}

int32_t HumanTrait::MuscleFromBone(int32_t bone, int32_t dof)
{
    if (bone < 0 || bone >= kBoneCount || dof < 0 || dof > 2)
        return -1;
    if (bone < kLeftHandBoneStart)
        return MuscleFromBoneDoF(uint32_t(bone), uint32_t(dof));
    const bool left = IsLeftHandBone(bone);
    const int32_t handBone = bone - (left ? kLeftHandBoneStart : kRightHandBoneStart);
    const int32_t fingerMuscle = FingerDoFFromHandBoneAxis(uint32_t(handBone), uint32_t(dof));
    // An axis without a muscle has to be caught before the start is added, or -1 would become the
    // number just before that hand's first muscle.
    return fingerMuscle < 0 ? -1 : fingerMuscle + (left ? kLeftHandMuscleStart : kRightHandMuscleStart);
}

int32_t HumanTrait::BoneFromMuscle(int32_t muscle)
{
    if (muscle < 0 || muscle >= kMuscleCount)
        return -1;
    // The :: selects the free function for body muscles; without it the method would call itself.
    if (muscle < kLeftHandMuscleStart)
        return ::BoneFromMuscle(uint32_t(muscle));
    const bool left = muscle < kRightHandMuscleStart;
    const int32_t handBone = HandBoneFromFingerDoF(uint32_t(muscle - (left ? kLeftHandMuscleStart : kRightHandMuscleStart)));
    return handBone < 0 ? -1 : handBone + (left ? kLeftHandBoneStart : kRightHandBoneStart);
}

bool HumanTrait::RequiredBone(int32_t bone)
{
    // The bound is the body's bone count, so finger bones are never reported as required.
    return bone >= 0 && bone < int32_t(kHumanBoneCount) && HumanBoneIsRequired(uint32_t(bone));
}

int32_t HumanTrait::RequiredBoneCount()
{
    int32_t count = 0;
    for (int32_t b = 0; b < int32_t(kHumanBoneCount); ++b)
        count += RequiredBone(b) ? 1 : 0;
    return count;
}

int32_t HumanTrait::GetParentBone(int32_t bone)
{
    return bone >= 0 && bone < kBoneCount ? HumanBoneParent(uint32_t(bone)) : -1;
}

float HumanTrait::GetMuscleDefaultMin(int32_t muscle)
{
    int32_t bone = -1;
    const int32_t dof = DofOfMuscle(muscle, bone);
    // The axis is checked first because it indexes m_Min below. An invalid muscle or a bone
    // without a record yields 0.
    const HumanBoneAxesDefault* defaults = dof >= 0 ? BoneDefaults(bone) : nullptr;
    return defaults != nullptr ? defaults->m_Min[dof] : 0.0f;
}

float HumanTrait::GetMuscleDefaultMax(int32_t muscle)
{
    int32_t bone = -1;
    const int32_t dof = DofOfMuscle(muscle, bone);
    const HumanBoneAxesDefault* defaults = dof >= 0 ? BoneDefaults(bone) : nullptr;
    return defaults != nullptr ? defaults->m_Max[dof] : 0.0f;
}

int32_t HumanTrait::BoneIndexFromHumanId(int32_t humanId)
{
    if (humanId < 0 || humanId >= kBoneCount)
        return -1;
    // Both branches agree, since the table was filled from MapHumanId; the range check above
    // protects the array.
    return g_Tables != nullptr ? g_Tables->boneFromHumanId[humanId] : MapHumanId(humanId);
}

int32_t HumanTrait::HumanIdFromBoneIndex(int32_t bone)
{
    if (bone < 0 || bone >= kBoneCount)
        return -1;
    return g_Tables != nullptr ? g_Tables->humanIdFromBone[bone] : MapBone(bone);
}

std::vector<EngineString> HumanTrait::GetMuscleNames()
{
    return g_Tables != nullptr ? g_Tables->muscleNames : std::vector<EngineString>();
}

std::vector<EngineString> HumanTrait::GetBoneNames()
{
    return g_Tables != nullptr ? g_Tables->boneNames : std::vector<EngineString>();
}

std::vector<EngineString> HumanTrait::GetScriptingBoneNames()
{
    return g_Tables != nullptr ? g_Tables->scriptingBoneNames : std::vector<EngineString>();
}

EngineString HumanTrait::GetBodyBoneName(int32_t bone)
{
    return EngineString(bone >= 0 && bone < int32_t(kHumanBoneCount) ? HumanBoneName(uint32_t(bone)) : "", kMemString);
}

EngineString HumanTrait::GetBodyMuscleName(int32_t muscle)
{
    // ::kMuscleCount counts the body's muscles only, unlike the class constant of the same name,
    // which includes the fingers.
    return EngineString(muscle >= 0 && muscle < int32_t(::kMuscleCount) ? ::MuscleName(uint32_t(muscle)) : "", kMemString);
}

EngineString HumanTrait::GetFingerBoneName(int32_t handBone, bool left)
{
    const char* prefix = left ? "Left " : "Right ";
    if (handBone < 0 || handBone >= int32_t(kHandBoneCount))
        return Composed(prefix, nullptr, nullptr);
    // Each finger has three bones in a row: hand bone 7 is finger 2, phalanx 1.
    return Composed(prefix, GetFingerName(uint32_t(handBone / 3)), GetPhalanxName(uint32_t(handBone % 3)));
}

EngineString HumanTrait::GetFingerMuscleName(int32_t handMuscle, bool left)
{
    const char* prefix = left ? "Left " : "Right ";
    if (handMuscle < 0 || handMuscle >= int32_t(kHandDoFCount))
        return Composed(prefix, nullptr, nullptr);
    // Each finger has four muscles in a row: hand muscle 7 is finger 1, name 3.
    return Composed(prefix, GetFingerName(uint32_t(handMuscle / 4)), GetFingerDoFName(uint32_t(handMuscle % 4)));
}

EngineString HumanTrait::BoneName(int32_t bone)
{
    // Negative numbers also go this way and come back as an empty name.
    if (bone < kLeftHandBoneStart)
        return GetBodyBoneName(bone);
    const bool left = IsLeftHandBone(bone);
    return GetFingerBoneName(bone - (left ? kLeftHandBoneStart : kRightHandBoneStart), left);
}

EngineString HumanTrait::MuscleName(int32_t muscle)
{
    if (muscle < kLeftHandMuscleStart)
        return GetBodyMuscleName(muscle);
    const bool left = muscle < kRightHandMuscleStart;
    // The constants split the range, and the prefix passed on is the only difference between the
    // hands.
    return GetFingerMuscleName(muscle - (left ? kLeftHandMuscleStart : kRightHandMuscleStart), left);
}

// The fixed human model as the animator's users see it: 55 bones (25 body, then 15 per hand) and
// 95 muscles (55 body, then 20 per hand), the conversions between bones, degrees of freedom and
// muscles, required bones, parents, default muscle ranges in degrees, the scripts' second bone
// numbering and the name lists built once. Everything is read from the runtime's body and hand
// tables; nothing here is a second table.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>
#include <vector>

class HumanTrait
{
public:
    static constexpr int32_t kBoneCount = 55;
    static constexpr int32_t kMuscleCount = 95;
    static constexpr int32_t kLeftHandMuscleStart = 55;
    static constexpr int32_t kRightHandMuscleStart = 75;
    static constexpr int32_t kLeftHandBoneStart = 25;
    static constexpr int32_t kRightHandBoneStart = 40;

    // The name lists and id maps; main thread, at class initialisation and cleanup.
    static void InitializeTables();
    static void Cleanup();

    // -1 for a fixed degree of freedom, a bone outside 0-54 or a dof outside 0-2.
    static int32_t MuscleFromBone(int32_t bone, int32_t dof);
    // -1 outside 0-94.
    static int32_t BoneFromMuscle(int32_t muscle);
    static bool RequiredBone(int32_t bone);
    static int32_t RequiredBoneCount();
    // -1 for the hips and outside 0-54.
    static int32_t GetParentBone(int32_t bone);
    // Degrees; 0 outside 0-94.
    static float GetMuscleDefaultMin(int32_t muscle);
    static float GetMuscleDefaultMax(int32_t muscle);
    // Script order to bone and back; -1 outside 0-54.
    static int32_t BoneIndexFromHumanId(int32_t humanId);
    static int32_t HumanIdFromBoneIndex(int32_t bone);

    // Copies of the lists (empty before InitializeTables).
    static std::vector<EngineString> GetMuscleNames();
    static std::vector<EngineString> GetBoneNames();
    static std::vector<EngineString> GetScriptingBoneNames();

    static int32_t GetBodyBoneCount() { return 25; }
    static int32_t GetBodyMuscleCount() { return 55; }
    static int32_t GetHandBoneCount() { return 15; }
    static int32_t GetHandMuscleCount() { return 20; }
    // Empty for an index out of range.
    static EngineString GetBodyBoneName(int32_t bone);
    static EngineString GetBodyMuscleName(int32_t muscle);
    // "Left " or "Right ", the finger and the phalanx or muscle kind; past the end the prefix only.
    static EngineString GetFingerBoneName(int32_t handBone, bool left);
    static EngineString GetFingerMuscleName(int32_t handMuscle, bool left);
    // Any bone or muscle name, composed for fingers.
    static EngineString BoneName(int32_t bone);
    static EngineString MuscleName(int32_t muscle);
};

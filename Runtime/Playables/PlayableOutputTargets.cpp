// One setter per output kind below the script kind; the script kind has no scene target.
#include "Runtime/Playables/PlayableOutputTargets.h"

#include "Runtime/Playables/PlayableFrameInfo.h"
#include "Runtime/Playables/PlayableOutput.h"

namespace
{
// Two tables indexed by output kind route target requests to functions that the modules install.
// The script kind equals the table size, so it has no slot, and each access checks the range
// first. An empty slot makes the setter do nothing and the directors lookup return null.
PlayableOutputTargetSetter s_TargetSetters[kPlayableOutputScript] = {};
PlayableOutputTargetDirectors s_TargetDirectors[kPlayableOutputScript] = {};
}

void SetPlayableOutputTargetSetter(int32_t kind, PlayableOutputTargetSetter setter)
{
    if (kind >= 0 && kind < kPlayableOutputScript)
        s_TargetSetters[kind] = setter;
}

void SetPlayableOutputTarget(PlayableOutput& output, int32_t targetInstanceID)
{
    const int32_t kind = output.GetOutputKind();
    if (kind >= 0 && kind < kPlayableOutputScript && s_TargetSetters[kind] != nullptr)
        s_TargetSetters[kind](output, targetInstanceID);
}

void SetPlayableOutputTargetDirectors(int32_t kind, PlayableOutputTargetDirectors directors)
{
    if (kind >= 0 && kind < kPlayableOutputScript)
        s_TargetDirectors[kind] = directors;
}

BackReferenceList* GetPlayableOutputTargetDirectors(int32_t kind, int32_t targetInstanceID)
{
    // Target 0 is answered here without calling the module, whereas SetPlayableOutputTarget passes
    // 0 on, since there it clears the target.
    if (targetInstanceID == 0 || kind < 0 || kind >= kPlayableOutputScript || s_TargetDirectors[kind] == nullptr)
        return nullptr;
    return s_TargetDirectors[kind](targetInstanceID);
}

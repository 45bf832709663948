// The animation module's registration steps and the bindings that exist so far. Each step is a
// group table (names ending with a null entry, functions in the same order) or single calls; the
// order is fixed, including the groups whose tables arrive with the scripting of the Animator
// files.
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/scripting/AnimatorBindings.h"
#include "Modules/Animation/scripting/AnimationAssetBindings.h"
#include "Modules/Animation/scripting/AnimationPlayableBindings.h"
#include "Modules/Animation/scripting/AvatarBuilderBindings.h"
#include "Modules/Animation/scripting/LegacyAnimationBindings.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
AnimationInternalCallRecorder s_Recorder = nullptr;

void RegisterGroup(int step, const char* const* names, const void* const* functions)
{
    for (size_t i = 0; names[i] != nullptr; ++i)
    {
        if (s_Recorder != nullptr)
            s_Recorder(step, names[i], functions[i]);
        else
            RegisterInternalCall(names[i], functions[i]);
    }
}

// Marks a step that registers nothing yet.
void RegisterEmpty(int step)
{
    if (s_Recorder != nullptr)
        s_Recorder(step, nullptr, nullptr);
}
}

void RegisterAnimationCallGroup(int step, const char* const* names, const void* const* functions)
{
    if (names[0] == nullptr)
        RegisterEmpty(step);
    RegisterGroup(step, names, functions);
}

void SetAnimationInternalCallRecorderForTests(AnimationInternalCallRecorder recorder)
{
    s_Recorder = recorder;
}

int32_t HashManagedStringCRC32(ScriptingStringPtr string)
{
    if (string == nullptr)
        return 0;
    const int length = GetManagedStringLength(string);
    const uint16_t* units = GetManagedStringChars(string);
    // ASCII names (all that scripts normally pass) are narrowed a chunk at a time and hashed in
    // one update per chunk: this runs on every parameter call by name.
    constexpr int kChunk = 64;
    uint8_t bytes[kChunk];
    uint32_t crc = CRC32Init();
    bool ascii = true;
    for (int start = 0; start < length && ascii; start += kChunk)
    {
        const int count = length - start < kChunk ? length - start : kChunk;
        uint16_t high = 0;
        for (int i = 0; i < count; ++i)
        {
            high |= units[start + i];
            bytes[i] = uint8_t(units[start + i]);
        }
        ascii = high < 128;
        if (ascii)
            crc = CRC32Update(crc, bytes, size_t(count));
    }
    if (ascii)
        return int32_t(CRC32Finish(crc));
    const EngineString utf8 = ManagedStringToString(string);
    return int32_t(ComputeCRC32(utf8.c_str(), std::strlen(utf8.c_str())));
}

void RegisterAnimationModuleInternalCalls()
{
    RegisterGroup(1, kOverrideControllerCallNames, kOverrideControllerCallFunctions);
    RegisterGroup(2, kLegacyAnimationBindingNames, kLegacyAnimationBindingFunctions);
    RegisterGroup(3, kAvatarMaskCallNames, kAvatarMaskCallFunctions);
    // 4 an empty group.
    RegisterEmpty(4);
    RegisterGroup(5, kAvatarBuilderCallNames, kAvatarBuilderCallFunctions);
    RegisterGroup(6, kMotionCallNames, kMotionCallFunctions);
    RegisterGroup(7, kAnimatorBindingNames, kAnimatorBindingFunctions);
    RegisterGroup(8, kRuntimeControllerCallNames, kRuntimeControllerCallFunctions);
    RegisterGroup(9, kAvatarCallNames, kAvatarCallFunctions);
    RegisterGroup(10, kHumanPoseHandlerCallNames, kHumanPoseHandlerCallFunctions);
    RegisterGroup(11, kControllerPlayableModuleCallNames, kControllerPlayableModuleCallFunctions);
    RegisterGroup(12, kAnimatorUtilityCallNames, kAnimatorUtilityCallFunctions);
    // 13-21 the playable groups, in the core bindings' order.
    RegisterAnimatorControllerPlayableBindings();
    RegisterAnimationMixerPlayableBindings();
    RegisterAnimationMotionXToDeltaPlayableBindings();
    RegisterAnimationPlayableGraphExtensionsBindings();
    RegisterAnimationClipPlayableBindings();
    RegisterAnimationPlayableExtensionsBindings();
    RegisterAnimationOffsetPlayableBindings();
    RegisterAnimationLayerMixerPlayableBindings();
    RegisterAnimationPlayableOutputBindings();
}

// The animation module's managed class table and the controller parameter's managed form.
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"

#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstring>

// Looks up the managed classes named here, keeps the pointers in one heap-allocated table, and
// uses one of them to copy controller parameters to and from managed objects. The getter builds
// the table on first use and hands the build and release functions to the assembly reload
// callbacks. Both conversions take their class from that table and look up the field offsets anew
// on each call, so no offset outlives a reload. The table pointer is plain static state with no
// lock in this code.
const AnimationScriptingClassName kAnimationScriptingClassNames[kAnimationScriptingClassCount] = {
    {"KavriEngine", "AnimationEvent", true},
    {"KavriEngine.Animations", "AnimationClipPlayable", true},
    {"KavriEngine.Animations", "AnimationLayerMixerPlayable", true},
    {"KavriEngine.Animations", "AnimationMixerPlayable", true},
    {"KavriEngine.Animations", "AnimationMotionXToDeltaPlayable", true},
    {"KavriEngine.Animations", "AnimationOffsetPlayable", true},
    {"KavriEngine.Animations", "AnimationPlayableOutput", true},
    {"KavriEngine.Animations", "AnimatorControllerPlayable", true},
    {"KavriEngine", "AnimationState", false},
    {"KavriEngine", "Animator", false},
    {"KavriEngine", "AnimatorClipInfo", false},
    {"KavriEngine", "AnimatorControllerParameter", false},
    {"KavriEngine", "AnimatorStateInfo", true},
    {"KavriEngine", "AnimatorTransitionInfo", true},
    {"KavriEngine", "HumanBone", true},
    {"KavriEngine", "SharedBetweenAnimatorsAttribute", true},
    {"KavriEngine", "SkeletonBone", true},
    {"KavriEngine", "StateMachineBehaviour", true},
};

namespace
{
    constexpr const char kAnimationAssembly[] = "KavriEngine.AnimationModule.dll";
    // The one published table; null while it does not exist.
    AnimationScriptingClasses* s_Classes = nullptr;
    // Stays true after the table is released, so a later rebuild doesn't register the same
    // callbacks twice.
    bool s_CallbacksRegistered = false;

    // The five fields in declaration order, as the managed class lays them out.
    const char* const kParameterFields[] = {"m_Name", "m_Type", "m_DefaultFloat", "m_DefaultInt", "m_DefaultBool"};

    // Fills offsets in the order of kParameterFields and stops at the first missing field. If
    // m_DefaultFloat is missing, entries 0 and 1 are written and 2 to 4 stay uninitialized, so
    // callers may use the array only when this returns true.
    bool ParameterFieldOffsets(MonoClass* klass, int (&offsets)[5])
    {
        for (int i = 0; i < 5; ++i)
        {
            MonoClassField* field = FindManagedField(klass, kParameterFields[i]);
            if (field == nullptr)
                return false;
            offsets[i] = GetManagedFieldOffset(field);
        }
        return true;
    }
}

void BuildAnimationScriptingClasses()
{
    // Frees the previous table first, so a reference obtained before a rebuild dangles and must
    // not be kept across one.
    ReleaseAnimationScriptingClasses();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(AnimationScriptingClasses), alignof(AnimationScriptingClasses));
    if (memory == nullptr)
        return;
    // Zeroed because the table is published before it is filled: a nested reader sees null for a
    // slot not yet reached, not garbage.
    std::memset(memory, 0, sizeof(AnimationScriptingClasses));
    AnimationScriptingClasses* table = static_cast<AnimationScriptingClasses*>(memory);
    // Published before it is filled: a lookup that reaches the table again finds it.
    s_Classes = table;
    // The struct is written as a plain array of class pointers, so its members must stand in the
    // same order as the names table. Entry 11, for instance, has to be
    // animatorControllerParameter; adding a class means changing both places and the count.
    MonoClass** slots = reinterpret_cast<MonoClass**>(table);
    for (int i = 0; i < kAnimationScriptingClassCount; ++i)
    {
        const AnimationScriptingClassName& name = kAnimationScriptingClassNames[i];
        slots[i] = name.logWhenMissing ? FindManagedClassOrLogError(kAnimationAssembly, name.nameSpace, name.className)
                                       : FindManagedClass(kAnimationAssembly, name.nameSpace, name.className);
    }
}

void ReleaseAnimationScriptingClasses()
{
    if (s_Classes != nullptr)
        KAVRI_FREE(kMemScriptManager, s_Classes);
    // Cleared so that a second release does nothing and the next getter call builds afresh.
    s_Classes = nullptr;
}

// Never triggers a build, unlike the getter, so the result can be null.
const AnimationScriptingClasses* PeekAnimationScriptingClasses()
{
    return s_Classes;
}

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    static const AnimationScriptingClasses empty;
    // Without a bound runtime and a current domain no lookup is tried and nothing is cached, so a
    // later call can still build the real table.
    if (!IsManagedRuntimeBound() || !HasCurrentManagedDomain())
        return empty;
    if (s_Classes == nullptr)
    {
        BuildAnimationScriptingClasses();
        if (!s_CallbacksRegistered)
        {
            RegisterAssemblyReloadCallbacks(BuildAnimationScriptingClasses, ReleaseAnimationScriptingClasses);
            s_CallbacksRegistered = true;
        }
    }
    // Still null if the allocation failed; callers then get the empty table and must check the
    // class pointer they read.
    return s_Classes != nullptr ? *s_Classes : empty;
}

void InvalidateAnimationScriptingClasses()
{
    ReleaseAnimationScriptingClasses();
}

MonoObject* AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    int offsets[5];
    // Both checks come before the managed object is created, so a missing class or field gives
    // null and not a half-filled object.
    if (klass == nullptr || !ParameterFieldOffsets(klass, offsets))
        return nullptr;
    AnimatorControllerParameterScripting record;
    parameter.ToScripting(record);
    MonoObject* managed = NewManagedObject(klass);
    if (managed == nullptr)
        return nullptr;
    // Offsets are applied to the address of the object itself, not to the end of its header.
    uint8_t* fields = reinterpret_cast<uint8_t*>(managed);
    StoreManagedReference(fields + offsets[0], NewManagedStringFromEngineString(record.name));
    std::memcpy(fields + offsets[1], &record.type, sizeof(int32_t));
    std::memcpy(fields + offsets[2], &record.defaultFloat, sizeof(float));
    std::memcpy(fields + offsets[3], &record.defaultInt, sizeof(int32_t));
    fields[offsets[4]] = record.defaultBool ? 1 : 0;
    return managed;
}

MonoClass* AnimatorControllerParameterArrayClass()
{
    // The lookup in KavriEngine.dll comes first; the class table, which searches the animation
    // module's assembly, is only the fallback.
    MonoClass* klass = FindManagedClassInAssembly("KavriEngine.dll", "KavriEngine", "AnimatorControllerParameter");
    return klass != nullptr ? klass : GetAnimationScriptingClasses().animatorControllerParameter;
}

MonoArray* AnimatorControllerParametersToManagedArray(MonoClass* elementClass, const dynamic_array<AnimatorControllerParameter>& parameters)
{
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), int(sizeof(MonoObject*)), uint32_t(parameters.size()));
    if (array == nullptr)
        return nullptr;
    // An empty list skips the loop and gives an array of length zero. A parameter that can't be
    // converted leaves null in its element while the others are still stored.
    for (size_t i = 0; i < parameters.size(); ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(MonoObject*)))),
            AnimatorControllerParameterToManaged(parameters[i]));
    return static_cast<MonoArray*>(array);
}

bool AnimatorControllerParameterFromManaged(MonoObject* managed, AnimatorControllerParameter& parameter)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    int offsets[5];
    // The null test must come before the object's class is read. The class has to match exactly,
    // so an instance of a derived class is refused; on every refusal the parameter is left
    // unchanged.
    if (managed == nullptr || klass == nullptr || GetManagedObjectClass(managed) != klass || !ParameterFieldOffsets(klass, offsets))
        return false;
    const uint8_t* fields = reinterpret_cast<const uint8_t*>(managed);
    ScriptingStringPtr name = nullptr;
    std::memcpy(&name, fields + offsets[0], sizeof(name));
    AnimatorControllerParameterScripting record;
    // A null managed name becomes an empty engine string, so the conversion still succeeds.
    record.name = name != nullptr ? ManagedStringToString(name) : EngineString(kMemString);
    std::memcpy(&record.type, fields + offsets[1], sizeof(int32_t));
    std::memcpy(&record.defaultFloat, fields + offsets[2], sizeof(float));
    std::memcpy(&record.defaultInt, fields + offsets[3], sizeof(int32_t));
    record.defaultBool = fields[offsets[4]] != 0;
    parameter.FromScripting(record);
    return true;
}

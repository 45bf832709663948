// The animation module's managed class table and the controller parameter's managed form.
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"

#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstring>

namespace
{
    AnimationScriptingClasses s_Classes;
    MonoDomain* s_Domain = nullptr;
    bool s_Built = false;

    // The five fields in declaration order, as the managed class lays them out.
    const char* const kParameterFields[] = {"m_Name", "m_Type", "m_DefaultFloat", "m_DefaultInt", "m_DefaultBool"};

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

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (!IsManagedRuntimeBound() || !HasCurrentManagedDomain())
    {
        static const AnimationScriptingClasses empty;
        return empty;
    }
    MonoDomain* domain = GetCurrentManagedDomain();
    if (s_Built && s_Domain == domain)
        return s_Classes;
    s_Classes = AnimationScriptingClasses();
    s_Domain = domain;
    s_Built = true;
    s_Classes.stateMachineBehaviour = FindModuleClass("StateMachineBehaviour", "Animation");
    s_Classes.animatorControllerParameter = FindModuleClass("AnimatorControllerParameter", "Animation");
    return s_Classes;
}

void InvalidateAnimationScriptingClasses()
{
    s_Classes = AnimationScriptingClasses();
    s_Domain = nullptr;
    s_Built = false;
}

MonoObject* AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    int offsets[5];
    if (klass == nullptr || !ParameterFieldOffsets(klass, offsets))
        return nullptr;
    AnimatorControllerParameterScripting record;
    parameter.ToScripting(record);
    MonoObject* managed = NewManagedObject(klass);
    if (managed == nullptr)
        return nullptr;
    uint8_t* fields = reinterpret_cast<uint8_t*>(managed);
    StoreManagedReference(fields + offsets[0], NewManagedStringFromEngineString(record.name));
    std::memcpy(fields + offsets[1], &record.type, sizeof(int32_t));
    std::memcpy(fields + offsets[2], &record.defaultFloat, sizeof(float));
    std::memcpy(fields + offsets[3], &record.defaultInt, sizeof(int32_t));
    fields[offsets[4]] = record.defaultBool ? 1 : 0;
    return managed;
}

bool AnimatorControllerParameterFromManaged(MonoObject* managed, AnimatorControllerParameter& parameter)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorControllerParameter;
    int offsets[5];
    if (managed == nullptr || klass == nullptr || GetManagedObjectClass(managed) != klass || !ParameterFieldOffsets(klass, offsets))
        return false;
    const uint8_t* fields = reinterpret_cast<const uint8_t*>(managed);
    ScriptingStringPtr name = nullptr;
    std::memcpy(&name, fields + offsets[0], sizeof(name));
    AnimatorControllerParameterScripting record;
    record.name = name != nullptr ? ManagedStringToString(name) : EngineString(kMemString);
    std::memcpy(&record.type, fields + offsets[1], sizeof(int32_t));
    std::memcpy(&record.defaultFloat, fields + offsets[2], sizeof(float));
    std::memcpy(&record.defaultInt, fields + offsets[3], sizeof(int32_t));
    record.defaultBool = fields[offsets[4]] != 0;
    parameter.FromScripting(record);
    return true;
}

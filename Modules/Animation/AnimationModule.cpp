// The animation module's place in the static module list: the Animator's class named for the
// module, and the module's internal calls at every start of the scripting domain.
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kAnimationTypes[] = {&kTypeRecordAnimator};

void InitializeAnimationModule() {}
void CleanupAnimationModule() {}

void RegisterAnimationModule()
{
    SetModuleOfTypes("Animation", kAnimationTypes, 1);
    RegisterModuleCallbacks(RegisterAnimationModuleInternalCalls, InitializeAnimationModule, CleanupAnimationModule);
}

StaticModuleRegistrar s_AnimationModule(kStaticModuleAnimation, RegisterAnimationModule);
}

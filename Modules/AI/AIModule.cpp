// The navigation module's place in the static module list: its six classes named for the module
// (their records and functions are in place from their files' static registration) and the
// internal-call registration at every start of the scripting domain. The manager itself is made
// by NavMeshSettings' class initialisation.
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
    TypeRecord* const kAITypes[] = {&kTypeRecordNavMeshProjectSettings, &kTypeRecordNavMeshData, &kTypeRecordNavMeshAgent,
        &kTypeRecordNavMeshSettings, &kTypeRecordOffMeshLink, &kTypeRecordNavMeshObstacle};
    static_assert(sizeof(kAITypes) / sizeof(kAITypes[0]) == 6, "the module's classes");

    void RegisterAIInternalCalls() { RegisterAIBindings(); }
    // The Recast allocation hooks are a process-wide write: once, before any build job runs.
    void InitializeAIModule() { InstallNavMeshRecastAllocator(); }
    void CleanupAIModule() {}

    void RegisterAIModule()
    {
        SetModuleOfTypes("AI", kAITypes, int(sizeof(kAITypes) / sizeof(kAITypes[0])));
        RegisterModuleCallbacks(RegisterAIInternalCalls, InitializeAIModule, CleanupAIModule);
    }

    StaticModuleRegistrar s_AIModule(kStaticModuleAI, RegisterAIModule);
}

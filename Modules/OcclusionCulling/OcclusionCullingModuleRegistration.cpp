// The module's registration in the static module list: the settings class belongs to it, and the
// kit-backed module is published from engine initialisation to engine cleanup.
#include "Modules/OcclusionCulling/PortalOcclusionCulling.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
    void RegisterOcclusionCullingBindings() {}

    TypeRecord* const kOcclusionCullingTypes[] = {&kTypeRecordOcclusionCullingSettings};

    void RegisterUmbraModule()
    {
        SetModuleOfTypes("Umbra", kOcclusionCullingTypes, 1);
        RegisterModuleCallbacks(RegisterOcclusionCullingBindings, InitializeOcclusionCullingModule, CleanupOcclusionCullingModule);
    }

    StaticModuleRegistrar s_OcclusionCullingModule(kStaticModuleUmbra, RegisterUmbraModule);
}

// The module's internal calls (none registered yet: the managed assembly is not built).
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"

void RegisterParticlesLegacyBindings() {}

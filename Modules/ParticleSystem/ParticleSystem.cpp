// The particle system's class callbacks and its pending-update wait.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"

namespace
{
// The component's code is not built yet: its class callbacks are installed here, and that code
// keeps them when it adds the factory.
const bool s_ParticleSystemCallbacks =
    SetEngineClassFunctions(kTypeRecordParticleSystem, nullptr, 0, ParticleSystem::InitializeClass, nullptr, ParticleSystem::CleanupClass);
} // namespace

void ParticleSystem::WaitForPendingUpdate(ParticleSystem& system, bool)
{
    ++system.m_PendingUpdateWaitCount;
}

void ParticleSystem::InitializeClass()
{
    ParticleSystemPropertyBindingTable::Create();
}

void ParticleSystem::CleanupClass()
{
    ParticleSystemPropertyBindingTable::Destroy();
}

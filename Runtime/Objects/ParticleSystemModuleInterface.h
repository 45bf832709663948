// What the core asks of the particle system module, published through SetParticleSystemModule
// (ModuleInterfaces.h) while the module is present.
#pragma once

class ParticleSystemModuleInterface
{
public:
    virtual ~ParticleSystemModuleInterface() {}
    // For every particle system flagged as updating: waits for its update job, then finishes its
    // update when the frame's time step is not zero. The scene update before rendering calls it
    // first, so that renderers see final particle bounds.
    virtual void SyncJobs() = 0;
};

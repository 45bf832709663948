// The particle system's internal calls: every group registered in its class's order at every
// start of the scripting domain.
#pragma once

#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include <cstdint>

void RegisterParticleSystemBindings();

// The registered groups in order.
uint32_t GetParticleBindingGroupCount();
const ParticleBindingGroup& GetParticleBindingGroup(uint32_t index);

// Every managed class of the calls in registration order with the number of its calls.
struct ParticleBindingClass
{
    const char* className;
    uint32_t count;
};
extern const ParticleBindingClass kParticleBindingClasses[];
extern const uint32_t kParticleBindingClassCount;

// The legacy particles' internal calls and the cache of the managed "Particle" class they build
// particle arrays of.
#pragma once

#include <cstdint>

#include "Runtime/Mono/MonoFunctionNames.h"

// The names of the registered calls in registration order, closed by a null name.
extern const char* const kParticlesLegacyCallNames[];
uint32_t GetParticlesLegacyCallCount();

struct ParticlesLegacyManagedTypes
{
    MonoClass* particle;

    static void Rebuild();
    static void Release();
};
// Built on first use; rebuilt after every assembly load, released before every unload.
const ParticlesLegacyManagedTypes& GetParticlesLegacyManagedTypes();

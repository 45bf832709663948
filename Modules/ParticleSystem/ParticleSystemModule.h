// The base of every particle module: its switch "enabled", the first field of the module's stored
// node in every transfer kind; and the matrix that carries a module's vectors into the simulation
// space.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Matrix4x4f;
struct BoundsMinMax;

class ParticleSystemModule
{
public:
    // Modules start switched off.
    ParticleSystemModule() : enabled(0) {}
    virtual ~ParticleSystemModule();

    bool GetEnabled() const { return enabled != 0; }
    void SetEnabled(bool on) { enabled = on ? 1 : 0; }

    // "enabled" ("bool", one byte, then alignment). The byte is kept as read, so data that stores
    // another non-zero value writes it back unchanged.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint8_t enabled;
};

// The six transfer kinds of a module's templated Transfer, for the module's .cpp (which includes
// the transfer headers). The byte-swapped reader is there for the tests and fuzz seeds that read
// big-endian forms; a build that keeps unused sections (the sanitizer build) must find it.
#define INSTANTIATE_PARTICLE_MODULE_TRANSFER(Class)                     \
    template void Class::Transfer(TypeTreeBuildTransfer& transfer);      \
    template void Class::Transfer(TypeTreeReadTransfer& transfer);       \
    template void Class::Transfer(StreamReadTransfer& transfer);         \
    template void Class::Transfer(StreamReadTransferSwapped& transfer);  \
    template void Class::Transfer(StreamWriteTransfer& transfer);        \
    template void Class::Transfer(PPtrRemapTransfer& transfer);

// Told of every module's destruction (test seam).
typedef void (*ParticleModuleDestructionFunction)(const ParticleSystemModule* module);
void SetParticleModuleDestructionFunctionForTests(ParticleModuleDestructionFunction function);

// Three columns of four floats (the fourth 0); column c carries a vector's component c.
struct alignas(16) ModuleToSimulationMatrix
{
    float columns[3][4];

    Vector3f MultiplyVector(const Vector3f& v) const
    {
        return Vector3f(columns[0][0] * v.x + columns[1][0] * v.y + columns[2][0] * v.z, columns[0][1] * v.x + columns[1][1] * v.y + columns[2][1] * v.z,
            columns[0][2] * v.x + columns[1][2] * v.y + columns[2][2] * v.z);
    }
};

// The matrix that lands a vector given in the module's space in the simulation space with the
// emitter scale applied exactly once: identity for both local, the scale for both world, the
// local-to-world rotation part for a local module in a world simulation, and the world-to-local
// part times the scale for a world module in a local simulation.
void BuildModuleToSimulationSpaceMatrix(ModuleToSimulationMatrix& out, bool simulationInWorldSpace, bool moduleInWorldSpace,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, const Vector3f& emitterScale);

// A module's displacement box carried into the emitter's local space: as it is for a local module,
// through the world-to-local rotation and scale (no translation: it is a displacement) for a world
// module.
void ModuleDisplacementBoundsToLocal(const BoundsMinMax& box, bool moduleInWorldSpace, const Matrix4x4f& worldToLocal, BoundsMinMax& out);

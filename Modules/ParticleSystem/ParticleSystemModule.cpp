// The module base's switch in every transfer kind, and the module-to-simulation matrix.
#include "Modules/ParticleSystem/ParticleSystemModule.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <limits>

namespace
{
// The switch byte as stored: a one-byte "bool" read and written as it is, not normalised.
struct StoredSwitchByte
{
    // Stores a module's on/off switch as one raw byte, and carries module vectors and boxes
    // between the module's space and the emitter's or simulation's. The wrapper around this byte
    // gives it the stored type name "bool" without turning it into a C++ bool, so a value such as
    // 2 survives a read and a write. The matrix functions share no state with the switch and work
    // only on their arguments.
    uint8_t value;
};
} // namespace

// Has to stand before Transfer, which uses these traits for the wrapped byte.
template<>
struct SerializeTraits<StoredSwitchByte> : SerializeTraitsForBasicType<StoredSwitchByte>
{
    static const char* GetTypeString() { return "bool"; }
};

namespace
{
ParticleModuleDestructionFunction s_DestructionObserver = nullptr;
} // namespace

// Runs as the base destructor, after the derived module's own members are gone, so the observer
// should use the pointer only as an identity.
ParticleSystemModule::~ParticleSystemModule()
{
    if (s_DestructionObserver != nullptr)
        s_DestructionObserver(this);
}

void SetParticleModuleDestructionFunctionForTests(ParticleModuleDestructionFunction function)
{
    // Holds one observer at a time: a new one replaces the last, and null turns the calls off.
    s_DestructionObserver = function;
}

template<class TransferFunction>
void ParticleSystemModule::Transfer(TransferFunction& transfer)
{
    // The remap deals with object references, and the switch holds none.
    if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
        return;
    else
    {
        StoredSwitchByte stored = {enabled};
        transfer.Transfer(stored, "enabled");
        enabled = stored.value;
        transfer.Align();
    }
}

template void ParticleSystemModule::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleSystemModule::Transfer(TypeTreeReadTransfer& transfer);
template void ParticleSystemModule::Transfer(StreamReadTransfer& transfer);
template void ParticleSystemModule::Transfer(StreamReadTransferSwapped& transfer);
template void ParticleSystemModule::Transfer(StreamWriteTransfer& transfer);
template void ParticleSystemModule::Transfer(StreamWriteTransferSwapped& transfer);
template void ParticleSystemModule::Transfer(PPtrRemapTransfer& transfer);

void BuildModuleToSimulationSpaceMatrix(ModuleToSimulationMatrix& out, bool simulationInWorldSpace, bool moduleInWorldSpace,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, const Vector3f& emitterScale)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            out.columns[c][r] = 0.0f;
    // With an emitter scale of (2, 3, 4) the diagonal is 2, 3, 4 when both are in world space and
    // 1, 1, 1 when both are local.
    if (simulationInWorldSpace == moduleInWorldSpace)
    {
        // Both local: the module's vectors are the simulation's. Both world: only the scale.
        for (int c = 0; c < 3; ++c)
            out.columns[c][c] = simulationInWorldSpace ? emitterScale[c] : 1.0f;
        return;
    }
    const Matrix4x4f& source = simulationInWorldSpace ? localToWorld : worldToLocal;
    for (int c = 0; c < 3; ++c)
    {
        // Local-to-world already contains the scale, so its factor is 1. World-to-local divides by
        // it: for an unrotated emitter of scale 2, 0.5 * 2 gives 1. Only rows 0 to 2 are copied,
        // so the translation stays out.
        const float scale = simulationInWorldSpace ? 1.0f : emitterScale[c];
        for (int r = 0; r < 3; ++r)
            out.columns[c][r] = source.Get(r, c) * scale;
    }
}

void ModuleDisplacementBoundsToLocal(const BoundsMinMax& box, bool moduleInWorldSpace, const Matrix4x4f& worldToLocal, BoundsMinMax& out)
{
    if (!moduleInWorldSpace)
    {
        out = box;
        return;
    }
    Matrix4x4f rotationAndScale = worldToLocal;
    // Clears the translation in a copy, leaving the caller's matrix as it is.
    rotationAndScale.Get(0, 3) = 0.0f;
    rotationAndScale.Get(1, 3) = 0.0f;
    rotationAndScale.Get(2, 3) = 0.0f;
    const float inf = std::numeric_limits<float>::infinity();
    // Starts as an inverted, empty box, so that it adds no extent of its own. For a world module,
    // out must not be the same object as box, which is read only after this.
    out = BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    TransformBoundsMinMax(box, rotationAndScale, out);
}

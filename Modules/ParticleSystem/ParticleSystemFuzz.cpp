// Fuzz entry for the particle system's stored form: byte 0 chooses the type-tree read (a tree blob
// follows) and its swapped byte order, the rest is the component's data. Whatever is read is then
// checked against the limits, stepped once as the frame's job would and asked through the
// accessors.
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/DataWriter/ParticleSystemScenes.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// Turns one fuzz input into a particle system and drives it. Read feeds the bytes after the flag
// byte through one of two readers into a fresh object, and Exercise runs only if Read returned
// true. Exercise aborts when a limit is broken, which the fuzzer sees as a crash, then takes one
// update step and calls the accessors. The class setup has to come before the first object is made
// and is done once per process, while each input gets an object of its own, deleted at the end.
bool Read(ParticleSystem& system, uint8_t flags, const uint8_t* data, const uint8_t* end)
{
    const bool swapped = (flags & kParticleSystemSeedSwapped) != 0;
    TypeTree tree(kMemTypeTree);
    const bool typeTree = (flags & kParticleSystemSeedTypeTree) != 0;
    // ReadBlob moves data past the blob, so that what is left up to end is the component's own
    // bytes.
    if (typeTree && !tree.ReadBlob(data, end, swapped))
        return false;
    // An empty object leaves the reader's block null.
    if (data == end)
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, end);
    MemoryCacheReader cache(&bytes);
    if (typeTree)
    {
        TypeTreeReadTransfer transfer;
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), swapped ? kSwapEndianOption : 0u, kMemTempAlloc);
        reader.Init(cache, 0, uint32_t(bytes.size()));
        // When the root is not stored as this type nothing is read, yet Read still returns true:
        // the object then goes through Exercise with its defaults.
        if (transfer.BeginField("Base", "ParticleSystem", nullptr, false) != TypeTreeReadTransfer::kFieldNotStored)
        {
            system.VirtualTransfer(transfer);
            transfer.EndField();
        }
        reader.End();
    }
    else
    {
        // The swapped flag plays no part here: without a type tree the bytes go through the plain
        // reader.
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        system.VirtualTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    return true;
}

void Exercise(ParticleSystem& system)
{
    const ParticleSystemMainState& main = system.GetMainState();
    // Written as a negated range so that a NaN, which fails both comparisons, aborts too.
    if (!(main.lengthInSec >= ParticleSystemMainState::kMinLengthInSec && main.lengthInSec <= ParticleSystemMainState::kMaxLengthInSec))
        abort();
    if (!(main.simulationSpeed >= 0.0f && main.simulationSpeed <= ParticleSystemMainState::kMaxSimulationSpeed))
        abort();
    if (main.stopAction < 0 || main.stopAction > 3 || main.moveWithTransform < 0 || main.moveWithTransform > 2 || main.scalingMode < 0 ||
        main.scalingMode > 2)
        abort();
    const ParticleSystemModules& modules = system.GetModules();
    if (modules.initial.maxNumParticles < 0 || modules.emission.m_BurstCount < 0 || modules.emission.m_BurstCount > EmissionModule::kMaxBursts)
        abort();
    // The limits are tested before this call, so they have to hold from the read alone.
    system.CheckConsistency();
    system.ComputeSupportsProcedural();

    // One step as the frame's job takes it, playing.
    system.GetState().playbackState = kParticleSystemPlaying;
    system.GetState().supportsProcedural = system.ComputeSupportsProcedural();
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleSystem::PrepareUpdate(data);
    const uint32_t flags = system.IsProcedural() ? kParticleUpdateProcedural : 0u;
    ParticleSystem::UpdateSystem(data, 0.05f, flags, 64);
    if (system.GetParticleCount() > system.GetEffectiveMaxParticles())
        abort();

    system.GetWorldBounds();
    system.IsAliveQuery();
    system.IsPlayingQuery();
    system.GetTextureSheetTiles();
    system.GetStartRotation3D();
    system.SetStartSize(system.GetStartSize());
    std::vector<ManagedParticle> records(system.GetParticleCount() < 64 ? system.GetParticleCount() : 64);
    if (!records.empty())
        system.GetParticlesForScript(records.data(), int(records.size()));
    // One element more than the records, so that the buffer is not empty when there are no
    // particles.
    std::vector<Vector4f> custom(records.size() + 1);
    system.GetCustomParticleData(custom.data(), int(custom.size()), 1);
    for (int type = 0; type < 4; ++type)
        system.GetSafeTriggerParticlesSize(type);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = false;
    if (!initialised)
    {
        EnsureEngineClassesNumbered();
        ParticleSystem::InitializeClass();
        initialised = true;
    }
    if (size < 1)
        return 0;
    ParticleSystem* system = KAVRI_NEW(ParticleSystem, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(system);
    // An input of one byte leaves an empty range, which Read refuses; the object is deleted below
    // all the same.
    if (Read(*system, data[0], data + 1, data + size))
        Exercise(*system);
    DeleteObject(system);
    return 0;
}

// The sub-emitters module's list, its grouping by trigger kind and its stored form.
#include "Modules/ParticleSystem/SubModule.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Threads/MainThread.h"

#include <algorithm>
#include <cassert>

namespace
{
// Keeps the list of sub-emitter entries and turns it into what an update can use. Entries hold
// instance ids rather than pointers; GetSubEmitters resolves, filters, sorts and groups them by
// kind, while GetSubEmitter and SetSubEmitter work on the raw ids. A caller sizes its arrays with
// GetUsableSubEmitterCount before calling GetSubEmitters, and both may load objects, so they
// belong on the main thread. Transfer stores the list and converts the older layout of single
// fields into it.
const int kSubModuleVersion = 2;
const int kSubEmitterDataVersion = 2;

// Resolving the emitters may load objects: the lists are made on the main thread, before the
// update jobs (a runtime that has not recorded its main thread has no jobs either).
[[maybe_unused]] bool OnMainThreadOrUnstarted()
{
    return GetMainThreadID() == 0 || CurrentThreadIsMainThread();
}
} // namespace

ParticleSystem* ResolveParticleSystem(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(instanceID);
    // The id may name an object of another class, so the type is checked before the cast and a
    // mismatch gives null.
    return object != nullptr && object->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(object) : nullptr;
}

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSubEmitterDataVersion);
    // The member is a plain id but the stored form is a typed reference. The PPtr starts from the
    // current id, which a write needs, and its id is copied back afterwards, which a read or a
    // remap needs.
    PPtr<ParticleSystem> reference(emitter);
    transfer.Transfer(reference, "emitter");
    emitter = reference.GetInstanceID();
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    // Compiled for the type tree reader alone. A stored value of 15 becomes 7.
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // Entries of version 1 had no lifetime inheritance: the value 8 (InheritLifetime) is
        // cleared, the other properties are theirs.
        if (transfer.IsStoredVersionAtMost(1))
            properties &= ~int32_t(kSubEmitterInheritLifetime);
    }
}

SubModule::SubModule(MemLabel label) : subEmitters(label)
{
    Reset();
}

void SubModule::Reset()
{
    enabled = 0;
    subEmitters.resize_uninitialized(0);
}

int SubModule::GetUsableSubEmitterCount() const
{
    assert(OnMainThreadOrUnstarted());
    // With two or more entries nothing is resolved and even empty ones count, so the result is an
    // upper bound for GetSubEmitters and not its exact count.
    if (subEmitters.size() == 1 && ResolveParticleSystem(subEmitters[0].emitter) == nullptr)
        return 0;
    return int(subEmitters.size());
}

bool SubModule::InheritsSize() const
{
    for (const SubEmitterData& entry : subEmitters)
        if ((entry.properties & kSubEmitterInheritSize) != 0)
            return true;
    return false;
}

void SubModule::AddSubEmitter(ParticleSystem* system, int32_t type, int32_t properties)
{
    // A lone entry that does not resolve is replaced instead of kept beside the new one; its type
    // and properties go with it.
    if (GetUsableSubEmitterCount() == 0)
        subEmitters.resize_uninitialized(0);
    SubEmitterData entry;
    entry.emitter = system != nullptr ? system->GetInstanceID() : 0;
    entry.type = type;
    entry.properties = properties;
    subEmitters.push_back(entry);
}

// Resolves and filters first, then sorts, then walks the sorted candidates once to drop repeats
// and count the groups. The counts are zeroed before the enabled test, so they are defined on each
// return path. properties may be null.
int SubModule::GetSubEmitters(ParticleSystem** systems, int32_t* properties, int& birthCount, int& collisionCount, int& deathCount) const
{
    birthCount = collisionCount = deathCount = 0;
    if (!GetEnabled())
        return 0;
    assert(OnMainThreadOrUnstarted());
    struct Candidate
    {
        // Points into subEmitters, so the list must not change before the last walk is done.
        const SubEmitterData* entry;
        ParticleSystem* system;
    };
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    candidates.reserve(subEmitters.size());
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = ResolveParticleSystem(entry.emitter);
        GameObject* gameObject = system != nullptr ? system->GetGameObjectPtr() : nullptr;
        if (gameObject != nullptr && gameObject->IsSelfActive())
            candidates.push_back(Candidate{&entry, system});
    }
    // The type as first key gives the order birth, collision, death. The id as second key puts
    // repeated pairs side by side, which the comparison with just the previous candidate relies
    // on.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.entry->type != b.entry->type)
            return a.entry->type < b.entry->type;
        return a.entry->emitter < b.entry->emitter;
    });
    int n = 0;
    // n is the running total, so a group's size is n less the groups closed before it; this needs
    // the groups to close in ascending type order. With two births and one death, birth closes at
    // n = 2 and death at n = 3, giving 3 - 2 - 0 = 1.
    const auto closeGroup = [&](int32_t type) {
        if (type == kSubEmitterBirth)
            birthCount = n;
        else if (type == kSubEmitterCollision)
            collisionCount = n - birthCount;
        else
            deathCount = n - birthCount - collisionCount;
    };
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const SubEmitterData& entry = *candidates[i].entry;
        if (i > 0)
        {
            const SubEmitterData& previous = *candidates[i - 1].entry;
            // The previous group closes before this entry is written, so n does not include it
            // yet.
            if (previous.type != entry.type)
                closeGroup(previous.type);
            else if (previous.emitter == entry.emitter)
                continue;
        }
        if (properties != nullptr)
            properties[n] = entry.properties;
        systems[n] = candidates[i].system;
        ++n;
    }
    // No later entry closes the last group, so it is closed here.
    if (n > 0)
        closeGroup(candidates[candidates.size() - 1].entry->type);
    return n;
}

int32_t SubModule::GetSubEmitter(int32_t type, int index) const
{
    int counted = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        if (entry.emitter == 0 || entry.type != type)
            continue;
        // counted advances on each match, wanted or not. A negative index or one past the last
        // match is never reached and ends in 0.
        if (counted++ == index)
            return entry.emitter;
    }
    return 0;
}

// Counts as GetSubEmitter does, so an index means the same entry in both.
void SubModule::SetSubEmitter(int32_t type, int index, int32_t emitter)
{
    int counted = 0;
    for (SubEmitterData& entry : subEmitters)
    {
        if (entry.emitter == 0 || entry.type != type)
            continue;
        if (counted++ == index)
        {
            // Storing 0 takes the entry out of the count, and later entries of the type move down
            // by one index.
            entry.emitter = emitter;
            return;
        }
    }
    SubEmitterData entry;
    entry.emitter = emitter;
    entry.type = type;
    entry.properties = 0;
    subEmitters.push_back(entry);
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSubModuleVersion);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // The older layout: two fields per kind, birth, collision, death.
        if (transfer.IsStoredVersionAtMost(1))
        {
            static const char* const kOldFields[6] = {
                "subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1",
            };
            // Drops whatever the transfer of the newer field left, so the list holds the old
            // references alone.
            subEmitters.resize_uninitialized(0);
            for (int i = 0; i < 6; ++i)
            {
                PPtr<ParticleSystem> reference;
                transfer.Transfer(reference, kOldFields[i]);
                if (reference.GetInstanceID() == 0)
                    continue;
                SubEmitterData entry;
                entry.emitter = reference.GetInstanceID();
                // Two fields per kind: i = 0 and 1 give birth, 2 and 3 collision, 4 and 5 death.
                entry.type = i / 2;
                entry.properties = 0;
                subEmitters.push_back(entry);
            }
            // Its id is 0, so GetUsableSubEmitterCount counts it as none and the first
            // AddSubEmitter replaces it.
            if (subEmitters.empty())
                subEmitters.push_back(SubEmitterData());
        }
    }
}

// The templates are defined in this source file, so other translation units depend on these
// instantiations to link.
INSTANTIATE_PARTICLE_MODULE_TRANSFER(SubModule)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(SubEmitterData)

// The property-binding table: building it from the module bindings, its registration with the
// animation module, and the lookups of bound curves.
#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <new>

namespace
{
// The single table, null before Create and after Destroy. Nothing here locks it.
ParticleSystemPropertyBindingTable* s_Table = nullptr;
} // namespace

// Collects the entries of every module slot that has a binding, then sorts them once. FindEntry
// searches by halving, so entries added later without a new sort could be missed.
ParticleSystemPropertyBindingTable::ParticleSystemPropertyBindingTable()
    : m_Entries(kMemParticles)
{
    for (int slot = 0; slot < kParticleModuleBindingCount; ++slot)
    {
        if (const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(ParticleModuleBindingSlot(slot)))
            binding->RegisterProperties(m_Entries);
    }
    // Keys compare as signed integers: hashes with the top bit set sort first.
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

// Does nothing without an animation module or when a table exists, so a repeated call is harmless.
// The table is fully built before it is registered, because the animation module may call it from
// then on.
void ParticleSystemPropertyBindingTable::Create()
{
    IAnimationModule* animation = GetAnimationModule();
    if (animation == nullptr || s_Table != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(ParticleSystemPropertyBindingTable), kMemParticles, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    s_Table = new (memory) ParticleSystemPropertyBindingTable();
    animation->RegisterCustomBinding(&kTypeRecordParticleSystem, kCustomBindingType, s_Table);
}

void ParticleSystemPropertyBindingTable::Destroy()
{
    if (s_Table == nullptr)
        return;
    // The animation module must not call a table that is about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&kTypeRecordParticleSystem, kCustomBindingType, nullptr);
    // The table was built by placement new in memory from KavriMallocAligned, so the destructor is
    // called by hand and the memory goes back under the same label; delete would not match.
    s_Table->~ParticleSystemPropertyBindingTable();
    KavriFree(s_Table, kMemParticles);
    s_Table = nullptr;
}

ParticleSystemPropertyBindingTable* ParticleSystemPropertyBindingTable::Get()
{
    return s_Table;
}

const ParticleSystemPropertyBindingTable::Entry* ParticleSystemPropertyBindingTable::FindEntry(int32_t key) const
{
    // The first entry whose key is not less than the one asked for, comparing signed.
    const Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const Entry& entry, int32_t wanted) { return entry.key < wanted; });
    // The search gives the next larger key when the wanted one is absent: among -5, 3 and 9,
    // asking for 4 finds 9, and the comparison turns that into null.
    return found != m_Entries.end() && found->key == key ? found : nullptr;
}

// Use system only when this returns true; entry may be set even on false. The type test has to
// come before the cast, since a curve can target any object.
bool ParticleSystemPropertyBindingTable::Resolve(const BoundCurve& curve, const Entry*& entry, ParticleSystem*& system) const
{
    entry = FindEntry(GetCurveKey(curve));
    Object* target = curve.targetObject;
    if (entry == nullptr || target == nullptr || !target->GetType()->IsDerivedFrom(ParticleSystem::GetTypeRecord()))
        return false;
    system = static_cast<ParticleSystem*>(target);
    return true;
}

float ParticleSystemPropertyBindingTable::GetFloatValue(const BoundCurve& curve) const
{
    const Entry* entry;
    ParticleSystem* system;
    if (!Resolve(curve, entry, system))
        return 0.0f;
    return entry->binding->GetFloatValue(*system, entry->index);
}

void ParticleSystemPropertyBindingTable::SetFloatValue(const BoundCurve& curve, float value) const
{
    const Entry* entry;
    ParticleSystem* system;
    if (!Resolve(curve, entry, system))
        return;
    // A pending update may still be working on this system, so it has to finish before the value
    // changes under it.
    ParticleSystem::WaitForPendingUpdate(*system, true);
    entry->binding->SetFloatValue(*system, entry->index, value);
}

// The attribute is written even when the path is unknown; only the return value tells whether it
// is bound. The hash is looked up as a signed number, as the table is sorted: 0xFFFFFFFF becomes
// -1.
bool ParticleSystemPropertyBindingTable::BindPath(GenericBinding& binding, const EngineString& propertyPath, bool) const
{
    binding.attribute = ComputeCRC32(propertyPath.c_str(), propertyPath.size());
    return FindEntry(int32_t(binding.attribute)) != nullptr;
}

const TypeRecord* ParticleSystemPropertyBindingTable::GetBoundType(Object*, const GenericBinding& binding, BoundCurve& curve) const
{
    if (binding.isPPtrCurve != 0)
        return nullptr;
    // Stores the path hash in the pointer field as a plain number, which must never be
    // dereferenced. It is set even if no entry is found and null is returned.
    curve.targetAddress = reinterpret_cast<void*>(uintptr_t(binding.attribute));
    const Entry* entry = FindEntry(int32_t(binding.attribute));
    return entry != nullptr ? entry->type : nullptr;
}

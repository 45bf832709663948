// The one property-binding object of the class ParticleSystem: a table of every animatable path of
// every module, sorted by the path's CRC-32, through which animation curves read and write particle
// settings. Made at the class's initialisation when an animation module is present.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

class ParticleModulePropertyBinding;
class ParticleSystem;

class ParticleSystemPropertyBindingTable : public IAnimationBinding
{
public:
    struct Entry
    {
        // The CRC-32 of the path, compared as a signed integer.
        int32_t key;
        const ParticleModulePropertyBinding* binding;
        // The type record of "float" or "bool".
        const TypeRecord* type;
        // The property's number within its module binding.
        int32_t index;
    };
    typedef dynamic_array<Entry> EntryList;

    // The custom binding type particle systems are registered under.
    static constexpr int kCustomBindingType = 27;

    // Nothing without an animation module; otherwise the table of every registered module binding,
    // sorted, kept and registered for ParticleSystem. A second call changes nothing.
    static void Create();
    // Withdraws the table from the animation module and frees it.
    static void Destroy();
    // Null while no table exists.
    static ParticleSystemPropertyBindingTable* Get();

    // The entry with exactly this key, found by binary search; null when there is none.
    const Entry* FindEntry(int32_t key) const;
    const EntryList& GetEntries() const { return m_Entries; }

    // The bound curve's key (the path hash, held in its target address) and its particle system.
    float GetFloatValue(const BoundCurve& curve) const override;
    // Waits for the system's pending update, rendering included, before the module binding writes.
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Stores the path's hash as the binding's attribute whether or not it is known; true when it is.
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    // Null for object-reference curves; otherwise the curve gets the hash as its key and the answer
    // is the entry's value type, null when the path is unknown.
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;

    static int32_t GetCurveKey(const BoundCurve& curve) { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(curve.targetAddress))); }

private:
    ParticleSystemPropertyBindingTable();
    ~ParticleSystemPropertyBindingTable() = default;
    // The curve's entry and particle system, or false.
    bool Resolve(const BoundCurve& curve, const Entry*& entry, ParticleSystem*& system) const;

    EntryList m_Entries;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(ParticleSystemPropertyBindingTable::Entry) == 16, "an entry is four 32-bit words");
#endif

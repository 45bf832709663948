// The module bindings' shared value rules and registration, and the slots the modules install
// their bindings in.
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Runtime/Math/FloatToInteger.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstdint>
#include <cstring>

namespace
{
// Indexed by slot. The empty initialiser is constant initialisation, so the table is already null
// before any static constructor runs, and registrars in other source files can fill it in whatever
// order they run. The pointers are borrowed and never deleted here.
const ParticleModulePropertyBinding* s_Bindings[kParticleModuleBindingCount] = {};
} // namespace

void SetParticleModulePropertyBinding(ParticleModuleBindingSlot slot, const ParticleModulePropertyBinding* binding)
{
    // The enum's underlying type is int, so a cast value may be negative or past the end; such a
    // slot is ignored.
    if (slot >= 0 && slot < kParticleModuleBindingCount)
        s_Bindings[slot] = binding;
}

const ParticleModulePropertyBinding* GetParticleModulePropertyBinding(ParticleModuleBindingSlot slot)
{
    return slot >= 0 && slot < kParticleModuleBindingCount ? s_Bindings[slot] : nullptr;
}

void ParticleModulePropertyBinding::RegisterPropertyList(EntryList& entries, const Property* properties, int count) const
{
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemPropertyBindingTable::Entry entry;
        // The hash leaves out the terminating zero. The cast keeps the bits, so a CRC of
        // 0x80000000 or above becomes a negative key.
        entry.key = int32_t(ComputeCRC32(properties[i].path, std::strlen(properties[i].path)));
        entry.binding = this;
        entry.type = properties[i].type;
        entry.index = i;
        entries.push_back(entry);
    }
}

int32_t ParticleModulePropertyBinding::FloatToInt(float value)
{
    return SaturatingTruncateToInt32(value);
}

void ParticleModulePropertyBinding::WriteCurveScalar(MinMaxCurve& curve, float value)
{
    curve.scalar = value;
    curve.RefreshPolynomialForms();
}

void ParticleModulePropertyBinding::WriteCurveMinScalar(MinMaxCurve& curve, float value)
{
    curve.minScalar = value;
    curve.RefreshPolynomialForms();
}

float* ParticleModulePropertyBinding::GradientColorChannel(MinMaxGradient& gradient, int first, int index)
{
    if (index < first || index >= first + 8)
        return nullptr;
    ColorRGBAf& color = index < first + 4 ? gradient.minColor : gradient.maxColor;
    // With first = 4, index 9 picks the max colour, and (9 - 4) & 3 = 1 gives its g.
    return &color[(index - first) & 3];
}

void ParticleModulePropertyBinding::RegisterPaths(EntryList& entries, const char* const* paths, int count, uint32_t boolMask) const
{
    // One element per bit of boolMask, so the shift below stays under 32; later paths are dropped.
    // Entries copy what they need, so this array may die on return.
    Property properties[32];
    if (count > 32)
        count = 32;
    for (int i = 0; i < count; ++i)
        properties[i] = Property{paths[i], (boolMask >> i) & 1u ? &kTypeRecordBool : &kTypeRecordFloat};
    RegisterPropertyList(entries, properties, count);
}

float ParticleModulePropertyBinding::GetCurvePairValue(const MinMaxCurve* curve, int index)
{
    if (curve == nullptr)
        return 0.0f;
    // Only parity counts, so a module's running index works if its pairs start on even numbers: 6
    // is minScalar, 7 is scalar.
    return (index & 1) != 0 ? curve->scalar : curve->minScalar;
}

void ParticleModulePropertyBinding::SetCurvePairValue(MinMaxCurve* curve, int index, float value)
{
    if (curve == nullptr)
        return;
    if ((index & 1) != 0)
        WriteCurveScalar(*curve, value);
    else
        WriteCurveMinScalar(*curve, value);
}

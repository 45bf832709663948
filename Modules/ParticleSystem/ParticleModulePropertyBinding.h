// The animation binding of one particle module: it registers the module's animatable paths with the
// table and reads and writes their values on a given particle system under the shared value rules.
// The bindings keep no state; each module installs its one binding in its slot.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"

#include <cstdint>

class MinMaxCurve;
class MinMaxGradient;
class ParticleSystem;
struct TypeRecord;

class ParticleModulePropertyBinding
{
public:
    typedef ParticleSystemPropertyBindingTable::EntryList EntryList;

    // One animatable property: its path and the type record of "float" or "bool".
    struct Property
    {
        const char* path;
        const TypeRecord* type;
    };

    virtual ~ParticleModulePropertyBinding() {}
    // Appends one entry per property, in the module's index order.
    virtual void RegisterProperties(EntryList& entries) const = 0;
    // The current value, without waiting for the system's update; an unknown index reads 0.
    virtual float GetFloatValue(ParticleSystem& system, int index) const = 0;
    // The table has waited for the system's pending update when it calls this; an unknown index
    // changes nothing.
    virtual void SetFloatValue(ParticleSystem& system, int index, float value) const = 0;

    // Entries for properties[0 .. count - 1], index i for properties[i], the key the CRC-32 of the
    // path.
    void RegisterPropertyList(EntryList& entries, const Property* properties, int count) const;

    // The value rules every module shares.
    static float BoolToFloat(bool value) { return value ? 1.0f : 0.0f; }
    // True above 0.001 or below -0.001; NaN is false.
    static bool FloatToBool(float value) { return value > 0.001f || value < -0.001f; }
    static float IntToFloat(int32_t value) { return float(value); }
    // Truncated toward zero, held to the 32-bit range; NaN is 0.
    static int32_t FloatToInt(float value);
    // A curve's scalar (minimum scalar) written, then its polynomial forms rebuilt for it.
    static void WriteCurveScalar(MinMaxCurve& curve, float value);
    static void WriteCurveMinScalar(MinMaxCurve& curve, float value);
    // Entries for paths[0 .. count - 1], "bool" where bit i of boolMask is set, "float" elsewhere.
    void RegisterPaths(EntryList& entries, const char* const* paths, int count, uint32_t boolMask) const;
    // A curve property pair: odd indices the scalar, even ones the minimum scalar; no curve reads 0
    // and writes nothing. Writes rebuild the curve's polynomial forms.
    static float GetCurvePairValue(const MinMaxCurve* curve, int index);
    static void SetCurvePairValue(MinMaxCurve* curve, int index, float value);
    // The channel a gradient's eight colour properties name: index first .. first + 3 the min
    // colour's r, g, b, a, then the max colour's; null outside them.
    static float* GradientColorChannel(MinMaxGradient& gradient, int first, int index);
};

// The module bindings in the order the table registers them.
enum ParticleModuleBindingSlot : int
{
    kParticleBindingClampVelocityModule,
    kParticleBindingCollisionModule,
    kParticleBindingColorBySpeedModule,
    kParticleBindingColorModule,
    kParticleBindingCustomDataModule,
    kParticleBindingExternalForcesModule,
    kParticleBindingEmissionModule,
    kParticleBindingForceModule,
    kParticleBindingInheritVelocityModule,
    kParticleBindingInitialModule,
    kParticleBindingLightsModule,
    kParticleBindingNoiseModule,
    kParticleBindingRotationBySpeedModule,
    kParticleBindingRotationModule,
    kParticleBindingShapeModule,
    kParticleBindingSizeBySpeedModule,
    kParticleBindingSizeModule,
    kParticleBindingTrailModule,
    kParticleBindingTriggerModule,
    kParticleBindingUVModule,
    kParticleBindingVelocityModule,
    kParticleModuleBindingCount,
};

// A module installs its binding in its slot from a static initialiser; null empties the slot. The
// table reads the slots when it is made.
void SetParticleModulePropertyBinding(ParticleModuleBindingSlot slot, const ParticleModulePropertyBinding* binding);
const ParticleModulePropertyBinding* GetParticleModulePropertyBinding(ParticleModuleBindingSlot slot);

class ParticleModulePropertyBindingRegistrar
{
public:
    ParticleModulePropertyBindingRegistrar(ParticleModuleBindingSlot slot, const ParticleModulePropertyBinding* binding)
    {
        SetParticleModulePropertyBinding(slot, binding);
    }
};

// The VelocityModule's defaults, stored form, step (one kernel per curve kind for the axes and for
// the speed modifier), closed form over age, displacement bounds and animated properties.
#include "Modules/ParticleSystem/VelocityModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <limits>

// Both paths to a particle's velocity live here, and they must agree. Update evaluates the curves
// at the current age, while UpdateProcedural integrates them from birth to that age. For random
// modes both seed the same per-particle stream and hand its draws to z, then y, then x, and both
// carry the result from the curves' space into simulation space with the same matrix. Update
// settles the evaluation kind once per call and DispatchByKind turns it into a template argument,
// so the group loops do not branch on it. The property binding at the end reaches the same curves
// by index.
const char* const kParticleVelocityModeMismatchError = "Particle Velocity curves must all be in the same mode";

VelocityModule::VelocityModule(MemLabel label)
    : x(label)
    , y(label)
    , z(label)
    , speedModifier(label)
{
    Reset();
}

void VelocityModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    // One and not zero, because the modifier is a factor: 1 leaves the movement as it is, just as
    // a velocity of 0 adds nothing.
    speedModifier.Reset(kMinMaxCurveScalar, 1.0f);
    inWorldSpace = false;
}

// The order of the calls is the stored layout, base fields first, so moving or inserting a field
// changes what existing data reads as.
template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    // The polynomial forms are derived from the keys and the scalar and have no field of their own
    // here, so each curve rebuilds them right after its transfer; otherwise a loaded curve would
    // be evaluated through the forms it had before.
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(speedModifier, "speedModifier");
    speedModifier.RefreshPolynomialForms();
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // Pads after the bool so that whatever is stored next starts aligned.
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(VelocityModule)

namespace
{
constexpr bool IsKeysKind(MinMaxCurveEvaluationKind kind)
{
    return kind == kMinMaxEvaluateCurveKeys || kind == kMinMaxEvaluateRandomBetweenCurveKeys;
}

// The kinds that blend two values by a random number. The kernels seed a stream for these alone;
// the other kinds leave r at zero and never use it.
constexpr bool IsRandomKind(MinMaxCurveEvaluationKind kind)
{
    return kind == kMinMaxEvaluateRandomBetweenScalars || kind == kMinMaxEvaluateRandomBetweenCurveForms || kind == kMinMaxEvaluateRandomBetweenCurveKeys;
}

// Shared by the step and the closed form, so that both turn and scale a velocity in the same way.
void BuildVelocitySpace(const VelocityModule& module, const ParticleSystemMainState& main, const ParticleSystemRuntimeState& state, ModuleToSimulationMatrix& out)
{
    BuildModuleToSimulationSpaceMatrix(out, LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld, module.inWorldSpace, state.localToWorld, state.worldToLocal,
        state.emitterScale);
}

// The three axes share one mode (the step checks it) and so one kernel: the keyed one for all of
// them when any axis's polynomial forms are unusable.
// An axis of the keyed kernel: its curves' segments built once per call on the stack (the values
// of the curves' own evaluation, without their shared cache).
struct KeyedVelocityAxis
{
    // The min curve is handed over in the modes that use it; in the single-curve kind Evaluate4
    // never touches min.
    explicit KeyedVelocityAxis(const MinMaxCurve& curve) : max(curve.maxCurve), min(curve.UsesMinCurve() ? curve.minCurve : nullptr), scalar(curve.scalar) {}

    // Takes the same arguments as MinMaxCurveEvaluator's Evaluate4, which lets RunVelocityKernel
    // accept either type as its Axis.
    template<MinMaxCurveEvaluationKind kKind>
    __m128 Evaluate4(__m128 t, __m128 r) const
    {
        if constexpr (kKind == kMinMaxEvaluateRandomBetweenCurveKeys)
            return LerpMinMax4(min.Evaluate4(t, scalar), max.Evaluate4(t, scalar), r);
        else
            return max.Evaluate4(t, scalar);
    }

    KeyedCurveSegments max;
    KeyedCurveSegments min;
    // Goes into every evaluation because raw keys do not include it, while the polynomial forms
    // already have it multiplied in.
    float scalar;
};

// Evaluates the three axes in the module's space, turns each group through the matrix columns and
// adds the result to animatedVelocity. The loads and stores are aligned and cover whole groups, so
// the columns must have storage up to the end of the last group touched.
template<MinMaxCurveEvaluationKind kKind, class Axis>
void RunVelocityKernel(ParticleSystemParticles& p, size_t first, size_t end, const Axis axes[3], const ModuleSpaceColumns& columns)
{
    const __m128 ageScale = _mm_set1_ps(0.01f);
    RandomSimd4 own;
    // Starts at the group that holds first. A range of 2 to 7 visits the groups at 0 and 4, and
    // the lane mask then keeps particles 2 and 3 of one and 4, 5 and 6 of the other.
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        __m128 r1 = _mm_setzero_ps(), r2 = _mm_setzero_ps(), r3 = _mm_setzero_ps();
        if constexpr (IsRandomKind(kKind))
        {
            // The draws are consumed in a fixed order and r1, the first, belongs to z. Swapping
            // them would give a particle another velocity here than in UpdateProcedural.
            SeedParticleRandom4(p.randomSeed.data() + g, kParticleRandomVelocity, own);
            r1 = own.NextFloat4();
            r2 = own.NextFloat4();
            r3 = own.NextFloat4();
        }
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        const __m128 vx = axes[0].template Evaluate4<kKind>(t, r3);
        const __m128 vy = axes[1].template Evaluate4<kKind>(t, r2);
        const __m128 vz = axes[2].template Evaluate4<kKind>(t, r1);
        // All bits set for lanes inside the range and zero outside it, so the add below gives
        // outside lanes nothing.
        const __m128 keep = LanesIn(g, first, end);
        for (int row = 0; row < 3; ++row)
        {
            float* out = p.animatedVelocity[row].data() + g;
            _mm_store_ps(out, _mm_add_ps(_mm_load_ps(out), _mm_and_ps(columns.Row(row, vx, vy, vz), keep)));
        }
    }
}

// Speed modifiers bypass the cache: the step's reader is the integration after every module.
template<MinMaxCurveEvaluationKind kKind>
void RunSpeedModifierKernel(ParticleSystemParticles& p, size_t first, size_t end, const MinMaxCurveEvaluator& curve)
{
    // Ages are stored as 0 to 100 and the curves take 0 to 1.
    const __m128 ageScale = _mm_set1_ps(0.01f);
    float* modifiers = p.speedModifier.data();
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        __m128 r = _mm_setzero_ps();
        // Seeds with a constant of its own, so the modifier's random value is separate from the
        // three velocity draws.
        if constexpr (IsRandomKind(kKind))
            r = ParticleRandom01x4(p.randomSeed.data() + g, kParticleRandomSpeedModifier);
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        const __m128 value = curve.Evaluate4<kKind>(t, r);
        // Only a group wholly inside the range may be overwritten blindly. For a range of 0 to 10
        // the groups at 0 and 4 are streamed, and the group at 8 is blended so that lanes 10 and
        // 11 keep their old values.
        if (g >= first && g + 4 <= end)
        {
            // Whole groups never read the old values: a streamed line read back would miss.
            _mm_stream_ps(modifiers + g, value);
            continue;
        }
        const __m128 keep = LanesIn(g, first, end);
        _mm_store_ps(modifiers + g, _mm_or_ps(_mm_and_ps(keep, value), _mm_andnot_ps(keep, _mm_load_ps(modifiers + g))));
    }
    // Streamed stores are weakly ordered; the fence makes them visible before any store that
    // follows, such as one telling another thread that the step is done.
    _mm_sfence();
}

// Turns a run-time kind into a template argument. The arguments reach Run as lvalues, so nothing
// is moved out of them, and a kind without a case of its own runs as a scalar.
template<template<MinMaxCurveEvaluationKind> class Dispatch, class... Args>
void DispatchByKind(MinMaxCurveEvaluationKind kind, Args&&... args)
{
    switch (kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars: Dispatch<kMinMaxEvaluateRandomBetweenScalars>::Run(args...); break;
        case kMinMaxEvaluateCurveForm: Dispatch<kMinMaxEvaluateCurveForm>::Run(args...); break;
        case kMinMaxEvaluateRandomBetweenCurveForms: Dispatch<kMinMaxEvaluateRandomBetweenCurveForms>::Run(args...); break;
        case kMinMaxEvaluateCurveKeys: Dispatch<kMinMaxEvaluateCurveKeys>::Run(args...); break;
        case kMinMaxEvaluateRandomBetweenCurveKeys: Dispatch<kMinMaxEvaluateRandomBetweenCurveKeys>::Run(args...); break;
        default: Dispatch<kMinMaxEvaluateScalar>::Run(args...); break;
    }
}

template<MinMaxCurveEvaluationKind kKind>
struct VelocityDispatch
{
    static void Run(ParticleSystemParticles& p, size_t first, size_t end, const MinMaxCurveEvaluator* axes, const VelocityModule& module,
        const ModuleSpaceColumns& columns)
    {
        // The keyed kinds read the module's curves directly and ignore the evaluators; all other
        // kinds use the evaluators and ignore the module.
        if constexpr (IsKeysKind(kKind))
        {
            const KeyedVelocityAxis keyed[3] = {KeyedVelocityAxis(module.x), KeyedVelocityAxis(module.y), KeyedVelocityAxis(module.z)};
            RunVelocityKernel<kKind>(p, first, end, keyed, columns);
        }
        else
            RunVelocityKernel<kKind>(p, first, end, axes, columns);
    }
};

template<MinMaxCurveEvaluationKind kKind>
struct SpeedModifierDispatch
{
    static void Run(ParticleSystemParticles& p, size_t first, size_t end, const MinMaxCurveEvaluator& curve) { RunSpeedModifierKernel<kKind>(p, first, end, curve); }
};

// The kind the three axes run under: x's, or the keyed kind of x's mode when any axis needs keys.
MinMaxCurveEvaluationKind CommonVelocityKind(const MinMaxCurveEvaluator axes[3])
{
    // Relies on the axes sharing one mode, which Update checks first. If x and y could use their
    // forms but z needs its keys, kCurveForm becomes kCurveKeys for all three.
    const MinMaxCurveEvaluationKind kind = axes[0].kind;
    const bool keys = IsKeysKind(axes[0].kind) || IsKeysKind(axes[1].kind) || IsKeysKind(axes[2].kind);
    if (!keys)
        return kind;
    if (kind == kMinMaxEvaluateCurveForm)
        return kMinMaxEvaluateCurveKeys;
    if (kind == kMinMaxEvaluateRandomBetweenCurveForms)
        return kMinMaxEvaluateRandomBetweenCurveKeys;
    // Reached when x is already of a keyed kind, so there is nothing to convert.
    return kind;
}

// One axis's integral over normalised age: by the axis's own mode, so that a constant axis under a
// curve-mode x reads its scalars and never integral data it does not have.
struct VelocityAxisIntegral
{
    enum Kind
    {
        kConstant,
        kTwoConstants,
        kTwoSegment,
        kSegmented,
    };

    // Chooses how this axis is integrated and prepares the data once, ahead of the particle loop.
    // Integrate has to follow Initialize, since it works on the polynomials that Initialize fills
    // in.
    void Build(const MinMaxCurve& curve)
    {
        scalar = curve.scalar;
        minScalar = curve.minScalar;
        switch (curve.minMaxState)
        {
            case kMinMaxCurveRandomBetweenScalars: kind = kTwoConstants; break;
            case kMinMaxCurveCurve:
            case kMinMaxCurveRandomBetweenCurves:
                // The two-segment route needs usable forms and each curve the mode reads; failing
                // either, the axis falls back to the segmented polynomials.
                if (curve.GetPolynomialFormsUsable() && curve.maxCurve != nullptr && (!curve.UsesMinCurve() || curve.minCurve != nullptr))
                {
                    kind = kTwoSegment;
                    two.Initialize(curve);
                    two.Integrate();
                }
                else
                {
                    kind = kSegmented;
                    segmented.Initialize(curve);
                    segmented.Integrate();
                }
                break;
            default: kind = kConstant; break;
        }
    }

    // True for a single curve too, because Evaluate sends both curve modes through the same blend
    // by r.
    bool UsesRandom() const { return kind != kConstant; }

    // The displacement over an age of seconds (t / inverse lifetime), t the normalised age.
    float Evaluate(float t, float r, float invLifetime) const
    {
        switch (kind)
        {
            // Dividing the normalised age by the inverse lifetime gives seconds: a velocity of 2
            // at t 0.5 with an inverse of 0.25 moves 2 * 2 = 4. The inverse must not be zero.
            case kConstant: return scalar * (t / invLifetime);
            case kTwoConstants: return (minScalar + (scalar - minScalar) * r) * (t / invLifetime);
            case kTwoSegment:
            {
                const float lo = two.min.EvaluateIntegral(t), hi = two.max.EvaluateIntegral(t);
                // The integral runs over normalised age, so one division brings it to seconds. A
                // straight curve from 0 to 1 has the integral 0.5 at t 1, which over a life of 2 s
                // is a displacement of 1.
                return (lo + (hi - lo) * r) / invLifetime;
            }
            default:
            {
                const float lo = segmented.min.EvaluateIntegral(t), hi = segmented.max.EvaluateIntegral(t);
                return (lo + (hi - lo) * r) / invLifetime;
            }
        }
    }

    Kind kind = kConstant;
    float scalar = 0.0f;
    float minScalar = 0.0f;
    TwoSegmentPolynomialPair two;
    SegmentedPolynomialPair segmented;
};
} // namespace

void VelocityModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles,
    size_t first, size_t end) const
{
    // One kernel serves all three axes, so differing modes cannot be run. The check comes before
    // the empty-range test, so even an empty step reports, and returning here leaves the speed
    // modifiers unwritten as well.
    if (x.minMaxState != y.minMaxState || x.minMaxState != z.minMaxState)
    {
        ReportLogEntry(kParticleVelocityModeMismatchError, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    if (first >= end)
        return;
    // The kernels load and store four lanes at a time, so the columns must reach the end of the
    // group that holds the last particle.
    particles.ReserveWholeGroups(end);
    ModuleToSimulationMatrix space;
    BuildVelocitySpace(*this, mainState, runtimeState, space);
    const ModuleSpaceColumns columns(space);
    const MinMaxCurveEvaluator axes[3] = {MinMaxCurveEvaluator(x), MinMaxCurveEvaluator(y), MinMaxCurveEvaluator(z)};
    DispatchByKind<VelocityDispatch>(CommonVelocityKind(axes), particles, first, end, axes, *this, columns);
    // The modifier is dispatched by its own kind, so its mode is free to differ from that of the
    // axes.
    if (particles.usesSpeedModifier)
    {
        const MinMaxCurveEvaluator modifier(speedModifier);
        DispatchByKind<SpeedModifierDispatch>(modifier.kind, particles, first, end, modifier);
    }
}

void VelocityModule::UpdateProcedural(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles) const
{
    const size_t count = particles.GetParticleCount();
    if (count == 0)
        return;
    // The loop runs to this group boundary, so spare lanes behind the last particle are computed
    // and written too.
    const size_t groupsEnd = particles.ReserveWholeGroups(count);
    ModuleToSimulationMatrix space;
    BuildVelocitySpace(*this, mainState, runtimeState, space);
    VelocityAxisIntegral axes[3];
    axes[0].Build(x);
    axes[1].Build(y);
    axes[2].Build(z);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    // One axis that needs a draw makes all three be taken, which keeps each axis on its own place
    // in the stream. Constant axes ignore their r.
    const bool random = axes[0].UsesRandom() || axes[1].UsesRandom() || axes[2].UsesRandom();
    RandomSimd4 own;
    for (size_t g = 0; g < groupsEnd; g += 4)
    {
        // r[0] for x is the stream's third draw, r[2] for z its first.
        alignas(16) float r[3][4] = {};
        if (random)
        {
            SeedParticleRandom4(particles.randomSeed.data() + g, kParticleRandomVelocity, own);
            _mm_store_ps(r[2], own.NextFloat4());
            _mm_store_ps(r[1], own.NextFloat4());
            _mm_store_ps(r[0], own.NextFloat4());
        }
        const __m128 t4 = _mm_mul_ps(_mm_load_ps(particles.agePercent.data() + g), _mm_set1_ps(0.01f));
        alignas(16) float t[4];
        alignas(16) float value[3][4];
        _mm_store_ps(t, t4);
        // The velocity at the current age, with each curve read by its own mode; no check for
        // matching modes is needed here.
        for (int a = 0; a < 3; ++a)
            _mm_store_ps(value[a], EvaluateMinMaxCurve4(*curves[a], t4, _mm_load_ps(r[a])));
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t i = g + k;
            const float inv = particles.invStartLifetime[i];
            float d[3];
            for (int a = 0; a < 3; ++a)
                d[a] = axes[a].Evaluate(t[k], r[a][k], inv);
            for (int row = 0; row < 3; ++row)
            {
                // Adds to the position already there, so calling this twice without resetting the
                // particles would count the displacement twice. Only the rotation and scale
                // columns enter, as a displacement has no origin.
                particles.position[row][i] += space.columns[0][row] * d[0] + space.columns[1][row] * d[1] + space.columns[2][row] * d[2];
                particles.animatedVelocity[row][i] +=
                    space.columns[0][row] * value[0][k] + space.columns[1][row] * value[1][k] + space.columns[2][row] * value[2][k];
            }
        }
    }
}

void VelocityModule::GetDisplacementBounds(BoundsMinMax& out, const Matrix4x4f& worldToLocal, float lifetime) const
{
    const Vector4f rx = x.GetIntegralRange();
    const Vector4f ry = y.GetIntegralRange();
    const Vector4f rz = z.GetIntegralRange();
    // The ranges are the lowest and highest integral for a life of one second, in x and y, and
    // scale linearly with the lifetime. A constant -2 over 5 s spans -10 to 0.
    BoundsMinMax box(Vector3f(rx.x * lifetime, ry.x * lifetime, rz.x * lifetime), Vector3f(rx.y * lifetime, ry.y * lifetime, rz.y * lifetime));
    ModuleDisplacementBoundsToLocal(box, inWorldSpace, worldToLocal, out);
}

namespace
{
// A path's place in this table is the index the binding is called with: odd indices are a curve's
// scalar, even ones from 2 on its minScalar. A new or moved path needs the same change in
// VelocityCurveOfIndex.
const char* const kVelocityPaths[] = {
    "VelocityModule.enabled",
    "VelocityModule.x.scalar",
    "VelocityModule.x.minScalar",
    "VelocityModule.y.scalar",
    "VelocityModule.y.minScalar",
    "VelocityModule.z.scalar",
    "VelocityModule.z.minScalar",
    "VelocityModule.speedModifier.scalar",
    "VelocityModule.speedModifier.minScalar",
};
constexpr int kVelocityPropertyCount = int(sizeof(kVelocityPaths) / sizeof(kVelocityPaths[0]));

// Gives null for index 0, which is the enabled flag and no curve, and for anything outside the
// table.
MinMaxCurve* VelocityCurveOfIndex(VelocityModule& module, int index)
{
    switch (index)
    {
        case 1: case 2: return &module.x;
        case 3: case 4: return &module.y;
        case 5: case 6: return &module.z;
        case 7: case 8: return &module.speedModifier;
        default: return nullptr;
    }
}

// Holds no state: each call looks the module up in the system it is given, so one constant
// instance serves every system.
class VelocityModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kVelocityPaths, kVelocityPropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        VelocityModule& module = system.GetModules().velocity;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        // The index goes along with the curve because it also decides between scalar and
        // minScalar.
        return GetCurvePairValue(VelocityCurveOfIndex(module, index), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        VelocityModule& module = system.GetModules().velocity;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        SetCurvePairValue(VelocityCurveOfIndex(module, index), index, value);
    }
};

// Declared ahead of the registrar because objects in one file are initialised in the order
// written, so the binding exists before its address is registered.
const VelocityModuleBinding s_VelocityModuleBinding;
const ParticleModulePropertyBindingRegistrar s_VelocityModuleBindingRegistrar(kParticleBindingVelocityModule, &s_VelocityModuleBinding);
} // namespace

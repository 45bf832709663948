// The ForceModule's defaults, stored form, per-frame step (five kernels, each with a per-frame
// twin), closed form over age, displacement bounds and animated properties.
#include "Modules/ParticleSystem/ForceModule.h"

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
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cmath>
#include <limits>

// Adds a per-axis force to particles in two ways that must agree: Update steps velocity for one
// frame, and IntegrateOverAge adds the finished integrals for the age a particle already has. Both
// evaluate the force in the module's space, read the same curves and turn the result with the same
// matrix. Per-particle random values are reseeded from the particle's seed, while only the
// per-frame kernels advance the shared stream, which is why Update is not const. The curves'
// polynomial forms are derived data and must be refreshed after a change to keys or scalars,
// before either path runs.
ForceModule::ForceModule(MemLabel label)
    : x(label)
    , y(label)
    , z(label)
{
    const uint32_t seed = 0;
    // The state holds four words of four lanes, word w of lane k at index w * 4 + k, so the loop
    // copies index 0 to 1, 2 and 3, then 4 to 5, 6 and 7, and so on. Until ResetRandom runs, the
    // four particles of a group draw equal per-frame values.
    random.InitState(&seed);
    // The constructed stream repeats lane 0 of seed 0 in every lane.
    for (int k = 1; k < 4; ++k)
        for (int word = 0; word < 4; ++word)
            random.state[word * 4 + k] = random.state[word * 4];
    // Gives inWorldSpace and randomizePerFrame their first values, since the initialiser list
    // leaves them unset. The stream seeded above survives it.
    Reset();
}

void ForceModule::Reset()
{
    enabled = 0;
    // With every axis a zero constant, switching the module on adds no force until an axis is set.
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

// Seeds the four lanes apart, unlike the constructor. The same seed followed by the same sequence
// of Update calls repeats the same per-frame forces.
void ForceModule::ResetRandom(uint32_t seed)
{
    random.InitState(&seed);
}

// One body serves each transfer type it is instantiated for, so the order and names of the fields
// are the stored layout. Changing either changes how existing data is read.
template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    // The forms are derived from the keys and scalar just transferred, and ChooseForceKernel
    // relies on them, so they are rebuilt before the module can be stepped.
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    // The two bools can leave the stream off its alignment, so it is padded here for whatever
    // follows.
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ForceModule)

namespace
{
enum ForceKernelKind
{
    // These values serve as template arguments of RunForceKernel, which settles the mode once per
    // call instead of once per group. Only kForceExact still looks at each axis's own mode.
    kForceConstant,
    kForceTwoConstants,
    kForceCurve,
    kForceTwoCurves,
    kForceExact,
};

// The kernel from x's mode and whether all three curves' polynomial forms are usable.
ForceKernelKind ChooseForceKernel(const ForceModule& module)
{
    // One kernel serves all three axes, so a single axis without usable forms sends the other two
    // to the exact kernel as well.
    const bool usable = module.x.GetPolynomialFormsUsable() && module.y.GetPolynomialFormsUsable() && module.z.GetPolynomialFormsUsable();
    switch (module.x.minMaxState)
    {
        case kMinMaxCurveCurve: return usable ? kForceCurve : kForceExact;
        case kMinMaxCurveRandomBetweenCurves: return usable ? kForceTwoCurves : kForceExact;
        // A constant x decides for y and z too, whatever their own modes: with x a plain scalar
        // and y in a curve mode, y contributes just its scalar.
        case kMinMaxCurveRandomBetweenScalars: return kForceTwoConstants;
        default: return kForceConstant;
    }
}

// One axis as the kernels read it: its scalars, its forms (when all three are usable, so every
// axis is in a curve mode and has its records; a max-only axis repeats its max form as min) and
// its records for the exact kernel, which follows the axis's own mode so that a constant axis
// reads its constants and never a missing or stale record.
struct ForceAxis
{
    // Loads only what the chosen kernel reads: the exact kernel gets keyed segments and zero
    // forms, the polynomial kernels get forms and null keys, and the constant kernels need just
    // the scalars.
    ForceAxis(const MinMaxCurve& curve, ForceKernelKind kind)
        : mode(curve.minMaxState), scalar(_mm_set1_ps(curve.scalar)), minScalar(_mm_set1_ps(curve.minScalar)), scalarValue(curve.scalar),
          maxKeys(kind == kForceExact ? curve.maxCurve : nullptr), minKeys(kind == kForceExact ? curve.minCurve : nullptr)
    {
        if ((kind == kForceCurve || kind == kForceTwoCurves) && curve.maxCurve != nullptr)
        {
            PrepareTwoSegmentPolynomial4(curve.maxCurve->polynomial, max);
            // Under kForceTwoCurves an axis with a single curve blends two equal forms, so its
            // result is that curve whatever r is.
            PrepareTwoSegmentPolynomial4(curve.UsesMinCurve() && curve.minCurve != nullptr ? curve.minCurve->polynomial : curve.maxCurve->polynomial, min);
        }
        else
        {
            // The remaining kernels do not read max and min; zero forms keep them initialised.
            TwoSegmentPolynomial zero;
            zero.SetZero();
            PrepareTwoSegmentPolynomial4(zero, max);
            PrepareTwoSegmentPolynomial4(zero, min);
        }
    }

    // Here t is the age from 0 to 1, and r weighs from the minimum at 0 to the maximum at 1. The
    // if constexpr chain leaves each kernel just its own branch, so only the exact one switches on
    // the mode at run time.
    template<ForceKernelKind kKind>
    __m128 Evaluate4(__m128 t, __m128 r) const
    {
        if constexpr (kKind == kForceConstant)
            return scalar;
        else if constexpr (kKind == kForceTwoConstants)
            return LerpMinMax4(minScalar, scalar, r);
        else if constexpr (kKind == kForceCurve)
            return EvaluateTwoSegmentPolynomial4(max, t);
        else if constexpr (kKind == kForceTwoCurves)
            return LerpMinMax4(EvaluateTwoSegmentPolynomial4(min, t), EvaluateTwoSegmentPolynomial4(max, t), r);
        else
        {
            switch (mode)
            {
                // The keys are unscaled, so the scalar is applied here, whereas the polynomial
                // forms already contain it: a key of 1 under a scalar of 4 gives 4 either way.
                case kMinMaxCurveCurve: return maxKeys.Evaluate4(t, scalarValue);
                // Both curves are scaled by scalar; minScalar has a meaning only between two
                // constants.
                case kMinMaxCurveRandomBetweenCurves: return LerpMinMax4(minKeys.Evaluate4(t, scalarValue), maxKeys.Evaluate4(t, scalarValue), r);
                case kMinMaxCurveRandomBetweenScalars: return LerpMinMax4(minScalar, scalar, r);
                default: return scalar;
            }
        }
    }

    // Asks the axis's own mode, not x's: under the exact kernel a y between two constants needs
    // draws even when x is a single curve.
    bool UsesRandom() const { return mode == kMinMaxCurveRandomBetweenCurves || mode == kMinMaxCurveRandomBetweenScalars; }

    uint16_t mode;
    __m128 scalar;
    __m128 minScalar;
    float scalarValue;
    // The exact kernel's keyed curves, their segments built once per call.
    KeyedCurveSegments maxKeys;
    KeyedCurveSegments minKeys;
    TwoSegmentPolynomial4 max;
    TwoSegmentPolynomial4 min;
};

// Shared by the step and the closed form so that both turn the force alike. The matrix depends on
// the pair of spaces and on the emitter scale: a world force of 1 in a world simulation under
// scale 2 adds 0.2 to velocity in 0.1 s.
void BuildForceSpace(const ForceModule& module, const ParticleSystemMainState& main, const ParticleSystemRuntimeState& state, ModuleToSimulationMatrix& out)
{
    BuildModuleToSimulationSpaceMatrix(out, LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld, module.inWorldSpace, state.localToWorld, state.worldToLocal,
        state.emitterScale);
}

// The three random values of a group: per particle from its seed (x from the third step, z from
// the first) or from the module's running stream (x from the first step).
struct ForceRandom
{
    __m128 x, y, z;
};

// Works on whole groups with aligned loads and stores, so the arrays must reach the end of the
// last group, which Update ensures beforehand. Velocity is the only particle data it writes.
template<ForceKernelKind kKind, bool kPerFrame>
void RunForceKernel(ParticleSystemParticles& p, size_t first, size_t end, __m128 steps, const ForceAxis axes[3], const ModuleSpaceColumns& columns, RandomSimd4& stream)
{
    // The exact kernel draws only when one of its axes has a random mode.
    const bool random = kKind == kForceTwoConstants || kKind == kForceTwoCurves ||
        (kKind == kForceExact && (axes[0].UsesRandom() || axes[1].UsesRandom() || axes[2].UsesRandom()));
    const __m128 ageScale = _mm_set1_ps(0.01f);
    RandomSimd4 own;
    // Rounds first down to the start of its group: a range from 5 to 11 runs the groups at 4 and
    // 8, and the mask on dt below drops particles 4 and 11.
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        // Zeros stand in when nothing draws; the axes evaluated then ignore r.
        ForceRandom r{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        if constexpr (kPerFrame)
        {
            // A group draws in full even when the range covers part of it. Splitting a frame's
            // range inside a group would therefore draw twice for that group and shift every later
            // value.
            r.x = stream.NextFloat4();
            r.y = stream.NextFloat4();
            r.z = stream.NextFloat4();
        }
        else if (random)
        {
            // Reseeding from the particle's own seed gives it the same values on every frame, so
            // its force between two constants stays put during its life.
            SeedParticleRandom4(p.randomSeed.data() + g, kParticleRandomForce, own);
            // The z, y, x order must match IntegrateOverAge, or a particle's closed form would use
            // other forces than its steps.
            r.z = own.NextFloat4();
            r.y = own.NextFloat4();
            r.x = own.NextFloat4();
        }
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        const __m128 fx = axes[0].Evaluate4<kKind>(t, r.x);
        const __m128 fy = axes[1].Evaluate4<kKind>(t, r.y);
        const __m128 fz = axes[2].Evaluate4<kKind>(t, r.z);
        // Lanes outside the range get a step of zero, so the whole group can be stored back while
        // their velocity gains nothing.
        const __m128 dt = _mm_and_ps(steps, LanesIn(g, first, end));
        for (int row = 0; row < 3; ++row)
        {
            float* velocity = p.velocity[row].data() + g;
            // Each simulation component mixes all three module axes, which is why fx, fy and fz
            // are complete before the first row is written.
            _mm_store_ps(velocity, _mm_add_ps(_mm_load_ps(velocity), _mm_mul_ps(columns.Row(row, fx, fy, fz), dt)));
        }
    }
}

// Turns the run-time flag into a template argument, keeping the test out of the group loop.
template<ForceKernelKind kKind>
void RunForceKernel(bool perFrame, ParticleSystemParticles& p, size_t first, size_t end, __m128 steps, const ForceAxis axes[3], const ModuleSpaceColumns& columns,
    RandomSimd4& stream)
{
    if (perFrame)
        RunForceKernel<kKind, true>(p, first, end, steps, axes, columns, stream);
    else
        RunForceKernel<kKind, false>(p, first, end, steps, axes, columns, stream);
}

// One axis's closed forms: the constant modes directly, the curve modes through a pair of
// two-segment or segmented forms integrated once (velocity) and twice (position).
struct ForceAxisIntegral
{
    // Chosen per axis, unlike ForceKernelKind, so a curve x can stand beside a constant y.
    enum Kind
    {
        kConstant,
        kTwoConstants,
        kTwoSegment,
        kSegmented,
    };

    // Takes x's mode as deciding for each axis, the same precedence the kernels follow. The flag
    // usable is the joint answer for all three axes, so one axis without forms makes every curve
    // axis segmented.
    void Build(const MinMaxCurve& curve, uint16_t deciding, bool usable)
    {
        scalar = curve.scalar;
        minScalar = curve.minScalar;
        const bool decidingCurve = deciding == kMinMaxCurveCurve || deciding == kMinMaxCurveRandomBetweenCurves;
        // Under a constant x every axis is read in x's mode; under a curve x an axis in a constant
        // mode contributes its own constants (its records may be missing or stale).
        const uint16_t mode = decidingCurve ? curve.minMaxState : deciding;
        if (mode == kMinMaxCurveRandomBetweenScalars)
            kind = kTwoConstants;
        else if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveRandomBetweenCurves)
        {
            kind = usable ? kTwoSegment : kSegmented;
            if (usable)
            {
                twoVelocity.Initialize(curve);
                // Copied before integrating, because Integrate changes the pair itself and
                // DoubleIntegrate must start from the plain force.
                twoPosition = twoVelocity;
                twoVelocity.Integrate();
                twoPosition.DoubleIntegrate();
            }
            else
            {
                segVelocity.Initialize(curve);
                // Same order as above: the copy has to hold the force, not its integral.
                segPosition = segVelocity;
                segVelocity.Integrate();
                segPosition.DoubleIntegrate();
            }
        }
        else
            kind = kConstant;
    }

    // The single (v) and double (p) integral over normalised age t, with the random value r.
    void Evaluate(float t, float r, float& v, float& p) const
    {
        switch (kind)
        {
            case kConstant:
                v = scalar * t;
                // Integrating a constant twice gives half of it times t squared: a scalar of 2 at
                // t 0.5 yields v 1 and p 0.25, before the caller scales by lifetime.
                p = t * t * (scalar * 0.5f);
                return;
            case kTwoConstants:
            {
                const float vMin = minScalar * t, vMax = scalar * t;
                const float pMin = t * t * (minScalar * 0.5f), pMax = t * t * (scalar * 0.5f);
                // Blending the integrals equals integrating the blended force, because r is fixed
                // over the particle's life: constants 1 and 3 with r 0.5 at t 1 give v 2 and p 1.
                v = vMin + (vMax - vMin) * r;
                p = pMin + (pMax - pMin) * r;
                return;
            }
            case kTwoSegment:
            {
                // When no axis draws, r is 0 and the result is the minimum's alone, so for a
                // single curve the pair's min must hold that curve as well.
                const float vMin = twoVelocity.min.EvaluateIntegral(t), vMax = twoVelocity.max.EvaluateIntegral(t);
                const float pMin = twoPosition.min.EvaluateDoubleIntegral(t), pMax = twoPosition.max.EvaluateDoubleIntegral(t);
                v = vMin + (vMax - vMin) * r;
                p = pMin + (pMax - pMin) * r;
                return;
            }
            default:
            {
                const float vMin = segVelocity.min.EvaluateIntegral(t), vMax = segVelocity.max.EvaluateIntegral(t);
                const float pMin = segPosition.min.EvaluateDoubleIntegral(t), pMax = segPosition.max.EvaluateDoubleIntegral(t);
                v = vMin + (vMax - vMin) * r;
                p = pMin + (pMax - pMin) * r;
                return;
            }
        }
    }

    Kind kind = kConstant;
    float scalar = 0.0f;
    float minScalar = 0.0f;
    // Build fills at most one of the two kinds of pair, the one that kind selects; Evaluate must
    // not touch the other.
    TwoSegmentPolynomialPair twoVelocity;
    TwoSegmentPolynomialPair twoPosition;
    SegmentedPolynomialPair segVelocity;
    SegmentedPolynomialPair segPosition;
};
} // namespace

// The step belongs to the lane, not to the particle's place in the range: particles 5 and 9 both
// use deltaTimes[1].
void ForceModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles,
    size_t first, size_t end, const float deltaTimes[4])
{
    // An empty range also leaves the per-frame stream where it was.
    if (first >= end)
        return;
    // The kernels read and write up to a multiple of four, so an end of 11 needs room for 12. This
    // comes before any kernel takes pointers into the arrays.
    particles.ReserveWholeGroups(end);
    ModuleToSimulationMatrix space;
    BuildForceSpace(*this, mainState, runtimeState, space);
    const ModuleSpaceColumns columns(space);
    const ForceKernelKind kind = ChooseForceKernel(*this);
    const ForceAxis axes[3] = {ForceAxis(x, kind), ForceAxis(y, kind), ForceAxis(z, kind)};
    // An unaligned load, as the parameter's type promises no 16-byte alignment.
    const __m128 steps = _mm_loadu_ps(deltaTimes);
    const bool perFrame = randomizePerFrame;
    switch (kind)
    {
        case kForceTwoConstants: RunForceKernel<kForceTwoConstants>(perFrame, particles, first, end, steps, axes, columns, random); break;
        case kForceCurve: RunForceKernel<kForceCurve>(perFrame, particles, first, end, steps, axes, columns, random); break;
        case kForceTwoCurves: RunForceKernel<kForceTwoCurves>(perFrame, particles, first, end, steps, axes, columns, random); break;
        case kForceExact: RunForceKernel<kForceExact>(perFrame, particles, first, end, steps, axes, columns, random); break;
        default: RunForceKernel<kForceConstant>(perFrame, particles, first, end, steps, axes, columns, random); break;
    }
}

// With t the age over lifetime L, real time is L * t, so velocity gains L times the single
// integral and position L squared times the double one. Only the force's share is added; the
// distance covered by an initial velocity is not part of it.
void ForceModule::IntegrateOverAge(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles) const
{
    const size_t count = particles.GetParticleCount();
    if (count == 0)
        return;
    const size_t groupsEnd = particles.ReserveWholeGroups(count);
    ModuleToSimulationMatrix space;
    BuildForceSpace(*this, mainState, runtimeState, space);
    const bool usable = x.GetPolynomialFormsUsable() && y.GetPolynomialFormsUsable() && z.GetPolynomialFormsUsable();
    ForceAxisIntegral axes[3];
    axes[0].Build(x, x.minMaxState, usable);
    axes[1].Build(y, x.minMaxState, usable);
    axes[2].Build(z, x.minMaxState, usable);
    // Under a curve x the other axes keep their own modes, so y or z may need values when x does
    // not. A draw nobody uses changes nothing, since the generator is local and reseeded per
    // group.
    const bool random = x.minMaxState == kMinMaxCurveRandomBetweenCurves || x.minMaxState == kMinMaxCurveRandomBetweenScalars ||
        axes[1].kind == ForceAxisIntegral::kTwoConstants || axes[2].kind == ForceAxisIntegral::kTwoConstants || y.UsesMinCurve() || z.UsesMinCurve();
    RandomSimd4 own;
    for (size_t g = 0; g < groupsEnd; g += 4)
    {
        alignas(16) float lifetimes[4];
        // Particles store the inverse of their lifetime: 0.25 stands for 4 s.
        _mm_store_ps(lifetimes, LifetimeFromInverse4(_mm_load_ps(particles.invStartLifetime.data() + g)));
        alignas(16) float r[3][4] = {};
        if (random)
        {
            SeedParticleRandom4(particles.randomSeed.data() + g, kParticleRandomForce, own);
            // The first draw belongs to z and the last to x, as in the step's per-particle
            // kernels.
            _mm_store_ps(r[2], own.NextFloat4());
            _mm_store_ps(r[1], own.NextFloat4());
            _mm_store_ps(r[0], own.NextFloat4());
        }
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t i = g + k;
            const float t = 0.01f * particles.agePercent[i];
            const float L = lifetimes[k];
            float v[3], p[3];
            for (int a = 0; a < 3; ++a)
            {
                axes[a].Evaluate(t, r[a][k], v[a], p[a]);
                v[a] = L * v[a];
                // For a constant 2 halfway through a 4 s life, v is 4 * 1 = 4 and p is 16 * 0.25 =
                // 4.
                p[a] = L * L * p[a];
            }
            for (int row = 0; row < 3; ++row)
            {
                // Uses the matrix columns with no translation, because p is a displacement. It
                // reads p and not the velocity, so the order of these two lines does not matter.
                particles.position[row][i] += space.columns[0][row] * p[0] + space.columns[1][row] * p[1] + space.columns[2][row] * p[2];
                particles.velocity[row][i] += space.columns[0][row] * v[0] + space.columns[1][row] * v[1] + space.columns[2][row] * v[2];
            }
        }
    }
}

void ForceModule::GetDisplacementBounds(BoundsMinMax& out, const Matrix4x4f& worldToLocal, float lifetime) const
{
    // The range's x and y are the least and greatest displacement over a life of unit length; they
    // grow with the lifetime squared. A constant 5 peaks at 2.5, which over 2 s becomes 10.
    const Vector4f rx = x.GetDoubleIntegralRange();
    const Vector4f ry = y.GetDoubleIntegralRange();
    const Vector4f rz = z.GetDoubleIntegralRange();
    const float squared = lifetime * lifetime;
    BoundsMinMax box(Vector3f(rx.x * squared, ry.x * squared, rz.x * squared), Vector3f(rx.y * squared, ry.y * squared, rz.y * squared));
    ModuleDisplacementBoundsToLocal(box, inWorldSpace, worldToLocal, out);
}

namespace
{
// The position in this list is the property index that the getter and setter switch on, so
// reordering it means changing both of them and ForceCurveOfIndex.
const char* const kForcePaths[] = {
    "ForceModule.enabled",
    "ForceModule.x.scalar",
    "ForceModule.x.minScalar",
    "ForceModule.y.scalar",
    "ForceModule.y.minScalar",
    "ForceModule.z.scalar",
    "ForceModule.z.minScalar",
    "ForceModule.randomizePerFrame",
};
constexpr int kForcePropertyCount = int(sizeof(kForcePaths) / sizeof(kForcePaths[0]));
// Must stay the position of randomizePerFrame in kForcePaths.
constexpr int kForceRandomizePerFrame = 7;

// Odd indices are an axis's scalar and the even ones after them its minScalar. Indices 0, 7 and
// anything outside the list yield null.
MinMaxCurve* ForceCurveOfIndex(ForceModule& module, int index)
{
    switch (index)
    {
        case 1: case 2: return &module.x;
        case 3: case 4: return &module.y;
        case 5: case 6: return &module.z;
        default: return nullptr;
    }
}

class ForceModuleBinding : public ParticleModulePropertyBinding
{
public:
    // The mask has a bit for each bool property, here 0 and 7; the other entries are registered as
    // floats.
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kForcePaths, kForcePropertyCount, 1u | (1u << kForceRandomizePerFrame)); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        ForceModule& module = system.GetModules().force;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index == kForceRandomizePerFrame)
            return BoolToFloat(module.randomizePerFrame);
        // The index goes along to tell scalar from minScalar. An index past the list arrives with
        // a null curve and reads as 0.
        return GetCurvePairValue(ForceCurveOfIndex(module, index), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        ForceModule& module = system.GetModules().force;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index == kForceRandomizePerFrame)
        {
            module.randomizePerFrame = FloatToBool(value);
            return;
        }
        // Writing through the helper also renews a curve's forms for the new scalar; a bare field
        // write would leave the polynomial kernels on the old one.
        SetCurvePairValue(ForceCurveOfIndex(module, index), index, value);
    }
};

// Must stay above the registrar: statics of one file are constructed from top to bottom, so the
// binding exists before its address is registered.
const ForceModuleBinding s_ForceModuleBinding;
const ParticleModulePropertyBindingRegistrar s_ForceModuleBindingRegistrar(kParticleBindingForceModule, &s_ForceModuleBinding);
} // namespace

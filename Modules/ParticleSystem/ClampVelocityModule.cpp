// The ClampVelocityModule's defaults, stored form with its clamps, its step (one kernel per curve
// kind, chosen once per call) and its animated properties.
#include "Modules/ParticleSystem/ClampVelocityModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>

namespace
{
// Slows particles in two passes, first by pulling their speed toward a limit, then by drag. Update
// turns the step times into per-lane values, builds evaluators for the curves and lets
// DispatchByKind pick a kernel that runs over groups of four. The kernels work on the total
// motion, stored velocity plus animated velocity, and store back the total less the animated part.
// Transfer and the animation binding both hold the settings to their ranges, which the kernels
// rely on without testing again. This constant is the upper end for both drag scalars.
constexpr float kMaxDrag = 100000.0f;

// Not-a-number fails both comparisons and comes back unchanged.
float Clamp(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

__m128 AbsPs(__m128 v)
{
    // -0.0f has only the sign bit set, so the and-not clears the sign and keeps the rest.
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// -1, 0 or +1 per lane.
__m128 SignPs(__m128 v)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 positive = _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), one);
    const __m128 negative = _mm_and_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), one);
    // Zero satisfies neither comparison and gives 0, as does not-a-number.
    return _mm_sub_ps(positive, negative);
}

// A limit of the per-axis kernel: the deciding curve's kind evaluates it when it is this curve's
// kind too; otherwise its own kind does, so that a curve whose records were never made (a
// constant) reads its scalar and never a missing record.
struct AxisLimit
{
    explicit AxisLimit(const MinMaxCurve& curve, MinMaxCurveEvaluationKind decider)
        : evaluator(curve), sameKind(evaluator.kind == decider), scalar(_mm_set1_ps(curve.scalar)), minScalar(_mm_set1_ps(curve.minScalar))
    {
    }

    template<MinMaxCurveEvaluationKind kKind>
    __m128 Evaluate4(__m128 t, __m128 r) const
    {
        // With a scalar decider every axis reads just its broadcast scalars, whatever its own
        // kind; sameKind matters only for the curve kinds in the last branch.
        if constexpr (kKind == kMinMaxEvaluateScalar)
            return scalar;
        else if constexpr (kKind == kMinMaxEvaluateRandomBetweenScalars)
            return LerpMinMax4(minScalar, scalar, r);
        else
            return sameKind ? evaluator.Evaluate4<kKind>(t, r) : evaluator.Evaluate4(t, r);
    }

    // Must stay declared before sameKind: members are initialised in declaration order, and
    // sameKind reads evaluator.kind.
    MinMaxCurveEvaluator evaluator;
    bool sameKind;
    __m128 scalar;
    __m128 minScalar;
};

// The lanes of a group whose particles are before first step 0: nothing changes for them.
__m128 GroupSteps(__m128 steps, size_t group, size_t first)
{
    if (group >= first)
        return steps;
    // Only the group that straddles first gets here. With first 6 and group 4, lanes 0 and 1
    // (particles 4 and 5) become 0 while lanes 2 and 3 keep their values.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, steps);
    for (size_t k = 0; k < 4; ++k)
        if (group + k < first)
            lanes[k] = 0.0f;
    return _mm_load_ps(lanes);
}

// The forward matrix takes velocities from the simulation space into the limits' space, the back
// matrix returns them; null when both are the same space.
struct LimitSpace
{
    // While this is false both matrices stay uninitialised, so the kernel tests it before each
    // use.
    bool transform = false;
    float forward[9];
    float back[9];
};

// Takes the upper-left 3x3 part row by row, so row 1, column 2 lands in out[5]. Translation is
// left out because velocities are directions, not points.
void Copy3x3(const Matrix4x4f& m, float out[9])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = m.Get(r, c);
}

LimitSpace BuildLimitSpaceMatrices(bool inWorldSpace, const ParticleSystemMainState& main, const ParticleSystemRuntimeState& state)
{
    LimitSpace space;
    // Every simulation space other than world counts as local here. Equal spaces return early and
    // save two matrix products per group.
    const bool worldSimulation = LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld;
    if (worldSimulation == inWorldSpace)
        return space;
    space.transform = true;
    // A world simulation with local limits goes forward by worldToLocal and back by localToWorld;
    // the opposite case swaps them. The two must remain inverse to each other, or the velocity
    // would change even where no limit applies.
    Copy3x3(worldSimulation ? state.worldToLocal : state.localToWorld, space.forward);
    Copy3x3(worldSimulation ? state.localToWorld : state.worldToLocal, space.back);
    return space;
}

void Apply3x3(const float m[9], __m128& x, __m128& y, __m128& z)
{
    // All three results are computed before any is assigned, since each row needs the old x, y and
    // z.
    const __m128 nx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[0]), x), _mm_mul_ps(_mm_set1_ps(m[1]), y)), _mm_mul_ps(_mm_set1_ps(m[2]), z));
    const __m128 ny = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[3]), x), _mm_mul_ps(_mm_set1_ps(m[4]), y)), _mm_mul_ps(_mm_set1_ps(m[5]), z));
    const __m128 nz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[6]), x), _mm_mul_ps(_mm_set1_ps(m[7]), y)), _mm_mul_ps(_mm_set1_ps(m[8]), z));
    x = nx;
    y = ny;
    z = nz;
}

// m' = m + (L - m) f where the limit L is below m, kept with the component's sign.
__m128 LimitComponent(__m128 value, __m128 limit, __m128 factor)
{
    // For value -10, limit 4 and factor 0.5, m is 10, the result 10 + (4 - 10) * 0.5 = 7, and the
    // sign makes it -7. A limit at or above m, or a factor of 0, leaves the value alone.
    const __m128 m = AbsPs(value);
    const __m128 limited = _mm_add_ps(m, _mm_mul_ps(_mm_sub_ps(limit, m), factor));
    const __m128 below = _mm_cmplt_ps(limit, m);
    return _mm_mul_ps(_mm_or_ps(_mm_and_ps(below, limited), _mm_andnot_ps(below, m)), SignPs(value));
}

// One group's animated velocity and total motion (velocity + animated velocity); the new total goes
// back as velocity = total - animated.
struct GroupMotion
{
    // The aligned loads require g to be a multiple of four and the arrays to lie on 16-byte
    // boundaries.
    GroupMotion(const ParticleSystemParticles& p, size_t g)
        : ax(_mm_load_ps(p.animatedVelocity[0].data() + g)), ay(_mm_load_ps(p.animatedVelocity[1].data() + g)),
          az(_mm_load_ps(p.animatedVelocity[2].data() + g)), tx(_mm_add_ps(_mm_load_ps(p.velocity[0].data() + g), ax)),
          ty(_mm_add_ps(_mm_load_ps(p.velocity[1].data() + g), ay)), tz(_mm_add_ps(_mm_load_ps(p.velocity[2].data() + g), az))
    {
    }
    __m128 SquaredSpeed() const { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, tx), _mm_mul_ps(ty, ty)), _mm_mul_ps(tz, tz)); }
    void Store(ParticleSystemParticles& p, size_t g, __m128 x, __m128 y, __m128 z) const
    {
        // With a new total of 7 and an animated part of 2, 5 is stored; adding the animated part
        // again gives back 7.
        _mm_store_ps(p.velocity[0].data() + g, _mm_sub_ps(x, ax));
        _mm_store_ps(p.velocity[1].data() + g, _mm_sub_ps(y, ay));
        _mm_store_ps(p.velocity[2].data() + g, _mm_sub_ps(z, az));
    }
    void StoreScaled(ParticleSystemParticles& p, size_t g, __m128 scale) const
    {
        Store(p, g, _mm_mul_ps(tx, scale), _mm_mul_ps(ty, scale), _mm_mul_ps(tz, scale));
    }

    // Declared ahead of the totals because the constructor uses them to initialise tx, ty and tz.
    __m128 ax, ay, az;
    __m128 tx, ty, tz;
};

struct KernelArgs
{
    ParticleSystemParticles* particles;
    size_t first;
    size_t end;
    __m128 steps;
    // Filled in only when dampen is above 0, so just the limit kernels may read it; drag uses
    // steps.
    __m128 factors;
};

template<MinMaxCurveEvaluationKind kKind>
void LimitEachAxis(const KernelArgs& args, const AxisLimit& lx, const AxisLimit& ly, const AxisLimit& lz, const LimitSpace& space)
{
    ParticleSystemParticles& p = *args.particles;
    // Turns the age from percent into the curve time 0..1, so 50 becomes 0.5.
    const __m128 ageScale = _mm_set1_ps(0.01f);
    RandomSimd4 random;
    // Starts at the group holding first: 6 is rounded down to 4, and an end of 9 gives the groups
    // at 4 and 8. GroupSteps guards the lanes before first.
    for (size_t g = args.first & ~size_t(3); g < args.end; g += 4)
    {
        const __m128 f = GroupSteps(args.factors, g, args.first);
        const GroupMotion m(p, g);
        __m128 tx = m.tx, ty = m.ty, tz = m.tz;
        if (space.transform)
            Apply3x3(space.forward, tx, ty, tz);
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        // Seeding anew from the particle's own seed gives it the same random numbers at each step,
        // so its place between two limits does not flicker.
        SeedParticleRandom4(p.randomSeed.data() + g, kParticleRandomClampVelocityLimit, random);
        // The draws run z, y, x. Another order would give the axes different random values for the
        // same seed.
        const __m128 rz = random.NextFloat4();
        const __m128 ry = random.NextFloat4();
        const __m128 rx = random.NextFloat4();
        tx = LimitComponent(tx, lx.Evaluate4<kKind>(t, rx), f);
        ty = LimitComponent(ty, ly.Evaluate4<kKind>(t, ry), f);
        tz = LimitComponent(tz, lz.Evaluate4<kKind>(t, rz), f);
        // The limited vector has to return to the simulation space before Store subtracts the
        // animated part, which is in that space.
        if (space.transform)
            Apply3x3(space.back, tx, ty, tz);
        m.Store(p, g, tx, ty, tz);
    }
}

// The reciprocal square root estimate refined once by Newton's method.
__m128 RefinedRsqrt(__m128 q)
{
    __m128 m = _mm_mul_ps(_mm_rsqrt_ps(q), _mm_set1_ps(0.9999998f));
    m = _mm_min_ps(m, _mm_set1_ps(FLT_MAX));
    // One step is m/2 * (3 - q m^2): for q = 4 and m = 0.5 it gives 0.25 * (3 - 1) = 0.5, as it
    // should. For q = 0 it yields not-a-number, which the caller has to mask out.
    return _mm_mul_ps(_mm_mul_ps(m, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(q, _mm_mul_ps(m, m))));
}

template<MinMaxCurveEvaluationKind kKind>
void LimitSpeed(const KernelArgs& args, const MinMaxCurveEvaluator& limit)
{
    ParticleSystemParticles& p = *args.particles;
    const __m128 ageScale = _mm_set1_ps(0.01f);
    for (size_t g = args.first & ~size_t(3); g < args.end; g += 4)
    {
        const __m128 f = GroupSteps(args.factors, g, args.first);
        const GroupMotion m(p, g);
        const __m128 q = m.SquaredSpeed();
        const __m128 s = _mm_sqrt_ps(q);
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        // One random number is enough here, so the generator's first output is used directly. The
        // seeds are read with an unaligned load.
        const __m128 r = ParticleRandomWordToFloat4(ParticleRandomFirstOutput4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.randomSeed.data() + g)),
            kParticleRandomClampVelocityLimit));
        const __m128 l = limit.Evaluate4<kKind>(t, r);
        const __m128 below = _mm_cmplt_ps(l, s);
        // Same blend as for a single axis, on the speed: s = 10, l = 4 and f = 0.5 give 7. The
        // scale below is then 0.7 for all three components, which keeps the direction.
        __m128 limited = _mm_or_ps(_mm_and_ps(below, _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(l, s), f))), _mm_andnot_ps(below, s));
        limited = _mm_and_ps(limited, _mm_cmpneq_ps(s, _mm_setzero_ps()));
        // Clears the lanes with almost no motion, among them the not-a-number of q = 0, so their
        // scale is 0.
        const __m128 unit = _mm_and_ps(RefinedRsqrt(q), _mm_cmpgt_ps(q, _mm_set1_ps(1e-30f)));
        const __m128 scale = _mm_mul_ps(unit, limited);
        m.StoreScaled(p, g, scale);
    }
}

template<MinMaxCurveEvaluationKind kKind>
void ApplyDrag(const KernelArgs& args, const MinMaxCurveEvaluator& drag, bool bySize, bool byVelocity)
{
    ParticleSystemParticles& p = *args.particles;
    const __m128 ageScale = _mm_set1_ps(0.01f);
    // Uses the current sizes where the particles keep them, otherwise the start sizes.
    const ParticleSystemParticles::FloatArray* sizes = p.usesSize ? p.size : p.startSize;
    const bool size3D = p.uses3DSize;
    const __m128 quarterPi = _mm_set1_ps(0.78539819f);
    const __m128 one = _mm_set1_ps(1.0f);
    for (size_t g = args.first & ~size_t(3); g < args.end; g += 4)
    {
        const __m128 dt = GroupSteps(args.steps, g, args.first);
        const GroupMotion m(p, g);
        const __m128 q = m.SquaredSpeed();
        const __m128 s = _mm_sqrt_ps(q);
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        const __m128 r = ParticleRandomWordToFloat4(ParticleRandomFirstOutput4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.randomSeed.data() + g)),
            kParticleRandomClampVelocityDrag));
        // The loss is an amount of speed, drag times step time. Lanes before first have a step of
        // 0 and so lose nothing.
        __m128 loss = _mm_mul_ps(drag.Evaluate4<kKind>(t, r), dt);
        if (bySize)
        {
            // With 3D sizes the largest of the three axes stands for the particle's diameter.
            __m128 size = _mm_load_ps(sizes[0].data() + g);
            if (size3D)
                size = _mm_max_ps(size, _mm_max_ps(_mm_load_ps(sizes[1].data() + g), _mm_load_ps(sizes[2].data() + g)));
            // pi (size / 2)^2.
            loss = _mm_mul_ps(loss, _mm_mul_ps(quarterPi, _mm_mul_ps(size, size)));
        }
        // q is the squared speed before the loss: at speed 2, a loss of 0.05 becomes 0.2, leaving
        // 1.8 and a scale of 0.9.
        if (byVelocity)
            loss = _mm_mul_ps(loss, q);
        // Stopping at 0 keeps a strong drag from turning a particle round.
        const __m128 remaining = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(s, loss));
        const __m128 moving = _mm_cmpgt_ps(s, _mm_set1_ps(1e-15f));
        // Lanes that hardly move divide by 1 instead of by about 0, and the mask then sets their
        // scale to 0.
        const __m128 scale = _mm_and_ps(_mm_div_ps(remaining, _mm_or_ps(_mm_and_ps(moving, s), _mm_andnot_ps(moving, one))), moving);
        m.StoreScaled(p, g, scale);
    }
}

// Calls kernel<kind>() for the kind of the deciding curve; the one switch of a call.
template<class Kernel>
void DispatchByKind(MinMaxCurveEvaluationKind kind, Kernel&& kernel)
{
    switch (kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars: kernel.template operator()<kMinMaxEvaluateRandomBetweenScalars>(); break;
        case kMinMaxEvaluateCurveForm: kernel.template operator()<kMinMaxEvaluateCurveForm>(); break;
        case kMinMaxEvaluateRandomBetweenCurveForms: kernel.template operator()<kMinMaxEvaluateRandomBetweenCurveForms>(); break;
        case kMinMaxEvaluateCurveKeys: kernel.template operator()<kMinMaxEvaluateCurveKeys>(); break;
        case kMinMaxEvaluateRandomBetweenCurveKeys: kernel.template operator()<kMinMaxEvaluateRandomBetweenCurveKeys>(); break;
        // The scalar kind shares the default, so a kind not listed above is evaluated as a
        // constant.
        default: kernel.template operator()<kMinMaxEvaluateScalar>(); break;
    }
}
} // namespace

ClampVelocityModule::ClampVelocityModule(MemLabel label)
    : x(label)
    , y(label)
    , z(label)
    , magnitude(label)
    , drag(label)
{
    // The four limit curves get their defaults only here. Reset does not touch them, so a later
    // Reset leaves edited limits in place while drag returns to 0.
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    magnitude.Reset(kMinMaxCurveScalar, 1.0f);
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = 0;
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.Reset(kMinMaxCurveScalar, 0.0f);
}

void ClampVelocityModule::ClampLimitCurve(MinMaxCurve& curve)
{
    if (curve.scalar < 0.0f)
        curve.scalar = 0.0f;
    // Refreshed after scalar is raised, so the refresh sees the held value.
    curve.RefreshPolynomialForms();
    if (curve.minScalar < 0.0f)
        curve.minScalar = 0.0f;
}

void ClampVelocityModule::ClampDragCurve()
{
    // Unlike the limits, drag also has an upper end: 250000 becomes 100000 and -1 becomes 0.
    drag.scalar = Clamp(drag.scalar, 0.0f, kMaxDrag);
    drag.RefreshPolynomialForms();
    drag.minScalar = Clamp(drag.minScalar, 0.0f, kMaxDrag);
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    // The order of the transfers is the order of the stored form, so fields must not be moved.
    // Each curve is clamped right after its transfer, and no value out of range remains once it
    // was read.
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    ClampLimitCurve(x);
    transfer.Transfer(y, "y");
    ClampLimitCurve(y);
    transfer.Transfer(z, "z");
    ClampLimitCurve(z);
    transfer.Transfer(magnitude, "magnitude");
    ClampLimitCurve(magnitude);
    // A pass that remaps object references skips these plain values, but still visits the curves.
    if constexpr (!__is_same(TransferFunction, PPtrRemapTransfer))
    {
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
        transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
        // Pads after the run of flags, so that the float behind them starts aligned.
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
    // Update raises 1 - dampen to a fractional power, which for a negative base would be
    // not-a-number; the upper end of 1 rules that out.
    dampen = Clamp(dampen, 0.0f, 1.0f);
    transfer.Transfer(drag, "drag");
    ClampDragCurve();
}

void ClampVelocityModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles,
    size_t first, size_t end, const float deltaTimes[4]) const
{
    if (first >= end)
        return;
    // The kernels work on whole groups of four.
    particles.ReserveWholeGroups(end);
    KernelArgs args;
    args.particles = &particles;
    args.first = first;
    args.end = end;
    // Four step times, one per lane: groups start at multiples of four, so particle i uses
    // deltaTimes[i % 4]. The pointer need not be aligned.
    args.steps = _mm_loadu_ps(deltaTimes);
    if (dampen > 0.0f)
    {
        alignas(16) float factors[4];
        // Makes the damping independent of the step length. With dampen 0.5, a step of 1/30 gives
        // 0.5 and one of 1/60 about 0.293; two of the latter leave 0.707 * 0.707 = 0.5 of the
        // excess, the same as one long step. A step of 0 gives 0 even for dampen 1, since pow(0,
        // 0) is 1.
        for (int i = 0; i < 4; ++i)
            factors[i] = 1.0f - std::pow(1.0f - dampen, 30.0f * deltaTimes[i]);
        args.factors = _mm_load_ps(factors);
        if (separateAxis)
        {
            // The x curve alone decides which kernel runs; AxisLimit deals with y and z curves of
            // another kind.
            const MinMaxCurveEvaluationKind kind = GetMinMaxCurveEvaluationKind(x);
            const AxisLimit lx(x, kind), ly(y, kind), lz(z, kind);
            const LimitSpace space = BuildLimitSpaceMatrices(inWorldSpace, mainState, runtimeState);
            DispatchByKind(kind, [&]<MinMaxCurveEvaluationKind kKind>() { LimitEachAxis<kKind>(args, lx, ly, lz, space); });
        }
        else
        {
            const MinMaxCurveEvaluator limit(magnitude);
            DispatchByKind(limit.kind, [&]<MinMaxCurveEvaluationKind kKind>() { LimitSpeed<kKind>(args, limit); });
        }
    }
    if (drag.scalar == 0.0f)
        return;
    // Drag comes second and reads the velocities already limited above, so swapping the passes
    // would change the result.
    const MinMaxCurveEvaluator evaluator(drag);
    const bool bySize = multiplyDragByParticleSize;
    const bool byVelocity = multiplyDragByParticleVelocity;
    DispatchByKind(evaluator.kind, [&]<MinMaxCurveEvaluationKind kKind>() { ApplyDrag<kKind>(args, evaluator, bySize, byVelocity); });
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ClampVelocityModule)

namespace
{
// A path's position here is the property index that the binding's methods receive, so inserting or
// moving an entry means adjusting CurveOfIndex and the dampen index as well.
const char* const kClampVelocityPaths[] = {
    "ClampVelocityModule.enabled",
    "ClampVelocityModule.x.scalar",
    "ClampVelocityModule.x.minScalar",
    "ClampVelocityModule.y.scalar",
    "ClampVelocityModule.y.minScalar",
    "ClampVelocityModule.z.scalar",
    "ClampVelocityModule.z.minScalar",
    "ClampVelocityModule.magnitude.scalar",
    "ClampVelocityModule.magnitude.minScalar",
    "ClampVelocityModule.dampen",
    "ClampVelocityModule.drag.scalar",
    "ClampVelocityModule.drag.minScalar",
};
constexpr int kClampVelocityPropertyCount = int(sizeof(kClampVelocityPaths) / sizeof(kClampVelocityPaths[0]));
// The position of "ClampVelocityModule.dampen" in the table above, counted from 0.
constexpr int kClampVelocityDampen = 9;

MinMaxCurve* CurveOfIndex(ClampVelocityModule& module, int index)
{
    switch (index)
    {
        case 1: case 2: return &module.x;
        case 3: case 4: return &module.y;
        case 5: case 6: return &module.z;
        case 7: case 8: return &module.magnitude;
        case 10: case 11: return &module.drag;
        // Null for the indices that belong to no curve: enabled (0), dampen (9) and whatever lies
        // outside the table.
        default: return nullptr;
    }
}

class ClampVelocityModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        Property properties[kClampVelocityPropertyCount];
        // Index 0, the enabled flag, is registered as a bool and the rest as floats, though all
        // values pass through the float calls below.
        for (int i = 0; i < kClampVelocityPropertyCount; ++i)
            properties[i] = Property{kClampVelocityPaths[i], i == 0 ? &kTypeRecordBool : &kTypeRecordFloat};
        RegisterPropertyList(entries, properties, kClampVelocityPropertyCount);
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        ClampVelocityModule& module = system.GetModules().clampVelocity;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index == kClampVelocityDampen)
            return module.dampen;
        if (const MinMaxCurve* curve = CurveOfIndex(module, index))
            return (index & 1) != 0 ? curve->scalar : curve->minScalar;
        return 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        ClampVelocityModule& module = system.GetModules().clampVelocity;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index == kClampVelocityDampen)
        {
            // The same range as in Transfer, so an animated value cannot break what Update's power
            // relies on.
            module.dampen = Clamp(value, 0.0f, 1.0f);
            return;
        }
        MinMaxCurve* curve = CurveOfIndex(module, index);
        if (curve == nullptr)
            return;
        if ((index & 1) != 0)
            curve->scalar = value;
        else
            curve->minScalar = value;
        // Drag has its own clamp with an upper end, which also refreshes the forms, hence the
        // early return.
        if (curve == &module.drag)
        {
            module.ClampDragCurve();
            return;
        }
        if (curve->scalar < 0.0f)
            curve->scalar = 0.0f;
        if (curve->minScalar < 0.0f)
            curve->minScalar = 0.0f;
        // Follows both clamps, so the refresh works from values that are at or above 0.
        curve->RefreshPolynomialForms();
    }
};

const ClampVelocityModuleBinding s_ClampVelocityModuleBinding;
// Keeps the address of the binding, which is declared first and is therefore constructed first.
const ParticleModulePropertyBindingRegistrar s_ClampVelocityModuleBindingRegistrar(kParticleBindingClampVelocityModule, &s_ClampVelocityModuleBinding);
} // namespace

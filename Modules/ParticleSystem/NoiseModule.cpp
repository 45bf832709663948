// The NoiseModule's defaults, stored form with its clamps, animated properties, the curl-noise step
// with its job split and twelve kernel variants, and the size step.
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Modules/ParticleSystem/CurlNoise.h"
#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/NoiseModuleKernel.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <atomic>
#include <cmath>

namespace
{
// Keeps the noise settings within their limits as they load or animate, and turns them into
// particle motion. Update advances the scroll, picks a kernel from quality, octaves and
// separateAxes, cuts the particle range into job records and waits for the group, because the jobs
// read the module and the records by pointer. The kernel leaves its result in noiseImpulse, which
// UpdateSize reads, so the size step has to come after Update. The property binding at the end
// writes the same fields by index under the same limits as Transfer.
constexpr float kCurveLimit = 100000.0f;
// A multiple of 4, so rounding a job's size up to a whole group of four can never take it past
// 500.
constexpr size_t kParticlesPerNoiseJob = 500;

// The negated comparison is what catches NaN: value < lo would be false for it and let it through.
// Infinities end at the nearer limit.
inline float ClampNoiseValue(float value, float lo, float hi)
{
    // A NaN takes the lower limit.
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}

inline int32_t ClampNoiseInt(int32_t value, int32_t lo, int32_t hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

// The scalar is limited before the refresh, so the rebuilt forms can only see the final value. A
// NaN scalar becomes -100000, not 0.
void ClampAndRebuild(MinMaxCurve& curve)
{
    curve.scalar = ClampNoiseValue(curve.scalar, -kCurveLimit, kCurveLimit);
    curve.RefreshPolynomialForms();
    curve.minScalar = ClampNoiseValue(curve.minScalar, -kCurveLimit, kCurveLimit);
}

// The straight remap: (0, -1) to (1, 1) with slope 2 between, flat outside.
void ResetRemap(MinMaxCurve& curve)
{
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    CurveWithPolynomial* record = curve.GetOrCreateMaxCurve();
    if (record == nullptr)
        return;
    // With these keys the remap changes nothing inside its range. At frequency 0.5 the kernel maps
    // a noise value of 0.5 to 0.5 * 0.5 + 0.5 = 0.75, the curve gives 2 * 0.75 - 1 = 0.5, and the
    // output scale 2 * 0.5 returns 0.5.
    const Keyframe keys[2] = {Keyframe(0.0f, -1.0f, 0.0f, 2.0f), Keyframe(1.0f, 1.0f, 2.0f, 0.0f)};
    record->curve.Assign(keys, keys + 2);
    // The keys were replaced behind the curve's back, so forms derived from the earlier keys have
    // to be rebuilt.
    curve.RefreshPolynomialForms();
}

// Atomic because job threads load it while another thread may be storing it.
std::atomic<NoiseJobObserver> s_NoiseJobObserver{nullptr};
} // namespace

void SetNoiseJobObserverForTests(NoiseJobObserver observer)
{
    s_NoiseJobObserver.store(observer);
}

// The generator is seeded afresh on each call, so the draws depend on seed alone. That keeps the
// field in the same place from step to step while the system's seed stays the same.
void GetNoiseOffsetDraws(uint32_t seed, float out[3])
{
    RandomState state;
    state.InitState(seed);
    for (int i = 0; i < 3; ++i)
        out[i] = ParticleRandomWordToFloat(state.Get());
}

NoiseModule::NoiseModule(MemLabel label)
    : strength(label)
    , strengthY(label)
    , strengthZ(label)
    , scrollSpeed(label)
    , remap(label)
    , remapY(label)
    , remapZ(label)
    , positionAmount(label)
    , rotationAmount(label)
    , sizeAmount(label)
{
    // The initialiser list only hands the label to the curves; plain fields such as frequency and
    // octaves have no defined value until this call.
    Reset();
}

void NoiseModule::Reset()
{
    enabled = 0;
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    frequency = 0.5f;
    separateAxes = false;
    // Damping multiplies the strength by 1 / frequency in the kernel: at the default frequency of
    // 0.5, a strength of 1 acts as 2.
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    ResetRemap(remap);
    ResetRemap(remapY);
    ResetRemap(remapZ);
    remapEnabled = false;
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    // A zero scalar here makes the kernel skip rotation altogether, and the zero below makes
    // UpdateSize return at once, so by default noise only moves particles.
    rotationAmount.Reset(kMinMaxCurveScalar, 0.0f);
    sizeAmount.Reset(kMinMaxCurveScalar, 0.0f);
    scrollOffset = 0.0f;
}

// Covers the plain fields only; curve scalars are limited by ClampAndRebuild. The same numbers
// stand in Transfer and, for the three floats, in SetFloatValue, so a changed limit has to be
// changed in each place.
void NoiseModule::ClampSettings()
{
    frequency = ClampNoiseValue(frequency, 0.0001f, kCurveLimit);
    octaves = ClampNoiseInt(octaves, 1, 4);
    octaveMultiplier = ClampNoiseValue(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampNoiseValue(octaveScale, 1.0f, 4.0f);
    // These are the qualities ChooseCurlNoiseJob has an entry for; any other makes Update log an
    // error and add no noise.
    quality = ClampNoiseInt(quality, 0, 2);
}

// One body serves reading and writing, so the order of the calls is the stored layout and must not
// change on its own. Each limit follows its own field's transfer, so that on reading it acts on
// the value just read.
template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(strength, "strength");
    ClampAndRebuild(strength);
    transfer.Transfer(strengthY, "strengthY");
    ClampAndRebuild(strengthY);
    transfer.Transfer(strengthZ, "strengthZ");
    ClampAndRebuild(strengthZ);
    transfer.Transfer(separateAxes, "separateAxes");
    // The bool is narrower than the float after it, so the position is aligned before going on;
    // readers and writers must do this at the same points.
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    frequency = ClampNoiseValue(frequency, 0.0001f, kCurveLimit);
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    octaves = ClampNoiseInt(octaves, 1, 4);
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    octaveMultiplier = ClampNoiseValue(octaveMultiplier, 0.0f, 1.0f);
    transfer.Transfer(octaveScale, "octaveScale");
    octaveScale = ClampNoiseValue(octaveScale, 1.0f, 4.0f);
    transfer.Transfer(quality, "quality");
    quality = ClampNoiseInt(quality, 0, 2);
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    ClampAndRebuild(scrollSpeed);
    transfer.Transfer(remap, "remap");
    ClampAndRebuild(remap);
    transfer.Transfer(remapY, "remapY");
    ClampAndRebuild(remapY);
    transfer.Transfer(remapZ, "remapZ");
    ClampAndRebuild(remapZ);
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    transfer.Transfer(positionAmount, "positionAmount");
    // The three amounts get their forms rebuilt but no limit, which matches the clamped = false
    // group in NoiseCurveOfIndex.
    positionAmount.RefreshPolynomialForms();
    transfer.Transfer(rotationAmount, "rotationAmount");
    rotationAmount.RefreshPolynomialForms();
    transfer.Transfer(sizeAmount, "sizeAmount");
    sizeAmount.RefreshPolynomialForms();
}

// The body of Transfer is visible in this unit only, so the instantiations other units link to
// have to be made here.
INSTANTIATE_PARTICLE_MODULE_TRANSFER(NoiseModule)

namespace
{
typedef void (*NoiseKernelFunction)(const CurlNoiseJobData& job);

// The attribute realigns the stack on entry. The kernel keeps __m128 values and 16-byte aligned
// arrays in locals, and aligned loads and stores on them would fault if a job thread called in
// with a less aligned stack.
template<int kDimension, bool kFractal, bool kSeparate>
__attribute__((force_align_arg_pointer)) void CurlNoiseJobEntry(void* userData)
{
    const CurlNoiseJobData& job = *static_cast<const CurlNoiseJobData*>(userData);
    // Loaded once into a local, so the test and the call use the same pointer even if the observer
    // is changed in between.
    if (NoiseJobObserver observer = s_NoiseJobObserver.load())
        observer(job.first, job.end, job.onCallingThread);
    RunCurlNoiseKernel<kDimension, kFractal, kSeparate>(job);
}

// This and PickFractal turn run-time flags into template arguments, so the kernel's choices on
// them are settled at compile time and not in the particle loop.
template<int kDimension, bool kFractal>
JobFunction PickSeparate(bool separate)
{
    return separate ? &CurlNoiseJobEntry<kDimension, kFractal, true> : &CurlNoiseJobEntry<kDimension, kFractal, false>;
}

template<int kDimension>
JobFunction PickFractal(bool fractal, bool separate)
{
    return fractal ? PickSeparate<kDimension, true>(separate) : PickSeparate<kDimension, false>(separate);
}

// The job entry of a quality (0..2), octave count and axis setting; null for any other quality.
JobFunction ChooseCurlNoiseJob(int32_t quality, int32_t octaves, bool separate)
{
    // A single octave takes the plain variant, which passes an octave count of 1 whatever the
    // module holds.
    const bool fractal = octaves > 1;
    switch (quality)
    {
        case 0: return PickFractal<1>(fractal, separate);
        case 1: return PickFractal<2>(fractal, separate);
        case 2: return PickFractal<3>(fractal, separate);
        default: return nullptr;
    }
}

} // namespace

// m_Memory may point into the object's own m_Stack, which is why copying is deleted: a copy would
// point into its source. A request of 0 bytes uses the stack and so gives a non-null pointer;
// exactly 2000 bytes already goes to the allocator.
NoiseTempBlock::NoiseTempBlock(size_t bytes)
    : m_Memory(bytes < kStackBytes ? m_Stack : KavriMalloc(bytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__))
{
}

NoiseTempBlock::~NoiseTempBlock()
{
    // Only memory that came from KavriMalloc may go to KavriFree, so the stack buffer and a failed
    // allocation are both passed over.
    if (m_Memory != m_Stack && m_Memory != nullptr)
        KavriFree(m_Memory, kMemTempAlloc);
}

void RunNoiseJobGroup(JobFunction entry, void* records, size_t recordSize, size_t count)
{
    unsigned char* record = static_cast<unsigned char*>(records);
    // Asks for 0 bytes when the jobs will run here anyway, which avoids an allocation for a table
    // nobody reads.
    NoiseTempBlock tableBlock(count > 1 && HasJobQueue() ? count * sizeof(JobFunctionAndData) : 0);
    JobFunctionAndData* table = static_cast<JobFunctionAndData*>(tableBlock.Get());
    if (count == 1 || !HasJobQueue() || table == nullptr)
    {
        // One job, no job system (tools, tests) or no memory for the table: the jobs run here.
        for (size_t i = 0; i < count; ++i)
            entry(record + i * recordSize);
        return;
    }
    // The table entries point into the caller's records, so both must stay alive until the wait
    // below returns.
    for (size_t i = 0; i < count; ++i)
        table[i] = JobFunctionAndData{entry, record + i * recordSize};
    JobFence fence;
    ClearJobFence(fence);
    ScheduleMultipleJobs(fence, table, int(count), 0);
    if (fence.group != nullptr)
        WaitForJobFence(fence);
}

namespace
{
// jobs = ceil(count / 500), each of ceil(count / jobs) rounded up to 4; one job runs here, more go to
// the job queue as one group and are awaited (the wait helps run queued jobs).
void RunCurlNoiseJobs(JobFunction entry, const NoiseModule& module, ParticleSystemParticles& particles, const ParticleSystemMainState& main,
    size_t first, size_t end, const float deltaTimes[4])
{
    // Also guards the arithmetic below: with a count of 0, jobs would be 0 and the next division
    // would divide by it, and an end below first would wrap round to a huge count.
    if (first >= end)
        return;
    const size_t count = end - first;
    const size_t jobs = (count + kParticlesPerNoiseJob - 1) / kParticlesPerNoiseJob;
    // For 1001 particles from 0, jobs is 3 and per is 334 rounded up to 336, giving [0, 336),
    // [336, 672) and [672, 1001). The kernel loads and stores whole groups of four, so a boundary
    // inside a group would let two jobs add to the same particles at once.
    const size_t per = (((count + jobs - 1) / jobs) + 3) & ~size_t(3);
    float draws[3];
    GetNoiseOffsetDraws(main.randomSeed, draws);

    NoiseTempBlock block(jobs * sizeof(CurlNoiseJobData));
    CurlNoiseJobData* data = static_cast<CurlNoiseJobData*>(block.Get());
    if (data == nullptr)
        return;
    for (size_t i = 0; i < jobs; ++i)
    {
        CurlNoiseJobData& job = data[i];
        job.module = &module;
        job.arrays = &particles;
        job.first = uint32_t(first + i * per);
        const size_t jobEnd = first + (i + 1) * per;
        // Only the last job is cut short. Its kernel loop still handles a full final group, so the
        // arrays need room up to the next multiple of 4.
        job.end = uint32_t(jobEnd < end ? jobEnd : end);
        job.offsetX = draws[0];
        job.offsetY = draws[1];
        job.offsetZ = draws[2];
        // Four copies of the step let the kernel load it as one aligned vector.
        for (int k = 0; k < 4; ++k)
            job.dt[k] = deltaTimes[k];
        job.onCallingThread = jobs == 1;
    }
    RunNoiseJobGroup(entry, data, sizeof(CurlNoiseJobData), jobs);
}
} // namespace

void NoiseModule::Update(const ParticleSystemMainState& main, ParticleSystemParticles& particles, size_t first, size_t end, float playbackTime,
    const float deltaTimes[4], bool advanceScroll)
{
    // The scroll belongs to the whole system, so a caller that updates several ranges in one step
    // must set advanceScroll for one of them only. It moves before the jobs start because they
    // read scrollOffset.
    if (advanceScroll)
    {
        // The scroll speed is read at the normalised playback time, or at 0 for a system without a
        // length. A speed of 0.5 with a step of 0.02 adds 0.01 to the offset.
        const float t = LoadMainSetting(main.lengthInSec) > 0.0f ? playbackTime / LoadMainSetting(main.lengthInSec) : 0.0f;
        scrollOffset += scrollSpeed.Evaluate(t, 1.0f) * deltaTimes[0];
    }
    const JobFunction entry = ChooseCurlNoiseJob(quality, octaves, separateAxes);
    if (entry == nullptr)
    {
        ReportLogEntry(kNoiseDimensionError, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    const size_t count = particles.GetParticleCount();
    end = end < count ? end : count;
    // Rounding down, for example from 6 to 4, keeps the kernel's aligned loads valid; the earlier
    // particles of that group are then processed too.
    first &= ~size_t(3);
    RunCurlNoiseJobs(entry, *this, particles, main, first, end, deltaTimes);
}

namespace
{
// The evaluation kind is a template argument, so the choice between constant, curve and random
// forms is made once by UpdateSize and not for each group.
template<MinMaxCurveEvaluationKind kKind>
void ScaleSizes(const MinMaxCurve& amount, ParticleSystemParticles& p, bool sizesWritten, int axes, size_t first, size_t end)
{
    const MinMaxCurveEvaluator evaluator(amount);
    const __m128 ageScale = _mm_set1_ps(0.01f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        // Drawn from the particle's own seed plus a constant, so a particle keeps the same random
        // value on each step and its size does not flicker.
        const __m128 r = ParticleRandom01x4(p.randomSeed.data() + g, kNoiseRandomSizeAmount);
        const __m128 a = evaluator.Evaluate4<kKind>(t, r);
        for (int c = 0; c < axes; ++c)
        {
            // Starting from startSize when no size module has written this step keeps the factor
            // from compounding from one step to the next.
            const float* base = sizesWritten ? p.size[c].data() + g : p.startSize[c].data() + g;
            // An amount of 1 and an impulse of 0.5 give a factor of 1.25; an impulse of -3 would
            // give -0.5 and is held at 0, so sizes never turn negative this way.
            const __m128 factor = _mm_max_ps(_mm_setzero_ps(), _mm_add_ps(_mm_mul_ps(_mm_mul_ps(a, half), _mm_load_ps(p.noiseImpulse[c].data() + g)), one));
            _mm_store_ps(p.size[c].data() + g, _mm_mul_ps(factor, _mm_load_ps(base)));
        }
    }
}
} // namespace

void NoiseModule::UpdateSize(ParticleSystemParticles& particles, bool sizesWritten, size_t first, size_t end) const
{
    // noiseImpulse and size may be touched only when their flags say the arrays are in use.
    if (sizeAmount.scalar == 0.0f || !particles.usesNoiseImpulse || !particles.usesSize)
        return;
    const int axes = particles.uses3DSize ? 3 : 1;
    switch (GetMinMaxCurveEvaluationKind(sizeAmount))
    {
        case kMinMaxEvaluateRandomBetweenScalars: ScaleSizes<kMinMaxEvaluateRandomBetweenScalars>(sizeAmount, particles, sizesWritten, axes, first, end); break;
        case kMinMaxEvaluateCurveForm: ScaleSizes<kMinMaxEvaluateCurveForm>(sizeAmount, particles, sizesWritten, axes, first, end); break;
        case kMinMaxEvaluateRandomBetweenCurveForms: ScaleSizes<kMinMaxEvaluateRandomBetweenCurveForms>(sizeAmount, particles, sizesWritten, axes, first, end); break;
        case kMinMaxEvaluateCurveKeys: ScaleSizes<kMinMaxEvaluateCurveKeys>(sizeAmount, particles, sizesWritten, axes, first, end); break;
        case kMinMaxEvaluateRandomBetweenCurveKeys: ScaleSizes<kMinMaxEvaluateRandomBetweenCurveKeys>(sizeAmount, particles, sizesWritten, axes, first, end); break;
        default: ScaleSizes<kMinMaxEvaluateScalar>(sizeAmount, particles, sizesWritten, axes, first, end); break;
    }
}

namespace
{
// The values index kNoisePaths and also carry the pair rule: a scalar sits at an odd index and its
// minimum right after it. The four plain fields from kNoiseFrequency (7) to kNoiseOctaveScale (10)
// keep kNoiseScrollSpeed at 11, still odd; adding a single entry among them would swap scalar and
// minimum for the curves that follow.
enum NoiseProperty
{
    kNoiseEnabled,
    kNoiseStrength,
    kNoiseStrengthMin,
    kNoiseStrengthY,
    kNoiseStrengthYMin,
    kNoiseStrengthZ,
    kNoiseStrengthZMin,
    kNoiseFrequency,
    kNoiseDamping,
    kNoiseOctaveMultiplier,
    kNoiseOctaveScale,
    kNoiseScrollSpeed,
    kNoiseScrollSpeedMin,
    kNoiseRemap,
    kNoiseRemapMin,
    kNoiseRemapY,
    kNoiseRemapYMin,
    kNoiseRemapZ,
    kNoiseRemapZMin,
    kNoisePositionAmount,
    kNoisePositionAmountMin,
    kNoiseRotationAmount,
    kNoiseRotationAmountMin,
    kNoiseSizeAmount,
    kNoiseSizeAmountMin,
    kNoisePropertyCount,
};

// Matched to NoiseProperty by position alone. A missing string would still compile and leave a
// null at the end, with the paths after the gap shifted by one.
const char* const kNoisePaths[kNoisePropertyCount] = {
    "NoiseModule.enabled",
    "NoiseModule.strength.scalar",
    "NoiseModule.strength.minScalar",
    "NoiseModule.strengthY.scalar",
    "NoiseModule.strengthY.minScalar",
    "NoiseModule.strengthZ.scalar",
    "NoiseModule.strengthZ.minScalar",
    "NoiseModule.frequency",
    "NoiseModule.damping",
    "NoiseModule.octaveMultiplier",
    "NoiseModule.octaveScale",
    "NoiseModule.scrollSpeed.scalar",
    "NoiseModule.scrollSpeed.minScalar",
    "NoiseModule.remap.scalar",
    "NoiseModule.remap.minScalar",
    "NoiseModule.remapY.scalar",
    "NoiseModule.remapY.minScalar",
    "NoiseModule.remapZ.scalar",
    "NoiseModule.remapZ.minScalar",
    "NoiseModule.positionAmount.scalar",
    "NoiseModule.positionAmount.minScalar",
    "NoiseModule.rotationAmount.scalar",
    "NoiseModule.rotationAmount.minScalar",
    "NoiseModule.sizeAmount.scalar",
    "NoiseModule.sizeAmount.minScalar",
};

// The curve of a curve-pair index and whether its scalars are clamped on write.
MinMaxCurve* NoiseCurveOfIndex(NoiseModule& module, int index, bool& clamped)
{
    clamped = true;
    switch (index)
    {
        case kNoiseStrength: case kNoiseStrengthMin: return &module.strength;
        case kNoiseStrengthY: case kNoiseStrengthYMin: return &module.strengthY;
        case kNoiseStrengthZ: case kNoiseStrengthZMin: return &module.strengthZ;
        case kNoiseScrollSpeed: case kNoiseScrollSpeedMin: return &module.scrollSpeed;
        case kNoiseRemap: case kNoiseRemapMin: return &module.remap;
        case kNoiseRemapY: case kNoiseRemapYMin: return &module.remapY;
        case kNoiseRemapZ: case kNoiseRemapZMin: return &module.remapZ;
        default: break;
    }
    // Set again before the second switch, so the amounts, and indices that belong to no curve,
    // report no clamping.
    clamped = false;
    switch (index)
    {
        case kNoisePositionAmount: case kNoisePositionAmountMin: return &module.positionAmount;
        case kNoiseRotationAmount: case kNoiseRotationAmountMin: return &module.rotationAmount;
        case kNoiseSizeAmount: case kNoiseSizeAmountMin: return &module.sizeAmount;
        default: return nullptr;
    }
}

// Scalars at odd indices, minimum scalars at even ones (the shared pair rule).
class NoiseModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        // The mask marks the two bool properties by bit, 0 and 8, so such an index must stay below
        // 32.
        RegisterPaths(entries, kNoisePaths, kNoisePropertyCount, (1u << kNoiseEnabled) | (1u << kNoiseDamping));
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        NoiseModule& module = system.GetModules().noise;
        switch (index)
        {
            case kNoiseEnabled: return BoolToFloat(module.GetEnabled());
            case kNoiseFrequency: return module.frequency;
            case kNoiseDamping: return BoolToFloat(module.damping);
            case kNoiseOctaveMultiplier: return module.octaveMultiplier;
            case kNoiseOctaveScale: return module.octaveScale;
            default: break;
        }
        bool clamped;
        return GetCurvePairValue(NoiseCurveOfIndex(module, index, clamped), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        NoiseModule& module = system.GetModules().noise;
        switch (index)
        {
            case kNoiseEnabled: module.SetEnabled(FloatToBool(value)); return;
            // Any value but 0.0 sets damping, NaN included: unlike the general bool rule.
            case kNoiseDamping: module.damping = value != 0.0f; return;
            case kNoiseFrequency: module.frequency = ClampNoiseValue(value, 0.0001f, kCurveLimit); return;
            case kNoiseOctaveMultiplier: module.octaveMultiplier = ClampNoiseValue(value, 0.0f, 1.0f); return;
            case kNoiseOctaveScale: module.octaveScale = ClampNoiseValue(value, 1.0f, 4.0f); return;
            default: break;
        }
        bool clamped;
        MinMaxCurve* curve = NoiseCurveOfIndex(module, index, clamped);
        if (curve == nullptr)
            return;
        // The index's parity selects scalar or minScalar; the clamp then covers both and rebuilds
        // the forms. Writing 250000 to strength.scalar leaves 100000.
        SetCurvePairValue(curve, index, value);
        if (clamped)
            ClampAndRebuild(*curve);
    }
};

// Must stay above the registrar: objects in one unit are constructed in order of definition, and
// the registrar receives this one's address at start-up.
const NoiseModuleBinding s_NoiseModuleBinding;
const ParticleModulePropertyBindingRegistrar s_NoiseModuleBindingRegistrar(kParticleBindingNoiseModule, &s_NoiseModuleBinding);
} // namespace

// The muscle-clip builder.
#include "Modules/Animation/clips/MuscleClipBuilder.h"

#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClipBindingConstant.h"
#include "Modules/Animation/clips/AnimationClipCurves.h"
#include "Modules/Animation/clips/StreamedClipBuilder.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Dense sample arrays larger than this are refused (kept streamed), so that a hostile time range
// cannot ask for an allocation beyond what a clip could ever hold.
constexpr uint64_t kMaxDenseSamples = uint64_t(1) << 26;

// The number of floats in a curve's value, and the byte costs Classify weighs against each other:
// one dense frame and one streamed key. Dense frames cost 4 bytes a component; a key costs far
// more, so densely keyed curves are cheaper as samples.
template<class T>
struct CurveTraits;
template<>
struct CurveTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr float kFrameBytes = 4.0f;
    static constexpr float kKeyBytes = 28.0f;
};
template<>
struct CurveTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr float kFrameBytes = 12.0f;
    static constexpr float kKeyBytes = 60.0f;
};
template<>
struct CurveTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr float kFrameBytes = 16.0f;
    static constexpr float kKeyBytes = 76.0f;
};

// Views a value as an array of floats, which requires T to be nothing but its components, stored
// one after another in order.
template<class T>
const float* Components(const T& value)
{
    return reinterpret_cast<const float*>(&value);
}

// With a sign of -1 the second value is negated first, so the result is the distance from a to -b.
template<class T>
float SquaredDistance(const T& a, const T& b, float sign = 1.0f)
{
    float sum = 0.0f;
    for (int c = 0; c < CurveTraits<T>::kComponents; ++c)
    {
        const float d = Components(a)[c] - sign * Components(b)[c];
        sum += d * d;
    }
    return sum;
}

template<class T>
bool AllFinite(const T& value)
{
    for (int c = 0; c < CurveTraits<T>::kComponents; ++c)
        if (!std::isfinite(Components(value)[c]))
            return false;
    return true;
}

// Needs at least one key; Classify rejects empty curves first. Every key is compared with the
// first and not with its neighbour, so a slow drift cannot pass as constant. The slopes must be
// near zero too, because two equal keys with steep slopes still curve between them. A NaN fails
// the comparisons and makes the curve not constant.
template<class T>
bool IsConstantCurve(const AnimationCurveTpl<T>& curve)
{
    const auto& first = curve.GetKey(0);
    const T zero{};
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const auto& key = curve.GetKey(i);
        bool equal;
        if constexpr (CurveTraits<T>::kComponents == 1)
            equal = std::fabs(key.value - first.value) <= 1e-6f && std::fabs(key.inSlope) <= 1e-6f && std::fabs(key.outSlope) <= 1e-6f;
        else
        {
            // The distance is squared, so 1e-12 here is the same tolerance as the 1e-6 used for
            // floats.
            bool sameValue = SquaredDistance(key.value, first.value) <= 1e-12f;
            // A quaternion and its negation are the same rotation, so a key that only flips the
            // sign still counts as equal.
            if constexpr (CurveTraits<T>::kComponents == 4)
                sameValue = sameValue || SquaredDistance(key.value, first.value, -1.0f) <= 1e-12f;
            equal = sameValue && SquaredDistance(key.inSlope, zero) <= 1e-12f && SquaredDistance(key.outSlope, zero) <= 1e-12f;
        }
        if (!equal)
            return false;
    }
    return true;
}

// Picks the storage of one curve; the order of the tests matters. A constant curve stays constant
// even when streaming is forced, and the cost test comes before the walk over the keys. For a
// float curve of one second at 60 samples, dense costs 240 bytes: 8 keys cost 224 and stay
// streamed, while 9 cost 252 and may become dense.
template<class T>
MuscleClipCurveKind Classify(const AnimationCurveTpl<T>& curve, const MuscleClipBuilder& builder, bool forceStreamed)
{
    if (curve.GetKeyCount() == 0)
        return kMuscleClipCurveRejected;
    float start, end;
    curve.GetRange(start, end);
    // The dense size below is computed from the range, so an infinite or NaN bound has to be
    // turned away first.
    if (!std::isfinite(start) || !std::isfinite(end))
        return kMuscleClipCurveRejected;
    if (IsConstantCurve(curve))
        return kMuscleClipCurveConstant;
    const auto& first = curve.GetKey(0);
    // Samples cannot represent a non-finite slope. Only the first key is tested here; the loop
    // below tests the others.
    if (forceStreamed || !AllFinite(first.inSlope) || !AllFinite(first.outSlope))
        return kMuscleClipCurveStreamed;
    const float period = 1.0f / builder.sampleRate;
    const float denseBytes = (end - start) / period * CurveTraits<T>::kFrameBytes;
    if (denseBytes > float(curve.GetKeyCount()) * CurveTraits<T>::kKeyBytes)
        return kMuscleClipCurveStreamed;
    // A single key gets here only with a slope that is not near zero, since a flat one was already
    // classified as constant.
    if (curve.GetKeyCount() == 1)
        return kMuscleClipCurveDense;
    for (int i = 1; i < curve.GetKeyCount(); ++i)
    {
        const auto& key = curve.GetKey(i);
        if (!AllFinite(key.inSlope) || !AllFinite(key.outSlope))
            return kMuscleClipCurveStreamed;
        // Keys closer together than one sample could fall between two frames and be lost. The
        // margin is 0.0005 seconds: at 60 samples the period is about 0.01667, so gaps down to
        // about 0.01617 still pass.
        if (std::fabs(key.time - curve.GetKey(i - 1).time) - period < -0.0005f)
            return kMuscleClipCurveStreamed;
    }
    return kMuscleClipCurveDense;
}

bool IsOnTransformClass(const GenericBinding& binding)
{
    return binding.typeID == kTypeRecordTransform.persistentTypeID;
}

// The member pointer chooses which of the group's lists takes the curve. The builder stores the
// curve's address, so the curve must outlive the build. Bindings are appended in call order while
// values are laid out as positions, rotations, eulers, scales, floats and then object references,
// so curves have to be added in that order for bindings and values to match.
template<class T>
void AddTransformCurve(const AnimationCurveTpl<T>& curve, const char* path, uint32_t attribute, MuscleClipBuilder& builder, bool forceStreamed,
    dynamic_array<const AnimationCurveTpl<T>*> MuscleClipCurveGroup::*list)
{
    const MuscleClipCurveKind kind = Classify(curve, builder, forceStreamed);
    if (kind == kMuscleClipCurveRejected)
        return;
    MuscleClipCurveGroup& group = builder.groups[kind];
    (group.*list).push_back(&curve);
    GenericBinding& binding = group.bindings.push_back(GenericBinding());
    MakeTransformBinding(path, attribute, binding);
    // Euler angles mean nothing without their rotation order, so the binding carries it in
    // customType.
    if (attribute == kBindTransformEuler)
        binding.customType = uint8_t(curve.GetRotationOrder());
}

// Samples are stored frame by frame with all curves of a frame together. With 7 values a frame,
// component 1 of the curve at value 3 goes, for frame 2, to 2 * 7 + 3 + 1 = 18.
template<class T>
void SampleDense(const AnimationCurveTpl<T>& curve, const DenseClip& dense, float startTime, float sampleRate, uint32_t valueIndex, float* samples)
{
    for (int32_t f = 0; f < dense.m_FrameCount; ++f)
    {
        // Computed from the frame number each time and not by adding a period, so rounding errors
        // do not build up along the clip.
        const float time = float(f) / sampleRate + startTime;
        T value;
        if constexpr (CurveTraits<T>::kComponents == 1)
            value = curve.EvaluateClamp(time);
        else
            value = curve.Evaluate(time);
        for (int c = 0; c < CurveTraits<T>::kComponents; ++c)
            samples[size_t(f) * dense.m_CurveCount + valueIndex + uint32_t(c)] = Components(value)[c];
    }
}

// The curves of one kind into the group's storage: streamed keys, dense samples or constants.
template<class T>
void WriteCurves(const dynamic_array<const AnimationCurveTpl<T>*>& curves, int group, StreamedClipBuilder* streamed, Clip& clip,
    const MuscleClipBuilder& builder, uint32_t& valueIndex)
{
    constexpr int kComponents = CurveTraits<T>::kComponents;
    for (const AnimationCurveTpl<T>* curve : curves)
    {
        // Missing storage, whether a null builder or a null array, only skips the writing.
        if (group == kMuscleClipCurveStreamed && streamed != nullptr)
        {
            if constexpr (kComponents == 1)
                StreamedClipBuilder::AddFloatCurve(*streamed, int32_t(valueIndex), *curve);
            else if constexpr (kComponents == 3)
                StreamedClipBuilder::AddVector3Curve(*streamed, int32_t(valueIndex), *curve);
            else
                StreamedClipBuilder::AddQuaternionCurve(*streamed, int32_t(valueIndex), *curve);
        }
        else if (group == kMuscleClipCurveDense && !clip.m_DenseClip.m_SampleArray.IsNull())
            SampleDense(*curve, clip.m_DenseClip, builder.startTime, builder.sampleRate, valueIndex, clip.m_DenseClip.m_SampleArray.Get());
        else if (group == kMuscleClipCurveConstant && !clip.m_ConstantClip.data.IsNull())
        {
            // All keys of a constant curve agree within the tolerance, so the first key's value
            // stands for the curve.
            for (int c = 0; c < kComponents; ++c)
                clip.m_ConstantClip.data[valueIndex + uint32_t(c)] = Components(curve->GetKey(0).value)[c];
        }
        // Advances even when nothing was written, so that later curves keep the positions
        // PrepareMuscleClip counted for them.
        valueIndex += uint32_t(kComponents);
    }
}

// Sets the frame layout first and the samples last; on an early return the sample array stays null
// and WriteCurves skips the dense curves.
void SetUpDenseClip(DenseClip& dense, const MuscleClipBuilder& builder, uint32_t curveCount, AnimationAllocator& allocator)
{
    dense.m_CurveCount = curveCount;
    dense.m_SampleRate = builder.sampleRate;
    dense.m_BeginTime = builder.startTime;
    const float product = (builder.stopTime - builder.startTime) * builder.sampleRate;
    // Two frames are the least, and also the result when no curve has set the range: the infinite
    // initial times give a product that is not finite.
    int64_t frames = 2;
    if (std::isfinite(product))
    {
        // Rounds a fractional product up, and one more frame is added for the start. A range of
        // 0.51 seconds at 30 samples gives 15.3, hence 16 and then 17 frames, the last at 16 / 30
        // = 0.533, past the stop.
        const float ceiling = product >= 0.0f ? std::trunc(product + 0.99999994f) : std::ceil(product);
        if (ceiling + 1.0f > 2.0f && ceiling < float(kMaxDenseSamples))
            frames = int64_t(ceiling) + 1;
    }
    dense.m_FrameCount = int32_t(frames);
    // The product is taken in 64 bits so that it cannot wrap before it is compared with the limit.
    if (curveCount == 0 || uint64_t(frames) * curveCount > kMaxDenseSamples)
        return;
    const size_t count = size_t(frames) * curveCount;
    float* samples = static_cast<float*>(allocator.Allocate(count * sizeof(float), 4));
    if (samples == nullptr || !dense.m_SampleArray.Set(samples))
        return;
    std::memset(samples, 0, count * sizeof(float));
    // Set only once the pointer is in place, so a null sample array never has a count above zero.
    dense.m_SampleArrayCount = uint32_t(count);
}
}

// The range starts inverted, so the first curve time merged in by minimum and maximum replaces
// both ends.
MuscleClipBuilder::MuscleClipBuilder() : startTime(std::numeric_limits<float>::infinity()), stopTime(-std::numeric_limits<float>::infinity())
{
    // -1 marks a channel without a curve; 0 would be a valid value index.
    for (int32_t& index : muscleIndexArray)
        index = -1;
}

// Both parts are needed: the Animator class has other bindings, and customType alone does not
// identify the class.
bool IsHumanCurveBinding(const GenericBinding& binding)
{
    return binding.typeID == kTypeRecordAnimator.persistentTypeID && binding.customType == kBindAnimatorMuscle;
}

// Classify is local to this file; these three functions give other code the same decision without
// adding the curve to a group.
MuscleClipCurveKind ClassifyVector3Curve(const AnimationCurveVector3f& curve, const MuscleClipBuilder& builder, bool forceStreamed)
{
    return Classify(curve, builder, forceStreamed);
}

MuscleClipCurveKind ClassifyQuaternionCurve(const AnimationCurveQuaternionf& curve, const MuscleClipBuilder& builder, bool forceStreamed)
{
    return Classify(curve, builder, forceStreamed);
}

MuscleClipCurveKind ClassifyFloatCurve(const AnimationCurve& curve, const MuscleClipBuilder& builder, bool forceStreamed)
{
    return Classify(curve, builder, forceStreamed);
}

void AddPositionCurve(const AnimationCurveVector3f& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, kBindTransformPosition, builder, forceStreamed, &MuscleClipCurveGroup::positionCurves);
}

void AddRotationCurve(const AnimationCurveQuaternionf& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, kBindTransformRotation, builder, forceStreamed, &MuscleClipCurveGroup::rotationCurves);
}

void AddEulerCurve(const AnimationCurveVector3f& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, kBindTransformEuler, builder, forceStreamed, &MuscleClipCurveGroup::eulerCurves);
}

void AddScaleCurve(const AnimationCurveVector3f& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, kBindTransformScale, builder, forceStreamed, &MuscleClipCurveGroup::scaleCurves);
}

void AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder, bool forceStreamed)
{
    // Transform properties have curve lists of their own, so a generic float curve aimed at a
    // Transform is refused with a warning and nothing is added.
    if (IsOnTransformClass(binding))
    {
        WarningString(kGenericCurveOnTransformMessage);
        return;
    }
    const MuscleClipCurveKind kind = Classify(curve, builder, forceStreamed);
    if (kind == kMuscleClipCurveRejected)
        return;
    // The curve and its binding are added together or not at all, because PrepareMuscleClip finds
    // a float curve's binding by position.
    builder.groups[kind].floatCurves.push_back(&curve);
    builder.groups[kind].bindings.push_back(binding);
}

// References cannot be interpolated, so these curves go to the streamed group unclassified and are
// written there as steps. Empty curves and Transform bindings are dropped without a message.
void AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder)
{
    if (curve.curve.empty() || IsOnTransformClass(binding))
        return;
    builder.groups[kMuscleClipCurveStreamed].pptrCurves.push_back(&curve);
    builder.groups[kMuscleClipCurveStreamed].bindings.push_back(binding);
}

// Must run after the last curve is added and before BuildMuscleClip, which sizes its storage from
// these counts. It also gives each muscle channel its value index, counted over all groups. With
// one position and two float curves in the first group, the second float has index 0 + 3 + 1 = 4,
// the group holds 5 values, and the next group starts at 5.
bool PrepareMuscleClip(MuscleClipBuilder& builder)
{
    int32_t before = 0;
    builder.totalBindingCount = 0;
    for (MuscleClipCurveGroup& group : builder.groups)
    {
        int32_t values = 0, keys = 0;
        auto count = [&](const auto& curves, int32_t components) {
            for (const auto* curve : curves)
            {
                values += components;
                // Keys are counted per component: a position curve with 5 keys adds 15.
                keys += components * curve->GetKeyCount();
            }
        };
        count(group.positionCurves, 3);
        count(group.rotationCurves, 4);
        count(group.eulerCurves, 3);
        count(group.scaleCurves, 3);
        const size_t transformCurves = group.positionCurves.size() + group.rotationCurves.size() + group.eulerCurves.size() + group.scaleCurves.size();
        for (size_t j = 0; j < group.floatCurves.size(); ++j)
        {
            const size_t bindingIndex = transformCurves + j;
            // The attribute is the channel number and indexes muscleIndexArray, so it is checked
            // against the channel count first. If two curves drive the same channel, the later one
            // wins.
            if (bindingIndex < group.bindings.size() && IsHumanCurveBinding(group.bindings[bindingIndex]) && group.bindings[bindingIndex].attribute < kClipChannelCount)
                builder.muscleIndexArray[group.bindings[bindingIndex].attribute] = before + values + int32_t(j);
        }
        // Added only after the loop above, which needs values to hold just the transform
        // components so that j can be added to it.
        values += int32_t(group.floatCurves.size());
        for (const AnimationCurve* curve : group.floatCurves)
            keys += curve->GetKeyCount();
        for (const PPtrCurve* curve : group.pptrCurves)
        {
            values += 1;
            keys += int32_t(curve->curve.size());
        }
        group.valueCount = values;
        group.keyCount = keys;
        before += values;
        builder.totalBindingCount += int32_t(group.bindings.size());
    }
    builder.totalValueCount = before;
    // An empty builder normally yields no clip; forceBuild asks for one even without curves.
    return builder.totalValueCount != 0 || builder.forceBuild;
}

// Fills the clip from the counts PrepareMuscleClip stored. The result and its arrays belong to the
// allocator, while the binding list and reference mapping go to the caller's constant, whose old
// content is replaced. Null means that the clip or the constant could not be created.
ClipMuscleConstant* BuildMuscleClip(const MuscleClipBuilder& builder, AnimationClipBindingConstant& bindings, AnimationAllocator& allocator)
{
    bindings.genericBindings.clear_dealloc();
    bindings.genericBindings.reserve(size_t(builder.totalBindingCount));
    bindings.pptrCurveMapping.clear_dealloc();
    // Groups are walked in the same order as in PrepareMuscleClip, so the bindings follow the
    // numbering of the values.
    for (const MuscleClipCurveGroup& group : builder.groups)
        for (const GenericBinding& binding : group.bindings)
            bindings.genericBindings.push_back(binding);

    Clip* clip = CreateClip(allocator);
    if (clip == nullptr)
        return nullptr;
    const MuscleClipCurveGroup& streamedGroup = builder.groups[kMuscleClipCurveStreamed];
    StreamedClipBuilder* streamed = StreamedClipBuilder::Create(uint32_t(streamedGroup.valueCount), uint32_t(streamedGroup.keyCount));
    // The constant and dense storage must be ready before the loop below, since WriteCurves skips
    // a curve whose array is null.
    InitializeConstantClip(clip->m_ConstantClip, uint32_t(builder.groups[kMuscleClipCurveConstant].valueCount), allocator);
    SetUpDenseClip(clip->m_DenseClip, builder, uint32_t(builder.groups[kMuscleClipCurveDense].valueCount), allocator);

    for (int g = 0; g < 3; ++g)
    {
        const MuscleClipCurveGroup& group = builder.groups[g];
        // Starts again at 0 for every group because each encoding has storage of its own, unlike
        // the muscle indices, which count through all groups.
        uint32_t valueIndex = 0;
        // These five calls must keep the order used for counting in PrepareMuscleClip, or the
        // muscle indices and bindings would point at other curves' values.
        WriteCurves(group.positionCurves, g, streamed, *clip, builder, valueIndex);
        WriteCurves(group.rotationCurves, g, streamed, *clip, builder, valueIndex);
        WriteCurves(group.eulerCurves, g, streamed, *clip, builder, valueIndex);
        WriteCurves(group.scaleCurves, g, streamed, *clip, builder, valueIndex);
        WriteCurves(group.floatCurves, g, streamed, *clip, builder, valueIndex);
        if (g != kMuscleClipCurveStreamed || streamed == nullptr)
            continue;
        // Object references: stepped curves whose values index the binding constant's mapping.
        dynamic_array<float> times(kMemTempAlloc), values(kMemTempAlloc);
        for (const PPtrCurve* curve : group.pptrCurves)
        {
            times.clear();
            values.clear();
            for (const PPtrKeyframe& key : curve->curve)
            {
                times.push_back(key.time);
                // The mapping's size before the push is the index the reference is about to get.
                // Two curves with 3 and 2 keys store 0, 1, 2 and 3, 4; a repeated reference gets a
                // new entry each time.
                values.push_back(float(bindings.pptrCurveMapping.size()));
                bindings.pptrCurveMapping.push_back(key.value);
            }
            StreamedClipBuilder::AddStepCurve(*streamed, int32_t(valueIndex), times.data(), values.data(), uint32_t(times.size()));
            ++valueIndex;
        }
    }
    if (streamed != nullptr)
    {
        // Build writes the finished stream into the clip from the allocator; the builder itself is
        // temporary and is destroyed straight after.
        StreamedClipBuilder::Build(*streamed, clip->m_StreamedClip, allocator);
        StreamedClipBuilder::Destroy(streamed);
    }
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    if (constant == nullptr)
        return nullptr;
    // The length is that of the destination, so the builder's array must have at least as many
    // entries as the constant's.
    std::memcpy(constant->m_IndexArray, builder.muscleIndexArray, sizeof(constant->m_IndexArray));
    return constant;
}

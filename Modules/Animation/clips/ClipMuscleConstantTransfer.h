// The stored forms of a clip's runtime constant in every transfer kind: "ClipMuscleConstant"
// (version 3) with its "Clip" of "StreamedClip", "DenseClip", "ConstantClip" and the binding
// "ValueArrayConstant", and "ValueDelta". The members go in the order the runtime lays them out
// in memory (Modules/Animation/runtime/ClipMuscle.h), so that the blob kinds see the same fields.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/BlobTransfer.h"

// The count goes before the array because the fields follow the memory layout. The minimum of 8
// bytes is the array's own stored length and curveCount; m_DataCount is passed to the blob kinds
// only and adds nothing to a stream.
template<>
struct SerializeTraits<StreamedClip>
{
    static const char* GetTypeString() { return "StreamedClip"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    static void Transfer(StreamedClip& clip, TransferFunction& transfer)
    {
        TransferBlobOnly(clip.m_DataCount, "m_DataCount", transfer);
        TransferBlobArray(clip.data, clip.m_DataCount, "data", transfer);
        transfer.Transfer(clip.curveCount, "curveCount");
    }
};

// The minimum of 20 bytes is four 4-byte scalars and the length of an empty sample array. The
// samples are one flat array, frame after frame with m_CurveCount values in each, so a reader
// needs m_CurveCount to find a value.
template<>
struct SerializeTraits<DenseClip>
{
    static const char* GetTypeString() { return "DenseClip"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 20;
    template<class TransferFunction>
    static void Transfer(DenseClip& clip, TransferFunction& transfer)
    {
        transfer.Transfer(clip.m_FrameCount, "m_FrameCount");
        transfer.Transfer(clip.m_CurveCount, "m_CurveCount");
        transfer.Transfer(clip.m_SampleRate, "m_SampleRate");
        transfer.Transfer(clip.m_BeginTime, "m_BeginTime");
        TransferBlobOnly(clip.m_SampleArrayCount, "m_SampleArrayCount", transfer);
        ReadFloatArray(clip.m_SampleArray, clip.m_SampleArrayCount, "m_SampleArray", transfer);
    }
};

// An empty constant clip is just its array length, hence the minimum of 4 bytes.
template<>
struct SerializeTraits<ConstantClip>
{
    static const char* GetTypeString() { return "ConstantClip"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(ConstantClip& clip, TransferFunction& transfer)
    {
        TransferBlobOnly(clip.m_DataCount, "m_DataCount", transfer);
        ReadFloatArray(clip.data, clip.m_DataCount, "data", transfer);
    }
};

// The minimum of 32 is the sum of the three encodings' minimums, 8 + 20 + 4; the binding is left
// out, so it is a lower bound and not the exact size of an empty clip.
template<>
struct SerializeTraits<Clip>
{
    static const char* GetTypeString() { return "Clip"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 32;
    template<class TransferFunction>
    static void Transfer(Clip& clip, TransferFunction& transfer)
    {
        transfer.Transfer(clip.m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(clip.m_DenseClip, "m_DenseClip");
        transfer.Transfer(clip.m_ConstantClip, "m_ConstantClip");
        transfer.Transfer(clip.m_Binding, "m_Binding");
    }
};

// Two floats of 4 bytes each, so here the minimum is also the exact size of an element.
template<>
struct SerializeTraits<ValueDelta>
{
    static const char* GetTypeString() { return "ValueDelta"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    static void Transfer(ValueDelta& delta, TransferFunction& transfer)
    {
        transfer.Transfer(delta.m_Start, "m_Start");
        transfer.Transfer(delta.m_Stop, "m_Stop");
    }
};

namespace ClipMuscleConstantDetail
{
    // Channels 48 to 196 of a layout before version 3 move up three places (three channels were
    // inserted before them); 197 to 199 drop out, 48 to 50 keep what they held.
    inline void ShiftStoredChannels(int32_t (&indices)[kClipChannelCount])
    {
        // The loop runs downwards so that each source is read before it is overwritten: 199 takes
        // 196, 198 takes 195, and at last 51 takes 48. Running upwards, 54 would take the value
        // just written to 51, and channel 48's index would repeat at every third place. Stopping
        // at 51 keeps channel - 3 at 48 or above.
        for (uint32_t channel = kClipChannelCount - 1; channel >= 51; --channel)
            indices[channel] = indices[channel - 3];
    }
}

// The member order is the stored format: streams carry no names, so moving, adding or removing a
// line changes what every later field reads. Such a change needs a new version and a conversion
// under the type-tree read, the only kind here that asks which version was stored.
template<>
struct SerializeTraits<ClipMuscleConstant>
{
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(ClipMuscleConstant& constant, TransferFunction& transfer)
    {
        // Known at compile time, so the other transfer kinds need no IsStoredVersionAtMost: the if
        // constexpr blocks below are discarded for them.
        constexpr bool kTypeTreeRead = GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead;
        // Comes before the fields so that the version belongs to this constant's node; the
        // conversions below compare against the version stored there.
        transfer.SetVersion(ClipMuscleConstant::kVersion);
        transfer.Transfer(constant.m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(constant.m_StartX, "m_StartX");
        transfer.Transfer(constant.m_StopX, "m_StopX");
        transfer.Transfer(constant.m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(constant.m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(constant.m_AverageSpeed, "m_AverageSpeed");
        // A null clip is written as an empty one, made from the transfer's allocator, and the
        // constant points to it afterwards. Writing can therefore change the constant.
        transfer.Transfer(constant.m_Clip, "m_Clip");
        transfer.Transfer(constant.m_StartTime, "m_StartTime");
        transfer.Transfer(constant.m_StopTime, "m_StopTime");
        transfer.Transfer(constant.m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(constant.m_Level, "m_Level");
        transfer.Transfer(constant.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(constant.m_AverageAngularSpeed, "m_AverageAngularSpeed");
        // The channel count is fixed, but a stream still holds it in front of the values: 4 bytes
        // and then 200 indices of 4 bytes.
        TransferStaticArray(constant.m_IndexArray, "m_IndexArray", transfer);
        // Both value arrays follow the same pattern: the count first for the blob kinds, then the
        // pointer with that count, so the two must stay paired when either is changed.
        TransferBlobOnly(constant.m_ValueArrayDeltaCount, "m_ValueArrayDeltaCount", transfer);
        TransferBlobArray(constant.m_ValueArrayDelta, constant.m_ValueArrayDeltaCount, "m_ValueArrayDelta", transfer);
        TransferBlobOnly(constant.m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePoseCount", transfer);
        ReadFloatArray(constant.m_ValueArrayReferencePose, constant.m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePose", transfer);
        transfer.Transfer(constant.m_Mirror, "m_Mirror");
        transfer.Transfer(constant.m_LoopTime, "m_LoopTime");
        transfer.Transfer(constant.m_LoopBlend, "m_LoopBlend");
        // This has to come after both flags have been read: the copy replaces whatever m_LoopTime
        // held with the m_LoopBlend just loaded.
        if constexpr (kTypeTreeRead)
        {
            // The first layout had no loop-time flag of its own.
            if (transfer.IsStoredVersionAtMost(1))
                constant.m_LoopTime = constant.m_LoopBlend;
        }
        transfer.Transfer(constant.m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(constant.m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(constant.m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(constant.m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(constant.m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(constant.m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(constant.m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(constant.m_HeightFromFeet, "m_HeightFromFeet");
        // The eleven flags above take one byte each, so this adds one byte and ends the constant
        // on a multiple of 4.
        transfer.Align();
        // The shift works on the array already read above and must run once only, since a second
        // pass would move the channels another three places. A version 1 constant passes both
        // tests and gets this conversion as well as the loop-time one.
        if constexpr (kTypeTreeRead)
        {
            if (transfer.IsStoredVersionAtMost(2))
                ClipMuscleConstantDetail::ShiftStoredChannels(constant.m_IndexArray);
        }
    }
};

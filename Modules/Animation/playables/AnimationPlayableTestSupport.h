// What the animation playable tests share: real clips whose one float curve is a constant (bound
// to a renderer property), so that every blend of them is exact, and the evaluation records of an
// animator bound to a set of such clips (defaults 0, one output).
#pragma once

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimationPlayable.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipMusclePrecompute.h"
#include "Modules/Animation/runtime/ValueArray.h"

namespace AnimationPlayableTest
{
    inline void MakeConstantClip(AnimationClip& clip, float value, float length = 1.0f, bool loop = false)
    {
        BlobAllocator& blob = clip.GetBlobAllocator();
        Clip* data = CreateClip(blob);
        float* values = static_cast<float*>(blob.Allocate(sizeof(float), 4));
        values[0] = value;
        data->m_ConstantClip.data.Set(values);
        data->m_ConstantClip.m_DataCount = 1;
        ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
        constant->m_StopTime = length;
        constant->m_LoopTime = loop;
        clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        clip.GetBindingConstant().genericBindings.push_back(GenericBinding{1, 500, 0, 23, 0, 0, 0});
    }

    // A clip whose one curve runs linearly from `from` at 0 to `to` at 1 second, bound both to a
    // renderer float and (index 0 of the clip constant) to the motion's x position.
    inline void MakeRampClip(AnimationClip& clip, float from, float to, bool loop, bool loopBlend)
    {
        BlobAllocator& blob = clip.GetBlobAllocator();
        ::Clip* data = CreateClip(blob);
        float* samples = static_cast<float*>(blob.Allocate(sizeof(float) * 2, 4));
        samples[0] = from;
        samples[1] = to;
        data->m_DenseClip.m_FrameCount = 2;
        data->m_DenseClip.m_CurveCount = 1;
        data->m_DenseClip.m_SampleRate = 1.0f;
        data->m_DenseClip.m_SampleArrayCount = 2;
        data->m_DenseClip.m_SampleArray.Set(samples);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
        constant->m_StopTime = 1.0f;
        constant->m_LoopTime = loop;
        constant->m_LoopBlend = loopBlend;
        constant->m_IndexArray[0] = 0;
        InitClipMuscleDeltaValues(*constant, false);
        clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        clip.GetBindingConstant().genericBindings.push_back(GenericBinding{1, 500, 0, 23, 0, 0, 0});
    }

    // The constant, zero defaults and one output over a set's value layout.
    struct EvaluationRecords
    {
        MemLabelAllocatorAdapter heap{kMemAnimation};
        ValueArray* defaults = nullptr;
        AnimationEvaluationConstant constant;
        AnimationEvaluationOutput* output = nullptr;

        void Bind(const AnimationSet& set)
        {
            defaults = AllocateValueArray(*set.m_ValuesConstant, heap);
            constant.m_ValueConstant = set.m_ValuesConstant;
            constant.m_DefaultValues = defaults;
            constant.m_Bindings = &set;
            output = CreatePlayableEvaluationOutput(*set.m_ValuesConstant, false, false, true, heap);
        }
        ~EvaluationRecords()
        {
            DestroyPlayableEvaluationOutput(output, heap);
            FreeValueArray(defaults, heap);
        }
    };
}

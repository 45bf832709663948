// What the animation playable tests share: real clips whose one float curve is a constant (bound
// to a renderer property), so that every blend of them is exact, and the evaluation records of an
// animator bound to a set of such clips (defaults 0, one output).
#pragma once

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimationPlayable.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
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

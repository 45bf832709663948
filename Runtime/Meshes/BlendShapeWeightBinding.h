// BlendShapeWeightBinding: animation curves named "blendShape." plus a channel name drive the
// blend shape weights of skinned mesh renderers through this binding, which resolves a curve to
// a channel index of the renderer's current mesh and reads and writes the weight.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/AnimationBinding.h"

inline constexpr const char* kBlendShapeAttributePrefix = "blendShape.";
inline constexpr const char* kBlendShapeWeightsPathPrefix = "m_BlendShapeWeights.Array.data[";
inline constexpr int kBlendShapeWeightBindingType = 20;

class BlendShapeWeightBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Stores the CRC-32 of the channel name as the binding's attribute.
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    // The channel index goes into the curve; null when the target's mesh has no such channel.
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;
    EngineString GetBoundPropertyName(const BoundCurve& curve) const override { return AttributeToSerializedPath(curve); }

    // "m_BlendShapeWeights.Array.data[i]" to "blendShape." + name of channel i; empty otherwise.
    EngineString SerializedPathToAttribute(Object* target, const char* propertyPath) const;
    EngineString AttributeToSerializedPath(const BoundCurve& curve) const;

    static int32_t GetChannelIndex(const BoundCurve& curve) { return int32_t(reinterpret_cast<intptr_t>(curve.targetAddress)); }
};

// Registered with the animation module when there is one.
void RegisterBlendShapeWeightBinding();
void UnregisterBlendShapeWeightBinding();
BlendShapeWeightBinding* GetBlendShapeWeightBinding();

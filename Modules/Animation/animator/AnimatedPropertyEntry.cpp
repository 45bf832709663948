#include "Modules/Animation/animator/AnimatedPropertyEntry.h"

void AnimatedPropertyEntry::Init(const BoundScriptField& boundField, const AnimationCurve& source)
{
    field = boundField;
    curve.m_Curve.clear_dealloc();
    // A fresh array in the source's label rather than sharing: the source may not own its keys.
    curve.m_Curve.set_memory_label(source.m_Curve.get_memory_label());
    curve.m_Curve.assign(source.m_Curve.begin(), source.m_Curve.end());
    curve.m_PreInfinity = source.m_PreInfinity;
    curve.m_PostInfinity = source.m_PostInfinity;
    curve.m_RotationOrder = source.m_RotationOrder;
    curve.InvalidateCache();
}

void AnimatedPropertyEntry::Release()
{
    if (curve.m_Curve.owns_data())
        curve.m_Curve.clear_dealloc();
    curve.InvalidateCache();
}

void AnimatedPropertyEntry::Evaluate(float time, void* data)
{
    if (data == nullptr)
        return;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return; // nothing to write: a released entry must not zero the field
    const float value = keys == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
    Write(data, value);
}

void AnimatedPropertyEntry::Write(void* data, float value) const
{
    if (data == nullptr)
        return;
    WriteBoundValue(field, data, value);
}

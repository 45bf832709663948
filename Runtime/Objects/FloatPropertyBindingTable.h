// The ready-made animation binding of up to 16 float properties of one class, each read and
// written through a getter and a setter of its own: classes whose animatable values live outside
// their plain fields (inside shared parameter records, or with side effects when set) fill one and
// register it with the animation module under their custom binding type.
#pragma once

#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

inline constexpr const char* kFloatPropertyTableFullMessage = "A float property binding table holds at most 16 properties";

class FloatPropertyBindingTable : public IAnimationBinding
{
public:
    typedef float (*Getter)(Object* target);
    typedef void (*Setter)(Object* target, float value);

    static constexpr int kMaxProperties = 16;

    // Appends a property under the CRC-32 of its path; a table that is full asserts and takes
    // nothing.
    void AddProperty(const char* path, const TypeRecord* valueType, Getter getter, Setter setter);
    // The first property in use with that hash, -1 when none.
    int FindPropertyIndex(uint32_t hash) const;
    int GetPropertyCount() const { return propertyCount; }

    // The getter or setter of the property whose index the curve holds, called with its object.
    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Object-reference curves never bind; a known path stores its hash as the attribute.
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    // Any object of the registered class binds: the target is not looked at. The curve gets the
    // property's index.
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;

    static int GetPropertyIndex(const BoundCurve& curve) { return int(reinterpret_cast<intptr_t>(curve.targetAddress)); }

    uint32_t propertyHashes[kMaxProperties] = {};
    Getter getters[kMaxProperties] = {};
    Setter setters[kMaxProperties] = {};
    const TypeRecord* valueTypes[kMaxProperties] = {};
    int propertyCount = 0;
};

// A table made under the label "Animation" (alignment 16), empty; null when it could not be had.
FloatPropertyBindingTable* CreateFloatPropertyBindingTable();
void DestroyFloatPropertyBindingTable(FloatPropertyBindingTable* table);

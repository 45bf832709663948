// What the animation module asks of a class that makes its own properties animatable: the name of
// an animated value (GenericBinding), its resolution on a live object (BoundCurve) and the custom
// binding interface a class registers under a custom binding type.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class IAnimationBinding;
class Object;
struct TypeRecord;

struct GenericBinding
{
    uint32_t path;
    uint32_t attribute;
    int32_t script;
    int32_t typeID;
    uint8_t customType;
    uint8_t isPPtrCurve;
    uint8_t isIntCurve;
};

struct BoundCurve
{
    // For custom bindings a word the implementation owns.
    void* targetAddress;
    uint32_t bindType;
    IAnimationBinding* customBinding;
    // The object that owns the value (the component, the behaviour or the game object).
    Object* targetObject;
};

// Implementations live as long as they are registered; the module never deletes one.
class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& curve) const = 0;
    virtual void SetFloatValue(const BoundCurve& curve, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& curve) const = 0;
    // True when this binding animates the property; it may fill the binding's attribute.
    virtual bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const = 0;
    // The value's type record, null when the property is not animatable on that object.
    virtual const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const = 0;
    virtual EngineString GetAttributeName(Object*, uint32_t) const { return EngineString(kMemString); }
    virtual EngineString GetBoundPropertyName(const BoundCurve&) const { return EngineString(kMemString); }

protected:
    ~IAnimationBinding() = default;
};

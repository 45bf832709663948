// What the animation module asks of a class that makes its own properties animatable: the name of
// an animated value (GenericBinding), its resolution on a live object (BoundCurve) and the custom
// binding interface a class registers under a custom binding type.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class IAnimationBinding;
class Object;
struct TypeRecord;

// Every bind-type number, in one place, because the Animator side, the legacy binder and the
// classes that register custom bindings share one number space.
enum AnimationBindType : uint32_t
{
    kUnbound = 0,
    // Transform attributes (the attribute codes of a Transform binding, and the legacy bind types).
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    // Built-in kinds written by the binding layer itself.
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    // Humanoid muscle curves on the Animator: the attribute is the muscle index.
    kBindAnimatorMuscle = 8,
    kBindObjectReference = 9,
    kBindInt = 10,
    kBindEnum = 11,
    // Legacy-only kinds: object-reference fields and material properties of renderers.
    kBindMaterialReference = 12,
    kBindSpriteReference = 13,
    kBindMaterialFloat = 14,
    kBindMaterialColorComponent = 15,
    kBindMaterialScaleOffsetComponent = 16,
    // Custom binding types, one IAnimationBinding each.
    kBindSkinnedMeshRenderer = 20,
    kBindRendererFirst = 21,
    kBindRendererSecond = 22,
    kBindSpriteRenderer = 23,
    kBindMonoBehaviour = 24,
    kBindLight = 25,
    kBindRendererShadows = 26,
    kBindParticleSystem = 27,
    kBindRectTransform = 28,
    kBindLineRendererWidth = 29,
    kBindTrailRendererWidth = 30,
    kCustomBindingTypeCount = 31,
};

// On a Transform Euler binding (attribute kBindTransformEuler) customType holds the curve's
// rotation order, not a custom binding type.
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

#if KAVRI_I386_LAYOUT
static_assert(sizeof(GenericBinding) == 20, "GenericBinding: four words and three bytes, as stored");
static_assert(sizeof(BoundCurve) == 16, "BoundCurve: four 32-bit words on the product");
#endif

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

// The three engine-side ways every renderer is animated beyond its serialized fields: the
// material of a slot (object-reference curves on "m_Materials.Array.data[N]"), shader properties
// of its materials written into the renderer's own property sheet (float curves on
// "material.<name>" or "material.<name>.<component>"), and the "m_ReceiveShadows" switch. Each is
// registered for the Renderer class with the animation module under its binding type.
#pragma once

#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

class Renderer;

// Attribute word of a material property: the name in bits 0-27 (its hash after binding, its id
// once bound to a type), the component in bits 28-29 and the kind in bits 30-31.
enum RendererMaterialPropertyKind : uint32_t
{
    kRendererMaterialVectorComponent = 0,
    kRendererMaterialColorComponent = 1,
    kRendererMaterialFloat = 2,
};
inline constexpr uint32_t kRendererMaterialNameMask = 0x0FFFFFFFu;
inline uint32_t RendererMaterialAttribute(uint32_t name, uint32_t component, uint32_t kind)
{
    return (name & kRendererMaterialNameMask) | ((component & 3u) << 28) | ((kind & 3u) << 30);
}

class RendererMaterialReferenceBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& curve) const override;
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;
};

class RendererMaterialPropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;
};

// Where the emission colour of a renderer with a realtime lightmap goes when an animation writes
// its blue component (the realtime GI module installs it; none: nobody is told).
typedef void (*RendererEmissionChangedFunction)(Renderer& renderer, const float color[4]);
void SetRendererEmissionChangedFunction(RendererEmissionChangedFunction function);

// "m_ReceiveShadows" as a float: 1 or 0 read, set for any value beyond +-0.001.
float GetRendererReceiveShadowsValue(Object* renderer);
void SetRendererReceiveShadowsValue(Object* renderer, float value);

// Registers the three bindings with the animation module (nothing without one); the cleanup
// withdraws and frees them.
void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
// The registered bindings (null before the initialisation or without an animation module).
const IAnimationBinding* GetRendererAnimationBinding(int bindingType);

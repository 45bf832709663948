// The renderer animation bindings: material slots, material properties and receive shadows.
#include "Runtime/Graphics/RendererAnimationBindings.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/FloatPropertyBindingTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// These three stay null until InitializeRendererAnimationBindings runs and become null again on
// cleanup, so null doubles as the "not created" state. The file owns the objects; the animation
// module is only given their pointers.
RendererMaterialReferenceBinding* s_MaterialReferences = nullptr;
RendererMaterialPropertyBinding* s_MaterialProperties = nullptr;
FloatPropertyBindingTable* s_ReceiveShadows = nullptr;
RendererEmissionChangedFunction s_EmissionChanged = nullptr;

constexpr const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPropertyPrefix[] = "material.";
// Compared with the realtime lightmap index cut to 16 bits, so a stored -1 reads as 0xFFFF.
// SetFloatValue treats both values as having no realtime lightmap.
constexpr uint16_t kNoLightmap = 0xFFFF;
constexpr uint16_t kNoLightmapYet = 0xFFFE;

// The checked downcast used before each curve access. A null target or an object of another class
// gives null, which the callers turn into a skipped write or a zero result.
Renderer* RendererOf(const BoundCurve& curve)
{
    Object* target = curve.targetObject;
    return target != nullptr && target->IsDerivedFrom(&kTypeRecordRenderer) ? static_cast<Renderer*>(target) : nullptr;
}

// targetAddress is never dereferenced by the two material bindings. Their GetBoundType packs a
// plain 32-bit number into the pointer, and this takes it out again: a slot index for material
// references, a packed name, component and kind for material properties.
uint32_t SlotOf(const BoundCurve& curve) { return uint32_t(reinterpret_cast<uintptr_t>(curve.targetAddress)); }

// Allocates with the kMemAnimation label and constructs in place, so the object must go back
// through FreeBinding and not through delete. Null on a failed allocation, which the caller has to
// check.
template<class T>
T* MakeBinding()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, sizeof(T), 16);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Undoes MakeBinding: the destructor is run by hand because the memory came from placement new.
// Clearing the caller's pointer makes a second call harmless.
template<class T>
void FreeBinding(T*& binding)
{
    if (binding == nullptr)
        return;
    binding->~T();
    KavriFree(binding, kMemAnimation);
    binding = nullptr;
}

// The letter gives both the index and the kind: 'b' and 'z' are both component 2, but the first
// marks a colour and the second a plain vector. For other letters the result is -1 and kind is
// left untouched.
int ComponentOf(char c, uint32_t& kind)
{
    switch (c)
    {
        case 'r': kind = kRendererMaterialColorComponent; return 0;
        case 'g': kind = kRendererMaterialColorComponent; return 1;
        case 'b': kind = kRendererMaterialColorComponent; return 2;
        case 'a': kind = kRendererMaterialColorComponent; return 3;
        case 'x': kind = kRendererMaterialVectorComponent; return 0;
        case 'y': kind = kRendererMaterialVectorComponent; return 1;
        case 'z': kind = kRendererMaterialVectorComponent; return 2;
        case 'w': kind = kRendererMaterialVectorComponent; return 3;
        default: return -1;
    }
}
} // namespace

void RendererMaterialReferenceBinding::SetPPtrValue(const BoundCurve& curve, int32_t instanceID) const
{
    Renderer* renderer = RendererOf(curve);
    const uint32_t slot = SlotOf(curve);
    // The slot is checked at each write since the material count can change after binding. The
    // unsigned comparison also rejects a negative parsed index, as -2 becomes 0xFFFFFFFE.
    if (renderer != nullptr && slot < uint32_t(renderer->GetMaterialCount()))
        renderer->SetMaterial(int(slot), instanceID);
}

int32_t RendererMaterialReferenceBinding::GetPPtrValue(const BoundCurve& curve) const
{
    Renderer* renderer = RendererOf(curve);
    const uint32_t slot = SlotOf(curve);
    if (renderer != nullptr && slot < uint32_t(renderer->GetMaterialCount()))
        return renderer->GetMaterial(int(slot));
    return 0;
}

bool RendererMaterialReferenceBinding::BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const
{
    const char* path = propertyPath.c_str();
    const char* open = std::strchr(path, '[');
    if (std::strchr(path, ']') == nullptr || !BeginsWith(path, kMaterialSlotPrefix))
        return false;
    // The prefix itself ends in the first '[', so open cannot be null here and points just before
    // the digits: "m_Materials.Array.data[2]" gives slot 2.
    const int slot = StringToInt(open + 1);
    if (!isPPtrCurve || slot == -1)
        return false;
    binding.attribute = uint32_t(slot);
    return true;
}

// Carries the slot number over to the curve, where SlotOf reads it back. The curve's target object
// is not set here, though the accessors depend on it.
const TypeRecord* RendererMaterialReferenceBinding::GetBoundType(Object*, const GenericBinding& binding, BoundCurve& curve) const
{
    curve.targetAddress = reinterpret_cast<void*>(uintptr_t(binding.attribute));
    return &kTypeRecordMaterial;
}

// Accepts "material.<name>" as a float and "material.<name>.<letter>" as one component of a colour
// or vector. Whether any material has the property is not checked; that only shows when the curve
// is read.
bool RendererMaterialPropertyBinding::BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const
{
    if (isPPtrCurve || !BeginsWith(propertyPath.c_str(), kMaterialPropertyPrefix))
        return false;
    const std::string rest(propertyPath.c_str() + sizeof(kMaterialPropertyPrefix) - 1);
    const size_t dot = rest.find('.');
    if (dot == std::string::npos)
    {
        // The returned id is dropped; the call is there for its effect on the name table, since
        // GetBoundType later has to find the id from the hash alone.
        PropertyNameToID(rest.c_str());
        binding.attribute = RendererMaterialAttribute(ComputePropertyNameHash(rest.c_str()), 0, kRendererMaterialFloat);
        return true;
    }
    const std::string name = rest.substr(0, dot);
    // Exactly one character must follow the dot. "_Color.r" has 8 characters and its name 6, so it
    // passes; "_Color.rg" and "_Color." fail, which also keeps the read at dot + 1 within the
    // string.
    if (rest.size() != name.size() + 2)
        return false;
    uint32_t kind = 0;
    const int component = ComponentOf(rest[dot + 1], kind);
    if (component < 0)
        return false;
    PropertyNameToID(name.c_str());
    binding.attribute = RendererMaterialAttribute(ComputePropertyNameHash(name.c_str()), uint32_t(component), kind);
    return true;
}

// Swaps the name hash in the low bits for the runtime property id, once per binding, so that reads
// and writes need no hash lookup. The component and kind bits above the name are copied unchanged.
const TypeRecord* RendererMaterialPropertyBinding::GetBoundType(Object*, const GenericBinding& binding, BoundCurve& curve) const
{
    int32_t id = -1;
    FindPropertyNameByHash(&id, binding.attribute & kRendererMaterialNameMask);
    curve.targetAddress = reinterpret_cast<void*>(uintptr_t((uint32_t(id) & kRendererMaterialNameMask) | (binding.attribute & ~kRendererMaterialNameMask)));
    return &kTypeRecordFloat;
}

// Looks in the renderer's own property overrides first, then in its materials in slot order, and
// returns the first match. Without a match the value is 0.
float RendererMaterialPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    Renderer* renderer = RendererOf(curve);
    if (renderer == nullptr)
        return 0.0f;
    const uint32_t word = SlotOf(curve);
    const int32_t name = int32_t(word & kRendererMaterialNameMask);
    // The word holds the component in bits 28 and 29 and the kind in bits 30 and 31, with the name
    // id below. Blue, component 2, therefore adds 0x20000000.
    const int component = int((word >> 28) & 3u);
    const uint32_t kind = word >> 30;
    if (kind > kRendererMaterialFloat)
        return 0.0f;
    if (const PropertySheet* sheet = renderer->GetCustomProperties())
    {
        // Colours and vectors share one entry kind in the sheet, so only floats are looked up
        // differently.
        const int entry = sheet->FindEntry(name, kind == kRendererMaterialFloat ? kPropertyKindFloat : kPropertyKindVector);
        if (entry >= 0)
        {
            if (kind == kRendererMaterialFloat)
                return sheet->GetFloatAt(entry);
            float value[4];
            sheet->GetVectorAt(entry, value);
            return value[component];
        }
    }
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        const int32_t id = renderer->GetMaterial(slot);
        // Materials made at runtime carry negative ids and are only in the live map.
        Object* object = id != 0 ? FindObjectByInstanceID(id) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordMaterial))
            continue;
        Material& material = *static_cast<Material*>(object);
        if (!material.HasProperty(name))
            continue;
        if (kind == kRendererMaterialFloat)
            return material.GetFloat(name);
        float value[4];
        material.GetVector(name, value);
        return value[component];
    }
    return 0.0f;
}

// Writes go to the renderer's property sheet and never to a material, so other renderers sharing
// the material keep their look. GetFloatValue then finds the animated value before the material's
// own.
void RendererMaterialPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    Renderer* renderer = RendererOf(curve);
    if (renderer == nullptr)
        return;
    const uint32_t word = SlotOf(curve);
    const int32_t name = int32_t(word & kRendererMaterialNameMask);
    const int component = int((word >> 28) & 3u);
    const uint32_t kind = word >> 30;
    if (kind > kRendererMaterialFloat)
        return;
    PropertySheet& sheet = renderer->GetWritablePropertySheet();
    static const float kZero[4] = {0, 0, 0, 0};
    if (kind == kRendererMaterialFloat)
        sheet.SetFloat(name, value, 0);
    else
        sheet.SetVectorComponent(name, component, value, kZero, kind == kRendererMaterialColorComponent ? uint32_t(PropertySheet::kFlagColor) : 0u);
    // The sheet's contents have just changed, so its hash has to be brought up to date after the
    // write.
    sheet.UpdateHash();
    // Realtime GI hears of an animated emission once per colour, on its blue component.
    static const int32_t kEmissionColor = PropertyNameToID("_EmissionColor");
    const uint16_t dynamicLightmap = uint16_t(renderer->GetStoredLightmapIndex(1));
    // Only the float kind is excluded, so a curve on ".z" of this property reports as well as one
    // on ".b".
    if (component == 2 && kind != kRendererMaterialFloat && name == kEmissionColor && dynamicLightmap != kNoLightmap && dynamicLightmap != kNoLightmapYet
        && s_EmissionChanged != nullptr)
    {
        // The whole colour is read back from the sheet, so the callback gets the other components
        // as they stand now. A red, green or alpha write that comes later is not reported until
        // the next blue one.
        const int entry = sheet.FindEntry(kEmissionColor, kPropertyKindVector);
        if (entry >= 0)
        {
            float color[4];
            sheet.GetVectorAt(entry, color);
            s_EmissionChanged(*renderer, color);
        }
    }
}

// Null turns the notification off; SetFloatValue tests the pointer before each call.
void SetRendererEmissionChangedFunction(RendererEmissionChangedFunction function) { s_EmissionChanged = function; }

float GetRendererReceiveShadowsValue(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordRenderer))
        return 0.0f;
    return static_cast<Renderer*>(object)->GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetRendererReceiveShadowsValue(Object* object, float value)
{
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordRenderer))
        return;
    // A float curve drives a bool, so values within 0.001 of zero count as off: 0.0005 gives
    // false, while 0.5 and -1 give true. NaN fails both comparisons and gives false.
    static_cast<Renderer*>(object)->SetReceiveShadows(value > 0.001f || value < -0.001f);
}

// Does nothing without an animation module, or when the material reference binding already exists,
// so a repeated call does not replace registered bindings. Each binding is registered only if its
// creation succeeded.
void InitializeRendererAnimationBindings()
{
    IAnimationModule* animation = GetAnimationModule();
    if (animation == nullptr || s_MaterialReferences != nullptr)
        return;
    s_MaterialReferences = MakeBinding<RendererMaterialReferenceBinding>();
    s_MaterialProperties = MakeBinding<RendererMaterialPropertyBinding>();
    s_ReceiveShadows = CreateFloatPropertyBindingTable();
    if (s_MaterialReferences != nullptr)
        animation->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererFirst, s_MaterialReferences);
    if (s_MaterialProperties != nullptr)
        animation->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererSecond, s_MaterialProperties);
    if (s_ReceiveShadows != nullptr)
    {
        s_ReceiveShadows->AddProperty("m_ReceiveShadows", &kTypeRecordBool, GetRendererReceiveShadowsValue, SetRendererReceiveShadowsValue);
        animation->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererShadows, s_ReceiveShadows);
    }
}

// Unregisters first, then frees. Without an animation module only the freeing is done. All
// pointers end up null, so InitializeRendererAnimationBindings can run again afterwards.
void CleanupRendererAnimationBindings()
{
    // The module must not call bindings that are about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
    {
        if (s_MaterialReferences != nullptr)
            animation->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererFirst, nullptr);
        if (s_MaterialProperties != nullptr)
            animation->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererSecond, nullptr);
        if (s_ReceiveShadows != nullptr)
            animation->RegisterCustomBinding(&kTypeRecordRenderer, kBindRendererShadows, nullptr);
    }
    FreeBinding(s_MaterialReferences);
    FreeBinding(s_MaterialProperties);
    // The table came from its own create function, so it is released by the matching destroy
    // function and not by FreeBinding.
    if (s_ReceiveShadows != nullptr)
        DestroyFloatPropertyBindingTable(s_ReceiveShadows);
    s_ReceiveShadows = nullptr;
}

// Gives null for an unknown binding type, and for the known ones before initialisation or after
// cleanup. The caller does not own the result and must not keep it past
// CleanupRendererAnimationBindings.
const IAnimationBinding* GetRendererAnimationBinding(int bindingType)
{
    switch (bindingType)
    {
        case kBindRendererFirst: return s_MaterialReferences;
        case kBindRendererSecond: return s_MaterialProperties;
        case kBindRendererShadows: return s_ReceiveShadows;
        default: return nullptr;
    }
}

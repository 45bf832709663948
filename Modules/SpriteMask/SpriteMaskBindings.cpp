// The SpriteMask internal calls: each takes the native mask behind the managed object first and
// raises a NullReferenceException with an empty message for a null or destroyed one.
#include "Modules/SpriteMask/SpriteMaskBindings.h"

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
SpriteMask* MaskOrRaise(MonoObject* self)
{
    // A null managed object and one whose native side is gone both end up as null here and share
    // the raise below.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // The type test makes the cast below valid. Raising does not return, so callers use the result
    // without testing it.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSpriteMask))
        RaiseNullObjectException(self);
    return static_cast<SpriteMask*>(object);
}

MonoObject* SpriteMask_get_sprite(MonoObject* self)
{
    SpriteMask* mask = MaskOrRaise(self);
    // Goes by the stored ID and may load the sprite, so a script can get one that the mask has not
    // linked yet.
    Object* sprite = mask->GetSpriteID() != 0 ? FindOrLoadObject(mask->GetSpriteID()) : nullptr;
    // An ID that now names an object of another class reads as null.
    return sprite != nullptr && sprite->IsDerivedFrom(&kTypeRecordSprite) ? GetOrCreateScriptingWrapper(sprite) : nullptr;
}
void SpriteMask_set_sprite(MonoObject* self, MonoObject* sprite)
{
    // A null sprite becomes ID 0, which clears the mask's sprite.
    MaskOrRaise(self)->SetSprite(sprite != nullptr ? GetInstanceIDOfManagedObject(sprite) : 0);
}
float SpriteMask_get_alphaCutoff(MonoObject* self) { return MaskOrRaise(self)->GetAlphaCutoff(); }
// The range is enforced by the native setter: 1.5 reads back as 1, and NaN leaves the old value in
// place.
void SpriteMask_set_alphaCutoff(MonoObject* self, float value) { MaskOrRaise(self)->SetAlphaCutoff(value); }
bool SpriteMask_get_isCustomRangeActive(MonoObject* self) { return MaskOrRaise(self)->IsCustomRangeActive(); }
void SpriteMask_set_isCustomRangeActive(MonoObject* self, bool value) { MaskOrRaise(self)->SetCustomRangeActive(value); }
int32_t SpriteMask_get_frontSortingLayerID(MonoObject* self) { return MaskOrRaise(self)->GetFrontSortingLayerID(); }
// An unknown layer ID raises no exception: the native setter logs an error and leaves the mask as
// it was.
void SpriteMask_set_frontSortingLayerID(MonoObject* self, int32_t id) { MaskOrRaise(self)->SetFrontSortingLayerID(id); }
int32_t SpriteMask_get_frontSortingOrder(MonoObject* self) { return MaskOrRaise(self)->GetFrontSortingOrder(); }
void SpriteMask_set_frontSortingOrder(MonoObject* self, int32_t order) { MaskOrRaise(self)->SetFrontSortingOrder(order); }
int32_t SpriteMask_get_backSortingLayerID(MonoObject* self) { return MaskOrRaise(self)->GetBackSortingLayerID(); }
void SpriteMask_set_backSortingLayerID(MonoObject* self, int32_t id) { MaskOrRaise(self)->SetBackSortingLayerID(id); }
int32_t SpriteMask_get_backSortingOrder(MonoObject* self) { return MaskOrRaise(self)->GetBackSortingOrder(); }
// The back end cannot pass the front. With both on one layer and the front order at 2, setting 5
// here reads back as 2.
void SpriteMask_set_backSortingOrder(MonoObject* self, int32_t order) { MaskOrRaise(self)->SetBackSortingOrder(order); }
// Bounds is centre then extents, six floats.
void SpriteMask_INTERNAL_CALL_GetSpriteBounds(MonoObject* self, float* out)
{
    // Runs before the test of the output pointer, so a null or destroyed mask raises even when
    // there is nowhere to write. Without a sprite the result is six zeros.
    const AABB bounds = MaskOrRaise(self)->GetSpriteBounds();
    if (out == nullptr)
        return;
    out[0] = bounds.m_Center.x;
    out[1] = bounds.m_Center.y;
    out[2] = bounds.m_Center.z;
    out[3] = bounds.m_Extent.x;
    out[4] = bounds.m_Extent.y;
    out[5] = bounds.m_Extent.z;
}

// Entry i here implements name i in kSpriteMaskCallNames. The casts erase the signatures, so the
// compiler cannot notice two entries in the wrong order; a new call goes at the same position in
// both tables, before the null.
const void* const kSpriteMaskCallFunctions[] = {
    reinterpret_cast<const void*>(&SpriteMask_get_sprite),
    reinterpret_cast<const void*>(&SpriteMask_set_sprite),
    reinterpret_cast<const void*>(&SpriteMask_get_alphaCutoff),
    reinterpret_cast<const void*>(&SpriteMask_set_alphaCutoff),
    reinterpret_cast<const void*>(&SpriteMask_get_isCustomRangeActive),
    reinterpret_cast<const void*>(&SpriteMask_set_isCustomRangeActive),
    reinterpret_cast<const void*>(&SpriteMask_get_frontSortingLayerID),
    reinterpret_cast<const void*>(&SpriteMask_set_frontSortingLayerID),
    reinterpret_cast<const void*>(&SpriteMask_get_frontSortingOrder),
    reinterpret_cast<const void*>(&SpriteMask_set_frontSortingOrder),
    reinterpret_cast<const void*>(&SpriteMask_get_backSortingLayerID),
    reinterpret_cast<const void*>(&SpriteMask_set_backSortingLayerID),
    reinterpret_cast<const void*>(&SpriteMask_get_backSortingOrder),
    reinterpret_cast<const void*>(&SpriteMask_set_backSortingOrder),
    reinterpret_cast<const void*>(&SpriteMask_INTERNAL_CALL_GetSpriteBounds),
    nullptr,
};
}

// Each name is the full class name, two colons and the method, and has to match the managed
// declaration exactly.
const char* const kSpriteMaskCallNames[] = {
    "KavriEngine.SpriteMask::get_sprite",
    "KavriEngine.SpriteMask::set_sprite",
    "KavriEngine.SpriteMask::get_alphaCutoff",
    "KavriEngine.SpriteMask::set_alphaCutoff",
    "KavriEngine.SpriteMask::get_isCustomRangeActive",
    "KavriEngine.SpriteMask::set_isCustomRangeActive",
    "KavriEngine.SpriteMask::get_frontSortingLayerID",
    "KavriEngine.SpriteMask::set_frontSortingLayerID",
    "KavriEngine.SpriteMask::get_frontSortingOrder",
    "KavriEngine.SpriteMask::set_frontSortingOrder",
    "KavriEngine.SpriteMask::get_backSortingLayerID",
    "KavriEngine.SpriteMask::set_backSortingLayerID",
    "KavriEngine.SpriteMask::get_backSortingOrder",
    "KavriEngine.SpriteMask::set_backSortingOrder",
    "KavriEngine.SpriteMask::INTERNAL_CALL_GetSpriteBounds",
    nullptr,
};
// A new call changes this count as well as both tables.
static_assert(sizeof(kSpriteMaskCallFunctions) / sizeof(kSpriteMaskCallFunctions[0]) == 16, "fifteen calls and the end");

void RegisterSpriteMaskInternalCalls()
{
    // No length is passed along, so the null entry closing the tables marks where they end.
    RegisterInternalCallTable(kSpriteMaskCallNames, kSpriteMaskCallFunctions);
}

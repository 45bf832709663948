// The sprite internal calls of the core groups: creation, the geometry override and the pixels
// per unit (kCoreInternalCallsSprite), and the collider outlines (kCoreInternalCallsSpritePhysicsShapes).
#include "Runtime/2D/Sprites/SpriteBindings.h"
#include "Runtime/2D/Sprites/SpriteCreation.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
Sprite* SpriteOrRaise(MonoObject* self)
{
    // A null wrapper skips the lookup and ends in the same exception as a wrapper without a native
    // object. The type check is what makes the static_cast below valid.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSprite))
        RaiseNullObjectException(self);
    return static_cast<Sprite*>(object);
}

MonoObject* Sprite_INTERNAL_CALL_Create(MonoObject* textureObject, const Rectf* rect, const Vector2f* pivot, float pixelsPerUnit, uint32_t extrude,
    int32_t meshType, const Vector4f* border, bool generateFallbackPhysicsShape)
{
    // The texture is checked before the settings and the error string are constructed, so this
    // raise has no destructor to skip. The rect, pivot and border are read without a null check
    // and must point at values.
    Object* object = textureObject != nullptr ? GetNativeObjectOfWrapper(textureObject) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTexture2D))
        RaiseArgumentNullException("texture");
    SpriteCreationSettings settings;
    settings.pivot = *pivot;
    settings.pixelsPerUnit = pixelsPerUnit;
    settings.extrude = extrude;
    settings.meshType = meshType;
    settings.border = *border;
    settings.generateFallbackPhysicsShape = generateFallbackPhysicsShape;
    EngineString error;
    Sprite* sprite = CreateSpriteFromScript(*static_cast<Texture2D*>(object), *rect, settings, error);
    if (sprite == nullptr)
        RaiseArgumentException("%s", error.c_str());
    return GetOrCreateScriptingWrapper(sprite);
}

void Sprite_OverrideGeometry(MonoObject* self, MonoObject* vertices, MonoObject* triangles)
{
    // A refused override is logged against the sprite's instance ID and the call returns normally;
    // script code gets no exception from it.
    Sprite* sprite = SpriteOrRaise(self);
    if (!IsSpriteOverrideAllowed(*sprite, true))
    {
        const EngineString message = Format(kSpriteOverrideRefusedMessage, sprite->GetName());
        ErrorStringObject(message.c_str(), sprite->GetInstanceID());
        return;
    }
    // A null array counts as an empty one, so both counts can be 0 when the geometry is handed on.
    const uint32_t vertexCount = vertices != nullptr ? GetManagedArrayLength(vertices) : 0;
    const uint32_t indexCount = triangles != nullptr ? GetManagedArrayLength(triangles) : 0;
    // Element 0 is addressed just when there is one; an empty array gives a null pointer with a
    // count of 0. The pointers lead straight into the managed arrays, as no copy is made here.
    const Vector2f* points = vertexCount != 0 ? static_cast<const Vector2f*>(GetManagedArrayElementAddress(vertices, 0, sizeof(Vector2f))) : nullptr;
    const uint16_t* indices = indexCount != 0 ? static_cast<const uint16_t*>(GetManagedArrayElementAddress(triangles, 0, sizeof(uint16_t))) : nullptr;
    OverrideSpriteGeometry(*sprite, points, vertexCount, indices, indexCount);
}

float Sprite_get_pixelsPerUnit(MonoObject* self) { return SpriteOrRaise(self)->GetPixelsToUnits(); }

int32_t Sprite_GetPhysicsShapeCount(MonoObject* self) { return int32_t(SpriteOrRaise(self)->m_PhysicsShape.size()); }

int32_t Sprite_Internal_GetPhysicsShapePointCount(MonoObject* self, int32_t index)
{
    Sprite* sprite = SpriteOrRaise(self);
    // A negative index answers 0 instead of raising. Without the test the cast would turn -1 into
    // 4294967295.
    return index < 0 ? 0 : int32_t(GetSpritePhysicsShapePointCount(*sprite, uint32_t(index)));
}

void Sprite_OverridePhysicsShapeCount(MonoObject* self, int32_t count)
{
    Sprite* sprite = SpriteOrRaise(self);
    // A refused override is dropped without a message, unlike in Sprite_OverrideGeometry. A
    // negative count is taken as 0, since the cast would otherwise ask for billions of paths.
    if (IsSpriteOverrideAllowed(*sprite, false))
        SetSpritePhysicsShapeCount(*sprite, count < 0 ? 0u : uint32_t(count));
}

void Sprite_OverridePhysicsShape(MonoObject* self, MonoObject* points, int32_t index)
{
    Sprite* sprite = SpriteOrRaise(self);
    if (!IsSpriteOverrideAllowed(*sprite, false))
        return;
    // Null points give a count of 0 and so end in the exception for too few points. That raise has
    // to stay above the declaration of pixels, whose destructor it would skip.
    const uint32_t count = points != nullptr ? GetManagedArrayLength(points) : 0;
    if (count < 3)
        RaiseArgumentException(kSpritePhysicsShapeTooSmallMessage, index, int(count));
    dynamic_array<Vector2f> pixels(kMemTempAlloc);
    // The elements may stay uninitialized because the copy below fills exactly count of them.
    pixels.resize_uninitialized(count);
    std::memcpy(pixels.data(), GetManagedArrayElementAddress(points, 0, sizeof(Vector2f)), size_t(count) * sizeof(Vector2f));
    // A negative index becomes the present number of paths, which is one past the last of them.
    SetSpritePhysicsShape(*sprite, pixels, index < 0 ? uint32_t(sprite->m_PhysicsShape.size()) : uint32_t(index));
}

// The path's points into the caller's list (its array grown only when too short).
void Sprite_GetPhysicsShapeImpl(MonoObject* self, int32_t index, MonoObject* list)
{
    Sprite* sprite = SpriteOrRaise(self);
    const int32_t count = int32_t(sprite->GetPhysicsShape().size());
    // The index is checked before the list, so a bad index wins when both are wrong. A sprite
    // without paths rejects every index.
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("Index (%d) is out of bounds (0-%d)", index, count - 1);
    if (list == nullptr)
        RaiseArgumentNullException("physicsShape");
    const dynamic_array<Vector2f>& path = sprite->GetPhysicsShape()[size_t(index)];
    ScriptingClass* vector2 = reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().vector2);
    // An empty path still goes through the list preparation with a size of 0; just the copy is
    // skipped. When the Vector2 class is not available the list is left as it was.
    void* items = vector2 != nullptr ? PrepareManagedListItems(list, vector2, int(sizeof(Vector2f)), uint32_t(path.size())) : nullptr;
    if (items != nullptr && !path.empty())
        std::memcpy(GetManagedArrayElementAddress(items, 0, int(sizeof(Vector2f))), path.data(), path.size() * sizeof(Vector2f));
}

// Name i belongs to function i of the table below, and a null pointer ends the names. Add, remove
// or reorder entries in both tables together.
const char* const kSpriteNames[] = {"KavriEngine.Sprite::INTERNAL_CALL_Create", "KavriEngine.Sprite::OverrideGeometry",
    "KavriEngine.Sprite::get_pixelsPerUnit", nullptr};
// The casts drop the signatures, so the compiler cannot tell when a function no longer fits its
// managed declaration.
const void* const kSpriteFunctions[] = {reinterpret_cast<const void*>(&Sprite_INTERNAL_CALL_Create),
    reinterpret_cast<const void*>(&Sprite_OverrideGeometry), reinterpret_cast<const void*>(&Sprite_get_pixelsPerUnit)};
// The names have one entry more for the closing null: 4 names to 3 functions. This compares the
// sizes alone; two swapped entries would still compile.
static_assert(sizeof(kSpriteNames) / sizeof(kSpriteNames[0]) == sizeof(kSpriteFunctions) / sizeof(kSpriteFunctions[0]) + 1);

// The same pairing by position as in the tables above, here with 5 functions and 6 names.
const char* const kSpritePhysicsNames[] = {"KavriEngine.Sprite::GetPhysicsShapeCount", "KavriEngine.Sprite::Internal_GetPhysicsShapePointCount",
    "KavriEngine.Sprite::OverridePhysicsShapeCount", "KavriEngine.Sprite::OverridePhysicsShape", "KavriEngine.Sprite::GetPhysicsShapeImpl", nullptr};
const void* const kSpritePhysicsFunctions[] = {reinterpret_cast<const void*>(&Sprite_GetPhysicsShapeCount),
    reinterpret_cast<const void*>(&Sprite_Internal_GetPhysicsShapePointCount), reinterpret_cast<const void*>(&Sprite_OverridePhysicsShapeCount),
    reinterpret_cast<const void*>(&Sprite_OverridePhysicsShape), reinterpret_cast<const void*>(&Sprite_GetPhysicsShapeImpl)};
static_assert(sizeof(kSpritePhysicsNames) / sizeof(kSpritePhysicsNames[0]) == sizeof(kSpritePhysicsFunctions) / sizeof(kSpritePhysicsFunctions[0]) + 1);

void RegisterSpriteBindings() { RegisterInternalCallTable(kSpriteNames, kSpriteFunctions); }
}

// Outside the unnamed namespace because the header offers it to other callers; the tables it uses
// stay private to this file.
void RegisterSpritePhysicsShapeBindings() { RegisterInternalCallTable(kSpritePhysicsNames, kSpritePhysicsFunctions); }

namespace
{
// The value is of no interest: the initializer exists to hand both registration functions to their
// core groups during static initialization. The comma operator runs the two calls in order and
// then yields true.
const bool s_SpriteBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsSprite, RegisterSpriteBindings),
    SetCoreInternalCallGroup(kCoreInternalCallsSpritePhysicsShapes, RegisterSpritePhysicsShapeBindings), true);
}

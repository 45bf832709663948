// The atlas internal calls of the core groups: the manager's Register and the atlas's own
// properties and sprite lookups (which hand out bound copies of the packed sprites).
#include "Runtime/2D/SpriteAtlas/SpriteAtlasBindings.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
SpriteAtlas* AtlasOrRaise(MonoObject* self)
{
    // A null wrapper, a wrapper without a native object and an object of another class all end in
    // the same exception, which is what lets callers use the result without a check.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSpriteAtlas))
        RaiseNullObjectException(self);
    return static_cast<SpriteAtlas*>(object);
}

void SpriteAtlasManager_Register(MonoObject* atlas)
{
    if (atlas == nullptr)
        RaiseArgumentNullException("spriteAtlas");
    // Only the instance id is handed over; Register resolves it again and ignores an id that is
    // not an atlas. Without a manager the call does nothing.
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
        manager->Register(GetInstanceIDOfManagedObject(atlas));
}

bool SpriteAtlas_get_isVariant(MonoObject* self) { return AtlasOrRaise(self)->IsVariant(); }
ScriptingStringPtr SpriteAtlas_get_tag(MonoObject* self) { return NewManagedStringFromEngineString(AtlasOrRaise(self)->GetTag()); }
int32_t SpriteAtlas_get_spriteCount(MonoObject* self) { return int32_t(AtlasOrRaise(self)->GetPackedSprites().size()); }

// A copy of one packed sprite bound to this atlas, or null when the sprite is gone. The packed
// sprite itself stays as it is; binding the copy records no requests.
Sprite* CopyPackedSprite(SpriteAtlas& atlas, PPtr<Sprite> packed)
{
    // An id that resolves to nothing or to an object of another class gives null, which the
    // callers treat as a sprite to leave out.
    Object* object = FindOrLoadObject(packed.GetInstanceID());
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSprite))
        return nullptr;
    Object* clone = CloneObject(*object);
    if (clone == nullptr || !clone->IsDerivedFrom(&kTypeRecordSprite))
        return nullptr;
    Sprite* copy = static_cast<Sprite*>(clone);
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    // The earlier setting is remembered and put back after the bind, not simply switched on, so a
    // caller that had already turned recording off keeps it off.
    const bool recording = manager != nullptr && manager->GetRecordRequests();
    if (manager != nullptr)
        manager->SetRecordRequests(false);
    // The placement is looked up with the packed original, and is null when the atlas stores none
    // for its key.
    copy->BindToAtlas(atlas.GetInstanceID(), atlas.FindRenderData(*static_cast<Sprite*>(object)));
    if (manager != nullptr)
        manager->SetRecordRequests(recording);
    return copy;
}

MonoObject* SpriteAtlas_GetSprite(MonoObject* self, ScriptingStringPtr name)
{
    SpriteAtlas* atlas = AtlasOrRaise(self);
    // The array has a destructor, so it is created only after AtlasOrRaise has had its chance to
    // raise.
    dynamic_array<PPtr<Sprite>> found(kMemTempAlloc);
    atlas->GetPackedSpritesByName(found, ManagedStringToString(name), true);
    // At most one entry was collected. If that sprite is gone the result is null, even when a
    // later packed sprite has the same name.
    Sprite* copy = found.empty() ? nullptr : CopyPackedSprite(*atlas, found[0]);
    return copy != nullptr ? GetOrCreateScriptingWrapper(copy) : nullptr;
}

// Copies of the listed sprites into the caller's array, as many as it holds; the count written.
int32_t FillWithCopies(SpriteAtlas& atlas, const dynamic_array<PPtr<Sprite>>& packed, MonoArray* sprites)
{
    const uint32_t room = GetManagedArrayLength(sprites);
    uint32_t written = 0;
    // The loop ends at whichever runs out first, the packed sprites or the room in the array. A
    // sprite that cannot be copied uses no slot: with room for 2 and the list A, gone, B, A lands
    // in slot 0, B in slot 1, and the result is 2.
    for (size_t i = 0; i < packed.size() && written < room; ++i)
    {
        Sprite* copy = CopyPackedSprite(atlas, packed[i]);
        if (copy == nullptr)
            continue;
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(sprites, written, int(sizeof(void*)))),
            GetOrCreateScriptingWrapper(copy));
        ++written;
    }
    return int32_t(written);
}

int32_t SpriteAtlas_GetSprites(MonoObject* self, MonoArray* sprites)
{
    SpriteAtlas* atlas = AtlasOrRaise(self);
    // The atlas is checked before the array, so a call with both invalid reports the atlas.
    if (sprites == nullptr)
        RaiseArgumentNullException("sprites");
    return FillWithCopies(*atlas, atlas->GetPackedSprites(), sprites);
}

int32_t SpriteAtlas_GetSpritesByName(MonoObject* self, MonoArray* sprites, ScriptingStringPtr name)
{
    SpriteAtlas* atlas = AtlasOrRaise(self);
    if (sprites == nullptr)
        RaiseArgumentNullException("sprites");
    // Both checks that can raise come before this array for the same reason as in GetSprite.
    dynamic_array<PPtr<Sprite>> found(kMemTempAlloc);
    // Passing false collects every sprite of that name, in packing order, before any copy is made.
    atlas->GetPackedSpritesByName(found, ManagedStringToString(name), false);
    return FillWithCopies(*atlas, found, sprites);
}

// Names and functions are paired by position, so an entry must be added at the same place in both
// tables. The closing null marks the end of the names, since no count is passed at registration.
const char* const kSpriteAtlasManagerNames[] = {"KavriEngine.D2U.SpriteAtlasManager::Register", "KavriEngine.D2U.SpriteAtlas::get_isVariant",
    "KavriEngine.D2U.SpriteAtlas::get_tag", "KavriEngine.D2U.SpriteAtlas::get_spriteCount", "KavriEngine.D2U.SpriteAtlas::GetSprite", "KavriEngine.D2U.SpriteAtlas::GetSprites",
    "KavriEngine.D2U.SpriteAtlas::GetSpritesByName", nullptr};
const void* const kSpriteAtlasManagerFunctions[] = {reinterpret_cast<const void*>(&SpriteAtlasManager_Register),
    reinterpret_cast<const void*>(&SpriteAtlas_get_isVariant), reinterpret_cast<const void*>(&SpriteAtlas_get_tag),
    reinterpret_cast<const void*>(&SpriteAtlas_get_spriteCount), reinterpret_cast<const void*>(&SpriteAtlas_GetSprite),
    reinterpret_cast<const void*>(&SpriteAtlas_GetSprites), reinterpret_cast<const void*>(&SpriteAtlas_GetSpritesByName)};
// The names hold one entry more than the functions because of the closing null: 8 against 7 + 1. A
// name added without its function stops the build here.
static_assert(sizeof(kSpriteAtlasManagerNames) / sizeof(kSpriteAtlasManagerNames[0]) == sizeof(kSpriteAtlasManagerFunctions) / sizeof(kSpriteAtlasManagerFunctions[0]) + 1);

// The comma expression makes the call during static initialisation and yields true, so the
// constant exists only to run it. The group is then known before RegisterSpriteAtlasBindings is
// called.
const bool s_SpriteAtlasBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsSpriteAtlasManager, RegisterSpriteAtlasBindings), true);
}

void RegisterSpriteAtlasBindings()
{
    (void)s_SpriteAtlasBindingsInstalled;
    RegisterInternalCallTable(kSpriteAtlasManagerNames, kSpriteAtlasManagerFunctions);
}

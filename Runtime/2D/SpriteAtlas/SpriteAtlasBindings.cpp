// The atlas internal calls of the core groups: the manager's Register and the atlas's own
// properties and sprite lookup.
#include "Runtime/2D/SpriteAtlas/SpriteAtlasBindings.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
SpriteAtlas* AtlasOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSpriteAtlas))
        RaiseNullObjectException(self);
    return static_cast<SpriteAtlas*>(object);
}

void SpriteAtlasManager_Register(MonoObject* atlas)
{
    if (atlas == nullptr)
        RaiseArgumentNullException("spriteAtlas");
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
        manager->Register(GetInstanceIDOfManagedObject(atlas));
}

bool SpriteAtlas_get_isVariant(MonoObject* self) { return AtlasOrRaise(self)->IsVariant(); }
ScriptingStringPtr SpriteAtlas_get_tag(MonoObject* self) { return NewManagedStringFromEngineString(AtlasOrRaise(self)->GetTag()); }
int32_t SpriteAtlas_get_spriteCount(MonoObject* self) { return int32_t(AtlasOrRaise(self)->GetPackedSprites().size()); }

// The packed sprite itself, bound to this atlas; binding records no requests.
MonoObject* SpriteAtlas_GetSprite(MonoObject* self, ScriptingStringPtr name)
{
    SpriteAtlas* atlas = AtlasOrRaise(self);
    dynamic_array<PPtr<Sprite>> found(kMemTempAlloc);
    atlas->GetPackedSpritesByName(found, ManagedStringToString(name), true);
    if (found.empty())
        return nullptr;
    Object* object = FindOrLoadObject(found[0].GetInstanceID());
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSprite))
        return nullptr;
    Sprite* sprite = static_cast<Sprite*>(object);
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    const bool recording = manager != nullptr && manager->GetRecordRequests();
    if (manager != nullptr)
        manager->SetRecordRequests(false);
    sprite->BindToAtlas(atlas->GetInstanceID(), atlas->FindRenderData(*sprite));
    if (manager != nullptr)
        manager->SetRecordRequests(recording);
    return GetOrCreateScriptingWrapper(sprite);
}

const char* const kSpriteAtlasManagerNames[] = {"KavriEngine.D2U.SpriteAtlasManager::Register", "KavriEngine.D2U.SpriteAtlas::get_isVariant",
    "KavriEngine.D2U.SpriteAtlas::get_tag", "KavriEngine.D2U.SpriteAtlas::get_spriteCount", "KavriEngine.D2U.SpriteAtlas::GetSprite", nullptr};
const void* const kSpriteAtlasManagerFunctions[] = {reinterpret_cast<const void*>(&SpriteAtlasManager_Register),
    reinterpret_cast<const void*>(&SpriteAtlas_get_isVariant), reinterpret_cast<const void*>(&SpriteAtlas_get_tag),
    reinterpret_cast<const void*>(&SpriteAtlas_get_spriteCount), reinterpret_cast<const void*>(&SpriteAtlas_GetSprite)};
static_assert(sizeof(kSpriteAtlasManagerNames) / sizeof(kSpriteAtlasManagerNames[0]) == sizeof(kSpriteAtlasManagerFunctions) / sizeof(kSpriteAtlasManagerFunctions[0]) + 1);

const bool s_SpriteAtlasBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsSpriteAtlasManager, RegisterSpriteAtlasBindings), true);
}

void RegisterSpriteAtlasBindings()
{
    (void)s_SpriteAtlasBindingsInstalled;
    RegisterInternalCallTable(kSpriteAtlasManagerNames, kSpriteAtlasManagerFunctions);
}

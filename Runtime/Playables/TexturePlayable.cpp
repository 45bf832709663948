/*
 * Keeps the one pooled render texture a texture playable draws into. Subclasses ask for it by size
 * while processing, and readers such as the mixer and the output fetch it with GetTexture. Only
 * the instance id is stored, so a texture that has been destroyed elsewhere resolves to null
 * instead of leaving a stale pointer.
 */
#include "Runtime/Playables/TexturePlayable.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Textures/RenderTexture.h"

template<class T>
T* ResolveTexturePlayableObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(T::GetTypeRecord()) ? static_cast<T*>(object) : nullptr;
}
// The header only declares the template, so each class it is used with needs an instantiation here
// or the link fails.
template RenderTexture* ResolveTexturePlayableObject<RenderTexture>(int32_t);
template Material* ResolveTexturePlayableObject<Material>(int32_t);
template Camera* ResolveTexturePlayableObject<Camera>(int32_t);

void ClearTexturePlayableTarget()
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (GfxDevice* device = GetGfxDevice())
        device->Clear(kGfxClearAll, black, 1.0f, 0);
}

TexturePlayable::~TexturePlayable()
{
    // After OnDestroy the id is already 0, and this second release does nothing.
    ReleaseRenderTexture();
}

MonoClass* TexturePlayable::GetManagedClass() const
{
    return GetCoreScriptingClasses().playable;
}

bool TexturePlayable::IsManagedTypeOf(MonoClass* klass) const
{
    return (klass != nullptr && klass == GetCoreScriptingClasses().playable) || Playable::IsManagedTypeOf(klass);
}

bool TexturePlayable::IsManagedTypeOfOrPlayable(MonoClass* klass) const
{
    if (klass == nullptr)
        return false;
    // GetManagedClass is virtual, so this compares with the class the subclass names.
    return klass == GetManagedClass() || klass == GetCoreScriptingClasses().playable;
}

void TexturePlayable::OnDestroy()
{
    Playable::OnDestroy();
    ReleaseRenderTexture();
}

RenderTexture* TexturePlayable::GetTexture() const
{
    return ResolveTexturePlayableObject<RenderTexture>(m_RenderTexture);
}

RenderTexture* TexturePlayable::GetOrCreateRenderTexture(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    RenderTexture* current = GetTexture();
    if (current != nullptr && current->GetWidth() == width && current->GetHeight() == height)
        return current;
    // The old texture goes back before the new one is requested; if the pool then gives none, the
    // playable is left without a texture.
    ReleaseRenderTexture();
    TempBufferManager* pool = GetTempBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    // Read/write mode 2: the pool's sRGB-or-default colour space, like every camera target.
    Object* made = pool->GetTempBufferSingleSlice(width, height, 0, 0, 0, 2, 0, 1, 0);
    m_RenderTexture = made != nullptr ? made->GetInstanceID() : 0;
    // Resolving the id again also checks that the object made is a RenderTexture.
    return GetTexture();
}

void TexturePlayable::ReleaseRenderTexture()
{
    RenderTexture* texture = GetTexture();
    // The id is forgotten even when there is no pool to take the texture back.
    m_RenderTexture = 0;
    if (texture == nullptr)
        return;
    if (TempBufferManager* pool = GetTempBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}

/*
 * Hands a camera's picture on as a texture of the playable's own. SetCamera stores an instance id,
 * and ProcessFrame has GetCamera resolve it afresh each time, so a lookup that yields null ends
 * the frame early.
 */
#include "Runtime/Playables/CameraPlayable.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureCopy.h"

const char CameraPlayable::kClassTag = 0;

MonoClass* CameraPlayable::GetManagedClass() const
{
    return GetCoreScriptingClasses().cameraPlayable;
}

void CameraPlayable::SetCamera(Camera* camera)
{
    m_Camera = camera != nullptr ? camera->GetInstanceID() : 0;
}

Camera* CameraPlayable::GetCamera() const
{
    return ResolveTexturePlayableObject<Camera>(m_Camera);
}

void CameraPlayable::ProcessFrame(uintptr_t, const PlayableFrameInfo&, uintptr_t)
{
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    RenderTexture* target = camera->GetTargetTexture();
    if (target == nullptr)
        return;
    // Asking for the target's current size each frame keeps both textures equal in width and
    // height for the copy.
    RenderTexture* own = GetOrCreateRenderTexture(target->GetWidth(), target->GetHeight());
    if (own == nullptr)
        return;
    // The copy reports its own mismatches.
    CopyTexture(target, own);
}

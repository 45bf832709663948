// The video-texture passes and the start-up registration that puts the per-frame one in its
// player-loop position.
#include "Modules/Audio/Public/VideoTexturePass.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Textures/BaseVideoTexture.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
// A pass works on a copy: a texture's update may load or destroy another video texture.
template<class Function>
void ForEachVideoTexture(Function function)
{
    // Textures added during the pass are not in this copy, so they wait for the next pass.
    dynamic_array<BaseVideoTexture*> textures(kMemTempAlloc);
    const dynamic_array<BaseVideoTexture*>& live = BaseVideoTexture::GetVideoTextures();
    textures.assign(live.begin(), live.end());
    for (BaseVideoTexture* texture : textures)
    {
        // The live list is read again for every texture because the previous call may have changed
        // it. The copied pointer is only compared, not dereferenced, until it is found there, so a
        // texture destroyed earlier in the pass is skipped.
        const dynamic_array<BaseVideoTexture*>& now = BaseVideoTexture::GetVideoTextures();
        bool alive = false;
        for (BaseVideoTexture* candidate : now)
            alive = alive || candidate == texture;
        if (alive)
            function(*texture);
    }
}
}

void UpdateVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        // Cleared before the playing test, so a paused or stopped texture does not carry the flag
        // over from an earlier frame.
        texture.SetDidUpdateThisFrame(false);
        if (texture.IsPlaying())
            texture.Update();
    });
}

void StopVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        texture.Stop();
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    });
}

void PauseVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void NotifyVideoTexturesBeforeRender()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.OnBeforeRenderNotification(); });
}

void NotifyVideoTexturesAfterRender()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.OnAfterRenderNotification(); });
}

void VideoTexturesPlayerLoopHook()
{
    // These two conditions guard only this hook; a direct call to UpdateVideoTextures runs without
    // them. When either fails the pass is skipped whole, so the did-update flags keep their
    // previous values too.
    if (!IsWorldUpdating())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    UpdateVideoTextures();
}

// Delivers the picture of a camera: at each process the camera's target texture is copied into
// the playable's own texture. Only the camera's instance id is kept, so the playable never keeps
// a camera alive; it accepts no inputs.
#pragma once

#include "Runtime/Playables/TexturePlayable.h"

class Camera;

class CameraPlayable : public TexturePlayable
{
public:
    CameraPlayable() = default;

    void ProcessFrame(uintptr_t callerWord0, const PlayableFrameInfo& frame, uintptr_t callerWord1) override;
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override { return IsManagedTypeOfOrPlayable(klass) || Playable::IsManagedTypeOf(klass); }
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    // The playable as this class, null for another class.
    static CameraPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<CameraPlayable*>(playable) : nullptr;
    }
    bool ConnectInput(PlayableLink, int32_t, int32_t) override { return false; }

    void SetCamera(Camera* camera);
    Camera* GetCamera() const;
    int32_t GetCameraInstanceID() const { return m_Camera; }

private:
    int32_t m_Camera = 0;
};

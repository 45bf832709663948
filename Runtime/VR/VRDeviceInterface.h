// VRDeviceInterface: what the active VR device offers the graphics device and the cameras. The
// device itself is the module interface reached through GetVRDevice (Runtime/Objects/
// ModuleInterfaces.h); none exists in this player, so every caller tests for null.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class Camera;
class RenderTexture;
class StereoRenderTexture;
struct RenderSurfaceBase;
struct RenderTextureDesc;

class VRDeviceInterface
{
public:
    virtual ~VRDeviceInterface() {}
    // Forwards a device event with its data word to the VR plug-in.
    virtual void SendPluginEvent(int32_t eventId, int32_t data) = 0;
    // The VR device is active and paces presentation itself.
    virtual bool HandlesFramePacing() const { return false; }
    // True when the VR device decides whether the viewport covers the whole target (its answer
    // in outFullTarget); false leaves the test to the graphics device.
    virtual bool HandlesViewportFullTargetTest(bool& outFullTarget) const { return false; }
    // The loaded plug-in's answer to an event query (a pointer-sized value), 0 when it has none.
    // Event 21 asks for the Vulkan physical device the plug-in wants used (0: no preference).
    virtual intptr_t QueryPluginEvent(int32_t eventCode) { return 0; }
    // The quality level's anti-aliasing or vertical sync changed: the eye textures are rebuilt.
    virtual void RequestEyeTextureRebuild() {}
    // A render surface flagged for the VR device got a new render-texture image: the graphics
    // device's native device handle, the engine surface and the device's image record.
    virtual void OnSurfaceImageCreated(void* nativeDevice, RenderSurfaceBase* surface, void* image) {}
    // The OpenGL form: a surface flagged for the VR device is about to get storage for its GL
    // texture. The device may put a texture name of its own into the GL device's texture record
    // (the offered texture is then deleted) and answers true when it gave the storage itself.
    virtual bool ProvideSurfaceTextureGL(uint32_t textureName, RenderSurfaceBase* surface, void* reserved, void* textureRecord)
    {
        return false;
    }

    // What cameras ask. Eye 0 is the left, 1 the right, 2 the centre.
    virtual bool IsActive() const { return false; }
    // Whether the device renders stereo cameras now; the frame's screen pass draws none otherwise.
    virtual bool CanRender() const { return IsActive(); }
    // The sky drawn with the mono matrices even for a stereo camera.
    virtual bool UseMonoSkybox() const { return false; }
    virtual Matrix4x4f GetStereoViewMatrix(Camera& camera, int32_t eye) { return Matrix4x4f::identity; }
    virtual Matrix4x4f GetStereoProjectionMatrix(Camera& camera, int32_t eye) { return Matrix4x4f::identity; }
    // The device drives the field of view of the cameras it renders.
    virtual bool OverridesFieldOfView() const { return false; }
    virtual float GetFieldOfView() const { return 60.0f; }
    virtual bool HasStereoSeparation() const { return false; }
    virtual float GetStereoSeparation() const { return 0.0f; }
    // Both eyes in one pass.
    virtual bool IsSinglePass() const { return false; }
    // A camera starts or stops rendering to the device; both act on the camera's transform.
    virtual void AttachCamera(Camera& camera) {}
    virtual void DetachCamera(Camera& camera) {}
    virtual Rectf GetEyeViewportRect() const { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
    // The eye textures' dimension (5: one texture array holding both eyes, for single-pass
    // stereo) and the depth-buffer code they carry.
    virtual int32_t GetEyeTextureDimension() const { return 2; }
    virtual int32_t GetEyeTextureDepthBufferCode() const { return 2; }
    // The depth format the device asks of shadow maps: 1 makes them 16-bit, anything else leaves
    // the render loops' choice.
    virtual int32_t GetShadowMapDepthFormat() const { return 0; }
    // A stereo camera is about to draw into its normalized viewport of the eye textures.
    virtual void NotifyCameraViewport(const Rectf& normalizedViewport) {}
    // One view and projection covering both eyes, for a camera culled once for both, with the
    // separation they were made for; false when the device has none (each eye is then its own).
    virtual bool GetCombinedCullingMatrices(Camera& camera, Matrix4x4f& worldToCamera, Matrix4x4f& projection, float& separation)
    {
        return false;
    }
    // Stereo cameras render into the device's eye textures (through an intermediate texture each).
    virtual bool GetStereoRenderingState() const { return false; }
    // The size of one eye's texture, which stereo cameras without a target texture draw into.
    virtual void GetEyeTextureSize(int32_t& width, int32_t& height) const { width = height = 0; }
    // The render texture format of the eye textures; false when the device describes none.
    virtual bool GetEyeTextureFormat(int32_t& format) const { return false; }
    // A stereo camera's render: the aspect of the camera's viewport on an eye (0 when the device
    // has none: the camera keeps its own), whether both eyes share one cull, and each eye's render
    // beginning and ending.
    virtual float GetEyeViewportAspect(Camera& camera, int32_t eye) { return 0.0f; }
    virtual void SetCombinedCulling(bool combined) {}
    virtual void BeginEyeRender(int32_t eye) {}
    virtual void EndEyeRender(int32_t eye) {}

    // What camera stacks ask. The eye texture of an eye (0 or 1) and the description of eye
    // texture 0; null and false while the device has none.
    virtual RenderTexture* GetEyeTexture(int32_t eye) { return nullptr; }
    virtual bool GetEyeTextureDesc(RenderTextureDesc& out) const { return false; }
    // How the device lays out its stereo eye textures (2 and 5 are the modes multisampled
    // rendering straight into them depends on); the option bit a stereo pair's creation flags take.
    virtual int32_t GetStereoTextureMode() const { return 0; }
    virtual bool GetEyeTextureOptionBit() const { return false; }
    // Whether the stack being rendered may scale its viewport (not for deferred stacks).
    virtual void SetRenderViewportScaleSupported(bool supported) {}
    // The end of a stereo stack, in this order: the stack's stereo pair handed over (resolved into
    // the eye textures when asked), the current camera's multisampling checked, the stack ended.
    virtual void FinishStereoTargets(StereoRenderTexture& pair, bool resolve) {}
    virtual void CheckCameraMSAA(Camera* camera) {}
    virtual void EndCameraStack() {}
};

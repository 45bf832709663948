// Test helper: the camera render fixture with cube rendering on the recording device (every render
// texture format, real pooled render textures) and the camera's state recorded as each face starts
// rendering (its "PreCull" message).
#pragma once

#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"

#include <algorithm>
#include <string>
#include <vector>

// Lets tests of cubemap and probe rendering check both what reached the device and what the camera
// held at the time. The fixture puts its own device in place of the base fixture's, as the
// thread's device and as the backend one, and hooks the camera's PreCull message. As rendering
// proceeds, the device appends to its discard and quad lists and the hook appends one FaceState to
// faces, so each list reads in the order things happened. Textures made through the helpers belong
// to the fixture until TearDown.
inline int CountOf(const std::vector<std::string>& log, const std::string& text)
{
    return int(std::count(log.begin(), log.end(), text));
}

// The recording device, noting which surfaces were discarded.
class CubeRenderDevice : public RecordingGfxDevice
{
public:
    void DiscardSurfaceContents(RenderSurfaceHandle surface) override
    {
        RecordingGfxDevice::DiscardSurfaceContents(surface);
        discarded.push_back(surface.object);
    }
    // Compares addresses only and does not read the surface. Null gives false, even if a null
    // surface was discarded.
    bool WasDiscarded(const RenderSurfaceBase* surface) const
    {
        return surface != nullptr && std::find(discarded.begin(), discarded.end(), surface) != discarded.end();
    }
    // Each quad drawn: the colour surface, mip and face bound at the time.
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override
    {
        RecordingGfxDevice::SetRenderTargetsNative(setup);
        // Keeps colour target 0 only, so a quad drawn into several targets is listed under the
        // first.
        m_Bound = QuadTarget{setup.color[0], setup.mipLevel, setup.cubemapFace};
    }
    void ImmediateBegin(int32_t topology, int32_t flags) override
    {
        RecordingGfxDevice::ImmediateBegin(topology, flags);
        // Adds one entry for each begin call, with the target bound last. A quad begun before a
        // target was set gets the zeroed m_Bound, that is a null surface.
        quads.push_back(m_Bound);
    }
    // The member functions above can use this type before its declaration because their bodies see
    // the whole class.
    struct QuadTarget
    {
        RenderSurfaceBase* surface;
        int32_t mip;
        int32_t face;
    };
    std::vector<RenderSurfaceBase*> discarded;
    std::vector<QuadTarget> quads;

private:
    QuadTarget m_Bound = {};
};

// What the camera looked like while one face (or one card) rendered.
struct FaceState
{
    float fieldOfView;
    float aspect;
    bool implicitAspect;
    int32_t renderingPath;
    int32_t targetTexture;
    bool invertCulling;
    Matrix4x4f worldToCamera;
    Vector3f position;
    Quaternionf rotation;
    uint32_t clearFlags;
    float nearClip;
    float farClip;
    ColorRGBAf background;
    uint32_t cullingMask;
    bool hdr;
    bool occlusionCulling;
    bool orthographic;
    float orthographicSize;
    // The quality level's shadow distance, and reflection probe captures in progress.
    float shadowDistance;
    int32_t captureCount;
};

class CameraCubemapTestBase : public CameraRenderTestBase
{
protected:
    void SetUp() override
    {
        // Runs first, so that the devices set below are the ones in place when the test body
        // starts.
        CameraRenderTestBase::SetUp();
        cubeDevice.EditCaps().clearHonorsViewport = true;
        SetThreadGfxDevice(&cubeDevice);
        SetBackendGfxDevice(&cubeDevice);
        CreateRenderSurfaceOwnerMap();
        GraphicsCaps& caps = cubeDevice.EditCaps();
        caps.hasRenderToCubemap = true;
        caps.maxRenderTextureSize = 4096;
        caps.npotSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // Must be read before the next line installs another provider, or TearDown would put that
        // one back.
        m_SavedProvider = &GetTempBufferTextureProvider();
        InstallRenderTexturePoolProvider();
        // Reads the camera the message is for, not the fixture's own, so a different camera used
        // for a capture is recorded too.
        CameraRenderScriptActions().onPreCull = [this](Camera& target) {
            Transform* transform = target.GetGameObjectPtr()->GetTransform();
            QualitySettings* quality = GetQualitySettingsIfPresent();
            // The values fill FaceState by position, so a field added or moved there must be added
            // or moved here as well. A shadow distance of -1 means that no quality settings were
            // present.
            faces.push_back(FaceState{target.GetFieldOfView(), target.GetAspect(), target.IsImplicitAspect(), target.GetRenderingPath(),
                target.GetTargetTextureID(), cubeDevice.GetInvertCulling(), target.GetWorldToCameraMatrix(), transform->GetPosition(),
                transform->GetRotation(), target.GetClearFlags(), target.GetNearClipPlane(), target.GetFarClipPlane(),
                target.GetBackgroundColor(), target.GetCullingMask(), target.GetHDR(), target.GetOcclusionCulling(),
                target.GetOrthographic(), target.GetOrthographicSize(), quality != nullptr ? quality->GetCurrent().shadowDistance : -1.0f,
                GetReflectionProbeCaptureCount()});
        };
    }
    void TearDown() override
    {
        // Temporaries go while the provider installed in SetUp is still current; only then does
        // the saved one return.
        GetTempBufferManager().DestroyAll();
        SetTempBufferTextureProvider(m_SavedProvider);
        // A test must not delete a texture from the helpers itself, as it would then be deleted a
        // second time here.
        for (Object* texture : textures)
            DeleteObject(texture);
        CameraRenderTestBase::TearDown();
    }

    Cubemap* NewCubemap(int32_t size, TextureFormat format, bool readable)
    {
        Cubemap* cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
        cube->InitTexture(size, size, format, 0, 6, 1, nullptr, 4);
        cube->SetIsReadable(readable);
        textures.push_back(cube);
        return cube;
    }
    // Sets only the size and dimension and does not call Create; the other settings stay as the
    // new object has them.
    RenderTexture* NewRenderTexture(int32_t size, int32_t dimension)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(dimension);
        textures.push_back(texture);
        return texture;
    }
    // Suits only a camera whose aspect and view matrix were implicit before the render, since both
    // must be implicit again. The checks do not stop at the first mismatch, and name tells which
    // case failed.
    void ExpectCameraAsBefore(float fieldOfView, int32_t renderingPath, int32_t targetTexture, const char* name)
    {
        EXPECT_FLOAT_EQ(fieldOfView, camera->GetFieldOfView()) << name;
        EXPECT_TRUE(camera->IsImplicitAspect()) << name;
        EXPECT_EQ(renderingPath, camera->GetRenderingPath()) << name;
        EXPECT_EQ(targetTexture, camera->GetTargetTextureID()) << name;
        EXPECT_TRUE(camera->IsImplicitWorldToCamera()) << name;
        EXPECT_FALSE(cubeDevice.GetInvertCulling()) << name;
    }

    CubeRenderDevice cubeDevice;
    std::vector<FaceState> faces;
    std::vector<Object*> textures;

private:
    // The pool's provider before the render textures' one: later tests get stand-ins again.
    TempBufferTextureProvider* m_SavedProvider = nullptr;
};

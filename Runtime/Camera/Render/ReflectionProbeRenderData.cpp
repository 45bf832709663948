// Reflection probe captures with the shared capture camera. The camera keeps what the last capture
// set; each capture sets what it needs, and only the quality level's shadow distance, which a
// capture borrows, is put back.
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
    // The capture borrows the quality level's shadow distance.
    class ShadowDistanceScope
    {
    public:
        // With no quality settings present the scope does nothing: m_Quality stays null and the
        // destructor, testing the same pointer, leaves m_Saved unused.
        explicit ShadowDistanceScope(float distance) : m_Quality(GetQualitySettingsIfPresent())
        {
            if (m_Quality == nullptr)
                return;
            // Read before the next line overwrites it, since the destructor can give back only
            // what was saved here.
            m_Saved = m_Quality->GetCurrent().shadowDistance;
            m_Quality->SetShadowDistance(distance);
        }
        ~ShadowDistanceScope()
        {
            if (m_Quality != nullptr)
                m_Quality->SetShadowDistance(m_Saved);
        }
        // Not copyable: a second object would write the saved distance back again when it died,
        // perhaps over a newer value.
        ShadowDistanceScope(const ShadowDistanceScope&) = delete;
        ShadowDistanceScope& operator=(const ShadowDistanceScope&) = delete;

    private:
        QualitySettings* m_Quality;
        float m_Saved = 0.0f;
    };

    // Keeps the capture count one higher for as long as it lives, so a single capture reads 1
    // while it renders and 0 afterwards.
    class CaptureCountScope
    {
    public:
        CaptureCountScope() { IncrementReflectionProbeCaptureCount(); }
        ~CaptureCountScope() { DecrementReflectionProbeCaptureCount(); }
    };

    // Null when the camera has no game object. The captures then skip placing the camera and still
    // render.
    Transform* CameraTransform(Camera& camera)
    {
        GameObject* gameObject = camera.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }

    // The settings cube and card captures share. Placement, projection, aspect and target differ
    // between them and are left to the callers.
    void ApplyProbeSettings(Camera& camera, const ReflectionProbeCaptureSettings& probe, bool occlusionCulling)
    {
        camera.SetNearClipPlane(probe.nearClip);
        camera.SetFarClipPlane(probe.farClip);
        camera.SetClearFlags(probe.clearFlags);
        camera.SetBackgroundColor(QuantizeProbeBackgroundColor(probe.backgroundColor));
        camera.SetCullingMask(probe.cullingMask);
        camera.SetOcclusionCulling(occlusionCulling);
    }
}

// Adding 0.5 before the cast rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128, so 128/255
// comes back. Clamping first keeps the byte within 0 to 255.
float QuantizeProbeBackgroundComponent(float value)
{
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    return float(int32_t(clamped * 255.0f + 0.5f)) / 255.0f;
}

// The colour's own alpha is dropped; the result is opaque whatever was passed.
ColorRGBAf QuantizeProbeBackgroundColor(const ColorRGBAf& color)
{
    return ColorRGBAf(QuantizeProbeBackgroundComponent(color.r), QuantizeProbeBackgroundComponent(color.g),
        QuantizeProbeBackgroundComponent(color.b), 1.0f);
}

// Marks the entry free and forgets both textures without destroying them, even when ownsTextures
// was set, so an owner has to release them before this call.
void ReflectionProbeRenderData::Init()
{
    hash = Hash128();
    isFree = 1;
    captured = nullptr;
    convolved = nullptr;
    ownsTextures = 0;
}

// Takes the pointers as given, and convolved may be null. An earlier pair is overwritten, not
// released, and the hash starts invalid again.
void ReflectionProbeRenderData::InitWithTextures(RenderTexture* capturedTexture, RenderTexture* convolvedTexture, uint8_t owns)
{
    hash = Hash128();
    isFree = 0;
    captured = capturedTexture;
    convolved = convolvedTexture;
    ownsTextures = owns;
}

// A null probe means the sky-only cube capture, so null is tested before the type is read. A card
// ignores faceMask, and a type that is neither cube nor card renders nothing.
void ReflectionProbeRenderData::Render(const ReflectionProbeCaptureSettings* probe, uint32_t faceMask, bool occlusionCulling)
{
    if (probe == nullptr || probe->type == kReflectionProbeCube)
        CaptureCube(probe, captured, faceMask, occlusionCulling);
    else if (probe->type == kReflectionProbeCard)
        CaptureCard(*probe, captured, occlusionCulling);
}

// Handed to RenderToCubemap as the culling filter of the sky-only capture: with the count at zero
// no renderer is left to draw.
void ReflectionProbeRenderData::CullNothing(const SceneRendererEntry*, const AABB*, VisibleList& list, void*)
{
    list.count = 0;
}

void ReflectionProbeRenderData::CaptureCube(const ReflectionProbeCaptureSettings* probe, RenderTexture* target, uint32_t faceMask,
    bool occlusionCulling)
{
    if (target == nullptr)
        return;
    // Faces not redrawn keep their colour.
    target->DiscardColorAndDepth(faceMask == kCubemapAllFaces, true);
    Camera* camera = GetReflectionProbeCaptureCamera();
    if (camera == nullptr)
        return;
    // Cube faces follow the world axes, so the probe's rotation is not used; the identity also
    // clears the turn a card capture leaves behind.
    Transform* transform = CameraTransform(*camera);
    if (transform != nullptr)
        transform->SetRotation(Quaternionf::identity());
    // A card capture leaves the shared camera orthographic.
    camera->SetOrthographic(false);
    camera->SetHDR(IsHDRRenderTextureFormat(target->GetColorFormat()));

    CaptureCountScope counting;
    if (probe != nullptr)
    {
        if (transform != nullptr)
            transform->SetPosition(probe->position);
        // Must live until RenderToCubemap has returned, as the faces read the distance while they
        // render. The sky-only branch has no such scope and keeps the quality level's own
        // distance.
        ShadowDistanceScope shadows(probe->shadowDistance);
        ApplyProbeSettings(*camera, *probe, occlusionCulling);
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(target, faceMask, nullptr, nullptr, 1);
    }
    else
    {
        // Otherwise the camera would still stand where the last probe was.
        if (transform != nullptr)
            transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        camera->SetClearFlags(1);
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(target, faceMask, CullNothing, nullptr, 1);
    }
}

void ReflectionProbeRenderData::CaptureCard(const ReflectionProbeCaptureSettings& probe, RenderTexture* target, bool occlusionCulling)
{
    Camera* camera = GetReflectionProbeCaptureCamera();
    if (camera == nullptr)
        return;
    // The floor of 0.01 keeps the aspect division below from dividing by zero; negative scales end
    // at 0.01 too.
    const float scaleX = std::max(probe.lossyScale.x, 0.01f);
    const float scaleY = std::max(probe.lossyScale.y, 0.01f);
    const Vector3f forward = RotateVectorByQuat(probe.rotation, Vector3f(0.0f, 0.0f, 1.0f));
    if (Transform* transform = CameraTransform(*camera))
    {
        // Standing nearClip ahead and looking back puts the near plane through the probe's own
        // position: a probe at x = 1 facing +x with near 0.5 puts the camera at 1.5.
        transform->SetPosition(probe.position + forward * probe.nearClip);
        // Looking back along the probe's forward axis, upside down: the probe's rotation turned
        // half way round its own x axis.
        transform->SetRotation(probe.rotation * Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    }

    CaptureCountScope counting;
    ShadowDistanceScope shadows(probe.shadowDistance);
    ApplyProbeSettings(*camera, probe, occlusionCulling);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    // Size times aspect gives back scaleX: a 4 by 2 scale sets size 2 and aspect 2.
    camera->SetOrthographicSize(scaleY);
    camera->SetAspect(scaleX / scaleY);
    camera->SetTargetTexture(target != nullptr ? target->GetInstanceID() : 0);
    camera->StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
}

// Returns -2 when there is no captured texture or it has no mip maps; otherwise the cube filter's
// own result is passed on.
int32_t ReflectionProbeRenderData::Convolve(bool skipCopy, uint32_t faceMask, int32_t first, int32_t count, bool finalize)
{
    if (captured == nullptr || (captured->GetFlags() & kRTFlagMipMap) == 0)
        return -2;
    return CubemapConvolve(captured, convolved, skipCopy, faceMask, uint32_t(first), uint32_t(count), finalize);
}

// The count of -1 turns into the largest uint32_t in Convolve, which takes in every level from the
// first on.
int32_t ReflectionProbeRenderData::ConvolveAllFaces()
{
    return Convolve(false, kCubemapAllFaces, 0, -1, true);
}

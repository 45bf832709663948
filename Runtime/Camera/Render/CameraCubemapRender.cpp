// Camera::RenderToCubemap: the camera rendered six times (once per chosen face) from its own
// position with a 90 degree square projection into one pooled face texture, each face then copied
// into the target: blitted into a cube render texture's face, or read back into a Cubemap's pixels
// (through a downsampling texture when the faces were rendered larger). Every camera setting the
// faces change is put back before the call returns.
#include "Runtime/Camera/Render/CameraCubemapRender.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"

// Captures the surroundings of a camera face by face: GetCubemapFaceWorldToCamera supplies each
// view, and Camera::RenderToCubemap checks the target, borrows a face texture, then renders and
// copies out one face at a time. Refusals come before any camera setting changes, so those early
// returns only have to close a frame they opened. Once rendering starts the camera may be
// destroyed, so its own settings are put back only while it is alive, whereas the saved render
// state, the culling flag and the pooled texture are handed back either way.
Matrix4x4f GetCubemapFaceWorldToCamera(int32_t face, const Vector3f& position)
{
    // A face outside 0..5 falls back to entry 0, the +X view, which keeps the index inside the
    // table: -1 and 6 both look along +X.
    const CubemapFaceBasis& basis = kCubemapFaceBases[face < 0 || face > 5 ? 0 : face];
    Matrix4x4f rotation, translation, out;
    rotation.SetBasisTransposed(basis.right, basis.up, basis.back);
    translation.SetTranslate(-position);
    // The translation applies first, so position itself lands on the origin and the rotation then
    // turns around it. For face +X at (2, -3, 5) the first row (0, 0, -1) gets the offset 5.
    MultiplyMatrices4x4(rotation, translation, out);
    return out;
}

namespace
{
    RenderTexture* AsRenderTexture(Object* object)
    {
        // A null object and one of another type both come out as nullptr, so callers need a single
        // test.
        return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    }

    // The face texture's 24-bit depth buffer, as a render texture depth format (0 none, 1 16-bit, 2 24-bit):
    // the pool hands the value to the texture unchanged, which refuses a bit count.
    constexpr int32_t kFaceDepthFormat24 = 2;

    // The faces' temporaries: single slice, 2D, not sRGB-converted unless the target is.
    RenderTexture* GetFaceTemporary(int32_t size, int32_t depthFormat, int32_t format, int32_t antiAliasing, bool linear)
    {
        return AsRenderTexture(GetTempBufferManager().GetTempBufferSingleSlice(size, size, depthFormat, format, 0,
            linear ? kTempBufferReadWriteLinear : 0, 0, antiAliasing, 0));
    }

    void ReleaseTemporary(RenderTexture* texture)
    {
        if (texture != nullptr)
            GetTempBufferManager().ReleaseTempBuffer(texture);
    }

    void BlitInto(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, int32_t cubeFace)
    {
        // A scale of one and an offset of zero take in the whole source, so a larger source is
        // shrunk to the destination's size. Callers bind the destination first; a cubeFace of -1
        // stands for a plain 2D destination.
        BlitMaterialPass(&context, source, destination, 0, GetBlitMaterial(kBlitMaterialCopy), -1, 0, cubeFace, Vector2f(1.0f, 1.0f),
            Vector2f(0.0f, 0.0f));
    }
}

bool Camera::RenderToCubemap(Texture* target, uint32_t faceMask, CustomCullingFunction cullingFilter, void* filterData, int32_t sizeMultiplier)
{
    // Taken up front because the camera may be gone later: the liveness checks and the clean-up of
    // its renderers go by this number.
    const int32_t instanceID = GetInstanceID();
    // From here on exactly one of cubemap and cubeTarget is set, and the later branches choose the
    // copy path by testing either.
    Cubemap* cubemap = target != nullptr && target->Is<Cubemap>() ? static_cast<Cubemap*>(target) : nullptr;
    RenderTexture* cubeTarget = cubemap == nullptr ? AsRenderTexture(target) : nullptr;
    if (cubemap == nullptr && cubeTarget == nullptr)
    {
        ErrorStringObject(kCubemapTargetInvalidMessage, instanceID);
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;

    int32_t faceFormat;
    int32_t faceAntiAliasing = 1;
    bool linearFaces = false;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            ErrorStringObject(kCubemapNotReadableMessage, cubemap->GetInstanceID());
            return false;
        }
        if (!IsRenderableCubemapFormat(cubemap->GetTextureFormat(), device->GetRenderer()))
        {
            ErrorStringObject(kCubemapFormatMessage, cubemap->GetInstanceID());
            return false;
        }
        faceFormat = ResolveDefaultRenderTextureFormat(int32_t(RenderTextureFormat::kDefault));
    }
    else
    {
        if (cubeTarget->GetDimension() != kTexDimCube)
        {
            ErrorStringObject(kCubemapRenderTextureNotCubeMessage, cubeTarget->GetInstanceID());
            return false;
        }
        // The face texture follows the target's format, sample count and sRGB handling, while a
        // Cubemap gets the default format with one sample.
        faceFormat = cubeTarget->GetColorFormat();
        faceAntiAliasing = cubeTarget->GetAntiAliasing();
        linearFaces = !cubeTarget->UsesSRGBReadWrite();
    }
    if (!GetGraphicsCaps().hasRenderToCubemap)
        return false;

    bool frameBegun = false;
    // A frame is opened only when the caller has none open, and frameBegun records it so that each
    // later exit ends just that frame and leaves a caller's frame running.
    if (!device->IsInsideFrame())
    {
        device->BeginFrame();
        frameBegun = true;
        if (!device->IsValidState())
        {
            device->EndFrame();
            return false;
        }
    }

    UpdateSceneBeforeRendering();
    // Faces are square, so the width serves for both sides: a 16 wide Cubemap with a multiplier of
    // 2 is rendered at 32 and shrunk to 16 before it is read.
    const int32_t size = target->GetWidth() * sizeMultiplier;
    RenderTexture* faceTexture = GetFaceTemporary(size, kFaceDepthFormat24, faceFormat, faceAntiAliasing, linearFaces);
    if (faceTexture == nullptr)
    {
        ErrorStringObject(kCubemapTemporaryMessage, instanceID);
        if (frameBegun)
            device->EndFrame();
        return false;
    }

    ShaderPassContext& context = GetDefaultPassContext();
    SavedCameraRenderState savedState;
    SaveCameraRenderState(savedState, context);
    const int32_t savedTarget = m_TargetTextureID;
    const int32_t savedCurrentTarget = m_CurrentTargetID;
    SetTargetTexture(faceTexture->GetInstanceID());
    bool alive = true;
    {
        // The enclosing block ends this scope before the frame opened above is closed.
        CameraStackScope scope(this);

        const CameraProjectionParameters savedProjection = GetProjectionParameters();
        m_PendingFieldOfView = 0.0f;
        // With 90 degrees and an aspect of 1 each face spans 45 degrees to either side of its
        // axis, so neighbouring faces meet without gap or overlap.
        SetFieldOfView(90.0f);
        SetAspect(1.0f);
        // Legacy deferred lighting and vertex lit faces draw with forward rendering.
        const int32_t path = CalculateRenderingPath();
        // The resolved path is tested, not m_RenderingPath, which may merely say to use the
        // graphics settings.
        if (path != kRenderingPathForward && path != kRenderingPathDeferredShading)
            m_RenderingPath = kRenderingPathForward;

        // Read once before the loop, so the faces share one eye point even if a script moves the
        // camera between them.
        const Vector3f position = GetPosition();
        // The face bases mirror the view, so front faces wind the other way.
        const bool savedInvertCulling = device->GetInvertCulling();
        device->SetInvertCulling(true);
        // Faces left out keep what they hold: colour goes only when every face is redrawn.
        if (cubeTarget != nullptr)
            cubeTarget->DiscardColorAndDepth((faceMask & kCubemapAllFaces) == kCubemapAllFaces, true);

        const CameraRenderProvider& provider = GetCameraRenderProvider();
        const uint32_t flags = kRenderFlagExplicit | kRenderFlagApplyViewport;
        for (int32_t face = 0; face < 6 && alive; ++face)
        {
            // Bit n chooses face n: a mask of 0x9 renders faces 0 and 3, that is +X and -Y.
            if ((faceMask & (1u << face)) == 0)
                continue;
            m_CurrentTargetID = faceTexture->GetInstanceID();
            SetWorldToCameraMatrix(GetCubemapFaceWorldToCamera(face, position));
            {
                // Fresh results for each face, since every view sees different objects. The custom
                // filter reaches the built-in path through these parameters, and a custom pipeline
                // as two plain integers.
                CullResults results;
                results.sceneCullingParameters.customCull = cullingFilter;
                results.sceneCullingParameters.customCullUserData = filterData;
                if (provider.hasCustomPipeline != nullptr && provider.hasCustomPipeline())
                {
                    UpdateVelocity();
                    RenderThroughPipeline(context, flags, reinterpret_cast<uintptr_t>(cullingFilter), reinterpret_cast<uintptr_t>(filterData));
                }
                else
                {
                    CullWithReplacement(nullptr, EngineString(), results);
                    // The assignment is intended: the camera can be destroyed during culling, and
                    // then neither the velocity update nor the render may touch it.
                    if ((alive = IsCameraAlive(instanceID, this)))
                    {
                        UpdateVelocity();
                        RenderDefault(results, context, flags, nullptr);
                    }
                    // Cleared by ID, so this works even when the camera itself has gone.
                    if (PerCameraIntermediateRenderers* renderers = GetPerCameraIntermediateRenderers())
                        renderers->ClearCamera(instanceID, false);
                }
            }
            // A script of the camera may have destroyed it: nothing of it is touched again.
            if (!alive || !(alive = IsCameraAlive(instanceID, this)))
                break;

            if (cubeTarget != nullptr)
            {
                RenderTexture::SetActive(cubeTarget, 0, face, 0, 0);
                BlitInto(context, faceTexture, cubeTarget, face);
            }
            else if (sizeMultiplier == 1)
            {
                // ReadPixels takes no source argument and reads the active render texture, so the
                // face texture has to be bound first.
                RenderTexture::SetActive(faceTexture, 0, -1, 0, 0);
                cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device->GetInvertProjectionMatrix(), false);
            }
            else
            {
                // No depth and a single sample are enough here, as only colour is copied in and
                // read out. It is released within the same pass of the loop, so at most one is
                // held at a time.
                RenderTexture* downsampled = GetFaceTemporary(cubemap->GetWidth(), 0, faceFormat, 1, false);
                if (downsampled == nullptr)
                {
                    ErrorStringObject(kCubemapTemporaryMessage, instanceID);
                    continue;
                }
                RenderTexture::SetActive(downsampled, 0, -1, 0, 0);
                BlitInto(context, faceTexture, downsampled, -1);
                cubemap->ReadPixels(face, 0, 0, cubemap->GetWidth(), cubemap->GetWidth(), 0, 0, device->GetInvertProjectionMatrix(), false);
                ReleaseTemporary(downsampled);
            }
        }

        if (alive)
        {
            SetProjectionParameters(savedProjection);
            ResetWorldToCameraMatrix();
            m_CurrentTargetID = savedCurrentTarget;
            SetTargetTexture(savedTarget);
        }
        RestoreSavedCameraRenderState(savedState, context);
        device->SetInvertCulling(savedInvertCulling);
        // Given back only after a living camera has stopped targeting it, so the pool does not
        // reissue a texture the camera still points at.
        ReleaseTemporary(faceTexture);

        if (cubemap != nullptr && alive)
        {
            cubemap->SetStoredColorSpace(1);
            // Applied once after the last face instead of per face, and skipped when the camera
            // died part way.
            cubemap->Apply(true, false);
        }
    }
    if (frameBegun)
        device->EndFrame();
    return alive;
}

// The colour and depth buffers a camera renders into: its target texture's surfaces, buffers a
// script chose, or the back buffers, with the checks a script's choice must pass.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Stores the surfaces a camera draws into, with the texture id owning each colour surface, and
    // reaches the graphics layer through the callback table in s_SurfaceQueries. SetTargetTexture,
    // ResetTargetBuffers and SetTargetBuffersFromScript gather surfaces and owners, pass them to
    // SetTargetBuffers for storing, and then set m_ExplicitBuffers themselves. When rendering,
    // ApplyViewport has ActivateTargetBuffers bind either the stored script buffers or surfaces
    // requested for m_CurrentTargetID, then picks the viewport by whether a back buffer was bound.
    // Buffer warnings, the pending field of view and the restart of motion matrices work on the
    // same camera state.
    bool NoSurfaceInfo(const RenderSurfaceBase*, CameraSurfaceInfo* out)
    {
        *out = CameraSurfaceInfo{0, 0, true, false};
        return true;
    }
    RenderSurfaceBase* NoSurface() { return nullptr; }
    bool NoTextureSurfaces(int32_t, RenderSurfaceBase** color, RenderSurfaceBase** depth)
    {
        *color = *depth = nullptr;
        return false;
    }
    void UnitScale(float* width, float* height) { *width = *height = 1.0f; }
    bool HDRTargets() { return true; }
    void KeepProjection(Matrix4x4f&) {}
    void BindNothing(int32_t, RenderSurfaceBase* const*, RenderSurfaceBase*, const int32_t*) {}
    void NoViewport(const RectInt&) {}
    const CameraSurfaceQueries kDefaultSurfaceQueries = {NoSurfaceInfo, NoSurface, NoSurface, NoTextureSurfaces, UnitScale, HDRTargets,
        KeepProjection, BindNothing, NoViewport};
    const CameraSurfaceQueries* s_SurfaceQueries = &kDefaultSurfaceQueries;

    // A null surface is described as a 0 x 0 back buffer, so callers need no null check of their
    // own.
    CameraSurfaceInfo Describe(const RenderSurfaceBase* surface)
    {
        CameraSurfaceInfo info = {0, 0, true, false};
        if (surface != nullptr)
            s_SurfaceQueries->describeSurface(surface, &info);
        return info;
    }

    // The texture a script's buffer comes from, 0 for the screen.
    int32_t OwnerOf(const CameraRenderBuffer& buffer)
    {
        int32_t width = 0, height = 0;
        // An id the target queries do not know yields 0 as well, so the mixing checks below count
        // such a buffer as a screen buffer.
        return buffer.textureID != 0 && GetCameraTargetQueries().getTextureSize(buffer.textureID, false, &width, &height) ? buffer.textureID : 0;
    }
}

void SetCameraSurfaceQueries(const CameraSurfaceQueries* queries)
{
    s_SurfaceQueries = queries != nullptr ? queries : &kDefaultSurfaceQueries;
}

// True only for a first colour surface that exists and is not a back buffer. A back buffer still
// fills *out before false is returned; a null surface leaves *out untouched.
bool Camera::DescribeTargetSurface(CameraSurfaceInfo* out) const
{
    if (m_TargetColorSurfaces[0] == nullptr)
        return false;
    *out = Describe(m_TargetColorSurfaces[0]);
    if (out->backBuffer)
        return false;
    return true;
}

void Camera::SetTargetBuffers(int32_t textureID, int32_t count, RenderSurfaceBase* const colour[], RenderSurfaceBase* depth,
    const int32_t owners[])
{
    // The member arrays hold kCameraMaxTargetBuffers entries, so the count is limited before it is
    // used to index or compare.
    count = std::clamp(count, 0, kCameraMaxTargetBuffers);
    if (textureID == m_TargetTextureID)
    {
        // The same texture is recognised by id alone. Returning here also keeps m_CurrentTargetID:
        // with target 7 and current target 9, setting 7 again leaves 9.
        if (textureID != 0)
            return;
        // Id 0 stands for the back buffers and for a script's buffers alike, so here the surfaces
        // have to be compared. The count is tested first, so std::equal runs only over lists of
        // equal length.
        const bool unchanged = count == m_TargetColorCount && depth == m_TargetDepthSurface &&
                               std::equal(colour, colour + count, m_TargetColorSurfaces);
        if (unchanged)
            return;
    }
    // Must be worked out before m_TargetTextureID is overwritten. Going from 0 to 7 changes the
    // list, going from 7 to 8 does not.
    const bool listChanges = (textureID != 0) != (m_TargetTextureID != 0);
    m_TargetTextureID = textureID;
    m_CurrentTargetID = textureID;
    for (int32_t i = 0; i < kCameraMaxTargetBuffers; ++i)
    {
        // Slots past the count are cleared, so no pointer from an earlier, longer set remains.
        m_TargetColorSurfaces[i] = i < count ? colour[i] : nullptr;
        m_TargetColorOwners[i] = i < count ? owners[i] : 0;
    }
    m_TargetColorCount = count;
    m_TargetDepthSurface = depth;
    UpdateImplicitAspect();
    // A listed camera moves between the screen and the texture cameras.
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    // Only a camera that is already listed is added again; one that is not listed stays out of the
    // registry.
    if (listChanges && registry != nullptr && registry->IsCameraListed(GetInstanceID()))
        registry->AddCamera(this);
}

void Camera::ResetTargetBuffers()
{
    RenderSurfaceBase* const colour[1] = {s_SurfaceQueries->backBufferColor()};
    const int32_t owners[1] = {0};
    SetTargetBuffers(0, 1, colour, s_SurfaceQueries->backBufferDepth(), owners);
    // Cleared here because SetTargetBuffers may return early. If a script chose the back buffers
    // themselves, the surfaces already match and only this flag still has to change.
    m_ExplicitBuffers = false;
}

// Forgets a surface that is going away. True means a script's buffers were given up for the back
// buffers; false covers both a surface not in use and one whose slots were merely emptied.
bool Camera::DropDestroyedSurface(const RenderSurfaceBase* surface)
{
    // Emptied slots hold null too, so a null argument must not reach the comparisons.
    if (surface == nullptr)
        return false;
    bool found = m_TargetDepthSurface == surface;
    for (int32_t i = 0; i < m_TargetColorCount; ++i)
        found = found || m_TargetColorSurfaces[i] == surface;
    if (!found)
        return false;
    if (m_ExplicitBuffers)
    {
        // A script's set is dropped whole, even if only one of its surfaces is gone, because
        // ActivateTargetBuffers binds the stored set as it stands.
        ResetTargetBuffers();
        return true;
    }
    // Without script buffers the emptied slots do not stop rendering: ActivateTargetBuffers asks
    // for surfaces again by id.
    for (int32_t i = 0; i < m_TargetColorCount; ++i)
        if (m_TargetColorSurfaces[i] == surface)
            m_TargetColorSurfaces[i] = nullptr;
    if (m_TargetDepthSurface == surface)
        m_TargetDepthSurface = nullptr;
    return false;
}

void Camera::SetTargetTexture(int32_t textureID)
{
    RenderSurfaceBase* colour[1] = {nullptr};
    RenderSurfaceBase* depth = nullptr;
    // Falls back to the back buffers when no surfaces can be had. The texture id is still stored
    // below, and ActivateTargetBuffers requests its surfaces again later.
    if (textureID == 0 || !s_SurfaceQueries->createTextureSurfaces(textureID, &colour[0], &depth))
    {
        colour[0] = s_SurfaceQueries->backBufferColor();
        depth = s_SurfaceQueries->backBufferDepth();
    }
    const int32_t owners[1] = {textureID};
    SetTargetBuffers(textureID, 1, colour, depth, owners);
    m_ExplicitBuffers = false;
}

bool Camera::IsCurrentTargetHDR() const
{
    bool hdrFormat = false;
    // Only the format flag is wanted, so the call's own result is ignored. The current target is
    // asked about, which may be an intermediate texture; for the screen the flag stays false.
    if (m_CurrentTargetID != 0)
        GetCameraTargetQueries().bindsMultisampled(m_CurrentTargetID, &hdrFormat);
    return hdrFormat;
}

RenderTexture* Camera::GetTargetTexture() const
{
    const CameraTargetQueries& queries = GetCameraTargetQueries();
    // resolveTexture may be left null in a query table, in which case the camera reports no
    // texture.
    return m_TargetTextureID != 0 && queries.resolveTexture != nullptr ? queries.resolveTexture(m_TargetTextureID) : nullptr;
}

// Returns whether the first bound colour surface is a back buffer, which ApplyViewport needs to
// choose its rectangle.
bool Camera::ActivateTargetBuffers()
{
    if (m_ExplicitBuffers)
    {
        s_SurfaceQueries->bindTargets(m_TargetColorCount, m_TargetColorSurfaces, m_TargetDepthSurface, m_TargetColorOwners);
        return Describe(m_TargetColorSurfaces[0]).backBuffer;
    }
    // The surfaces come from m_CurrentTargetID and not from the stored members, so an intermediate
    // texture is bound in place of the camera's own target.
    RenderSurfaceBase* colour[1] = {nullptr};
    RenderSurfaceBase* depth = nullptr;
    int32_t owners[1] = {m_CurrentTargetID};
    if (m_CurrentTargetID == 0 || !s_SurfaceQueries->createTextureSurfaces(m_CurrentTargetID, &colour[0], &depth))
    {
        colour[0] = s_SurfaceQueries->backBufferColor();
        depth = s_SurfaceQueries->backBufferDepth();
        // The owner has to follow the fallback, or the back buffer would be bound as belonging to
        // a texture.
        owners[0] = 0;
    }
    s_SurfaceQueries->bindTargets(1, colour, depth, owners);
    return Describe(colour[0]).backBuffer;
}

void Camera::ApplyViewport()
{
    // A script's buffers leave the current target to be created here; otherwise binding does it.
    if (m_ExplicitBuffers && m_CurrentTargetID != 0)
    {
        RenderSurfaceBase* colour = nullptr;
        RenderSurfaceBase* depth = nullptr;
        s_SurfaceQueries->createTextureSurfaces(m_CurrentTargetID, &colour, &depth);
    }
    const bool backBuffer = ActivateTargetBuffers();
    // With a normalized rect of half the width, a 640 x 480 back buffer gets 320 x 480 from
    // ComputePixelRect.
    s_SurfaceQueries->setViewport(RectfToRectIntRounded(backBuffer ? ComputePixelRect(true) : GetRenderTargetRect()));
}

// Fills in defaults, then checks for mixed origins and unequal sizes, and stores only after all
// checks pass. A refusal logs one error and leaves the previous target in place.
bool Camera::SetTargetBuffersFromScript(int32_t count, const CameraRenderBuffer colour[], const CameraRenderBuffer& depth)
{
    // Refused before any buffer is read: the array holds no more than the count says.
    if (count < 1 || count > kCameraMaxTargetBuffers)
    {
        ErrorStringObject(Format("Camera.SetTargetBuffers takes 1 to %d color buffers, not %d.", kCameraMaxTargetBuffers, count).c_str(),
            GetInstanceID());
        return false;
    }
    RenderSurfaceBase* surfaces[kCameraMaxTargetBuffers];
    int32_t owners[kCameraMaxTargetBuffers];
    for (int32_t i = 0; i < count; ++i)
    {
        // A null surface in a script's buffer means the screen's.
        surfaces[i] = colour[i].surface != nullptr ? colour[i].surface : s_SurfaceQueries->backBufferColor();
        owners[i] = OwnerOf(colour[i]);
    }
    RenderSurfaceBase* depthSurface = depth.surface != nullptr ? depth.surface : s_SurfaceQueries->backBufferDepth();
    const int32_t depthOwner = OwnerOf(depth);

    for (int32_t i = 1; i < count; ++i)
    {
        // Compares texture against screen, not id against id: owners 7 and 8 may be combined, 7
        // and 0 may not.
        if ((owners[i] != 0) != (owners[0] != 0))
        {
            ErrorStringObject("You're trying to mix color buffers from RenderTexture and from screen.", GetInstanceID());
            return false;
        }
    }
    if ((owners[0] != 0) != (depthOwner != 0))
    {
        ErrorStringObject("You're trying to mix color and depth buffers from RenderTexture and from screen.", GetInstanceID());
        return false;
    }
    const CameraSurfaceInfo first = Describe(surfaces[0]);
    bool sameSize = true;
    for (int32_t i = 1; i < count; ++i)
    {
        const CameraSurfaceInfo info = Describe(surfaces[i]);
        sameSize &= info.width == first.width && info.height == first.height;
    }
    const CameraSurfaceInfo depthInfo = Describe(depthSurface);
    // The depth surface must match the first colour surface as well, so 256 x 128 colour needs 256
    // x 128 depth.
    sameSize &= depthInfo.width == first.width && depthInfo.height == first.height;
    if (!sameSize)
    {
        ErrorStringObject("Camera.SetTargetBuffers can only accept RenderBuffers with same size.", GetInstanceID());
        return false;
    }
    // Id 0 is passed because the buffers may come from several textures; the owners array keeps
    // each origin.
    SetTargetBuffers(0, count, surfaces, depthSurface, owners);
    m_ExplicitBuffers = true;
    return true;
}

Rectf Camera::GetSurfaceArea(const CameraSurfaceInfo& info, bool scaled)
{
    float width = float(info.width), height = float(info.height);
    if (scaled && info.dynamicallyScalable)
    {
        float widthFactor = 1.0f, heightFactor = 1.0f;
        s_SurfaceQueries->scaleFactors(&widthFactor, &heightFactor);
        // Rounds up to whole pixels: 101 x 51 at a factor of 0.5 is 50.5 x 25.5 and becomes 51 x
        // 26.
        width = std::ceil(width * widthFactor);
        height = std::ceil(height * heightFactor);
    }
    return Rectf(0.0f, 0.0f, width, height);
}

// Replaces the contents of out with pointers to string literals, which the caller must not free.
// The warnings come in the order of the checks.
void Camera::GetCameraBufferWarnings(dynamic_array<const char*>& out)
{
    out.clear();
    QualitySettings* quality = GetQualitySettingsIfPresent();
    if (quality != nullptr && quality->GetCurrent().antiAliasing == 0 && m_AllowMSAA)
        out.push_back("MSAA is requested by the camera but not enabled in quality settings. This camera will render without MSAA buffers. "
                      "If you want MSAA enable it in the quality settings.");
    const int32_t path = CalculateRenderingPath();
    if (m_AllowMSAA && (path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading))
        out.push_back("Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA buffers. Disable "
                      "Deferred if you want to use MSAA.");
    if (!s_SurfaceQueries->supportsHDRTargets())
        out.push_back("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
    bool hdrFormat = false;
    int32_t width = 0, height = 0;
    // Applies only to a texture that exists and binds its multisampled surface. At most one of the
    // two warnings below is added.
    if (m_TargetTextureID != 0 && GetCameraTargetQueries().getTextureSize(m_TargetTextureID, false, &width, &height) &&
        GetCameraTargetQueries().bindsMultisampled(m_TargetTextureID, &hdrFormat))
    {
        if (m_AllowMSAA && m_HDR && !hdrFormat)
            out.push_back("HDR is requested on a render texture with the 'bind multisampled' flag set, but the render texture format is "
                          "not an HDR format. The results will be undefined.");
        else if (!m_AllowMSAA)
            out.push_back("The camera's render texture was created with the 'bind multisampled' flag, but MSAA is disabled by either the "
                          "camera or the quality settings. The results will be undefined.");
    }
}

void Camera::ApplyPendingFieldOfView()
{
    // A value this close to zero means nothing is pending.
    if (std::fabs(m_PendingFieldOfView) <= 1e-6f)
        return;
    // The player is always in play mode.
    const VRDeviceInterface* vr = GetVRDevice();
    if (vr != nullptr && vr->IsActive() && GetStereoEnabled() && (m_CameraType == kCameraTypeGame || m_CameraType == kCameraTypeVR))
        ReportLogEntry("Cannot set field of view on this camera while VR is enabled.", 0, __FILE__, __LINE__, kLogModeWarning,
            GetInstanceID());
    else
    {
        m_FieldOfView = m_PendingFieldOfView;
        SetDirty();
    }
    // Cleared after a refusal too, so the same value is not tried and reported again on the next
    // call.
    m_PendingFieldOfView = 0.0f;
}

// Makes previous and current view-projection equal, so that motion computed from the pair starts
// at zero.
void Camera::ResetPreviousViewProjection()
{
    // A copy, because the device adjustment changes the matrix in place.
    Matrix4x4f projection = GetProjectionMatrix();
    s_SurfaceQueries->adjustProjectionForDevice(projection);
    MultiplyMatrices4x4(projection, GetWorldToCameraMatrix(), m_CurrentViewProjection);
    m_PreviousViewProjection = m_CurrentViewProjection;
    if (GetStereoEnabled())
    {
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f eyeProjection = GetStereoProjectionMatrix(eye);
            s_SurfaceQueries->adjustProjectionForDevice(eyeProjection);
            const Matrix4x4f eyeView = GetStereoViewMatrix(eye);
            MultiplyMatrices4x4(eyeProjection, eyeView, m_CurrentStereoViewProjection[eye]);
            m_PreviousStereoViewProjection[eye] = m_CurrentStereoViewProjection[eye];
            // Drops non-jittered matrices set earlier, which would not belong to the restarted
            // history.
            m_StereoNonJitteredSet[eye] = false;
        }
    }
    m_NonJitteredProjectionSet = false;
}

// The camera's pixel rectangle over what it renders into, its aspect, and the conversions between
// world, screen and viewport space that scripts and picking use.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>

namespace
{
    // These answers apply while no query table is installed: no texture has a size, so
    // GetTargetArea moves past a target texture to its next source. The outputs stay untouched, so
    // callers set width and height to 0 first.
    bool NoTextureSize(int32_t, bool, int32_t*, int32_t*) { return false; }
    int32_t NoVRUsage(int32_t) { return 0; }
    bool NotScalable(int32_t) { return false; }
    bool NoDynamicResolution() { return false; }
    void NoRelease(int32_t) {}
    RenderTexture* NoTexture(int32_t) { return nullptr; }
    bool NotMultisampled(int32_t, bool* hdrFormat)
    {
        *hdrFormat = false;
        return false;
    }
    const CameraTargetQueries kDefaultTargetQueries = {NoTextureSize, NoVRUsage, NotScalable, NoDynamicResolution, NoRelease, NotMultisampled, NoTexture};
    // Kept non-null, so callers use it without a check. An installed table is held by pointer, not
    // copied, and has to outlive its use.
    const CameraTargetQueries* s_TargetQueries = &kDefaultTargetQueries;
    CameraDisplaySizeQuery s_DisplaySizeQuery = nullptr;

    Rectf AreaOfSize(int32_t width, int32_t height) { return Rectf(0.0f, 0.0f, float(width), float(height)); }

    // Maps pixels to 0..1 across the rect and passes z through: x 480 in a rect with x 320 and
    // width 320 gives 0.5. The rect needs a non-zero size.
    Vector3f RectToUnit(const Vector3f& point, const Rectf& r)
    {
        return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
    }

    Vector3f UnitToRect(const Vector3f& point, const Rectf& r)
    {
        return Vector3f(point.x * r.width + r.x, point.y * r.height + r.y, point.z);
    }

    // Rays for a window without size report nothing: every coordinate of the rect is below 1.
    bool RectWorthReporting(const RectInt& r) { return r.x >= 1 || r.y >= 1 || r.width >= 1 || r.height >= 1; }
}

void SetCameraTargetQueries(const CameraTargetQueries* queries)
{
    s_TargetQueries = queries != nullptr ? queries : &kDefaultTargetQueries;
}

const CameraTargetQueries& GetCameraTargetQueries() { return *s_TargetQueries; }

void SetCameraDisplaySizeQuery(CameraDisplaySizeQuery query) { s_DisplaySizeQuery = query; }

// Tries the sources in order of priority and returns the first that answers: target texture,
// target surface, eye texture, display, main screen. The scaled flag reaches the first two; the
// others give one size either way.
Rectf Camera::GetTargetArea(bool scaled) const
{
    int32_t width = 0, height = 0;
    if (m_TargetTextureID != 0 && s_TargetQueries->getTextureSize(m_TargetTextureID, scaled, &width, &height))
        return AreaOfSize(width, height);
    CameraSurfaceInfo surface;
    if (DescribeTargetSurface(&surface))
        return GetSurfaceArea(surface, scaled);
    if (GetStereoEnabled())
    {
        const VRDeviceInterface* vr = GetVRDevice();
        if (vr != nullptr && vr->IsActive())
        {
            vr->GetEyeTextureSize(width, height);
            return AreaOfSize(width, height);
        }
    }
    // Display 0 skips the query and takes the screen size, as does a display the query does not
    // know.
    if (m_TargetDisplay != 0 && s_DisplaySizeQuery != nullptr && s_DisplaySizeQuery(m_TargetDisplay, &width, &height))
        return AreaOfSize(width, height);
    QueryCameraScreenSize(&width, &height);
    return AreaOfSize(width, height);
}

Rectf Camera::ComputePixelRect(bool scaled) const
{
    const Rectf area = GetTargetArea(scaled);
    const Rectf& v = m_NormalizedViewPortRect;
    const float x = area.x + v.x * area.width;
    const float y = area.y + v.y * area.height;
    const float x0 = std::max(x, area.x);
    const float y0 = std::max(y, area.y);
    // The far edges start from the unclipped x and y. A viewport x of -0.5 with width 1 over 640
    // pixels runs from -320 to 320 and keeps 320 pixels; measured from x0 it would keep 640.
    const float x1 = std::min(x + v.width * area.width, area.x + area.width);
    const float y1 = std::min(y + v.height * area.height, area.y + area.height);
    // Past the area the edges cross: viewport x 1.5 with width 0.5 over 640 gives x0 960 and x1
    // 640, and the clamp turns -320 into a width of 0.
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

RectInt Camera::GetPixelRectInt(bool scaled) const { return RectfToRectIntRounded(ComputePixelRect(scaled)); }

bool Camera::IsScaledByDynamicResolution() const
{
    if (m_AllowDynamicResolution && s_TargetQueries->deviceSupportsDynamicResolution())
        return true;
    // This asks about the texture being rendered into now, which can differ from the camera's own
    // target texture.
    if (m_CurrentTargetID != 0 && s_TargetQueries->isTextureDynamicallyScalable(m_CurrentTargetID))
        return true;
    CameraSurfaceInfo surface;
    return DescribeTargetSurface(&surface) && surface.dynamicallyScalable;
}

// Inverts ComputePixelRect without clipping: over a 256 x 128 area, (64, 32, 128, 64) becomes
// (0.25, 0.25, 0.5, 0.5). A rect reaching past the area is stored as given and clipped when the
// pixel rect is computed.
void Camera::SetPixelRect(const Rectf& rect)
{
    const Rectf area = GetTargetArea(IsScaledByDynamicResolution());
    if (area.width > 0.0f && area.height > 0.0f)
        m_NormalizedViewPortRect = Rectf((rect.x - area.x) / area.width, (rect.y - area.y) / area.height, rect.width / area.width,
            rect.height / area.height);
    else
        m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    UpdateImplicitAspect();
}

// Chooses between the camera's pixel rect and the whole current target. The whole is used for an
// intermediate texture, one that is neither the camera's own target nor an eye texture in a stereo
// render.
Rectf Camera::GetRenderTargetRect() const
{
    if (m_CurrentTargetID == 0)
        return ComputePixelRect(true);
    // No rendering-extension plugin answers the full-target query in this player.
    if (s_TargetQueries->getTextureVRUsage(m_CurrentTargetID) != 0 && m_InStereoRender)
        return ComputePixelRect(true);
    if (m_CurrentTargetID == m_TargetTextureID || m_CurrentTargetID == m_TargetColorOwners[0])
        return ComputePixelRect(true);
    int32_t width = 0, height = 0;
    s_TargetQueries->getTextureSize(m_CurrentTargetID, true, &width, &height);
    return AreaOfSize(width, height);
}

Rectf Camera::GetScreenRectForGUI(const Camera* camera)
{
    if (camera != nullptr)
        return camera->ComputePixelRect(true);
    int32_t width = 0, height = 0;
    QueryCameraScreenSize(&width, &height);
    return AreaOfSize(width, height);
}

// Takes the aspect from the clipped rect, so 320 x 480 gives about 0.667, and puts the camera back
// in implicit mode, where later viewport or display changes recompute it.
void Camera::ResetAspect()
{
    const Rectf rect = ComputePixelRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    SetDirty();
    m_ImplicitAspect = true;
}

void Camera::UpdateImplicitAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    UpdateImplicitAspect();
}

void Camera::SetTargetDisplay(int32_t display)
{
    m_TargetDisplay = display;
    UpdateImplicitAspect();
}

// ---- Conversions ----

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, bool* ok)
{
    const RectInt rect = GetPixelRectInt(true);
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    Vector3f out;
    const bool projected = ProjectPoint(world, GetCameraToWorldMatrix(), worldToClip, rect, &out);
    if (ok != nullptr)
        *ok = projected;
    return out;
}

// Projection uses the rounded rect, while this division uses the unrounded one.
// ViewportToWorldPoint pairs the two the same way, so a round trip cancels out.
Vector3f Camera::WorldToViewportPoint(const Vector3f& world)
{
    const Vector3f screen = WorldToScreenPoint(world);
    return RectToUnit(screen, ComputePixelRect(true));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const { return RectToUnit(screen, ComputePixelRect(true)); }

Vector3f Camera::ViewportToScreenPoint(const Vector3f& viewport) const { return UnitToRect(viewport, ComputePixelRect(true)); }

// The caller passes the rect so that the one used for the maths is also the one in its error
// message.
bool Camera::UnprojectForScript(const Vector3f& screen, const RectInt& rect, Vector3f* out)
{
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    return UnprojectPoint(screen, GetCameraToWorldMatrix(), clipToWorld, rect, out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, bool* ok)
{
    const RectInt rect = GetPixelRectInt(true);
    Vector3f out;
    const bool unprojected = UnprojectForScript(screen, rect, &out);
    if (!unprojected)
        ErrorString(Format("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y,
            screen.z, rect.x, rect.y, rect.width, rect.height)
                        .c_str());
    if (ok != nullptr)
        *ok = unprojected;
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport) { return ScreenToWorldPoint(UnitToRect(viewport, ComputePixelRect(true))); }

// Builds a perspective ray from two unprojected points on the same pixel, at the near plane and
// 1000 units deeper. An orthographic camera needs just the first.
Ray Camera::ScreenPointToRay(const Vector2f& screen)
{
    const RectInt rect = GetPixelRectInt(true);
    const auto fallback = [&]() {
        if (RectWorthReporting(rect))
            ErrorString(Format("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y, rect.x,
                rect.y, rect.width, rect.height)
                            .c_str());
        return Ray(GetPosition(), Vector3f(0, 0, 1));
    };
    Vector3f origin;
    if (!UnprojectForScript(Vector3f(screen.x, screen.y, m_NearClip), rect, &origin))
        return fallback();
    Vector3f direction;
    // Orthographic rays are parallel, so each takes the view direction, the negated z axis of the
    // camera matrix.
    if (m_Orthographic)
        direction = -GetCameraToWorldMatrix().GetAxisZ();
    else
    {
        Vector3f far;
        if (!UnprojectForScript(Vector3f(screen.x, screen.y, m_NearClip + 1000.0f), rect, &far))
            return fallback();
        direction = far - origin;
    }
    const float length = Magnitude(direction);
    // Guards the division: a direction of zero length becomes +z.
    return Ray(origin, length > 0.0f ? direction / length : Vector3f(0, 0, 1));
}

Ray Camera::ViewportPointToRay(const Vector2f& viewport)
{
    // The z of 0 is dropped below, since ScreenPointToRay takes its depth from the near clip
    // plane.
    const Vector3f screen = UnitToRect(Vector3f(viewport.x, viewport.y, 0.0f), ComputePixelRect(true));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

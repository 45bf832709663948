// Canvas placement: a root screen-space canvas covers exactly its display (overlay) or its
// camera's view at the plane distance (camera); only what differs is written, so that an
// unchanged screen makes no transform changes and no dimension messages.
#include "Modules/UI/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
int32_t PlayerDisplayCount() { return GetDisplayCount(); }
// A display without a record reports a zero size.
Vector2f PlayerDisplaySize(int32_t display)
{
    const DisplayRecord* record = GetDisplayRecord(display);
    return record != nullptr ? Vector2f(float(record->renderingWidth), float(record->renderingHeight)) : Vector2f(0.0f, 0.0f);
}
Vector2f PlayerScreenSize()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
}
const RenderingDisplaySizeFunctions kPlayerDisplaySizes = {PlayerDisplayCount, PlayerDisplaySize, PlayerScreenSize};
// Size queries go through this pointer, so tests can replace the displays. It is not owned: a
// replacement table has to stay alive until it is reset.
const RenderingDisplaySizeFunctions* s_DisplaySizes = &kPlayerDisplaySizes;
}

void SetRenderingDisplaySizeFunctionsForTests(const RenderingDisplaySizeFunctions* functions)
{
    s_DisplaySizes = functions != nullptr ? functions : &kPlayerDisplaySizes;
}

// Display 0, a negative index and an index beyond the list take the screen size. With two
// displays, 1 is looked up in the list while 2 and -1 are not.
Vector2f GetRenderingDisplaySize(int32_t display)
{
    if (display > 0 && display < s_DisplaySizes->displayCount())
        return s_DisplaySizes->displaySize(display);
    return s_DisplaySizes->screenSize();
}

// Places a root screen-space canvas, then passes the call down. The size is stored in canvas units
// and the transform scale turns it back: 1920 pixels at scale factor 2 become a width of 960
// scaled by 2.
void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    RectTransform* rt = GetRectTransform();
    if (m_ParentCanvas == nullptr && m_RenderMode != kRenderModeWorldSpace && rt != nullptr)
    {
        if (m_RenderMode == kRenderModeScreenSpaceOverlay)
        {
            const Vector3f world = rt->GetPosition();
            if (std::fabs(world.z) > 0.0001f && rt->GetParent() != nullptr)
                rt->SetLocalPositionNoQueue(rt->GetParent()->InverseTransformPoint(Vector3f(world.x, world.y, 0.0f)), 0);
        }
        // With both anchors at one point the size delta is the full size, and the central pivot
        // makes the position the middle of the canvas.
        rt->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rt->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rt->SetPivot(Vector2f(0.5f, 0.5f));

        // The effective mode can differ from m_RenderMode: a camera canvas without a camera is
        // placed on its display. The camera branch relies on this, as it uses the camera without a
        // null check.
        const int32_t mode = GetRenderMode();
        const float s = m_ScaleFactor;
        float w = 0.0f;
        float h = 0.0f;
        float k = 1.0f;
        if (mode == kRenderModeScreenSpaceCamera)
        {
            Camera* camera = GetWorldCamera();
            const Rectf r = camera->ComputePixelRect(true);
            w = r.width;
            h = r.height;
            // A view of height 0 keeps k at 1, which avoids a division by zero and leaves the
            // scale factor as the world scale.
            if (std::fabs(h) > 0.0f)
            {
                // k is the world size of one pixel. An orthographic size of 5 is half the view
                // height, so over 600 pixels it gives 10 / 600.
                if (camera->GetOrthographic())
                    k = 2.0f * camera->GetOrthographicSize() / h;
                else
                {
                    // Half the field of view in radians. For 60 degrees at plane distance 100 the
                    // view is 2 * 100 * tan(30 degrees), about 115.47 units high, so 600 pixels
                    // give about 0.192 per pixel.
                    const float angle = camera->GetFieldOfView() * 0.5f / 360.0f * 2.0f * kPi;
                    k = float(2.0 * double(m_PlaneDistance) * std::tan(double(angle))) / h;
                }
            }
        }
        else
        {
            const Vector2f size = GetRenderingDisplaySize(int32_t(m_TargetDisplay));
            w = size.x;
            h = size.y;
        }
        rt->SetSizeDelta(Vector2f(w / s, h / s));

        const float worldScale = k * s;
        if (mode == kRenderModeScreenSpaceCamera)
        {
            const Vector3f local = rt->GetLocalScale();
            if (!(local.x == worldScale && local.y == worldScale && local.z == worldScale))
                rt->SetLocalScaleNoQueue(Vector3f(worldScale, worldScale, worldScale), 0);
            if (alignWithCamera)
                AlignWithCamera();
        }
        else
        {
            const Vector3f centre(w * 0.5f, h * 0.5f, 0.0f);
            Vector2f anchored = rt->GetAnchoredPosition();
            const Vector3f compared = rt->GetParent() != nullptr ? rt->GetParent()->InverseTransformPoint(centre) : centre;
            const float dx = anchored.x - compared.x;
            const float dy = anchored.y - compared.y;
            // The distance is compared squared, so an offset of up to 1e-4 is left alone.
            if (dx * dx + dy * dy > 1e-8f)
            {
                anchored = rt->GetAnchoredPosition();
                rt->SetAnchoredPosition(Vector2f(w * 0.5f, h * 0.5f));
            }
            Matrix3x3f scale;
            scale.SetIdentity();
            scale.Get(0, 0) = worldScale;
            scale.Get(1, 1) = worldScale;
            scale.Get(2, 2) = worldScale;
            // The identity rotation takes out whatever rotation the canvas or its parents had, so
            // an overlay canvas faces the screen squarely.
            Transform::SetWorldPose(rt->GetTransformHierarchyRef(), centre, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), scale);
        }
        // Changes made through the NoQueue setters are queued together here.
        rt->QueueChanges();
    }
    // Nested canvases have a parent canvas, so the placement block is skipped for them and the
    // call just goes further down.
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateCanvasRectTransform(true);
}

void Canvas::AlignWithCamera()
{
    if (GetRenderMode() != kRenderModeScreenSpaceCamera || !IsRootCanvas())
        return;
    RectTransform* rt = GetRectTransform();
    Camera* camera = GetWorldCamera();
    if (rt == nullptr || camera == nullptr)
        return;
    GameObject* cameraObject = camera->GetGameObjectPtr();
    Transform* ct = cameraObject != nullptr ? cameraObject->GetTransform() : nullptr;
    if (ct == nullptr || Transform::IsChildOf(ct, rt))
        return; // a canvas never moves the camera it carries
    const Quaternionf cameraRotation = ct->GetRotation();
    // The canvas sits on the camera's forward axis. A camera at (1, 2, 3) turned to face +x with
    // plane distance 100 gives (101, 2, 3).
    const Vector3f target = ct->GetPosition() + RotateVectorByQuat(cameraRotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    const Vector3f current = rt->GetPosition();
    const Vector3f delta = target - current;
    bool moved = false;
    // Moves of up to 1e-5 units are ignored, so rounding in the target does not count as a change.
    if (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > 1e-5f * 1e-5f)
    {
        rt->SetPositionNoQueue(target);
        moved = true;
    }
    const Quaternionf rotation = rt->GetRotation();
    // Rotation is compared exactly, so any differing component copies the camera's rotation.
    if (rotation.x != cameraRotation.x || rotation.y != cameraRotation.y || rotation.z != cameraRotation.z || rotation.w != cameraRotation.w)
    {
        rt->SetRotationNoQueue(cameraRotation);
        rt->QueueChanges();
        rt->SyncAnchoredPosition(false);
    }
    else
    {
        rt->QueueChanges();
        // The anchored position needs syncing only after a move here; the branch above syncs it in
        // any case.
        if (moved)
            rt->SyncAnchoredPosition(false);
    }
}

// In camera mode a nested canvas reports the view of its root's camera. Otherwise the rectangle
// starts at 0, 0 and has the display's size in pixels, not divided by the scale factor.
Rectf Canvas::GetPixelRect() const
{
    if (GetRenderMode() == kRenderModeScreenSpaceCamera)
    {
        const Canvas* root = GetRootCanvas();
        if (Camera* camera = root->GetWorldCamera())
            return camera->ComputePixelRect(true);
    }
    const Vector2f size = GetRenderingDisplaySize(int32_t(m_TargetDisplay));
    return Rectf{0.0f, 0.0f, size.x, size.y};
}

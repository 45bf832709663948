/*
 * Keeps the stack of nested GUI clips for one event at a time and converts points and rectangles
 * between clip, GUI and window space. BeginOnGUI saves the event's absolute mouse positions and
 * resets the state; each successful change to the stack or a matrix then ends in Apply, which
 * derives the combined matrix, visible rectangle and enabled flag and rewrites the event's mouse
 * data. Clip records hold rectangles in the space before the GUI matrix, already cut to their
 * parent, so the top record alone is enough for a conversion. EndOnGUI puts the absolute mouse
 * data back.
 */
#include "Modules/IMGUI/GUIClipState.h"

#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by all instances. While it is null, Apply skips the repaint call.
GUIClipState::RepaintSetup s_RepaintSetup = nullptr;

// Projective: the homogeneous divide, with a degenerate w mapping to the origin.
Vector2f ProjectPoint(const Matrix4x4f& m, const Vector2f& p)
{
    // The matrix is stored column by column and z is taken as 0, so the third column plays no
    // part.
    float x = m[0] * p.x + m[4] * p.y + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[13];
    float w = m[3] * p.x + m[7] * p.y + m[15];
    if (std::fabs(w) > 1e-7f)
        return Vector2f(x / w, y / w);
    return Vector2f::zero;
}

// Skips the homogeneous divide, so it is exact only for matrices whose w stays 1.
Vector2f AffinePoint(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]);
}

// Takes all four corners because a rotation can make any of them the extreme one: a 2 by 1
// rectangle turned by 90 degrees yields bounds of 1 by 2.
Rectf BoundsThrough(const Matrix4x4f& m, const Rectf& r)
{
    Vector2f corners[4] = {AffinePoint(m, Vector2f(r.x, r.y)), AffinePoint(m, Vector2f(r.GetXMax(), r.y)),
        AffinePoint(m, Vector2f(r.x, r.GetYMax())), AffinePoint(m, Vector2f(r.GetXMax(), r.GetYMax()))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector2f& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

// Length of one basis column, which is the scale along that axis whatever the rotation.
float AxisLength(const Matrix4x4f& m, int column)
{
    const float* c = &m[column * 4];
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Strict comparisons: rectangles that merely share an edge do not overlap.
bool Overlaps(const Rectf& a, const Rectf& b)
{
    return a.x < b.GetXMax() && b.x < a.GetXMax() && a.y < b.GetYMax() && b.y < a.GetYMax();
}

Rectf Enclosing(const Rectf& a, const Rectf& b)
{
    float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return Rectf(x, y, std::max(a.GetXMax(), b.GetXMax()) - x, std::max(a.GetYMax(), b.GetYMax()) - y);
}
} // namespace

// Stands in for the top record when Apply calls the repaint hook with an empty stack. Being a
// function-local static, it is built on first use and the reference stays valid.
const GUIClipRecord& GetDefaultGUIClipRecord()
{
    static const GUIClipRecord record{kGUIClipScreenRect, kGUIClipScreenRect, Vector2f(10000.0f, 10000.0f), Vector2f::zero, Vector2f::zero};
    return record;
}

void GUIClipState::SetRepaintSetup(RepaintSetup setup)
{
    s_RepaintSetup = setup;
}

GUIClipState::GUIClipState() : m_Stack(kMemDynamicArray) {}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    // The previous position is rebuilt from the delta once, here, because Apply overwrites both
    // event fields with clip-space values.
    m_AbsolutePreviousMousePosition = event.mousePosition - event.delta;
    m_CombinedMatrix = m_InverseCombinedMatrix = m_GUIMatrix = m_InverseGUIMatrix = Matrix4x4f::identity;
    m_Transform = m_InverseTransform = Matrix4x4f::identity;
    m_Stack.clear();
    m_WindowRect = kGUIClipScreenRect;
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Ignored and used events may end with clips still pushed without an error; the next
    // BeginOnGUI clears them.
    if (!m_Stack.empty() && event.type != kIgnore && event.type != kUsed)
    {
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        m_Stack.clear();
    }
    m_Scale = 1.0f;
    // Undoes Apply's rewriting: with saved positions 50 and 40 the event leaves with position 50
    // and delta 10 again.
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = m_AbsoluteMousePosition - m_AbsolutePreviousMousePosition;
}

// Drops the clips without the imbalance error, since an exception naturally skips the matching
// pops.
void GUIClipState::EndThroughException()
{
    m_Stack.clear();
}

// Cuts the new clip to its parent and moves the amount cut from the left or top into the scroll
// offset, so content keeps its place. With a parent at (10, 10, 100, 100) without scroll, pushing
// (-5, 0, 50, 20) gives left 5, which is clamped to 10 with scroll x -5; the screen rectangle
// becomes (10, 10, 45, 20).
void GUIClipState::Push(InputEvent& event, const Rectf& rect, const Vector2f& pushedScroll, const Vector2f& renderOffset, bool resetOffset)
{
    Vector2f scrollOffset = pushedScroll;
    Rectf screen = rect;
    Vector2f parentGlobalScroll = Vector2f::zero;
    Vector2f parentRenderOffset = Vector2f::zero;
    if (!m_Stack.empty())
    {
        const GUIClipRecord& parent = m_Stack.back();
        parentGlobalScroll = parent.globalScrollOffset;
        parentRenderOffset = parent.renderOffset;
        Vector2f origin = Vector2f(parent.screenRect.x, parent.screenRect.y) + parent.scrollOffset;
        float left = rect.x + origin.x, top = rect.y + origin.y;
        // Must be computed before left and top are clamped, or the clip would keep its full size
        // and shift instead of being cut.
        float right = left + rect.width, bottom = top + rect.height;
        if (left < parent.screenRect.x)
        {
            scrollOffset.x += left - parent.screenRect.x;
            left = parent.screenRect.x;
        }
        if (top < parent.screenRect.y)
        {
            scrollOffset.y += top - parent.screenRect.y;
            top = parent.screenRect.y;
        }
        // The outer max keeps the size from going negative when the clip lies wholly outside its
        // parent. It then has zero width or height, and Apply shows nothing.
        right = std::max(std::min(right, parent.screenRect.GetXMax()), left);
        bottom = std::max(std::min(bottom, parent.screenRect.GetYMax()), top);
        screen = Rectf(left, top, right - left, bottom - top);
    }

    GUIClipRecord entry;
    if (!resetOffset)
    {
        entry = {screen, rect, scrollOffset, parentGlobalScroll + scrollOffset, parentRenderOffset + renderOffset};
    }
    else
    {
        // Undoes the GUI matrix's scale and translation for this clip.
        float sx = 1.0f / (m_GUIMatrix.Get(0, 0) + 1e-6f);
        // The small constant avoids a division by zero when the matrix has no scale on this axis.
        float sy = 1.0f / (m_GUIMatrix.Get(1, 1) + 1e-6f);
        // Resizes about the centre: at GUI scale 2, sx is about 0.5, so a width of 100 becomes 50
        // and x moves right by 25.
        screen.x += (1.0f - sx) * screen.width * 0.5f;
        screen.width *= sx;
        screen.y += (1.0f - sy) * screen.height * 0.5f;
        screen.height *= sy;
        // Replaces the scroll offset, including anything added by the parent cut above, with the
        // matrix translation divided by its scale.
        scrollOffset = Vector2f(sx * m_GUIMatrix.Get(0, 3), sy * m_GUIMatrix.Get(1, 3));
        entry = {screen, rect, scrollOffset, parentGlobalScroll + scrollOffset,
            Vector2f(screen.x, screen.y) + scrollOffset + renderOffset};
    }
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    // Returns before Apply, so an unmatched pop leaves the event and the derived state untouched.
    if (m_Stack.empty())
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Inverted into a local first, so that a singular matrix leaves the current matrix and its
    // inverse as a valid pair.
    Matrix4x4f inverse;
    if (!Matrix4x4f::Invert(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_GUIMatrix = matrix;
    m_InverseGUIMatrix = inverse;
    Apply(event);
}

// Stores the window rectangle and both matrices before Apply, which reads all three.
void GUIClipState::SetTransform(InputEvent& event, const Matrix4x4f& matrix, const Rectf& windowRect)
{
    m_WindowRect = windowRect;
    m_Transform = matrix;
    Matrix4x4f::Invert(matrix, m_InverseTransform);
    // Texture drawing snaps to device pixels through the same transform.
    SetGUIMatrix(m_Transform, m_InverseTransform);
    Apply(event);
}

void GUIClipState::Apply(InputEvent& event)
{
    // The GUI matrix acts on a point first and the window transform second. The conversions below
    // rely on the same order.
    MultiplyMatrices4x4Scalar(m_Transform, m_GUIMatrix, m_CombinedMatrix);
    Matrix4x4f::Invert(m_CombinedMatrix, m_InverseCombinedMatrix);
    // Averages the x and y scales, so scales of 2 and 4 give 3.
    m_Scale = (AxisLength(m_CombinedMatrix, 0) + AxisLength(m_CombinedMatrix, 1)) * 0.5f;

    Rectf bounds = BoundsThrough(m_InverseCombinedMatrix, m_WindowRect);
    if (m_Stack.empty())
    {
        m_VisibleRect = bounds;
    }
    else
    {
        const GUIClipRecord& top = m_Stack.back();
        // Covers clips cut down to nothing, for which the subtraction below could give negative
        // sizes.
        if (top.screenRect.width <= 1e-5f || top.screenRect.height <= 1e-5f || bounds.width <= 1e-5f || bounds.height <= 1e-5f)
        {
            m_VisibleRect = Rectf(0, 0, 0, 0);
        }
        else
        {
            // Moves the window bounds into the clip's own coordinates and intersects them with the
            // clip. For screen (10, 10, 100, 50), scroll (0, -20) and bounds (0, 0, 200, 200), y0
            // is 10, the top edge is 20 and the bottom is 70, so a height of 50 is visible.
            float x0 = bounds.x - (top.scrollOffset.x + top.screenRect.x);
            float y0 = bounds.y - (top.scrollOffset.y + top.screenRect.y);
            float left = std::max(x0, -top.scrollOffset.x);
            float topEdge = std::max(y0, -top.scrollOffset.y);
            float right = std::min(x0 + bounds.width, top.screenRect.width - top.scrollOffset.x);
            float bottom = std::min(y0 + bounds.height, top.screenRect.height - top.scrollOffset.y);
            m_VisibleRect = Rectf(left, topEdge, right - left, bottom - topEdge);
        }
    }

    // Starts from the saved absolute position rather than the event's current one, so repeated
    // calls do not pile up offsets.
    event.mousePosition = Clip(AffinePoint(m_InverseTransform, m_AbsoluteMousePosition));
    // Left without the clip offset, because the screen rectangles it is tested against lie in this
    // same space.
    Vector2f inner = ProjectPoint(m_InverseCombinedMatrix, m_AbsoluteMousePosition);
    if (!m_Stack.empty())
        m_Enabled = m_Stack.back().screenRect.Contains(inner.x, inner.y) ? 1 : 0;
    else
    {
        // Without a clip, the screen rectangle widens the accepted area only if the visible one
        // overlaps it.
        Rectf area = Overlaps(m_VisibleRect, kGUIClipScreenRect) ? Enclosing(m_VisibleRect, kGUIClipScreenRect) : m_VisibleRect;
        m_Enabled = area.Contains(inner.x, inner.y) ? 1 : 0;
    }
    if (event.type != kScrollWheel)
        event.delta = event.mousePosition - Clip(AffinePoint(m_InverseTransform, m_AbsolutePreviousMousePosition));

    // Comes last, so the hook sees finished matrices, visible rectangle and mouse data.
    if (event.type == kRepaint && s_RepaintSetup)
        s_RepaintSetup(*this, m_Stack.empty() ? GetDefaultGUIClipRecord() : m_Stack.back(), event);
}

// The rectangle as it was passed to Push, relative to the parent and uncut; GetTopmostRect gives
// the cut one.
Rectf GUIClipState::GetTopRect() const
{
    return m_Stack.empty() ? kGUIClipScreenRect : m_Stack.back().localRect;
}

Rectf GUIClipState::GetTopmostRect() const
{
    return m_Stack.empty() ? kGUIClipScreenRect : m_Stack.back().screenRect;
}

Vector2f GUIClipState::Unclip(const Vector2f& p) const
{
    // The clip offsets live in the space before the GUI matrix (Clip takes them off after the
    // inverse matrix), so they go on before the matrix: Clip(Unclip(p)) == p under any matrix.
    Vector2f local = p;
    if (!m_Stack.empty())
    {
        const GUIClipRecord& top = m_Stack.back();
        local += top.scrollOffset + Vector2f(top.screenRect.x, top.screenRect.y);
    }
    return ProjectPoint(m_GUIMatrix, local);
}

// Takes off the matrix first and the clip offset second. With an identity matrix, screen origin
// (10, 10) and scroll (0, -20), the point (30, 40) becomes (20, 50).
Vector2f GUIClipState::Clip(const Vector2f& p) const
{
    Vector2f result = ProjectPoint(m_InverseGUIMatrix, p);
    if (!m_Stack.empty())
    {
        const GUIClipRecord& top = m_Stack.back();
        result -= top.scrollOffset + Vector2f(top.screenRect.x, top.screenRect.y);
    }
    return result;
}

Vector2f GUIClipState::UnclipToWindow(const Vector2f& p) const
{
    return AffinePoint(m_Transform, Unclip(p));
}

Vector2f GUIClipState::ClipToWindow(const Vector2f& p) const
{
    return AffinePoint(m_InverseTransform, Clip(p));
}

namespace
{
// Converts just two opposite corners, which is exact for scaling and translation. Under a rotation
// the result is the span between those corners, not a bounding box, and a mirrored axis gives a
// negative size.
template<class Convert>
Rectf ConvertCorners(const Rectf& r, Convert convert)
{
    Vector2f a = convert(Vector2f(r.x, r.y));
    Vector2f b = convert(Vector2f(r.GetXMax(), r.GetYMax()));
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}
} // namespace

// The rectangle overloads go through the point overloads, so the order of matrix and offset is
// decided in one place.
Rectf GUIClipState::Unclip(const Rectf& r) const
{
    return ConvertCorners(r, [this](const Vector2f& p) { return Unclip(p); });
}

Rectf GUIClipState::Clip(const Rectf& r) const
{
    return ConvertCorners(r, [this](const Vector2f& p) { return Clip(p); });
}

Rectf GUIClipState::UnclipToWindow(const Rectf& r) const
{
    return ConvertCorners(r, [this](const Vector2f& p) { return UnclipToWindow(p); });
}

Rectf GUIClipState::ClipToWindow(const Rectf& r) const
{
    return ConvertCorners(r, [this](const Vector2f& p) { return ClipToWindow(p); });
}

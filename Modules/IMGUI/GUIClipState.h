// The stack of nested GUI clipping rectangles with the GUI matrix and the outer transform: maps
// the current event's mouse position into the innermost clip's coordinates and tells drawing
// which part of the clip is visible.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct InputEvent;

struct GUIClipRecord
{
    Rectf screenRect;   // absolute, clipped to the parent
    Rectf localRect;    // as pushed
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

// Used whenever the stack is empty, so that anything drawn outside a clip is still visible.
inline constexpr Rectf kGUIClipScreenRect{-10000.0f, -10000.0f, 40000.0f, 40000.0f};

class GUIClipState
{
public:
    GUIClipState();

    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    void EndThroughException();

    void Push(InputEvent& event, const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    void Apply(InputEvent& event);
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    void SetTransform(InputEvent& event, const Matrix4x4f& matrix, const Rectf& windowRect);

    const Matrix4x4f& GetMatrix() const { return m_GUIMatrix; }
    const Matrix4x4f& GetTransform() const { return m_Transform; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool GetEnabled() const { return m_Enabled != 0; }
    int GetCount() const { return static_cast<int>(m_Stack.size()); }
    float GetScale() const { return m_Scale; }
    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;

    Vector2f Unclip(const Vector2f& p) const;
    Vector2f Clip(const Vector2f& p) const;
    Vector2f UnclipToWindow(const Vector2f& p) const;
    Vector2f ClipToWindow(const Vector2f& p) const;
    Rectf Unclip(const Rectf& r) const;
    Rectf Clip(const Rectf& r) const;
    Rectf UnclipToWindow(const Rectf& r) const;
    Rectf ClipToWindow(const Rectf& r) const;

    // Called for kRepaint events after the clip changed, to set the device's projection and the
    // drawing code's clip rectangle; none installed means nothing is drawn yet.
    using RepaintSetup = void (*)(const GUIClipState& state, const GUIClipRecord& top, const InputEvent& event);
    static void SetRepaintSetup(RepaintSetup setup);

    const Matrix4x4f& GetCombinedMatrix() const { return m_CombinedMatrix; }

private:
    dynamic_array<GUIClipRecord> m_Stack;
    float m_Scale = 1.0f;
    Matrix4x4f m_GUIMatrix = Matrix4x4f::identity;
    Matrix4x4f m_InverseGUIMatrix = Matrix4x4f::identity;
    Matrix4x4f m_CombinedMatrix = Matrix4x4f::identity;
    Matrix4x4f m_InverseCombinedMatrix = Matrix4x4f::identity;
    Vector2f m_AbsoluteMousePosition = Vector2f::zero;
    Vector2f m_AbsolutePreviousMousePosition = Vector2f::zero;
    Rectf m_VisibleRect{0, 0, 0, 0};
    Rectf m_WindowRect{0, 0, 0, 0};
    Matrix4x4f m_Transform = Matrix4x4f::identity;
    Matrix4x4f m_InverseTransform = Matrix4x4f::identity;
    int32_t m_Enabled = 0;
};

// The default record of an empty stack.
const GUIClipRecord& GetDefaultGUIClipRecord();

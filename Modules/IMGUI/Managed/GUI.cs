// The immediate-mode controls with explicit rects, the GUI's colours and flags, and the skin.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public class GUI
    {
        static GUISkin s_Skin;
        public delegate void WindowFunction(int id);

        public static GUISkin skin
        {
            get { return s_Skin; }
            set { DoSetSkin(value); }
        }

        internal static void DoSetSkin(GUISkin newSkin)
        {
            if (ReferenceEquals(newSkin, null))
                newSkin = GUIUtility.GetDefaultSkin();
            s_Skin = newSkin;
            if (!ReferenceEquals(newSkin, null))
                newSkin.MakeCurrent();
        }

        static GUIStyle Or(GUIStyle style, GUIStyle fallback) { return ReferenceEquals(style, null) ? fallback : style; }
        static GUISkin CurrentSkin() { if (ReferenceEquals(s_Skin, null)) DoSetSkin(null); return s_Skin; }
        internal static GUIStyle LabelStyle() { GUISkin s = CurrentSkin(); return ReferenceEquals(s, null) ? GUIStyle.none : s.label; }
        internal static GUIStyle BoxStyle() { GUISkin s = CurrentSkin(); return ReferenceEquals(s, null) ? GUIStyle.none : s.box; }
        internal static GUIStyle ButtonStyle() { GUISkin s = CurrentSkin(); return ReferenceEquals(s, null) ? GUIStyle.none : s.button; }
        internal static GUIStyle ToggleStyle() { GUISkin s = CurrentSkin(); return ReferenceEquals(s, null) ? GUIStyle.none : s.toggle; }

        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public static Color backgroundColor { get { Color c; INTERNAL_get_backgroundColor(out c); return c; } set { INTERNAL_set_backgroundColor(ref value); } }
        public static Color contentColor { get { Color c; INTERNAL_get_contentColor(out c); return c; } set { INTERNAL_set_contentColor(ref value); } }
        public static string tooltip { get { string t = Internal_GetTooltip(); return t ?? ""; } set { Internal_SetTooltip(value); } }

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), LabelStyle()); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, LabelStyle()); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, Or(style, GUIStyle.none).m_Ptr); }

        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), BoxStyle()); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, BoxStyle()); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(1083816498, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                Or(style, GUIStyle.none).Draw(position, content, id);
        }

        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), ButtonStyle()); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, ButtonStyle()); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, Or(style, GUIStyle.none).m_Ptr); }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), ToggleStyle()); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, ToggleStyle()); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(-1784436876, FocusType.Passive, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, Or(style, GUIStyle.none).m_Ptr);
        }

        public static void BeginGroup(Rect position) { GUIClip.Push(position, new Vector2(), new Vector2(), false); }
        public static void EndGroup() { GUIClip.Pop(); }

        internal static GUIStyle WindowStyle() { GUISkin s = CurrentSkin(); return ReferenceEquals(s, null) ? GUIStyle.none : s.window; }

        // Windows are declared on every event; the engine keeps them between events, orders them
        // and calls their functions (CallWindowDelegate) inside their own clip.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text) { return Window(id, clientRect, func, GUIContent.Temp(text), WindowStyle()); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content) { return Window(id, clientRect, func, content, WindowStyle()); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style) { return Window(id, clientRect, func, GUIContent.Temp(text), style); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, title, style, CurrentSkin(), true);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text) { return ModalWindow(id, clientRect, func, GUIContent.Temp(text), WindowStyle()); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect value;
            INTERNAL_CALL_Internal_DoModalWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, CopyTitle(content), Or(style, GUIStyle.none), CurrentSkin(), out value);
            return value;
        }
        internal static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            Rect value;
            INTERNAL_CALL_Internal_DoWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, CopyTitle(title), Or(style, GUIStyle.none), skin, forceRectOnLayout, out value);
            return value;
        }
        // A null title shows nothing rather than warning on every event.
        static GUIContent CopyTitle(GUIContent title) { return ReferenceEquals(title, null) ? GUIContent.none : title; }

        public static void DragWindow() { Rect all = new Rect(); all.width = 10000; all.height = 10000; DragWindow(all); }
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }

        // Runs a window's function; the engine calls it for each window it draws.
        internal static void CallWindowDelegate(WindowFunction func, int id, int instanceID, GUISkin _skin, int forceRect, float width, float height, GUIStyle style)
        {
            GUISkin saved = s_Skin;
            if (!ReferenceEquals(_skin, null))
                DoSetSkin(_skin);
            object groups = GUILayoutUtility.BeginWindow(width, height);
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                GUILayoutUtility.EndWindow(groups);
                DoSetSkin(saved);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DoWindow(int id, int instanceID, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRect, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DoModalWindow(int id, int instanceID, ref Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style, GUISkin skin, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndWindows();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material roundedRectMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);
    }

    // Passive and native controls never take keyboard focus.
    public enum FocusType { Passive = 0, Keyboard = 1, Native = 2 }
}

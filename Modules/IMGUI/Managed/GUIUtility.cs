// Control ids, the hot and keyboard controls, and the brackets the engine runs around each
// script's OnGUI (BeginGUI, EndGUI and the exception handlers).
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed class ExitGUIException : Exception {}

    public class GUIUtility
    {
        internal static int s_SkinMode;
        // The behaviour whose OnGUI runs; windows hand it back to their functions.
        internal static int s_OriginalID;
        internal static int s_OriginalDragSource;

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(int hint, FocusType focus) { return Internal_GetControlID(hint, focus); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position); }

        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        public static int keyboardControl { get { return Internal_GetKeyboardControl(); } set { Internal_SetKeyboardControl(value); } }
        public static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }

        public static void ExitGUI() { throw new ExitGUIException(); }

        internal static GUISkin GetDefaultSkin()
        {
            GUISkin skin = Internal_GetDefaultSkin(s_SkinMode);
            if (ReferenceEquals(skin, null))
                skin = s_GeneratedSkin ?? (s_GeneratedSkin = GUISkin.MakeGeneratedSkin());
            return skin;
        }
        static GUISkin s_GeneratedSkin;

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            GUI.skin = null;
            if (useGUILayout != 0)
                GUILayoutUtility.Begin(instanceID);
            GUI.changed = false;
        }

        internal static void EndGUI(int layoutType)
        {
            if (layoutType != 0)
                GUILayoutUtility.End();
        }

        // True when the exception was the GUI's own way out (ExitGUI): nothing is logged then.
        internal static bool EndGUIFromException(Exception exception)
        {
            GUILayoutUtility.Reset();
            return IsExitGUIException(exception);
        }

        internal static bool EndContainerGUIFromException(Exception exception)
        {
            return IsExitGUIException(exception);
        }

        static bool IsExitGUIException(Exception exception)
        {
            while (exception is System.Reflection.TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }

        internal static bool ProcessEvent(int instanceID, IntPtr nativeEventPtr) { return false; }
        internal static void TakeCapture() {}
        internal static void RemoveCapture() {}

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetControlID(int hint, FocusType focus);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetKeyboardControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetKeyboardControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetChanged();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetChanged(bool changed);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        // Containers: the controls between a begin and the end take their ids from the container.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void BeginContainerFromOwner(ScriptableObject owner);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void BeginContainer(ObjectGUIState objectGUIState);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndContainer();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ExitGUI();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GUISkin Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GUISkin Internal_GetBuiltinSkin(int skin);
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetGUIDepth();
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int CheckForTabEvent(Event evt);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetKeyboardControlToFirstControlId();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetKeyboardControlToLastControlId();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasFocusableControls();
    }

    // The clip stack as scripts see it.
    public sealed class GUIClip
    {
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Internal_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        public static void Pop() { Internal_Pop(); }
        public static Rect GetTopRect() { Rect r; INTERNAL_CALL_GetTopRect(out r); return r; }
        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        public static Rect visibleRect { get { Rect r; INTERNAL_get_visibleRect(out r); return r; } }
        public static Rect topmostRect { get { Rect r; INTERNAL_get_topmostRect(out r); return r; } }
        public static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        public static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        public static Vector2 UnclipToWindow(Vector2 pos) { INTERNAL_CALL_UnclipToWindow_Vector2(ref pos); return pos; }
        public static Rect UnclipToWindow(Rect rect) { INTERNAL_CALL_UnclipToWindow_Rect(ref rect); return rect; }
        public static Vector2 ClipToWindow(Vector2 pos) { INTERNAL_CALL_ClipToWindow_Vector2(ref pos); return pos; }
        public static Rect ClipToWindow(Rect rect) { INTERNAL_CALL_ClipToWindow_Rect(ref rect); return rect; }
        public static Matrix4x4 GetMatrix() { Matrix4x4 m; INTERNAL_CALL_GetMatrix(out m); return m; }
        public static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        public static Matrix4x4 GetTransform() { Matrix4x4 m; INTERNAL_CALL_GetTransform(out m); return m; }
        public static void SetTransform(Matrix4x4 objectTransform, Rect clipRect) { INTERNAL_CALL_SetTransform(ref objectTransform, ref clipRect); }
        public static Vector2 GetAbsoluteMousePosition() { Vector2 v; Internal_GetAbsoluteMousePosition(out v); return v; }
        public static int Count { get { return Internal_GetCount(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTopRect(out Rect value);
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_UnclipToWindow_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_UnclipToWindow_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClipToWindow_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClipToWindow_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reapply();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTransform(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTransform(ref Matrix4x4 objectTransform, ref Rect clipRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetAbsoluteMousePosition(out Vector2 value);
    }

    // Which displays a script's OnGUI draws on (a bit per display).
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1) { displayMask = (1 << displayIndex) | (1 << displayIndex1); }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            for (int i = 0; i < displayIndexList.Length; i++)
                displayMask |= 1 << displayIndexList[i];
        }

        // The mask of the named method's attribute; -1 when it has none.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            System.Reflection.MethodInfo method = klass.GetMethod(methodName,
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic);
            if (method != null)
            {
                object[] attributes = method.GetCustomAttributes(true);
                for (int i = 0; i < attributes.Length; i++)
                    if (attributes[i] is GUITargetAttribute)
                        return ((GUITargetAttribute)attributes[i]).displayMask;
            }
            return -1;
        }
    }

    public sealed class GUISettings
    {
        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }
}

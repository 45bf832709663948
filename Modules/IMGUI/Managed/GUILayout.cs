// Automatic layout: controls placed one after another in vertical or horizontal groups, each as
// large as its style measures it (a vertical group's children stretch to the group's width when
// their style stretches). The placement depends only on the calls, so every event of a frame
// places the controls alike and no separate layout record is kept.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public class GUILayoutUtility
    {
        sealed class Group
        {
            public Rect rect;
            public bool horizontal;
            public float cursor;
            public float extent;
            public bool isArea;
        }

        static readonly List<Group> s_Groups = new List<Group>();

        static Group Top { get { return s_Groups[s_Groups.Count - 1]; } }

        internal static void Begin(int instanceID)
        {
            Reset();
            Group root = new Group();
            // Outside any clip the visible rect is the whole screen.
            root.rect = GUIClip.visibleRect;
            s_Groups.Add(root);
        }

        internal static void End()
        {
            if (s_Groups.Count > 1)
                Debug.LogError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
            Reset();
        }

        internal static void Reset() { s_Groups.Clear(); }

        // A window's function lays out inside the window's own clip, then the caller's groups
        // come back.
        internal static object BeginWindow(float width, float height)
        {
            List<Group> saved = new List<Group>(s_Groups);
            s_Groups.Clear();
            Group root = new Group();
            root.rect.width = width;
            root.rect.height = height;
            s_Groups.Add(root);
            return saved;
        }

        internal static void EndWindow(object saved)
        {
            s_Groups.Clear();
            List<Group> groups = saved as List<Group>;
            if (groups != null)
                s_Groups.AddRange(groups);
        }

        internal static Rect GetWindowRect(int windowID) { Rect value; INTERNAL_CALL_Internal_GetWindowRect(windowID, out value); return value; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds() { Rect value; INTERNAL_CALL_GetWindowsBounds(out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect value);

        static void EnsureRoot()
        {
            if (s_Groups.Count == 0)
                Begin(0);
        }

        // The rect of the next control of the current group.
        public static Rect GetRect(GUIContent content, GUIStyle style)
        {
            EnsureRoot();
            Vector2 size = style.CalcSize(content);
            Group g = Top;
            Rect r = new Rect();
            if (g.horizontal)
            {
                r.x = g.rect.x + g.cursor;
                r.y = g.rect.y;
                r.width = size.x;
                r.height = size.y;
                g.cursor += size.x + 4;
                g.extent = Math.Max(g.extent, size.y);
            }
            else
            {
                r.x = g.rect.x;
                r.y = g.rect.y + g.cursor;
                r.width = style.stretchWidth && g.rect.width > 0 ? g.rect.width : size.x;
                r.height = size.y;
                g.cursor += size.y + 4;
                g.extent = Math.Max(g.extent, r.width);
            }
            return r;
        }

        public static Rect GetRect(float width, float height)
        {
            EnsureRoot();
            GUIContent empty = GUIContent.none;
            GUIStyle fixedSize = new GUIStyle();
            fixedSize.fixedWidth = width;
            fixedSize.fixedHeight = height;
            fixedSize.stretchWidth = false;
            return GetRect(empty, fixedSize);
        }

        internal static void BeginGroup(bool horizontal, Rect? area)
        {
            EnsureRoot();
            Group parent = Top;
            Group g = new Group();
            g.horizontal = horizontal;
            if (area.HasValue)
            {
                g.rect = area.Value;
                g.isArea = true;
            }
            else
            {
                g.rect.x = parent.horizontal ? parent.rect.x + parent.cursor : parent.rect.x;
                g.rect.y = parent.horizontal ? parent.rect.y : parent.rect.y + parent.cursor;
                g.rect.width = parent.horizontal ? 0 : parent.rect.width;
                g.rect.height = parent.horizontal ? parent.rect.height : 0;
            }
            s_Groups.Add(g);
        }

        internal static void EndGroup(bool horizontal)
        {
            if (s_Groups.Count < 2 || Top.horizontal != horizontal)
            {
                Debug.LogError("GUILayout: Mismatched LayoutGroup." + (Event.current != null ? Event.current.type.ToString() : ""));
                return;
            }
            Group g = Top;
            s_Groups.RemoveAt(s_Groups.Count - 1);
            if (g.isArea)
                return;
            Group parent = Top;
            float along = g.cursor > 0 ? g.cursor - 4 : 0;
            if (parent.horizontal)
            {
                parent.cursor += (horizontal ? along : g.extent) + 4;
                parent.extent = Math.Max(parent.extent, horizontal ? g.extent : along);
            }
            else
            {
                parent.cursor += (horizontal ? g.extent : along) + 4;
            }
        }

        internal static void Space(float pixels)
        {
            EnsureRoot();
            Top.cursor += pixels;
        }

    }

    public class GUILayout
    {
        public static void Label(string text) { Label(GUIContent.Temp(text), GUI.LabelStyle()); }
        public static void Label(GUIContent content) { Label(content, GUI.LabelStyle()); }
        public static void Label(string text, GUIStyle style) { Label(GUIContent.Temp(text), style); }
        public static void Label(GUIContent content, GUIStyle style) { GUI.Label(GUILayoutUtility.GetRect(content, style), content, style); }

        public static void Box(string text) { Box(GUIContent.Temp(text), GUI.BoxStyle()); }
        public static void Box(GUIContent content, GUIStyle style) { GUI.Box(GUILayoutUtility.GetRect(content, style), content, style); }

        public static bool Button(string text) { return Button(GUIContent.Temp(text), GUI.ButtonStyle()); }
        public static bool Button(GUIContent content) { return Button(content, GUI.ButtonStyle()); }
        public static bool Button(string text, GUIStyle style) { return Button(GUIContent.Temp(text), style); }
        public static bool Button(GUIContent content, GUIStyle style) { return GUI.Button(GUILayoutUtility.GetRect(content, style), content, style); }

        public static bool Toggle(bool value, string text)
        {
            GUIContent content = GUIContent.Temp(text);
            return GUI.Toggle(GUILayoutUtility.GetRect(content, GUI.ToggleStyle()), value, content, GUI.ToggleStyle());
        }

        public static void Space(float pixels) { GUILayoutUtility.Space(pixels); }

        public static void BeginVertical() { GUILayoutUtility.BeginGroup(false, null); }
        public static void EndVertical() { GUILayoutUtility.EndGroup(false); }
        public static void BeginHorizontal() { GUILayoutUtility.BeginGroup(true, null); }
        public static void EndHorizontal() { GUILayoutUtility.EndGroup(true); }
        public static void BeginArea(Rect screenRect) { GUILayoutUtility.BeginGroup(false, screenRect); }
        public static void EndArea() { GUILayoutUtility.EndGroup(false); }
    }
}

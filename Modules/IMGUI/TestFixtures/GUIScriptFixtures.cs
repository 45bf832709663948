// What the GUI runtime tests run as scripts: a window its function lets the mouse drag, and
// buttons inside a group, a layout area with a horizontal row and a vertical column; each logs
// what it saw or what was clicked.
using KavriEngine;

namespace KavriTest.IMGUI
{
    public class DraggedWindowGUI : MonoBehaviour
    {
        public static Rect windowRect;

        static Rect R(float x, float y, float w, float h) { return new Rect { x = x, y = y, width = w, height = h }; }

        public static void Reset() { windowRect = R(10, 10, 100, 60); }
        public static string Where() { return windowRect.x + "," + windowRect.y + " " + windowRect.width + "x" + windowRect.height; }

        void OnGUI()
        {
            windowRect = GUI.Window(3, windowRect, DoWindow, "Drag me");
        }

        void DoWindow(int id)
        {
            Event e = Event.current;
            if (e.type != EventType.Layout)
                TestLog.Add("window " + id + " " + e.type + " at " + e.mousePosition.x + "," + e.mousePosition.y);
            GUI.DragWindow();
        }
    }

    public class GroupedControlsGUI : MonoBehaviour
    {
        static Rect R(float x, float y, float w, float h) { return new Rect { x = x, y = y, width = w, height = h }; }

        static void Clicked(bool clicked, string name)
        {
            if (clicked)
                TestLog.Add("clicked " + name);
        }

        // The rect a layout control got, logged once per mouse press so the test sees where it went.
        static Rect Placed(string name, Rect rect)
        {
            if (Event.current.type == EventType.MouseDown)
                TestLog.Add(name + " at " + rect.x + "," + rect.y + " " + rect.width + "x" + rect.height);
            return rect;
        }

        void OnGUI()
        {
            GUI.BeginGroup(R(100, 50, 200, 100));
            Clicked(GUI.Button(R(10, 10, 50, 20), "In group"), "in group");
            GUI.EndGroup();

            GUILayout.BeginArea(R(0, 200, 300, 100));
            GUILayout.BeginHorizontal();
            Clicked(GUI.Button(Placed("left", GUILayoutUtility.GetRect(60, 20)), "Left"), "left");
            Clicked(GUI.Button(Placed("right", GUILayoutUtility.GetRect(60, 20)), "Right"), "right");
            GUILayout.EndHorizontal();
            GUILayout.BeginVertical();
            Clicked(GUI.Button(Placed("top", GUILayoutUtility.GetRect(60, 20)), "Top"), "top");
            Clicked(GUI.Button(Placed("bottom", GUILayoutUtility.GetRect(60, 20)), "Bottom"), "bottom");
            GUILayout.EndVertical();
            GUILayout.EndArea();
        }
    }
}

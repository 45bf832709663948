// A set of styles for the controls. Without a built-in skin among the game's resources the GUI
// makes its own at first use: box, button and label over generated nine-slice backgrounds.
using System;

namespace KavriEngine
{
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_window;

        internal static GUISkin current;

        public Font font { get { return m_Font; } set { m_Font = value; if (ReferenceEquals(current, this)) GUIStyle.SetDefaultFont(value); } }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }

        internal void MakeCurrent()
        {
            current = this;
            if (ReferenceEquals(m_box, null)) m_box = new GUIStyle();
            if (ReferenceEquals(m_button, null)) m_button = new GUIStyle();
            if (ReferenceEquals(m_toggle, null)) m_toggle = new GUIStyle();
            if (ReferenceEquals(m_label, null)) m_label = new GUIStyle();
            if (ReferenceEquals(m_window, null)) m_window = new GUIStyle();
            GUIStyle.SetDefaultFont(m_Font);
        }

        // The generated look: a 16 x 16 texture whose outer 'border' texels are the edge colour.
        static Texture2D MakeNineSlice(Color32 fill, Color32 edge, int border)
        {
            const int size = 16;
            Texture2D texture = new Texture2D(size, size, TextureFormat.RGBA32, false);
            Color32[] pixels = new Color32[size * size];
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    bool onEdge = x < border || y < border || x >= size - border || y >= size - border;
                    pixels[y * size + x] = onEdge ? edge : fill;
                }
            texture.SetPixels32(pixels);
            texture.filterMode = FilterMode.Point;
            texture.wrapMode = TextureWrapMode.Clamp;
            texture.Apply(false, false);
            return texture;
        }

        static Color32 Rgb(byte r, byte g, byte b) { Color32 c; c.r = r; c.g = g; c.b = b; c.a = 255; return c; }
        static Color White() { Color c; c.r = 1; c.g = 1; c.b = 1; c.a = 1; return c; }

        internal static GUISkin MakeGeneratedSkin()
        {
            GUISkin skin = CreateInstance(typeof(GUISkin)) as GUISkin;
            if (ReferenceEquals(skin, null))
                return null;
            skin.m_box = new GUIStyle();
            skin.m_box.name = "box";
            skin.m_box.normal.background = MakeNineSlice(Rgb(40, 48, 96), Rgb(230, 200, 60), 3);
            skin.m_box.normal.textColor = White();
            skin.m_box.SetInsets(0, 3, 3, 3, 3);
            skin.m_box.SetInsets(2, 4, 4, 4, 4);
            skin.m_box.alignment = TextAnchor.UpperCenter;

            skin.m_button = new GUIStyle();
            skin.m_button.name = "button";
            skin.m_button.normal.background = MakeNineSlice(Rgb(60, 140, 70), Rgb(20, 60, 25), 2);
            skin.m_button.hover.background = MakeNineSlice(Rgb(80, 170, 90), Rgb(20, 60, 25), 2);
            skin.m_button.active.background = MakeNineSlice(Rgb(30, 90, 40), Rgb(20, 60, 25), 2);
            skin.m_button.normal.textColor = White();
            skin.m_button.hover.textColor = White();
            skin.m_button.active.textColor = White();
            skin.m_button.SetInsets(0, 2, 2, 2, 2);
            skin.m_button.SetInsets(2, 6, 6, 3, 3);
            skin.m_button.alignment = TextAnchor.MiddleCenter;

            skin.m_toggle = new GUIStyle(skin.m_button);
            skin.m_toggle.name = "toggle";

            skin.m_label = new GUIStyle();
            skin.m_label.name = "label";
            skin.m_label.normal.textColor = White();
            skin.m_label.SetInsets(2, 2, 2, 2, 2);
            skin.m_label.wordWrap = true;

            skin.m_window = new GUIStyle(skin.m_box);
            skin.m_window.name = "window";
            return skin;
        }
    }
}

// What a control shows. The engine reads the first three fields in this order.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField] string m_Text = string.Empty;
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = string.Empty;

        static readonly GUIContent s_Text = new GUIContent();
        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) : this(text, null, string.Empty) {}
        public GUIContent(Texture image) : this(string.Empty, image, string.Empty) {}
        public GUIContent(string text, string tooltip) : this(text, null, tooltip) {}
        public GUIContent(string text, Texture image) : this(text, image, string.Empty) {}
        public GUIContent(string text, Texture image, string tooltip)
        {
            this.text = text;
            this.image = image;
            this.tooltip = tooltip;
        }
        public GUIContent(GUIContent src)
        {
            text = src.m_Text;
            image = src.m_Image;
            tooltip = src.m_Tooltip;
        }

        public string text { get { return m_Text; } set { m_Text = value ?? string.Empty; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value ?? string.Empty; } }

        // One shared content for the string overloads of the controls.
        internal static GUIContent Temp(string t)
        {
            s_Text.m_Text = t ?? string.Empty;
            s_Text.m_Image = null;
            s_Text.m_Tooltip = string.Empty;
            return s_Text;
        }

        internal static GUIContent Temp(Texture i)
        {
            s_Text.m_Text = string.Empty;
            s_Text.m_Image = i;
            s_Text.m_Tooltip = string.Empty;
            return s_Text;
        }
    }
}

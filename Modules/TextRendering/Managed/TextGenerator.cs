// Text laid out for the user interface: vertices, per-character cursor records and per-line
// records inside a rectangle, y up.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    public enum TextAnchor
    {
        UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
        MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
        LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
    }

    public enum HorizontalWrapMode { Wrap = 0, Overflow = 1 }
    public enum VerticalWrapMode { Truncate = 0, Overflow = 1 }

    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
        public float leading;
    }

    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        // The native record; cleared after it is freed, so a second Dispose frees nothing.
        internal IntPtr m_Ptr;
        readonly List<UIVertex> m_Verts = new List<UIVertex>();
        readonly List<UICharInfo> m_Characters = new List<UICharInfo>();
        readonly List<UILineInfo> m_Lines = new List<UILineInfo>();

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose(); }

        public void Dispose()
        {
            if (m_Ptr == IntPtr.Zero)
                return;
            Dispose_cpp();
            m_Ptr = IntPtr.Zero;
        }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            if (settings.font == null)
                return false;
            int error;
            Color color = settings.color;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref color, settings.fontSize, settings.scaleFactor, settings.lineSpacing,
                (int)settings.fontStyle, settings.richText, settings.resizeTextForBestFit, settings.resizeTextMinSize, settings.resizeTextMaxSize,
                (int)settings.verticalOverflow, (int)settings.horizontalOverflow, settings.updateBounds, (int)settings.textAnchor,
                settings.generationExtents.x, settings.generationExtents.y, settings.pivot.x, settings.pivot.y, settings.generateOutOfBounds,
                settings.alignByGeometry, out error);
        }

        public Rect rectExtents { get { Rect value; INTERNAL_get_rectExtents(out value); return value; } }
        public IList<UIVertex> verts { get { GetVertices(m_Verts); return m_Verts; } }
        public IList<UICharInfo> characters { get { GetCharacters(m_Characters); return m_Characters; } }
        public IList<UILineInfo> lines { get { GetLines(m_Lines); return m_Lines; } }
        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSizeUsedForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UIVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UICharInfo[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UILineInfo[] GetLinesArray();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Dispose_cpp();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rectExtents(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self, string str, Font font, ref Color color, int fontSize, float scaleFactor,
            float lineSpacing, int style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow,
            int horizontalOverflow, bool updateBounds, int anchor, float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds,
            bool alignByGeometry, out int error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLinesInternal(object lines);
    }
}

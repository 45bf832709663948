// Draws rounded rects, bordered textures and free text for looks made by scripts, without a style.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class StylePainter
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public StylePainter() { Init(); }

        public void DrawRect(Rect rect, Color color, Vector4 cornerRadiuses, Vector4 borderWidths)
        {
            INTERNAL_CALL_DrawRect_Internal(this, ref rect, ref color, ref cornerRadiuses, ref borderWidths);
        }

        // Borders left, top, right, bottom.
        public void DrawTexture(Rect rect, Texture texture, Color color, Vector4 cornerRadiuses, Vector4 borderWidths, int left, int top, int right, int bottom)
        {
            INTERNAL_CALL_DrawTexture_Internal(this, ref rect, texture, 0, ref color, ref cornerRadiuses, ref borderWidths, left, top, right, bottom);
        }

        public void DrawText(Rect rect, string text, Font font, int fontSize, FontStyle fontStyle, Color color, TextAnchor anchor, bool wordWrap, float wordWrapWidth, bool richText, TextClipping clipping)
        {
            INTERNAL_CALL_DrawText_Internal(this, ref rect, text, font, fontSize, (int)fontStyle, ref color, (int)anchor, wordWrap, wordWrapWidth, richText, (int)clipping);
        }

        public float ComputeTextWidth(string text, float wordWrapWidth, bool wordWrap, Font font, int fontSize, FontStyle fontStyle, TextAnchor anchor, bool richText)
        {
            return ComputeTextWidth_Internal(text, wordWrapWidth, wordWrap, font, fontSize, (int)fontStyle, (int)anchor, richText);
        }

        public float ComputeTextHeight(string text, float wordWrapWidth, bool wordWrap, Font font, int fontSize, FontStyle fontStyle, TextAnchor anchor, bool richText)
        {
            return ComputeTextHeight_Internal(text, wordWrapWidth, wordWrap, font, fontSize, (int)fontStyle, (int)anchor, richText);
        }

        public Vector2 GetCursorPosition(string text, Font font, int fontSize, FontStyle fontStyle, TextAnchor anchor, float wordWrapWidth, bool richText, Rect rect, int cursorPosition)
        {
            Vector2 position;
            INTERNAL_CALL_GetCursorPosition_Internal(this, text, font, fontSize, (int)fontStyle, (int)anchor, wordWrapWidth, richText, ref rect, cursorPosition, out position);
            return position;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DrawRect_Internal(StylePainter self, ref Rect rect, ref Color color, ref Vector4 cornerRadiuses, ref Vector4 borderWidths);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DrawTexture_Internal(StylePainter self, ref Rect rect, Texture texture, int scaleMode, ref Color color, ref Vector4 cornerRadiuses, ref Vector4 borderWidths, int left, int top, int right, int bottom);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DrawText_Internal(StylePainter self, ref Rect rect, string text, Font font, int fontSize, int fontStyle, ref Color color, int anchor, bool wordWrap, float wordWrapWidth, bool richText, int clipping);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float ComputeTextWidth_Internal(string text, float wordWrapWidth, bool wordWrap, Font font, int fontSize, int fontStyle, int anchor, bool richText);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float ComputeTextHeight_Internal(string text, float wordWrapWidth, bool wordWrap, Font font, int fontSize, int fontStyle, int anchor, bool richText);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCursorPosition_Internal(StylePainter self, string text, Font font, int fontSize, int fontStyle, int anchor, float wordWrapWidth, bool richText, ref Rect rect, int cursorPosition, out Vector2 position);
    }
}

// Graphics.DrawTexture: a texture drawn at once into a rectangle of GUI space (y grows downward),
// as one quad or, with any border, nine slices whose borders keep their size. The record below is
// what the engine reads; the shorter forms fill it with the whole texture, the half-grey tint the
// GUI shaders expect, no rounded corners, the GUI texture material and every pass.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Vector4 borderWidths;
        public Vector4 cornerRadiuses;
        public int pass;
        public Texture texture;
        public Material mat;
    }

    public sealed partial class Graphics
    {
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat = null, int pass = -1)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
            Material mat = null, int pass = -1)
        {
            DrawTexture(screenRect, texture, new Rect { width = 1, height = 1 }, leftBorder, rightBorder, topBorder, bottomBorder, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
            int bottomBorder, Material mat = null, int pass = -1)
        {
            Color halfGrey = new Color { r = 0.5f, g = 0.5f, b = 0.5f, a = 0.5f };
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, halfGrey, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
            int bottomBorder, Color color, Material mat = null, int pass = -1)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = ToColor32(color);
            arguments.pass = pass;
            arguments.texture = texture;
            arguments.mat = mat;
            Internal_DrawTexture(ref arguments);
        }

        // As the engine packs GUI colours: each channel clamped to 0..1 and rounded, NaN as 0.
        private static Color32 ToColor32(Color color)
        {
            return new Color32 { r = ToByte(color.r), g = ToByte(color.g), b = ToByte(color.b), a = ToByte(color.a) };
        }
        private static byte ToByte(float channel)
        {
            float c = channel > 0.0f ? Math.Min(channel, 1.0f) : 0.0f;
            return (byte)(c * 255.0f + 0.5f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawTexture(ref Internal_DrawTextureArguments arguments);
    }
}

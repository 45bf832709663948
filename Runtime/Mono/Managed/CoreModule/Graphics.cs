// Full-target copies and material draws for scripts: a null destination is the screen, a null
// source copies the screen's current picture into the destination. Texel copies between textures
// (whole, one element with every level, one level, a rectangle) and format conversions, which
// report their refusals in the log.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);

        public static void Blit(Texture source, RenderTexture dest, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit(source, dest, ref scale, ref offset);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat)
        {
            Internal_BlitMaterial(source, dest, mat, -1, true);
        }

        public static void Blit(Texture source, Material mat, int pass)
        {
            Internal_BlitMaterial(source, null, mat, pass, false);
        }

        public static void Blit(Texture source, Material mat)
        {
            Internal_BlitMaterial(source, null, mat, -1, false);
        }

        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        private static void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT)
        {
            Vector2 scale;
            scale.x = 1.0f;
            scale.y = 1.0f;
            Vector2 offset;
            offset.x = 0.0f;
            offset.y = 0.0f;
            INTERNAL_CALL_Internal_BlitMaterial(source, dest, mat, pass, setRT, ref scale, ref offset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Blit(Texture source, RenderTexture dest, ref Vector2 scale, ref Vector2 offset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass,
            bool setRT, ref Vector2 scale, ref Vector2 offset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);

        public static void CopyTexture(Texture src, Texture dst)
        {
            CopyTexture_Full(src, dst);
        }

        public static void CopyTexture(Texture src, int srcElement, Texture dst, int dstElement)
        {
            CopyTexture_Slice_AllMips(src, srcElement, dst, dstElement);
        }

        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }

        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
            Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX, dstY);
        }

        public static bool ConvertTexture(Texture src, Texture dst)
        {
            return ConvertTexture_Full(src, dst);
        }

        public static bool ConvertTexture(Texture src, int srcElement, Texture dst, int dstElement)
        {
            return ConvertTexture_Slice(src, srcElement, dst, dstElement);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Full(Texture src, Texture dst);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Slice_AllMips(Texture src, int srcElement, Texture dst, int dstElement);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Slice(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Region(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
            int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ConvertTexture_Full(Texture src, Texture dst);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ConvertTexture_Slice(Texture src, int srcElement, Texture dst, int dstElement);
    }
}

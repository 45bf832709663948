// Textures as scripts see them: sizes, 2D textures made by scripts with their CPU pixels, and
// atlases, both of textures (PackTextures) and of bare sizes (GenerateAtlas). Pixel calls on a
// texture that is not readable raise on the native side before they touch it.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    public enum TextureFormat
    {
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        RGB565 = 7,
        R16 = 9,
        DXT1 = 10,
        DXT5 = 12,
        RGBA4444 = 13,
        BGRA32 = 14,
        RHalf = 15,
        RGHalf = 16,
        RGBAHalf = 17,
        RFloat = 18,
        RGFloat = 19,
        RGBAFloat = 20,
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Texture : Object
    {
        protected Texture() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(Texture t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(Texture t);

        public virtual int width
        {
            get { return Internal_GetWidth(this); }
            set { throw new Exception("not implemented"); }
        }
        public virtual int height
        {
            get { return Internal_GetHeight(this); }
            set { throw new Exception("not implemented"); }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Texture2D : Texture
    {
        public Texture2D(int width, int height) : this(width, height, TextureFormat.RGBA32, true, false) {}
        public Texture2D(int width, int height, TextureFormat format, bool mipmap) : this(width, height, format, mipmap, false) {}
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Create(Texture2D mono, int width, int height, TextureFormat format, bool mipmap, bool linear,
            IntPtr nativeTex);

        public extern TextureFormat format
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int mipmapCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        public void SetPixels32(Color32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetAllPixels32(Color32[] colors, int miplevel);

        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);

        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        // Packs the textures into this one, which grows up to the maximum size; one rectangle per
        // texture in 0..1 atlas coordinates (empty for a null or unreadable one), or null on failure.
        public Rect[] PackTextures(Texture2D[] textures, int padding) { return PackTextures(textures, padding, 2048, false); }
        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize)
        {
            return PackTextures(textures, padding, maximumAtlasSize, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize, bool makeNoLongerReadable);

        // Places the sizes, in pixels, into one square atlas of atlasSize; on success results holds
        // one rectangle per size, otherwise (also for a negative or non-finite size) it is left as
        // it was and the result is false.
        public static bool GenerateAtlas(Vector2[] sizes, int padding, int atlasSize, List<Rect> results)
        {
            if (sizes == null)
                throw new ArgumentNullException("sizes");
            if (results == null)
                throw new ArgumentNullException("results");
            return GenerateAtlasInternal(sizes, padding, atlasSize, results);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GenerateAtlasInternal(Vector2[] sizes, int padding, int atlasSize, object resultList);
    }
}

// Scripts' PNG, JPEG and EXR encoding of textures and PNG or JPEG loading into them. The texture
// arguments are engine objects until the texture classes have their scripting side; the native
// calls refuse anything but a 2D texture with the null-object exception.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public static class ImageConversion
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToPNG(Object tex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToJPG(Object tex, int quality);

        public static byte[] EncodeToJPG(Object tex)
        {
            return EncodeToJPG(tex, 75);
        }

        // flags: 1 stores 32-bit floats (else halves); 2 ZIP, 4 RLE, 8 PIZ compression.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToEXR(Object tex, int flags);

        public static byte[] EncodeToEXR(Object tex)
        {
            return EncodeToEXR(tex, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool LoadImage(Object tex, byte[] data, bool markNonReadable);

        public static bool LoadImage(Object tex, byte[] data)
        {
            return LoadImage(tex, data, false);
        }
    }
}

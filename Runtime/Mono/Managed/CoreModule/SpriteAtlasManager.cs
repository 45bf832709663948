// Late binding of sprite atlases: the engine asks scripts to supply an atlas by its tag, and the
// scripts hand it back through Register (also from inside the request).
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.D2U
{
    [StructLayout(LayoutKind.Sequential)]
    public class SpriteAtlas : Object
    {
        public extern bool isVariant { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string tag { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int spriteCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A copy of the first packed sprite of the name, bound to this atlas, or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Sprite GetSprite(string name);

        // Copies of the packed sprites (of the name), bound to this atlas, into the array as far as
        // it reaches; the number written. A null array raises ArgumentNullException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSprites(Sprite[] sprites);

        public int GetSprites(Sprite[] sprites, string name)
        {
            return GetSpritesByName(sprites, name);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetSpritesByName(Sprite[] sprites, string name);
    }

    public class SpriteAtlasManager
    {
        public static event Action<string, Action<SpriteAtlas>> atlasRequested;

        // True when a script took the request; it answers through the callback, now or later.
        static bool RequestAtlas(string tag)
        {
            Action<string, Action<SpriteAtlas>> handler = atlasRequested;
            if (handler == null)
                return false;
            handler(tag, Register);
            return true;
        }

        // A null atlas raises ArgumentNullException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Register(SpriteAtlas spriteAtlas);
    }
}

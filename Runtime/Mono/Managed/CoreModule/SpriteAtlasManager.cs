// Late binding of sprite atlases: the engine asks scripts to supply an atlas by its tag.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine.D2U
{
    [StructLayout(LayoutKind.Sequential)]
    public class SpriteAtlas : Object
    {
    }

    public class SpriteAtlasManager
    {
        public static event Action<string, Action<SpriteAtlas>> atlasNeeded;

        // True when a script took the request; it answers through the callback later.
        static bool RequestAtlas(string tag)
        {
            Action<string, Action<SpriteAtlas>> handler = atlasNeeded;
            if (handler == null)
                return false;
            handler(tag, Register);
            return true;
        }

        static void Register(SpriteAtlas spriteAtlas)
        {
            if (ReferenceEquals(spriteAtlas, null))
                throw new ArgumentNullException("spriteAtlas");
        }
    }
}

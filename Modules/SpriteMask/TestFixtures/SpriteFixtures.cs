// Scripts of the sprites' runtime tests: an atlas listener that registers the atlas from inside
// the request, and calls on a sprite mask whose native object is gone.
using System;
using KavriEngine;
using KavriEngine.D2U;

namespace KavriTest.Sprites
{
    public static class SpriteFixtures
    {
        static SpriteAtlas s_Atlas;

        static void RegisterAtOnce(string tag, Action<SpriteAtlas> register)
        {
            TestLog.Add("requested " + tag);
            register(s_Atlas);
            TestLog.Add("registered " + tag);
        }

        public static void ListenWith(SpriteAtlas atlas)
        {
            s_Atlas = atlas;
            SpriteAtlasManager.atlasRequested += RegisterAtOnce;
        }

        public static void StopListening()
        {
            SpriteAtlasManager.atlasRequested -= RegisterAtOnce;
            s_Atlas = null;
        }

        // The exception's type and message (empty when none), or "none".
        public static string TouchMask(SpriteMask mask)
        {
            try
            {
                float cutoff = mask.alphaCutoff;
                mask.sprite = null;
                return "none " + cutoff;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        public static string AtlasTag(SpriteAtlas atlas)
        {
            return atlas.tag + "/" + atlas.spriteCount + "/" + atlas.isVariant;
        }
    }
}

// Scripts of the sprites' runtime tests: an atlas listener that registers the atlas from inside
// the request, one that throws, the atlas's lookups that hand out copies, and calls on a sprite mask whose native
// object is gone.
using System;
using KavriEngine;
using KavriEngine.D2U;
using KavriEngine.Rendering;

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

        static void Throw(string tag, Action<SpriteAtlas> register)
        {
            TestLog.Add("throwing for " + tag);
            throw new InvalidOperationException("no atlas for " + tag);
        }

        public static void ListenThrowing()
        {
            SpriteAtlasManager.atlasRequested += Throw;
        }

        public static void StopListeningThrowing()
        {
            SpriteAtlasManager.atlasRequested -= Throw;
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

        // How many copies the three lookups hand out, and whether the array's slots beyond them stay empty.
        public static string CountCopies(SpriteAtlas atlas)
        {
            Sprite[] all = new Sprite[4];
            int every = atlas.GetSprites(all);
            Sprite[] one = new Sprite[1];
            int cut = atlas.GetSprites(one);
            Sprite[] named = new Sprite[4];
            int byName = atlas.GetSprites(named, "Packed");
            return every + "/" + cut + "/" + byName + "/" + (all[2] == null) + "/" + (atlas.GetSprite("Missing") == null);
        }

        public static Sprite FirstCopy(SpriteAtlas atlas)
        {
            return atlas.GetSprite("Packed");
        }

        public static string GetSpritesIntoNull(SpriteAtlas atlas)
        {
            try
            {
                atlas.GetSprites(null);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }

        // The order set (an int beyond 16 bits is clamped) and read back, or the exception.
        public static string TouchGroup(SortingGroup group, int order)
        {
            try
            {
                group.sortingOrder = order;
                group.sortingLayerID = 0;
                return group.sortingOrder + " " + group.sortingLayerID;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        // The outline's count and points, read twice into one list (the second read reuses its
        // array), or the exception.
        public static string PhysicsShapeOf(Sprite sprite, int index)
        {
            try
            {
                var points = new System.Collections.Generic.List<Vector2>();
                Vector2 stale;
                stale.x = 9;
                stale.y = 9;
                points.Add(stale);
                sprite.GetPhysicsShape(index, points);
                int count = sprite.GetPhysicsShape(index, points);
                string text = count + ":";
                foreach (Vector2 p in points)
                    text += " " + p.x + "," + p.y;
                return text;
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

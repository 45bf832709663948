// Scripts of the sprite-shape runtime tests: a closed square with one edge sprite and a fill, the
// generator's refusal, and a mesh that is gone.
using System;
using KavriEngine;
using KavriEngine.Experimental.D2U;

namespace KavriTest.SpriteShapes
{
    public static class SpriteShapeFixtures
    {
        static ShapeParams Params(Texture2D fill)
        {
            ShapeParams p = new ShapeParams();
            p.transform.m00 = p.transform.m11 = p.transform.m22 = p.transform.m33 = 1;
            p.fillTexture = fill;
            p.fillPixelsPerUnit = 100;
            p.splineDetail = 8;
            p.cornerAngleThreshold = 10;
            p.closedLoop = true;
            return p;
        }

        static ControlPoint[] Square(float size)
        {
            float[] xs = { 0, size, size, 0 };
            float[] ys = { 0, 0, size, size };
            ControlPoint[] points = new ControlPoint[4];
            for (int i = 0; i < 4; ++i)
            {
                points[i].position.x = xs[i];
                points[i].position.y = ys[i];
            }
            return points;
        }

        static PointMetaData[] Meta(int count)
        {
            PointMetaData[] meta = new PointMetaData[count];
            for (int i = 0; i < count; ++i)
                meta[i].height = 1;
            return meta;
        }

        public static string Generate(Mesh mesh, Sprite edge, Texture2D fill)
        {
            AngleRange[] ranges = { new AngleRange { start = -180, end = 180, spriteIndices = new int[] { 0 } } };
            int[] result = SpriteShapeUtility.Generate(mesh, Params(fill), Square(2), Meta(4), ranges, new Sprite[] { edge }, new Sprite[0]);
            return string.Join(",", Array.ConvertAll(result, x => x.ToString()));
        }

        public static string Refused(Mesh mesh)
        {
            try
            {
                SpriteShapeUtility.Generate(mesh, Params(null), Square(2), Meta(3), new AngleRange[0], new Sprite[0], new Sprite[0]);
                return "generated";
            }
            catch (ArgumentException e)
            {
                return e.Message;
            }
        }

        public static string WithoutMesh()
        {
            try
            {
                SpriteShapeUtility.Generate(null, Params(null), Square(2), Meta(4), new AngleRange[0], new Sprite[0], new Sprite[0]);
                return "generated";
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }
}

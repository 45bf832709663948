// The sprite-shape generator's scripting side: the input records in the layout the native side
// reads, and the one call that rewrites a mesh.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Experimental.D2U
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ShapeParams
    {
        public Matrix4x4 transform;
        public Texture2D fillTexture;
        public uint fillPixelsPerUnit;
        public int splineDetail;
        public float cornerAngleThreshold;
        public float fillOffset;
        public float defaultBevelCutoff;
        public float defaultBevelSize;
        public bool closedLoop;
        public bool cornersDisabled;
        public bool fitWholeTiles;
        public bool endCaps;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ControlPoint
    {
        public Vector3 position;
        public Vector3 leftTangent;
        public Vector3 rightTangent;
        public int mode;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PointMetaData
    {
        public float height;
        public float bevelCutoff;
        public float bevelSize;
        public uint spriteIndex;
        public bool corner;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AngleRange
    {
        public float start;
        public float end;
        public int order;
        public int[] spriteIndices;
    }

    public class SpriteShapeUtility
    {
        public static int[] Generate(Mesh mesh, ShapeParams shapeParams, ControlPoint[] points, PointMetaData[] metaData,
            AngleRange[] angleRange, Sprite[] sprites, Sprite[] corners)
        {
            return Generate_Injected(mesh, ref shapeParams, points, metaData, angleRange, sprites, corners);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int[] Generate_Injected(Mesh mesh, ref ShapeParams shapeParams, ControlPoint[] points, PointMetaData[] metaData,
            AngleRange[] angleRange, Sprite[] sprites, Sprite[] corners);
    }
}

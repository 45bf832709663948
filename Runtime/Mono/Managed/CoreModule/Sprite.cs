// A rectangle of a texture drawn as an image: made by scripts from a texture region, its mesh and
// its collider outlines replaceable (pixels from the rectangle's lower left corner).
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public enum SpriteMeshType
    {
        FullRect = 0,
        Tight = 1,
    }

    public sealed class Sprite : Object
    {
        Sprite()
        {
        }

        public extern float pixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, Vector4 border, bool generateFallbackPhysicsShape)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border, generateFallbackPhysicsShape);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.Tight, new Vector4(), false);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, ref Vector4 border, bool generateFallbackPhysicsShape);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void OverrideGeometry(Vector2[] vertices, ushort[] triangles);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetPhysicsShapeCount();

        public int GetPhysicsShapePointCount(int shapeIdx)
        {
            return Internal_GetPhysicsShapePointCount(shapeIdx);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetPhysicsShapePointCount(int shapeIdx);

        // The points of one outline into the list; their count. An index outside the outlines
        // raises IndexOutOfRangeException.
        public int GetPhysicsShape(int shapeIdx, System.Collections.Generic.List<Vector2> physicsShape)
        {
            GetPhysicsShapeImpl(shapeIdx, physicsShape);
            return physicsShape.Count;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetPhysicsShapeImpl(int shapeIdx, System.Collections.Generic.List<Vector2> physicsShape);

        public void OverridePhysicsShape(System.Collections.Generic.IList<Vector2[]> physicsShapes)
        {
            for (int i = 0; i < physicsShapes.Count; ++i)
            {
                Vector2[] points = physicsShapes[i];
                if (points == null || points.Length < 3)
                    throw new System.ArgumentException(string.Format("Physics Shape at {0} has less than 3 vertices ({1}).", i, points == null ? 0 : points.Length));
            }
            OverridePhysicsShapeCount(physicsShapes.Count);
            for (int i = 0; i < physicsShapes.Count; ++i)
                OverridePhysicsShape(physicsShapes[i], i);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void OverridePhysicsShapeCount(int physicsShapeCount);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void OverridePhysicsShape(Vector2[] physicsShape, int idx);
    }
}

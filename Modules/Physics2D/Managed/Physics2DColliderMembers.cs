// The members of bodies and colliders that reach the module's hand-written calls: their casts and
// overlaps, and the points and paths of edge, polygon and composite colliders.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class Rigidbody2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetAttachedColliders(Collider2D[] results);

        public int OverlapCollider(QueryFilter2D contactFilter, Collider2D[] results) { return INTERNAL_CALL_OverlapCollider(this, ref contactFilter, results); }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity) { return INTERNAL_CALL_Cast(this, ref direction, results, distance); }
        public int Cast(Vector2 direction, QueryFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, distance, ref contactFilter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_OverlapCollider(Rigidbody2D self, ref QueryFilter2D contactFilter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Cast(Rigidbody2D self, ref Vector2 direction, RaycastHit2D[] results, float distance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_Cast(Rigidbody2D self, ref Vector2 direction, float distance, ref QueryFilter2D contactFilter, RaycastHit2D[] results);
    }

    public partial class Collider2D
    {
        public int Raycast(Vector2 direction, QueryFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, distance, ref contactFilter, results);
        }

        public int Cast(Vector2 direction, QueryFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity,
            bool ignoreSiblingColliders = true)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref contactFilter, distance, ignoreSiblingColliders, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_Raycast(Collider2D self, ref Vector2 direction, float distance, ref QueryFilter2D contactFilter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_Cast(Collider2D self, ref Vector2 direction, ref QueryFilter2D contactFilter, float distance, bool ignoreSiblingColliders, RaycastHit2D[] results);
    }

    public sealed partial class EdgeCollider2D
    {
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class PolygonCollider2D
    {
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector2[] GetPath(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPath(int index, Vector2[] points);

        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreatePrimitive(PolygonCollider2D self, int sides, ref Vector2 scale, ref Vector2 offset);
    }

    public sealed partial class CompositeCollider2D
    {
        public int GetPath(int index, Vector2[] points) { return Internal_GetPath(index, points); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetPath(int index, Vector2[] points);
    }
}

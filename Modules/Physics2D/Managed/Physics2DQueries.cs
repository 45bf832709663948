// The 2D queries as scripts call them: the filter record (the native layout, passed by address),
// the casts, overlaps, 3D-ray intersections and contact lists of Physics2D, and the points and
// paths of the edge, polygon and composite colliders.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct QueryFilter2D
    {
        public bool useTriggers;
        public bool useLayerMask;
        public bool useDepth;
        public bool useOutsideDepth;
        public bool useNormalAngle;
        public bool useOutsideNormalAngle;
        internal short m_Reserved;
        public int layerMask;
        public float minDepth;
        public float maxDepth;
        public float minNormalAngle;
        public float maxNormalAngle;

        // The filter of the classic query forms: a layer mask and a depth range.
        public static QueryFilter2D CreateLegacyFilter(int layerMask, float minDepth, float maxDepth)
        {
            QueryFilter2D filter = new QueryFilter2D();
            filter.useTriggers = Physics2D.queriesHitTriggers;
            filter.useLayerMask = true;
            filter.layerMask = layerMask;
            filter.useDepth = true;
            filter.minDepth = minDepth;
            filter.maxDepth = maxDepth;
            filter.minNormalAngle = 0.0f;
            filter.maxNormalAngle = 360.0f;
            return filter;
        }
    }

    public static partial class Physics2D
    {
        public const int DefaultRaycastLayers = ~(1 << 2);
        public const int AllLayers = -1;

        public static extern bool queriesHitTriggers { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // --- Casts ---

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, ref filter, ref hit);
            return hit;
        }

        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_LinecastAll(ref start, ref end, ref filter);
        }

        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_LinecastNonAlloc(ref start, ref end, ref filter, results);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, ref filter, ref hit);
            return hit;
        }

        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_RaycastAll(ref origin, ref direction, distance, ref filter);
        }

        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, distance, ref filter, results);
        }

        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CircleCast(ref origin, radius, ref direction, distance, ref filter, ref hit);
            return hit;
        }

        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CircleCastAll(ref origin, radius, ref direction, distance, ref filter);
        }

        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CircleCastNonAlloc(ref origin, radius, ref direction, distance, ref filter, results);
        }

        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, angle, ref direction, distance, ref filter, ref hit);
            return hit;
        }

        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_BoxCastAll(ref origin, ref size, angle, ref direction, distance, ref filter);
        }

        public static RaycastHit2D CapsuleCast(Vector2 origin, Vector2 size, int capsuleDirection, float angle, Vector2 direction,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter, ref hit);
            return hit;
        }

        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, distance, layerMask, ref hit);
            return hit;
        }

        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, distance, layerMask);
        }

        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }

        // --- Overlaps ---

        public static Collider2D OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPoint(ref point, ref filter);
        }

        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPointAll(ref point, ref filter);
        }

        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref point, ref filter, results);
        }

        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircle(ref point, radius, ref filter);
        }

        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircleAll(ref point, radius, ref filter);
        }

        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref point, radius, ref filter, results);
        }

        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBox(ref point, ref size, angle, ref filter);
        }

        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapArea(ref pointA, ref pointB, ref filter);
        }

        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapAreaAll(ref pointA, ref pointB, ref filter);
        }

        public static int OverlapCollider(Collider2D collider, QueryFilter2D filter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(collider, ref filter, results);
        }

        public static int GetContacts(Collider2D collider, QueryFilter2D filter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderContacts(collider, ref filter, contacts);
        }

        public static int GetContacts(Collider2D collider1, Collider2D collider2, QueryFilter2D filter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderColliderContacts(collider1, collider2, ref filter, contacts);
        }

        public static int GetContacts(Rigidbody2D rigidbody, QueryFilter2D filter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref filter, contacts);
        }

        public static int GetContacts(Collider2D collider, QueryFilter2D filter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref filter, colliders);
        }

        public static int GetContacts(Rigidbody2D rigidbody, QueryFilter2D filter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref filter, colliders);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Linecast(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter, ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_LinecastAll(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_LinecastNonAlloc(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, float distance, ref QueryFilter2D filter, ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_RaycastAll(ref Vector2 origin, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_RaycastNonAlloc(ref Vector2 origin, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CircleCast(ref Vector2 origin, float radius, ref Vector2 direction, float distance, ref QueryFilter2D filter, ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_CircleCastAll(ref Vector2 origin, float radius, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_CircleCastNonAlloc(ref Vector2 origin, float radius, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_BoxCast(ref Vector2 origin, ref Vector2 size, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_BoxCastAll(ref Vector2 origin, ref Vector2 size, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_BoxCastNonAlloc(ref Vector2 origin, ref Vector2 size, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CapsuleCast(ref Vector2 origin, ref Vector2 size, int capsuleDirection, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_CapsuleCastAll(ref Vector2 origin, ref Vector2 size, int capsuleDirection, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref Vector2 origin, ref Vector2 size, int capsuleDirection, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetRayIntersection(ref Ray ray, float distance, int layerMask, ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_GetRayIntersectionAll(ref Ray ray, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRayIntersectionNonAlloc(ref Ray ray, RaycastHit2D[] results, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapPoint(ref Vector2 point, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapPointAll(ref Vector2 point, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref Vector2 point, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapCircle(ref Vector2 point, float radius, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapCircleAll(ref Vector2 point, float radius, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref Vector2 point, float radius, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapBox(ref Vector2 point, ref Vector2 size, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapBoxAll(ref Vector2 point, ref Vector2 size, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref Vector2 point, ref Vector2 size, float angle, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapArea(ref Vector2 pointA, ref Vector2 pointB, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapAreaAll(ref Vector2 pointA, ref Vector2 pointB, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref Vector2 pointA, ref Vector2 pointB, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapCapsule(ref Vector2 point, ref Vector2 size, int direction, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapCapsuleAll(ref Vector2 point, ref Vector2 size, int direction, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref Vector2 point, ref Vector2 size, int direction, float angle, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_OverlapCollider(Collider2D collider, ref QueryFilter2D contactFilter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetColliderContacts(Collider2D collider, ref QueryFilter2D contactFilter, ContactPoint2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetColliderColliderContacts(Collider2D collider1, Collider2D collider2, ref QueryFilter2D contactFilter, ContactPoint2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRigidbodyContacts(Rigidbody2D rigidbody, ref QueryFilter2D contactFilter, ContactPoint2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetColliderContactsCollidersOnly(Collider2D collider, ref QueryFilter2D contactFilter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(Rigidbody2D rigidbody, ref QueryFilter2D contactFilter, Collider2D[] results);
    }
}

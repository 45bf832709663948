// Planes and the geometry tests scripts run on them: frustum planes of a matrix, planes against a
// box, and the bounds of a point set.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    // Laid out as the native plane: the normal, then the distance from the origin.
    public struct Plane
    {
        private Vector3 m_Normal;
        private float m_Distance;

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = inNormal;
            m_Distance = d;
        }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
    }

    public sealed class GeometryUtility
    {
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            CalculateFrustumPlanes(worldToProjectionMatrix, planes);
            return planes;
        }

        public static void CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix, Plane[] planes)
        {
            if (planes == null)
                throw new ArgumentNullException("planes");
            Internal_ExtractPlanes_Injected(planes, ref worldToProjectionMatrix);
        }

        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds)
        {
            return TestPlanesAABB_Injected(planes, ref bounds);
        }

        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            if (positions == null)
                throw new ArgumentNullException("positions");
            if (positions.Length == 0)
                throw new ArgumentException("Zero-sized array is not allowed.", "positions");
            Bounds result;
            Internal_CalculateBounds_Injected(positions, ref transform, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExtractPlanes_Injected(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TestPlanesAABB_Injected(Plane[] planes, ref Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CalculateBounds_Injected(Vector3[] positions, ref Matrix4x4 transform, out Bounds result);
    }
}

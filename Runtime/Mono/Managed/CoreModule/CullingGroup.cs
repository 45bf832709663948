// Culling groups: script-owned bounding spheres the engine tests against cameras, reporting each
// sphere's visibility and distance-band changes through onStateChanged.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad)
        {
            position = pos;
            radius = rad;
        }

        public BoundingSphere(Vector4 packedSphere)
        {
            position.x = packedSphere.x;
            position.y = packedSphere.y;
            position.z = packedSphere.z;
            radius = packedSphere.w;
        }
    }

    // The engine writes these 8-byte records one after another.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class CullingGroup : IDisposable
    {
        // The native group; the engine reads it as the object's first field.
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        internal enum CullingQueryOptions
        {
            Normal = 0,
            IgnoreVisibility = 1,
            IgnoreDistance = 2,
        }

        public CullingGroup()
        {
            Init(this);
        }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        // Frees the native group and clears m_Ptr; main thread only.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Camera targetCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSpheres(BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSphereCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EraseSwapBack(int index);

        public static void EraseSwapBack<T>(int index, T[] myArray, ref int size)
        {
            size--;
            myArray[index] = myArray[size];
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, -1, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }

        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }

        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result, int firstIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsVisible(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetDistance(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDistanceReferencePoint(Transform transformPoint);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);

        // Called by the engine after each cull of the target camera, once for the spheres that
        // became visible and once for every other change.
        static unsafe void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count)
        {
            StateChanged handler = cullingGroup.m_OnStateChanged;
            if (handler == null)
                return;
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPtr.ToPointer();
            for (int i = 0; i < count; i++)
                handler(events[i]);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void FinalizerFailure();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Init(CullingGroup self);
    }
}

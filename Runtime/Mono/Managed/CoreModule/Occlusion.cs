// The occlusion components scene authors place: portals that can be opened and closed at run time,
// and the areas that bound the baked view volume.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class OcclusionPortal : Component
    {
        public extern bool open { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class OcclusionArea : Component
    {
        public Vector3 center
        {
            get { Vector3 value; get_center_Injected(out value); return value; }
            set { set_center_Injected(ref value); }
        }

        public Vector3 size
        {
            get { Vector3 value; get_size_Injected(out value); return value; }
            set { set_size_Injected(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_center_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_center_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_size_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_size_Injected(ref Vector3 value);
    }
}

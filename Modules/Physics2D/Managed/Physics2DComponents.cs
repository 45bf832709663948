// The 2D physics classes as scripts see them: the components and the material (the joints and
// effectors have files of their own), and the static Physics2D entry points of the module's own calls.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Physics2DSettings : Object { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Rigidbody2D : Component { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class PhysicsMaterial2D : Object { }

    [StructLayout(LayoutKind.Sequential)]
    public partial class Collider2D : Behaviour { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CircleCollider2D : Collider2D { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CapsuleCollider2D : Collider2D { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class PolygonCollider2D : Collider2D { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class BoxCollider2D : Collider2D { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class EdgeCollider2D : Collider2D { }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class CompositeCollider2D : Collider2D { }

    public static partial class Physics2D
    {
        // False when refused (automatic simulation on, a negative step, or from a physics callback).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Simulate(float step);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SyncTransforms();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D GetColliderFromInstanceID(int instanceID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Rigidbody2D GetRigidbodyFromInstanceID(int instanceID);
    }
}

// The managed side of engine objects. The engine reads m_CachedPtr directly (the first word after
// the object header), so these classes keep a fixed sequential layout and add no fields before it.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        // The native object this wrapper stands for; zero once the native object is gone.
        IntPtr m_CachedPtr;

        public static implicit operator bool(Object exists)
        {
            return !ReferenceEquals(exists, null) && exists.m_CachedPtr != IntPtr.Zero;
        }

        public override bool Equals(object other)
        {
            return ReferenceEquals(this, other);
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Component : Object
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Behaviour : Component
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class MonoBehaviour : Behaviour
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class ScriptableObject : Object
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GameObject : Object
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Transform : Component
    {
    }

    // Stands in for a script component whose class could not be loaded, so its data survives.
    [StructLayout(LayoutKind.Sequential)]
    public class FailedToLoadScriptObject : Object
    {
    }

    public class KavriException : Exception
    {
        public KavriException() : base("A Kavri engine error occurred.") {}
        public KavriException(string message) : base(message) {}
        public KavriException(string message, Exception innerException) : base(message, innerException) {}
    }
}

// The managed side of engine objects. The engine reads m_CachedPtr directly (the first word after
// the object header), so these classes keep a fixed sequential layout and add no fields before it.
using System;
using System.Runtime.CompilerServices;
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
        public Coroutine StartCoroutine(System.Collections.IEnumerator routine)
        {
            if (routine == null)
                throw new NullReferenceException("routine is null");
            return StartCoroutine_Auto_Internal(routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);

        public void StopCoroutine(System.Collections.IEnumerator routine)
        {
            StopCoroutineViaEnumerator_Auto(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutine_Auto_Internal(System.Collections.IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutine_Auto(Coroutine routine);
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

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

        // The native object's instance id, the word after its virtual-table pointer; 0 once the
        // native object is gone.
        public int GetInstanceID()
        {
            return m_CachedPtr == IntPtr.Zero ? 0 : Marshal.ReadInt32(m_CachedPtr, IntPtr.Size);
        }

        // A component's name is its game object's.
        public string name { get { return GetName(this); } set { SetName(this, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetName(Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetName(Object obj, string name);

        public static void Destroy(Object obj) { Destroy(obj, 0.0F); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        // The older name of Destroy.
        public static void DestroyObject(Object obj) { DestroyObject(obj, 0.0F); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindSceneObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);

        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);
    }

    // Whether a send by name needs a receiver; the engine accepts it and reports nothing either way.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Component : Object
    {
        // The transform of the component's game object.
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Component GetComponent(Type type) { return GetComponentFastPath(type); }
        public T GetComponent<T>() { return (T)(object)GetComponent(typeof(T)); }
        public void GetComponents(Type type, System.Collections.Generic.List<Component> results) { GetComponentsForListInternal(type, results); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component GetComponentFastPath(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentsForListInternal(Type searchType, object resultList);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);

        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);

        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Behaviour : Component
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class MonoBehaviour : Behaviour
    {
        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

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

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);

        public void CancelInvoke()
        {
            Internal_CancelInvokeAll();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);

        public bool IsInvoking()
        {
            return Internal_IsInvokingAll();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();
    }

    [StructLayout(LayoutKind.Sequential)]
    public class ScriptableObject : Object
    {
        // A script that writes "new" gets a working object too (with a warning); one the engine
        // makes is bound before its constructor runs and is left alone.
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ScriptableObject CreateInstance(string className);
        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern ScriptableObject CreateInstanceFromType(Type type);
        // What a constructor run by "new" calls, so that the object gets its native half.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GameObject : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);
        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        public T GetComponent<T>() { return (T)(object)GetComponent(typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInChildren(Type type, bool includeInactive);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInParent(Type type);
        public Component[] GetComponents(Type type) { return (Component[])GetComponentsInternal(type, false, false, true, false, null); }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive) { return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive) { return (Component[])GetComponentsInternal(type, false, true, includeInactive, true, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse, object resultList);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component GetComponentFastPath(Type type);
        public Component GetComponent(string type) { return GetComponentByName(type); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component GetComponentByName(string type);

        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);

        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Transform : Component
    {
        // The position in world space.
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);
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

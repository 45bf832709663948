// Script classes of the script-facing services tests: invocation by name, sends by name and the
// attribute queries. Receivers log what reached them through the test log.
using System;
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest.Services
{
    public static class NativeServices
    {
        // Attaches a new Hello component to the receiver's game object (registered by the test program).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AttachHello(Component receiver);

        // Destroys the receiver's game object at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyOwnGameObject(Component receiver);

        // The name of the receiver's game object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NameOf(Component receiver);

        // Destroys the game object the test marked, at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyMarked();
    }

    public static class Statics
    {
        public static object Twice(int value) { return value * 2; }
        public static void Throws() { throw new InvalidOperationException("static"); }
    }

    public class Invoked : MonoBehaviour
    {
        void Tick() { TestLog.Add("Tick"); }
        void Tock() { TestLog.Add("Tock"); }
        static void StaticTick() { TestLog.Add("StaticTick"); }
        void WithParameter(int value) { TestLog.Add("WithParameter"); }
        void Throws() { throw new InvalidOperationException("invoked"); }

        // What the scripting API makes of a request; the raised message when it refuses one.
        public string Repeat(string name, float time, float rate)
        {
            try
            {
                InvokeRepeating(name, time, rate);
                return "scheduled";
            }
            catch (KavriException e)
            {
                return e.Message;
            }
        }
        public void Once(string name, float time) { Invoke(name, time); }
        public void Cancel(string name) { CancelInvoke(name); }
        public void CancelAll() { CancelInvoke(); }
        public bool Pending(string name) { return IsInvoking(name); }
        public bool AnyPending() { return IsInvoking(); }
        public void DestroySelf(float delay) { Destroy(this, delay); }
        void OnDisable() { TestLog.Add("OnDisable"); }
    }

    public class Hello : MonoBehaviour
    {
        void OnHello() { TestLog.Add("Hello " + NativeServices.NameOf(this)); }
        void OnValue(object value) { TestLog.Add("Hello value " + value); }
    }

    public class SecondHello : MonoBehaviour
    {
        void OnHello() { TestLog.Add("SecondHello"); }
        void OnValue() { TestLog.Add("SecondHello without value"); }
        static void OnStatic() { TestLog.Add("static"); }
    }

    public class ThrowingHello : MonoBehaviour
    {
        void OnHello() { throw new InvalidOperationException("receiver"); }
    }

    public class AddsHello : MonoBehaviour
    {
        bool m_Added;
        void OnHello()
        {
            TestLog.Add("AddsHello");
            if (!m_Added)
            {
                m_Added = true;
                NativeServices.AttachHello(this);
            }
        }
    }

    public class DestroysOwnGameObject : MonoBehaviour
    {
        void OnHello()
        {
            TestLog.Add("DestroysOwnGameObject");
            NativeServices.DestroyOwnGameObject(this);
        }
    }

    public class DestroysMarked : MonoBehaviour
    {
        void OnHello()
        {
            TestLog.Add("DestroysMarked");
            NativeServices.DestroyMarked();
        }
    }

    // Sends from managed code through the scripting API.
    public class Sender : MonoBehaviour
    {
        public void SendFromComponent(string name) { SendMessage(name); }
        public void BroadcastFromComponent(string name, object value) { BroadcastMessage(name, value); }

        // What a component query through the scripting API answers: the found class's name, "null",
        // or the message of the exception it raised.
        public string Ask(Type type)
        {
            try
            {
                Component found = GetComponent(type);
                return found == null ? "null" : found.GetType().Name;
            }
            catch (ArgumentException e)
            {
                return e.Message;
            }
        }
    }

    public class Settings : ScriptableObject
    {
        void OnDisable() { TestLog.Add("Settings.OnDisable"); }
    }

    public static class Makers
    {
        public static ScriptableObject NewSettings() { return new Settings(); }
    }

    [SingleInstanceComponent]
    [RequiresComponents(typeof(Transform), typeof(Hello))]
    [DefaultExecutionOrder(-50)]
    public class Attributed : MonoBehaviour {}

    public class DerivedAttributed : Attributed {}

    public class Plain : MonoBehaviour {}

    // An order attribute whose construction throws, so the order query fails.
    public class ThrowingOrder : DefaultExecutionOrder
    {
        public ThrowingOrder() : base(Fail()) {}
        static int Fail() { throw new InvalidOperationException("order"); }
    }

    [ThrowingOrder]
    public class ThrowingAttributed : MonoBehaviour {}
}

namespace KavriTest.Queries
{
    public interface IQueried {}
    public class QueriedA : MonoBehaviour, IQueried {}
    public class QueriedB : QueriedA {}
    public class QueriedC : MonoBehaviour {}

    public static class Lists
    {
        public static System.Collections.Generic.List<Component> WithCapacity(int capacity)
        {
            return new System.Collections.Generic.List<Component>(capacity);
        }
    }
}

// A scriptable object class in the global namespace.
public class GlobalSettings : KavriEngine.ScriptableObject {}

namespace KavriTest.Named
{
    // A script class that shares its name with an engine component type.
    public class RectTransform : KavriEngine.MonoBehaviour {}
}

// Classes the scripting API tests look into: methods for the search flags, nested classes for
// class names, and internal calls that raise exceptions into a catching caller.
using System;
using System.Runtime.CompilerServices;

namespace KavriTest
{
    public class MethodFilterBase
    {
        public void Update() { }
        public static void Helper(int value) { }
    }

    public class MethodFilterDerived : MethodFilterBase
    {
        public static void Update(int value) { }
        public void Tick() { }
        public static void Tick(int value) { }
        // An open generic method comes first and is passed over.
        public void Pick<T>() { }
        public void Pick(int value) { }
    }

    // Default constructor selection: own parameterless ".ctor" only.
    public class CtorFixture
    {
        public int value;
        public CtorFixture() { value = 42; }
        public CtorFixture(int start) { value = start; }
    }

    public class CtorOnlyWithParameter
    {
        public int value;
        public CtorOnlyWithParameter(int start) { value = start; }
    }

    public class CtorThrows
    {
        public CtorThrows() { throw new InvalidOperationException("constructor refused"); }
    }

    public struct ValueTriple
    {
        public int a;
        public int b;
        public float c;
    }

    public class FieldAttributeFixture
    {
        [Obsolete("old")] public int marked;
        public int plain;

        public static void Mix(int count, string name, ValueTriple triple) { }
    }

    public class NestOuter
    {
        public class NestMiddle
        {
            public class NestInner
            {
            }
        }
    }

    public static class ExceptionFixture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RaiseFromNative(int which);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TableFirst();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TableSecond();

        // The type and message of what the internal call raised.
        public static string CatchFromNative(int which)
        {
            try
            {
                RaiseFromNative(which);
                return "no exception";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        public static int MessageLength(int which)
        {
            try
            {
                RaiseFromNative(which);
                return -1;
            }
            catch (Exception e)
            {
                return e.Message.Length;
            }
        }
    }
}

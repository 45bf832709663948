// Classes the scripting core tests call: methods of every result kind, one that throws, a method
// of twelve parameters of every argument kind, out parameters, and garbage for weak handles.
using System;
using System.Globalization;
using System.Runtime.InteropServices;

namespace KavriTest
{
    public struct CallPoint
    {
        public int x;
        public int y;
    }

    public enum CallColour
    {
        Red = 1,
        Green = 2,
        Blue = 3,
    }

    public class CallFixture
    {
        public int seed = 0;

        public int ReturnInt() { return 42 + seed; }
        public bool ReturnBool() { return true; }
        public float ReturnFloat() { return 2.5f; }
        public string ReturnString() { return "managed text"; }
        public string ReturnNull() { return null; }
        public int Throw() { throw new InvalidOperationException("call refused"); }
        public void Empty() { }
        public void Empty4(int a, int b, int c, int d) { }
        public static void StaticEmpty() { }
        public int TakesFixture(CallFixture other) { return other.seed; }

        // Every argument kind but Reference, in kind order.
        public static string Describe(bool b, int i, float f, double d, string s, object o, CallPoint p, int[] a,
            CallColour c, long l, IntPtr ip, ulong u)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0}|{1}|{2}|{3}|{4}|{5}|{6},{7}|{8}|{9}|{10}|{11}|{12}",
                b, i, f, d, s ?? "null", o == null ? "null" : o.GetType().Name, p.x, p.y,
                a == null ? -1 : a.Length, c, l, ip.ToInt64(), u);
        }

        public static void Produce(out string text, ref int counter)
        {
            text = "produced";
            counter += 1;
        }

        public static int TwoParameters(int a, int b) { return a * 10 + b; }
    }

    public static class GarbageFixture
    {
        // Made and dropped in a frame of its own, so that no register or slot of the caller keeps it.
        public static object MakeGarbage() { return new object[] { new object(), "garbage" }; }

        // A weak handle whose object native code never sees, so no native stack slot can keep it.
        public static int MakeWeakHandle()
        {
            GCHandle handle = GCHandle.Alloc(new object[] { new object(), "garbage" }, GCHandleType.WeakTrackResurrection);
            return (int)GCHandle.ToIntPtr(handle);
        }

        public static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
        }
    }
}

// Classes the JSON tests turn into text and back: one with a field of every kind, serialization
// callbacks on an outer and an inner class, a deep chain of nested classes, and the refused types.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using KavriEngine;

namespace KavriTest.Json
{
    public enum Mood : short { Calm = 1, Angry = -2 }

    [Serializable]
    public struct Point
    {
        public int x;
        public int y;
    }

    [Serializable]
    public class Leaf
    {
        public int a;
        public string b;
    }

    [Serializable]
    public unsafe struct Buffer4
    {
        public fixed int values[4];
    }

    [Serializable]
    public class EveryKind
    {
        public bool flag;
        public byte u8;
        public sbyte s8;
        public short s16;
        public ushort u16;
        public char ch;
        public int i32;
        public uint u32;
        public long i64;
        public ulong u64;
        public float f32;
        public double f64;
        public string text;
        public Mood mood;
        public int[] ints;
        public List<string> names;
        public bool[] flags;
        public Vector3 v3;
        public Color color;
        public Color32 color32;
        public Rect rect;
        public LayerMask mask;
        public Vector2Int v2i;
        public RectOffset offset;
        public Point point;
        public Leaf leaf;
        public Leaf[] leaves;
        public List<Point> points;
        public KavriEngine.Object reference;
        public KavriEngine.Object[] references;
        [NonSerialized] public int skipped;

        public static EveryKind Make()
        {
            var s = new EveryKind();
            s.flag = true; s.u8 = 200; s.s8 = -5; s.s16 = -300; s.u16 = 60000; s.ch = 'A';
            s.i32 = -123456; s.u32 = 4000000000; s.i64 = -9000000000L; s.u64 = 18000000000000000000UL;
            s.f32 = 1.5f; s.f64 = 0.1; s.text = "h\u00e9 \"q\""; s.mood = Mood.Angry;
            s.ints = new int[] { 1, 2, 3 };
            s.names = new List<string> { "a", "bc" };
            s.flags = new bool[] { true, false };
            s.v3.x = 1; s.v3.y = -2; s.v3.z = 0.25f;
            s.color.r = 1; s.color.g = 0.5f; s.color.b = 0; s.color.a = 1;
            s.color32.r = 1; s.color32.g = 2; s.color32.b = 3; s.color32.a = 255;
            var rect = new Rect(); rect.x = 1; rect.y = 2; rect.width = 3; rect.height = 4; s.rect = rect;
            s.mask.value = 5;
            s.v2i.x = 7; s.v2i.y = -8;
            s.offset = new RectOffset();
            s.point.x = 3; s.point.y = 4;
            s.leaf = new Leaf { a = 9, b = "in" };
            s.leaves = new Leaf[] { new Leaf { a = 1, b = "x" }, null };
            s.points = new List<Point> { new Point { x = 5, y = 6 } };
            s.references = new KavriEngine.Object[] { null };
            s.skipped = 77;
            return s;
        }

        static string Join<T>(IEnumerable<T> items)
        {
            if (items == null)
                return "null";
            var parts = new List<string>();
            foreach (T item in items)
                parts.Add(item == null ? "null" : Convert.ToString(item, CultureInfo.InvariantCulture));
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }

        static string LeafText(Leaf leaf)
        {
            return leaf == null ? "null" : "(" + leaf.a + "," + (leaf.b ?? "null") + ")";
        }

        public static string Describe(EveryKind s)
        {
            var t = new StringBuilder();
            var c = CultureInfo.InvariantCulture;
            t.AppendFormat(c, "flag={0} u8={1} s8={2} s16={3} u16={4} ch={5} i32={6} u32={7} i64={8} u64={9} ", s.flag, s.u8, s.s8, s.s16, s.u16, (int)s.ch, s.i32, s.u32, s.i64, s.u64);
            t.AppendFormat(c, "f32={0:R} f64={1:R} text={2} mood={3} ", s.f32, s.f64, s.text ?? "null", s.mood);
            t.Append("ints=" + Join(s.ints) + " names=" + Join(s.names) + " flags=" + Join(s.flags) + " ");
            t.AppendFormat(c, "v3=({0},{1},{2}) color=({3},{4},{5},{6}) color32=({7},{8},{9},{10}) ", s.v3.x, s.v3.y, s.v3.z, s.color.r, s.color.g, s.color.b, s.color.a,
                s.color32.r, s.color32.g, s.color32.b, s.color32.a);
            t.AppendFormat(c, "rect=({0},{1},{2},{3}) mask={4} v2i=({5},{6}) offset={7} ", s.rect.x, s.rect.y, s.rect.width, s.rect.height, s.mask.value, s.v2i.x, s.v2i.y,
                s.offset == null ? "null" : "set");
            t.AppendFormat(c, "point=({0},{1}) leaf={2} ", s.point.x, s.point.y, LeafText(s.leaf));
            var leaves = new List<string>();
            if (s.leaves != null)
                foreach (Leaf leaf in s.leaves)
                    leaves.Add(LeafText(leaf));
            t.Append("leaves=" + (s.leaves == null ? "null" : "[" + string.Join(",", leaves.ToArray()) + "]") + " ");
            var points = new List<string>();
            if (s.points != null)
                foreach (Point p in s.points)
                    points.Add("(" + p.x + "," + p.y + ")");
            t.Append("points=" + (s.points == null ? "null" : "[" + string.Join(",", points.ToArray()) + "]") + " ");
            t.Append("reference=" + (ReferenceEquals(s.reference, null) ? "null" : "set") + " references=" + (s.references == null ? "null" : s.references.Length.ToString()));
            t.Append(" skipped=" + s.skipped);
            return t.ToString();
        }

        public static int[] IntsOf(EveryKind s) { return s.ints; }
        public static Leaf[] LeavesOf(EveryKind s) { return s.leaves; }
    }

    [Serializable]
    public class Buffered
    {
        public Buffer4 buffer;

        public static unsafe void Set(Buffered s, int a, int b, int c, int d)
        {
            fixed (int* v = s.buffer.values) { v[0] = a; v[1] = b; v[2] = c; v[3] = d; }
        }

        public static unsafe string Describe(Buffered s)
        {
            fixed (int* v = s.buffer.values)
                return v[0] + "," + v[1] + "," + v[2] + "," + v[3];
        }
    }

    // Records the order of the callbacks of an object and the object inside it.
    [Serializable]
    public class InnerCallbacks : ISerializationCallbackReceiver
    {
        public int value;
        public void OnBeforeSerialize() { CallbackLog.Add("inner before " + value); }
        public void OnAfterDeserialize() { CallbackLog.Add("inner after " + value); }
    }

    [Serializable]
    public class OuterCallbacks : ISerializationCallbackReceiver
    {
        public int value;
        public InnerCallbacks inner = new InnerCallbacks();
        public InnerCallbacks[] items;
        public void OnBeforeSerialize() { CallbackLog.Add("outer before " + value); }
        public void OnAfterDeserialize() { CallbackLog.Add("outer after " + value); }
    }

    public static class CallbackLog
    {
        static readonly List<string> s_Entries = new List<string>();
        public static void Add(string entry) { s_Entries.Add(entry); }
        public static string Take()
        {
            string text = string.Join(";", s_Entries.ToArray());
            s_Entries.Clear();
            return text;
        }
    }

    // A composition cycle, which the depth limit cuts.
    [Serializable]
    public class Chain
    {
        public int depth;
        public ChainLink next;

        public static string Describe(Chain c)
        {
            var depths = new List<string>();
            while (c != null)
            {
                depths.Add(c.depth.ToString());
                if (c.next == null)
                    break;
                depths.Add(c.next.depth.ToString());
                c = c.next.next;
            }
            return string.Join(",", depths.ToArray());
        }
    }

    [Serializable]
    public class ChainLink
    {
        public int depth;
        public Chain next;
    }

    // The benchmarks' object: an array of nested-class records.
    [Serializable]
    public class Record
    {
        public int id;
        public float weight;
        public string name;
        public Point point;
    }

    [Serializable]
    public class RecordList
    {
        public Record[] records;

        public static RecordList Make(int count)
        {
            var list = new RecordList { records = new Record[count] };
            for (int i = 0; i < count; ++i)
                list.records[i] = new Record { id = i, weight = i * 0.5f, name = "record" + i, point = new Point { x = i, y = -i } };
            return list;
        }
    }

    // What the GUI module's interface hands out in the JSON tests: a style pointing at a native
    // record that the test program creates and frees after each test (no finalizer, so that no
    // record is freed on the finaliser thread while the program runs).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
        public static int afterDeserializeCount;

        public GUIStyle()
        {
            m_Ptr = Internal_Create();
        }

        internal void InternalOnAfterDeserialize()
        {
            ++afterDeserializeCount;
        }

        public static int TakeAfterDeserializeCount()
        {
            int count = afterDeserializeCount;
            afterDeserializeCount = 0;
            return count;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Internal_Create();
    }

    [Serializable]
    public class Styled
    {
        public GUIStyle style;
        public GUIStyle[] styles;

        public static GUIStyle[] StylesOf(Styled s) { return s.styles; }
        public static GUIStyle StyleOf(Styled s) { return s.style; }
        public static void MakeStyles(Styled s, int count)
        {
            s.styles = new GUIStyle[count];
            for (int i = 0; i < count; ++i)
                s.styles[i] = new GUIStyle();
        }
    }

    // Styles in every shape the JSON kinds read them: a field, an array, a list, inside a nested
    // class and inside the elements of a nested-class array; the fuzz target's styled class.
    [Serializable]
    public class StyledFields
    {
        public GUIStyle style;
        public GUIStyle[] styles;
        public List<GUIStyle> styleList;
        public Styled inner;
        public Styled[] inners;
        public int after;
    }

    public abstract class AbstractThing
    {
        public int value;
    }

    public class JsonScript : MonoBehaviour
    {
        public int score;
    }
}

// Script classes the script serialization tests compile into command lists and transfer: one class
// with every primitive field kind behind a base class, the field rules' dropped fields, nested
// classes, callbacks, a composition cycle and the classes of a schema change. Values are set from
// here; floats through an int view, so that a NaN payload is never loaded as a float.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using KavriEngine;

namespace KavriTest.Serialization
{
    public enum ByteEnum : byte { First, Second }
    public enum ShortEnum : short { Low = -1, High = 300 }
    public enum LongEnum : long { Big = 1L << 40 }

    [Serializable]
    public struct Pair
    {
        public int x;
        public int y;
    }

    [Serializable]
    public class Inner
    {
        public int a;
        public string b;
    }

    // What the GUI module's interface hands the handler sets in the tests.
    public class GUIStyle
    {
        public int fontSize;
    }

    // Style fields, over the JSON fixtures' style, whose objects point at native records.
    public class StyledScript : MonoBehaviour
    {
        public KavriTest.Json.GUIStyle style;
        public KavriTest.Json.GUIStyle[] styles;
        public List<KavriTest.Json.GUIStyle> styleList;
        public int after;

        public static void FillList(StyledScript s, KavriTest.Json.GUIStyle element)
        {
            s.styleList = new List<KavriTest.Json.GUIStyle>();
            s.styleList.Add(element);
        }
        public static KavriTest.Json.GUIStyle[] ListItems(StyledScript s) { return s.styleList == null ? null : s.styleList.ToArray(); }
    }

    public class NotSerializable
    {
        public int hidden;
    }

    public class ScriptBase : MonoBehaviour
    {
        public int baseField;
    }

    public class EmptyScript : MonoBehaviour
    {
        public static int staticOnly;
    }

    public class AllPrimitivesScript : ScriptBase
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
        public ByteEnum byteEnum;
        public ShortEnum shortEnum;
        [SerializeField] private int shown;
        public string emptyText;
        public Pair pair;
        public Inner inner;

        // None of these is serialized.
        public static int staticField;
        public const int constant = 3;
        public readonly int readOnly = 4;
        [NonSerialized] public int notSerialized;
        private int hidden;
        public Action action;
        public event Action happened;
        public Dictionary<int, int> dictionary;
        public NotSerializable notSerializable;
        public LongEnum longEnum;

        public unsafe void SetFloatBits(int bits)
        {
            fixed (float* address = &f32)
                *(int*)address = bits;
        }

        public unsafe int GetFloatBits()
        {
            fixed (float* address = &f32)
                return *(int*)address;
        }

        public static void Fill(AllPrimitivesScript s)
        {
            s.baseField = 0x11;
            s.flag = true;
            s.u8 = 0xAB;
            s.s8 = -2;
            s.s16 = -3;
            s.u16 = 0xBEEF;
            s.ch = 'Z';
            s.i32 = 0x12345678;
            s.u32 = 0xDEADBEEF;
            s.i64 = 0x0102030405060708;
            s.u64 = 0xF0E0D0C0B0A09080;
            s.SetFloatBits(0x7FA00001);
            s.f64 = 1.5;
            s.text = "abc";
            s.byteEnum = ByteEnum.Second;
            s.shortEnum = ShortEnum.High;
            s.shown = 7;
            s.emptyText = "";
            s.pair.x = 5;
            s.pair.y = -6;
            s.inner = new Inner { a = 9, b = "in" };
            s.hidden = 99;
            s.notSerialized = 98;
            s.dictionary = new Dictionary<int, int>();
            if (s.happened != null)
                s.happened();
        }

        // Every serialized field, canonically; doubles and floats as their bits.
        public static string Describe(AllPrimitivesScript s)
        {
            var text = new StringBuilder();
            text.AppendFormat(CultureInfo.InvariantCulture, "baseField={0} flag={1} u8={2} s8={3} s16={4} u16={5} ch={6} i32={7} u32={8} i64={9} u64={10} ",
                s.baseField, s.flag, s.u8, s.s8, s.s16, s.u16, (int)s.ch, s.i32, s.u32, s.i64, s.u64);
            text.AppendFormat(CultureInfo.InvariantCulture, "f32={0:X8} f64={1:X16} text={2} byteEnum={3} shortEnum={4} shown={5} emptyText={6} ",
                s.GetFloatBits(), BitConverter.DoubleToInt64Bits(s.f64), s.text ?? "null", s.byteEnum, s.shortEnum, s.shown, s.emptyText ?? "null");
            text.AppendFormat(CultureInfo.InvariantCulture, "pair=({0},{1}) inner={2}",
                s.pair.x, s.pair.y, s.inner == null ? "null" : "(" + s.inner.a + "," + (s.inner.b ?? "null") + ")");
            return text.ToString();
        }

        public static bool IsTextNull(AllPrimitivesScript s)
        {
            return s.text == null;
        }
    }

    public class CallbackScript : MonoBehaviour, ISerializationCallbackReceiver
    {
        public static int beforeCount;
        public static int afterCount;
        public int value;

        public void OnBeforeSerialize() { beforeCount++; }
        public void OnAfterDeserialize() { afterCount++; }

        public static void ResetCounts() { beforeCount = 0; afterCount = 0; }
        public static int GetBeforeCount() { return beforeCount; }
        public static int GetAfterCount() { return afterCount; }
    }

    public class CallbackOnlyScript : MonoBehaviour, ISerializationCallbackReceiver
    {
        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() {}
    }

    [Serializable]
    public class CycleA
    {
        public CycleB b;
        public int depthValue;
    }

    [Serializable]
    public class CycleB
    {
        public CycleA a;
    }

    [Serializable]
    public class SelfHolder
    {
        public SelfHolder self;
        public int value;
    }

    public class CycleScript : MonoBehaviour
    {
        public CycleA a;
        public SelfHolder holder;
        public CycleScript other;
    }

    public class PrivateBase : MonoBehaviour
    {
        private int baseHidden;
        public int basePublic;
    }

    [SerializePrivateVariables]
    public class PrivateScript : PrivateBase
    {
        private int own;
    }

    [Serializable]
    public unsafe struct FixedHolder
    {
        public fixed int values[4];
        public int after;
    }

    public class ArraysScript : MonoBehaviour
    {
        public int[] ints;
        public List<int> list;
        public byte[] bytes;
        public bool[] flags;
        public float[] floats;
        public short[] nullShorts;
        public List<long> nullList;
        public FixedHolder holder;
        public string[] names;
        public Vector3[] points;
        public List<Color32> colors;
        public Matrix4x4[] matrices;
        public PropertyName[] ids;
        public RectInt[] rects;

        public static unsafe void Fill(ArraysScript s)
        {
            s.names = new string[] { "a", null, "\u00e9\u00e9" };
            s.points = new Vector3[1];
            fixed (float* x = &s.points[0].x)
                *(int*)x = 0x7FA00001;
            s.points[0].y = 2; s.points[0].z = 3;
            s.colors = new List<Color32>(4);
            var first = new Color32(); first.r = 1; first.g = 2; first.b = 3; first.a = 4;
            var second = new Color32(); second.r = 5; second.g = 6; second.b = 7; second.a = 8;
            s.colors.Add(first); s.colors.Add(second);
            s.matrices = new Matrix4x4[1];
            fixed (float* m = &s.matrices[0].m00)
                for (int i = 0; i < 16; ++i)
                    m[i] = i;
            s.ids = new PropertyName[] { PropertyName.FromId(7), PropertyName.FromId(-1) };
            var rect = new RectInt(); rect.x = 1; rect.y = 2; rect.width = 3; rect.height = 4;
            s.rects = new RectInt[] { rect };
            s.ints = new int[] { 1, 2, 3 };
            s.list = new List<int>(8) { 7, 8 };
            s.bytes = new byte[] { 1, 2, 3, 4, 5 };
            s.flags = new bool[] { true, false };
            s.floats = new float[1];
            fixed (float* address = &s.floats[0])
                *(int*)address = 0x7FA00001;
            fixed (int* values = s.holder.values)
            {
                for (int i = 0; i < 4; ++i)
                    values[i] = 10 + i;
            }
            s.holder.after = 99;
        }

        static string Join<T>(IEnumerable<T> values)
        {
            if (values == null)
                return "null";
            var parts = new List<string>();
            foreach (T value in values)
                parts.Add(Convert.ToString(value, CultureInfo.InvariantCulture));
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }

        public static unsafe string Describe(ArraysScript s)
        {
            string floats = "null";
            if (s.floats != null)
            {
                var bits = new List<string>();
                for (int i = 0; i < s.floats.Length; ++i)
                    fixed (float* address = &s.floats[i])
                        bits.Add((*(int*)address).ToString("X8"));
                floats = "[" + string.Join(",", bits.ToArray()) + "]";
            }
            string buffer;
            fixed (int* values = s.holder.values)
                buffer = values[0] + "," + values[1] + "," + values[2] + "," + values[3];
            return "ints=" + Join(s.ints) + " list=" + Join(s.list) + (s.list != null ? "/" + s.list.Capacity : "") + " bytes=" + Join(s.bytes) +
                " flags=" + Join(s.flags) + " floats=" + floats + " nullShorts=" + Join(s.nullShorts) + " nullList=" + Join(s.nullList) +
                " holder=(" + buffer + ";" + s.holder.after + ")" + DescribeValueArrays(s);
        }

        static unsafe string DescribeValueArrays(ArraysScript s)
        {
            var text = new StringBuilder();
            text.Append(" names=");
            if (s.names == null)
                text.Append("null");
            else
            {
                var parts = new List<string>();
                foreach (string name in s.names)
                    parts.Add(name == null ? "null" : "'" + name + "'");
                text.Append("[" + string.Join(",", parts.ToArray()) + "]");
            }
            text.Append(" points=");
            if (s.points == null)
                text.Append("null");
            else
            {
                var parts = new List<string>();
                for (int i = 0; i < s.points.Length; ++i)
                    fixed (float* x = &s.points[i].x)
                        parts.Add((*(int*)x).ToString("X8") + "," + s.points[i].y + "," + s.points[i].z);
                text.Append("[" + string.Join(";", parts.ToArray()) + "]");
            }
            text.Append(" colors=");
            if (s.colors == null)
                text.Append("null");
            else
            {
                var parts = new List<string>();
                foreach (Color32 c in s.colors)
                    parts.Add(c.r + "," + c.g + "," + c.b + "," + c.a);
                text.Append("[" + string.Join(";", parts.ToArray()) + "]/" + s.colors.Capacity);
            }
            text.Append(" matrices=");
            if (s.matrices == null)
                text.Append("null");
            else
            {
                var parts = new List<string>();
                for (int i = 0; i < s.matrices.Length; ++i)
                {
                    var values = new List<string>();
                    fixed (float* m = &s.matrices[i].m00)
                        for (int k = 0; k < 16; ++k)
                            values.Add(m[k].ToString(CultureInfo.InvariantCulture));
                    parts.Add(string.Join(",", values.ToArray()));
                }
                text.Append("[" + string.Join(";", parts.ToArray()) + "]");
            }
            text.Append(" ids=");
            if (s.ids == null)
                text.Append("null");
            else
            {
                var parts = new List<string>();
                foreach (PropertyName id in s.ids)
                    parts.Add(id.GetId().ToString(CultureInfo.InvariantCulture));
                text.Append("[" + string.Join(",", parts.ToArray()) + "]");
            }
            text.Append(" rects=");
            if (s.rects == null)
                text.Append("null");
            else
            {
                var parts = new List<string>();
                foreach (RectInt r in s.rects)
                    parts.Add(r.x + "," + r.y + "," + r.width + "," + r.height);
                text.Append("[" + string.Join(";", parts.ToArray()) + "]");
            }
            return text.ToString();
        }

        public static bool SameInts(ArraysScript s, int[] previous)
        {
            return object.ReferenceEquals(s.ints, previous);
        }

        public static int[] GetInts(ArraysScript s)
        {
            return s.ints;
        }
    }

    public class ValuesScript : MonoBehaviour
    {
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Quaternion q;
        public Color color;
        public Color32 color32;
        public Rect rect;
        public Bounds bounds;
        public Matrix4x4 matrix;
        public Vector2Int v2i;
        public Vector3Int v3i;
        public RectInt recti;
        public BoundsInt boundsi;
        public LayerMask mask;
        public PropertyName pname;

        static unsafe int Bits(ref float value)
        {
            fixed (float* address = &value)
                return *(int*)address;
        }

        public static unsafe void Fill(ValuesScript s)
        {
            s.v2.x = 1; s.v2.y = 2;
            fixed (float* x = &s.v3.x)
                *(int*)x = 0x7FA00001;
            s.v3.y = 2; s.v3.z = 3;
            s.v4.x = 4; s.v4.y = 5; s.v4.z = 6; s.v4.w = 7;
            s.q.x = 0; s.q.y = 0; s.q.z = 0; s.q.w = 1;
            s.color.r = 0.5f; s.color.g = 0.25f; s.color.b = 0; s.color.a = 1;
            s.color32.r = 1; s.color32.g = 2; s.color32.b = 3; s.color32.a = 4;
            var rect = new Rect(); rect.x = 1; rect.y = 2; rect.width = 3; rect.height = 4; s.rect = rect;
            var bounds = new Bounds(); var center = new Vector3(); center.x = 1; center.y = 2; center.z = 3;
            var extents = new Vector3(); extents.x = 4; extents.y = 5; extents.z = 6; bounds.center = center; bounds.extents = extents; s.bounds = bounds;
            // Memory holds 0 .. 15 in column-major order.
            fixed (float* m = &s.matrix.m00)
                for (int i = 0; i < 16; ++i)
                    m[i] = i;
            s.v2i.x = 1; s.v2i.y = -2;
            s.v3i.x = 3; s.v3i.y = 4; s.v3i.z = 5;
            s.recti.x = 6; s.recti.y = 7; s.recti.width = 8; s.recti.height = 9;
            var position = new Vector3Int(); position.x = 10; position.y = 11; position.z = 12;
            var size = new Vector3Int(); size.x = 13; size.y = 14; size.z = 15;
            s.boundsi.position = position; s.boundsi.size = size;
            s.mask.value = 0x12345678;
            s.pname = PropertyName.FromId(42);
        }

        public static unsafe string Describe(ValuesScript s)
        {
            var parts = new System.Collections.Generic.List<string>();
            parts.Add("v2=" + s.v2.x + "," + s.v2.y);
            parts.Add("v3=" + Bits(ref s.v3.x).ToString("X8") + "," + s.v3.y + "," + s.v3.z);
            parts.Add("v4=" + s.v4.x + "," + s.v4.y + "," + s.v4.z + "," + s.v4.w);
            parts.Add("q=" + s.q.x + "," + s.q.y + "," + s.q.z + "," + s.q.w);
            parts.Add("color=" + s.color.r.ToString(CultureInfo.InvariantCulture) + "," + s.color.g.ToString(CultureInfo.InvariantCulture) + "," + s.color.b + "," + s.color.a);
            parts.Add("color32=" + s.color32.r + "," + s.color32.g + "," + s.color32.b + "," + s.color32.a);
            parts.Add("rect=" + s.rect.x + "," + s.rect.y + "," + s.rect.width + "," + s.rect.height);
            parts.Add("bounds=" + s.bounds.center.x + "," + s.bounds.center.y + "," + s.bounds.center.z + "/" + s.bounds.extents.x + "," + s.bounds.extents.y + "," + s.bounds.extents.z);
            var m = new System.Collections.Generic.List<string>();
            fixed (float* address = &s.matrix.m00)
                for (int i = 0; i < 16; ++i)
                    m.Add(address[i].ToString(CultureInfo.InvariantCulture));
            parts.Add("matrix=" + string.Join(",", m.ToArray()));
            parts.Add("v2i=" + s.v2i.x + "," + s.v2i.y);
            parts.Add("v3i=" + s.v3i.x + "," + s.v3i.y + "," + s.v3i.z);
            parts.Add("recti=" + s.recti.x + "," + s.recti.y + "," + s.recti.width + "," + s.recti.height);
            parts.Add("boundsi=" + s.boundsi.position.x + "," + s.boundsi.position.y + "," + s.boundsi.position.z + "/" + s.boundsi.size.x + "," + s.boundsi.size.y + "," + s.boundsi.size.z);
            parts.Add("mask=" + s.mask.value.ToString("X8"));
            parts.Add("pname=" + s.pname.GetId());
            return string.Join(" ", parts.ToArray());
        }
    }

    [Serializable]
    public class ReferenceHolder
    {
        public int number;
        public GameObject inside;
    }

    // Engine object references in plain fields, an array, a list and a nested class, between
    // fields that hold none.
    public class ReferencesScript : MonoBehaviour
    {
        public GameObject target;
        public int plain;
        public Camera cam;
        public GameObject[] targets;
        public List<GameObject> list;
        public ReferenceHolder holder;
        public string text;
        public ReferenceHolder[] holders;

        public static void Fill(ReferencesScript s, GameObject a, GameObject b)
        {
            s.target = a;
            s.plain = 5;
            s.cam = null;
            s.targets = new GameObject[] { b, null, a };
            s.list = new List<GameObject> { a };
            s.holder = new ReferenceHolder { number = 7, inside = b };
            s.text = "t";
            s.holders = new ReferenceHolder[] { new ReferenceHolder { number = 8, inside = a } };
        }

        // Each reference as "a", "b", "null", or "other" for any other object.
        static string Name(KavriEngine.Object o, GameObject a, GameObject b)
        {
            if (ReferenceEquals(o, null)) return "null";
            if (ReferenceEquals(o, a)) return "a";
            if (ReferenceEquals(o, b)) return "b";
            return "other";
        }

        static string Names<T>(IList<T> items, GameObject a, GameObject b) where T : KavriEngine.Object
        {
            if (items == null) return "null";
            var parts = new List<string>();
            foreach (T item in items)
                parts.Add(Name(item, a, b));
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }

        static string Holders(ReferenceHolder[] items, GameObject a, GameObject b)
        {
            if (items == null) return "null";
            var parts = new List<string>();
            foreach (ReferenceHolder item in items)
                parts.Add(item == null ? "null" : item.number + "," + Name(item.inside, a, b));
            return "[" + string.Join(";", parts.ToArray()) + "]";
        }

        public static string Describe(ReferencesScript s, GameObject a, GameObject b)
        {
            return "target=" + Name(s.target, a, b) + " plain=" + s.plain + " cam=" + Name(s.cam, a, b) + " targets=" + Names(s.targets, a, b)
                + " list=" + Names(s.list, a, b) + " holder=" + (s.holder == null ? "null" : s.holder.number + "," + Name(s.holder.inside, a, b))
                + " text=" + (s.text ?? "null") + " holders=" + Holders(s.holders, a, b);
        }

        public static bool SameArray(ReferencesScript s, GameObject[] array)
        {
            return ReferenceEquals(s.targets, array);
        }

        public static GameObject[] Targets(ReferencesScript s)
        {
            return s.targets;
        }
    }

    // Arrays and lists of nested classes and structs.
    public class NestedArraysScript : MonoBehaviour
    {
        public Inner[] inners;
        public List<Inner> innerList;
        public Pair[] pairs;
        public Inner[] nullInners;
        public int after;

        public static void Fill(NestedArraysScript s)
        {
            s.inners = new Inner[] { new Inner { a = 1, b = "x" }, null, new Inner { a = 3, b = "zz" } };
            s.innerList = new List<Inner> { new Inner { a = 4, b = "" } };
            s.pairs = new Pair[] { new Pair { x = 5, y = 6 }, new Pair { x = 7, y = 8 } };
            s.nullInners = null;
            s.after = 9;
        }

        static string Inners(IList<Inner> items)
        {
            if (items == null) return "null";
            var parts = new List<string>();
            foreach (Inner item in items)
                parts.Add(item == null ? "null" : "(" + item.a + "," + (item.b ?? "null") + ")");
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }

        public static string Describe(NestedArraysScript s)
        {
            var pairs = new List<string>();
            if (s.pairs != null)
                foreach (Pair p in s.pairs)
                    pairs.Add("(" + p.x + "," + p.y + ")");
            return "inners=" + Inners(s.inners) + " innerList=" + Inners(s.innerList) + " pairs=" + (s.pairs == null ? "null" : "[" + string.Join(",", pairs.ToArray()) + "]")
                + " nullInners=" + Inners(s.nullInners) + " after=" + s.after;
        }

        public static Inner First(NestedArraysScript s)
        {
            return s.inners[0];
        }

        public static bool SameFirst(NestedArraysScript s, Inner first)
        {
            return ReferenceEquals(s.inners[0], first);
        }
    }

    // Twenty fields, the layout the serialization benchmark compares with a native class.
    public class TwentyFieldScript : MonoBehaviour
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;

        public static void Fill(TwentyFieldScript s)
        {
            s.i0 = 1; s.i1 = 2; s.i2 = 3; s.i3 = 4; s.i4 = 5; s.i5 = 6; s.i6 = 7; s.i7 = 8; s.i8 = 9; s.i9 = 10;
            s.f0 = 0.5f; s.f1 = 1.5f; s.f2 = 2.5f; s.f3 = 3.5f; s.f4 = 4.5f; s.f5 = 5.5f; s.f6 = 6.5f; s.f7 = 7.5f; s.f8 = 8.5f; s.f9 = 9.5f;
        }
    }
}

namespace KavriTest.Serialization
{
    // The remap benchmark's script: one array of references, two objects taking turns.
    public class ManyReferencesScript : MonoBehaviour
    {
        public GameObject[] targets;

        public static void Fill(ManyReferencesScript s, GameObject a, GameObject b, int count)
        {
            s.targets = new GameObject[count];
            for (int i = 0; i < count; ++i)
                s.targets[i] = (i & 1) == 0 ? a : b;
        }
    }
}

namespace KavriTest.Schema
{
    [Serializable]
    public struct HeldArray
    {
        public int[] values;
    }

    // The first layout of a script whose second layout (KavriTestSchemaFixtures.dll, the same name)
    // adds, drops and retypes fields.
    public class Versioned : MonoBehaviour
    {
        public int kept;
        public int removed;
        public int retyped;
        public string name;
        public byte[] bits;
        public int[] values;
        public byte[] widened;
        public int notArray;
        public int[] emptied;
        public HeldArray holder;

        public static void Fill(Versioned s)
        {
            s.kept = 41;
            s.removed = 42;
            s.retyped = 43;
            s.name = "old";
            s.bits = new byte[] { 1, 0, 1 };
            s.values = new int[] { 1, 2, 3 };
            s.widened = new byte[] { 1, 200 };
            s.notArray = 5;
            s.emptied = new int[0];
            s.holder.values = new int[] { 4, 5, 6 };
        }
    }
}

namespace KavriTest.Serialization
{
    // Fields of the classes whose data is a native value; the tests set and read those values
    // natively.
    public class NativeValuesScript : MonoBehaviour
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public AnimationCurve[] curves;
        public List<Gradient> gradients;
        public RectOffset[] offsets;
    }
}

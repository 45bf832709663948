// The second layout of KavriTest.Schema.Versioned, in an assembly of its own: a field added, one
// removed, an int become a float, a byte array become a bool array and an int array, an int
// become an array, and arrays whose stored lengths differ from the ones held.
using System;
using System.Globalization;
using KavriEngine;

namespace KavriTest.Schema
{
    [Serializable]
    public unsafe struct HeldBuffer
    {
        public fixed int values[2];
    }

    public class Versioned : MonoBehaviour
    {
        public int added;
        public int kept;
        public float retyped;
        public string name;
        public bool[] bits;
        public int[] values;
        public int[] widened;
        public int[] notArray;
        public int[] emptied;
        public int[] absent;
        public HeldBuffer holder;

        public static void Preset(Versioned s)
        {
            s.added = 5;
            s.values = new int[] { 9, 9, 9, 9, 9 };
            s.emptied = new int[] { 9 };
        }

        static string Join<T>(T[] values)
        {
            if (values == null)
                return "null";
            return "[" + string.Join(",", Array.ConvertAll(values, v => Convert.ToString(v, CultureInfo.InvariantCulture))) + "]";
        }

        public static unsafe string Describe(Versioned s)
        {
            string held;
            fixed (int* values = s.holder.values)
                held = values[0] + "," + values[1];
            return string.Format(CultureInfo.InvariantCulture, "added={0} kept={1} retyped={2} name={3} bits={4} values={5} widened={6} notArray={7} emptied={8} absent={9} holder={10}",
                s.added, s.kept, s.retyped, s.name ?? "null", Join(s.bits), Join(s.values), Join(s.widened), Join(s.notArray), Join(s.emptied), Join(s.absent), held);
        }
    }
}

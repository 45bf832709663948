// Small classes the runtime adapter's tests ask the runtime about: class flags, generic
// definitions and instantiations (nested ones too), blittable layouts, arrays and the liveness
// registry of engine objects.
using System;
using System.Collections.Generic;

namespace KavriTest.Adapter
{
    public interface IShape
    {
        int Corners();
    }

    public abstract class AbstractShape : IShape
    {
        public abstract int Corners();
    }

    public sealed class Square : AbstractShape
    {
        public override int Corners() { return 4; }
    }

    public class Box<T>
    {
        // Generic through its enclosing class, though its own name carries no arity.
        public class Inner
        {
        }

        public T value;

        public T Get() { return value; }
    }

    public class Methods
    {
        public static U Echo<U>(U value) { return value; }
        public static int Plain(int value) { return value; }

        // The constructed class and the constructed method, for the tests to take apart.
        public static Box<int> MakeBox() { return new Box<int>(); }
        public static Box<int>.Inner MakeInner() { return new Box<int>.Inner(); }
        public static int EchoInt(int value) { return Echo<int>(value); }
    }

    public enum Colour
    {
        Red,
        Green,
    }

    public struct Numbers
    {
        public int a;
        public float b;
        public long c;
        public IntPtr d;
        public Colour colour;
        public static object shared;
    }

    public struct NestedNumbers
    {
        public Numbers inner;
        public double e;
    }

    public struct WithBool
    {
        public int a;
        public bool flag;
    }

    public struct WithChar
    {
        public char letter;
    }

    public struct WithReference
    {
        public int a;
        public string text;
    }

    public class Many0 { } public class Many1 { } public class Many2 { } public class Many3 { }
    public class Many4 { } public class Many5 { } public class Many6 { } public class Many7 { }

    // An engine object of the tests' own.
    public class Tracked : KavriEngine.Object
    {
        public int tag;
    }

    public class Plain
    {
    }

    public static class Liveness
    {
        static List<object> s_Held = new List<object>();

        // Makes count engine objects, keeps every keepEvery-th one reachable from a static and drops
        // the rest; returns how many are kept.
        public static int Make(int count, int keepEvery)
        {
            int kept = 0;
            for (int i = 0; i < count; i++)
            {
                Tracked tracked = new Tracked();
                tracked.tag = i;
                if (keepEvery > 0 && i % keepEvery == 0)
                {
                    s_Held.Add(tracked);
                    kept++;
                }
                // Non-engine objects in between must never be reported.
                s_Held.Add(new Plain());
            }
            return kept;
        }

        public static void Release()
        {
            s_Held.Clear();
        }

        public static object Held(int index)
        {
            int seen = 0;
            foreach (object held in s_Held)
            {
                if (held is Tracked)
                {
                    if (seen == index)
                        return held;
                    seen++;
                }
            }
            return null;
        }

        // Every collection here starts with the finaliser thread idle (what earlier tests left it
        // finalised first): the collector then never stops the world while that thread waits on
        // the collector's own lock.
        public static void Collect()
        {
            GC.WaitForPendingFinalizers();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        public static void Settle()
        {
            GC.WaitForPendingFinalizers();
        }
    }

    public static class Plugins
    {
        // Resolved only through the engine's plugin callback: no library has this name.
        [System.Runtime.InteropServices.DllImport("kavri_test_plugin_name", EntryPoint = "TestPluginLoadCount")]
        static extern int LoadCount();

        public static int CallPlugin() { return LoadCount(); }
    }

    public static class Reflection
    {
        public static System.Reflection.MethodInfo EchoOfInt()
        {
            return typeof(Methods).GetMethod("Echo").MakeGenericMethod(typeof(int));
        }

        public static System.Reflection.MethodInfo PlainMethod()
        {
            return typeof(Methods).GetMethod("Plain");
        }

        // Rank and total length of an array the native side made.
        public static int Shape(Array array)
        {
            return array.Rank * 10000 + array.Length;
        }

        public static int Collections()
        {
            return GC.CollectionCount(0);
        }
    }

    public static class AssemblyPath
    {
        // Writes an assembly of that name, holding one empty class, into the folder.
        public static void WriteProbe(string folder, string name)
        {
            var assemblyName = new System.Reflection.AssemblyName(name);
            var builder = AppDomain.CurrentDomain.DefineDynamicAssembly(assemblyName,
                System.Reflection.Emit.AssemblyBuilderAccess.Save, folder);
            var module = builder.DefineDynamicModule(name, name + ".dll");
            module.DefineType(name + ".Marker", System.Reflection.TypeAttributes.Public).CreateType();
            builder.Save(name + ".dll");
        }

        // Whether an assembly of that name is found on the runtime's assembly path.
        public static bool CanLoad(string name)
        {
            try
            {
                return System.Reflection.Assembly.Load(name) != null;
            }
            catch (Exception)
            {
                return false;
            }
        }
    }
}

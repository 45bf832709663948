// Classes no other test sets up, one pair per call of the adapter's loader-lock test: a worker
// thread makes an array class of the first of a pair (the runtime holds its loader lock meanwhile) while
// the main thread asks about the second, which the runtime has still to set up under that lock.
namespace KavriTest.Adapter.LoaderLock
{
    public interface IWaitedShape { int Sides(); }

    public class Held0 { public int value; }
    public class Held1 { public int value; }
    public class Held2 { public int value; }
    public class Held3 { public int value; }
    public class Held4 { public int value; }
    public class Held5 { public int value; }

    public class Waited0 { public int first; public long second; }
    public class Waited1 { public int Count() { return 1; } }
    public class Waited2 { public int Size { get { return 2; } } }
    public class Waited3 : IWaitedShape { public int Sides() { return 3; } }
    public class Waited4 { public class Nested { } }
    public struct Waited5 { public int x; public int y; }
}

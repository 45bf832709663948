// Small managed classes the runtime tests call: the collector, layout and call-cost checks.
using System;
using System.Collections;
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest
{
    public class Payload
    {
        public int[] numbers;
        public string text;
        public Payload next;

        public Payload(int seed)
        {
            numbers = new int[64];
            for (int i = 0; i < numbers.Length; i++)
                numbers[i] = seed + i;
            text = "payload " + seed;
        }

        // Reads everything back; a payload the collector freed or moved gives a wrong sum.
        public int Checksum()
        {
            int sum = 0;
            for (int i = 0; i < numbers.Length; i++)
                sum += numbers[i];
            return sum + text.Length + (next != null ? next.Checksum() : 0);
        }
    }

    public static class CollectorFixture
    {
        // A payload only the native side holds (through a strong handle).
        public static Payload MakePayload(int seed)
        {
            Payload payload = new Payload(seed);
            payload.next = new Payload(seed + 1000);
            return payload;
        }

        // Garbage that makes a collection reclaim something, then a full collection.
        public static void CollectFromManaged()
        {
            for (int i = 0; i < 2000; i++)
                new Payload(i);
            GC.Collect(GC.MaxGeneration);
            GC.WaitForPendingFinalizers();
            TestLog.Add("collected from managed code");
        }

        public static int PayloadChecksum(Payload payload)
        {
            return payload.Checksum();
        }

        public static int ExpectedChecksum(int seed)
        {
            return new Payload(seed).Checksum() + new Payload(seed + 1000).Checksum();
        }

        // An object array the native side fills element by element without a write barrier.
        public static object[] MakeSlots(int count)
        {
            return new object[count];
        }

        public static int SumSlots(object[] slots)
        {
            int sum = 0;
            foreach (object slot in slots)
                sum += ((Payload)slot).Checksum();
            return sum;
        }
    }

    public static class LayoutFixture
    {
        public static string MakeString(string text)
        {
            return text;
        }

        public static int[] MakeInts(int count)
        {
            int[] values = new int[count];
            for (int i = 0; i < count; i++)
                values[i] = i * 3 + 1;
            return values;
        }

        public static WaitForSeconds MakeWait(float seconds)
        {
            return new WaitForSeconds(seconds);
        }

        public static void Log(string line)
        {
            TestLog.Add(line);
        }
    }

    public static class CallCostFixture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyInternalCall();

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void EmptyStatic()
        {
        }

        // Called from native code: the cost of one runtime invoke.
        public static void Empty()
        {
        }

        public static void CallInternal(int count)
        {
            for (int i = 0; i < count; i++)
                EmptyInternalCall();
        }

        public static void CallStatic(int count)
        {
            for (int i = 0; i < count; i++)
                EmptyStatic();
        }
    }

    // A script class of the game: derives from the engine's classes through the facade.
    public class FixtureBehaviour : MonoBehaviour
    {
        public int counter;

        IEnumerator Counting(int steps)
        {
            for (int i = 0; i < steps; i++)
            {
                counter++;
                yield return null;
            }
        }
    }
}

namespace KavriTest
{
    [SingleInstanceComponent]
    [RequiresComponents(typeof(Transform))]
    [DefaultExecutionOrder(-5)]
    public class AttributedBase : MonoBehaviour
    {
    }

    [RequiresComponents(typeof(Camera), typeof(Transform))]
    public class AttributedDerived : AttributedBase
    {
    }

    public class PlainBehaviour : MonoBehaviour
    {
    }

    public static class HelperFixture
    {
        public static IEnumerator MakeCounter(int steps)
        {
            for (int i = 0; i < steps; i++)
                yield return i;
        }

        public static string FormatNumber(double value)
        {
            return value.ToString();
        }

        public static string CurrentCultureName()
        {
            return System.Globalization.CultureInfo.CurrentCulture.Name;
        }

        public static string ThrowAndExtract(string text)
        {
            try
            {
                throw new InvalidOperationException(text);
            }
            catch (Exception exception)
            {
                return exception.StackTrace;
            }
        }

        // Work posted to the main thread's context runs at its next ExecuteTasks.
        public static bool PostLog(string line)
        {
            System.Threading.SynchronizationContext context = System.Threading.SynchronizationContext.Current;
            if (context == null)
                return false;
            context.Post(state => TestLog.Add((string)state), line);
            return true;
        }

        // Posts from a managed thread of its own, as an await continuation would.
        public static bool PostLogFromWorkerThread(string line)
        {
            System.Threading.SynchronizationContext context = System.Threading.SynchronizationContext.Current;
            if (context == null)
                return false;
            System.Threading.Thread worker = new System.Threading.Thread(() => context.Post(state => TestLog.Add((string)state), line));
            worker.Start();
            worker.Join();
            return true;
        }
    }
}

namespace KavriTest
{
    public static class StreamFixture
    {
        // A readable, seekable stream of length bytes, byte i being i % 251.
        public static System.IO.Stream MakeStream(int length)
        {
            byte[] bytes = new byte[length];
            for (int i = 0; i < length; i++)
                bytes[i] = (byte)(i % 251);
            return new System.IO.MemoryStream(bytes, false);
        }
    }
}

namespace KavriTest
{
    // Script handlers on the engine's events, each reporting what it received to the test log.
    public static class EventFixture
    {
        static bool s_Subscribed;

        public static void Subscribe()
        {
            if (s_Subscribed)
                return;
            s_Subscribed = true;
            Application.logReceived += (condition, stackTrace, type) => TestLog.Add("log " + condition + "|" + stackTrace + "|" + type);
            Application.logReceivedOnAnyThread += (condition, stackTrace, type) => TestLog.Add("threaded " + condition);
            Application.memoryLow += () => TestLog.Add("low memory");
            KavriEngine.SceneManagement.SceneManager.sceneLoaded += (scene, mode) => TestLog.Add("loaded " + scene.handle + " " + mode);
            KavriEngine.SceneManagement.SceneManager.activeSceneChanged += (from, to) => TestLog.Add("active " + from.handle + " -> " + to.handle);
            Camera.cullingStarts += camera => TestLog.Add("pre-cull " + (ReferenceEquals(camera, null) ? "null" : "camera"));
            Display.listChanged += () => TestLog.Add("displays " + Display.all.Length);
        }

        public static AsyncOperation WatchedOperation()
        {
            AsyncOperation operation = new AsyncOperation();
            operation.finished += done => TestLog.Add("completed " + ReferenceEquals(done, operation));
            return operation;
        }
    }
}

namespace KavriTest
{
    public static class FacadeFixture
    {
        // The public top-level types of the core module that the engine assembly does not forward,
        // one per line; empty when it forwards them all.
        public static string UnforwardedTypes()
        {
            System.Text.StringBuilder missing = new System.Text.StringBuilder();
            foreach (Type type in typeof(KavriEngine.Object).Assembly.GetExportedTypes())
            {
                if (type.IsNested)
                    continue;
                Type viaFacade = Type.GetType(type.FullName + ", KavriEngine", false);
                if (viaFacade != type)
                    missing.Append(type.FullName).Append('\n');
            }
            return missing.ToString();
        }
    }
}

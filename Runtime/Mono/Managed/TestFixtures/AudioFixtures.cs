// Script clips for the audio runtime test: a reader that writes a ramp continuing from the last
// position it was told, and one that throws, made into clips through KavriEngine.AudioClip.Create.
// The fixtures are built without the audio module, so its types are reached by reflection.
using System;
using System.Reflection;
using System.Threading;

namespace KavriTest.Audio
{
    public static class AudioFixtures
    {
        public static int readerCalls;
        public static int readerThread;
        public static int positionCalls;
        public static int lastPosition = -1;
        static int s_Next;

        public static void Reset()
        {
            readerCalls = 0;
            readerThread = 0;
            positionCalls = 0;
            lastPosition = -1;
            s_Next = 0;
        }

        public static int CurrentThread()
        {
            return Thread.CurrentThread.ManagedThreadId;
        }

        // Sample n of the ramp is (n mod 1000) / 1000.
        public static void FillRamp(float[] data)
        {
            readerCalls++;
            readerThread = Thread.CurrentThread.ManagedThreadId;
            for (int i = 0; i < data.Length; i++)
            {
                data[i] = (s_Next % 1000) / 1000.0f;
                s_Next++;
            }
        }

        public static void Throw(float[] data)
        {
            readerCalls++;
            for (int i = 0; i < data.Length; i++)
                data[i] = 0.75f;
            throw new InvalidOperationException("the reader failed");
        }

        public static void SetPosition(int position)
        {
            positionCalls++;
            lastPosition = position;
            s_Next = position;
        }

        public static object Create(string name, int lengthSamples, int frequency, bool stream, bool throwing)
        {
            Type clip = ModuleType("KavriEngine.AudioClip");
            if (clip == null)
                return null;
            Type readerType = clip.GetNestedType("PCMReaderCallback");
            Type positionType = clip.GetNestedType("PCMSetPositionCallback");
            Delegate reader = Delegate.CreateDelegate(readerType, typeof(AudioFixtures).GetMethod(throwing ? "Throw" : "FillRamp"));
            Delegate position = Delegate.CreateDelegate(positionType, typeof(AudioFixtures).GetMethod("SetPosition"));
            MethodInfo create = clip.GetMethod("Create", new Type[] {typeof(string), typeof(int), typeof(int), typeof(int), typeof(bool), readerType, positionType});
            return create.Invoke(null, new object[] {name, lengthSamples, 1, frequency, stream, reader, position});
        }

        static Type ModuleType(string name)
        {
            foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
            {
                if (assembly.GetName().Name != "KavriEngine.AudioModule")
                    continue;
                Type type = assembly.GetType(name);
                if (type != null)
                    return type;
            }
            return null;
        }
    }
}

namespace KavriTest.Audio
{
    // A script filter for the audio runtime test: each block becomes its input halved plus a
    // quarter, and the block's thread and size are noted.
    public class FilterFixture : KavriEngine.MonoBehaviour
    {
        public static int calls;
        public static int thread;
        public static int lastLength;
        public static int lastChannels;

        void OnAudioFilterRead(float[] data, int channels)
        {
            calls++;
            thread = Thread.CurrentThread.ManagedThreadId;
            lastLength = data.Length;
            lastChannels = channels;
            for (int i = 0; i < data.Length; i++)
                data[i] = data[i] * 0.5f + 0.25f;
        }
    }
}

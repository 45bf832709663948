// Objects whose finalizer hands a native value back through an internal call, as the engine's
// native value wrappers do: made and dropped in bulk so that the finalizer thread keeps running
// while the main thread calls the runtime.
using System;
using System.Runtime.CompilerServices;

namespace KavriTest.Adapter
{
    public sealed class FinalizedValue
    {
        IntPtr m_Ptr;

        public FinalizedValue(int value)
        {
            m_Ptr = new IntPtr(value + 1);
        }

        ~FinalizedValue()
        {
            if (m_Ptr != IntPtr.Zero)
                Release(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Release(IntPtr ptr);

        // Makes count objects and drops them at once; returns one to keep the loop honest.
        public static int Churn(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
            {
                FinalizedValue value = new FinalizedValue(i);
                sum += value.m_Ptr.ToInt32() & 1;
            }
            return sum;
        }
    }
}

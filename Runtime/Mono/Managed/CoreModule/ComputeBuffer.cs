// Compute buffers as scripts see them: a device buffer of a fixed number of fixed-size elements that
// compute kernels, materials and command buffers read and write. The native buffer's pointer is the
// first field; Dispose, Release and the finalizer let it go, and a released buffer raises on every
// further call that needs it. Element ranges are checked by the engine against the array.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [Flags]
    public enum ComputeBufferType
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        IndirectArguments = 256,
        GPUMemory = 512,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}

        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            if (count <= 0)
                throw new ArgumentException("A compute buffer needs at least one element", "count");
            if (stride <= 0)
                throw new ArgumentException("A compute buffer's stride must be positive", "stride");
            m_Ptr = IntPtr.Zero;
            InitBuffer(this, count, stride, (int)type);
        }

        ~ComputeBuffer()
        {
            Dispose(false);
        }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        public void Release()
        {
            Dispose();
        }

        void Dispose(bool disposing)
        {
            DestroyBuffer(this);
            m_Ptr = IntPtr.Zero;
        }

        public bool IsValid() { return m_Ptr != IntPtr.Zero; }

        public extern int count
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int stride
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public void SetData(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalSetData(data, 0, 0, data.Length, ElementSizeOf(data));
        }

        public void SetData<T>(List<T> data) where T : struct
        {
            if (data == null)
                throw new ArgumentNullException("data");
            T[] items = data.ToArray();
            InternalSetData(items, 0, 0, items.Length, ElementSizeOf(items));
        }

        public void SetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalSetData(data, managedBufferStartIndex, computeBufferStartIndex, count, ElementSizeOf(data));
        }

        public void SetData<T>(List<T> data, int managedBufferStartIndex, int computeBufferStartIndex, int count) where T : struct
        {
            if (data == null)
                throw new ArgumentNullException("data");
            T[] items = data.ToArray();
            InternalSetData(items, managedBufferStartIndex, computeBufferStartIndex, count, ElementSizeOf(items));
        }

        public void GetData(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalGetData(data, 0, 0, data.Length, ElementSizeOf(data));
        }

        public void GetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalGetData(data, managedBufferStartIndex, computeBufferStartIndex, count, ElementSizeOf(data));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCounterValue(uint counterValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffsetBytes);

        public IntPtr GetNativeBufferPtr()
        {
            IntPtr pointer;
            INTERNAL_CALL_GetNativeBufferPtr(this, out pointer);
            return pointer;
        }

        // The element size the engine checks against the array's own; reference elements have none.
        static int ElementSizeOf(Array data)
        {
            Type element = data.GetType().GetElementType();
            if (element == null || !element.IsValueType)
                throw new ArgumentException("A compute buffer copies arrays of plain values only", "data");
            return Marshal.SizeOf(element.IsEnum ? Enum.GetUnderlyingType(element) : element);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(ComputeBuffer buf, int count, int stride, int type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DestroyBuffer(ComputeBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalGetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeBufferPtr(ComputeBuffer self, out IntPtr value);
    }
}

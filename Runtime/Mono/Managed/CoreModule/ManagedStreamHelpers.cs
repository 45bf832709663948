// The engine reads script-owned streams through these; each writes its answer to the native
// address it is given.
using System;
using System.IO;

namespace KavriEngine
{
    internal static class ManagedStreamHelpers
    {
        static void CheckStream(Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("stream", "The stream to read from must not be null.");
            if (!stream.CanRead)
                throw new ArgumentException("The stream must be readable.", "stream");
            if (!stream.CanSeek)
                throw new ArgumentException("The stream must support seeking.", "stream");
        }

        static unsafe void ManagedStreamRead(byte[] buffer, int offset, int count, Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            CheckStream(stream);
            *(int*)returnValueAddress.ToPointer() = stream.Read(buffer, offset, count);
        }

        static unsafe void ManagedStreamSeek(long offset, SeekOrigin origin, Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            CheckStream(stream);
            *(long*)returnValueAddress.ToPointer() = stream.Seek(offset, origin);
        }

        static unsafe void ManagedStreamLength(Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            CheckStream(stream);
            *(long*)returnValueAddress.ToPointer() = stream.Length;
        }
    }
}

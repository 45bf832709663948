// The managed-stream file: buffered reads of a script stream through managed helper calls.
#include "Runtime/Mono/ManagedStreamFile.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// The call logs a thrown exception itself (instance id 0).
bool InvokeReportingException(ManagedCall& call)
{
    MonoObject* exception = nullptr;
    // An exception ends the call as a plain false, so the Call methods report it the same way as a
    // missing method and callers needn't handle it.
    call.Invoke(&exception);
    return exception == nullptr;
}
}

// Makes no managed call: the read buffer is allocated by the first Fill and the length is fetched
// by the first GetSize. A zero buffer size selects the default. A null m_BufferData means that no
// bytes are buffered and that the stream's own position isn't known.
ManagedStreamFile::ManagedStreamFile(MemLabel label, void* streamObject, const ManagedHandle& streamHandle, void* threadAttachArgument, uint32_t readBufferSize)
    : m_Label(label), m_StreamObject(streamObject), m_StreamHandle(streamHandle), m_ReadBuffer(nullptr),
      m_ReadBufferSize(readBufferSize != 0 ? readBufferSize : kDefaultReadBufferSize), m_BufferData(nullptr), m_BufferStart(0),
      m_BufferedBytes(0), m_Position(0), m_StreamPosition(0), m_Length(0), m_ThreadAttachArgument(threadAttachArgument)
{
}

ManagedStreamFile::~ManagedStreamFile()
{
    Close();
}

bool ManagedStreamFile::Close()
{
    m_StreamHandle.Release();
    m_ReadBufferHandle.Release();
    m_ReadBuffer = nullptr;
    // Clearing the pointer and the count empties the buffered window, so ReadAt can't serve bytes
    // from an array whose handle has been released.
    m_BufferData = nullptr;
    m_BufferedBytes = 0;
    return true;
}

bool ManagedStreamFile::CallRead(int32_t* count)
{
    // Declared first so that it covers the method lookup and the invocation, and ends on every
    // return path.
    ScopedThreadAttach attachment(static_cast<MonoDomain*>(m_ThreadAttachArgument));
    MonoMethod* method = GetCoreScriptingClasses().managedStreamHelpersManagedStreamRead;
    if (m_StreamHandle.handle == -1 || method == nullptr)
    {
        ErrorString("ManagedStreamFile: Stream Read method is not valid");
        return false;
    }
    ManagedCall call = ManagedCall::Prepare(method);
    // Needs the array from AllocateReadBuffer, which Fill calls first. The arguments follow the
    // managed helper's parameter order; the number of bytes comes back through the count pointer,
    // not as a return value.
    call.AddArray(static_cast<MonoArray*>(m_ReadBuffer));
    call.AddInt(0);
    call.AddInt(int32_t(m_ReadBufferSize));
    call.AddObject(static_cast<MonoObject*>(m_StreamObject));
    call.AddIntPtr(count);
    return InvokeReportingException(call);
}

bool ManagedStreamFile::CallSeek(int64_t offset, int32_t origin, int64_t* newPosition)
{
    ScopedThreadAttach attachment(static_cast<MonoDomain*>(m_ThreadAttachArgument));
    MonoMethod* method = GetCoreScriptingClasses().managedStreamHelpersManagedStreamSeek;
    if (m_StreamHandle.handle == -1 || method == nullptr)
    {
        ErrorString("ManagedStreamFile: Stream Seek method is not valid");
        return false;
    }
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddInt64(offset);
    call.AddEnum(origin);
    call.AddObject(static_cast<MonoObject*>(m_StreamObject));
    // The helper writes the position it reached here, and Fill compares that with the one it asked
    // for.
    call.AddIntPtr(newPosition);
    return InvokeReportingException(call);
}

bool ManagedStreamFile::CallLength(int64_t* length)
{
    ScopedThreadAttach attachment(static_cast<MonoDomain*>(m_ThreadAttachArgument));
    MonoMethod* method = GetCoreScriptingClasses().managedStreamHelpersManagedStreamLength;
    if (m_StreamHandle.handle == -1 || method == nullptr)
    {
        ErrorString("ManagedStreamFile: Stream Size method is not valid");
        return false;
    }
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddObject(static_cast<MonoObject*>(m_StreamObject));
    call.AddIntPtr(length);
    return InvokeReportingException(call);
}

bool ManagedStreamFile::AllocateReadBuffer()
{
    // The handle doubles as the "already allocated" mark, so one array serves all reads until
    // Close.
    if (m_ReadBufferHandle.handle != -1)
        return true;
    void* array = NewManagedArray(GetCommonManagedClasses().byteClass, 1, m_ReadBufferSize);
    if (array != nullptr)
        m_ReadBufferHandle.AcquireStrong(array);
    if (array == nullptr || m_ReadBufferHandle.handle == -1)
    {
        ReportLogEntry(Format("ManagedStreamFile: failed to allocate managed read buffer %dKB %dB", int(m_ReadBufferSize / 1024), int(m_ReadBufferSize)).c_str(),
            0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // Stored only once the strong handle exists, because the handle is what keeps the collector
    // from freeing the array.
    m_ReadBuffer = array;
    return true;
}

bool ManagedStreamFile::Fill(uint64_t position)
{
    // Sequential reads skip the seek, since the stream already stands where the last read ended.
    // Without buffered data m_StreamPosition isn't relied on and the seek is made again.
    if (m_BufferData == nullptr || m_StreamPosition != position)
    {
        int64_t reached = 0;
        if (!CallSeek(int64_t(position), 0, &reached))
            return false;
        m_StreamPosition = uint64_t(reached);
        // A stream that cannot go where asked would fill the buffer with the wrong bytes.
        if (m_StreamPosition != position)
            return false;
    }
    if (!AllocateReadBuffer())
        return false;
    int32_t count = 0;
    if (!CallRead(&count))
        return false;
    // ReadAt copies by this count, so a larger one than the array holds would make it read past
    // the array's end.
    if (count > int32_t(m_ReadBufferSize))
    {
        ReportLogEntry(Format("ManagedStreamFile: stream Read returned more bytes read %d than requested %d", int(count), int(m_ReadBufferSize)).c_str(),
            0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // Nothing read (or a negative count): the stream has ended.
    if (count <= 0)
        return false;
    m_BufferData = static_cast<uint8_t*>(GetManagedArrayElementAddress(m_ReadBuffer, 0, 1));
    if (m_BufferData == nullptr)
        return false;
    // Must be set before m_StreamPosition moves on. A read of 4096 bytes at 8192 gives a window
    // from 8192 up to, but not including, 12288, and leaves the stream at 12288.
    m_BufferStart = m_StreamPosition;
    m_BufferedBytes = uint32_t(count);
    m_StreamPosition += uint32_t(count);
    return true;
}

bool ManagedStreamFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (size == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    m_Position = position;
    while (copied < size)
    {
        // Serves what the window holds and refills for the rest. With bytes 0 to 4095 buffered,
        // reading 200 at 4000 copies 96, calls Fill(4096), which needs no seek, and copies the
        // other 104.
        if (m_BufferData != nullptr && m_Position >= m_BufferStart && m_Position < m_BufferStart + m_BufferedBytes)
        {
            uint64_t inBuffer = m_Position - m_BufferStart;
            uint64_t count = m_BufferedBytes - inBuffer;
            if (count > size - copied)
                count = size - copied;
            memcpy(out + copied, m_BufferData + inBuffer, size_t(count));
            copied += count;
            m_Position += count;
            continue;
        }
        if (!Fill(m_Position))
        {
            // A failed Fill may already have overwritten the array or moved the stream. Dropping
            // the window prevents stale bytes from being served and makes the next Fill seek.
            m_BufferData = nullptr;
            m_BufferedBytes = 0;
            break;
        }
    }
    *bytesRead = copied;
    // A short read still succeeds, with the smaller count in bytesRead; false means that not one
    // byte was copied.
    return copied != 0;
}

bool ManagedStreamFile::Seek(int64_t offset, SeekOrigin origin)
{
    int64_t target;
    if (origin == kSeekBegin)
        target = offset;
    else if (origin == kSeekCurrent)
        target = int64_t(m_Position) + offset;
    else if (origin == kSeekEnd)
        target = int64_t(GetSize()) + offset;
    else
        return true;
    // Only the stored position changes; the stream itself moves in Fill. Targets before the start
    // are clamped: from 100, an offset of -150 gives -50 and ends at 0. There is no upper clamp,
    // so a position past the end shows up when reading.
    m_Position = target < 0 ? 0 : uint64_t(target);
    return true;
}

uint64_t ManagedStreamFile::GetSize()
{
    // Zero stands for "not known yet": a positive length is cached after the first call, while an
    // empty stream or a failed call is asked again each time.
    if (m_Length == 0)
    {
        int64_t length = 0;
        if (CallLength(&length) && length > 0)
            m_Length = uint64_t(length);
    }
    return m_Length;
}

bool CreateManagedStreamFileEntry(FileEntry& out, MemLabel label, void* streamObject, const ManagedHandle& streamHandle,
    void* threadAttachArgument, uint32_t readBufferSize)
{
    ManagedStreamFile* file = KAVRI_NEW(ManagedStreamFile, label)(label, streamObject, streamHandle, threadAttachArgument, readBufferSize);
    if (file == nullptr)
        return false;
    return MakeAccessorFileEntry(out, label, file, true);
}

// Reads a stream object of the game's scripts as a file: a file accessor that reads ahead into
// a managed byte array through the core module's stream helper methods.
#pragma once

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Objects/ManagedHandle.h"

class ManagedStreamFile : public FileAccessor
{
public:
    static constexpr uint32_t kDefaultReadBufferSize = 32768;

    // Takes over streamHandle. A readBufferSize of 0 means the default.
    ManagedStreamFile(MemLabel label, void* streamObject, const ManagedHandle& streamHandle, void* threadAttachArgument, uint32_t readBufferSize);
    ~ManagedStreamFile() override;

    bool IsOpen() override { return m_StreamHandle.handle != -1; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Write(uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    // Moves only this file's position; the managed stream is moved by the next fill.
    bool Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t Tell() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t GetSize() override;
    bool IsDirectlyReadable() override { return false; }

    MemLabel GetLabel() const { return m_Label; }

private:
    bool CallRead(int32_t* count);
    bool CallSeek(int64_t offset, int32_t origin, int64_t* newPosition);
    bool CallLength(int64_t* length);
    bool AllocateReadBuffer();
    bool Fill(uint64_t position);

    MemLabel m_Label;
    void* m_StreamObject;
    ManagedHandle m_StreamHandle;
    void* m_ReadBuffer;
    ManagedHandle m_ReadBufferHandle;
    uint32_t m_ReadBufferSize;
    uint8_t* m_BufferData;
    uint64_t m_BufferStart;
    uint32_t m_BufferedBytes;
    uint64_t m_Position;
    uint64_t m_StreamPosition;
    uint64_t m_Length;
    void* m_ThreadAttachArgument;
};

// A stand-alone entry over a new managed-stream file that it owns; false when it cannot be made.
bool CreateManagedStreamFileEntry(FileEntry& out, MemLabel label, void* streamObject, const ManagedHandle& streamHandle,
    void* threadAttachArgument, uint32_t readBufferSize);

// File handles (an entry plus an open flag forwarding to the entry's I/O back end), the engine's
// heap file object with retrying open, and the whole-file read and write functions.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileEntryData.h"

#include <cstddef>
#include <cstdint>

template<typename T, size_t Alignment> class dynamic_array;

// Every call but Close answers false (or 0) when the entry has no I/O back end, else the back
// end's answer; the handle reports nothing itself.
class FileHandle
{
public:
    FileHandle();
    virtual ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Resolved as given (no absolute-path step).
    bool Open(const char* path, FileOpenMode mode, uint32_t flags);
    bool OpenEntry(const FileEntry& entry, FileOpenMode mode, uint32_t flags);
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t count, const void* data, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten);
    bool Seek(int64_t offset, SeekOrigin origin);
    uint64_t Tell();
    bool SetLength(uint64_t length);
    uint64_t GetSize();
    // True when never opened; the open flag stays set, so closing again asks the back end again.
    bool Close();

    FileEntry& GetEntry() { return m_Entry; }
    bool IsOpenFlagSet() const { return m_Open; }

private:
    friend struct FileEntry;
    FileEntry m_Entry;
    bool m_Open;
};

class File
{
public:
    // Flags bit that makes Open try five times, 0.2 seconds apart.
    static constexpr uint32_t kRetryOpenFlag = 2;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False, closed, when the back end refuses every attempt or memory runs out (reported);
    // nothing else is logged.
    bool Open(const EngineString& path, FileOpenMode mode, uint32_t flags);
    bool OpenEntry(const FileEntry& entry, FileOpenMode mode, uint32_t flags);
    // The bytes read; 0 when closed or when the back end fails.
    uint64_t Read(void* buffer, uint32_t count);
    uint64_t ReadAt(uint64_t position, void* buffer, uint32_t count);
    // False when closed or the back end fails; the position still moves by what was written.
    bool Write(const void* data, uint32_t count);
    bool WriteAt(uint64_t position, const void* data, uint32_t count);
    // 0 when closed.
    uint64_t GetSize();
    // False, nothing logged, when closed or the back end fails.
    bool SetLength(uint64_t length);
    bool IsOpen() const { return m_Entry != nullptr && m_Handle != nullptr; }
    // False, nothing logged, when closed or the lock cannot be had.
    bool Lock(FileLockMode mode);
    // True when already closed; a back end that fails to close is reported ("Closing file <path>")
    // and answers false, the file closed all the same.
    bool Close();

    uint64_t GetPosition() const { return m_Position; }
    FileEntry* GetEntry() { return m_Entry; }

private:
    FileEntry* m_Entry;
    FileHandle* m_Handle;
    uint64_t m_Position;
    EngineString m_Path;
    uint32_t m_Spare;
};

// False, nothing logged, when the file cannot be opened, is 4 GiB or larger (out untouched), or
// reads short (out emptied).
bool ReadWholeFile(EngineString& out, const EngineString& path);
bool ReadWholeFileToArray(dynamic_array<uint8_t, 0>& out, const EngineString& path);
// False, nothing logged, when the file cannot be opened for writing or the write fails.
bool WriteWholeFile(const void* data, uint32_t size, const EngineString& path);
// Copies everything of an open input into an open output through a temp buffer of at most 64 KiB
// and closes both; true only when every byte was written and the output closed cleanly.
bool CopyFileContents(FileHandle& input, FileHandle& output);
// Resolved as given (no absolute-path step). False, nothing logged, when the file cannot be
// opened or the read fails.
bool ReadFileRange(const EngineString& path, void* buffer, uint64_t position, uint32_t size);

// Test seam: the pause between open attempts (Thread::Sleep by default; null restores it).
void SetFileOpenRetrySleepFunctionForTests(void (*sleep)(double seconds));

// Fuzz entry for the file block cache under several cursors at once: byte 0 picks the block size
// (bits 0-1: 4, 16, 256 or 7168 bytes) and read-ahead (bit 2), byte 1 the number of cursors (1 to
// 4); the rest is the file's contents and, read again from its start, the cursors' steps. Every
// byte a cursor reads inside the file must be the file's own, whatever the others hold locked.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/FileCacheReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
const uint32_t kBlockSizes[4] = {4, 16, 256, 7168};
constexpr int kMostCursors = 4;
constexpr size_t kMostSteps = 512;

struct Cursor
{
    CachedStreamReader reader;
    uint32_t position = 0;
    bool open = false;
};

void Start(Cursor& cursor, FileCacheReader& cache, uint32_t position)
{
    const uint32_t length = cache.GetFileLength();
    cursor.position = position % (length + 1);
    cursor.reader = CachedStreamReader();
    cursor.reader.Init(cache, cursor.position, length - cursor.position);
    cursor.open = true;
}

// The bytes read must be the file's, unless the read left the file (then zeros are handed out).
void Check(const Cursor& cursor, const uint8_t* contents, uint32_t length, const uint8_t* read, uint32_t size)
{
    if (cursor.reader.HasReadOutOfBounds() || uint64_t(cursor.position) + size > length)
        return;
    if (memcmp(contents + cursor.position, read, size) != 0)
        abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    if (!HasFileSystem())
        CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        InitializeAsyncReadManager();
    const uint8_t* contents = data + 2;
    const uint32_t length = uint32_t(size - 2);
    char pattern[] = "/tmp/kavri-file-cache-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0)
        return 0;
    const bool written = write(fd, contents, length) == ssize_t(length);
    close(fd);
    if (written)
    {
        FileCacheReader cache(kMemSerialization, EngineString(pattern), kBlockSizes[data[0] & 3], (data[0] & 4) != 0);
        const int count = 1 + data[1] % kMostCursors;
        Cursor cursors[kMostCursors];
        for (int i = 0; i < count; ++i)
            Start(cursors[i], cache, uint32_t(i) * (length / uint32_t(count)));
        const size_t steps = length < kMostSteps ? length : kMostSteps;
        for (size_t step = 0; step < steps; ++step)
        {
            const uint8_t op = contents[step];
            Cursor& cursor = cursors[(op & 3) % count];
            const uint32_t amount = uint32_t(contents[(step + 1) % length]);
            if (!cursor.open)
            {
                Start(cursor, cache, amount * 37u);
                continue;
            }
            switch ((op >> 2) & 3)
            {
                case 0:
                {
                    int32_t value = 0;
                    cursor.reader.ReadInt32(&value);
                    Check(cursor, contents, length, reinterpret_cast<const uint8_t*>(&value), 4);
                    cursor.position += 4;
                    break;
                }
                case 1:
                {
                    uint8_t bytes[600];
                    const uint32_t wanted = amount * 2u + (op >> 4);
                    cursor.reader.ReadBytes(bytes, wanted);
                    Check(cursor, contents, length, bytes, wanted);
                    cursor.position += wanted;
                    break;
                }
                case 2:
                    cursor.position = (cursor.position + amount * 13u) % (length + 1);
                    cursor.reader.SetAbsolutePosition(cursor.position);
                    break;
                default:
                    cursor.reader.End();
                    cursor.open = false;
                    break;
            }
            // Once a read has failed, the cursor yields zeros to its end: it starts afresh.
            if (cursor.open && cursor.reader.HasReadOutOfBounds())
            {
                cursor.reader.End();
                cursor.open = false;
            }
        }
        for (int i = 0; i < count; ++i)
        {
            if (cursors[i].open)
                cursors[i].reader.End();
        }
    }
    unlink(pattern);
    return 0;
}

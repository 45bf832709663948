// Benchmarks of file reading: sequential throughput through File and through the asynchronous
// read manager against plain read(2) on the same file, and small-file open/read/close rates.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Testing/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// 64 MiB keeps a run short under emulation; the file is removed when the program ends.
constexpr size_t kLargeFileSize = 64u << 20;
// Also the size of the stack buffers in the small-file benchmarks, so one read can take a whole
// file.
constexpr size_t kSmallFileSize = 512;
constexpr int kSmallFileCount = 64;

// Writes the test files on construction and removes them on destruction. The benchmarks share one
// instance and test m_Ready first, which stays false when no temporary folder could be made.
class BenchmarkFiles
{
public:
    BenchmarkFiles()
    {
        // Creates a file system only when there is none, and remembers having done so, so that the
        // destructor does not tear down one that belongs to somebody else.
        if (!HasFileSystem())
        {
            CreateFileSystem();
            m_CreatedFileSystem = true;
        }
        if (!m_Temporary.Create("kavri-file-bench-"))
            return;
        m_Folder = m_Temporary.Path();
        m_LargePath = m_Folder + "/large.bin";
        // One MiB, so 64 writes make up the large file. The small files take their 512 bytes from
        // the start of the same block.
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        int fd = open(m_LargePath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        // The descriptor is part of the condition, so a failed open writes nothing; a short write
        // ends the loop early.
        for (size_t written = 0; fd >= 0 && written < kLargeFileSize; written += block.size())
        {
            if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
                break;
        }
        if (fd >= 0)
            close(fd);
        for (int i = 0; i < kSmallFileCount; ++i)
        {
            std::string path = m_Folder + "/small" + std::to_string(i) + ".txt";
            int small = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (small >= 0)
            {
                if (write(small, block.data(), kSmallFileSize) != ssize_t(kSmallFileSize))
                    fprintf(stderr, "short write of %s\n", path.c_str());
                close(small);
            }
            m_SmallPaths.push_back(path);
        }
        m_Ready = true;
    }
    ~BenchmarkFiles()
    {
        // The folder goes first, while the file system still exists.
        m_Temporary.Remove();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    bool m_Ready = false;
    bool m_CreatedFileSystem = false;
    TemporaryFolder m_Temporary;
    std::string m_Folder;
    std::string m_LargePath;
    std::vector<std::string> m_SmallPaths;
};

BenchmarkFiles& Files()
{
    // Made on the first call, so the cost of writing the files falls before a timed loop, and
    // destroyed at normal program exit.
    static BenchmarkFiles files;
    return files;
}

// Counts the full 64 MiB for each iteration, so a benchmark using it has to read the whole file
// every time round.
void ReportThroughput(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeFileSize));
}
}

static void BM_SequentialRead_PlainRead(benchmark::State& state)
{
    BenchmarkFiles& files = Files();
    if (!files.m_Ready)
        return state.SkipWithError("no benchmark file");
    const size_t chunk = size_t(state.range(0));
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        int fd = open(files.m_LargePath.c_str(), O_RDONLY);
        size_t total = 0;
        ssize_t count;
        // Read returns 0 at the end of the file and -1 on an error, and either ends the loop. With
        // 64 KiB chunks, a full pass is 1,024 reads with data and one more that returns 0.
        while ((count = read(fd, buffer.data(), chunk)) > 0)
            total += size_t(count);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    ReportThroughput(state);
}
BENCHMARK(BM_SequentialRead_PlainRead)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

static void BM_SequentialRead_File(benchmark::State& state)
{
    BenchmarkFiles& files = Files();
    if (!files.m_Ready)
        return state.SkipWithError("no benchmark file");
    const uint32_t chunk = uint32_t(state.range(0));
    std::vector<char> buffer(chunk);
    // Converted once, outside the loop, so that building the string is not timed.
    EngineString path(files.m_LargePath.c_str());
    for (auto _ : state)
    {
        File file;
        if (!file.Open(path, kFileOpenRead, 0))
            return state.SkipWithError("File::Open failed");
        uint64_t total = 0;
        uint64_t count;
        // Stops at the first read that returns no bytes, like the plain loop above, so both make
        // the extra call at the end of the file.
        while ((count = file.Read(buffer.data(), chunk)) > 0)
            total += count;
        file.Close();
        benchmark::DoNotOptimize(total);
    }
    ReportThroughput(state);
}
BENCHMARK(BM_SequentialRead_File)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Requests of one chunk each, state.range(1) of them in flight, waited in order.
static void BM_SequentialRead_AsyncReadManager(benchmark::State& state)
{
    BenchmarkFiles& files = Files();
    if (!files.m_Ready)
        return state.SkipWithError("no benchmark file");
    const uint32_t chunk = uint32_t(state.range(0));
    const int inFlight = int(state.range(1));
    AsyncReadManager manager;
    constexpr int kMaxInFlight = 8;
    // Slots are picked by a remainder of inFlight: zero would divide by zero, and more than 8
    // would index past the arrays below.
    if (inFlight < 1 || inFlight > kMaxInFlight)
        return state.SkipWithError("in-flight count out of range");
    // A request and its buffer are reused only after the wait for that request, as the read may be
    // using both until then.
    AsyncReadRequest requests[kMaxInFlight];
    std::vector<char> buffers[kMaxInFlight];
    for (std::vector<char>& buffer : buffers)
        buffer.resize(chunk);
    EngineString path(files.m_LargePath.c_str());
    // 1,024 chunks at 64 KiB or 64 at 1 MiB. The sizes divide the file evenly, so no remainder is
    // left unread.
    const uint32_t chunks = uint32_t(kLargeFileSize / chunk);
    bool failed = false;
    for (auto _ : state)
    {
        uint32_t issued = 0, done = 0;
        // Fills the window: with four in flight, slots 0 to 3 get the first four chunks of the
        // file.
        for (; issued < chunks && int(issued) < inFlight; ++issued)
        {
            AsyncReadRequest& request = requests[issued % inFlight];
            request.path = path;
            request.buffer = buffers[issued % inFlight].data();
            request.size = chunk;
            // The largest offset is below 64 MiB, so the product fits 32 bits.
            request.offset = issued * chunk;
            manager.Request(request);
        }
        while (done < chunks)
        {
            // The oldest request still outstanding. While chunks remain to be issued, issued is
            // done + inFlight here, so both remainders name the same slot: with four in flight,
            // done 0 and issued 4 both give slot 0.
            AsyncReadRequest& request = requests[done % inFlight];
            manager.WaitForCompletion(request);
            // Remembered and reported after the loop, so that every issued request is still waited
            // for.
            failed = failed || request.GetStatus() != kAsyncReadComplete;
            ++done;
            if (issued < chunks)
            {
                // The path and size stay as the first fill set them; the slot needs just its
                // buffer and the next offset.
                request.buffer = buffers[issued % inFlight].data();
                request.offset = issued * chunk;
                manager.Request(request);
                ++issued;
            }
        }
    }
    if (failed)
        state.SkipWithError("a request failed");
    ReportThroughput(state);
}
// Real time, so that time spent blocked on reads counts; the CPU time of this thread would leave
// it out.
BENCHMARK(BM_SequentialRead_AsyncReadManager)->Args({64 << 10, 4})->Args({1 << 20, 1})->Args({1 << 20, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SmallFile_PlainOpenReadClose(benchmark::State& state)
{
    BenchmarkFiles& files = Files();
    if (!files.m_Ready)
        return state.SkipWithError("no benchmark files");
    char buffer[kSmallFileSize];
    size_t index = 0;
    for (auto _ : state)
    {
        // Goes round the 64 files in turn, so successive iterations open different ones.
        int fd = open(files.m_SmallPaths[index++ % files.m_SmallPaths.size()].c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, buffer, sizeof(buffer)));
        close(fd);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SmallFile_PlainOpenReadClose);

static void BM_SmallFile_FileOpenReadClose(benchmark::State& state)
{
    BenchmarkFiles& files = Files();
    if (!files.m_Ready)
        return state.SkipWithError("no benchmark files");
    // The engine strings are made before timing, so the loop compares file calls and not string
    // conversion.
    std::vector<EngineString> paths;
    for (const std::string& path : files.m_SmallPaths)
        paths.push_back(EngineString(path.c_str()));
    char buffer[kSmallFileSize];
    size_t index = 0;
    for (auto _ : state)
    {
        // A new File each time, so its construction and destruction are part of the measured cost.
        File file;
        file.Open(paths[index++ % paths.size()], kFileOpenRead, 0);
        benchmark::DoNotOptimize(file.Read(buffer, sizeof(buffer)));
        file.Close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SmallFile_FileOpenReadClose);

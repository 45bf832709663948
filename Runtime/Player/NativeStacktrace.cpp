// Native stack traces over libunwind's frame walk and the C library's symbol texts, with the
// scripting runtime naming the frames it compiled.
#include "Runtime/Player/NativeStacktrace.h"

#include "Runtime/Logging/NativeStackTrace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingDomain.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <libunwind.h>

namespace
{
// Turns the calling thread's stack, or an address array handed in, into text lines, hashed frame
// arrays or managed frame records. The text forms walk at most 128 frames and pass them to
// Symbolize; AppendFrameLines then builds a string, while WriteNativeStacktraceToBuffer formats
// straight into a fixed buffer. The capture forms copy raw addresses ahead of a null end mark and
// chain HashStackFrame over them, so the text can be made later. Symbol texts, runtime state and
// method descriptions are reached through s_Seams, which falls back to the real functions when
// unset.
constexpr int kMaxTextFrames = 128;
// Frame buffers from this size on go to the heap.
constexpr size_t kStackBufferBytes = 2000;
// The label, then blanks to 35 characters.
constexpr char kCompiledCodeTag[] = "[Mono JITed code]                  ";
static_assert(sizeof(kCompiledCodeTag) - 1 == 35, "the tag is 35 characters");

// Holds the caller's pointer, not a copy, so the table must outlive its installation. The acquire
// loads pair with the release store: a thread that sees the pointer also sees the members behind
// it.
std::atomic<const NativeStacktraceSeams*> s_Seams{nullptr};

char** Symbolize(void* const* frames, int count)
{
    const NativeStacktraceSeams* seams = s_Seams.load(std::memory_order_acquire);
    if (seams != nullptr && seams->symbolize != nullptr)
        return seams->symbolize(frames, count);
    return backtrace_symbols(frames, count);
}

bool IsRuntimeInitialized()
{
    const NativeStacktraceSeams* seams = s_Seams.load(std::memory_order_acquire);
    if (seams != nullptr && seams->isRuntimeInitialized != nullptr)
        return seams->isRuntimeInitialized();
    return IsScriptingDomainInitialized();
}

bool DescribeCompiledFrame(void* address, EngineString& description)
{
    const NativeStacktraceSeams* seams = s_Seams.load(std::memory_order_acquire);
    if (seams != nullptr && seams->describeCompiledFrame != nullptr)
        return seams->describeCompiledFrame(address, description);
    if (g_MonoFunctions.mono_pmip == nullptr)
        return false;
    char* text = g_MonoFunctions.mono_pmip(address);
    if (text == nullptr)
        return false;
    description = text;
    if (g_MonoFunctions.mono_kavri_g_free != nullptr)
        g_MonoFunctions.mono_kavri_g_free(text);
    return true;
}

// glibc names every frame, so "???" is rare; the tag keeps the rule all the same.
bool LooksUnnamed(const char* text)
{
    return std::strlen(text) > 2 && std::strstr(text, "???") != nullptr;
}

int CollectFrames(void** frames, int count)
{
    return count > 0 ? unw_backtrace(frames, count) : 0;
}

// Frame storage of count addresses: on the stack below the threshold, else TempAlloc.
class FrameBuffer
{
public:
    explicit FrameBuffer(int count)
    {
        // With 8-byte pointers 249 frames take 1992 bytes and stay in m_Local; 250 take 2000 and
        // go to the heap. A negative count is sized as 0, since converting it to size_t would give
        // a huge number.
        const size_t bytes = size_t(count > 0 ? count : 0) * sizeof(void*);
        if (bytes < kStackBufferBytes)
            m_Frames = m_Local;
        else
            m_Frames = m_Heap = static_cast<void**>(KAVRI_MALLOC(kMemTempAlloc, bytes));
    }
    ~FrameBuffer()
    {
        if (m_Heap != nullptr)
            KAVRI_FREE(kMemTempAlloc, m_Heap);
    }
    // A copy would free m_Heap twice, or leave m_Frames pointing into another object's m_Local.
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    void** Get() { return m_Frames; }

private:
    void* m_Local[kStackBufferBytes / sizeof(void*)];
    void** m_Heap = nullptr;
    void** m_Frames = nullptr;
};

// Steps 1 to 6 of both text forms; tags only when asked.
void AppendFrameLines(void* const* frames, int count, int skipFrames, bool tagCompiledFrames, EngineString& out)
{
    if (count <= 0)
        return;
    char** symbols = Symbolize(frames, count);
    if (symbols == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (skipFrames > 0)
        {
            // Skipping counts frames, not printed lines, so an entry with a null text still uses
            // up one skip.
            --skipFrames;
            continue;
        }
        const char* text = symbols[i];
        if (text == nullptr)
            continue;
        EngineString description(kMemString);
        // The order matters: the runtime is asked about an address only after it is known to be
        // initialised. When any of the tests fails, the symbol text is written as it is.
        if (tagCompiledFrames && LooksUnnamed(text) && IsRuntimeInitialized() && DescribeCompiledFrame(frames[i], description))
        {
            out.Append(text, std::strlen(text) < 4 ? std::strlen(text) : 4);
            out += kCompiledCodeTag;
            out += description;
        }
        else
            out += text;
        out += "\n";
    }
    // The pointers and the texts share one block, so a single free releases them all.
    free(symbols);
}

void ProvideNativeStackTrace(EngineString& trace, int skipFrames)
{
    trace = GetNativeStacktrace(skipFrames);
}
}

void InstallNativeStacktraceProvider()
{
    SetNativeStackTraceProvider(ProvideNativeStackTrace);
}

void SetNativeStacktraceSeamsForTests(const NativeStacktraceSeams* seams)
{
    s_Seams.store(seams, std::memory_order_release);
}

void FormatNativeStacktrace(void* const* frames, int count, int skipFrames, EngineString& out)
{
    AppendFrameLines(frames, count, skipFrames, true, out);
}

EngineString GetNativeStacktrace(int skipFrames)
{
    void* frames[kMaxTextFrames];
    const int count = CollectFrames(frames, kMaxTextFrames);
    EngineString text(kMemString);
    FormatNativeStacktrace(frames, count, skipFrames, text);
    return text;
}

EngineString FormatStackFrames(const NativeStacktrace& trace)
{
    EngineString text(kMemString);
    FormatNativeStacktrace(trace.frames.data(), int(trace.frames.size()), 0, text);
    return text;
}

void FormatStackFramesToBuffer(char* destination, void* const* frames, int count)
{
    EngineString text(kMemTempAlloc);
    AppendFrameLines(frames, count, 0, false, text);
    // The extra byte is the terminator, so a count of 0 still leaves an empty string.
    std::memcpy(destination, text.c_str(), text.size() + 1);
}

void WriteNativeStacktraceToBuffer(char* buffer, int size, int maxLines)
{
    void* frames[kMaxTextFrames];
    const int count = CollectFrames(frames, kMaxTextFrames);
    if (count <= 0 || maxLines <= 0 || size <= 0)
        return;
    char** symbols = Symbolize(frames, count);
    if (symbols == nullptr)
        return;
    const int lines = maxLines < count ? maxLines : count;
    for (int i = 0; i < lines && size > 0; ++i)
    {
        if (symbols[i] == nullptr)
            continue;
        // The result is the length the whole line needed, even when it was cut. With size 8 and a
        // line of 20 characters it is 20, while 7 characters and the terminator are stored.
        const int written = std::snprintf(buffer, size_t(size), "%s\n", symbols[i]);
        if (written < 0)
            break;
        // A cut line ends the text: the buffer is full.
        if (written >= size)
            break;
        buffer += written;
        size -= written;
    }
    free(symbols);
}

uint32_t CaptureStackFrames(void** out, int maxFrames, int skipFrames)
{
    // With maxFrames 3 and skipFrames 2 the capacity is 5: at most 4 frames are collected, 2
    // remain after the skip, and out[2] takes the null. So out needs maxFrames entries, and one
    // even when nothing remains.
    const int capacity = maxFrames + skipFrames;
    FrameBuffer buffer(capacity);
    const int collected = CollectFrames(buffer.Get(), capacity - 1);
    const int n = collected - skipFrames;
    if (n <= 0)
    {
        out[0] = nullptr;
        return 0;
    }
    uint32_t hash = 0;
    for (int j = 0; j < n; ++j)
    {
        void* frame = buffer.Get()[j + skipFrames];
        out[j] = frame;
        hash = HashStackFrame(hash, frame);
    }
    out[n] = nullptr;
    return hash;
}

void CaptureNativeStacktrace(NativeStacktrace& trace, int maxFrames, int skipFrames)
{
    if (maxFrames <= 0)
        return;
    FrameBuffer frames(maxFrames);
    trace.hash = CaptureStackFrames(frames.Get(), maxFrames, skipFrames);
    int count = 0;
    // Counting up to the null recovers the number of frames, since CaptureStackFrames returns only
    // the hash.
    while (count < maxFrames && frames.Get()[count] != nullptr)
        ++count;
    trace.frames.reserve(trace.frames.size() + size_t(count));
    for (int i = 0; i < count; ++i)
        trace.frames.push_back(frames.Get()[i]);
}

dynamic_array<ManagedStackFrame> GetManagedStackFrames(const NativeStacktrace& trace)
{
    dynamic_array<ManagedStackFrame> result(kMemDynamicArray);
    for (void* frame : trace.frames)
    {
        ManagedFrameInfo info;
        // Frames without managed information are dropped, so the result's indexes need not match
        // those of trace.frames.
        if (!DescribeManagedFrame(frame, info))
            continue;
        ManagedStackFrame record;
        record.line = info.line;
        record.sourceFile = info.sourceFile;
        record.methodName = info.methodName;
        record.fullMethodName = info.methodFullName;
        record.assemblyName = info.imageName;
        result.push_back(record);
    }
    return result;
}

// The calling thread's native call stack as text, frame arrays with a hash, or managed frame
// records. Frames in code the scripting runtime compiled have no symbol: while the runtime runs
// they are tagged "[Mono JITed code]" with the runtime's description of the method. The log's
// full stack traces come from here (installed as the native stack-trace provider).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct NativeStacktrace
{
    dynamic_array<void*> frames{kMemDynamicArray};
    // Identifies the sequence of frames.
    uint32_t hash = 0;
};

struct ManagedStackFrame
{
    int32_t line = 0;
    EngineString sourceFile{kMemString};
    EngineString methodName{kMemString};
    EngineString fullMethodName{kMemString};
    EngineString assemblyName{kMemString};
};

// At most 128 frames, the first skipFrames left out; one line per frame, each ending in '\n'.
EngineString GetNativeStacktrace(int skipFrames);
void FormatNativeStacktrace(void* const* frames, int count, int skipFrames, EngineString& out);
EngineString FormatStackFrames(const NativeStacktrace& trace);
// Without runtime tags; the destination must hold the whole text.
void FormatStackFramesToBuffer(char* destination, void* const* frames, int count);
void WriteNativeStacktraceToBuffer(char* buffer, int size, int maxLines);
// At most maxFrames - 1 frames after the skipped ones, then a null entry; returns their hash.
uint32_t CaptureStackFrames(void** out, int maxFrames, int skipFrames);
void CaptureNativeStacktrace(NativeStacktrace& trace, int maxFrames, int skipFrames);
dynamic_array<ManagedStackFrame> GetManagedStackFrames(const NativeStacktrace& trace);

// Makes this the log's native stack-trace provider (engine initialisation).
void InstallNativeStacktraceProvider();

// One step of the frame hash. The 32-bit product hashes the addresses themselves; a 64-bit build
// folds each address to 32 bits first.
inline uint32_t HashStackFrame(uint32_t hash, void* frame)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(frame);
    uint32_t folded = static_cast<uint32_t>(address);
    if constexpr (sizeof(uintptr_t) > 4)
        folded ^= static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
    return hash ^ (hash << 7) ^ (hash >> 21) ^ folded;
}

// Tests: the symbol texts of frames (as backtrace_symbols: one malloc'd block, freed with free),
// the runtime's description of a compiled frame (false for none) and whether the runtime is
// initialised. A null member restores the real one.
struct NativeStacktraceSeams
{
    char** (*symbolize)(void* const* frames, int count);
    bool (*describeCompiledFrame)(void* address, EngineString& description);
    bool (*isRuntimeInitialized)();
};
void SetNativeStacktraceSeamsForTests(const NativeStacktraceSeams* seams);

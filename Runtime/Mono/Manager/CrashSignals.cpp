#include "Runtime/Mono/Manager/CrashSignals.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingDomain.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cxxabi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace
{
constexpr size_t kCrashNameBufferSize = 8192;
constexpr size_t kCrashLineBufferSize = 8192 + 64;

// Everything the handler writes into exists before any crash: a crashing thread must not allocate.
char s_ProcedureName[kCrashNameBufferSize];
char s_CrashLine[kCrashLineBufferSize];
// __cxa_demangle needs a malloc'd buffer it may grow; it is made once at install time.
char* s_DemangleBuffer = nullptr;
size_t s_DemangleBufferSize = 0;
int s_CrashOutputDescriptor = -1;

// glibc prints "%016p" as the pointer in hexadecimal with its "0x", right-aligned in 16 columns;
// compilers warn about the flag, so the format is not a literal they check.
const char* const kFrameFormat = "#%-3d%016p in %s\n";

int CrashOutputDescriptor()
{
    if (s_CrashOutputDescriptor >= 0)
        return s_CrashOutputDescriptor;
    FILE* stream = GetLogStream();
    return stream != nullptr ? fileno(stream) : STDOUT_FILENO;
}

void WriteCrashText(const char* text, size_t length)
{
    const int descriptor = CrashOutputDescriptor();
    while (length > 0)
    {
        const ssize_t written = write(descriptor, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void WriteCrashText(const char* text)
{
    WriteCrashText(text, strlen(text));
}

void PrepareCrashBuffers()
{
    if (s_DemangleBuffer == nullptr)
    {
        // The demangler's contract requires malloc; it never belongs to an engine label.
        s_DemangleBuffer = static_cast<char*>(malloc(kCrashNameBufferSize));
        s_DemangleBufferSize = s_DemangleBuffer != nullptr ? kCrashNameBufferSize : 0;
    }
}

const char* DemangledOrRaw(const char* name)
{
    if (s_DemangleBuffer == nullptr)
        return name;
    size_t length = s_DemangleBufferSize;
    int status = 0;
    char* result = abi::__cxa_demangle(name, s_DemangleBuffer, &length, &status);
    if (result == nullptr || status != 0)
        return name;
    // The demangler grows the buffer instead of writing past it; keep what it returned.
    s_DemangleBuffer = result;
    if (length > s_DemangleBufferSize)
        s_DemangleBufferSize = length;
    return result;
}

void PrintFrame(int index, unw_word_t instructionPointer, const char* text)
{
    const int length = snprintf(s_CrashLine, sizeof(s_CrashLine), kFrameFormat, index, reinterpret_cast<void*>(instructionPointer), text);
    if (length <= 0)
        return;
    size_t size = size_t(length) < sizeof(s_CrashLine) ? size_t(length) : sizeof(s_CrashLine) - 1;
    // A cut line still ends its line.
    if (size_t(length) >= sizeof(s_CrashLine))
        s_CrashLine[size - 1] = '\n';
    WriteCrashText(s_CrashLine, size);
}
}

void SetCrashOutputDescriptorForTests(int descriptor)
{
    s_CrashOutputDescriptor = descriptor;
}

void PrintNativeStackTrace()
{
    PrepareCrashBuffers();
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        return;
    // Over this function, the signal handler and the signal frame: the cursor then stands on the
    // frame that crashed, which is printed first.
    for (int skipped = 0; skipped < 3; ++skipped)
    {
        if (unw_step(&cursor) <= 0)
            return;
    }
    int index = 0;
    do
    {
        unw_word_t instructionPointer = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &instructionPointer);
        unw_word_t offset = 0;
        s_ProcedureName[0] = '\0';
        const bool named = unw_get_proc_name(&cursor, s_ProcedureName, sizeof(s_ProcedureName), &offset) == 0 && s_ProcedureName[0] != '\0';
        const char* text = nullptr;
        if (named)
        {
            text = DemangledOrRaw(s_ProcedureName);
        }
        else
        {
            // Compiled managed code has no native symbol; the runtime can describe it.
            const char* managed = nullptr;
            if (IsScriptingDomainInitialized() && g_MonoFunctions.mono_pmip != nullptr)
                managed = g_MonoFunctions.mono_pmip(reinterpret_cast<void*>(instructionPointer));
            if (managed != nullptr)
                text = managed;
            else
                text = s_ProcedureName[0] != '\0' ? s_ProcedureName : "(Unknown)";
        }
        PrintFrame(index, instructionPointer, text);
        ++index;
    } while (unw_step(&cursor) > 0);
}

void HandleCrashSignal(int signalNumber, siginfo_t* information, void* context)
{
    WriteCrashText("Receiving unhandled NULL exception\n");
    PrintNativeStackTrace();
    abort();
}

void InstallCrashSignalHandler(int signalNumber)
{
    PrepareCrashBuffers();
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = HandleCrashSignal;
    action.sa_flags = SA_SIGINFO;
    if (sigaction(signalNumber, &action, nullptr) != 0)
        PrintConsole("Error setting signal handler for signal %d\n", signalNumber);
}

void InstallCrashSignalHandlers()
{
    InstallCrashSignalHandler(SIGSEGV);
    InstallCrashSignalHandler(SIGBUS);
    InstallCrashSignalHandler(SIGFPE);
    InstallCrashSignalHandler(SIGILL);
    if (g_MonoFunctions.mono_set_signal_chaining != nullptr)
        g_MonoFunctions.mono_set_signal_chaining(1);
}

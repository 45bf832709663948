#include "Runtime/Mono/Manager/CrashSignals.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingDomain.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <algorithm>
#include <atomic>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// libiberty's demangler with a callback (libiberty-dev, linked statically). Its header pulls in
// libiberty.h, whose basename clashes with the C library's C++ declaration, so the one call and
// its two option bits are declared here as demangle.h has them.
extern "C" int cplus_demangle_v3_callback(const char* mangled, int options, void (*callback)(const char*, size_t, void*), void* opaque);
constexpr int kDemangleParameters = 1 << 0; // DMGL_PARAMS
constexpr int kDemangleAnsi = 1 << 1;       // DMGL_ANSI

namespace
{
constexpr size_t kCrashNameBufferSize = 8192;
constexpr size_t kCrashLineBufferSize = 8192 + 64;

// Everything the handler writes into exists before any crash: a crashing thread must not allocate
// (the crash may be inside the allocator, and a checker rightly refuses it in a signal handler).
char s_ProcedureName[kCrashNameBufferSize];
char s_CrashLine[kCrashLineBufferSize];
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

// ---------------------------------------------------------------------------------------------
// The function symbols of every loaded image, read from the image files when the handlers are
// installed: a crashing thread finds a frame's name by a binary search over plain memory instead
// of libunwind's name lookup, which opens and maps the image (and allocates) at the crash.

struct CrashSymbol
{
    uintptr_t start;
    uintptr_t size;
    const char* name; // in the image's string table, mapped for the life of the process
};

struct CrashImage
{
    const ElfW(Sym)* symbols;
    size_t symbolCount;
    const char* strings;
    size_t stringsSize;
    uintptr_t base;
};

constexpr size_t kMaxCrashImages = 512;
CrashImage s_Images[kMaxCrashImages];
size_t s_ImageCount = 0;
CrashSymbol* s_Symbols = nullptr;
size_t s_SymbolCount = 0;
bool s_SymbolsPrepared = false;

bool IsNamedFunction(const CrashImage& image, const ElfW(Sym)& symbol)
{
    // The type bits sit alike in both classes' symbols.
    return ELF32_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_shndx != SHN_UNDEF && symbol.st_value != 0 && symbol.st_name != 0 && symbol.st_name < image.stringsSize;
}

// The file's full symbol table, or its dynamic one when it is stripped; false for anything that
// is not a whole, well-formed image of this build's class.
bool MapImageSymbols(const char* path, uintptr_t base, CrashImage& image)
{
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    void* mapping = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && size_t(status.st_size) >= sizeof(ElfW(Ehdr)))
        mapping = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    if (mapping == MAP_FAILED)
        return false;
    const size_t fileSize = size_t(status.st_size);
    const uint8_t* bytes = static_cast<const uint8_t*>(mapping);
    const ElfW(Ehdr)* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
    const bool sectionsFit = memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
                             header->e_shentsize == sizeof(ElfW(Shdr)) && header->e_shoff != 0 && header->e_shoff <= fileSize &&
                             size_t(header->e_shnum) <= (fileSize - header->e_shoff) / sizeof(ElfW(Shdr));
    if (sectionsFit)
    {
        const ElfW(Shdr)* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
        const ElfW(Shdr)* chosen = nullptr;
        for (int pass = 0; pass < 2 && chosen == nullptr; ++pass)
        {
            for (size_t i = 0; i < header->e_shnum && chosen == nullptr; ++i)
                if (sections[i].sh_type == (pass == 0 ? SHT_SYMTAB : SHT_DYNSYM))
                    chosen = &sections[i];
        }
        if (chosen != nullptr && chosen->sh_link < header->e_shnum && chosen->sh_entsize == sizeof(ElfW(Sym)))
        {
            const ElfW(Shdr)& strings = sections[chosen->sh_link];
            const bool fits = chosen->sh_offset <= fileSize && chosen->sh_size <= fileSize - chosen->sh_offset && strings.sh_offset <= fileSize &&
                              strings.sh_size <= fileSize - strings.sh_offset && strings.sh_size > 0;
            // Every name must end inside the table: the last byte of a string table is its terminator.
            if (fits && bytes[strings.sh_offset + strings.sh_size - 1] == 0)
            {
                image.symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + chosen->sh_offset);
                image.symbolCount = chosen->sh_size / sizeof(ElfW(Sym));
                image.strings = reinterpret_cast<const char*>(bytes + strings.sh_offset);
                image.stringsSize = strings.sh_size;
                image.base = base;
                return true;
            }
        }
    }
    munmap(mapping, fileSize);
    return false;
}

int AddLoadedImage(struct dl_phdr_info* info, size_t, void*)
{
    if (s_ImageCount == kMaxCrashImages)
        return 1;
    // The executable comes first, without a name; the kernel's virtual image has no file.
    const char* path = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : (s_ImageCount == 0 ? "/proc/self/exe" : nullptr);
    if (path != nullptr && MapImageSymbols(path, uintptr_t(info->dlpi_addr), s_Images[s_ImageCount]))
        ++s_ImageCount;
    return 0;
}

void PrepareCrashSymbols()
{
    if (s_SymbolsPrepared)
        return;
    s_SymbolsPrepared = true;
    dl_iterate_phdr(AddLoadedImage, nullptr);
    size_t count = 0;
    for (size_t i = 0; i < s_ImageCount; ++i)
        for (size_t s = 0; s < s_Images[i].symbolCount; ++s)
            count += IsNamedFunction(s_Images[i], s_Images[i].symbols[s]) ? 1 : 0;
    if (count == 0)
        return;
    // Pages of its own rather than the engine's allocators: the table is read while those may be
    // the thing that crashed.
    void* memory = mmap(nullptr, count * sizeof(CrashSymbol), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    CrashSymbol* symbols = static_cast<CrashSymbol*>(memory);
    size_t filled = 0;
    for (size_t i = 0; i < s_ImageCount; ++i)
    {
        const CrashImage& image = s_Images[i];
        for (size_t s = 0; s < image.symbolCount; ++s)
        {
            const ElfW(Sym)& symbol = image.symbols[s];
            if (IsNamedFunction(image, symbol))
                symbols[filled++] = CrashSymbol{image.base + uintptr_t(symbol.st_value), uintptr_t(symbol.st_size), image.strings + symbol.st_name};
        }
    }
    std::sort(symbols, symbols + filled, [](const CrashSymbol& a, const CrashSymbol& b) { return a.start < b.start; });
    s_Symbols = symbols;
    s_SymbolCount = filled;
}

// The function holding the address, or null.
const CrashSymbol* FindCrashSymbol(uintptr_t address)
{
    size_t low = 0;
    size_t high = s_SymbolCount;
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (s_Symbols[middle].start <= address)
            low = middle + 1;
        else
            high = middle;
    }
    // Aliases and local symbols share starts: any of those that spans the address names it.
    for (size_t i = low; i > 0 && low - i < 16; --i)
    {
        const CrashSymbol& symbol = s_Symbols[i - 1];
        if (address < symbol.start + (symbol.size != 0 ? symbol.size : 1))
            return &symbol;
        if (symbol.start != s_Symbols[low - 1].start)
            break;
    }
    return nullptr;
}

struct NameWriter
{
    char* text;
    size_t capacity;
    size_t length;
};

void AppendDemangled(const char* piece, size_t length, void* opaque)
{
    NameWriter* writer = static_cast<NameWriter*>(opaque);
    const size_t room = writer->capacity - 1 - writer->length;
    const size_t taken = length < room ? length : room;
    memcpy(writer->text + writer->length, piece, taken);
    writer->length += taken;
    writer->text[writer->length] = '\0';
}

// The demangler with a callback works on the stack only (__cxa_demangle allocates its result).
const char* DemangledOrRaw(const char* name)
{
    if (name[0] != '_' || name[1] != 'Z')
        return name;
    NameWriter writer{s_ProcedureName, sizeof(s_ProcedureName), 0};
    s_ProcedureName[0] = '\0';
    if (cplus_demangle_v3_callback(name, kDemangleParameters | kDemangleAnsi, AppendDemangled, &writer) == 0 || writer.length == 0)
        return name;
    return s_ProcedureName;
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

// A read of unmapped or unreadable memory during the walk (a frame without unwind tables whose
// guessed frame pointer leads nowhere) ends the walk instead of the process.
sigjmp_buf s_WalkEscape;
std::atomic<int> s_Walking{0};
// The walk's state lives here rather than on the stack: the handler may run on the runtime's small
// alternate signal stack, which the demangler's own stack use already fills up.
unw_context_t s_WalkContext;
unw_cursor_t s_WalkCursor;
struct sigaction s_WalkGuard;
struct sigaction s_PreviousSegv;
struct sigaction s_PreviousBus;
sigset_t s_WalkFaults;
sigset_t s_PreviousMask;

void EscapeFaultedWalk(int)
{
    siglongjmp(s_WalkEscape, 1);
}

void WalkFrames(unw_cursor_t& cursor)
{
    int index = 0;
    do
    {
        unw_word_t instructionPointer = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &instructionPointer);
        // A return address may lie just past its caller's last instruction: the frames after the
        // first are looked up one byte back.
        const uintptr_t lookup = uintptr_t(instructionPointer) - (index == 0 ? 0 : 1);
        const CrashSymbol* symbol = FindCrashSymbol(lookup);
        const char* text = nullptr;
        if (symbol != nullptr)
        {
            text = DemangledOrRaw(symbol->name);
        }
        else
        {
            // Compiled managed code has no native symbol; the runtime can describe it.
            const char* managed = nullptr;
            if (IsScriptingDomainInitialized() && g_MonoFunctions.mono_pmip != nullptr)
                managed = g_MonoFunctions.mono_pmip(reinterpret_cast<void*>(instructionPointer));
            text = managed != nullptr ? managed : "(Unknown)";
        }
        PrintFrame(index, instructionPointer, text);
        ++index;
    } while (unw_step(&cursor) > 0);
}

// From the interrupted context when the signal gave one (the frame that crashed comes first,
// and no handler's frame, the runtime's or a checker's, is stepped through), else from here.
__attribute__((noinline)) void PrintNativeStackTraceFrom(void* signalContext)
{
    PrepareCrashSymbols();
    // One thread walks; another crashing at the same time leaves the walk and the abort to it.
    if (s_Walking.exchange(1) != 0)
        return;
    memset(&s_WalkGuard, 0, sizeof(s_WalkGuard));
    sigemptyset(&s_WalkGuard.sa_mask);
    s_WalkGuard.sa_handler = EscapeFaultedWalk;
    s_WalkGuard.sa_flags = SA_NODEFER;
    sigaction(SIGSEGV, &s_WalkGuard, &s_PreviousSegv);
    sigaction(SIGBUS, &s_WalkGuard, &s_PreviousBus);
    sigemptyset(&s_WalkFaults);
    sigaddset(&s_WalkFaults, SIGSEGV);
    sigaddset(&s_WalkFaults, SIGBUS);
    pthread_sigmask(SIG_UNBLOCK, &s_WalkFaults, &s_PreviousMask);
    if (sigsetjmp(s_WalkEscape, 1) == 0)
    {
        bool started = false;
        if (signalContext != nullptr)
        {
            memcpy(&s_WalkContext, signalContext, sizeof(s_WalkContext));
            started = unw_init_local2(&s_WalkCursor, &s_WalkContext, UNW_INIT_SIGNAL_FRAME) == 0;
        }
        else if (unw_getcontext(&s_WalkContext) == 0 && unw_init_local(&s_WalkCursor, &s_WalkContext) == 0)
        {
            // Over this function and the public one: the caller's frame comes first.
            started = unw_step(&s_WalkCursor) > 0 && unw_step(&s_WalkCursor) > 0;
        }
        if (started)
            WalkFrames(s_WalkCursor);
    }
    else
    {
        WriteCrashText("(the stack walk stopped at an unreadable frame)\n");
    }
    pthread_sigmask(SIG_SETMASK, &s_PreviousMask, nullptr);
    sigaction(SIGSEGV, &s_PreviousSegv, nullptr);
    sigaction(SIGBUS, &s_PreviousBus, nullptr);
    s_Walking.store(0);
}
}

void SetCrashOutputDescriptorForTests(int descriptor)
{
    s_CrashOutputDescriptor = descriptor;
}

__attribute__((noinline)) void PrintNativeStackTrace()
{
    PrintNativeStackTraceFrom(nullptr);
}

void HandleCrashSignal(int signalNumber, siginfo_t* information, void* context)
{
    WriteCrashText("Receiving unhandled NULL exception\n");
    PrintNativeStackTraceFrom(context);
    // The report is written: end here. The runtime's own abort handler, entered again inside a
    // crashed process, can fault in turn and end it by SIGSEGV instead.
    struct sigaction ending;
    memset(&ending, 0, sizeof(ending));
    sigemptyset(&ending.sa_mask);
    ending.sa_handler = SIG_DFL;
    sigaction(SIGABRT, &ending, nullptr);
    abort();
}

void InstallCrashSignalHandler(int signalNumber)
{
    PrepareCrashSymbols();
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

// System information on Linux through sysconf, sysinfo, uname, gethostname, "/proc" files and the
// distribution's release tool (started with fork and execl, its output read through a pipe).
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/SystemInfo.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

// Serves both as the path to run and as the program's own first argument.
static const char kReleaseTool[] = "/usr/bin/lsb_release";

// Returns false if the file cannot be opened, leaving the contents untouched, or if a read fails,
// in which case the pieces read so far remain in the contents.
static bool ReadLocalFile(const char* path, EngineString& contents)
{
    // "/proc" files report no size, so they are read in pieces until the end.
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    contents.clear();
    char buffer[4096];
    bool ok = true;
    for (;;)
    {
        // A read interrupted by a signal is repeated. Another error clears the result and then
        // leaves through the count test below, which also ends the loop at 0, the end of the file.
        ssize_t count = read(descriptor, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ok = false;
        if (count <= 0)
            break;
        contents.Append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    return ok;
}

// Null means the real files are read; passing null to the setter goes back to them.
static SystemFileReaderFunction s_FileReader = nullptr;

void SetSystemFileReaderFunctionForTests(SystemFileReaderFunction reader)
{
    s_FileReader = reader;
}

// The readers of "/proc/cpuinfo" and the network address go through here, so a test can feed them
// text of its own.
bool ReadSystemFile(const char* path, EngineString& contents)
{
    return s_FileReader != nullptr ? s_FileReader(path, contents) : ReadLocalFile(path, contents);
}

// ---------------------------------------------------------------------------------------------
// Parsing

void ParseColonSeparatedLines(const char* text, size_t length, dynamic_array<SystemInfoPair>& out)
{
    // Splits each line at its first colon and trims both sides, so a line "cpu MHz, tab, colon,
    // blank, 2400.000" gives the key "cpu MHz" and the value "2400.000". Later colons stay in the
    // value.
    const EngineString blanks(" \t");
    size_t position = 0;
    while (position < length)
    {
        const char* line = text + position;
        const char* lineEnd = static_cast<const char*>(memchr(line, '\n', length - position));
        size_t lineLength = lineEnd != nullptr ? static_cast<size_t>(lineEnd - line) : length - position;
        // Steps over the line and its newline. A last line without a newline takes the position
        // past the length, which ends the loop.
        position += lineLength + 1;

        const char* colon = static_cast<const char*>(memchr(line, ':', lineLength));
        // Lines without a colon, empty ones included, and lines ending right at the colon give no
        // pair. The null test must come first, as the second compares against the pointer.
        if (colon == nullptr || colon == line + lineLength - 1)
            continue;
        SystemInfoPair pair;
        pair.key = Trim(EngineString(line, static_cast<size_t>(colon - line)), blanks);
        pair.value = Trim(EngineString(colon + 1, static_cast<size_t>(line + lineLength - colon - 1)), blanks);
        out.push_back(pair);
    }
}

// The first match wins, so for "/proc/cpuinfo", which repeats its keys per processor, the first
// processor listed answers. The result points into the array and holds only while that array lives
// unchanged.
const EngineString* FindSystemInfoValue(const dynamic_array<SystemInfoPair>& pairs, const char* key)
{
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        if (pairs[i].key == key)
            return &pairs[i].value;
    }
    return nullptr;
}

static bool FindCpuInfoValue(const char* key, EngineString& value)
{
    EngineString contents;
    if (!ReadSystemFile("/proc/cpuinfo", contents))
        return false;
    dynamic_array<SystemInfoPair> pairs(kMemDefault);
    ParseColonSeparatedLines(contents.c_str(), contents.size(), pairs);
    const EngineString* found = FindSystemInfoValue(pairs, key);
    if (found == nullptr)
        return false;
    // Copied out because the pairs are destroyed on return.
    value = *found;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Memory

int32_t PhysicalMemoryMBFromPages(int64_t pages, int64_t pageSize)
{
    // The product is formed in 64 bits before the shift: 1048576 pages of 4096 bytes give 4096 MB.
    // The floor of 64 also covers a page count of -1, which sysconf returns on failure.
    int64_t megabytes = (pages * pageSize) >> 20;
    return megabytes < 64 ? 64 : static_cast<int32_t>(megabytes);
}

int32_t UsedPhysicalMemoryMBFromPages(int64_t pages, int64_t availablePages, int64_t pageSize)
{
    // A failed sysconf gives -1, so an unknown number of available pages reads as nothing used.
    if (availablePages <= 0)
        return 0;
    // With 1000000 pages, 600000 of them available, 400000 x 4096 bytes are in use, which is
    // 1562.5 MB and is cut to 1562.
    if (pages > availablePages)
        return static_cast<int32_t>(((pages - availablePages) * pageSize) >> 20);
    return PhysicalMemoryMBFromPages(pages, pageSize);
}

int32_t GetPhysicalMemoryMB()
{
    return PhysicalMemoryMBFromPages(sysconf(_SC_PHYS_PAGES), sysconf(_SC_PAGESIZE));
}

// The graphics capabilities turn deferred lighting on only with enough memory.
static const bool s_PhysicalMemoryProviderInstalled = (SetPhysicalMemoryMBProvider(GetPhysicalMemoryMB), true);

int32_t GetUsedMemoryMB()
{
    struct sysinfo information;
    if (sysinfo(&information) != 0)
    {
        LogString(Format("Could not retrieve amount of used RAM, using 0MB. (%s)", strerror(errno)).c_str());
        return 0;
    }
    // The kernel counts memory in units of mem_unit bytes, so the difference is widened to 64 bits
    // before it is multiplied; a 32-bit long could overflow otherwise.
    uint64_t used = static_cast<uint64_t>(information.totalram - information.freeram) * information.mem_unit;
    return static_cast<int32_t>(used >> 20);
}

int32_t GetUsedPhysicalMemoryMB()
{
    return UsedPhysicalMemoryMBFromPages(sysconf(_SC_PHYS_PAGES), sysconf(_SC_AVPHYS_PAGES), sysconf(_SC_PAGESIZE));
}

int32_t GetExecutableSizeMB()
{
    struct stat64 status;
    // stat64 follows the link to the running program, so this is the program's size and not the
    // link's. The shift rounds down, and a file under 1 MB gives 0.
    if (stat64("/proc/self/exe", &status) != 0)
        return 0;
    return static_cast<int32_t>(static_cast<int64_t>(status.st_size) >> 20);
}

// ---------------------------------------------------------------------------------------------
// Processor

int32_t GetProcessorFrequencyMHz()
{
    EngineString value;
    // 0 stands for both an unreadable file and a missing key.
    if (!FindCpuInfoValue("cpu MHz", value))
        return 0;
    return StringToInt(value.c_str());
}

EngineString GetProcessorModelName()
{
    EngineString value;
    if (!FindCpuInfoValue("model name", value))
        return EngineString();
    return value;
}

// ---------------------------------------------------------------------------------------------
// Host and kernel

static const int kHostNameBufferSize = 8192;
// Allocated at the first call and never freed here, so a returned pointer stays usable by callers.
static char* s_HostName = nullptr;
// Set only after a successful read, so a failure reuses the buffer next time instead of handing
// out its contents.
static bool s_HostNameRead = false;

const char* GetHostName()
{
    if (s_HostNameRead)
        return s_HostName;
    if (s_HostName == nullptr)
        s_HostName = static_cast<char*>(KAVRI_MALLOC(kMemPermanent, kHostNameBufferSize));
    if (s_HostName == nullptr)
        return "";
    // A failed read is tried again at the next call.
    if (gethostname(s_HostName, kHostNameBufferSize) != 0)
    {
        ErrorString(Format("Error getting hostname: %s", strerror(errno)).c_str());
        return "";
    }
    // POSIX leaves open whether a name cut to the buffer's size is terminated, so the last byte is
    // set to zero.
    s_HostName[kHostNameBufferSize - 1] = 0;
    s_HostNameRead = true;
    return s_HostName;
}

const char* GetDeviceModel()
{
    return "PC";
}

const char* GetOperatingSystemFamilyName()
{
    return "Linux";
}

// Static storage starts zeroed, and an empty first byte marks the release as not yet read. The
// size is taken from the struct member without evaluating the null pointer.
static char s_KernelRelease[sizeof(((struct utsname*)nullptr)->release)];

const char* GetKernelRelease()
{
    // Before a successful uname the empty text stands in, and the next call asks again.
    if (s_KernelRelease[0] == 0)
    {
        struct utsname name;
        if (uname(&name) == 0)
        {
            // strncpy writes no terminator when the source fills the space, which is why the last
            // byte is set separately.
            strncpy(s_KernelRelease, name.release, sizeof(s_KernelRelease) - 1);
            s_KernelRelease[sizeof(s_KernelRelease) - 1] = 0;
        }
    }
    return s_KernelRelease;
}

int32_t KernelVersionNumberFromRelease(const char* release)
{
    // Combines major and minor as major x 100 + minor: "5.15.0-91" gives 515 and "6.1" gives 601.
    // Without a period the minor text is empty, which strtol reads as 0, so "6" gives 600.
    const char* firstPeriod = strchr(release, '.');
    size_t majorLength = firstPeriod != nullptr ? static_cast<size_t>(firstPeriod - release) : strlen(release);
    EngineString major(release, majorLength);
    EngineString minor;
    if (firstPeriod != nullptr)
    {
        const char* minorStart = firstPeriod + 1;
        const char* secondPeriod = strchr(minorStart, '.');
        minor.Assign(minorStart, secondPeriod != nullptr ? static_cast<size_t>(secondPeriod - minorStart) : strlen(minorStart));
    }
    // strtol stops at the first character that is not a digit, so a suffix such as "19-rc1" still
    // counts as 19.
    long majorValue = strtol(major.c_str(), nullptr, 10);
    long minorValue = strtol(minor.c_str(), nullptr, 10);
    return static_cast<int32_t>(majorValue * 100 + minorValue);
}

int32_t GetKernelVersionNumber()
{
    struct utsname name;
    if (uname(&name) != 0)
        return -1;
    return KernelVersionNumberFromRelease(name.release);
}

// ---------------------------------------------------------------------------------------------
// Operating system

EngineString ComposeOperatingSystem(const char* systemName, const char* release, const char* machine,
    bool toolSucceeded, const EngineString& toolOutput)
{
    const char* bits = strcmp(machine, "x86_64") == 0 ? "64bit" : "32bit";
    dynamic_array<EngineString> pieces(kMemDefault);
    Split(EngineString(release), '.', &pieces);
    // Two pieces are needed for the format below, so a release of "6" is shown as "6.000".
    while (pieces.size() < 2)
        pieces.push_back(EngineString("000"));

    // Remains in place when the tool failed, whatever it printed: "Linux", release "5.15.0" and
    // "x86_64" then give "Linux 5.15 unknown 64bit".
    EngineString distribution("unknown");
    if (toolSucceeded)
    {
        dynamic_array<SystemInfoPair> pairs(kMemDefault);
        ParseColonSeparatedLines(toolOutput.c_str(), toolOutput.size(), pairs);
        const EngineString* identifier = FindSystemInfoValue(pairs, "Distributor ID");
        const EngineString* version = FindSystemInfoValue(pairs, "Release");
        distribution = Format("%s %s", identifier != nullptr ? identifier->c_str() : "", version != nullptr ? version->c_str() : "");
    }
    return Format("%s %s.%s %s %s", systemName, pieces[0].c_str(), pieces[1].c_str(), distribution.c_str(), bits);
}

// Runs the release tool with its output in a pipe; true only when it exited with status 0.
static bool RunReleaseTool(EngineString& output)
{
    struct stat status;
    // Checking first avoids a fork on systems where the tool is not installed.
    if (stat(kReleaseTool, &status) != 0)
        return false;
    int descriptors[2];
    // Close-on-exec on both ends keeps them out of programs that other threads start in the
    // meantime.
    if (pipe2(descriptors, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0)
    {
        close(descriptors[0]);
        close(descriptors[1]);
        return false;
    }
    if (child == 0)
    {
        // The duplicate loses the close-on-exec flag, so only the tool's output stays open.
        dup2(descriptors[1], STDOUT_FILENO);
        close(descriptors[0]);
        execl(kReleaseTool, kReleaseTool, "--id", "--release", static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the exit handlers and buffered output copied
        // from the parent, and status 1 tells the parent that the tool did not run.
        _exit(1);
    }
    // The parent's write end must be closed, or the read below would never see the end of the
    // output.
    close(descriptors[1]);
    char buffer[256];
    for (;;)
    {
        // Reading to the end comes before waiting, since a child blocked on a full pipe would
        // never exit.
        ssize_t count = read(descriptors[0], buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        output.Append(buffer, static_cast<size_t>(count));
    }
    close(descriptors[0]);
    int childStatus = 0;
    pid_t waited;
    // Waiting also reaps the child, so no zombie remains; a wait interrupted by a signal is
    // repeated.
    do
        waited = waitpid(child, &childStatus, 0);
    while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0;
}

EngineString GetOperatingSystem()
{
    struct utsname name;
    if (uname(&name) != 0)
        return EngineString();
    EngineString output;
    // The output may hold partial text after a failure, so the flag is passed along with it.
    bool toolSucceeded = RunReleaseTool(output);
    return ComposeOperatingSystem(name.sysname, name.release, name.machine, toolSucceeded, output);
}

// ---------------------------------------------------------------------------------------------
// Network

EngineString ReadEth0HardwareAddress()
{
    EngineString contents;
    // A machine without an interface of this name gives an empty string.
    if (!ReadSystemFile("/sys/class/net/eth0/address", contents))
        return EngineString();
    // Cuts the line end that follows the address in the file; text without a newline is returned
    // whole.
    size_t end = contents.find('\n');
    return end == EngineString::npos ? contents : contents.substr(0, end);
}

// Platform services of the player shell on Linux: processor count, the stack-trace provider and
// launching programs by fork and exec (never through a shell).
#include "Runtime/Player/PlatformServices.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Threads/ThreadReport.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

static std::atomic<int> s_ProcessorCountOverride{0};
static std::atomic<NativeStackTraceProvider> s_StackTraceProvider{nullptr};
static std::atomic<LaunchApplicationFunction> s_LaunchFunction{nullptr};

int GetProcessorCount()
{
    int forced = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : static_cast<int>(online);
}

void SetProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

void GetNativeStackTrace(EngineString& trace, int skipFrames)
{
    NativeStackTraceProvider provider = s_StackTraceProvider.load(std::memory_order_acquire);
    trace.clear();
    if (provider != nullptr)
        provider(trace, skipFrames);
}

void SetNativeStackTraceProvider(NativeStackTraceProvider provider)
{
    s_StackTraceProvider.store(provider, std::memory_order_release);
}

void SetLaunchApplicationFunctionForTests(LaunchApplicationFunction function)
{
    s_LaunchFunction.store(function, std::memory_order_release);
}

static void ReportLaunchFailure(const char* program, int error)
{
    EngineString message = Format("LaunchApplication failed to launch %s (%s)", program, strerror(error));
    ReportThreadError(message.c_str(), 0);
}

static bool WriteAll(int descriptor, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

static bool LaunchWithForkAndExec(const char* program, const char* const* arguments)
{
    // The launched program is a grandchild: the intermediate child exits at once and is reaped
    // here, so the program is adopted by init and never lingers as a zombie of the player. An
    // exec failure travels back through a pipe that a successful exec closes.
    int pipeDescriptors[2];
    if (pipe2(pipeDescriptors, O_CLOEXEC) != 0)
    {
        ReportLaunchFailure(program, errno);
        return false;
    }

    pid_t child = fork();
    if (child < 0)
    {
        int error = errno;
        close(pipeDescriptors[0]);
        close(pipeDescriptors[1]);
        ReportLaunchFailure(program, error);
        return false;
    }
    if (child == 0)
    {
        // Only async-signal-safe calls from here on.
        close(pipeDescriptors[0]);
        pid_t grandchild = fork();
        if (grandchild < 0)
        {
            int error = errno;
            WriteAll(pipeDescriptors[1], &error, sizeof(error));
            _exit(127);
        }
        if (grandchild == 0)
        {
            execvp(program, const_cast<char* const*>(arguments));
            int error = errno;
            WriteAll(pipeDescriptors[1], &error, sizeof(error));
            _exit(127);
        }
        _exit(0);
    }

    close(pipeDescriptors[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
    {
    }

    int error = 0;
    ssize_t received;
    do
    {
        received = read(pipeDescriptors[0], &error, sizeof(error));
    }
    while (received < 0 && errno == EINTR);
    close(pipeDescriptors[0]);

    if (received == static_cast<ssize_t>(sizeof(error)))
    {
        ReportLaunchFailure(program, error);
        return false;
    }
    return true;
}

bool LaunchApplication(const char* program, const char* const* arguments)
{
    // A program always receives at least its own name as the first argument.
    const char* nameOnly[] = {program, nullptr};
    if (arguments == nullptr)
        arguments = nameOnly;
    LaunchApplicationFunction function = s_LaunchFunction.load(std::memory_order_acquire);
    if (function != nullptr)
        return function(program, arguments);
    return LaunchWithForkAndExec(program, arguments);
}

bool OpenWithDesktopOpener(const EngineString& path)
{
    const char* arguments[] = {"xdg-open", path.c_str(), nullptr};
    return LaunchApplication("xdg-open", arguments);
}

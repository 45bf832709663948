// Platform services of the player shell on Linux: processor count, the stack-trace provider and
// starting programs by fork and exec (never through a shell), with the reaping of their children.
#include "Runtime/Player/PlatformServices.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

// Starts other programs with fork and execvp and keeps track of the children it does not wait for.
// The LaunchApplication overloads build a null-terminated argument vector and pass it to Launch,
// which forks through ForkAndExec and hands the pid to CollectChild. OpenURL takes the same steps
// itself, with a silent child and its own error text. A child still running after its first poll
// goes into a mutex-guarded pid table, which is polled again at the next launch or by
// ReapLaunchedChildren. A replacement function set for tests is checked before any fork, so with
// it set no process starts.
static std::atomic<LaunchApplicationFunction> s_LaunchFunction{nullptr};
static std::atomic<int> s_LaunchLogDescriptorOverride{-1};

static const char kDefaultOpenerName[] = "xdg-open";
// 255 is the largest value an exit status can carry. A program that itself exits with 255 gives
// the same status as one that could not be executed.
static const int kExecFailedStatus = 255;

void SetLaunchApplicationFunctionForTests(LaunchApplicationFunction function)
{
    s_LaunchFunction.store(function, std::memory_order_release);
}

void SetLaunchLogDescriptorForTests(int descriptor)
{
    s_LaunchLogDescriptorOverride.store(descriptor, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Children that were only polled at launch

// A fixed table, so that launching never allocates and nothing is left to free at exit.
static const int kMaxPendingChildren = 1024;
static Mutex s_PendingChildrenMutex;
// The first s_PendingChildCount entries are in use, oldest first; s_PendingChildrenMutex guards
// both the table and the count.
static int s_PendingChildren[kMaxPendingChildren];
static int s_PendingChildCount = 0;

// The caller must hold s_PendingChildrenMutex. Survivors are moved to the front in their old
// order: with 10, 11 and 12 in the table and 11 ended, it becomes 10, 12 and the result is 2.
static int ReapLocked()
{
    int kept = 0;
    for (int i = 0; i < s_PendingChildCount; ++i)
    {
        // Each pid is asked for by itself, because waitpid(-1) would also take the status of
        // children started by other code in the process.
        pid_t result = waitpid(s_PendingChildren[i], nullptr, WNOHANG);
        // A result of 0 means the child still runs and stays listed. ECHILD means there is no such
        // child left to wait for, so its entry is dropped as well.
        bool gone = result == s_PendingChildren[i] || (result < 0 && errno == ECHILD);
        if (!gone)
            s_PendingChildren[kept++] = s_PendingChildren[i];
    }
    s_PendingChildCount = kept;
    return kept;
}

static void AddPendingChild(int pid)
{
    Mutex::AutoLock lock(s_PendingChildrenMutex);
    // The lock is already held here, so the table is compacted through ReapLocked and not through
    // ReapLaunchedChildren, which would lock again.
    if (s_PendingChildCount == kMaxPendingChildren)
        ReapLocked();
    // With a thousand children still running the oldest are no longer watched.
    if (s_PendingChildCount == kMaxPendingChildren)
    {
        // The ranges overlap, which memmove allows and memcpy does not.
        memmove(s_PendingChildren, s_PendingChildren + 1, (kMaxPendingChildren - 1) * sizeof(int));
        --s_PendingChildCount;
    }
    s_PendingChildren[s_PendingChildCount++] = pid;
}

int ReapLaunchedChildren()
{
    Mutex::AutoLock lock(s_PendingChildrenMutex);
    return ReapLocked();
}

int GetPendingLaunchedChildCount()
{
    Mutex::AutoLock lock(s_PendingChildrenMutex);
    return s_PendingChildCount;
}

// ---------------------------------------------------------------------------------------------
// Fork and exec

static int GetLaunchLogDescriptor()
{
    // A negative override means none is set. Otherwise the log stream's descriptor is used, and
    // standard output when there is no stream or it has no descriptor.
    int forced = s_LaunchLogDescriptorOverride.load(std::memory_order_acquire);
    if (forced >= 0)
        return forced;
    FILE* stream = GetLogStream();
    int descriptor = stream != nullptr ? fileno(stream) : -1;
    return descriptor >= 0 ? descriptor : STDOUT_FILENO;
}

static void WriteAll(int descriptor, const char* text, size_t size)
{
    // write may take only part of the text: if 4 of 10 bytes go out, the loop continues with the
    // remaining 6. An interrupted call is repeated; any other failure, or a write of nothing, ends
    // the loop and drops the rest.
    while (size > 0)
    {
        ssize_t written = write(descriptor, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

static void WriteText(int descriptor, const char* text)
{
    WriteAll(descriptor, text, strlen(text));
}

enum ChildWait
{
    kChildPoll,
    kChildPollWithStopped,
    kChildWait,
};

enum ExecFailure
{
    kExecFailureReported,
    kExecFailureSilent,
};

// Returns the child's pid, or -1 when fork failed. Everything the child touches is prepared
// here: after fork in a threaded process it only calls exec, write and _exit.
static pid_t ForkAndExec(const char* program, const char* const* arguments, ExecFailure failure)
{
    // Looked up before fork, since the lookup goes through the log's code, which the child must
    // not enter.
    int logDescriptor = GetLaunchLogDescriptor();
    pid_t child = fork();
    if (child != 0)
        return child;

    // On success execvp does not return, so everything below runs only in a child whose exec
    // failed. The cast is needed because execvp takes non-const strings.
    execvp(program, const_cast<char* const*>(arguments));
    if (failure == kExecFailureReported)
    {
        // The engine's log cannot be used in the child; the text goes straight to its descriptor.
        const char* reason = strerrordesc_np(errno);
        WriteText(logDescriptor, "Error: execv(");
        WriteText(logDescriptor, program);
        WriteText(logDescriptor, "): ");
        WriteText(logDescriptor, reason != nullptr ? reason : "Unknown error");
        WriteText(logDescriptor, "\n");
    }
    // _exit skips exit handlers and the flushing of stdio buffers, which the child holds as copies
    // of the parent's; exit could write the parent's buffered output twice.
    _exit(kExecFailedStatus);
}

// A normal exit gives the program's own status; a child killed by signal 9 gives 128 + 9 = 137.
static int DecodeExitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// waitForExit: blocks; otherwise polls once and keeps a running child for ReapLaunchedChildren.
static bool CollectChild(pid_t child, ChildWait wait, int* exitStatus)
{
    int status = 0;
    pid_t result;
    // Only kChildWait blocks. WUNTRACED makes a stopped child show up as a status of its own
    // instead of as still running.
    int options = wait == kChildWait ? 0 : (wait == kChildPollWithStopped ? WNOHANG | WUNTRACED : WNOHANG);
    do
        result = waitpid(child, &status, options);
    while (result < 0 && errno == EINTR);

    if (result < 0)
        return false;
    // A stopped child has not ended and must still be collected later, so it is listed like a
    // running one. exitStatus is left untouched on this path.
    if (result == 0 || WIFSTOPPED(status))
    {
        AddPendingChild(child);
        return true;
    }
    if (exitStatus != nullptr)
        *exitStatus = DecodeExitStatus(status);
    return true;
}

static bool Launch(const char* program, const char* const* arguments, ChildWait wait, int* exitStatus)
{
    // The replacement's return value becomes the launch's result; nothing is waited for and
    // exitStatus is not written.
    LaunchApplicationFunction function = s_LaunchFunction.load(std::memory_order_acquire);
    if (function != nullptr)
        return function(program, arguments);

    // Collecting at each launch keeps the table short even if nobody calls ReapLaunchedChildren.
    ReapLaunchedChildren();
    pid_t child = ForkAndExec(program, arguments, kExecFailureReported);
    if (child < 0)
    {
        EngineString message("LaunchApplication failed to launch ");
        message.Append(program);
        ErrorString(message.c_str());
        return false;
    }
    return CollectChild(child, wait, exitStatus);
}

bool LaunchApplication(const char* program, const char* const* arguments)
{
    // A program always receives at least its own name as the first argument.
    const char* nameOnly[] = {program, nullptr};
    return Launch(program, arguments != nullptr ? arguments : nameOnly, kChildPoll, nullptr);
}

bool LaunchApplicationAndWait(const char* program, const char* const* arguments, int* exitStatus)
{
    const char* nameOnly[] = {program, nullptr};
    return Launch(program, arguments != nullptr ? arguments : nameOnly, kChildWait, exitStatus);
}

bool LaunchApplication(const EngineString& argument, const EngineString& program)
{
    // The argument comes first in the parameter list, but the vector starts with the program. The
    // pointers belong to the caller's strings, which outlive the call.
    const char* arguments[] = {program.c_str(), argument.c_str(), nullptr};
    return Launch(program.c_str(), arguments, kChildPoll, nullptr);
}

bool LaunchApplication(const EngineString& program, const dynamic_array<EngineString, 0>& arguments,
    bool quoteArguments, bool waitForExit)
{
    // Declared at function level because the vector below points into these strings until Launch
    // returns.
    dynamic_array<EngineString> quoted(kMemDefault);
    if (quoteArguments)
    {
        quoted.reserve(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i)
            quoted.push_back(QuoteArgument(arguments[i]));
    }
    const dynamic_array<EngineString>& passed = quoteArguments ? quoted : arguments;

    // Two extra entries hold the program's name and the closing null: 3 arguments need 5 entries,
    // with the null at index 4.
    size_t count = passed.size() + 2;
    const char** vector = static_cast<const char**>(KAVRI_MALLOC(kMemDefault, count * sizeof(const char*)));
    // Out of memory (already reported): nothing is started.
    if (vector == nullptr)
        return false;
    vector[0] = program.c_str();
    for (size_t i = 0; i < passed.size(); ++i)
        vector[i + 1] = passed[i].c_str();
    vector[count - 1] = nullptr;

    bool result = Launch(program.c_str(), vector, waitForExit ? kChildWait : kChildPoll, nullptr);
    // Freeing is fine even while the child runs, as fork gave it its own copy of the memory.
    KAVRI_FREE(kMemDefault, vector);
    return result;
}

EngineString QuoteArgument(const EngineString& argument)
{
    // Quotes inside the argument are not escaped: "x" with its quotes becomes ""x"".
    EngineString quoted("\"");
    quoted.Append(argument);
    quoted.Append("\"");
    return quoted;
}

EngineString GetDefaultOpener()
{
    return EngineString(kDefaultOpenerName);
}

bool OpenWithDefaultApplication(const EngineString& path)
{
    return LaunchApplication(path, GetDefaultOpener());
}

bool OpenWithDesktopOpener(const EngineString& path)
{
    return OpenWithDefaultApplication(path);
}

// The log's console-file opener (Runtime/Logging/LogOutput.h).
static const bool s_ConsoleFileOpenerInstalled = (SetConsoleFileOpenerProvider(OpenWithDesktopOpener), true);

void OpenURL(const EngineString& url)
{
    // Checked before the replacement function is looked up, so a refused URL does not reach that
    // either.
    if (BeginsWith(url, "-"))
    {
        ErrorString(Format("Refusing to open a URL that begins with '-': %s", url.c_str()).c_str());
        return;
    }

    const char* arguments[] = {kDefaultOpenerName, url.c_str(), nullptr};
    LaunchApplicationFunction function = s_LaunchFunction.load(std::memory_order_acquire);
    if (function != nullptr)
    {
        (void)function(kDefaultOpenerName, arguments);
        return;
    }

    ReapLaunchedChildren();
    // With the silent mode a missing opener leaves no text on the log descriptor; the child just
    // ends with status 255.
    pid_t child = ForkAndExec(kDefaultOpenerName, arguments, kExecFailureSilent);
    if (child < 0)
    {
        // errno is still the one set by fork, since nothing runs between the failed call and this
        // line.
        ErrorString(Format("Error spawning child process: %s", strerror(errno)).c_str());
        return;
    }
    (void)CollectChild(child, kChildPollWithStopped, nullptr);
}

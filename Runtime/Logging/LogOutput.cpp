// The log stream and everything printed through it, the log text callback list with the cleaned
// log file, the stored log file path and the console redirection state.
#include "Runtime/Logging/LogOutput.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Formats text for one chosen stream, passes report text to a list of callbacks, and can point the
// process's standard output at a file and back. The print functions funnel into PrintLogVA, which
// asks the hook first and then writes to whatever GetLogStream yields. The callback list is a
// separate path: CallLogCallbacks walks it, and WriteCleanedLog sits in it once SetCleanedLogFile
// has been called. The state is kept in file-level statics; the hook, opener and query start out
// null and are optional. RestoreConsoleOutput relies on the descriptor and position that
// RedirectConsoleOutput saved.
static FILE* s_LogStream = nullptr;
static char* s_LogFilePath = nullptr;
static PrintHook s_PrintHook = nullptr;
static ConsoleFileOpenerProvider s_ConsoleFileOpener = nullptr;
static LogStreamFixedProvider s_LogStreamFixedQuery = nullptr;
static FILE* s_CleanedLogFile = nullptr;
// -1 means that no redirection is active; any other value is a duplicate of the console's
// descriptor, owned here until RestoreConsoleOutput closes it.
static int s_SavedConsoleDescriptor = -1;
static fpos64_t s_SavedConsolePosition;

struct LogCallbackNode
{
    LogTextCallback callback;
    LogCallbackNode* next;
};

struct LogCallbackList
{
    LogCallbackNode* first;
    LogCallbackNode* last;
};

static LogCallbackList* s_LogCallbacks = nullptr;

// ---------------------------------------------------------------------------------------------
// Log stream

static void CloseLogStream()
{
    // The standard streams belong to the process: closing one would lose the console for good.
    if (s_LogStream != nullptr && s_LogStream != stdout && s_LogStream != stderr)
        fclose(s_LogStream);
    s_LogStream = nullptr;
}

// Whatever was stored goes first, so a null path or a failed allocation leaves no path stored.
static void ReplaceStoredPath(const char* path)
{
    ClearLogFilePath();
    if (path == nullptr)
        return;
    size_t length = strlen(path);
    char* copy = static_cast<char*>(KAVRI_MALLOC(kMemLog, length + 1));
    if (copy == nullptr)
        return;
    memcpy(copy, path, length + 1);
    s_LogFilePath = copy;
}

FILE* SetLogFilePath(const char* path)
{
    if (path == nullptr || path[0] == 0 || strcmp(path, "-") == 0)
    {
        CloseLogStream();
        s_LogStream = stdout;
        return s_LogStream;
    }
    CloseLogStream();
    // Stored before the file is opened, so GetLogFilePath still names the file when fopen fails.
    ReplaceStoredPath(path);
    // Null when the file cannot be opened: the output then falls back to the standard output.
    s_LogStream = fopen(path, "w");
    return s_LogStream;
}

// An unset stream yields stdout without recording it, until the query answers true and stdout is
// stored. Storing it ends the queries, but a later SetLogFilePath still replaces it.
FILE* GetLogStream()
{
    if (s_LogStream != nullptr)
        return s_LogStream;
    // Before the settings exist the choice stays open; from then on the console is fixed.
    if (s_LogStreamFixedQuery != nullptr && s_LogStreamFixedQuery())
        s_LogStream = stdout;
    return stdout;
}

// The hook and the output each read their own copy, because reading a va_list uses it up. A false
// answer from the hook returns before GetLogStream is called, so a suppressed line does not settle
// the stream either.
void PrintLogVA(LogType logType, const char* format, va_list arguments)
{
    if (s_PrintHook != nullptr)
    {
        va_list hookArguments;
        va_copy(hookArguments, arguments);
        bool keep = s_PrintHook(logType, format, hookArguments);
        va_end(hookArguments);
        if (!keep)
            return;
    }
    FILE* stream = GetLogStream();
    if (stream == nullptr)
        return;
    va_list printArguments;
    va_copy(printArguments, arguments);
    vfprintf(stream, format, printArguments);
    va_end(printArguments);
    fflush(stream);
}

#define KAVRI_PRINT_WITH_TYPE(logType)            \
    va_list arguments;                            \
    va_start(arguments, format);                  \
    PrintLogVA((logType), format, arguments);     \
    va_end(arguments)

void PrintErrorText(const char* format, ...) { KAVRI_PRINT_WITH_TYPE(kLogTypeError); }
void PrintAssertText(const char* format, ...) { KAVRI_PRINT_WITH_TYPE(kLogTypeAssert); }
void PrintWarningText(const char* format, ...) { KAVRI_PRINT_WITH_TYPE(kLogTypeWarning); }
void PrintLogText(const char* format, ...) { KAVRI_PRINT_WITH_TYPE(kLogTypeLog); }
void PrintConsole(const char* format, ...) { KAVRI_PRINT_WITH_TYPE(kLogTypeConsole); }

#undef KAVRI_PRINT_WITH_TYPE

void PrintLogTextV(const char* format, va_list arguments)
{
    PrintLogVA(kLogTypeLog, format, arguments);
}

static void PrintConsoleVA(const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(1, 2);
static void PrintConsoleVA(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintLogVA(kLogTypeConsole, format, arguments);
    va_end(arguments);
}

// The text travels as an argument of %s, so percent signs in it are printed as they are instead of
// being read as conversions.
void PrintConsoleString(const char* text)
{
    PrintConsoleVA("%s\n", text);
}

static bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Takes a stretch up to the next break or the maximum, prints it and skips the breaks behind it,
// so a run of breaks counts as one separator. With a maximum of 4, "abcdef" gives "abcd" and then
// "ef": the cut leaves position on 'e', which is no break.
void PrintConsoleLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    const size_t maximum = maxLineLength < 0 ? 1023 : static_cast<size_t>(maxLineLength);
    const char* position = text;
    while (IsLineBreak(*position))
        ++position;
    while (*position != 0)
    {
        const char* end = position;
        while (*end != 0 && !IsLineBreak(*end))
            ++end;
        // A zero maximum would never advance; such a line is printed whole.
        if (maximum > 0 && static_cast<size_t>(end - position) > maximum)
            end = position + maximum;
        EngineString line(position, static_cast<size_t>(end - position));
        PrintConsoleString(line.c_str());
        position = end;
        while (IsLineBreak(*position))
            ++position;
    }
}

void SetPrintHook(PrintHook hook)
{
    s_PrintHook = hook;
}

PrintHook GetPrintHook()
{
    return s_PrintHook;
}

// ---------------------------------------------------------------------------------------------
// Log text callbacks

void AddLogCallback(LogTextCallback callback)
{
    // Duplicates are accepted: a function added twice is called twice per report. When an
    // allocation fails the callback is not added.
    if (s_LogCallbacks == nullptr)
    {
        s_LogCallbacks = static_cast<LogCallbackList*>(KAVRI_MALLOC(kMemLog, sizeof(LogCallbackList)));
        if (s_LogCallbacks == nullptr)
            return;
        s_LogCallbacks->first = nullptr;
        s_LogCallbacks->last = nullptr;
    }
    LogCallbackNode* node = static_cast<LogCallbackNode*>(KAVRI_MALLOC(kMemLog, sizeof(LogCallbackNode)));
    if (node == nullptr)
        return;
    node->callback = callback;
    node->next = nullptr;
    if (s_LogCallbacks->last != nullptr)
        s_LogCallbacks->last->next = node;
    else
        s_LogCallbacks->first = node;
    s_LogCallbacks->last = node;
}

static bool IsLogCallbackRegistered(LogTextCallback callback)
{
    if (s_LogCallbacks == nullptr)
        return false;
    for (LogCallbackNode* node = s_LogCallbacks->first; node != nullptr; node = node->next)
    {
        if (node->callback == callback)
            return true;
    }
    return false;
}

// Walks the whole list instead of stopping at the first match, since the same function may be
// registered more than once. previous advances only past nodes that stay, so neighbouring matches
// are unlinked correctly.
void RemoveLogCallback(LogTextCallback callback)
{
    if (s_LogCallbacks == nullptr)
        return;
    LogCallbackNode* previous = nullptr;
    LogCallbackNode* node = s_LogCallbacks->first;
    while (node != nullptr)
    {
        LogCallbackNode* next = node->next;
        if (node->callback == callback)
        {
            if (previous != nullptr)
                previous->next = next;
            else
                s_LogCallbacks->first = next;
            // Removing the tail moves last back. When no node remains, previous is null and both
            // ends become null, which is the state AddLogCallback expects of an empty list.
            if (s_LogCallbacks->last == node)
                s_LogCallbacks->last = previous;
            KAVRI_FREE(kMemLog, node);
        }
        else
            previous = node;
        node = next;
    }
}

void CallLogCallbacks(LogType logType, const char* format, ...)
{
    if (s_LogCallbacks == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    LogCallbackNode* node = s_LogCallbacks->first;
    while (node != nullptr)
    {
        // Read first: a callback may remove itself.
        LogCallbackNode* next = node->next;
        // Each callback consumes its own copy of the arguments.
        va_list copy;
        va_copy(copy, arguments);
        node->callback(logType, format, copy);
        va_end(copy);
        node = next;
    }
    va_end(arguments);
}

void SetCleanedLogFile(FILE* file)
{
    s_CleanedLogFile = file;
    // One registration only: a second would write every line twice.
    if (!IsLogCallbackRegistered(WriteCleanedLog))
        AddLogCallback(WriteCleanedLog);
}

bool WriteCleanedLog(LogType, const char* format, va_list arguments)
{
    if (s_CleanedLogFile == nullptr)
        return true;
    vfprintf(s_CleanedLogFile, format, arguments);
    fflush(s_CleanedLogFile);
    return true;
}

// Closes the stream handed to SetCleanedLogFile, so the caller must not close it as well. The null
// left behind makes WriteCleanedLog skip its output.
void CloseCleanedLogFile()
{
    if (s_CleanedLogFile != nullptr)
        fclose(s_CleanedLogFile);
    s_CleanedLogFile = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Stored log file path

void StoreLogFilePath(const char* path)
{
    ReplaceStoredPath(path);
}

void StoreLogFilePath(const EngineString& path)
{
    ReplaceStoredPath(path.c_str());
}

// The pointer stays valid only until the stored path is replaced or cleared.
const char* GetLogFilePath()
{
    return s_LogFilePath != nullptr ? s_LogFilePath : "";
}

bool HasLogFilePath()
{
    return s_LogFilePath != nullptr;
}

void ClearLogFilePath()
{
    if (s_LogFilePath != nullptr)
        KAVRI_FREE(kMemLog, s_LogFilePath);
    s_LogFilePath = nullptr;
}

// The null list pointer lets a later AddLogCallback start a new list. The log stream and the
// cleaned log file are not closed here.
void ReleaseLogState()
{
    if (s_LogCallbacks != nullptr)
    {
        LogCallbackNode* node = s_LogCallbacks->first;
        while (node != nullptr)
        {
            LogCallbackNode* next = node->next;
            KAVRI_FREE(kMemLog, node);
            node = next;
        }
        KAVRI_FREE(kMemLog, s_LogCallbacks);
        s_LogCallbacks = nullptr;
    }
    ClearLogFilePath();
}

// With no path stored the opener still runs and receives an empty string. A stored "-x.log" is
// passed as "./-x.log".
void OpenConsoleFile()
{
    EngineString path(GetLogFilePath());
    // The opener would read a path that begins with '-' as one of its options; such a path is
    // relative, so naming it from the current folder opens the same file.
    if (path.c_str()[0] == '-')
    {
        EngineString relative("./");
        relative.Append(path);
        path = relative;
    }
    if (s_ConsoleFileOpener != nullptr)
        (void)s_ConsoleFileOpener(path);
}

void SetConsoleFileOpenerProvider(ConsoleFileOpenerProvider opener)
{
    s_ConsoleFileOpener = opener;
}

void SetLogStreamFixedProvider(LogStreamFixedProvider query)
{
    s_LogStreamFixedQuery = query;
}

// ---------------------------------------------------------------------------------------------
// Environment

EngineString GetEnvironmentString(const char* name)
{
    const char* value = name != nullptr ? getenv(name) : nullptr;
    if (value == nullptr || value[0] == 0)
        return EngineString(kMemString);
    return EngineString(value, kMemString);
}

EngineString GetLogFileFromEnvironment()
{
    return GetEnvironmentString("KAVRI_LOG_FILE");
}

EngineString GetCleanedLogFileFromEnvironment()
{
    return GetEnvironmentString("KAVRI_CLEANED_LOG_FILE");
}

// ---------------------------------------------------------------------------------------------
// Console redirection

void WriteConsoleRaw(const char* text, size_t length)
{
    // While redirected, the text goes straight to the saved descriptor, past stdio. write may
    // accept only part of it, so the loop carries on behind the bytes already taken and gives up
    // on an error or zero.
    if (s_SavedConsoleDescriptor != -1)
    {
        size_t written = 0;
        while (written < length)
        {
            ssize_t result = write(s_SavedConsoleDescriptor, text + written, length - written);
            if (result <= 0)
                break;
            written += static_cast<size_t>(result);
        }
        return;
    }
    if (stdout == nullptr)
        return;
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

// s_SavedConsoleDescriptor is assigned last, so a failure on the way leaves the state at not
// redirected. There is room for one saved console only, hence the refusal while a redirection is
// active.
bool RedirectConsoleOutput(const char* path)
{
    if (s_SavedConsoleDescriptor != -1 || path == nullptr || stdout == nullptr)
        return false;
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return false;
    // Text still buffered belongs to the console and must leave before the descriptor changes;
    // otherwise it would appear in the file.
    fflush(stdout);
    int consoleDescriptor = fileno(stdout);
    int saved = dup(consoleDescriptor);
    if (saved < 0)
    {
        close(file);
        return false;
    }
    // A terminal or pipe has no position, so the query can fail; the saved value is then zeroed
    // rather than left from an earlier redirection.
    if (fgetpos64(stdout, &s_SavedConsolePosition) != 0)
        memset(&s_SavedConsolePosition, 0, sizeof(s_SavedConsolePosition));
    if (dup2(file, consoleDescriptor) < 0)
    {
        close(saved);
        close(file);
        return false;
    }
    close(file);
    s_SavedConsoleDescriptor = saved;
    return true;
}

void RestoreConsoleOutput()
{
    if (s_SavedConsoleDescriptor == -1)
        return;
    // The order matters: buffered text is flushed while the descriptor still points at the file,
    // then the console is put back, and only then are the error flags cleared and the position
    // restored, since those concern the console.
    fflush(stdout);
    dup2(s_SavedConsoleDescriptor, fileno(stdout));
    close(s_SavedConsoleDescriptor);
    clearerr(stdout);
    fsetpos64(stdout, &s_SavedConsolePosition);
    s_SavedConsoleDescriptor = -1;
}

bool IsConsoleOutputRedirected()
{
    return s_SavedConsoleDescriptor != -1;
}

// Managed exception raising through the scripting runtime's installed function.
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

// Without a runtime there is no script to raise into: the message becomes an error report.
static void ReportInsteadOfRaise(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError);
}

static std::atomic<RaiseInvalidOperationExceptionProvider> s_Raise{ReportInsteadOfRaise};

void SetRaiseInvalidOperationExceptionProvider(RaiseInvalidOperationExceptionProvider function)
{
    s_Raise.store(function != nullptr ? function : ReportInsteadOfRaise, std::memory_order_release);
}

void RaiseInvalidOperationException(const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    s_Raise.load(std::memory_order_acquire)(message);
}

// Managed exceptions the core raises into the calling script, through a function the scripting
// runtime installs when it loads (tests install a double that records the message).
#pragma once

// Raises InvalidOperationException with the printf-formatted message. The runtime's raise does
// not return; without a runtime (or with a test double) the call reports and returns, and the
// caller must then leave its operation as failed.
void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));

typedef void (*RaiseInvalidOperationExceptionProvider)(const char* message);
// Null restores the built-in function of a process without a scripting runtime.
void SetRaiseInvalidOperationExceptionProvider(RaiseInvalidOperationExceptionProvider function);

// The one path through which the thread primitives and the platform services report errors
// (as errors with an empty source file name and a fixed line), with a seam for tests.
#pragma once

void ReportThreadError(const char* message, int line);

// Test seam: when set, reports go to the hook instead of the log. Null restores the log.
typedef void (*ThreadReportFunction)(const char* message, const char* file, int line, unsigned mode);
void SetThreadReportFunctionForTests(ThreadReportFunction hook);

// The report path of the memory manager and its allocators: fixed texts reported with an empty
// file name and a fixed line, plus console prints, both with a seam for tests.
#pragma once

// Reports through ReportLogEntry (error number 0, file ""), or to the test hook when one is set.
void ReportMemoryEntry(const char* message, int line, unsigned mode);
// Prints the text as it stands through PrintConsole, or to the test hook when one is set.
void PrintMemoryConsole(const char* text);

// Test seam: when set, reports (and console prints, with line -1 and mode 0) go to the hook
// instead of the log and the console. Null restores them.
typedef void (*MemoryReportFunction)(const char* message, int line, unsigned mode);
void SetMemoryReportFunctionForTests(MemoryReportFunction hook);

// TEMPORARY seed: prints reports to stderr until the real report path lands. Replaced whole.
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

void ReportLogEntry(const char* message, int, const char* file, int line, unsigned, int, int, int)
{
    fprintf(stderr, "%s (Filename: %s Line: %i)\n", message, file, line);
}

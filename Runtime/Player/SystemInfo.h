// The Linux back end of the system information: processors, memory, host, kernel, operating
// system and the user's folders, with the parsing of "/proc/cpuinfo" and of the release tool.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct SystemInfoPair
{
    EngineString key;
    EngineString value;
};

// Every "key: value" line (split at its first colon), both sides trimmed of spaces and tabs; a
// line without a colon, or whose only colon ends it, gives no pair.
void ParseColonSeparatedLines(const char* text, size_t length, dynamic_array<SystemInfoPair>& out);
// The first pair with exactly this key, or null.
const EngineString* FindSystemInfoValue(const dynamic_array<SystemInfoPair>& pairs, const char* key);

int32_t GetPhysicalMemoryMB();
int32_t GetUsedMemoryMB();
int32_t GetUsedPhysicalMemoryMB();
int32_t GetExecutableSizeMB();
int32_t GetProcessorFrequencyMHz();
EngineString GetProcessorModelName();
const char* GetHostName();
const char* GetDeviceModel();
const char* GetOperatingSystemFamilyName();
const char* GetKernelRelease();
int32_t GetKernelVersionNumber();
EngineString GetOperatingSystem();
// GetUserFolder is the file system's (Runtime/Files/LocalFileSystemBackend.h).
EngineString ReadEth0HardwareAddress();

// The rules behind the queries above, on given inputs.
int32_t PhysicalMemoryMBFromPages(int64_t pages, int64_t pageSize);
int32_t UsedPhysicalMemoryMBFromPages(int64_t pages, int64_t availablePages, int64_t pageSize);
int32_t KernelVersionNumberFromRelease(const char* release);
// toolOutput is used only when toolSucceeded (the release tool ran and exited with status 0).
EngineString ComposeOperatingSystem(const char* systemName, const char* release, const char* machine,
    bool toolSucceeded, const EngineString& toolOutput);

// Test seam: reads "/proc/cpuinfo" and "/sys/class/net/eth0/address"; false when unreadable.
typedef bool (*SystemFileReaderFunction)(const char* path, EngineString& contents);
void SetSystemFileReaderFunctionForTests(SystemFileReaderFunction reader);
// Reads a whole file through the installed reader (the local disk by default).
bool ReadSystemFile(const char* path, EngineString& contents);

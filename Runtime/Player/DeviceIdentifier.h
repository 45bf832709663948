// The device's unique identifier on Linux: the machine id, or else a digest of the network
// interfaces' hardware addresses. Computed once per process.
#pragma once

#include <cstdint>

// Never null; the empty text when even the interface list cannot be read.
const char* GetDeviceUniqueIdentifier();
const char* GetHardwareAddressIdentifier();

// The kernel's interface records as listed by the interface-configuration request: a 16-byte
// name, then a union whose largest member holds two longs and five bytes (32 bytes on i386, 40
// on x86-64).
inline constexpr int kInterfaceRecordSize = static_cast<int>(16 + 2 * sizeof(long) + 8);
inline constexpr int kInterfaceNameSize = 16;
inline constexpr int kHardwareAddressRecordSize = 16;
inline constexpr int kMaxInterfaceRecords = 8192;

// Test seam for the three socket requests; each returns 0, or -1 with errno set.
struct NetworkInterfaceFunctions
{
    // Fills up to bufferSize bytes with records and stores the bytes used.
    int (*listInterfaces)(void* buffer, int bufferSize, int* usedSize);
    int (*getFlags)(const char* name, int* flags);
    int (*getHardwareAddress)(const char* name, uint8_t out[kHardwareAddressRecordSize]);
};
// Null restores the socket requests.
void SetNetworkInterfaceFunctionsForTests(const NetworkInterfaceFunctions* queries);
// Forgets the identifier computed so far.
void ResetDeviceIdentifierForTests();

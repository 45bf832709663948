// Device identifier: "/etc/machine-id" (or the D-Bus copy), else the MD5 of the hardware-address
// records of every interface that has a flag besides loopback.
#include "Runtime/Player/DeviceIdentifier.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/ApplicationIdentity.h"
#include "Runtime/Player/SystemInfo.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

static_assert(sizeof(struct ifreq) == kInterfaceRecordSize, "interface records are walked by this size");
static_assert(sizeof(struct sockaddr) == kHardwareAddressRecordSize, "the hardware address is copied whole");

static const int kInterfaceListBufferSize = 262144;
static const int kLoopbackFlag = 8;

static char* s_DeviceIdentifier = nullptr;
static const NetworkInterfaceFunctions* s_Queries = nullptr;

// ---------------------------------------------------------------------------------------------
// Socket requests

static int s_Socket = -1;

static int OpenQuerySocket()
{
    if (s_Socket < 0)
        s_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return s_Socket;
}

static void CloseQuerySocket()
{
    if (s_Socket >= 0)
        close(s_Socket);
    s_Socket = -1;
}

static int SocketListInterfaces(void* buffer, int bufferSize, int* usedSize)
{
    int descriptor = OpenQuerySocket();
    if (descriptor < 0)
        return -1;
    struct ifconf configuration;
    configuration.ifc_len = bufferSize;
    configuration.ifc_buf = static_cast<char*>(buffer);
    if (ioctl(descriptor, SIOCGIFCONF, &configuration) < 0)
        return -1;
    *usedSize = configuration.ifc_len;
    return 0;
}

static int SocketGetFlags(const char* name, int* flags)
{
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(OpenQuerySocket(), SIOCGIFFLAGS, &request) < 0)
        return -1;
    *flags = request.ifr_flags;
    return 0;
}

static int SocketGetHardwareAddress(const char* name, uint8_t out[kHardwareAddressRecordSize])
{
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(OpenQuerySocket(), SIOCGIFHWADDR, &request) < 0)
        return -1;
    memcpy(out, &request.ifr_hwaddr, kHardwareAddressRecordSize);
    return 0;
}

static const NetworkInterfaceFunctions kSocketQueries = {SocketListInterfaces, SocketGetFlags, SocketGetHardwareAddress};

void SetNetworkInterfaceFunctionsForTests(const NetworkInterfaceFunctions* queries)
{
    s_Queries = queries;
}

void ResetDeviceIdentifierForTests()
{
    if (s_DeviceIdentifier != nullptr)
        KAVRI_FREE(kMemPermanent, s_DeviceIdentifier);
    s_DeviceIdentifier = nullptr;
}

// The identifier is kept for the life of the process.
static const char* StoreIdentifier(const EngineString& text)
{
    char* copy = static_cast<char*>(KAVRI_MALLOC(kMemPermanent, text.size() + 1));
    // Out of memory (already reported): nothing is kept, the next call tries again.
    if (copy == nullptr)
        return "";
    memcpy(copy, text.c_str(), text.size() + 1);
    s_DeviceIdentifier = copy;
    return copy;
}

// ---------------------------------------------------------------------------------------------

const char* GetHardwareAddressIdentifier()
{
    if (s_DeviceIdentifier != nullptr)
        return s_DeviceIdentifier;
    const NetworkInterfaceFunctions& queries = s_Queries != nullptr ? *s_Queries : kSocketQueries;

    // A quarter of a megabyte would overflow a worker's stack, so the list lives on the heap.
    char* list = static_cast<char*>(KAVRI_MALLOC(kMemTempAlloc, kInterfaceListBufferSize));
    if (list == nullptr)
        return "";
    int used = 0;
    if (queries.listInterfaces(list, kInterfaceListBufferSize, &used) != 0)
    {
        ErrorString(Format("Error getting DUID: %s", strerror(errno)).c_str());
        KAVRI_FREE(kMemTempAlloc, list);
        CloseQuerySocket();
        return "";
    }
    if (used < 0 || used > kInterfaceListBufferSize)
        used = 0;

    dynamic_array<uint8_t> addresses(kMemTempAlloc);
    int recordCount = used / kInterfaceRecordSize;
    int collected = 0;
    for (int i = 0; i < recordCount && collected < kMaxInterfaceRecords; ++i)
    {
        char name[kInterfaceNameSize + 1];
        memcpy(name, list + i * kInterfaceRecordSize, kInterfaceNameSize);
        name[kInterfaceNameSize] = 0;

        int flags = 0;
        if (queries.getFlags(name, &flags) != 0)
        {
            ErrorString(Format("Error getting flags for interface %s: %s", name, strerror(errno)).c_str());
            continue;
        }
        if ((flags & ~kLoopbackFlag) == 0)
            continue;

        uint8_t record[kHardwareAddressRecordSize];
        if (queries.getHardwareAddress(name, record) != 0)
        {
            ErrorString(Format("Error getting hwaddr for interface %s: %s", name, strerror(errno)).c_str());
            continue;
        }
        for (uint8_t byte : record)
            addresses.push_back(byte);
        ++collected;
    }
    KAVRI_FREE(kMemTempAlloc, list);
    CloseQuerySocket();

    unsigned char digest[16];
    ComputeMD5(addresses.data(), static_cast<int>(addresses.size()), digest);
    return StoreIdentifier(MD5ToString(digest));
}

const char* GetDeviceUniqueIdentifier()
{
    if (s_DeviceIdentifier != nullptr)
        return s_DeviceIdentifier;
    EngineString contents;
    if (ReadSystemFile("/etc/machine-id", contents) || ReadSystemFile("/var/lib/dbus/machine-id", contents))
        return StoreIdentifier(Trim(contents, EngineString(" \t\r\n")));
    return GetHardwareAddressIdentifier();
}

// Tests of the device identifier: machine-id files, and the hardware-address digest composed
// from fixture interface records through the query seam.
#include "Runtime/Player/DeviceIdentifier.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/ApplicationIdentity.h"
#include "Runtime/Player/SystemInfo.h"
#include "Runtime/Utilities/HexUtility.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
std::map<std::string, std::string> s_Files;

bool FixtureReader(const char* path, EngineString& contents)
{
    auto found = s_Files.find(path);
    if (found == s_Files.end())
        return false;
    contents.Assign(found->second.c_str(), found->second.size());
    return true;
}

struct FixtureInterface
{
    const char* name;
    int flags;          // -1: the flags request fails
    int addressByte;    // -1: the address request fails
};

std::vector<FixtureInterface> s_Interfaces;
bool s_ListFails = false;
int s_ListBufferSize = 0;

int FixtureList(void* buffer, int bufferSize, int* usedSize)
{
    s_ListBufferSize = bufferSize;
    if (s_ListFails)
    {
        errno = EPERM;
        return -1;
    }
    char* records = static_cast<char*>(buffer);
    memset(records, 0, s_Interfaces.size() * kInterfaceRecordSize);
    for (size_t i = 0; i < s_Interfaces.size(); ++i)
        strncpy(records + i * kInterfaceRecordSize, s_Interfaces[i].name, kInterfaceNameSize - 1);
    *usedSize = static_cast<int>(s_Interfaces.size()) * kInterfaceRecordSize;
    return 0;
}

const FixtureInterface* Find(const char* name)
{
    for (const FixtureInterface& entry : s_Interfaces)
    {
        if (strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

int FixtureFlags(const char* name, int* flags)
{
    const FixtureInterface* entry = Find(name);
    if (entry == nullptr || entry->flags < 0)
    {
        errno = ENODEV;
        return -1;
    }
    *flags = entry->flags;
    return 0;
}

// A record as the kernel fills it: family 1 (Ethernet), then the MAC address, then zeros.
void MakeRecord(int addressByte, uint8_t out[kHardwareAddressRecordSize])
{
    memset(out, 0, kHardwareAddressRecordSize);
    out[0] = 1;
    for (int i = 0; i < 6; ++i)
        out[2 + i] = static_cast<uint8_t>(addressByte + i);
}

int FixtureAddress(const char* name, uint8_t out[kHardwareAddressRecordSize])
{
    const FixtureInterface* entry = Find(name);
    if (entry == nullptr || entry->addressByte < 0)
    {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    MakeRecord(entry->addressByte, out);
    return 0;
}

const NetworkInterfaceFunctions kFixtureQueries = {FixtureList, FixtureFlags, FixtureAddress};

std::string ExpectedDigest(const std::vector<int>& addressBytes)
{
    std::vector<uint8_t> bytes;
    for (int addressByte : addressBytes)
    {
        uint8_t record[kHardwareAddressRecordSize];
        MakeRecord(addressByte, record);
        bytes.insert(bytes.end(), record, record + kHardwareAddressRecordSize);
    }
    unsigned char digest[16];
    ComputeMD5(bytes.data(), static_cast<int>(bytes.size()), digest);
    return MD5ToString(digest).c_str();
}

class DeviceIdentifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Files.clear();
        s_Interfaces.clear();
        s_ListFails = false;
        SetSystemFileReaderFunctionForTests(FixtureReader);
        SetNetworkInterfaceFunctionsForTests(&kFixtureQueries);
        ResetDeviceIdentifierForTests();
    }
    void TearDown() override
    {
        ResetDeviceIdentifierForTests();
        SetNetworkInterfaceFunctionsForTests(nullptr);
        SetSystemFileReaderFunctionForTests(nullptr);
    }
};
}

TEST_F(DeviceIdentifierTest, MachineIdIsTrimmedAndKept)
{
    s_Files["/etc/machine-id"] = "0123456789abcdef0123456789abcdef\n";
    s_Files["/var/lib/dbus/machine-id"] = "ffffffffffffffffffffffffffffffff\n";
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", GetDeviceUniqueIdentifier());
    s_Files["/etc/machine-id"] = "changed";
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", GetDeviceUniqueIdentifier());
}

TEST_F(DeviceIdentifierTest, MachineIdFallsBackToTheDBusCopy)
{
    s_Files["/var/lib/dbus/machine-id"] = " \t\r\nabc\r\n\t ";
    EXPECT_STREQ("abc", GetDeviceUniqueIdentifier());
}

TEST_F(DeviceIdentifierTest, EmptyMachineIdIsTheKeptIdentifier)
{
    s_Files["/etc/machine-id"] = "\n";
    s_Interfaces = {{"eth0", 0x1043, 0x10}};
    EXPECT_STREQ("", GetDeviceUniqueIdentifier());
    EXPECT_STREQ("", GetHardwareAddressIdentifier());
}

TEST_F(DeviceIdentifierTest, HardwareAddressesOfInterfacesWithFlagsBesidesLoopbackAreDigested)
{
    s_Interfaces = {
        {"lo", 8, 0x00},            // loopback only: skipped
        {"dummy0", 0, 0x20},        // no flags: skipped
        {"lo2", 8 | 1 | 0x40, 0x30}, // up, loopback, running: kept
        {"eth0", 0x1043, 0x40},
        {"wlan0", -1, 0x50},        // flags request fails: reported, left out
        {"tun0", 0x11, -1},         // address request fails: reported, left out
        {"eth1", 0x1003, 0x60},
    };
    LogTestCapture capture;
    std::string identifier = GetDeviceUniqueIdentifier();
    EXPECT_EQ(ExpectedDigest({0x30, 0x40, 0x60}), identifier);
    EXPECT_EQ(32u, identifier.size());
    EXPECT_EQ(262144, s_ListBufferSize);
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("Error getting flags for interface wlan0: No such device\n", capture.listened[0].text);
    EXPECT_EQ("Error getting hwaddr for interface tun0: Cannot assign requested address\n", capture.listened[1].text);
    EXPECT_EQ(identifier, GetHardwareAddressIdentifier());
}

TEST_F(DeviceIdentifierTest, NoUsableInterfaceGivesTheDigestOfNoBytes)
{
    s_Interfaces = {{"lo", 8, 0}};
    EXPECT_STREQ("d41d8cd98f00b204e9800998ecf8427e", GetDeviceUniqueIdentifier());
}

TEST_F(DeviceIdentifierTest, FailedInterfaceListIsReportedAndTriedAgain)
{
    s_ListFails = true;
    {
        LogTestCapture capture;
        EXPECT_STREQ("", GetDeviceUniqueIdentifier());
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Error getting DUID: Operation not permitted\n", capture.listened[0].text);
    }
    s_ListFails = false;
    s_Interfaces = {{"eth0", 0x1043, 0x40}};
    EXPECT_EQ(ExpectedDigest({0x40}), GetDeviceUniqueIdentifier());
}

TEST(DeviceIdentifier, LiveIdentifierIsStable)
{
    // Whatever this machine offers, the answer is kept for the process.
    const char* first = GetDeviceUniqueIdentifier();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetDeviceUniqueIdentifier());
    ResetDeviceIdentifierForTests();
}

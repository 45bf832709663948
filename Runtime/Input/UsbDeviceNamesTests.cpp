// Tests of the USB ID database lookup over a database file the test writes.
#include "Runtime/Input/UsbDeviceNames.h"

#include "Runtime/Files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// These strings own the characters that s_DatabasePathPointers points into. Both arrays are
// static, so the list stays valid after TestUsbIdsPaths returns.
std::string s_DatabasePaths[2];
const char* s_DatabasePathPointers[2];

const char* const* TestUsbIdsPaths(size_t& count)
{
    // The pointers are taken anew on each call, because assigning a path in SetUp can move a
    // string's characters and leave an earlier c_str pointer dangling.
    for (int i = 0; i < 2; ++i)
        s_DatabasePathPointers[i] = s_DatabasePaths[i].c_str();
    count = 2;
    return s_DatabasePathPointers;
}

// Each word is split low byte first: vendor 0x1A2B puts 0x2B in byte 4 and 0x1A in byte 5. The
// bytes outside the three words stay zero.
JoystickGuid MakeGuid(uint16_t vendor, uint16_t product, uint16_t version)
{
    JoystickGuid guid = {};
    guid.data[4] = static_cast<uint8_t>(vendor);
    guid.data[5] = static_cast<uint8_t>(vendor >> 8);
    guid.data[8] = static_cast<uint8_t>(product);
    guid.data[9] = static_cast<uint8_t>(product >> 8);
    guid.data[12] = static_cast<uint8_t>(version);
    guid.data[13] = static_cast<uint8_t>(version >> 8);
    return guid;
}

class UsbDeviceNames : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        // The tables outlive a test, so without this a lookup could answer from a database that an
        // earlier test loaded.
        ReleaseUsbDeviceNames();
        // The first candidate is missing, so the second one is taken.
        s_DatabasePaths[0] = Full("missing/usb.ids");
        s_DatabasePaths[1] = Full("usb.ids");
        SetUsbIdsPathsFunction(TestUsbIdsPaths);
    }
    void TearDown() override
    {
        SetUsbIdsPathsFunction(nullptr);
        ReleaseUsbDeviceNames();
        FileSystemTestFixture::TearDown();
    }
};
}

TEST_F(UsbDeviceNames, FixtureDatabaseAnswersByTheLowerCaseKeysOfTheGuidWords)
{
    // Product lines belong to the vendor line above them, which is how 3c4d can name a pad under
    // both 1a2b and 0001. The line with two tabs is not a product, and 5e6f is listed with an
    // empty name.
    MakeFile("usb.ids",
        "# comment  with  spaces\n"
        "1a2b  Maker\n"
        "\t3c4d  Pad\n"
        "\t\t00  interface line\n"
        "\t5e6f  \n"
        "\t77 one space\n"
        "\t  empty key\n"
        "0001  Other Maker\r\n"
        "\t3c4d  Other Pad\n"
        "ABCD  Upper Maker\n"
        "00ff one space vendor\n"
        "\n\n"
        "0002  First\n"
        "0002  Last\n");
    struct Case
    {
        uint16_t vendor, productWord, version;
        const char* manufacturer;
        const char* productName;
        const char* versionText;
    };
    // The version text is the word read as a signed 16-bit decimal: 0x0110 gives 272, 0xFFFF gives
    // -1 and 0x8000 gives -32768. Vendor 0xABCD finds nothing because the key is built in lower
    // case and the file spells it ABCD.
    const Case cases[] = {
        {0x1A2B, 0x3C4D, 0x0110, "Maker", "Pad", "272"},
        {0x1A2B, 0x5E6F, 0xFFFF, "Maker", "", "-1"},
        {0x1A2B, 0x0077, 0x8000, "Maker", "", "-32768"},
        // A carriage return stays part of its line.
        {0x0001, 0x3C4D, 0, "Other Maker\r", "Other Pad", "0"},
        {0xABCD, 0x3C4D, 1, "", "", "1"},
        {0x00FF, 0x0000, 2, "", "", "2"},
        {0x0002, 0x0000, 3, "Last", "", "3"},
        {0x9999, 0x3C4D, 7, "", "", "7"},
    };
    for (const Case& c : cases)
    {
        // The texts start non-empty, so an expected empty name shows that the lookup overwrote the
        // old text.
        EngineString manufacturer("keep"), product("keep"), version("keep");
        ASSERT_TRUE(LookupUsbDeviceNames(MakeGuid(c.vendor, c.productWord, c.version), manufacturer, product, version)) << c.vendor;
        EXPECT_STREQ(c.manufacturer, manufacturer.c_str()) << std::hex << c.vendor;
        EXPECT_STREQ(c.productName, product.c_str()) << std::hex << c.vendor;
        EXPECT_STREQ(c.versionText, version.c_str()) << std::hex << c.vendor;
    }
    // "00ff one space vendor" and the one-space and empty-key product lines are skipped.
    EXPECT_EQ(4u, GetUsbVendorCount());
    // The vendors are 1a2b, 0001, ABCD and 0002, the repeated 0002 counting once. The products are
    // 3c4d and 5e6f under 1a2b, and 3c4d under 0001.
    EXPECT_EQ(3u, GetUsbProductCount());
}

TEST_F(UsbDeviceNames, NoDatabaseLeavesTheTextsAndIsTriedAgain)
{
    EngineString manufacturer("m"), product("p"), version("v");
    EXPECT_FALSE(LookupUsbDeviceNames(MakeGuid(1, 2, 3), manufacturer, product, version));
    EXPECT_STREQ("m", manufacturer.c_str());
    EXPECT_STREQ("p", product.c_str());
    EXPECT_STREQ("v", version.c_str());

    // Read once: a later change of the file is not seen until the tables are emptied.
    MakeFile("usb.ids", "0001  One\n");
    // No release comes between the failed lookup and this one, so a failure must not count as
    // having read the database.
    ASSERT_TRUE(LookupUsbDeviceNames(MakeGuid(1, 2, 3), manufacturer, product, version));
    EXPECT_STREQ("One", manufacturer.c_str());
    MakeFile("usb.ids", "0001  Two\n");
    ASSERT_TRUE(LookupUsbDeviceNames(MakeGuid(1, 2, 3), manufacturer, product, version));
    EXPECT_STREQ("One", manufacturer.c_str());
    ReleaseUsbDeviceNames();
    ASSERT_TRUE(LookupUsbDeviceNames(MakeGuid(1, 2, 3), manufacturer, product, version));
    EXPECT_STREQ("Two", manufacturer.c_str());
}

TEST_F(UsbDeviceNames, TextEndsAtItsFirstZeroByteAndAnEmptyDatabaseStillLoads)
{
    // The literal is split after the zero because an octal escape takes up to three digits and
    // would otherwise swallow the first digits of 0002.
    const char text[] = "0001  One\n\0" "0002  Two\n";
    // Subtracting one drops just the literal's own terminator. The length still covers the second
    // line, so it is the embedded zero that ends the text.
    LoadUsbIdsText(text, sizeof(text) - 1);
    EXPECT_EQ(1u, GetUsbVendorCount());

    ReleaseUsbDeviceNames();
    MakeFile("usb.ids", "");
    EngineString manufacturer("m"), product("p"), version("v");
    // An empty file still counts as read: the names come back empty, while the version is
    // formatted from the GUID alone.
    EXPECT_TRUE(LookupUsbDeviceNames(MakeGuid(1, 2, 3), manufacturer, product, version));
    EXPECT_STREQ("", manufacturer.c_str());
    EXPECT_STREQ("3", version.c_str());
}

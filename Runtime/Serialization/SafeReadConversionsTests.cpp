// Tests of the safe-read converters: each stored type read into each runtime type it converts
// to, from hand-written stored bytes in both byte orders.
#include "Runtime/Serialization/SafeReadConversions.h"

#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/TypeConversionRegistry.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    // Converts one stored value of a one-field tree; the destination's bytes are returned.
    uint64_t Convert(const char* storedType, int32_t storedSize, const uint8_t* little, const char* runtimeType, size_t runtimeSize, bool bigEndian, bool& found)
    {
        // The tree is a root with a single child, the least that lets BeginField look up a field
        // by name and compare its stored type with the requested one.
        TypeTree tree(kMemTypeTree);
        tree.SetNodeTypeName(tree.Root(), "Holder");
        tree.SetNodeName(tree.Root(), "Base");
        TypeTreeIterator field = tree.AddChildNode(tree.Root());
        tree.SetNodeTypeName(field, storedType);
        tree.SetNodeName(field, "value");
        tree.GetNode(field).m_ByteSize = storedSize;
        // The root has one child, so both have the same size.
        tree.GetNode(tree.Root()).m_ByteSize = storedSize;

        dynamic_array<uint8_t> bytes(kMemDefault);
        // The cases list their bytes low byte first, and big-endian data is the same bytes
        // reversed: {0x34, 0x12, 0x01, 0x00} is stored as 00 01 12 34.
        for (int32_t i = 0; i < storedSize; ++i)
            bytes.push_back(little[bigEndian ? storedSize - 1 - i : i]);
        MemoryCacheReader cache(&bytes);
        TypeTreeReadTransfer transfer;
        transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), bigEndian ? kSwapEndianOption : kNoTransferOptions, kMemDefault).Init(cache, 0, uint32_t(bytes.size()));
        // The root is opened under its own stored type name, so no converter is asked for; the
        // field below it is the one under test.
        transfer.BeginField("Base", "Holder", nullptr, false);
        ConversionFunction conversion;
        int result = transfer.BeginField("value", runtimeType, &conversion, false);
        // The fill pattern is what the caller gets when no converter was found, and what stays in
        // the buffer if a converter writes nothing. Neither can then pass for an expected 0.
        uint64_t destination = 0xA5A5A5A5A5A5A5A5ull;
        found = result == TypeTreeReadTransfer::kFieldStoredOtherType && conversion != nullptr;
        if (found)
        {
            uint8_t raw[8];
            memcpy(raw, &destination, 8);
            EXPECT_TRUE(conversion(raw, transfer));
            // Cleared first, so that the bytes beyond runtimeSize count as zero in the comparison.
            // On a little-endian host the copied bytes are then the low bytes of the result.
            destination = 0;
            memcpy(&destination, raw, runtimeSize);
        }
        // Closes the field and then the root, one EndField for each BeginField, before the reader
        // is ended.
        transfer.EndField();
        transfer.EndField();
        transfer.GetReader().End();
        return destination;
    }

    // One row of the conversion table test. The first storedSize bytes of little are used, and
    // expected is the runtime value's bit pattern with zeros above it: SInt8 0x80 to unsigned int
    // is 4294967168, not a 64-bit negative number.
    struct ConversionCase
    {
        const char* storedType;
        int32_t storedSize;
        uint8_t little[8];
        const char* runtimeType;
        size_t runtimeSize;
        uint64_t expected;
    };

    // The bit pattern in the low 32 bits, so that floats are compared exactly and in the same
    // integer column as the other results.
    uint64_t FloatBits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits;
    }

    uint64_t DoubleBits(double value)
    {
        uint64_t bits;
        memcpy(&bits, &value, 8);
        return bits;
    }
}

TEST(SafeReadConversions, StoredValuesAreWidenedByTheirSignednessAndCutToTheRuntimeWidth)
{
    RegisterSafeReadConversions();
    // The rows aim at the edges. UInt64 with bit 32 set is true as a bool but 0 as an int; SInt16
    // 0x0100 is true although its low byte is 0; a bool byte of 2 stays 2 as an int; int
    // 0x01000001 is 16777217, which rounds to 16777216 as a float; all ones read as a type id give
    // a null pointer.
    const ConversionCase cases[] = {
        {"SInt8", 1, {0x80}, "unsigned int", 4, 4294967168ull},
        {"SInt8", 1, {0xFF}, "SInt64", 8, ~0ull},
        {"UInt8", 1, {0xFF}, "SInt16", 2, 0xFF},
        {"SInt16", 2, {0xFE, 0xFF}, "UInt64", 8, ~1ull},
        {"UInt16", 2, {0xFE, 0xFF}, "UInt64", 8, 65534},
        {"int", 4, {0x34, 0x12, 0x01, 0x00}, "UInt16", 2, 0x1234},
        {"int", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "UInt8", 1, 0xFF},
        {"unsigned int", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "SInt64", 8, 0xFFFFFFFFull},
        {"UInt64", 8, {0, 0, 0, 0, 1, 0, 0, 0}, "bool", 1, 1},
        {"UInt64", 8, {0, 0, 0, 0, 1, 0, 0, 0}, "int", 4, 0},
        {"SInt16", 2, {0x00, 0x01}, "bool", 1, 1},
        {"UInt8", 1, {0x00}, "bool", 1, 0},
        {"bool", 1, {0x02}, "int", 4, 2},
        {"bool", 1, {0x01}, "UInt64", 8, 1},
        {"float", 4, {0x00, 0x00, 0xC0, 0x3F}, "double", 8, DoubleBits(1.5)},
        {"double", 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "float", 4, FloatBits(1.5f)},
        {"int", 4, {0xF9, 0xFF, 0xFF, 0xFF}, "float", 4, FloatBits(-7.0f)},
        {"int", 4, {0x01, 0x00, 0x00, 0x01}, "float", 4, FloatBits(16777216.0f)},
        {"SInt16", 2, {0xFF, 0xFF}, "Type*", 4, 0},
        {"UInt16", 2, {0xFF, 0xFF}, "Type*", 4, 0},
        {"int", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "Type*", 4, 0},
        {"unsigned int", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "Type*", 4, 0},
    };
    // The expected values are the same for both byte orders, since the order concerns the stored
    // bytes and not the value.
    for (bool bigEndian : {false, true})
    {
        for (const ConversionCase& entry : cases)
        {
            SCOPED_TRACE(std::string(entry.storedType) + " to " + entry.runtimeType + (bigEndian ? " (big-endian)" : ""));
            bool found = false;
            uint64_t value = Convert(entry.storedType, entry.storedSize, entry.little, entry.runtimeType, entry.runtimeSize, bigEndian, found);
            // Not fatal, so one failing pair does not hide the results of the pairs after it.
            EXPECT_TRUE(found);
            EXPECT_EQ(entry.expected, value);
        }
    }
}

TEST(SafeReadConversions, PairsOutsideTheTableAreNotConverted)
{
    // Registered here too, so the test does not depend on another one having run before it.
    RegisterSafeReadConversions();
    const char* const pairs[][2] = {
        {"unsigned int", "float"},
        {"SInt64", "int"},
        {"float", "int"},
        {"UInt8", "Type*"},
        {"double", "SInt64"},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(nullptr, FindTypeConversion(pair[0], pair[1])) << pair[0] << " to " << pair[1];
    // The same-type pairs of the integer rows are part of the table.
    EXPECT_NE(nullptr, FindTypeConversion("int", "int"));
    EXPECT_NE(nullptr, FindTypeConversion("bool", "bool"));
}

TEST(TypeConversionRegistry, LaterRegistrationOfAPairReplacesTheFunction)
{
    auto first = [](void*, TypeTreeReadTransfer&) { return true; };
    auto second = [](void*, TypeTreeReadTransfer&) { return false; };
    // The count is compared with its earlier value because other tests in the same process may
    // already have filled the table.
    const size_t before = GetAllowedTypeConversionCount();
    RegisterAllowTypeConversion("RegistryTestStored", "RegistryTestExpected", first);
    RegisterAllowTypeConversion("RegistryTestStored", "RegistryTestExpected", second);
    EXPECT_EQ(before + 1, GetAllowedTypeConversionCount());
    EXPECT_EQ(static_cast<ConversionFunction>(second), FindTypeConversion("RegistryTestStored", "RegistryTestExpected"));
    // The pair is directed: a converter from stored to expected does not serve the reverse.
    EXPECT_EQ(nullptr, FindTypeConversion("RegistryTestExpected", "RegistryTestStored"));
}

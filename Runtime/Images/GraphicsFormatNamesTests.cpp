// Format names: every GfxFormat's computed description against the format table's own
// description column, and the fixed name lookups at their edges.
#include "Runtime/Images/GraphicsFormatNames.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Rows 1 to 52: thirteen groups of R, RG, RGB and RGBA rows, named by letters, bits and kind.
    struct Group
    {
        // Width of one component, written straight after the letters, so letters "RG" with 16 bits
        // read "RG16".
        int bits;
        const char* kind;
    };
    // The order here is the format numbering: group g supplies rows 1 + 4g to 4 + 4g, so the last
    // group, 32-bit SFloat, covers 49 to 52, right before kRows resumes at 53. Moving or inserting
    // an entry shifts the expected text of every later group.
    const Group kGroups[13] = {
        {8, "sRGB"}, {8, "UNorm"}, {8, "SNorm"}, {8, "UInt"}, {8, "SInt"}, {16, "UNorm"}, {16, "SNorm"},
        {16, "UInt"}, {16, "SInt"}, {32, "UInt"}, {32, "SInt"}, {16, "SFloat"}, {32, "SFloat"},
    };

    // One explicitly spelled row, for formats whose names do not follow the letters, bits and kind
    // pattern.
    struct Row
    {
        // Used directly as an index into the expected array with no bounds check, so it must stay
        // below kGfxFormatCount.
        uint32_t format;
        const char* description;
    };
    // The other rows as the table lists them.
    const Row kRows[] = {
        {0, "None"},
        {53, "R5G6B5 UNorm"},
        {54, "RGB5A1 UNorm"},
        {55, "RGBA4 UNorm"},
        {56, "RGB10A2 UNorm"},
        {57, "RGB10A2 UInt"},
        {58, "RGB10A2 SInt"},
        {59, "RGB9E5 UFloat"},
        {60, "RG11B10 UFloat"},
        {61, "Alpha8 UNorm"},
        {62, "Alpha16 UNorm"},
        {63, "BGR8 sRGB"},
        {64, "BGRA8 sRGB"},
        {65, "BGR8 UNorm"},
        {66, "BGRA8 UNorm"},
        {67, "BGR8 SNorm"},
        {68, "BGRA8 SNorm"},
        {69, "BGR8 UInt"},
        {70, "BGRA8 UInt"},
        {71, "BGR8 SInt"},
        {72, "BGRA8 SInt"},
        {73, "B5G6B5 UNorm"},
        {74, "BGR5A1 UNorm"},
        {75, "BGRA4 UNorm"},
        {76, "BGR10A2 UNorm"},
        {77, "BGR10A2 UInt"},
        {78, "BGR10A2XR sRGB"},
        {79, "BGR10A2XR UNorm"},
        {80, "BGR10XR sRGB"},
        {81, "BGR10XR UNorm"},
        {82, "BGRA10XR sRGB"},
        {83, "BGRA10XR UNorm"},
        {84, "ARGB8 sRGB"},
        {85, "ARGB8 UNorm"},
        {86, "ARGB32 SFloat"},
        {87, "D16 UInt"},
        {88, "D24 UInt"},
        {89, "D24 UInt S8 UInt"},
        {90, "D32 SFloat"},
        {91, "D32 SFloat S8 UInt"},
        {92, "S8 UInt"},
        {93, "RGB Compressed DXT1 sRGB"},
        {94, "RGB Compressed DXT1 UNorm"},
        {95, "RGBA Compressed DXT3 sRGB"},
        {96, "RGBA Compressed DXT3 UNorm"},
        {97, "RGBA Compressed DXT5 sRGB"},
        {98, "RGBA Compressed DXT5 UNorm"},
        {99, "R Compressed BC4 UNorm"},
        {100, "R Compressed BC4 SNorm"},
        {101, "RG Compressed BC5 UNorm"},
        {102, "RG Compressed BC5 SNorm"},
        {103, "RGB Compressed BC6H UFloat"},
        {104, "RGB Compressed BC6H SFloat"},
        {105, "RGBA Compressed BC7 sRGB"},
        {106, "RGBA Compressed BC7 UNorm"},
        {107, "RGB Compressed PVRTC 2BPP sRGB"},
        {108, "RGB Compressed PVRTC 2BPP UNorm"},
        {109, "RGB Compressed PVRTC 4BPP sRGB"},
        {110, "RGB Compressed PVRTC 4BPP UNorm"},
        {111, "RGBA Compressed PVRTC 2BPP sRGB"},
        {112, "RGBA Compressed PVRTC 2BPP UNorm"},
        {113, "RGBA Compressed PVRTC 4BPP sRGB"},
        {114, "RGBA Compressed PVRTC 4BPP UNorm"},
        {115, "RGB Compressed ATC UNorm"},
        {116, "RGBA Compressed ATC UNorm"},
        {117, "RGB Compressed ETC UNorm"},
        {118, "RGB Compressed ETC2 sRGB"},
        {119, "RGB Compressed ETC2 UNorm"},
        {120, "RGBA Compressed ETC2 punchthrough sRGB"},
        {121, "RGBA Compressed ETC2 punchthrough UNorm"},
        {122, "RGBA Compressed ETC2 sRGB"},
        {123, "RGBA Compressed ETC2 UNorm"},
        {124, "R Compressed EAC UNorm"},
        {125, "R Compressed EAC SNorm"},
        {126, "RG Compressed EAC UNorm"},
        {127, "RG Compressed EAC SNorm"},
        {128, "RGBA Compressed ASTC4X4 sRGB"},
        {129, "RGBA Compressed ASTC4X4 UNorm"},
        {130, "RGBA Compressed ASTC5X5 sRGB"},
        {131, "RGBA Compressed ASTC5X5 UNorm"},
        {132, "RGBA Compressed ASTC6X6 sRGB"},
        {133, "RGBA Compressed ASTC6X6 UNorm"},
        {134, "RGBA Compressed ASTC8X8 sRGB"},
        {135, "RGBA Compressed ASTC8X8 UNorm"},
        {136, "RGBA Compressed ASTC10X10 sRGB"},
        {137, "RGBA Compressed ASTC10X10 UNorm"},
        {138, "RGBA Compressed ASTC12X12 sRGB"},
        {139, "RGBA Compressed ASTC12X12 UNorm"},
        {140, "YUV"},
        {141, "RGBA4 UNorm"},
        {142, "RGBA4 UNorm"},
        {143, "RGBA4"},
        {144, "RGBA4"},
        {145, "YUV"},
    };
}

// Builds the whole expected column first, from the groups and then from the explicit rows, and
// afterwards walks every format number, so a number covered by neither source is caught as well as
// a wrong text.
TEST(GraphicsFormatNames, EveryRowsDescriptionEqualsTheTablesDescriptionColumn)
{
    // The strings start out empty, which marks a format that nothing has described yet.
    std::string expected[kGfxFormatCount];
    const char* const letters[4] = {"R", "RG", "RGB", "RGBA"};
    // Group 5, member 3 gives index 1 + 20 + 3 = 24 and the text "RGBA16 UNorm". The leading 1
    // leaves slot 0 to the "None" row.
    for (int group = 0; group < 13; ++group)
        for (int member = 0; member < 4; ++member)
            expected[1 + group * 4 + member] = std::string(letters[member]) + std::to_string(kGroups[group].bits) + " " + kGroups[group].kind;
    // Assigned after the groups, so a row numbered 1 to 52 would replace the computed name, and of
    // two rows with the same number the later would win.
    for (const Row& row : kRows)
        expected[row.format] = row.description;
    // Bounded by kGfxFormatCount and not by the tables, so raising the count without adding a row
    // here fails the test.
    for (uint32_t format = 0; format < kGfxFormatCount; ++format)
    {
        // A gap in the expectations ends the test at once, since comparing against an empty string
        // would say nothing about the lookup. A mismatch below lets the loop go on, so one run
        // lists each differing format.
        ASSERT_FALSE(expected[format].empty()) << format;
        // The left side is a std::string, so this compares characters and not pointers.
        EXPECT_EQ(expected[format], GetGfxFormatDescription(GfxFormat(format)).c_str()) << format;
    }
}

// Feeds each number to both the name and the compression lookup, mixing recognised formats with
// gaps in the numbering and values outside it.
TEST(GraphicsFormatNames, NameLookupsAtTheirEdges)
{
    struct Case
    {
        // Signed, so that -1 can be passed as it is.
        int32_t number;
        const char* name;
        // Numbers without a format name still expect "Uncompressed" here, not "Unsupported".
        const char* compression;
    };
    // Crunched formats expect "Crunch" whatever block format they name: 10 gives "DXT1", while 28,
    // "RGB Crunched DXT1", gives "Crunch". The numbers 0, 21, 37, 62, 66 and -1 pin the fallback
    // texts.
    const Case cases[] = {
        {0, "Unsupported", "Uncompressed"},
        {1, "Alpha 8", "Uncompressed"},
        {9, "Alpha 16 bit", "Uncompressed"},
        {10, "RGB Compressed DXT1", "DXT1"},
        {13, "RGBA 16 bit", "Uncompressed"},
        {21, "Unsupported", "Uncompressed"},
        {28, "RGB Crunched DXT1", "Crunch"},
        {34, "RGB Compressed ETC 4 bits", "ETC1"},
        {37, "Unsupported", "Uncompressed"},
        {44, "11-bit signed RG Compressed EAC 8 bit", "EAC"},
        {48, "RGB Compressed ASTC 4x4 block", "ASTC"},
        {59, "RGBA Compressed ASTC 12x12 block", "ASTC"},
        {60, "RGB Compressed ETC 4 bits (3DS)", "ETC1 (3DS)"},
        {62, "Unsupported", "Uncompressed"},
        {65, "RGBA Crunched ETC2", "Crunch"},
        {66, "Unsupported", "Uncompressed"},
        {-1, "Unsupported", "Uncompressed"},
    };
    for (const Case& c : cases)
    {
        // The STREQ form compares the characters, which plain equality on two C strings would not
        // do. The number is printed on failure because all cases share these two lines.
        EXPECT_STREQ(c.name, GetTextureFormatName(c.number)) << c.number;
        EXPECT_STREQ(c.compression, GetTextureCompressionName(c.number)) << c.number;
    }
    // The two named values are followed by the neighbours on either side, 2 and -1, which must
    // both give the fallback.
    EXPECT_STREQ("Linear", GetColorSpaceName(0));
    EXPECT_STREQ("sRGB", GetColorSpaceName(1));
    EXPECT_STREQ("Unsupported", GetColorSpaceName(2));
    EXPECT_STREQ("Unsupported", GetColorSpaceName(-1));
}

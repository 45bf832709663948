// Global shader properties as scripts see them: defaults of missing names, the split between the
// global sheet and the device's built-in values, and array properties with their size rules.
#include "Runtime/Shaders/ShaderGlobalProperties.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The block that takes the built-in values during these tests. It is at file scope because
// TestBlock gets no argument through which it could reach the fixture.
BuiltinShaderParamValues s_Block;
BuiltinShaderParamValues* TestBlock()
{
    return &s_Block;
}

class ShaderGlobalProperties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The provider in force has to be saved before it is replaced, or TearDown could not put
        // it back.
        m_SavedProvider = GetBuiltinShaderParamValuesProvider();
        s_Block = BuiltinShaderParamValues{};
        SetBuiltinShaderParamValuesProvider(TestBlock);
        // The global sheet outlives each test, so it is emptied here for the tests that count its
        // entries.
        GetGlobalPropertySheet().Clear(false);
    }
    void TearDown() override
    {
        // Built-in writes made after this test go to the earlier provider's block again, and the
        // sheet is emptied so that no value leaks into other tests.
        SetBuiltinShaderParamValuesProvider(m_SavedProvider);
        GetGlobalPropertySheet().Clear(false);
    }
    static int32_t Id(const char* name) { return PropertyNameToID(name); }
    static std::vector<float> Floats(const uint8_t* data, int32_t count)
    {
        std::vector<float> values(static_cast<size_t>(count));
        // An array that reads as none comes with a null pointer, which must not reach memcpy even
        // for zero bytes.
        if (count != 0)
            std::memcpy(values.data(), data, size_t(count) * sizeof(float));
        return values;
    }

    BuiltinShaderParamValuesProvider m_SavedProvider = nullptr;
};

// Built-in names made by hand from a tag and a small index: vector 5 and matrix 3. The tests look
// at slot 5 of the block directly.
const int32_t kVectorBuiltin = int32_t(kBuiltinVectorTag | 5u);
const int32_t kMatrixBuiltin = int32_t(kBuiltinMatrixTag | 3u);
}

TEST_F(ShaderGlobalProperties, MissingNamesReadAsDefaults)
{
    // An ordinary name that is never set, a raw -1, and two names that keep their tag but have a
    // high bit set far above the small index.
    const int32_t names[] = {Id("_NeverSetGlobal"), -1, kVectorBuiltin | 0x1000000, kMatrixBuiltin | 0x1000000};
    for (int32_t name : names)
    {
        // The vector starts at 9 and the matrix at zero, neither being the expected default, so a
        // getter that wrote nothing would fail the checks.
        float vector[4] = {9, 9, 9, 9};
        float matrix[16] = {};
        // Each name goes through both getters, so a tagged name is also read as the other kind,
        // where it is looked up in the sheet.
        GetGlobalVectorProperty(name, vector);
        GetGlobalMatrixProperty(name, matrix);
        EXPECT_EQ(0.0f, GetGlobalFloatProperty(name)) << name;
        for (float component : vector)
            EXPECT_EQ(0.0f, component) << name;
        EXPECT_EQ(0, std::memcmp(matrix, Matrix4x4f::identity.m_Data, sizeof(matrix))) << name;
        EXPECT_EQ(0u, GetSheetTextureID(GetGlobalPropertySheet(), name)) << name;
    }
}

TEST_F(ShaderGlobalProperties, OrdinaryNamesRoundTripThroughTheGlobalSheet)
{
    // One name serves all four kinds, which shows that a value of one kind does not replace a
    // value of another.
    const int32_t name = Id("_GlobalRoundTrip");
    SetGlobalFloatProperty(name, 7.0f);
    const float vector[4] = {1, 2, 3, 4};
    SetGlobalVectorProperty(name, vector);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    SetGlobalMatrixProperty(name, matrix.m_Data);

    EXPECT_EQ(7.0f, GetGlobalFloatProperty(name));
    float readVector[4];
    GetGlobalVectorProperty(name, readVector);
    EXPECT_EQ(0, std::memcmp(vector, readVector, sizeof(vector)));
    float readMatrix[16];
    GetGlobalMatrixProperty(name, readMatrix);
    EXPECT_EQ(0, std::memcmp(matrix.m_Data, readMatrix, sizeof(readMatrix)));
    GetGlobalPropertySheet().SetTextureProperty(name, 42u, 2, 0);
    EXPECT_EQ(42u, GetSheetTextureID(GetGlobalPropertySheet(), name));
    // One entry each for the float, vector, matrix and texture under the single name.
    EXPECT_EQ(4, GetGlobalPropertySheet().GetEntryCount());
    // The block's flag stays down because no ordinary name may touch the device values.
    EXPECT_EQ(0, s_Block.dirty);
}

TEST_F(ShaderGlobalProperties, BuiltinNamesGoToTheDeviceValuesOnly)
{
    const float vector[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    SetGlobalVectorProperty(kVectorBuiltin, vector);
    EXPECT_EQ(1, s_Block.dirty);
    // Looking into the block itself proves which slot was written. A round trip alone would also
    // pass if setter and getter shared a wrong index.
    EXPECT_EQ(0, std::memcmp(vector, &s_Block.vectors[5], sizeof(vector)));
    float read[4];
    GetGlobalVectorProperty(kVectorBuiltin, read);
    EXPECT_EQ(0, std::memcmp(vector, read, sizeof(read)));

    // Lowered again so that the next check can only be met by the matrix write, not by the vector
    // write before it.
    s_Block.dirty = 0;
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(4, 5, 6));
    SetGlobalMatrixProperty(kMatrixBuiltin, matrix.m_Data);
    EXPECT_EQ(1, s_Block.dirty);
    float readMatrix[16];
    GetGlobalMatrixProperty(kMatrixBuiltin, readMatrix);
    EXPECT_EQ(0, std::memcmp(matrix.m_Data, readMatrix, sizeof(readMatrix)));
    // Neither write may leave a copy in the sheet as well.
    EXPECT_EQ(0, GetGlobalPropertySheet().GetEntryCount());
}

TEST_F(ShaderGlobalProperties, TaggedNamesPastTheBuiltinTablesAreIgnored)
{
    // A snapshot of the whole block, dirty flag included, so a stray write to any slot shows up in
    // the comparison below.
    const BuiltinShaderParamValues before = s_Block;
    const float vector[4] = {1, 1, 1, 1};
    float matrix[16];
    std::memset(matrix, 0x7f, sizeof(matrix));
    // The first index past the table, equal to its count, catches an off-by-one bound. The next
    // call uses the largest index the mask lets through.
    SetGlobalVectorProperty(int32_t(kBuiltinVectorTag | uint32_t(kShaderVecBuiltinCount)), vector);
    SetGlobalVectorProperty(int32_t(kBuiltinVectorTag | kBuiltinIndexMask), vector);
    SetGlobalMatrixProperty(int32_t(kBuiltinMatrixTag | uint32_t(kShaderMatBuiltinCount)), matrix);
    EXPECT_EQ(0, std::memcmp(&before, &s_Block, sizeof(s_Block)));
    EXPECT_EQ(0, GetGlobalPropertySheet().GetEntryCount());
}

TEST_F(ShaderGlobalProperties, ArraysFollowTheirSizeRules)
{
    struct Case
    {
        const char* name;
        int32_t firstCount;   // set first (0: not set)
        uint32_t available;
        int32_t count;
        int32_t storedCount;  // what an array read gives afterwards
        const char* warning;
    };
    // A count beyond the source is cut before the sheet sees it, so 10 of 3 stores 3 silently. The
    // sheet's own cuts do warn: 1100 becomes 1023, and 5 after a first set of 2 stays 2. Writing 2
    // over 6 keeps the length at 6, with the last four elements left from the first write.
    const Case cases[] = {
        {"plain", 0, 4, 4, 4, nullptr},
        {"count beyond the array", 0, 3, 10, 3, nullptr},
        {"zero count", 0, 4, 0, 0, nullptr},
        {"negative count", 0, 4, -2, 0, nullptr},
        {"over the sheet limit", 0, 1100, 1100, 1023, "exceeds maximum allowed array size (1100). Cap to (1023)."},
        {"larger than the first set", 2, 5, 5, 2, "exceeds previous array size (5 vs 2). Cap to previous size."},
        {"smaller than the first set", 6, 2, 2, 6, nullptr},
    };
    // As long as the largest available count in the table, since the sheet reads straight from
    // this buffer.
    std::vector<float> source(1100);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i + 1);
    int serial = 0;
    for (const Case& c : cases)
    {
        // Each case needs a name of its own, because the first set of an array fixes its size for
        // later ones.
        const int32_t name = Id(("_GlobalArray" + std::to_string(serial++)).c_str());
        PropertySheet& sheet = GetGlobalPropertySheet();
        if (c.firstCount != 0)
            SetSheetArray(sheet, name, kPropertyKindFloat, source.data(), uint32_t(c.firstCount), c.firstCount);
        // Capturing starts after the first set, so only messages from the write under test are
        // checked.
        LogTestCapture capture;
        SetSheetArray(sheet, name, kPropertyKindFloat, source.data(), c.available, c.count);
        // Starts at -1 so that a count of 0 must have been written by the call.
        int32_t count = -1;
        const uint8_t* stored = FindSheetArray(sheet, name, kPropertyKindFloat, count);
        EXPECT_EQ(c.storedCount, count) << c.name;
        EXPECT_EQ(c.storedCount == 0, stored == nullptr) << c.name;
        // Every write takes its elements from the source's start, so element i holds i + 1.
        const std::vector<float> values = Floats(stored, count);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(float(i + 1), values[i]) << c.name << " [" << i << "]";
        const std::string printed = capture.AllPrinted();
        if (c.warning == nullptr)
            EXPECT_TRUE(printed.empty()) << c.name << ": " << printed;
        else
            EXPECT_NE(std::string::npos, printed.find(c.warning)) << c.name << ": " << printed;
    }
}

TEST_F(ShaderGlobalProperties, APlainValueIsNoArrayButAOneElementArrayIs)
{
    // The sheet stores a plain value with an element count of 1, as it stores a one-element
    // array; read as an array it is none.
    const int32_t name = Id("_GlobalPlain");
    SetGlobalFloatProperty(name, 3.0f);
    int32_t count = -1;
    EXPECT_EQ(nullptr, FindSheetArray(GetGlobalPropertySheet(), name, kPropertyKindFloat, count));
    EXPECT_EQ(0, count);
    // The name exists as a float only, so asking for a vector array finds no entry at all.
    EXPECT_EQ(nullptr, FindSheetArray(GetGlobalPropertySheet(), name, kPropertyKindVector, count));
    EXPECT_EQ(0, count);
    // Set as an array of one, in a sheet and in its copy, it reads as that array.
    const int32_t single = Id("_GlobalSingle");
    const float value = 5.0f;
    SetSheetArray(GetGlobalPropertySheet(), single, kPropertyKindFloat, &value, 1, 1);
    const uint8_t* stored = FindSheetArray(GetGlobalPropertySheet(), single, kPropertyKindFloat, count);
    EXPECT_EQ(std::vector<float>{5.0f}, Floats(stored, count));
    // The copy has to carry over the mark that the value was set as an array, since an element
    // count of 1 cannot tell the two apart.
    PropertySheet copy(kMemShader, GetGlobalPropertySheet());
    stored = FindSheetArray(copy, single, kPropertyKindFloat, count);
    EXPECT_EQ(std::vector<float>{5.0f}, Floats(stored, count));
    EXPECT_EQ(nullptr, FindSheetArray(copy, name, kPropertyKindFloat, count));
    // A null array sets nothing, whatever count it claims.
    SetSheetArray(GetGlobalPropertySheet(), Id("_GlobalNull"), kPropertyKindVector, nullptr, 0, 5);
    EXPECT_FALSE(GetGlobalPropertySheet().HasProperty(Id("_GlobalNull")));
}

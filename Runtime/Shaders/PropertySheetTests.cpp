// The property sheet: sections and insertion, colour conversion, array caps, Lerp, hashes and
// the flat copy.
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // File scope, because the provider is handed over as a plain function, which cannot carry the
    // chosen space with it.
    int s_ColorSpace = kGammaColorSpace;
    int FixedColorSpace() { return s_ColorSpace; }

    // Sets the active colour space for the length of a test.
    struct ScopedColorSpace
    {
        // The space is written before the provider is installed, so the first query through it
        // already sees the new value.
        explicit ScopedColorSpace(int space)
        {
            s_ColorSpace = space;
            SetActiveColorSpaceProvider(FixedColorSpace);
        }
        // Takes the provider away rather than putting an earlier one back, so these scopes must
        // not be nested: the end of the inner one would leave the outer one without its provider.
        ~ScopedColorSpace() { SetActiveColorSpaceProvider(nullptr); }
    };

    // Copies the bytes as they are stored, with no colour conversion, so a test can tell the
    // stored value from what the sheet's getters return.
    float StoredFloat(const PropertySheet& sheet, int entry)
    {
        float value;
        std::memcpy(&value, sheet.GetValueAt(entry), sizeof(value));
        return value;
    }

    // Raw like StoredFloat. It reads 16 bytes whatever the entry holds, so the entry must be a
    // vector or larger.
    void StoredVector(const PropertySheet& sheet, int entry, float out[4]) { std::memcpy(out, sheet.GetValueAt(entry), 16); }

    // One entry in each of the five sections.
    void FillAllSections(PropertySheet& sheet)
    {
        // The float goes in last although its section comes first, so its insertion has to shift
        // the four entries already there. The sheet ends up with float 10 at index 0, vector 20 at
        // 1, matrix 30 at 2, texture 40 at 3 and buffer 50 at 4, and several tests rely on these
        // indices.
        const float v[4] = {1, 2, 3, 4};
        float m[16] = {};
        for (int i = 0; i < 16; ++i)
            m[i] = float(i);
        sheet.SetVector(20, v);
        sheet.SetMatrix(30, m);
        sheet.SetArrayProperty(40, kPropertyKindTexture, nullptr, 1);
        sheet.SetBuffer(50, 0xABCD);
        sheet.SetFloat(10, 0.25f);
    }
}

TEST(PropertySheet, SetFloatTwiceKeepsOneEntryAndAppendAddsASecondThatLookupsPassOver)
{
    PropertySheet sheet(kMemShader);
    sheet.SetFloat(7, 1.0f);
    sheet.SetFloat(7, 2.0f);
    ASSERT_EQ(1, sheet.GetEntryCount());
    EXPECT_EQ(2.0f, sheet.GetFloatAt(0));

    // The append flag skips the search for an existing entry, so the new value gets an entry of
    // its own behind the first one. FindEntry still answers with index 0, and the second entry is
    // reached by index only.
    sheet.SetFloat(7, 3.0f, PropertySheet::kFlagAppend);
    ASSERT_EQ(2, sheet.GetEntryCount());
    EXPECT_EQ(0, sheet.FindEntry(7, kPropertyKindFloat));
    // Without the flag the set writes to the entry the lookup finds, so entry 0 becomes 4 and the
    // appended 3 at index 1 stays.
    sheet.SetFloat(7, 4.0f);
    EXPECT_EQ(4.0f, sheet.GetFloatAt(0));
    EXPECT_EQ(3.0f, sheet.GetFloatAt(1));
}

TEST(PropertySheet, SectionsFollowTheFixedOrderAndOneNameMayLiveInSeveral)
{
    PropertySheet sheet(kMemShader);
    FillAllSections(sheet);
    const float v[4] = {9, 9, 9, 9};
    sheet.SetVector(10, v);
    // Six bounds describe five sections, since the end of one is the beginning of the next. The
    // second vector joins the end of its section at index 2: floats are [0, 1), vectors [1, 3),
    // the matrix [3, 4), the texture [4, 5) and the buffer [5, 6).
    const int32_t expectedBounds[6] = {0, 1, 3, 4, 5, 6};
    for (int k = 0; k < kPropertyKindCount; ++k)
    {
        EXPECT_EQ(expectedBounds[k], sheet.GetSectionBegin(PropertyKind(k))) << k;
        EXPECT_EQ(expectedBounds[k + 1], sheet.GetSectionEnd(PropertyKind(k))) << k;
    }
    // Name 10 now stands in two sections. A lookup takes name and kind together, so each kind
    // gives its own index.
    EXPECT_EQ(0, sheet.FindEntry(10, kPropertyKindFloat));
    EXPECT_EQ(2, sheet.FindEntry(10, kPropertyKindVector));
    // HasProperty takes no kind; name 50 is found although it is only in the last section.
    EXPECT_TRUE(sheet.HasProperty(50));
    EXPECT_FALSE(sheet.HasProperty(51));
}

TEST(PropertySheet, InsertingAFloatShiftsLaterBoundsButNeverMovesValueBytes)
{
    PropertySheet sheet(kMemShader);
    const float v[4] = {1, 2, 3, 4};
    float m[16] = {};
    m[5] = 5.5f;
    sheet.SetVector(20, v);
    sheet.SetMatrix(30, m);
    sheet.SetArrayProperty(40, kPropertyKindTexture, nullptr, 1);
    // Masking a description with kOffsetMask leaves the position of the value in the value bytes.
    // The offsets are noted here while the vector is entry 0 and the matrix entry 1, to be
    // compared once the indices have moved.
    const uint32_t vectorOffset = sheet.GetDescriptionAt(0) & PropertySheet::kOffsetMask;
    const uint32_t matrixOffset = sheet.GetDescriptionAt(1) & PropertySheet::kOffsetMask;
    const size_t bytesBefore = sheet.GetValueByteCount();

    sheet.SetFloat(10, 0.5f);
    // One entry in front pushes each later section up by one: vectors from 0 to 1, matrices from 1
    // to 2, textures from 2 to 3.
    EXPECT_EQ(1, sheet.GetSectionBegin(kPropertyKindVector));
    EXPECT_EQ(2, sheet.GetSectionBegin(kPropertyKindMatrix));
    EXPECT_EQ(3, sheet.GetSectionBegin(kPropertyKindTexture));
    EXPECT_EQ(4, sheet.GetEntryCount());
    // The same vector is now entry 1 instead of 0, but its offset is unchanged: insertion moves
    // names and descriptions, not values. Index order and byte order therefore differ from here
    // on, and code must not derive one from the other.
    EXPECT_EQ(vectorOffset, sheet.GetDescriptionAt(1) & PropertySheet::kOffsetMask);
    EXPECT_EQ(matrixOffset, sheet.GetDescriptionAt(2) & PropertySheet::kOffsetMask);
    // The new value goes at the end of the value bytes, which grow to exactly the needed size.
    EXPECT_EQ(bytesBefore, sheet.GetDescriptionAt(0) & PropertySheet::kOffsetMask);
    EXPECT_EQ(bytesBefore + 4, sheet.GetValueByteCount());
    float stored[4];
    // Reading through the moved indices shows that the shifted descriptions still lead to the
    // right bytes.
    StoredVector(sheet, 1, stored);
    EXPECT_EQ(3.0f, stored[2]);
    EXPECT_EQ(5.5f, reinterpret_cast<const float*>(sheet.GetValueAt(2))[5]);
}

TEST(PropertySheet, ColourValuesAreStoredLinearInLinearSpaceAndReadBackInGamma)
{
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    {
        // Each half of the test has its own block, so that one colour space scope has ended before
        // the next begins.
        ScopedColorSpace linear(kLinearColorSpace);
        PropertySheet sheet(kMemShader);
        sheet.SetVector(3, half, PropertySheet::kFlagColor);
        float stored[4];
        StoredVector(sheet, 0, stored);
        // 0.5 lies on the power part of the sRGB curve: ((0.5 + 0.055) / 1.055)^2.4 is about
        // 0.214.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(0.214f, stored[i], 0.001f);
        // Alpha is compared exactly because it passes through without any conversion.
        EXPECT_EQ(0.5f, stored[3]);
        EXPECT_NE(0u, sheet.GetDescriptionAt(0) & PropertySheet::kColorBit);
        float back[4];
        // The getter is given no flag. It has to learn from the entry's own description that the
        // value needs turning back to gamma, 0.214 to 0.5.
        sheet.GetVectorAt(0, back);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(0.5f, back[i], 1e-5f);

        // The colour flag sticks: a later set without it still converts.
        sheet.SetFloat(4, 0.5f, PropertySheet::kFlagColor);
        sheet.SetFloat(4, 0.5f);
        // Looked up by name, because a new float is placed in front of the vector already in the
        // sheet.
        EXPECT_NEAR(0.214f, StoredFloat(sheet, sheet.FindEntry(4, kPropertyKindFloat)), 0.001f);
        // Plain values are never converted.
        sheet.SetFloat(5, 0.5f);
        EXPECT_EQ(0.5f, StoredFloat(sheet, sheet.FindEntry(5, kPropertyKindFloat)));
    }
    {
        ScopedColorSpace gamma(kGammaColorSpace);
        PropertySheet sheet(kMemShader);
        // The same flagged call as above, but in gamma space the values are stored exactly as
        // given, hence the exact comparison.
        sheet.SetVector(3, half, PropertySheet::kFlagColor);
        float stored[4];
        StoredVector(sheet, 0, stored);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(0.5f, stored[i]);
    }
}

TEST(PropertySheet, LinearToGammaSpaceFollowsTheSRGBCurve)
{
    struct Case
    {
        float in;
        float out;
    };
    // One case for each piece of the curve. Negative input is clamped to 0; 0.002 is on the
    // straight part, 0.002 * 12.92 = 0.02584; 0.214041 is on the sRGB power part and gives 0.5.
    // Above 1 nothing is clamped and a plain power takes over: 4^(1/2.2) = 1.877862, where the
    // sRGB formula would give about 1.825.
    const Case cases[] = {
        {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.002f, 0.02584f}, {0.214041f, 0.5f}, {1.0f, 1.0f}, {4.0f, 1.877862f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.out, LinearToGammaSpace(c.in), 1e-4f) << c.in;
}

TEST(PropertySheet, SetVectorComponentStartsFromTheStoredVectorOrTheConvertedDefault)
{
    ScopedColorSpace linear(kLinearColorSpace);
    PropertySheet sheet(kMemShader);
    const float defaults[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Nothing is stored under name 8 yet, so the default is converted first, to about (0.214,
    // 0.214, 0.214, 0.5), and then component 0 is replaced.
    sheet.SetVectorComponent(8, 0, 1.0f, defaults, PropertySheet::kFlagColor);
    float stored[4];
    StoredVector(sheet, 0, stored);
    // 1 converts to 1, so this comparison can be exact even though the component is a colour.
    EXPECT_EQ(1.0f, stored[0]);
    EXPECT_NEAR(0.214f, stored[1], 0.001f);
    EXPECT_EQ(0.5f, stored[3]);

    // Alpha is never converted; the rest of the stored vector stays.
    sheet.SetVectorComponent(8, 3, 0.25f, defaults, PropertySheet::kFlagColor);
    StoredVector(sheet, 0, stored);
    EXPECT_EQ(0.25f, stored[3]);
    EXPECT_EQ(1.0f, stored[0]);
    EXPECT_EQ(1, sheet.GetEntryCount());

    // Without the colour bit the default is taken as it is.
    sheet.SetVectorComponent(9, 1, 2.0f, defaults, 0);
    StoredVector(sheet, 1, stored);
    EXPECT_EQ(0.5f, stored[0]);
    EXPECT_EQ(2.0f, stored[1]);
}

TEST(PropertySheet, ArrayCountsAreCappedWithTheirWarnings)
{
    // A registered name rather than a bare number, because the warning has to print its text.
    const int32_t name = PropertyNameToID("_SheetTestArray");
    PropertySheet sheet(kMemShader);
    LogTestCapture capture;
    std::vector<float> values(2000, 1.0f);
    const int entry = sheet.SetArrayProperty(name, kPropertyKindFloat, values.data(), 2000);
    ASSERT_EQ(0, entry);
    // The cap is applied when the entry is made: 2000 elements are asked for and 1023 are kept,
    // while the call still succeeds and returns the entry.
    EXPECT_EQ(1023, PropertySheet::GetElementCount(sheet.GetDescriptionAt(entry)));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Property (_SheetTestArray) exceeds maximum allowed array size (2000). Cap to (1023).\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeWarning), capture.listened[0].mode);

    const int32_t small = PropertyNameToID("_SheetTestSmall");
    std::vector<float> hundred(100);
    for (int i = 0; i < 100; ++i)
        hundred[i] = float(i);
    // The first write fixes the size of an array entry. The 500 values below are cut to these 100
    // and go into the same entry, with a warning worded differently from the one for the absolute
    // cap.
    const int smallEntry = sheet.SetArrayProperty(small, kPropertyKindFloat, hundred.data(), 100);
    std::vector<float> more(500, -1.0f);
    EXPECT_EQ(smallEntry, sheet.SetArrayProperty(small, kPropertyKindFloat, more.data(), 500));
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("Property (_SheetTestSmall) exceeds previous array size (500 vs 100). Cap to previous size.\n", capture.listened[1].text);
    EXPECT_EQ(100, PropertySheet::GetElementCount(sheet.GetDescriptionAt(smallEntry)));
    const float* stored = reinterpret_cast<const float*>(sheet.GetValueAt(smallEntry));
    // The last element that fits is overwritten too, so a capped write fills the whole entry.
    EXPECT_EQ(-1.0f, stored[99]);

    // A shorter write keeps the trailing elements.
    std::vector<float> fifty(50, 7.0f);
    sheet.SetArrayProperty(small, kPropertyKindFloat, fifty.data(), 50);
    stored = reinterpret_cast<const float*>(sheet.GetValueAt(smallEntry));
    // Elements 0 to 49 take the new value and 50 to 99 keep the -1 of the write before. A shorter
    // write is not an error, so the number of warnings stays at two.
    EXPECT_EQ(7.0f, stored[49]);
    EXPECT_EQ(-1.0f, stored[50]);
    EXPECT_EQ(2u, capture.listened.size());

    // Null values write zeros; a count of 0 adds nothing.
    sheet.SetArrayProperty(small, kPropertyKindFloat, nullptr, 10);
    // Index 9 is the last of the ten elements written and held 7 before, so the zero can only come
    // from this call.
    EXPECT_EQ(0.0f, reinterpret_cast<const float*>(sheet.GetValueAt(smallEntry))[9]);
    // With no elements there is no entry to return, and the answer is -1. A caller must check it
    // before using it as an index.
    EXPECT_EQ(-1, sheet.SetArrayProperty(99, kPropertyKindVector, nullptr, 0));
    EXPECT_FALSE(sheet.HasProperty(99));
}

TEST(PropertySheet, AddArrayPropertyIfMissingAndFindOrAddArrayEntry)
{
    PropertySheet sheet(kMemShader);
    // A count of 0 is ignored, as an entry needs at least one element.
    sheet.AddArrayPropertyIfMissing(5, kPropertyKindVector, 0);
    EXPECT_EQ(0, sheet.GetEntryCount());
    sheet.AddArrayPropertyIfMissing(5, kPropertyKindVector, 3);
    // The name exists by now, so the larger count changes nothing: the array keeps 3 vectors, 3 *
    // 16 = 48 bytes.
    sheet.AddArrayPropertyIfMissing(5, kPropertyKindVector, 8);
    ASSERT_EQ(1, sheet.GetEntryCount());
    EXPECT_EQ(3, PropertySheet::GetElementCount(sheet.GetDescriptionAt(0)));
    EXPECT_EQ(48u, sheet.GetValueByteCount());

    // An existing entry is returned as it is, even when 10 elements are asked for and it has 3.
    // Only the append flag forces a second entry under the same name.
    EXPECT_EQ(0, sheet.FindOrAddArrayEntry(5, kPropertyKindVector, 10, 0));
    EXPECT_EQ(1, sheet.FindOrAddArrayEntry(5, kPropertyKindVector, 2, PropertySheet::kFlagAppend));
    EXPECT_EQ(2, sheet.GetEntryCount());
}

TEST(PropertySheet, LerpBlendsFloatsAndVectorsOfFromAndLeavesTheRest)
{
    ScopedColorSpace linear(kLinearColorSpace);
    PropertySheet from(kMemShader), to(kMemShader);
    const float colorFrom[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const float colorTo[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    from.SetFloat(1, 2.0f);
    // With no partner in the other sheet the blend runs towards 0, so this gives 5 at 0 and 0 at
    // 1.
    from.SetFloat(2, 5.0f); // only in from
    from.SetVector(3, colorFrom, PropertySheet::kFlagColor);
    to.SetFloat(1, 4.0f);
    to.SetFloat(6, 9.0f); // only in to: ignored
    to.SetVector(3, colorTo, PropertySheet::kFlagColor);
    float m[16] = {};
    // A matrix in the source is there to show that Lerp carries over floats and vectors only.
    from.SetMatrix(4, m);

    PropertySheet start(kMemShader);
    start.Lerp(from, to, 0.0f);
    EXPECT_EQ(2.0f, start.GetFloatAt(start.FindEntry(1, kPropertyKindFloat)));
    EXPECT_EQ(5.0f, start.GetFloatAt(start.FindEntry(2, kPropertyKindFloat)));
    float v[4];
    start.GetVectorAt(start.FindEntry(3, kPropertyKindVector), v);
    // A tolerance is needed because the colours have been converted to linear and back on the way.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(colorFrom[i], v[i], 1e-5f);
    EXPECT_FALSE(start.HasProperty(4));
    EXPECT_FALSE(start.HasProperty(6));

    PropertySheet end(kMemShader);
    end.Lerp(from, to, 1.0f);
    EXPECT_EQ(4.0f, end.GetFloatAt(end.FindEntry(1, kPropertyKindFloat)));
    // The entry is still present at the far end, with the value 0; it does not disappear for want
    // of a partner.
    EXPECT_EQ(0.0f, end.GetFloatAt(end.FindEntry(2, kPropertyKindFloat)));
    end.GetVectorAt(end.FindEntry(3, kPropertyKindVector), v);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(colorTo[i], v[i], 1e-5f);

    PropertySheet middle(kMemShader);
    // Halfway between 2 and 4: 2 + (4 - 2) * 0.5 = 3.
    middle.Lerp(from, to, 0.5f);
    EXPECT_EQ(3.0f, middle.GetFloatAt(middle.FindEntry(1, kPropertyKindFloat)));
}

TEST(PropertySheet, HashesCoverLayoutAndValues)
{
    PropertySheet empty(kMemShader);
    // Zero is the hash of a sheet without entries, for the layout as well as for the whole.
    empty.UpdateHash();
    EXPECT_EQ(0u, empty.GetHash());
    EXPECT_EQ(0u, empty.GetLayoutHash());

    PropertySheet a(kMemShader), b(kMemShader), c(kMemShader);
    // The three sheets share a layout and a and b differ in value, so a change of value must show
    // in the full hash but not in the layout hash. Sheet c repeats a, since equal content has to
    // give equal hashes whichever sheet holds it.
    a.SetFloat(11, 1.0f);
    b.SetFloat(11, 2.0f);
    c.SetFloat(11, 1.0f);
    // The getters are read after an explicit UpdateHash, which computes both hashes from the
    // present content.
    a.UpdateHash();
    b.UpdateHash();
    c.UpdateHash();
    EXPECT_EQ(a.GetLayoutHash(), b.GetLayoutHash());
    EXPECT_NE(a.GetHash(), b.GetHash());
    EXPECT_EQ(a.GetHash(), c.GetHash());
    EXPECT_NE(0u, a.GetHash());

    PropertySheet other(kMemShader);
    // The value is the same as in a, and the name alone has to change the layout hash.
    other.SetFloat(12, 1.0f);
    other.UpdateHash();
    EXPECT_NE(a.GetLayoutHash(), other.GetLayoutHash());
}

TEST(PropertySheet, CopiesAreEqualAndIndependent)
{
    PropertySheet source(kMemShader);
    FillAllSections(source);
    source.UpdateHash();

    // The copy takes the content but has its own memory label and starts with one reference,
    // whatever the source has. It already answers with the source's hash, without an UpdateHash of
    // its own.
    PropertySheet copy(kMemMaterial, source);
    EXPECT_EQ(kMemMaterial, copy.GetMemoryLabel());
    EXPECT_EQ(1, copy.GetRefCount());
    EXPECT_EQ(source.GetHash(), copy.GetHash());
    EXPECT_EQ(source.GetEntryCount(), copy.GetEntryCount());
    ASSERT_EQ(source.GetValueByteCount(), copy.GetValueByteCount());
    EXPECT_EQ(0, std::memcmp(source.GetValues().data(), copy.GetValues().data(), source.GetValueByteCount()));
    // Writing to the copy must leave the source at 0.25, which would fail if the two shared their
    // value bytes.
    copy.SetFloat(10, 9.0f);
    EXPECT_EQ(0.25f, source.GetFloatAt(0));

    PropertySheet target(kMemShader);
    // An entry the source lacks, to show that CopyFrom replaces the content instead of merging
    // into it.
    target.SetFloat(1, 1.0f);
    target.CopyFrom(source);
    EXPECT_EQ(source.GetHash(), target.GetHash());
    EXPECT_EQ(source.GetSectionBegin(kPropertyKindBuffer), target.GetSectionBegin(kPropertyKindBuffer));
    EXPECT_FALSE(target.HasProperty(1));
}

TEST(PropertySheet, ClearKeepsOrDropsTheMemory)
{
    PropertySheet sheet(kMemShader);
    FillAllSections(sheet);
    sheet.UpdateHash();
    // With true the entries go but the arrays keep their capacity for the next fill. The hash
    // returns to 0 at once, with no UpdateHash in between.
    sheet.Clear(true);
    EXPECT_EQ(0, sheet.GetEntryCount());
    EXPECT_EQ(0u, sheet.GetHash());
    EXPECT_LE(5u, sheet.GetNames().capacity());
    // The float, vector and matrix take 4 + 16 + 64 = 84 bytes, and the texture and buffer bring
    // the values to 100 or more.
    EXPECT_LE(100u, sheet.GetValues().capacity());

    // A sheet cleared with its memory kept must accept a new fill; this one is then cleared with
    // false, which gives up the arrays as well.
    FillAllSections(sheet);
    sheet.Clear(false);
    EXPECT_EQ(0u, sheet.GetNames().capacity());
    EXPECT_EQ(0u, sheet.GetValues().capacity());
    EXPECT_EQ(0, sheet.GetSectionEnd(kPropertyKindFloat));
}

TEST(PropertySheet, ReserveSizesTheArraysExactly)
{
    PropertySheet sheet(kMemShader);
    // Reserve counts entries and sizes names and descriptions together, while ReserveValueBytes
    // counts bytes. The capacities are compared for equality, so rounding up in either would fail
    // here.
    sheet.Reserve(17);
    sheet.ReserveValueBytes(300);
    EXPECT_EQ(17u, sheet.GetNames().capacity());
    EXPECT_EQ(17u, sheet.GetDescriptions().capacity());
    EXPECT_EQ(300u, sheet.GetValues().capacity());
}

TEST(PropertySheet, CopyVectorFromCarriesTheColourAndAuxiliaryFlags)
{
    ScopedColorSpace linear(kLinearColorSpace);
    PropertySheet source(kMemShader);
    const float v[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    source.SetVector(21, v);
    // The bits are set after a plain write, so the entry is marked as a colour while its bytes are
    // still 0.5.
    source.OrDescriptionBits(0, PropertySheet::kColorBit | PropertySheet::kAuxiliaryBit);

    PropertySheet target(kMemShader);
    target.CopyVectorFrom(source, 0);
    ASSERT_EQ(1, target.GetEntryCount());
    // Set as with flags 0 (no conversion on a new entry), then the flags are copied.
    float stored[4];
    StoredVector(target, 0, stored);
    // The stored bytes arrive unchanged: a conversion to linear would have left about 0.214 here
    // and one to gamma about 0.735.
    EXPECT_EQ(0.5f, stored[0]);
    EXPECT_EQ(PropertySheet::kColorBit | PropertySheet::kAuxiliaryBit,
        target.GetDescriptionAt(0) & (PropertySheet::kColorBit | PropertySheet::kAuxiliaryBit));
}

namespace
{
    // Every section filled, a four-float array, a colour float and a texture with its vectors.
    void FillForLayoutStamps(PropertySheet& sheet)
    {
        // The cases below address these entries by name: 10 is a plain float, 12 a colour float,
        // 20 a plain vector, 41 an array of four. Changing a name or kind here can turn a rewrite
        // into an insertion and so reverse what a case expects.
        FillAllSections(sheet);
        const float four[4] = {1, 2, 3, 4};
        sheet.SetArrayProperty(41, kPropertyKindFloat, four, 4);
        sheet.SetFloat(12, 0.5f, PropertySheet::kFlagColor);
        TexturePropertyNameSet names;
        names.name = PropertyNameToID("_LayoutStampTex");
        sheet.AddTextureProperty(names, nullptr);
    }

    // The change is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct LayoutStampCase
    {
        const char* what;
        void (*change)(PropertySheet& sheet);
        bool movesLayout;
    };
}

// Callers keep entry indices while the stamp stands: every change to names, sections,
// descriptions or array notes must move it, and plain value writes may keep it.
TEST(PropertySheet, LayoutStampMovesWithEveryLayoutChangeAndOnlyThen)
{
    // Static, so that the lambdas can use it without a capture.
    static const float kFour[4] = {5, 6, 7, 8};
    // Some cases change less than they seem to. Writing name 10 as an array of one adds no entry,
    // yet the entry now counts as an array, and that alone must move the stamp. The colour flag on
    // name 10 adds only a description bit, while the same flag on name 12, which has it already,
    // must leave the stamp alone.
    const LayoutStampCase cases[] = {
        {"a new float", [](PropertySheet& s) { s.SetFloat(11, 1.0f); }, true},
        {"a new vector before later sections", [](PropertySheet& s) { s.SetVector(21, kFour); }, true},
        {"a second entry of a name appended", [](PropertySheet& s) { s.SetFloat(10, 1.0f, PropertySheet::kFlagAppend); }, true},
        {"a new array", [](PropertySheet& s) { s.SetArrayProperty(42, kPropertyKindFloat, kFour, 4); }, true},
        {"a plain entry written as an array", [](PropertySheet& s) { s.SetArrayProperty(10, kPropertyKindFloat, kFour, 1); }, true},
        {"an array entry added if missing", [](PropertySheet& s) { s.AddArrayPropertyIfMissing(43, kPropertyKindVector, 2); }, true},
        {"the colour flag on an entry without it", [](PropertySheet& s) { s.SetFloat(10, 0.5f, PropertySheet::kFlagColor); }, true},
        {"a new description bit", [](PropertySheet& s) { s.OrDescriptionBits(s.FindEntry(10, kPropertyKindFloat), PropertySheet::kAuxiliaryBit); },
            true},
        {"vector flags copied onto an entry without them",
            [](PropertySheet& s) {
                // The sheet already holds vector 20 without the colour bit, so no entry is added
                // and only the copied flag can move the stamp.
                PropertySheet source(kMemShader);
                source.SetVector(20, kFour);
                source.OrDescriptionBits(0, PropertySheet::kColorBit);
                s.CopyVectorFrom(source, 0);
            },
            true},
        {"a texture's new auxiliary vector",
            [](PropertySheet& s) { s.AddTextureAuxVector(PropertyNameToID("_LayoutStampTex"), PropertyNameToID("_LayoutStampTexExtra"), ""); },
            true},
        {"a clear keeping memory", [](PropertySheet& s) { s.Clear(true); }, true},
        {"a clear dropping memory", [](PropertySheet& s) { s.Clear(false); }, true},
        {"a copy of another sheet",
            [](PropertySheet& s) {
                // The source is filled exactly like the target, so the layout looks the same
                // afterwards. The stamp must move all the same, because the whole content was
                // replaced.
                PropertySheet source(kMemShader);
                FillForLayoutStamps(source);
                s.CopyFrom(source);
            },
            true},
        {"a flat copy attached",
            [](PropertySheet& s) {
                // Outlives the sheet, which borrows it.
                static std::vector<uint8_t> buffer;
                PropertySheet source(kMemShader);
                FillForLayoutStamps(source);
                // The buffer gets its full size before the sheet is flattened into it, and must
                // not be resized once attached, as the sheet points into it.
                buffer.assign(source.GetFlattenedSize(), 0);
                source.FlattenTo(buffer.data());
                s.AttachFlattened(buffer.data(), buffer.size());
            },
            true},
        {"a float rewritten", [](PropertySheet& s) { s.SetFloat(10, 2.0f); }, false},
        {"a vector rewritten", [](PropertySheet& s) { s.SetVector(20, kFour); }, false},
        {"an array rewritten", [](PropertySheet& s) { s.SetArrayProperty(41, kPropertyKindFloat, kFour, 4); }, false},
        {"a colour float rewritten as colour", [](PropertySheet& s) { s.SetFloat(12, 0.25f, PropertySheet::kFlagColor); }, false},
        {"a description bit already set",
            [](PropertySheet& s) { s.OrDescriptionBits(s.FindEntry(12, kPropertyKindFloat), PropertySheet::kColorBit); }, false},
        {"a texture's scale and offset",
            [](PropertySheet& s) {
                TexturePropertyNameSet names;
                names.name = PropertyNameToID("_LayoutStampTex");
                // The texture was added together with its vectors, so this only overwrites values
                // that already have a place.
                const float scale[2] = {2, 3}, offset[2] = {4, 5};
                s.SetTextureScaleOffset(names, scale, offset);
            },
            false},
        {"the hashes", [](PropertySheet& s) { s.UpdateHash(); }, false},
    };
    std::set<uint64_t> seen;
    for (const LayoutStampCase& c : cases)
    {
        PropertySheet sheet(kMemShader);
        FillForLayoutStamps(sheet);
        const uint64_t before = sheet.GetLayoutStamp();
        // The old stamp goes into the set before the change, so one failing insert below covers
        // two faults: a stamp that did not move and a stamp some earlier sheet had. The set
        // outlives the sheets, so the stamps of destroyed ones count too.
        seen.insert(before);
        c.change(sheet);
        const uint64_t after = sheet.GetLayoutStamp();
        if (c.movesLayout)
            EXPECT_TRUE(seen.insert(after).second) << c.what << ": the stamp stayed or was one another sheet had";
        else
            EXPECT_EQ(before, after) << c.what;
    }
}

// Sheets made on several threads at once, more than one run of stamps each: no two share one.
TEST(PropertySheet, LayoutStampsAreNeverHandedOutTwiceAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kSheetsPerThread = 10000;
    // All the lists exist before the first thread starts, so the outer vector is not resized while
    // in use. Each thread appends to its own list only, and no lock is needed.
    std::vector<std::vector<uint64_t>> stamps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&stamps, t] {
            for (int i = 0; i < kSheetsPerThread; ++i)
            {
                // Each sheet gives two stamps, one from its construction and one after its first
                // entry, so 4 * 10000 * 2 = 80000 are compared.
                PropertySheet sheet(kMemShader);
                stamps[size_t(t)].push_back(sheet.GetLayoutStamp());
                sheet.SetFloat(1, 1.0f);
                stamps[size_t(t)].push_back(sheet.GetLayoutStamp());
            }
        });
    // The lists may be read only once every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint64_t> all;
    for (const std::vector<uint64_t>& list : stamps)
        for (uint64_t stamp : list)
            EXPECT_TRUE(all.insert(stamp).second) << stamp;
    // Zero is not handed out, so it cannot be mistaken for the stamp of a sheet.
    EXPECT_EQ(0u, all.count(0));
}

TEST(PropertySheet, StandaloneSheetsAreFreedByTheLastRelease)
{
    // The caller receives the first reference: AddRef makes it 2, and it takes two calls of
    // Release to free the sheet.
    PropertySheet* sheet = PropertySheet::CreateStandalone(kMemRenderer);
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(sheet) % 16);
    EXPECT_EQ(0, sheet->GetQuery());
    sheet->SetFloat(1, 1.0f);
    sheet->AddRef();
    EXPECT_EQ(2, sheet->GetRefCount());
    sheet->Release();
    EXPECT_EQ(1, sheet->GetRefCount());
    // This drops the last reference, so the pointer must not be used afterwards, not even to read
    // the count.
    sheet->Release();
}

// The flat copy travels through the device's command stream: a round trip keeps everything, and
// growth moves into owned memory without touching (or freeing) the borrowed heap buffer.
TEST(PropertySheet, FlatCopyRoundTripBorrowsTheBufferUntilGrowth)
{
    PropertySheet source(kMemShader);
    FillAllSections(source);
    int32_t arrayValues[3] = {1, 2, 3};
    source.SetArrayProperty(60, kPropertyKindBuffer, arrayValues, 3);
    // The flat copy carries the hashes along, so they have to be current before flattening.
    source.UpdateHash();

    const size_t size = source.GetFlattenedSize();
    // Each entry adds 8 bytes for its name and description to its value bytes. The 32 bytes on top
    // are the fixed part, which an empty sheet needs as well.
    EXPECT_EQ(source.GetValueByteCount() + 8 * size_t(source.GetEntryCount()) + 32, size);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    source.FlattenTo(buffer.get());
    // Taken before anything is attached, as the reference for showing that the sheet does not
    // write to the buffer it borrows.
    const std::vector<uint8_t> snapshot(buffer.get(), buffer.get() + size);

    {
        PropertySheet attached(kMemShader);
        attached.SetFloat(99, 1.0f); // owned arrays are freed when it attaches
        attached.AttachFlattened(buffer.get(), size);
        EXPECT_FALSE(attached.GetNames().owns_data());
        EXPECT_FALSE(attached.GetValues().owns_data());
        // The hashes are compared before any UpdateHash on the attached sheet, so they must have
        // come out of the buffer.
        EXPECT_EQ(source.GetHash(), attached.GetHash());
        EXPECT_EQ(source.GetLayoutHash(), attached.GetLayoutHash());
        for (int k = 0; k < kPropertyKindCount; ++k)
        {
            EXPECT_EQ(source.GetSectionBegin(PropertyKind(k)), attached.GetSectionBegin(PropertyKind(k)));
            EXPECT_EQ(source.GetSectionEnd(PropertyKind(k)), attached.GetSectionEnd(PropertyKind(k)));
        }
        ASSERT_EQ(source.GetEntryCount(), attached.GetEntryCount());
        for (int i = 0; i < source.GetEntryCount(); ++i)
        {
            EXPECT_EQ(source.GetNameAt(i), attached.GetNameAt(i));
            EXPECT_EQ(source.GetDescriptionAt(i), attached.GetDescriptionAt(i));
        }
        ASSERT_EQ(source.GetValueByteCount(), attached.GetValueByteCount());
        EXPECT_EQ(0, std::memcmp(source.GetValues().data(), attached.GetValues().data(), source.GetValueByteCount()));
        // Computing the hash again over the borrowed arrays has to give the value that was carried
        // along.
        attached.UpdateHash();
        EXPECT_EQ(source.GetHash(), attached.GetHash());

        // A change to an existing value and a new entry both leave the buffer alone.
        attached.SetFloat(10, 123.0f);
        attached.SetFloat(77, 5.0f);
        EXPECT_TRUE(attached.GetNames().owns_data());
        EXPECT_TRUE(attached.GetValues().owns_data());
        EXPECT_EQ(123.0f, attached.GetFloatAt(attached.FindEntry(10, kPropertyKindFloat)));
        EXPECT_EQ(snapshot, std::vector<uint8_t>(buffer.get(), buffer.get() + size));
    }
    // The sheet is gone and never freed the buffer: it is still ours to read and release.
    EXPECT_EQ(snapshot, std::vector<uint8_t>(buffer.get(), buffer.get() + size));
}

TEST(PropertySheet, EmptySheetFlattensToBoundsAndHashes)
{
    PropertySheet source(kMemShader);
    ASSERT_EQ(32u, source.GetFlattenedSize());
    // Declared before the sheet that borrows it, so it is destroyed after it. Being on the stack,
    // it must not be freed by the sheet.
    uint8_t buffer[32];
    source.FlattenTo(buffer);
    PropertySheet attached(kMemShader);
    attached.AttachFlattened(buffer, sizeof(buffer));
    EXPECT_EQ(0, attached.GetEntryCount());
    // An attached sheet with no entries must still be able to grow into memory of its own.
    attached.SetFloat(1, 1.0f);
    EXPECT_EQ(1, attached.GetEntryCount());
}

namespace
{
    // The plain search the sheet's lookups must agree with: the first entry of that name in the section.
    int ScanForEntry(const PropertySheet& sheet, int32_t name, PropertyKind kind)
    {
        // Scans upwards from the start of the section, so with appended duplicates the first one
        // is the answer. An empty section has equal bounds and gives -1.
        for (int32_t i = sheet.GetSectionBegin(kind); i < sheet.GetSectionEnd(kind); ++i)
            if (sheet.GetNameAt(i) == name)
                return i;
        return -1;
    }

    // The names run from -5 to 299, beyond the 0 to 290 that are set, so misses are compared as
    // well as hits. A failed ASSERT_EQ leaves this helper only, and the calling test goes on.
    void ExpectLookupsMatchAScan(const PropertySheet& sheet, const char* stage)
    {
        for (int kind = kPropertyKindFloat; kind < kPropertyKindCount; ++kind)
            for (int32_t name = -5; name < 300; ++name)
                ASSERT_EQ(sheet.FindEntry(name, PropertyKind(kind)), ScanForEntry(sheet, name, PropertyKind(kind)))
                    << stage << ": kind " << kind << ", name " << name;
    }
}

// Random sets of every kind (appends, arrays and textures among them), then clearing, copying,
// flattening and attaching: every lookup answers as a scan of the section does.
TEST(PropertySheet, LookupsAgreeWithAScanThroughEveryChange)
{
    // The fixed seed makes a failure repeat from run to run. The distributions may still give
    // other numbers with another standard library.
    std::mt19937 random(78);
    std::uniform_int_distribution<int32_t> nameOf(0, 290);
    std::uniform_int_distribution<int> kindOf(0, kPropertyKindCount - 1);
    // Up to four matrices are set from it at once.
    float values[64];
    for (int i = 0; i < 64; ++i)
        values[i] = float(i + 1);
    PropertySheet sheet(kMemTempAlloc);
    for (int round = 0; round < 6; ++round)
    {
        // The rounds make 1, 18, 35, 52, 69 and 86 sets, so lookups are checked on small and on
        // larger sheets.
        const int count = 1 + round * 17;
        for (int i = 0; i < count; ++i)
        {
            const int32_t name = nameOf(random);
            // Each seventh set appends, beginning with the first, which leaves duplicates behind
            // when the name is already in its section.
            const uint32_t flags = i % 7 == 0 ? uint32_t(PropertySheet::kFlagAppend) : 0u;
            switch (kindOf(random))
            {
            case kPropertyKindFloat: sheet.SetFloat(name, values[0], flags); break;
            case kPropertyKindVector: sheet.SetVector(name, values, flags); break;
            case kPropertyKindMatrix: sheet.SetMatrix(name, values, flags); break;
            case kPropertyKindTexture: sheet.SetTextureProperty(name, uint32_t(i + 1), 2, 0); break;
            // A draw of the buffer kind sets an array of another kind, with one to four elements.
            // At i = 11 this is kind 2 with 4 elements, and four matrices of 16 floats use all 64
            // values.
            default: sheet.SetArrayProperty(name, PropertyKind(i % 3), values, 1 + i % 4); break;
            }
        }
        ExpectLookupsMatchAScan(sheet, "after sets");
        PropertySheet copy(kMemTempAlloc, sheet);
        ExpectLookupsMatchAScan(copy, "copy");
        PropertySheet assigned(kMemTempAlloc);
        // The target starts with an entry of its own, so a lookup left over from before the copy
        // would show up as a difference.
        assigned.SetFloat(nameOf(random), 1.0f);
        assigned.CopyFrom(sheet);
        ExpectLookupsMatchAScan(assigned, "copied into");
        sheet.UpdateHash();
        // Declared before the attached sheet and so destroyed after it, as the sheet borrows these
        // bytes.
        std::vector<uint8_t> flat(sheet.GetFlattenedSize());
        sheet.FlattenTo(flat.data());
        PropertySheet attached(kMemTempAlloc);
        attached.AttachFlattened(flat.data(), flat.size());
        ExpectLookupsMatchAScan(attached, "attached");
        // The set makes the sheet leave the borrowed buffer, and lookups must still be right after
        // the move.
        attached.SetFloat(nameOf(random), 2.0f);
        ExpectLookupsMatchAScan(attached, "attached, then grown");
        // Rounds 1, 3 and 5 end with a clear, which keeps the memory in 1 and 5 and drops it in 3.
        // After the even rounds the entries stay, so the next round adds to a filled sheet.
        if (round % 2 == 1)
        {
            sheet.Clear(round % 4 == 1);
            ExpectLookupsMatchAScan(sheet, "cleared");
        }
    }
}

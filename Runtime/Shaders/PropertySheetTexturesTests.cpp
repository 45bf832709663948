// Texture properties of the sheet: the auxiliary vectors and their indices, the dimension check,
// the setters from textures, ids and prepared records, scale-offset snapping and copying. The
// textures are stand-ins answered through the binding query the real textures install.
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    // A texture as the sheet sees it: nothing but its facts.
    struct FakeTexture
    {
        TextureBindingFacts facts;
        // The pointer is only a handle: QueryFake casts it back, and nothing may use it as a real
        // Texture. The FakeTexture has to live until the setter returns.
        const Texture* AsTexture() const { return reinterpret_cast<const Texture*>(this); }
    };

    void QueryFake(const Texture& texture, TextureBindingFacts& out) { out = reinterpret_cast<const FakeTexture&>(texture).facts; }

    class PropertySheetTexturesTest : public testing::Test
    {
    protected:
        void SetUp() override { SetTextureBindingQuery(QueryFake); }
        // The query is shared by the whole process, so leaving QueryFake installed would let later
        // tests cast their textures to FakeTexture.
        void TearDown() override { SetTextureBindingQuery(nullptr); }

        // Only the main name is set, so each test also goes through the derivation of the _ST,
        // _TexelSize and _HDR names.
        TexturePropertyNameSet Names(const char* name)
        {
            TexturePropertyNameSet names;
            names.name = PropertyNameToID(name);
            return names;
        }

        // Returns an empty list for a missing vector, which lets a test tell "not made" from "made
        // with zeros".
        std::vector<float> Vector(const PropertySheet& sheet, const std::string& name)
        {
            const int entry = sheet.FindEntry(PropertyNameToID(name.c_str()), kPropertyKindVector);
            if (entry < 0)
                return {};
            float value[4];
            sheet.GetVectorAt(entry, value);
            return std::vector<float>(value, value + 4);
        }

        // The name must already have a texture entry, as the result of FindEntry is used without a
        // check.
        TexturePropertyValue Value(const PropertySheet& sheet, const char* name)
        {
            const int entry = sheet.FindEntry(PropertyNameToID(name), kPropertyKindTexture);
            return sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask);
        }

        // Each pair of facts differs so that a mix-up shows: the bound id is the own id plus 100,
        // and the size is 60x30 against a data size of 64x32. The negative texel height shows that
        // the sign is carried through.
        FakeTexture MakeTexture(uint32_t id, int32_t dimension)
        {
            FakeTexture texture;
            texture.facts.ownTextureID = id;
            texture.facts.boundTextureID = id + 100;
            texture.facts.dimension = dimension;
            texture.facts.texelWidth = 1.0f / 64;
            texture.facts.texelHeight = -1.0f / 32;
            texture.facts.width = 60;
            texture.facts.height = 30;
            texture.facts.dataWidth = 64;
            texture.facts.dataHeight = 32;
            texture.facts.lightmapFormat = 4;
            return texture;
        }
    };
}

TEST_F(PropertySheetTexturesTest, ANullTextureMakesTheEntryAndItsThreeAuxiliaryVectors)
{
    PropertySheet sheet(kMemShader);
    sheet.SetTexture(Names("_TexA"), nullptr);
    EXPECT_EQ(1, sheet.GetSectionEnd(kPropertyKindTexture) - sheet.GetSectionBegin(kPropertyKindTexture));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(sheet, "_TexA_ST"));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(sheet, "_TexA_TexelSize"));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(sheet, "_TexA_HDR"));
    // All vectors on this sheet came from the texture, so each one must carry the auxiliary flag.
    for (int entry = sheet.GetSectionBegin(kPropertyKindVector); entry < sheet.GetSectionEnd(kPropertyKindVector); ++entry)
        EXPECT_NE(0u, sheet.GetDescriptionAt(entry) & PropertySheet::kAuxiliaryBit);
    const TexturePropertyValue value = Value(sheet, "_TexA");
    EXPECT_EQ(0u, value.slot.textureID);
    EXPECT_EQ(0, value.slot.dimension);
    // 1 is "any" in the dimension table, the default for a slot added without a description.
    EXPECT_EQ(1, value.slot.expectedDimension);
    // The indices follow the order in which AddTextureProperty stores the vectors: _ST,
    // _TexelSize, _HDR.
    EXPECT_EQ(0, value.scaleOffsetIndex);
    EXPECT_EQ(1, value.texelSizeIndex);
    EXPECT_EQ(2, value.hdrDecodeIndex);
}

TEST_F(PropertySheetTexturesTest, ATextureFillsTheSlotTexelSizeAndDecodeAndIndicesSurviveNewFloats)
{
    PropertySheet sheet(kMemShader);
    FakeTexture texture = MakeTexture(7, 2);
    texture.facts.vrUsage = 3;
    texture.facts.multisampled = 1;
    sheet.SetTexture(Names("_TexB"), texture.AsTexture());
    // Floats sit before the vectors, so these two shift the vector section after the indices were
    // recorded.
    sheet.SetFloat(PropertyNameToID("_SomeFloat"), 2.0f);
    sheet.SetFloat(PropertyNameToID("_OtherFloat"), 3.0f);
    const TexturePropertyValue value = Value(sheet, "_TexB");
    EXPECT_EQ(7u, value.slot.textureID);
    EXPECT_EQ(3, value.slot.vrUsage);
    EXPECT_EQ(1, value.slot.multisampled);
    float texel[4];
    // Reads through the stored index rather than by name, which fails if the index were an
    // absolute entry number.
    sheet.GetVectorAt(sheet.GetSectionBegin(kPropertyKindVector) + value.texelSizeIndex, texel);
    EXPECT_EQ((std::vector<float>{1.0f / 64, -1.0f / 32, 64, 32}), std::vector<float>(texel, texel + 4));
    EXPECT_EQ((std::vector<float>{2, 1, -1, 0}), Vector(sheet, "_TexB_HDR"));

    // The GUI form answers the bound id and the texture's own size.
    sheet.SetTextureWithScaleOffsetGL(Names("_TexB"), texture.AsTexture(), std::vector<float>{2, 2}.data(), std::vector<float>{0, 0}.data());
    // 107 is the bound id of texture 7, and the texel size below now ends in 60x30 instead of
    // 64x32.
    EXPECT_EQ(107u, Value(sheet, "_TexB").slot.textureID);
    EXPECT_EQ((std::vector<float>{1.0f / 64, -1.0f / 32, 60, 30}), Vector(sheet, "_TexB_TexelSize"));
    EXPECT_EQ((std::vector<float>{2, 2, 0, 0}), Vector(sheet, "_TexB_ST"));

    // A memoryless render target counts as none for SetTexture, not for SetTextureByName.
    texture.facts.colorMemoryless = true;
    sheet.SetTexture(Names("_TexB"), texture.AsTexture());
    // The slot held 107 before, so a 0 shows that the memoryless texture cleared it and was not
    // simply skipped.
    EXPECT_EQ(0u, Value(sheet, "_TexB").slot.textureID);
    sheet.SetTextureByName(PropertyNameToID("_TexB"), texture.AsTexture());
    EXPECT_EQ(7u, Value(sheet, "_TexB").slot.textureID);
}

TEST_F(PropertySheetTexturesTest, AMismatchedDimensionIsReportedAndStoredAnyway)
{
    PropertySheet sheet(kMemShader);
    ShaderDefaultTextureDesc cube;
    cube.defaultName = "white";
    // 4 is "cubemap" in the dimension table, so the 2D texture below can't match.
    cube.dimension = 4;
    TexturePropertyNameSet names = Names("_CubeSlot");
    sheet.AddTextureProperty(names, &cube);
    FakeTexture flat = MakeTexture(5, 2);
    {
        // Scoped so that this capture has ended before the second one starts listening.
        LogTestCapture capture;
        sheet.SetTexture(names, flat.AsTexture());
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Error assigning 2D texture to cubemap texture property '_CubeSlot': Dimensions must match\n", capture.listened[0].text);
    }
    // The error doesn't stop the store: the new id is in the slot and the expected dimension is
    // still the cubemap's.
    EXPECT_EQ(5u, Value(sheet, "_CubeSlot").slot.textureID);
    EXPECT_EQ(4, Value(sheet, "_CubeSlot").slot.expectedDimension);
    LogTestCapture capture;
    // No mismatch in either call: the new slot expects any dimension, and a null texture arrives
    // as id 0 with dimension 0, which passes even on the cubemap slot.
    sheet.SetTexture(Names("_AnySlot"), flat.AsTexture());
    sheet.SetTexture(names, nullptr);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ("texarray", std::string(GetTextureDimensionName(5)));
    EXPECT_EQ("NONE", std::string(GetTextureDimensionName(0)));
}

// Storing a texture's facts writes the slot, then the texel size and decode vectors. Where both
// vectors exist it writes them at once: against the one-at-a-time form through the public
// setters, byte for byte and message for message, on sheets where either, both or neither exist,
// vectors of those names were there before, indices were cleared, and the sheet reads a flat copy.
TEST_F(PropertySheetTexturesTest, StoredFactsAreTheOneAtATimeWritesOnRandomSheets)
{
    // A fixed seed repeats the same sheets in each run, so the round number printed on failure is
    // enough to find the case again.
    std::mt19937 random(5150u);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    const char* const textureNames[2] = {"_TexR", "_TexS"};
    ShaderDefaultTextureDesc cube;
    cube.dimension = 4;
    for (int round = 0; round < 400; ++round)
    {
        PropertySheet before(kMemShader);
        // Zero to five steps, so some rounds start from an empty sheet and the setter has to add
        // everything itself.
        const int steps = int(random() % 6);
        for (int step = 0; step < steps; ++step)
        {
            const TexturePropertyNameSet names = Names(textureNames[random() % 2]);
            const float vector[4] = {value(random), value(random), value(random), value(random)};
            switch (random() % 6)
            {
                // The temporary texture lives to the end of the full expression, long enough for
                // the setter to query it.
                case 0: before.SetTexture(names, MakeTexture(1 + uint32_t(random() % 9), 2).AsTexture()); break;
                case 1: before.AddTextureProperty(names, random() % 2 == 0 ? &cube : nullptr); break;
                // Sets a vector under an auxiliary name, possibly before the texture exists, so
                // that AddTextureAuxVector has to adopt it instead of adding its own.
                case 2: before.SetVector(PropertyNameToID((std::string(textureNames[random() % 2]) + (random() % 2 == 0 ? "_TexelSize" : "_HDR")).c_str()), vector); break;
                case 3: before.SetFloat(PropertyNameToID("_Other"), vector[0]); break;
                // Takes the values 4 and 5, so about a third of the steps end here.
                default:
                {
                    // The entry kept, one or more of its vector indices forgotten.
                    TexturePropertyValue kept = before.GetTextureValueAt(before.FindOrAddTextureProperty(names));
                    // Each index is dropped by its own coin flip, which leaves sheets where both,
                    // one or neither is linked while the vectors themselves remain. A store must
                    // then find them again by name.
                    if (random() % 2 == 0)
                        kept.texelSizeIndex = -1;
                    if (random() % 2 == 0)
                        kept.hdrDecodeIndex = -1;
                    before.SetTextureValue(names.name, kept);
                    break;
                }
            }
        }
        // Declared before the two sheets, so it is destroyed after them; an attached sheet reads
        // these bytes until its first write.
        std::vector<uint8_t> flat(before.GetFlattenedSize());
        before.FlattenTo(flat.data());
        // About one round in four starts from attached storage, where the first write has to take
        // ownership before the direct writes follow.
        const bool attached = random() % 4 == 0;
        PropertySheet drawn(kMemShader), expected(kMemShader);
        // Both sheets start from the same state, so a later difference can only come from the two
        // ways of storing.
        for (PropertySheet* sheet : {&drawn, &expected})
        {
            if (attached)
                sheet->AttachFlattened(flat.data(), flat.size());
            else
                sheet->CopyFrom(before);
        }

        const TexturePropertyNameSet names = Names(textureNames[random() % 2]);
        TexturePropertyInfo info;
        // Runs from 1 to 50 and is never 0, since a zero id would make SetTextureInfo clear the
        // slot instead of storing the record.
        info.textureID = 1 + uint32_t(random() % 50);
        // Gives 2, 3 or 4. Slots made from the cube description expect 4, so rounds with 2 or 3
        // there also compare the mismatch message.
        info.dimension = 2 + int32_t(random() % 3);
        info.vrUsage = int32_t(random() % 3);
        info.multisampled = random() % 2 == 0;
        for (int i = 0; i < 4; ++i)
            info.texelSize[i] = value(random), info.hdrDecode[i] = value(random);

        std::vector<std::string> drawnLog, expectedLog;
        {
            LogTestCapture capture;
            drawn.SetTextureInfo(names, &info);
            drawnLog = capture.ListenedTexts();
        }
        {
            LogTestCapture capture;
            // Adds the entry with its three vectors first, as SetTextureInfo does.
            // SetTextureProperty alone would add a bare entry, and the sheets would differ by the
            // _ST vector.
            const uint32_t offset = expected.FindOrAddTextureProperty(names);
            // Makes the one dimension check of this path and resets multisampled to 0, so the flag
            // is put in afterwards.
            expected.SetTextureProperty(names.name, info.textureID, info.dimension, info.vrUsage);
            TexturePropertyValue slot = expected.GetTextureValueAt(offset);
            slot.slot.multisampled = info.multisampled ? 1 : 0;
            // Writes the record without another dimension check, so a mismatch is still logged
            // once, as on the other sheet.
            expected.SetTextureValue(names.name, slot);
            // Texel size before decode, the order used by StoreTextureFacts. Missing vectors are
            // inserted in that order, and the comparison of entries below depends on it.
            expected.SetTexelSizeAt(offset, names, info.texelSize);
            expected.SetHDRDecodeAt(offset, names, info.hdrDecode);
            expectedLog = capture.ListenedTexts();
        }
        EXPECT_EQ(expectedLog, drawnLog) << round;
        // Fatal, unlike the checks around it, because the loop below indexes both sheets with one
        // count.
        ASSERT_EQ(expected.GetEntryCount(), drawn.GetEntryCount()) << round;
        for (int entry = 0; entry < expected.GetEntryCount(); ++entry)
        {
            EXPECT_EQ(expected.GetNameAt(entry), drawn.GetNameAt(entry)) << round;
            EXPECT_EQ(expected.GetDescriptionAt(entry), drawn.GetDescriptionAt(entry)) << round;
        }
        for (int kind = kPropertyKindFloat; kind < kPropertyKindCount; ++kind)
            EXPECT_EQ(expected.GetSectionEnd(PropertyKind(kind)), drawn.GetSectionEnd(PropertyKind(kind))) << round;
        // The byte comparison reads both buffers over one length, so differing sizes have to stop
        // the test here.
        ASSERT_EQ(expected.GetValueByteCount(), drawn.GetValueByteCount()) << round;
        EXPECT_EQ(0, std::memcmp(expected.GetValues().data(), drawn.GetValues().data(), expected.GetValueByteCount())) << round;
    }
}

TEST_F(PropertySheetTexturesTest, ScaleAndOffsetSnapAsPairs)
{
    // One row per case: both pairs within the threshold, a scale off by 1e-5 that keeps its pair,
    // and an offset of 1e-7 kept because its partner is 0.5.
    struct Row
    {
        float scale[2];
        float offset[2];
        std::vector<float> stored;
    };
    const Row rows[] = {
        {{1.0000005f, 0.9999995f}, {1e-7f, -1e-7f}, {1, 1, 0, 0}},
        {{1.00001f, 1}, {0, 0}, {1.00001f, 1, 0, 0}},
        {{1, 1}, {1e-7f, 0.5f}, {1, 1, 1e-7f, 0.5f}},
    };
    for (const Row& row : rows)
    {
        // A new sheet for each row, so no row sees the vector stored by the one before.
        PropertySheet sheet(kMemShader);
        sheet.SetTextureScaleOffset(Names("_Snap"), row.scale, row.offset);
        EXPECT_EQ(row.stored, Vector(sheet, "_Snap_ST"));
    }
    PropertySheet sheet(kMemShader);
    sheet.SetTextureByName(PropertyNameToID("_Comp"), nullptr);
    // SetTextureByName adds a bare entry, so only the texel size and decode vectors exist at this
    // point.
    EXPECT_TRUE(Vector(sheet, "_Comp_ST").empty());
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(sheet, "_Comp_TexelSize"));
    // With no _ST yet, the change starts from (1, 1, 0, 0); component 2 is offset x, which gives
    // (1, 1, 0.25, 0).
    sheet.SetTextureScaleOffsetComponent(Names("_Comp"), 2, 0.25f);
    EXPECT_EQ((std::vector<float>{1, 1, 0.25f, 0}), Vector(sheet, "_Comp_ST"));
}

TEST_F(PropertySheetTexturesTest, IdsRawTexturesPreparedRecordsCopiesAndClearing)
{
    PropertySheet sheet(kMemShader);
    sheet.SetTextureProperty(PropertyNameToID("_Ids"), 9, 3, 1);
    EXPECT_EQ(9u, Value(sheet, "_Ids").slot.textureID);
    EXPECT_EQ(0, Value(sheet, "_Ids").slot.multisampled);
    // Setting by id leaves the indices at -1, and the empty vector section below confirms that no
    // vector was added.
    EXPECT_EQ(-1, Value(sheet, "_Ids").texelSizeIndex);
    EXPECT_EQ(0, sheet.GetSectionEnd(kPropertyKindVector) - sheet.GetSectionBegin(kPropertyKindVector));

    // With id 0 the 640x480 and 0.5 arguments must be ignored in favor of ones.
    sheet.SetRawTexture2D(Names("_Raw"), 0, 640, 480, 0.5f, 0.5f);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(sheet, "_Raw_TexelSize"));
    sheet.SetRawTexture2D(Names("_Raw"), 11, 640, 480, 1.0f / 640, 1.0f / 480);
    EXPECT_EQ(2, Value(sheet, "_Raw").slot.dimension);
    EXPECT_EQ((std::vector<float>{1.0f / 640, 1.0f / 480, 640, 480}), Vector(sheet, "_Raw_TexelSize"));

    TexturePropertyInfo info;
    info.textureID = 12;
    info.dimension = 2;
    info.multisampled = true;
    // Only the first decode component is set; the expected 1, 0, 0 after it are the record's own
    // defaults.
    info.hdrDecode[0] = 5;
    sheet.SetTextureInfo(Names("_Info"), &info);
    EXPECT_EQ(1, Value(sheet, "_Info").slot.multisampled);
    EXPECT_EQ((std::vector<float>{5, 1, 0, 0}), Vector(sheet, "_Info_HDR"));

    FakeTexture renderTexture = MakeTexture(20, 2);
    renderTexture.facts.secondTextureID = 21;
    // The first multisample flag is left at its default, so a stored 1 can only come from the
    // second one.
    renderTexture.facts.secondMultisampled = 1;
    sheet.SetRenderTextureSecondary(Names("_Second"), renderTexture.AsTexture());
    EXPECT_EQ(21u, Value(sheet, "_Second").slot.textureID);
    EXPECT_EQ(1, Value(sheet, "_Second").slot.multisampled);

    PropertySheet copy(kMemShader);
    // The target is empty, so the entry and its vectors must all come out of the copy.
    copy.CopyTextureFrom(PropertyNameToID("_Raw"), sheet);
    EXPECT_EQ(11u, Value(copy, "_Raw").slot.textureID);
    EXPECT_EQ((std::vector<float>{1.0f / 640, 1.0f / 480, 640, 480}), Vector(copy, "_Raw_TexelSize"));
    const int entry = copy.FindEntry(PropertyNameToID("_Raw_TexelSize"), kPropertyKindVector);
    // The copied vector must still be flagged auxiliary, or it would pass for one set by hand.
    EXPECT_NE(0u, copy.GetDescriptionAt(entry) & PropertySheet::kAuxiliaryBit);

    // A second slot with id 9 checks that clearing goes on past the first match.
    sheet.SetTextureProperty(PropertyNameToID("_AlsoNine"), 9, 2, 0);
    sheet.ClearTextureReferences(9);
    EXPECT_EQ(0u, Value(sheet, "_Ids").slot.textureID);
    EXPECT_EQ(0u, Value(sheet, "_AlsoNine").slot.textureID);
    // Only the id is cleared: the dimension stays 3, and the slot with id 11 below is untouched.
    EXPECT_EQ(3, Value(sheet, "_Ids").slot.dimension);
    EXPECT_EQ(11u, Value(sheet, "_Raw").slot.textureID);
}

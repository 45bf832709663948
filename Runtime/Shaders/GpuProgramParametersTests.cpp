// Building a program's parameter description: value sorting and counts, the prepared size, the
// built-in matrix slots with their earlier locations, struct members and the pass's name set.
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Joins the property names in list order, separated by single spaces, so a test can check the
    // whole sort result as one string. The ids are turned back into text through FastPropertyName;
    // an empty list gives an empty string.
    std::string Names(const dynamic_array<GpuProgramParameters::ValueParameter>& values)
    {
        std::string text;
        for (const GpuProgramParameters::ValueParameter& value : values)
        {
            FastPropertyName name;
            name.index = value.nameId;
            text += (text.empty() ? "" : " ") + std::string(name.GetName());
        }
        return text;
    }
}

TEST(GpuProgramParameters, MakeReadySortsCountsAndSizes)
{
    GpuProgramParameters empty;
    empty.MakeReady();
    EXPECT_EQ(0, empty.GetScalarCount());
    EXPECT_EQ(0, empty.GetVectorCount());
    EXPECT_EQ(0, empty.GetMatrixCount());
    // Even with nothing added the frame is counted: 4 bytes for the terminator of the loose
    // section and 4 each for the texture, buffer and sampler lists.
    EXPECT_EQ(16, empty.GetPreparedSize());

    GpuProgramParameters p;
    p.AddVectorParam("_A", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    p.AddVectorParam("_B", 16, 0, kShaderValueFloat, 1, -1, -1, nullptr);
    p.AddMatrixParam("_M", 32, 0, kShaderValueFloat, 4, 4, -1, -1, nullptr);
    // Two components still take a full 16-byte vector. The loose part is therefore _B 4+4, _C and
    // _A 4+16 each, _M 4+64 and the terminator 4: 8 + 40 + 68 + 4 = 120.
    p.AddVectorParam("_C", 96, 0, kShaderValueFloat, 2, -1, -1, nullptr);
    p.MakeReady();
    // The add order was _A _B _M _C. A vector has one row and its dimension as columns, so the
    // keys are 1x1, 1x2, 1x4 and 4x4, which leaves scalars, vectors and matrices as three
    // consecutive runs whose lengths are the three counts.
    EXPECT_EQ("_B _C _A _M", Names(p.GetValues()));
    EXPECT_EQ(1, p.GetScalarCount());
    EXPECT_EQ(2, p.GetVectorCount());
    EXPECT_EQ(1, p.GetMatrixCount());
    // Loose part 120 bytes, then the empty texture, buffer and sampler terms.
    EXPECT_EQ(120 + 4 + 4 + 4, p.GetPreparedSize());

    // A one-row matrix sorts right after the four-component vectors and counts as a matrix.
    GpuProgramParameters rowMatrix;
    // It has the same rows and columns as _V4, so the matrix bit alone decides their order and
    // which count it enters. Its size is that of a whole matrix, 64 bytes, despite the single row.
    rowMatrix.AddMatrixParam("_Row", 0, 0, kShaderValueFloat, 1, 4, -1, -1, nullptr);
    // The array size multiplies the data, 3 * 16 = 48 bytes, but not the count: the array is one
    // of the two vectors expected below.
    rowMatrix.AddVectorParam("_V4", 0, 3, kShaderValueFloat, 4, -1, -1, nullptr);
    rowMatrix.AddVectorParam("_V3", 0, 0, kShaderValueFloat, 3, -1, -1, nullptr);
    rowMatrix.AddTextureParam("_MainTex", 0, 0, 0, 2, nullptr);
    // A buffer is sized at 20 bytes, while the full form is expected further down to write 8, a
    // number and a handle. The prepared size is thus an upper bound for reserving memory, not the
    // exact length of the output.
    rowMatrix.AddBufferParam("_Data", 1, nullptr, -1, -1);
    rowMatrix.GetSamplers().push_back(GpuProgramParameters::SamplerParameter{0, 0x11u});
    rowMatrix.MakeReady();
    EXPECT_EQ("_V3 _V4 _Row", Names(rowMatrix.GetValues()));
    EXPECT_EQ(0, rowMatrix.GetScalarCount());
    EXPECT_EQ(2, rowMatrix.GetVectorCount());
    EXPECT_EQ(1, rowMatrix.GetMatrixCount());
    // (4+16) + (4+48) + (4+64) + 4, then 16+4, 20+4, 8+4.
    EXPECT_EQ(20 + 52 + 68 + 4 + 20 + 24 + 12, rowMatrix.GetPreparedSize());
}

TEST(GpuProgramParameters, ConstantBuffersCountTheirValuesAndStructMembersKeepNoArraySize)
{
    GpuProgramParameters p;
    // The add operations address constant buffers and structs by index, so the test creates both
    // before the first add that names them.
    p.GetConstantBuffers().resize(2);
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("MaterialBuffer");
    p.GetConstantBuffers()[0].size = 64;
    // A buffer of kind 2 adds only its 4-byte section terminator to the prepared size; the 16
    // bytes of _PerDraw are not counted.
    p.GetConstantBuffers()[1].kind = 2;
    p.GetConstantBuffers()[0].structs.resize(1);
    p.AddVectorParam("_Tint", 0, 0, kShaderValueFloat, 4, 0, -1, nullptr);
    p.AddVectorParam("_Scale", 16, 0, kShaderValueFloat, 1, 0, -1, nullptr);
    // With a struct index the parameter becomes a member of that struct. It enters neither the
    // buffer's value list nor its counts or prepared size, and the array sizes 8 and 2 passed here
    // and below are dropped because StructMember has no field for them.
    p.AddVectorParam("position", 32, 8, kShaderValueFloat, 4, 0, 0, nullptr);
    p.AddMatrixParam("transform", 48, 2, kShaderValueFloat, 4, 4, 0, 0, nullptr);
    p.AddVectorParam("_PerDraw", 0, 0, kShaderValueFloat, 4, 1, -1, nullptr);
    p.MakeReady();
    const GpuProgramParameters::ConstantBuffer& buffer = p.GetConstantBuffers()[0];
    EXPECT_EQ("_Scale _Tint", Names(buffer.values));
    EXPECT_EQ(1, buffer.scalarCount);
    EXPECT_EQ(1, buffer.vectorCount);
    ASSERT_EQ(2u, buffer.structs[0].members.size());
    // Members store vectors the way values do: one row, with the dimension in the columns.
    EXPECT_EQ(1, buffer.structs[0].members[0].rows);
    EXPECT_EQ(4, buffer.structs[0].members[1].columns);
    EXPECT_TRUE(p.GetValues().empty());
    // 4 (loose) + (8 + 20 + 4) + 4 (built-in kind) + 4 + 4 + 4.
    EXPECT_EQ(4 + 32 + 4 + 12, p.GetPreparedSize());
}

TEST(GpuProgramParameters, BuiltinMatricesTakeTheirSlotsAndKeepEarlierLocations)
{
    ShaderPropertyNameSet names;
    GpuProgramParameters p;
    p.AddMatrixParam("kavri_ObjectToWorld", 7, 0, kShaderValueFloat, 4, 4, -1, -1, &names);
    EXPECT_EQ(7, p.GetBuiltinMatrix(kBuiltinMatrixSlotObjectToWorld).index);
    // This matrix goes to its slot alone: no value record is made and no id reaches the name set.
    EXPECT_TRUE(p.GetValues().empty());
    EXPECT_TRUE(names.CopyIds().empty());
    // A different spelling also leads to a built-in slot, and the slot keeps the dimensions passed
    // here, 3 rows, rather than assuming 4x4.
    p.AddMatrixParam("_World2Object", 8, 0, kShaderValueFloat, 3, 4, -1, -1, &names);
    EXPECT_EQ(8, p.GetBuiltinMatrix(kBuiltinMatrixSlotWorldToObject).index);
    EXPECT_EQ(3, p.GetBuiltinMatrix(kBuiltinMatrixSlotWorldToObject).rows);
    EXPECT_TRUE(p.GetValues().empty());

    // "kavri_MatrixV" is a slot and a value; its tagged id stays out of the name set.
    p.AddMatrixParamWithFlags("kavri_MatrixV", 3, 0, kShaderValueFloat, 4, 4, -1, -1, 3, &names);
    EXPECT_EQ(3, p.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixV).index);
    // Flags 3 were passed. The slot keeps just bit 1, the layout as consecutive vectors, while the
    // value record checked below keeps both bits.
    EXPECT_EQ(2, p.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixV).flag);
    ASSERT_EQ(1u, p.GetValues().size());
    EXPECT_EQ(3, p.GetValues()[0].flags);
    EXPECT_TRUE(names.CopyIds().empty());

    // Six additions of one matrix, each in its own constant buffer.
    GpuProgramParameters q;
    q.GetConstantBuffers().resize(6);
    for (int i = 0; i < 6; ++i)
    {
        q.GetConstantBuffers()[size_t(i)].nameId = 100 + i;
        q.GetConstantBuffers()[size_t(i)].size = 16 * (i + 1);
    }
    // Each repeated addition moves the slot's current location to the next free further entry and
    // then takes its place. After indices 10 to 14 the slot holds 14 and the entries hold 10, 11,
    // 12 and 13, oldest first.
    for (int i = 0; i < 5; ++i)
        q.AddMatrixParam("kavri_MatrixVP", 10 + i, 0, kShaderValueFloat, 4, 4, i, -1, nullptr);
    EXPECT_EQ(14, q.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixVP).index);
    EXPECT_EQ(104, q.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixVP).constantBufferNameId);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(10 + i, q.GetFurtherBuiltinLocation(kBuiltinMatrixSlotMatrixVP, i).index);
        EXPECT_EQ(100 + i, q.GetFurtherBuiltinLocation(kBuiltinMatrixSlotMatrixVP, i).constantBufferNameId);
        EXPECT_EQ(16 * (i + 1), q.GetFurtherBuiltinLocation(kBuiltinMatrixSlotMatrixVP, i).constantBufferSize);
    }
    // All four further entries are taken by now, so the displaced location 14 is not kept: entry 3
    // still holds 13. If the list shifted instead, 14 would be there.
    q.AddMatrixParam("kavri_MatrixVP", 15, 0, kShaderValueFloat, 4, 4, 5, -1, nullptr);
    EXPECT_EQ(15, q.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixVP).index);
    EXPECT_EQ(13, q.GetFurtherBuiltinLocation(kBuiltinMatrixSlotMatrixVP, 3).index);
    // Outside a constant buffer the buffer fields keep what they held.
    q.AddMatrixParam("kavri_MatrixVP", 16, 0, kShaderValueFloat, 4, 4, -1, -1, nullptr);
    EXPECT_EQ(105, q.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixVP).constantBufferNameId);
}

TEST(GpuProgramParameters, NameSetHoldsOrdinaryNamesOnceInOrder)
{
    ShaderPropertyNameSet names;
    GpuProgramParameters p;
    int32_t b = PropertyNameToID("_SetB");
    int32_t a = PropertyNameToID("_SetA");
    p.AddTextureParam("_SetA", 0, 0, 0, 2, &names);
    p.AddVectorParam("_SetB", 0, 0, kShaderValueFloat, 4, -1, -1, &names);
    p.AddUAVParam("_SetA", 1, 1, &names);
    // _Time is a built-in name with a tagged id, so the set ignores it.
    p.AddVectorParam("_Time", 0, 0, kShaderValueFloat, 4, -1, -1, &names);
    // This name yields the id -1, which is entered like an ordinary one. The five additions
    // therefore leave three ids: -1, _SetA once and _SetB.
    p.AddBufferParam("<noninit>", 0, &names, -1, -1);
    dynamic_array<int32_t> ids = names.CopyIds();
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(-1, ids[0]);
    // The test does not presume which of the two names got the smaller id; only ascending order
    // matters, and -1 comes first because ids compare as signed numbers.
    EXPECT_EQ(b < a ? b : a, ids[1]);
    EXPECT_EQ(b < a ? a : b, ids[2]);

    // Several building threads share one set.
    ShaderPropertyNameSet shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared, t] {
            // 7 and 150 share no factor, so 150 consecutive values of i reach every id from 0 to
            // 149, and the last 50 repeat some. Each thread thus inserts the complete range, and
            // the offset t makes them meet the same ids at different times.
            for (int i = 0; i < 200; ++i)
                shared.Insert((i * 7 + t) % 150);
        });
    for (std::thread& thread : threads)
        thread.join();
    dynamic_array<int32_t> all = shared.CopyIds();
    ASSERT_EQ(150u, all.size());
    // Equality of index and id shows at once that the set is sorted, has no gaps and has no
    // duplicates.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(int32_t(i), all[i]);
}

// ---- Prepared values ----

namespace
{
    // The expected bytes, assembled field by field.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Appends the object's raw bytes in the machine's byte order. The argument's type decides
        // the width, which is why callers cast: uint32_t(0) adds four bytes, uint8_t(0) one. A
        // type with padding would add indeterminate bytes, so records are put together field by
        // field.
        template<typename T>
        Bytes& Put(const T& value)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            data.insert(data.end(), p, p + sizeof(T));
            return *this;
        }
        // The four bytes before each value: its position in the sorted list, then the number of
        // elements that follow.
        Bytes& Header(uint16_t number, uint16_t count) { return Put(number).Put(count); }
        Bytes& Floats(std::initializer_list<float> values)
        {
            for (float v : values)
                Put(v);
            return *this;
        }
        Bytes& Zeros(size_t count)
        {
            data.insert(data.end(), count, 0);
            return *this;
        }
        // Ends one value section. The buffer list ends differently, with a 32-bit 0xFFFFFFFF.
        Bytes& End() { return Header(0xFFFF, 0); }
    };

    std::vector<uint8_t> Prepared(const dynamic_array<uint8_t>& out, size_t from = 0)
    {
        return std::vector<uint8_t>(out.begin() + from, out.end());
    }

    // What the full form is expected to write for a 4x4 matrix that no source holds.
    const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TEST(GpuProgramParametersPrepare, ArraysFoundInPartAndValuesFoundNowhere)
{
    GpuProgramParameters p;
    p.AddVectorParam("_PrepScalar", 0, 0, kShaderValueFloat, 1, -1, -1, nullptr);
    p.AddVectorParam("_PrepArray", 16, 3, kShaderValueFloat, 4, -1, -1, nullptr);
    p.AddMatrixParam("_PrepMatrix", 64, 0, kShaderValueFloat, 4, 4, -1, -1, nullptr);
    p.AddBufferParam("_PrepBuffer", 0, nullptr, -1, -1);
    p.MakeReady();
    PropertySheet sheet(kMemShader);
    sheet.SetFloat(PropertyNameToID("_PrepScalar"), 2.5f);
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The sheet holds two vectors where the program reads three, which is where the two forms
    // differ.
    sheet.SetArrayProperty(PropertyNameToID("_PrepArray"), kPropertyKindVector, two, 2);

    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.push_back(0xAB); // what the caller wrote before stays
    p.PrepareValues(&sheet, nullptr, out);
    Bytes full;
    // The full form keeps the program's length: the header says 3, the sheet supplies two
    // elements, and the third is 16 zero bytes.
    full.Put(uint8_t(0xAB)).Header(0, 1).Floats({2.5f}).Header(1, 3).Floats({1, 2, 3, 4, 5, 6, 7, 8}).Zeros(16).Header(2, 1);
    for (float v : kIdentity)
        full.Put(v);
    // After the section terminator come a texture count of 0, the buffer as number 0 with handle 0
    // although nothing holds it, the buffer terminator and a sampler count of 0.
    full.End().Put(uint32_t(0)).Put(uint32_t(0)).Put(uint32_t(0)).Put(uint32_t(0xFFFFFFFF)).Put(uint32_t(0));
    EXPECT_EQ(full.data, Prepared(out));
    // One is subtracted for the caller's leading byte. The output is 152 bytes against a prepared
    // size of 164; the gap of 12 is the single buffer, sized at 20 and written as 8.
    EXPECT_LE(out.size() - 1, size_t(p.GetPreparedSize())) << "the prepared size bounds what the full form writes";

    dynamic_array<uint8_t> fromSheet(kMemTempAlloc);
    p.PrepareValuesFromSheet(&sheet, fromSheet);
    Bytes only;
    // Here the array header carries the sheet's length, 2, and the matrix and the buffer are
    // missing altogether instead of being filled with defaults.
    only.Header(0, 1).Floats({2.5f}).Header(1, 2).Floats({1, 2, 3, 4, 5, 6, 7, 8}).End().Put(uint32_t(0)).Put(uint32_t(0xFFFFFFFF)).Put(uint32_t(0));
    EXPECT_EQ(only.data, Prepared(fromSheet));
    // A sheet without names holds nothing.
    fromSheet.clear();
    p.PrepareValuesFromSheet(nullptr, fromSheet);
    // A null sheet is accepted and gives the bare frame of 16 bytes, so a reader still finds every
    // terminator and count.
    EXPECT_EQ(Bytes().End().Put(uint32_t(0)).Put(uint32_t(0xFFFFFFFF)).Put(uint32_t(0)).data, Prepared(fromSheet));
}

TEST(GpuProgramParametersPrepare, ConstantBufferKindsTexturesBuffersAndSamplers)
{
    GpuProgramParameters p;
    p.GetConstantBuffers().resize(2);
    p.GetConstantBuffers()[0].kind = 1;
    p.GetConstantBuffers()[1].kind = 2;
    p.AddVectorParam("_PrepInstanced", 0, 0, kShaderValueFloat, 4, 0, -1, nullptr);
    p.AddVectorParam("_PrepPerDraw", 0, 0, kShaderValueFloat, 4, 1, -1, nullptr);
    p.AddTextureParam("_PrepTex", 3, 7, 0, 2, nullptr);
    p.AddTextureParam("_PrepMissingTex", 4, 8, 0, 2, nullptr);
    p.AddBufferParam("_PrepMissing", 0, nullptr, -1, -1);
    p.AddBufferParam("_PrepFound", 1, nullptr, -1, -1);
    p.GetSamplers().push_back(GpuProgramParameters::SamplerParameter{5, 0x1234});
    p.MakeReady();
    PropertySheet sheet(kMemShader);
    const float v[4] = {9, 8, 7, 6};
    sheet.SetVector(PropertyNameToID("_PrepInstanced"), v);
    sheet.SetVector(PropertyNameToID("_PrepPerDraw"), v);
    sheet.SetBuffer(PropertyNameToID("_PrepFound"), 66);
    const int entry = sheet.FindOrAddArrayEntry(PropertyNameToID("_PrepTex"), kPropertyKindTexture, 1, 0);
    TextureSlot slot;
    slot.textureID = 21;
    slot.dimension = 2;
    std::memcpy(sheet.GetValueAt(entry), &slot, sizeof(slot));

    dynamic_array<uint8_t> out(kMemTempAlloc);
    p.PrepareValues(&sheet, nullptr, out);
    const uint32_t defaultID = GetBuiltinDefaultTextureID(2);
    Bytes full;
    // Three terminators in a row: the loose section, the instancing buffer and the per-draw
    // buffer. The full form writes no values for kinds 1 and 2, even though the sheet holds both
    // vectors.
    full.End().End().End().Put(uint32_t(2));
    // A texture record is 16 bytes: unit, sampler index, the multisampled byte padded with three
    // zeros to four bytes, and the texture id.
    full.Put(uint32_t(3)).Put(uint32_t(7)).Put(uint8_t(0)).Zeros(3).Put(int32_t(21));
    // The missing texture still gets a record, holding the default for the dimension it was
    // declared with.
    full.Put(uint32_t(4)).Put(uint32_t(8)).Put(uint8_t(0)).Zeros(3).Put(int32_t(defaultID));
    full.Put(uint32_t(0)).Put(uint32_t(0)).Put(uint32_t(1)).Put(uint32_t(66)).Put(uint32_t(0xFFFFFFFF));
    full.Put(uint32_t(1)).Put(int32_t(5)).Put(uint32_t(0x1234));
    EXPECT_EQ(full.data, Prepared(out));

    dynamic_array<uint8_t> fromSheet(kMemTempAlloc);
    p.PrepareValuesFromSheet(&sheet, fromSheet);
    Bytes only;
    // The sheet-only form does write the instancing buffer's value, but it leaves the per-draw
    // buffer empty as the full form does.
    only.End().Header(0, 1).Floats({9, 8, 7, 6}).End().End().Put(uint32_t(1));
    only.Put(uint32_t(3)).Put(uint32_t(7)).Put(uint8_t(0)).Zeros(3).Put(int32_t(21));
    // The buffer keeps its number 1 although it is now the first one written. The sampler count is
    // 0 despite the sampler added above, because this form writes none.
    only.Put(uint32_t(1)).Put(uint32_t(66)).Put(uint32_t(0xFFFFFFFF)).Put(uint32_t(0));
    EXPECT_EQ(only.data, Prepared(fromSheet));
}

TEST(GpuProgramParametersPrepare, PatchesRecordWhatDidNotComeFromTheMaterial)
{
    GpuProgramParameters p;
    p.AddVectorParam("_PatchLocal", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    p.AddVectorParam("_PatchGlobal", 16, 2, kShaderValueFloat, 4, -1, -1, nullptr);
    p.AddVectorParam("_Time", 48, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    p.AddTextureParam("_PatchTex", 0, 1, 0, 2, nullptr);
    p.AddBufferParam("_PatchBuffer", 0, nullptr, -1, -1);
    p.MakeReady();
    PropertySheet local(kMemShader), global(kMemShader);
    const float v[4] = {1, 1, 1, 1};
    local.SetVector(PropertyNameToID("_PatchLocal"), v);
    global.SetVector(PropertyNameToID("_PatchGlobal"), v);

    dynamic_array<uint8_t> out(kMemTempAlloc);
    // Patch offsets count from the start of out, not from where this call begins to append. With
    // these 8 bytes, a 4-byte header and the base 1000, the data of the first value would be
    // recorded at 8 + 4 + 1000 = 1012.
    out.resize_initialized(8, 0);
    ValuePatchList patches;
    bool usedDefault = false;
    p.PrepareValues(&local, &global, out, 1000, &patches, &usedDefault);
    ASSERT_EQ(2u, patches.vectorPatches.size());
    // All three vectors have equal sort keys, so the test accepts the two patches in either order.
    const bool globalFirst = patches.vectorPatches[0].name == PropertyNameToID("_PatchGlobal");
    const ValuePatch& fromGlobal = patches.vectorPatches[globalFirst ? 0 : 1];
    const ValuePatch& builtin = patches.vectorPatches[globalFirst ? 1 : 0];
    EXPECT_EQ(PropertyNameToID("_PatchGlobal"), fromGlobal.name);
    EXPECT_EQ(PropertyNameToID("_Time"), builtin.name);
    // Just past the value's header, which names the value's position in the sorted list.
    uint16_t header[2];
    std::memcpy(header, out.data() + (fromGlobal.offset - 1000 - 4), 4);
    ASSERT_LT(header[0], p.GetValues().size());
    EXPECT_EQ(PropertyNameToID("_PatchGlobal"), p.GetValues()[header[0]].nameId);
    EXPECT_EQ(2, header[1]);
    // Available is how many elements the global sheet holds, count how many the program reads, so
    // a consumer knows how far it can overwrite.
    EXPECT_EQ(1, fromGlobal.available);
    EXPECT_EQ(2, fromGlobal.count);
    // The meaning of location depends on the source: for a global value it is the offset taken
    // from the sheet's description word, for a built-in value the index in the device's block.
    EXPECT_EQ(int32_t(global.GetDescriptionAt(global.FindEntry(PropertyNameToID("_PatchGlobal"), kPropertyKindVector)) & PropertySheet::kOffsetMask), fromGlobal.location);
    EXPECT_EQ(kShaderVecTime, builtin.location);
    // Elements are totalled, not patches: two for the array from the global sheet and one for
    // _Time. The local vector adds nothing.
    EXPECT_EQ(3, patches.vectorElementTotal);
    EXPECT_TRUE(patches.floatPatches.empty());
    EXPECT_TRUE(patches.matrixPatches.empty());
    // The texture fell to its default: no patch, the flag set; the buffer found nowhere is patched.
    EXPECT_TRUE(patches.texturePatches.empty());
    EXPECT_TRUE(usedDefault);
    ASSERT_EQ(1u, patches.bufferPatches.size());
    EXPECT_EQ(1, patches.bufferPatchCount);
    uint32_t number, handle;
    // A buffer patch points at the handle, so the buffer's number lies in the four bytes before
    // it.
    std::memcpy(&number, out.data() + (patches.bufferPatches[0].offset - 1000 - 4), 4);
    std::memcpy(&handle, out.data() + (patches.bufferPatches[0].offset - 1000), 4);
    EXPECT_EQ(0u, number);
    EXPECT_EQ(0u, handle);

    // A global texture is patched at its binding; without a patch list the flag stays false.
    const int entry = global.FindOrAddArrayEntry(PropertyNameToID("_PatchTex"), kPropertyKindTexture, 1, 0);
    TextureSlot slot;
    slot.textureID = 5;
    slot.dimension = 2;
    std::memcpy(global.GetValueAt(entry), &slot, sizeof(slot));
    ValuePatchList second;
    out.clear();
    p.PrepareValues(&local, &global, out, 0, &second, &usedDefault);
    ASSERT_EQ(1u, second.texturePatches.size());
    EXPECT_FALSE(usedDefault);
    const ValuePatch& texture = second.texturePatches[0];
    EXPECT_EQ(PropertyNameToID("_PatchTex"), texture.name);
    EXPECT_EQ(0, texture.extra);
    EXPECT_EQ(1, texture.sampler);
    int32_t boundID;
    // A texture patch points at the start of its 16-byte record, unlike value and buffer patches,
    // so the id is found 12 bytes further on.
    std::memcpy(&boundID, out.data() + texture.offset + 12, 4);
    EXPECT_EQ(5, boundID);
    global.Clear(false);
    // Set to true beforehand so that the false expected below must have been written by the call
    // and cannot be left over from the previous one.
    usedDefault = true;
    out.clear();
    p.PrepareValues(&local, &global, out, 0, nullptr, &usedDefault);
    EXPECT_FALSE(usedDefault) << "only a patch list records the default's use";
}

TEST(GpuProgramParametersPrepare, ThePreparedSizeCoversWhatTheFullFormWrites)
{
    // The fixed seed makes every run build the same 200 programs, so a failing round can be
    // repeated. Plain remainders are used because the standard fixes the generator's output but
    // not that of its distributions.
    std::mt19937 random(20261217u);
    // The sheet outlives the rounds, so later programs also meet arrays stored by earlier ones,
    // often under a name they now read with another shape or length.
    PropertySheet sheet(kMemShader);
    const float values[64] = {};
    for (int round = 0; round < 200; ++round)
    {
        GpuProgramParameters p;
        const int buffers = int(random() % 3);
        p.GetConstantBuffers().resize(size_t(buffers));
        for (int b = 0; b < buffers; ++b)
            p.GetConstantBuffers()[size_t(b)].kind = int32_t(random() % 3);
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "_Random" + std::to_string(random() % 20);
            const int arraySize = int(random() % 4);
            // Yields -1 up to buffers - 1. With no constant buffers the remainder is 0, so the
            // value is loose and no index can miss the list.
            const int buffer = int(random() % (buffers + 1)) - 1;
            switch (random() % 5)
            {
                case 0: p.AddVectorParam(name.c_str(), 0, arraySize, kShaderValueFloat, 1, buffer, -1, nullptr); break;
                case 1: p.AddVectorParam(name.c_str(), 0, arraySize, kShaderValueFloat, uint8_t(2 + random() % 3), buffer, -1, nullptr); break;
                case 2: p.AddMatrixParam(name.c_str(), 0, arraySize, kShaderValueFloat, 4, 4, buffer, -1, nullptr); break;
                case 3: p.AddTextureParam(name.c_str(), i, i, 0, int32_t(1 + random() % 3), nullptr); break;
                default: p.AddBufferParam(name.c_str(), i, nullptr, -1, -1); break;
            }
            // Some names hold longer arrays in the sheet than the program reads.
            if (random() % 2)
                sheet.SetArrayProperty(PropertyNameToID(name.c_str()), kPropertyKindVector, values, 1 + int(random() % 4));
        }
        p.MakeReady();
        dynamic_array<uint8_t> out(kMemTempAlloc);
        // A patch list is passed so that the bound is also checked with recording switched on.
        ValuePatchList patches;
        p.PrepareValues(&sheet, nullptr, out, 0, &patches, nullptr);
        // Only the full form is bounded: the sheet-only form also writes instancing buffers.
        ASSERT_LE(out.size(), size_t(p.GetPreparedSize())) << "round " << round;
    }
}

// Building a program's parameter description: value sorting and counts, the prepared size, the
// built-in matrix slots with their earlier locations, struct members and the pass's name set.
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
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
    EXPECT_EQ(16, empty.GetPreparedSize());

    GpuProgramParameters p;
    p.AddVectorParam("_A", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    p.AddVectorParam("_B", 16, 0, kShaderValueFloat, 1, -1, -1, nullptr);
    p.AddMatrixParam("_M", 32, 0, kShaderValueFloat, 4, 4, -1, -1, nullptr);
    p.AddVectorParam("_C", 96, 0, kShaderValueFloat, 2, -1, -1, nullptr);
    p.MakeReady();
    EXPECT_EQ("_B _C _A _M", Names(p.GetValues()));
    EXPECT_EQ(1, p.GetScalarCount());
    EXPECT_EQ(2, p.GetVectorCount());
    EXPECT_EQ(1, p.GetMatrixCount());
    // Loose part 120 bytes, then the empty texture, buffer and sampler terms.
    EXPECT_EQ(120 + 4 + 4 + 4, p.GetPreparedSize());

    // A one-row matrix sorts right after the four-component vectors and counts as a matrix.
    GpuProgramParameters rowMatrix;
    rowMatrix.AddMatrixParam("_Row", 0, 0, kShaderValueFloat, 1, 4, -1, -1, nullptr);
    rowMatrix.AddVectorParam("_V4", 0, 3, kShaderValueFloat, 4, -1, -1, nullptr);
    rowMatrix.AddVectorParam("_V3", 0, 0, kShaderValueFloat, 3, -1, -1, nullptr);
    rowMatrix.AddTextureParam("_MainTex", 0, 0, 0, 2, nullptr);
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
    p.GetConstantBuffers().resize(2);
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("MaterialBuffer");
    p.GetConstantBuffers()[0].size = 64;
    p.GetConstantBuffers()[1].kind = 2;
    p.GetConstantBuffers()[0].structs.resize(1);
    p.AddVectorParam("_Tint", 0, 0, kShaderValueFloat, 4, 0, -1, nullptr);
    p.AddVectorParam("_Scale", 16, 0, kShaderValueFloat, 1, 0, -1, nullptr);
    p.AddVectorParam("position", 32, 8, kShaderValueFloat, 4, 0, 0, nullptr);
    p.AddMatrixParam("transform", 48, 2, kShaderValueFloat, 4, 4, 0, 0, nullptr);
    p.AddVectorParam("_PerDraw", 0, 0, kShaderValueFloat, 4, 1, -1, nullptr);
    p.MakeReady();
    const GpuProgramParameters::ConstantBuffer& buffer = p.GetConstantBuffers()[0];
    EXPECT_EQ("_Scale _Tint", Names(buffer.values));
    EXPECT_EQ(1, buffer.scalarCount);
    EXPECT_EQ(1, buffer.vectorCount);
    ASSERT_EQ(2u, buffer.structs[0].members.size());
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
    EXPECT_TRUE(p.GetValues().empty());
    EXPECT_TRUE(names.CopyIds().empty());
    p.AddMatrixParam("_World2Object", 8, 0, kShaderValueFloat, 3, 4, -1, -1, &names);
    EXPECT_EQ(8, p.GetBuiltinMatrix(kBuiltinMatrixSlotWorldToObject).index);
    EXPECT_EQ(3, p.GetBuiltinMatrix(kBuiltinMatrixSlotWorldToObject).rows);
    EXPECT_TRUE(p.GetValues().empty());

    // "kavri_MatrixV" is a slot and a value; its tagged id stays out of the name set.
    p.AddMatrixParamWithFlags("kavri_MatrixV", 3, 0, kShaderValueFloat, 4, 4, -1, -1, 3, &names);
    EXPECT_EQ(3, p.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixV).index);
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
    p.AddVectorParam("_Time", 0, 0, kShaderValueFloat, 4, -1, -1, &names);
    p.AddBufferParam("<noninit>", 0, &names, -1, -1);
    dynamic_array<int32_t> ids = names.CopyIds();
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(-1, ids[0]);
    EXPECT_EQ(b < a ? b : a, ids[1]);
    EXPECT_EQ(b < a ? a : b, ids[2]);

    // Several building threads share one set.
    ShaderPropertyNameSet shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 200; ++i)
                shared.Insert((i * 7 + t) % 150);
        });
    for (std::thread& thread : threads)
        thread.join();
    dynamic_array<int32_t> all = shared.CopyIds();
    ASSERT_EQ(150u, all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(int32_t(i), all[i]);
}

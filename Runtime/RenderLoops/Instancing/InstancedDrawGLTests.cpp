// Instanced draws on the OpenGL core device (llvmpipe, 64 x 64): 300 instances of one quad mesh,
// each with its own transform and colour from the per-instance uniform block, in batches of the
// block's 128 instances, against a golden image.
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderLoops/Instancing/InstancedDraw.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kInstances = kColumns * kRows;

// The fragment stage of both instanced shaders.
#define KAVRI_TEST_COLOR_FRAGMENT \
    "#ifdef FRAGMENT\n" \
    "#version 150\n" \
    "in vec4 vs_COLOR0;\n" \
    "out vec4 SV_Target0;\n" \
    "void main() { SV_Target0 = vs_COLOR0; }\n" \
    "#endif\n"

// The instance's matrix (four columns) and colour, indexed by the GL instance id, in two arrays
// of 128 instances: the declared sizes hold.
constexpr const char* kInstancedArraysSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "layout(std140) uniform KavriInstancingData { vec4 hlslcc_mtx4x4kavri_ObjectToWorldArray[512]; vec4 _Color[128]; };\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    int m = gl_InstanceID * 4;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_ObjectToWorldArray[m] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorldArray[m + 1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorldArray[m + 2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorldArray[m + 3] * in_POSITION0.w;\n"
    "    vs_COLOR0 = _Color[gl_InstanceID];\n"
    "}\n"
    "#endif\n" KAVRI_TEST_COLOR_FRAGMENT;

// The same values as one array of two-element records, sized per draw: the device makes the
// program again with the draw's array size.
constexpr const char* kInstancedRecordsSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "#ifndef KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE\n"
    "#define KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE 2\n"
    "#endif\n"
    "in vec4 in_POSITION0;\n"
    "struct InstanceRecord { vec4 hlslcc_mtx4x4kavri_ObjectToWorldArray[4]; vec4 _Color; };\n"
    "layout(std140) uniform KavriInstancingData { InstanceRecord KavriInstances[KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    InstanceRecord r = KavriInstances[gl_InstanceID];\n"
    "    gl_Position = r.hlslcc_mtx4x4kavri_ObjectToWorldArray[0] * in_POSITION0.x + r.hlslcc_mtx4x4kavri_ObjectToWorldArray[1] * in_POSITION0.y +\n"
    "        r.hlslcc_mtx4x4kavri_ObjectToWorldArray[2] * in_POSITION0.z + r.hlslcc_mtx4x4kavri_ObjectToWorldArray[3] * in_POSITION0.w;\n"
    "    vs_COLOR0 = r._Color;\n"
    "}\n"
    "#endif\n" KAVRI_TEST_COLOR_FRAGMENT;

// Instance i sits in column i % 20, row i / 20: a 2-pixel square at the lower left of a 3-pixel
// cell, its edges on pixel boundaries (clip coordinate p / 32 - 1), so the GPU covers whole pixels.
int CellX(int i) { return 2 + 3 * (i % kColumns); }
int CellY(int i) { return 10 + 3 * (i / kColumns); }

ColorRGBA32 InstanceColor(int i)
{
    const int column = i % kColumns, row = i / kColumns;
    return ColorRGBA32(uint8_t(40 + column * 11), uint8_t(30 + row * 15), uint8_t((i * 53) % 256), 255);
}

class InstancedDrawGL : public LlvmpipeProgramTest
{
protected:
    void TearDown() override
    {
        if (mesh != nullptr)
            mesh->ReleaseGpuBuffers();
        mesh.reset();
        LlvmpipeProgramTest::TearDown();
        UpdateInstancingSupport();
        DestroyDeferredObjectsAtFrameEnd();
    }

    // The square -1..1 in two triangles, clockwise on screen like the engine's front faces.
    void MakeQuad()
    {
        mesh = std::make_unique<Mesh>(kMemBaseObject);
        const Vector3f positions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(1, false);
        ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, true, 0));
        mesh->CreateMesh();
    }

    void FillBlock(PropertySheet& block)
    {
        std::vector<Matrix4x4f> matrices(kInstances, Matrix4x4f::identity);
        std::vector<Vector4f> colors(kInstances);
        for (int i = 0; i < kInstances; ++i)
        {
            Matrix4x4f& m = matrices[size_t(i)];
            m.m_Data[0] = 1.0f / 32.0f;
            m.m_Data[5] = 1.0f / 32.0f;
            m.m_Data[12] = float(CellX(i) + 1) / 32.0f - 1.0f;
            m.m_Data[13] = float(CellY(i) + 1) / 32.0f - 1.0f;
            const ColorRGBA32 c = InstanceColor(i);
            colors[size_t(i)] = Vector4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        }
        block.SetArrayProperty(GetInstancedBuiltinArrayID(kInstancedObjectToWorld), kPropertyKindMatrix, matrices.data(), kInstances);
        block.SetArrayProperty(PropertyNameToID("_Color"), kPropertyKindVector, colors.data(), kInstances);
    }

    const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[size_t(y * 64 + x) * 4]; }

    std::unique_ptr<Mesh> mesh;
};
}

// Both shapes of the per-instance block give the same picture: fixed arrays in batches of 128,
// and records sized per draw (80 bytes each, counted from the colour at 64 within the 64 KiB
// buffer limit: 818 a draw, so one draw).
TEST_F(InstancedDrawGL, ThreeHundredInstancesGiveTheGoldenImage)
{
    InstallAsCurrentDevice();
    UpdateInstancingSupport();
    ASSERT_NE(0u, GetInstancingSupportFlags() & kInstancingSupported);
    MakeQuad();
    MeshBuffers buffers = {};
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 1u << kShaderChannelVertex, nullptr, false));
    DrawBuffersRange range = {};
    ASSERT_TRUE(GetSubMeshDrawRange(mesh->GetSharedData(), 0, false, range));
    PropertySheet block(kMemTest);
    FillBlock(block);

    struct Case
    {
        const char* source;
        bool perDrawSizing;
        uint32_t maxInstances;
        int drawCalls;
    };
    const Case cases[] = {
        {kInstancedArraysSource, false, 128, 3},
        {kInstancedRecordsSource, true, 818, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.perDrawSizing ? "records sized per draw" : "fixed arrays");
        GLSLProgramCreateInfo info;
        GLSLProgramGLES* program = Create(c.source, info);
        ASSERT_TRUE(program->IsSupported());
        const GpuProgramParameters* descriptions[1] = {&program->GetParameters()};
        InstancingLayout layout;
        InstancingLayout::Build(layout, descriptions, 1);
        ASSERT_TRUE(layout.IsInstanced());
        EXPECT_EQ(c.perDrawSizing, layout.HasPerDrawSizing());
        EXPECT_EQ(c.maxInstances, layout.GetMaxInstances());

        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float background[4] = {0.1f, 0.1f, 0.15f, 1};
        device->Clear(kGfxClearAll, background, 1.0f, 0);
        SetProgram(program, nullptr, nullptr);
        device->ResetFrameStats();
        device->BeginFrameStats();
        DrawMeshInstancedWithLayout(*device, layout, block, buffers, range, 1u << kShaderChannelVertex);
        const int drawCalls = device->GetFrameStats().drawCalls;
        device->EndFrameStats();
        std::vector<uint8_t> pixels(64 * 64 * 4);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        device->EndFrame();

        EXPECT_EQ(c.drawCalls, drawCalls);
        // Sized per draw, the program is made again for 320 instances (300 rounded up to 32).
        EXPECT_EQ(c.perDrawSizing ? 2 : 1, int(program->GetVariantCount()));
        EXPECT_EQ("", CompareWithGoldenImage("instanced-draw-300", pixels, 64, 64));
        // The first instance of each batch of 128 and the last one, each in its own colour at its
        // own place; the gap between two squares keeps the background.
        for (int i : {0, 128, 256, 299})
        {
            const ColorRGBA32 color = InstanceColor(i);
            const uint8_t* p = At(pixels, CellX(i) + 1, CellY(i) + 1);
            EXPECT_NEAR(color.r, p[0], 1) << i;
            EXPECT_NEAR(color.g, p[1], 1) << i;
            EXPECT_NEAR(color.b, p[2], 1) << i;
        }
        EXPECT_NEAR(26, At(pixels, CellX(0) + 2, CellY(0))[0], 1);
    }
}

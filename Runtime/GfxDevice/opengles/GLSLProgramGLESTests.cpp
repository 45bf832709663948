// GLSL programs on a real (llvmpipe) context: creation, attribute locations, reflection of the
// cross-compiler's names, uniform values sent only when changed, instanced variants, and a
// triangle drawn through the device and read back.
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/QuadMeshSceneTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/GLTestContext.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Most tests below share this source. Its output is the vertex colour multiplied by _Tint, and the
// pixel values they expect follow from that product.
const char* const kTriangleSource = kTintedVertexColorSource;

// Counts the uniform and barrier calls that reach GL (the entries forward to the driver's).
struct CallCounter
{
    // Everything the replacement entries touch is static because a GL entry is a plain function
    // pointer: a lambda converts to one only without captures, so it cannot reach a particular
    // CallCounter. One counter may therefore be alive at a time. A second would save the first
    // one's lambda as the driver's entry, and that lambda would then call itself without end.
    static inline int uniforms = 0;
    static inline int barriers = 0;
    static inline PFNGLUNIFORM4FVPROC uniform4fv = nullptr;
    static inline PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv = nullptr;
    static inline PFNGLMEMORYBARRIERPROC memoryBarrier = nullptr;

    // Counting starts at zero with each new object, so a test creates its counter after the setup
    // calls it does not want counted. The api must outlive the counter, which writes to it again
    // on destruction.
    explicit CallCounter(CallLayerGLES& api) : m_Api(api)
    {
        uniforms = barriers = 0;
        // The driver's entries are saved before they are replaced below, since the lambdas forward
        // through these saved pointers.
        uniform4fv = api.gl.glUniform4fv;
        uniformMatrix4fv = api.gl.glUniformMatrix4fv;
        memoryBarrier = api.gl.glMemoryBarrier;
        // Just float vectors and 4x4 float matrices are counted. An array sent in one call adds
        // one, whatever its length c, and values sent through other entries, such as integer
        // uniforms, do not show up in the count.
        api.gl.glUniform4fv = [](GLint l, GLsizei c, const GLfloat* v) { ++uniforms; uniform4fv(l, c, v); };
        api.gl.glUniformMatrix4fv = [](GLint l, GLsizei c, GLboolean t, const GLfloat* v) { ++uniforms; uniformMatrix4fv(l, c, t, v); };
        api.gl.glMemoryBarrier = [](GLbitfield b) { ++barriers; memoryBarrier(b); };
    }
    // Puts the driver's entries back at the end of the scope, also when an ASSERT returns early
    // from the test.
    ~CallCounter()
    {
        m_Api.gl.glUniform4fv = uniform4fv;
        m_Api.gl.glUniformMatrix4fv = uniformMatrix4fv;
        m_Api.gl.glMemoryBarrier = memoryBarrier;
    }
    CallLayerGLES& m_Api;
};

// The inverse of PropertyNameToID: wraps a bare id in a FastPropertyName to get its text, for
// messages and for asking GL about a reflected name.
const char* NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name.GetName();
}

struct Pixel
{
    int r, g, b, a;
};

class GLSLPrograms : public LlvmpipeProgramTest
{
protected:
    // A triangle over the screen's lower-left part once scaled by half: the centre is inside,
    // the corner (2, 2) outside. It winds clockwise on screen, as the engine's front faces do.
    void DrawTriangle()
    {
        // The buffer and its declaration are built by the first draw and reused by later ones. A
        // test that uses triangle or declaration directly has to call DrawTriangle first.
        if (triangle == nullptr)
        {
            // A vertex is three floats of position and four of colour, 28 bytes. With the half
            // scale of BeginScene the corners land at (-0.5, -0.5), (-0.5, 1.5) and (1.5, -0.5),
            // so in a 64 pixel viewport the left and bottom edges lie at pixel 16. A program that
            // ignores the world matrix covers the whole viewport instead.
            const float vertices[3][7] = {{-1, -1, 0, 1, 0.5f, 0.25f, 1}, {-1, 3, 0, 1, 0.5f, 0.25f, 1}, {3, -1, 0, 1, 0.5f, 0.25f, 1}};
            triangle = CreateBuffer(vertices, sizeof(vertices), kGLBufferFlagVertex, 28);
            VertexChannelLayout layout = {};
            // Position fills bytes 0 to 11 of a vertex and colour starts at byte 12. These offsets
            // and the stride of 28 must change together with the vertex array above.
            layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
            layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatFloat, 4};
            declaration = device->GetVertexDeclaration(&layout);
        }
        const VertexStreamSource stream = {triangle, 28};
        DrawBuffersRange range = {};
        range.vertexCount = 3;
        // There is no index buffer, so the range is described by its vertex count alone. The mask
        // names the two channels the declaration supplies.
        device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    }
    // Reads a single pixel. The buffer starts as zeros, so a read that fails without writing
    // anything gives transparent black on top of the failed expectation.
    Pixel Read(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(device->ReadPixels(RectInt{x, y, 1, 1}, rgba, 4));
        return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // Opens a frame on a 64 by 64 viewport, cleared to opaque black and depth 1. It leaves the
    // frame open: reads are made inside it, and a test that wants EndFrame calls it itself.
    void BeginScene()
    {
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        Matrix4x4f half = Matrix4x4f::identity;
        // Elements 0 and 5 are the x and y scale on the diagonal. A test with vertices already in
        // clip space sets the identity matrix after BeginScene to undo this.
        half.m_Data[0] = half.m_Data[5] = 0.5f;
        device->SetWorldMatrix(half);
    }

    GfxBuffer* triangle = nullptr;
    VertexDeclaration* declaration = nullptr;
};

// One step of tolerance per channel absorbs rounding: 0.5 becomes 127.5 of 255 and may be stored
// as 127 or 128.
void ExpectPixel(const Pixel& expected, const Pixel& actual)
{
    EXPECT_NEAR(expected.r, actual.r, 1);
    EXPECT_NEAR(expected.g, actual.g, 1);
    EXPECT_NEAR(expected.b, actual.b, 1);
    EXPECT_NEAR(expected.a, actual.a, 1);
}

TEST_F(GLSLPrograms, TriangleIsDrawnWithTheProgramAndReadBack)
{
    GLSLProgramCreateInfo info;
    info.shaderName = "Test/Triangle";
    GLSLProgramGLES* program = Create(kTriangleSource, info);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(kGpuProgramKindGLSL, program->GetImplementation());
    // Creation writes the mask back into info. The value 5 has bits 0 and 2 set, one for each of
    // the source's two inputs, with a gap between them, while the attribute locations checked next
    // are 0 and 1 without a gap.
    EXPECT_EQ(5u, info.channelMask);
    // The table's order, dense, as GL reports it back.
    EXPECT_EQ(0, device->GetApi().gl.glGetAttribLocation(program->GetGLProgram(), "in_POSITION0"));
    EXPECT_EQ(1, device->GetApi().gl.glGetAttribLocation(program->GetGLProgram(), "in_COLOR0"));
    EXPECT_TRUE(program->HasStage(kGLSLStageVertex) && program->HasStage(kGLSLStageFragment));
    EXPECT_FALSE(program->HasStage(kGLSLStageGeometry));

    BeginScene();
    const float tint[4] = {1, 1, 0.5f, 1};
    // The tint halves blue, so the result shows that the uniform arrived: the vertex colour (1,
    // 0.5, 0.25) times (1, 1, 0.5) is (1, 0.5, 0.125), or about (255, 128, 32).
    SetProgram(program, "_Tint", tint);
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    DrawTriangle();
    ExpectPixel(Pixel{255, 128, 32, 255}, Read(32, 32));
    // The corner keeps the clear colour, which shows that the world matrix was applied. Unscaled,
    // the triangle would cover this pixel too.
    ExpectPixel(Pixel{0, 0, 0, 255}, Read(2, 2));
    // Both reads come before the frame is ended and presented, as the contents of a back buffer
    // are in general undefined after a swap.
    device->EndFrame();
    device->PresentFrame();
}

TEST_F(GLSLPrograms, CreationGoesThroughTheCommonPathByKind)
{
    // The global devices are swapped for the fixture's one during the test and put back at the
    // end, so code that asks for the current device finds the one under test.
    GfxDevice* savedThread = GetGfxDevice();
    GfxDevice* savedBackend = GetBackendGfxDevice();
    SetThreadGfxDevice(device);
    SetBackendGfxDevice(device);
    const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    // The cases below read the first listed kind, so the list must have at least one.
    ASSERT_GT(gl.gpuProgramKindCount, 0);
    dynamic_array<uint8_t> code(kMemTempAlloc);
    // The code is copied without a terminating zero, so creation has to go by the array's size.
    // The resize leaves the bytes unset and the copy fills every one of them.
    code.resize_uninitialized(std::strlen(kTriangleSource));
    std::memcpy(code.data(), kTriangleSource, code.size());
    const EngineString name("Test/Created");
    struct Case
    {
        int32_t kind;
        bool glsl;
    };
    // A listed OpenGL kind gets the GLSL program; a Vulkan kind, an unlisted OpenGL kind and an
    // unknown kind get a program that draws nothing.
    const int32_t unlisted = gl.gpuProgramKinds[0] == kShaderGpuProgramGLES ? kShaderGpuProgramGLCore32 : kShaderGpuProgramGLES;
    // The first case is the one kind expected to give a GLSL program. The kind 99 has no meaning
    // to the device and accounts for the message searched for after the loop.
    const Case cases[] = {{gl.gpuProgramKinds[0], true}, {kShaderGpuProgramSPIRV, false}, {unlisted, false}, {99, false}};
    LogTestCapture capture;
    capture.passThrough = false;
    for (const Case& c : cases)
    {
        // Creation fills in this data, so each case starts from a fresh one and cannot pass on
        // what an earlier case left. The name is handed over by pointer and outlives the loop.
        GpuProgramCreationData data;
        data.shaderName = &name;
        GpuProgram* program = device->CreateGpuProgram(c.kind, code, data);
        ASSERT_NE(nullptr, program) << c.kind;
        programs.push_back(program);
        EXPECT_EQ(c.glsl, program->GetImplementation() == kGpuProgramKindGLSL) << c.kind;
        // A program that draws nothing still counts as supported, so support alone does not tell
        // it from a real one. The implementation kind does.
        EXPECT_TRUE(program->IsSupported()) << c.kind;
        // The mask is 5 for the two inputs of the source. It reads -1 where no GLSL program was
        // made and nothing was reflected.
        EXPECT_EQ(c.glsl ? 5 : -1, data.inputChannelMask) << c.kind;
        if (c.glsl)
        {
            // The variant gets a copy of what was reflected; the program keeps its own set, since
            // the creation data lives only for the call.
            ASSERT_NE(nullptr, data.reflectedParameters);
            EXPECT_GE(FindValue(*data.reflectedParameters, "_Tint"), 0);
            // The cast is valid because this branch is entered for the GLSL case, whose
            // implementation kind was compared just above.
            const GpuProgramParameters& own = static_cast<GLSLProgramGLES*>(program)->GetParameters();
            EXPECT_NE(&data.parameters, &own);
            // Equal prepared sizes show that the copy describes the same values as the program's
            // own set, though the two are separate objects.
            EXPECT_EQ(own.GetPreparedSize(), data.reflectedParameters->GetPreparedSize());
        }
    }
    std::string listened;
    for (const std::string& text : capture.ListenedTexts())
        listened += text + "\n";
    EXPECT_NE(std::string::npos, listened.find("shader program type is unrecognised")) << listened;
    SetThreadGfxDevice(savedThread);
    SetBackendGfxDevice(savedBackend);
}

TEST_F(GLSLPrograms, GoldenQuadMeshIsDrawnThroughItsTriangulatedCopy)
{
    // MakeMesh and ReleaseGpuBuffers are given no device, so they can reach one only through the
    // globals. Both globals must point at the fixture's device for as long as the mesh holds GPU
    // buffers.
    GfxDevice* savedThread = GetGfxDevice();
    GfxDevice* savedBackend = GetBackendGfxDevice();
    SetThreadGfxDevice(device);
    SetBackendGfxDevice(device);
    {
        // Two quads, clockwise on screen: a gradient over the left half, a flat square on the
        // right; core GL has no quads, so the draw takes the triangle lists the upload appended.
        Mesh mesh(kMemBaseObject);
        // A failed ASSERT inside a helper returns from that helper alone. This wrapper ends the
        // test as well, before a half-built mesh is drawn.
        ASSERT_NO_FATAL_FAILURE(quad_mesh_scene::MakeMesh(mesh));
        GLSLProgramCreateInfo info;
        GLSLProgramGLES* program = Create(kTriangleSource, info);
        ASSERT_TRUE(program->IsSupported());
        BeginScene();
        // BeginScene has just set the half scale. The mesh is to fill the screen as laid out, so
        // the identity matrix replaces it.
        device->SetWorldMatrix(Matrix4x4f::identity);
        // A white tint leaves the vertex colours unchanged, and the pixels can be compared with
        // the mesh's own colours.
        const float white[4] = {1, 1, 1, 1};
        SetProgram(program, "_Tint", white);
        quad_mesh_scene::DrawMesh(*device, mesh);
        // Room for the whole 64 by 64 viewport at four bytes a pixel, 16384 bytes. The size is
        // passed along with the pointer, so the two must agree.
        std::vector<uint8_t> pixels(64 * 64 * 4);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        quad_mesh_scene::CheckPixels(pixels, 1);
        device->EndFrame();
        // The GPU buffers are released while this device is still the current one, ahead of the
        // restore below.
        mesh.ReleaseGpuBuffers();
    }
    SetThreadGfxDevice(savedThread);
    SetBackendGfxDevice(savedBackend);
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
}

TEST_F(GLSLPrograms, OnlyChangedValuesReachGL)
{
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kTriangleSource, info);
    ASSERT_TRUE(program->IsSupported());
    BeginScene();
    // Created after the program and the scene setup, so that what they send is left out of the
    // counts.
    CallCounter counter(device->GetApi());
    const float tint[4] = {1, 1, 1, 1};
    SetProgram(program, "_Tint", tint);
    DrawTriangle();
    // The tint and the world matrix.
    EXPECT_EQ(2, CallCounter::uniforms);
    // Resetting the static count starts a new measurement while the replaced entries stay in
    // place.
    CallCounter::uniforms = 0;
    DrawTriangle();
    EXPECT_EQ(0, CallCounter::uniforms) << "a second identical draw sends nothing";
    // This goes through the whole path of setting a program and its values again. What suppresses
    // the upload is the comparison of values, not the absence of a call.
    SetProgram(program, "_Tint", tint);
    DrawTriangle();
    EXPECT_EQ(0, CallCounter::uniforms) << "an equal value is no change";
    const float red[4] = {1, 0, 0, 1};
    SetProgram(program, "_Tint", red);
    DrawTriangle();
    // The tint alone is sent: the world matrix has not changed since the first draw, so the count
    // is 1 and not 2.
    EXPECT_EQ(1, CallCounter::uniforms);
    // The vertex colour (1, 0.5, 0.25) times the red tint leaves (1, 0, 0). The value sent last is
    // thus the one GL drew with, which the count alone would not show.
    ExpectPixel(Pixel{255, 0, 0, 255}, Read(32, 32));
    // No random-write work was pending: no barrier.
    EXPECT_EQ(0, CallCounter::barriers);
}

TEST_F(GLSLPrograms, ReflectionReadsTheCrossCompilerNames)
{
    // Every uniform here is used in main, because GL reports active uniforms only and a compiler
    // may drop the others. Arrays are read at their last element, as in _Bones[7] of 8, since GL
    // may report an array as no longer than its highest used index plus one.
    const char* source =
        "#ifdef VERTEX\n#version 330\n"
        "in vec4 in_POSITION0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
        "uniform vec4 hlslcc_mtx4x4_Bones[8];\n"
        "uniform vec4 hlslcc_mtx4x3_Skew[3];\n"
        "uniform vec4 hlslcc_mtx5x4_Broken[4];\n"
        "layout(std140) uniform KavriInstancingProps { vec4 _InstanceColor; float _Scales[3]; };\n"
        "struct Light { vec4 color; vec4 direction; };\n"
        "layout(std140) uniform LightBlock { vec4 _Ambient; Light _Lights[2]; };\n"
        "void main() { gl_Position = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4_Bones[7] + hlslcc_mtx4x3_Skew[2]\n"
        "    + hlslcc_mtx5x4_Broken[3] + _InstanceColor * _Scales[2] + _Ambient + _Lights[1].color + _Lights[0].direction; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n#version 330\n"
        "uniform sampler2D _MainTex;\n"
        "uniform sampler2DShadow hlslcc_zcmp_ShadowMapTexture;\n"
        "uniform samplerCube _Cube;\n"
        "uniform ivec3 _Counts;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texture(_Cube, vec3(1.0)) + texture(_MainTex, vec2(0.5)) * texture(hlslcc_zcmp_ShadowMapTexture, vec3(0.5))\n"
        "    + vec4(_Counts, 1); }\n"
        "#endif\n";
    // The capture must exist before the program is created, as the complaint about the 5x4 matrix
    // is made during reflection.
    LogTestCapture capture;
    capture.passThrough = false;
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported()) << capture.AllPrinted();
    const GpuProgramParameters& p = program->GetParameters();
    // The bad matrix name costs that one uniform. The program as a whole is still supported.
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("GLSL: Invalid matrix dimensions in shader!"));

    // The object matrix takes its built-in slot, as a vectorized matrix.
    EXPECT_GE(p.GetBuiltinMatrix(0).index, 0);
    EXPECT_EQ(2, p.GetBuiltinMatrix(0).flag);
    const int32_t bones = FindValue(p, "_Bones");
    ASSERT_GE(bones, 0);
    // The source declares eight vec4 and a 4x4 matrix takes four of them, so this is an array of 8
    // / 4 = 2 matrices.
    EXPECT_EQ(2, p.GetValues()[size_t(bones)].arraySize);
    EXPECT_EQ(3, p.GetValues()[size_t(bones)].flags);
    const int32_t skew = FindValue(p, "_Skew");
    ASSERT_GE(skew, 0);
    // The digits in the name give the shape: 4x3 is four rows and three columns, stored as one
    // vec4 per column. Three vec4 make exactly one matrix, which is recorded with an array size of
    // 0, meaning no array, and not as an array of 1.
    EXPECT_EQ(4, p.GetValues()[size_t(skew)].rows);
    EXPECT_EQ(3, p.GetValues()[size_t(skew)].columns);
    EXPECT_EQ(0, p.GetValues()[size_t(skew)].arraySize);
    // The refused uniform must be missing under its short name and under its full name, so it was
    // not kept as a plain vec4 array either.
    EXPECT_EQ(-1, FindValue(p, "_Broken"));
    EXPECT_EQ(-1, FindValue(p, "hlslcc_mtx5x4_Broken"));
    const int32_t counts = FindValue(p, "_Counts");
    ASSERT_GE(counts, 0);
    EXPECT_EQ(kShaderValueInt, p.GetValues()[size_t(counts)].type);
    EXPECT_EQ(3, p.GetValues()[size_t(counts)].columns);

    // Blocks, in GL's order, bound to their own indices; the instancing prefix flags one.
    const std::vector<GpuProgramParameters::ConstantBuffer>& blocks = p.GetConstantBuffers();
    // The uniforms declared outside any block do not form a third entry here. They are found in
    // the program's own value list, as above.
    ASSERT_EQ(2u, blocks.size());
    // GL chooses the order of the blocks, so they are found by name and not by position.
    const GpuProgramParameters::ConstantBuffer* instancing = nullptr;
    const GpuProgramParameters::ConstantBuffer* lights = nullptr;
    for (const GpuProgramParameters::ConstantBuffer& b : blocks)
    {
        if (b.nameId == PropertyNameToID("KavriInstancingProps"))
            instancing = &b;
        if (b.nameId == PropertyNameToID("LightBlock"))
            lights = &b;
    }
    ASSERT_TRUE(instancing != nullptr && lights != nullptr);
    EXPECT_EQ(1, instancing->kind);
    EXPECT_EQ(0, lights->kind);
    // Under std140 the vec4 takes bytes 0 to 15, and each element of the float array is padded to
    // 16 bytes. That gives 16 + 3 * 16 = 64, where tightly packed floats would give 28.
    EXPECT_EQ(64, instancing->size);
    ASSERT_EQ(2u, instancing->values.size());
    // The struct array: members relative to its base, its element size and length.
    ASSERT_EQ(1u, lights->structs.size());
    const GpuProgramParameters::StructParameter& light = lights->structs[0];
    EXPECT_EQ(PropertyNameToID("_Lights"), light.nameId);
    // The array starts after the 16 bytes of _Ambient. One Light is two vec4, 32 bytes, and there
    // are two of them. With members kept relative to the base, _Lights[1].direction lies at 16 +
    // 32 + 16 = 64.
    EXPECT_EQ(16, light.index);
    EXPECT_EQ(32, light.structSize);
    EXPECT_EQ(2, light.arraySize);
    ASSERT_EQ(2u, light.members.size());
    for (const GpuProgramParameters::StructMember& member : light.members)
        EXPECT_EQ(member.nameId == PropertyNameToID("color") ? 0 : 16, member.index);

    // Samplers get units 0, 1, 2 in GL's order; the comparison prefix is dropped.
    const std::vector<GpuProgramParameters::TextureParameter>& textures = p.GetTextures();
    ASSERT_EQ(3u, textures.size());
    std::vector<int> units;
    for (const GpuProgramParameters::TextureParameter& t : textures)
    {
        // Collected in list order, so the final comparison proves both that the units have no gaps
        // and that they rise along the list.
        units.push_back(t.index);
        // No texture unit is negative. If the lookup fails, GL leaves the variable alone and the
        // comparison with the recorded unit fails.
        GLint unit = -1;
        // Asks GL itself which unit the sampler holds, as the recorded index would be useless if
        // it had not been sent. GL knows the shadow map by its prefixed name, so the dropped
        // prefix has to be put back for this one lookup.
        device->GetApi().gl.glGetUniformiv(program->GetGLProgram(),
            device->GetApi().gl.glGetUniformLocation(program->GetGLProgram(),
                t.nameId == PropertyNameToID("_ShadowMapTexture") ? "hlslcc_zcmp_ShadowMapTexture" : NameOf(t.nameId)),
            &unit);
        EXPECT_EQ(t.index, unit) << NameOf(t.nameId);
        if (t.nameId == PropertyNameToID("_Cube"))
        {
            // The cube sampler is recorded with its own dimension value, so it can be told from
            // the two flat samplers.
            EXPECT_EQ(4, t.dimension);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2}), units);
}

TEST_F(GLSLPrograms, ImagesAndStorageBlocksTakeTheirDeclaredBindings)
{
    // The source asks for GLSL 4.30 and would not compile on a lesser context, so the test is
    // skipped there and not failed.
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "the context has no image load/store and storage buffers";
    // The counter is tied to its buffer by name: _Data_counter belongs to _Data. Image, block and
    // counter use three different bindings, so a mix-up among them shows in the expectations.
    const char* source =
        "#ifdef VERTEX\n#version 430\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 430\n"
        "layout(binding = 3, rgba8) uniform writeonly image2D _Output;\n"
        "layout(std430, binding = 2) buffer _Data { uint values[]; };\n"
        "layout(binding = 1, offset = 0) uniform atomic_uint _Data_counter;\n"
        "out vec4 SV_Target0;\n"
        "void main() { imageStore(_Output, ivec2(0), vec4(1)); values[0] = atomicCounterIncrement(_Data_counter); SV_Target0 = vec4(1); }\n"
        "#endif\n";
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& p = program->GetParameters();
    // The image is listed among the UAVs and keeps the binding 3 written in its layout. It is not
    // given the next free number, as samplers are.
    ASSERT_EQ(1u, p.GetUAVs().size());
    EXPECT_EQ(PropertyNameToID("_Output"), p.GetUAVs()[0].nameId);
    EXPECT_EQ(3, p.GetUAVs()[0].index);
    // Rows 0 and 1 have no block; row 2 is the block with its counter.
    const dynamic_array<GpuProgramParameters::BufferParameter>& buffers = p.GetBuffers();
    // The list is indexed by binding, so its length is the highest binding plus one, here 2 + 1.
    ASSERT_EQ(3u, buffers.size());
    EXPECT_EQ(PropertyNameToID("_Data"), buffers[2].nameId);
    EXPECT_EQ(2, buffers[2].index);
    // The two words hold the counter's binding, 1, and its offset, 0. A row without a counter has
    // -1 in the first word, since 0 would be a valid binding.
    EXPECT_EQ(1, buffers[2].deviceWords[0]);
    EXPECT_EQ(0, buffers[2].deviceWords[1]);
    EXPECT_EQ(-1, buffers[0].deviceWords[0]);
}

TEST_F(GLSLPrograms, InstancedVariantsAreMadeOnDemandAndKeptSorted)
{
    // The macro has a fallback of 1, so the text compiles as it stands, and an instanced variant
    // is the same text with a larger value defined in front. Reading the last element of _Offsets
    // keeps the array active at its full length.
    const char* source =
        "#ifdef VERTEX\n#version 150\n"
        "#ifndef KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE\n#define KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE 1\n#endif\n"
        "in vec4 in_POSITION0;\nuniform vec4 _Offsets[KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE];\nuniform vec4 _Tint;\n"
        "void main() { gl_Position = in_POSITION0 + _Offsets[KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE - 1] + _Tint; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 150\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(1); }\n#endif\n";
    GLSLProgramCreateInfo info;
    info.flags = kGLSLCreateKeepUniformIndexTable;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    // The stage texts have to survive creation, because a variant is compiled from them when its
    // size is first asked for.
    EXPECT_TRUE(program->HasStoredStageTexts());
    // The result says whether the current variant changed, not whether one was compiled. Sizes 4
    // and 2 are new, going back to 4 compiles nothing but is still a change, and asking for 4
    // again is none.
    EXPECT_TRUE(program->SelectInstancingVariant(4));
    EXPECT_TRUE(program->SelectInstancingVariant(2));
    EXPECT_TRUE(program->SelectInstancingVariant(4));
    EXPECT_FALSE(program->SelectInstancingVariant(4));
    // The base program and the sizes 2 and 4. The repeated requests for 4 have added nothing.
    ASSERT_EQ(3u, program->GetVariantCount());
    EXPECT_EQ(0, program->GetVariant(0).arraySize);
    // Size 2 comes before size 4 although it was made later: a new variant is inserted by its
    // array size. The base program, with size 0, stays first.
    EXPECT_EQ(2, program->GetVariant(1).arraySize);
    EXPECT_EQ(4, program->GetVariant(2).arraySize);
    // The variant's uniforms were found by name in its own program.
    const int32_t tint = FindValue(program->GetParameters(), "_Tint");
    ASSERT_GE(tint, 0);
    const GLSLProgramVariant& four = program->GetVariant(2);
    // The locations of a variant run parallel to the parameters' value list, so one index serves
    // both. The locations themselves may differ from variant to variant, as each is a separately
    // linked GL program.
    EXPECT_EQ(device->GetApi().gl.glGetUniformLocation(four.program, "_Tint"), four.uniformLocations[size_t(tint)]);
    // Each variant is sent the values changed since it was last applied.
    CallCounter counter(device->GetApi());
    const float value[4] = {1, 2, 3, 4};
    SetProgram(program, "_Tint", value);
    ApplyGLSLProgram(device->GetApi(), *program, device->GetProgramStamp(), 4);
    const int toFour = CallCounter::uniforms;
    EXPECT_GE(toFour, 1);
    CallCounter::uniforms = 0;
    ApplyGLSLProgram(device->GetApi(), *program, device->GetProgramStamp(), 4);
    // Applying the same variant again finds that it already holds the current values and sends
    // none.
    EXPECT_EQ(0, CallCounter::uniforms);
    ApplyGLSLProgram(device->GetApi(), *program, device->GetProgramStamp(), 2);
    // GL keeps uniform values per program object, so what was sent to size 4 has not reached size
    // 2. The switch costs the same number of calls as the first apply, although no value has
    // changed in between.
    EXPECT_EQ(toFour, CallCounter::uniforms) << "the second variant still needs the values";
}

TEST_F(GLSLPrograms, FailuresLeaveTheProgramUnsupported)
{
    LogTestCapture capture;
    capture.passThrough = false;
    GLSLProgramCreateInfo info;
    info.shaderName = "Test/Broken";
    // The vertex stage calls a function that does not exist. The fragment stage is valid, so one
    // bad stage is enough to fail the whole program.
    GLSLProgramGLES* broken = Create("#ifdef VERTEX\n#version 150\nvoid main() { undefined(); }\n#endif\n#ifdef FRAGMENT\n#version 150\nvoid main() {}\n#endif\n", info);
    EXPECT_FALSE(broken->IsSupported());
    // A program that failed to compile keeps no variant, in contrast to the texture case below,
    // which keeps one.
    EXPECT_EQ(0u, broken->GetVariantCount());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Note: Creation of internal variant of shader 'Test/Broken' failed.\n"));
    // The driver's compile log reaches the console, naming what it could not compile.
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("undefined")) << capture.AllPrinted();

    // More textures than units: created, but not supported.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the limit is lowered just around the
    // creation, which is when it is compared with the program's two samplers.
    const int32_t units = caps.maxTexUnits;
    caps.maxTexUnits = 1;
    GLSLProgramCreateInfo many;
    GLSLProgramGLES* textured = Create(
        "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 150\nuniform sampler2D _A; uniform sampler2D _B;\nout vec4 o;\nvoid main() { o = texture(_A, vec2(0)) + texture(_B, vec2(0)); }\n#endif\n",
        many);
    caps.maxTexUnits = units;
    EXPECT_FALSE(textured->IsSupported());
    // The GL program exists and is kept. It is merely marked as unsupported, so callers must ask
    // IsSupported and not infer the answer from the variant count.
    EXPECT_EQ(1u, textured->GetVariantCount());
    // No shader name was set in this creation info, which is why the message shows the
    // placeholder.
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Warning: Shader '<unknown>' exceeds the number of texture image units, marking as unsupported.\n"));

    // An empty source is a supported program without a GL program.
    GLSLProgramCreateInfo empty;
    GLSLProgramGLES* nothing = Create("", empty);
    EXPECT_TRUE(nothing->IsSupported());
    EXPECT_EQ(0u, nothing->GetVariantCount());
}

TEST_F(GLSLPrograms, GeometryInputGivesTheTopologyAndMismatchesAreLoggedOnce)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireGeometry))
        GTEST_SKIP() << "no geometry shaders";
    const char* source =
        "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef GEOMETRY\n#version 150\nlayout(lines) in;\nlayout(line_strip, max_vertices = 2) out;\n"
        "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); gl_Position = gl_in[1].gl_Position; EmitVertex(); }\n#endif\n"
        "#ifdef FRAGMENT\n#version 150\nout vec4 o;\nvoid main() { o = vec4(1); }\n#endif\n";
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->HasStage(kGLSLStageGeometry));
    // The value 3 stands for lines, from the layout(lines) of the geometry stage. DrawTriangle
    // leaves its range at topology 0, triangles, and so provokes the mismatch below.
    EXPECT_EQ(3, program->GetGeometryInputTopology());
    BeginScene();
    SetProgram(program, nullptr, nullptr);
    LogTestCapture capture;
    capture.passThrough = false;
    // Two identical draws are needed to tell a message logged once from one logged at every draw.
    DrawTriangle();
    DrawTriangle();
    size_t reports = 0;
    // The comparison adds 1 for each entry that holds the message, so the sum is the number of
    // reports and not just whether there was one.
    for (const auto& entry : capture.listened)
        reports += entry.text.find("The given primitive topology does not match with the topology expected by the geometry shader") != std::string::npos;
    EXPECT_EQ(1u, reports);
    // The draws were still issued (GL reports the mismatch as an invalid operation).
    while (device->GetApi().gl.glGetError() != GL_NO_ERROR) {}
}

TEST_F(GLSLPrograms, ValuesArePackedForTheCacheAndForBlocks)
{
    // The parameters are filled in by hand, without a GL program, so the test decides exactly
    // which value sits in which block.
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_Counts", 3, 0, kShaderValueInt, 3, -1, -1, nullptr);
    parameters.AddVectorParam("_Color", 4, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    GpuProgramParameters::ConstantBuffer block;
    block.nameId = PropertyNameToID("TestWeights");
    block.size = 64;
    block.bindIndex = 2;
    // The block is added before _Weights, whose sixth argument, 0, is the block's position in this
    // list. The two vectors above pass -1 there and stay outside any block.
    parameters.GetConstantBuffers().push_back(std::move(block));
    parameters.AddVectorParam("_Weights", 0, 3, kShaderValueFloat, 1, 0, -1, nullptr);
    parameters.MakeReady();
    // Positions are looked up by name after MakeReady and not taken from the order of the calls
    // above.
    const int32_t counts = FindValue(parameters, "_Counts");
    const int32_t color = FindValue(parameters, "_Color");
    ASSERT_TRUE(counts >= 0 && color >= 0);
    GLSLUniformCache cache;
    cache.Build(parameters);
    // Passing no data makes the entry for this name and size without filling it, so the contents
    // checked below can come only from applying the parameters.
    device->UpdateConstantBuffer(PropertyNameToID("TestWeights"), 64, nullptr, 0);
    ConstantBufferSetGLES& buffers = device->GetConstantBuffers();
    const int32_t entry = buffers.Find(PropertyNameToID("TestWeights"), 64);
    ASSERT_GE(entry, 0);

    PropertySheet sheet(kMemTest);
    // The sheet holds floats, and an int parameter truncates them toward zero: 1.7 becomes 1 and
    // -1.7 becomes -1, where rounding would give 2 and -2. The 9 lies beyond the three columns and
    // is not part of the parameter.
    const float countValues[4] = {1.7f, -1.7f, 2.0f, 9.0f};
    const float colorValues[4] = {0.5f, 0.25f, 1, 1};
    const float weights[3] = {1, 2, 3};
    sheet.SetVector(PropertyNameToID("_Counts"), countValues);
    sheet.SetVector(PropertyNameToID("_Color"), colorValues);
    sheet.SetArrayProperty(PropertyNameToID("_Weights"), kPropertyKindFloat, weights, 3);
    dynamic_array<uint8_t> prepared(kMemTest);
    parameters.PrepareValues(&sheet, nullptr, prepared);
    // GetPreparedSize is an upper limit for the bytes PrepareValues may write, so a caller can
    // reserve that much beforehand.
    ASSERT_LE(prepared.size(), size_t(parameters.GetPreparedSize()));
    const GLSLUniformTarget target{device->GetApi(), buffers};
    EXPECT_TRUE(ApplyGPUProgramParameters(target, cache, 7, parameters, prepared.data(), prepared.size(), true));
    // The cache stores values in 4-byte units whatever their type, so an int parameter's units are
    // reinterpreted and not converted from float.
    const int32_t* ints = reinterpret_cast<const int32_t*>(cache.GetUnits(size_t(counts)));
    EXPECT_EQ(1, ints[0]);
    EXPECT_EQ(-1, ints[1]);
    EXPECT_EQ(2, ints[2]);
    EXPECT_EQ(7u, cache.GetEntry(size_t(color)).stamp);
    // A scalar array in a block takes 16 bytes per element; the block is bound to its index.
    const ConstantBufferGLES& shadow = buffers.GetBuffer(entry);
    // Three elements take 48 of the block's 64 bytes. The comparison includes the padding, so a
    // tightly packed 1, 2, 3 would fail at the second float.
    const float expected[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, shadow.shadow, sizeof(expected)));
    // The binding is the block's bindIndex of 2, not its position 0 in the parameter list.
    EXPECT_EQ(2, shadow.binding);
    // Applying changes the copy in memory and marks it. The mark tells a later step that the GL
    // buffer is out of date.
    EXPECT_TRUE(shadow.dirty);
    // The same values again change no stamp.
    EXPECT_TRUE(ApplyGPUProgramParameters(target, cache, 8, parameters, prepared.data(), prepared.size(), true));
    // A stamp records when a value last changed, not when it was last applied. The second call
    // passes 8, yet the 7 stays, and that lets a reader with an older stamp tell which values it
    // still lacks.
    EXPECT_EQ(7u, cache.GetEntry(size_t(color)).stamp);
}

TEST_F(GLSLPrograms, PreparedValuesThatDoNotFitTheParametersAreRefusedWithAnError)
{
    GpuProgramParameters parameters;
    // One vector and one buffer are the smallest set that puts bytes into both the value section
    // and the buffer section.
    parameters.AddVectorParam("_Color", 4, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    parameters.AddBufferParam("_Data", 1, nullptr, -1, -1);
    parameters.MakeReady();
    PropertySheet sheet(kMemTest);
    const float color[4] = {0.5f, 0.25f, 1, 1};
    sheet.SetVector(PropertyNameToID("_Color"), color);
    dynamic_array<uint8_t> prepared(kMemTest);
    parameters.PrepareValues(&sheet, nullptr, prepared);
    const size_t whole = prepared.size();
    const GLSLUniformTarget target{device->GetApi(), device->GetConstantBuffers()};

    // Applies the bytes to a new cache and returns the stamp of the first value with the number of
    // errors logged. A fresh entry has stamp 0, so a returned 5 means the vector was taken over
    // before any refusal, and 0 means it was not. The size is separate from the array, so a cut
    // needs no shorter copy.
    const auto apply = [&](const dynamic_array<uint8_t>& bytes, size_t size, uint32_t stamp, bool& fits) {
        GLSLUniformCache cache;
        cache.Build(parameters);
        LogTestCapture capture;
        capture.passThrough = false;
        fits = ApplyGPUProgramParameters(target, cache, stamp, parameters, bytes.data(), size, false);
        size_t errors = 0;
        for (const auto& entry : capture.listened)
            errors += entry.text.find("the prepared values of a program do not fit its parameters") != std::string::npos;
        return std::make_pair(cache.GetEntry(0).stamp, errors);
    };
    bool fits = false;
    // The untouched bytes set the baseline: the value is taken, nothing is logged, and the
    // refusals below are due to the damage alone.
    EXPECT_EQ(std::make_pair(5u, size_t(0)), apply(prepared, whole, 5, fits));
    EXPECT_TRUE(fits);

    struct Case
    {
        const char* what;
        // Bytes the call is told about. Of 10 bytes, 4 are the header and 6 are left for a vector
        // of 16, so nothing is applied. At 24 the vector and the end header are whole and the
        // texture count is missing. At 32 only half of the 8-byte buffer pair, which starts at 28,
        // remains.
        size_t size;
        size_t patchAt;
        // Written over four bytes at patchAt. The counts become larger than what follows them,
        // such as 1000 textures, and the buffer number 7 lies past a list of one.
        uint32_t patch;
        // The stamp expected on the vector. Sections are read in order and a refusal undoes
        // nothing, so damage after the vector leaves it applied with 5, while damage in its header
        // or bytes leaves 0.
        uint32_t stamp;
    };
    // Layout: header (4), vec4 (16), end header (4), texture count (4), buffer pair (8), buffer
    // end (4), sampler count (4).
    const Case cases[] = {
        {"cut inside the first value", 10, 0, 0, 0},
        {"cut before the texture section", 24, 0, 0, 5},
        {"cut inside the buffer pairs", 32, 0, 0, 5},
        {"cut before the sampler count", whole - 4, 0, 0, 5},
        {"a parameter number past the list", whole, 0, 0x00010003u, 0},
        {"a texture count past the end", whole, 24, 1000, 5},
        {"a buffer number past the list", whole, 28, 7, 5},
        {"a sampler count past the end", whole, whole - 4, 2, 5},
    };
    for (const Case& c : cases)
    {
        // Each case patches its own copy, so damage does not carry over into the next.
        dynamic_array<uint8_t> bytes(prepared);
        // Both fields are zero for the cases that just shorten the data. The check needs both,
        // because one case patches the header at offset 0.
        if (c.patchAt != 0 || c.patch != 0)
            std::memcpy(bytes.data() + c.patchAt, &c.patch, 4);
        EXPECT_EQ(std::make_pair(c.stamp, size_t(1)), apply(bytes, c.size, 5, fits)) << c.what;
        EXPECT_FALSE(fits) << c.what;
    }
    // The offsets in the table depend on this layout of 44 bytes. If the format gains or loses a
    // field, this line fails and points at the table.
    ASSERT_EQ(whole, size_t(4 + 16 + 4 + 4 + 8 + 4 + 4));
}

TEST_F(GLSLPrograms, PreparedBufferPairsBindTheBufferMadeWithTheHandle)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no storage buffers";
    // The colour is multiplied by zero, so it is named as an input but does not move the vertex.
    // The position is used without the world matrix, and the triangle covers the whole viewport.
    const char* source =
        "#ifdef VERTEX\n#version 430\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nvoid main() { gl_Position = in_POSITION0 + in_COLOR0 * 0.0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 430\nlayout(std430, binding = 3) readonly buffer Levels { uint levels[]; };\nout vec4 o;\n"
        "void main() { o = vec4(float(levels[0]) / 255.0, float(levels[1]) / 255.0, 0.0, 1.0); }\n#endif\n";
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    const uint32_t handle = 0x5151;
    const uint32_t levels[4] = {255, 128, 0, 0};
    GfxBufferDesc desc = {};
    desc.size = sizeof(levels);
    desc.target = 0x4;
    desc.stride = 4;
    // The handle travels in the flags of the description, and the device registers the new buffer
    // under that number.
    desc.flags = handle;
    GfxBuffer* buffer = device->CreateBuffer(desc, levels, 0);
    EXPECT_EQ(buffer, device->FindBufferByHandle(handle));
    PropertySheet sheet(kMemTest);
    // The sheet stores the number and not the pointer. The device turns it back into a buffer when
    // the prepared values are applied.
    sheet.SetBuffer(PropertyNameToID("Levels"), handle);
    BeginScene();
    SetProgram(program, &sheet);
    DrawTriangle();
    // The shader divides the first two levels by 255, so 255 and 128 come back as the same byte
    // values. A missing or wrong buffer would not give this pair.
    ExpectPixel(Pixel{255, 128, 0, 255}, Read(16, 16));
    device->EndFrame();
    // This buffer is deleted here and so is not added to the fixture's list of buffers.
    device->DeleteBuffer(buffer);
    EXPECT_EQ(nullptr, device->FindBufferByHandle(handle)) << "a deleted buffer leaves the handle map";
}

TEST_F(GLSLPrograms, DispatchWritesAStorageBufferThatIsReadBackAfterOneBarrier)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders";
    // One group has four invocations, and each changes the element with its own index, so no two
    // of them touch the same value.
    const char* source =
        "#version 430\nlayout(local_size_x = 4) in;\nlayout(std430, binding = 0) buffer Data { uint values[]; };\n"
        "void main() { values[gl_GlobalInvocationID.x] = values[gl_GlobalInvocationID.x] * 2u + 1u; }\n";
    ComputeProgramHandle kernel = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), int32_t(std::strlen(source)));
    ASSERT_TRUE(kernel.IsValid());
    const uint32_t initial[4] = {0, 0, 0, 0};
    GfxBuffer* buffer = CreateComputeBuffer(*device, initial, 4);
    buffers.push_back(buffer);
    const uint32_t input[4] = {1, 2, 3, 4};
    // The buffer was created with zeros and is filled separately. If this upload were lost, the
    // shader would produce 1, 1, 1, 1 in place of 3, 5, 7, 9.
    device->SetComputeBufferData(buffer, input, 16, 0);
    CallCounter counter(device->GetApi());
    device->BindStorageBuffer(buffer, 0, true, true);
    device->DispatchComputeProgram(kernel, 1, 1, 1);
    // Binding and dispatching may issue barriers of their own, so the expectations below count
    // from here.
    const int beforeRead = CallCounter::barriers;
    uint32_t output[4] = {};
    device->GetComputeBufferData(buffer, output, 16, 0);
    EXPECT_EQ(beforeRead + 1, CallCounter::barriers) << "the read waits for the dispatch's writes";
    // Each value is doubled and increased by one, so 1, 2, 3, 4 become 3, 5, 7, 9. Without the
    // dispatch the input would come back unchanged.
    EXPECT_EQ((std::vector<uint32_t>{3, 5, 7, 9}), std::vector<uint32_t>(output, output + 4));
    device->GetComputeBufferData(buffer, output, 16, 0);
    // The first read has settled the pending writes. A barrier is tied to earlier writes and not
    // to reading as such.
    EXPECT_EQ(beforeRead + 1, CallCounter::barriers) << "nothing was written since";
    device->DestroyComputeProgram(kernel);
    // Destroying a program also clears the caller's handle, so it cannot be mistaken for a live
    // one.
    EXPECT_FALSE(kernel.IsValid());

    LogTestCapture capture;
    capture.passThrough = false;
    const char* broken = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { nothing(); }\n";
    // A kernel that does not compile gives an invalid handle, so callers test the handle before
    // dispatching.
    EXPECT_FALSE(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken), int32_t(std::strlen(broken))).IsValid());
}

TEST_F(GLSLPrograms, DrawsWritingARandomWriteBufferIssueBarriersOnlyBeforeDependentUses)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no storage buffers";
    const char* source =
        "#ifdef VERTEX\n#version 430\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nvoid main() { gl_Position = in_POSITION0 + in_COLOR0 * 0.0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 430\nlayout(std430, binding = 1) buffer Marks { uint marks[]; };\nout vec4 o;\n"
        "void main() { marks[0] = 7u; o = vec4(1); }\n#endif\n";
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    const uint32_t zero[4] = {};
    GfxBuffer* marks = CreateComputeBuffer(*device, zero, 4);
    buffers.push_back(marks);
    BeginScene();
    SetProgram(program, nullptr, nullptr);
    // The index 1 is the binding written in the fragment shader. The target stays set across draws
    // until the targets are cleared.
    device->SetRandomWriteTargetBuffer(1, marks);
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    LogTestCapture capture;
    // Index 8 is refused with a message. The target set at index 1 remains, as the draws below
    // still write to it.
    device->SetRandomWriteTargetBuffer(8, marks);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Random write target index out of bounds"));
    // Counting starts once the buffer and the targets are set up, so the first draw is measured
    // from zero.
    CallCounter counter(device->GetApi());
    DrawTriangle();
    EXPECT_EQ(0, CallCounter::barriers) << "nothing was written before the first draw";
    DrawTriangle();
    EXPECT_EQ(1, CallCounter::barriers) << "the second draw uses what the first wrote";
    uint32_t read[4] = {};
    device->GetComputeBufferData(marks, read, 16, 0);
    // The second draw wrote again after its barrier, so reading the buffer needs another one:
    // none, then 1, then 2.
    EXPECT_EQ(2, CallCounter::barriers);
    EXPECT_EQ(7u, read[0]);
    // Targets are device state and would carry over to later draws, so they are removed as soon as
    // the results are read.
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
}

TEST_F(GLSLPrograms, DrawsCountIntoTheCounterOfTheirRandomWriteBuffer)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no storage buffers";
    // Every fragment appends to the random-write buffer through its counter.
    const char* source =
        "#ifdef VERTEX\n#version 430\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nvoid main() { gl_Position = in_POSITION0 + in_COLOR0 * 0.0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 430\nlayout(std430, binding = 1) buffer Marks { uint marks[]; };\n"
        "layout(binding = 0, offset = 0) uniform atomic_uint Marks_counter;\nout vec4 o;\n"
        "void main() { uint slot = atomicCounterIncrement(Marks_counter); if (slot < 4u) marks[slot] = 7u; o = vec4(1); }\n#endif\n";
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    GfxBufferDesc desc = {};
    // Sixteen bytes hold four uints. The shader tests slot < 4u before writing, so later fragments
    // count without storing.
    desc.size = 16;
    desc.target = 0x4 | 0x10;
    desc.stride = 4;
    const uint32_t zero[4] = {};
    GfxBuffer* marks = device->CreateBuffer(desc, zero, 0);
    buffers.push_back(marks);
    GfxBuffer* counts = CreateComputeBuffer(*device, zero, 2);
    buffers.push_back(counts);
    // Storage and counter are separate: the zeros given at creation fill the storage, and the
    // counter gets its start value here.
    device->SetComputeBufferCounterValue(marks, 0);
    BeginScene();
    SetProgram(program, nullptr, nullptr);
    device->SetRandomWriteTargetBuffer(1, marks);
    DrawTriangle();
    // Takes a snapshot of the counter into the first uint of counts. The later copy goes to byte
    // offset 4, the second uint, so both stages can be read at the end with one call.
    device->CopyComputeBufferCount(marks, counts, 0);
    DrawTriangle();
    device->CopyComputeBufferCount(marks, counts, 4);
    uint32_t read[2] = {};
    device->GetComputeBufferData(counts, read, 8, 0);
    EXPECT_GT(read[0], 0u) << "the first draw's fragments";
    // Both draws cover the same pixels, so they add the same amount: if the first leaves N, the
    // second must leave 2N. Setting the random-write target does not reset the counter between
    // draws. N itself is not fixed by the test.
    EXPECT_EQ(2 * read[0], read[1]) << "the second draw counts on from the first";
    uint32_t written[4] = {};
    device->GetComputeBufferData(marks, written, 16, 0);
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 7, 7}), std::vector<uint32_t>(written, written + 4));
    device->ClearRandomWriteTargets();
}

// Skinning on the CPU: the weighted sum of the bones' transforms.
void SkinOnCPU(const Matrix4x4f* bones, const int32_t* indices, const float* weights, const float* in, float* out, bool direction)
{
    // Matrices are stored by column, so row r of column c is element 4 * c + r and the translation
    // sits in 12 to 14. Directions leave the translation out. The output must not overlap the
    // input, as out[r] is cleared while later rows still need the input. Results are not
    // normalised and the weights are used as given.
    for (int r = 0; r < 3; ++r)
    {
        out[r] = 0;
        for (int b = 0; b < 2; ++b)
        {
            const float* m = bones[indices[b]].m_Data;
            // With a translation of (1, 2, 3), the point (1, 0, 0) becomes (2, 2, 3), while the
            // direction (1, 0, 0) stays as it is.
            const float v = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + (direction ? 0.0f : m[12 + r]);
            out[r] += weights[b] * v;
        }
    }
}

TEST_F(GLSLPrograms, TransformFeedbackSkinningMatchesTheCPU)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(nullptr, device->CreateSkinBoneBuffer()) << "the capability query leaves GPU skinning off";
    // A full copy, taken before the first change, from which the altered fields are restored at
    // the end.
    const GraphicsCaps saved = caps;
    caps.hasGPUSkinning = true;

    Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    // Bone 0 only translates, by (1, 2, 3), so it moves positions and must leave normals alone.
    bones[0].m_Data[12] = 1;
    bones[0].m_Data[13] = 2;
    bones[0].m_Data[14] = 3;
    // Bone 1 is a quarter turn about z with a scale of two: (1, 0, 0) goes to (0, 2, 0) and (0, 1,
    // 0) to (-2, 0, 0). It is not symmetric, so swapping rows and columns would flip signs and be
    // noticed.
    bones[1].m_Data[0] = 0;
    bones[1].m_Data[1] = 2;
    bones[1].m_Data[4] = -2;
    bones[1].m_Data[5] = 0;
    bones[1].m_Data[10] = 2;
    const float vertices[4][6] = {{1, 0, 0, 0, 1, 0}, {0, 1, 0, 1, 0, 0}, {1, 1, 1, 0, 0, 1}, {-2, 0.5f, 3, 0, 1, 0}};
    // Two weights followed by two bone indices, 16 bytes, which is the stride given to the skin
    // buffer.
    struct SkinVertex
    {
        float weights[2];
        int32_t indices[2];
    };
    // The rows cover a single bone, an even mix, swapped indices and a zero first weight. In the
    // second, (0, 1, 0) goes to (1, 3, 3) by bone 0 and to (-2, 0, 0) by bone 1, and half of each
    // gives (-0.5, 1.5, 1.5).
    const SkinVertex skin[4] = {{{1, 0}, {0, 1}}, {{0.5f, 0.5f}, {0, 1}}, {{0.25f, 0.75f}, {1, 0}}, {{0, 1}, {0, 1}}};
    GfxBufferDesc desc = {};
    desc.target = kGLBufferFlagVertex;
    desc.size = sizeof(vertices);
    desc.stride = 24;
    GfxBuffer* source = device->CreateBuffer(desc, vertices, 0);
    desc.size = sizeof(skin);
    desc.stride = 16;
    GfxBuffer* skinBuffer = device->CreateBuffer(desc, skin, 0);
    // The destination starts as zeros, so skinning that writes nothing does not match. Later cases
    // overwrite the results of the first.
    const float zeros[24] = {};
    desc.size = sizeof(zeros);
    desc.stride = 24;
    GfxBuffer* destination = device->CreateBuffer(desc, zeros, 0);
    buffers.insert(buffers.end(), {source, skinBuffer, destination});

    struct Case
    {
        // This limit and the next flag decide where the bones are kept. With the context's real
        // limit they fit in a uniform array. Forty components cannot hold eight bones, which need
        // 96 even at twelve floats each, so a uniform buffer is used, or a texture where there are
        // none.
        int32_t uniformComponents;
        bool uniformBuffers;
        int32_t kind;
    };
    const Case cases[] = {{caps.glCaps.maxUniformComponents, true, SkinBoneStorageGLES::kUniformArray},
        {40, true, SkinBoneStorageGLES::kUniformBuffer}, {40, false, SkinBoneStorageGLES::kTexture}};
    for (const Case& c : cases)
    {
        // The capabilities are changed before the bone buffer is made and filled, so that the
        // choice of storage sees the values of this case.
        caps.glCaps.maxUniformComponents = c.uniformComponents;
        caps.glCaps.hasUniformBuffers = c.uniformBuffers;
        void* boneBuffer = device->CreateSkinBoneBuffer();
        ASSERT_NE(nullptr, boneBuffer);
        device->UpdateSkinBonePoses(boneBuffer, bones, 2);
        const SkinBoneBufferGLES& record = *static_cast<SkinBoneBufferGLES*>(boneBuffer);
        // Two poses were given, but the count is rounded up to eight. Programs are built for such
        // rounded sizes, so similar skeletons can share one.
        EXPECT_EQ(8u, record.GetBoneCount());
        ASSERT_NE(nullptr, record.m_Storage);
        EXPECT_EQ(c.kind, record.m_Storage->GetKind());
        LogTestCapture capture;
        capture.passThrough = false;
        // Four vertices with two bones each. The output has the layout of the input: three floats
        // of position, then three of normal.
        device->SkinOnGPU(VertexStreamSource{source, 24}, skinBuffer, boneBuffer, destination, 4, 2, 0x3, true);
        EXPECT_TRUE(capture.listened.empty()) << capture.AllPrinted();
        DataBufferGLES* storage = static_cast<BufferGLES*>(destination)->GetDataBuffer();
        // Maps all 96 bytes, four vertices of six floats, for reading. The pointer is valid until
        // the unmap at the end of this pass.
        const float* out = static_cast<const float*>(device->GetApi().MapBufferRange(storage->buffer, kGLBufferArray, 0, 96, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, out);
        for (int v = 0; v < 4; ++v)
        {
            float position[3];
            float normal[3];
            SkinOnCPU(bones, skin[v].indices, skin[v].weights, vertices[v], position, false);
            // The normal starts three floats into the vertex and is transformed as a direction, so
            // bone 0 leaves it unchanged.
            SkinOnCPU(bones, skin[v].indices, skin[v].weights, vertices[v] + 3, normal, true);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(position[i], out[v * 6 + i], 1e-5f) << "kind " << c.kind << " vertex " << v;
                EXPECT_NEAR(normal[i], out[v * 6 + 3 + i], 1e-5f) << "kind " << c.kind << " vertex " << v;
            }
        }
        // The buffer must be unmapped before the next case, as GL does not let transform feedback
        // write to a buffer mapped in this way.
        device->GetApi().UnmapBuffer(storage->buffer, kGLBufferArray);
        device->DeleteSkinBoneBuffer(boneBuffer);
    }
    // One program for each of the three kinds of bone storage. The vertex layout and bone count
    // are the same in all of them.
    EXPECT_EQ(3u, device->GetSkinning().GetProgramCount());
    // A lost context takes the programs with it; none of its names is deleted in the new one.
    DestroyMasterGraphicsContext();
    ASSERT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(0u, device->GetSkinning().GetProgramCount());
    // Deleting a program name that the new context does not know would raise a GL error, so a
    // clean error state shows that the old names were simply dropped.
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
    // The three changed fields are put back one by one, and the rest of the capabilities stay as
    // they are now.
    caps.glCaps.maxUniformComponents = saved.glCaps.maxUniformComponents;
    caps.glCaps.hasUniformBuffers = saved.glCaps.hasUniformBuffers;
    caps.hasGPUSkinning = saved.hasGPUSkinning;

    // Nine bones round up to sixteen, and the text says so.
    const EngineString text = MakeSkinningVertexText(kGLContextLevelCore45, 16, 0, 4, 0x83);
    EXPECT_NE(EngineString::npos, text.find("const int max_bone_count = 16;\n"));
    EXPECT_NE(EngineString::npos, text.find("layout(location=3) in vec4 in_boneWeights;\nlayout(location=4) in vec4 in_tangent;\n"));
}

TEST_F(GLSLPrograms, ReadPixelsAndScreenshotOfOneFrameAgree)
{
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kTriangleSource, info);
    ASSERT_TRUE(program->IsSupported());
    BeginScene();
    const float tint[4] = {0.2f, 0.6f, 1, 1};
    SetProgram(program, "_Tint", tint);
    DrawTriangle();
    std::vector<uint8_t> read(64 * 64 * 4);
    std::vector<uint8_t> captured(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 64, 64, captured.data()));
    // The comparison is exact, without the usual tolerance: both calls read the same finished
    // pixels, so rounding in the shader affects them alike. A difference would mean another row
    // order, channel order or area.
    EXPECT_TRUE(read == captured);
    // Both hold the triangle and the cleared corner.
    EXPECT_EQ(255, read[(2 * 64 + 2) * 4 + 3]);
    // A pixel starts at (y * 64 + x) * 4 and its channels follow in the order red, green, blue,
    // alpha. For (2, 2) that is byte 520.
    EXPECT_EQ(0, read[(2 * 64 + 2) * 4 + 0]);
    // Green is 0.5 from the vertex times 0.6 from the tint, 0.3 in all, which is 76.5 of 255.
    EXPECT_NEAR(77, read[(32 * 64 + 32) * 4 + 1], 1);
    EXPECT_EQ(2, device->GetDefaultHDRColorFormat());
}

// A driver that reports a wrong name length, and a name whose array index is far out of range.
struct NameTamperer
{
    // Static for the same reason as in CallCounter: the replacement is a plain function pointer
    // and has no object to read from. One of these may be alive at a time.
    static inline PFNGLGETACTIVEUNIFORMPROC original = nullptr;
    static inline std::string target;
    static inline std::string replacement;

    NameTamperer(CallLayerGLES& api, const char* from, const char* to) : m_Api(api)
    {
        original = api.gl.glGetActiveUniform;
        // Both names are set before the entry is replaced, so the first intercepted call already
        // sees them.
        target = from;
        replacement = to;
        // The replacement writes through the length pointer without testing it, so it suits
        // callers that ask for the length.
        api.gl.glGetActiveUniform = [](GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name) {
            // The driver answers first, and its size and type stay as they are. Just the name and
            // the length are falsified.
            original(program, index, size, length, count, type, name);
            // The name must match as a whole. The copy is limited to the caller's buffer and ends
            // in a zero, so the name itself stays a valid string even though the length does not.
            if (target == name)
                std::snprintf(name, size_t(size), "%s", replacement.c_str());
            // Far beyond the buffer: only the bytes inside it may be read.
            *length = size + 4096;
        };
    }
    ~NameTamperer() { m_Api.gl.glGetActiveUniform = original; }
    CallLayerGLES& m_Api;
};

TEST_F(GLSLPrograms, TamperedNamesAreRefusedWithTheirMessage)
{
    const char* source =
        "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\n"
        "struct Item { vec4 a; vec4 b; };\n"
        "layout(std140) uniform Items { Item _Items[2]; vec4 _Plain; };\n"
        "uniform vec4 _Loose;\n"
        "void main() { gl_Position = in_POSITION0 + _Items[0].a + _Items[1].b + _Plain + _Loose; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nout vec4 o;\nvoid main() { o = vec4(1); }\n#endif\n";
    LogTestCapture capture;
    capture.passThrough = false;
    // The plain vector of the block is made to look like a member of the struct array. The index
    // 99999999999 does not fit in 32 bits, so it has to be refused while the number is read and
    // not after it has wrapped to something small.
    NameTamperer tamperer(device->GetApi(), "_Plain", "_Items[99999999999].a");
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(source, info);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("GLSL: array index of struct parameter '_Items[99999999999].a' is out of range. Ignoring."))
        << capture.AllPrinted();
    const GpuProgramParameters& p = program->GetParameters();
    EXPECT_GE(FindValue(p, "_Loose"), 0) << "names are read within the buffer whatever length GL reports";
    ASSERT_EQ(1u, p.GetConstantBuffers().size());
    const GpuProgramParameters::ConstantBuffer& items = p.GetConstantBuffers()[0];
    ASSERT_EQ(1u, items.structs.size());
    // The two real elements still set the length. The refused index has not stretched the array.
    EXPECT_EQ(2, items.structs[0].arraySize);
    EXPECT_TRUE(items.values.empty()) << "the tampered member is left out";
}

TEST_F(GLSLPrograms, DrawStatisticsCountPrimitivesInstancesAndBatches)
{
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kTriangleSource, info);
    ASSERT_TRUE(program->IsSupported());
    BeginScene();
    const float tint[4] = {1, 1, 1, 1};
    SetProgram(program, "_Tint", tint);
    // Builds the shared vertex buffer and declaration used below. It comes before the reset of the
    // statistics, so it is not counted.
    DrawTriangle();
    const uint16_t indices[8] = {0, 1, 2, 0, 2, 1, 0, 0};
    GfxBuffer* indexBuffer = CreateBuffer(indices, sizeof(indices), kGLBufferFlagIndex, 2);
    const VertexStreamSource stream = {triangle, 28};
    DrawBuffersRange ranges[2] = {};
    // Seven indices are given on purpose: triangles take them in threes, so 7 / 3 gives two and
    // the last index is ignored. The instance count is left at 0, which counts as one.
    ranges[0].topology = 0;
    ranges[0].indexCount = 7;
    ranges[0].vertexCount = 3;
    // The value 3 means lines, two indices each, so six indices make three lines, drawn in each of
    // three instances.
    ranges[1].topology = 3;
    ranges[1].indexCount = 6;
    ranges[1].vertexCount = 3;
    ranges[1].instanceCount = 3;
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    device->ResetFrameStats();
    device->BeginFrameStats();
    device->DrawBuffers(indexBuffer, 2, &stream, 1, ranges, 2, declaration, mask);
    // A reference to the live statistics, so the checks after the stereo draw see the new totals
    // without fetching them again.
    GfxDeviceStats& stats = device->GetFrameStats();
    EXPECT_EQ(2, stats.drawCalls);
    // Both ranges go through one DrawBuffers call, so they are two draw calls but a single batch.
    EXPECT_EQ(1, stats.batches);
    // Two triangles of seven indices, then three lines in each of three instances.
    EXPECT_EQ(2 + 3 * 3, stats.triangles);
    // Vertices come from each range's vertex count times its instances, 3 + 3 * 3 = 12, and not
    // from the number of indices.
    EXPECT_EQ(3 + 3 * 3, stats.vertices);
    // Stereo doubles every instance count (0 counts as 1).
    device->DrawBuffersStereo(indexBuffer, 2, &stream, 1, ranges, 1, declaration, mask, true);
    EXPECT_EQ(3, stats.drawCalls);
    // The field counts primitives of any kind. The stereo call repeats just the first range, two
    // triangles, once for each eye, and adds 4 to the earlier 11.
    EXPECT_EQ(2 + 9 + 4, stats.triangles);
    device->EndFrameStats();
    // A null declaration draws nothing.
    device->DrawBuffers(indexBuffer, 2, &stream, 1, ranges, 1, nullptr, mask);
    EXPECT_EQ(3, stats.drawCalls);
}

// A non-indexed range starting past vertex 0 draws the vertices from its first one, with base
// vertex draws and with the streams bound at the base vertex instead.
TEST_F(GLSLPrograms, ANonIndexedRangeDrawsFromItsFirstVertex)
{
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kTriangleSource, info);
    ASSERT_TRUE(program->IsSupported());
    // A red triangle over the left half, then a green one over the right half.
    const float vertices[6][7] = {{-0.9f, -0.9f, 0, 1, 0, 0, 1}, {-0.9f, 0.9f, 0, 1, 0, 0, 1}, {-0.1f, 0, 0, 1, 0, 0, 1},
        {0.1f, -0.9f, 0, 0, 1, 0, 1}, {0.1f, 0.9f, 0, 0, 1, 0, 1}, {0.9f, 0, 0, 0, 1, 0, 1}};
    GfxBuffer* buffer = CreateBuffer(vertices, sizeof(vertices), kGLBufferFlagVertex, 28);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatFloat, 4};
    VertexDeclaration* colored = device->GetVertexDeclaration(&layout);
    // A reference into the shared capabilities, so assigning to it changes which way the device
    // draws. The saved value is put back after the loop.
    bool& baseVertexDraws = GetGraphicsCaps().glCaps.hasBaseVertexDraw;
    const bool saved = baseVertexDraws;
    for (const bool withBaseVertex : {true, false})
    {
        SCOPED_TRACE(withBaseVertex ? "base vertex draws" : "streams bound at the base vertex");
        baseVertexDraws = withBaseVertex;
        BeginScene();
        // The vertices are given in clip space, so the half scale from BeginScene is removed.
        device->SetWorldMatrix(Matrix4x4f::identity);
        const float white[4] = {1, 1, 1, 1};
        SetProgram(program, "_Tint", white);
        const VertexStreamSource stream = {buffer, 28};
        DrawBuffersRange range = {};
        // Selects vertices 3 to 5, the green triangle. If the start were lost, vertices 0 to 2
        // would be drawn and the left half would turn red.
        range.firstVertex = 3;
        range.vertexCount = 3;
        device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, colored, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
        ExpectPixel(Pixel{0, 255, 0, 255}, Read(48, 32));
        // This pixel lies inside the red triangle, so black shows that the first three vertices
        // were skipped and not drawn as well.
        ExpectPixel(Pixel{0, 0, 0, 255}, Read(16, 32));
        device->EndFrame();
    }
    baseVertexDraws = saved;
}

TEST_F(GLSLPrograms, BlendAndCullStatesShapeTheDrawnTriangle)
{
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kTriangleSource, info);
    ASSERT_TRUE(program->IsSupported());
    GfxBlendState alphaBlend = {};
    // The source is weighted by its alpha and the target by one minus it. With alpha 0.5 over
    // blue, red is 0.5, green 0.25 and blue 0.25 * 0.5 + 1 * 0.5 = 0.625, about 159. Alpha is
    // taken from the source as it is and gives 128.
    alphaBlend.renderTarget[0] = RenderTargetBlendState{15, 5, 10, 1, 0, 0, 0};
    GfxBlendState opaque = {};
    opaque.renderTarget[0] = RenderTargetBlendState{15, 1, 0, 1, 0, 0, 0};
    GfxBlendState redOnly = opaque;
    // The mask 8 lets red through and nothing else. The triangle's red of 255 joins the green,
    // blue and alpha of the clear colour.
    redOnly.renderTarget[0].writeMask = 8;
    struct Case
    {
        const GfxBlendState* blend;
        // With 0 nothing is culled, 1 removes front faces and 2 removes back faces. The triangle
        // faces the viewer, so it survives 2 and vanishes with 1, leaving the blue background.
        int32_t cullMode;
        Pixel centre;
    };
    // Clear blue; the triangle is (1, 0.5, 0.25) with alpha 0.5 and faces the viewer.
    const Case cases[] = {
        {&alphaBlend, 0, Pixel{128, 64, 159, 128}},
        {&opaque, 2, Pixel{255, 128, 64, 128}},
        {&opaque, 1, Pixel{0, 0, 255, 255}},
        {&redOnly, 0, Pixel{255, 0, 255, 255}},
    };
    // The vertices have alpha 1, so the half transparency comes from the tint.
    const float tint[4] = {1, 1, 1, 0.5f};
    for (const Case& c : cases)
    {
        BeginScene();
        const float blue[4] = {0, 0, 1, 1};
        // A second clear, of the colour alone, replaces the black of BeginScene. A blue background
        // makes blending and the write mask visible, which black would not.
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        device->SetBlendState(device->CreateBlendState(*c.blend));
        GfxRasterState raster = {};
        raster.cullMode = c.cullMode;
        raster.depthClip = 1;
        device->SetRasterState(device->CreateRasterState(raster));
        SetProgram(program, "_Tint", tint);
        DrawTriangle();
        ExpectPixel(c.centre, Read(32, 32));
        // The corner lies outside the triangle, so it must show the clear colour in every case,
        // whatever the states.
        ExpectPixel(Pixel{0, 0, 255, 255}, Read(2, 2));
        device->EndFrame();
    }
}
}

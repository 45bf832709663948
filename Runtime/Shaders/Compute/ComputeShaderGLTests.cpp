// Compute for real on a GL 4.5 context (llvmpipe): a kernel of our own writes a function of the
// thread index into a compute buffer, which is read back whole and in part; kernels whose tables
// come from their programs take loose uniforms, append through emulated counters, and write an
// image that a later kernel samples after one texture-fetch barrier.
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"
#include "Runtime/Testing/GLTestContext.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // A shader of the given kernels for the running context whose tables the device fills from
    // the programs (nothing resolved beforehand).
    ComputeShader* MakeUnresolvedShader(const char* name, std::initializer_list<ComputeShaderKernel> kernels)
    {
        // The variant takes its renderer and level from the running context so that it can be
        // chosen there. It must be in the shader before OnLoaded, which is where the programs are
        // built and the tables filled. The caller owns the result and ends it with
        // CleanupBeforeDestroy, then DeleteObject.
        ComputeShader* shader = NewComputeShader(name);
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLCore;
        variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
        for (const ComputeShaderKernel& kernel : kernels)
            variant.kernels.push_back(kernel);
        shader->GetVariants().push_back(variant);
        shader->OnLoaded();
        return shader;
    }

    // Adding 7 makes element 0 nonzero, so a buffer left at zero cannot pass. Binding 2 has to
    // agree with the bind point the test enters by hand for Output.
    const char* const kSquaresKernel =
        "#version 430\n"
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 2) buffer Output { uint values[]; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * i + 7u; }\n";

    // Its factor and offset come from a constant buffer the device reports.
    const char* const kScaledKernel =
        "#version 430\n"
        "layout(local_size_x = 16) in;\n"
        "layout(std140) uniform Params { uint scale; uint bias; };\n"
        "layout(std430, binding = 0) buffer Output { uint values[]; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + bias; }\n";

    // Gives each test its own GL context and a device on it, registered both as the current and as
    // the backend device. The device lives from SetUp to TearDown, within the life of the context.
    class ComputeShaderGL : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here ends SetUp with device still null. GoogleTest then skips the
            // test body but still runs TearDown, which is why that one checks for null.
            ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
            device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            SetBackendGfxDevice(device);
        }
        void TearDown() override
        {
            if (device == nullptr)
                return;
            // Every test that got a device also fails if it leaves a GL error behind. The check
            // needs the device's API, so it comes before the device is deleted.
            EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
            // Both registrations are cleared before the delete so that neither is left pointing at
            // a freed device.
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            KAVRI_DELETE(device, kMemGfxDevice);
        }

        // Built before SetUp and destroyed after TearDown, so the context is there when the device
        // is made and when it is deleted.
        GLTestContext gl;
        GfxDeviceGLES* device = nullptr;
    };
}

TEST_F(ComputeShaderGL, AKernelWritesAFunctionOfTheThreadIndexThatGetDataReadsBack)
{
    // The skip returns from the test body before a shader exists, so there is nothing to release;
    // TearDown still runs for the device.
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    ComputeShader* shader = NewComputeShader("Squares");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    // The output buffer's table entry is written by hand below instead of being taken from the
    // program.
    variant.resourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", kSquaresKernel, 64, 1, 1);
    // Repeats "binding = 2" from the kernel source. With another number the buffer would be bound
    // where the program does not look.
    kernel.outBuffers.push_back(MakeComputeResource("Output", 2));
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    shader->OnLoaded();

    {
        ComputeBuffer buffer(256, 4, 0);
        ASSERT_NE(nullptr, buffer.GetBufferHandle());
        const int32_t index = shader->FindKernel(FastPropertyName("CSMain"));
        ASSERT_EQ(0, index);
        uint32_t x = 0, y = 0, z = 0;
        ASSERT_TRUE(shader->GetKernelThreadGroupSizes(uint32_t(index), x, y, z));
        EXPECT_TRUE(shader->BindBufferParameter(uint32_t(index), FastPropertyName("Output"), buffer.GetBufferHandle()));
        // With a group size of 64 this asks for 256 / 64 = 4 groups, which gives 256 threads, one
        // for each element.
        EXPECT_TRUE(shader->Dispatch(uint32_t(index), 256 / x, 1, 1));

        std::vector<uint32_t> values(256, 0);
        buffer.GetData(values.data(), values.size() * 4, 0);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(i * i + 7u, values[i]) << i;
        // A range from element 10, asked for 18 bytes: four whole elements.
        std::vector<uint32_t> part(5, 0xFFFFFFFFu);
        buffer.GetData(part.data(), 18, 40);
        // Elements 10 to 13 give 10 * 10 + 7 = 107 up to 13 * 13 + 7 = 176. The fifth keeps its
        // fill value, which shows that the 2 bytes beyond four whole elements are not copied.
        EXPECT_EQ((std::vector<uint32_t>{107, 128, 151, 176, 0xFFFFFFFFu}), part);
        // SetData then a read of what was written.
        const uint32_t written[2] = {1, 2};
        buffer.SetData(written, 8, 0);
        // The earlier read left 7 and 8 in these two places, so 1 and 2 can only come from the
        // SetData above.
        buffer.GetData(values.data(), 8, 0);
        EXPECT_EQ(1u, values[0]);
        EXPECT_EQ(2u, values[1]);
    }
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

// The test enters the output buffer by hand but no constant buffer. It then checks that loading
// added the block from the program, and that values written by parameter name arrive in the kernel
// through it.
TEST_F(ComputeShaderGL, ParameterWritesReachTheKernelThroughTheConstantBufferItsProgramReports)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    ComputeShader* shader = NewComputeShader("Scaled");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    variant.resourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", kScaledKernel, 16, 1, 1);
    kernel.outBuffers.push_back(MakeComputeResource("Output", 0));
    variant.kernels.push_back(kernel);
    shader->GetVariants().push_back(variant);
    shader->OnLoaded();
    {
        // The variant went in with an empty constant buffer table, so the block, its two
        // parameters and the kernel's reference to it were all added while loading.
        const ComputeShaderVariant& chosen = shader->GetCompatibleVariant();
        ASSERT_EQ(1u, chosen.constantBuffers.size());
        EXPECT_STREQ("Params", chosen.constantBuffers[0].name.GetName());
        EXPECT_EQ(2u, chosen.constantBuffers[0].params.size());
        ASSERT_EQ(1u, chosen.kernels[0].cbs.size());
    }
    ComputeBuffer buffer(16, 4, 0);
    const uint32_t scale = 3, bias = 5, laterBias = 100;
    // Parameters are addressed by their own name and a byte size; neither the block nor a kernel
    // index is given.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("scale"), 4, &scale));
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("bias"), 4, &bias));
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Output"), buffer.GetBufferHandle()));
    // One group of 16 threads covers the 16 elements. The last one becomes 15 * 3 + 5 = 50.
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    std::vector<uint32_t> values(16, 0);
    buffer.GetData(values.data(), 64, 0);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(i * 3u + 5u, values[i]) << i;
    // Only the changed value is written again; the factor stays.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("bias"), 4, &laterBias));
    // The output buffer is not bound again, so this also checks that bindings last from one
    // dispatch to the next. The last element now becomes 15 * 3 + 100 = 145.
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    buffer.GetData(values.data(), 64, 0);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(i * 3u + 100u, values[i]) << i;
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

TEST_F(ComputeShaderGL, AKernelTheDriverRefusesIsInvalidAtDispatch)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    ComputeShader* shader = NewComputeShader("Broken");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    // The source calls a function that is declared nowhere, so the GLSL compiler has to reject it.
    variant.kernels.push_back(MakeComputeKernel("CSMain", "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { nothing(); }\n"));
    shader->GetVariants().push_back(variant);
    // Capturing starts before OnLoaded so that messages from the failed build are collected too.
    // That is why the test below compares just the last text, the one from Dispatch.
    LogTestCapture capture;
    shader->OnLoaded();
    // Loading a shader with a broken kernel is allowed; the failure reaches the caller as a false
    // result at dispatch.
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    const std::vector<std::string> texts = capture.ListenedTexts();
    // Must stop the test when nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Kernel at index (0) is invalid", texts.back());
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

TEST_F(ComputeShaderGL, LooseUniformsReachTheKernelAndItsWritesAreWaitedForBeforeAReadBack)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    // A uint, a vec4 and a matrix of 2 columns and 3 rows, each outside any block.
    const char* source =
        "#version 430\n"
        "layout(local_size_x = 8) in;\n"
        "uniform uint scale;\n"
        "uniform vec4 bias;\n"
        "uniform mat2x3 shear;\n"
        "layout(std430, binding = 3) buffer Output { uint values[]; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + uint(bias.w) + uint(shear[1][2]); }\n";
    // The stored group size is wrong on purpose: the program's is the one that counts.
    ComputeShader* shader = MakeUnresolvedShader("Loose", {MakeComputeKernel("CSMain", source, 1, 1, 1)});
    {
        // Asks for the size after loading. The stored 1, 1, 1 must have given way to the 8 from
        // the program's local_size_x, with the two sizes it leaves out being 1.
        uint32_t x = 0, y = 0, z = 0;
        ASSERT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
        EXPECT_EQ((std::vector<uint32_t>{8, 1, 1}), (std::vector<uint32_t>{x, y, z}));
        const ComputeKernelState* state = shader->GetKernelState(0);
        ASSERT_NE(nullptr, state);
        // The three are scale, bias and shear, which stand outside any uniform block and so cannot
        // go through a constant buffer.
        EXPECT_EQ(3u, state->looseUniforms.size());
        const ComputeShaderKernel& kernel = shader->GetCompatibleVariant().kernels[0];
        // A storage block found in the program is listed under inBuffers even though this kernel
        // writes to it. Hand-made tables in the tests above use outBuffers for the same kind of
        // block.
        ASSERT_EQ(1u, kernel.inBuffers.size());
        EXPECT_EQ(3, kernel.inBuffers[0].bindPoint);
    }
    ComputeBuffer buffer(8, 4, 0);
    const uint32_t scale = 3;
    // One float more than a vec4 takes. The kernel reads bias.w, the 20; the surplus 99 must be
    // dropped.
    const float bias[5] = {0, 0, 0, 20, 99};
    // Two columns of three floats make 24 bytes. The kernel reads shear[1][2], column 1 and row 2,
    // which is float 1 * 3 + 2 = 5, the 400.
    const float shear[6] = {0, 0, 0, 0, 0, 400};
    LogTestCapture capture;
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("scale"), 4, &scale));
    // 20 bytes are 5 floats for a uniform of 4: the first four are set and a message is logged,
    // and the call still returns true.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("bias"), 20, bias));
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("shear"), 24, shear));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Trying to set uniform with 5 elements whereas only 4 were expected"));
    // Too little data sets nothing: the bias stays.
    const float shortBias[3] = {1, 2, 3};
    // 12 bytes are 3 floats, too few for a vec4. The call returns true here as well, so its result
    // does not tell whether the uniform was set; the log does.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("bias"), 12, shortBias));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform."));
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Output"), buffer.GetBufferHandle()));

    GLBarrierRecorder barriers(device->GetApi());
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    // The recorded list is static and may already hold barriers from the dispatch, so its size is
    // taken here and the read is judged by what it adds.
    const size_t beforeRead = GLBarrierRecorder::bits.size();
    std::vector<uint32_t> values(8, 0);
    buffer.GetData(values.data(), 32, 0);
    EXPECT_EQ(beforeRead + 1, GLBarrierRecorder::bits.size()) << "the read waits for the kernel's writes";
    // The constant 420 is bias.w + shear[1][2] = 20 + 400, so it also proves that the short write
    // left bias.w alone. The last element is 7 * 3 + 420 = 441.
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_EQ(i * 3u + 420u, values[i]) << i;
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

TEST_F(ComputeShaderGL, AppendBuffersSharingACounterSlotKeepTheirOwnCounts)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    // The cross-compiler's form of an append buffer: the storage block and "<name>_counter".
    const char* source =
        "#version 430\n"
        "layout(local_size_x = 8) in;\n"
        "layout(std430, binding = 0) buffer Output { uint values[]; };\n"
        "layout(binding = 0, offset = 0) uniform atomic_uint Output_counter;\n"
        "void main() { uint slot = atomicCounterIncrement(Output_counter); values[slot] = gl_GlobalInvocationID.x + 100u; }\n";
    // The kernel appends one value per thread: it takes a slot from the atomic counter and writes
    // there. One group therefore raises the count by 8.
    ComputeShader* shader = MakeUnresolvedShader("Append", {MakeComputeKernel("CSMain", source)});
    {
        const ComputeShaderKernel& kernel = shader->GetCompatibleVariant().kernels[0];
        ASSERT_EQ(1u, kernel.inBuffers.size());
        // Both numbers come from the counter's layout in the source. They are attached to the
        // Output entry, so the counter was matched to its storage block.
        EXPECT_EQ(0, kernel.inBuffers[0].counter.bindpoint);
        EXPECT_EQ(0, kernel.inBuffers[0].counter.offset);
    }
    // Both buffers are bound in turn to the same name and so share one counter slot. Each has room
    // for 32 elements; the fullest one reaches 20.
    ComputeBuffer first(32, 4, kComputeBufferAppend);
    ComputeBuffer second(32, 4, kComputeBufferAppend);
    ComputeBuffer counts(4, 4, 0);
    const auto dispatchInto = [&](ComputeBuffer& buffer) {
        EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Output"), buffer.GetBufferHandle()));
        EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    };
    // Copies the two counts side by side into a plain buffer, at byte offsets 0 and 4, and reads
    // them back together. Calling it between dispatches must not disturb the counts.
    const auto readCounts = [&]() {
        ComputeBuffer::CopyCount(&first, &counts, 0);
        ComputeBuffer::CopyCount(&second, &counts, 4);
        std::vector<uint32_t> values(2, 0);
        counts.GetData(values.data(), 8, 0);
        return values;
    };
    // Starting at 4 makes the first append land in element 4, so a lost start value would show in
    // the data as well as in the count.
    first.SetCounterValue(4);
    second.SetCounterValue(0);
    EXPECT_EQ((std::vector<uint32_t>{4, 0}), readCounts()) << "counters set before any dispatch";
    dispatchInto(first);
    // 4 + 8 = 12. The buffer still holds the slot, so the copy has to fetch the value the kernel
    // has just counted, not the 4 set earlier.
    EXPECT_EQ((std::vector<uint32_t>{12, 0}), readCounts()) << "the live count of a buffer bound now";
    // The second buffer takes the slot: the first one's count goes home, and back again.
    dispatchInto(second);
    EXPECT_EQ((std::vector<uint32_t>{12, 8}), readCounts());
    dispatchInto(first);
    // 12 + 8 = 20: the count saved when the second buffer took the slot must be restored before
    // this dispatch, or the appends would start at the wrong element.
    EXPECT_EQ((std::vector<uint32_t>{20, 8}), readCounts());
    // The set value has to replace the count in the slot; otherwise the old 20 would come back at
    // the next copy.
    first.SetCounterValue(1);
    EXPECT_EQ((std::vector<uint32_t>{1, 8}), readCounts()) << "a value set while the slot holds the counter";

    // Resetting the counter does not change the contents, so all 20 elements can still be read.
    // Elements 0 to 3 are not checked, since no kernel wrote them.
    std::vector<uint32_t> appended(20, 0);
    first.GetData(appended.data(), 80, 0);
    // Threads take slots in no fixed order, so each dispatch's eight values are sorted before
    // comparing. The ranges stay apart because the second dispatch started at 12, after the first
    // had filled 4 to 11.
    std::sort(appended.begin() + 4, appended.begin() + 12);
    std::sort(appended.begin() + 12, appended.end());
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(100u + i, appended[4 + i]) << i;
        EXPECT_EQ(100u + i, appended[12 + i]) << i;
    }
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

TEST_F(ComputeShaderGL, AnImageOneKernelWritesIsSampledByTheNextAfterOneTextureFetchBarrier)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    // Stores the pixel's coordinates divided by 255, so that the rgba8 image holds x and y as
    // exact byte values.
    const char* writer =
        "#version 430\n"
        "layout(local_size_x = 4, local_size_y = 4) in;\n"
        "layout(rgba8, binding = 1) writeonly uniform image2D Result;\n"
        "void main() { ivec2 p = ivec2(gl_GlobalInvocationID.xy); imageStore(Result, p, vec4(float(p.x) / 255.0, float(p.y) / 255.0, 0.0, 1.0)); }\n";
    // Fetches one texel per thread, row by row, and packs it with the first component in the
    // lowest byte, which gives the test whole numbers to compare.
    const char* reader =
        "#version 430\n"
        "layout(local_size_x = 16) in;\n"
        "uniform sampler2D Source;\n"
        "layout(std430, binding = 0) buffer Output { uint values[]; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = packUnorm4x8(texelFetch(Source, ivec2(i % 4u, i / 4u), 0)); }\n";
    // The order in the list sets the kernel indices used below: 0 writes the image and 1 samples
    // it.
    ComputeShader* shader = MakeUnresolvedShader("Image", {MakeComputeKernel("Write", writer), MakeComputeKernel("Read", reader)});
    {
        const ComputeShaderKernel& write = shader->GetCompatibleVariant().kernels[0];
        // The image the kernel writes is listed among outBuffers with the binding from its layout,
        // while the sampler of the other kernel is listed among textures.
        ASSERT_EQ(1u, write.outBuffers.size());
        EXPECT_EQ(1, write.outBuffers[0].bindPoint);
        ASSERT_EQ(1u, shader->GetCompatibleVariant().kernels[1].textures.size());
    }
    const TextureID texture = device->AllocateTextureID();
    // 4 by 4 pixels of 4 bytes, all zero. The writer stores an alpha of 255, so a texel still at
    // its uploaded value is told apart even at pixel 0, 0.
    const std::vector<uint8_t> black(4 * 4 * 4, 0);
    device->UploadTexture2D(texture, 2, black.data(), int32_t(black.size()), 4, 4, int32_t(GfxFormat::kRGBA8_UNorm), 1, 0);
    ComputeBuffer output(16, 4, 0);
    // The same texture goes to both kernels through the same call, once as a writable image and
    // once as a sampled texture.
    EXPECT_TRUE(shader->BindTextureParameter(0, FastPropertyName("Result"), texture, 2));
    EXPECT_TRUE(shader->BindTextureParameter(1, FastPropertyName("Source"), texture, 2));
    EXPECT_TRUE(shader->BindBufferParameter(1, FastPropertyName("Output"), output.GetBufferHandle()));

    // Made after the upload, so that only barriers from the dispatches and the read are counted.
    GLBarrierRecorder barriers(device->GetApi());
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(0, GLBarrierRecorder::CountWith(GL_TEXTURE_FETCH_BARRIER_BIT)) << "nothing wrote the texture before";
    EXPECT_TRUE(shader->Dispatch(1, 1, 1, 1));
    // Needs the device to remember that the first dispatch wrote the texture. Without the barrier
    // GL does not promise that the fetches see the image writes.
    EXPECT_EQ(1, GLBarrierRecorder::CountWith(GL_TEXTURE_FETCH_BARRIER_BIT)) << "the sampling kernel waits for the image writes";
    EXPECT_TRUE(shader->Dispatch(1, 1, 1, 1));
    // The count stays at 1, so the barrier before must have cleared the pending write; a barrier
    // before every sampling dispatch would fail here.
    EXPECT_EQ(1, GLBarrierRecorder::CountWith(GL_TEXTURE_FETCH_BARRIER_BIT)) << "nothing wrote it since";
    std::vector<uint32_t> values(16, 0);
    output.GetData(values.data(), 64, 0);
    // For i = 6 the pixel is x = 2, y = 1, so the value is 2 | 1 << 8 | 255 << 24 = 0xFF000102.
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ((i % 4u) | ((i / 4u) << 8) | (255u << 24), values[i]) << i;
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
    device->DeleteTexture(texture);
}

TEST_F(ComputeShaderGL, BuffersAreReadAsBufferTexturesAndWrittenAsBufferImages)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute) || !GetGraphicsCaps().glCaps.hasTextureBuffer)
        GTEST_SKIP() << "no compute shaders or buffer textures on this context";
    const char* source =
        "#version 430\n"
        "layout(local_size_x = 8) in;\n"
        "uniform samplerBuffer Input;\n"
        "layout(r32f, binding = 2) writeonly uniform imageBuffer Written;\n"
        "void main() { int i = int(gl_GlobalInvocationID.x); imageStore(Written, i, vec4(texelFetch(Input, i).x * 2.0 + 1.0)); }\n";
    // The kernel doubles each input and adds 1. Input is a buffer texture and Written a buffer
    // image, yet both are bound below with the call used for storage blocks.
    ComputeShader* shader = MakeUnresolvedShader("BufferTextures", {MakeComputeKernel("CSMain", source)});
    ComputeBuffer input(8, 4, 0);
    ComputeBuffer written(8, 4, 0);
    const float values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    input.SetData(values, sizeof(values), 0);
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Input"), input.GetBufferHandle()));
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Written"), written.GetBufferHandle()));
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    std::vector<float> result(8, 0.0f);
    written.GetData(result.data(), 32, 0);
    // The values are small whole numbers, which floats hold exactly, so they can be compared
    // without a tolerance.
    EXPECT_EQ((std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15}), result);
    // New input reaches the same buffer texture.
    const float later[8] = {10, 10, 10, 10, 10, 10, 10, 10};
    input.SetData(later, sizeof(later), 0);
    // Neither buffer is bound again; the new data must be visible through the existing buffer
    // texture, giving 10 * 2 + 1 = 21 everywhere.
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    written.GetData(result.data(), 32, 0);
    EXPECT_EQ(std::vector<float>(8, 21.0f), result);
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

namespace
{
    // A skinning kernel set of our own in the layout SkinMeshOnGPU picks its kernels by: kernel
    // k skins positions, with normals when k & 1, tangents when k & 2, by 1, 2 or 4 bones
    // (k >> 2). Vertices are packed floats (position, normal, tangent as present); the skin data
    // per vertex is the bone index (1 bone), two weights and two indices, or four and four.
    std::string SkinningKernelSource(int32_t kernel)
    {
        // Kernel 7, for example, has bits 1 and 2 set and 7 >> 2 = 1, so it skins normals and
        // tangents by 1 << 1 = 2 bones with a stride of 3 + 3 + 4 = 10 floats.
        const bool normals = (kernel & 1) != 0, tangents = (kernel & 2) != 0;
        const int bones = 1 << (kernel >> 2);
        const int stride = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
        // Groups are dispatched whole, so threads beyond the vertex count exist and have to return
        // early; otherwise they would read and write past the vertices.
        std::string text = "#version 430\nlayout(local_size_x = 64) in;\nuniform uint g_VertCount;\n"
                           "layout(std430, binding = 0) readonly buffer g_mBones { mat4 bones[]; };\n"
                           "layout(std430, binding = 1) readonly buffer g_SourceVBO { float source[]; };\n"
                           "layout(std430, binding = 2) readonly buffer g_SourceSkin { uint skin[]; };\n"
                           "layout(std430, binding = 3) writeonly buffer g_MeshVertsOut { float result[]; };\n"
                           "void main() {\n"
                           "    uint v = gl_GlobalInvocationID.x;\n"
                           "    if (v >= g_VertCount) return;\n"
                           "    mat4 m = mat4(0.0);\n";
        // One bone needs no weight, so a vertex takes a single word. Otherwise it takes 2 * bones
        // words, weights first: with 2 bones, vertex 3 has its weights in words 6 and 7 and its
        // indices in 8 and 9.
        if (bones == 1)
            text += "    m = bones[skin[v]];\n";
        else
            text += "    uint b = v * " + std::to_string(2 * bones) + "u;\n    for (uint i = 0u; i < " + std::to_string(bones) +
                "u; ++i) m += uintBitsToFloat(skin[b + i]) * bones[skin[b + " + std::to_string(bones) + "u + i]];\n";
        // The output has the same layout as the input. After the position, "at" moves through the
        // optional channels, so each starts where the one before it ends.
        text += "    uint s = v * " + std::to_string(stride) + "u;\n"
                "    vec3 p = (m * vec4(source[s], source[s + 1u], source[s + 2u], 1.0)).xyz;\n"
                "    result[s] = p.x; result[s + 1u] = p.y; result[s + 2u] = p.z;\n"
                "    uint at = s + 3u;\n";
        // Moves "at" on by 3, which puts the tangent at s + 6 when there are normals and at s + 3
        // when there are none. mat3(m) leaves the translation out.
        if (normals)
            text += "    vec3 n = normalize(mat3(m) * vec3(source[at], source[at + 1u], source[at + 2u]));\n"
                    "    result[at] = n.x; result[at + 1u] = n.y; result[at + 2u] = n.z; at += 3u;\n";
        // The fourth tangent component is copied as it is, because it is not part of the
        // direction. This is the last channel, so "at" is not moved on.
        if (tangents)
            text += "    vec3 t = normalize(mat3(m) * vec3(source[at], source[at + 1u], source[at + 2u]));\n"
                    "    result[at] = t.x; result[at + 1u] = t.y; result[at + 2u] = t.z; result[at + 3u] = source[at + 3u];\n";
        return text + "}\n";
    }

    // The provider is a plain function without arguments, so the shader it returns has to be
    // reachable from outside the test body.
    ComputeShader* s_SkinningShader = nullptr;
    ComputeShaderBase* FindTestSkinningShader() { return s_SkinningShader; }
}

// The device's compute skinning end to end on the GL device: SkinMeshOnGPU picks the kernel of the
// channels and bone count, binds the four buffers and the vertex count by their names and
// dispatches; the vertices read back are those skinned here on the CPU.
TEST_F(ComputeShaderGL, SkinMeshOnGPUSkinsAsTheCPUDoes)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    std::vector<std::string> sources;
    // Three bone counts times four channel combinations make 12 kernels. They must go into the
    // variant in this order, since a kernel is picked by its index.
    for (int32_t k = 0; k < 12; ++k)
        sources.push_back(SkinningKernelSource(k));
    // The kernels as the shader's one variant for this context, their tables from the programs.
    s_SkinningShader = NewComputeShader("Skinning");
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = GetGraphicsCaps().glCaps.glLevel;
    for (int32_t k = 0; k < 12; ++k)
        variant.kernels.push_back(MakeComputeKernel(("Skin" + std::to_string(k)).c_str(), sources[size_t(k)].c_str()));
    s_SkinningShader->GetVariants().push_back(variant);
    s_SkinningShader->OnLoaded();
    // Has to be set before SkinMeshOnGPU is called, as this is how the device gets at the test's
    // kernels.
    SetSkinningComputeShaderProvider(&FindTestSkinningShader);

    Matrix4x4f boneMatrices[3];
    boneMatrices[0].SetTranslate(Vector3f(1, 2, 3));
    // Turns about z and x (unit quaternions of half the angles).
    boneMatrices[1].SetTRS(Vector3f(-1, 0, 0.5f), Quaternionf(0, 0, std::sin(0.35f), std::cos(0.35f)), Vector3f(1, 1, 1));
    // The scale of 2 is the same on every axis, so it does not bend directions, and normalizing
    // removes it from normals and tangents.
    boneMatrices[2].SetTRS(Vector3f(0, -2, 0), Quaternionf(std::sin(-0.55f), 0, 0, std::cos(-0.55f)), Vector3f(2, 2, 2));
    // Each matrix is 16 floats, 64 bytes, matching the array of mat4 that the kernels read.
    ComputeBuffer bones(3, 64, 0);
    bones.SetData(boneMatrices, sizeof(boneMatrices), 0);
    SkinBoneBuffer boneBuffer = {nullptr, bones.GetBufferHandle()};

    struct Case
    {
        uint32_t channels;
        int32_t bonesPerVertex;
    };
    // 100 vertices: two groups, the second partly empty.
    constexpr int32_t kVertices = 100;
    // By the kernel numbering above these three cases belong to kernels 0, 5 and 11, one for each
    // bone count and each with one channel more than the last.
    for (const Case& c : {Case{kSkinChannelPosition, 1}, Case{kSkinChannelPosition | kSkinChannelNormal, 2},
             Case{kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent, 4}})
    {
        const bool normals = (c.channels & kSkinChannelNormal) != 0, tangents = (c.channels & kSkinChannelTangent) != 0;
        // Must follow the same rule as the kernel source: 3, 6 and 10 floats for the three cases.
        const int32_t stride = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
        std::vector<float> vertices(size_t(kVertices * stride));
        std::vector<uint32_t> skin;
        std::vector<float> expected(vertices.size());
        for (int32_t v = 0; v < kVertices; ++v)
        {
            float* in = &vertices[size_t(v * stride)];
            in[0] = 0.1f * float(v);
            in[1] = 1.0f - 0.03f * float(v);
            in[2] = 0.5f * float(v % 7);
            if (normals)
            {
                in[3] = 0.0f, in[4] = 1.0f, in[5] = 0.0f;
            }
            if (tangents)
            {
                // Index 6 is right because the one case with tangents also has normals. The sign
                // of the fourth component alternates by vertex, so a wrong or missing copy shows.
                in[6] = 1.0f, in[7] = 0.0f, in[8] = 0.0f, in[9] = v % 2 == 0 ? 1.0f : -1.0f;
            }
            // Weights and bones of the vertex; the matrix they blend to.
            const uint32_t first = uint32_t(v % 3);
            float weights[4] = {1, 0, 0, 0};
            // Vertex 4 has first = 1 and indices 1, 2, 0, 1. With four bones the first one appears
            // twice, so a repeated bone must add up its weights, here 0.4 + 0.1.
            uint32_t indices[4] = {first, (first + 1) % 3, (first + 2) % 3, first};
            if (c.bonesPerVertex == 2)
                weights[0] = 0.75f, weights[1] = 0.25f;
            else if (c.bonesPerVertex == 4)
                weights[0] = 0.4f, weights[1] = 0.3f, weights[2] = 0.2f, weights[3] = 0.1f;
            if (c.bonesPerVertex == 1)
                skin.push_back(first);
            else
            {
                for (int32_t i = 0; i < c.bonesPerVertex; ++i)
                {
                    uint32_t bits = 0;
                    // Weights and indices share one buffer of uints, so the float's bits are
                    // copied unchanged; the kernel turns them back with uintBitsToFloat.
                    std::memcpy(&bits, &weights[i], 4);
                    skin.push_back(bits);
                }
                for (int32_t i = 0; i < c.bonesPerVertex; ++i)
                    skin.push_back(indices[i]);
            }
            Matrix4x4f blended;
            // Blends the matrices element by element, as the kernel does, before transforming.
            // With one bone the weight is 1 and the result is that bone's matrix.
            for (int e = 0; e < 16; ++e)
            {
                float sum = 0;
                for (int32_t i = 0; i < c.bonesPerVertex; ++i)
                    sum += weights[i] * boneMatrices[indices[i]].m_Data[e];
                blended.m_Data[e] = sum;
            }
            float* out = &expected[size_t(v * stride)];
            const Vector3f p = blended.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            if (normals)
            {
                // Directions go through the matrix without its translation, like mat3(m) in the
                // kernel, and are normalized after the blend.
                const Vector3f n = Normalize(blended.MultiplyVector3(Vector3f(in[3], in[4], in[5])));
                out[3] = n.x, out[4] = n.y, out[5] = n.z;
            }
            if (tangents)
            {
                const Vector3f t = Normalize(blended.MultiplyVector3(Vector3f(in[6], in[7], in[8])));
                out[6] = t.x, out[7] = t.y, out[8] = t.z, out[9] = in[9];
            }
        }
        ComputeBuffer source(uint32_t(vertices.size()), 4, 0);
        // Holds one word per vertex for one bone, 4 for two and 8 for four, so 100, 400 and 800
        // words here.
        ComputeBuffer skinData(uint32_t(skin.size()), 4, 0);
        ComputeBuffer destination(uint32_t(vertices.size()), 4, 0);
        source.SetData(vertices.data(), vertices.size() * 4, 0);
        skinData.SetData(skin.data(), skin.size() * 4, 0);
        GfxBuffer* sourceBuffer = source.GetBufferHandle();
        device->SkinMeshOnGPU(ComputeSkinMeshInfo{sourceBuffer, skinData.GetBufferHandle(), &boneBuffer, destination.GetBufferHandle(),
            kVertices, c.bonesPerVertex, c.channels});
        std::vector<float> skinned(vertices.size(), -99.0f);
        destination.GetData(skinned.data(), skinned.size() * 4, 0);
        for (size_t i = 0; i < skinned.size(); ++i)
            ASSERT_NEAR(expected[i], skinned[i], 1e-4f) << "bones " << c.bonesPerVertex << ", float " << i;
    }
    // The provider is taken away before the shader is deleted, so the device can no longer be
    // handed a freed shader.
    SetSkinningComputeShaderProvider(nullptr);
    s_SkinningShader->CleanupBeforeDestroy();
    DeleteObject(s_SkinningShader);
    s_SkinningShader = nullptr;
}

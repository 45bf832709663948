// Compute shaders on the recording device: the variant each device chooses, kernel creation and
// its tables, parameter writes sized by type and kept inside their buffer, bindings, dispatch with
// its messages, dirty bits, reloading and refused oversized data.
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> Texts(const LogTestCapture& capture)
    {
        return capture.ListenedTexts();
    }

    // The lists stay empty, which is enough for the tests that look at variant selection and never
    // create a kernel.
    ComputeShaderVariant MakeVariant(int32_t renderer, int32_t level)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = renderer;
        variant.targetLevel = level;
        return variant;
    }

    // One constant buffer "Params" (64 bytes) with a matrix, a vector, a scalar array and a float;
    // a second buffer "Other" (16 bytes) that only kernel 1 uses. Kernel 0 reads "Input", writes
    // "Output" and samples "Tex" twice.
    ComputeShaderVariant MakeFullVariant(int32_t renderer)
    {
        // The level is 0 here; a test that runs on an OpenGL device sets the level it needs
        // afterwards.
        ComputeShaderVariant variant = MakeVariant(renderer, 0);
        variant.resourcesResolved = true;
        ComputeShaderCB params;
        params.name.InitFromName("Params");
        params.byteSize = 64;
        // The matrix takes 4 columns of 16 bytes, so it fills the 64-byte buffer exactly. It
        // shares offset 0 with _Vector3 and _Scalars, which is harmless as long as a test reloads
        // the shader between writes to them.
        params.params.push_back(MakeComputeParam("_Matrix", 0, 4, 4));
        params.params.push_back(MakeComputeParam("_Vector3", 0, 1, 3));
        // Eight array elements at a stride of 16 would need 128 bytes, twice what the buffer
        // holds, so a full write has to be cut.
        params.params.push_back(MakeComputeParam("_Scalars", 0, 1, 1, 8));
        params.params.push_back(MakeComputeParam("_Last", 60, 1, 1));
        // Starts inside the buffer and ends outside it: 56 + 16 = 72, which is 8 bytes past the
        // end at 64.
        params.params.push_back(MakeComputeParam("_Straddle", 56, 1, 4));
        // Offset 68 is already beyond the 64 bytes of "Params". It must not be taken for byte 4 of
        // "Other", which follows in the shared block.
        params.params.push_back(MakeComputeParam("_Outside", 68, 1, 1));
        variant.constantBuffers.push_back(params);
        ComputeShaderCB other;
        other.name.InitFromName("Other");
        other.byteSize = 16;
        other.params.push_back(MakeComputeParam("_OtherValue", 0, 1, 4));
        variant.constantBuffers.push_back(other);

        ComputeShaderKernel first = MakeComputeKernel("CSMain", "main code", 8, 4, 2);
        first.cbs.push_back(MakeComputeResource("Params", 3));
        // The same name at two bind points, so that binding "Tex" has to fill both table entries
        // and not stop at the first match.
        first.textures.push_back(MakeComputeResource("Tex", 1));
        first.textures.push_back(MakeComputeResource("Tex", 2));
        first.inBuffers.push_back(MakeComputeResource("Input", 4));
        first.outBuffers.push_back(MakeComputeResource("Output", 5));
        ComputeShaderBuiltinSampler sampler;
        // Kernel creation packs this pair into one integer, the sampler in the high half and the
        // bind point in the low half: (7 << 16) | 2.
        sampler.sampler = 7;
        sampler.bindPoint = 2;
        first.builtinSamplers.push_back(sampler);
        variant.kernels.push_back(first);
        ComputeShaderKernel second = MakeComputeKernel("CSOther", "other code");
        second.cbs.push_back(MakeComputeResource("Other", 0));
        // No constant buffer of the variant has this name. The kernel must still be created, with
        // bind point 9 ending up in neither of its first two slots.
        second.cbs.push_back(MakeComputeResource("Missing", 9));
        variant.kernels.push_back(second);
        return variant;
    }

    // Owns the shaders that the tests put in m_Shaders. TearDown runs after the test body has
    // returned, so a ScopedComputeDevice that was local to the test is already gone when the
    // shaders are destroyed.
    class ComputeShaderTest : public testing::Test
    {
    protected:
        void TearDown() override
        {
            for (ComputeShader* shader : m_Shaders)
            {
                // Some tests have already called this on a shader that is still in the list, so it
                // has to tolerate a second call.
                shader->CleanupBeforeDestroy();
                DeleteObject(shader);
            }
        }
        // Creates the shader's run-time state for the device that is current at the time of the
        // call. A test must therefore set up its ScopedComputeDevice, and any resolve hook, before
        // calling this.
        ComputeShader* Loaded(const ComputeShaderVariant& variant)
        {
            ComputeShader* shader = NewComputeShader();
            // Recorded before anything else happens to it, so that an ASSERT that ends the test
            // early still leaves the shader to TearDown.
            m_Shaders.push_back(shader);
            shader->GetVariants().push_back(variant);
            shader->OnLoaded();
            return shader;
        }
        std::vector<ComputeShader*> m_Shaders;
    };
}

// For OpenGL kinds the renderer must match and the highest level not above the device's wins; on
// equal levels the first one stays. Other kinds take the first variant of their renderer, whatever
// its level. When nothing fits, an empty variant is appended for the device.
TEST_F(ComputeShaderTest, EachDeviceChoosesItsVariantOrGainsAnEmptyOne)
{
    struct Case
    {
        const char* name;
        GfxDeviceRenderer renderer;
        int32_t deviceLevel;
        // Pairs of target renderer and target level, in stored order.
        std::vector<std::pair<int32_t, int32_t>> variants;
        int32_t chosen;  // index, or the appended one's index
        int32_t chosenLevel;
    };
    // In the first row the device has level 7: level 9 is too high and 6 beats 5, so index 1 is
    // chosen. A chosen index equal to the number of stored variants means an append, as in the
    // third row, where 9 and 12 are both above 7 and the new entry lands at index 2 with the
    // device's level 7.
    const Case kCases[] = {
        {"best lower desktop level", kGfxRendererOpenGLCore, 7, {{17, 5}, {17, 6}, {17, 9}}, 1, 6},
        {"exact level wins", kGfxRendererOpenGLCore, 9, {{17, 5}, {17, 9}, {17, 8}}, 1, 9},
        {"only higher levels", kGfxRendererOpenGLCore, 7, {{17, 9}, {17, 12}}, 2, 7},
        {"other kind's exact level ignored", kGfxRendererOpenGLCore, 7, {{11, 7}, {17, 5}}, 1, 5},
        {"first of equal levels", kGfxRendererOpenGLCore, 12, {{17, 8}, {17, 8}}, 0, 8},
        {"ES device never takes desktop levels", kGfxRendererOpenGLES3x, 2, {{11, 5}, {11, 6}}, 2, 2},
        {"desktop device never takes ES levels", kGfxRendererOpenGLCore, 6, {{17, 3}, {17, 4}}, 2, 6},
        {"ES lower level", kGfxRendererOpenGLES3x, 4, {{11, 2}, {11, 3}, {11, 5}}, 1, 3},
        {"non-GL kinds take the first of theirs", kGfxRendererVulkan, 9, {{17, 9}, {21, 3}, {21, 0}}, 1, 3},
        {"non-GL append has level 0", kGfxRendererVulkan, 9, {{17, 9}}, 1, 0},
    };
    for (const Case& c : kCases)
    {
        ScopedComputeDevice scope(true, c.renderer, c.deviceLevel);
        ComputeShader* shader = NewComputeShader();
        m_Shaders.push_back(shader);
        for (const std::pair<int32_t, int32_t>& v : c.variants)
            shader->GetVariants().push_back(MakeVariant(v.first, v.second));
        // The result refers to an element of the shader's own list, so the pointer holds only
        // while that list does not grow. The second query below therefore also shows that nothing
        // more was appended.
        const ComputeShaderVariant* chosen = &shader->GetCompatibleVariant();
        EXPECT_EQ(&shader->GetVariants()[size_t(c.chosen)], chosen) << c.name;
        EXPECT_EQ(c.chosenLevel, chosen->targetLevel) << c.name;
        EXPECT_EQ(int32_t(c.renderer), chosen->targetRenderer) << c.name;
        // Asked again, the same variant: an appended one is found from then on.
        const size_t count = shader->GetVariants().size();
        EXPECT_EQ(chosen, &shader->GetCompatibleVariant()) << c.name;
        EXPECT_EQ(count, shader->GetVariants().size()) << c.name;
    }
}

// GetVariant goes by its arguments and not by the running device. Unlike GetCompatibleVariant it
// does not fall back to a lower OpenGL level.
TEST_F(ComputeShaderTest, ExplicitVariantsMatchKindAndForOpenGLTheLevel)
{
    ScopedComputeDevice scope(true, kGfxRendererVulkan);
    ComputeShader* shader = NewComputeShader();
    m_Shaders.push_back(shader);
    shader->GetVariants().push_back(MakeVariant(17, 5));
    shader->GetVariants().push_back(MakeVariant(21, 0));
    // An OpenGL variant is handed out although the device runs Vulkan.
    EXPECT_EQ(&shader->GetVariants()[0], &shader->GetVariant(17, 5));
    EXPECT_EQ(&shader->GetVariants()[1], &shader->GetVariant(21, 7)) << "the level does not count for other kinds";
    // Level 5 is stored and would do for a level 6 device, but an explicit request wants the exact
    // level, so an empty variant {17, 6} is added.
    EXPECT_EQ(6, shader->GetVariant(17, 6).targetLevel);
    EXPECT_EQ(3u, shader->GetVariants().size()) << "no level-6 variant: one is appended";
    // The running device, but an appended non-GL variant takes the level asked for.
    ComputeShader* other = NewComputeShader();
    m_Shaders.push_back(other);
    // kRunningRenderer stands for the current device's kind, here Vulkan. The list was empty, so
    // the variant is appended with level 4, where GetCompatibleVariant would have given it level
    // 0.
    EXPECT_EQ(4, other->GetVariant(ComputeShader::kRunningRenderer, 4).targetLevel);
    EXPECT_EQ(int32_t(kGfxRendererVulkan), other->GetVariants()[0].targetRenderer);
}

TEST_F(ComputeShaderTest, AShaderWithoutAFittingVariantReportsTheMessagesOfItsEmptyPlaceholder)
{
    // The shader below stores a Vulkan variant and nothing for this renderer, so OnLoaded ends up
    // with an appended variant that has no kernels. Every kernel index is then out of range.
    ScopedComputeDevice scope(true, kGfxRendererNull);
    ComputeShader* shader = NewComputeShader();
    m_Shaders.push_back(shader);
    shader->GetVariants().push_back(MakeFullVariant(kGfxRendererVulkan));
    shader->OnLoaded();
    LogTestCapture capture;
    EXPECT_EQ(-1, shader->FindKernel(FastPropertyName("CSMain")));
    EXPECT_FALSE(shader->HasKernel(FastPropertyName("CSMain")));
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_FALSE(shader->BindBufferParameter(3, FastPropertyName("Input"), nullptr));
    // Nonzero starting values, so that a failing call that wrote zeros would be noticed.
    uint32_t x = 11, y = 12, z = 13;
    EXPECT_FALSE(shader->GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ(11u, x) << "outputs untouched";
    EXPECT_FALSE(shader->BindTextureParameter(0, FastPropertyName("Tex"), 5, 2)) << "nothing logged for textures";
    // Six calls fail but three messages appear: one for the missing name, and one each for the
    // index passed to Dispatch and to BindBufferParameter. The thread-group query and the texture
    // binding fail silently.
    EXPECT_EQ((std::vector<std::string>{"Kernel 'CSMain' not found", "Kernel index (0) out of range", "Kernel index (3) out of range"}), Texts(capture));
    for (const CapturedListenerCall& call : capture.listened)
    {
        EXPECT_EQ(shader->GetInstanceID(), call.instanceID);
        EXPECT_NE(0u, call.mode & 1u) << "an error";
    }
    // The stored Vulkan variant plus one placeholder. The calls above reused that placeholder and
    // did not append one each.
    EXPECT_EQ(2u, shader->GetVariants().size());
}

// The checks run in a fixed order: platform support, then the index range, then whether the kernel
// has a valid program. The first one that fails logs its message and nothing reaches the device.
TEST_F(ComputeShaderTest, DispatchChecksSupportIndexAndProgramInOrder)
{
    ComputeShaderVariant variant = MakeFullVariant(kGfxRendererVulkan);
    // The recording device creates no valid program from this code, which gives a kernel that
    // exists but cannot run. The length is given as 3, so the terminating zero is not part of the
    // code.
    variant.kernels[1].code.assign(reinterpret_cast<const uint8_t*>("bad"), reinterpret_cast<const uint8_t*>("bad") + 3);
    {
        ScopedComputeDevice scope(false);
        ComputeShader* shader = Loaded(variant);
        LogTestCapture capture;
        EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
        EXPECT_FALSE(shader->DispatchIndirect(0, nullptr, 0));
        EXPECT_EQ((std::vector<std::string>{"Platform does not support compute shaders", "Platform does not support compute shaders"}), Texts(capture));
        // Cleaned up while the device it was loaded on is still in place, before the next one is
        // set up. TearDown still deletes the shader.
        shader->CleanupBeforeDestroy();
    }
    ScopedComputeDevice scope;
    ComputeShader* shader = Loaded(variant);
    // Both kernels have a state object; just the program tells them apart. That is how Dispatch
    // can report "invalid" for index 1 and "out of range" for index 2.
    EXPECT_TRUE(shader->GetKernelState(0)->program.IsValid());
    EXPECT_FALSE(shader->GetKernelState(1)->program.IsValid());
    // Forgets the calls made while loading, so that the emptiness check below speaks for the
    // refused dispatches alone.
    scope.device.compute.clear();
    LogTestCapture capture;
    EXPECT_FALSE(shader->Dispatch(2, 1, 1, 1));
    // The largest unsigned index is refused like any other, and the message prints it as the
    // signed value -1.
    EXPECT_FALSE(shader->Dispatch(uint32_t(-1), 1, 1, 1));
    EXPECT_FALSE(shader->Dispatch(1, 1, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"Kernel index (2) out of range", "Kernel index (-1) out of range", "Kernel at index (1) is invalid"}), Texts(capture));
    EXPECT_TRUE(scope.device.compute.empty());

    EXPECT_TRUE(shader->Dispatch(0, 3, 2, 1));
    EXPECT_TRUE(shader->DispatchIndirect(0, nullptr, 12));
    // Both kinds of dispatch prepare the device in the same order: program, constant buffers,
    // resources, then the dispatch itself. The constant buffer update is issued even with nothing
    // dirty. Its 80 bytes are 64 + 16 for the two buffers, and slot0 3 is the bind point of
    // "Params" in this kernel.
    EXPECT_EQ((std::vector<std::string>{"SetActiveComputeProgram", "UpdateComputeConstantBuffers(2, dirty 0, 80 bytes, slot0 3)",
                  "UpdateComputeResources(2, 1, 1, 1)", "DispatchComputeProgram(3, 2, 1)", "SetActiveComputeProgram",
                  "UpdateComputeConstantBuffers(2, dirty 0, 80 bytes, slot0 3)", "UpdateComputeResources(2, 1, 1, 1)",
                  "DispatchComputeProgramIndirect(12)"}),
        scope.device.compute);
}

TEST_F(ComputeShaderTest, KernelCreationFillsTheTablesAndLaysOutTheConstantBuffers)
{
    ScopedComputeDevice scope;
    ComputeShader* shader = Loaded(MakeFullVariant(kGfxRendererVulkan));
    // The recorded program sizes are the code lengths: "main code" has 9 characters and "other
    // code" has 10. The constant buffers are created once for the whole shader, after both
    // kernels.
    EXPECT_EQ((std::vector<std::string>{"CreateComputeProgram(9)", "SetComputeProgramName(Kernels.CSMain)", "CreateComputeProgram(10)",
                  "SetComputeProgramName(Kernels.CSOther)", "CreateComputeConstantBuffers(2, 64, 16)"}),
        scope.device.compute);
    ASSERT_EQ(2u, shader->GetKernelCount());
    const ComputeKernelState& first = *shader->GetKernelState(0);
    // The table is indexed by the buffer's position in the variant and holds the bind point the
    // kernel uses for it. -1 marks a buffer the kernel does not use.
    EXPECT_EQ(3, first.cbSlots[0]);
    EXPECT_EQ(-1, first.cbSlots[1]);
    EXPECT_EQ(1, first.textureBindPoints[0]);
    EXPECT_EQ(2, first.textureBindPoints[1]);
    EXPECT_EQ(2, first.textureDimensions[0]);
    // 7 * 65536 + 2 = 458754, the sampler above the bind point.
    EXPECT_EQ((7u << 16) | 2u, first.samplers[0]);
    EXPECT_EQ(4, first.inputBindPoints[0]);
    // A resource without a counter keeps bind point -1.
    EXPECT_EQ(-1, first.inputCounters[0].bindpoint);
    EXPECT_EQ(5, first.outputBindPoints[0]);
    const ComputeKernelState& second = *shader->GetKernelState(1);
    // "Params" is not used by this kernel. "Other" is the second buffer of the variant, so its
    // bind point 0 stands at index 1.
    EXPECT_EQ(-1, second.cbSlots[0]);
    EXPECT_EQ(0, second.cbSlots[1]);
    // The buffers lie one after the other in a single block: "Params" at 0 to 63 and "Other" at 64
    // to 79.
    EXPECT_EQ(80, shader->GetConstantDataSize());
    ASSERT_NE(nullptr, shader->GetConstantData());
    // The block starts zeroed. The write test below relies on this, since it recognises written
    // bytes by their not being 0.
    for (int32_t i = 0; i < 80; ++i)
        ASSERT_EQ(0, shader->GetConstantData()[i]);
    uint32_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ((std::vector<uint32_t>{8, 4, 2}), (std::vector<uint32_t>{x, y, z}));
    EXPECT_EQ(1, shader->FindKernel(FastPropertyName("CSOther")));
}

// A write copies the smallest of three sizes: the bytes the caller offers, the size of the
// declared type, and what is left of the constant buffer from the parameter's offset on.
TEST_F(ComputeShaderTest, ParameterWritesAreSizedByTypeAndStayInsideTheirBuffer)
{
    ScopedComputeDevice scope;
    ComputeShader* shader = Loaded(MakeFullVariant(kGfxRendererVulkan));
    struct Case
    {
        const char* name;
        // What the caller offers, which may be more than the parameter holds.
        int32_t bytes;
        int32_t offset;  // where the value lands in the constant block
        int32_t copied;
        bool result;
    };
    // For _Vector3 the caller offers 20 bytes but three components take 12, so 12 are copied. For
    // _Straddle the type takes 16 but 64 - 56 leaves 8. _OtherValue lands at 64 because its buffer
    // follows the 64 bytes of "Params". An undeclared name copies nothing and still counts as
    // success.
    const Case kCases[] = {
        {"_Matrix", 200, 0, 64, true},  // float4x4: 4 columns of 16
        {"_Vector3", 20, 0, 12, true},  // three components of 4
        {"_Scalars", 200, 0, 64, true},  // 8 elements of 16, cut at the buffer's end
        {"_Scalars", 8, 0, 8, true},
        {"_Last", 4, 60, 4, true},
        {"_Straddle", 16, 56, 8, true},  // the part past the buffer's end is not written
        {"_Outside", 4, 0, 0, false},  // offset past the buffer: refused
        {"_OtherValue", 16, 64, 16, true},
        {"_Undeclared", 16, 0, 0, true},
    };
    std::vector<uint8_t> source(256);
    // Byte i holds i + 1, so a copied byte is never 0 in the range used and shows which source
    // byte it came from. The value would wrap to 0 at index 255, but the longest write offers 200
    // bytes.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    for (const Case& c : kCases)
    {
        // Reloading zeroes the block and the dirty mask, so a row does not see what the row before
        // it wrote.
        shader->OnLoaded();
        LogTestCapture capture;
        EXPECT_EQ(c.result, shader->WriteValueParameter(FastPropertyName(c.name), c.bytes, source.data())) << c.name;
        const uint8_t* data = shader->GetConstantData();
        int32_t written = 0;
        for (int32_t i = 0; i < shader->GetConstantDataSize(); ++i)
            if (data[i] != 0)
            {
                // Block byte c.offset must hold source byte 0. For _Last that means data[60] ==
                // source[0], which is 1.
                EXPECT_EQ(source[size_t(i - c.offset)], data[i]) << c.name << " byte " << i;
                ++written;
            }
        EXPECT_EQ(c.copied, written) << c.name;
        EXPECT_EQ(c.result ? 0u : 1u, capture.listened.size()) << c.name;
        if (!c.result)
            EXPECT_EQ("Compute shader parameter '_Outside' lies outside its constant buffer 'Params' (offset 68, buffer size 64)", Texts(capture)[0]);
        // A write that changes nothing in the block must not mark a buffer dirty, or the next
        // dispatch would report a change that never happened.
        if (std::strcmp(c.name, "_Undeclared") == 0 || !c.result)
            EXPECT_EQ(0u, shader->GetDirtyMask()) << c.name;
    }
    // Negative byte counts copy nothing.
    shader->OnLoaded();
    // The call still reports success, and the first byte of _Last stays at its loaded value 0.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("_Last"), -4, source.data()));
    EXPECT_EQ(0, shader->GetConstantData()[60]);
}

TEST_F(ComputeShaderTest, NamesOutsideTheConstantBuffersGoToTheKernelsLooseUniforms)
{
    ScopedComputeDevice scope;
    const int32_t loose = PropertyNameToID("_LooseValue");
    // Resolving runs while the shader loads, once per kernel, so the hook must be in place before
    // Loaded. It gives both kernels a loose uniform of the same name.
    scope.device.resolve = [loose](ComputeShaderKernel&, dynamic_array<ComputeShaderCB>&, dynamic_array<ComputeLooseUniform>& uniforms) {
        ComputeLooseUniform uniform;
        uniform.nameID = loose;
        uniforms.push_back(uniform);
    };
    ComputeShader* shader = Loaded(MakeFullVariant(kGfxRendererVulkan));
    scope.device.compute.clear();
    const float value = 2.0f;
    // No constant buffer declares this name. The value goes straight to the device for each kernel
    // that lists it and does not wait in the constant block for a dispatch.
    EXPECT_TRUE(shader->WriteValueParameter(FastPropertyName("_LooseValue"), 4, &value));
    EXPECT_EQ((std::vector<std::string>{"SetComputeUniform(" + std::to_string(loose) + ", 4)", "SetComputeUniform(" + std::to_string(loose) + ", 4)"}),
        scope.device.compute)
        << "one per kernel";
}

// Bit i of the dirty mask belongs to constant buffer i. A dispatch clears the bits of the buffers
// its kernel uses, so changes to the others are still pending for a kernel that does use them.
TEST_F(ComputeShaderTest, DispatchUploadsDirtyBuffersAndClearsOnlyThoseTheKernelUses)
{
    ScopedComputeDevice scope;
    ComputeShader* shader = Loaded(MakeFullVariant(kGfxRendererVulkan));
    const float values[4] = {1, 2, 3, 4};
    shader->WriteValueParameter(FastPropertyName("_Last"), 4, values);
    shader->WriteValueParameter(FastPropertyName("_OtherValue"), 16, values);
    // Bit 0 for "Params" and bit 1 for "Other": 1 | 2 = 3.
    EXPECT_EQ(3u, shader->GetDirtyMask());
    scope.device.compute.clear();
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    // Entry 0 is SetActiveComputeProgram. The device receives the whole mask, including the bit of
    // the buffer kernel 0 does not use; the bits are cleared after the update.
    EXPECT_EQ("UpdateComputeConstantBuffers(2, dirty 3, 80 bytes, slot0 3)", scope.device.compute[1]);
    ASSERT_EQ(80u, scope.device.uploaded.size());
    // _Last sits at offset 60 of "Params", and _OtherValue at offset 0 of "Other", which is byte
    // 64 of the block.
    EXPECT_EQ(0, std::memcmp(&scope.device.uploaded[60], &values[0], 4));
    EXPECT_EQ(0, std::memcmp(&scope.device.uploaded[64], values, 16));
    EXPECT_EQ(2u, shader->GetDirtyMask()) << "the buffer kernel 0 does not use stays dirty";
    // Kernel 1 uses "Other", so its dispatch clears the remaining bit 1.
    EXPECT_TRUE(shader->Dispatch(1, 1, 1, 1));
    EXPECT_EQ(0u, shader->GetDirtyMask());
}

TEST_F(ComputeShaderTest, TextureAndBufferBindingsFillTheirSlots)
{
    ScopedComputeDevice scope;
    ComputeShader* shader = Loaded(MakeFullVariant(kGfxRendererVulkan));
    GfxBufferDesc desc = {64, 4, 0, 0, 4, 9};
    GfxBuffer input(desc);
    GfxBuffer output(desc);
    EXPECT_TRUE(shader->BindTextureParameter(0, FastPropertyName("Tex"), 21, 3));
    const ComputeKernelState& state = *shader->GetKernelState(0);
    EXPECT_EQ(21u, state.textureIDs[0]);
    EXPECT_EQ(21u, state.textureIDs[1]) << "every entry of the name";
    EXPECT_EQ(3, state.textureDimensions[1]);

    // "Output" is declared as an output buffer at bind point 5 but may also receive a texture. The
    // top bit of the bind point marks that case: 0x80000000 | 5 = 0x80000005.
    EXPECT_TRUE(shader->BindTextureParameter(0, FastPropertyName("Output"), 22, 2));
    EXPECT_EQ(int32_t(0x80000005u), state.outputBindPoints[0]);
    EXPECT_EQ(22u, state.outputTextureIDs[0]);
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Output"), &output));
    EXPECT_EQ(5, state.outputBindPoints[0]) << "a buffer takes the slot back";
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Input"), &input));
    // A name the kernel does not declare is accepted without effect, unlike a kernel index out of
    // range, which fails.
    EXPECT_TRUE(shader->BindBufferParameter(0, FastPropertyName("Nothing"), &input));
    EXPECT_TRUE(shader->BindTextureParameter(0, FastPropertyName("Tex"), 0, 2));
    EXPECT_EQ(0u, state.textureIDs[0]) << "texture 0 clears";

    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    // One entry per declared slot: the input bound above, and the output buffer that replaced the
    // texture, with its plain bind point 5.
    EXPECT_EQ((std::vector<GfxBuffer*>{&input}), scope.device.lastInputs);
    EXPECT_EQ((std::vector<GfxBuffer*>{&output}), scope.device.lastOutputs);
    EXPECT_EQ((std::vector<int32_t>{5}), scope.device.lastOutputBindPoints);

    // Reloading releases and recreates every program and buffer and forgets the bindings.
    scope.device.compute.clear();
    shader->OnLoaded();
    // Everything old is destroyed before anything new is created, so the two sets never exist side
    // by side on the device.
    EXPECT_EQ((std::vector<std::string>{"DestroyComputeProgram(1)", "DestroyComputeProgram(2)", "DestroyComputeConstantBuffers(2)",
                  "CreateComputeProgram(9)", "SetComputeProgramName(Kernels.CSMain)", "CreateComputeProgram(10)",
                  "SetComputeProgramName(Kernels.CSOther)", "CreateComputeConstantBuffers(2, 64, 16)"}),
        scope.device.compute);
    EXPECT_EQ(nullptr, shader->GetKernelState(0)->inputBuffers[0]);
    EXPECT_EQ(nullptr, shader->GetKernelState(0)->outputBuffers[0]);
}

// The shaders keep plain pointers to device buffers. When a ComputeBuffer is destroyed, its handle
// must be removed from the kernel states of all live shaders, or a later dispatch would hand the
// device a dangling pointer.
TEST_F(ComputeShaderTest, ReleasingAComputeBufferUnbindsItFromEveryShaderAndLeavesOtherBuffersBound)
{
    ScopedComputeDevice scope;
    ComputeShader* first = Loaded(MakeFullVariant(kGfxRendererVulkan));
    ComputeShader* second = Loaded(MakeFullVariant(kGfxRendererVulkan));
    ComputeBuffer* released = ComputeBuffer::Create(4, 16, 0);
    ComputeBuffer* kept = ComputeBuffer::Create(4, 16, 0);
    ASSERT_NE(nullptr, released->GetBufferHandle());
    // A device buffer bound from elsewhere (skinning binds its vertex buffers): never announced.
    GfxBufferDesc desc = {64, 4, 0, 0, 4, 9};
    GfxBuffer foreign(desc);
    GfxBuffer* const releasedHandle = released->GetBufferHandle();

    struct Binding
    {
        ComputeShader* shader;
        const char* name;
        GfxBuffer* buffer;
    };
    // The released handle sits in both an input and an output table. The second shader holds two
    // other buffers, to show that slots are cleared by matching the pointer and not wholesale.
    const Binding bindings[] = {
        {first, "Input", releasedHandle},
        {first, "Output", releasedHandle},
        {second, "Input", kept->GetBufferHandle()},
        {second, "Output", &foreign},
    };
    for (const Binding& b : bindings)
        EXPECT_TRUE(b.shader->BindBufferParameter(0, FastPropertyName(b.name), b.buffer)) << b.name;
    ComputeBuffer::Destroy(released);

    EXPECT_EQ(nullptr, first->GetKernelState(0)->inputBuffers[0]);
    EXPECT_EQ(nullptr, first->GetKernelState(0)->outputBuffers[0]);
    EXPECT_EQ(kept->GetBufferHandle(), second->GetKernelState(0)->inputBuffers[0]);
    EXPECT_EQ(&foreign, second->GetKernelState(0)->outputBuffers[0]);
    // The dispatch hands the device nothing where the released buffer was bound.
    EXPECT_TRUE(first->Dispatch(0, 1, 1, 1));
    // The slot stays in the list as a null entry, so the number of buffers passed still matches
    // the kernel's declaration.
    EXPECT_EQ((std::vector<GfxBuffer*>{nullptr}), scope.device.lastInputs);
    EXPECT_EQ((std::vector<GfxBuffer*>{nullptr}), scope.device.lastOutputs);

    // A shader unloaded before the release is no longer visited.
    first->CleanupBeforeDestroy();
    // With its kernel states gone too, this shader has nothing left that the next release could
    // unbind.
    first->FreeKernelStates();
    ComputeBuffer::Destroy(kept);
    // The second shader is still loaded, so the release of the other buffer does reach it.
    EXPECT_EQ(nullptr, second->GetKernelState(0)->inputBuffers[0]);
}

// The per-kernel tables have a fixed 16 entries. Longer lists are refused at two points: when a
// variant is read from data, and after a device has resolved a kernel's resources.
TEST_F(ComputeShaderTest, ListsThatDoNotFitTheTablesAreRefused)
{
    ScopedComputeDevice scope;
    // Read from data: a variant with 17 constant buffers and one whose kernel has 17 textures.
    ComputeShader* written = NewComputeShader();
    m_Shaders.push_back(written);
    ComputeShaderVariant buffers = MakeVariant(kGfxRendererVulkan, 0);
    buffers.kernels.push_back(MakeComputeKernel("CSMain", "code"));
    // 17 is the smallest count that does not fit.
    for (int i = 0; i < 17; ++i)
        buffers.constantBuffers.emplace_back().byteSize = 16;
    written->GetVariants().push_back(buffers);
    ComputeShaderVariant textures = MakeVariant(kGfxRendererOpenGLCore, 12);
    textures.kernels.push_back(MakeComputeKernel("CSMain", "code"));
    for (int i = 0; i < 17; ++i)
        textures.kernels[0].textures.push_back(MakeComputeResource("T", i));
    written->GetVariants().push_back(textures);
    // A variant that fits comes last, so the test also shows that reading goes on at the right
    // place after two refused ones.
    ComputeShaderVariant fine = MakeVariant(kGfxRendererMetal, 0);
    fine.kernels.push_back(MakeComputeKernel("CSMain", "code"));
    written->GetVariants().push_back(fine);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*written);

    ComputeShader* shader = NewComputeShader();
    m_Shaders.push_back(shader);
    {
        LogTestCapture capture;
        ReadWithStreamTransfer(*shader, bytes);
        // One message for each of the two refused variants and none for the third.
        EXPECT_EQ(2u, capture.listened.size());
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_NE(std::string::npos, call.text.find("its kernels are not loaded")) << call.text;
    }
    ASSERT_EQ(3u, shader->GetVariants().size());
    // This variant had too many constant buffers and a kernel that was fine by itself. Both lists
    // are emptied, so no kernel is left that refers to missing buffers.
    EXPECT_TRUE(shader->GetVariants()[0].kernels.empty());
    EXPECT_TRUE(shader->GetVariants()[0].constantBuffers.empty());
    EXPECT_TRUE(shader->GetVariants()[1].kernels.empty());
    EXPECT_EQ(1u, shader->GetVariants()[2].kernels.size());

    // What a device's resolve step adds past the tables is not written either.
    scope.device.resolve = [](ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& cbs, dynamic_array<ComputeLooseUniform>&) {
        for (int i = 0; i < 20; ++i)
            cbs.emplace_back().byteSize = 4;
        for (int i = 0; i < 17; ++i)
            kernel.outBuffers.push_back(MakeComputeResource("O", i));
    };
    ComputeShader* grown = NewComputeShader();
    m_Shaders.push_back(grown);
    grown->GetVariants().push_back(MakeFullVariant(kGfxRendererVulkan));
    LogTestCapture capture;
    grown->OnLoaded();
    // Two kernels with two messages each.
    EXPECT_EQ(4u, capture.listened.size()) << "each kernel: too many buffers, too many resources";
    // The variant's own 2 buffers plus the 20 added are cut back to the 16 that the tables can
    // hold.
    EXPECT_EQ(16u, grown->GetCompatibleVariant().constantBuffers.size());
    // The kernel keeps a state object but gets no valid program, so Dispatch turns it down.
    EXPECT_FALSE(grown->GetKernelState(0)->program.IsValid());
    EXPECT_FALSE(grown->Dispatch(0, 1, 1, 1));
}

TEST_F(ComputeShaderTest, OpenGLDevicesStartFromAnEmptyConstantBufferList)
{
    ScopedComputeDevice scope(true, kGfxRendererOpenGLCore, 12);
    ComputeShaderVariant variant = MakeFullVariant(kGfxRendererOpenGLCore);
    variant.targetLevel = 12;
    // Stands in for a driver that reports its own buffers. It adds one only to an empty list, so
    // the second kernel does not add it again, and stored buffers that had not been dropped would
    // show up as a count of 2.
    scope.device.resolve = [](ComputeShaderKernel&, dynamic_array<ComputeShaderCB>& cbs, dynamic_array<ComputeLooseUniform>&) {
        if (cbs.empty())
        {
            ComputeShaderCB reported;
            reported.name.InitFromName("Params");
            reported.byteSize = 32;
            cbs.push_back(reported);
        }
    };
    ComputeShader* shader = Loaded(variant);
    EXPECT_EQ(1u, shader->GetCompatibleVariant().constantBuffers.size());
    // The 32 bytes reported by the device, not the 64 + 16 that were stored.
    EXPECT_EQ(32, shader->GetConstantDataSize());
    // The kernel's entry "Params" is matched by name against the reported buffer and keeps its
    // stored bind point 3.
    EXPECT_EQ(3, shader->GetKernelState(0)->cbSlots[0]);
}

// The device's skinning code knows just the ComputeShaderBase interface and obtains the shader
// from a provider function. Through it the parameters are written, the buffers bound and the
// kernel dispatched.
TEST_F(ComputeShaderTest, GPUSkinningReachesTheShaderThroughTheLowerLayersInterface)
{
    ScopedComputeDevice scope;
    ComputeShaderVariant variant = MakeVariant(kGfxRendererVulkan, 0);
    ComputeShaderCB buffer;
    buffer.name.InitFromName("SkinParams");
    buffer.byteSize = 16;
    buffer.params.push_back(MakeComputeParam("g_VertCount", 0, 1, 1));
    variant.constantBuffers.push_back(buffer);
    ComputeShaderKernel kernel = MakeComputeKernel("main", "skin");
    kernel.cbs.push_back(MakeComputeResource("SkinParams", 0));
    kernel.outBuffers.push_back(MakeComputeResource("g_MeshVertsOut", 1));
    variant.kernels.push_back(kernel);
    // Static because the provider lambda has no captures, and such a lambda can use a static local
    // but not an automatic one.
    static ComputeShader* s_Skinning = nullptr;
    s_Skinning = Loaded(variant);
    SetSkinningComputeShaderProvider([]() -> ComputeShaderBase* { return s_Skinning; });
    GfxBufferDesc desc = {256, 4, 0, 0, 4, 3};
    GfxBuffer source(desc);
    GfxBuffer destination(desc);
    GfxBuffer* sourcePointer = &source;
    scope.device.compute.clear();
    scope.device.SkinMeshOnGPU(ComputeSkinMeshInfo{sourcePointer, nullptr, nullptr, &destination, 100, 1, kSkinChannelPosition});
    // Taken back before the test ends, since TearDown deletes the shader that the provider
    // returns.
    SetSkinningComputeShaderProvider(nullptr);
    // The 100 vertices are covered by two thread groups, and the dispatch is the last thing the
    // device records.
    EXPECT_EQ("DispatchComputeProgram(2, 1, 1)", scope.device.compute.back());
    EXPECT_EQ((std::vector<GfxBuffer*>{&destination}), scope.device.lastOutputs);
    int32_t count = 0;
    // g_VertCount has offset 0 in the shader's single constant buffer, so it is the first four
    // bytes of the upload.
    std::memcpy(&count, scope.device.uploaded.data(), 4);
    EXPECT_EQ(100, count);
}

// The built-in table and the persistent store are global, so the test swaps in its own path, ready
// flag and store and puts the old ones back at the end.
TEST_F(ComputeShaderTest, GPUSkinningFindsItsKernelsAmongTheBuiltinResources)
{
    PlayerPersistentStore store;
    PersistentStore* savedStore = GetCreatedPersistentStore();
    SetPersistentStore(&store);
    BuiltinResources& table = GetBuiltinResources();
    // A copy of the text, because the pointer returned by c_str() may not outlive the
    // SetResourcePath call below.
    const std::string savedPath = table.GetResourcePath().c_str();
    const bool savedReady = table.IsReady();
    table.SetResourcePath("Library/kavri default resources");
    table.SetReady(true);
    {
        LogTestCapture capture;
        // The table has no entry for the skinning shader yet, so the lookup gives null and logs
        // the name it wanted.
        EXPECT_EQ(nullptr, FindBuiltinSkinningComputeShader());
        EXPECT_EQ(std::vector<std::string>{"The resource internalskinning.compute could not be loaded from the resource file!"}, capture.ListenedTexts());
    }
    // The returned id is given to the object created below. This ties the table's name to a shader
    // that is already in memory, so nothing has to be read from a file.
    const int32_t id = table.AddEntry(17000, kSkinningComputeShaderName, &kTypeRecordComputeShader);
    table.SortEntries();
    // The compute classes must be known before ProduceObject can create one of them by its type
    // record.
    EnsureComputeClassesRegistered();
    Object* kernels = ProduceObject(&kTypeRecordObject, &kTypeRecordComputeShader, id, kMemShader, kCreateObjectDefault);
    ASSERT_NE(nullptr, kernels);
    // Converted step by step to the base pointer the lookup returns, so that two pointers of the
    // same type are compared even if the base does not start at the object's address.
    EXPECT_EQ(static_cast<ComputeShaderBase*>(static_cast<ComputeShader*>(kernels)), FindBuiltinSkinningComputeShader());
    // The built-in objects are unloaded while the test's store is still installed. The store
    // itself is put back last, and this has to happen before the local one goes out of scope.
    table.UnloadAll();
    table.SetResourcePath(savedPath.c_str());
    table.SetReady(savedReady);
    SetPersistentStore(savedStore);
}

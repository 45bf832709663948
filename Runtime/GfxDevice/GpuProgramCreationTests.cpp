/*
 * Checks which program kinds are created, refused quietly or refused with a warning for a given
 * renderer, and that the support query agrees where it should. The fixture puts a fake device of a
 * chosen renderer into the registry and installs two counting factories, so a test can tell a
 * program made by a factory from a placeholder or an early refusal. Each fixture test calls Use
 * before Create, because Create and Release work through the device that Use makes. The first two
 * tests need no device and cover the program base class and the creation data.
 */
#include "Runtime/GfxDevice/GpuProgramCreation.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    class RendererDevice : public RecordingGfxDevice
    {
    public:
        explicit RendererDevice(int32_t renderer) { m_Renderer = GfxDeviceRenderer(renderer); }
    };

    // Keeps the code size so a test can see that the whole code reached the factory. The
    // implementation value is 6 for the OpenGL factory (6 + 0) and 106 for the Vulkan one (6 +
    // 100), both distinct from the -1 of a placeholder.
    class MadeProgram : public GpuProgram
    {
    public:
        MadeProgram(size_t codeSize, int32_t mask) : codeSize(codeSize) { m_Implementation = 6 + mask; }
        size_t codeSize;
    };

    int s_Made = 0;
    GpuProgram* MakeOpenGL(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label)
    {
        ++s_Made;
        // Written into the caller's data so the test can see that creation hands the same object
        // through and not a copy.
        data.inputChannelMask = 5;
        return KAVRI_NEW(MadeProgram, label)(code.size(), 0);
    }
    GpuProgram* MakeVulkan(const dynamic_array<uint8_t>& code, GpuProgramCreationData&, MemLabel label)
    {
        ++s_Made;
        return KAVRI_NEW(MadeProgram, label)(code.size(), 100);
    }

    // One renderer as both the calling thread's device and the backend, with the OpenGL caps
    // listing some kinds; restores everything afterwards.
    class GpuProgramCreation : public ::testing::Test
    {
    protected:
        // May be called again within a test: it replaces the device, both registry entries and the
        // kind list. The count restarts at zero, so a call without kinds leaves the caps listing
        // none.
        void Use(int32_t renderer, std::initializer_list<int32_t> kinds = {})
        {
            m_Device.reset(new RendererDevice(renderer));
            SetThreadGfxDevice(m_Device.get());
            SetBackendGfxDevice(m_Device.get());
            GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
            gl.gpuProgramKindCount = 0;
            for (int32_t kind : kinds)
                gl.gpuProgramKinds[gl.gpuProgramKindCount++] = kind;
        }
        void SetUp() override
        {
            m_SavedCaps = GetGraphicsCaps().glCaps;
            m_SavedThreadDevice = GetGfxDevice();
            m_SavedBackend = GetBackendGfxDevice();
            SetOpenGLGpuProgramProvider(MakeOpenGL);
            SetVulkanGpuProgramProvider(MakeVulkan);
            s_Made = 0;
        }
        // Runs before the fixture's members are destroyed, so the registry no longer points at
        // m_Device when that device goes. The factories are set to null, since there is no getter
        // to save the earlier ones with.
        void TearDown() override
        {
            SetOpenGLGpuProgramProvider(nullptr);
            SetVulkanGpuProgramProvider(nullptr);
            SetThreadGfxDevice(m_SavedThreadDevice);
            SetBackendGfxDevice(m_SavedBackend);
            GetGraphicsCaps().glCaps = m_SavedCaps;
        }
        GpuProgram* Create(int32_t type, size_t codeSize)
        {
            dynamic_array<uint8_t> code(kMemTempAlloc);
            // The byte value is arbitrary; creation and the fake factories look only at the size.
            code.resize_initialized(codeSize, 0x5A);
            // The base implementation, not the recording device's own.
            return m_Device->GfxDevice::CreateGpuProgram(type, code, m_Data);
        }
        // Uses the label of m_Device, which fits only while m_Device is also the backend, as
        // creation allocates under the backend's label.
        void Release(GpuProgram* program) { KAVRI_DELETE(program, m_Device->GetMemoryLabel()); }

        std::unique_ptr<RendererDevice> m_Device;
        GpuProgramCreationData m_Data;
        GraphicsCapsGL m_SavedCaps;
        GfxDevice* m_SavedThreadDevice = nullptr;
        GfxDevice* m_SavedBackend = nullptr;
    };
}

TEST(GpuProgramBase, ConstructedValuesAndSupport)
{
    GpuProgram program;
    EXPECT_EQ(-1, program.GetImplementation());
    EXPECT_TRUE(program.IsSupported());
    for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
        EXPECT_EQ(-1, program.GetBindingIndices()[i]);
    program.SetNotSupported(true);
    EXPECT_FALSE(program.IsSupported());
    PlaceholderGpuProgram placeholder;
    EXPECT_TRUE(placeholder.IsSupported());
}

TEST(GpuProgramCreationDataTest, ConstructionAndReflectedParametersOwnership)
{
    GpuProgramCreationData data;
    EXPECT_EQ(nullptr, data.reflectedParameters);
    EXPECT_EQ(-1, data.inputChannelMask);
    EXPECT_EQ(nullptr, data.shaderName);
    EXPECT_TRUE(data.keywords.IsEmpty());
    EXPECT_EQ(0, data.pluginHandled);
    EXPECT_EQ(0, data.parameters.GetPreparedSize());
    GpuProgramParameters* first = CreateGpuProgramParameters(data);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, data.reflectedParameters);
    // Gives the first set a content, so the emptiness check below can show that the second set is
    // a new one. Comparing the two addresses would prove nothing, as freed memory may be reused.
    first->AddVectorParam("_Color", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
    // A second reflection replaces the first without leaking it (the leak check of the memory
    // manager catches that); destruction frees the last one.
    GpuProgramParameters* second = CreateGpuProgramParameters(data);
    // The data owns the set, so first is dangling from here on and must not be read.
    EXPECT_EQ(second, data.reflectedParameters);
    EXPECT_TRUE(second->GetValues().empty());
}

TEST_F(GpuProgramCreation, OpenGLKindsNeedAnOpenGLRendererAndTheCapsList)
{
    struct Case { int32_t renderer; int32_t type; bool made; };
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 6, true},
        {kGfxRendererOpenGLCore, 8, false},  // not in the caps list
        {kGfxRendererOpenGLES3x, 6, true},
        {kGfxRendererOpenGLES20, 7, true},
        {kGfxRendererVulkan, 6, false},
        {kGfxRendererVulkan, 5, false},
    };
    for (const Case& c : cases)
    {
        Use(c.renderer, {6, 7});
        LogTestCapture capture;
        // SetUp resets the counter once per test, not per case.
        s_Made = 0;
        GpuProgram* program = Create(c.type, 100);
        EXPECT_EQ(c.made, program != nullptr) << c.renderer << " " << c.type;
        // A count of 0 shows that the refusal came before the factory was called, not from a
        // factory that returned null. Kind 6 on Vulkan is such a case: the caps list it, but the
        // renderer check fails.
        EXPECT_EQ(c.made ? 1 : 0, s_Made);
        if (program != nullptr)
            EXPECT_EQ(5, m_Data.inputChannelMask);
        EXPECT_TRUE(capture.AllPrinted().empty()) << "a kind the renderer cannot run is no message";
        EXPECT_EQ(c.made ? 0 : 1, QueryGpuProgramTypeSupport(c.type));
        Release(program);
    }
    // Without the OpenGL device's program class nothing is made.
    Use(kGfxRendererOpenGLCore, {6});
    // Renderer and caps both allow kind 6 here, so the null can only come from the missing
    // factory.
    SetOpenGLGpuProgramProvider(nullptr);
    EXPECT_EQ(nullptr, Create(6, 100));
}

TEST_F(GpuProgramCreation, VulkanCodeOfAPlaceholdersSizeMakesAPlaceholder)
{
    Use(kGfxRendererVulkan);
    // 43 is the largest size that still counts as a placeholder and 44 the smallest that goes to
    // the factory, so the two calls pin both sides of the limit.
    GpuProgram* placeholder = Create(kShaderGpuProgramSPIRV, 43);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(0, s_Made);
    EXPECT_EQ(-1, placeholder->GetImplementation());
    EXPECT_TRUE(placeholder->IsSupported());
    Release(placeholder);
    GpuProgram* program = Create(kShaderGpuProgramSPIRV, 44);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(1, s_Made);
    // The cast is valid because the count above shows that MakeVulkan made this program.
    EXPECT_EQ(44u, static_cast<MadeProgram*>(program)->codeSize);
    Release(program);
    EXPECT_EQ(0, QueryGpuProgramTypeSupport(kShaderGpuProgramSPIRV));
    // Until the Vulkan programs exist, real code makes no program.
    SetVulkanGpuProgramProvider(nullptr);
    EXPECT_EQ(nullptr, Create(kShaderGpuProgramSPIRV, 44));
    Use(kGfxRendererOpenGLCore, {6});
    // Ten bytes would be a placeholder on Vulkan; null here shows that the renderer is checked
    // before the size.
    EXPECT_EQ(nullptr, Create(kShaderGpuProgramSPIRV, 10));
    EXPECT_EQ(1, QueryGpuProgramTypeSupport(kShaderGpuProgramSPIRV));
}

TEST_F(GpuProgramCreation, OtherKindsAndTheUnrecognisedWarning)
{
    Use(kGfxRendererOpenGLCore, {6});
    // Recognised kinds that this renderer, with only kind 6 listed, cannot run: null without a
    // message.
    for (int32_t type : {1, 9, 12, 13, 24})
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, Create(type, 100)) << type;
        EXPECT_TRUE(capture.AllPrinted().empty()) << type;
        EXPECT_EQ(1, QueryGpuProgramTypeSupport(type)) << type;
    }
    // Values on both sides of the recognised range: 0 and below, and 26 and above.
    for (int32_t type : {0, -3, 26, 1000})
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, Create(type, 100)) << type;
        // Has to be an ASSERT, since the next lines index the first message.
        ASSERT_EQ(1u, capture.printed.size()) << type;
        EXPECT_EQ(kLogTypeWarning, capture.printed[0].logType);
        EXPECT_NE(std::string::npos, capture.printed[0].text.find("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Kavri version."));
        EXPECT_EQ(0, QueryGpuProgramTypeSupport(type)) << "creation reports it, the query does not";
    }
    // The null device can use every kind, and the query follows the calling thread's device
    // while creation follows the backend.
    Use(kGfxRendererNull);
    for (int32_t type : {0, 5, 13, 25, 26})
        EXPECT_EQ(0, QueryGpuProgramTypeSupport(type)) << type;
    // The calling thread keeps the null device while the backend becomes Vulkan. Create still goes
    // through m_Device, yet 8 bytes of SPIR-V give a placeholder, which only the backend's
    // renderer allows.
    RendererDevice vulkan(kGfxRendererVulkan);
    SetBackendGfxDevice(&vulkan);
    GpuProgram* placeholder = Create(kShaderGpuProgramSPIRV, 8);
    EXPECT_NE(nullptr, placeholder);
    // Release would take the label from m_Device, but this program was allocated under the Vulkan
    // backend's.
    KAVRI_DELETE(placeholder, vulkan.GetMemoryLabel());
    // The Vulkan device is a local, so the registry must stop pointing at it before the test
    // returns.
    SetBackendGfxDevice(m_Device.get());
}

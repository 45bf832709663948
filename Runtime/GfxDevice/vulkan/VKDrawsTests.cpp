// The device's draw calls on the fake driver: a second draw of unchanged state binds nothing again,
// indirect draws read their argument buffer at the offset (after the barrier for the indirect read;
// offsets whose arguments the buffer does not hold are refused), draws without vertex buffers bind
// no streams, a draw without a pipeline records and counts nothing, and the preparation's pending
// pass, built-in matrices, world-view matrix and winding flip. On lavapipe: a triangle without
// vertex buffers, its corners from the vertex index, drawn directly and from an argument buffer at
// an offset, read back.
#include "Runtime/GfxDevice/vulkan/VKDraws.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLavapipeTargetTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// What the fake commands below saw since the last Take. Names and vertex buffers pile up in call
// order, while the single values keep what the latest command wrote.
struct Recorded
{
    std::vector<std::string> names;
    std::vector<uint64_t> vertexBuffers;
    uint64_t indirectBuffer = 0;
    uint64_t indirectOffset = 0;
    // VK_INDEX_TYPE_MAX_ENUM means no index buffer was bound, which the tests compare against for
    // unindexed draws.
    VkIndexType indexType = VK_INDEX_TYPE_MAX_ENUM;
    // The first vertex after a Draw, but the first index after a DrawIndexed; the same holds for
    // count.
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t instances = 0;
};
// Vulkan commands carry no user pointer, so the fakes reach the running fixture through this
// global. The fixture's constructor sets it and its destructor clears it.
Recorded* s_Recorded = nullptr;

// The pointer is not checked, so the fakes may run only while a VulkanDraws fixture is alive.
void Log(const char* name)
{
    s_Recorded->names.push_back(name);
}
// Handles are appended rather than replaced, so the size of the list is the number of streams
// bound since the last Take, null handles included.
void VKAPI_PTR CmdBindVertexBuffers(VkCommandBuffer, uint32_t, uint32_t count, const VkBuffer* buffers, const VkDeviceSize*)
{
    Log("BindVertexBuffers");
    for (uint32_t i = 0; i < count; ++i)
        s_Recorded->vertexBuffers.push_back(HandleToU64(buffers[i]));
}
void VKAPI_PTR CmdBindIndexBuffer(VkCommandBuffer, VkBuffer, VkDeviceSize, VkIndexType type)
{
    Log("BindIndexBuffer");
    s_Recorded->indexType = type;
}
void VKAPI_PTR CmdDraw(VkCommandBuffer, uint32_t vertices, uint32_t instances, uint32_t first, uint32_t)
{
    Log("Draw");
    s_Recorded->count = vertices;
    s_Recorded->instances = instances;
    s_Recorded->first = first;
}
void VKAPI_PTR CmdDrawIndexed(VkCommandBuffer, uint32_t indices, uint32_t instances, uint32_t first, int32_t, uint32_t)
{
    Log("DrawIndexed");
    s_Recorded->count = indices;
    s_Recorded->instances = instances;
    s_Recorded->first = first;
}
// The draw count is checked inside the fake because Recorded has no field for it; a wrong count
// fails whichever test is running.
void VKAPI_PTR CmdDrawIndirect(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset, uint32_t drawCount, uint32_t)
{
    Log("DrawIndirect");
    EXPECT_EQ(1u, drawCount);
    s_Recorded->indirectBuffer = HandleToU64(buffer);
    s_Recorded->indirectOffset = offset;
}
void VKAPI_PTR CmdDrawIndexedIndirect(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset, uint32_t drawCount, uint32_t)
{
    Log("DrawIndexedIndirect");
    EXPECT_EQ(1u, drawCount);
    s_Recorded->indirectBuffer = HandleToU64(buffer);
    s_Recorded->indirectOffset = offset;
}
void VKAPI_PTR CmdBindPipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline)
{
    Log("BindPipeline");
}
void VKAPI_PTR CmdSetViewport(VkCommandBuffer, uint32_t, uint32_t, const VkViewport*)
{
    Log("SetViewport");
}
void VKAPI_PTR CmdSetScissor(VkCommandBuffer, uint32_t, uint32_t, const VkRect2D*)
{
    Log("SetScissor");
}
void VKAPI_PTR CmdSetStencilReference(VkCommandBuffer, VkStencilFaceFlags, uint32_t)
{
    Log("SetStencilReference");
}

// The remaining fields of the description stay zero.
GfxBufferDesc Desc(uint32_t size, uint32_t target, uint32_t stride)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    return desc;
}

// Puts the recording fakes into the global function table and offers the draw calls a device whose
// pieces are members of the fixture. A test sets members such as passPending, pipeline or
// builtins, issues draws, and reads the outcome from recorded and stats.
class VulkanDraws : public TextureManagerTest
{
protected:
    VulkanDraws()
    {
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = false;
        s_Recorded = &recorded;
        vk.vkCmdBindVertexBuffers = CmdBindVertexBuffers;
        vk.vkCmdBindIndexBuffer = CmdBindIndexBuffer;
        vk.vkCmdDraw = CmdDraw;
        vk.vkCmdDrawIndexed = CmdDrawIndexed;
        vk.vkCmdDrawIndirect = CmdDrawIndirect;
        vk.vkCmdDrawIndexedIndirect = CmdDrawIndexedIndirect;
        vk.vkCmdBindPipeline = CmdBindPipeline;
        vk.vkCmdSetViewport = CmdSetViewport;
        vk.vkCmdSetScissor = CmdSetScissor;
        vk.vkCmdSetStencilReference = CmdSetStencilReference;
        bufferDevice.device = this;
        bufferDevice.textureManager = manager.get();
        applied.Reset();
        // A made-up address that just has to be non-null; the Pipeline callback below takes the
        // program without reading it.
        draw.GetPipelineState().key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        draw.SetViewport({0, 0, 64, 64});
        stats.ResetCounters();
        // The world and view matrices start as identity, so a test that does not care about
        // transforms has sound values to multiply and invert.
        builtins.worldMatrix.SetIdentity();
        builtins.params.matrices[kShaderMatMatrixV].SetIdentity();
    }
    ~VulkanDraws() override
    {
        // The buffers hold pointers to bufferDevice and to the buffer manager, so they go while
        // both still exist.
        m_Buffers.clear();
        s_Recorded = nullptr;
    }

    // The lambdas capture nothing, as they must convert to plain function pointers, and find the
    // fixture through the device pointer. bindFramebufferInputs stays null, so the preparation
    // skips that step.
    VKDrawsDevice Device()
    {
        VKDrawsDevice device = {};
        device.device = this;
        device.recording = [](void* self) {
            VulkanDraws& t = *static_cast<VulkanDraws*>(self);
            return VKDrawRecording{t.recorder.GetCommandBuffer(), &t.recorder, &t.draw, &t.applied, {Pipeline, &t}, nullptr, nullptr,
                &t.stats};
        };
        device.beginPendingPass = [](void* self) {
            VulkanDraws& t = *static_cast<VulkanDraws*>(self);
            const bool began = t.passPending;
            // The flag is consumed, so one pending pass is reported as begun by exactly one draw.
            t.passPending = false;
            return began;
        };
        device.nextFenceValue = [](void* self) { return static_cast<VulkanDraws*>(self)->recorder.GetFenceValue(); };
        device.builtins = &builtins;
        device.changedMatrices = &changedMatrices;
        return device;
    }
    static VkPipeline Pipeline(void* self, GpuProgramVK*, const VKPipelineKey&)
    {
        // Setting the member to 0 makes the lookup answer a null pipeline, which is how a test
        // plays a draw whose pipeline is missing.
        return U64ToHandle<VkPipeline>(static_cast<VulkanDraws*>(self)->pipeline);
    }

    VKBuffer* Make(const GfxBufferDesc& desc)
    {
        // The content is filler with each byte 1. The fake driver runs no draw, so the tests look
        // at handles and offsets and not at what the buffer holds.
        std::vector<uint8_t> data(desc.size, 1);
        // The fixture owns the buffer through a unique_ptr, so the pointer handed out stays valid
        // when the vector grows and until the fixture is destroyed.
        m_Buffers.emplace_back(new VKBuffer(&bufferDevice, buffers.get(), desc, data.data(), &recorder, nullptr, recorder.GetFenceValue()));
        return m_Buffers.back().get();
    }
    // Returns the names and resets everything recorded. A test that also needs the handles, counts
    // or index type must copy recorded before calling this.
    std::vector<std::string> Take()
    {
        std::vector<std::string> names;
        names.swap(recorded.names);
        recorded = Recorded();
        return names;
    }
    int Count(const std::vector<std::string>& names, const char* name) const
    {
        return int(std::count(names.begin(), names.end(), std::string(name)));
    }

    // Declared ahead of draw, which keeps its address; members are destroyed in reverse order, so
    // the ring outlives the draw state.
    VKUploadRing ring{buffers.get(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, 256, VKUploadRing::kConstantRing, nullptr};
    VKDrawState draw{&ring, 256, true};
    VKPipelineStateRecord applied;
    GfxDeviceStats stats;
    GfxBuiltinState builtins = {};
    uint32_t changedMatrices = 0;
    VKBufferDevice bufferDevice = {};
    uint64_t pipeline = 0x7001;
    bool passPending = false;
    Recorded recorded;

private:
    std::vector<std::unique_ptr<VKBuffer>> m_Buffers;
};
}

TEST_F(VulkanDraws, ASecondDrawOfUnchangedStateBindsNothingAgainUntilAPassBegins)
{
    VKDraws draws(Device());
    VKBuffer* vertices = Make(Desc(256, kVKBufferVertex, 16));
    const VertexStreamSource streams[] = {{vertices, 16}};
    // Six fields in, the 3 is the vertex count and the 1 after it the instance count: one
    // unindexed triangle per draw.
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0};

    draws.DrawBuffers(nullptr, 2, streams, 1, &range, 1, nullptr, 1);
    std::vector<std::string> first = Take();
    EXPECT_EQ(1, Count(first, "BindPipeline"));
    EXPECT_EQ(1, Count(first, "SetViewport"));
    EXPECT_EQ(1, Count(first, "Draw"));

    draws.DrawBuffers(nullptr, 2, streams, 1, &range, 1, nullptr, 1);
    // The streams are bound for each draw, unlike the pipeline and the viewport, which are
    // compared with the applied state and left out when unchanged.
    const std::vector<std::string> expected = {"BindVertexBuffers", "Draw"};
    EXPECT_EQ(expected, Take()) << "nothing of the applied state is recorded again";

    // The next draw's preparation reports a begun pass and clears the applied state, although
    // nothing in the draw state itself has changed.
    passPending = true;
    draws.DrawBuffers(nullptr, 2, streams, 1, &range, 1, nullptr, 1);
    std::vector<std::string> afterPass = Take();
    EXPECT_EQ(1, Count(afterPass, "BindPipeline")) << "a pass begun by the preparation starts the applied state over";
    EXPECT_EQ(1, Count(afterPass, "SetViewport"));
    EXPECT_EQ(3, stats.drawCalls);
    // Three draws of three vertices each make one triangle apiece.
    EXPECT_EQ(3, stats.triangles);
}

TEST_F(VulkanDraws, DrawsOfEngineBuffersResolveTheirStreamsAndIndexSize)
{
    VKDraws draws(Device());
    VKBuffer* vertices = Make(Desc(256, kVKBufferVertex, 16));
    VKBuffer* indices16 = Make(Desc(64, kVKBufferIndex, 2));
    const VertexStreamSource streams[] = {{vertices, 16}, {nullptr, 0}};
    // The range starts at byte 12 and has 6 indices, 8 vertices and 2 instances, so the same range
    // serves the indexed and the unindexed cases.
    const DrawBuffersRange range = {kPrimitiveTriangles, 12, 6, 0, 0, 8, 2, 0};

    struct Case
    {
        const char* what;
        GfxBuffer* indexBuffer;
        int32_t indexSize;
        const char* drawName;
        VkIndexType type;
        uint32_t first;
    };
    // Byte 12 is index 6 with 2-byte indices and index 3 with 4-byte ones. The second row passes
    // size 4 with a buffer of stride 2, showing that DrawBuffers follows its indexSize argument.
    // The last row shows that the size is ignored without an index buffer.
    const Case cases[] = {
        {"16-bit indices", indices16, 2, "DrawIndexed", VK_INDEX_TYPE_UINT16, 6},
        {"32-bit indices", indices16, 4, "DrawIndexed", VK_INDEX_TYPE_UINT32, 3},
        {"no index buffer draws unindexed", nullptr, 4, "Draw", VK_INDEX_TYPE_MAX_ENUM, 0},
    };
    for (const Case& c : cases)
    {
        draws.DrawBuffers(c.indexBuffer, c.indexSize, streams, 2, &range, 1, nullptr, 1);
        // Copied first because Take below resets recorded.
        const Recorded seen = recorded;
        const std::vector<std::string> names = Take();
        EXPECT_EQ(1, Count(names, c.drawName)) << c.what;
        EXPECT_EQ(c.type, seen.indexType) << c.what;
        EXPECT_EQ(c.first, seen.first) << c.what;
        EXPECT_EQ(2u, seen.instances) << c.what;
        // An assertion that stops the test, since the next two lines index into the list.
        ASSERT_EQ(2u, seen.vertexBuffers.size()) << c.what;
        EXPECT_EQ(vertices->GetResource()->GetBuffer(), seen.vertexBuffers[0]) << c.what;
        EXPECT_EQ(0u, seen.vertexBuffers[1]) << c.what << ": a null stream binds a null handle";
    }
    EXPECT_EQ(recorder.GetFenceValue(), vertices->GetResource()->GetLastUse()) << "the stream is stamped as used";
}

TEST_F(VulkanDraws, IndirectDrawsReadTheArgumentBufferAtTheOffset)
{
    VKDraws draws(Device());
    VKBuffer* arguments = Make(Desc(64, kVKBufferIndirectArguments, 4));
    VKBuffer* indices32 = Make(Desc(64, kVKBufferIndex, 4));
    VKBuffer* vertices = Make(Desc(256, kVKBufferVertex, 16));
    const VertexStreamSource streams[] = {{vertices, 16}};
    const uint64_t argumentHandle = arguments->GetResource()->GetBuffer();

    struct Case
    {
        const char* what;
        int kind;
        uint32_t offset;
        const char* drawName;
        VkIndexType type;
        size_t streamCount;
    };
    // Each offset is a multiple of 4 and leaves room in the 64 bytes: the unindexed rows end at 16
    // + 16 = 32 and 4 + 16 = 20, the indexed ones at 20 + 20 = 40 and 8 + 20 = 28. The offsets
    // differ so that a value left over from another row would show.
    const Case cases[] = {
        {"buffers, unindexed", 0, 16, "DrawIndirect", VK_INDEX_TYPE_MAX_ENUM, 1},
        {"buffers, indexed", 1, 20, "DrawIndexedIndirect", VK_INDEX_TYPE_UINT32, 1},
        {"no geometry", 2, 4, "DrawIndirect", VK_INDEX_TYPE_MAX_ENUM, 0},
        {"no geometry, indexed", 3, 8, "DrawIndexedIndirect", VK_INDEX_TYPE_UINT32, 0},
    };
    for (const Case& c : cases)
    {
        // Kinds 0 and 1 pass a vertex stream, the other two go through the inline forwarders
        // without streams, so their expected stream count is 0.
        switch (c.kind)
        {
            case 0: draws.DrawBuffersIndirect(nullptr, streams, 1, nullptr, kPrimitiveTriangles, arguments, c.offset); break;
            case 1: draws.DrawBuffersIndirect(indices32, streams, 1, nullptr, kPrimitiveTriangles, arguments, c.offset); break;
            case 2: draws.DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, c.offset); break;
            default: draws.DrawNullGeometryIndexedIndirect(kPrimitiveTriangles, indices32, arguments, c.offset); break;
        }
        const Recorded seen = recorded;
        const std::vector<std::string> names = Take();
        EXPECT_EQ(1, Count(names, c.drawName)) << c.what;
        // RecordDrawRanges is called without ranges to apply state and bind buffers; a direct draw
        // here would mean it had drawn something as well.
        EXPECT_EQ(0, Count(names, "Draw") + Count(names, "DrawIndexed")) << c.what;
        EXPECT_EQ(argumentHandle, seen.indirectBuffer) << c.what;
        EXPECT_EQ(c.offset, seen.indirectOffset) << c.what;
        EXPECT_EQ(c.type, seen.indexType) << c.what;
        EXPECT_EQ(c.streamCount, seen.vertexBuffers.size()) << c.what;
    }
    // The masks are those requested from AccessBuffer for the argument buffer, so they show that
    // it was prepared for the indirect read.
    EXPECT_EQ(VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, arguments->GetStageMask());
    EXPECT_EQ(VK_ACCESS_INDIRECT_COMMAND_READ_BIT, arguments->GetAccessMask());
    EXPECT_EQ(recorder.GetFenceValue(), arguments->GetResource()->GetLastUse());
    EXPECT_EQ(0, stats.drawCalls) << "the GPU's counts are not known here";

    draws.DrawBuffersIndirect(nullptr, streams, 1, nullptr, kPrimitiveTriangles, nullptr, 0);
    EXPECT_TRUE(Take().empty()) << "no argument buffer records nothing";
    const uint64_t lastUse = arguments->GetResource()->GetLastUse();
    struct Refused
    {
        const char* what;
        GfxBuffer* indexBuffer;
        uint32_t offset;
    };
    // The ends would be 64 + 16 = 80, 52 + 16 = 68 and 48 + 20 = 68, past the 64 bytes. Offset 2
    // would end at 18, inside the buffer, and is refused for its alignment alone.
    const Refused refused[] = {
        {"past the end", nullptr, 64},
        {"four words reaching past the end", nullptr, 52},
        {"five indexed words reaching past the end", indices32, 48},
        {"not a multiple of 4", nullptr, 2},
    };
    for (const Refused& c : refused)
    {
        draws.DrawBuffersIndirect(c.indexBuffer, streams, 1, nullptr, kPrimitiveTriangles, arguments, c.offset);
        EXPECT_TRUE(Take().empty()) << c.what;
    }
    EXPECT_EQ(lastUse, arguments->GetResource()->GetLastUse());
    // 48 + 16 = 64 meets the buffer's size exactly, the highest unindexed offset that passes.
    draws.DrawBuffersIndirect(nullptr, streams, 1, nullptr, kPrimitiveTriangles, arguments, 48);
    EXPECT_EQ(1, Count(Take(), "DrawIndirect")) << "the last four words still draw";
}

TEST_F(VulkanDraws, DrawsWithoutGeometryBindNoStreams)
{
    VKDraws draws(Device());
    VKBuffer* indices16 = Make(Desc(64, kVKBufferIndex, 2));

    draws.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    Recorded seen = recorded;
    std::vector<std::string> names = Take();
    EXPECT_EQ(0, Count(names, "BindVertexBuffers"));
    EXPECT_EQ(0, Count(names, "BindIndexBuffer"));
    EXPECT_EQ(1, Count(names, "Draw"));
    EXPECT_EQ(3u, seen.count);
    EXPECT_EQ(2u, seen.instances);
    EXPECT_EQ(0u, seen.first);

    // First index 5 becomes byte 10 in the range with 2-byte indices, and is expected back as
    // index 5 in the recorded command.
    draws.DrawNullGeometryIndexed(kPrimitiveTriangles, indices16, 6, 1, 5);
    seen = recorded;
    names = Take();
    EXPECT_EQ(0, Count(names, "BindVertexBuffers"));
    EXPECT_EQ(1, Count(names, "DrawIndexed"));
    EXPECT_EQ(VK_INDEX_TYPE_UINT16, seen.indexType);
    EXPECT_EQ(5u, seen.first);
    EXPECT_EQ(6u, seen.count);
    EXPECT_EQ(2, stats.drawCalls);
    // Two instances of 3 vertices give 2 triangles, and 6 indices in one instance give 2 more.
    EXPECT_EQ(4, stats.triangles);

    // These calls return before BeginDraw, so not even the preparation runs for them.
    draws.DrawNullGeometry(kPrimitiveTriangles, -3, 1);
    draws.DrawNullGeometryIndexed(kPrimitiveTriangles, nullptr, 6, 1, 0);
    draws.DrawNullGeometryIndexed(kPrimitiveTriangles, indices16, 6, 1, -1);
    EXPECT_TRUE(Take().empty()) << "negative counts and a missing index buffer draw nothing";
}

TEST_F(VulkanDraws, ADrawWithoutAPipelineRecordsAndCountsNothing)
{
    VKDraws draws(Device());
    VKBuffer* vertices = Make(Desc(256, kVKBufferVertex, 16));
    VKBuffer* arguments = Make(Desc(64, kVKBufferIndirectArguments, 4));
    const VertexStreamSource streams[] = {{vertices, 16}};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0};
    // From here the pipeline lookup answers null, and each of the three kinds of draw below has to
    // give up before binding or drawing.
    pipeline = 0;

    draws.DrawBuffers(nullptr, 2, streams, 1, &range, 1, nullptr, 1);
    draws.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    draws.DrawBuffersIndirect(nullptr, streams, 1, nullptr, kPrimitiveTriangles, arguments, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(0, stats.drawCalls);
    EXPECT_EQ(0, stats.batches);

    // A second, non-null handle makes the lookup succeed, so state held back by the skipped draws
    // must now appear.
    pipeline = 0x7002;
    draws.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    std::vector<std::string> names = Take();
    EXPECT_EQ(1, Count(names, "SetViewport")) << "the dynamic state a skipped draw did not record is still owed";
    EXPECT_EQ(1, Count(names, "BindPipeline"));
}

TEST_F(VulkanDraws, ThePreparationRefreshesTheWorldViewMatrixAndWindingFlip)
{
    VKDraws draws(Device());
    // Both matrices are pure translations, so the world-view translation is their sum: 1 + 10 = 11
    // in x and 3 + 30 = 33 in z, read from column 3.
    builtins.params.matrices[kShaderMatMatrixV].SetTranslate(Vector3f(1, 2, 3));
    builtins.worldMatrix.SetTranslate(Vector3f(10, 20, 30));
    // Without the flag the preparation would keep the old world-view matrix.
    builtins.worldMatrixDirty = 1;
    builtins.invertProjectionMatrix = 1;
    changedMatrices = kGfxViewMatrixChanged | kGfxProjectionMatrixChanged;

    draws.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(0, builtins.worldMatrixDirty);
    EXPECT_FLOAT_EQ(11.0f, builtins.worldViewMatrix.Get(0, 3));
    EXPECT_FLOAT_EQ(33.0f, builtins.worldViewMatrix.Get(2, 3));
    EXPECT_EQ(0u, changedMatrices) << "the changed matrices were written";
    EXPECT_NE(0, draw.GetKey().flags & kPipelineKeyDrawWindingFlip);

    // The flip has to be withdrawn as well as set, so a second draw checks that BeginDraw writes
    // the flag both ways.
    builtins.invertProjectionMatrix = 0;
    draws.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(0, draw.GetKey().flags & kPipelineKeyDrawWindingFlip);
}

TEST_F(VulkanDraws, BuiltinMatricesReachTheProgramsConstantBufferWhenTheyChanged)
{
    // Name id 100 and size 512 are repeated in the parameters below, so the layout and the
    // parameters describe the same constant buffer.
    const ConstantBufferLayout layouts[] = {{100, 512, int32_t(MakeBindingWord(0, 0, 1))}};
    VKDrawProgram program = {};
    program.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
    program.stageMask = 0x03;
    program.constantBuffers = layouts;
    program.constantBufferCount = 1;
    program.constantBufferBytes = 512;
    GpuProgramParameters params;
    params.GetConstantBuffers().resize(1);
    params.GetConstantBuffers()[0].nameId = 100;
    params.GetConstantBuffers()[0].size = 512;
    // The order is that of the built-in matrix slots, so the index of a name here is also the
    // index into the expected values further down.
    const char* names[] = {"kavri_ObjectToWorld", "kavri_WorldToObject", "kavri_MatrixV", "kavri_MatrixInvV",
        "glstate_matrix_projection", "kavri_MatrixVP"};
    // A matrix of 16 floats takes 64 bytes, so slot n starts at byte n * 64, or float n * 16. The
    // six fill 384 of the buffer's 512 bytes.
    for (int slot = 0; slot < 6; ++slot)
        params.AddMatrixParam(names[slot], slot * 64, 0, kShaderValueFloat, 4, 4, 0, -1, nullptr);
    draw.SetupProgram(0, &program, &params, nullptr, recorder.GetFenceValue());

    builtins.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
    // Each source matrix gets its own hundred, so the first element found in a slot tells which
    // matrix was written there. The world matrix is a translation, whose first element is 1, as is
    // that of its inverse.
    for (int i = 0; i < 16; ++i)
    {
        builtins.params.matrices[kShaderMatMatrixV].m_Data[i] = 100.0f + float(i);
        builtins.params.matrices[kShaderMatMatrixInvV].m_Data[i] = 200.0f + float(i);
        builtins.params.matrices[kShaderMatGlMatrixProjection].m_Data[i] = 300.0f + float(i);
        builtins.params.matrices[kShaderMatMatrixVP].m_Data[i] = 400.0f + float(i);
    }
    VKDraws draws(Device());
    struct Case
    {
        const char* what;
        uint32_t changed;
        // Per slot: the first element expected (0: not written, still zero).
        float firsts[6];
    };
    // The world matrix and its inverse appear in each row because they are written without regard
    // to the changed word. The view-projection matrix is expected after either change, while the
    // first row leaves it out.
    const Case cases[] = {
        {"world and its inverse every draw", 0, {1, 1, 0, 0, 0, 0}},
        {"the view changed", kGfxViewMatrixChanged, {1, 1, 100, 200, 0, 400}},
        {"the projection changed", kGfxProjectionMatrixChanged, {1, 1, 0, 0, 300, 400}},
    };
    for (const Case& c : cases)
    {
        const ConstantBufferRecord& record = draw.GetConstantBuffers().GetRecord(0);
        ASSERT_NE(nullptr, record.data) << c.what;
        // Zeroed before each case so that a matrix written by the previous one cannot pass for
        // this one's.
        std::memset(record.data, 0, 512);
        changedMatrices = c.changed;
        draws.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        // The record is asked for again after the draw instead of reusing the pointer that was
        // cleared.
        const float* written = reinterpret_cast<const float*>(draw.GetConstantBuffers().GetRecord(0).data);
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_EQ(c.firsts[slot], written[slot * 16]) << c.what << ", slot " << slot;
        // Element 12 of a column-major matrix is its x translation. The inverse of a translation
        // by (1, 2, 3) moves x by -1, found at float 16 + 12 = 28.
        EXPECT_EQ(-1.0f, written[1 * 16 + 12]) << c.what << ": the affine inverse of the world matrix";
        EXPECT_EQ(0u, changedMatrices) << c.what;
        EXPECT_FALSE(draw.GetConstantBuffers().GetRecord(0).writable) << c.what << ": committed to the binding state";
    }
}

TEST_F(VulkanDraws, EndingTheFrameJobsStartsADynamicGeometryFrameOnlyInMode4)
{
    // Collects the callbacks in call order, so one comparison checks both that they ran and that
    // the acquire came before the wait.
    struct Calls
    {
        std::vector<std::string> names;
    } calls;
    VKEndFrameJobsDevice device = {};
    device.device = &calls;
    device.ensureBackBufferAcquired = [](void* c) { static_cast<Calls*>(c)->names.push_back("acquire"); };
    device.waitForFrameJobs = [](void* c) { static_cast<Calls*>(c)->names.push_back("wait"); };
    device.currentFenceValue = [](void*) { return uint64_t(42); };
    VKUploadRing vertexRing(buffers.get(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 64 * 1024, false, 16, VKUploadRing::kVertexRing, nullptr);
    VKDynamicGeometryBuffer dynamicGeometry(&vertexRing, 7, {nullptr, nullptr, nullptr, 0, nullptr});
    device.dynamicGeometry = &dynamicGeometry;

    for (int32_t mode : {0, 2, 4})
    {
        calls.names.clear();
        // Put back to 7 for each mode, so that a 42 can come only from the VKEndFrameJobs call of
        // the same round.
        dynamicGeometry.SetFenceValue(7);
        device.threadingMode = mode;
        VKEndFrameJobs(device);
        EXPECT_EQ((std::vector<std::string>{"acquire", "wait"}), calls.names) << mode;
        // In modes 0 and 2 the fence value must stay at 7; in mode 4 it takes the 42 that
        // currentFenceValue answers.
        EXPECT_EQ(mode == 4 ? 42u : 7u, dynamicGeometry.GetFenceValue()) << mode;
    }
}

namespace
{
// Answers null for an unknown name, so the caller has to check the result before building a
// program from it.
const VKTestShader* FindDrawTestShader(const char* name)
{
    for (const VKTestShader& shader : kVKTestShaders)
        if (std::strcmp(shader.name, name) == 0)
            return &shader;
    return nullptr;
}

// The counterpart of the fixture's device for a real driver. Its pointers are borrowed, so the
// map, the program and the device state must outlive the draws.
struct LavapipeDevice
{
    VKDrawRecording recording;
    GfxBuiltinState builtins;
    uint32_t changedMatrices;
    VKPipelineMap* map;
    const VKPipelineProgram* program;
    const VKPipelineDeviceState* deviceState;

    // The program passed in is ignored and the one stored here is used, which lets the test put a
    // made-up program address into the key.
    static VkPipeline Get(void* context, GpuProgramVK*, const VKPipelineKey& key)
    {
        const LavapipeDevice& self = *static_cast<const LavapipeDevice*>(context);
        return self.map->GetGraphicsPipeline(key, *self.program, *self.deviceState);
    }
    // beginPendingPass stays null because the test begins its render pass itself before drawing,
    // and there are no framebuffer inputs to bind.
    VKDrawsDevice Device()
    {
        VKDrawsDevice device = {};
        device.device = this;
        device.recording = [](void* self) { return static_cast<LavapipeDevice*>(self)->recording; };
        device.nextFenceValue = [](void* self) { return static_cast<LavapipeDevice*>(self)->recording.recorder->GetFenceValue(); };
        device.builtins = &builtins;
        device.changedMatrices = &changedMatrices;
        return device;
    }
};
}

// A triangle over the whole target made by the vertex stage from gl_VertexIndex alone, drawn red
// without vertex buffers into the left half (the scissor) of a target cleared green, then drawn
// indirectly into the top-right quarter; the bottom-right quarter keeps the clear colour.
TEST(VulkanLavapipe, ATriangleWithoutVertexBuffersDrawsFromTheVertexIndex)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    const VkDevice device = vulkan->device;
    constexpr uint32_t kSize = 64;
    {
        // These objects belong to the device, so they live in an inner block that ends before
        // DestroyVulkanContext.
        VKBufferManager manager(vulkan->physicalDevice, device);
        VKFramebufferCache framebuffers(device);
        RenderPassCache passes(device);
        const VKImageCreationContext creation = {device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &framebuffers};
        VKImage* image = CreateColorTargetImage(creation, device, kSize, kSize);
        ASSERT_NE(nullptr, image);
        VKBufferResource* readBack = CreateColorReadBackBuffer(manager, kSize, kSize);
        ASSERT_NE(nullptr, readBack);

        const VKTestShader* vertexCode = FindDrawTestShader("Variant_vert_plain");
        const VKTestShader* fragmentCode = FindDrawTestShader("Variant_frag_plain");
        ASSERT_TRUE(vertexCode != nullptr && fragmentCode != nullptr);
        RedVariantProgram variant;
        ASSERT_NO_FATAL_FAILURE(variant.Build(device, vertexCode, fragmentCode));
        VKPipelineDeviceState deviceState = LavapipePipelineDeviceState(vulkan->physicalDevice, device, &passes);
        VKPipelineMap map;

        VKCommandRecorder recorder(device, vulkan->queueFamilyIndex, true);
        recorder.Reset(1);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        VKReleaseQueue releaseQueue(device);
        // The release queue and the heap capability are global. Their old values are kept here and
        // put back at the end of the block for later tests.
        VKReleaseQueue* const savedQueue = GetCurrentReleaseQueue();
        SetCurrentReleaseQueue(&releaseQueue);
        const bool savedHeap = GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap;
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = false;
        // Two records of four words. The second starts at byte 16 and asks for 3 vertices and 1
        // instance; 16 + 16 = 32 is the whole buffer, so the draw's range check just passes.
        const uint32_t argumentWords[8] = {0, 0, 0, 0, 3, 1, 0, 0};
        GfxBufferDesc argumentDesc = {};
        argumentDesc.size = sizeof(argumentWords);
        argumentDesc.target = kVKBufferIndirectArguments;
        argumentDesc.stride = 4;
        const VKBufferDevice bufferDevice = {};
        VKBuffer* arguments =
            new VKBuffer(&bufferDevice, &manager, argumentDesc, argumentWords, &recorder, nullptr, recorder.GetFenceValue());
        ASSERT_NE(nullptr, arguments->GetResource());
        // The image is brought into the attachment layout before the render pass begins, as the
        // pass is set up to load it.
        image->Transition(&recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        RenderSurfaceBase surface = {};
        ScriptedAttachmentSurface target(image, image->mainView);
        VKAttachmentSurface* surfaces[] = {&target};
        RenderPassSetup setup;
        SetUpLoadedColorTarget(setup, &surface);
        const VKViewportState fullTarget = {0, 0, int32_t(kSize), int32_t(kSize)};
        RenderTargetState targetState(&framebuffers, &passes, &fullTarget, false);
        targetState.SetRenderTargets(&recorder, setup, surfaces);
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        // The clear is taken before the pass begins; its green is what remains where neither
        // triangle is drawn.
        ASSERT_TRUE(targetState.TakeClear(kVKClearColor, green, 1.0f, 0));
        targetState.BeginRenderPass(&recorder);
        ASSERT_NE(VK_NULL_HANDLE, targetState.GetRenderPass());

        VKUploadRing constants(&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, 256, VKUploadRing::kConstantRing, nullptr);
        VKDrawState draw(&constants, 256, false);
        draw.GetPipelineState().key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        draw.SetViewport({0, 0, int32_t(kSize), int32_t(kSize)});
        draw.ReapplyViewportAndScissor({false, int32_t(kSize)}, targetState.GetKey());
        // Columns 0 to 31 over the full height of 64 rows, so the first triangle colours the left
        // half alone.
        draw.SetScissorRect({0, 0, int32_t(kSize / 2), int32_t(kSize)});
        VKPipelineStateRecord applied;
        applied.Reset();
        GfxDeviceStats stats;
        stats.ResetCounters();
        LavapipeDevice lavapipe = {};
        lavapipe.map = &map;
        lavapipe.program = &variant.program;
        lavapipe.deviceState = &deviceState;
        // The recording is filled in after the pass has begun, and the callback returns this same
        // copy for both draws.
        lavapipe.recording = {recorder.GetCommandBuffer(), &recorder, &draw, &applied, {LavapipeDevice::Get, &lavapipe}, nullptr, nullptr,
            &stats};
        VKDraws draws(lavapipe.Device());
        draws.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(1, stats.drawCalls);
        EXPECT_EQ(1, stats.triangles);
        // The same triangle from an argument buffer whose first record draws nothing: only the
        // record at the offset draws the top-right quarter.
        draw.SetScissorRect({int32_t(kSize / 2), 0, int32_t(kSize / 2), int32_t(kSize / 2)});
        // Offset 16 skips the first record. The scissor now covers columns 32 to 63 and rows 0 to
        // 31, so reading the wrong record would leave that quarter green.
        draws.DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 16);

        // The pass has to end first, since Vulkan does not allow copying an image to a buffer
        // inside a render pass.
        targetState.EndPass(&recorder, false, -1, 0);
        RecordColorTargetReadBack(&recorder, image, readBack, kSize, kSize);
        SubmitAndWait(*vulkan, recorder.End());
        ASSERT_FALSE(HasFatalFailure());
        // Memory that is not host-coherent must be invalidated before the CPU reads it, or the
        // mapped pointer may show stale bytes.
        if (!readBack->IsHostCoherent())
            InvalidateMappedRange(device, &readBack->GetMemoryBlock(), 0, VK_WHOLE_SIZE);

        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        // Of the 64 * 64 = 4096 pixels, 2048 on the left and 1024 at the top right should be red
        // and the last 1024 green.
        const int wrong = CountPixelsOffRedLeftAndTopOverGreen(pixels, kSize);
        EXPECT_EQ(0, wrong) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);

        // The GPU has finished by now, as SubmitAndWait returned. The buffer is deleted while the
        // test's own release queue is still current, then that queue is drained before the saved
        // one returns.
        delete arguments;
        releaseQueue.DrainAll();
        SetCurrentReleaseQueue(savedQueue);
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = savedHeap;
        map.DestroyPipelines(device);
        variant.Destroy(device);
        VKResource::DestroyResourceNow(readBack);
        VKResource::DestroyResourceNow(image);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}

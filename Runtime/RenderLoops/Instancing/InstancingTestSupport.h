// Test support of the instancing tests: a recording device that keeps the bytes of every
// per-instance upload, the buffer resizes, the base instance id of each property apply and the
// instance fields of each draw; a fixture that installs it with chosen instancing capabilities;
// parameter descriptions built by hand.
#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// Each record is appended in call order and nothing here clears the lists, so a test that looks at
// one step alone has to clear them or remember their sizes first.
class InstancingRecordingDevice : public RecordingGfxDevice
{
public:
    struct Upload
    {
        int32_t nameID;
        // The size passed with the call, kept apart from the number of bytes handed over, which is
        // the length of bytes.
        int32_t size;
        std::vector<uint8_t> bytes;
    };
    struct Resize
    {
        std::vector<int32_t> sizes;
        int32_t instances;
    };
    struct Draw
    {
        uint32_t instanceCount;
        uint32_t firstInstance;
    };

    // The bytes are copied at once, so a record stays true when the caller reuses its memory for
    // the next batch. Null data is recorded as an upload without bytes, and length is then not
    // read.
    void UpdateConstantBuffer(int32_t id, int32_t size, const void* data, int32_t length) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.push_back(Upload{id, size, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>()});
    }
    // Keeps the second number of each pair in newBindings as the buffer's size: for a count of 2
    // these are the elements 1 and 3. The other bindings are ignored, and value is stored as the
    // instance count.
    void RemapConstantBuffers(const int32_t*, const int32_t* newBindings, int32_t count, int32_t value) override
    {
        Resize resize{{}, value};
        for (int32_t i = 0; i < count; ++i)
            resize.sizes.push_back(newBindings[2 * i + 1]);
        resizes.push_back(resize);
    }
    // Adds one element to baseInstances and one to appliedNames on each call, so the same index in
    // both lists speaks of the same apply.
    void SetShaderPropertiesCopied(const PropertySheet& sheet) override
    {
        const int entry = sheet.FindEntry(GetBaseInstanceIDPropertyID(), kPropertyKindFloat);
        // -1 records that the sheet had no base instance id, which a test can tell from a base of
        // 0.
        baseInstances.push_back(entry >= 0 ? sheet.GetFloatAt(entry) : -1.0f);
        appliedNames.emplace_back(sheet.GetNames().begin(), sheet.GetNames().end());
    }
    void DrawBuffers(GfxBuffer*, int32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange* ranges, int32_t rangeCount,
        VertexDeclaration*, uint32_t) override
    {
        // One record per range and not per call, so a call with three ranges adds three draws. The
        // range's reserved field is what is kept as the first instance.
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back(Draw{ranges[i].instanceCount, ranges[i].reserved});
    }

    std::vector<Upload> uploads;
    std::vector<Resize> resizes;
    std::vector<float> baseInstances;
    std::vector<std::vector<int32_t>> appliedNames;
    std::vector<Draw> draws;
};

// Instancing capabilities of a renderer kind: OpenGL core sizes per draw in 2048-byte steps of
// 32-instance counts, Vulkan exactly, OpenGL ES 2.0 not at all.
class InstancingTest : public ::testing::Test
{
protected:
    // Both device pointers are saved before either is replaced, so that TearDown can put them
    // back. Each test begins without per-draw sizing and calls UseRenderer when it needs another
    // renderer.
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
        UseRenderer(kGfxRendererOpenGLES20, 65536);
    }
    void TearDown() override
    {
        // The queue is emptied while the providers of its nodes still live: providers is declared
        // after queue and is therefore destroyed before it.
        queue.Clear();
        // Instancing is switched off and its support recomputed while this device is still
        // installed. Restoring the saved devices first would leave the support derived from the
        // test's capabilities in place for later tests.
        device.EditCaps().shaderCaps &= ~uint32_t(kShaderRequireInstancing);
        UpdateInstancingSupport();
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
    }
    // May be called repeatedly within a test, as the table-driven tests do for each row.
    void UseRenderer(GfxDeviceRenderer kind, int32_t limit)
    {
        GraphicsCaps& caps = device.EditCaps();
        caps.shaderCaps |= kShaderRequireInstancing;
        // The limit goes into both the OpenGL and the Vulkan capabilities, so it holds whichever
        // kind is chosen.
        caps.glCaps.maxConstantBufferSize = limit;
        caps.vulkanCaps.maxConstantBufferSize = limit;
        device.SetRendererKind(kind);
        // Takes no arguments and works from the installed state, so it comes last, after the
        // capabilities and the kind are set.
        UpdateInstancingSupport();
    }

    // A node at index returned, written from the template.
    int32_t AddNode(const RenderNode& node)
    {
        // Held by pointer, so a provider keeps its address when the vector grows, and kept until
        // the fixture ends, so that it outlives the use of its node.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{}));
        AddRenderNodeImmediate(providers.back().get(), queue);
        // The new node is the last one in the queue.
        return queue.GetRendererNodeCount() - 1;
    }

    InstancingRecordingDevice device;
    RenderNodeQueue queue{kMemTempJobAlloc};
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;

private:
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};

// Parameter descriptions built by hand: per-instance buffers are those named "KavriInstancing...".
struct TestProgram
{
    GpuProgramParameters parameters;

    // The reference points into the program's buffer array, and a later AddBuffer on the same
    // program may move that array. Fill one buffer completely before adding the next.
    GpuProgramParameters::ConstantBuffer& AddBuffer(const char* name, int32_t size)
    {
        GpuProgramParameters::ConstantBuffer cb;
        cb.nameId = PropertyNameToID(name);
        cb.size = size;
        // 15 is the length of the prefix: "KavriInstancingProps" gets kind 1, "MaterialValues"
        // kind 0.
        cb.kind = std::strncmp(name, "KavriInstancing", 15) == 0 ? 1 : 0;
        parameters.GetConstantBuffers().push_back(cb);
        return parameters.GetConstantBuffers().back();
    }
    // An arraySize of 0 describes a single value and not an array. The offset is in bytes from the
    // start of the buffer.
    static void AddValue(GpuProgramParameters::ConstantBuffer& cb, const char* name, int32_t offset, int32_t arraySize, int32_t type,
        uint8_t rows, uint8_t columns)
    {
        cb.values.push_back(GpuProgramParameters::ValueParameter{PropertyNameToID(name), offset, arraySize, type, rows, columns, 0});
    }
    // Like AddBuffer, answers a reference into a growing array: add a record's members before
    // adding another record to the same buffer.
    static GpuProgramParameters::StructParameter& AddStruct(GpuProgramParameters::ConstantBuffer& cb, const char* name, int32_t offset,
        int32_t stride, int32_t arraySize)
    {
        GpuProgramParameters::StructParameter record;
        record.nameId = PropertyNameToID(name);
        // The record's byte offset in the buffer is carried by index.
        record.index = offset;
        record.arraySize = arraySize;
        record.structSize = stride;
        cb.structs.push_back(record);
        return cb.structs.back();
    }
    static void AddMember(GpuProgramParameters::StructParameter& record, const char* name, int32_t offset, int32_t type, uint8_t rows,
        uint8_t columns)
    {
        record.members.push_back(GpuProgramParameters::StructMember{PropertyNameToID(name), offset, type, rows, columns});
    }
};

// A null program stays in the list as a null description, so Build meets it in its place. The
// descriptions are borrowed from the programs, which must live through the call.
inline void BuildLayout(InstancingLayout& layout, std::initializer_list<const TestProgram*> programs)
{
    std::vector<const GpuProgramParameters*> descriptions;
    for (const TestProgram* p : programs)
        descriptions.push_back(p != nullptr ? &p->parameters : nullptr);
    InstancingLayout::Build(layout, descriptions.data(), int(descriptions.size()));
}

// The instancing block of one program: transforms as a matrix pair at 0 and 64 in one record per
// instance, with per-draw sizing's shape (one two-element struct array).
inline void AddTransformRecord(TestProgram& program, int32_t stride, int32_t secondOffset)
{
    // Room for the two declared records: a stride of 160 makes a buffer of 320 bytes.
    GpuProgramParameters::ConstantBuffer& cb = program.AddBuffer("KavriInstancingTransforms", 2 * stride);
    GpuProgramParameters::StructParameter& record = TestProgram::AddStruct(cb, "KavriInstancedTransforms", 0, stride, 2);
    TestProgram::AddMember(record, "kavri_ObjectToWorldArray", 0, 0, 4, 4);
    // Each matrix takes 64 bytes, so secondOffset + 64 must not exceed the stride: 80 + 64 = 144
    // fits in 160. An offset of 64 makes the pair adjacent, a larger one leaves a gap.
    TestProgram::AddMember(record, "kavri_WorldToObjectArray", secondOffset, 0, 4, 4);
}


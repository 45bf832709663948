// Tests of the device buffers scripts may ask a mesh for: the stream count, the native pointers of
// streams and indices, and the refused stream index, against a recording device.
#include "Runtime/Meshes/MeshScripting.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Answers a buffer's own address as its native pointer.
class NativePointerDevice : public RecordingGfxDevice
{
public:
    // The buffer is returned unchanged, so a test can compare a script's pointer directly with the
    // mesh's own buffer.
    void* GetNativeBufferPointer(GfxBuffer* buffer) override { return buffer; }
};
}

TEST(MeshScriptingBuffers, StreamIndicesAreCheckedAgainstTheBuiltBufferSet)
{
    NativePointerDevice device;
    GfxDevice* savedDevice = GetGfxDevice();
    GfxDevice* savedBackend = GetBackendGfxDevice();
    const uint32_t savedDefaultMask = GetGraphicsCaps().defaultVertexChannelMask;
    // The capabilities are process-wide, so the mask is saved above and put back at the end.
    GetGraphicsCaps().defaultVertexChannelMask = 0;
    SetThreadGfxDevice(&device);
    SetBackendGfxDevice(&device);
    {
        Mesh mesh(kMemBaseObject);
        // Positions in stream 0, colours in stream 1.
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        // Each entry is one stream's channel mask: bit 0 for positions, 0x04 for colours. The two
        // empty entries leave the stream count at 2.
        const VertexStreamLayout streams = {{0x01, 0x04u, 0, 0}};
        mesh.ResizeVertices(3, channels, 0, streams, kDefaultVertexChannelFormats);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));

        EXPECT_EQ(2, GetMeshVertexBufferCount(mesh));
        const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
        struct Case
        {
            int32_t index;
            void* pointer;
            const char* message;
        };
        // The expected pointers are read when this array is built, so it has to follow the count
        // call, which builds the buffer set. Index 2 equals the stream count and is the first one
        // refused; -1 fails the lower bound.
        const Case cases[] = {
            {0, buffers.vertexBuffers[0].buffer, ""},
            {1, buffers.vertexBuffers[1].buffer, ""},
            {2, nullptr, "Invalid buffer index - got 2, should be [0,2)"},
            {-1, nullptr, "Invalid buffer index - got -1, should be [0,2)"},
        };
        for (const Case& c : cases)
        {
            MeshScriptCheck check;
            EXPECT_EQ(c.pointer, GetMeshNativeVertexBufferPointer(mesh, c.index, check)) << c.index;
            EXPECT_EQ(std::string(c.message), check.message) << c.index;
        }
        // A missing buffer gives a null native pointer too, so the comparisons alone would pass
        // with no buffer at all.
        EXPECT_NE(nullptr, buffers.vertexBuffers[0].buffer);
        EXPECT_EQ(static_cast<void*>(buffers.indexBuffer), GetMeshNativeIndexBufferPointer(mesh));
        EXPECT_NE(nullptr, buffers.indexBuffer);
        // The mesh never goes through CleanupBeforeDestroy, so its device buffers are given back
        // here, while the recording device is still installed.
        mesh.ReleaseGpuBuffers();
    }
    GetGraphicsCaps().defaultVertexChannelMask = savedDefaultMask;
    SetThreadGfxDevice(savedDevice);
    SetBackendGfxDevice(savedBackend);
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
}

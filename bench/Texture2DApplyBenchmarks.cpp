// Texture2D::Apply of a 1024 x 1024 RGBA32 texture through the OpenGL device on llvmpipe (an
// offscreen context), beside a raw glTexImage2D of the same bytes in the same context; each
// iteration waits for GL to finish, in uploaded texels per second (items).
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Testing/GLTestContext.h"
#include "Runtime/Textures/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times two ways of uploading one full-size texture level. Each benchmark builds its own
// ApplyBench, which brings up the context and the device, and both upload the bytes made by
// Pixels(), so the gap between the two results is the cost of the engine's path. Setup and
// teardown stay outside the timed loops.
constexpr int kSize = 1024;

struct ApplyBench
{
    // Declared before the device, so it is constructed first and outlives the delete in the
    // destructor body.
    GLTestContext context;
    GfxDeviceGLES* device = nullptr;

    ApplyBench()
    {
        // Type registration outlives this object, so a later ApplyBench finds the class and skips
        // it.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
        if (device != nullptr)
        {
            SetGfxDevice(device);
            SetBackendGfxDevice(device);
        }
    }
    ~ApplyBench()
    {
        if (device == nullptr)
            return;
        // Both globals are cleared first so that neither is left pointing at a deleted device.
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        KAVRI_DELETE(device, kMemGfxDevice);
    }
};

std::vector<uint8_t> Pixels()
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    // The cast wraps modulo 256: i = 37 gives 259, stored as 3.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    return pixels;
}
}

static void BM_Texture2DApply(benchmark::State& state)
{
    ApplyBench bench;
    if (bench.device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    texture->InitTexture(kSize, kSize, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2);
    ImageBuffer image;
    texture->GetWritableImage(image, 0, 0);
    const std::vector<uint8_t> pixels = Pixels();
    // The length is 1024 * 1024 * 4 = 4,194,304 bytes, so the image must hold tightly packed rows.
    std::memcpy(image.m_Data, pixels.data(), pixels.size());
    const GLEntryPoints& gl = bench.device->GetApi().gl;
    for (auto _ : state)
    {
        texture->Apply(false, false);
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
    // Must precede the end of scope, where bench removes the device.
    DeleteObject(texture);
}

static void BM_RawTexImage2D(benchmark::State& state)
{
    ApplyBench bench;
    if (bench.device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::vector<uint8_t> pixels = Pixels();
    const GLEntryPoints& gl = bench.device->GetApi().gl;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    for (auto _ : state)
    {
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        // Respecifies the whole level on each pass, so storage setup is timed along with the copy.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
    gl.glDeleteTextures(1, &texture);
}

BENCHMARK(BM_Texture2DApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawTexImage2D)->Unit(benchmark::kMillisecond);

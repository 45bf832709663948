// Screen capture: the pending request, the end-of-frame capture and the PNG writer thread.
#include "Modules/ScreenCapture/ScreenCapture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Images/ImageDecoder.h"
#include "Runtime/Images/PNGCodec.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/Threads/Thread.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Main thread only: requests come from scripts, captures from the player loop.
bool s_Pending = false;
EngineString s_PendingPath;
int s_PendingSuperSize = 0;

int s_TestWidth = 0;
int s_TestHeight = 0;
ScreenCaptureRenderFunction s_TestRender = nullptr;

void FreeImage(ImageBuffer& image);

// The writer lives from the module's start to its cleanup and sleeps on a condition between
// saves: making a thread for every capture cost the frame more than the read-back itself. One
// save is in flight at a time; the buffer of a finished save is kept for the next capture so the
// frame does not fault in fresh pages either.
struct ScreenshotWriter
{
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable done;
    bool hasJob = false;
    bool busy = false;
    bool quit = false;
    bool running = false;
    EngineString path;
    ImageBuffer image = {};
    ImageBuffer spare = {};
    Thread thread;

    // Lets a queued save finish, then joins the thread.
    void Stop();
    // A process that ends without engine cleanup must not destroy the condition under a waiter.
    ~ScreenshotWriter() { Stop(); }
};

ScreenshotWriter& GetWriter()
{
    static ScreenshotWriter writer;
    return writer;
}

void FreeImage(ImageBuffer& image)
{
    if (image.m_Data != nullptr)
        KavriFree(image.m_Data, kMemNewDelete);
    image.m_Data = nullptr;
}

// Lexically resolved: "." and ".." components folded, so that the recorded path is the file the
// writer will make. Built in one string (a ".." cuts back to the previous '/'): the request is a
// script's call inside the frame, so it avoids a string per component.
std::string NormalizeAbsolute(const char* path)
{
    std::string result;
    result.reserve(std::strlen(path) + 1);
    const char* cursor = path;
    while (*cursor != '\0')
    {
        while (*cursor == '/')
            ++cursor;
        const char* end = cursor;
        while (*end != '\0' && *end != '/')
            ++end;
        const size_t length = size_t(end - cursor);
        if (length == 2 && cursor[0] == '.' && cursor[1] == '.')
            result.resize(result.empty() ? 0 : result.rfind('/'));
        else if (length != 0 && !(length == 1 && cursor[0] == '.'))
        {
            result += '/';
            result.append(cursor, length);
        }
        cursor = end;
    }
    return result.empty() ? "/" : result;
}

bool IsBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return path.size() > 1;
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void GetScreenSize(int& width, int& height)
{
    width = s_TestWidth;
    height = s_TestHeight;
    if (width > 0 && height > 0)
        return;
    width = height = 0;
    if (ScreenManager* screen = GetScreenManager())
    {
        // Whole pixels of the screen's rectangle.
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
}

// One frame as the frame's render step draws it: the canvases' hooks, every camera, the UI and
// the overlays with sRGB writes off.
void RenderFrameForCapture()
{
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    if (slots.canvasHookA != nullptr)
        slots.canvasHookA();
    if (slots.canvasHookB != nullptr)
        slots.canvasHookB();
    if (slots.canvasHookD != nullptr)
        slots.canvasHookD();
    if (slots.canvasHookC != nullptr)
        slots.canvasHookC();
    CameraRegistry& registry = GetCameraRegistry();
    registry.RenderOffscreenCameras();
    registry.RenderScreenCameras(0, nullptr);
    if (slots.displayUIHook != nullptr)
        slots.displayUIHook(0);
    GfxDevice& device = *GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    if (slots.displayOverlayHook != nullptr)
        slots.displayOverlayHook(0);
    device.SetSRGBWrite(sRGBWrite);
}

// A camera's state a super-size capture changes, put back afterwards. An explicit projection is
// kept and restored rather than reset, so a script's projection survives the capture.
struct CapturedCamera
{
    int32_t instanceID;
    Rectf viewport;
    bool implicitProjection;
    Matrix4x4f projection;
};

Camera* FindCamera(int32_t instanceID)
{
    Object* object = FindObjectByInstanceID(instanceID);
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

void RecordCameras(const dynamic_array<int32_t>& ids, std::vector<CapturedCamera>& out)
{
    for (int32_t id : ids)
        if (Camera* camera = FindCamera(id))
            out.push_back(CapturedCamera{id, camera->GetNormalizedViewportRect(), camera->IsImplicitProjection(), camera->GetProjectionMatrix()});
}

bool CaptureSuperSize(GfxDevice& device, int width, int height, int s, ImageBuffer& out)
{
    // Computed in 64 bits: a large screen times 16·16 overflows 32.
    const uint64_t bytes = uint64_t(width) * uint64_t(s) * uint64_t(height) * uint64_t(s) * 4u;
    if (bytes > kMaxScreenCaptureBytes)
        return false;
    out.Allocate(width * s, height * s, TextureFormat::kRGBA32);
    ImageBuffer sample = {};
    sample.Allocate(width, height, TextureFormat::kRGBA32);
    if (out.m_Data == nullptr || sample.m_Data == nullptr)
    {
        FreeImage(out);
        FreeImage(sample);
        return false;
    }

    const bool sRGBWrite = device.GetSRGBWrite();
    std::vector<CapturedCamera> cameras;
    CameraRegistry& registry = GetCameraRegistry();
    RecordCameras(registry.GetScreenCameras(), cameras);
    RecordCameras(registry.GetTextureCameras(), cameras);

    // Sharper mips for the larger result: every mip-mapped 2D texture's bias moves by -log2(s) - 1.
    struct TextureBias
    {
        int32_t instanceID;
        float bias;
    };
    std::vector<TextureBias> biases;
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfType(Texture::GetTypeRecord(), textures);
    const float shift = -std::log2(float(s)) - 1.0f;
    // The samples are filtered at the full anisotropy; the user's limits come back afterwards.
    int32_t userMinAniso = 1;
    int32_t userMaxAniso = 16;
    GetGlobalAnisoLimits(userMinAniso, userMaxAniso);
    SetGlobalAnisoLimits(16, 16);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        biases.push_back(TextureBias{texture->GetInstanceID(), texture->GetSettings().m_MipBias});
        if (texture->HasMipMap() && texture->GetDimension() == kTexDim2D)
            texture->GetSettingsForWriting().m_MipBias += shift;
        texture->ApplySettings();
    }

    const ScreenCaptureRenderFunction render = s_TestRender != nullptr ? s_TestRender : RenderFrameForCapture;
    for (int y = 0; y < s; ++y)
    {
        for (int x = 0; x < s; ++x)
        {
            for (const CapturedCamera& record : cameras)
            {
                Camera* camera = FindCamera(record.instanceID);
                if (camera == nullptr)
                    continue;
                // Each sample shifts the camera's own projection: a script's explicit one, or the implicit one.
                camera->ResetProjectionMatrix();
                const Rectf pixels = camera->ComputePixelRect(true);
                const float dx = (float(x) / float(s) - 0.5f) / (0.5f * pixels.width);
                const float dy = (float(y) / float(s) - 0.5f) / (0.5f * pixels.height);
                Matrix4x4f projection = record.implicitProjection ? camera->GetProjectionMatrix() : record.projection;
                if (camera->GetOrthographic())
                {
                    projection.Get(0, 3) -= dx;
                    projection.Get(1, 3) -= dy;
                }
                else
                {
                    projection.Get(0, 2) += dx;
                    projection.Get(1, 2) += dy;
                }
                camera->SetProjectionMatrix(projection);
            }
            render();
            // The read's answer is not looked at: the sample keeps whatever it holds.
            device.CaptureScreenshot(0, 0, width, height, sample.m_Data);
            for (int py = 0; py < height; ++py)
            {
                const uint32_t* source = reinterpret_cast<const uint32_t*>(sample.GetRowPtr(py));
                uint32_t* target = reinterpret_cast<uint32_t*>(out.GetRowPtr(py * s + y));
                for (int px = 0; px < width; ++px)
                    target[px * s + x] = source[px];
            }
        }
    }

    SetGlobalAnisoLimits(userMinAniso, userMaxAniso);
    for (const TextureBias& entry : biases)
    {
        Object* object = FindObjectByInstanceID(entry.instanceID);
        if (object == nullptr || !object->Is<Texture>())
            continue;
        Texture* texture = static_cast<Texture*>(object);
        texture->GetSettingsForWriting().m_MipBias = entry.bias;
        texture->ApplySettings();
    }
    for (const CapturedCamera& record : cameras)
    {
        Camera* camera = FindCamera(record.instanceID);
        if (camera == nullptr)
            continue;
        camera->SetNormalizedViewportRect(record.viewport);
        camera->ResetProjectionMatrix();
        if (!record.implicitProjection)
            camera->SetProjectionMatrix(record.projection);
    }
    device.SetSRGBWrite(sRGBWrite);
    FreeImage(sample);
    return true;
}

void AppendToVector(void* output, const void* bytes, uint32_t count)
{
    std::vector<uint8_t>& target = *static_cast<std::vector<uint8_t>*>(output);
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    target.insert(target.end(), begin, begin + count);
}

// Keeps a finished save's buffer for the next capture when none is kept yet.
void KeepOrFree(ScreenshotWriter& writer, ImageBuffer& image)
{
    if (writer.spare.m_Data == nullptr)
        writer.spare = image;
    else
        FreeImage(image);
    image = ImageBuffer{};
}

void* ScreenshotWriterThread(void* userData)
{
    ScreenshotWriter& writer = *static_cast<ScreenshotWriter*>(userData);
    std::unique_lock<std::mutex> guard(writer.lock);
    for (;;)
    {
        writer.work.wait(guard, [&writer] { return writer.hasJob || writer.quit; });
        if (!writer.hasJob)
            break;
        EngineString path = writer.path;
        ImageBuffer image = writer.image;
        writer.path = EngineString();
        writer.image = ImageBuffer{};
        writer.hasJob = false;
        writer.busy = true;
        guard.unlock();
        SaveScreenshotImage(image, path);
        path = EngineString();
        guard.lock();
        KeepOrFree(writer, image);
        writer.busy = false;
        writer.done.notify_all();
    }
    return nullptr;
}

// Started with the module; a capture without the module (tests, tools) starts it on first use.
void StartScreenshotWriter()
{
    ScreenshotWriter& writer = GetWriter();
    if (writer.running)
        return;
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        writer.quit = false;
    }
    writer.thread.SetName("Screenshot writer");
    writer.thread.Run(ScreenshotWriterThread, &writer);
    // A thread that could not be made (reported) leaves the saves to the capturing thread.
    writer.running = writer.thread.GetThreadID() != 0;
}

void StopScreenshotWriter()
{
    ScreenshotWriter& writer = GetWriter();
    writer.Stop();
    FreeImage(writer.spare);
}

void ScreenshotWriter::Stop()
{
    if (!running)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    work.notify_one();
    thread.WaitForExit(true);
    running = false;
}

// The kept buffer, for a capture of the same size; the caller owns what it gets.
ImageBuffer TakeSpareImage()
{
    ScreenshotWriter& writer = GetWriter();
    std::lock_guard<std::mutex> guard(writer.lock);
    ImageBuffer spare = writer.spare;
    writer.spare = ImageBuffer{};
    return spare;
}

void ReturnSpareImage(ImageBuffer& image)
{
    if (image.m_Data == nullptr)
        return;
    ScreenshotWriter& writer = GetWriter();
    std::lock_guard<std::mutex> guard(writer.lock);
    KeepOrFree(writer, image);
}

// CaptureScreen, reading a plain capture into reuse when it has the screen's size; reuse is left
// without pixels when taken.
bool CaptureScreenReusing(int superSize, ImageBuffer& reuse, ImageBuffer& out)
{
    out = ImageBuffer{};
    if (superSize >= 2 || reuse.m_Data == nullptr || !HasGfxDevice())
        return CaptureScreen(superSize, out);
    int width = 0;
    int height = 0;
    GetScreenSize(width, height);
    if (width != reuse.m_Width || height != reuse.m_Height || reuse.m_Format != TextureFormat::kRGBA32)
        return CaptureScreen(superSize, out);
    if (!GetGfxDevice()->CaptureScreenshot(0, 0, width, height, reuse.m_Data))
        return false;
    out = reuse;
    reuse = ImageBuffer{};
    return true;
}
} // namespace

void RequestScreenshot(const EngineString& path, int superSize)
{
    // The game's own scripts choose where their screenshots go (often a persistent-data folder), so
    // any path is taken; one that names no file is refused here rather than failing in the writer.
    const std::string absolute = NormalizeAbsolute(MakeAbsolutePath(path).c_str());
    const std::string folder = NormalizeAbsolute(GetCurrentDirectoryText());
    if (path.empty() || !IsBelow(absolute, "/") || absolute == folder || path.c_str()[path.size() - 1] == '/')
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Screen shot path '%s' names no file", path.c_str());
        ErrorString(message);
        return;
    }
    s_PendingPath = EngineString(absolute.c_str());
    s_PendingSuperSize = superSize < 0 ? 0 : superSize > 16 ? 16 : superSize;
    s_Pending = true;
}

bool IsCaptureScreenshotRequested() { return s_Pending; }
EngineString GetPendingScreenshotPath() { return s_Pending ? s_PendingPath : EngineString(); }
int GetPendingScreenshotSuperSize() { return s_PendingSuperSize; }

void UpdateCaptureScreenshotSlot()
{
    if (IsWorldUpdating())
        UpdateCaptureScreenshot();
}

void UpdateCaptureScreenshot()
{
    if (!s_Pending)
        return;
    StartScreenshotWriter();
    ImageBuffer reuse = TakeSpareImage();
    ImageBuffer image = {};
    if (CaptureScreenReusing(s_PendingSuperSize, reuse, image))
    {
        ScreenshotWriter& writer = GetWriter();
        if (writer.running)
        {
            std::unique_lock<std::mutex> guard(writer.lock);
            writer.done.wait(guard, [&writer] { return !writer.hasJob && !writer.busy; });
            writer.path = std::move(s_PendingPath);
            writer.image = image;
            writer.hasJob = true;
            guard.unlock();
            writer.work.notify_one();
        }
        else
        {
            SaveScreenshotImage(image, s_PendingPath);
            ReturnSpareImage(image);
        }
    }
    else
        ErrorString("Failed to capture screen shot");
    ReturnSpareImage(reuse);
    s_Pending = false;
    s_PendingPath = EngineString();
}

bool CaptureScreen(int superSize, ImageBuffer& out)
{
    out = ImageBuffer{};
    if (!HasGfxDevice())
        return false;
    int width = 0;
    int height = 0;
    GetScreenSize(width, height);
    if (width <= 0 || height <= 0)
        return false;
    GfxDevice& device = *GetGfxDevice();
    if (superSize >= 2)
        return CaptureSuperSize(device, width, height, superSize, out);
    out.Allocate(width, height, TextureFormat::kRGBA32);
    if (out.m_Data == nullptr)
        return false;
    if (!device.CaptureScreenshot(0, 0, width, height, out.m_Data))
    {
        FreeImage(out);
        return false;
    }
    return true;
}

bool SaveScreenshotImage(const ImageBuffer& image, const EngineString& path)
{
    // Alpha is dropped: the file is 8-bit RGB.
    ImageBuffer rgb = {};
    rgb.Allocate(image.m_Width, image.m_Height, TextureFormat::kRGB24);
    bool ok = rgb.m_Data != nullptr;
    if (ok)
    {
        for (int y = 0; y < image.m_Height; ++y)
        {
            const uint8_t* source = image.GetRowPtr(y);
            uint8_t* target = rgb.GetRowPtr(y);
            for (int x = 0; x < image.m_Width; ++x)
                std::memcpy(target + x * 3, source + x * 4, 3);
        }
        std::vector<uint8_t> png;
        png.reserve(4096);
        ok = EncodePNG(rgb.m_Data, uint32_t(rgb.m_Width), uint32_t(rgb.m_Height), rgb.m_RowBytes, TextureFormat::kRGB24, &png, AppendToVector)
            && WriteWholeFile(png.data(), uint32_t(png.size()), path);
    }
    FreeImage(rgb);
    if (!ok)
    {
        char message[1100];
        std::snprintf(message, sizeof(message), "Failed to store screen shot (%s)", path.c_str());
        ErrorString(message);
    }
    return ok;
}

bool CaptureScreenRect(const EngineString& path, int x, int y, int width, int height)
{
    ImageBuffer image = {};
    if (HasGfxDevice() && width > 0 && height > 0)
        image.Allocate(width, height, TextureFormat::kRGBA32);
    if (image.m_Data == nullptr || !GetGfxDevice()->CaptureScreenshot(x, y, width, height, image.m_Data))
    {
        FreeImage(image);
        ErrorString("Failed to capture screen shot");
        return false;
    }
    const bool ok = SaveScreenshotImage(image, path);
    FreeImage(image);
    return ok;
}

void WaitForScreenshotWriter()
{
    ScreenshotWriter& writer = GetWriter();
    if (!writer.running)
        return;
    std::unique_lock<std::mutex> guard(writer.lock);
    writer.done.wait(guard, [&writer] { return !writer.hasJob && !writer.busy; });
}

void StartScreenCaptureWriter() { StartScreenshotWriter(); }

void ReleaseScreenCaptureState()
{
    s_Pending = false;
    s_PendingPath = EngineString();
    StopScreenshotWriter();
}

void SetScreenCaptureSizeForTests(int width, int height)
{
    s_TestWidth = width;
    s_TestHeight = height;
}

void SetScreenCaptureRenderFunctionForTests(ScreenCaptureRenderFunction render) { s_TestRender = render; }

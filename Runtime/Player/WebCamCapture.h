// Web camera capture over Video4Linux2: finding cameras among "/dev/video%d", opening one,
// negotiating rate, size and pixel format (YUYV, else RGB32), mapping eight capture buffers,
// streaming, and copying or converting the newest frame into the texture's image each update.
// The texture levels above (video texture, web-camera texture) arrive with the video subsystem;
// this class carries the members of theirs it needs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>
#include <sys/types.h>

struct stat;

// The system calls of the capture, so that tests stand in for a driver.
struct V4L2Functions
{
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    bool (*exists)(const char* path);
    void (*sleepMicroseconds)(unsigned microseconds);
};
// Null restores the system calls.
void SetV4L2FunctionsForTests(const V4L2Functions* functions);

// A camera's device descriptor and negotiated format; the destructor closes the descriptor
// (descriptor 0 included: it is a valid descriptor).
class V4L2Device
{
public:
    V4L2Device(int descriptor, uint32_t format) : fd(descriptor), pixelFormat(format), frameSize(0) {}
    virtual ~V4L2Device();
    int fd;
    uint32_t pixelFormat;
    int32_t frameSize;
};

struct WebCamDeviceEntry
{
    EngineString name;
    int32_t flags;
};

// Rescans the device nodes into the device map (path -> card name, byte-wise path order).
void EnumerateWebCamDevices();
void GetWebCamDevices(dynamic_array<WebCamDeviceEntry>& out, bool refresh);
// Empties the device map (tests).
void ClearWebCamDevicesForTests();

class WebCamCapture
{
public:
    WebCamCapture();
    virtual ~WebCamCapture();
    WebCamCapture(const WebCamCapture&) = delete;
    WebCamCapture& operator=(const WebCamCapture&) = delete;

    void SetRequestedSize(int width, int height) { m_RequestedWidth = width; m_RequestedHeight = height; }
    void SetRequestedFrameRate(float rate) { m_RequestedFrameRate = rate; }
    void SetDeviceName(const EngineString& name) { m_DeviceName = name; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

    void OpenDevice();
    void Play();
    void Pause() { m_Playing = false; }
    void Stop();
    void Update();
    bool IsDeviceOpen() const { return m_IsOpen; }
    bool IsPlaying() const { return m_Playing; }

    // The texture's image: RGBA32, GL width x height.
    const uint8_t* GetImageBuffer() const { return m_ImageBuffer.data(); }
    int GetGLWidth() const { return m_GLWidth; }
    int GetGLHeight() const { return m_GLHeight; }
    int GetUploadCount() const { return m_UploadCount; }
    size_t GetMappedBufferCount() const { return m_MappedBuffers.size(); }
    const V4L2Device* GetDevice() const { return m_Device; }

private:
    void InitVideoMemory(int width, int height);
    void ReleaseVideoMemory();

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFrameRate = 0.0f;
    EngineString m_DeviceName;
    bool m_Playing = false;
    bool m_IsOpen = false;
    V4L2Device* m_Device = nullptr;
    dynamic_array<void*> m_MappedBuffers;
    uint32_t m_LastSequence = 0;
    dynamic_array<uint8_t> m_ImageBuffer;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_UploadCount = 0;
};

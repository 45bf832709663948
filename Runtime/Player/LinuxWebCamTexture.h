// The Linux camera texture over Video4Linux2: finding cameras among "/dev/video%d", opening one,
// negotiating rate, size and pixel format (YUYV, else RGB32), mapping eight capture buffers,
// streaming, and converting (YUYV, through the video textures' shared tables) or copying the
// newest frame into the texture's own pixel buffer each update. The request, the device name, the
// buffer and the playing flag are the portable camera texture's.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Textures/WebCamTexture.h"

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

class LinuxWebCamTexture : public WebCamTexture
{
public:
    LinuxWebCamTexture(MemLabel label, ObjectCreationMode mode);
    ~LinuxWebCamTexture() override;
    LinuxWebCamTexture(const LinuxWebCamTexture&) = delete;
    LinuxWebCamTexture& operator=(const LinuxWebCamTexture&) = delete;
    // A new texture with its instance id (the camera textures' platform factory).
    static LinuxWebCamTexture* Make();

    void OpenDevice();
    void Play() override;
    void Pause() override { SetPlayingFlag(false); }
    void Stop() override;
    void Update() override;
    // Streaming stops and the mappings go before the texture does.
    void CleanupBeforeDestroy() override;
    bool IsDeviceOpen() const { return m_IsOpen; }

    int GetUploadCount() const { return m_UploadCount; }
    size_t GetMappedBufferCount() const { return m_MappedBuffers.size(); }
    const V4L2Device* GetV4L2Device() const { return m_Device; }

private:
    bool m_IsOpen = false;
    V4L2Device* m_Device = nullptr;
    dynamic_array<void*> m_MappedBuffers;
    uint32_t m_LastSequence = 0;
    int m_UploadCount = 0;
};

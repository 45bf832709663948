// The Linux camera texture over Video4Linux2.
#include "Runtime/Player/LinuxWebCamTexture.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__i386__)
// The kernel's 32-bit layout with the C library's 32-bit time_t (Debian's i386 ABI); the request
// numbers encode this size, so the structure must match the build's time_t.
static_assert(sizeof(time_t) == 4, "i386 builds keep the 32-bit time_t");
static_assert(sizeof(v4l2_buffer) == 68, "v4l2_buffer at the 32-bit time_t layout");
#endif

namespace
{
constexpr int kRequestedBufferCount = 8;
// With the sleep of 1000 microseconds after each try, a device that stays busy is given up after
// about one second.
constexpr int kBusyAttempts = 1000;

// The C library's open and ioctl take variable arguments; these wrappers give them the fixed
// signatures that a table of function pointers needs.
int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemClose(int fd) { return ::close(fd); }
int SystemIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
bool SystemExists(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0;
}
void SystemSleep(unsigned microseconds) { ::usleep(microseconds); }

constexpr V4L2Functions kSystem = {SystemOpen, SystemClose, SystemIoctl, ::mmap, ::munmap, SystemExists, SystemSleep};
// Device calls below go through this copy, so replacing it redirects opening, control requests,
// mapping and sleeping together.
V4L2Functions s_V4L2 = kSystem;

// The card name is what a texture's device name is compared with; the path is what gets opened.
struct DeviceMapEntry
{
    EngineString path;
    EngineString card;
};
// Path -> card name in byte-wise path order ("/dev/video10" before "/dev/video2").
dynamic_array<DeviceMapEntry>& GetDeviceMap()
{
    static dynamic_array<DeviceMapEntry> s_Map(kMemWebCam);
    return s_Map;
}

// Walks to the first path that is not smaller. An equal path gets its card name replaced, so a
// repeated scan does not add doubles; otherwise the entry is inserted there, which keeps the
// order.
void SetDeviceMapEntry(const EngineString& path, const EngineString& card)
{
    dynamic_array<DeviceMapEntry>& map = GetDeviceMap();
    size_t position = 0;
    while (position < map.size() && std::strcmp(map[position].path.c_str(), path.c_str()) < 0)
        ++position;
    if (position < map.size() && map[position].path == path)
    {
        map[position].card = card;
        return;
    }
    map.insert(map.begin() + position, DeviceMapEntry{path, card});
}

// VIDIOC_TRY_FMT lets the driver adjust the format without changing the device, and the adjusted
// format is what VIDIOC_S_FMT then applies. The caller's structure is changed in the process.
bool TrySetFormat(int fd, v4l2_format& format)
{
    if (s_V4L2.ioctl(fd, VIDIOC_TRY_FMT, &format) != 0)
        return false;
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt)
    {
        if (s_V4L2.ioctl(fd, VIDIOC_S_FMT, &format) == 0)
            return true;
        // A busy device may become free, so that error is retried; others will not go away by
        // waiting.
        if (errno != EBUSY)
            return false;
        s_V4L2.sleepMicroseconds(1000);
    }
    return false;
}

// The request needs the buffer type filled in beforehand, and clearing the rest keeps stack
// leftovers out of the fields the driver reads.
bool ReadFormat(int fd, v4l2_format& format)
{
    std::memset(&format, 0, sizeof(format));
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return s_V4L2.ioctl(fd, VIDIOC_G_FMT, &format) == 0;
}
}

void SetV4L2FunctionsForTests(const V4L2Functions* functions)
{
    // The table is copied, so the caller's need not outlive the call. Null brings the system
    // functions back.
    s_V4L2 = functions != nullptr ? *functions : kSystem;
}

V4L2Device::~V4L2Device()
{
    // A negative number means there is nothing to close. Code that closes the descriptor itself
    // sets it to -1 so that it is not closed a second time here.
    if (fd >= 0)
        s_V4L2.close(fd);
}

void EnumerateWebCamDevices()
{
    for (int i = 0; i < 2147483647; ++i)
    {
        const EngineString path = Format("/dev/video%d", i);
        // Known fault kept: numbering with a gap ends the scan at the gap.
        if (!s_V4L2.exists(path.c_str()))
            break;
        const int fd = s_V4L2.open(path.c_str(), O_RDWR);
        // A device that exists but cannot be opened is passed over, and the scan goes on with the
        // next number.
        if (fd < 0)
            continue;
        v4l2_capability capability;
        std::memset(&capability, 0, sizeof(capability));
        if (s_V4L2.ioctl(fd, VIDIOC_QUERYCAP, &capability) != 0)
        {
            // Reported before the close, which could overwrite errno.
            WarningString(Format("Error querying %s: %s", path.c_str(), std::strerror(errno)).c_str());
            s_V4L2.close(fd);
            continue;
        }
        // The descriptor served the query alone; OpenDevice opens the path again with its own
        // flags.
        s_V4L2.close(fd);
        const uint32_t wanted = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // Both bits must be present. Testing for a non-zero result would let through a device that
        // can capture but not stream.
        if ((capability.capabilities & wanted) != wanted)
            continue;
        // One byte longer than the driver's field, so the name is terminated even if it fills the
        // field.
        char card[sizeof(capability.card) + 1];
        std::memcpy(card, capability.card, sizeof(capability.card));
        card[sizeof(capability.card)] = '\0';
        LogString(Format("Camera %d: %s (%s)", i, card, path.c_str()).c_str());
        SetDeviceMapEntry(path, EngineString(card));
    }
}

// Scans on request or while the map is empty; otherwise the list is built from what the last scan
// found. Whatever out held before is dropped.
void GetWebCamDevices(dynamic_array<WebCamDeviceEntry>& out, bool refresh)
{
    if (refresh || GetDeviceMap().empty())
        EnumerateWebCamDevices();
    out.clear();
    for (const DeviceMapEntry& entry : GetDeviceMap())
    {
        // Known fault kept: each clash appends a further number ("Cam", "Cam 1", "Cam 1 2").
        EngineString candidate = entry.card;
        int counter = 0;
        bool clash = true;
        while (clash)
        {
            clash = false;
            // After a rename the comparison starts again from the first listed name, because the
            // new candidate may equal one that was already passed.
            for (const WebCamDeviceEntry& listed : out)
            {
                if (listed.name == candidate)
                {
                    ++counter;
                    candidate = Format("%s %d", candidate.c_str(), counter);
                    clash = true;
                    break;
                }
            }
        }
        out.push_back(WebCamDeviceEntry{candidate, 1});
    }
}

void ClearWebCamDevicesForTests()
{
    // An empty map makes the next GetWebCamDevices scan again even without refresh.
    GetDeviceMap().clear();
}

LinuxWebCamTexture::LinuxWebCamTexture(MemLabel label, ObjectCreationMode mode) : WebCamTexture(label, mode), m_MappedBuffers(kMemWebCam) {}

LinuxWebCamTexture::~LinuxWebCamTexture()
{
    // Deleting the device closes its descriptor. Mapped buffers are not released here but by Stop,
    // which CleanupBeforeDestroy calls.
    KAVRI_DELETE(m_Device, kMemWebCam);
}

LinuxWebCamTexture* LinuxWebCamTexture::Make()
{
    LinuxWebCamTexture* texture = KAVRI_NEW(LinuxWebCamTexture, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    if (texture == nullptr)
        return nullptr;
    Object::AssignInstanceID(texture);
    return texture;
}

// Looks up the path by card name, then sets the frame rate, size, pixel format and buffers in that
// order. Size and format must come before the buffer request, because drivers refuse a format
// change once buffers are allocated. m_IsOpen turns true at the very end, so each early return
// leaves the texture closed.
void LinuxWebCamTexture::OpenDevice()
{
    m_IsOpen = false;
    m_LastSequence = 0;
    const DeviceMapEntry* found = nullptr;
    for (const DeviceMapEntry& entry : GetDeviceMap())
    {
        // The map is in path order, so of two cameras with the same card name the one with the
        // smaller path is taken.
        if (entry.card == GetDevice())
        {
            found = &entry;
            break;
        }
    }
    if (found == nullptr)
        return;
    // Frees the device of an earlier attempt, which also closes a descriptor it still holds.
    KAVRI_DELETE(m_Device, kMemWebCam);
    // O_NONBLOCK is what lets Update return at once when no frame is ready instead of waiting for
    // the camera.
    m_Device = KAVRI_NEW(V4L2Device, kMemWebCam)(s_V4L2.open(found->path.c_str(), O_RDWR | O_NONBLOCK), V4L2_PIX_FMT_YUYV);
    if (m_Device == nullptr || m_Device->fd < 0)
        return;
    const int fd = m_Device->fd;
    if (GetRequestedFPS() > 0.0f)
    {
        v4l2_streamparm parameters;
        std::memset(&parameters, 0, sizeof(parameters));
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Reading the parameters first keeps the fields not set here at the driver's values. The
        // frame rate is optional: a failure in either request does not stop the opening.
        if (s_V4L2.ioctl(fd, VIDIOC_G_PARM, &parameters) == 0)
        {
            parameters.parm.capture.timeperframe.numerator = 1;
            // The driver takes seconds per frame as a fraction, so 30 frames become 1/30. The cast
            // cuts decimals: 29.97 asks for 1/29.
            parameters.parm.capture.timeperframe.denominator = uint32_t(GetRequestedFPS());
            s_V4L2.ioctl(fd, VIDIOC_S_PARM, &parameters);
        }
    }
    v4l2_format format;
    bool sized = ReadFormat(fd, format);
    if (sized)
    {
        // If either side is 0, both are replaced by the device's current size, so 640 x 0 does not
        // keep its 640.
        if (GetRequestedWidth() != 0 && GetRequestedHeight() != 0)
        {
            format.fmt.pix.width = uint32_t(GetRequestedWidth());
            format.fmt.pix.height = uint32_t(GetRequestedHeight());
        }
        else
        {
            SetRequestedWidth(int32_t(format.fmt.pix.width));
            SetRequestedHeight(int32_t(format.fmt.pix.height));
        }
        sized = TrySetFormat(fd, format);
    }
    if (!sized)
    {
        ErrorString(Format("Unable to set resolution %d x %d for %s", GetRequestedWidth(), GetRequestedHeight(), GetDevice().c_str()).c_str());
        m_IsOpen = false;
        s_V4L2.close(fd);
        // Keeps the destructor from closing the same number again, which by then could belong to
        // another file.
        m_Device->fd = -1;
        return;
    }
    // Read afresh, so the pixel format is changed on top of the size the device now has.
    bool formatSet = ReadFormat(fd, format);
    if (formatSet)
    {
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        formatSet = TrySetFormat(fd, format);
    }
    if (formatSet)
    {
        InitVideoMemory(GetRequestedWidth(), GetRequestedHeight());
        m_Device->pixelFormat = V4L2_PIX_FMT_YUYV;
        // YUYV packs two pixels into four bytes, so 640 x 480 needs 614400 bytes; RGB32 below
        // takes four bytes a pixel, 1228800. Play maps this many bytes per buffer and Stop unmaps
        // the same number.
        m_Device->frameSize = GetWidth() * GetHeight() * 2;
    }
    else
    {
        WarningString("YUYV unavailable - falling back to RGB32");
        formatSet = ReadFormat(fd, format);
        if (formatSet)
        {
            format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB32;
            formatSet = TrySetFormat(fd, format);
        }
        if (!formatSet)
        {
            ErrorString("No usable formats available!");
            return;
        }
        InitVideoMemory(GetRequestedWidth(), GetRequestedHeight());
        m_Device->pixelFormat = V4L2_PIX_FMT_RGB32;
        m_Device->frameSize = GetWidth() * GetHeight() * 4;
    }
    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof(request));
    request.count = kRequestedBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (s_V4L2.ioctl(fd, VIDIOC_REQBUFS, &request) != 0)
    {
        ErrorString("Device doesn't support mmapped buffers");
        return;
    }
    // The driver may change the count. With fewer buffers, Play stops at the first index the
    // driver does not know.
    if (int(request.count) != kRequestedBufferCount)
        WarningString(Format("Got %d buffers instead of expected %d, continuing...", int(request.count), kRequestedBufferCount).c_str());
    m_IsOpen = true;
}

// Opens the device if needed, maps and queues the buffers once, then starts the stream. If
// starting fails, the buffers stay mapped and a later call goes straight to the start.
void LinuxWebCamTexture::Play()
{
    if (!m_IsOpen)
        OpenDevice();
    if (!m_IsOpen)
        return;
    const int fd = m_Device->fd;
    if (m_MappedBuffers.empty())
    {
        for (int index = 0; index < kRequestedBufferCount; ++index)
        {
            // The query yields the offset for mmap, and queueing hands the buffer to the driver to
            // fill. A failure ends the loop rather than skipping an index, so a buffer's position
            // in m_MappedBuffers equals the driver's index, which Update relies on.
            v4l2_buffer buffer;
            std::memset(&buffer, 0, sizeof(buffer));
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = uint32_t(index);
            if (s_V4L2.ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
            {
                ErrorString(Format("Error querying buffer status: %s", std::strerror(errno)).c_str());
                break;
            }
            void* mapping = s_V4L2.mmap(nullptr, size_t(m_Device->frameSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(buffer.m.offset));
            if (mapping == MAP_FAILED)
            {
                ErrorString(Format("Error mapping buffer (%lu): %s", (unsigned long)m_Device->frameSize, std::strerror(errno)).c_str());
                break;
            }
            if (s_V4L2.ioctl(fd, VIDIOC_QBUF, &buffer) != 0)
            {
                // Not yet in the list, so Stop would not find this mapping.
                s_V4L2.munmap(mapping, size_t(m_Device->frameSize));
                break;
            }
            m_MappedBuffers.push_back(mapping);
        }
        if (m_MappedBuffers.empty())
        {
            ErrorString("Unable to queue capture buffers!");
            return;
        }
        if (int(m_MappedBuffers.size()) < kRequestedBufferCount)
            WarningString(Format("Only able to queue %d buffers, continuing...", int(m_MappedBuffers.size())).c_str());
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (s_V4L2.ioctl(fd, VIDIOC_STREAMON, &type) != 0)
    {
        ErrorString(Format("Error opening video stream: %s", std::strerror(errno)).c_str());
        return;
    }
    SetPlayingFlag(true);
}

// Takes at most one frame per call: dequeue, copy or convert, queue again, upload.
void LinuxWebCamTexture::Update()
{
    if (!m_IsOpen || m_Device == nullptr)
        return;
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (s_V4L2.ioctl(m_Device->fd, VIDIOC_DQBUF, &buffer) != 0)
    {
        // EAGAIN just means that no new frame has arrived, and the last picture stays.
        if (errno != EAGAIN)
            ErrorString(Format("Error dequeuing image buffer: %s", std::strerror(errno)).c_str());
        return;
    }
    if (buffer.index >= m_MappedBuffers.size())
        return;
    // A stale frame goes back to the driver unused, so the buffer keeps circulating.
    if (buffer.sequence < m_LastSequence)
    {
        s_V4L2.ioctl(m_Device->fd, VIDIOC_QBUF, &buffer);
        return;
    }
    // An equal number passes the check above: after frame 7, frame 6 goes back unused while 7 or 8
    // is shown.
    m_LastSequence = buffer.sequence;
    const uint8_t* frame = static_cast<const uint8_t*>(m_MappedBuffers[buffer.index]);
    // RGB32 frames are copied as they are, limited to the smaller of the frame and the image.
    // Without an image buffer that copy is left out, but the buffer is still queued again.
    if (m_Device->pixelFormat == V4L2_PIX_FMT_YUYV)
        ConvertYUYVFrame(frame, GetWidth(), GetHeight());
    else if (uint32_t* pixels = GetImageBuffer())
        std::memcpy(pixels, frame, std::min(size_t(m_Device->frameSize), size_t(GetWidth()) * size_t(GetHeight()) * 4u));
    // Queued after the pixels have been read, since from here on the driver may write into the
    // buffer again.
    s_V4L2.ioctl(m_Device->fd, VIDIOC_QBUF, &buffer);
    UploadTextureData();
    ++m_UploadCount;
}

// Releases the mappings, the stream, the descriptor and the video memory, and leaves the texture
// closed so that Play opens the device anew. Without a device it just clears the playing flag.
void LinuxWebCamTexture::Stop()
{
    if (m_Device != nullptr)
    {
        for (void* mapping : m_MappedBuffers)
        {
            // The length comes from the device, so the mappings have to be released while m_Device
            // still describes the format they were made for.
            if (s_V4L2.munmap(mapping, size_t(m_Device->frameSize)) != 0)
                ErrorString("Error releasing mapped webcam buffers");
        }
        m_MappedBuffers.clear();
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // On a repeated Stop the descriptor is already -1; the request then fails and its result
        // is ignored.
        s_V4L2.ioctl(m_Device->fd, VIDIOC_STREAMOFF, &type);
        if (m_Device->fd >= 0)
            s_V4L2.close(m_Device->fd);
        m_Device->fd = -1;
        m_IsOpen = false;
        m_LastSequence = 0;
        ReleaseVideoMemory();
    }
    SetPlayingFlag(false);
}

void LinuxWebCamTexture::CleanupBeforeDestroy()
{
    // Runs before the base cleanup because it still uses the base class to release video memory
    // and clear the playing flag.
    Stop();
    WebCamTexture::CleanupBeforeDestroy();
}

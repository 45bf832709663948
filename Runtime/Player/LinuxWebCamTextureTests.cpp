// The Linux camera texture against a driver that tests stand in for: enumeration, opening and
// negotiation, buffers, frames converted into the texture's own buffer through the shared tables,
// the fallback format and the clean-up, and the platform factory the portable layer calls.
#include "Runtime/Player/LinuxWebCamTexture.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <map>
#include <set>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace
{
// A driver behind open, ioctl, mmap and munmap: the nodes it has, what it refuses and grants.
struct FakeV4L2
{
    // The paths that exist: both FakeOpen and FakeExists look here, so erasing a path makes the
    // node vanish for a scan and for an open alike.
    std::set<std::string> nodes;
    std::map<std::string, std::string> cards;
    // Paths whose capability answer lacks V4L2_CAP_STREAMING; the node still exists and still
    // opens.
    std::set<std::string> noStreaming;
    // The size VIDIOC_G_FMT reports. A successful VIDIOC_S_FMT overwrites it, so a later query
    // sees the negotiated size.
    uint32_t width = 4, height = 2;
    // Caps the buffer indices VIDIOC_QUERYBUF accepts. It must stay at or below 8, the number of
    // slots in memory.
    uint32_t grantedBuffers = 8;
    // How many more VIDIOC_S_FMT calls answer EBUSY; each refused call takes one off.
    int busyFailures = 0;
    bool refuseYUYV = false;
    bool refuseAllFormats = false;
    // Descriptors in the order they were opened and closed, kept apart so that a test can match
    // them and find a leak or a double close.
    std::vector<int> opened;
    std::vector<int> closed;
    int sleeps = 0;
    int setFormatCalls = 0;
    int parmWrites = 0;
    uint32_t timePerFrameDenominator = 0;
    int maps = 0, unmaps = 0, streamOns = 0, queued = 0;
    uint32_t lastPixelFormat = 0;
    // Dequeue script: sequence numbers; empty means no frame ready (EAGAIN).
    std::vector<uint32_t> frames;
    // Backing bytes of each mapped buffer, by buffer index. A slot is empty until FakeMmap sizes
    // it, so tests may write frame bytes only after a successful Play.
    std::vector<uint8_t> memory[8];
    std::map<int, std::string> descriptors;
    int nextFd = 0;
};
// The driver functions are plain function pointers with no user data, so they reach the current
// test's driver through this pointer.
FakeV4L2* s_Fake = nullptr;

int FakeOpen(const char* path, int)
{
    if (!s_Fake->nodes.count(path))
    {
        errno = ENOENT;
        return -1;
    }
    // The first descriptor handed out is 0: a valid descriptor.
    const int fd = s_Fake->nextFd++;
    // Remembers the path because ioctl gets only the descriptor. Entries outlive the close, and
    // numbers are not reused within a test.
    s_Fake->descriptors[fd] = path;
    s_Fake->opened.push_back(fd);
    return fd;
}
int FakeClose(int fd)
{
    s_Fake->closed.push_back(fd);
    return 0;
}
int FakeIoctl(int fd, unsigned long request, void* argument)
{
    const std::string path = s_Fake->descriptors[fd];
    switch (request)
    {
    case VIDIOC_QUERYCAP:
    {
        v4l2_capability* capability = static_cast<v4l2_capability*>(argument);
        // Copies at most one byte less than the field and leaves the last byte as the caller set
        // it, so a name that fills the field is terminated only if the caller zeroed the struct.
        std::strncpy(reinterpret_cast<char*>(capability->card), s_Fake->cards[path].c_str(), sizeof(capability->card) - 1);
        capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | (s_Fake->noStreaming.count(path) ? 0 : V4L2_CAP_STREAMING);
        return 0;
    }
    case VIDIOC_G_PARM:
        return 0;
    case VIDIOC_S_PARM:
        ++s_Fake->parmWrites;
        // Keeps just the denominator; the rate test compares it with the requested frames per
        // second.
        s_Fake->timePerFrameDenominator = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe.denominator;
        return 0;
    case VIDIOC_G_FMT:
    {
        v4l2_format* format = static_cast<v4l2_format*>(argument);
        format->fmt.pix.width = s_Fake->width;
        format->fmt.pix.height = s_Fake->height;
        // Reports a format that is neither YUYV nor RGB32, so a texture that merely kept the
        // device's current format would fail the pixel format checks.
        format->fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
        return 0;
    }
    case VIDIOC_TRY_FMT:
    {
        const uint32_t pixel = static_cast<v4l2_format*>(argument)->fmt.pix.pixelformat;
        if (s_Fake->refuseAllFormats && (pixel == V4L2_PIX_FMT_YUYV || pixel == V4L2_PIX_FMT_RGB32))
        {
            errno = EINVAL;
            return -1;
        }
        if (s_Fake->refuseYUYV && pixel == V4L2_PIX_FMT_YUYV)
        {
            errno = EINVAL;
            return -1;
        }
        return 0;
    }
    case VIDIOC_S_FMT:
        ++s_Fake->setFormatCalls;
        // Checked before anything is recorded, so a busy call leaves the size and the last pixel
        // format as they were.
        if (s_Fake->busyFailures > 0)
        {
            --s_Fake->busyFailures;
            errno = EBUSY;
            return -1;
        }
        s_Fake->lastPixelFormat = static_cast<v4l2_format*>(argument)->fmt.pix.pixelformat;
        s_Fake->width = static_cast<v4l2_format*>(argument)->fmt.pix.width;
        s_Fake->height = static_cast<v4l2_format*>(argument)->fmt.pix.height;
        return 0;
    case VIDIOC_REQBUFS:
        // Overwrites the requested count with the granted one, as a V4L2 driver does; the caller
        // has to read it back.
        static_cast<v4l2_requestbuffers*>(argument)->count = s_Fake->grantedBuffers;
        return 0;
    case VIDIOC_QUERYBUF:
    {
        v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
        // With 4 buffers granted, indices 0 to 3 pass and index 4 fails. That failure is what ends
        // the queueing early in the four-buffer test.
        if (buffer->index >= s_Fake->grantedBuffers)
        {
            errno = EINVAL;
            return -1;
        }
        // Encodes the buffer index in the offset, one 4096-byte step each: index 3 gives 12288,
        // and FakeMmap divides it back to slot 3.
        buffer->m.offset = buffer->index * 4096;
        return 0;
    }
    case VIDIOC_QBUF:
        ++s_Fake->queued;
        return 0;
    case VIDIOC_DQBUF:
    {
        // An empty script answers as a non-blocking descriptor with no frame ready, which the
        // texture must not treat as a failure.
        if (s_Fake->frames.empty())
        {
            errno = EAGAIN;
            return -1;
        }
        v4l2_buffer* buffer = static_cast<v4l2_buffer*>(argument);
        // Each scripted frame arrives in buffer 0, so tests write their pixels to memory[0]
        // whatever the sequence number is.
        buffer->index = 0;
        buffer->sequence = s_Fake->frames.front();
        s_Fake->frames.erase(s_Fake->frames.begin());
        return 0;
    }
    case VIDIOC_STREAMON:
        ++s_Fake->streamOns;
        return 0;
    case VIDIOC_STREAMOFF:
        return 0;
    default:
        errno = ENOTTY;
        return -1;
    }
}
void* FakeMmap(void*, size_t length, int, int, int, off_t offset)
{
    ++s_Fake->maps;
    std::vector<uint8_t>& memory = s_Fake->memory[offset / 4096];
    // Sizes and zeroes the slot. Mapping the same index again may move the storage and leave the
    // earlier pointer dangling.
    memory.assign(length, 0);
    return memory.data();
}
int FakeMunmap(void*, size_t)
{
    // Only counted: the bytes stay allocated until the fixture goes, so tests compare unmaps with
    // maps to find a missing call.
    ++s_Fake->unmaps;
    return 0;
}
bool FakeExists(const char* path) { return s_Fake->nodes.count(path) != 0; }
void FakeSleep(unsigned) { ++s_Fake->sleeps; }

// Positional initialisation: the order must follow the members of V4L2Functions. Swapped entries
// of the same type, such as FakeClose and another int(int) function, would still compile.
constexpr V4L2Functions kFake = {FakeOpen, FakeClose, FakeIoctl, FakeMmap, FakeMunmap, FakeExists, FakeSleep};

class WebCamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        // Set before the functions are installed, since each of them dereferences it.
        s_Fake = &fake;
        SetV4L2FunctionsForTests(&kFake);
        ClearWebCamDevicesForTests();
    }
    void TearDown() override
    {
        // The textures go while the fake is still installed, because destroying an open one unmaps
        // buffers and closes its descriptor. Restoring the system calls first would send fake
        // descriptor numbers to the real close.
        for (LinuxWebCamTexture* texture : m_Textures)
            DeleteObject(texture);
        ClearWebCamDevicesForTests();
        SetV4L2FunctionsForTests(nullptr);
        s_Fake = nullptr;
    }
    void AddCamera(const char* path, const char* card)
    {
        fake.nodes.insert(path);
        fake.cards[path] = card;
    }
    std::vector<std::string> Names(bool refresh)
    {
        dynamic_array<WebCamDeviceEntry> list(kMemWebCam);
        GetWebCamDevices(list, refresh);
        std::vector<std::string> names;
        for (const WebCamDeviceEntry& entry : list)
        {
            names.push_back(entry.name.c_str());
            EXPECT_EQ(entry.flags, 1);
        }
        return names;
    }
    bool Printed(const LogTestCapture& capture, const char* text) const { return capture.AllPrinted().find(text) != std::string::npos; }
    // A texture for the named camera, deleted by the fixture.
    LinuxWebCamTexture& Camera(const char* name = "")
    {
        LinuxWebCamTexture* texture = LinuxWebCamTexture::Make();
        // A non-fatal check, because ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_NE(nullptr, texture);
        m_Textures.push_back(texture);
        texture->SetDevice(EngineString(name));
        return *texture;
    }
    void Destroy(LinuxWebCamTexture& texture)
    {
        // Taken off the list first, otherwise TearDown would delete the texture a second time.
        m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), &texture));
        DeleteObject(&texture);
    }
    static const uint8_t* Bytes(const LinuxWebCamTexture& texture) { return reinterpret_cast<const uint8_t*>(texture.GetImageBuffer()); }
    FakeV4L2 fake;
    std::vector<LinuxWebCamTexture*> m_Textures;
};
}

TEST_F(WebCamTest, EnumerationStopsAtFirstGapAndSkipsNodesWithoutStreaming)
{
    EXPECT_TRUE(Names(true).empty());
    AddCamera("/dev/video0", "Front");
    AddCamera("/dev/video2", "Back");
    AddCamera("/dev/video1", "Meter");
    fake.noStreaming.insert("/dev/video1");
    // The node without streaming is left out but does not end the scan, so video2 is still found
    // behind it.
    EXPECT_EQ(Names(true), std::vector<std::string>({"Front", "Back"}));
    fake.nodes.erase("/dev/video1");
    ClearWebCamDevicesForTests();
    // With video1 gone the scan ends at the gap, and video2 is not reached although its node
    // exists.
    EXPECT_EQ(Names(true), std::vector<std::string>({"Front"}));
    // Descriptor 0 is a real descriptor: every one opened is closed.
    EXPECT_EQ(fake.opened, fake.closed);
    EXPECT_EQ(fake.opened.front(), 0);
}

TEST_F(WebCamTest, DuplicateNamesGetNumbersAndTheSecondCannotBeOpened)
{
    AddCamera("/dev/video0", "Cam");
    AddCamera("/dev/video1", "Cam");
    AddCamera("/dev/video2", "Cam");
    // The suffix is added to the name already tried: the third camera finds "Cam" taken, then "Cam
    // 1", and ends as "Cam 1 2" rather than "Cam 2".
    EXPECT_EQ(Names(true), std::vector<std::string>({"Cam", "Cam 1", "Cam 1 2"}));
    LinuxWebCamTexture& capture = Camera("Cam 1");
    capture.Play();
    EXPECT_FALSE(capture.IsDeviceOpen());
}

TEST_F(WebCamTest, FourBuffersGrantedAndFramesConverted)
{
    AddCamera("/dev/video0", "Cam");
    Names(true);
    LogTestCapture log;
    LinuxWebCamTexture& capture = Camera("Cam");
    capture.SetRequestedFPS(29.97f);
    fake.grantedBuffers = 4;
    capture.Play();
    ASSERT_TRUE(capture.IsDeviceOpen());
    EXPECT_TRUE(capture.IsPlaying());
    // The rate is cut to a whole number, not rounded: 29.97 becomes 29, not 30.
    EXPECT_EQ(fake.timePerFrameDenominator, 29u);
    // Requested 0 x 0: the device's size is adopted.
    EXPECT_EQ(capture.GetRequestedWidth(), 4);
    EXPECT_EQ(capture.GetRequestedHeight(), 2);
    EXPECT_EQ(fake.lastPixelFormat, uint32_t(V4L2_PIX_FMT_YUYV));
    EXPECT_TRUE(Printed(log, "Got 4 buffers instead of expected 8, continuing..."));
    EXPECT_TRUE(Printed(log, "Error querying buffer status: "));
    EXPECT_TRUE(Printed(log, "Only able to queue 4 buffers, continuing..."));
    EXPECT_EQ(capture.GetMappedBufferCount(), 4u);

    EXPECT_EQ(4, capture.GetWidth());
    EXPECT_EQ(2, capture.GetHeight());
    // One frame: a grey YUYV pattern.
    for (size_t i = 0; i < fake.memory[0].size(); i += 2)
    {
        // Even bytes are luma and odd bytes are U or V. Chroma 128 is neutral, so red, green and
        // blue come out equal: (126 - 16) * 255 / 219 is about 128.
        fake.memory[0][i] = 126;
        fake.memory[0][i + 1] = 128;
    }
    capture.Update();
    EXPECT_EQ(capture.GetUploadCount(), 0) << "no frame ready: nothing happens";
    // Sequence 3 follows 5 in the script, so it counts as older than the frame already shown.
    fake.frames = {5, 3};
    capture.Update();
    EXPECT_EQ(capture.GetUploadCount(), 1);
    EXPECT_TRUE(capture.GetDidUpdateThisFrame());
    // ARGB32 in the texture's own buffer: alpha, then the grey the tables give Y' 126.
    EXPECT_EQ(Bytes(capture)[0], 255);
    EXPECT_EQ(Bytes(capture)[1], 128);
    EXPECT_EQ(Bytes(capture)[2], 128);
    EXPECT_EQ(Bytes(capture)[3], 128);
    // A stale sequence is not shown.
    capture.Update();
    EXPECT_EQ(capture.GetUploadCount(), 1);

    // Pause then play: no second mapping, streaming restarts.
    capture.Pause();
    EXPECT_FALSE(capture.IsPlaying());
    capture.Play();
    // Still the four mappings of the first Play, while the stream was switched on once for each of
    // the two Play calls.
    EXPECT_EQ(fake.maps, 4);
    EXPECT_EQ(fake.streamOns, 2);
    capture.Stop();
    EXPECT_EQ(fake.unmaps, 4);
    EXPECT_FALSE(capture.IsDeviceOpen());
    EXPECT_EQ(fake.opened.size(), fake.closed.size());
}

TEST_F(WebCamTest, BusyDeviceFailsAfterThousandAttempts)
{
    AddCamera("/dev/video0", "Cam");
    Names(true);
    // Exactly as many refusals as the texture makes attempts, so the last attempt fails too. Each
    // one is followed by a sleep, hence 1000 of both.
    fake.busyFailures = 1000;
    LogTestCapture log;
    LinuxWebCamTexture& capture = Camera("Cam");
    capture.SetRequestedWidth(640);
    capture.SetRequestedHeight(480);
    capture.Play();
    EXPECT_FALSE(capture.IsDeviceOpen());
    EXPECT_EQ(fake.setFormatCalls, 1000);
    EXPECT_EQ(fake.sleeps, 1000);
    EXPECT_TRUE(Printed(log, "Unable to set resolution 640 x 480 for Cam"));
    EXPECT_EQ(fake.parmWrites, 0);

    // 999 busy answers are ridden out.
    fake.busyFailures = 999;
    fake.setFormatCalls = 0;
    capture.Play();
    EXPECT_TRUE(capture.IsDeviceOpen());
    // 999 refused calls plus two that succeed: an open that meets no refusal sets the format
    // twice.
    EXPECT_EQ(fake.setFormatCalls, 1001);
}

TEST_F(WebCamTest, YUYVRefusedFallsBackToRGB32AndAllRefusedStaysClosed)
{
    AddCamera("/dev/video0", "Cam");
    Names(true);
    {
        fake.refuseYUYV = true;
        LogTestCapture log;
        LinuxWebCamTexture& capture = Camera("Cam");
        capture.Play();
        ASSERT_TRUE(capture.IsDeviceOpen());
        EXPECT_TRUE(Printed(log, "YUYV unavailable - falling back to RGB32"));
        EXPECT_EQ(capture.GetV4L2Device()->pixelFormat, uint32_t(V4L2_PIX_FMT_RGB32));
        // Four bytes per pixel: 4 * 2 * 4 = 32.
        EXPECT_EQ(capture.GetV4L2Device()->frameSize, 4 * 2 * 4);
        // Written after Play, which creates the mapping. The byte must arrive unchanged at the
        // same place, as RGB32 frames are copied without going through the YUYV tables.
        fake.memory[0][0] = 77;
        fake.frames = {1};
        capture.Update();
        EXPECT_EQ(Bytes(capture)[0], 77);
        // Destroyed here rather than in TearDown, so that its close is already counted by the
        // comparison at the end of the test.
        Destroy(capture);
    }
    {
        fake.refuseAllFormats = true;
        LogTestCapture log;
        LinuxWebCamTexture& capture = Camera("Cam");
        capture.Play();
        EXPECT_FALSE(capture.IsDeviceOpen());
        EXPECT_TRUE(Printed(log, "No usable formats available!"));
        // Stop after a failed open must still clear the playing flag, though there is no stream to
        // end.
        capture.Stop();
        EXPECT_FALSE(capture.IsPlaying());
        Destroy(capture);
    }
    // Covers the refused open as well: a descriptor opened before the formats were turned down has
    // to be closed again.
    EXPECT_EQ(fake.opened.size(), fake.closed.size());
}

TEST_F(WebCamTest, StopOnNeverOpenedTextureOnlyClearsPlaying)
{
    LinuxWebCamTexture& capture = Camera();
    capture.Stop();
    EXPECT_FALSE(capture.IsPlaying());
    // Descriptor 0 is valid, so a texture that never opened a device must not close a
    // zero-initialised number.
    EXPECT_TRUE(fake.closed.empty());
}

// Black and white (Y' 16 and 235: 0 and 254 through the tables), then studio-range red (Y' 81,
// U 90, V 240) of a two-row camera frame into ARGB32 rows flipped bottom-up: the frame's first row
// is the buffer's last.
TEST_F(WebCamTest, FramesConvertThroughTheSharedTablesIntoFlippedARGBRows)
{
    LinuxWebCamTexture& texture = Camera();
    // Sizes the pixel buffer directly, so the conversion runs without a camera or a Play.
    texture.InitVideoMemory(2, 2);
    // Four bytes carry two pixels as Y, U, Y, V. The first four are the frame's upper row, black
    // then white; the last four are its lower row, two red pixels sharing one U and one V.
    const uint8_t yuyv[8] = {16, 128, 235, 128, 81, 90, 81, 240};
    texture.ConvertYUYVFrame(yuyv, 2, 2);
    // Skips one row of two 4-byte pixels, to byte 8: the buffer's second row, which holds the
    // frame's first.
    const uint8_t* top = Bytes(texture) + 2 * 4;
    EXPECT_EQ(255, top[0]);
    EXPECT_EQ(0, top[1]);
    // Byte 4 is the second pixel's alpha, so 5 and 6 are its red and green.
    EXPECT_EQ(254, top[5]);
    EXPECT_EQ(254, top[6]);
    const uint8_t* bottom = Bytes(texture);
    // A tolerance of 2 allows for rounding in the chroma tables; alpha, checked at byte 4, must be
    // exact.
    EXPECT_NEAR(255, bottom[1], 2);
    EXPECT_NEAR(0, bottom[2], 2);
    EXPECT_NEAR(0, bottom[3], 2);
    EXPECT_EQ(255, bottom[4]);
}

// The portable layer makes the platform's texture for a camera no registered device claims, and
// a destroyed texture stops streaming first.
TEST_F(WebCamTest, ThePlatformFactoryMakesLinuxTexturesThatStopWhenDestroyed)
{
    AddCamera("/dev/video0", "Cam");
    Names(true);
    SetWebCamPlatformFactory([]() -> WebCamTexture* { return LinuxWebCamTexture::Make(); });
    WebCamTexture* made = WebCamTexture::Create(EngineString("Cam"), 0, 0, 0.0f);
    // Reset before the first ASSERT, which could leave the test early and let the factory leak
    // into later tests.
    SetWebCamPlatformFactory(nullptr);
    ASSERT_NE(nullptr, made);
    LinuxWebCamTexture* texture = static_cast<LinuxWebCamTexture*>(made);
    EXPECT_STREQ("Cam", texture->GetDevice().c_str());
    texture->Play();
    ASSERT_TRUE(texture->IsDeviceOpen());
    EXPECT_EQ(8u, texture->GetMappedBufferCount());
    // This texture came from the portable layer and is not in the fixture's list, so the test
    // deletes it. It is still playing, so the unmapping and closing checked next must come from
    // its destruction, not from Stop.
    DeleteObject(texture);
    EXPECT_EQ(fake.maps, fake.unmaps);
    EXPECT_EQ(fake.opened.size(), fake.closed.size());
}

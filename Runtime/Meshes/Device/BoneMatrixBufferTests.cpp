/*
 * Checks the bone matrix buffer against a recording device that logs its buffer calls. The fixture
 * installs that device as both thread and backend device, builds jobs with distinct matrices, and
 * puts the earlier devices back afterwards. The tests compare the logged call order, the
 * description fields and the uploaded bytes.
 */
#include "Runtime/Meshes/Device/BoneMatrixBuffer.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps the bytes every whole-buffer update uploads and answers a mode word of its own.
class PoseRecordingDevice : public RecordingGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        modes.push_back(desc.mode);
        strides.push_back(desc.stride);
        return RecordingGfxDevice::CreateBuffer(desc, data, flags);
    }
    // The pose upload arrives here as a whole-buffer update, so the source must hold at least as
    // many bytes as the buffer.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
    {
        RecordingGfxDevice::UpdateBuffer(buffer, data, flags);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploaded.assign(bytes, bytes + buffer->GetBufferSize());
    }
    // The word 7 differs from a zeroed description's mode, so finding it in a created buffer shows
    // that the query's answer was used.
    GfxDefaultBufferMode QueryDefaultBufferMode() override { return GfxDefaultBufferMode{7, 0}; }
    std::vector<uint32_t> modes;
    std::vector<uint32_t> strides;
    std::vector<uint8_t> uploaded;
};

class BoneMatrixBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedDevice = GetGfxDevice();
        savedBackend = GetBackendGfxDevice();
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        // Released while the recording device is still installed, because deletion looks up the
        // current device.
        BoneMatrixBuffer::Release(holder);
        for (SkinMeshInfo* job : jobs)
            ReleaseSkinMeshInfo(job);
        SetThreadGfxDevice(savedDevice);
        SetBackendGfxDevice(savedBackend);
    }
    // Builds a job owned by the fixture, which releases it in TearDown. Element 12 holds the
    // bone's number from 1, so no two matrices are equal and a wrong order would show in the byte
    // comparison.
    SkinMeshInfo& Job(int32_t bones)
    {
        SkinMeshInfo* job = CreateSkinMeshInfo(bones, 0);
        job->boneCount = bones;
        for (int32_t i = 0; i < bones; ++i)
        {
            job->boneMatrices[i] = Matrix4x4f::identity;
            job->boneMatrices[i].m_Data[12] = float(i + 1);
        }
        jobs.push_back(job);
        return *job;
    }
    std::vector<std::string> BufferCalls() const
    {
        std::vector<std::string> result;
        for (const std::string& call : device.calls)
            if (call.find("Buffer") != std::string::npos)
                result.push_back(call);
        return result;
    }
    PoseRecordingDevice device;
    GfxDevice* savedDevice = nullptr;
    GfxDevice* savedBackend = nullptr;
    BoneMatrixBuffer holder;
    std::vector<SkinMeshInfo*> jobs;
};
}

TEST_F(BoneMatrixBufferTest, SameCountKeepsTheBufferAnotherCountRemakesItAndReleaseForgetsIt)
{
    // Three bones take 3 * 64 = 192 bytes and five take 320. The second update uploads without
    // creating; the third deletes the 192-byte buffer before making the larger one.
    EXPECT_TRUE(BoneMatrixBuffer::Update(holder, Job(3)));
    EXPECT_TRUE(BoneMatrixBuffer::Update(holder, Job(3)));
    EXPECT_TRUE(BoneMatrixBuffer::Update(holder, Job(5)));
    BoneMatrixBuffer::Release(holder);
    EXPECT_EQ(nullptr, holder.buffer);
    EXPECT_EQ(5, holder.boneCount) << "the count stays after a release";
    // The buffer is already null, so this adds no second delete to the expected log.
    BoneMatrixBuffer::Release(holder);
    EXPECT_TRUE(BoneMatrixBuffer::Update(holder, Job(5))) << "made again after a release";
    const std::vector<std::string> expected = {"CreateBuffer(192, 4, 0)", "UpdateBuffer(192, 0)", "UpdateBuffer(192, 0)",
        "DeleteBuffer(192)", "CreateBuffer(320, 4, 0)", "UpdateBuffer(320, 0)", "DeleteBuffer(320)",
        "CreateBuffer(320, 4, 0)", "UpdateBuffer(320, 0)"};
    EXPECT_EQ(expected, BufferCalls());
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 7}), device.modes) << "the backend's default mode word";
    EXPECT_EQ((std::vector<uint32_t>{64, 64, 64}), device.strides);
}

TEST_F(BoneMatrixBufferTest, TheUploadCarriesTheJobsMatricesAndBadJobsAreRefused)
{
    const SkinMeshInfo& job = Job(4);
    ASSERT_TRUE(BoneMatrixBuffer::Update(holder, job));
    ASSERT_EQ(4u * 64u, device.uploaded.size());
    EXPECT_EQ(0, std::memcmp(job.boneMatrices, device.uploaded.data(), device.uploaded.size()));

    // Allocated with one bone and then set to zero, so only the count is at fault. The holder
    // still has its four-bone buffer from above.
    SkinMeshInfo& none = Job(1);
    none.boneCount = 0;
    device.ClearLog();
    EXPECT_FALSE(BoneMatrixBuffer::Update(holder, none));
    EXPECT_TRUE(BufferCalls().empty()) << "no bones: nothing made or deleted";

    // The device refuses a pose larger than the buffer it is given.
    EXPECT_FALSE(device.UpdateSkinPoseBuffer(holder.buffer, SkinPoseUpload{5, job.boneMatrices}));
    // Five matrices need 320 bytes against the buffer's 256; here the size would fit, but there is
    // no buffer.
    EXPECT_FALSE(device.UpdateSkinPoseBuffer(nullptr, SkinPoseUpload{4, job.boneMatrices}));
}

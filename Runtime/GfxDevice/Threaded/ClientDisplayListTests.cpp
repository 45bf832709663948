// Display lists played with the current shader property values: the recorded values that stand for
// properties are written afresh at every play, on a direct client and through the render thread.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Keeps what the constant-buffer uploads and texture bindings carried.
class ValueRecordingDevice : public RecordingGfxDevice
{
public:
    // The data is copied because the caller's buffer need only live for the call. It is kept as
    // floats, size / 4 of them; tests that uploaded other types copy the bits back out.
    void UpdateConstantBuffer(int32_t id, int32_t bindIndex, const void* data, int32_t size) override
    {
        const float* floats = static_cast<const float*>(data);
        uploads.emplace_back(floats, floats + size / 4);
        RecordingGfxDevice::UpdateConstantBuffer(id, bindIndex, data, size);
    }
    void SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures) override
    {
        bindings.insert(bindings.end(), textures, textures + count);
        RecordingGfxDevice::SetTextures(stage, count, textures);
    }
    std::vector<std::vector<float>> uploads;
    std::vector<GfxTextureBinding> bindings;
};

// The factory is a plain function with no context argument, so the device it made reaches the
// fixture through this variable. Each creation overwrites it, so the fixture has to read it before
// another device is made.
ValueRecordingDevice* s_Backend = nullptr;

GfxDevice* MakeValueDevice(int32_t)
{
    s_Backend = KAVRI_NEW(ValueRecordingDevice, kMemGfxDevice)();
    return s_Backend;
}

// All four ids are below 2 to the power 30, so their top two bits are clear and none reads as a
// built-in name.
const int32_t kFloatName = 7001;
const int32_t kVectorName = 7002;
const int32_t kMatrixName = 7003;
const int32_t kIntegerName = 7004;

// One client of the given mode over the value-recording backend.
class ClientOverValueDevice
{
public:
    explicit ClientOverValueDevice(int32_t mode)
    {
        client = static_cast<GfxDeviceClient*>(CreateTestDeviceWithClient(mode, MakeValueDevice));
        backend = s_Backend;
    }
    ~ClientOverValueDevice()
    {
        DestroyTestDeviceWithClient(client, backend);
    }
    GfxDeviceClient* client;
    ValueRecordingDevice* backend;
};

DisplayListPatch Patch(int32_t offset, int32_t name, uint16_t count)
{
    // Position -1 makes the lookup go by name, and available 0 then has no effect. The texture
    // form fields keep their defaults.
    return DisplayListPatch{offset, name, -1, 0, 0, 0, count};
}

// Records: one upload of two floats, a vector, a matrix and the eye-index built-in; one of an
// integer; one texture binding by sheet position. Returns the list.
ClientDisplayList* RecordPatchedList(GfxDeviceClient& client, const PropertySheet* first, int32_t texturePosition)
{
    EXPECT_TRUE(client.BeginRecording());
    // 26 floats, 104 bytes: two floats at byte 0, a vector at 8, a matrix at 24 and the eye-index
    // vector at 88. The -9 fill shows up in the results wherever a patch fails to write.
    float block[2 + 4 + 16 + 4] = {};
    for (float& value : block)
        value = -9.0f;
    client.UpdateConstantBuffer(3, 1, block, int32_t(sizeof(block)));
    EXPECT_TRUE(client.AddDisplayListPatch(kDisplayListPatchFloat, Patch(0, kFloatName, 2)));
    EXPECT_TRUE(client.AddDisplayListPatch(kDisplayListPatchVector, Patch(8, kVectorName, 1)));
    EXPECT_TRUE(client.AddDisplayListPatch(kDisplayListPatchMatrix, Patch(24, kMatrixName, 1)));
    // The tag in the top bits and the index in the low ones make ComputePatchValues read the
    // device's built-in vector, so the sheet plays no part here.
    EXPECT_TRUE(client.AddDisplayListPatch(kDisplayListPatchVector,
        Patch(88, int32_t(kDisplayListBuiltinVector | uint32_t(kShaderVecStereoEyeIndex)), 1)));
    int32_t word = -9;
    client.UpdateConstantBuffer(4, 0, &word, 4);
    // Offset 0 counts from the data block just written, not from the start of the recording: this
    // patch lands in the second upload, whereas the ones above landed in the first.
    EXPECT_TRUE(client.AddDisplayListPatch(kDisplayListPatchInteger, Patch(0, kIntegerName, 1)));
    GfxTextureBinding binding{77, 1, 2, 3};
    client.SetTextures(kShaderFragment, 1, &binding);
    // Replaces the whole recorded binding, 77 with 1, 2 and 3, by the sheet's texture with bind
    // point 5 and sampler bind point 6. The value is found by position alone, since textures are
    // not looked up by name.
    DisplayListPatch texture{0, 9000, texturePosition, 5, 6, 1, 1};
    EXPECT_TRUE(client.AddDisplayListPatch(kDisplayListPatchTexture, texture));
    ClientDisplayList* list = nullptr;
    // Ending the recording also runs it once, with the values of first.
    EXPECT_TRUE(client.EndRecording(&list, first));
    return list;
}

PropertySheet* MakeSheet(float base, int32_t& texturePosition)
{
    // Base 1 gives the vector 2 to 5, the matrix 10 to 25, the integer 501 and the texture id 101.
    // Base 2 changes each of these, so a stale value is noticed.
    PropertySheet* sheet = PropertySheet::CreateStandalone(kMemGfxDevice);
    sheet->SetFloat(kFloatName, base);
    const float vector[4] = {base + 1, base + 2, base + 3, base + 4};
    sheet->SetVector(kVectorName, vector);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = base * 10 + float(i);
    sheet->SetMatrix(kMatrixName, matrix);
    sheet->SetBuffer(kIntegerName, uint32_t(base) + 500u);
    // A texture entry: its slot's id follows the base.
    sheet->SetArrayProperty(9000, kPropertyKindTexture, nullptr, 1);
    // The entry was added with a null value; its slot is now filled in place.
    const int entry = sheet->FindEntry(9000, kPropertyKindTexture);
    TexturePropertyValue* value = reinterpret_cast<TexturePropertyValue*>(sheet->GetValueAt(entry));
    value->slot.textureID = uint32_t(base) + 100u;
    value->slot.dimension = 2;
    // The low bits of the description hold the entry's byte offset, which is what a patch's
    // position means.
    texturePosition = int32_t(sheet->GetDescriptionAt(entry) & PropertySheet::kOffsetMask);
    return sheet;
}
}

// One list runs three times: with first as the recording ends, then with second, then with a sheet
// that has no properties. Both client modes must deliver the same values to the backend.
TEST(ClientDisplayList, EveryPlayWritesTheCurrentPropertyValuesInEveryClientMode)
{
    LogTestCapture capture;
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(mode);
        ClientOverValueDevice d(mode);
        ASSERT_NE(nullptr, d.client);
        int32_t texturePosition = 0;
        PropertySheet* first = MakeSheet(1.0f, texturePosition);
        int32_t secondPosition = 0;
        PropertySheet* second = MakeSheet(2.0f, secondPosition);
        // The list keeps the position found in first and uses it on second, so both sheets need
        // the same layout.
        ASSERT_EQ(texturePosition, secondPosition);
        PropertySheet* empty = PropertySheet::CreateStandalone(kMemGfxDevice);

        ClientDisplayList* list = RecordPatchedList(*d.client, first, texturePosition);
        ASSERT_NE(nullptr, list);
        // Set after the recording has run, so the first run saw eye index 0 and the two calls see
        // 1.
        d.client->SetStereoEyeIndex(1);
        list->Call(*d.client, second);
        list->Call(*d.client, empty);
        // The caller's reference may go at once: a pending play holds its own.
        list->Release();
        // In the threaded mode the worker may still be executing, so the backend's vectors are
        // read only after this.
        d.client->FinishRendering();

        // Three runs with two uploads and one binding each.
        ASSERT_EQ(6u, d.backend->uploads.size());
        ASSERT_EQ(3u, d.backend->bindings.size());
        const struct
        {
            float base;
            float eye;
        } plays[] = {{1.0f, 0.0f}, {2.0f, 1.0f}};
        for (int play = 0; play < 2; ++play)
        {
            // Each run adds the large upload and then the integer's, so run n owns uploads 2n and
            // 2n + 1.
            const std::vector<float>& values = d.backend->uploads[size_t(play) * 2];
            const float base = plays[play].base;
            ASSERT_EQ(26u, values.size());
            // The sheet has one float: the second element the command expects is filled with 0.
            EXPECT_EQ(base, values[0]);
            EXPECT_EQ(0.0f, values[1]);
            EXPECT_EQ(base + 1, values[2]);
            EXPECT_EQ(base + 4, values[5]);
            EXPECT_EQ(base * 10, values[6]);
            EXPECT_EQ(base * 10 + 15, values[21]);
            EXPECT_EQ(plays[play].eye, values[22]);
            int32_t word = 0;
            // The integer was kept as the bits of a float, so it is copied out rather than
            // converted.
            std::memcpy(&word, d.backend->uploads[size_t(play) * 2 + 1].data(), 4);
            EXPECT_EQ(int32_t(base) + 500, word);
            EXPECT_EQ(uint32_t(base) + 100u, d.backend->bindings[size_t(play)].textureID);
            EXPECT_EQ(5, d.backend->bindings[size_t(play)].bindPoint);
            EXPECT_EQ(6, d.backend->bindings[size_t(play)].samplerBindPoint);
            EXPECT_EQ(2, d.backend->bindings[size_t(play)].dimension);
        }
        // Nothing in the sheet: zeros, a zero vector, the identity matrix, an empty binding.
        const std::vector<float>& missing = d.backend->uploads[4];
        EXPECT_EQ(0.0f, missing[0]);
        EXPECT_EQ(0.0f, missing[3]);
        // Floats 6 to 21 are the matrix; 6 and 21 are its first and last diagonal elements.
        EXPECT_EQ(1.0f, missing[6]);
        EXPECT_EQ(0.0f, missing[7]);
        EXPECT_EQ(1.0f, missing[21]);
        // The eye index still arrives: it comes from the device, not from the empty sheet.
        EXPECT_EQ(1.0f, missing[22]);
        EXPECT_EQ(0.0f, d.backend->uploads[5][0]);
        EXPECT_EQ(0u, d.backend->bindings[2].textureID);
        EXPECT_EQ(6, d.backend->bindings[2].samplerBindPoint);
        first->Release();
        second->Release();
        empty->Release();
    }
}

// An entry of a prepared texture section, as a material's recorded pass holds one, keeps its own
// form at every play: the recorded unit and sampler with the sheet's texture of the moment, or no
// texture when the sheet has none.
TEST(ClientDisplayList, APlayWritesAPreparedTextureEntryInItsSamplerForm)
{
    LogTestCapture capture;
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(mode);
        ClientOverValueDevice d(mode);
        ASSERT_NE(nullptr, d.client);
        int32_t position = 0;
        PropertySheet* first = MakeSheet(1.0f, position);
        PropertySheet* second = MakeSheet(2.0f, position);
        PropertySheet* empty = PropertySheet::CreateStandalone(kMemGfxDevice);

        ASSERT_TRUE(d.client->BeginRecording());
        // A constant-buffer upload carries the binding here, so the backend keeps its bytes for
        // inspection. The id -9 must be gone after each run.
        SamplerTextureBinding recorded = {};
        recorded.textureID = -9;
        d.client->UpdateConstantBuffer(3, 0, &recorded, int32_t(sizeof(recorded)));
        const DisplayListPatch texture{0, 9000, position, 5, 6, 1, 1, kDisplayListTextureSampler, 0};
        EXPECT_TRUE(d.client->AddDisplayListPatch(kDisplayListPatchTexture, texture));
        ClientDisplayList* list = nullptr;
        ASSERT_TRUE(d.client->EndRecording(&list, first));
        ASSERT_NE(nullptr, list);
        list->Call(*d.client, second);
        list->Call(*d.client, empty);
        list->Release();
        d.client->FinishRendering();

        ASSERT_EQ(3u, d.backend->uploads.size());
        // MakeSheet gives the texture id base + 100, so the runs with first, second and the empty
        // sheet show 101, 102 and 0.
        const int32_t textures[3] = {101, 102, 0};
        for (size_t play = 0; play < 3; ++play)
        {
            SCOPED_TRACE(play);
            ASSERT_EQ(sizeof(SamplerTextureBinding) / 4, d.backend->uploads[play].size());
            SamplerTextureBinding written;
            std::memcpy(&written, d.backend->uploads[play].data(), sizeof(written));
            EXPECT_EQ(5u, written.textureUnit);
            EXPECT_EQ(6u, written.samplerIndex);
            EXPECT_EQ(0, written.multisampled);
            EXPECT_EQ(textures[play], written.textureID);
        }
        first->Release();
        second->Release();
        empty->Release();
    }
}

// Two refusals are checked: outside a recording, and inside one before its first data block. The
// upload made earlier does not serve as a target for the second.
TEST(ClientDisplayList, PatchesAreNotedOnlyWhileRecordingAndAListGivesBackItsStencilReference)
{
    LogTestCapture capture;
    ClientOverValueDevice d(kGfxThreadingModeNonThreadedClient);
    float value = 1.0f;
    d.client->UpdateConstantBuffer(1, 0, &value, 4);
    EXPECT_FALSE(d.client->AddDisplayListPatch(kDisplayListPatchFloat, Patch(0, kFloatName, 1)));
    ASSERT_TRUE(d.client->BeginRecording());
    // No data block written yet in this recording.
    EXPECT_FALSE(d.client->AddDisplayListPatch(kDisplayListPatchFloat, Patch(0, kFloatName, 1)));
    d.client->SetStencilRefWhenDisabled(42);
    ClientDisplayList* list = nullptr;
    ASSERT_TRUE(d.client->EndRecording(&list));
    EXPECT_FALSE(list->HasPatches());
    // Changed so that the 42 read back below can only come from the list's recorded state.
    d.client->SetStencilRefWhenDisabled(3);
    list->Call(*d.client);
    EXPECT_EQ(42, d.client->GetStencilRefWhenDisabled());
    list->Release();
}

TEST(ClientDisplayList, ARecordingThatCallsAListPlaysOnceAndIsNotKept)
{
    // Each play of the outer list would drop the one reference its recording took on the inner.
    LogTestCapture capture;
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        ClientOverValueDevice d(mode);
        ASSERT_TRUE(d.client->BeginRecording());
        d.client->SetViewport(RectInt{5, 6, 7, 8});
        ClientDisplayList* inner = nullptr;
        ASSERT_TRUE(d.client->EndRecording(&inner));
        ASSERT_TRUE(d.client->BeginRecording());
        inner->Call(*d.client);
        ClientDisplayList* outer = nullptr;
        EXPECT_FALSE(d.client->EndRecording(&outer));
        EXPECT_EQ(nullptr, outer);
        inner->Call(*d.client);
        inner->Release();
        d.client->FinishRendering();
        // Once as the inner recording ended, once as the outer one ended although it was not kept,
        // and once from the direct call.
        EXPECT_EQ(3u, d.backend->CallsStartingWith("SetViewport(5, 6, 7, 8)").size());
    }
}

TEST(ClientDisplayList, DeviceInterfaceRecordsOnTheClientAndAPlayReplaysItThere)
{
    LogTestCapture capture;
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SCOPED_TRACE(mode);
        ClientOverValueDevice d(mode);
        ASSERT_NE(nullptr, d.client);
        GfxDevice& device = *d.client;
        // A backend device records nothing.
        GfxDisplayList* none = reinterpret_cast<GfxDisplayList*>(1);
        EXPECT_FALSE(d.backend->BeginDisplayList());
        EXPECT_FALSE(d.backend->EndDisplayList(&none, nullptr));
        EXPECT_EQ(nullptr, none);

        PropertySheet* first = PropertySheet::CreateStandalone(kMemGfxDevice);
        first->SetFloat(kFloatName, 1.0f);
        PropertySheet* second = PropertySheet::CreateStandalone(kMemGfxDevice);
        second->SetFloat(kFloatName, 2.0f);
        ASSERT_TRUE(device.BeginDisplayList());
        EXPECT_FALSE(device.BeginDisplayList());
        float value = -9.0f;
        d.client->UpdateConstantBuffer(3, 1, &value, 4);
        EXPECT_TRUE(d.client->AddDisplayListPatch(kDisplayListPatchFloat, Patch(0, kFloatName, 1)));
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(device.EndDisplayList(&list, first));
        ASSERT_NE(nullptr, list);
        // Play takes no client: it replays on the list's owner, here the client that recorded it.
        list->Play(second);
        list->Release();

        // A recording that uploads a texture has run once and is not kept.
        ASSERT_TRUE(device.BeginDisplayList());
        const uint8_t pixels[4] = {};
        d.client->UploadTexture2D(123, 2, pixels, 4, 1, 1, 4, 1, 0);
        GfxDisplayList* refused = reinterpret_cast<GfxDisplayList*>(1);
        EXPECT_FALSE(device.EndDisplayList(&refused, first));
        EXPECT_EQ(nullptr, refused);
        d.client->FinishRendering();

        // The recording ran once as it ended, with the first sheet, and once more with the second.
        ASSERT_EQ(2u, d.backend->uploads.size());
        EXPECT_EQ(std::vector<float>{1.0f}, d.backend->uploads[0]);
        EXPECT_EQ(std::vector<float>{2.0f}, d.backend->uploads[1]);
        // The refused recording still ran once when it ended.
        EXPECT_EQ(1u, d.backend->CallsStartingWith("UploadTexture2D").size());
        first->Release();
        second->Release();
    }
}

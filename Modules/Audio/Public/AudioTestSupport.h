// Test support for the audio module: an AudioManager started on an output the test chooses (the
// manual output it steps by hand, an output without drivers, one whose start fails, SDL's dummy
// driver), clips and sounds made from synthesized samples, and the reports a test reads back.
#pragma once

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/KavriWebRequest/DownloadStream.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Tools/DataWriter/AudioData.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioTest
{
enum class Output
{
    kManual,
    // A plug-in that lists no driver: the manager falls back to no sound.
    kNoDrivers,
    // A plug-in whose start fails: the manager retries on no sound.
    kFailingStart,
    // Whatever the kit picks (SDL's dummy driver in test programs).
    kDefault,
};

inline Output& ChosenOutput()
{
    static Output output = Output::kManual;
    return output;
}

inline FMOD_RESULT NoDrivers(FMOD_OUTPUT_STATE*, int* count)
{
    *count = 0;
    return FMOD_OK;
}

inline FMOD_RESULT OneDriver(FMOD_OUTPUT_STATE*, int* count)
{
    *count = 1;
    return FMOD_OK;
}

inline FMOD_RESULT DriverName(FMOD_OUTPUT_STATE*, int, char* name, int length)
{
    if (length > 0)
        std::snprintf(name, size_t(length), "%s", "Failing output");
    return FMOD_OK;
}

inline FMOD_RESULT SucceedingStart(FMOD_OUTPUT_STATE*, int, FMOD_INITFLAGS, int*, int, FMOD_SOUND_FORMAT* format, int, int, void*)
{
    *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}

inline FMOD_RESULT FailingStart(FMOD_OUTPUT_STATE*, int, FMOD_INITFLAGS, int*, int, FMOD_SOUND_FORMAT*, int, int, void*)
{
    return FMOD_ERR_OUTPUT_INIT;
}

inline void ChooseOutput(FMOD::System* system)
{
    static FMOD_OUTPUT_DESCRIPTION noDrivers = {"No drivers", 0x10000, 0, NoDrivers, DriverName, SucceedingStart, nullptr, nullptr};
    static FMOD_OUTPUT_DESCRIPTION failing = {"Failing output", 0x10000, 0, OneDriver, DriverName, FailingStart, nullptr, nullptr};
    FMOD_OUTPUT_DESCRIPTION* description = nullptr;
    switch (ChosenOutput())
    {
    case Output::kManual: description = AudioKit::GetManualOutputDescription(); break;
    case Output::kNoDrivers: description = &noDrivers; break;
    case Output::kFailingStart: description = &failing; break;
    case Output::kDefault: return;
    }
    unsigned int handle = 0;
    EXPECT_EQ(FMOD_OK, system->registerOutput(description, &handle));
    EXPECT_EQ(FMOD_OK, system->setOutputByPlugin(handle));
}

inline void EnsureClasses()
{
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
}

inline std::vector<std::string> Texts(const LogTestCapture& capture)
{
    return capture.ListenedTexts();
}

inline bool Contains(const std::vector<std::string>& texts, const std::string& wanted)
{
    for (const std::string& text : texts)
        if (text == wanted)
            return true;
    return false;
}

// A download that arrives in pieces.
class TestDownload : public DownloadStream
{
public:
    explicit TestDownload(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void Retain() override { ++references; }
    void Release() override { --references; }
    bool IsComplete() const override { return m_Arrived == m_Bytes.size(); }
    void Lock() override { m_Mutex.lock(); }
    void Unlock() override { m_Mutex.unlock(); }
    uint32_t GetTotalSize() const override { return uint32_t(m_Bytes.size()); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint32_t GetAvailableSize() const override { return uint32_t(m_Arrived); }
    void Arrive(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Arrived = bytes < m_Bytes.size() ? bytes : m_Bytes.size();
    }

    int references = 0;

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Arrived = 0;
    std::mutex m_Mutex;
};

// Reads an object (1 unless given) of the file's bytes into the object, with its load step.
inline void ReadStoredObject(const std::vector<uint8_t>& bytes, Object& object, int64_t localID = 1)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader reader(&data);
    SerializedFile file(kMemSerialization);
    ASSERT_EQ(0, file.InitializeReadFromReader(&reader, false, ResourceImageGroup(), 0, 0, kSerializedFileReadToEnd));
    bool safeRead = false;
    file.ReadObject(localID, kCreateObjectDefault, true, nullptr, &safeRead, object);
    object.PostRead();
}

// A file with data as object 1, written through data's Transfer.
template<class T>
std::vector<uint8_t> FileOf(T& data, int32_t persistentTypeID, const char* typeName, bool typeTrees = true)
{
    SerializedFileModel model;
    model.hasTypeTrees = typeTrees;
    const int32_t type = AddTransferredType(model, persistentTypeID, data, typeName);
    AddTransferredObject(model, 1, type, data);
    return WriteSerializedFile(model);
}

// The manager of each test, made fresh and destroyed afterwards.
class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClasses();
        // The kit reads files through the engine's file system.
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        // Data files are read through the asynchronous reader.
        m_CreatedReads = GetAsyncReadManager() == nullptr;
        if (m_CreatedReads)
            InitializeAsyncReadManager();
        ASSERT_TRUE(m_Folder.Create("kavri-audio-"));
        DestroyManager();
        ChosenOutput() = Output::kManual;
        SetAudioSystemCreatedFunctionForTests(ChooseOutput);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        m_Objects.clear();
        DestroyManager();
        SetAudioSystemCreatedFunctionForTests(nullptr);
        m_Folder.Remove();
        if (m_CreatedReads)
            CleanupAsyncReadManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // Writes a file into the test's own folder; its full path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder.Full(name);
        EXPECT_TRUE(WriteBytesToFile(path, bytes)) << path;
        return path;
    }

    static void DestroyManager()
    {
        if (AudioManager* manager = GetAudioManagerIfExists())
            DeleteObject(manager);
    }

    // A manager with its defaults, the given rate and block length, started.
    AudioManager& StartManager(int rate = 48000, int blockLength = 1024, Output output = Output::kManual)
    {
        ChosenOutput() = output;
        AudioManager& manager = GetAudioManager();
        manager.m_SampleRate = rate;
        manager.m_DSPBufferSize = blockLength;
        manager.OnLoaded();
        return manager;
    }

    static FMOD::System* System() { return GetAudioManager().GetFMODSystem(); }

    static int OutputChannels()
    {
        int channels = 0;
        System()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        return channels;
    }

    // blocks x block length frames of the mix.
    static std::vector<float> Step(unsigned int blocks)
    {
        const unsigned int blockLength = GetAudioManager().GetDSPBufferSize();
        std::vector<float> out(size_t(blocks) * blockLength * size_t(OutputChannels()));
        EXPECT_EQ(FMOD_OK, AudioKit::StepManualOutput(System(), blocks, out.data()));
        return out;
    }

    // One frame of the audio update (the manager's, then the sound manager's).
    static void Frame()
    {
        GetAudioManager().Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
    }

    AudioClip* NewClip()
    {
        AudioClip* clip = static_cast<AudioClip*>(ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(clip);
        return clip;
    }
    // Destroys an object made here before the test ends.
    void Destroy(Object* object)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
            {
                m_Objects.erase(m_Objects.begin() + long(i));
                break;
            }
        DeleteObject(object);
    }

    // A kit sound from WAV bytes in memory, through the sound manager.
    static SoundHandle MemorySound(const std::vector<uint8_t>& wav, FMOD_MODE mode, SampleClip* clip, uint32_t flags = 0)
    {
        FMOD_CREATESOUNDEXINFO info = MakeDefaultCreateSoundInfo(mode);
        info.length = unsigned(wav.size());
        SoundHandle handle;
        GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()), mode | FMOD_OPENMEMORY, &info, handle, flags, clip);
        return handle;
    }

    std::vector<Object*> m_Objects;
    TemporaryFolder m_Folder;
    bool m_CreatedFileSystem = false;
    bool m_CreatedReads = false;
};

// Index of the first sample of channel 0 whose magnitude reaches the threshold; -1 when none.
inline long FirstOnset(const std::vector<float>& mix, int channels, float threshold = 0.5f)
{
    for (size_t i = 0; i < mix.size(); i += size_t(channels))
        if (std::fabs(mix[i]) >= threshold)
            return long(i / size_t(channels));
    return -1;
}

}

// The engine around audio benchmarks: the file system and asynchronous reads, the classes sources
// need with a time manager in its slot, the audio manager on the manual output, and a one-second
// 440 Hz tone clip written by our writer as a float WAV file into a folder of its own.
#pragma once

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/TimeManager.h"
#include "Tools/DataWriter/AudioData.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace AudioBench
{
// Given to SetAudioSystemCreatedFunctionForTests by the constructor below. registerOutput fills in
// the handle and setOutputByPlugin selects the output by it, so the two calls must stay in this
// order.
inline void ChooseManualOutput(FMOD::System* system)
{
    unsigned int handle = 0;
    system->registerOutput(AudioKit::GetManualOutputDescription(), &handle);
    system->setOutputByPlugin(handle);
}

class ManualAudioEngine
{
public:
    ManualAudioEngine(int rate, int block, int realVoices, int virtualVoices, const TimeManagerClock& clock)
    {
        // The two flags record what this engine had to create, so the destructor tears down only
        // that and leaves a file system or read manager that was already there.
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_CreatedReads = GetAsyncReadManager() == nullptr;
        if (m_CreatedReads)
            InitializeAsyncReadManager();
        m_Time = AudioTest::StartAudioSourceEngine(clock);
        // The hook and the four settings go in before OnLoaded, so they are in place when the
        // manager loads.
        SetAudioSystemCreatedFunctionForTests(ChooseManualOutput);
        AudioManager& manager = GetAudioManager();
        manager.m_SampleRate = rate;
        manager.m_DSPBufferSize = block;
        manager.m_RealVoiceCount = realVoices;
        manager.m_VirtualVoiceCount = virtualVoices;
        manager.OnLoaded();

        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/kavri-audio-bench-XXXXXX";
        m_Folder = mkdtemp(folder) != nullptr ? folder : "/tmp";
        m_ClipPath = m_Folder + "/tone.resS";
        const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(440.0, 1.0, rate, 1, 0.25f), 1, rate, WavSampleFormat::kFloat);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the clip is pointed at the file.
        std::ofstream(m_ClipPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        m_Clip = static_cast<AudioClip*>(ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clip->m_Resource.m_Source = EngineString(m_ClipPath.c_str());
        m_Clip->m_Resource.m_Size = wav.size();
        m_Clip->m_LoadType = kDecompressOnLoad;
        m_Clip->m_CompressionFormat = kAudioCompressionPCM;
        m_Clip->m_Channels = 1;
        m_Clip->m_Frequency = rate;
        // Has to agree with kFloat above, just as the rate, the single channel and the length of
        // one second agree with the arguments of SynthesizeTone.
        m_Clip->m_BitsPerSample = 32;
        m_Clip->m_Length = 1.0f;
        m_Clip->OnLoaded();
    }
    ~ManualAudioEngine()
    {
        // The clip goes before the manager and before the file it names; the reads and the file
        // system go last, in reverse order of their creation.
        DeleteObject(m_Clip);
        if (AudioManager* manager = GetAudioManagerIfExists())
            DeleteObject(manager);
        SetAudioSystemCreatedFunctionForTests(nullptr);
        AudioTest::StopAudioSourceEngine(m_Time);
        std::remove(m_ClipPath.c_str());
        // rmdir takes only an empty directory, so the tone file is removed first.
        rmdir(m_Folder.c_str());
        if (m_CreatedReads)
            CleanupAsyncReadManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    // A copy would delete the same clip and folder a second time.
    ManualAudioEngine(const ManualAudioEngine&) = delete;
    ManualAudioEngine& operator=(const ManualAudioEngine&) = delete;

    AudioClip* Clip() const { return m_Clip; }
    TimeManager* Time() const { return m_Time; }

private:
    TimeManager* m_Time = nullptr;
    AudioClip* m_Clip = nullptr;
    std::string m_Folder;
    std::string m_ClipPath;
    bool m_CreatedFileSystem = false;
    bool m_CreatedReads = false;
};
}

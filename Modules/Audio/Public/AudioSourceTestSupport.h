// Test support for audio sources, listeners, filters and zones: a manager on the manual output,
// game objects made and destroyed with the engine's rules, clips of tones written as WAV files by
// our writer, a time manager whose frames last 1/50 s, and a frame loop that runs the audio update
// and then mixes a number of blocks by hand.
#pragma once

#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformTestUtilities.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AudioCheck/AudioMeasure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AudioTest
{
// A file of our writer holding the object as object 1, written through its own transfers (with or
// without its type tree).
inline std::vector<uint8_t> FileOfObject(Object& object, bool typeTrees = true)
{
    SerializedFileModel model;
    model.hasTypeTrees = typeTrees;
    SerializedFileTypeEntry type;
    type.persistentTypeID = object.GetType()->persistentTypeID;
    if (typeTrees)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(object, tree, kReadWriteFromSerializedFile);
        type.typeTree.emplace(std::move(tree));
    }
    model.types.push_back(std::move(type));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(kReadWriteFromSerializedFile);
    transfer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    SerializedFileObjectEntry entry;
    entry.localIdentifier = 1;
    entry.typeIndex = 0;
    entry.data.assign(bytes.begin(), bytes.end());
    model.objects.push_back(std::move(entry));
    return WriteSerializedFile(model);
}

inline double s_TestNow = 100.0;
inline double TestNow() { return s_TestNow; }
inline void TestSleep(double) {}
inline bool TestHuman() { return false; }

class AudioSourceTest : public AudioManagerTest
{
protected:
    static constexpr int kRate = 48000;
    static constexpr int kBlock = 1024;

    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Time = StartAudioSourceEngine(TimeManagerClock{TestNow, TestSleep, TestHuman});
    }
    void TearDown() override
    {
        for (size_t i = m_GameObjects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_GameObjects[i]))
                DestroyObjectImmediate(object, true);
        m_GameObjects.clear();
        AudioManagerTest::TearDown();
        StopAudioSourceEngine(m_Time);
    }

    AudioManager& Start(int rate = kRate, int block = kBlock) { return StartManager(rate, block); }

    // A game object with a transform at the position, active unless asked otherwise.
    GameObject* MakeObject(const char* name, const Vector3f& position = Vector3f::zero, bool active = true)
    {
        GameObject* gameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, &kTypeRecordTransform, nullptr, nullptr);
        gameObject->GetTransform()->SetPosition(position);
        if (active)
            gameObject->Activate();
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    template<class T>
    T* Add(GameObject* gameObject)
    {
        return static_cast<T*>(AddComponent(*gameObject, T::GetTypeRecord(), nullptr, nullptr));
    }
    // A source that does not play on awake, with its clip.
    AudioSource* AddSource(GameObject* gameObject, AudioClip* clip = nullptr)
    {
        AudioSource* source = Add<AudioSource>(gameObject);
        source->SetPlayOnAwake(false);
        source->Stop(true);
        source->SetClip(clip);
        return source;
    }

    // A clip of a tone (float WAV, played at the output's own rate unless asked otherwise).
    AudioClip* ToneClip(double frequency, double seconds = 1.0, float amplitude = 0.5f, int channels = 1, int rate = kRate)
    {
        return SamplesClip(SynthesizeTone(frequency, seconds, rate, channels, amplitude), channels, rate);
    }
    AudioClip* SamplesClip(const std::vector<float>& samples, int channels, int rate = kRate)
    {
        const std::vector<uint8_t> bytes = EncodeWav(samples, channels, rate, WavSampleFormat::kFloat);
        AudioClip* clip = NewClip();
        const std::string path = WriteFile("tone" + std::to_string(m_Objects.size()) + ".resS", bytes);
        clip->m_Resource.m_Source = EngineString(path.c_str());
        clip->m_Resource.m_Size = bytes.size();
        clip->m_LoadType = kDecompressOnLoad;
        clip->m_CompressionFormat = kAudioCompressionPCM;
        clip->m_Channels = channels;
        clip->m_Frequency = rate;
        clip->m_BitsPerSample = 32;
        clip->m_Length = float(samples.size() / size_t(channels)) / float(rate);
        clip->m_Legacy3D = true;
        clip->OnLoaded();
        return clip;
    }

    // One audio frame (the manager's update, a fixed step, the sound manager's), then blocks of
    // mix; the time manager moves on by 1/50 s first.
    std::vector<float> FrameThenMix(unsigned int blocks, bool fixedStep = false)
    {
        s_TestNow += 0.02;
        m_Time->Update();
        if (fixedStep)
            GetAudioManager().FixedUpdateListenersAndSources();
        Frame();
        return blocks != 0 ? Step(blocks) : std::vector<float>();
    }
    // frames x blocks of mix, one audio frame before each block.
    std::vector<float> Run(unsigned int blocks)
    {
        std::vector<float> all;
        for (unsigned int i = 0; i < blocks; ++i)
        {
            const std::vector<float> mix = FrameThenMix(1);
            all.insert(all.end(), mix.begin(), mix.end());
        }
        return all;
    }

    static FMOD::DSP* Head(FMOD::ChannelGroup* group)
    {
        FMOD::DSP* head = nullptr;
        group->getDSPHead(&head);
        return head;
    }
    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }
    // The units of a group's chain from its head towards its fader (the first input each time),
    // without the fader.
    static std::vector<FMOD::DSP*> Chain(FMOD::ChannelGroup* group)
    {
        std::vector<FMOD::DSP*> chain;
        for (FMOD::DSP* unit = Head(group); unit != nullptr;)
        {
            char name[32] = {};
            unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            if (std::string(name) == "ChannelGroup")
                break;
            chain.push_back(unit);
            FMOD::DSP* input = nullptr;
            if (unit->getInput(0, &input, nullptr) != FMOD_OK)
                break;
            unit = input;
        }
        return chain;
    }

    TimeManager* m_Time = nullptr;
    std::vector<int32_t> m_GameObjects;
};
}

// Audio sources against hand-written code doing the same work. The per-frame update of 1,000
// playing 3D sources (each a game object with a looping clip, logarithmic rolloff, one listener
// moving) against a hand loop that computes the same values (position and velocity, distance,
// rolloff attenuation, Doppler pitch, the reverb send, the matrices) and writes them into the same
// kit channels with the same calls. And the kit's low-pass unit on a source's group, mixed on the
// manual output, against the same mix without the unit plus a plain biquad loop over its output.
#include "bench/AudioBenchEngine.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Tools/DataWriter/AudioData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kSources = 1000;
// Used only by the Doppler formula in HandLoop, in units per second.
constexpr float kSpeedOfSoundHere = 340.0f;

// The time manager reads its time from here through BenchNow. Only Frame moves it on, so the frame
// length does not depend on how fast the machine runs.
double s_Now = 100.0;
double BenchNow() { return s_Now; }
// Returns at once, so waiting for a frame costs no real time.
void BenchSleep(double) {}
bool BenchHuman() { return false; }

// An engine with the audio manager on the manual output, a time manager whose frames last
// 1/50 s, a listener and a number of playing 3D sources spread over a plane.
class SourceWorld
{
public:
    // m_Engine is the first member, so it is built before the scene and destroyed after it. The
    // 4,000 virtual voices leave room for all 1,000 sources, though only 32 can be mixed at once.
    explicit SourceWorld(int sources) : m_Engine(kRate, kBlock, 32, 4000, TimeManagerClock{BenchNow, BenchSleep, BenchHuman})
    {
        m_Time = m_Engine.Time();
        m_Clip = m_Engine.Clip();
        m_Ears = MakeObject("Ears", Vector3f::zero);
        m_Listener = static_cast<AudioListener*>(AddComponent(*m_Ears, AudioListener::GetTypeRecord(), nullptr, nullptr));
        for (int i = 0; i < sources; ++i)
        {
            // Forty sources to a row: source 85 lands at x = 5 - 20 = -15 and z = 2 + 1 = 3. Rows
            // start at z = 1 while the listener stays at z = 0, so the distance to it is never
            // zero.
            GameObject* speaker = MakeObject("Speaker", Vector3f(float(i % 40) - 20.0f, 0.0f, float(i / 40) + 1.0f));
            AudioSource* source = static_cast<AudioSource*>(AddComponent(*speaker, AudioSource::GetTypeRecord(), nullptr, nullptr));
            // Turned off so that the explicit Play below is what starts the source, after its
            // clip, loop and blend are set.
            source->SetPlayOnAwake(false);
            source->SetClip(m_Clip);
            source->SetLoop(true);
            source->SetSpatialBlend(1.0f);
            source->Play(0.0);
            m_Sources.push_back(source);
        }
        // One frame runs before any measurement, so the first timed update does not also pay for
        // the first manager update.
        Frame();
    }
    ~SourceWorld()
    {
        // Destroys the newest objects first. Each is looked up by its ID again, so one that is
        // already gone is passed over instead of being reached through a stale pointer.
        for (size_t i = m_GameObjects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_GameObjects[i]))
                DestroyObjectImmediate(object, true);
    }

    // One frame: time moves on, the listener moves, the manager updates the listener (and the
    // sources, when asked).
    void Frame()
    {
        // The clock has to move before the time manager updates, or the frame would have no
        // length.
        s_Now += 0.02;
        m_Time->Update();
        m_Step += 1;
        // The listener moves 0.01 along x each frame, up to 0.99, and jumps back to 0 on every
        // hundredth. This gives the sources a changing distance and relative velocity although
        // they stand still.
        m_Ears->GetTransform()->SetPosition(Vector3f(0.01f * float(m_Step % 100), 0.0f, 0.0f));
        GetAudioManager().Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
    }

    const std::vector<AudioSource*>& Sources() const { return m_Sources; }
    AudioListener* Listener() const { return m_Listener; }
    TimeManager* Time() const { return m_Time; }

private:
    // The transform is added before the position is set, and the object is activated only when
    // both are done. The caller gets a pointer, while the destructor works from the ID stored
    // here.
    GameObject* MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, &kTypeRecordTransform, nullptr, nullptr);
        gameObject->GetTransform()->SetPosition(position);
        gameObject->Activate();
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    AudioBench::ManualAudioEngine m_Engine;
    TimeManager* m_Time = nullptr;
    AudioClip* m_Clip = nullptr;
    GameObject* m_Ears = nullptr;
    AudioListener* m_Listener = nullptr;
    std::vector<AudioSource*> m_Sources;
    std::vector<int32_t> m_GameObjects;
    int m_Step = 0;
};

void SourceUpdate(benchmark::State& state)
{
    SourceWorld world(kSources);
    for (auto _ : state)
    {
        // Moving the scene is left out of the measured time, here and in HandLoop, so only the
        // work on the sources is compared.
        state.PauseTiming();
        world.Frame();
        state.ResumeTiming();
        for (AudioSource* source : world.Sources())
            source->UpdateParameters();
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}

// What a source's update computes and sends, written out by hand for a plain 3D source: no
// filters, plug-ins or curves of more than one key.
struct HandState
{
    // The position of the last frame, from which the velocity is taken. The matrix is stored only
    // so that computing it counts as work, as nothing reads it back.
    Vector3f position;
    Matrix4x4f matrix;
};

void HandLoop(benchmark::State& state)
{
    SourceWorld world(kSources);
    std::vector<HandState> states(world.Sources().size());
    // Filled in before the first frame, or the first velocity would be a jump from an unset
    // position.
    for (size_t i = 0; i < states.size(); ++i)
        states[i].position = world.Sources()[i]->GetGameObjectPtr()->GetTransform()->GetPosition();
    for (auto _ : state)
    {
        state.PauseTiming();
        world.Frame();
        state.ResumeTiming();
        const AudioListener* listener = world.Listener();
        const Vector3f listenerPosition = listener->GetPosition();
        const Vector3f listenerVelocity = listener->GetVelocity();
        // The inverse of the frame time, 1 / 0.02 = 50. It turns a change of position over one
        // frame into a velocity per second.
        const float inverseDelta = world.Time()->GetInvDeltaTime();
        const float dopplerFactor = GetAudioManager().GetDopplerFactor();
        for (size_t i = 0; i < states.size(); ++i)
        {
            AudioSource* source = world.Sources()[i];
            HandState& s = states[i];
            const Transform* transform = source->GetGameObjectPtr()->GetTransform();
            const Vector3f position = transform->GetPosition();
            const Vector3f velocity = (position - s.position) * inverseDelta;
            s.position = position;
            s.matrix = transform->GetLocalToWorldMatrix();
            const Vector3f offset = position - listenerPosition;
            const float distance = Magnitude(offset);
            const Vector3f relativeVelocity = velocity - listenerVelocity;
            // Only the first key of each curve is read, which is the whole curve as long as it has
            // a single key.
            const float blend = source->panLevelCustomCurve.GetKey(0).value;
            // The curve holds a fraction of the full circle: 0.25 becomes 90 degrees.
            const float spread = source->spreadCustomCurve.GetKey(0).value * 360.0f;
            const float mix = source->reverbZoneMixCustomCurve.GetKey(0).value;
            // Turns the mix into hundredths of a decibel. Up to 1 it is logarithmic, so 0.5 gives
            // about -602; above 1 it is linear and capped at 1.1, so 1.05 gives about 500 and the
            // most is about 1,000.
            const int32_t reverb = mix >= 1.0f ? int32_t((std::min(mix, 1.1f) - 1.0f) * 10000.0f) : int32_t(std::log10(mix) * 2000.0f);
            // The part of the relative velocity along the line from listener to source, positive
            // when they move apart. At distance zero there is no such line, and the division is
            // avoided.
            const float speed = distance > 0.0f ? Dot(relativeVelocity, offset) / distance : 0.0f;
            // With both factors at 1, moving apart at 34 units per second gives (340 - 34) / 340 =
            // 0.9, a lower pitch.
            const float a = (kSpeedOfSoundHere - dopplerFactor * source->DopplerLevel * speed) / kSpeedOfSoundHere;
            // The blend fades the effect in: 0.9 at a blend of 0.5 gives 0.5 + 0.45 = 0.95, and at
            // a blend of 0 the pitch stays 1. The small floor keeps the Doppler ratio positive for
            // very fast sources.
            const float doppler = 1.0f - blend + std::max(0.000001f, a) * blend;
            // Logarithmic rolloff: with a minimum distance of 1, a source 4 away is at 0.25.
            // Nearer than the minimum the value stays at 1, and the floor under the distance
            // avoids a division by zero.
            const float attenuation = std::min(1.0f, std::max(0.0f, source->MinDistance / std::max(0.000001f, distance)));
            if (FMOD::ChannelGroup* dry = source->GetDryGroup())
                dry->setAudibilityFactor(1.0f);
            SoundChannelInstance* channel = source->GetMainChannel().GetInstance();
            // A source without a channel has nothing to send, but its stored position is already
            // up to date for the next velocity.
            if (channel == nullptr)
                continue;
            channel->m_DistanceAttenuation.store(attenuation, std::memory_order_relaxed);
            const FMOD_VECTOR at = {position.x, position.y, position.z};
            const FMOD_VECTOR moving = {velocity.x, velocity.y, velocity.z};
            channel->set3DAttributes(&at, &moving);
            channel->set3DPanLevel(blend);
            channel->set3DSpread(spread);
            channel->setPan(source->Pan2D);
            channel->set3DMinMaxDistance(source->MinDistance, source->MaxDistance);
            // The properties are read, changed and written back, so only Room takes a new value
            // and the others stay as the channel has them.
            FMOD_REVERB_CHANNELPROPERTIES properties = {0, 0, 0, 0};
            channel->getReverbProperties(&properties);
            properties.Room = reverb;
            channel->setReverbProperties(&properties);
            // Storing the factor is not enough; UpdatePitch has to follow, just as UpdateVolume
            // follows the new m_Volume below.
            channel->m_DopplerPitch = doppler;
            channel->UpdatePitch();
            channel->m_Volume = source->m_Volume;
            channel->UpdateVolume();
            channel->setMute(source->Mute);
            channel->setPriority(source->Priority);
            bool isVirtual = false;
            // The answer is not used; the query is made because it is one of the kit calls being
            // compared.
            channel->isVirtual(&isVirtual);
            benchmark::DoNotOptimize(isVirtual);
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}

// One looping stereo-spread source through its group, mixed a block at a time.
class MixWorld
{
public:
    MixWorld()
    {
        FMOD::System_Create(&m_System);
        unsigned int handle = 0;
        m_System->registerOutput(AudioKit::GetManualOutputDescription(), &handle);
        m_System->setOutputByPlugin(handle);
        m_System->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
        // The block size, format and speaker mode have to be set before init.
        m_System->setDSPBufferSize(kBlock, 4);
        m_System->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
        m_System->init(32, FMOD_INIT_NORMAL, nullptr);
        m_System->createChannelGroup("Source", &m_Group);
        FMOD::ChannelGroup* master = nullptr;
        m_System->getMasterChannelGroup(&master);
        master->addGroup(m_Group);
        // The tone lies at 5,000 Hz, ten times the 500 Hz cutoff used below, so the filter has
        // something to take away.
        const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(5000.0, 1.0, kRate, 2, 0.5f), 2, kRate, WavSampleFormat::kFloat);
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(wav.size());
        m_System->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D, &info, &m_Sound);
        FMOD::Channel* channel = nullptr;
        // Paused until the channel is in m_Group; otherwise it could play past the group that the
        // low-pass unit is added to.
        m_System->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &channel);
        channel->setChannelGroup(m_Group);
        channel->setPaused(false);
        m_Out.resize(size_t(kBlock) * 2);
    }
    ~MixWorld()
    {
        // Null when AddLowPass was not called, as in PlainBiquad. The unit, the sound and the
        // group are released before the system that made them.
        if (m_LowPass != nullptr)
            m_LowPass->release();
        m_Sound->release();
        m_Group->release();
        m_System->release();
    }
    // The world keeps one unit, so this is to be called at most once. Parameter 0 of the kit's
    // low-pass unit is its cutoff in Hz.
    void AddLowPass(float cutoff)
    {
        m_System->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &m_LowPass);
        m_LowPass->setParameter(0, cutoff);
        m_Group->addDSP(m_LowPass, nullptr);
    }
    // Overwrites m_Out with the next block of 1,024 stereo frames.
    void Mix() { AudioKit::StepManualOutput(m_System, 1, m_Out.data()); }
    std::vector<float>& Out() { return m_Out; }

private:
    FMOD::System* m_System = nullptr;
    FMOD::ChannelGroup* m_Group = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    FMOD::DSP* m_LowPass = nullptr;
    std::vector<float> m_Out;
};

void KitLowPass(benchmark::State& state)
{
    MixWorld world;
    world.AddLowPass(500.0f);
    for (auto _ : state)
    {
        world.Mix();
        benchmark::DoNotOptimize(world.Out().data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The same mix without the unit, then a direct-form biquad (the same design) over the block.
void PlainBiquad(benchmark::State& state)
{
    MixWorld world;
    const double pi = 3.14159265358979323846;
    // The cutoff as an angle per sample: 2 * pi * 500 / 48,000, about 0.0654.
    const double w = 2.0 * pi * 500.0 / kRate;
    // A Q of 0.7071 gives the flattest pass band, without a peak at the cutoff.
    const double alpha = std::sin(w) / (2.0 * 0.70710678);
    const double a0 = 1.0 + alpha;
    // Dividing all the coefficients by a0 spares a division for each sample. The gain at 0 Hz is
    // then exactly 1, since b0 + b1 + b2 equals 1 + a1 + a2.
    const float b0 = float((1.0 - std::cos(w)) / 2.0 / a0), b1 = float((1.0 - std::cos(w)) / a0), b2 = b0;
    const float a1 = float(-2.0 * std::cos(w) / a0), a2 = float((1.0 - alpha) / a0);
    // The last two inputs and outputs of each channel. They are kept across blocks, because
    // starting from zero each time would cause a jump at every block edge.
    float x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
    for (auto _ : state)
    {
        world.Mix();
        // Filtered in place, which is possible because the next Mix writes the buffer anew.
        float* samples = world.Out().data();
        for (int f = 0; f < kBlock; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const float x = samples[f * 2 + c];
                const float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                // The older value is moved first; the other way round, x2 and y2 would get the
                // newest sample.
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                samples[f * 2 + c] = y;
            }
        benchmark::DoNotOptimize(samples);
    }
    // Counts frames, not samples of both channels, as KitLowPass does.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
}

// All four report in microseconds, so each pair can be read side by side.
BENCHMARK(SourceUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(KitLowPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBiquad)->Unit(benchmark::kMicrosecond);

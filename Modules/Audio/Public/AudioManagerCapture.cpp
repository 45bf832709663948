// Offline capture: the kit switches from its device to the recorder output, which mixes only when
// a script renders a frame's samples; the count of each capture frame keeps the part of the
// captured time not rendered yet, and mixer groups record through their sinks.
#include "Modules/Audio/Public/AudioManager.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioManager";
// Stays null until a mixer installs its function, and AddMixerGroupSink answers false for as long
// as it does.
AudioMixerGroupSinkFunction s_GroupSinkFunction = nullptr;

// Signed samples of a block into floats in place, from the last one back (the floats are wider).
void ConvertBlockToFloats(void* data, size_t samples, int bits)
{
    // Input and output share the same memory. With 16-bit data, sample 1 sits in bytes 2 to 3,
    // which the float for sample 0 covers, so a forward walk would destroy samples not read yet.
    // Going backwards, each float lands only on samples already converted.
    float* out = static_cast<float*>(data);
    const auto clampUnit = [](float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); };
    // A width other than 8, 16 or 24 matches no branch and leaves the block untouched, as a mix
    // already in floats needs.
    if (bits == 8)
    {
        const int8_t* in = static_cast<const int8_t*>(data);
        for (size_t i = samples; i-- > 0;)
            out[i] = clampUnit(float(in[i]) / 128.0f);
    }
    else if (bits == 16)
    {
        const int16_t* in = static_cast<const int16_t*>(data);
        for (size_t i = samples; i-- > 0;)
            out[i] = clampUnit(float(in[i]) / 32768.0f);
    }
    else if (bits == 24)
    {
        const uint8_t* in = static_cast<const uint8_t*>(data);
        for (size_t i = samples; i-- > 0;)
        {
            // Three bytes, lowest first, give an unsigned 24-bit value, and subtracting 0x1000000
            // restores the sign: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608, or -1.0 after
            // the division. The result can't leave the range -1 to 1, so no clamp is needed.
            int32_t value = int32_t(uint32_t(in[3 * i]) | uint32_t(in[3 * i + 1]) << 8 | uint32_t(in[3 * i + 2]) << 16);
            if (value & 0x800000)
                value -= 0x1000000;
            out[i] = float(value) / 8388608.0f;
        }
    }
}
}

void SetAudioMixerGroupSinkFunction(AudioMixerGroupSinkFunction function)
{
    s_GroupSinkFunction = function;
}

bool AudioManager::StartAudioRender()
{
    if (m_IsRecording)
    {
        ErrorString("Error: AudioRender.Start() called while system was already recording.");
        return false;
    }
    // Samples left over from an earlier recording must not count towards the first frame of this
    // one.
    m_CaptureTime = 0.0;
    m_IsRecording = true;
    // Without a kit system the recording state is still entered, so a matching StopAudioRender
    // succeeds.
    if (m_FMODSystem == nullptr)
        return true;
    // The current output is saved before the switch because StopAudioRender restores it from these
    // two fields. A failure of either call is reported, but recording stays on.
    FMOD_RESULT result = m_FMODSystem->getOutputInstance(&m_SavedOutput, &m_SavedOutputInfo);
    if (result != FMOD_OK)
        ReportInitError(result, "FMOD failed to switch to get current output ... ");
    result = m_FMODSystem->setOutputInstance(m_RecorderOutput, m_RecorderOutputInfo);
    if (result != FMOD_OK)
        ReportInitError(result, "FMOD failed to switch to output recorder ... ");
    return true;
}

bool AudioManager::StopAudioRender()
{
    if (!m_IsRecording)
    {
        ErrorString("Error: AudioRender.Stop() called while system was not recording.");
        return false;
    }
    if (m_FMODSystem != nullptr && m_SavedOutput != nullptr)
    {
        const FMOD_RESULT result = m_FMODSystem->setOutputInstance(m_SavedOutput, m_SavedOutputInfo);
        if (result != FMOD_OK)
            ReportInitError(result, "FMOD failed to switch back to normal output ... ");
    }
    // The flag is cleared first, so the pending device change is applied with recording already
    // ended.
    m_IsRecording = false;
    ApplyPendingDeviceChange();
    return true;
}

double AudioManager::CaptureFrameRate() const
{
    const TimeManager* time = GetTimeManagerIfPresent();
    if (time == nullptr)
        return 0.0;
    // A set capture rate wins over the measured frame time. Otherwise a delta time of 0.02 s gives
    // 50 frames per second, and 0 tells the callers that no rate is known.
    if (time->GetCaptureFrameRate() != 0)
        return double(time->GetCaptureFrameRate());
    const float deltaTime = time->GetDeltaTime();
    return deltaTime > 0.0f ? 1.0 / double(deltaTime) : 0.0;
}

unsigned int AudioManager::GetSampleCountForCaptureFrame()
{
    if (!m_IsRecording)
    {
        ErrorString("Error: AudioRender.GetSampleCountForCaptureFrame() called while system was not recording.");
        return 0;
    }
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int block = 0;
    const FMOD_RESULT result = m_FMODSystem->getDSPBufferSize(&block, nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getDSPBufferSize(&blockSize, NULL)", kUnit);
    const double frameRate = CaptureFrameRate();
    // The negated comparison also turns away a NaN rate, and a block size of 0 would divide by
    // zero below.
    if (block == 0 || !(frameRate > 0.0))
        return 0;
    // The carried time is counted in sample frames. At 48000 Hz, 60 frames per second and blocks
    // of 1024, the first frame has 800 pending and gets 0; the next has 1600 and gets 1024,
    // leaving 576. Only RenderAudio updates the carry, so it must run once per capture frame, even
    // for a count of 0.
    const double pending = std::max(0.0, double(GetAudioCaptureState().rate) / frameRate + m_CaptureTime);
    const double blocks = std::floor(pending / double(block));
    // Converting a double too large for 32 bits is undefined, so a huge count becomes the largest
    // whole multiple of the block: 4294966272 for blocks of 1024.
    return blocks >= 4294967296.0 / double(block) ? 0xFFFFFFFFu / block * block : unsigned(blocks) * block;
}

bool AudioManager::AddMixerGroupSink(int32_t groupInstanceID, void* sink0, void* sink1, void* sink2)
{
    if (!m_IsRecording)
    {
        ErrorString("Error: AudioRender.AddMixerGroupSink() called while system was not recording. This function must be called every frame for the mixer groups that should be recorded.");
        return false;
    }
    return s_GroupSinkFunction != nullptr && s_GroupSinkFunction(groupInstanceID, sink0, sink1, sink2);
}

bool AudioManager::RenderAudio(float* buffer, unsigned int length)
{
    if (!m_IsRecording)
    {
        ErrorString("Error: AudioRender.Render() called while system was not recording.");
        return false;
    }
    if (m_FMODSystem == nullptr)
        return false;
    unsigned int block = 0;
    FMOD_RESULT result = m_FMODSystem->getDSPBufferSize(&block, nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getDSPBufferSize(&blockSize, NULL)", kUnit);
    const AudioCaptureState& capture = GetAudioCaptureState();
    const unsigned int channels = capture.channels > 0 ? unsigned(capture.channels) : 1u;
    // The length counts floats across all channels, while GetSampleCountForCaptureFrame counts per
    // channel: 2048 floats in stereo are 1024 frames.
    const unsigned int frames = length / channels;
    // Sinks have to be ready before the first block is mixed. The early returns come before this
    // loop, so each preparation is matched by the reset at the end.
    for (AudioListNode<AudioMixerMember>* node = m_Mixers.First(); node != nullptr; node = m_Mixers.After(node))
        node->owner->PrepareCaptureSinks();
    const double frameRate = CaptureFrameRate();
    const double framePart = frameRate > 0.0 ? double(capture.rate) / frameRate : 0.0;
    // This repeats the sum of GetSampleCountForCaptureFrame and takes off the frames requested, so
    // both must see the same frame rate and carry.
    m_CaptureTime = std::max(0.0, framePart + m_CaptureTime) - double(frames);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int bits = 0;
    result = m_FMODSystem->getSoftwareFormat(nullptr, &format, nullptr, nullptr, nullptr, &bits);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getSoftwareFormat(NULL, &outputFormat, NULL, NULL, NULL, &bits)", kUnit);
    // Whole blocks only: the tail of the buffer past them is left as it is.
    if (capture.output != nullptr && capture.output->readfrommixer != nullptr && block != 0 && buffer != nullptr)
        for (unsigned int left = frames; left >= block; left -= block)
        {
            // The mixer writes its own sample format straight into the caller's buffer, which has
            // room because the floats are at least as wide as the 8, 16 and 24-bit samples
            // converted here.
            capture.output->readfrommixer(capture.output, buffer, block);
            ConvertBlockToFloats(buffer, size_t(block) * channels, bits);
            buffer += size_t(block) * channels;
        }
    // Sinks last for one render, even one that mixed no block, so scripts add them again for each
    // frame.
    for (AudioListNode<AudioMixerMember>* node = m_Mixers.First(); node != nullptr; node = m_Mixers.After(node))
        node->owner->ResetCaptureSinks();
    return true;
}

// The mixer: one block at a time, the choice of virtual voices, every channel rendered at the
// exact frames its delays give (resampled, looped, panned), then the graph pulled from the output.
#include "KitInternal.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace AudioKit
{
namespace
{
// Positions and steps are 32.32 fixed point: the high half is the frame, the low half the
// fraction. kOne is one whole frame, so 2.5 frames is 2 * kOne + kOne / 2.
constexpr int64_t kOne = int64_t(1) << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;
constexpr int kMaxMapped = 32;

uint64_t DelayClock(const ChannelImpl& channel, FMOD_DELAYTYPE type)
{
    // The shift binds tighter than the bitwise or, so the high word lands above the low one: hi 1
    // and lo 5 give 4294967301.
    return uint64_t(channel.delayHi[type]) << 32 | channel.delayLo[type];
}

float Length(const FMOD_VECTOR& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Where each source channel goes and with what gain.
struct Mapping
{
    int sourceChannels;
    int outputChannels;
    int target[kMaxMapped];
    float gain[kMaxMapped];
    // A mono source goes to both front channels.
    int secondTarget;
    float secondGain;
};

// Pan works as a balance: it lowers the side it moves away from and never raises the other. A pan
// of 0.5 gives left 0.5 and right 1.0; -0.25 gives left 1.0 and right 0.75.
Mapping MakeMapping(int sourceChannels, int outputChannels, float gain, float pan)
{
    Mapping map = {};
    map.sourceChannels = sourceChannels > kMaxMapped ? kMaxMapped : sourceChannels;
    map.outputChannels = outputChannels;
    const float left = pan > 0.0f ? 1.0f - pan : 1.0f;
    const float right = pan < 0.0f ? 1.0f + pan : 1.0f;
    // The map starts zeroed, and 0 is a valid target, so -1 has to mark that there is no second
    // one.
    map.secondTarget = -1;
    if (map.sourceChannels == 1)
    {
        map.target[0] = 0;
        // With a mono output there is no side to move to, so pan is ignored and the full gain is
        // kept.
        map.gain[0] = gain * (outputChannels >= 2 ? left : 1.0f);
        if (outputChannels >= 2)
        {
            map.secondTarget = 1;
            map.secondGain = gain * right;
        }
        return map;
    }
    for (int s = 0; s < map.sourceChannels; ++s)
    {
        // Surplus source channels fold back onto the outputs: with six into stereo, 0, 2 and 4 go
        // left and 1, 3 and 5 go right. Pan touches targets 0 and 1 alone, so further outputs keep
        // the plain gain.
        map.target[s] = s % outputChannels;
        float g = gain;
        if (map.target[s] == 0 && outputChannels >= 2)
            g *= left;
        else if (map.target[s] == 1)
            g *= right;
        map.gain[s] = g;
    }
    return map;
}

// Adds to what is already in out, so the caller must have cleared the block before the first
// channel is mixed into it.
inline void AddFrame(float* out, const float* frame, const Mapping& map)
{
    for (int s = 0; s < map.sourceChannels; ++s)
        out[map.target[s]] += frame[s] * map.gain[s];
    if (map.secondTarget >= 0)
        out[map.secondTarget] += frame[0] * map.secondGain;
}

// One frame of a PCM sample as floats.
inline void ReadPCMFrame(const uint8_t* data, FMOD_SOUND_FORMAT format, int channels, uint32_t frame, float* out)
{
    ConvertToFloat(data + size_t(frame) * size_t(channels) * size_t(BytesOfFormat(format)), format, uint32_t(channels), out);
}

// The fast path of the mix: frames played at their own rate from floats or 16-bit samples into a
// stereo or mono output.
template<typename Sample>
void AddRun(float* out, const Sample* source, uint32_t frames, const Mapping& map, float scale)
{
    // The two common layouts get their own loops with the scale folded into the gains; other
    // layouts go frame by frame through AddFrame. The scale brings 16-bit samples into the float
    // range and is 1 for floats.
    const int outputChannels = map.outputChannels;
    if (map.sourceChannels == 2 && outputChannels == 2)
    {
        const float left = map.gain[0] * scale;
        const float right = map.gain[1] * scale;
        for (uint32_t i = 0; i < frames; ++i)
        {
            out[2 * i] += float(source[2 * i]) * left;
            out[2 * i + 1] += float(source[2 * i + 1]) * right;
        }
        return;
    }
    if (map.sourceChannels == 1 && outputChannels == 2)
    {
        const float left = map.gain[0] * scale;
        const float right = map.secondGain * scale;
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float value = float(source[i]);
            out[2 * i] += value * left;
            out[2 * i + 1] += value * right;
        }
        return;
    }
    float frame[kMaxMapped];
    for (uint32_t i = 0; i < frames; ++i)
    {
        for (int s = 0; s < map.sourceChannels; ++s)
            frame[s] = float(source[size_t(i) * size_t(map.sourceChannels) + size_t(s)]) * scale;
        AddFrame(out + size_t(i) * size_t(outputChannels), frame, map);
    }
}
}

// Serves requests of any length from whole blocks. With blocks of 1024, a request for 1500 frames
// mixes one block straight into the buffer, mixes a second into carry and takes 476 frames of it;
// the other 548 open the next request.
void SystemImpl::ReadFromMixer(float* buffer, uint32_t frames)
{
    // Recursive, so code called during the mix on this thread, such as the rolloff callback, can
    // take the same lock again.
    std::lock_guard<std::recursive_mutex> locked(lock);
    const uint32_t channelsOut = uint32_t(outputChannels);
    if (!initialized || master == nullptr)
    {
        std::memset(buffer, 0, sizeof(float) * size_t(frames) * channelsOut);
        return;
    }
    while (frames > 0)
    {
        // Leftovers go first, since they are earlier in time than the next mixed block. Mixing
        // into carry happens only once it is empty, so no frames are overwritten.
        if (carryCount > 0)
        {
            const uint32_t take = carryCount < frames ? carryCount : frames;
            std::memcpy(buffer, carry + size_t(carryOffset) * channelsOut, sizeof(float) * size_t(take) * channelsOut);
            carryOffset += take;
            carryCount -= take;
            buffer += size_t(take) * channelsOut;
            frames -= take;
        }
        else if (frames >= blockLength)
        {
            MixBlock(buffer);
            buffer += size_t(blockLength) * channelsOut;
            frames -= blockLength;
        }
        else
        {
            MixBlock(carry);
            carryOffset = 0;
            carryCount = blockLength;
        }
    }
}

// Sets audibility, rolloff and pan3D for the channels that are running and then marks those beyond
// the voice limit as virtual. RenderChannel uses rolloff and pan3D, so this must run before it in
// the block.
void SystemImpl::ChooseVirtualVoices()
{
    voiceScratch.Clear();
    // The cross product of up and forward: up (0,1,0) and forward (0,0,1) give right (1,0,0). It
    // need not have length 1, so the pan below divides by rightLength.
    const FMOD_VECTOR right = {listenerUp.y * listenerForward.z - listenerUp.z * listenerForward.y,
        listenerUp.z * listenerForward.x - listenerUp.x * listenerForward.z, listenerUp.x * listenerForward.y - listenerUp.y * listenerForward.x};
    const float rightLength = Length(right);
    for (int i = 0; i < channelCount; ++i)
    {
        ChannelImpl& channel = channels[i];
        // Skipped channels take up no voice and keep the isVirtual value of an earlier block.
        if (channel.state != kChannelPlaying || channel.paused || GroupPaused(channel.group))
            continue;
        // A muted channel gets audibility 0 but stays in the list, so with a better priority it
        // can still hold a voice.
        float audibility = channel.mute ? 0.0f : channel.volume;
        // Walks up to the topmost group, so a mute anywhere above the channel brings its
        // audibility to 0.
        for (const GroupImpl* group = channel.group; group != nullptr; group = group->parent)
            audibility *= (group->mute ? 0.0f : group->volume) * group->audibilityFactor;
        channel.rolloff = 1.0f;
        channel.pan3D = 0.0f;
        if (channel.mode & FMOD_3D)
        {
            const FMOD_VECTOR offset = {channel.position3D.x - listenerPosition.x, channel.position3D.y - listenerPosition.y,
                channel.position3D.z - listenerPosition.z};
            const float distance = Length(offset);
            // The kit's own distance model is off: 3D channels are attenuated by the callback alone.
            if (rolloffCallback != nullptr)
                channel.rolloff = rolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(&channel)), distance);
            // The 3D level blends between the 2D sound (no attenuation) and the 3D one.
            channel.rolloff = 1.0f + (channel.rolloff - 1.0f) * channel.panLevel;
            // A source at the listener's own position, or up and forward in one line, gives no
            // direction. pan3D then stays 0 and the division by zero is avoided.
            if (distance > 1e-6f && rightLength > 1e-6f)
            {
                // The cosine of the angle to the right vector: 1 is fully right, -1 fully left, 0
                // ahead or behind. Rounding can carry it slightly past 1, hence the clamp.
                const float side = (offset.x * right.x + offset.y * right.y + offset.z * right.z) / (distance * rightLength);
                channel.pan3D = side < -1.0f ? -1.0f : (side > 1.0f ? 1.0f : side);
            }
            audibility *= channel.rolloff;
        }
        channel.audibility = audibility;
        voiceScratch.Push(&channel);
    }
    // The most important and loudest play; the rest go on silently.
    std::sort(voiceScratch.begin(), voiceScratch.end(), [](const ChannelImpl* a, const ChannelImpl* b) {
        // A lower number is the more important priority. The index settles full ties, so equal
        // channels keep the same order from block to block and do not swap voices.
        if (a->priority != b->priority)
            return a->priority < b->priority;
        if (a->audibility != b->audibility)
            return a->audibility > b->audibility;
        return a->index < b->index;
    });
    for (uint32_t i = 0; i < voiceScratch.Size(); ++i)
        voiceScratch[i]->isVirtual = int(i) >= softwareChannels;
}

// Order matters here: the new tick makes the results of the last block stale, reverb gains and
// virtual voices are settled next, then channels write their sums, and only then does Evaluate
// pull the graph that reads those sums.
void SystemImpl::MixBlock(float* out)
{
    const auto started = std::chrono::steady_clock::now();
    ++mixTick;
    // The clock stays at the block's first frame throughout the mix, so every channel measures its
    // delays against the same start.
    const uint64_t blockStart = dspClock.load(std::memory_order_relaxed);
    for (ReverbImpl* reverb = reverbs; reverb != nullptr; reverb = reverb->nextReverb)
    {
        float gain = 0.0f;
        if (reverb->active)
        {
            const FMOD_VECTOR offset = {listenerPosition.x - reverb->position.x, listenerPosition.y - reverb->position.y,
                listenerPosition.z - reverb->position.z};
            const float distance = Length(offset);
            // Full inside the minimum distance, then a straight line to 0 at the maximum. With 10
            // and 30, a distance of 15 gives 0.75. If both distances are equal the division is not
            // reached.
            if (distance <= reverb->minDistance)
                gain = 1.0f;
            else if (distance < reverb->maxDistance)
                gain = (reverb->maxDistance - distance) / (reverb->maxDistance - reverb->minDistance);
        }
        reverb->gain = gain;
        reverb->unit->active = reverb->active;
    }
    ChooseVirtualVoices();
    for (int i = 0; i < channelCount; ++i)
    {
        ChannelImpl& channel = channels[i];
        if (channel.state != kChannelPlaying)
            continue;
        // A paused channel falls to RenderChannel, which returns at once; either way its position
        // stands still.
        if (channel.isVirtual && !channel.paused)
            AdvanceVirtualChannel(channel, blockStart);
        else
            RenderChannel(channel, blockStart);
    }
    const float* result = Evaluate(root);
    std::memcpy(out, result, sizeof(float) * size_t(blockLength) * size_t(outputChannels));
    // Moved on only after the block is finished. The release order lets a thread that reads the
    // new value with acquire see what was written before it.
    dspClock.store(blockStart + blockLength, std::memory_order_release);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Mixing time as a percentage of the block's playing time: 1024 frames at 48000 Hz last 21.3
    // ms, so 2.13 ms of work gives 10.
    cpuUsage = float(seconds * double(rate) / double(blockLength) * 100.0);
}

namespace
{
// A half-open range of frames in the block, with what happens to the channel after the last one.
// With skip set the caller must do nothing more: the channel is not due yet, or has already been
// ended or paused.
struct BlockWindow
{
    uint32_t begin = 0;
    uint32_t end = 0;
    bool endsAtEnd = false;
    bool pausesAtEnd = false;
    bool skip = false;
};

// The frames of this block the channel plays, from its start, end, pause and length delays.
BlockWindow WindowOf(ChannelImpl& channel, uint64_t blockStart, uint32_t blockLength, int rate, SystemImpl& system)
{
    BlockWindow window;
    window.end = blockLength;
    if (channel.delaySet[FMOD_DELAYTYPE_DSPCLOCK_START])
    {
        const uint64_t start = DelayClock(channel, FMOD_DELAYTYPE_DSPCLOCK_START);
        // With a block of 1024 frames at clock 4096, a start of 4300 gives begin 204, while 5120
        // or later leaves the whole block out. A start in the past leaves begin at 0.
        if (start >= blockStart + blockLength)
        {
            window.skip = true;
            return window;
        }
        if (start > blockStart)
            window.begin = uint32_t(start - blockStart);
    }
    if (channel.delaySet[FMOD_DELAYTYPE_DSPCLOCK_END])
    {
        const uint64_t end = DelayClock(channel, FMOD_DELAYTYPE_DSPCLOCK_END);
        // Compared with begin, not the block's start, so an end at or before a start in the same
        // block plays nothing.
        if (end <= blockStart + window.begin)
        {
            system.EndChannel(channel);
            window.skip = true;
            return window;
        }
        // An end exactly on the block's last boundary is left to the next block, where the test
        // above catches it before any frame is played.
        if (end < blockStart + blockLength)
        {
            window.end = uint32_t(end - blockStart);
            window.endsAtEnd = true;
        }
    }
    if (channel.delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])
    {
        const uint64_t pause = DelayClock(channel, FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
        if (pause <= blockStart + window.begin)
        {
            channel.paused = true;
            // The delay is used up once it fires; if it stayed set, its past time would pause the
            // channel again right after it is resumed.
            channel.delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = false;
            window.skip = true;
            return window;
        }
        if (pause < blockStart + window.end)
        {
            window.end = uint32_t(pause - blockStart);
            window.pausesAtEnd = true;
            // The pause comes before the end found above, so the channel must survive this block.
            // When both fall on the same frame the strict comparison lets the end win.
            window.endsAtEnd = false;
        }
    }
    if (channel.delaySet[FMOD_DELAYTYPE_END_MS])
    {
        // The limit is counted in output frames, as framesPlayed is, so pitch does not change it.
        // At 48000 Hz, 500 ms is 24000 frames; with 23500 already played, 500 are left and the
        // window is cut to those.
        const uint64_t limit = DelayClock(channel, FMOD_DELAYTYPE_END_MS) * uint64_t(rate) / 1000u;
        const uint64_t left = limit > channel.framesPlayed ? limit - channel.framesPlayed : 0;
        // Equality counts as reaching the limit, so the channel ends in the block that plays its
        // last frame. This runs last and overrides a pause when the limit comes no later.
        if (uint64_t(window.end - window.begin) >= left)
        {
            window.end = window.begin + uint32_t(left);
            window.endsAtEnd = true;
            window.pausesAtEnd = false;
        }
    }
    return window;
}

// Frames of the sound to move per output frame, in 32.32: 22050 Hz on a 44100 Hz output with pitch
// 1 is half a frame, 2147483648. A negative frequency gives a negative step and plays backwards.
int64_t StepOf(const ChannelImpl& channel, const SystemImpl& system)
{
    const double frequency = double(channel.frequency) * double(system.EffectiveGroupPitch(channel.group));
    const double step = frequency / double(system.rate) * 4294967296.0;
    // NaN is the one value not equal to itself. It has no valid integer form, so it becomes 0 and
    // holds the channel still.
    if (!(step == step))
        return 0;
    const double limit = 1.0e15;
    // Keeps very large and infinite steps within what int64_t can hold, as converting a double
    // outside that range is undefined.
    return int64_t(step > limit ? limit : (step < -limit ? -limit : step));
}

// Puts a looping channel's position back into its loop; false when a channel that does not loop
// has left the sound.
bool WrapPosition(int64_t& position, bool loop, uint32_t loopStart, uint32_t loopEndExclusive, uint32_t frames, bool backwards)
{
    // The shift rounds down, so a position half a frame before the start is frame -1 and counts as
    // having left the sound.
    const int64_t frame = position >> 32;
    if (loop && loopEndExclusive > loopStart)
    {
        const int64_t length = int64_t(loopEndExclusive - loopStart);
        if (!backwards && frame >= int64_t(loopEndExclusive))
        {
            // The remainder handles steps longer than the loop: with a loop from 100 up to 200,
            // frame 350 becomes 150. The fraction is kept, so the pitch does not jump at the seam.
            // Frames before the loop start are left alone, so an intro plays once.
            const int64_t wrapped = (frame - loopStart) % length + loopStart;
            position = (wrapped << 32) | (position & (kOne - 1));
        }
        else if (backwards && frame < int64_t(loopStart))
        {
            int64_t distance = int64_t(loopStart) - frame;
            // Maps the distance to 1..length, never 0, so the result stays below the exclusive
            // end. In a loop from 100 up to 200, frame 99 becomes 199 and frame 0, a distance of
            // 100, becomes 100.
            distance = (distance - 1) % length + 1;
            position = ((int64_t(loopEndExclusive) - distance) << 32) | (position & (kOne - 1));
        }
        return true;
    }
    return frame >= 0 && frame < int64_t(frames);
}
}

// Moves a silent channel on by the same delays and step as a rendered one, but in one jump for the
// block. When it gets a voice again it continues where it would have been.
void SystemImpl::AdvanceVirtualChannel(ChannelImpl& channel, uint64_t blockStart)
{
    if (channel.paused || GroupPaused(channel.group))
        return;
    const BlockWindow window = WindowOf(channel, blockStart, blockLength, rate, *this);
    if (window.skip)
        return;
    const uint32_t frames = window.end - window.begin;
    channel.framesPlayed += frames;
    if (channel.sound != nullptr)
    {
        const int64_t step = StepOf(channel, *this);
        // One multiplication replaces the per-frame steps; WrapPosition then folds any number of
        // passes through the loop.
        channel.position += step * int64_t(frames);
        const SoundImpl& sound = *channel.sound;
        const bool loop = (channel.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
        if (!WrapPosition(channel.position, loop, sound.loopStart, sound.loopEnd + 1, sound.frames, step < 0))
        {
            // Return at once: the channel is over, and a pause due in this block must not be
            // applied to it.
            EndChannel(channel);
            return;
        }
    }
    if (window.endsAtEnd)
        EndChannel(channel);
    else if (window.pausesAtEnd)
    {
        channel.paused = true;
        channel.delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = false;
    }
}

void SystemImpl::RenderChannel(ChannelImpl& channel, uint64_t blockStart)
{
    if (channel.paused || GroupPaused(channel.group))
        return;
    const BlockWindow window = WindowOf(channel, blockStart, blockLength, rate, *this);
    if (window.skip || window.begin >= window.end)
    {
        // A length limit with nothing left gives an empty window that still asks for the end;
        // without this the channel would go on unplayed.
        if (!window.skip && window.endsAtEnd)
            EndChannel(channel);
        return;
    }
    const int channelsOut = outputChannels;
    // The target: straight into the group's sum when nothing else reads the channel, else the
    // channel's own block, which the graph pulls through the channel's units.
    float* target = nullptr;
    float connectionMix = 1.0f;
    DSPImpl* source = channel.source;
    const bool direct = channel.generator == nullptr && channel.head == source && source->outputs.Size() == 1
        && source->outputs[0]->output->kind == kUnitGroupMix;
    if (direct)
    {
        DSPImpl* sum = source->outputs[0]->output;
        if (!EnsureUnitBuffers(sum))
            return;
        // The first channel to write into this sum in a block clears it and the later ones add to
        // it. Evaluate checks the same tick to see whether the sum holds anything for this block.
        if (sum->accumulatorTick != mixTick)
        {
            std::memset(sum->accumulator, 0, sizeof(float) * size_t(blockLength) * size_t(channelsOut));
            sum->accumulatorTick = mixTick;
        }
        target = sum->accumulator;
        // This path bypasses the connection that Evaluate would scale, so its mix has to go into
        // the gain here. On the other path it stays 1, or it would be applied twice.
        connectionMix = source->outputs[0]->mix;
    }
    else
    {
        if (!EnsureUnitBuffers(source))
            return;
        std::memset(source->buffer, 0, sizeof(float) * size_t(blockLength) * size_t(channelsOut));
        // Marks the block as ready, so Evaluate returns this buffer instead of clearing it as a
        // source that did not play.
        source->tick = mixTick;
        target = source->buffer;
    }
    float* send = nullptr;
    float sendGain = 0.0f;
    bool anyReverb = false;
    for (ReverbImpl* reverb = reverbs; reverb != nullptr; reverb = reverb->nextReverb)
        anyReverb = anyReverb || (reverb->active && reverb->gain > 0.0f);
    const float baseGain = (channel.mute ? 0.0f : channel.volume) * channel.rolloff;
    // The send is filled only while some active reverb is in range, which also leaves the faster
    // run path open the rest of the time.
    if (anyReverb && EnsureUnitBuffers(reverbSend))
    {
        if (reverbSend->accumulatorTick != mixTick)
        {
            std::memset(reverbSend->accumulator, 0, sizeof(float) * size_t(blockLength) * size_t(channelsOut));
            reverbSend->accumulatorTick = mixTick;
        }
        send = reverbSend->accumulator;
        // Built from baseGain, so volume, mute and rolloff also apply to the send, while the
        // Direct level and the connection mix do not.
        sendGain = baseGain * MillibelsToGain(float(channel.reverbProperties.Room));
    }
    float pan = channel.pan;
    if ((channel.mode & FMOD_3D) && channel.panLevel > 0.0f)
        pan = pan * (1.0f - channel.panLevel) + channel.pan3D * channel.panLevel;
    const float gain = baseGain * MillibelsToGain(float(channel.reverbProperties.Direct)) * connectionMix;

    uint32_t produced = 0;
    bool ended = false;
    if (channel.generator != nullptr)
    {
        // The generator makes a whole block whatever the window; frames outside the window are
        // simply not mixed in.
        const float* generated = Evaluate(channel.generator);
        const Mapping map = MakeMapping(channelsOut, channelsOut, gain, pan);
        const Mapping sendMap = MakeMapping(channelsOut, channelsOut, sendGain, pan);
        for (uint32_t i = window.begin; i < window.end; ++i)
        {
            AddFrame(target + size_t(i) * channelsOut, generated + size_t(i) * channelsOut, map);
            if (send != nullptr)
                AddFrame(send + size_t(i) * channelsOut, generated + size_t(i) * channelsOut, sendMap);
        }
        produced = window.end - window.begin;
    }
    else if (channel.sound != nullptr)
    {
        SoundImpl& sound = *channel.sound;
        const Mapping map = MakeMapping(sound.channels, channelsOut, gain, pan);
        const Mapping sendMap = MakeMapping(sound.channels, channelsOut, sendGain, pan);
        const int64_t step = StepOf(channel, *this);
        const bool backwards = step < 0;
        const bool loop = (channel.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
        const uint32_t loopEnd = sound.loopEnd + 1;
        // The first frame that must not be read: the loop's end for a looping channel, the sound's
        // length otherwise.
        const uint32_t limit = loop ? loopEnd : sound.frames;
        const bool sample = sound.kind == kSoundSample;
        float frameA[kMaxMapped];
        float frameB[kMaxMapped];
        float mixed[kMaxMapped];
        uint32_t i = window.begin;
        while (i < window.end)
        {
            // Checked before every read, since the last step or run may have passed the end. A
            // channel that finishes exactly on the block's last frame is therefore ended in the
            // next block.
            if (!WrapPosition(channel.position, loop, sound.loopStart, loopEnd, sound.frames, backwards))
            {
                ended = true;
                break;
            }
            const uint32_t frame = uint32_t(channel.position >> 32);
            const uint32_t fraction = uint32_t(channel.position & (kOne - 1));
            // Copying runs is right only when no frame needs blending, so the step must be exactly
            // one and the position on a whole frame. A reverb send rules it out because AddRun
            // writes to a single target.
            if (step == kOne && fraction == 0 && sample && send == nullptr
                && (sound.format == FMOD_SOUND_FORMAT_PCMFLOAT || sound.format == FMOD_SOUND_FORMAT_PCM16))
            {
                // Played at its own rate: whole runs up to the loop end or the block's end.
                uint32_t run = window.end - i;
                if (run > limit - frame)
                    run = limit - frame;
                float* out = target + size_t(i) * channelsOut;
                if (sound.format == FMOD_SOUND_FORMAT_PCMFLOAT)
                    AddRun(out, reinterpret_cast<const float*>(sound.data) + size_t(frame) * sound.channels, run, map, 1.0f);
                else
                    AddRun(out, reinterpret_cast<const int16_t*>(sound.data) + size_t(frame) * sound.channels, run, map, 1.0f / 32768.0f);
                channel.position += int64_t(run) << 32;
                i += run;
                // Back to the top, where WrapPosition either starts the next pass of the loop or
                // ends the channel.
                continue;
            }
            if (step == 0)
            {
                // Frequency 0 holds the channel still and silent.
                i = window.end;
                // The whole window still counts as produced, so a length limit keeps running while
                // the position stands.
                break;
            }
            // The neighbour to blend with: the last frame of a loop leads into the loop's first,
            // which avoids a click at the seam; without a loop it is blended with itself.
            const uint32_t next = frame + 1 < limit ? frame + 1 : (loop ? sound.loopStart : frame);
            const float* a = nullptr;
            const float* b = nullptr;
            if (sample)
            {
                ReadPCMFrame(sound.data, sound.format, sound.channels, frame, frameA);
                a = frameA;
                // On a whole frame the second read is skipped and the value is used as it is.
                if (fraction != 0)
                {
                    ReadPCMFrame(sound.data, sound.format, sound.channels, next, frameB);
                    b = frameB;
                }
            }
            else
            {
                const float* decoded = ReaderFrame(channel, frame);
                // Without a decoded frame nothing more can be played, so the channel ends here
                // instead of repeating old data.
                if (decoded == nullptr)
                {
                    ended = true;
                    break;
                }
                // Copied before the second ReaderFrame call, so the blend does not depend on this
                // pointer staying valid through it.
                std::memcpy(frameA, decoded, sizeof(float) * size_t(sound.channels));
                a = frameA;
                if (fraction != 0)
                {
                    const float* decodedNext = ReaderFrame(channel, next);
                    // If the next frame is missing the current one is played unblended, and the
                    // channel does not end yet.
                    if (decodedNext != nullptr)
                    {
                        std::memcpy(frameB, decodedNext, sizeof(float) * size_t(sound.channels));
                        b = frameB;
                    }
                }
            }
            const float* value = a;
            if (b != nullptr)
            {
                // Linear interpolation: a quarter of the way from 0.2 to 0.6 gives 0.3.
                const float t = float(fraction) * kFraction;
                for (int c = 0; c < sound.channels && c < kMaxMapped; ++c)
                    mixed[c] = a[c] + (b[c] - a[c]) * t;
                value = mixed;
            }
            AddFrame(target + size_t(i) * channelsOut, value, map);
            if (send != nullptr)
                AddFrame(send + size_t(i) * channelsOut, value, sendMap);
            channel.position += step;
            ++i;
        }
        produced = i - window.begin;
    }
    // Counts output frames, not frames of the sound; WindowOf compares this with the length limit.
    channel.framesPlayed += produced;
    // Running out of sound takes precedence over a pause due at the window's end.
    if (ended || window.endsAtEnd)
        EndChannel(channel);
    else if (window.pausesAtEnd)
    {
        channel.paused = true;
        channel.delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = false;
    }
}

namespace
{
void AddScaled(float* to, const float* from, size_t count, float scale)
{
    if (scale == 1.0f)
        for (size_t i = 0; i < count; ++i)
            to[i] += from[i];
    else
        for (size_t i = 0; i < count; ++i)
            to[i] += from[i] * scale;
}
}

// Pulls a unit's block by first pulling its inputs, at most once per tick. The returned buffer
// belongs to the unit or is the shared silence, so callers copy or add from it.
float* SystemImpl::Evaluate(DSPImpl* unit)
{
    // A unit feeding several outputs is computed once and shared; running it again would advance
    // an effect's state twice in a block.
    if (unit->tick == mixTick && unit->buffer != nullptr)
        return unit->buffer;
    // A unit met again while it is still being computed means the graph loops back on itself.
    // Silence breaks the loop instead of recursing without end.
    if (unit->evaluating || !EnsureUnitBuffers(unit))
        return silence;
    unit->evaluating = true;
    const size_t floats = size_t(blockLength) * size_t(outputChannels);
    float* out = unit->buffer;
    const auto sumInputs = [&](float* into, bool start) {
        if (start)
            std::memset(into, 0, floats * sizeof(float));
        for (ConnectionImpl* connection : unit->inputs)
        {
            // A channel that was not rendered into its own block this time is silent here: it
            // either did not play or went straight into this unit's sum.
            const DSPImpl* input = connection->input;
            if (input->kind == kUnitChannelSource && input->tick != mixTick)
                continue;
            AddScaled(into, Evaluate(connection->input), floats, connection->mix);
        }
    };
    switch (unit->kind)
    {
    case kUnitChannelSource:
        // Not rendered this block: silent.
        std::memset(out, 0, floats * sizeof(float));
        break;
    case kUnitGroupMix:
    case kUnitReverbSend:
        if (unit->accumulatorTick == mixTick)
            std::memcpy(out, unit->accumulator, floats * sizeof(float));
        else
            std::memset(out, 0, floats * sizeof(float));
        // No clearing here: out already holds the channels that wrote straight into the sum, and
        // the connected inputs are added on top.
        sumInputs(out, false);
        break;
    case kUnitRoot:
        sumInputs(out, true);
        break;
    case kUnitGroupFader:
    {
        // Inputs are pulled even when the group is muted or inactive, so the units behind it keep
        // running.
        sumInputs(out, true);
        const GroupImpl* group = unit->group;
        if (!unit->bypass)
        {
            const float gain = group->mute ? 0.0f : group->volume;
            if (gain != 1.0f)
                for (size_t i = 0; i < floats; ++i)
                    out[i] *= gain;
        }
        if (!unit->active)
            std::memset(out, 0, floats * sizeof(float));
        // Taken after the fader, so the ring holds the group as it is heard, volume and mute
        // included. waveWrite is the next slot to write and wraps at kWaveRingFrames.
        if (group->waveRing != nullptr)
        {
            GroupImpl* writable = unit->group;
            for (uint32_t f = 0; f < blockLength; ++f)
            {
                std::memcpy(writable->waveRing + size_t(writable->waveWrite) * size_t(writable->waveChannels), out + size_t(f) * outputChannels,
                    sizeof(float) * size_t(outputChannels));
                writable->waveWrite = (writable->waveWrite + 1) % kWaveRingFrames;
            }
        }
        break;
    }
    case kUnitEffect:
    case kUnitBuiltin:
    {
        // Returns silence without pulling the inputs, so units reached only through this one do
        // not run in this block.
        if (!unit->active)
        {
            std::memset(out, 0, floats * sizeof(float));
            break;
        }
        const bool generator = unit->kind == kUnitEffect ? unit->description.channels > 0 : unit->builtin->Generates();
        const float* in = silence;
        if (!generator)
        {
            // A single input at full level is read in place, which saves clearing and summing a
            // block.
            if (unit->inputs.Size() == 1 && unit->inputs[0]->mix == 1.0f)
                in = Evaluate(unit->inputs[0]->input);
            else
            {
                sumInputs(unit->inputBuffer, true);
                in = unit->inputBuffer;
            }
        }
        // For a generator in is still silence, so bypassing one mutes it rather than passing
        // anything on.
        if (unit->bypass)
        {
            std::memcpy(out, in, floats * sizeof(float));
            break;
        }
        if (unit->kind == kUnitBuiltin)
        {
            // Set before every Process call, so the unit works with the system's current rate.
            unit->builtin->SetRate(rate);
            unit->builtin->Process(generator ? nullptr : in, out, blockLength, outputChannels);
            // Scales the reverb's output by the distance gain MixBlock worked out earlier in this
            // block.
            if (unit->reverb != nullptr && unit->reverb->gain != 1.0f)
                for (size_t i = 0; i < floats; ++i)
                    out[i] *= unit->reverb->gain;
            break;
        }
        if (unit->description.read == nullptr)
        {
            std::memcpy(out, in, floats * sizeof(float));
            break;
        }
        const int unitChannels = generator ? unit->description.channels : outputChannels;
        if (generator)
            std::memset(unit->inputBuffer, 0, sizeof(float) * size_t(blockLength) * size_t(unitChannels));
        float* readInput = generator ? unit->inputBuffer : const_cast<float*>(in);
        // A unit that leaves its output unwritten (a script that is switched off or threw) passes
        // its input on rather than an old block.
        if (!generator)
            std::memcpy(out, in, floats * sizeof(float));
        const FMOD_RESULT read = unit->description.read(&unit->state, readInput, out, blockLength, unitChannels, unitChannels);
        if (read != FMOD_OK)
        {
            // A unit that fails passes its input on, as if bypassed.
            if (generator)
                std::memset(out, 0, floats * sizeof(float));
            else
                std::memcpy(out, in, floats * sizeof(float));
        }
        else if (generator && unitChannels != outputChannels)
        {
            // The generator's layout into the output's: mono to every channel, extra ones dropped.
            std::memcpy(unit->inputBuffer, out, sizeof(float) * size_t(blockLength) * size_t(unitChannels));
            for (uint32_t f = 0; f < blockLength; ++f)
                for (int c = 0; c < outputChannels; ++c)
                    out[size_t(f) * outputChannels + c] = unitChannels == 1
                        ? unit->inputBuffer[f]
                        : (c < unitChannels ? unit->inputBuffer[size_t(f) * unitChannels + c] : 0.0f);
        }
        break;
    }
    }
    // Every case leaves the switch by break to arrive here. A return from inside would leave
    // evaluating set, and the unit would give silence from then on.
    unit->tick = mixTick;
    unit->evaluating = false;
    return out;
}
}

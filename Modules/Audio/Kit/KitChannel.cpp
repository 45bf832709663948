// Channels: the pool, starting, ending and freeing a channel, and the calls of Channel.
#include "KitInternal.h"

namespace AudioKit
{
// Runs the pool of channels and answers the public calls made on them. A channel goes from free to
// playing to ended and back to free: StartChannel wires it into the master mix, EndChannel marks
// it ended and queues its end event, and FreeChannel unhooks it and resets the slot for reuse.
// Most public calls take the system's lock, check that state and then read or store fields of the
// channel. Channel::stop ends and frees in one call, and gives up its own hold of the lock while
// the user's callback runs.
ChannelImpl::ChannelImpl() = default;
ChannelImpl::~ChannelImpl() = default;

// Finds a free slot but does not mark it taken: the state stays kChannelFree until StartChannel,
// so a second call before that returns the same slot. An ended channel still counts as taken until
// FreeChannel has run. Null means the pool is full.
ChannelImpl* SystemImpl::AllocateChannel()
{
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].state == kChannelFree)
            return &channels[i];
    return nullptr;
}

// Resets what belongs to one play and joins the channel to the master group. The sound, volume,
// pan and frequency are not touched here, so they keep what the slot already holds.
void SystemImpl::StartChannel(ChannelImpl& channel, bool paused)
{
    channel.state = kChannelPlaying;
    channel.paused = paused;
    channel.group = master;
    channel.position = 0;
    channel.framesPlayed = 0;
    channel.isVirtual = false;
    channel.audibility = 1.0f;
    for (int i = 0; i < FMOD_DELAYTYPE_MAX; ++i)
    {
        channel.delayHi[i] = 0;
        channel.delayLo[i] = 0;
        channel.delaySet[i] = false;
    }
    // The head is connected rather than the source, so units added in front of the source are
    // heard too.
    Connect(master->mix, channel.head, nullptr);
}

void SystemImpl::EndChannel(ChannelImpl& channel)
{
    // Only a playing channel can end, so a second call queues no second end event.
    if (channel.state != kChannelPlaying)
        return;
    // Ended is not free: the slot stays out of AllocateChannel's reach while the queued event
    // still points at it.
    channel.state = kChannelEnded;
    QueueEvent(PendingEvent{PendingEvent::kChannelEnd, &channel, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED});
}

void SystemImpl::FreeChannel(ChannelImpl& channel)
{
    // A queued end event holds a pointer to this slot; left in the queue it would be taken for the
    // end of whatever plays here next. The index stays put after an erase because another event
    // then sits at i.
    for (uint32_t i = 0; i < events.Size();)
    {
        if (events[i].kind == PendingEvent::kChannelEnd && events[i].channel == &channel)
            events.EraseAt(i);
        else
            ++i;
    }
    // Units the caller added leave the channel and stay the caller's.
    while (channel.head != channel.source)
        RemoveUnitFromChains(channel.head);
    // Disconnect takes the entry out of the list, so the loop drops the first one until none is
    // left.
    while (!channel.source->outputs.Empty())
        Disconnect(channel.source->outputs[0]);
    while (!channel.source->inputs.Empty())
        Disconnect(channel.source->inputs[0]);
    // The generator's link back is cleared before the channel is wiped, or it would go on pointing
    // at a slot that another sound may use.
    if (channel.generator != nullptr)
        channel.generator->playingChannel = nullptr;
    CloseChannelReader(channel);
    // The link is cleared only if it still names this channel, so a stream that now belongs to
    // another channel keeps its owner.
    if (channel.sound != nullptr && channel.sound->streamChannel == &channel)
        channel.sound->streamChannel = nullptr;
    // The slot is destroyed and built again in place, which puts every field back to its default.
    // What belongs to the slot and not to the play is saved first and put back after: the owner,
    // the index and the source unit, which also becomes the head again.
    DSPImpl* source = channel.source;
    const int index = channel.index;
    SystemImpl* owner = channel.system;
    channel.~ChannelImpl();
    new (&channel) ChannelImpl();
    channel.system = owner;
    channel.index = index;
    channel.source = source;
    channel.head = source;
}
}

using namespace AudioKit;

namespace
{
// The channel if it plays (or, with allowEnded, waits for its end callback); null otherwise.
ChannelImpl* Live(FMOD::Channel* channel, bool allowEnded = false)
{
    ChannelImpl* self = Impl(channel);
    if (self->state == kChannelPlaying || (allowEnded && self->state == kChannelEnded))
        return self;
    return nullptr;
}

// Turns a position in the caller's unit into whole frames of the sound, rounding down. An unknown
// unit, or bytes when the size of a frame is not known, sets valid to false; milliseconds without
// a sound give frame 0 and count as valid.
uint32_t FramesFromUnit(const ChannelImpl& channel, unsigned int value, FMOD_TIMEUNIT unit, bool* valid)
{
    *valid = true;
    const SoundImpl* sound = channel.sound;
    switch (unit)
    {
    case FMOD_TIMEUNIT_PCM:
        return value;
    case FMOD_TIMEUNIT_MS:
        // 1500 ms at 44100 Hz gives 1500 * 44100 / 1000 = 66150 frames. The product is taken in 64
        // bits because 100000 ms at that rate already passes the 32-bit range.
        return sound != nullptr ? uint32_t(uint64_t(value) * uint64_t(sound->defaultFrequency > 0 ? sound->defaultFrequency : 0) / 1000u) : 0;
    case FMOD_TIMEUNIT_PCMBYTES:
    {
        // Bytes of one frame over all channels: with 2 bytes a sample and 2 channels, 4410 bytes
        // are frame 1102.
        const int bytes = sound != nullptr ? BytesOfFormat(sound->format) * sound->channels : 0;
        if (bytes > 0)
            return value / uint32_t(bytes);
        break;
    }
    default:
        break;
    }
    *valid = false;
    return 0;
}
}

// Opens a public call: it names self, holds the lock to the end of the method and refuses a dead
// handle. The state is checked after the lock is taken, so it cannot change between check and use.
// The system pointer is read even from a free slot, so FreeChannel has to put it back. Pass true
// for calls that must still work between the end of the sound and its end callback.
#define KIT_CHANNEL(allowEnded)                                                    \
    ChannelImpl* self = Impl(this);                                                \
    KitCallLock kitLock(self->system);                                             \
    if (Live(this, allowEnded) == nullptr)                                         \
        return FMOD_ERR_INVALID_HANDLE;

// Ends the channel, runs its end callback at once and then frees the slot. It locks by hand in two
// scopes instead of using KIT_CHANNEL, since that macro would hold the lock across the callback. A
// channel that has ended but is not yet freed may be stopped too.
FMOD_RESULT FMOD::Channel::stop()
{
    ChannelImpl* self = Impl(this);
    SystemImpl* system = self->system;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locked(system->lock);
        if (self->state == kChannelFree)
            return FMOD_ERR_INVALID_HANDLE;
        self->state = kChannelEnded;
        // This call delivers the end itself, so the queued end event is dropped; otherwise the
        // callback would hear of the same end twice.
        for (uint32_t i = 0; i < system->events.Size();)
        {
            if (system->events[i].kind == PendingEvent::kChannelEnd && system->events[i].channel == self)
                system->events.EraseAt(i);
            else
                ++i;
        }
        // Copied under the lock, so a setCallback from another thread cannot change it between the
        // test and the call.
        callback = self->callback;
    }
    // The end callback runs before stop returns, without the lock.
    if (callback != nullptr)
        callback(reinterpret_cast<FMOD_CHANNEL*>(this), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    std::lock_guard<std::recursive_mutex> locked(system->lock);
    // The channel may have been freed while the lock was open, so only one still marked ended is
    // freed here.
    if (self->state == kChannelEnded)
        system->FreeChannel(*self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPaused(bool paused)
{
    KIT_CHANNEL(false);
    self->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *paused = self->paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setVolume(float volume)
{
    // NaN is the one value that differs from itself, so this turns away NaN alone; negative
    // volumes are stored as given.
    if (!(volume == volume))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->volume = volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *volume = self->volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setFrequency(float frequency)
{
    // NaN needs its own test because both range comparisons are false for it. Negative frequencies
    // are accepted down to the limit.
    if (!(frequency == frequency) || frequency > 1.0e7f || frequency < -1.0e7f)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getFrequency(float* frequency)
{
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *frequency = self->frequency;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPan(float pan)
{
    if (!(pan == pan))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    // Out of range pans are clamped, not refused: 1.5 becomes 1. NaN had to be turned away above,
    // as it would pass through both comparisons.
    self->pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPan(float* pan)
{
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *pan = self->pan;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setMute(bool mute)
{
    KIT_CHANNEL(false);
    self->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMute(bool* mute)
{
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *mute = self->mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPriority(int priority)
{
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPriority(int* priority)
{
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *priority = self->priority;
    return FMOD_OK;
}

// Moves the play position. Without a sound it does nothing and reports success; a frame at or past
// the end is refused, so an empty sound refuses every position.
FMOD_RESULT FMOD::Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    KIT_CHANNEL(false);
    if (self->sound == nullptr)
        return FMOD_OK;
    bool valid = false;
    const uint32_t frame = FramesFromUnit(*self, position, postype, &valid);
    if (!valid)
        return FMOD_ERR_INVALID_PARAM;
    if (frame >= self->sound->frames)
        return FMOD_ERR_INVALID_POSITION;
    // Sounds that are not plain samples play through a reader, which has to move first. If the
    // seek fails the old position stays, so the two do not drift apart.
    if (self->sound->kind != kSoundSample)
    {
        const FMOD_RESULT sought = SeekChannelReader(*self, frame);
        if (sought != FMOD_OK)
            return sought;
    }
    // The position is fixed point with the whole frame in the upper 32 bits and the fraction in
    // the lower 32; a seek starts at fraction 0.
    self->position = int64_t(frame) << 32;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    // Drops the fraction, and reports a position below zero as 0.
    const int64_t frame = self->position < 0 ? 0 : (self->position >> 32);
    const SoundImpl* sound = self->sound;
    switch (postype)
    {
    case FMOD_TIMEUNIT_PCM:
        *position = unsigned(frame);
        return FMOD_OK;
    // Time is measured along the sound at its default frequency, whatever frequency the channel
    // plays at. Both directions round down: 1 ms at 44100 Hz is frame 44, which reads back as 0
    // ms.
    case FMOD_TIMEUNIT_MS:
        *position = sound != nullptr && sound->defaultFrequency > 0 ? unsigned(uint64_t(frame) * 1000u / uint64_t(sound->defaultFrequency)) : 0;
        return FMOD_OK;
    case FMOD_TIMEUNIT_PCMBYTES:
        *position = sound != nullptr ? unsigned(uint64_t(frame) * uint64_t(BytesOfFormat(sound->format) * sound->channels)) : 0;
        return FMOD_OK;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
}

// Replaces the loop bits and the 2D/3D bits separately, each only if the caller names at least one
// of that group. Passing FMOD_3D alone leaves the loop setting as it was, and other flags are
// ignored.
FMOD_RESULT FMOD::Channel::setMode(FMOD_MODE mode)
{
    KIT_CHANNEL(false);
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    const FMOD_MODE spaceBits = FMOD_2D | FMOD_3D;
    if (mode & loopBits)
        self->mode = (self->mode & ~loopBits) | (mode & loopBits);
    if (mode & spaceBits)
        self->mode = (self->mode & ~spaceBits) | (mode & spaceBits);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *mode = self->mode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    // Allowed on an ended channel, so the callback can still be changed before the end is
    // reported.
    KIT_CHANNEL(true);
    self->callback = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setUserData(void* userdata)
{
    KIT_CHANNEL(true);
    self->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(true);
    *userdata = self->userData;
    return FMOD_OK;
}

// Moves the channel's output from its old group to another; null means the master group.
FMOD_RESULT FMOD::Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    KIT_CHANNEL(false);
    SystemImpl* system = self->system;
    GroupImpl* target = channelgroup != nullptr ? Impl(channelgroup) : system->master;
    if (target == self->group)
        return FMOD_OK;
    // Only the link into the old group's mix is cut; other outputs of the head stay. The loop must
    // leave right after Disconnect because the list it walks has changed.
    for (uint32_t i = 0; i < self->head->outputs.Size(); ++i)
        if (self->group != nullptr && self->head->outputs[i]->output == self->group->mix)
        {
            system->Disconnect(self->head->outputs[i]);
            break;
        }
    self->group = target;
    return system->Connect(target->mix, self->head, nullptr);
}

FMOD_RESULT FMOD::Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *channelgroup = self->group;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    // The type is the index into the delay arrays, so it is checked before any use.
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->delayHi[delaytype] = delayhi;
    self->delayLo[delaytype] = delaylo;
    // A clock of 0 clears the delay.
    self->delaySet[delaytype] = delayhi != 0 || delaylo != 0;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    if (delayhi != nullptr)
        *delayhi = self->delayHi[delaytype];
    if (delaylo != nullptr)
        *delaylo = self->delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    KIT_CHANNEL(false);
    // Either pointer may be null, which leaves that value unchanged.
    if (pos != nullptr)
        self->position3D = *pos;
    if (vel != nullptr)
        self->velocity3D = *vel;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    KIT_CHANNEL(false);
    if (pos != nullptr)
        *pos = self->position3D;
    if (vel != nullptr)
        *vel = self->velocity3D;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    // Written as negated comparisons so that NaN fails as well; equal distances are allowed.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    KIT_CHANNEL(false);
    if (mindistance != nullptr)
        *mindistance = self->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = self->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    // The outside angle may equal the inside one but not be smaller. NaN in any of the three fails
    // here.
    if (!(insideconeangle >= 0.0f) || !(outsideconeangle >= insideconeangle) || !(outsidevolume >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->coneInside = insideconeangle;
    self->coneOutside = outsideconeangle;
    self->coneOutsideVolume = outsidevolume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->coneOrientation = *orientation;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *orientation = self->coneOrientation;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DPanLevel(float level)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->panLevel = level;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DSpread(float angle)
{
    if (!(angle >= 0.0f && angle <= 360.0f))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->spread = angle;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    self->reverbProperties = *prop;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *prop = self->reverbProperties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // An ended channel answers false with FMOD_OK until it is freed; after that the handle is
    // refused.
    KIT_CHANNEL(true);
    *isplaying = self->state == kChannelPlaying;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::isVirtual(bool* isvirtual)
{
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *isvirtual = self->isVirtual;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getAudibility(float* audibility)
{
    if (audibility == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *audibility = self->audibility;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getCurrentSound(Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    *sound = self->sound;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getIndex(int* index)
{
    if (index == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The index belongs to the slot and outlives FreeChannel, so it can still be asked for while
    // the end callback is due.
    KIT_CHANNEL(true);
    *index = self->index;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL(false);
    // The new unit goes in at the head, the end that feeds the group. FreeChannel takes it out
    // again without destroying it.
    return self->system->InsertAtHead(self->head, Impl(dsp), connection);
}

FMOD_RESULT FMOD::Channel::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // With no units added, the head is the channel's own source unit.
    KIT_CHANNEL(false);
    *dsp = self->head;
    return FMOD_OK;
}

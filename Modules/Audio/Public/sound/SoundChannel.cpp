// Channel objects: the parameter buffer and its order, the setters and queries with and without a
// kit channel, volume, pitch and pause composition, the end callback and the rolloff callback.
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Public/sound/WeakTargetBlock.h"
#include "Runtime/Memory/Allocation.h"

#include <new>

namespace
{
// Runs one sound from creation to destruction, whether or not the kit has given it a channel yet.
// Create builds a SoundChannelInstance and hands out counted handles to a weak block, which stop
// resolving once the object is gone. Setters store their value in the parameter buffer and either
// flag it for later or send it at once; SetFMODChannel attaches the kit channel, replays the
// flagged values, then composes volume, pitch and pause from members. Handles do not own the
// object: Stop or the kit's end callback destroys it. Both kit callbacks find their object through
// the tagged user data set on the channel.
const char* const kUnit = "Modules/Audio/Public/sound/SoundChannel";

// Passes failures on to CheckFMODResult with the caller's line and call text; a success costs one
// comparison. It returns nothing, so callers that need the result keep their own copy.
void Report(FMOD_RESULT result, int line, const char* callText)
{
    if (result != FMOD_OK)
        CheckFMODResult(result, line, callText, kUnit);
}

// Expects low to be no greater than high. A NaN fails both comparisons and comes back unchanged.
float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Counterpart of the placement new in Create: the destructor runs by hand and the memory goes back
// under the same label, kMemAudio. A plain delete would not match that allocation. The pointer is
// dead afterwards, also when a member function passed its own this.
void DestroyChannelObject(SoundChannelInstance* instance)
{
    instance->~SoundChannelInstance();
    KavriFree(instance, kMemAudio);
}
}

// ---- SoundChannel ----

SoundChannel::SoundChannel(WeakTargetBlock* block) : m_Block(block)
{
    // A null block is a valid state, the empty handle, so each count change is guarded. Every
    // handle that holds a block owns one reference to it.
    if (m_Block != nullptr)
        m_Block->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Block(other.m_Block)
{
    if (m_Block != nullptr)
        m_Block->Retain();
}

SoundChannel::~SoundChannel()
{
    if (m_Block != nullptr)
        m_Block->Release();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new block is retained before the old one is released. On self-assignment with a count of
    // 1 the count goes 1, 2, 1; the other order would drop it to 0 while the block is still
    // needed.
    if (other.m_Block != nullptr)
        other.m_Block->Retain();
    if (m_Block != nullptr)
        m_Block->Release();
    m_Block = other.m_Block;
    return *this;
}

// Failure shows up as an empty handle, so callers test IsNull or IsValid instead of an error code.
// Dropping the returned handle does not end the sound, because the object holds its own block
// reference and lives until Stop or the end callback.
SoundChannel SoundChannel::Create(SoundHandle handle, bool paused)
{
    AssertMainThread("static SoundChannel SoundChannel::Create(SoundHandle, bool)");
    void* memory = KavriMallocAligned(sizeof(SoundChannelInstance), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return SoundChannel();
    SoundChannelInstance* instance = new (memory) SoundChannelInstance(handle, paused);
    // Without a block no handle could ever reach the object, so it is taken down again here; its
    // destructor copes with the null block.
    if (instance->GetHandleBlock() == nullptr)
    {
        DestroyChannelObject(instance);
        return SoundChannel();
    }
    // The handle adds its own reference on top of the one the object holds.
    return SoundChannel(instance->GetHandleBlock());
}

// Gives null for an empty handle and for one whose object has been destroyed, so check IsValid
// before using the arrow on a handle that was kept for a while.
SoundChannelInstance* SoundChannel::operator->() const
{
    AssertMainThread("SoundChannelInstance* SoundChannel::operator->() const");
    return GetInstance();
}

SoundChannelInstance* SoundChannel::GetInstance() const
{
    // Two cases end in null: no block at all, or a block whose target was cleared by the
    // destructor.
    return m_Block != nullptr ? static_cast<SoundChannelInstance*>(m_Block->GetTarget()) : nullptr;
}

// ---- the parameter buffer ----

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    // The pending bit is a quick way out when nothing was buffered. It is cleared before the work,
    // and each value below then depends on its own bit.
    if (!Has(kPending))
        return;
    Clear(kPending);
    if (Has(kMute))
    {
        Report(channel->setMute(mute), __LINE__, "channel->setMute(mute)");
        Clear(kMute);
    }
    if (Has(kCallback))
    {
        Report(channel->setCallback(callback), __LINE__, "channel->setCallback(callback)");
        Clear(kCallback);
    }
    if (Has(kLoop))
    {
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        Clear(kLoop);
    }
    if (Has(kPositionPCM))
    {
        Report(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM), __LINE__, "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
        Clear(kPositionPCM);
    }
    if (Has(kGroup))
    {
        Report(channel->setChannelGroup(group), __LINE__, "channel->setChannelGroup(group)");
        Clear(kGroup);
    }
    if (Has(kPriority))
    {
        Report(channel->setPriority(priority), __LINE__, "channel->setPriority(priority)");
        Clear(kPriority);
    }
    if (Has(kReverbProperties))
    {
        Report(channel->setReverbProperties(&reverbproperties), __LINE__, "channel->setReverbProperties(&reverbproperties)");
        Clear(kReverbProperties);
    }
    // The high word's bit stands for both words, since setDelay sets the pair through DelayBits.
    // Clearing must use DelayBits too, or the low word's bit would stay behind.
    if (Has(kDelayHighFirst << FMOD_DELAYTYPE_DSPCLOCK_START))
    {
        Report(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]), __LINE__,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])");
        Clear(DelayBits(FMOD_DELAYTYPE_DSPCLOCK_START));
    }
    if (Has(kDelayHighFirst << FMOD_DELAYTYPE_DSPCLOCK_END))
    {
        Report(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]), __LINE__,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])");
        Clear(DelayBits(FMOD_DELAYTYPE_DSPCLOCK_END));
    }
    if (Has(kDelayHighFirst << FMOD_DELAYTYPE_DSPCLOCK_PAUSE))
    {
        Report(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]), __LINE__,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])");
        Clear(DelayBits(FMOD_DELAYTYPE_DSPCLOCK_PAUSE));
    }
    if (Has(kPan))
    {
        Report(channel->setPan(pan), __LINE__, "channel->setPan(pan)");
        Clear(kPan);
    }
    // The position's bit alone decides; the velocity goes with it.
    if (Has(kPosition))
    {
        Report(channel->set3DAttributes(&pos, &vel), __LINE__, "channel->set3DAttributes(&pos, &vel)");
        Clear(kPosition | kVelocity);
    }
    if (Has(kOrientation))
    {
        Report(channel->set3DConeOrientation(&orientation), __LINE__, "channel->set3DConeOrientation(&orientation)");
        Clear(kOrientation);
    }
    // The kit takes the three cone values in one call and set3DConeSettings flags them together,
    // so one bit is enough to decide and all three are cleared.
    if (Has(kInsideConeAngle))
    {
        Report(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume), __LINE__,
            "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
        Clear(kInsideConeAngle | kOutsideConeAngle | kOutsideVolume);
    }
    // The same pairing as for the cone: the minimum's bit speaks for both distances.
    if (Has(kMinDistance))
    {
        Report(channel->set3DMinMaxDistance(minDist, maxDist), __LINE__, "channel->set3DMinMaxDistance(minDist, maxDist)");
        Clear(kMinDistance | kMaxDistance);
    }
    if (Has(kPanLevel))
    {
        Report(channel->set3DPanLevel(panlevel), __LINE__, "channel->set3DPanLevel(panlevel)");
        Clear(kPanLevel);
    }
    if (Has(kSpread))
    {
        Report(channel->set3DSpread(spread), __LINE__, "channel->set3DSpread(spread)");
        Clear(kSpread);
    }
}

// ---- construction and destruction ----

SoundChannelInstance::SoundChannelInstance(SoundHandle handle, bool paused)
    : m_SoundHandle(handle), m_InstanceNode(this), m_PendingNode(this), m_ManagerNode(this), m_Paused(paused)
{
    // The callbacks get only an untyped pointer from the kit. They compare this tag before they
    // cast owner back to a SoundChannelInstance, so tag and owner must be filled in before the
    // data is attached to a channel.
    m_UserData.tag = GetSoundChannelUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeName = kSoundChannelUserDataName;
    // The reference returned here belongs to the object and is given up in the destructor. Create
    // checks the result for null.
    m_HandleBlock = WeakTargetBlock::Create(this);
    AssertMainThread("SoundChannelInstance::SoundChannelInstance(SoundHandle, bool)");
    // Only the manager's list is joined here, and without a manager the object simply stays out of
    // it.
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    AssertMainThread("virtual SoundChannelInstance::~SoundChannelInstance()");
    ReleasePluginDSP();
    // The nodes are members of this object, so any list still holding one would point into freed
    // memory. All three are unlinked without asking whether they were ever in a list.
    m_InstanceNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    // The channel of a streamed resource's stream: the clip opens a fresh stream next time.
    if (IsStreamOfStreamedResource(m_SoundHandle))
    {
        // The sound's instance or its clip may already be gone, in which case there is nobody to
        // tell.
        SoundHandle::Instance* instance = m_SoundHandle.GetInstance();
        SampleClip* clip = instance != nullptr ? instance->GetClip() : nullptr;
        if (clip != nullptr && clip->Is<AudioClip>())
            static_cast<AudioClip*>(clip)->OnSoundHandleReleased(SoundHandle(m_SoundHandle));
    }
    if (m_HandleBlock != nullptr)
    {
        // The target is cleared before the reference is released, because other handles may keep
        // the block alive and must find null in it from now on.
        m_HandleBlock->ClearTarget();
        m_HandleBlock->Release();
        m_HandleBlock = nullptr;
    }
}

// ---- setters: buffered, sent when a kit channel exists ----

bool SoundChannelInstance::BufferUntilChannel(uint32_t bits)
{
    // The missing channel decides the whole path: true means the value waits and the setter is
    // done, false means the setter must send it itself. Setters store the value before calling
    // this, so the buffer holds the latest value in both cases.
    if (m_FMODChannel == nullptr)
    {
        m_ParameterBuffer.Set(bits | ParameterBuffer::kPending);
        return true;
    }
    // Drops a flag left from an earlier value, such as a position that Update is still retrying,
    // so the old request does not outlive the new one. The pending bit is left alone.
    m_ParameterBuffer.Clear(bits);
    return false;
}

// Lets a setter report and return in one expression; the result reaches the caller unchanged.
FMOD_RESULT SoundChannelInstance::Sent(FMOD_RESULT result, int line, const char* callText)
{
    Report(result, line, callText);
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR*, const FMOD_VECTOR*)");
    // Each vector is optional and flags only itself. With a position and a null velocity, the
    // buffer keeps the velocity stored last, zero at the start, and Apply sends that one along
    // with the position.
    uint32_t bits = 0;
    if (pos != nullptr)
    {
        m_ParameterBuffer.pos = *pos;
        bits |= ParameterBuffer::kPosition;
    }
    if (vel != nullptr)
    {
        m_ParameterBuffer.vel = *vel;
        bits |= ParameterBuffer::kVelocity;
    }
    if (BufferUntilChannel(bits))
        return FMOD_OK;
    return Sent(m_FMODChannel->set3DAttributes(pos, vel), __LINE__, "m_FMODChannel->set3DAttributes(pos, vel)");
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR*)");
    if (orientation != nullptr)
        m_ParameterBuffer.orientation = *orientation;
    // A null orientation leaves the stored one untouched and contributes no bit. Without a channel
    // the call then only marks the buffer pending, which makes Apply look through the flags and
    // find nothing new.
    const uint32_t bits = orientation != nullptr ? ParameterBuffer::kOrientation : 0u;
    if (BufferUntilChannel(bits))
        return FMOD_OK;
    return Sent(m_FMODChannel->set3DConeOrientation(orientation), __LINE__, "m_FMODChannel->set3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DConeSettings(float, float, float)");
    m_ParameterBuffer.insideconeangle = insideconeangle;
    m_ParameterBuffer.outsideconeangle = outsideconeangle;
    m_ParameterBuffer.outsidevolume = outsidevolume;
    const uint32_t bits = ParameterBuffer::kInsideConeAngle | ParameterBuffer::kOutsideConeAngle | ParameterBuffer::kOutsideVolume;
    if (BufferUntilChannel(bits))
        return FMOD_OK;
    return Sent(m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume), __LINE__, "m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_ParameterBuffer.minDist = minDist;
    m_ParameterBuffer.maxDist = maxDist;
    const uint32_t bits = ParameterBuffer::kMinDistance | ParameterBuffer::kMaxDistance;
    if (BufferUntilChannel(bits))
        return FMOD_OK;
    // Sent clamped: the minimum at least 0 and the maximum at least the minimum.
    const float low = minDist > 0.0f ? minDist : 0.0f;
    // Compared with the clamped minimum, not with the argument: (-2, -1) is sent as 0 and 0, and
    // (5, 3) as 5 and 5. The buffer keeps the values as they were passed.
    const float high = maxDist > low ? maxDist : low;
    return Sent(m_FMODChannel->set3DMinMaxDistance(low, high), __LINE__, "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_ParameterBuffer.panlevel = panlevel;
    if (BufferUntilChannel(ParameterBuffer::kPanLevel))
        return FMOD_OK;
    // Only the value sent is limited: 1.5 goes out as 1, while the buffer holds 1.5.
    return Sent(m_FMODChannel->set3DPanLevel(Clamp(panlevel, 0.0f, 1.0f)), __LINE__, "m_FMODChannel->set3DPanLevel(panlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_ParameterBuffer.spread = spread;
    if (BufferUntilChannel(ParameterBuffer::kSpread))
        return FMOD_OK;
    // The spread is in degrees and limited to a full circle, so 400 is sent as 360.
    return Sent(m_FMODChannel->set3DSpread(Clamp(spread, 0.0f, 360.0f)), __LINE__, "m_FMODChannel->set3DSpread(spread)");
}

FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK)");
    m_ParameterBuffer.callback = callback;
    if (BufferUntilChannel(ParameterBuffer::kCallback))
        return FMOD_OK;
    return Sent(m_FMODChannel->setCallback(callback), __LINE__, "m_FMODChannel->setCallback(callback)");
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup*)");
    // Only the pointer is kept, with no ownership taken. A group set before the channel exists
    // must still be alive when the buffer is applied.
    m_ParameterBuffer.group = group;
    if (BufferUntilChannel(ParameterBuffer::kGroup))
        return FMOD_OK;
    return Sent(m_FMODChannel->setChannelGroup(group), __LINE__, "m_FMODChannel->setChannelGroup(group)");
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // Callers keep to the four types; anything else is refused rather than written past the buffer.
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_ParameterBuffer.delayhi[delaytype] = delayhi;
    m_ParameterBuffer.delaylo[delaytype] = delaylo;
    // One bit from each group of four, shifted by the type. Type 1 gives bit 13 and bit 17,
    // together 0x22000.
    const uint32_t bits = ParameterBuffer::DelayBits(delaytype);
    if (BufferUntilChannel(bits))
        return FMOD_OK;
    return Sent(m_FMODChannel->setDelay(delaytype, delayhi, delaylo), __LINE__, "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_ParameterBuffer.mute = mute;
    if (BufferUntilChannel(ParameterBuffer::kMute))
        return FMOD_OK;
    return Sent(m_FMODChannel->setMute(mute), __LINE__, "m_FMODChannel->setMute(mute)");
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_ParameterBuffer.pan = pan;
    if (BufferUntilChannel(ParameterBuffer::kPan))
        return FMOD_OK;
    return Sent(m_FMODChannel->setPan(pan), __LINE__, "m_FMODChannel->setPan(pan)");
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_ParameterBuffer.priority = priority;
    if (BufferUntilChannel(ParameterBuffer::kPriority))
        return FMOD_OK;
    return Sent(m_FMODChannel->setPriority(priority), __LINE__, "m_FMODChannel->setPriority(priority)");
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    // The structure is copied, so the caller's may go away while the values wait. Null changes
    // nothing in the buffer.
    if (reverbproperties != nullptr)
        m_ParameterBuffer.reverbproperties = *reverbproperties;
    const uint32_t bits = reverbproperties != nullptr ? ParameterBuffer::kReverbProperties : 0u;
    if (BufferUntilChannel(bits))
        return FMOD_OK;
    return Sent(m_FMODChannel->setReverbProperties(reverbproperties), __LINE__, "m_FMODChannel->setReverbProperties(reverbproperties)");
}

// Unlike the other setters this one answers FMOD_OK whatever the kit says: a position that is not
// ready is retried later, and other failures are only reported.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_ParameterBuffer.position_pcm = position;
    if (BufferUntilChannel(ParameterBuffer::kPositionPCM))
        return FMOD_OK;
    const FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    // BufferUntilChannel has just cleared the position's bit, so it has to be set again here for
    // Update to see it. The value itself is already in the buffer.
    if (result == FMOD_ERR_NOTREADY)
        // The stream has not got there yet: Update tries again.
        m_ParameterBuffer.Set(ParameterBuffer::kPositionPCM | ParameterBuffer::kPending);
    else
        Report(result, __LINE__, "result");
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_ParameterBuffer.loop = loop;
    if (BufferUntilChannel(ParameterBuffer::kLoop))
        return FMOD_OK;
    return Sent(m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF), __LINE__, "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

// ---- queries ----

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int*, unsigned int*)");
    // The type indexes the arrays below, so the range check must come first.
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Answered from the buffer even when a channel exists. That works because setDelay stores the
    // words before it either waits or sends; the result is the delay last asked for, not one read
    // back from the kit.
    if (delayhi != nullptr)
        *delayhi = m_ParameterBuffer.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_ParameterBuffer.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR*)");
    // The stored value is written out first and is the whole answer while there is no channel;
    // with one, the kit is asked to fill in the same output.
    if (orientation != nullptr)
        *orientation = m_ParameterBuffer.orientation;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return Sent(m_FMODChannel->get3DConeOrientation(orientation), __LINE__, "m_FMODChannel->get3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    if (reverbproperties != nullptr)
        *reverbproperties = m_ParameterBuffer.reverbproperties;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return Sent(m_FMODChannel->getReverbProperties(reverbproperties), __LINE__, "m_FMODChannel->getReverbProperties(reverbproperties)");
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool*)");
    // A sound still waiting for its channel counts as not playing, so false here does not mean
    // that it has finished.
    if (m_FMODChannel == nullptr)
    {
        if (playing != nullptr)
            *playing = false;
        return FMOD_OK;
    }
    return Sent(m_FMODChannel->isPlaying(playing), __LINE__, "m_FMODChannel->isPlaying(playing)");
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool*)");
    // With no channel nothing can be heard, so the sound is reported as virtual.
    if (m_FMODChannel == nullptr)
    {
        if (isVirtual != nullptr)
            *isVirtual = true;
        return FMOD_OK;
    }
    return Sent(m_FMODChannel->isVirtual(isVirtual), __LINE__, "m_FMODChannel->isVirtual(isVirtual)");
}

FMOD_RESULT SoundChannelInstance::GetPositionPCM(uint32_t* position_pcm)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int*)");
    if (m_FMODChannel == nullptr)
    {
        // The position last set is also where the sound will start; it is 0 if none was set.
        if (position_pcm != nullptr)
            *position_pcm = m_ParameterBuffer.position_pcm;
        return FMOD_OK;
    }
    return Sent(m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM), __LINE__, "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(uint32_t* position_ms)
{
    AssertMainThread("FMOD_RESULT SoundChannelInstance::GetPositionMS(unsigned int*)");
    if (m_FMODChannel != nullptr)
    {
        const FMOD_RESULT result = m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS);
        Report(result, __LINE__, "m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS)");
        return result;
    }
    // With neither a channel nor a waiting position the sound stands at its start, and 0 is a
    // proper answer with FMOD_OK.
    if (!m_ParameterBuffer.Has(ParameterBuffer::kPositionPCM))
    {
        if (position_ms != nullptr)
            *position_ms = 0;
        return FMOD_OK;
    }
    const SoundHandleAPI* sound = m_SoundHandle.GetInstance();
    const float frequency = sound != nullptr ? sound->GetFrequency() : 0.0f;
    // Samples cannot be turned into time without a rate, and the division below needs one that is
    // not zero. The caller gets 0 together with FMOD_ERR_NOTREADY, which tells this case from a
    // true start position.
    if (frequency == 0.0f)
    {
        if (position_ms != nullptr)
            *position_ms = 0;
        return FMOD_ERR_NOTREADY;
    }
    // Samples times 1000 over the rate: 22050 samples at 44100 Hz give 500 ms. The saturating
    // conversion handles quotients too large for 32 bits.
    if (position_ms != nullptr)
        *position_ms = SaturatingTruncateToUInt32(float(m_ParameterBuffer.position_pcm) * 1000.0f / frequency);
    return FMOD_OK;
}

// ---- composition and life ----

void SoundChannelInstance::UpdateVolume()
{
    AssertMainThread("void SoundChannelInstance::UpdateVolume()");
    if (m_FMODChannel == nullptr)
        return;
    // The one-shot scale counts only while the flag is set. A volume of 0.5 with a scale of 0.4
    // sends 0.2 for a one-shot and 0.5 otherwise. Changing one of these members has no audible
    // effect until this method runs.
    float mixVolume = m_Volume;
    if (m_ChannelFlags & kSoundChannelOneShot)
        mixVolume *= m_OneShotVolumeScale;
    Report(m_FMODChannel->setVolume(mixVolume), __LINE__, "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    AssertMainThread("void SoundChannelInstance::UpdatePitch()");
    if (m_FMODChannel == nullptr)
        return;
    // The kit takes a rate, not a ratio, so both factors scale the base rate: pitch 1.5, Doppler 1
    // and a base of 44100 send 66150. The product starts from the stored base each time, so
    // repeated calls do not add up.
    Report(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency), __LINE__,
        "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    AssertMainThread("void SoundChannelInstance::UpdatePauseState()");
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    Report(m_FMODChannel->setPaused(paused), __LINE__, "m_FMODChannel->setPaused(paused)");
}

// Treat the object as gone once this returns, and go through a handle to find out whether it still
// exists.
void SoundChannelInstance::Stop()
{
    AssertMainThread("void SoundChannelInstance::Stop()");
    // Released while the channel still exists. The pointer becomes null, so the destructor's own
    // call does nothing more.
    ReleasePluginDSP();
    // Without a channel no end callback will come, so the object is destroyed directly. The return
    // matters, as no member may be touched after that.
    if (m_FMODChannel == nullptr)
    {
        DestroyChannelObject(this);
        return;
    }
    // The kit calls the end callback before stop returns; it destroys this object.
    Report(m_FMODChannel->stop(), __LINE__, "m_FMODChannel->stop()");
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    AssertMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel*)");
    // Passing null just detaches; values set from then on wait in the buffer again.
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    // A DSP made before the channel existed could not be attached then, so it is added now.
    if (m_PluginDSP != nullptr)
        fmodchannel->addDSP(m_PluginDSP, nullptr);
    // Set before the callback, which needs this data to find the object. The kit keeps a pointer
    // into this object, which is why the end callback resets it before destruction.
    Report(fmodchannel->setUserData(&m_UserData), __LINE__, "fmodchannel->setUserData(&m_UserData)");
    Report(fmodchannel->setCallback(FMODChannelCallback), __LINE__, "fmodchannel->setCallback(FMODChannelCallback)");
    // Must be read before ApplyBufferedParameters, whose UpdatePitch replaces the channel's
    // frequency with the scaled one.
    Report(fmodchannel->getFrequency(&m_BaseFrequency), __LINE__, "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    AssertMainThread("void SoundChannelInstance::ApplyBufferedParameters()");
    if (m_FMODChannel == nullptr)
        return;
    // Volume, pitch and pause have no flags in the buffer; they live in members and are sent
    // afresh after it. Pause comes last, so a channel attached in the paused state begins to sound
    // only once its other settings are in place.
    m_ParameterBuffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::Update()
{
    AssertMainThread("void SoundChannelInstance::Update()");
    // The position's flag with a channel present means that an earlier seek was not ready. Nothing
    // else is retried here.
    if (m_FMODChannel == nullptr || !m_ParameterBuffer.Has(ParameterBuffer::kPositionPCM))
        return;
    // Any result other than FMOD_OK keeps the flag, so the next Update tries again. The failure is
    // not reported, since being not ready is expected here.
    if (m_FMODChannel->setPosition(m_ParameterBuffer.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_ParameterBuffer.Clear(ParameterBuffer::kPositionPCM);
}

void SoundChannelInstance::ApplyRefreshCounter(int counter)
{
    // The work is done once per change of the counter: going from 3 to 4 rewrites the orientation,
    // and a second call with 4 does nothing. The counter is remembered even without a channel, so
    // a change seen then is not made up for later.
    if (counter != m_LastRefreshCounter && m_FMODChannel != nullptr)
    {
        // Writing the cone orientation back makes the kit recompute the channel's 3D state.
        FMOD_VECTOR vec = {0, 0, 0};
        Report(m_FMODChannel->get3DConeOrientation(&vec), __LINE__, "m_FMODChannel->get3DConeOrientation(&vec)");
        Report(m_FMODChannel->set3DConeOrientation(&vec), __LINE__, "m_FMODChannel->set3DConeOrientation(&vec)");
    }
    m_LastRefreshCounter = counter;
}

FMOD::DSP* SoundChannelInstance::GetOrCreatePluginDSP(int pluginKind, void* userData)
{
    AudioManager* manager = GetAudioManagerIfExists();
    const AudioEffectDefinition* definition = manager != nullptr ? manager->GetAmbisonicDecoderDefinition(pluginKind) : nullptr;
    // One DSP per object: until ReleasePluginDSP, later calls get the existing one, whatever kind
    // or user data they pass. It is added to the current channel before it is returned.
    if (m_PluginDSP != nullptr)
    {
        if (m_FMODChannel != nullptr)
            m_FMODChannel->addDSP(m_PluginDSP, nullptr);
        return m_PluginDSP;
    }
    // A definition can only come from a manager, so the first test also guards the manager pointer
    // used in the second.
    if (definition == nullptr || manager->GetFMODSystem() == nullptr)
        return nullptr;
    AudioEffectWrapper wrapper;
    if (!wrapper.SetDefinition(*definition))
        return nullptr;
    // The object holds the DSP from here on and releases it in ReleasePluginDSP. If creation gives
    // null, the member stays null and the next call tries again.
    m_PluginDSP = wrapper.CreateDSP(manager->GetFMODSystem(), nullptr, nullptr, userData, nullptr);
    if (m_PluginDSP != nullptr && m_FMODChannel != nullptr)
        m_FMODChannel->addDSP(m_PluginDSP, nullptr);
    return m_PluginDSP;
}

void SoundChannelInstance::ReleasePluginDSP()
{
    // Callable any number of times, because the pointer is reset after the release. Stop and the
    // destructor both rely on that.
    if (m_PluginDSP != nullptr)
        m_PluginDSP->release();
    m_PluginDSP = nullptr;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2)
{
    (void)data1;
    (void)data2;
    FMOD::Channel* fmodchannel = reinterpret_cast<FMOD::Channel*>(channel);
    SoundUserData* userData = nullptr;
    Report(fmodchannel->getUserData(reinterpret_cast<void**>(&userData)), __LINE__, "fmodchannel->getUserData((void**)&userData)");
    // No user data means the channel has no object here, or its object was already let go by an
    // earlier end callback.
    if (userData == nullptr)
        return FMOD_OK;
    // The tag is checked before owner is used, so data of another kind is never cast. Callback
    // types other than the end are ignored.
    if (userData->tag != GetSoundChannelUserDataTag() || userData->owner == nullptr || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // The data lies inside the object about to be destroyed. Resetting the channel's pointer first
    // means that a later callback finds null instead of freed memory.
    Report(fmodchannel->setUserData(nullptr), __LINE__, "fmodchannel->setUserData(NULL)");
    // This also frees userData, so nothing after this line may read it. When Stop caused the
    // callback, the object disappears while Stop is still running.
    DestroyChannelObject(static_cast<SoundChannelInstance*>(userData->owner));
    return FMOD_OK;
}

// The distance is ignored, because the owner works out the attenuation beforehand and stores it in
// the object. There is no main-thread assert here since the mixer thread makes the call.
float CustomRolloffCallback(FMOD_CHANNEL* channel, float distance)
{
    (void)distance;
    void* data = nullptr;
    reinterpret_cast<FMOD::Channel*>(channel)->getUserData(&data);
    const SoundUserData* userData = static_cast<const SoundUserData*>(data);
    // A result of 1 leaves the level unattenuated, the neutral answer for channels without an
    // object.
    if (userData == nullptr)
        return 1.0f;
    // The tag is computed once, on the first call, even when two threads make it together.
    if (userData->tag != GetSoundChannelUserDataTag() || userData->owner == nullptr)
        return 1.0f;
    // Relaxed order is enough because the float stands alone: no other data is published with it,
    // and a value one update old does no harm.
    return static_cast<const SoundChannelInstance*>(userData->owner)->m_DistanceAttenuation.load(std::memory_order_relaxed);
}

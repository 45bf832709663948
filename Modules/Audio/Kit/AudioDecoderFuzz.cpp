// Fuzz entry for the kit's decoders: the bytes, after one selector byte, are opened from memory as
// a sound (sample, compressed sample or stream, at once or on the loader thread); data the kit
// does not play must be refused with FMOD_ERR_FILE_BAD or FMOD_ERR_FORMAT, and a sound that opens
// is played, measured, locked and released.
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

FMOD::System* System()
{
    static FMOD::System* system = [] {
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        unsigned int handle = 0;
        made->registerOutput(AudioKit::GetManualOutputDescription(), &handle);
        made->setOutputByPlugin(handle);
        made->setDSPBufferSize(256, 4);
        Check(made->init(8, FMOD_INIT_NORMAL, nullptr) == FMOD_OK);
        return made;
    }();
    return system;
}

bool Refusal(FMOD_RESULT result)
{
    return result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    FMOD::System* system = System();
    const uint8_t selector = data[0];
    const FMOD_MODE kinds[] = {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM};
    FMOD_MODE mode = FMOD_OPENMEMORY | kinds[selector % 3] | ((selector & 8) ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    const bool nonBlocking = (selector & 4) != 0;
    if (nonBlocking)
        mode |= FMOD_NONBLOCKING;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = unsigned(size - 1);
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT created = system->createSound(reinterpret_cast<const char*>(data + 1), mode, &exinfo, &sound);
    if (created != FMOD_OK)
    {
        Check(Refusal(created) && sound == nullptr);
        return 0;
    }
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    while (state == FMOD_OPENSTATE_LOADING)
    {
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
        if (state == FMOD_OPENSTATE_LOADING)
            std::this_thread::yield();
    }
    if (state == FMOD_OPENSTATE_READY)
    {
        unsigned int frames = 0;
        Check(sound->getLength(&frames, FMOD_TIMEUNIT_PCM) == FMOD_OK && frames > 0);
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int channels = 0;
        sound->getFormat(nullptr, &format, &channels, nullptr);
        Check(channels > 0);
        FMOD::Channel* channel = nullptr;
        Check(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK);
        // Ahead, backwards from the end and at another rate: every path through the decoder.
        if (selector & 16)
        {
            channel->setPosition(frames - 1, FMOD_TIMEUNIT_PCM);
            channel->setFrequency(-44100.0f);
        }
        else if (selector & 32)
            channel->setFrequency(96000.0f);
        std::vector<float> out(4 * 256 * 2);
        Check(AudioKit::StepManualOutput(system, 4, out.data()) == FMOD_OK);
        if (mode & FMOD_CREATESAMPLE)
        {
            void* first = nullptr;
            void* second = nullptr;
            unsigned int firstLength = 0;
            unsigned int secondLength = 0;
            if (sound->lock(0, 4, &first, &second, &firstLength, &secondLength) == FMOD_OK)
                sound->unlock(first, second, firstLength, secondLength);
        }
    }
    else
        Check(state == FMOD_OPENSTATE_ERROR && nonBlocking);
    Check(sound->release() == FMOD_OK);
    system->update();
    return 0;
}

// The user-data tags of sound instances and channel objects.
#include "Modules/Audio/Public/sound/SoundUserData.h"

#include "Runtime/Utilities/CRC32.h"

#include <cstring>

const char* const kSoundInstanceUserDataName = "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundHandle::Instance]";
const char* const kSoundChannelUserDataName = "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundChannelInstance]";

uint32_t GetSoundInstanceUserDataTag()
{
    // Initialised once even when the loading thread and the main thread ask at the same time.
    static const uint32_t tag = ComputeCRC32(kSoundInstanceUserDataName, std::strlen(kSoundInstanceUserDataName));
    return tag;
}

uint32_t GetSoundChannelUserDataTag()
{
    static const uint32_t tag = ComputeCRC32(kSoundChannelUserDataName, std::strlen(kSoundChannelUserDataName));
    return tag;
}

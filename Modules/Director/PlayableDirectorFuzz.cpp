// Fuzz entry for the director's stored form in every version, streamed and through type trees.
#include "Modules/Director/PlayableDirectorFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayableDirectorFuzz::ReadInput(data, size);
    return 0;
}
